// SPDX-License-Identifier: GPL-3.0-or-later
// retrace capture: a program run headless in virtual time, recorded frame by frame.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/pictures.h"
#include "host/video_module.h"
#include "host/video_settings.h"
#include "roster/runtime.h"
#include "intro/image_file.h"
#include "intro/program.h"
#include "io/ending_signals.h"
#include "io/output_file.h"
#include "io/output_folder.h"
#include "roster/program.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/show_source.h"

namespace retrace {
namespace {

const std::string kCommand = "retrace capture";

// The longest run --frames may ask for: about 165 days of display at 70 frames a second.
constexpr hw::u64 kMaxFrames = 1'000'000'000;

struct CaptureOptions {
  std::string program;
  std::string image;
  std::string frames;  // read here, so that a range error names the option and its range
  std::vector<std::string> keys;
  std::string clock = "12:00:00.00";
  hw::u32 heap = roster::kDefaultHeapBytes;
  std::optional<std::string> trace, dump, png, gif, video;
  std::string scale;     // checked by its option: empty, or what parse_picture_scale takes
  std::string gif_size;  // WxH, or empty: 960 x 720 times scale
  int gif_colours = 0;   // 0: as many as the frames show
  std::string video_size;
  bool lossless = false;
  bool force = false;  // --png and --dump may replace a folder of frames
};

// "HH:MM:SS.hh" to hundredths of a second since midnight.
std::optional<hw::u32> parse_clock(const std::string& text) {
  unsigned h = 0, m = 0, s = 0, hundredths = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &s, &hundredths, &tail) != 4) return std::nullopt;
  if (text.size() != 11 || h > 23 || m > 59 || s > 59 || hundredths > 99) return std::nullopt;
  return ((h * 60 + m) * 60 + s) * 100 + hundredths;
}

// A whole number low..high written in decimal digits only.
std::optional<hw::u64> parse_count(const std::string& text, hw::u64 low, hw::u64 high) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  hw::u64 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<hw::u64>(c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Two outputs on one file would leave only the last one written, or both interleaved:
// refused. Files that exist are compared by device and inode (however the path is spelt,
// /dev/stdout and /dev/fd/1 included); paths where nothing is yet, by their absolute form.
// /dev/null keeps nothing, so any number of outputs may go there.
std::optional<std::string> shared_output(const std::vector<std::pair<std::string, std::string>>& outputs) {
  namespace fs = std::filesystem;
  const auto identity = [](const std::string& path) -> std::string {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return {};
      return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }
    std::error_code error;
    fs::path where = fs::weakly_canonical(fs::absolute(path, error), error).lexically_normal();
    if (!where.has_filename()) where = where.parent_path();  // "out/" is "out"
    return where.string();
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string first = identity(outputs[i].second);
    for (std::size_t j = i + 1; j < outputs.size() && !first.empty(); ++j) {
      if (identity(outputs[j].second) == first) {
        return outputs[i].first + " " + outputs[i].second + " and " + outputs[j].first + " " + outputs[j].second +
               " name the same file; give each output a path of its own";
      }
    }
  }
  return std::nullopt;
}

std::string far_pointer(hw::FarPointer p) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", p.segment, p.offset);
  return buffer;
}

// How the run ended, for the trace's last record and the exit code.
struct RunEnd {
  std::optional<hw::u8> exit_code;  // set when the program ended
  int signal = 0;                   // set when a signal stopped the capture
};

std::string end_record(const hw::Machine& machine, const RunEnd& end, hw::FarPointer irq1_at_start) {
  std::string keys = "[";
  for (const hw::u16 key : machine.bios_keys()) {
    if (keys.size() > 1) keys += ",";
    keys += "[" + std::to_string(key >> 8) + "," + std::to_string(key & 0xFF) + "]";
  }
  keys += "]";
  const char* how = end.exit_code ? "exit" : end.signal != 0 ? "interrupted" : "frames";
  const std::string exit_code = end.exit_code ? std::to_string(*end.exit_code) : "null";
  char line[512];
  std::snprintf(line, sizeof line,
                "{\"end\":\"%s\",\"exit_code\":%s,\"frames\":%" PRIu64 ",\"keys_left\":%s,\"shift_flags\":%u,"
                "\"cursor\":[%u,%u],\"irq1\":\"%s\",\"irq1_at_start\":\"%s\"}",
                how, exit_code.c_str(), machine.frames_taken(), keys.c_str(), unsigned{machine.shift_flags()},
                unsigned{machine.cursor_row()}, unsigned{machine.cursor_col()}, far_pointer(machine.vector(hw::kKeyboardInterrupt)).c_str(),
                far_pointer(irq1_at_start).c_str());
  return line;
}

