#include "hw/bios/key_buffer.h"

#include "hw/bios/data_area.h"
#include "hw/machine.h"

namespace hw::bios_key_buffer {
namespace {

u16 head(const Machine& m) { return m.peek_word(bda::kSegment, bda::kKeyboardHead); }
u16 tail(const Machine& m) { return m.peek_word(bda::kSegment, bda::kKeyboardTail); }

// The slot after `at`, coming round from the buffer's end to its start.
u16 after(const Machine& m, u16 at) {
  const u16 next = static_cast<u16>(at + 2);
  return next >= m.peek_word(bda::kSegment, bda::kBufferEndPointer) ? m.peek_word(bda::kSegment, bda::kBufferStart)
                                                                     : next;
}

}  // namespace

bool empty(const Machine& m) { return head(m) == tail(m); }

u16 oldest(const Machine& m) { return m.peek_word(bda::kSegment, head(m)); }

u16 take(Machine& m) {
  const u16 at = head(m);
  const u16 key = m.peek_word(bda::kSegment, at);
  m.poke_word(bda::kSegment, bda::kKeyboardHead, after(m, at));
  return key;
}

bool put(Machine& m, u16 key) {
  const u16 at = tail(m);
  const u16 next = after(m, at);
  if (next == head(m)) return false;
  m.poke_word(bda::kSegment, at, key);
  m.poke_word(bda::kSegment, bda::kKeyboardTail, next);
  return true;
}

std::vector<u16> keys(const Machine& m) {
  std::vector<u16> keys;
  const u16 end = tail(m);
  for (u16 at = head(m); at != end && keys.size() < 64; at = after(m, at)) keys.push_back(m.peek_word(bda::kSegment, at));
  return keys;
}

}  // namespace hw::bios_key_buffer
