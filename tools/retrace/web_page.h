// SPDX-License-Identifier: GPL-3.0-or-later
// The intro page that make web builds, made to play one image: what retrace web writes into a
// folder, and what retrace studio serves to play the show it builds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/input_file.h"
#include "tools/retrace/write_folder.h"

namespace retrace {

// The pages make web built: build/web beside build/bin, where this tool lives; or, installed,
// PREFIX/share/retrace/web beside PREFIX/bin.
std::filesystem::path default_pages_dir();

// index.html (PROGRAM.html naming `image_name` in its retrace-image tag), PROGRAM.js and
// PROGRAM.wasm, for the program "intro" or "roster".
struct ProgramPage {
  std::string program, html, js, wasm;
};
// Reads the page from `pages`; nullopt with `failure` set when a file is missing or wrong.
std::optional<ProgramPage> read_program_page(const std::filesystem::path& pages, const std::string& program,
                                             const std::string& image_name, std::string& failure);

// Writes `page` (read for `image_name`), its image, the files that let it work offline (from
// `pages`) and `also` into `folder` (new or empty; `force`: or holding only such a page's
// files). Empty on success, else the one line to report.
std::string write_web_page(const std::string& folder, const ProgramPage& page, const std::string& image_name,
                           const std::string& image_bytes, const std::filesystem::path& pages, bool force,
                           const io::InputsRead* inputs = nullptr, const std::vector<FolderFile>& also = {});

// The page as one HTML file, with its script inline and the wasm and the image inside it in
// base64, which plays when opened from file://. nullopt with `failure` set (the rest of a line
// that names the page's file) when the page has no script tag to replace.
std::optional<std::string> single_file_page(const ProgramPage& page, const std::string& image_bytes, std::string& failure);

}  // namespace retrace