// Everything a capture needs, checked before anything is run or written.
struct CapturePlan {
  std::function<void(hw::Machine&)> program;
  std::optional<hw::u64> frames;
  std::vector<host::ScheduledKey> schedule;
  hw::u32 clock = 0;
  io::InputsRead inputs;  // the image file run, which no output may replace
  std::optional<host::VideoSettings> video;
  std::optional<host::VideoModule> video_encoder;  // loaded when a video is asked for
  host::PictureSize picture_size{};  // 960 x 720 times --scale
  host::PictureSize gif_size{};      // --gif-size, or picture_size
};

// --video, --video-size and --lossless, checked together: an error line, or nothing.
std::optional<std::string> plan_video(const CaptureOptions& options, std::optional<host::VideoSettings>& out) {
  if (!options.video) {
    if (!options.video_size.empty()) return "--video-size applies to --video only";
    if (options.lossless) return "--lossless applies to --video only";
    return std::nullopt;
  }
  host::VideoSettings settings;
  settings.path = *options.video;
  settings.lossless = options.lossless;
  if (!options.video_size.empty()) {
    if (auto error = host::parse_video_size(options.video_size, settings)) return error;
  }
  if (auto error = host::video_settings_error(settings)) return error;
  out = settings;
  return std::nullopt;
}

// --frames, --key and --clock: what the run does. An error line, or nothing.
std::optional<std::string> plan_run(const CaptureOptions& options, CapturePlan& plan) {
  if (!options.frames.empty()) {
    plan.frames = parse_count(options.frames, 1, kMaxFrames);
    if (!plan.frames) {
      return "--frames " + options.frames + ": expected a whole number of frames 1.." + std::to_string(kMaxFrames);
    }
  }
  for (const std::string& key : options.keys) {
    if (auto error = host::parse_key_schedule(key, plan.schedule)) return error;
  }
  const auto clock = parse_clock(options.clock);
  if (!clock) return "--clock " + options.clock + ": expected HH:MM:SS.hh, such as 12:00:00.00";
  plan.clock = *clock;
  return std::nullopt;
}

// The outputs asked for, checked together: no two on one file, and each option with the
// output it belongs to. An error line, or nothing.
std::optional<std::string> plan_outputs(const CaptureOptions& options, CapturePlan& plan) {
  std::vector<std::pair<std::string, std::string>> outputs;
  for (const auto& [name, value] : {std::pair{"--trace", &options.trace}, std::pair{"--dump", &options.dump},
                                    std::pair{"--png", &options.png}, std::pair{"--gif", &options.gif},
                                    std::pair{"--video", &options.video}}) {
    if (*value) outputs.emplace_back(name, **value);
  }
  if (auto error = shared_output(outputs)) return error;
  if (options.force && !options.png && !options.dump) return "--force applies to --png and --dump only";
  plan.picture_size = host::picture_size(1);
  if (!options.scale.empty()) host::parse_picture_scale(options.scale, plan.picture_size);  // checked by its option
  plan.gif_size = plan.picture_size;
  if (!options.gif_size.empty()) {
    if (auto error = host::parse_gif_size(options.gif_size, plan.gif_size)) return error;
    if (!options.gif) return "--gif-size applies to --gif only";
  }
  if (options.gif_colours != 0 && !options.gif) return "--gif-colors applies to --gif only";
  return plan_video(options, plan.video);
}

// The program to run: the --image file's, or the built-in show. False after its error lines.
bool plan_program(const CaptureOptions& options, CapturePlan& plan) {
  if (options.image.empty()) {
    plan.program = options.program == "roster" ? roster::program(options.heap) : intro::program(intro::builtin_image());
    return true;
  }
  LoadedShow show = load_show(options.image, options.heap);
  for (const std::string& line : show.problems) report(kCommand, line);
  if (!show.program) return false;
  const bool roster = show.kind == LoadedShow::Kind::roster;
  if (roster != (options.program == "roster")) {
    report(kCommand, options.image + " is " + (roster ? "a roster" : "an intro") + " image; run it with retrace capture " +
                         (roster ? "roster" : "intro") + " --image");
    return false;
  }
  plan.program = std::move(show.program);
  plan.inputs = std::move(show.inputs);
  return true;
}

std::optional<CapturePlan> plan_capture(const CaptureOptions& options, int& exit_code) {
  CapturePlan plan;
  exit_code = kUsageError;
  if (auto error = plan_run(options, plan)) {
    report(kCommand, *error);
    return std::nullopt;
  }
  if (auto error = plan_outputs(options, plan)) {
    report(kCommand, *error);
    return std::nullopt;
  }
  exit_code = kInputWrong;
  if (plan.video) {
    std::string error;
    plan.video_encoder = host::VideoModule::load(error);
    if (!plan.video_encoder) {
      report(kCommand, error);
      return std::nullopt;
    }
  }
  if (!plan_program(options, plan)) return std::nullopt;
  return plan;
}

