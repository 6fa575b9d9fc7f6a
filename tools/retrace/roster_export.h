// retrace export roster DIR: the built-in roster assets as files.
#pragma once

#include <string>

namespace retrace {

// `raw`: one binary file per member instead of the editable sources.
int export_roster(const std::string& directory, bool raw);

}  // namespace retrace
