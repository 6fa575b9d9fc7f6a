// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/screen_checksum.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RETRACE_HAVE_CLMUL 1
// A copy of the function for AVX2 processors, chosen when the program loads.
#define RETRACE_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define RETRACE_ALSO_FOR_AVX2
#endif

#include <cstring>

#include "host/capture.h"

namespace host {

namespace crc32_algebra {

namespace {

constexpr hw::u32 kPolynomial = 0xEDB88320;  // x^32 + x^26 + ... + 1, bit-reversed
constexpr hw::u32 kOne = 0x80000000;         // x^0
constexpr hw::u32 kXTo8 = kOne >> 8;

hw::u32 multiply_portable(hw::u32 a, hw::u32 b) {
  hw::u32 product = 0;
  for (int power = 0; power < 32; ++power) {  // a's coefficient of x^power is bit 31 - power
    product ^= b & (0u - ((a >> (31 - power)) & 1u));
    b = (b >> 1) ^ (kPolynomial & (0u - (b & 1u)));  // b times x
  }
  return product;
}

#ifdef RETRACE_HAVE_CLMUL
// The CRC table: byte n times x^32, reduced. Four steps through it multiply by x^32.
struct ByteTable {
  std::array<hw::u32, 256> entries{};
  constexpr ByteTable() {
    for (hw::u32 n = 0; n < 256; ++n) {
      hw::u32 c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (kPolynomial & (0u - (c & 1u)));
      entries[n] = c;
    }
  }
};
constexpr ByteTable kByteTable;

__attribute__((target("pclmul,sse2"))) inline hw::u32 multiply_carry_less(hw::u32 a, hw::u32 b) {
  // The 63-bit product of two bit-reversed values comes out one place short of a bit-reversed
  // 64-bit value: shifted, its high half holds x^0..x^31 and its low half x^32..x^63.
  const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)), 0);
  const hw::u64 wide = static_cast<hw::u64>(_mm_cvtsi128_si64(product)) << 1;
  hw::u32 high_terms = static_cast<hw::u32>(wide);  // times x^32, then reduced
  for (int step = 0; step < 4; ++step) high_terms = (high_terms >> 8) ^ kByteTable.entries[high_terms & 0xFF];
  return static_cast<hw::u32>(wide >> 32) ^ high_terms;
}

__attribute__((target("pclmul,sse2"))) void multiply_each_carry_less(const hw::u32* a, const hw::u32* b, hw::u32* products,
                                                                   std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) products[i] = multiply_carry_less(a[i], b[i]);
}
#endif

}  // namespace

bool supported(Multiply kind) {
  if (kind == Multiply::portable) return true;
#ifdef RETRACE_HAVE_CLMUL
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

Multiply fastest() { return supported(Multiply::carry_less) ? Multiply::carry_less : Multiply::portable; }

hw::u32 multiply(hw::u32 a, hw::u32 b, Multiply kind) {
#ifdef RETRACE_HAVE_CLMUL
  if (kind == Multiply::carry_less) return multiply_carry_less(a, b);
#else
  (void)kind;
#endif
  return multiply_portable(a, b);
}

void multiply_each(const hw::u32* a, const hw::u32* b, hw::u32* products, std::size_t count, Multiply kind) {
#ifdef RETRACE_HAVE_CLMUL
  if (kind == Multiply::carry_less) return multiply_each_carry_less(a, b, products, count);
#endif
  for (std::size_t i = 0; i < count; ++i) products[i] = multiply_portable(a[i], b[i]);
}

hw::u32 shift_factor(std::size_t bytes, Multiply kind) {
  hw::u32 factor = kOne;
  hw::u32 square = kXTo8;  // x^(8 * 2^k)
  for (; bytes != 0; bytes >>= 1) {
    if ((bytes & 1) != 0) factor = multiply(factor, square, kind);
    square = multiply(square, square, kind);
  }
  return factor;
}

}  // namespace crc32_algebra

