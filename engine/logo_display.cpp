// Drawing pictures on the graphics output during POST: where they go, the area the logo
// covers and its copy for the ACPI BGRT, choosing a screen mode by EDID, bilinear scaling,
// saving and restoring the whole screen, and the graphics progress bar.
#include "engine/logo_display.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_logo.h"
#include "engine/engine_variables.h"
#include "engine/post_manager.h"
#include "engine/post_screen.h"
#include "engine/text_screen.h"
#include "engine/utilities.h"
#include "toolkit/imaging/image_decoders.h"
#include "uefi/protocol/acpi_table.h"
#include "uefi/protocol/edid.h"

// Pictures are decoded, optionally scaled, placed, clipped and copied to the screen, and while
// gLogoCounter is nonzero their drawn rectangles are merged into gLogoBounds. The capture code
// later reads those bounds, copies that area back from the screen into a BMP, and the BGRT code
// publishes the BMP's address in an ACPI table. Drawing has to come before capture, and both
// depend on the screen mode staying the same in between. The counter's value 1 makes the next
// drawn picture start a new rectangle; higher values extend the existing one.
UINT8 gLogoCounter = 0;
// Right and Bottom are exclusive, so Right - Left is the width and an all-zero rectangle means
// nothing has been tracked.
LOGO_BOUNDS gLogoBounds = {0, 0, 0, 0};
// Nonzero makes tracked pictures scale to the screen and rules out a mode switch for oversized
// ones; zero permits that switch if the caller asks for it.
UINT8 gLogoScalingMode = 1;
// A nonzero Flag overrides the drawn size for all placements, but the position for just two of
// them; see BlitImageByPlacement.
LOGO_STATE_BLOCK gLogoState = {0, 0, 0, 0, 0, 0};
// Screen size seen by the last DisplayImageOnGop call that decoded its image, taken after a
// possible mode switch.
UINT32 gLastScreenWidth = 0;
UINT32 gLastScreenHeight = 0;

namespace {

// Offsets and sizes are handled as signed 64-bit numbers; anything beyond this is no
// screen position and is held at it, so the arithmetic below cannot overflow.
constexpr INT64 kCoordinateLimit = 0x7FFFFFFF;

// Clamping before the cast matters: a huge unsigned value would otherwise turn negative and look
// like a position left of or above the screen.
INT64 Coordinate(UINTN Value) { return Value > (UINTN)kCoordinateLimit ? kCoordinateLimit : (INT64)Value; }

bool MultiplyUintn(UINTN A, UINTN B, UINTN *Product) { return !__builtin_mul_overflow(A, B, Product); }

// A new pool buffer of Width x Height pixels, or null (also when the size overflows).
EFI_GRAPHICS_OUTPUT_BLT_PIXEL *AllocatePixels(UINTN Width, UINTN Height, bool Zeroed) {
  UINTN count, bytes;
  // Pixel count and byte count are checked separately, because the first product can fit while the
  // multiplication by the pixel size overflows.
  if (!MultiplyUintn(Width, Height, &count) || !MultiplyUintn(count, sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL), &bytes))
    return nullptr;
  return (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)(Zeroed ? AllocateZeroedPoolBuffer(bytes) : AllocatePoolBuffer(bytes));
}

// On false the outputs are left untouched. True does not promise a nonzero size, so callers that
// need one test for it themselves.
bool ScreenSize(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop, UINT64 *Width, UINT64 *Height) {
  if (!Gop || !Gop->Mode || !Gop->Mode->Info) return false;
  *Width = Gop->Mode->Info->HorizontalResolution;
  *Height = Gop->Mode->Info->VerticalResolution;
  return true;
}

VOID FillScreenBlack(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop) {
  UINT64 w, h;
  if (!ScreenSize(Gop, &w, &h) || !w || !h) return;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL black = {0, 0, 0, 0};
  Gop->Blt(Gop, &black, EfiBltVideoFill, 0, 0, 0, 0, w, h, 0);
}

// memcpy is used because BMP fields sit at unaligned offsets, such as the 32-bit size at byte 2.
// The bytes land in the processor's little-endian order, which is what BMP expects.
VOID Put16(UINT8 *At, UINT16 Value) { memcpy(At, &Value, 2); }
VOID Put32(UINT8 *At, UINT32 Value) { memcpy(At, &Value, 4); }

