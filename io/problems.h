// SPDX-License-Identifier: GPL-3.0-or-later
// Problems found in what a user gave us, each tied to the place that causes it. One problem
// is one line: "FILE:LINE:COLUMN: message", with the line and column left out where a
// problem belongs to a whole file. Every reader in the tree reports through this collector;
// the lowest file operations (io/input_file.h, io/output_file.h) give a reason string that
// their caller turns into a problem at the right place.
#pragma once

#include <string>
#include <vector>

namespace io {

struct SourceLocation {
  std::string file;
  unsigned line = 0;    // 1-based; 0 when the problem belongs to the whole file
  unsigned column = 0;  // 1-based, counted in characters; 0 when not known
};

// The line for one problem; control bytes anywhere in it are shown as escapes.
std::string format_problem(const SourceLocation& where, const std::string& message);

class Problems {
 public:
  void add(const SourceLocation& where, const std::string& message) {
    lines_.push_back(format_problem(where, message));
  }
  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return lines_.size(); }
  const std::vector<std::string>& lines() const { return lines_; }
  void append(const Problems& other) { lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end()); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace io
