// Off-screen surfaces (pool pixels under a kit canvas) and the back-buffer blur.
//
// The blur is a separable box blur of 21 pixels in each direction, computed with running
// sums (one addition and one subtraction per channel and step) and a table in place of
// every division by 21, so its cost per pixel does not depend on the window. Its work
// memory is taken for each call and given back at its end: three planes of the averaged
// channel bytes after the horizontal pass, the clamped index tables and running column
// sums.
#include "toolkit/offscreen_surface.h"

#include <string.h>

#include "common/pool.h"

static UINT64 gRenderSurfaceBytes = 0;

// Window of the blur: 10 pixels on each side of the centre.
#define BLUR_HALF_WINDOW 10
#define BLUR_WINDOW (2 * BLUR_HALF_WINDOW + 1)
// Every sum of 21 bytes (at most 21 x 255 = 5355) indexes the division table.
#define BLUR_DIVISION_ENTRIES 5376

CSurfaceCanvas::CSurfaceCanvas(INT32 Width, INT32 Height)
    : Pixels(nullptr), Width(Width), Height(Height) {
  if (Width <= 0 || Height <= 0) return;
  UINT64 Size = (UINT64)(UINT32)Width * (UINT64)(UINT32)Height * 4;
  if (Size > MAX_UINT32) return;
  Pixels = AllocateZeroedPoolBuffer((UINTN)Size);
  if (Pixels == nullptr) return;
  gRenderSurfaceBytes += Size;
  Bitmap.setConfig(SkBitmap::kARGB_8888_Config, Width, Height);
  Bitmap.setPixels(Pixels);
  Bitmap.eraseColor(SK_ColorTRANSPARENT);
  Canvas.setBitmapDevice(Bitmap);
}

CSurfaceCanvas::~CSurfaceCanvas() {
  Canvas.setBitmapDevice(SkBitmap());
  Bitmap.reset();
  if (Pixels != nullptr) {
    UINT64 Size = (UINT64)(UINT32)Width * (UINT64)(UINT32)Height * 4;
    gRenderSurfaceBytes -= Size < gRenderSurfaceBytes ? Size : gRenderSurfaceBytes;
    FreeAndNullPointer(&Pixels);
  }
}

CSurfaceCanvas *CreateSurfaceCanvas(INT32 Width, INT32 Height) {
  VOID *Storage = AllocateZeroedPoolBuffer(sizeof(CSurfaceCanvas));
  if (Storage == nullptr) return nullptr;
  CSurfaceCanvas *Surface = new (Storage) CSurfaceCanvas(Width, Height);
  if (!Surface->HasPixels()) DestroySurfaceCanvas(&Surface);
  return Surface;
}

VOID DestroySurfaceCanvas(CSurfaceCanvas **Surface) {
  if (Surface == nullptr || *Surface == nullptr) return;
  (*Surface)->~CSurfaceCanvas();
  FreeAndNullPointer(Surface);
}

UINT64 GetRenderSurfaceBytes() {
  return gRenderSurfaceBytes;
}

// Fills Add[p] = min(p + 11, Count - 1) and Subtract[p] = max(p - 10, 0): the pixel that
// enters and the one that leaves the window after position p.
static VOID BuildWindowIndices(INT32 Count, INT32 *Add, INT32 *Subtract) {
  for (INT32 p = 0; p < Count; p++) {
    Add[p] = p + BLUR_HALF_WINDOW + 1 < Count ? p + BLUR_HALF_WINDOW + 1 : Count - 1;
    Subtract[p] = p - BLUR_HALF_WINDOW > 0 ? p - BLUR_HALF_WINDOW : 0;
  }
}

static INT32 ClampIndex(INT32 p, INT32 Count) {
  return p < 0 ? 0 : p >= Count ? Count - 1 : p;
}

