// retrace web IMAGE -o DIR: a static page that plays an intro image in a browser.
//
// The page is the one make web builds (intro.html, intro.js, intro.wasm), with the image file
// beside it and named in the page's retrace-image tag, written as DIR/index.html. The image
// is checked first, as retrace check does; a broken one is refused with the same lines and
// nothing is written. Every file goes to a temporary name in DIR first, and only when all of
// them are complete are they renamed into place.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intro/image_file.h"
#include "tools/retrace/commands.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

constexpr const char* kImageTag = "<meta name=\"retrace-image\" content=\"\">";

struct WebOptions {
  std::string image;
  std::string output;
  std::string pages;
};

struct Failure {
  std::string message;
};

// The pages make web built: build/web beside build/bin, where this tool lives.
fs::path default_pages_dir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "web";
  return self.parent_path().parent_path() / "web";
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string() + ": " + std::strerror(errno)};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string html_attribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Files written under temporary names, renamed into place together or removed together.
class StagedFiles {
 public:
  explicit StagedFiles(fs::path directory) : directory_(std::move(directory)) {}
  ~StagedFiles() {
    for (const auto& file : files_) ::unlink(file.temporary.c_str());
  }
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  void add(const std::string& name, const std::string& bytes) {
    const fs::path final_path = directory_ / name;
    const fs::path temporary = directory_ / ("." + name + ".partial");
    files_.push_back({temporary, final_path});
    std::ofstream out(temporary, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw Failure{"cannot write " + final_path.string() + ": " + std::strerror(errno)};
  }

  void commit() {
    for (auto& file : files_) {
      if (std::rename(file.temporary.c_str(), file.final_path.c_str()) != 0) {
        throw Failure{"cannot write " + file.final_path.string() + ": " + std::strerror(errno)};
      }
      file.temporary.clear();
    }
  }

 private:
  struct File {
    fs::path temporary, final_path;
  };
  fs::path directory_;
  std::vector<File> files_;
};

void write_page(const WebOptions& options, const std::string& image_bytes) {
  const fs::path pages = options.pages.empty() ? default_pages_dir() : fs::path(options.pages);
  for (const char* name : {"intro.html", "intro.js", "intro.wasm"}) {
    if (!fs::is_regular_file(pages / name)) {
      throw Failure{"the browser build is missing " + (pages / name).string() + " (make web builds it, --pages names another place)"};
    }
  }
  std::string html = read_whole(pages / "intro.html");
  const auto tag = html.find(kImageTag);
  if (tag == std::string::npos) throw Failure{(pages / "intro.html").string() + " has no retrace-image tag to name the image in"};

  std::string image_name = fs::path(options.image).filename().string();
  if (image_name == "index.html" || image_name == "intro.js" || image_name == "intro.wasm") image_name = "show.img";
  html.replace(tag, std::strlen(kImageTag), "<meta name=\"retrace-image\" content=\"" + html_attribute(image_name) + "\">");

  const fs::path directory = options.output;
  std::error_code error;
  const bool existed = fs::exists(directory, error);
  if (existed && !fs::is_directory(directory, error)) throw Failure{directory.string() + " exists and is not a directory"};
  if (!existed && !fs::create_directory(directory, error)) {
    throw Failure{"cannot make directory " + directory.string() + ": " + error.message()};
  }
  try {
    StagedFiles files(directory);
    files.add("index.html", html);
    files.add("intro.js", read_whole(pages / "intro.js"));
    files.add("intro.wasm", read_whole(pages / "intro.wasm"));
    files.add(image_name, image_bytes);
    files.commit();
  } catch (...) {
    if (!existed) fs::remove(directory, error);  // only when it is still empty
    throw;
  }
}

int run_web(const WebOptions& options) {
  std::vector<std::string> errors;
  const auto blocks = intro::load_image_file(options.image, errors);
  if (!blocks) {
    for (const auto& e : errors) std::fprintf(stderr, "retrace web: %s\n", e.c_str());
    return 1;
  }
  try {
    const std::vector<hw::u8> bytes = intro::bytes_from_blocks(*blocks);  // the bytes that were checked
    write_page(options, std::string(bytes.begin(), bytes.end()));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "retrace web: %s\n", failure.message.c_str());
    return 1;
  }
  std::printf("%s: a page that plays %s (serve the folder and open index.html)\n", options.output.c_str(),
              options.image.c_str());
  return 0;
}

}  // namespace

void add_web_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<WebOptions>();
  CLI::App* cmd = app.add_subcommand("web", "Write a web page that plays an intro image file");
  cmd->add_option("image", options->image, "intro image file")->required();
  cmd->add_option("-o,--output", options->output, "the folder to write the page into (made if missing)")->required();
  cmd->add_option("--pages", options->pages, "where make web put the pages (default: build/web beside build/bin)");
  cmd->callback([options, &exit_code] { exit_code = run_web(*options); });
}

}  // namespace retrace
