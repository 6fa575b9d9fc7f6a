// The headless host: runs a program in virtual time as fast as the machine allows, types the
// scheduled keys at their frames and records what the screen showed.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hw/machine.h"

namespace host {

struct ScheduledKey {
  hw::u64 frame = 0;
  hw::KeyCode key;
  bool down = true;  // press; false releases
};

// Something that wants every frame: a trace, a dump, pictures.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) = 0;
  virtual void finish() {}
};

class CaptureHost : public hw::Host {
 public:
  // `frame_limit`: stop after this many frames have been taken.
  CaptureHost(std::optional<hw::u64> frame_limit, std::vector<ScheduledKey> keys);
  void add_sink(std::unique_ptr<FrameSink> sink) { sinks_.push_back(std::move(sink)); }
  void present(const hw::Frame& frame, hw::KeyInput& keys) override;
  void finish();

 private:
  std::optional<hw::u64> frame_limit_;
  std::vector<ScheduledKey> keys_;  // sorted by frame
  std::size_t next_key_ = 0;
  std::vector<std::unique_ptr<FrameSink>> sinks_;
  std::vector<hw::u8> screen_;
};

// Turns "F:NAME[:down|:up]" into scheduled key events (a plain F:NAME is a press at F and a
// release at F + 1). Returns an error message when the text is malformed.
std::optional<std::string> parse_key_schedule(const std::string& text, std::vector<ScheduledKey>& out);

hw::u32 crc32_of(const hw::u8* data, std::size_t size);

// One JSON object per frame, as the trace format describes.
class TraceSink : public FrameSink {
 public:
  explicit TraceSink(std::FILE* file) : file_(file) {}
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;

 private:
  std::FILE* file_;
};

// NNNNNN.scr and NNNNNN.dac per frame.
class DumpSink : public FrameSink {
 public:
  explicit DumpSink(std::string directory) : directory_(std::move(directory)) {}
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;

 private:
  std::string directory_;
};

}  // namespace host