namespace {

constexpr std::size_t kLineBytes = hw::kGraphicsImageWidth;

// 32 bytes at a time in vector registers (two SSE2 ones without AVX2), without a call: the
// library's memcmp and the compiler's string instructions both cost more on 320 bytes.
using Bytes32 = hw::u64 __attribute__((vector_size(32)));
inline void load32(const hw::u8* bytes, Bytes32& value) { std::memcpy(&value, bytes, sizeof value); }

// Whether `line` differs from `copy`; if it does, the copy becomes the line. Comparing the
// rows is most of the checksum's work, so AVX2 is taken where the processor has it.
RETRACE_ALSO_FOR_AVX2 bool update_copy(const hw::u8* line, hw::u8* copy) {
  Bytes32 differ{}, now, before;
  for (std::size_t i = 0; i < kLineBytes; i += 32) {
    load32(line + i, now);
    load32(copy + i, before);
    differ |= now ^ before;
  }
  if ((differ[0] | differ[1] | differ[2] | differ[3]) == 0) return false;
  for (std::size_t i = 0; i < kLineBytes; i += 32) {
    load32(line + i, now);
    std::memcpy(copy + i, &now, sizeof now);
  }
  return true;
}

}  // namespace

ScreenChecksum::ScreenChecksum(crc32_algebra::Multiply multiply) : multiply_(multiply) {
  const hw::u32 one_line = crc32_algebra::shift_factor(kLineBytes, multiply_);
  hw::u32 factor = crc32_algebra::shift_factor(0);
  for (std::size_t line = hw::kScreenImageHeight; line-- > 0;) {
    line_factor_[line] = factor;
    factor = crc32_algebra::multiply(factor, one_line, multiply_);
  }
}

void ScreenChecksum::group_lines(const hw::Frame& frame) {
  groups_.clear();
  sum_of_terms_ = 0;  // every term is made anew
  grouped_for_ = frame.latch();
  hw::u8 wrapped[kLineBytes];
  const hw::u8* previous = nullptr;
  for (int line = 0; line < hw::kScreenImageHeight; ++line) {
    // A line that wraps round the end of display memory is copied out, so it is never
    // taken for the same memory as the line before.
    const hw::u8* memory = frame.scan_line(line, wrapped);
    const hw::u32 factor = line_factor_[static_cast<std::size_t>(line)];
    if (memory == previous && memory != wrapped) {
      groups_.back().lines += 1;
      groups_.back().factor ^= factor;
    } else {
      groups_.push_back(LineGroup{line, 1, factor, 0});
    }
    previous = memory;
  }
}

hw::u32 ScreenChecksum::of(const hw::Frame& frame) {
  if (!frame.graphics()) {
    groups_.clear();  // the next mode 13h frame starts anew
    return crc32_of(frame.text_dump(), hw::kTextScreenBytes);
  }
  const hw::DisplayLatch& latch = frame.latch();
  const bool regroup = groups_.empty() || latch.start_address != grouped_for_.start_address ||
                       latch.line_compare != grouped_for_.line_compare;
  if (regroup) {
    group_lines(frame);
    hashed_.resize(groups_.size() * kLineBytes);
  }
  // The changed groups' CRCs first, then all their products in one go.
  changed_groups_.clear();
  line_crcs_.clear();
  factors_.clear();
  hw::u8 wrapped[kLineBytes];
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const LineGroup& group = groups_[g];
    const hw::u8* line = frame.scan_line(group.first_line, wrapped);
    const bool changed = update_copy(line, hashed_.data() + g * kLineBytes);
    if (!changed && !regroup) continue;
    changed_groups_.push_back(g);
    line_crcs_.push_back(crc32_of(line, kLineBytes));
    factors_.push_back(group.factor);
  }
  terms_.resize(line_crcs_.size());
  crc32_algebra::multiply_each(line_crcs_.data(), factors_.data(), terms_.data(), terms_.size(), multiply_);
  for (std::size_t i = 0; i < changed_groups_.size(); ++i) {
    LineGroup& group = groups_[changed_groups_[i]];
    sum_of_terms_ ^= group.term ^ terms_[i];
    group.term = terms_[i];
  }
  return sum_of_terms_;
}

}  // namespace host
