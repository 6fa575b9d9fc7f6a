// SPDX-License-Identifier: GPL-3.0-or-later
// retrace export roster DIR: the built-in roster assets as files.
#pragma once

#include <string>

namespace retrace {

// `raw`: one binary file per member instead of the editable sources. `force`: replace a
// folder that holds only these files.
int export_roster(const std::string& directory, bool raw, bool force);

}  // namespace retrace
