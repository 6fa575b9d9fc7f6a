// SPDX-License-Identifier: GPL-3.0-or-later
// retrace web IMAGE -o DIR: a static page that plays an intro image in a browser.
// retrace web IMAGE --single-file FILE: the same page as one HTML file, to open from anywhere.
//
// The page is the one make web builds (intro.html, intro.js, intro.wasm), with the image file
// beside it and named in the page's retrace-image tag, written as DIR/index.html, and the
// files that let it be installed and work offline (service_worker.js, icon.svg). The image
// is checked first, as retrace check does; a broken one is refused with the same lines and
// nothing is written. DIR must be new or empty (--force: or hold only the files of such a
// page), and it appears with every file in it or not at all.
//
// A single file holds the program's script, and the wasm and the image in base64, because a
// browser loads neither a .wasm nor an image beside a page opened from file://. It is written
// as any other output of the tool: whole or not at all, never over the image it was made of.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intro/image_file.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/printable.h"
#include "tools/retrace/commands.h"
#include "tools/retrace/write_folder.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "retrace web";
constexpr const char* kImageTag = "<meta name=\"retrace-image\" content=\"\">";
// Generous bounds for the files make web writes; they are read whole.
constexpr std::size_t kPageFileMaxBytes = 16 * 1024 * 1024;

struct WebOptions {
  std::string image;
  std::string output;
  std::string pages;
  std::string single_file;
  bool force = false;
};

struct Failure {
  std::string message;
};

// The pages make web built: build/web beside build/bin, where this tool lives; or, installed,
// PREFIX/share/retrace/web beside PREFIX/bin.
fs::path default_pages_dir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "web";
  const fs::path prefix = self.parent_path().parent_path();
  const fs::path built = prefix / "web";
  const fs::path installed = prefix / "share/retrace/web";
  return !fs::exists(built / "intro.html", error) && fs::exists(installed / "intro.html", error) ? installed : built;
}

std::string read_page_file(const fs::path& path) {
  std::string reason;
  auto file = io::read_input_file(path.string(), kPageFileMaxBytes, "page file", reason);
  if (!file) throw Failure{"cannot read " + path.string() + ": " + reason};
  return std::move(file->bytes);
}

// Standard base64 (RFC 4648), as the page's atob() reads it.
std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                           (left > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u) |
                           (left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0u);
    out.push_back(kDigits[group >> 18 & 63]);
    out.push_back(kDigits[group >> 12 & 63]);
    out.push_back(left > 1 ? kDigits[group >> 6 & 63] : '=');
    out.push_back(left > 2 ? kDigits[group & 63] : '=');
  }
  return out;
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

constexpr const char* kScriptTag = "<script async type=\"text/javascript\" src=\"intro.js\"></script>";

struct Page {
  fs::path dir;
  std::string html;
};

// intro.html of the pages make web built, with the image's name in its retrace-image tag.
Page read_page(const WebOptions& options, const std::string& image_name, const std::vector<std::string>& needed) {
  Page page{options.pages.empty() ? default_pages_dir() : fs::path(options.pages), ""};
  for (const std::string& name : needed) {
    if (!fs::is_regular_file(page.dir / name)) {
      throw Failure{"the browser build is missing " + (page.dir / name).string() + " (make web builds it, --pages names another place)"};
    }
  }
  page.html = read_page_file(page.dir / "intro.html");
  const auto tag = page.html.find(kImageTag);
  if (tag == std::string::npos) throw Failure{(page.dir / "intro.html").string() + " has no retrace-image tag to name the image in"};
  page.html.replace(tag, std::string(kImageTag).size(),
                    "<meta name=\"retrace-image\" content=\"" + html_attribute(image_name) + "\">");
  return page;
}

void write_page(const WebOptions& options, const std::string& image_bytes, const io::InputsRead& inputs) {
  std::string image_name = fs::path(options.image).filename().string();
  const std::vector<std::string> page_files = {"intro.js", "intro.wasm", "service_worker.js", "icon.svg"};
  if (image_name == "index.html" || std::find(page_files.begin(), page_files.end(), image_name) != page_files.end()) {
    image_name = "show.img";
  }
  std::vector<std::string> needed = page_files;
  needed.push_back("intro.html");
  const Page page = read_page(options, image_name, needed);
  std::vector<std::pair<std::string, std::string>> files = {{"index.html", page.html}};
  for (const std::string& name : page_files) files.emplace_back(name, read_page_file(page.dir / name));
  files.emplace_back(image_name, image_bytes);

  std::vector<FolderFile> folder;
  for (const auto& [name, bytes] : files) folder.push_back({name, bytes});
  if (const std::string failure = write_folder(options.output, folder, options.force, &inputs); !failure.empty()) {
    throw Failure{failure};
  }
}

