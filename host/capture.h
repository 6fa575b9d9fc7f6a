// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: runs a program in virtual time as fast as the machine allows, types the
// scheduled keys at their frames and records what the screen showed.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/key_names.h"
#include "host/screen_checksum.h"
#include "hw/machine.h"
#include "io/output_file.h"
#include "io/output_folder.h"

namespace host {

// A frame or an output file that could not be written; what() is "PATH: reason".
class SinkFailure : public std::runtime_error {
 public:
  SinkFailure(const std::string& path, const std::string& reason) : std::runtime_error(path + ": " + reason) {}
};

// Something that wants every frame: a trace, a dump, pictures. Each throws SinkFailure when
// it cannot write; finish() completes its files and puts them in place.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) = 0;
  virtual void finish() {}
  // Whether frame() reads `screen`, the frame's screen dump (Frame::scan_out). When no sink
  // does, the host makes none and hands each an empty one.
  virtual bool reads_dump() const { return true; }
};

class CaptureHost : public hw::Host {
 public:
  // `frame_limit`: stop after this many frames have been taken. A signal caught while an
  // io::DeferredStop lives stops the run after the frame in hand.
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

hw::u32 crc32_of(const hw::u8* data, std::size_t size);

// One JSON object per frame, as the trace format describes, and the end record that
// run's owner adds. The screen's checksum is kept up to date from the lines that changed
// (ScreenChecksum), so the trace needs no screen dump; the lines go out in blocks.
class TraceSink : public FrameSink {
 public:
  explicit TraceSink(io::OutputFile file) : file_(std::move(file)) {}
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;
  bool reads_dump() const override { return false; }
  void end_record(const std::string& line);
  void finish() override;

 private:
  void write_out();
  io::OutputFile file_;
  ScreenChecksum screen_checksum_;
  std::string unwritten_;
};

// NNNNNN.scr and NNNNNN.dac per frame and final.txt, in a folder that finish() puts in place.
class DumpSink : public FrameSink {
 public:
  explicit DumpSink(io::OutputFolder folder) : folder_(std::move(folder)) {}
  void frame(const hw::Frame& frame, const std::vector<hw::u8>& screen) override;
  // final.txt: the text screen (the first hw::kTextScreenBytes of text memory) as left.
  void write_final(const std::vector<hw::u8>& text_memory);
  void finish() override;

 private:
  void write_file(const std::string& name, const hw::u8* data, std::size_t size);
  io::OutputFolder folder_;
};

// The names a capture writes into a --dump or --png folder, which --force may replace.
bool is_dump_file_name(const std::string& name);
bool is_picture_file_name(const std::string& name);

}  // namespace host
