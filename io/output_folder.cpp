// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "io/file_operations.h"
#include "io/output_file.h"
#include "io/temporaries.h"

namespace io {
namespace {

// The names in a folder, sorted, so that a refusal always names the same one.
std::optional<std::vector<std::string>> names_in(const std::string& folder, std::string& reason) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Why a non-empty folder may not be replaced, or empty when it may.
std::string refuse_replacing(const std::string& folder, const std::vector<std::string>& names, const FolderRules& rules) {
  if (!rules.force) {
    return "it is not empty (it holds " + names.front() +
           "); name a new or empty folder, or give --force to replace a folder of this command's own files";
  }
  for (const std::string& name : names) {
    struct stat st {};
    const std::string path = folder + "/" + name;
    const bool ours = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && rules.writes && rules.writes(name);
    if (!ours) {
      return "it holds " + name + ", which this command does not write; --force replaces only a folder that holds "
                                  "nothing else";
    }
    if (rules.inputs) {
      if (const std::string* source = rules.inputs->find({st.st_dev, st.st_ino})) {
        return "it holds the source " + *source + " that this command reads; refusing to replace it";
      }
    }
  }
  return {};
}

mode_t new_folder_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

}  // namespace

std::optional<OutputFolder> OutputFolder::open(const std::string& path, const FolderRules& rules, std::string& reason) {
  OutputFolder out;
  out.path_ = path;
  if (path.empty()) {
    reason = "an empty path names no folder";
    return std::nullopt;
  }
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat st {};
  mode_t mode = new_folder_mode();
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link to a folder: the folder it names is the one replaced; the link stays.
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) == nullptr) {
      reason = std::string("it is a symlink to nothing that exists (") + std::strerror(errno) + ")";
      return std::nullopt;
    }
    target = resolved;
  }
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      reason = "it exists and is not a folder";
      return std::nullopt;
    }
    const auto names = names_in(target, reason);
    if (!names) return std::nullopt;
    if (!names->empty()) {
      if (reason = refuse_replacing(target, *names, rules); !reason.empty()) return std::nullopt;
      out.replaces_existing_ = true;
      mode = st.st_mode & 07777;
    } else {
      out.fills_empty_ = true;
    }
  } else if (errno != ENOENT) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  out.target_ = target;

  remove_stale_temporaries(target);
  std::string pattern = temporary_pattern(target);
  if (ops::make_temporary_folder(pattern.data()) == nullptr) {
    reason = errno == ENOENT ? "the folder it would go in, " + directory_of(target) + ", does not exist"
                             : std::string(std::strerror(errno));
    return std::nullopt;
  }
  out.building_ = pattern;
  out.registry_slot_ = register_temporary(pattern, TemporaryKind::folder);
  ::chmod(pattern.c_str(), mode);
  return out;
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept { *this = std::move(other); }

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    building_ = std::exchange(other.building_, {});
    replaces_existing_ = other.replaces_existing_;
    fills_empty_ = other.fills_empty_;
    registry_slot_ = std::exchange(other.registry_slot_, -1);
  }
  return *this;
}

OutputFolder::~OutputFolder() { discard(); }

std::string OutputFolder::write_file(const std::string& name, std::string_view bytes) {
  std::string reason;
  auto file = OutputFile::create_in_new_folder(path_of(name), reason);
  if (!file) return reason;
  file->write(bytes);
  return file->commit();
}

std::string OutputFolder::commit() {
  if (building_.empty()) return std::strerror(EBADF);
  std::string reason;
  const auto names = names_in(building_, reason);
  if (names) reason = sync_files(*names);
  if (!reason.empty()) {
    discard();
    return reason;
  }
  if (fills_empty_) return move_files_in(*names);
  if (replaces_existing_) {
    // The new folder and the old one change places in one step; the old one, now under the
    // temporary name, goes.
    if (ops::exchange(building_.c_str(), target_.c_str()) != 0) return failed(errno);
    remove_flat_folder(building_.c_str());
  } else if (ops::rename(building_.c_str(), target_.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) {
      discard();
      return "something else was put there while the command ran; it is left as it is";
    }
    return failed(errno);
  }
  building_.clear();
  unregister_temporary(std::exchange(registry_slot_, -1));
  if (reason = sync_directory(directory_of(target_)); !reason.empty()) {
    return "it is in place, but its folder could not be synced to the disk: " + reason;
  }
  return {};
}

// Every file's data, then the folder's entries, reach the disk before the folder's name.
std::string OutputFolder::sync_files(const std::vector<std::string>& names) const {
  for (const std::string& name : names) {
    const int fd = ::open(path_of(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::strerror(errno);
    const int synced = ops::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) return std::strerror(error);
  }
  return sync_directory(building_);
}

// Into the empty folder that was there, one file at a time; on any failure (or a signal,
// through the registry) it is emptied again.
std::string OutputFolder::move_files_in(const std::vector<std::string>& names) {
  const int slot = register_temporary(target_, TemporaryKind::folder_contents);
  for (const std::string& name : names) {
    if (ops::rename(path_of(name).c_str(), (target_ + "/" + name).c_str()) != 0) {
      const int error = errno;
      remove_flat_folder(target_.c_str(), true);
      unregister_temporary(slot);
      return failed(error);
    }
  }
  unregister_temporary(slot);
  discard();  // the temporary folder, empty now
  if (const std::string reason = sync_directory(target_); !reason.empty()) {
    return "it is in place, but the folder could not be synced to the disk: " + reason;
  }
  return {};
}

std::string OutputFolder::failed(int error) {
  discard();
  return std::strerror(error);
}

void OutputFolder::discard() {
  if (!building_.empty()) remove_flat_folder(std::exchange(building_, {}).c_str());
  unregister_temporary(std::exchange(registry_slot_, -1));
}

}  // namespace io
