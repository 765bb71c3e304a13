/*
 * Keeps an ordered list of widget pointers in a pool array and can impose that order on a widget's
 * chain of children. The array, count and capacity live with the caller, who passes them in again
 * for each change. A null entry follows the counted ones, so a buffer is allocated with one entry
 * more than its capacity.
 */
#include "toolkit/widgets/layout_items.h"

#include <string.h>

#include "common/pool.h"

VOID AllocateLayoutItems(CWidget ***Items, UINT64 *Capacity, UINT64 Step) {
  *Items = (CWidget **)AllocateZeroedPoolBuffer(sizeof(CWidget *) * (UINTN)(Step + 1));
  *Capacity = *Items != nullptr ? Step : 0;
}

VOID AppendLayoutItem(CWidget ***Items, UINT16 *Count, UINT64 *Capacity, UINT64 Step, CWidget *Item) {
  if (Item == nullptr) return;
  if (*Count == 0xFFFF) return;  // the count is 16 bits wide
  // A full array grows before the write: with Step 4, Count 4 and Capacity 4 the new capacity is 8
  // and the buffer has 9 entries.
  if (*Items == nullptr || *Count >= *Capacity) {
    UINT64 NewCapacity = (*Items == nullptr ? 0 : *Capacity) + Step;
    CWidget **Grown = (CWidget **)AllocateZeroedPoolBuffer(sizeof(CWidget *) * (UINTN)(NewCapacity + 1));
    if (Grown == nullptr) return;
    if (*Items != nullptr) memcpy(Grown, *Items, sizeof(CWidget *) * *Count);
    FreeAndNullPointer(Items);
    *Items = Grown;
    *Capacity = NewCapacity;
  }
  (*Items)[(*Count)++] = Item;
  (*Items)[*Count] = nullptr;
}

INT32 IndexOfLayoutItem(CWidget *const *Items, UINT16 Count, const CWidget *Item) {
  if (Item == nullptr || Items == nullptr) return -1;
  for (UINT32 i = 0; i < Count; i++) {
    if (Items[i] == Item) return (INT32)i;
  }
  return -1;
}

VOID RemoveLayoutItemAt(CWidget **Items, UINT16 *Count, INT32 Index) {
  if (Items == nullptr || Index < 0 || (UINT32)Index >= *Count) return;
  // With Count 5 and Index 1, the three entries from index 2 on move down by one.
  memmove(&Items[Index], &Items[Index + 1], sizeof(CWidget *) * (*Count - (UINT32)Index - 1));
  (*Count)--;
  Items[*Count] = nullptr;
}

BOOLEAN RelinkChildrenInItemOrder(CWidget *Widget, CWidget *const *Items, UINT16 Count) {
  if (Widget == nullptr || Items == nullptr || Count == 0) return FALSE;
  CWidget *Rest = Widget->FirstChild;
  CWidget *First = nullptr, *Last = nullptr;
  for (UINT32 i = 0; i < Count; i++) {
    CWidget *Item = Items[i];
    // Only the entries before i are searched, so a repeated item is skipped; unlinking it again
    // would break the new chain.
    if (Item == nullptr || Item->Parent != Widget || IndexOfLayoutItem(Items, (UINT16)i, Item) >= 0) continue;
    // Unlink it from what is left of the old chain.
    if (Item == Rest) Rest = Item->NextSibling;
    // With children A, B, C and items C, A: taking C leaves A, B, taking A moves Rest on to B, and
    // the result is C, A, B.
    if (Item->PreviousSibling != nullptr) Item->PreviousSibling->NextSibling = Item->NextSibling;
    if (Item->NextSibling != nullptr) Item->NextSibling->PreviousSibling = Item->PreviousSibling;
    Item->PreviousSibling = Last;
    Item->NextSibling = nullptr;
    if (Last != nullptr) {
      Last->NextSibling = Item;
    } else {
      First = Item;
    }
    Last = Item;
  }
  if (First == nullptr) return FALSE;
  // What remains of the old chain follows.
  if (Rest != nullptr) {
    Rest->PreviousSibling = Last;
    Last->NextSibling = Rest;
    while (Last->NextSibling != nullptr) Last = Last->NextSibling;
  }
  Widget->FirstChild = First;
  Widget->LastChild = Last;
  return TRUE;
}
