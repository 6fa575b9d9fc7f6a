// retrace capture: a program run headless in virtual time, recorded frame by frame.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture.h"
#include "hw/runtime.h"
#include "host/pictures.h"
#include "intro/image_file.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/programs.h"

namespace retrace {
namespace {

struct CaptureOptions {
  std::string program;
  std::string image;
  std::optional<hw::u64> frames;
  std::vector<std::string> keys;
  std::string clock = "12:00:00.00";
  hw::u32 heap = hw::kDefaultHeapBytes;
  std::string trace, dump, png, gif;
  int scale = 1;
};

// "HH:MM:SS.hh" to hundredths of a second since midnight.
std::optional<hw::u32> parse_clock(const std::string& text) {
  unsigned h = 0, m = 0, s = 0, hundredths = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &s, &hundredths, &tail) != 4) return std::nullopt;
  if (text.size() != 11 || h > 23 || m > 59 || s > 59 || hundredths > 99) return std::nullopt;
  return ((h * 60 + m) * 60 + s) * 100 + hundredths;
}

bool make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string far_pointer(hw::FarPointer p) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", p.segment, p.offset);
  return buffer;
}

int run_capture(const CaptureOptions& options) {
  // Everything is checked before anything is written.
  std::vector<host::ScheduledKey> schedule;
  for (const std::string& key : options.keys) {
    if (auto error = host::parse_key_schedule(key, schedule)) {
      std::fprintf(stderr, "retrace capture: %s\n", error->c_str());
      return kUsageError;
    }
  }
  const auto clock = parse_clock(options.clock);
  if (!clock) {
    std::fprintf(stderr, "retrace capture: --clock %s: expected HH:MM:SS.hh, such as 12:00:00.00\n", options.clock.c_str());
    return kUsageError;
  }
  if (!options.image.empty() && options.program != "intro") {
    std::fprintf(stderr, "retrace capture: --image applies to intro only\n");
    return kUsageError;
  }
  std::function<void(hw::Machine&)> program;
  if (options.program == "intro") {
    if (options.image.empty()) {
      program = intro_program(intro::builtin_image());
    } else {
      std::vector<std::string> errors;
      auto blocks = intro::load_image_file(options.image, errors);
      if (!blocks) {
        for (const auto& e : errors) std::fprintf(stderr, "retrace capture: %s\n", e.c_str());
        return kUsageError;
      }
      program = intro_program(*blocks);
    }
  } else {
    program = roster_program(options.heap);
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(nullptr, &std::fclose);
  if (!options.trace.empty()) {
    trace.reset(std::fopen(options.trace.c_str(), "w"));
    if (!trace) {
      std::fprintf(stderr, "retrace capture: cannot write %s\n", options.trace.c_str());
      return 1;
    }
  }
  for (const std::string* dir : {&options.dump, &options.png}) {
    if (!dir->empty() && !make_directory(*dir)) {
      std::fprintf(stderr, "retrace capture: cannot make directory %s\n", dir->c_str());
      return 1;
    }
  }

  if (!options.frames && options.keys.empty()) {
    std::fprintf(stderr, "retrace capture: no --frames and no --key: running until the program ends (Ctrl+C stops)\n");
  }

  hw::MachineProfile profile;
  profile.clock_start_hundredths = *clock;
  hw::Machine machine(profile);
  host::CaptureHost capture(options.frames, schedule);
  if (trace) capture.add_sink(std::make_unique<host::TraceSink>(trace.get()));
  if (!options.dump.empty()) capture.add_sink(std::make_unique<host::DumpSink>(options.dump));
  if (!options.png.empty()) capture.add_sink(std::make_unique<host::PngSink>(options.png, options.scale));
  if (!options.gif.empty()) capture.add_sink(std::make_unique<host::GifSink>(options.gif, options.scale));
  machine.set_host(&capture);
  const hw::FarPointer irq1_at_start = machine.vector(hw::kKeyboardInterrupt);

  const std::optional<hw::u8> exit_code = machine.run(program);
  capture.finish();

  const auto& output = machine.dos().output;
  if (!output.empty()) std::fwrite(output.data(), 1, output.size(), stdout);
  std::fflush(stdout);

  if (trace) {
    std::string keys = "[";
    for (const hw::u16 key : machine.bios_keys()) {
      if (keys.size() > 1) keys += ",";
      keys += "[" + std::to_string(key >> 8) + "," + std::to_string(key & 0xFF) + "]";
    }
    keys += "]";
    std::fprintf(trace.get(),
                 "{\"end\":\"%s\",\"exit_code\":%d,\"frames\":%" PRIu64 ",\"keys_left\":%s,\"shift_flags\":%u,"
                 "\"cursor\":[%u,%u],\"irq1\":\"%s\",\"irq1_at_start\":\"%s\"}\n",
                 exit_code ? "exit" : "frames", exit_code ? int{*exit_code} : 0, machine.frames_taken(), keys.c_str(),
                 unsigned{machine.shift_flags()}, unsigned{machine.cursor_row()}, unsigned{machine.cursor_col()},
                 far_pointer(machine.vector(hw::kKeyboardInterrupt)).c_str(), far_pointer(irq1_at_start).c_str());
  }
  if (!options.dump.empty()) {
    std::ofstream final_text(options.dump + "/final.txt", std::ios::binary);
    final_text.write(reinterpret_cast<const char*>(machine.vga().text_memory().data()), hw::kTextScreenBytes);
  }
  return exit_code ? *exit_code : 0;
}

}  // namespace

void add_capture_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<CaptureOptions>();
  CLI::App* cmd = app.add_subcommand("capture", "Run intro or roster headless in virtual time and record what it shows");
  cmd->add_option("program", options->program, "intro or roster")->required()->check(CLI::IsMember({"intro", "roster"}));
  cmd->add_option("--image", options->image, "intro only: run this image file instead of the built-in one");
  cmd->add_option("--frames", options->frames, "stop after this many frames (counted from 0) if the program has not ended");
  cmd->add_option("--key", options->keys,
                  "F:NAME presses a key right after frame F and releases it after F+1; F:NAME:down only presses, "
                  "F:NAME:up only releases");
  cmd->add_option("--clock", options->clock, "DOS time of day at start, HH:MM:SS.hh (default 12:00:00.00)");
  cmd->add_option("--heap", options->heap,
                  "bytes the roster's run-time can hand out (default " + std::to_string(hw::kDefaultHeapBytes) + ")");
  cmd->add_option("--trace", options->trace, "write one JSON object per frame and a last one at the end");
  cmd->add_option("--dump", options->dump, "write NNNNNN.scr and NNNNNN.dac per frame and final.txt into this directory");
  cmd->add_option("--png", options->png, "write NNNNNN.png per frame into this directory");
  cmd->add_option("--gif", options->gif, "write the frames as one animated GIF");
  cmd->add_option("--scale", options->scale, "pictures at N times 960 x 720 (default 1)")->check(CLI::Range(1, 8));
  cmd->callback([options, &exit_code] { exit_code = run_capture(*options); });
}

}  // namespace retrace
