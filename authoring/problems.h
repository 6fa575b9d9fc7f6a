// Problems found in show sources, each tied to the place in a source file that causes it.
// One problem is one line: "FILE:LINE:COLUMN: message", with the line and column left out
// where a problem belongs to a whole file.
#pragma once

#include <string>
#include <vector>

namespace authoring {

struct SourceLocation {
  std::string file;
  unsigned line = 0;    // 1-based; 0 when the problem belongs to the whole file
  unsigned column = 0;  // 1-based, counted in characters; 0 when not known
};

std::string format_problem(const SourceLocation& where, const std::string& message);

class Problems {
 public:
  void add(const SourceLocation& where, const std::string& message) {
    lines_.push_back(format_problem(where, message));
  }
  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return lines_.size(); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Reads a whole file. On failure returns false and sets `error` to the system's reason.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error);

// Writes through a temporary file beside `path` that is renamed over it at the end, so that
// `path` is either the complete new file or left as it was. Empty on success, else the reason.
std::string write_file_atomically(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace authoring
