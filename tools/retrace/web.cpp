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
#include "tools/retrace/web_page.h"
#include "tools/retrace/write_folder.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "retrace web";
constexpr const char* kImageTag = "<meta name=\"retrace-image\" content=\"\">";
// Generous bounds for the files make web writes; they are read whole.
constexpr std::size_t kPageFileMaxBytes = 16 * 1024 * 1024;
// What lets a served page be installed and work offline, beside it.
const std::vector<std::string> kOfflineFiles = {"service_worker.js", "icon.svg"};

struct Failure {
  std::string message;
};

struct WebOptions {
  std::string image;
  std::string output;
  std::string pages;
  std::string single_file;
  bool force = false;
};

}  // namespace

fs::path default_pages_dir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "web";
  const fs::path prefix = self.parent_path().parent_path();
  const fs::path built = prefix / "web";
  const fs::path installed = prefix / "share/retrace/web";
  return !fs::exists(built / "intro.html", error) && fs::exists(installed / "intro.html", error) ? installed : built;
}

namespace {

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

ProgramPage read_page(const fs::path& pages, const std::string& program, const std::string& image_name) {
  for (const std::string extension : {".html", ".js", ".wasm"}) {
    if (!fs::is_regular_file(pages / (program + extension))) {
      throw Failure{"the browser build is missing " + (pages / (program + extension)).string() +
                    " (make web builds it, --pages names another place)"};
    }
  }
  ProgramPage page{program, read_page_file(pages / (program + ".html")), read_page_file(pages / (program + ".js")),
                   read_page_file(pages / (program + ".wasm"))};
  const auto tag = page.html.find(kImageTag);
  if (tag == std::string::npos) {
    throw Failure{(pages / (program + ".html")).string() + " has no retrace-image tag to name the image in"};
  }
  page.html.replace(tag, std::string(kImageTag).size(),
                    "<meta name=\"retrace-image\" content=\"" + html_attribute(image_name) + "\">");
  return page;
}

}  // namespace

std::optional<ProgramPage> read_program_page(const fs::path& pages, const std::string& program,
                                             const std::string& image_name, std::string& failure) {
  try {
    return read_page(pages, program, image_name);
  } catch (const Failure& caught) {
    failure = caught.message;
    return std::nullopt;
  }
}

std::string write_web_page(const std::string& folder, const ProgramPage& page, const std::string& image_name,
                           const std::string& image_bytes, const fs::path& pages, bool force, const io::InputsRead* inputs,
                           const std::vector<FolderFile>& also) {
  std::vector<std::string> offline_bytes;  // the folder's files only point at their bytes
  try {
    for (const std::string& name : kOfflineFiles) offline_bytes.push_back(read_page_file(pages / name));
  } catch (const Failure& caught) {
    return caught.message;
  }
  std::vector<FolderFile> files = {
      {"index.html", page.html},
      {page.program + ".js", page.js},
      {page.program + ".wasm", page.wasm},
      {image_name, image_bytes},
  };
  for (std::size_t i = 0; i < kOfflineFiles.size(); ++i) files.push_back({kOfflineFiles[i], offline_bytes[i]});
  files.insert(files.end(), also.begin(), also.end());
  return write_folder(folder, files, force, inputs);
}

// The page with its script inline and the wasm and the image inside it, in script elements
// the browser leaves alone (page.js reads them).
std::optional<std::string> single_file_page(const ProgramPage& page, const std::string& image_bytes, std::string& failure) {
  const std::string script_tag = "<script async type=\"text/javascript\" src=\"" + page.program + ".js\"></script>";
  std::string html = page.html;
  const auto at_tag = html.find(script_tag);
  if (at_tag == std::string::npos) {
    failure = " has no script tag for " + page.program + ".js";
    return std::nullopt;
  }
  // "</script" inside the script would end its element; in the strings it can stand in,
  // "<\/script" is the same text.
  std::string script = page.js;
  for (std::size_t at = 0; (at = script.find("</script", at)) != std::string::npos; at += 2) script.replace(at, 2, "<\\/");
  const std::string inline_parts =
      "<script type=\"application/octet-stream\" id=\"retrace-wasm\">" + base64(page.wasm) +
      "</script>\n<script type=\"application/octet-stream\" id=\"retrace-image-bytes\">" + base64(image_bytes) +
      "</script>\n<script>\n" + script + "\n</script>";
  html.replace(at_tag, script_tag.size(), inline_parts);
  return html;
}

namespace {

// The image's name in the page's folder: its own file name, unless that is one of the page's.
std::string page_image_name(const std::string& image_path) {
  const std::string name = fs::path(image_path).filename().string();
  const bool taken = name == "index.html" || name == "intro.js" || name == "intro.wasm" ||
                     std::find(kOfflineFiles.begin(), kOfflineFiles.end(), name) != kOfflineFiles.end();
  return taken ? "show.img" : name;
}

void write_single_file(const WebOptions& options, const fs::path& pages, const std::string& image_bytes,
                       const io::InputsRead& inputs) {
  const ProgramPage page = read_page(pages, "intro", fs::path(options.image).filename().string());
  std::string failure;
  const auto html = single_file_page(page, image_bytes, failure);
  if (!html) throw Failure{(pages / "intro.html").string() + failure};

  std::string reason;
  auto out = io::OutputFile::open(options.single_file, reason, &inputs);
  if (!out) throw Failure{"cannot write " + options.single_file + ": " + reason};
  out->write(*html);
  if (const std::string error = out->commit(); !error.empty()) throw Failure{"cannot write " + options.single_file + ": " + error};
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
    const fs::path pages = options.pages.empty() ? default_pages_dir() : fs::path(options.pages);
    const std::string image_bytes(bytes.begin(), bytes.end());
    if (!options.single_file.empty()) {
      write_single_file(options, pages, image_bytes, inputs);
    } else {
      const std::string image_name = page_image_name(options.image);
      const ProgramPage page = read_page(pages, "intro", image_name);
      if (const std::string failure = write_web_page(options.output, page, image_name, image_bytes, pages, options.force,
                                                     &inputs);
          !failure.empty()) {
        throw Failure{failure};
      }
    }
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
