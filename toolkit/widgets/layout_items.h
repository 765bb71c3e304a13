// The item list that the stack and flow layouts keep: the widgets they were told of, in
// order, in a pool array that grows in steps and always ends with a null entry; and the
// re-linking of a widget's children in that order.
#pragma once

#include "toolkit/widget.h"
#include "uefi/uefi.h"

// A new zero-filled array of Step + 1 entries in *Items; *Capacity is Step, or 0 when the
// pool cannot hold it (*Items null).
VOID AllocateLayoutItems(CWidget ***Items, UINT64 *Capacity, UINT64 Step);
// Appends a non-null item, growing the array by Step entries when it is full (the old
// entries are copied in order); nothing when the count is at its 16-bit limit or the
// array cannot grow.
VOID AppendLayoutItem(CWidget ***Items, UINT16 *Count, UINT64 *Capacity, UINT64 Step, CWidget *Item);
// The index of Item among the Count entries, or -1 (also for a null item or array).
INT32 IndexOfLayoutItem(CWidget *const *Items, UINT16 Count, const CWidget *Item);
// Takes the entry at Index out (the later entries move up, the null end follows them).
VOID RemoveLayoutItemAt(CWidget **Items, UINT16 *Count, INT32 Index);
// Re-links Widget's children in item order: each item once (its first entry) and only
// while it still is a child of Widget; the children the list does not hold follow in their
// old order. False, with nothing changed, when no item is a child of Widget.
BOOLEAN RelinkChildrenInItemOrder(CWidget *Widget, CWidget *const *Items, UINT16 Count);
