// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of the retrace tool. Each adds itself to the command line and sets
// `exit_code` when it runs.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "io/problems.h"

namespace retrace {

void add_capture_command(CLI::App& app, int& exit_code);
void add_check_command(CLI::App& app, int& exit_code);
void add_export_command(CLI::App& app, int& exit_code);
void add_build_command(CLI::App& app, int& exit_code);
void add_play_command(CLI::App& app, int& exit_code);
void add_new_command(CLI::App& app, int& exit_code);
void add_web_command(CLI::App& app, int& exit_code);
void add_studio_command(CLI::App& app, int& exit_code);

// Exit codes, the same in every command.
inline constexpr int kDone = 0;
inline constexpr int kInputWrong = 1;  // a file was wrong or failed its check, or a write failed
inline constexpr int kUsageError = 2;  // the command line was wrong

// Option checks that say what is expected in this tool's words: "expected a whole number
// 1..8, is 9" and "expected intro or roster, is demo".
CLI::Validator whole_number(long long low, long long high);
CLI::Validator one_of(const std::vector<std::string>& names);

// One problem on standard error, after the command's name ("retrace check: ..."), with any
// control bytes in it shown as escapes.
void report(const std::string& command, const std::string& message);
void report(const std::string& command, const io::Problems& problems);

}  // namespace retrace
