// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/present_stats.h"

#include <chrono>
#include <cstdio>

#include "io/printable.h"

namespace host {
namespace {
// Lines go out in blocks: one system call every few thousand presents.
constexpr std::size_t kBlockBytes = 64 * 1024;
}  // namespace

std::optional<PresentStats> PresentStats::open(const std::string& path, const io::InputsRead* inputs,
                                               std::string& reason) {
  auto file = io::OutputFile::open(path, reason, inputs);
  if (!file) {
    // The right-hand side is built in full before the assignment, so the cause that
    // io::OutputFile::open left in `reason` survives inside the longer line.
    reason = "cannot write the stats file " + io::printable(path) + ": " + reason;
    return std::nullopt;
  }
  return PresentStats(std::move(*file));
}

void PresentStats::note_present() {
  // Wall time rather than a steady clock, so that another process can compare it; if the system
  // clock is set back during a run, a later line can hold a smaller number.
  const auto wall =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  unwritten_ += std::to_string(wall.count());
  unwritten_ += '\n';
  // Tested after the append, so lines are never split between blocks: at 17 bytes each (16 digits
  // and the newline), the 3,856th present brings the text to 65,552 bytes and sends it out.
  if (unwritten_.size() >= kBlockBytes) write_out();
}

void PresentStats::write_out() {
  file_.write(unwritten_);  // a failure is kept and reported by commit()
  unwritten_.clear();
}

std::string PresentStats::finish() {
  // The last partial block must go out before commit() puts the file in place, or up to 64 KiB of
  // times would be missing.
  write_out();
  if (const std::string failure = file_.commit(); !failure.empty()) {
    return "cannot write the stats file " + io::printable(file_.path()) + ": " + failure;
  }
  return {};
}

bool open_run_stats(const std::string& path, const io::InputsRead* inputs, const std::string& program_name,
                    std::optional<PresentStats>& stats) {
  // Without a path `stats` is left untouched; if it is empty, finish_run_stats then succeeds
  // without doing anything.
  if (path.empty()) return true;
  std::string reason;
  stats = PresentStats::open(path, inputs, reason);
  if (stats) return true;
  std::fprintf(stderr, "%s: %s\n", program_name.c_str(), reason.c_str());
  return false;
}

bool finish_run_stats(std::optional<PresentStats>& stats, const std::string& program_name) {
  if (!stats) return true;
  const std::string failure = stats->finish();
  if (failure.empty()) return true;
  std::fprintf(stderr, "%s: %s\n", program_name.c_str(), failure.c_str());
  return false;
}

}  // namespace host
