// Off-screen surfaces (pool pixels under a kit canvas) and the back-buffer blur.
//
// The blur is a separable box blur of 21 pixels in each direction, computed with running
// sums (each step adds the pixel entering the window and takes away the one leaving it,
// per channel) and a multiplication by a reciprocal in place of every division by 21, so
// its cost per pixel does not depend on the window. It runs once per frame over the whole
// screen behind a blurring widget, so it is laid out for the caches and the vector units:
// the horizontal pass blurs strips of eight rows laid on their side (one step moves all
// eight rows one column on), its averages go to a small ring of rows, and the vertical
// pass follows a strip behind, reading each row of the image into the ring before it
// overwrites that row. The averaged image never exists whole; the work memory (strip,
// ring, running sums) is about 200 bytes per pixel of a row, allocated when a blur starts
// and freed before it returns.
#include "toolkit/offscreen_surface.h"

#include "common/pool.h"
#include "gfx/draw_observer.h"

static UINT64 gRenderSurfaceBytes = 0;

// Window of the blur: 10 pixels on each side of the centre.
#define BLUR_HALF_WINDOW 10
#define BLUR_WINDOW (2 * BLUR_HALF_WINDOW + 1)
static_assert(BLUR_HALF_WINDOW == BACKGROUND_BLUR_REACH, "the blur's reach is published");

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

// ---- Background blur --------------------------------------------------------------------

// v / 21 as (v x 3121) >> 16: exact for every sum a window can hold, and a multiplication
// that vector units do many lanes at a time, where a table lookup is one load per lane.
#define BLUR_RECIPROCAL 3121u
// Rows of the image that the horizontal pass blurs side by side, and the bytes (lanes) of
// one column of such a strip.
#define BLUR_STRIP_ROWS 8
#define BLUR_STRIP_LANES (BLUR_STRIP_ROWS * 4)
// Columns of a strip laid on its side: the row padded with its edge pixels, 10 on the left
// and 11 on the right (the last pixel that enters the window after the last column).
#define BLUR_STRIP_COLUMNS(Width) ((UINTN)(Width) + 2 * BLUR_HALF_WINDOW + 1)
// Horizontally averaged rows kept for the vertical pass (a power of two): the 21 rows of
// the window, the row that enters it and the rows of one more strip.
#define BLUR_RING_ROWS 32
#define BLUR_OPAQUE 0xFF000000u

constexpr BOOLEAN BlurReciprocalIsExact() {
  for (UINT32 Sum = 0; Sum <= BLUR_WINDOW * 255; Sum++) {
    if ((Sum * BLUR_RECIPROCAL) >> 16 != Sum / BLUR_WINDOW) return FALSE;
  }
  return TRUE;
}
static_assert(BlurReciprocalIsExact(), "the reciprocal must divide every window sum exactly");
static_assert(BLUR_RING_ROWS >= BLUR_WINDOW + BLUR_STRIP_ROWS &&
                  (BLUR_RING_ROWS & (BLUR_RING_ROWS - 1)) == 0 &&
                  BLUR_RING_ROWS % BLUR_STRIP_ROWS == 0,
              "the ring must hold the vertical window and one strip, wrap by a mask and "
              "keep the rows of a strip together");

// Work memory of one blur, in one pool block. Both passes treat the four bytes of a pixel
// as four independent lanes, so one running-sum loop serves blue, green, red and alpha and
// compiles to vector code. Alpha is set to 0xFF on the way in; its averages stay 0xFF, so
// the result comes out opaque without a step of its own.
struct BLUR_JOB {
  UINT32 *Pixels;
  UINTN Stride;  // in pixels
  INT32 Width;
  INT32 Height;
  // A strip of BLUR_STRIP_ROWS rows on its side: column after column of the padded rows,
  // the strip's pixels of one column next to each other; then their horizontal averages.
  UINT32 *Strip;
  // Averaged rows: row y at slot y & (BLUR_RING_ROWS - 1).
  UINT32 *Ring;
  // Running sums of the vertical pass, one per byte of a row.
  UINT16 *ColumnSums;
  // Rows averaged into the ring so far.
  INT32 RowsMade;
};

static inline UINT8 BlurAverage(UINT32 Sum) {
  return (UINT8)((Sum * BLUR_RECIPROCAL) >> 16);
}

