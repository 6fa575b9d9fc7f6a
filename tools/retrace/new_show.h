// SPDX-License-Identifier: GPL-3.0-or-later
// The small show that retrace new writes (the files of authoring/new_show), for every command
// that starts an author off with it.
#pragma once

#include <vector>

#include "tools/retrace/write_folder.h"

namespace retrace {

std::vector<FolderFile> new_show_files();

}  // namespace retrace
