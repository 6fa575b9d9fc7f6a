// SPDX-License-Identifier: GPL-3.0-or-later
// What a user points the tool at is never lost or left broken: output paths of every kind,
// outputs that are inputs, endless and oversized inputs, signals during a capture, numbers
// and paths on the command line, failed writes, and control bytes quoted in messages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/devices.h"
#include "tests/support/tool_files.h"

namespace {

namespace fs = std::filesystem;

using test_support::bin_dir;
using test_support::read_file;

std::size_t lines_in(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

struct Result {
  int exit_code = -1;
  std::string out, err;
};

// Prepares the scratch folder for one case of a table.
using FolderSetup = std::function<void(const fs::path&)>;
void nothing(const fs::path&) {}

// A case that runs the tool in a fresh scratch folder and looks for a text in its error line.
struct FreshFolderCase {
  const char* name;
  FolderSetup setup;
  std::string arguments;
  const char* message;  // part of what the tool writes to standard error
};

class UserFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "retrace-files-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::copy(fs::path(RETRACE_SOURCE_DIR) / "examples/demo", dir_ / "s");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `retrace ARGS` through the shell in the scratch folder. `stdout_to` set sends
  // standard output there instead of collecting it.
  Result run(const std::string& arguments, const std::string& stdout_to = "") {
    const std::string out = stdout_to.empty() ? (dir_ / ".out").string() : stdout_to;
    const std::string command = "cd '" + dir_.string() + "' && '" + bin_dir() + "/retrace' " + arguments + " >" +
                                out + " 2>'" + (dir_ / ".err").string() + "'";
    const int status = std::system(command.c_str());
    Result r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (stdout_to.empty()) r.out = read_file(dir_ / ".out");
    r.err = read_file(dir_ / ".err");
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    return r;
  }

  // The scratch folder made again (the example show in s/), then `setup`, then the tool.
  Result run_in_fresh_folder(const FolderSetup& setup, const std::string& arguments) {
    TearDown();
    SetUp();
    setup(dir_);
    return run(arguments);
  }

  // Hidden files other than our own .out/.err are temporary files left behind.
  void expect_no_temporaries() const {
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
  }

  fs::path dir_;
};

TEST_F(UserFiles, OutputPathsAreReplacedWrittenThroughOrRefusedNeverDestroyed) {
  struct Case {
    const char* name;
    FolderSetup setup;
    std::string arguments;
    int exit_code;
    const char* message;  // part of the one error line; empty when it succeeds
    FolderSetup after;
  };
  const std::string picture = read_file(dir_ / "s/picture.png");
  const std::string toml = read_file(dir_ / "s/show.toml");
  // Devices: the tests' own nodes when run as root (tests/support/devices.h).
  const std::string null_device = test_support::character_device(dir_, "null");
  const std::string full_device = test_support::character_device(dir_, "full");
  const auto still_device = [](const std::string& path) {
    return [path](const fs::path&) { EXPECT_TRUE(fs::is_character_file(path)) << path; };
  };
  const Case cases[] = {
      {"build onto the null device", nothing, "build s -o " + null_device, 0, "", still_device(null_device)},
      {"export onto the null device", nothing, "export intro " + null_device, 0, "", still_device(null_device)},
      {"build onto the full device", nothing, "build s -o " + full_device, 1,
       "No space left on device", still_device(full_device)},
      {"export onto the full device", nothing, "export intro " + full_device, 1, "No space left on device",
       still_device(full_device)},
      {"build through a symlink",
       [](const fs::path& d) {
         std::ofstream(d / "target.img") << "old";
         fs::create_symlink("target.img", d / "link.img");
       },
       "build s -o link.img", 0, "",
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "link.img"));
         EXPECT_EQ(fs::file_size(d / "target.img"), 188710u);
       }},
      {"export through a symlink", [](const fs::path& d) { fs::create_symlink("made.img", d / "link.img"); },
       "export intro link.img", 0, "",
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "link.img"));
         EXPECT_EQ(fs::file_size(d / "made.img"), 188710u);
       }},
      {"build onto a directory", [](const fs::path& d) { fs::create_directory(d / "adir"); }, "build s -o adir", 1,
       "cannot write adir: it is a directory", [](const fs::path& d) { EXPECT_TRUE(fs::is_empty(d / "adir")); }},
      {"build onto its show.toml", nothing, "build s -o s/show.toml", 1, "s/show.toml that this command reads",
       [toml](const fs::path& d) { EXPECT_EQ(read_file(d / "s/show.toml"), toml); }},
      {"build onto its picture", nothing, "build s/show.toml -o ./s/../s/picture.png", 1,
       "s/picture.png that this command reads",
       [picture](const fs::path& d) { EXPECT_EQ(read_file(d / "s/picture.png"), picture); }},
      {"build onto its picture by a link", [](const fs::path& d) { fs::create_symlink("s/picture.png", d / "p.png"); },
       "build s -o p.png", 1, "s/picture.png that this command reads",
       [picture](const fs::path& d) { EXPECT_EQ(read_file(d / "s/picture.png"), picture); }},
      {"capture onto the image it runs",
       [](const fs::path& d) {
         ASSERT_EQ(std::system(("'" + bin_dir() + "/retrace' export intro '" + (d / "a.img").string() + "'").c_str()), 0);
       },
       "capture intro --frames 2 --image a.img --gif ./a.img", 1, "a.img that this command reads",
       [](const fs::path& d) { EXPECT_EQ(fs::file_size(d / "a.img"), 188710u); }},
      {"export roster into a file", [](const fs::path& d) { std::ofstream(d / "taken") << "x"; },
       "export roster taken", 1, "cannot write into taken: it exists and is not a folder",
       [](const fs::path& d) { EXPECT_EQ(read_file(d / "taken"), "x"); }},
      {"play --stats onto the show.toml it plays", nothing, "play s/show.toml --stats s/show.toml", 1,
       "s/show.toml that this command reads",
       [toml](const fs::path& d) { EXPECT_EQ(read_file(d / "s/show.toml"), toml); }},
      {"play --stats onto the image it plays",
       [](const fs::path& d) {
         ASSERT_EQ(std::system(("'" + bin_dir() + "/retrace' export intro '" + (d / "a.img").string() + "'").c_str()), 0);
       },
       "play a.img --stats ./a.img", 1, "a.img that this command reads",
       [](const fs::path& d) { EXPECT_EQ(fs::file_size(d / "a.img"), 188710u); }},
      {"make a folder under a file", [](const fs::path& d) { std::ofstream(d / "afile") << "x"; },
       "capture intro --frames 1 --png afile/shots", 1, "afile/shots: Not a directory", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().rfind("dev-", 0) != 0) fs::remove_all(e.path());
    }
    fs::copy(fs::path(RETRACE_SOURCE_DIR) / "examples/demo", dir_ / "s");
    c.setup(dir_);
    const Result r = run(c.arguments);
    if (!RETRACE_WINDOW_BUILT && c.arguments.rfind("play ", 0) == 0) {
      // With neither a window in this build nor a terminal here, play stops at that, writing
      // nothing.
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "retrace play: cannot open a window: this build has none (RETRACE_WINDOW=OFF); run it in a terminal\n");
      c.after(dir_);
      expect_no_temporaries();
      continue;
    }
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(lines_in(r.err), 1u) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
    c.after(dir_);
    expect_no_temporaries();
  }
}

