// SPDX-License-Identifier: GPL-3.0-or-later
// What an output path may be, and what happens to what it names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "io/input_file.h"
#include "tests/support/devices.h"
#include "io/output_file.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "retrace-io-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Names of what is in the folder, hidden temporary files included.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, EachKindOfTargetIsReplacedWrittenThroughOrRefused) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& dir)> make;  // sets the target up, returns the path to write
    bool written;                                          // commit succeeds
    std::function<void(const fs::path& dir)> after;        // what must hold afterwards
  };
  const Case cases[] = {
      {"a new path", [](const fs::path& d) { return (d / "new.img").string(); }, true,
       [](const fs::path& d) { EXPECT_EQ(read_text(d / "new.img"), "fresh"); }},
      {"an existing file keeps its permissions",
       [](const fs::path& d) {
         std::ofstream(d / "old.img") << "an earlier, longer content";
         ::chmod((d / "old.img").c_str(), 0640);
         return (d / "old.img").string();
       },
       true,
       [](const fs::path& d) {
         EXPECT_EQ(read_text(d / "old.img"), "fresh");
         struct stat st {};
         ::stat((d / "old.img").c_str(), &st);
         EXPECT_EQ(st.st_mode & 0777, 0640u);
       }},
      {"a symlink is followed and stays a link",
       [](const fs::path& d) {
         fs::create_directory(d / "real");
         std::ofstream(d / "real/target.img") << "old";
         fs::create_symlink("real/target.img", d / "link.img");
         return (d / "link.img").string();
       },
       true,
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "link.img"));
         EXPECT_EQ(read_text(d / "real/target.img"), "fresh");
         EXPECT_EQ(std::distance(fs::directory_iterator(d / "real"), fs::directory_iterator()), 1);
       }},
      {"a dangling symlink makes the file it names",
       [](const fs::path& d) {
         fs::create_symlink("made.img", d / "link.img");
         return (d / "link.img").string();
       },
       true,
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "link.img"));
         EXPECT_EQ(read_text(d / "made.img"), "fresh");
       }},
      {"a character device is written straight through",
       [](const fs::path& d) { return test_support::character_device(d, "null"); }, true,
       [](const fs::path& d) { EXPECT_TRUE(fs::is_character_file(test_support::character_device(d, "null"))); }},
      {"a full device fails at the write", [](const fs::path& d) { return test_support::character_device(d, "full"); },
       false, [](const fs::path& d) { EXPECT_TRUE(fs::is_character_file(test_support::character_device(d, "full"))); }},
      {"a directory is refused",
       [](const fs::path& d) {
         fs::create_directory(d / "adir");
         return (d / "adir").string();
       },
       false, [](const fs::path& d) { EXPECT_TRUE(fs::is_empty(d / "adir")); }},
      {"a path in a missing folder is refused", [](const fs::path& d) { return (d / "none/x.img").string(); }, false,
       [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "none")); }},
      {"an empty path is refused", [](const fs::path&) { return std::string(); }, false, [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string path = c.make(dir_);
    std::string reason;
    auto out = io::OutputFile::open(path, reason);
    std::string failure = reason;
    if (out) {
      out->write(std::string_view("fresh"));
      failure = out->commit();
    }
    EXPECT_EQ(failure.empty(), c.written) << failure;
    c.after(dir_);
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
  }
}

TEST_F(OutputFileTest, AFifoIsWrittenStraightThrough) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = read_text(fifo); });
  std::string reason;
  auto out = io::OutputFile::open(fifo.string(), reason);
  ASSERT_TRUE(out) << reason;
  EXPECT_FALSE(out->replaces_by_rename());
  out->write(std::string_view("through the pipe"));
  EXPECT_EQ(out->commit(), "");
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST_F(OutputFileTest, AnOutputThatIsAnInputIsRefusedHoweverItIsSpelt) {
  std::ofstream(dir_ / "show.toml") << "the source";
  fs::create_symlink("show.toml", dir_ / "alias.toml");
  fs::create_hard_link(dir_ / "show.toml", dir_ / "hard.toml");
  std::string reason;
  const auto source = io::read_input_file((dir_ / "show.toml").string(), 100, "show source", reason);
  ASSERT_TRUE(source) << reason;
  io::InputsRead inputs;
  inputs.note("s/show.toml", source->identity);
  for (const std::string name : {"show.toml", "alias.toml", "hard.toml", "./show.toml"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(io::OutputFile::open((dir_ / name).string(), reason, &inputs));
    EXPECT_NE(reason.find("s/show.toml"), std::string::npos) << reason;
  }
  EXPECT_EQ(read_text(dir_ / "show.toml"), "the source");
  EXPECT_EQ(io::write_whole_file((dir_ / "other.img").string(), "x", &inputs), "");
}

TEST_F(OutputFileTest, DroppedWithoutCommitTheTargetStaysAsItWas) {
  std::ofstream(dir_ / "keep.img") << "kept";
  {
    std::string reason;
    auto out = io::OutputFile::open((dir_ / "keep.img").string(), reason);
    ASSERT_TRUE(out);
    out->write(std::string_view("half of a new"));
    EXPECT_EQ(listing().size(), 2u);  // the target and the temporary file beside it
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"keep.img"});
  EXPECT_EQ(read_text(dir_ / "keep.img"), "kept");
}

}  // namespace
