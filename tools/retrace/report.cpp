#include <cstdio>

#include "io/printable.h"
#include "tools/retrace/commands.h"

namespace retrace {

void report(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", command.c_str(), io::printable(message).c_str());
}

void report(const std::string& command, const io::Problems& problems) {
  for (const std::string& line : problems.lines()) report(command, line);
}

}  // namespace retrace
