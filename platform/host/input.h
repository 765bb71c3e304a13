// Input of the simulated machine: keys and pointer events waiting to be read by the
// console protocols. The simulator's script and window fill the queues.
#pragma once

#include <cstdint>
#include <deque>

#include "uefi/protocol/simple_text_in_ex.h"

namespace host {

struct HostKey {
  UINT16 scan_code = 0;
  CHAR16 unicode = 0;
  UINT32 shift_state = 0;  // EFI_SHIFT_STATE_VALID with the pressed bits, or 0
  UINT8 toggle_state = 0;  // EFI_TOGGLE_STATE_VALID with the lock bits, or 0
};

struct PointerEvent {
  int32_t x = 0, y = 0;      // absolute position in screen pixels
  int32_t wheel = 0;         // notches, positive away from the user
  bool left = false, right = false, middle = false;
};

struct InputQueues {
  std::deque<HostKey> keys;
  std::deque<PointerEvent> pointer;
  PointerEvent pointer_state;  // where the pointer is and which buttons are held
};

}  // namespace host
