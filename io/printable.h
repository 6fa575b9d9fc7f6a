// SPDX-License-Identifier: GPL-3.0-or-later
// Text that came from a user's file or command line, made safe to show in a terminal.
#pragma once

#include <string>
#include <string_view>

namespace io {

// `text` with every control byte (00h..1Fh, 7Fh), every C1 control (U+0080..U+009F) and
// every byte that is not part of valid UTF-8 written as an escape: \n, \t, \r, \e, \a or
// \xNN. A backslash stays as it is. Printable UTF-8 passes unchanged.
std::string printable(std::string_view text);

// printable(text) in double quotes, for messages that quote input.
std::string quoted(std::string_view text);

}  // namespace io