// Decodes a BMP or JPEG image into a new buffer of 32-bit pixels.
EFI_STATUS DecodeImage(VOID *Image, UINTN ImageSize, EFI_GRAPHICS_OUTPUT_BLT_PIXEL **Pixels, UINTN *Width,
                       UINTN *Height) {
  const UINT8 *bytes = (const UINT8 *)Image;
  VOID *buffer = nullptr;
  // The format is chosen from the first two bytes, so the length test must come before they are
  // read.
  if (ImageSize >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    UINTN size = 0;
    // This decoder takes Height before Width; swapping the two would compile without complaint.
    EFI_STATUS status = ConvertBmpToPixelBuffer(Image, ImageSize, &buffer, &size, Height, Width);
    if (EFI_ERROR(status)) return status;
  } else if (ImageSize >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    // The JPEG decoder reports 32-bit values, so they go through locals and are widened into the
    // UINTN outputs afterwards.
    UINT32 size = 0, height = 0, info = 0, width = 0;
    EFI_STATUS status = ConvertJpegToPixelBuffer(Image, ImageSize, &buffer, &size, &height, &info, &width);
    if (EFI_ERROR(status)) return status;
    *Width = width;
    *Height = height;
  } else {
    return EFI_UNSUPPORTED;
  }
  // A decoder that succeeds without delivering a buffer is turned into an error, so success here
  // means non-null pixels that the caller must free.
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  *Pixels = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)buffer;
  return EFI_SUCCESS;
}

// The target size of the full-screen logo: fits 40 % of the screen in both directions with
// the image's aspect ratio.
VOID ScaledLogoSize(UINT64 ScreenWidth, UINT64 ScreenHeight, UINTN ImageWidth, UINTN ImageHeight, UINTN *Width,
                    UINTN *Height) {
  // Both image dimensions must be nonzero because they are divisors. On a 1920x1080 screen the box
  // is 768x432. An 800x600 image gives 800*432 < 600*768, so height is the limit and the result is
  // 576x432. A 1000x250 image is limited by width and becomes 768x192. Small images are enlarged
  // by the same rule, and a side that rounds to 0 becomes 1.
  UINT64 box_w = ScreenWidth * 4 / 10, box_h = ScreenHeight * 4 / 10;
  UINT64 w = box_w, h = box_h;
  if ((UINT64)ImageWidth * box_h < (UINT64)ImageHeight * box_w)
    w = ScreenHeight * ImageWidth * 4 / 10 / ImageHeight;
  else
    h = ScreenWidth * ImageHeight * 4 / 10 / ImageWidth;
  *Width = w ? w : 1;
  *Height = h ? h : 1;
}

}  // namespace

// Either pointer may be null, and without a usable graphics output the requested values are set to
// 0 along with the error.
EFI_STATUS GetGopResolution(UINT64 *Horizontal, UINT64 *Vertical) {
  UINT64 w = 0, h = 0;
  bool ok = ScreenSize(gScreenGop, &w, &h);
  if (Horizontal) *Horizontal = w;
  if (Vertical) *Vertical = h;
  return ok ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Closeness is the sum of the width and height differences, so the result can be smaller than the
// request. For 1280x1024, a 1280x800 mode (distance 224) beats 1024x768 (distance 512). Callers
// therefore have to read the screen size again afterwards.
EFI_STATUS SetClosestGopMode(const UINT64 *Width, const UINT64 *Height) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = gScreenGop;
  if (!gop || !gop->Mode) return EFI_UNSUPPORTED;
  if (!Width || !Height) return EFI_INVALID_PARAMETER;
  bool found = false;
  UINT32 best = 0;
  UINT64 best_distance = 0;
  for (UINT32 mode = 0; mode < gop->Mode->MaxMode; mode++) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
    if (EFI_ERROR(gop->QueryMode(gop, mode, &size, &info)) || !info) continue;
    UINT64 w = info->HorizontalResolution, h = info->VerticalResolution;
    // QueryMode allocates the info block for the caller, so the two values are copied out before
    // it is freed.
    FreePoolBuffer(info);
    UINT64 distance = (w > *Width ? w - *Width : *Width - w) + (h > *Height ? h - *Height : *Height - h);
    // On equal distances the later mode wins.
    if (!found || distance <= best_distance) {
      found = true;
      best = mode;
      best_distance = distance;
    }
  }
  if (!found) return EFI_NOT_FOUND;
  return gop->SetMode(gop, best);
}

