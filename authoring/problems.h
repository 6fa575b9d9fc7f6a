// SPDX-License-Identifier: GPL-3.0-or-later
// Problems in show sources: the tree's one problem collector (io/problems.h), and reading a
// source file no larger than its format allows.
#pragma once

#include <cstddef>
#include <string>

#include "io/input_file.h"
#include "io/problems.h"

namespace authoring {

using io::Problems;
using io::SourceLocation;
using io::format_problem;

// The largest source of each kind that a show can use, plus room for comments; a larger file
// is refused before it is read.
inline constexpr std::size_t kMaxShowTomlBytes = 1 << 20;
inline constexpr std::size_t kMaxTextSourceBytes = 1 << 20;  // script, path, end screen text
inline constexpr std::size_t kMaxPngBytes = 16 << 20;

// Reads a whole source file of at most `max_bytes`, noting its identity in `inputs` (when
// given). On failure returns false and sets `error` to the reason.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error,
                     std::size_t max_bytes = kMaxTextSourceBytes, io::InputsRead* inputs = nullptr);

}  // namespace authoring