TEST_F(UserFiles, InputsAreReadNoFurtherThanTheirFormatAllows) {
  const auto endless = [](const char* file) -> FolderSetup {
    return [file](const fs::path& d) {
      fs::remove(d / "s" / file);
      fs::create_symlink("/dev/zero", d / "s" / file);
    };
  };
  const FreshFolderCase cases[] = {
      {"an endless image", nothing, "check /dev/zero", "/dev/zero: cannot read: it is larger than any intro or roster image"},
      {"an oversized image",
       [](const fs::path& d) {
         std::ofstream(d / "big.img");
         fs::resize_file(d / "big.img", 50'000'000);
       },
       "check big.img", "big.img: cannot read: it is 50000000 bytes, larger than any intro or roster image (at most 188710 bytes)"},
      {"a directory as image", nothing, "check s", "s: cannot read: it is a directory"},
      {"an endless image to capture", nothing, "capture intro --frames 2 --image /dev/zero", "larger than any intro or roster image"},
      {"an endless image to play", nothing, "play /dev/zero", "larger than any intro or roster image"},
      {"an endless show.toml", endless("show.toml"), "build s/show.toml -o x.img", "larger than any show source"},
      {"an endless script", endless("script.txt"), "build s -o x.img", "larger than any show source"},
      {"an endless picture", endless("picture.png"), "build s -o x.img", "larger than any show picture"},
      {"a directory as script",
       [](const fs::path& d) {
         fs::remove(d / "s/script.txt");
         fs::create_directory(d / "s/script.txt");
       },
       "build s -o x.img", "script.txt: it is a directory"},
  };
  for (const FreshFolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_in_fresh_folder(c.setup, c.arguments);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_in(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("basic_filebuf"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "x.img"));
  }
}