// The parameters work in both directions: with Add they are the rectangle to merge, without it
// they receive the tracked one.
VOID TrackLogoBounds(UINTN *X, UINTN *Y, UINTN *Width, UINTN *Height, BOOLEAN Add) {
  if (!X || !Y || !Width || !Height) return;
  if (!Add) {
    *X = gLogoBounds.Left;
    *Y = gLogoBounds.Top;
    *Width = gLogoBounds.Right - gLogoBounds.Left;
    *Height = gLogoBounds.Bottom - gLogoBounds.Top;
    return;
  }
  UINT64 right = *X + *Width, bottom = *Y + *Height;
  // Example: 200x100 at (100,50) stores edges 100, 50, 300, 150. With the counter now at 2, 100x60
  // at (250,20) widens them to 100, 20, 350, 150, which reads back as 250x130 at (100,20). The
  // area between the pictures is included.
  if (gLogoCounter <= 1) {
    gLogoBounds = {*X, *Y, right, bottom};
  } else {
    if (*X < gLogoBounds.Left) gLogoBounds.Left = *X;
    if (*Y < gLogoBounds.Top) gLogoBounds.Top = *Y;
    if (right > gLogoBounds.Right) gLogoBounds.Right = right;
    if (bottom > gLogoBounds.Bottom) gLogoBounds.Bottom = bottom;
  }
  // Held at 255 rather than wrapping to 0, which would stop the tracking.
  if (gLogoCounter < 0xFF) gLogoCounter++;
}

// Works out a top-left corner in signed numbers, cuts the picture to the screen, copies what is
// left, and tracks that visible part. Signed arithmetic is needed because a picture larger than
// the screen gets a negative corner when centred.
VOID BlitImageByPlacement(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Pixels, UINT32 Placement, UINTN Width, UINTN Height,
                          UINTN X, UINTN Y, UINTN SourceRowWidth) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = gScreenGop;
  UINT64 screen_w, screen_h;
  if (!Pixels || !ScreenSize(gop, &screen_w, &screen_h)) return;
  // Zero means the rows are packed without a gap. A larger value lets a narrower part of a wider
  // buffer be drawn.
  if (SourceRowWidth == 0) SourceRowWidth = Width;
  // A row is never read past its end.
  if (Width > SourceRowWidth) Width = SourceRowWidth;
  const INT64 W = Coordinate(screen_w), H = Coordinate(screen_h);
  const INT64 image_w = Coordinate(Width), image_h = Coordinate(Height);
  const INT64 x = Coordinate(X), y = Coordinate(Y);
  const bool override = gLogoState.Flag != 0;
  INT64 w = override ? gLogoState.Width : image_w;
  INT64 h = override ? gLogoState.Height : image_h;

  INT64 left, top;
  // X and Y are distances from the edge the placement names, and a centred axis ignores its value.
  // At right-bottom on 1920x1080, a 100x50 picture with X 20 and Y 10 lands at (1800,1020).
  switch (Placement) {
    case IMAGE_PLACE_TOP: left = (W - w) / 2, top = y; break;
    case IMAGE_PLACE_RIGHT_TOP: left = W - w - x, top = y; break;
    case IMAGE_PLACE_RIGHT: left = W - w - x, top = (H - h) / 2; break;
    case IMAGE_PLACE_RIGHT_BOTTOM: left = W - w - x, top = H - h - y; break;
    case IMAGE_PLACE_BOTTOM: left = (W - w) / 2, top = H - h - y; break;
    case IMAGE_PLACE_LEFT_BOTTOM: left = x, top = H - h - y; break;
    case IMAGE_PLACE_LEFT: left = x, top = (H - h) / 2; break;
    case IMAGE_PLACE_LOGO:
      left = (W - w) / 2;
      // A logo within 40 % of the screen in both directions has its centre at 38.2 % of the
      // height, a larger one is centred. At height 1080, a 400-high logo starts at 412 - 200 = 212
      // instead of 340.
      top = (w <= W * 40 / 100 && h <= H * 40 / 100) ? H * 382 / 1000 - h / 2 : (H - h) / 2;
      break;
    default: left = x, top = y; break;
  }
  // For IMAGE_PLACE_AT the override position replaces the caller's. For IMAGE_PLACE_LOGO it is an
  // offset from the exact centre, which also sets aside the 38.2 % rule.
  if (override && Placement == IMAGE_PLACE_AT) {
    left = gLogoState.X;
    top = gLogoState.Y;
  } else if (override && Placement == IMAGE_PLACE_LOGO) {
    left = (W - w) / 2 + gLogoState.X;
    top = (H - h) / 2 + gLogoState.Y;
  }

  // The override size never reaches beyond the image's own pixels.
  INT64 draw_w = w < image_w ? w : image_w;
  INT64 draw_h = h < image_h ? h : image_h;
  INT64 source_x = 0, source_y = 0;
  // What hangs over the left edge is skipped in the source too, or the picture would shift instead
  // of being cut. With left = -30 and a width of 200, columns 30 to 199 are drawn at 0.
  if (left < 0) {
    source_x = -left;
    draw_w -= source_x;
    left = 0;
  }
  if (top < 0) {
    source_y = -top;
    draw_h -= source_y;
    top = 0;
  }
  // This follows the left and top cuts because it relies on the corrected corner. A picture
  // entirely off screen ends with a size of zero or less and is dropped by the next test.
  if (left + draw_w > W) draw_w = W - left;
  if (top + draw_h > H) draw_h = H - top;
  if (draw_w <= 0 || draw_h <= 0) return;

  // Source offsets are in pixels but the last argument is in bytes, and it stays the full source
  // row even when fewer columns are drawn. The cast drops const because Blt takes a plain pointer,
  // though this operation just reads the buffer.
  EFI_STATUS status = gop->Blt(gop, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)Pixels, EfiBltBufferToVideo, (UINTN)source_x,
                               (UINTN)source_y, (UINTN)left, (UINTN)top, (UINTN)draw_w, (UINTN)draw_h,
                               SourceRowWidth * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_WARN, "BlitImageByPlacement: Blt = %r\n", status);
    return;
  }
  // The clipped rectangle is recorded, and only after a successful copy, so the capture does not
  // cover areas that were not drawn.
  if (gLogoCounter) {
    UINTN bx = (UINTN)left, by = (UINTN)top, bw = (UINTN)draw_w, bh = (UINTN)draw_h;
    TrackLogoBounds(&bx, &by, &bw, &bh, TRUE);
  }
}