EFI_STATUS BlurBackBuffer(SkBitmap *Bitmap, INT32 Radius, INT32 Width, INT32 Height) {
  (void)Radius;
  if (Bitmap == nullptr || Bitmap->getPixels() == nullptr || Width <= 0 || Height <= 0 ||
      Width > Bitmap->width() || Height > Bitmap->height()) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN PlaneSize = (UINTN)Width * (UINTN)Height;
  INT32 Longest = Width > Height ? Width : Height;
  UINT8 *Planes = (UINT8 *)AllocatePoolBuffer(PlaneSize * 3);
  INT32 *Add = (INT32 *)AllocatePoolBuffer(sizeof(INT32) * (UINTN)Longest);
  INT32 *Subtract = (INT32 *)AllocatePoolBuffer(sizeof(INT32) * (UINTN)Longest);
  UINT8 *Divide = (UINT8 *)AllocatePoolBuffer(BLUR_DIVISION_ENTRIES);
  UINT32 *Sums = (UINT32 *)AllocatePoolBuffer(sizeof(UINT32) * 3 * (UINTN)Width);
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Planes != nullptr && Add != nullptr && Subtract != nullptr && Divide != nullptr &&
      Sums != nullptr) {
    for (UINT32 i = 0; i < BLUR_DIVISION_ENTRIES; i++) Divide[i] = (UINT8)(i / BLUR_WINDOW);
    UINT8 *RedPlane = Planes, *GreenPlane = Planes + PlaneSize, *BluePlane = Planes + 2 * PlaneSize;
    UINTN Stride = Bitmap->rowBytes() / 4;
    UINT32 *Pixels = (UINT32 *)Bitmap->getPixels();

    // Horizontal pass: row averages into the planes.
    BuildWindowIndices(Width, Add, Subtract);
    for (INT32 y = 0; y < Height; y++) {
      const UINT32 *Row = Pixels + (UINTN)y * Stride;
      UINT32 Red = 0, Green = 0, Blue = 0;
      for (INT32 k = -BLUR_HALF_WINDOW; k <= BLUR_HALF_WINDOW; k++) {
        UINT32 Pixel = Row[ClampIndex(k, Width)];
        Red += (Pixel >> 16) & 0xFF;
        Green += (Pixel >> 8) & 0xFF;
        Blue += Pixel & 0xFF;
      }
      UINTN Base = (UINTN)y * (UINTN)Width;
      for (INT32 x = 0; x < Width; x++) {
        RedPlane[Base + x] = Divide[Red];
        GreenPlane[Base + x] = Divide[Green];
        BluePlane[Base + x] = Divide[Blue];
        UINT32 In = Row[Add[x]], Out = Row[Subtract[x]];
        Red += ((In >> 16) & 0xFF) - ((Out >> 16) & 0xFF);
        Green += ((In >> 8) & 0xFF) - ((Out >> 8) & 0xFF);
        Blue += (In & 0xFF) - (Out & 0xFF);
      }
    }

    // Vertical pass, row by row over running sums of every column (the same sums a pass
    // down each column would keep).
    UINT32 *RedSums = Sums, *GreenSums = Sums + Width, *BlueSums = Sums + 2 * (UINTN)Width;
    memset(Sums, 0, sizeof(UINT32) * 3 * (UINTN)Width);
    for (INT32 k = -BLUR_HALF_WINDOW; k <= BLUR_HALF_WINDOW; k++) {
      UINTN Base = (UINTN)ClampIndex(k, Height) * (UINTN)Width;
      for (INT32 x = 0; x < Width; x++) {
        RedSums[x] += RedPlane[Base + x];
        GreenSums[x] += GreenPlane[Base + x];
        BlueSums[x] += BluePlane[Base + x];
      }
    }
    BuildWindowIndices(Height, Add, Subtract);
    for (INT32 y = 0; y < Height; y++) {
      UINT32 *Row = Pixels + (UINTN)y * Stride;
      for (INT32 x = 0; x < Width; x++) {
        Row[x] = 0xFF000000u | (UINT32)Divide[RedSums[x]] << 16 |
                 (UINT32)Divide[GreenSums[x]] << 8 | (UINT32)Divide[BlueSums[x]];
      }
      UINTN In = (UINTN)Add[y] * (UINTN)Width, Out = (UINTN)Subtract[y] * (UINTN)Width;
      for (INT32 x = 0; x < Width; x++) {
        RedSums[x] += (UINT32)RedPlane[In + x] - RedPlane[Out + x];
        GreenSums[x] += (UINT32)GreenPlane[In + x] - GreenPlane[Out + x];
        BlueSums[x] += (UINT32)BluePlane[In + x] - BluePlane[Out + x];
      }
    }
    Status = EFI_SUCCESS;
  }
  FreeAndNullPointer(&Sums);
  FreeAndNullPointer(&Divide);
  FreeAndNullPointer(&Subtract);
  FreeAndNullPointer(&Add);
  FreeAndNullPointer(&Planes);
  return Status;
}
