// retrace export roster DIR: the built-in roster assets as files.
#pragma once

#include <string>

namespace retrace {

int export_roster(const std::string& directory);

}  // namespace retrace