// Success means the image was decoded; it may still not have been drawn. Width and Height are
// optional and receive the size after scaling but before clipping at the screen edges.
EFI_STATUS DisplayImageOnGop(VOID *Image, UINTN ImageSize, UINT32 Placement, UINTN X, UINTN Y, BOOLEAN AdjustMode,
                             UINTN *Width, UINTN *Height) {
  LocateConsoleGop();
  UINT64 screen_w, screen_h;
  if (!ScreenSize(gScreenGop, &screen_w, &screen_h)) return EFI_UNSUPPORTED;
  if (!Image) return EFI_UNSUPPORTED;

  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *pixels = nullptr;
  UINTN image_w = 0, image_h = 0;
  EFI_STATUS status = DecodeImage(Image, ImageSize, &pixels, &image_w, &image_h);
  if (EFI_ERROR(status)) return status;

  bool larger = image_w > screen_w || image_h > screen_h;
  // Changing the mode is tried just when scaling is off, as scaling would fit the image to the
  // present mode.
  if (AdjustMode && larger && !gLogoScalingMode) {
    UINT64 wanted_w = image_w, wanted_h = image_h;
    SetClosestGopMode(&wanted_w, &wanted_h);
    // The switch may fail or settle on a smaller mode, so the size is read again and the image is
    // tested against what the screen has now.
    ScreenSize(gScreenGop, &screen_w, &screen_h);
    larger = image_w > screen_w || image_h > screen_h;
  }
  gLastScreenWidth = (UINT32)screen_w;
  gLastScreenHeight = (UINT32)screen_h;

  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *scaled = nullptr;
  UINTN draw_w = image_w, draw_h = image_h;
  bool draw = true;
  // Scaling needs both tracking and the scaling mode. If the scaled buffer cannot be allocated,
  // the original pixels are drawn at their own size.
  if (gLogoCounter && gLogoScalingMode) {
    if (image_w && image_h) {
      UINTN target_w, target_h;
      ScaledLogoSize(screen_w, screen_h, image_w, image_h, &target_w, &target_h);
      scaled = AllocatePixels(target_w, target_h, false);
      if (scaled) {
        ScaleImageBilinear(pixels, image_w, image_h, scaled, target_w, target_h);
        draw_w = target_w;
        draw_h = target_h;
      }
      // For top placement the caller's Y is replaced so that the picture's centre sits at 38.2 %
      // of the height: on 1080 lines a 432-high logo starts at 412 - 216 = 196.
      if (Placement == IMAGE_PLACE_TOP) Y = screen_h * 382 / 1000 - draw_h / 2;
    }
  } else if (larger) {
    draw = false;  // too large for the screen: silently not drawn
  }
  if (draw) BlitImageByPlacement(scaled ? scaled : pixels, Placement, draw_w, draw_h, X, Y, draw_w);
  if (Width) *Width = draw_w;
  if (Height) *Height = draw_h;
  if (scaled) FreePoolBuffer(scaled);
  FreePoolBuffer(pixels);
  return EFI_SUCCESS;
}