// A capture started in the background, its standard output and error into files.
pid_t start_capture(const fs::path& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {bin_dir() + "/retrace", "capture"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int out = ::open("capture.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("capture.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 600 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}

// Waits for `name` to appear in the temporary folder in which `folder` is being built.
bool wait_for_building_file(const fs::path& dir, const std::string& folder, const std::string& name) {
  const std::string stem = "." + folder + ".retrace-";
  for (int i = 0; i < 600; ++i) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename().string().rfind(stem, 0) == 0 && fs::exists(e.path() / name)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int wait_exit_code(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void expect_complete_gif(const std::string& gif) {
  ASSERT_GT(gif.size(), 13u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(gif.back(), ';') << "no GIF trailer";
}

TEST_F(UserFiles, ASignalDuringCaptureFinishesEveryOutputAndExitsWith128PlusIt) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    TearDown();
    SetUp();
    std::ofstream(dir_ / "intro.gif") << "an earlier capture";
    // No --frames: only the signal ends this run.
    std::vector<std::string> arguments = {"intro", "--gif", "intro.gif", "--trace", "t.jsonl", "--png", "shots"};
    if (RETRACE_VIDEO_BUILT) arguments.insert(arguments.end(), {"--video", "intro.mp4"});
    const pid_t pid = start_capture(dir_, arguments);
    // The frames gather in a temporary folder beside shots/ until the capture ends.
    ASSERT_TRUE(wait_for_building_file(dir_, "shots", "000030.png"));
    EXPECT_FALSE(fs::exists(dir_ / "shots"));
    EXPECT_EQ(read_file(dir_ / "intro.gif"), "an earlier capture");  // replaced only when complete
    ::kill(pid, signal);
    EXPECT_EQ(wait_exit_code(pid), 128 + signal) << read_file(dir_ / "capture.err");
    expect_complete_gif(read_file(dir_ / "intro.gif"));
    if (RETRACE_VIDEO_BUILT) {
      // A finished MP4: its index (moov) comes first, after the file type.
      const std::string video = read_file(dir_ / "intro.mp4");
      ASSERT_GT(video.size(), 8u);
      EXPECT_EQ(video.substr(4, 4), "ftyp");
      EXPECT_NE(video.find("moov"), std::string::npos);
    }
    const std::string trace = read_file(dir_ / "t.jsonl");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    const std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
    EXPECT_EQ(last.rfind("{\"end\":\"interrupted\",\"exit_code\":null,\"frames\":", 0), 0u) << last;
    // Every frame the trace names has its picture, final.png the screen the stop left, and
    // nothing more.
    const std::size_t frames = lines_in(trace) - 1;
    EXPECT_TRUE(fs::exists(dir_ / "shots/final.png"));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_ / "shots"), fs::directory_iterator())),
              frames + 1);
    EXPECT_NE(last.find("\"frames\":" + std::to_string(frames) + ","), std::string::npos) << last;
    expect_no_temporaries();
  }
}

