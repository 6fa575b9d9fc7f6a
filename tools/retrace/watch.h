// SPDX-License-Identifier: GPL-3.0-or-later
// retrace play SOURCE --watch: builds the show, plays it, and on every saved change of a file
// the build read builds it again and starts it over. A build that fails shows its problems
// as an 80 x 25 text screen instead, and the next good save plays again.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/window_session.h"
#include "hw/machine.h"

namespace retrace {

// Tells when any of a set of files is written, replaced (an editor's save through a new file
// renamed over the old one), created or removed. It watches the folders that hold them, so a
// file replaced by a rename keeps being watched, and a file that does not exist yet is seen
// when it appears. It follows the folders themselves too: one that is moved away or deleted,
// or whose parent is, and one that comes back (moved back, made again) is a change, and its
// files are watched again.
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
  // Which folder is at a path now (device and inode), or none.
  using FolderIdentity = std::pair<unsigned long long, unsigned long long>;
  struct Watch {
    int descriptor;
    std::string folder;
  };
  // Watches the folders holding the files as they are now, and the way up to them: the nearest
  // folder that exists hears of the next one arriving, and every folder on the way hears of its
  // own removal or rename. Notes which folder is at each path.
  void arm();
  bool drain();  // reads every pending event; true when one named a watched file or a folder changed
  int fd_ = -1;
  std::vector<Watch> watches_;
  std::map<std::string, FolderIdentity> folders_;  // the folders holding the files, as of the last arm()
  std::set<std::string> watched_paths_;            // folder + "/" + name
  std::set<std::string> chain_paths_;              // those folders and every folder above them
};

// The program that shows build problems: mode 3, a title row, one row per problem (longer
// ones wrapped at spaces onto indented rows), the cursor below the last; then it waits.
std::function<void(hw::Machine&)> problem_screen(const std::string& source, const std::vector<std::string>& problems);

// The watch loop on any ProgramScreen. `log` gets one line for each build and restart. Returns
// the exit code once the screen is closed.
int watch_and_play(const std::string& source, host::ProgramScreen& screen, FileWatcher& watcher,
                   const std::function<void(const std::string&)>& log);

}  // namespace retrace