// Positions in the source are fixed-point numbers with 8 fraction bits: the upper part picks a
// pixel, the lower 8 bits weigh it against its neighbour. The buffers must be separate and hold
// the stated number of pixels.
VOID ScaleImageBilinear(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Source, UINTN SourceWidth, UINTN SourceHeight,
                        EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Target, UINTN TargetWidth, UINTN TargetHeight) {
  if (!Source || !Target || !SourceWidth || !SourceHeight || !TargetWidth || !TargetHeight) return;
  // Multiplying first keeps the fraction. From 100 to 150 pixels the step is 170, and the last
  // target pixel 149 gives 25330, that is source pixel 98 with weight 242. Rounding the step down
  // keeps the index inside the source.
  const UINTN step_x = SourceWidth * 256 / TargetWidth;
  const UINTN step_y = SourceHeight * 256 / TargetHeight;
  for (UINTN j = 0; j < TargetHeight; j++) {
    const UINTN fy = j * step_y;
    const UINTN y0 = fy >> 8;
    const INT64 ay = (INT64)(fy & 0xFF);
    // The bottom source row has no row below it: blend it with itself.
    const UINTN y1 = y0 + 1 < SourceHeight ? y0 + 1 : y0;
    const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *upper = Source + y0 * SourceWidth;
    const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *lower = Source + y1 * SourceWidth;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL *out = Target + j * TargetWidth;
    for (UINTN i = 0; i < TargetWidth; i++) {
      const UINTN fx = i * step_x;
      const UINTN x0 = fx >> 8;
      const INT64 ax = (INT64)(fx & 0xFF);
      const UINTN x1 = x0 + 1 < SourceWidth ? x0 + 1 : x0;
      const UINT8 *p00 = &upper[x0].Blue, *p10 = &upper[x1].Blue;
      const UINT8 *p01 = &lower[x0].Blue, *p11 = &lower[x1].Blue;
      UINT8 *t = &out[i].Blue;
      for (int c = 0; c < 3; c++) {  // blue, green, red; the reserved byte is left alone
        // The horizontal blend is scaled by 256 and the vertical one by 256 again, which the shift
        // by 16 removes. Values 100 and 200 with weight 128 give 38400, and if both rows agree the
        // result is 150. Signed numbers are needed because the neighbour may be darker.
        INT64 top = (INT64)p00[c] * 256 + ax * ((INT64)p10[c] - p00[c]);
        INT64 bottom = (INT64)p01[c] * 256 + ax * ((INT64)p11[c] - p01[c]);
        t[c] = (UINT8)((top * 256 + (bottom - top) * ay) >> 16);
      }
    }
  }
}

// Returns a 24-bit BMP of the tracked area as it looks on screen now, so anything drawn over the
// logo is captured too. The caller owns the buffer; null means no area, an area off the screen, or
// a failed copy or allocation.
UINT8 *CaptureLogoToBmp(VOID) {
  UINTN x, y, w, h;
  TrackLogoBounds(&x, &y, &w, &h, FALSE);
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = gScreenGop;
  UINT64 screen_w, screen_h;
  if (!ScreenSize(gop, &screen_w, &screen_h)) return nullptr;
  // Bounds of an earlier, larger mode are not on this screen any more.
  if (!w || !h || x >= screen_w || y >= screen_h || w > screen_w - x || h > screen_h - y) return nullptr;

  // The image size field: (width + width mod 4) x 3 x height, at least the padded rows.
  const UINTN row_bytes = (w * 3 + 3) & ~(UINTN)3;
  // Rows are stored at row_bytes, and this total can be larger: for width 5 a row takes 16 bytes
  // while the field counts 18. The surplus lies as zeros behind the last row.
  const UINTN image_size = (w + w % 4) * 3 * h;
  // The file size has to fit its 32-bit header field, and the padded rows must fit the space
  // computed for them.
  if (image_size > 0xFFFFFFFFu - 54 || row_bytes * h > image_size) return nullptr;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *pixels = AllocatePixels(w, h, false);
  if (!pixels) return nullptr;
  EFI_STATUS status = gop->Blt(gop, pixels, EfiBltVideoToBltBuffer, x, y, 0, 0, w, h, w * sizeof(*pixels));
  if (EFI_ERROR(status)) {
    FreePoolBuffer(pixels);
    return nullptr;
  }
  UINTN buffer_size = 54 + image_size;
  // The minimum enlarges just the allocation; the size fields in the header still describe the
  // real image.
  if (buffer_size < LOGO_CAPTURE_MIN_BUFFER) buffer_size = LOGO_CAPTURE_MIN_BUFFER;
  // Zeroed memory supplies the row padding and the header fields not written below.
  UINT8 *bmp = (UINT8 *)AllocateZeroedTypedPool(EfiBootServicesData, buffer_size);
  if (!bmp) {
    FreePoolBuffer(pixels);
    return nullptr;
  }
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp + 2, (UINT32)(54 + image_size));
  // Pixels start at byte 54, behind the 14-byte file header and the 40-byte info header whose size
  // comes next.
  Put32(bmp + 10, 54);
  Put32(bmp + 14, 40);
  Put32(bmp + 18, (UINT32)w);
  // A positive height tells BMP readers that the rows run from bottom to top, so it has to agree
  // with the copy loop below.
  Put32(bmp + 22, (UINT32)h);
  Put16(bmp + 26, 1);
  Put16(bmp + 28, 24);
  Put32(bmp + 30, 0);
  Put32(bmp + 34, (UINT32)image_size);
  for (UINTN row = 0; row < h; row++) {
    // Bottom row first.
    const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *source = pixels + (h - 1 - row) * w;
    UINT8 *out = bmp + 54 + row * row_bytes;
    for (UINTN i = 0; i < w; i++) {
      // BMP stores blue, green, red, and the fourth byte of the screen pixel is dropped.
      out[3 * i] = source[i].Blue;
      out[3 * i + 1] = source[i].Green;
      out[3 * i + 2] = source[i].Red;
    }
  }
  FreePoolBuffer(pixels);
  return bmp;
}

