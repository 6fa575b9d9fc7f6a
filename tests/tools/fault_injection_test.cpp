// SPDX-License-Identifier: GPL-3.0-or-later
// Every command that writes, with each of its file operations failing in turn: the Nth write
// (a full disk), fsync, rename or mkdir, or a signal sent at the Nth write (io/file_operations.h).
// Whatever fails, each target is exactly as it was or exactly the complete new output, no
// temporary file or folder is left, the exit code is 1 (128 + N for a signal) and one line on
// standard error says what went wrong.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_files.h"

namespace {

namespace fs = std::filesystem;

using test_support::bin_dir;
using test_support::read_file;

// What a target holds: absent, a file's bytes, or a folder's files by name.
struct Snapshot {
  enum Kind { absent, file, folder } kind = absent;
  std::string bytes;
  std::map<std::string, std::string> files;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const fs::path& path) {
  Snapshot s;
  if (fs::is_directory(path)) {
    s.kind = Snapshot::folder;
    for (const auto& e : fs::directory_iterator(path)) s.files[e.path().filename().string()] = read_file(e.path());
  } else if (fs::exists(path)) {
    s.kind = Snapshot::file;
    s.bytes = read_file(path);
  }
  return s;
}

std::string describe(const Snapshot& s) {
  if (s.kind == Snapshot::absent) return "absent";
  if (s.kind == Snapshot::file) return "a file of " + std::to_string(s.bytes.size()) + " bytes";
  return "a folder of " + std::to_string(s.files.size()) + " files";
}

// A capture stopped by a signal finishes its outputs with the frames it took: whole, but
// shorter than the full run's.
bool whole_capture_output(const fs::path& path) {
  const Snapshot s = snapshot(path);
  const std::string name = path.filename().string();
  if (s.kind == Snapshot::folder) return s.files.count("final.png") + s.files.count("final.txt") == 1;
  if (s.kind != Snapshot::file || s.bytes.empty()) return false;
  if (name == "t.jsonl") return s.bytes.back() == '\n' && s.bytes.find("{\"end\":\"interrupted\"") != std::string::npos;
  if (name == "g.gif") return s.bytes.rfind("GIF89a", 0) == 0 && s.bytes.back() == ';';
  if (name == "v.mp4") return s.bytes.substr(4, 4) == "ftyp" && s.bytes.find("moov") != std::string::npos;
  return false;
}

// Present times are the wall clock's, so each run's stats differ: whole is one number a line.
bool whole_stats(const fs::path& path) {
  const std::string text = read_file(path);
  return !text.empty() && text.back() == '\n' && text.find_first_not_of("0123456789\n") == std::string::npos;
}

struct ToolRun {
  int exit_code = -1;
  std::string err;
};

struct Command {
  const char* name;
  std::string arguments;             // after `retrace`, run in the scratch folder
  std::vector<std::string> targets;  // what it writes, relative to the scratch folder
  std::function<void(const fs::path& dir, const std::function<ToolRun(const std::string&)>& retrace)> before;
  bool capture = false;  // a signal stops it after a frame, with every output finished
  bool window = false;   // play: needs an X server, and a signal ends it without a word
};

// Test names and failures show a command by its name.
void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

void nothing(const fs::path&, const std::function<ToolRun(const std::string&)>&) {}
void old_file(const fs::path& path) { std::ofstream(path) << "an earlier file the user keeps"; }

// The small show and image the commands read, and pages for retrace web that hold only what
// it looks for.
void fixtures(const fs::path& dir, const std::function<ToolRun(const std::string&)>& retrace) {
  ASSERT_EQ(retrace("new show").exit_code, 0);
  ASSERT_EQ(retrace("export intro show.img").exit_code, 0);
  fs::create_directory(dir / "pages");
  std::ofstream(dir / "pages/intro.html")
      << "<html><meta name=\"retrace-image\" content=\"\"><script async type=\"text/javascript\" src=\"intro.js\"></script></html>";
  std::ofstream(dir / "pages/intro.js") << "// the page";
  std::ofstream(dir / "pages/intro.wasm") << "wasm";
  std::ofstream(dir / "pages/service_worker.js") << "// the service worker";
  std::ofstream(dir / "pages/icon.svg") << "<svg/>";
}

const Command kCommands[] = {
    {"build", "build show -o out.img", {"out.img"}, [](const fs::path& d, auto&) { old_file(d / "out.img"); }},
    {"export_intro", "export intro out.img", {"out.img"}, [](const fs::path& d, auto&) { old_file(d / "out.img"); }},
    {"export_roster", "export roster roster", {"roster"}, nothing},
    {"export_roster_force", "export roster roster --force", {"roster"},
     [](const fs::path& d, const auto& retrace) {
       ASSERT_EQ(retrace("export roster roster").exit_code, 0);
       std::ofstream(d / "roster/names.txt") << "AN EARLIER LIST\n";
     }},
    {"web", "web show.img -o page --pages pages", {"page"}, nothing},
    {"web_single_file", "web show.img --single-file page.html --pages pages", {"page.html"},
     [](const fs::path& d, auto&) { old_file(d / "page.html"); }},
    {"new", "new mine", {"mine"}, nothing},
    {"new_into_empty_folder", "new mine", {"mine"}, [](const fs::path& d, auto&) { fs::create_directory(d / "mine"); }},
    {"capture_trace", "capture intro --frames 3 --trace t.jsonl", {"t.jsonl"},
     [](const fs::path& d, auto&) { old_file(d / "t.jsonl"); }, true},
    {"capture_gif", "capture intro --frames 3 --gif g.gif", {"g.gif"},
     [](const fs::path& d, auto&) { old_file(d / "g.gif"); }, true},
    {"capture_png", "capture intro --frames 3 --png p", {"p"}, nothing, true},
    {"capture_dump", "capture intro --frames 3 --dump d", {"d"},
     [](const fs::path& d, auto&) { fs::create_directory(d / "d"); }, true},
    {"capture_video", "capture intro --frames 3 --video v.mp4", {"v.mp4"},
     [](const fs::path& d, auto&) { old_file(d / "v.mp4"); }, true},
    {"capture_all", "capture intro --frames 2 --trace t.jsonl --gif g.gif --png p --dump d", {"t.jsonl", "g.gif", "p", "d"},
     nothing, true},
    {"play_stats", "play show.img --stats s.txt", {"s.txt"}, [](const fs::path& d, auto&) { old_file(d / "s.txt"); },
     false, true},
};

class FaultInjection : public testing::TestWithParam<Command> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "retrace-faults-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `retrace ARGS` in the scratch folder with `environment` set. A window run gets an X server
  // of its own and is ended by SIGTERM after a few seconds (time for the window to open under a
  // loaded machine), as a user closing it would end it.
  ToolRun retrace(const std::string& arguments, const std::string& environment = "") const {
    std::string command = "cd '" + dir_.string() + "' && env " + environment + " ";
    if (GetParam().window) {
      // A display number of its own for each run (-a moves on from it past any still taken).
      static int runs = 0;
      command += "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -n " + std::to_string(1000 + (::getpid() % 500) * 8 + runs++ % 8) +
                 " timeout --preserve-status -s TERM 5 ";
    }
    command += "'" + bin_dir() + "/retrace' " + arguments + " >/dev/null 2>.err";
    const int status = std::system(command.c_str());
    ToolRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_file(dir_ / ".err");
    fs::remove(dir_ / ".err");
    return r;
  }

