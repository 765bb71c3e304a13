// The post message window's state.
#include "engine/post_window.h"

// Before the engine-start hook runs, the window spans a 100 by 31 screen.
POST_MESSAGE_WINDOW gPostWindow = {0, 0, 100, 31, 0, 0, 0, 0};

VOID ResetPostMessageWindow(UINT64 RightLimit, UINT64 BottomRow) {
  gPostWindow = POST_MESSAGE_WINDOW{};
  gPostWindow.RightLimit = RightLimit;
  gPostWindow.BottomRow = BottomRow;
}