// The sinks that the end of the run writes to besides every frame.
struct EndSinks {
  host::TraceSink* trace = nullptr;   // its last record
  host::DumpSink* dump = nullptr;     // final.txt
  host::PngSink* pictures = nullptr;  // final.png
};

// A --dump or --png folder, built beside its target and put in place at the end.
io::OutputFolder open_frame_folder(const std::string& path, bool (*writes)(const std::string&),
                                   const CaptureOptions& options, const CapturePlan& plan) {
  std::string reason;
  auto folder = io::OutputFolder::open(path, {writes, options.force, &plan.inputs}, reason);
  if (!folder) throw host::SinkFailure(path, reason);
  return std::move(*folder);
}

// The outputs, opened (as temporary files) before the run and put in place at its end.
// Throws SinkFailure.
EndSinks add_sinks(host::CaptureHost& capture, const CaptureOptions& options, const CapturePlan& plan) {
  EndSinks sinks;
  if (options.trace) {
    std::string reason;
    auto file = io::OutputFile::open(*options.trace, reason, &plan.inputs);
    if (!file) throw host::SinkFailure(*options.trace, reason);
    auto sink = std::make_unique<host::TraceSink>(std::move(*file));
    sinks.trace = sink.get();
    capture.add_sink(std::move(sink));
  }
  if (options.dump) {
    auto sink = std::make_unique<host::DumpSink>(open_frame_folder(*options.dump, host::is_dump_file_name, options, plan));
    sinks.dump = sink.get();
    capture.add_sink(std::move(sink));
  }
  if (options.png) {
    auto sink = std::make_unique<host::PngSink>(open_frame_folder(*options.png, host::is_picture_file_name, options, plan),
                                                plan.picture_size);
    sinks.pictures = sink.get();
    capture.add_sink(std::move(sink));
  }
  if (options.gif) {
    const int colours = options.gif_colours != 0 ? options.gif_colours : host::kGifMostColours;
    capture.add_sink(std::make_unique<host::GifSink>(*options.gif, plan.gif_size, &plan.inputs, colours));
  }
  if (plan.video) capture.add_sink(plan.video_encoder->open(*plan.video, hw::MachineProfile{}, &plan.inputs));
  return sinks;
}

// After the run: the trace's last record, the text screen as final.txt, the screen as left
// as final.png, and every output put in place. Throws SinkFailure.
void finish_outputs(host::CaptureHost& capture, const EndSinks& sinks, const hw::Machine& machine,
                    const RunEnd& end, hw::FarPointer irq1_at_start) {
  if (sinks.trace) sinks.trace->end_record(end_record(machine, end, irq1_at_start));
  if (sinks.dump) sinks.dump->write_final(machine.vga().text_memory());
  if (sinks.pictures) sinks.pictures->write_final(machine.screen_as_left());
  capture.finish();
}

int run_capture(const CaptureOptions& options) {
  int refused = 0;
  const auto plan = plan_capture(options, refused);
  if (!plan) return refused;

  host::CaptureHost capture(plan->frames, plan->schedule);
  EndSinks sinks;
  try {
    sinks = add_sinks(capture, options, *plan);
  } catch (const host::SinkFailure& failure) {
    report(kCommand, std::string("cannot write ") + failure.what());
    return kInputWrong;
  }
  if (!plan->frames && options.keys.empty()) {
    report(kCommand, "no --frames and no --key: running until the program ends (Ctrl+C stops)");
  }

  hw::MachineProfile profile;
  profile.clock_start_hundredths = plan->clock;
  hw::Machine machine(profile);
  machine.set_host(&capture);
  const hw::FarPointer irq1_at_start = machine.vector(hw::kKeyboardInterrupt);
  RunEnd end;
  // From here on the first ending signal only asks the run to stop after the frame in hand,
  // so that every output is finished and put in place.
  const io::DeferredStop stop;
  try {
    end.exit_code = machine.run(plan->program);  // the sinks write every frame as it is taken
    end.signal = io::DeferredStop::caught();
    finish_outputs(capture, sinks, machine, end, irq1_at_start);
  } catch (const host::SinkFailure& failure) {
    report(kCommand, std::string("cannot write ") + failure.what());
    return kInputWrong;
  }

  const auto& output = machine.dos().output;
  if (!output.empty()) std::fwrite(output.data(), 1, output.size(), stdout);
  // A signal that came while the outputs were being finished still ends the run as one.
  if (const int signal = io::DeferredStop::caught(); signal != 0) {
    report(kCommand, std::string("stopped by ") + io::ending_signal_name(signal) + " after " +
                         std::to_string(machine.frames_taken()) + " frames; every output holds them whole");
    return 128 + signal;
  }
  return end.exit_code ? *end.exit_code : kDone;
}

}  // namespace

