// retrace play SOURCE --watch: builds the show, plays it, and on every saved change of a file
// the build read builds it again and starts it over. A build that fails shows its problems
// as an 80 x 25 text screen instead, and the next good save plays again.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/window_session.h"
#include "hw/machine.h"

namespace retrace {

// Tells when any of a set of files is written, replaced (an editor's save through a new file
// renamed over the old one), created or removed. It watches the folders that hold them, so a
// file replaced by a rename keeps being watched, and a file that does not exist yet is seen
// when it appears.
class FileWatcher {
 public:
  FileWatcher();
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Watches exactly these files from now on.
  void watch(const std::vector<std::string>& files);
  // True when a watched file changed since the last call; never waits.
  bool changed();
  // After a change: waits until the files have been quiet for a moment (an editor may write
  // a file in several steps), at most a fraction of a second.
  void settle();

 private:
  bool drain();  // reads every pending event; true when one named a watched file
  int fd_ = -1;
  std::vector<int> watches_;
  std::vector<std::string> folders_;      // by watch, in the order of watches_
  std::set<std::string> watched_paths_;   // folder + "/" + name
};

// The program that shows build problems: mode 3, a title row, one row per problem (longer
// ones wrapped), the cursor below the last; then it waits.
std::function<void(hw::Machine&)> problem_screen(const std::string& source, const std::vector<std::string>& problems);

// The watch loop on any ProgramScreen. `log` gets one line for each build and restart. Returns
// the exit code once the screen is closed.
int watch_and_play(const std::string& source, host::ProgramScreen& screen, FileWatcher& watcher,
                   const std::function<void(const std::string&)>& log);

}  // namespace retrace
