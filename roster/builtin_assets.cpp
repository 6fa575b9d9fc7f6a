// SPDX-License-Identifier: GPL-3.0-or-later
// The assets built into the program, made from assets/roster by the build.
#include <stdexcept>

#include "roster/assets.h"

namespace roster {

const RosterAssets& builtin_assets() {
  static const RosterAssets assets = [] {
    std::string error;
    auto unpacked = unpack_assets(builtin_asset_bytes(), error);
    if (!unpacked) throw std::logic_error("built-in roster assets: " + error);
    return std::move(*unpacked);
  }();
  return assets;
}

}  // namespace roster
