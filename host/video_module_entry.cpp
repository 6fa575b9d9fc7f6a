// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of retrace-video.so (host/video_module.h).
#include "host/video.h"
#include "host/video_module.h"

extern "C" host::OpenVideoSink retrace_open_video_sink;

extern "C" host::FrameSink* retrace_open_video_sink(const host::VideoSettings& settings, const hw::MachineProfile& display,
                                                    const io::InputsRead* inputs) {
  return new host::VideoSink(settings, display, inputs);
}
