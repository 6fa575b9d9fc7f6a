// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, decoded in one place for every reader of user text (sources, messages).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace io {

// Decodes the UTF-8 sequence at `text[pos]`; advances `pos` past it. Returns nullopt (and
// advances one byte) for a malformed sequence: a stray continuation byte, a cut sequence, an
// overlong form, a surrogate or a value past U+10FFFF.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

}  // namespace io
