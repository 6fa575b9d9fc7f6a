// SPDX-License-Identifier: GPL-3.0-or-later
// The video encoder as a module of its own. libavformat and libavcodec bring about a hundred
// shared libraries with them, which every start of `retrace` would load (and a window's first
// frame would wait for) although only `retrace capture --video` encodes. So the encoder
// (host/video.cpp) is also built as retrace-video.so, which sits beside the `retrace` binary
// and is loaded when a video is asked for.
//
// The module is looked for only in the folder of the running executable (/proc/self/exe), and
// where an installation puts it relative to that folder (../lib/retrace), never in the working
// directory or a search path, so that no file put there can run code in retrace.
// Its code calls back into the executable (io, hw, the screen's colours), which exports its
// symbols for it; the classes both sides use are then one and the same type.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/capture.h"
#include "host/video_settings.h"
#include "hw/profile.h"
#include "io/output_file.h"

namespace host {

inline constexpr const char* kVideoModuleFile = "retrace-video.so";
// Under the installation prefix: PREFIX/lib/retrace, beside PREFIX/bin.
inline constexpr const char* kVideoModuleInstallFolder = "lib/retrace";

// The module's one entry point: a VideoSink, made as its constructor makes it (it throws
// SinkFailure when the output cannot be opened).
using OpenVideoSink = FrameSink*(const VideoSettings& settings, const hw::MachineProfile& display,
                                 const io::InputsRead* inputs);
inline constexpr const char* kVideoModuleEntry = "retrace_open_video_sink";

class VideoModule {
 public:
  // Loads the module from beside the executable; nothing, and `error` set to one line naming
  // the file and what went wrong, when it is missing or will not load.
  static std::optional<VideoModule> load(std::string& error);

  // A sink writing settings.path; throws SinkFailure.
  std::unique_ptr<FrameSink> open(const VideoSettings& settings, const hw::MachineProfile& display,
                                  const io::InputsRead* inputs) const;

 private:
  explicit VideoModule(OpenVideoSink* entry) : entry_(entry) {}
  OpenVideoSink* entry_;
};

}  // namespace host
