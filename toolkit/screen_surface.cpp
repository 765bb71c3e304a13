// Copies of the back buffer to the screen, and the saved whole screen.
#include "toolkit/screen_surface.h"

#include "common/pool.h"
#include "toolkit/pool_object.h"

// Moves pixels between memory and the screen with the Blt call of the graphics output protocol:
// rectangles of a back buffer go out, and one whole screen can be read into a pool buffer and put
// back later. The single instance lives in static storage and is built on the first request. Until
// GraphicsOutput is set, the copying methods return without effect.
static SINGLETON_STORAGE<CScreenSurface> gScreenSurface;

CScreenSurface *GetScreenSurface() {
  // Value-initialised: every field zero.
  if (gScreenSurface.Instance == nullptr)
    gScreenSurface.Instance = new (gScreenSurface.Bytes) CScreenSurface();
  return gScreenSurface.Instance;
}

// The object sits in static bytes, so only the saved screen is pool memory to give back. The next
// GetScreenSurface builds a zeroed object in the same place, so GraphicsOutput and ScreenWidth
// must then be set again.
VOID ReleaseScreenSurface() {
  if (gScreenSurface.Instance == nullptr) return;
  FreeAndNullPointer(&gScreenSurface.Instance->SavedScreen);
  gScreenSurface.Instance = nullptr;
}

VOID CScreenSurface::BltRectangles(INT32 Count, const SkRect *Rectangles, const VOID *Pixels) {
  if (Count <= 0 || Rectangles == nullptr || GraphicsOutput == nullptr) return;
  for (INT32 i = 0; i < Count; i++) {
    const SkRect &r = Rectangles[i];
    INT64 Left = (INT64)r.fLeft, Top = (INT64)r.fTop;
    INT64 Width = (INT64)(r.fRight - r.fLeft), Height = (INT64)(r.fBottom - r.fTop);
    // Blt takes unsigned coordinates, so a negative value would turn into a huge one; such a
    // rectangle is skipped and the rest still go out.
    if (Left < 0 || Top < 0 || Width < 0 || Height < 0) continue;
    // The last argument is the length of a buffer row in bytes, at 4 bytes a pixel: a ScreenWidth
    // of 1024 gives 4096. Pixels must therefore have rows of exactly ScreenWidth pixels, or the
    // copied rows shear.
    GraphicsOutput->Blt(GraphicsOutput, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)Pixels,
                        EfiBltBufferToVideo, (UINTN)Left, (UINTN)Top, (UINTN)Left, (UINTN)Top,
                        (UINTN)Width, (UINTN)Height, (UINTN)ScreenWidth * 4);
  }
}

VOID CScreenSurface::SaveScreen() {
  if (GraphicsOutput == nullptr || GraphicsOutput->Mode == nullptr ||
      GraphicsOutput->Mode->Info == nullptr)
    return;
  UINT32 Width = GraphicsOutput->Mode->Info->HorizontalResolution;
  UINT32 Height = GraphicsOutput->Mode->Info->VerticalResolution;
  FreeAndNullPointer(&SavedScreen);
  // The sizes drop to zero together with the old buffer, so a failed allocation leaves a null
  // buffer of size 0 by 0 and not stale dimensions.
  SavedWidth = 0;
  SavedHeight = 0;
  SavedScreen = AllocatePoolBuffer((UINTN)Width * Height * 4);
  if (SavedScreen == nullptr) return;
  SavedWidth = Width;
  SavedHeight = Height;
  GraphicsOutput->Blt(GraphicsOutput, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)SavedScreen,
                      EfiBltVideoToBltBuffer, 0, 0, 0, 0, Width, Height, (UINTN)Width * 4);
}

VOID CScreenSurface::RestoreScreen() {
  if (GraphicsOutput == nullptr || SavedScreen == nullptr) return;
  // Size and row length come from the time of saving, not from the current mode, because they
  // describe how the buffer is laid out.
  GraphicsOutput->Blt(GraphicsOutput, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)SavedScreen,
                      EfiBltBufferToVideo, 0, 0, 0, 0, SavedWidth, SavedHeight,
                      (UINTN)SavedWidth * 4);
}