TEST_F(UserFiles, ASecondSignalEndsTheCaptureAtOnceWithNoTemporaryFileLeft) {
  std::vector<std::string> arguments = {"intro", "--scale", "8", "--gif", "big.gif", "--trace", "t.jsonl"};
  if (RETRACE_VIDEO_BUILT) arguments.insert(arguments.end(), {"--video", "big.mp4"});
  const pid_t pid = start_capture(dir_, arguments);
  ASSERT_TRUE(wait_for_file(dir_ / "capture.err"));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ::kill(pid, SIGINT);
  ::kill(pid, SIGINT);
  EXPECT_EQ(wait_exit_code(pid), 128 + SIGINT);
  expect_no_temporaries();
  // Whichever signal ended it, a file in place is a whole one.
  if (fs::exists(dir_ / "big.gif")) expect_complete_gif(read_file(dir_ / "big.gif"));
}

TEST_F(UserFiles, FramesAndPathsOnTheCommandLineAreCheckedFirst) {
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--frames -5", "--frames -5: expected a whole number of frames 1..1000000000"},
      {"--frames 0", "--frames 0: expected a whole number of frames 1..1000000000"},
      {"--frames 99999999999999999999999", "expected a whole number of frames 1..1000000000"},
      {"--frames 1e3", "expected a whole number of frames 1..1000000000"},
      {"--frames 2 --frames 3", "--frames is given more than once"},
      {"--frames 2 --png ''", "--png: an empty value names nothing"},
      {"--frames 2 --gif ''", "--gif: an empty value names nothing"},
      {"--frames 2 --trace ''", "--trace: an empty value names nothing"},
      {"--frames 2 --dump ''", "--dump: an empty value names nothing"},
      // An empty value is not "not given": no endless run, no built-in show in place of a file.
      {"--frames ''", "--frames: an empty value names nothing"},
      {"--frames 2 --image ''", "--image: an empty value names nothing"},
      {"--frames 2 --clock ''", "--clock: an empty value names nothing"},
      // Two outputs on one file: only one would survive, or both would interleave.
      {"--frames 2 --gif same.x --trace same.x", "--trace same.x and --gif same.x name the same file"},
      {"--frames 2 --gif /dev/stdout --trace /dev/fd/1", "name the same file"},
      {"--frames 2 --png out --dump ./out/", "name the same file"},
      {"--frames 2 --scale 9", "--scale: expected a whole number 1..8, or a fraction below 1 down to 1/3 such as 2/3 or 0.5, is \"9\""},
      {"--frames 2 --scale 2.5", "--scale: expected a whole number 1..8, or a fraction below 1 down to 1/3 such as 2/3 or 0.5, is \"2.5\""},
      {"--frames 2 --gif x.gif --gif-colors 300", "--gif-colors: expected a whole number 2..256, is \"300\""},
      {"--frames 2 --gif-colors 16", "--gif-colors applies to --gif only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = run("capture intro " + c.arguments);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(lines_in(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("At Most"), std::string::npos) << r.err;
  }
  // --frames N takes frames 0..N-1.
  for (const int n : {1, 3}) {
    const Result r = run("capture intro --frames " + std::to_string(n) + " --trace t.jsonl");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string trace = read_file(dir_ / "t.jsonl");
    EXPECT_EQ(lines_in(trace), static_cast<std::size_t>(n) + 1);
    EXPECT_NE(trace.find("{\"frame\":" + std::to_string(n - 1) + ","), std::string::npos);
    EXPECT_NE(trace.find("{\"end\":\"frames\",\"exit_code\":null,\"frames\":" + std::to_string(n) + ","),
              std::string::npos)
        << trace;
  }
}

