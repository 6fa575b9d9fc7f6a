#include "tools/retrace/roster_export.h"

#include <cstdio>

namespace retrace {

int export_roster(const std::string&) {
  std::fprintf(stderr, "retrace export roster: not built yet\n");
  return 1;
}

}  // namespace retrace
