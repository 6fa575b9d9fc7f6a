// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "io/printable.h"
#include "tools/retrace/commands.h"

namespace retrace {

CLI::Validator whole_number(long long low, long long high) {
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        long long value = 0;
        bool digits = !text.empty() && text.size() <= 18;
        for (const char c : text) {
          digits = digits && c >= '0' && c <= '9';
          if (digits) value = value * 10 + (c - '0');
        }
        if (digits && value >= low && value <= high) return {};
        return "expected a whole number " + std::to_string(low) + ".." + std::to_string(high) + ", is " +
               io::quoted(text);
      },
      "", "whole number");
}

CLI::Validator one_of(const std::vector<std::string>& names) {
  return CLI::Validator(
      [names](std::string& text) -> std::string {
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i) {
          if (names[i] == text) return {};
          list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        }
        return "expected " + list + ", is " + io::quoted(text);
      },
      "", "one of");
}

void report(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", command.c_str(), io::printable(message).c_str());
}

void report(const std::string& command, const io::Problems& problems) {
  for (const std::string& line : problems.lines()) report(command, line);
}

}  // namespace retrace
