// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/tile_orders.h"

#include "authoring/text_source.h"

namespace authoring {
namespace {

constexpr int kRows = 10;
constexpr int kColumns = 16;

std::uint8_t code(int row, int column) { return static_cast<std::uint8_t>(row * kColumns + column); }

// SplitMix64: a small generator with a fixed definition, so a seed means the same order on
// every machine and with every standard library.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

TileOrder tile_order_rows() {
  TileOrder order{};
  for (int i = 0; i < 160; ++i) order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return order;
}

TileOrder tile_order_columns() {
  TileOrder order{};
  std::size_t i = 0;
  for (int column = 0; column < kColumns; ++column) {
    for (int row = 0; row < kRows; ++row) order[i++] = code(row, column);
  }
  return order;
}

TileOrder tile_order_spiral() {
  TileOrder order{};
  std::size_t i = 0;
  int top = 0, bottom = kRows - 1, left = 0, right = kColumns - 1;
  while (top <= bottom && left <= right) {
    for (int c = left; c <= right; ++c) order[i++] = code(top, c);
    for (int r = top + 1; r <= bottom; ++r) order[i++] = code(r, right);
    if (top < bottom) {
      for (int c = right - 1; c >= left; --c) order[i++] = code(bottom, c);
    }
    if (left < right) {
      for (int r = bottom - 1; r > top; --r) order[i++] = code(r, left);
    }
    ++top;
    --bottom;
    ++left;
    --right;
  }
  return order;
}

TileOrder tile_order_random(std::uint64_t seed) {
  TileOrder order = tile_order_rows();
  std::uint64_t state = seed;
  // Fisher-Yates; the modulo bias over 160 values from 64 bits is far below anything visible.
  for (std::size_t i = order.size() - 1; i > 0; --i) {
    const std::size_t j = static_cast<std::size_t>(next_random(state) % (i + 1));
    std::swap(order[i], order[j]);
  }
  return order;
}

std::optional<TileOrder> tile_order_named(std::string_view name) {
  if (name == "rows") return tile_order_rows();
  if (name == "columns") return tile_order_columns();
  if (name == "spiral") return tile_order_spiral();
  constexpr std::string_view kRandom = "random:";
  if (name.substr(0, kRandom.size()) == kRandom) {
    if (const auto seed = parse_number(name.substr(kRandom.size()))) return tile_order_random(*seed);
  }
  return std::nullopt;
}

}  // namespace authoring