namespace {

// What runs: the program, its image, the frames, the keys and the clock.
void add_run_options(CLI::App* cmd, CaptureOptions* options) {
  cmd->add_option("program", options->program, "intro or roster")
      ->required()
      ->type_name("intro|roster")
      ->check(one_of({"intro", "roster"}));
  cmd->add_option("--image", options->image,
                  "run this intro or roster image file (or the sources of one) instead of the built-in show")
      ->type_name("FILE");
  cmd->add_option("--frames", options->frames,
                  "record frames 0..N-1 and stop there if the program has not ended (1.." +
                      std::to_string(kMaxFrames) + ")")
      ->type_name("N");
  cmd->add_option("--key", options->keys,
                  "F:NAME presses a key right after frame F and releases it after F+1; F:NAME:down only presses, "
                  "F:NAME:up only releases (names below)")
      ->type_name("F:NAME");
  cmd->add_option("--clock", options->clock, "DOS time of day at start, HH:MM:SS.hh (default 12:00:00.00)")
      ->type_name("TIME");
  cmd->add_option("--heap", options->heap, "bytes the roster's run-time can hand out (default " + std::to_string(roster::kDefaultHeapBytes) + ")")
      ->type_name("BYTES")
      ->check(whole_number(0, 0xFFFFFFFF));
}

// What is written of the run: the trace, the dump, the pictures and the GIF.
void add_picture_options(CLI::App* cmd, CaptureOptions* options) {
  cmd->add_option("--trace", options->trace, "write one JSON object per frame and a last one at the end")
      ->type_name("FILE");
  cmd->add_option("--dump", options->dump,
                  "write NNNNNN.scr and NNNNNN.dac per frame and final.txt into this new or empty directory (--force: or one of an earlier dump)")
      ->type_name("DIR");
  cmd->add_option("--png", options->png, "write NNNNNN.png per frame and final.png (the screen left at the end) into this new or empty directory")
      ->type_name("DIR");
  cmd->add_flag("--force", options->force,
                "let --png and --dump replace a folder that holds only the frames of an earlier capture");
  cmd->add_option("--gif", options->gif, "write the frames as one animated GIF")->type_name("FILE");
  cmd->add_option("--gif-size", options->gif_size,
                  "the GIF's size, smaller to share: 4:3 from 320x240 to 7680x5760, or 320x200 for the screen's own "
                  "pixels (default 960x720 times --scale, which then sizes only the PNGs)")
      ->type_name("WxH");
  cmd->add_option("--gif-colors", options->gif_colours,
                  "at most N colours in each GIF frame, 2..256 (default: all the frame shows, up to 256); "
                  "fewer mostly make a smaller file")
      ->type_name("N")
      ->check(whole_number(2, 256));
  cmd->add_option("--scale", options->scale,
                  "pictures at N times 960 x 720: N 1..8, or a fraction below 1 down to 1/3, such as 2/3 "
                  "(640 x 480) or 1/3 (320 x 240) (default 1)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            host::PictureSize size{};
            return host::parse_picture_scale(text, size).value_or("");
          },
          "", "scale"));
}

void add_video_options(CLI::App* cmd, CaptureOptions* options) {
  cmd->add_option("--video", options->video,
                  "write every frame as a video at the display's 70.086 Hz: .mp4 (H.264), .webm (VP9), "
                  ".mkv (FFV1, with --lossless)")
      ->type_name("FILE");
  cmd->add_option("--video-size", options->video_size,
                  "the video's stored size (default 1280x960); it plays at 4:3 whatever the size")
      ->type_name("WxH");
  cmd->add_flag("--lossless", options->lossless,
                "a lossless video for archiving: H.264 RGB at QP 0 in .mp4, VP9 lossless in .webm, FFV1 in .mkv");
}

}  // namespace

void add_capture_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<CaptureOptions>();
  CLI::App* cmd = app.add_subcommand("capture", "Run intro or roster headless in virtual time and record what it shows");
  cmd->footer("Key names (any case): " + host::key_name_list());
  add_run_options(cmd, options.get());
  add_picture_options(cmd, options.get());
  add_video_options(cmd, options.get());
  cmd->callback([options, &exit_code] { exit_code = run_capture(*options); });
}

}  // namespace retrace
