// The post message window: the region of the text screen where other drivers print lines
// during POST through the post manager. Cells, inclusive bottom row, exclusive right limit.
#pragma once

#include "uefi/uefi.h"

typedef struct {
  UINT64 LeftColumn;
  UINT64 TopRow;
  UINT64 RightLimit;  // columns below it are used
  UINT64 BottomRow;   // the last row used
  UINT64 CursorRow;
  UINT64 CursorColumn;
  UINT8 Attribute;    // of post messages (the post manager's Set/GetSavedAttribute)
  UINT8 Shown;
} POST_MESSAGE_WINDOW;

extern POST_MESSAGE_WINDOW gPostWindow;

// Right limit and bottom row set, everything else 0.
VOID ResetPostMessageWindow(UINT64 RightLimit, UINT64 BottomRow);
