// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files and folders that outputs are built in before they are put in place.
//
// Each is named after its target with a mark and the process's ID, ".NAME.retrace-PID-XXXXXX"
// beside NAME, so that a later run can tell its own kind from anything else in the folder.
// While it exists it is listed here, where a signal handler can remove it without allocating.
// A run that was killed outright (SIGKILL, a power cut) cannot clean up: the next run that
// writes the same target removes what such a run left (same target and mark, older than this
// process, and no process with that ID alive).
#pragma once

#include <string>

namespace io {

// `folder_contents`: a folder that was empty before the command, whose files are being moved
// in; a signal empties it again and leaves the folder.
enum class TemporaryKind { file, folder, folder_contents };

// The mkstemp/mkdtemp pattern for a temporary beside `target`: DIR/.NAME.retrace-PID-XXXXXX.
std::string temporary_pattern(const std::string& target);

// Removes what killed runs left beside `target` (see above). Quiet: what cannot be removed
// stays.
void remove_stale_temporaries(const std::string& target);

// Lists a temporary; returns its slot (or -1 when every slot is taken: such a temporary is
// still removed on every normal path, only not from a signal handler).
int register_temporary(const std::string& path, TemporaryKind kind);
void unregister_temporary(int slot);

// Removes a folder and the files in it (outputs are flat folders); with `keep_folder` only the
// files. Safe in a signal handler.
void remove_flat_folder(const char* path, bool keep_folder = false);

// Removes every temporary listed now; safe to call from a signal handler.
void remove_temporaries_now();

// The last path component and the folder holding it ("." when none).
std::string directory_of(const std::string& path);
std::string name_of(const std::string& path);

}  // namespace io
