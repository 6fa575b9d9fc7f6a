#include "host/window.h"

#include <cstdio>

namespace host {

int run_in_window(const WindowRun&, const std::function<void(hw::Machine&)>&) {
  std::fprintf(stderr, "retrace: the window host is not built yet\n");
  return 1;
}

}  // namespace host
