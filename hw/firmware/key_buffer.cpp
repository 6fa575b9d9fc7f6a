// SPDX-License-Identifier: GPL-3.0-or-later
#include "hw/firmware/key_buffer.h"

#include "hw/firmware/data_area.h"
#include "hw/machine.h"

namespace hw::bios_key_buffer {
namespace {

u16 head(const Machine& machine) { return machine.peek_word(bda::kSegment, bda::kKeyboardHead); }
u16 tail(const Machine& machine) { return machine.peek_word(bda::kSegment, bda::kKeyboardTail); }

// The slot after `at`, coming round from the buffer's end to its start.
u16 after(const Machine& machine, u16 at) {
  const u16 next = static_cast<u16>(at + 2);
  // The end offset is exclusive: in the standard buffer, stepping from 003Ch gives 003Eh, which is
  // not below the end, so the ring comes round to 001Eh.
  if (next < machine.peek_word(bda::kSegment, bda::kBufferEndPointer)) return next;
  return machine.peek_word(bda::kSegment, bda::kBufferStart);
}

}  // namespace

bool empty(const Machine& machine) { return head(machine) == tail(machine); }

u16 oldest(const Machine& machine) { return machine.peek_word(bda::kSegment, head(machine)); }

// On an empty ring this would step the head past the tail, and the ring would then look full of
// stale keys.
u16 take(Machine& machine) {
  const u16 at = head(machine);
  const u16 key = machine.peek_word(bda::kSegment, at);
  machine.poke_word(bda::kSegment, bda::kKeyboardHead, after(machine, at));
  return key;
}

bool put(Machine& machine, u16 key) {
  const u16 at = tail(machine);
  const u16 next = after(machine, at);
  // Tested before anything is written, so a dropped key leaves the ring unchanged. With head 001Eh
  // and tail 003Ch, `next` is 001Eh: full.
  if (next == head(machine)) return false;
  machine.poke_word(bda::kSegment, at, key);
  machine.poke_word(bda::kSegment, bda::kKeyboardTail, next);
  return true;
}

std::vector<u16> keys(const Machine& machine) {
  std::vector<u16> keys;
  const u16 end = tail(machine);
  // An odd tail is never met from an even head and start; the size limit ends that walk.
  for (u16 at = head(machine); at != end && keys.size() < 64; at = after(machine, at)) {
    keys.push_back(machine.peek_word(bda::kSegment, at));
  }
  return keys;
}

}  // namespace hw::bios_key_buffer
