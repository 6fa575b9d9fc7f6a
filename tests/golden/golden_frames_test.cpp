// SPDX-License-Identifier: GPL-3.0-or-later
// Golden frames: the three shows run headless for a fixed run with keys at fixed frames, and
// every frame (the screen as the monitor shows it, and the DAC), the DOS output and the final
// text screen must match the checked-in table tests/golden/frames.tsv. Hashes are CRC-32.
//
// After an intended change of what the shows display, `make golden` rewrites the table: it
// runs this test with RETRACE_GOLDEN_APPROVE set to the table's path.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/show_builder.h"
#include "host/capture.h"
#include "intro/image_file.h"
#include "intro/program.h"
#include "roster/program.h"

namespace {

namespace fs = std::filesystem;
using hw::u8;
using hw::u32;
using hw::u64;

// The screen as the monitor shows it, as DAC indices: the VGA's own picture of the frame
// (mode 13h: the 400 scan lines of 320 pixels; text mode: 720 x 400 dots with blinking and the
// cursor at this frame). This is the one definition of a frame's picture in the table.
const std::vector<u8>& screen_as_shown(const hw::Frame& frame, hw::ScreenImage& shown) {
  frame.picture(shown);
  return shown.indices;
}

std::string hex32(u32 value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

std::string hex8(u8 value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", unsigned{value});
  return text;
}

// One table line per frame: program, frame number, mode, screen hash, DAC hash.
class HashingSink : public host::FrameSink {
 public:
  explicit HashingSink(std::string program) : program_(std::move(program)) {}
  void frame(const hw::Frame& frame, const std::vector<u8>& /*dump*/) override {
    const std::vector<u8>& shown = screen_as_shown(frame, shown_);
    lines.push_back(program_ + '\t' + std::to_string(frame.number()) + '\t' + hex8(frame.latch().mode) + '\t' +
                    hex32(host::crc32_of(shown.data(), shown.size())) + '\t' +
                    hex32(host::crc32_of(frame.dac().data(), frame.dac().size())));
  }
  std::vector<std::string> lines;

 private:
  std::string program_;
  hw::ScreenImage shown_;
};

struct GoldenRun {
  const char* program;
  std::vector<const char*> keys;  // as `retrace capture --key` spells them
  u64 frame_limit;                // a guard: each run ends by the program's own exit well before
};

// intro: the built-in show, Escape after its picture and scroller have run for a while; the
// end screen and exit text follow at once. roster: the key after the name list has come round
// and the bolts and flicker have played. demo: the example show from its text-mode fade and
// tile reveal through every palette command of its script and its restart, then keypad minus
// and the tile clear.
const GoldenRun kRuns[] = {
    {"intro", {"880:esc"}, 1200},
    {"roster", {"1400:space"}, 1800},
    {"demo", {"3000:kp-minus"}, 3400},
};

// Test names and messages show a run by its program.
void PrintTo(const GoldenRun& run, std::ostream* out) { *out << run.program; }

fs::path source_dir() {
  const char* value = std::getenv("RETRACE_SOURCE");
  return value ? value : RETRACE_SOURCE_DIR;
}
fs::path table_path() { return source_dir() / "tests/golden/frames.tsv"; }

// Runs one show and returns its table lines: one per frame, then the end line (exit code or
// "stopped", frames run, DOS output, text memory, the mode and screen shown after the exit,
// cursor).
std::vector<std::string> run_show(const GoldenRun& run) {
  std::function<void(hw::Machine&)> program;
  if (std::string(run.program) == "intro") {
    program = intro::program(intro::builtin_image());
  } else if (std::string(run.program) == "roster") {
    program = roster::program();
  } else {
    const authoring::BuildResult built = authoring::build_show((source_dir() / "examples/demo/show.toml").string());
    std::string problems;
    for (const auto& p : built.problems) problems += p + "\n";
    if (!built.blocks) ADD_FAILURE() << "examples/demo does not build:\n" << problems;
    if (!built.blocks) return {};
    program = intro::program(*built.blocks);
  }

  std::vector<host::ScheduledKey> keys;
  for (const char* key : run.keys) {
    if (auto error = host::parse_key_schedule(key, keys)) ADD_FAILURE() << *error;
  }
  hw::Machine machine;
  host::CaptureHost capture(run.frame_limit, keys);
  auto sink = std::make_unique<HashingSink>(run.program);
  HashingSink& hashes = *sink;
  capture.add_sink(std::move(sink));
  machine.set_host(&capture);
  const std::optional<u8> exit_code = machine.run(program);
  capture.finish();

  const hw::Frame after = machine.screen_as_left();
  hw::ScreenImage picture;
  const std::vector<u8>& shown = screen_as_shown(after, picture);

  std::vector<std::string> lines = std::move(hashes.lines);
  const auto& output = machine.dos().output;
  const auto& text = machine.vga().text_memory();
  lines.push_back(std::string(run.program) + "\tend\t" + (exit_code ? std::to_string(*exit_code) : "stopped") + '\t' +
                  std::to_string(machine.frames_taken()) + '\t' + hex32(host::crc32_of(output.data(), output.size())) +
                  '\t' + hex32(host::crc32_of(text.data(), hw::kTextScreenBytes)) + '\t' + hex8(after.latch().mode) +
                  '\t' + hex32(host::crc32_of(shown.data(), shown.size())) + '\t' +
                  std::to_string(machine.cursor_row()) + ',' + std::to_string(machine.cursor_col()));
  return lines;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

bool is_end_line(const std::string& line) {
  const auto fields = split(line);
  return fields.size() > 1 && fields[1] == "end";
}

// The table's lines by program, in file order; comment lines are left out.
std::map<std::string, std::vector<std::string>> read_table(const fs::path& path) {
  std::map<std::string, std::vector<std::string>> table;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    table[line.substr(0, line.find('\t'))].push_back(line);
  }
  return table;
}

// Rewrites the table with `program`'s lines replaced, the programs in the order of kRuns,
// through a temporary file so that a failed write leaves the old table whole.
void approve(const fs::path& path, const std::string& program, const std::vector<std::string>& lines) {
  auto table = read_table(path);
  table[program] = lines;
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << "# Golden frames: every frame of each show's fixed run, then how the run ended. Hashes are\n"
           "# CRC-32 in hex; mode is the video mode in hex. Written by `make golden`: rewrite it only\n"
           "# after an intended change of what the shows display, in the same commit.\n"
           "# program\tframe\tmode\tscreen\tdac\n"
           "# program\tend\texit_code\tframes\tdos_output\ttext_memory\tmode\tscreen\tcursor_row,col\n";
    for (const GoldenRun& run : kRuns) {
      for (const std::string& line : table[run.program]) out << line << '\n';
    }
    out.close();
    ASSERT_TRUE(out) << "cannot write " << temporary;
  }
  fs::rename(temporary, path);
}

std::string describe_frame(const std::string& line) {
  const auto f = split(line);
  if (f.size() != 5) return "\"" + line + "\"";
  return "mode " + f[2] + "h, screen " + f[3] + ", DAC " + f[4];
}

std::string describe_end(const std::string& line) {
  const auto f = split(line);
  if (f.size() != 9) return "\"" + line + "\"";
  return "exit " + f[2] + " after " + f[3] + " frames, DOS output " + f[4] + ", text memory " + f[5] +
         ", then mode " + f[6] + "h, screen " + f[7] + ", cursor " + f[8];
}

struct RunLines {
  std::vector<std::string> frames;
  std::string end;
};

RunLines split_run(const std::vector<std::string>& lines) {
  RunLines run;
  for (const auto& line : lines) {
    if (is_end_line(line)) run.end = line;
    else run.frames.push_back(line);
  }
  return run;
}

// One message for the first difference between the table's lines and the run's, or "" when
// they are equal.
std::string first_difference(const std::string& program, const std::vector<std::string>& expected,
                             const std::vector<std::string>& got) {
  const auto [expected_frames, expected_end] = split_run(expected);
  const auto [got_frames, got_end] = split_run(got);

  std::size_t differing = 0, first = 0;
  const std::size_t common = std::min(expected_frames.size(), got_frames.size());
  for (std::size_t i = common; i-- > 0;) {
    if (expected_frames[i] != got_frames[i]) {
      ++differing;
      first = i;
    }
  }
  std::string message;
  if (differing > 0) {
    message = program + ": frame " + split(got_frames[first])[1] + " differs (" + std::to_string(differing) + " of " +
              std::to_string(common) + " frames differ): expected " + describe_frame(expected_frames[first]) +
              "; got " + describe_frame(got_frames[first]) + "\n";
  }
  if (expected_frames.size() != got_frames.size()) {
    message += program + ": ran " + std::to_string(got_frames.size()) + " frames, the table holds " +
               std::to_string(expected_frames.size()) + "\n";
  }
  if (expected_end != got_end) {
    message += program + ": the run ended differently: expected " + describe_end(expected_end) + "; got " +
               describe_end(got_end) + "\n";
  }
  return message;
}

class GoldenFrames : public testing::TestWithParam<GoldenRun> {};

TEST_P(GoldenFrames, EveryFrameAndTheEndMatchTheTable) {
  const GoldenRun& run = GetParam();
  const std::vector<std::string> got = run_show(run);
  ASSERT_FALSE(got.empty());

  if (const char* approve_path = std::getenv("RETRACE_GOLDEN_APPROVE")) {
    approve(approve_path, run.program, got);
    std::printf("golden frames: wrote %zu lines for %s to %s\n", got.size(), run.program, approve_path);
    return;
  }

  const fs::path path = table_path();
  ASSERT_TRUE(fs::exists(path)) << "golden frames: no table at " << path.string() << ": run `make golden` to write it";
  const auto table = read_table(path);
  const auto entry = table.find(run.program);
  ASSERT_TRUE(entry != table.end()) << "golden frames: " << path.string() << " has no entry for " << run.program
                                    << ": run `make golden` to write it";
  const std::string difference = first_difference(run.program, entry->second, got);
  EXPECT_TRUE(difference.empty()) << difference
                                  << "If the change of what the show displays is intended, run `make golden` and "
                                     "commit the table with it.";
}

INSTANTIATE_TEST_SUITE_P(golden, GoldenFrames, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<GoldenRun>& run) { return std::string(run.param.program); });

}  // namespace
