// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-32 (the zlib and PNG polynomial), so that the page's frame hashes can be set against the
// scr_crc32 and dac_crc32 of a capture trace.
#pragma once

#include <cstddef>

#include "hw/types.h"

namespace host::browser {

hw::u32 crc32_of(const hw::u8* data, std::size_t size);

}  // namespace host::browser
