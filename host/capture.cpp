// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/capture.h"

#include <libdeflate.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "host/key_names.h"
#include "io/ending_signals.h"

namespace host {

CaptureHost::CaptureHost(std::optional<hw::u64> frame_limit, std::vector<ScheduledKey> keys)
    : frame_limit_(frame_limit), keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(), [](const ScheduledKey& a, const ScheduledKey& b) { return a.frame < b.frame; });
}

void CaptureHost::present(const hw::Frame& frame, hw::KeyInput& keys) {
  if (!sinks_.empty()) {
    const bool dump_read = std::any_of(sinks_.begin(), sinks_.end(), [](const auto& sink) { return sink->reads_dump(); });
    if (dump_read) frame.scan_out(screen_);
    for (auto& sink : sinks_) sink->frame(frame, screen_);
  }
  if (io::DeferredStop::caught() != 0) throw hw::HostStop{};
  if (frame_limit_ && frame.number() + 1 >= *frame_limit_) throw hw::HostStop{};
  while (next_key_ < keys_.size() && keys_[next_key_].frame <= frame.number()) {
    const ScheduledKey& k = keys_[next_key_++];
    if (k.down) keys.press(k.key);
    else keys.release(k.key);
  }
}

void CaptureHost::finish() {
  for (auto& sink : sinks_) sink->finish();
}

// libdeflate's CRC-32 folds 16 bytes at a time with carry-less multiplication where the
// processor has it: three to four times as fast as zlib's, with the same values.
hw::u32 crc32_of(const hw::u8* data, std::size_t size) { return libdeflate_crc32(0, data, size); }

namespace {
// Trace lines go out in blocks of about this size: one system call per 600 frames or so.
constexpr std::size_t kTraceBlockBytes = 64 * 1024;
}  // namespace

void TraceSink::write_out() {
  if (!file_.write(unwritten_)) throw SinkFailure(file_.path(), file_.failure());
  unwritten_.clear();
}

void TraceSink::end_record(const std::string& line) {
  unwritten_ += line;
  unwritten_ += '\n';
  write_out();
}

void TraceSink::finish() {
  write_out();
  if (const std::string failure = file_.commit(); !failure.empty()) throw SinkFailure(file_.path(), failure);
}

void TraceSink::frame(const hw::Frame& frame, const std::vector<hw::u8>& /*screen*/) {
  const auto& latch = frame.latch();
  char line[256];
  const int length = std::snprintf(line, sizeof line,
               "{\"frame\":%" PRIu64 ",\"t_us\":%" PRIu64 ",\"mode\":%u,\"start\":%u,\"line_compare\":%u,"
               "\"dac_crc32\":%u,\"scr_crc32\":%u}\n",
               frame.number(), frame.t_ns() / 1000, unsigned{latch.mode}, unsigned{latch.start_address},
               unsigned{latch.line_compare}, crc32_of(frame.dac().data(), frame.dac().size()),
               screen_checksum_.of(frame));
  unwritten_.append(line, static_cast<std::size_t>(length));
  if (unwritten_.size() >= kTraceBlockBytes) write_out();
}

void DumpSink::write_file(const std::string& name, const hw::u8* data, std::size_t size) {
  const std::string failure = folder_.write_file(name, {reinterpret_cast<const char*>(data), size});
  if (!failure.empty()) throw SinkFailure(folder_.path() + "/" + name, failure);
}

void DumpSink::frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) {
  char name[32];
  std::snprintf(name, sizeof name, "%06" PRIu64, frame.number());
  write_file(name + std::string(".scr"), screen.data(), screen.size());
  write_file(name + std::string(".dac"), frame.dac().data(), frame.dac().size());
}

void DumpSink::write_final(const std::vector<hw::u8>& text_memory) {
  write_file("final.txt", text_memory.data(), hw::kTextScreenBytes);
}

void DumpSink::finish() {
  if (const std::string failure = folder_.commit(); !failure.empty()) throw SinkFailure(folder_.path(), failure);
}

namespace {
// NNNNNN followed by `extension`.
bool is_frame_file(const std::string& name, const char* extension) {
  const std::string tail = extension;
  return name.size() == 6 + tail.size() && name.find_first_not_of("0123456789") == 6 && name.compare(6, std::string::npos, tail) == 0;
}
}  // namespace

bool is_dump_file_name(const std::string& name) {
  return is_frame_file(name, ".scr") || is_frame_file(name, ".dac") || name == "final.txt";
}

bool is_picture_file_name(const std::string& name) { return is_frame_file(name, ".png") || name == "final.png"; }

}  // namespace host
