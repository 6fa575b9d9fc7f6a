// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/retrace/watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "authoring/end_screen.h"
#include "authoring/text_source.h"
#include "tools/retrace/show_source.h"

namespace retrace {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kChangeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// A folder on the way to the files going away or coming back.
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kArrivalEvents = IN_CREATE | IN_MOVED_TO;
// An editor's save can take several steps (write a new file, rename it over the old one, set
// its mode): the build waits for this much quiet, but never longer than the cap.
constexpr auto kQuietBeforeBuild = std::chrono::milliseconds(30);
constexpr auto kLongestSettle = std::chrono::milliseconds(200);

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr hw::u8 kTitleAttribute = 0x4F;     // white on red
constexpr hw::u8 kPlaceAttribute = 0x0F;     // bright white: file:line:column
constexpr hw::u8 kMessageAttribute = 0x07;   // light grey: what is wrong
constexpr hw::u8 kMoreAttribute = 0x0E;      // yellow: the rows that did not fit

std::string normal(const fs::path& path) {
  std::error_code ignored;
  const fs::path absolute = fs::absolute(path, ignored);
  return (absolute.empty() ? path : absolute).lexically_normal().string();
}

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A row's character cells: code page 437 code, attribute.
using Cells = std::vector<std::pair<hw::u8, hw::u8>>;

// A problem line as code page 437 codes, each with its attribute: the place it names (up to
// the ": " after FILE:LINE:COLUMN) bright, the message plain.
Cells screen_cells(const std::string& line, hw::u8 place, hw::u8 message) {
  Cells cells;
  const std::size_t place_end = line.find(": ");
  std::size_t pos = 0;
  while (pos < line.size()) {
    const bool in_place = place_end != std::string::npos && pos < place_end;
    const auto c = authoring::next_code_point(line, pos);
    const auto code = c ? authoring::code_for_character(*c) : std::nullopt;
    cells.emplace_back(code ? *code : static_cast<hw::u8>('?'), in_place ? place : message);
  }
  return cells;
}

// A problem too long for a row goes on over rows indented this far.
constexpr std::size_t kWrapIndent = 2;

// A problem's cells as screen rows: each row ends at the last space that fits, and the rest goes
// on indented. A word longer than a whole row is cut where the row ends.
std::vector<Cells> wrapped_rows(const Cells& cells, hw::u8 indent_attribute) {
  const auto is_space = [&](std::size_t i) { return i < cells.size() && cells[i].first == ' '; };
  const auto skip_spaces = [&](std::size_t i) {
    while (is_space(i)) ++i;
    return i;
  };
  std::vector<Cells> rows;
  std::size_t from = 0;
  do {
    Cells row = rows.empty() ? Cells{} : Cells(kWrapIndent, {' ', indent_attribute});
    const std::size_t width = std::size_t{kColumns} - row.size();
    std::size_t end = cells.size();
    if (cells.size() - from > width) {
      end = from + width;
      for (std::size_t space = from + width; space > from; --space) {
        if (!is_space(space)) continue;
        const std::size_t word = skip_spaces(space);
        std::size_t word_end = word;
        while (word_end < cells.size() && !is_space(word_end)) ++word_end;
        if (word_end - word <= std::size_t{kColumns} - kWrapIndent) end = space;
        break;
      }
    }
    row.insert(row.end(), cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(end));
    rows.push_back(std::move(row));
    from = skip_spaces(end);
  } while (from < cells.size());
  return rows;
}

}  // namespace

FileWatcher::FileWatcher() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWatcher::watch(const std::vector<std::string>& files) {
  if (fd_ < 0) return;
  folders_.clear();
  watched_paths_.clear();
  chain_paths_.clear();
  for (const std::string& file : files) {
    // The file as named, and where a symlink leads: a save through either is a change.
    std::error_code ignored;
    for (const fs::path& path : {fs::path(file), fs::weakly_canonical(file, ignored)}) {
      if (path.empty()) continue;
      watched_paths_.insert(normal(path));
      folders_.emplace(normal(folder_of(path)), FolderIdentity{});
    }
  }
  for (const auto& [folder, identity] : folders_) {
    for (fs::path at = folder; chain_paths_.insert(at.string()).second && at.has_relative_path();) at = at.parent_path();
  }
  arm();
  drain();  // what the build itself did is no change
}

void FileWatcher::arm() {
  for (const Watch& watch : watches_) inotify_rm_watch(fd_, watch.descriptor);
  watches_.clear();
  std::map<std::string, std::uint32_t> masks;
  for (auto& [folder, identity] : folders_) {
    struct stat status {};
    identity = ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
                   ? FolderIdentity{status.st_dev, status.st_ino}
                   : FolderIdentity{};
    fs::path at = folder;
    std::uint32_t mask = kChangeEvents;
    while (!is_folder(at) && at.has_relative_path()) {
      at = at.parent_path();
      mask = kArrivalEvents;  // not there (the build names its missing files): wait for it to come back
    }
    masks[at.string()] |= mask;
    for (;; at = at.parent_path()) {
      masks[at.string()] |= kSelfEvents;
      if (!at.has_relative_path()) break;
    }
  }
  for (const auto& [folder, mask] : masks) {
    // Two paths can lead to one folder (a symlink): its watch then hears what both asked for.
    const int descriptor = inotify_add_watch(fd_, folder.c_str(), mask | IN_ONLYDIR | IN_MASK_ADD);
    if (descriptor >= 0) watches_.push_back({descriptor, folder});
  }
}

