// What the advanced mode page's three files share: the record every frame node owns, the
// property-table helpers and the pieces that free or tick the parts of the page.
#pragma once

#include "frontend/pages/advanced_page.h"

// The owned record of the frame's nodes (and of the monitor column's rows): string id, the
// frame's GUID, then the row value (the callback the node events call, at the same place
// as in every owned item record).
typedef struct {
  UINT64 StringId;
  EFI_GUID Guid;
  UINT64 Value;
  UINT64 Channel;  // monitor rows: the item's sensor channel
} FRAME_RECORD;
static_assert(offsetof(FRAME_RECORD, Guid) == 8);
static_assert(offsetof(FRAME_RECORD, Value) == 24);

// A new record (pool) with the frame's GUID; null when the pool refuses.
FRAME_RECORD *AllocateFrameRecord(UINT16 StringId, UINT64 Value);

// The monitor column's row callback (its record's callback field).
VOID MonitorColumnTick(NODE_DESCRIPTOR *Descriptor, VOID *Data);
// Frees the monitor sections added under the monitor list.
VOID FreeMonitorSections(VOID);
// The form-id-1 page of the board's start form set, which is not shown unless the boot
// flow chose a start page.
BOOLEAN IsHiddenStartPage(const PAGE_INFO *Page);

#define SHORTCUT_BUTTON(key)                                                                             \
  PROP4(key, PROP_WIDTH, 120), PROP4(key, PROP_HEIGHT, 18), PROP4(key, PROP_FONT_SIZE, 13),              \
      PROP4(key, PROP_TEXT_COLOR, 0xFFE8EAEDu), PROP4(key, PROP_FOCUSED_TEXT_COLOR, 0xFFFFFFFFu),        \
      PROP4(key, PROP_FOCUSED_BACKGROUND_COLOR, 0xFF3A7BD5u), PROP4(key, PROP_HOVER_TEXT_COLOR, 0xFF8FB8F0u), \
      PROP_END(key)
#define BOTTOM_BUTTON(key)                                                                               \
  PROP4(key, PROP_WIDTH, 150), PROP4(key, PROP_HEIGHT, 26), PROP4(key, PROP_FONT_SIZE, 14),              \
      PROP4(key, PROP_TEXT_COLOR, 0xFFE8EAEDu), PROP4(key, PROP_FOCUSED_TEXT_COLOR, 0xFFFFFFFFu),        \
      PROP4(key, PROP_FOCUSED_BACKGROUND_COLOR, 0xFF3A7BD5u), PROP4(key, PROP_HOVER_TEXT_COLOR, 0xFF8FB8F0u), \
      PROP_END(key)