static inline INT32 BlurClamp(INT32 p, INT32 Count) {
  return p < 0 ? 0 : p >= Count ? Count - 1 : p;
}

static inline const UINT8 *BlurRingRow(const BLUR_JOB *Job, INT32 y) {
  return (const UINT8 *)(Job->Ring + (UINTN)(y & (BLUR_RING_ROWS - 1)) * (UINTN)Job->Width);
}

// Lays rows First ... First + 7 on their side in the strip, padded with their edge pixels
// and made opaque. Rows past the image repeat its last row (their averages are not kept).
static VOID BlurLoadStrip(BLUR_JOB *Job, INT32 First) {
  const UINT32 *Rows[BLUR_STRIP_ROWS];
  for (INT32 r = 0; r < BLUR_STRIP_ROWS; r++) {
    INT32 y = First + r < Job->Height ? First + r : Job->Height - 1;
    Rows[r] = Job->Pixels + (UINTN)y * Job->Stride;
  }
  INT32 Last = Job->Width - 1;
  UINT32 *Column = Job->Strip;
  for (INT32 p = 0; p < BLUR_HALF_WINDOW; p++, Column += BLUR_STRIP_ROWS) {
    for (INT32 r = 0; r < BLUR_STRIP_ROWS; r++) Column[r] = Rows[r][0] | BLUR_OPAQUE;
  }
  for (INT32 x = 0; x <= Last; x++, Column += BLUR_STRIP_ROWS) {
    for (INT32 r = 0; r < BLUR_STRIP_ROWS; r++) Column[r] = Rows[r][x] | BLUR_OPAQUE;
  }
  for (INT32 p = 0; p <= BLUR_HALF_WINDOW; p++, Column += BLUR_STRIP_ROWS) {
    for (INT32 r = 0; r < BLUR_STRIP_ROWS; r++) Column[r] = Rows[r][Last] | BLUR_OPAQUE;
  }
}

// The horizontal pass over the strip: running sums of the 21 padded columns around each
// column, every lane at once. The average of a column goes over the column that just left
// the window (no later step reads it), so the strip ends holding its averages in its first
// Width columns.
static VOID BlurStripColumns(BLUR_JOB *Job) {
  UINT8 *Columns = (UINT8 *)Job->Strip;
  INT32 Width = Job->Width;
  UINT16 Sums[BLUR_STRIP_LANES];
  for (INT32 l = 0; l < BLUR_STRIP_LANES; l++) Sums[l] = 0;
  for (INT32 p = 0; p < BLUR_WINDOW; p++) {
    const UINT8 *Column = Columns + (UINTN)p * BLUR_STRIP_LANES;
    for (INT32 l = 0; l < BLUR_STRIP_LANES; l++) Sums[l] = (UINT16)(Sums[l] + Column[l]);
  }
  for (INT32 x = 0; x < Width; x++) {
    UINT8 *Leaving = Columns + (UINTN)x * BLUR_STRIP_LANES;
    const UINT8 *Entering = Leaving + BLUR_WINDOW * BLUR_STRIP_LANES;
    for (INT32 l = 0; l < BLUR_STRIP_LANES; l++) {
      UINT16 Left = Leaving[l];
      Leaving[l] = BlurAverage(Sums[l]);
      Sums[l] = (UINT16)(Sums[l] + Entering[l] - Left);
    }
  }
}

// Turns the strip's averages of rows First ... (those inside the image) back into rows of
// the ring. A strip starts at a multiple of its row count, so its rows have consecutive
// slots in the ring.
static VOID BlurStoreStrip(BLUR_JOB *Job, INT32 First) {
  INT32 Count = Job->Height - First < BLUR_STRIP_ROWS ? Job->Height - First : BLUR_STRIP_ROWS;
  UINTN Width = (UINTN)Job->Width;
  UINT32 *Rows = (UINT32 *)BlurRingRow(Job, First);
  const UINT32 *Column = Job->Strip;
  if (Count == BLUR_STRIP_ROWS) {
    // The usual case, with a fixed row count the compiler unrolls.
    for (UINTN x = 0; x < Width; x++, Column += BLUR_STRIP_ROWS) {
      for (UINTN r = 0; r < BLUR_STRIP_ROWS; r++) Rows[r * Width + x] = Column[r];
    }
    return;
  }
  for (UINTN x = 0; x < Width; x++, Column += BLUR_STRIP_ROWS) {
    for (INT32 r = 0; r < Count; r++) Rows[(UINTN)r * Width + x] = Column[r];
  }
}