// Builds the table in a local and hands out a pool copy that the caller owns. Table and Size are
// written on success alone.
EFI_STATUS BuildBgrtTable(UINT8 **Table, UINTN *Size, UINT64 ImageAddress, UINTN X, UINTN Y, BOOLEAN Displayed) {
  if (!Table || !Size) return EFI_INVALID_PARAMETER;
  // The table stores the offsets in 32 bits, so larger ones are refused rather than cut off.
  if (X > 0xFFFFFFFFu || Y > 0xFFFFFFFFu) return EFI_INVALID_PARAMETER;
  EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE table;
  // Clearing first leaves unused OemId bytes at 0 and keeps the checksum field at 0 while the sum
  // is taken.
  memset(&table, 0, sizeof(table));
  table.Header.Signature = EFI_ACPI_BGRT_SIGNATURE;
  table.Header.Length = sizeof(table);
  table.Header.Revision = 1;
  const char *oem = BGRT_OEM_ID;
  // Copies at most the size of the field and adds no terminator, since the field is a fixed-width
  // array.
  for (UINTN i = 0; i < sizeof(table.Header.OemId) && oem[i]; i++) table.Header.OemId[i] = (UINT8)oem[i];
  const UINT8 oem_table_id[8] = {'K', ' ', 'O', ' ', 'L', ' ', 0, 0};
  memcpy(&table.Header.OemTableId, oem_table_id, 8);
  table.Header.OemRevision = BGRT_OEM_REVISION;
  table.Header.CreatorId = BGRT_CREATOR_ID;
  table.Header.CreatorRevision = BGRT_CREATOR_REVISION;
  table.Version = 1;
  table.Status = Displayed ? EFI_ACPI_BGRT_STATUS_DISPLAYED : 0;
  table.ImageType = EFI_ACPI_BGRT_IMAGE_TYPE_BMP;
  table.ImageAddress = ImageAddress;
  table.ImageOffsetX = (UINT32)X;
  table.ImageOffsetY = (UINT32)Y;
  // Checksum over the whole 56-byte table, computed once every other field is set.
  UINT8 sum = 0;
  const UINT8 *bytes = (const UINT8 *)&table;
  for (UINTN i = 0; i < sizeof(table); i++) sum = (UINT8)(sum + bytes[i]);
  // The table's bytes must add up to 0 modulo 256: a sum of 0x3A gives 0xC6. A sum of 0 gives
  // 0x100, which the cast turns into 0.
  table.Header.Checksum = (UINT8)(0x100 - sum);
  UINT8 *copy = (UINT8 *)AllocateCopyPool(sizeof(table), &table);
  if (!copy) return EFI_OUT_OF_RESOURCES;
  *Table = copy;
  *Size = sizeof(table);
  return EFI_SUCCESS;
}

// The table holds the address of Bmp, not its contents, so the buffer must stay in place as long
// as the table is published. On failure Bmp is not freed here.
EFI_STATUS PublishBgrtTable(UINT8 *Bmp, UINTN X, UINTN Y, BOOLEAN Displayed) {
  if (!Bmp) return EFI_INVALID_PARAMETER;
  EFI_ACPI_TABLE_PROTOCOL *acpi = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gEfiAcpiTableProtocolGuid, nullptr, (VOID **)&acpi);
  if (EFI_ERROR(status) || !acpi) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  // The operating system accepts one boot graphics table: an earlier one goes first.
  if (gPublishedBgrt) UninstallBgrt();
  // The outcome of the removal is read from the global: if it is still set, the old table is still
  // installed and a second one is refused.
  if (gPublishedBgrt) return EFI_ACCESS_DENIED;
  UINT8 *table = nullptr;
  UINTN size = 0;
  status = BuildBgrtTable(&table, &size, (UINT64)(UINTN)Bmp, X, Y, Displayed);
  if (EFI_ERROR(status)) return status;
  UINTN key = 0;
  status = acpi->InstallAcpiTable(acpi, table, size, &key);
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_WARN, "PublishBgrtTable: InstallAcpiTable = %r\n", status);
    FreePoolBuffer(table);
    return status;
  }
  // Table and key are kept together after a successful install; gPublishedBgrt is also what marks
  // a table as published on the next call.
  gPublishedBgrt = table;
  gPublishedBgrtKey = key;
  return EFI_SUCCESS;
}

