// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/problems.h"

#include "io/printable.h"

namespace io {

std::string format_problem(const SourceLocation& where, const std::string& message) {
  std::string line = where.file;
  if (where.line > 0) {
    line += ":" + std::to_string(where.line);
    if (where.column > 0) line += ":" + std::to_string(where.column);
  }
  return printable(line + ": " + message);
}

}  // namespace io
