// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS keyboard buffer in its data area: a ring of key words (scan code << 8 | character)
// between the offsets kept at 0040:0080h and 0040:0082h, taken from at the head (0040:001Ah)
// and filled at the tail (0040:001Ch). Head equal to tail means empty, so one slot always stays
// free: the 16 words of the standard buffer hold 15 keys.
#pragma once

#include <vector>

#include "hw/types.h"

namespace hw {

class Machine;

namespace bios_key_buffer {

bool empty(const Machine& machine);
// The oldest key, which must be there (not empty()).
u16 oldest(const Machine& machine);
// Removes the oldest key, which must be there, and returns it.
u16 take(Machine& machine);
// Adds `key` at the tail; false, and the key dropped, when the ring is full.
bool put(Machine& machine, u16 key);
// The keys waiting, oldest first. A ring whose pointers a program has broken gives at most
// the 64 keys that its 16-bit offsets could walk before coming round, never an endless walk.
std::vector<u16> keys(const Machine& machine);

}  // namespace bios_key_buffer
}  // namespace hw