VOID SelectScreenModeFromEdid(VOID) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiGraphicsOutputProtocolGuid, nullptr, &count, &handles)))
    return;
  EFI_HANDLE handle = nullptr;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  // Takes the first graphics output whose handle also has a device path. handle is set last, so
  // once it is non-null gop is valid too.
  for (UINTN i = 0; i < count && !handle; i++) {
    VOID *path = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiDevicePathProtocolGuid, &path)) || !path) continue;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiGraphicsOutputProtocolGuid, (VOID **)&gop)) || !gop) continue;
    handle = handles[i];
  }
  FreePoolBuffer(handles);
  if (!handle || !gop->Mode) return;

  UINT64 native_w = 0, native_h = 0;
  EFI_EDID_ACTIVE_PROTOCOL *edid = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(handle, &gEfiEdidActiveProtocolGuid, (VOID **)&edid)) && edid) {
    UINTN size = 0;
    UINT8 *setup = (UINT8 *)ReadVariableAlloc(u"KOLLUXSetup", &gKolluxSetupVariableGuid, nullptr, &size);
    // The length test guards the read of byte 80. A missing or shorter variable counts as not full
    // screen.
    bool full_screen = setup && size >= 81 && setup[80] == 2;
    if (setup) FreePoolBuffer(setup);
    // In this case the current mode is kept and the screen is just blanked. Without an active EDID
    // protocol the setting is not consulted and the mode search below still runs.
    if (!full_screen) {
      FillScreenBlack(gop);
      return;
    }
    // Only a whole base block is read; a monitor that reported less names no resolution.
    if (edid->Edid && edid->SizeOfEdid >= EDID_BLOCK_SIZE) {
      UINT8 block[EDID_BLOCK_SIZE];
      memcpy(block, edid->Edid, EDID_BLOCK_SIZE);
      if (block[EDID_FEATURE_SUPPORT_OFFSET] & EDID_FEATURE_PREFERRED_TIMING) {
        // The low 8 bits and the upper 4 bits of each size are stored apart. Bytes 0x80 and 0x70
        // give 128 + 256*7 = 1920; 0x38 and 0x40 give 56 + 256*4 = 1080.
        native_w = block[56] + 256u * (block[58] >> 4);
        native_h = block[59] + 256u * (block[61] >> 4);
      }
    }
  }
  // An unknown native resolution (0 x 0) matches neither a mode nor an aspect ratio.
  const bool native_known = native_w && native_h;

  bool have_native = false, have_aspect = false, have_xga = false;
  UINT32 native_mode = 0, aspect_mode = 0, xga_mode = 0;
  for (UINT32 mode = 0; mode < gop->Mode->MaxMode && mode < 255; mode++) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
    if (EFI_ERROR(gop->QueryMode(gop, mode, &size, &info)) || !info) continue;
    UINT64 w = info->HorizontalResolution, h = info->VerticalResolution;
    FreePoolBuffer(info);
    if (native_known && w == native_w && h == native_h) have_native = true, native_mode = mode;
    // Cross-multiplying compares aspect ratios without rounding: for 1920x1080 and a 1280x720 mode
    // both products are 1382400. In all three searches a later match replaces an earlier one.
    if (native_known && native_w * h == native_h * w) have_aspect = true, aspect_mode = mode;
    if (w == 1024 && h == 768) have_xga = true, xga_mode = mode;
  }
  bool chosen = have_native || have_aspect || have_xga;
  // The exact native size wins over the same aspect ratio, and that wins over 1024x768. If none
  // was found, the function returns with mode and picture unchanged.
  UINT32 mode = have_native ? native_mode : have_aspect ? aspect_mode : xga_mode;
  if (!chosen) return;
  EFI_STATUS status = gop->SetMode(gop, mode);
  if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_WARN, "SelectScreenModeFromEdid: SetMode(%u) = %r\n", mode, status);
  FillScreenBlack(gop);
}