// --video runs the encoder from retrace-video.so, which is looked for beside the retrace binary
// only: not in the working folder, not on LD_LIBRARY_PATH. Missing or broken, it is one line
// naming the file, exit 1 and no output at all. A build without video capture says so the
// same way.
TEST_F(UserFiles, TheVideoEncoderIsLoadedFromBesideTheBinaryOnly) {
  if (!RETRACE_VIDEO_BUILT) {
    const Result r = run("capture intro --frames 3 --trace t.jsonl --video v.mp4");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "retrace capture: --video: this retrace was built without video capture (RETRACE_VIDEO=OFF)\n");
    EXPECT_FALSE(fs::exists(dir_ / "v.mp4"));
    EXPECT_FALSE(fs::exists(dir_ / "t.jsonl"));
    return;
  }
  const fs::path copy = dir_ / "copy";
  fs::create_directory(copy);
  fs::copy_file(fs::path(bin_dir()) / "retrace", copy / "retrace");
  fs::copy_file(fs::path(bin_dir()) / "retrace-video.so", dir_ / "retrace-video.so");  // in the working folder
  const std::string capture = "LD_LIBRARY_PATH=. copy/retrace capture intro --frames 3 --trace t.jsonl --video v.mp4";
  const auto run_copy = [&] {
    const int status = std::system(("cd '" + dir_.string() + "' && " + capture + " >.out 2>.err").c_str());
    Result r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_file(dir_ / ".err");
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    return r;
  };
  const std::string module = (copy / "retrace-video.so").string();
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a broken module beside the binary" : "no module beside the binary");
    if (broken) std::ofstream(module) << "not a shared object\n";
    const Result r = run_copy();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_in(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("retrace capture: --video: cannot load the video encoder: " + module + ": ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "v.mp4"));
    EXPECT_FALSE(fs::exists(dir_ / "t.jsonl"));
    expect_no_temporaries();
  }
  fs::copy_file(fs::path(bin_dir()) / "retrace-video.so", module, fs::copy_options::overwrite_existing);
  const Result r = run_copy();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "v.mp4").substr(4, 4), "ftyp");
}

TEST_F(UserFiles, PngFramesGoIntoAnEmptyOrNewFolderOnly) {
  fs::create_directories(dir_ / "shots");
  std::ofstream(dir_ / "shots/000007.png") << "an earlier frame";
  const Result r = run("capture intro --frames 2 --png shots");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("shots: it is not empty (it holds 000007.png)"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir_ / "shots/000007.png"), "an earlier frame");
  EXPECT_FALSE(fs::exists(dir_ / "shots/000000.png"));
  fs::create_directories(dir_ / "empty");
  EXPECT_EQ(run("capture intro --frames 2 --png empty --png new").exit_code, 2);  // given twice
  ASSERT_EQ(run("capture intro --frames 2 --png empty").exit_code, 0);
  EXPECT_TRUE(fs::exists(dir_ / "empty/000001.png"));
  // The end picture of an earlier run counts as one of its frames.
  fs::remove(dir_ / "empty/000000.png");
  fs::remove(dir_ / "empty/000001.png");
  EXPECT_EQ(run("capture intro --frames 2 --png empty").exit_code, 1);
}

