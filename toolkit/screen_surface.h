// The screen surface: the graphics output protocol the toolkit copies its back buffer to,
// and a saved copy of the whole screen that dialogs and boot attempts put back.
#pragma once

#include "gfx/gfx.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/uefi.h"

class CScreenSurface {
 public:
  // One Blt (buffer to video) per rectangle, source and destination at the rectangle's
  // left and top, of its width and height (each truncated toward zero), rows of the
  // screen's width. Emptied rectangles make zero-size copies. Nothing for Count <= 0 or
  // without a graphics output.
  VOID BltRectangles(INT32 Count, const SkRect *Rectangles, const VOID *Pixels);
  // Copies the whole screen of the current mode into the saved buffer (replacing an
  // earlier one); a failed allocation leaves no saved buffer.
  VOID SaveScreen();
  // Puts the saved buffer back over the whole screen; the buffer stays.
  VOID RestoreScreen();

  EFI_GRAPHICS_OUTPUT_PROTOCOL *GraphicsOutput;
  UINT32 ScreenWidth;
  UINT32 ScreenHeight;
  VOID *SavedScreen;  // null when none
  UINT32 SavedWidth;
  UINT32 SavedHeight;
};

// The screen surface (zero-filled on first call, never freed).
CScreenSurface *GetScreenSurface();

// Frees the saved screen and forgets the surface.
VOID ReleaseScreenSurface();
