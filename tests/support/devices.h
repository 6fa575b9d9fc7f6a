// SPDX-License-Identifier: GPL-3.0-or-later
// Character devices for tests that write to them. Run as root, a test gets nodes of its own
// in its scratch folder, so that a fault that replaces the file it writes to cannot destroy
// the machine's /dev/null or /dev/full; without root the system's own, which only root could
// replace, are safe to use.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test_support {

// "null" (1, 3) or "full" (1, 7).
inline std::string character_device(const std::filesystem::path& dir, const std::string& name) {
  const unsigned minor = name == "null" ? 3 : 7;
  if (::geteuid() != 0) return "/dev/" + name;
  const std::filesystem::path node = dir / ("dev-" + name);
  if (!std::filesystem::exists(node)) ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor));
  return node.string();
}

}  // namespace test_support
