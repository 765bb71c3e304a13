// Edits of the boot and driver orders, shown as one question per position: setting one
// position keeps the whole order a permutation.
#pragma once

#include "uefi/uefi.h"

// The order held in the live cache with position Offset / 2 set to NewValue, as a new
// buffer (*NewOrder, Size bytes); *Offset becomes 0. *NewOrder is null when the copy
// cannot be made or there is no cached order.
VOID EditBootOrderValue(UINT16 NewValue, UINT64 *Offset, UINT64 Size, UINT16 **NewOrder);
VOID EditDriverOrderValue(UINT16 NewValue, UINT64 *Offset, UINT64 Size, UINT16 **NewOrder);

// The edit itself on an order of Count entries (Count = the number of options).
VOID ApplyOrderEdit(UINT16 *Order, UINTN Count, UINTN Position, UINT16 NewValue, UINT16 Placeholder);