// Averages strips into the ring until it holds row Last.
static VOID BlurMakeRowsThrough(BLUR_JOB *Job, INT32 Last) {
  while (Job->RowsMade <= Last) {
    BlurLoadStrip(Job, Job->RowsMade);
    BlurStripColumns(Job);
    BlurStoreStrip(Job, Job->RowsMade);
    Job->RowsMade += BLUR_STRIP_ROWS;
  }
}

// The vertical pass: running sums of every byte column over the averaged rows, one output
// row at a time. A row of the image is read into the ring (a strip ahead) before the pass
// writes it.
static VOID BlurRows(BLUR_JOB *Job) {
  INT32 Height = Job->Height;
  UINTN Lanes = (UINTN)Job->Width * 4;
  UINT16 *Sums = Job->ColumnSums;
  BlurMakeRowsThrough(Job, BLUR_HALF_WINDOW < Height ? BLUR_HALF_WINDOW : Height - 1);
  for (UINTN l = 0; l < Lanes; l++) Sums[l] = 0;
  for (INT32 k = -BLUR_HALF_WINDOW; k <= BLUR_HALF_WINDOW; k++) {
    const UINT8 *Row = BlurRingRow(Job, BlurClamp(k, Height));
    for (UINTN l = 0; l < Lanes; l++) Sums[l] = (UINT16)(Sums[l] + Row[l]);
  }
  for (INT32 y = 0; y < Height; y++) {
    INT32 In = y + BLUR_HALF_WINDOW + 1 < Height ? y + BLUR_HALF_WINDOW + 1 : Height - 1;
    INT32 Out = y - BLUR_HALF_WINDOW > 0 ? y - BLUR_HALF_WINDOW : 0;
    BlurMakeRowsThrough(Job, In);
    const UINT8 *Entering = BlurRingRow(Job, In);
    const UINT8 *Leaving = BlurRingRow(Job, Out);
    UINT8 *Target = (UINT8 *)(Job->Pixels + (UINTN)y * Job->Stride);
    for (UINTN l = 0; l < Lanes; l++) {
      UINT16 Sum = Sums[l];
      Target[l] = BlurAverage(Sum);
      Sums[l] = (UINT16)(Sum + Entering[l] - Leaving[l]);
    }
  }
}

EFI_STATUS BlurBackBuffer(SkBitmap *Bitmap, INT32 Radius, INT32 Width, INT32 Height) {
  (void)Radius;
  if (Bitmap == nullptr || Bitmap->getPixels() == nullptr || Width <= 0 || Height <= 0 ||
      Width > Bitmap->width() || Height > Bitmap->height()) {
    return EFI_INVALID_PARAMETER;
  }
  // Bytes per pixel of a row: strip, ring and column sums.
  const UINTN PerColumn = BLUR_STRIP_LANES + BLUR_RING_ROWS * 4 + 4 * 2;
  const UINTN Padding = (BLUR_STRIP_COLUMNS(0)) * BLUR_STRIP_LANES;
  if ((UINTN)Width > (MAX_UINTN - Padding) / PerColumn) return EFI_OUT_OF_RESOURCES;
  UINT8 *Work = (UINT8 *)AllocatePoolBuffer((UINTN)Width * PerColumn + Padding);
  if (Work == nullptr) return EFI_OUT_OF_RESOURCES;

  BLUR_JOB Job;
  Job.Pixels = (UINT32 *)Bitmap->getPixels();
  Job.Stride = Bitmap->rowBytes() / 4;
  Job.Width = Width;
  Job.Height = Height;
  Job.Strip = (UINT32 *)Work;
  Job.Ring = Job.Strip + BLUR_STRIP_COLUMNS(Width) * BLUR_STRIP_ROWS;
  Job.ColumnSums = (UINT16 *)(Job.Ring + (UINTN)Width * BLUR_RING_ROWS);
  Job.RowsMade = 0;
  BlurRows(&Job);
  // The texts under the blur can no longer be read: what was drawn there is gone.
  gfx::ReportPixelsReplaced(*Bitmap, SkIRect::MakeWH(Width, Height));

  FreeAndNullPointer(&Work);
  return EFI_SUCCESS;
}