// Returns null unless quiet boot is on and the screen has a size. The buffer belongs to the caller
// until it goes to RestoreGopScreen, which frees it; Width and Height must be kept to pass along.
EFI_GRAPHICS_OUTPUT_BLT_PIXEL *SaveGopScreen(UINTN *Width, UINTN *Height) {
  LocateConsoleGop();
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = gScreenGop;
  UINT64 w, h;
  if (!gQuietBoot || !ScreenSize(gop, &w, &h) || !w || !h) return nullptr;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *pixels = AllocatePixels(w, h, false);
  if (!pixels) return nullptr;
  if (EFI_ERROR(gop->Blt(gop, pixels, EfiBltVideoToBltBuffer, 0, 0, 0, 0, w, h, w * sizeof(*pixels)))) {
    FreePoolBuffer(pixels);
    return nullptr;
  }
  if (Width) *Width = w;
  if (Height) *Height = h;
  return pixels;
}

// Takes ownership of Pixels. With null nothing is copied back, but the console part below still
// runs.
VOID RestoreGopScreen(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Pixels, UINTN Width, UINTN Height) {
  if (Pixels) {
    if (gConsoleControl) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenGraphics);
    UINT64 w, h;
    if (ScreenSize(gScreenGop, &w, &h)) {
      // Something may have changed the mode since the save, so the closest one to the saved size
      // is selected before copying.
      if (w != Width || h != Height) {
        UINT64 wanted_w = Width, wanted_h = Height;
        SetClosestGopMode(&wanted_w, &wanted_h);
        ScreenSize(gScreenGop, &w, &h);
      }
      // The closest mode may be smaller than the saved picture: its top-left part is shown.
      UINTN copy_w = Width < w ? Width : w, copy_h = Height < h ? Height : h;
      if (copy_w && copy_h)
        gScreenGop->Blt(gScreenGop, Pixels, EfiBltBufferToVideo, 0, 0, 0, 0, copy_w, copy_h,
                        Width * sizeof(*Pixels));
    }
  }
  // Outside quiet boot, or without a graphics output, the screen is rebuilt instead: cached text
  // is zeroed, the screen cleared, and then the logo shown. Clearing after the logo would wipe it
  // out again.
  if (gST && gST->ConOut && (!gQuietBoot || !gScreenGop)) {
    if (gConsoleBuffer) {
      memset(gConsoleBuffer->Attributes, 0, sizeof(gConsoleBuffer->Attributes));
      memset(gConsoleBuffer->Characters, 0, sizeof(gConsoleBuffer->Characters));
    }
    ClearGopScreen();
    ClearBgrtDisplayedStatus();
    ShowBootLogo();
  }
  if (Pixels) FreePoolBuffer(Pixels);
}

// Does nothing outside quiet boot, which also silences the progress bar.
VOID FillGopRect(UINTN X, UINTN Y, UINTN Width, UINTN Height, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Colour) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = gScreenGop;
  UINT64 w, h;
  if (!gQuietBoot || !Colour || !ScreenSize(gop, &w, &h)) return;
  // Must precede the width and height cuts: with X beyond the screen, w - X would wrap to a huge
  // number.
  if (X >= w || Y >= h) return;
  if (Width > w - X) Width = w - X;
  if (Height > h - Y) Height = h - Y;
  if (!Width || !Height) return;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL colour = *Colour;
  gop->Blt(gop, &colour, EfiBltVideoFill, 0, 0, X, Y, Width, Height, 0);
}

VOID DrawProgressBar(VOID) {
  PROGRESS_BAR_RECORD *bar = gProgressBar;
  if (!bar) return;
  // Position advances even while drawing is disabled, so a bar enabled later starts at the
  // progress already made.
  bar->Position += bar->StepWidth;
  // A step past the end leaves the last picture standing. With a width of 100 and steps of 30, the
  // bar is drawn at 30, 60 and 90, but not at 120.
  if (!bar->DrawingEnabled || bar->Position > bar->BarWidth) return;
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *background = (const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)bar->Background;
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *frame = (const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)bar->Frame;
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *fill = (const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)bar->Bar;
  if (!background || !frame || !fill) return;
  const UINTN x = bar->X, y = bar->Y, width = bar->BarWidth, height = bar->Height;
  // The order matters: the fill covers the background, and the frame comes last so that the fill
  // does not hide its left, top and bottom strips.
  FillGopRect(x, y, width, height, background);
  FillGopRect(x, y, bar->Position, height, fill);
  // A frame of 2 pixels: top, bottom, left and right strips.
  const UINTN strip_w = width < 2 ? width : 2, strip_h = height < 2 ? height : 2;
  FillGopRect(x, y, width, strip_h, frame);
  FillGopRect(x, y + height - strip_h, width, strip_h, frame);
  FillGopRect(x, y, strip_w, height, frame);
  FillGopRect(x + width - strip_w, y, strip_w, height, frame);
}

VOID EnablePostProgressBar(VOID) {
  if (!gProgressBar) return;
  gProgressBar->DrawingEnabled = 1;
  // Drawing at once also advances the bar by one step, because DrawProgressBar does both.
  if (gProgressBar->Initialised) DrawProgressBar();
}
