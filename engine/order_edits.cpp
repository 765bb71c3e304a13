// Boot and driver order edits.
#include "engine/order_edits.h"

#include <string.h>

#include "common/pool.h"
#include "engine/boot_options.h"
#include "engine/variable_cache.h"

// Expects the active numbers first and placeholders only at the tail. A number that occurs once
// stays unique, because every change is a shift, a swap or the filling of a placeholder. With
// placeholder 9, setting position 0 of {1, 2, 3} to 9 gives {2, 3, 9}.
VOID ApplyOrderEdit(UINT16 *Order, UINTN Count, UINTN Position, UINT16 NewValue, UINT16 Placeholder) {
  if (!Order || Position >= Count) return;
  UINT16 old = Order[Position];
  if (NewValue == old) return;
  if (NewValue == Placeholder) {
    // The option at the position is removed: the slot closes and a placeholder goes last.
    for (UINTN i = Position; i + 1 < Count; i++) Order[i] = Order[i + 1];
    Order[Count - 1] = Placeholder;
    return;
  }
  if (old == Placeholder) {
    // A disabled position gets an option: it becomes the last active entry.
    UINTN q = 0;
    while (q < Count && Order[q] != NewValue) q++;
    // Already active: it moves behind its last active neighbour and Position stays disabled. {1,
    // 2, 3, 9} with position 3 set to 1 becomes {2, 3, 1, 9}.
    if (q < Count) {
      UINTN i = q;
      while (i + 1 < Count && Order[i + 1] != Placeholder) {
        Order[i] = Order[i + 1];
        i++;
      }
      Order[i] = NewValue;
      return;
    }
    // Not in the order yet: the first placeholder takes it, even one before Position, so no gap
    // opens.
    for (UINTN i = 0; i < Count; i++) {
      if (Order[i] == Placeholder) {
        Order[i] = NewValue;
        return;
      }
    }
    return;
  }
  // Two options trade places.
  Order[Position] = NewValue;
  for (UINTN i = 0; i < Count; i++) {
    if (i != Position && Order[i] == NewValue) {
      Order[i] = old;
      return;
    }
  }
}

namespace {

VOID EditOrder(UINT32 Index, UINTN OptionCount, UINT16 Placeholder, UINT16 NewValue, UINT64 *Offset, UINT64 Size,
               UINT16 **NewOrder) {
  *NewOrder = nullptr;
  if (!gVariableCache || !Offset) return;
  VALUE_BUFFER *entry = &gVariableCache[Index];
  UINT16 *copy = (UINT16 *)AllocateZeroedPoolBuffer(Size ? Size : 2);
  if (!copy) return;
  // A cached order shorter than Size leaves zeros at the end of the copy.
  if (entry->Buffer) memcpy(copy, entry->Buffer, entry->Size < Size ? entry->Size : Size);
  // Slots beyond the number of options are copied but never edited.
  UINTN count = OptionCount < Size / 2 ? OptionCount : Size / 2;
  // Offset counts bytes and entries are 16 bits wide, so offset 6 is position 3.
  ApplyOrderEdit(copy, count, (UINTN)(*Offset / 2), NewValue, Placeholder);
  *Offset = 0;
  *NewOrder = copy;
}

}  // namespace

VOID EditBootOrderValue(UINT16 NewValue, UINT64 *Offset, UINT64 Size, UINT16 **NewOrder) {
  EditOrder(VARIABLE_INDEX_BOOT_ORDER, gBootOptionCount, NextFreeBootOptionNumber, NewValue, Offset, Size, NewOrder);
}

VOID EditDriverOrderValue(UINT16 NewValue, UINT64 *Offset, UINT64 Size, UINT16 **NewOrder) {
  EditOrder(VARIABLE_INDEX_DRIVER_ORDER, gDriverOptionCount, NextFreeDriverOptionNumber, NewValue, Offset, Size,
            NewOrder);
}