// Every command that writes a folder follows one rule: a folder that holds anything is refused,
// naming one thing in it; --force replaces a folder that holds only the command's own files,
// and nothing else.
TEST_F(UserFiles, FolderOutputsRefuseAFolderThatHoldsAnythingAndForceReplacesOnlyTheirOwnFiles) {
  // Pages for retrace web that hold only what it looks for.
  const auto pages = [](const fs::path& d) {
    fs::create_directory(d / "pages");
    std::ofstream(d / "pages/intro.html") << "<meta name=\"retrace-image\" content=\"\">";
    std::ofstream(d / "pages/intro.js") << "js";
    std::ofstream(d / "pages/intro.wasm") << "wasm";
    std::ofstream(d / "pages/service_worker.js") << "// the service worker";
    std::ofstream(d / "pages/icon.svg") << "<svg/>";
    ASSERT_EQ(std::system(("'" + bin_dir() + "/retrace' export intro '" + (d / "a.img").string() + "'").c_str()), 0);
  };
  struct Case {
    const char* name;
    std::string command;     // writes into out/
    const char* own_file;    // one of the files it writes
    FolderSetup setup;
  };
  const Case cases[] = {
      {"export roster", "export roster out", "names.txt", nothing},
      {"web", "web a.img -o out --pages pages", "index.html", pages},
      {"new", "new out", "show.toml", nothing},
      {"capture --png", "capture intro --frames 2 --png out", "000001.png", nothing},
      {"capture --dump", "capture intro --frames 2 --dump out", "final.txt", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.setup(dir_);
    // The user's own file among the command's: refused, with --force too, and kept.
    fs::create_directory(dir_ / "out");
    std::ofstream(dir_ / "out" / c.own_file) << "the user's own";
    std::ofstream(dir_ / "out/notes.txt") << "the user's notes";
    for (const std::string force : {"", " --force"}) {
      const Result r = run(c.command + force);
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_EQ(lines_in(r.err), 1u) << r.err;
      EXPECT_NE(r.err.find(force.empty() ? "out: it is not empty (it holds " : "out: it holds notes.txt, which"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(read_file(dir_ / "out" / c.own_file), "the user's own");
      EXPECT_EQ(read_file(dir_ / "out/notes.txt"), "the user's notes");
    }
    // Only the command's own files: refused without --force, replaced whole with it.
    fs::remove(dir_ / "out/notes.txt");
    EXPECT_EQ(run(c.command).exit_code, 1);
    EXPECT_EQ(read_file(dir_ / "out" / c.own_file), "the user's own");
    const Result forced = run(c.command + " --force");
    ASSERT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_NE(read_file(dir_ / "out" / c.own_file), "the user's own");
    // Into an empty folder it writes as into a new one, and the folder stays the same one.
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    const auto inode = [&] {
      struct stat st {};
      ::stat((dir_ / "out").c_str(), &st);
      return st.st_ino;
    };
    const auto before = inode();
    ASSERT_EQ(run(c.command).exit_code, 0);
    EXPECT_TRUE(fs::exists(dir_ / "out" / c.own_file));
    EXPECT_EQ(inode(), before);
    expect_no_temporaries();
  }
  // A folder of the command's own file names that holds the very image it reads: kept.
  pages(dir_);
  ASSERT_EQ(run("web a.img -o site --pages pages").exit_code, 0);
  const Result own = run("web site/a.img -o site --pages pages --force");
  EXPECT_EQ(own.exit_code, 1);
  EXPECT_NE(own.err.find("it holds the source site/a.img that this command reads"), std::string::npos) << own.err;
  EXPECT_EQ(fs::file_size(dir_ / "site/a.img"), 188710u);
  // An empty value names no folder.
  for (const std::string command : {"new ''", "export roster ''", "web x.img -o ''"}) {
    const Result r = run(command);
    EXPECT_EQ(r.exit_code, 2) << command;
    EXPECT_NE(r.err.find("an empty value names nothing"), std::string::npos) << r.err;
  }
}

// A run killed outright (SIGKILL, a power cut) cannot remove its temporaries; the next run that
// writes the same target removes them: same target and mark, older than itself, and no process
// of that ID alive. Anything else stays.
TEST_F(UserFiles, TemporariesThatAKilledRunLeftAreRemovedByTheNextRunOfTheSameTarget) {
  const pid_t dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string of_dead = ".out.img.retrace-" + std::to_string(dead) + "-a1b2c3";
  const std::string of_live = ".out.img.retrace-" + std::to_string(::getpid()) + "-d4e5f6";
  const std::string folder_of_dead = ".shots.retrace-" + std::to_string(dead) + "-g7h8i9";
  for (const std::string& name : {of_dead, of_live, std::string(".out.img.editor-swap"), std::string(".other.img.retrace-") + std::to_string(dead) + "-j0k1l2"}) {
    std::ofstream(dir_ / name) << "left";
  }
  fs::create_directory(dir_ / folder_of_dead);
  std::ofstream(dir_ / folder_of_dead / "000000.png") << "left";
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::directory_iterator(dir_)) fs::last_write_time(e.path(), an_hour_ago);

  ASSERT_EQ(run("export intro out.img").exit_code, 0);
  ASSERT_EQ(run("capture intro --frames 1 --png shots").exit_code, 0);
  EXPECT_FALSE(fs::exists(dir_ / of_dead));
  EXPECT_FALSE(fs::exists(dir_ / folder_of_dead));
  EXPECT_TRUE(fs::exists(dir_ / of_live));                 // its process is alive
  EXPECT_TRUE(fs::exists(dir_ / ".out.img.editor-swap"));  // not ours
  EXPECT_TRUE(fs::exists(dir_ / (".other.img.retrace-" + std::to_string(dead) + "-j0k1l2")));  // another target
}

// A replaced file keeps its owner and group (root may set them), and the data is on the disk
// before the new name is: an fsync that fails leaves the old file in place.
TEST_F(UserFiles, AReplacedFileKeepsItsOwnerAndAFailedSyncLeavesTheOldOne) {
  std::ofstream(dir_ / "out.img") << "old";
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir_ / "out.img").c_str(), 4321, 4322), 0);
    ASSERT_EQ(run("export intro out.img").exit_code, 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "out.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_size, 188710);
    std::ofstream(dir_ / "out.img") << "old";
  }
  const std::string command = "cd '" + dir_.string() + "' && RETRACE_IO_FAULT=fsync:1 '" + bin_dir() +
                              "/retrace' export intro out.img 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir_ / "out.img"), "old");
}

