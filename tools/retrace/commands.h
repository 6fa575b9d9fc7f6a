// The subcommands of the retrace tool. Each adds itself to the command line and sets
// `exit_code` when it runs.
#pragma once

#include <CLI/CLI.hpp>

namespace retrace {

void add_capture_command(CLI::App& app, int& exit_code);
void add_check_command(CLI::App& app, int& exit_code);
void add_export_command(CLI::App& app, int& exit_code);
void add_build_command(CLI::App& app, int& exit_code);
void add_play_command(CLI::App& app, int& exit_code);

// Exit code of a wrong command line or a refused file.
inline constexpr int kUsageError = 2;

}  // namespace retrace
