// SPDX-License-Identifier: GPL-3.0-or-later
// --stats: the wall-clock time of every present (microseconds since 1970, one line each), so
// that a bench script can set them against the moment it started the program. The file is
// written like every other output (io::OutputFile): complete once the run ends, never over a
// file the run read, and nothing half-written when it cannot be.
#pragma once

#include <optional>
#include <string>

#include "io/output_file.h"

namespace host {

class PresentStats {
 public:
  // Nullopt, and `reason` the line to report, when the file cannot be written.
  static std::optional<PresentStats> open(const std::string& path, const io::InputsRead* inputs, std::string& reason);
  // Notes that a frame was presented now.
  void note_present();
  // Writes what is left and puts the file in place. Empty on success, else the line to report.
  std::string finish();

 private:
  explicit PresentStats(io::OutputFile file) : file_(std::move(file)) {}
  void write_out();
  io::OutputFile file_;
  std::string unwritten_;
};

// A run's --stats, as the window and terminal hosts keep them. open_run_stats: false, with the
// line said on standard error after `program_name`, when the file cannot be written; `stats`
// holds it when `path` names one. finish_run_stats: false, said the same way, when what was
// noted cannot be put in place.
bool open_run_stats(const std::string& path, const io::InputsRead* inputs, const std::string& program_name,
                    std::optional<PresentStats>& stats);
bool finish_run_stats(std::optional<PresentStats>& stats, const std::string& program_name);

}  // namespace host