// A FIFO is read as its writer writes it, and written once a reader opens it; a signal while a
// capture waits for that reader ends it with 128 + the signal.
TEST_F(UserFiles, FifosAreReadBlockingAndASignalDuringTheirOpenEndsTheRun) {
  ASSERT_EQ(run("export intro a.img").exit_code, 0);
  ASSERT_EQ(::mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // after check has opened it
    const std::string image = read_file(dir_ / "a.img");
    const int fd = ::open((dir_ / "in.fifo").c_str(), O_WRONLY);
    for (std::size_t at = 0; at < image.size(); at += 4096) {
      (void)!::write(fd, image.data() + at, std::min<std::size_t>(4096, image.size() - at));
    }
    ::close(fd);
  });
  const Result checked = run("check in.fifo");
  writer.join();
  EXPECT_EQ(checked.exit_code, 0) << checked.err;

  ASSERT_EQ(::mkfifo((dir_ / "out.fifo").c_str(), 0600), 0);
  const pid_t pid = start_capture(dir_, {"intro", "--frames", "5", "--trace", "out.fifo"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // waiting for a reader
  ::kill(pid, SIGTERM);
  EXPECT_EQ(wait_exit_code(pid), 128 + SIGTERM) << read_file(dir_ / "capture.err");
  EXPECT_EQ(lines_in(read_file(dir_ / "capture.err")), 1u);
}

TEST_F(UserFiles, AFailedWriteToStandardOutputOrAFileIsOneLineAndExitOne) {
  ASSERT_EQ(run("export intro good.img").exit_code, 0);
  const std::string full_device = test_support::character_device(dir_, "full");
  struct Case {
    std::string arguments;
    std::string stdout_to;
    const char* line;  // the start of the one error line
  };
  const Case cases[] = {
      {"check good.img", "/dev/full", "retrace check: cannot write to standard output: No space left on device"},
      {"--help", "/dev/full", "retrace: cannot write to standard output: No space left on device"},
      {"capture --help", "/dev/full", "retrace capture: cannot write to standard output"},
      {"--version", "/dev/full", "retrace: cannot write to standard output"},
      {"capture intro --frames 2 --trace /dev/stdout", "/dev/full", "retrace capture: cannot write /dev/stdout: No space"},
      {"capture intro --frames 400 --key 30:esc", "/dev/full", "retrace capture: cannot write to standard output"},
      {"capture intro --frames 2 --trace " + full_device, "", "retrace capture: cannot write "},
      {"capture intro --frames 2 --gif " + full_device, "", "retrace capture: cannot write "},
      {"capture intro --frames 2 --png " + full_device, "", "retrace capture: cannot write "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = run(c.arguments, c.stdout_to);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_in(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
  }
}

TEST_F(UserFiles, ControlBytesInQuotedInputAreShownAsEscapes) {
  const FreshFolderCase cases[] = {
      {"a path list", [](const fs::path& d) { std::ofstream(d / "s/path.txt") << "0 100\n\x1b[2J\x1b]0;title\a x\n"; },
       "build s -o x.img", "found \"\\e[2J\\e]0;title\\a x\""},
      {"a script escape", [](const fs::path& d) { std::ofstream(d / "s/script.txt") << "HI {\x1b[31m} {restart}\n"; },
       "build s -o x.img", "{\\e[31m}"},
      {"a show.toml key",
       [](const fs::path& d) { std::ofstream(d / "s/show.toml", std::ios::app) << "\"\\u001b[5m\" = 1\n"; },
       "build s -o x.img", "\\e[5m"},
      {"a file name", [](const fs::path& d) { std::ofstream(d / "bad\x1b[2J.img") << "short"; },
       "check \"$(printf 'bad\\033[2J.img')\"", "bad\\e[2J.img"},
      {"a command name", nothing, "\"$(printf '\\033[2Jnone')\"", "\"\\e[2Jnone\""},
      {"a key name", nothing, "capture intro --key \"$(printf '3:\\033[2J')\"", "\"\\e[2J\""},
  };
  for (const FreshFolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_in_fresh_folder(c.setup, c.arguments);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    for (const char ch : r.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;
  }
}

TEST_F(UserFiles, ExitCodesMeanTheSameInEveryCommand) {
  std::ofstream(dir_ / "broken.img") << "not an image";
  struct Case {
    std::string arguments;
    int exit_code;
  };
  const Case cases[] = {
      {"check broken.img", 1},
      {"play broken.img", 1},
      {"capture intro --frames 2 --image broken.img", 1},
      {"build missing/show.toml -o x.img", 1},
      {"check", 2},
      {"play", 2},
      {"capture intro --clock 7", 2},
      {"capture nobody", 2},
      {"nothing", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = run(c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(lines_in(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("retrace", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(UserFiles, KeyNamesInAnyCaseAndTheListOfThem) {
  ASSERT_EQ(run("capture intro --frames 60 --key 20:Esc --trace upper.jsonl").exit_code, 0);
  ASSERT_EQ(run("capture intro --frames 60 --key 20:esc --trace lower.jsonl").exit_code, 0);
  EXPECT_EQ(read_file(dir_ / "upper.jsonl"), read_file(dir_ / "lower.jsonl"));
  const Result unknown = run("capture intro --key 3:escape");
  EXPECT_EQ(unknown.exit_code, 2);
  const Result help = run("capture --help");
  for (const char* name : {"esc", "kp-minus", "pgdn", "f12", "capslock"}) {
    EXPECT_NE(unknown.err.find(std::string(" ") + name + " "), std::string::npos) << unknown.err;
    EXPECT_NE(help.out.find(std::string(" ") + name + " "), std::string::npos) << help.out;
  }
}

TEST_F(UserFiles, UsageVersionAndHelpInTheToolsOwnWords) {
  const Result alone = run("");
  EXPECT_EQ(alone.exit_code, 0);
  EXPECT_NE(alone.out.find("Usage: retrace"), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("capture"), std::string::npos);
  const Result version = run("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("retrace ", 0), 0u) << version.out;
  EXPECT_EQ(lines_in(version.out), 1u);
  const Result help = run("capture --help");
  EXPECT_NE(help.out.find("--scale N "), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("INT"), std::string::npos) << help.out;
}

}  // namespace

namespace {

TEST(Programs, IntroAndRosterNameThemselvesInTheirErrors) {
  for (const std::string program : {"intro", "roster"}) {
    SCOPED_TRACE(program);
    const std::string err = (fs::temp_directory_path() / ("retrace-name-" + program + std::to_string(::getpid()))).string();
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + bin_dir() + "/" + program + "' >/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    const std::string message = read_file(err);
    EXPECT_EQ(message.rfind(program + ": cannot open a window: ", 0), 0u) << message;
    EXPECT_EQ(lines_in(message), 1u) << message;
    fs::remove(err);
  }
}

}  // namespace
