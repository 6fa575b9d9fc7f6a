// The roster as the retrace tool runs and exports it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "roster/assets.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;
  std::string out;
};

// Runs `retrace ARGS`, standard error to `err_file` when given.
Result retrace(const std::string& args, const std::string& err_file = "/dev/null") {
  const char* bin = std::getenv("RETRACE_BIN");
  const std::string command = std::string(bin ? bin : "bin") + "/retrace " + args + " 2>" + err_file;
  Result result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RetraceRoster : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("roster_tool_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RetraceRoster, KeyEndsTheShowAndIsLeftInTheBuffer) {
  const auto trace = dir_ / "t.jsonl";
  const auto r = retrace("capture roster --frames 400 --key 5:a --trace " + trace.string());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  const std::string text = read_all(trace);
  const auto last = text.substr(text.rfind("{\"end\""));
  EXPECT_NE(last.find("\"end\":\"exit\",\"exit_code\":0"), std::string::npos) << last;
  EXPECT_NE(last.find("\"keys_left\":[[30,97]]"), std::string::npos) << last;
}

TEST_F(RetraceRoster, TooSmallHeapGivesRuntimeError203) {
  const auto r = retrace("capture roster --frames 50 --heap 100000");
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_NE(r.out.find("Runtime error 203"), std::string::npos) << r.out;
}

TEST_F(RetraceRoster, ExportWritesEveryAssetInItsForm) {
  const auto out = dir_ / "assets";
  ASSERT_EQ(retrace("export roster " + out.string()).exit_code, 0);
  const auto& a = roster::builtin_assets();
  const auto as_string = [](const auto& bytes) { return std::string(bytes.begin(), bytes.end()); };
  EXPECT_EQ(read_all(out / "palette.pal"), as_string(a.palette));
  EXPECT_EQ(read_all(out / "picture.raw"), as_string(a.picture));
  EXPECT_EQ(read_all(out / "glyph_table.bin"), as_string(a.glyph_table));
  std::string sheet = as_string(a.glyph_sheet);
  sheet.resize(64'000, '\0');
  EXPECT_EQ(read_all(out / "glyph_sheet.raw"), sheet);
  const std::size_t sprite_sizes[3] = {2914, 1682, 1404};
  for (int k = 0; k < 3; ++k) {
    const auto sprite = read_all(out / ("sprite" + std::to_string(k + 1) + ".raw"));
    EXPECT_EQ(sprite.size(), sprite_sizes[k]);
    EXPECT_EQ(sprite, as_string(a.sprites[static_cast<std::size_t>(k)]));
  }
  std::string names;
  for (const auto& t : a.name_texts) names += static_cast<char>(t.size()) + as_string(t);
  EXPECT_EQ(read_all(out / "names.bin"), names);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 8);
}

TEST_F(RetraceRoster, ExportOntoAFileFailsWithOneLineAndWritesNothing) {
  const auto file = dir_ / "taken";
  std::ofstream(file) << "x";
  const auto err = dir_ / "err.txt";
  const auto r = retrace("export roster " + file.string(), err.string());
  EXPECT_NE(r.exit_code, 0);
  const std::string message = read_all(err);
  EXPECT_EQ(message, "retrace export roster: cannot write into " + file.string() + ": it is not a directory\n");
  EXPECT_EQ(read_all(file), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // taken, err.txt
}

}  // namespace