// The page with its script inline and the wasm and the image inside it, in script elements
// the browser leaves alone (page.js reads them).
void write_single_file(const WebOptions& options, const std::string& image_bytes, const io::InputsRead& inputs) {
  const std::string image_name = fs::path(options.image).filename().string();
  Page page = read_page(options, image_name, {"intro.html", "intro.js", "intro.wasm"});
  const auto script_tag = page.html.find(kScriptTag);
  if (script_tag == std::string::npos) throw Failure{(page.dir / "intro.html").string() + " has no script tag for intro.js"};
  std::string script = read_page_file(page.dir / "intro.js");
  // "</script" inside the script would end its element; in the strings it can stand in,
  // "<\/script" is the same text.
  for (std::size_t at = 0; (at = script.find("</script", at)) != std::string::npos; at += 2) script.replace(at, 2, "<\\/");
  const std::string inline_parts =
      "<script type=\"application/octet-stream\" id=\"retrace-wasm\">" + base64(read_page_file(page.dir / "intro.wasm")) +
      "</script>\n<script type=\"application/octet-stream\" id=\"retrace-image-bytes\">" + base64(image_bytes) +
      "</script>\n<script>\n" + script + "\n</script>";
  page.html.replace(script_tag, std::string(kScriptTag).size(), inline_parts);

  std::string reason;
  auto out = io::OutputFile::open(options.single_file, reason, &inputs);
  if (!out) throw Failure{"cannot write " + options.single_file + ": " + reason};
  out->write(page.html);
  if (const std::string failure = out->commit(); !failure.empty()) throw Failure{"cannot write " + options.single_file + ": " + failure};
}

int run_web(const WebOptions& options) {
  if (options.output.empty() == options.single_file.empty()) {
    report(kCommand, "give either -o DIR (a folder to serve) or --single-file FILE (one HTML file)");
    return kUsageError;
  }
  io::Problems problems;
  io::InputsRead inputs;
  const auto blocks = intro::load_image_file(options.image, problems, &inputs);
  if (!blocks) {
    report(kCommand, problems);
    return kInputWrong;
  }
  try {
    const std::vector<hw::u8> bytes = intro::bytes_from_blocks(*blocks);  // the bytes that were checked
    const std::string image_bytes(bytes.begin(), bytes.end());
    if (options.single_file.empty()) write_page(options, image_bytes, inputs);
    else write_single_file(options, image_bytes, inputs);
  } catch (const Failure& failure) {
    report(kCommand, failure.message);
    return kInputWrong;
  }
  if (options.single_file.empty()) {
    std::printf("%s: a page that plays %s (serve the folder and open index.html)\n",
                io::printable(options.output).c_str(), io::printable(options.image).c_str());
  } else {
    std::printf("%s: a page that plays %s (open it in a browser, from anywhere)\n",
                io::printable(options.single_file).c_str(), io::printable(options.image).c_str());
  }
  return kDone;
}

}  // namespace

void add_web_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<WebOptions>();
  CLI::App* cmd = app.add_subcommand("web", "Write a web page that plays an intro image file");
  cmd->add_option("image", options->image, "intro image file")->required()->type_name("FILE");
  cmd->add_option("-o,--output", options->output, "the folder to write the page into: a new or empty one")
      ->type_name("DIR");
  cmd->add_option("--single-file", options->single_file,
                  "instead, one HTML file with the program and the image inside, which plays when opened from file://")
      ->type_name("FILE");
  cmd->add_flag("--force", options->force,
                "replace a folder that holds only the files of such a page (index.html, intro.js, intro.wasm, "
                "service_worker.js, icon.svg and the image of this name)");
  cmd->add_option("--pages", options->pages, "where make web put the pages (default: build/web beside build/bin)")
      ->type_name("DIR");
  cmd->callback([options, &exit_code] { exit_code = run_web(*options); });
}

}  // namespace retrace