  // The scratch folder as a run finds it: the fixtures (made once), then the command's own
  // earlier state.
  void prepare() {
    const auto run = [this](const std::string& arguments) { return retrace(arguments); };
    if (!fs::exists(dir_ / "fixtures")) {
      fs::create_directory(dir_ / "fixtures");
      const fs::path scratch = dir_;
      dir_ /= "fixtures";
      fixtures(dir_, run);
      dir_ = scratch;
    }
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != "fixtures") fs::remove_all(e.path());
    }
    for (const auto& e : fs::directory_iterator(dir_ / "fixtures")) {
      fs::copy(e.path(), dir_ / e.path().filename(), fs::copy_options::recursive);
    }
    GetParam().before(dir_, run);
  }

  std::vector<Snapshot> targets() const {
    std::vector<Snapshot> shots;
    for (const std::string& target : GetParam().targets) shots.push_back(snapshot(dir_ / target));
    return shots;
  }

  void expect_no_temporaries() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      EXPECT_EQ(e.path().filename().string().find(".retrace-"), std::string::npos) << "left behind: " << e.path();
    }
  }

  fs::path dir_;
};

TEST_P(FaultInjection, EveryFailingOperationLeavesEachTargetAsItWasOrWholeAndNoTemporary) {
  const Command& command = GetParam();
  if (command.window && !RETRACE_WINDOW_BUILT) GTEST_SKIP() << "this build has no window (RETRACE_WINDOW=OFF)";
  if (command.arguments.find("--video") != std::string::npos && !RETRACE_VIDEO_BUILT) {
    GTEST_SKIP() << "this build has no video capture (RETRACE_VIDEO=OFF)";
  }
  if (command.window && std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
  }
  // A run without faults gives the complete outputs, and how many operations of each kind
  // the command makes.
  prepare();
  const std::vector<Snapshot> before = targets();
  const int clean_exit = command.window ? 128 + SIGTERM : 0;
  const ToolRun clean = retrace(command.arguments, "RETRACE_IO_COUNT=.count");
  ASSERT_EQ(clean.exit_code, clean_exit) << clean.err;
  const std::vector<Snapshot> complete = targets();
  for (std::size_t t = 0; t < before.size(); ++t) ASSERT_NE(before[t], complete[t]) << command.targets[t];
  if (command.window) {
    ASSERT_TRUE(whole_stats(dir_ / command.targets[0]));
  }
  std::map<std::string, int> counts;
  {
    std::istringstream in(read_file(dir_ / ".count"));
    std::string kind;
    int n = 0;
    while (in >> kind >> n) counts[kind] = n;
  }
  ASSERT_GT(counts["fsync"] + counts["rename"], 0) << "the seam saw none of the command's operations";

  struct Fault {
    std::string setting;  // RETRACE_IO_FAULT
    int exit_code;
  };
  std::vector<Fault> faults;
  for (const char* kind : {"write", "fsync", "rename", "mkdir"}) {
    for (int n = 1; n <= counts[kind]; ++n) faults.push_back({std::string(kind) + ":" + std::to_string(n), 1});
  }
  for (int n = 1; n <= counts["write"]; ++n) faults.push_back({"signal:TERM:" + std::to_string(n), 128 + SIGTERM});
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.setting);
    prepare();
    const ToolRun r = retrace(command.arguments, "RETRACE_IO_FAULT=" + fault.setting);
    const bool signalled = fault.exit_code != 1;
    EXPECT_EQ(r.exit_code, fault.exit_code) << r.err;
    const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
    if (command.window && signalled) {
      EXPECT_LE(lines, 1) << r.err;  // an interactive run ends quietly
    } else {
      EXPECT_EQ(lines, 1) << r.err;
      EXPECT_EQ(r.err.rfind("retrace ", 0), 0u) << r.err;
    }
    const std::vector<Snapshot> after = targets();
    for (std::size_t t = 0; t < after.size(); ++t) {
      const bool as_before = after[t] == before[t];
      const fs::path target = dir_ / command.targets[t];
      const bool whole = after[t] == complete[t] || (signalled && command.capture && whole_capture_output(target)) ||
                         (command.window && whole_stats(target));
      EXPECT_TRUE(as_before || whole) << command.targets[t] << " is " << describe(after[t]) << ", was "
                                      << describe(before[t]) << ", complete " << describe(complete[t]);
    }
    expect_no_temporaries();
  }
  std::cout << "fault injection: " << command.name << ": " << faults.size() << " cases (write " << counts["write"]
            << ", fsync " << counts["fsync"] << ", rename " << counts["rename"] << ", mkdir " << counts["mkdir"]
            << ", a signal at each write)\n";
  RecordProperty("cases", static_cast<int>(faults.size()));
}

INSTANTIATE_TEST_SUITE_P(EveryCommandThatWrites, FaultInjection, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<Command>& param) { return std::string(param.param.name); });

}  // namespace
