// SPDX-License-Identifier: GPL-3.0-or-later
// Orders for the tile reveal and the tile clear: permutations of the 160 tile codes
// (row x 16 + column, rows 0..9, columns 0..15).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace authoring {

using TileOrder = std::array<std::uint8_t, 160>;

TileOrder tile_order_rows();     // row by row from the top, each left to right
TileOrder tile_order_columns();  // column by column from the left, each top to bottom
TileOrder tile_order_spiral();   // clockwise from the top-left corner inwards
TileOrder tile_order_random(std::uint64_t seed);  // the same seed gives the same order everywhere

// "rows", "columns", "spiral" or "random:SEED"; nullopt for anything else.
std::optional<TileOrder> tile_order_named(std::string_view name);

}  // namespace authoring