bool FileWatcher::drain() {
  bool hit = false;
  bool arm_again = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        hit = arm_again = true;  // events were lost: take it as a change, and look again
        continue;
      }
      for (const Watch& watch : watches_) {
        if (watch.descriptor != event->wd) continue;
        // The folder itself went (IN_IGNORED: its watch is gone with it).
        if ((event->mask & (kSelfEvents | IN_IGNORED)) != 0) arm_again = true;
        if (event->len == 0) continue;
        const std::string path = normal(fs::path(watch.folder) / event->name);
        if (watched_paths_.count(path) != 0) hit = true;
        if ((event->mask & kArrivalEvents) != 0 && chain_paths_.count(path) != 0) arm_again = true;
      }
    }
  }
  if (arm_again) {
    const auto before = folders_;
    arm();
    if (folders_ != before) hit = true;  // a folder went, came back, or is another one now
  }
  return hit;
}

bool FileWatcher::changed() { return fd_ >= 0 && drain(); }

void FileWatcher::settle() {
  const auto start = Clock::now();
  while (Clock::now() - start < kLongestSettle) {
    std::this_thread::sleep_for(kQuietBeforeBuild);
    if (!drain()) return;
  }
}

std::function<void(hw::Machine&)> problem_screen(const std::string& source, const std::vector<std::string>& problems) {
  return [source, problems](hw::Machine& pc) {
    pc.set_video_mode(hw::kModeText80x25);
    int row = 0;
    const auto put_row = [&](const Cells& cells, hw::u8 fill_attribute) {
      for (int col = 0; col < kColumns; ++col) {
        const auto cell = col < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(col)]
                                                               : std::pair<hw::u8, hw::u8>{' ', fill_attribute};
        const auto offset = static_cast<hw::u16>((row * kColumns + col) * 2);
        pc.text_screen().write(offset, cell.first);
        pc.text_screen().write(static_cast<hw::u16>(offset + 1), cell.second);
      }
      ++row;
    };
    // The file's own name: the problem lines below give the whole paths.
    const std::string title = " " + fs::path(source).filename().string() + ": the build found " +
                              std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") +
                              ". Save a file to build again, or press R.";
    put_row(screen_cells(title, kTitleAttribute, kTitleAttribute), kTitleAttribute);
    for (std::size_t p = 0; p < problems.size(); ++p) {
      const auto rows = wrapped_rows(screen_cells(problems[p], kPlaceAttribute, kMessageAttribute), kMessageAttribute);
      const bool last = p + 1 == problems.size();
      if (row + static_cast<int>(rows.size()) > kRows - (last ? 0 : 1)) {
        const std::string more = "... and " + std::to_string(problems.size() - p) + " more (all of them in the terminal)";
        put_row(screen_cells(more, kMoreAttribute, kMoreAttribute), kMessageAttribute);
        break;
      }
      for (const Cells& cells : rows) put_row(cells, kMessageAttribute);
    }
    pc.set_cursor_position(static_cast<hw::u8>(std::min(row, kRows - 1)), 0);
    for (;;) pc.wait_retrace();
  };
}

int watch_and_play(const std::string& source, host::ProgramScreen& screen, FileWatcher& watcher,
                   const std::function<void(const std::string&)>& log) {
  bool build = true;
  bool after_change = false;
  Clock::time_point change_seen{};
  long long build_ms = 0;
  LoadedShow show;
  std::function<void(hw::Machine&)> program;
  for (;;) {
    if (build) {
      const auto started = Clock::now();
      show = load_show(source);
      watcher.watch(show.source_files);
      build_ms = ms_since(started);
      for (const std::string& line : show.problems) log(line);
      for (const std::string& line : show.warnings) log(line);
      program = show.program ? show.program : problem_screen(source, show.problems);
      build = false;
    }
    const std::function<bool()> interrupt = [&] { return watcher.changed(); };
    const std::function<void()> on_first_frame = [&] {
      if (!after_change) return;
      after_change = false;
      log(source + (show.program ? ": built again in " : ": built with problems in ") + std::to_string(build_ms) +
          " ms, on the screen " + std::to_string(ms_since(change_seen)) + " ms after the change");
    };
    const host::RunOutcome outcome = screen.run(program, interrupt, on_first_frame);
    switch (outcome.end) {
      case host::RunEnd::window_closed:
        return 0;
      case host::RunEnd::signalled:
        return 128 + outcome.signal;
      case host::RunEnd::interrupted:
        change_seen = Clock::now();
        watcher.settle();
        build = after_change = true;
        break;
      case host::RunEnd::restart_key:
        build = !show.program;  // the show again from its start; the problems built again
        break;
    }
  }
}

}  // namespace retrace
