// Canvases: matrix and clip state, and every drawing operation. A drawing becomes an
// 8-bit coverage mask in device pixels (shapes through the rasterizer, text from glyph
// images), is filtered by the paint's mask filter, limited by the clip (bounds and an
// optional coverage mask of clipped paths) and composed by pixman with the paint's source
// (solid colour, shader or bitmap), alpha, colour filter and transfer mode.
#include <math.h>
#include <pixman.h>
#include <string.h>

#include "draw_report.h"
#include "gfx/canvas.h"
#include "raster.h"
#include "typeface_internal.h"

// Tolerance of curve flattening, in device pixels.
static const double kFlattenTolerance = 0.1;
// Round joins and caps of thin strokes need finer steps to keep their area.
static const double kArcTolerance = 0.05;

struct SkCanvas::ClipMask {
  // Counts the current clip and the save records that hold this mask. A new path clip gets a mask
  // of its own, so the shared one is not written to.
  int32_t fRefCnt;
  SkMask fMask;
};

// A raster source: what is drawn through the coverage.
struct Source {
  // The source holds one reference and drops it when destroyed. Copying is disabled because two
  // owners would release the same image twice.
  pixman_image_t *fImage = nullptr;
  bool fDeviceCoords = false;  // sampled at device coordinates (shaders, transformed bitmaps)
  int fOffsetX = 0;            // otherwise source pixel = device pixel - offset
  int fOffsetY = 0;
  Source() = default;
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
  ~Source() {
    if (fImage != nullptr) pixman_image_unref(fImage);
  }
};

static pixman_op_t PixmanOp(SkXfermode::Mode mode) {
  // The table is indexed by the mode, so its order must follow the enumeration. The unsigned
  // comparison also catches negative values, which fall back to source-over.
  static const pixman_op_t kOps[SkXfermode::kModeCount] = {
      PIXMAN_OP_CLEAR,        PIXMAN_OP_SRC,  PIXMAN_OP_DST,          PIXMAN_OP_OVER,
      PIXMAN_OP_OVER_REVERSE, PIXMAN_OP_IN,   PIXMAN_OP_IN_REVERSE,   PIXMAN_OP_OUT,
      PIXMAN_OP_OUT_REVERSE,  PIXMAN_OP_ATOP, PIXMAN_OP_ATOP_REVERSE, PIXMAN_OP_XOR,
      PIXMAN_OP_ADD,
  };
  return (unsigned)mode < SkXfermode::kModeCount ? kOps[mode] : PIXMAN_OP_OVER;
}

// Modes that leave the destination alone where the source is transparent: for them,
// composing the source through the coverage is the same as blending the result by it.
static bool IsBoundedMode(SkXfermode::Mode mode) {
  switch (mode) {
    case SkXfermode::kDst_Mode:
    case SkXfermode::kSrcOver_Mode:
    case SkXfermode::kDstOver_Mode:
    case SkXfermode::kDstOut_Mode:
    case SkXfermode::kSrcATop_Mode:
    case SkXfermode::kXor_Mode:
    case SkXfermode::kPlus_Mode:
      return true;
    // The remaining modes, such as source or source-in, change the destination even under a
    // transparent source, so Composite has to blend them by the coverage in separate steps.
    default:
      return false;
  }
}

// What a drawing does to the pixels under it, as the draw observer is told (see
// draw_observer.h): a replacing mode hides them whatever the alpha; the modes that keep the
// destination on top or beside the source never do; every other mode does when opaque.
static bool HidesDestination(SkXfermode::Mode mode, unsigned alpha) {
  switch (mode) {
    case SkXfermode::kClear_Mode:
    case SkXfermode::kSrc_Mode:
      return true;
    case SkXfermode::kDst_Mode:
    case SkXfermode::kDstOver_Mode:
    case SkXfermode::kDstIn_Mode:
    case SkXfermode::kDstATop_Mode:
    case SkXfermode::kPlus_Mode:
      return false;
    default:
      // Source-over with alpha 255 hides what is below; with 254 something still shows through.
      return alpha == 255;
  }
}

// A drawing that leaves every pixel as it was.
static bool ChangesNothing(SkXfermode::Mode mode, unsigned alpha) {
  // At alpha 0 the unbounded modes still count as a change, because clear or source would wipe the
  // pixels.
  return mode == SkXfermode::kDst_Mode || (alpha == 0 && IsBoundedMode(mode));
}

// Whether the source's colour shows where it is drawn: not for the modes that erase or keep
// the destination.
static bool ShowsSource(SkXfermode::Mode mode) {
  return mode != SkXfermode::kClear_Mode && mode != SkXfermode::kDst_Mode &&
         mode != SkXfermode::kDstIn_Mode && mode != SkXfermode::kDstOut_Mode;
}

// Appends a code point as UTF-16 (a value that is no code point as U+FFFD).
static void AppendUtf16(SkTDArray<uint16_t> *units, SkUnichar c) {
  // Lone surrogate values are replaced too, since they would form broken pairs in UTF-16.
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  if (c < 0x10000) {
    units->append((uint16_t)c);
    return;
  }
  // U+1F600 leaves 0xF600: the top ten bits 0x3D give 0xD83D and the low ten bits 0x200 give
  // 0xDE00.
  c -= 0x10000;
  units->append((uint16_t)(0xD800 + (c >> 10)));
  units->append((uint16_t)(0xDC00 + (c & 0x3FF)));
}

static pixman_image_t *SolidImage(SkPMColor pm) {
  pixman_color_t color;
  // Multiplying by 257 spreads 8 bits over 16, so 255 becomes 65535 and 0x80 becomes 0x8080. The
  // channels stay premultiplied, as pixman expects.
  color.alpha = (uint16_t)(SkGetPackedA32(pm) * 257);
  color.red = (uint16_t)(SkGetPackedR32(pm) * 257);
  color.green = (uint16_t)(SkGetPackedG32(pm) * 257);
  color.blue = (uint16_t)(SkGetPackedB32(pm) * 257);
  return pixman_image_create_solid_fill(&color);
}

static bool SetImageTransform(pixman_image_t *image, const SkMatrix &inverse) {
  pixman_f_transform_t ft;
  // Pixman maps destination pixels back to source pixels, hence the inverse matrix. The third row
  // remains that of the identity, so the mapping is affine.
  pixman_f_transform_init_identity(&ft);
  ft.m[0][0] = inverse[SkMatrix::kMScaleX];
  ft.m[0][1] = inverse[SkMatrix::kMSkewX];
  ft.m[0][2] = inverse[SkMatrix::kMTransX];
  ft.m[1][0] = inverse[SkMatrix::kMSkewY];
  ft.m[1][1] = inverse[SkMatrix::kMScaleY];
  ft.m[1][2] = inverse[SkMatrix::kMTransY];
  pixman_transform_t t;
  // The conversion to fixed point fails when a coefficient is out of range; the caller then draws
  // nothing.
  if (!pixman_transform_from_pixman_f_transform(&t, &ft)) return false;
  return pixman_image_set_transform(image, &t) != 0;
}

static bool IsIntegral(SkScalar v) {
  return v == floorf(v);
}

class SkCanvasPainter {
 public:
  static SkCanvas::ClipMask *RefMask(SkCanvas::ClipMask *mask) {
    // Copying a Clip copies the mask pointer without counting it, so each extra holder has to be
    // recorded through this call.
    if (mask != nullptr) mask->fRefCnt++;
    return mask;
  }

  static void UnrefMask(SkCanvas::ClipMask *mask) {
    if (mask != nullptr && --mask->fRefCnt == 0) {
      // The coverage image is freed before the holder that points to it.
      mask->fMask.freeImage();
      sk_free(mask);
    }
  }

  // Composes src over area through the coverage (null: full coverage of area), with alpha,
  // colour filter (null for solid sources, which carry it already) and transfer mode.
  static void Composite(SkCanvas &canvas, SkIRect area, SkMask *coverage, const Source &src,
                        unsigned alpha, const SkColorFilter *filter, SkXfermode::Mode mode) {
    // While a save is suppressed, matrix and clip calls are ignored, so drawing is skipped as
    // well: it would land in the wrong place or outside the intended clip.
    pixman_image_t *dst = (pixman_image_t *)canvas.fDeviceImage;
    if (dst == nullptr || canvas.fSuppressedSaves > 0 || src.fImage == nullptr || alpha == 0)
      return;
    // The area is narrowed to the clip and then to the coverage. The mask and source offsets below
    // are measured from its final corner.
    if (!area.intersect(canvas.fClip.fBounds)) return;
    if (coverage != nullptr && !area.intersect(coverage->fBounds)) return;
    // Holds a private copy of the clip's mask when a drawing brings no coverage. Scaling by alpha
    // writes into the mask, and the clip's own may be shared with saved states.
    SkMask owned = {nullptr, {0, 0, 0, 0}, 0};
    SkMask *m = coverage;
    if (canvas.fClip.fMask != nullptr) {
      if (m != nullptr) {
        // The clip is multiplied into the caller's coverage in place, so that mask is used up by
        // this call.
        SkMaskMultiply(m, canvas.fClip.fMask->fMask);
      } else {
        if (!SkMaskCopyRegion(canvas.fClip.fMask->fMask, area, &owned)) return;
        m = &owned;
      }
    }
    // Alpha is folded into the coverage where there is a mask; otherwise a solid image of that
    // alpha serves as the mask below.
    if (m != nullptr && alpha < 255) SkMaskScale(m, alpha);

    int w = area.width(), h = area.height();
    pixman_image_t *maskImage = nullptr;
    int mx = 0, my = 0;
    if (m != nullptr) {
      maskImage = pixman_image_create_bits(PIXMAN_a8, m->fBounds.width(), m->fBounds.height(),
                                           (uint32_t *)m->fImage, (int)m->fRowBytes);
      // The mask may begin outside the area: with the mask's left edge at 10 and the area's at 14,
      // reading starts in column 4.
      mx = area.fLeft - m->fBounds.fLeft;
      my = area.fTop - m->fBounds.fTop;
    } else if (alpha < 255) {
      maskImage = SolidImage(SkPackARGB32(alpha, 0, 0, 0));
    }
    if ((m != nullptr || alpha < 255) && maskImage == nullptr) {
      owned.freeImage();
      return;
    }

    pixman_image_t *source = src.fImage;
    // A bitmap placed at x = 30 and clipped to start at 35 is read from its column 5. Sources in
    // device coordinates are sampled at the device position itself.
    int sx = src.fDeviceCoords ? area.fLeft : area.fLeft - src.fOffsetX;
    int sy = src.fDeviceCoords ? area.fTop : area.fTop - src.fOffsetY;
    pixman_image_t *filtered = nullptr;
    if (filter != nullptr) {
      // The colour filter works on pixel rows, so the source is first rendered into a buffer of
      // the area's size. That buffer then replaces it, which is why the source offset becomes 0.
      filtered = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
      if (filtered == nullptr) {
        if (maskImage != nullptr) pixman_image_unref(maskImage);
        owned.freeImage();
        return;
      }
      pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, filtered, sx, sy, 0, 0, 0, 0, w, h);
      uint32_t *bits = pixman_image_get_data(filtered);
      // The stride comes in bytes and is turned into 32-bit words for the row arithmetic.
      int stride = pixman_image_get_stride(filtered) / 4;
      for (int y = 0; y < h; y++)
        filter->filterSpan(bits + (size_t)y * stride, w, bits + (size_t)y * stride);
      source = filtered;
      sx = sy = 0;
    }

    pixman_op_t op = PixmanOp(mode);
    // In bounded modes a transparent source leaves the destination alone, so a single masked
    // operation gives the right edges.
    if (maskImage == nullptr || IsBoundedMode(mode)) {
      pixman_image_composite32(op, source, maskImage, dst, sx, sy, mx, my, area.fLeft, area.fTop, w,
                               h);
    } else {
      // result = destination x (1 - coverage) + (source op destination) x coverage
      pixman_image_t *blend = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
      // If the buffer cannot be had, the destination has not been touched yet and stays as it was.
      if (blend != nullptr) {
        // The copy must be taken before the destination is faded. With destination 200, blended
        // result 100 and coverage one half, the fade leaves about 100 and the addition brings
        // about 50, giving 150.
        pixman_image_composite32(PIXMAN_OP_SRC, dst, nullptr, blend, area.fLeft, area.fTop, 0, 0, 0,
                                 0, w, h);
        pixman_image_composite32(op, source, nullptr, blend, sx, sy, 0, 0, 0, 0, w, h);
        pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, maskImage, nullptr, dst, mx, my, 0, 0,
                                 area.fLeft, area.fTop, w, h);
        pixman_image_composite32(PIXMAN_OP_ADD, blend, maskImage, dst, 0, 0, mx, my, area.fLeft,
                                 area.fTop, w, h);
        pixman_image_unref(blend);
      }
    }
    if (filtered != nullptr) pixman_image_unref(filtered);
    if (maskImage != nullptr) pixman_image_unref(maskImage);
    owned.freeImage();
  }

  // Tells the observer that a drawing other than text hides what is under area (device).
  static void NoteCover(SkCanvas &canvas, SkIRect area, SkXfermode::Mode mode, unsigned alpha) {
    const gfx::DrawObserver *observer = gSkDrawObserver;
    // The observer itself is not tested for null here: callers do that before the call.
    if (observer->cover == nullptr || canvas.fDeviceImage == nullptr ||
        canvas.fSuppressedSaves > 0 || !HidesDestination(mode, alpha))
      return;
    if (!area.intersect(canvas.fClip.fBounds)) return;
    observer->cover(observer->context, SkDrawSurfaceOf(canvas.fDevice), area);
  }

  // Tells the observer that the src part of the bitmap is drawn through toDevice (pixels
  // relative to src's corner to device pixels).
  static void NoteCopy(SkCanvas &canvas, const SkBitmap &bitmap, const SkIRect &src,
                       const SkMatrix &toDevice, SkXfermode::Mode mode, unsigned alpha) {
    const gfx::DrawObserver *observer = gSkDrawObserver;
    if (observer->copy == nullptr || canvas.fSuppressedSaves > 0 || ChangesNothing(mode, alpha))
      return;
    SkRect device;
    // The box of the mapped corners is reported, so for a rotated bitmap it is larger than what is
    // drawn.
    toDevice.mapRect(&device, SkRect::MakeWH((SkScalar)src.width(), (SkScalar)src.height()));
    SkIRect area;
    device.roundOut(&area);
    if (!area.intersect(canvas.fClip.fBounds)) return;
    SkMatrix fromSource(toDevice);
    // toDevice expects pixels counted from the corner of src, while the observer gets a matrix for
    // whole-bitmap pixels. With src starting at 40, bitmap column 40 is first moved to 0.
    fromSource.preTranslate((SkScalar)-src.fLeft, (SkScalar)-src.fTop);
    observer->copy(observer->context, SkDrawSurfaceOf(bitmap), src, SkDrawSurfaceOf(canvas.fDevice),
                   fromSource, area, HidesDestination(mode, alpha));
  }

  // Tells the observer of a run of text: the box of its advance from the font's ascent to
  // its descent, at the pen start (local), mapped to the device and clipped.
  static void NoteText(SkCanvas &canvas, const SkTDArray<uint16_t> &units, double startX,
                       SkScalar y, double width, const SkFontMetrics &metrics) {
    const gfx::DrawObserver *observer = gSkDrawObserver;
    // If the character array ran out of memory the text would be incomplete, so it is not
    // reported.
    if (units.isEmpty() || units.failed() || canvas.fSuppressedSaves > 0) return;
    // The ascent is added to the baseline, so it has to be negative for the box to reach above it.
    SkRect box = SkRect::MakeLTRB((SkScalar)startX, y + metrics.fAscent, (SkScalar)(startX + width),
                                  y + metrics.fDescent);
    SkRect device;
    canvas.fMatrix.mapRect(&device, box);
    SkIRect bounds;
    device.roundOut(&bounds);
    if (!bounds.intersect(canvas.fClip.fBounds)) return;
    observer->text(observer->context, SkDrawSurfaceOf(canvas.fDevice), units.begin(),
                   (size_t)units.count(), bounds);
  }

  // The paint's source (shader or solid colour) composed through the coverage.
  static void FillWithPaint(SkCanvas &canvas, const SkIRect &area, SkMask *coverage,
                            const SkPaint &paint) {
    Source src;
    unsigned alpha = 255;
    const SkColorFilter *filter = nullptr;
    if (paint.getShader() != nullptr) {
      // The image is taken over by src and released with it. If it is null, Composite draws
      // nothing.
      src.fImage = (pixman_image_t *)paint.getShader()->createRasterImage(canvas.fMatrix);
      src.fDeviceCoords = true;
      alpha = paint.getAlpha();
      filter = paint.getColorFilter();
    } else {
      SkColor color = paint.getColor();
      // A solid colour is filtered once here and already contains the paint's alpha. Composite
      // therefore gets alpha 255 and no filter, or both would be applied twice.
      if (paint.getColorFilter() != nullptr) color = paint.getColorFilter()->filterColor(color);
      src.fImage = SolidImage(SkPreMultiplyColor(color));
      src.fDeviceCoords = true;
      // An invisible colour can be skipped in bounded modes, but clear or source must go on
      // because they still change the destination.
      if (SkColorGetA(color) == 0 && IsBoundedMode(paint.getXfermodeMode())) return;
    }
    Composite(canvas, area, coverage, src, alpha, filter, paint.getXfermodeMode());
  }

  // The area the coverage of a drawing may need: the clip bounds grown by the mask
  // filter's spread.
  static SkIRect CoverageLimit(const SkCanvas &canvas, const SkPaint *paint) {
    SkIRect limit = canvas.fClip.fBounds;
    if (paint != nullptr && paint->getMaskFilter() != nullptr) {
      // A blur at the clip's edge depends on shape parts beyond it: a clip from 0 to 100 with an
      // extent of 8 is rasterized from -8 to 108.
      int extent = paint->getMaskFilter()->getExtent(canvas.fMatrix);
      limit.outset(extent, extent);
    }
    return limit;
  }

  // Applies the paint's mask filter to the coverage (replacing it) and fills.
  static void FillCoverage(SkCanvas &canvas, SkMask *coverage, const SkPaint &paint) {
    // This function takes over the coverage image and frees it on both ways out, so callers must
    // not free it again.
    if (paint.getMaskFilter() != nullptr) {
      SkMask filtered;
      bool ok = paint.getMaskFilter()->filterMask(&filtered, *coverage, canvas.fMatrix);
      coverage->freeImage();
      if (!ok) return;
      *coverage = filtered;
    }
    FillWithPaint(canvas, coverage->fBounds, coverage, paint);
    coverage->freeImage();
  }

  static bool FillPolygons(SkCanvas &canvas, const SkPolygonSet &polys, SkPath::FillType type,
                           bool aa, const SkPaint &paint, SkMask *out) {
    return SkRasterizePolygons(polys, type, aa, CoverageLimit(canvas, &paint), out);
  }

  // Coverage of the stroke of a path under the canvas matrix.
  static bool StrokeCoverage(SkCanvas &canvas, const SkPath &path, const SkPaint &paint,
                             SkMask *out) {
    SkPolygonSet outline;
    // Width 0 is a hairline. The path is flattened in device pixels, so the matrix moves the line
    // but does not thicken it.
    if (paint.getStrokeWidth() == 0) {
      SkPolygonSet lines;
      if (!SkFlattenPath(path, canvas.fMatrix, kFlattenTolerance, false, &lines)) return false;
      // Without anti-aliasing a hairline covers the pixels it runs through: moved by half a
      // pixel onto the pixel centres (less the rasterizer's own bias, so that its ends
      // follow the half-open rule: the first pixel in, the last out).
      if (!paint.isAntiAlias()) lines.offset(0.5 - kPixelCentreBias, 0.5 - kPixelCentreBias);
      if (!SkHairlinePolygons(lines, paint.getStrokeCap(), &outline)) return false;
    } else {
      // Wider strokes are outlined in local units and mapped afterwards, so that an uneven scale
      // or a skew deforms the pen along with the path.
      double scale = canvas.fMatrix.getMaxScale();
      // Written as a negation so that NaN is refused together with zero; the scale is a divisor
      // below.
      if (!(scale > 0)) return false;
      SkPolygonSet lines;
      SkMatrix identity;
      // At a scale of 4 the tolerance is 0.025 local units, which is again 0.1 pixel after
      // mapping.
      if (!SkFlattenPath(path, identity, kFlattenTolerance / scale, false, &lines)) return false;
      SkStrokeParams params;
      params.fWidth = paint.getStrokeWidth();
      params.fMiterLimit = paint.getStrokeMiter();
      params.fCap = paint.getStrokeCap();
      params.fJoin = paint.getStrokeJoin();
      params.fTolerance = kArcTolerance / scale;
      if (!SkStrokePolygons(lines, params, &outline)) return false;
      outline.mapPoints(canvas.fMatrix);
    }
    // Winding is used whatever the path's fill type, which describes the inside of the path and
    // not its stroke.
    return FillPolygons(canvas, outline, SkPath::kWinding_FillType, paint.isAntiAlias(), paint,
                        out);
  }

  // The larger coverage of two masks, in a mask over both.
  static bool UnionMasks(SkMask *a, SkMask *b, SkMask *out) {
    SkIRect bounds = a->fBounds;
    bounds.join(b->fBounds);
    if (!SkMaskCopyRegion(*a, bounds, out)) return false;
    for (int y = b->fBounds.fTop; y < b->fBounds.fBottom; y++) {
      uint8_t *d = out->getAddr8(b->fBounds.fLeft, y);
      const uint8_t *s = b->getAddr8(b->fBounds.fLeft, y);
      for (int x = 0; x < b->fBounds.width(); x++) {
        // The maximum is taken, not the sum: fill 200 under stroke 100 stays 200, so the seam
        // between them does not grow darker than either.
        if (s[x] > d[x]) d[x] = s[x];
      }
    }
    return true;
  }

  static void DrawPath(SkCanvas &canvas, const SkPath &path, const SkPaint &paint,
                       SkPaint::Style style) {
    if (canvas.fDeviceImage == nullptr || canvas.fClip.fBounds.isEmpty() ||
        path.hasAllocationFailure())
      return;
    // The masks start without an image, and the two flags record which of them was really produced
    // and so needs freeing.
    SkMask fill = {nullptr, {0, 0, 0, 0}, 0}, stroke = {nullptr, {0, 0, 0, 0}, 0};
    bool haveFill = false, haveStroke = false;
    if (style != SkPaint::kStroke_Style) {
      SkPolygonSet polys;
      if (SkFlattenPath(path, canvas.fMatrix, kFlattenTolerance, true, &polys)) {
        haveFill =
            FillPolygons(canvas, polys, path.getFillType(), paint.isAntiAlias(), paint, &fill);
      }
      // A filled shape hides what lies inside its bounds; soft shapes (a mask filter's
      // shadows and glows) hide nothing.
      if (haveFill && gSkDrawObserver != nullptr && paint.getMaskFilter() == nullptr)
        NoteCover(canvas, fill.fBounds, paint.getXfermodeMode(), paint.getAlpha());
    }
    if (style != SkPaint::kFill_Style) haveStroke = StrokeCoverage(canvas, path, paint, &stroke);
    SkMask coverage;
    if (haveFill && haveStroke) {
      // Fill and stroke are joined into one coverage so that a translucent paint is applied once
      // where they overlap.
      bool ok = UnionMasks(&fill, &stroke, &coverage);
      fill.freeImage();
      stroke.freeImage();
      if (!ok) return;
    } else if (haveFill) {
      // The structure is copied and not the image, so ownership moves to coverage, which
      // FillCoverage frees.
      coverage = fill;
    } else if (haveStroke) {
      coverage = stroke;
    } else {
      return;
    }
    FillCoverage(canvas, &coverage, paint);
  }

  // Draws the src part of the bitmap through toLocal (bitmap pixels relative to src's
  // corner to local coordinates).
  static void DrawBitmap(SkCanvas &canvas, const SkBitmap &bitmap, const SkIRect &src,
                         const SkMatrix &toLocal, const SkPaint *paint) {
    if (canvas.fDeviceImage == nullptr || canvas.fClip.fBounds.isEmpty() || !bitmap.readyToDraw())
      return;
    if (src.isEmpty()) return;
    // Without a paint the bitmap is drawn source-over at full alpha, with no filter and hard
    // edges.
    unsigned alpha = paint != nullptr ? paint->getAlpha() : 255;
    bool aa = paint != nullptr && paint->isAntiAlias();
    const SkColorFilter *filter = paint != nullptr ? paint->getColorFilter() : nullptr;
    SkXfermode::Mode mode = paint != nullptr ? paint->getXfermodeMode() : SkXfermode::kSrcOver_Mode;

    Source source;
    // The image refers to the bitmap's own memory without copying it, and the stride skips the
    // columns outside src. This requires src to lie within the bitmap. For opaque bitmaps the x8
    // format ignores the alpha byte.
    source.fImage = pixman_image_create_bits(
        bitmap.isOpaque() ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, src.width(), src.height(),
        bitmap.getAddr32(src.fLeft, src.fTop), (int)bitmap.rowBytes());
    if (source.fImage == nullptr) return;
    SkMatrix toDevice;
    toDevice.setConcat(canvas.fMatrix, toLocal);
    if (gSkDrawObserver != nullptr) NoteCopy(canvas, bitmap, src, toDevice, mode, alpha);
    SkRect unit = SkRect::MakeWH((SkScalar)src.width(), (SkScalar)src.height());

    if ((toDevice.getType() & ~SkMatrix::kTranslate_Mask) == 0 &&
        IsIntegral(toDevice.getTranslateX()) && IsIntegral(toDevice.getTranslateY()) &&
        fabsf(toDevice.getTranslateX()) < 1e9f && fabsf(toDevice.getTranslateY()) < 1e9f) {
      // A shift by whole pixels is a one-to-one copy without transform or mask. The 1e9 limit
      // keeps the conversion to int, and the sum of offset and width, in range.
      int tx = (int)toDevice.getTranslateX(), ty = (int)toDevice.getTranslateY();
      source.fOffsetX = tx;
      source.fOffsetY = ty;
      SkIRect area = SkIRect::MakeXYWH(tx, ty, src.width(), src.height());
      Composite(canvas, area, nullptr, source, alpha, filter, mode);
      return;
    }

    SkMatrix inverse;
    // A matrix that flattens the bitmap to a line has no inverse, and nothing is drawn.
    if (!toDevice.invert(&inverse) || !SetImageTransform(source.fImage, inverse)) return;
    bool filtering = paint != nullptr && paint->isFilterBitmap();
    pixman_image_set_filter(source.fImage,
                            filtering ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    // Edge pixels are repeated outwards, so bilinear sampling at the border mixes with the edge
    // colour and not with transparency.
    pixman_image_set_repeat(source.fImage, PIXMAN_REPEAT_PAD);
    source.fDeviceCoords = true;

    SkRect device;
    toDevice.mapRect(&device, unit);
    // A rectangle that stays one needs no coverage mask if its edges are hard or already lie on
    // whole pixels.
    if (toDevice.rectStaysRect() &&
        (!aa || (IsIntegral(device.fLeft) && IsIntegral(device.fTop) && IsIntegral(device.fRight) &&
                 IsIntegral(device.fBottom)))) {
      SkIRect area;
      device.round(&area);
      Composite(canvas, area, nullptr, source, alpha, filter, mode);
      return;
    }
    SkPolygonSet quad;
    // The corners go round the bitmap in order, because they are joined in sequence into one
    // closed contour.
    SkPoint corners[4] = {{0, 0}, {unit.fRight, 0}, {unit.fRight, unit.fBottom}, {0, unit.fBottom}};
    toDevice.mapPoints(corners, 4);
    quad.beginContour();
    for (int i = 0; i < 4; i++) quad.addPoint(corners[i].fX, corners[i].fY);
    quad.endContour(true);
    SkMask coverage;
    if (!SkRasterizePolygons(quad, SkPath::kWinding_FillType, aa, canvas.fClip.fBounds, &coverage))
      return;
    // The quadrilateral supplies the edges while the transformed image supplies the colours.
    Composite(canvas, coverage.fBounds, &coverage, source, alpha, filter, mode);
    coverage.freeImage();
  }

  static void DrawText(SkCanvas &canvas, const void *text, size_t length, SkScalar x, SkScalar y,
                       const SkPaint &paint);
};

// ---------------------------------------------------------------------------------------
// State

SkCanvas::SkCanvas()
    : fDeviceImage(nullptr),
      fClip{{0, 0, 0, 0}, nullptr},
      fStack(nullptr),
      fStackCapacity(0),
      fSaveCount(1),
      fSuppressedSaves(0) {}

SkCanvas::SkCanvas(const SkBitmap &device) : SkCanvas() {
  // The delegated constructor has already built a valid empty canvas, which the reset and release
  // inside setBitmapDevice depend on.
  setBitmapDevice(device);
}

SkCanvas::~SkCanvas() {
  // Popping the saved states reads the stack and releases their clip masks, so the stack itself is
  // freed last.
  resetState();
  releaseDevice();
  sk_free(fStack);
}

void SkCanvas::releaseDevice() {
  // The pixman image points into the pixels of fDevice and is released before the bitmap that
  // keeps them alive.
  if (fDeviceImage != nullptr) pixman_image_unref((pixman_image_t *)fDeviceImage);
  fDeviceImage = nullptr;
  fDevice.reset();
}

void SkCanvas::resetState() {
  while (fSaveCount > 1) restore();
  fSuppressedSaves = 0;
  // Restoring down to the first state leaves that state's own mask in place, so it is dropped
  // separately.
  SkCanvasPainter::UnrefMask(fClip.fMask);
  fClip.fMask = nullptr;
  fMatrix.reset();
  fClip.fBounds = fDeviceImage != nullptr ? SkIRect::MakeWH(fDevice.width(), fDevice.height())
                                          : SkIRect::MakeEmpty();
}

void SkCanvas::setBitmapDevice(const SkBitmap &device) {
  SkBitmap keep(device);  // device may be our own fDevice
  resetState();
  releaseDevice();
  // A device that is not ready or is too large leaves the canvas without one, and drawing calls
  // then do nothing.
  if (keep.readyToDraw() && keep.width() <= 32767 && keep.height() <= 32767) {
    fDeviceImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, keep.width(), keep.height(),
                                            (uint32_t *)keep.getPixels(), (int)keep.rowBytes());
    // This copy holds a reference to the pixels, or keeps pointing at external ones, for as long
    // as the image is in use.
    if (fDeviceImage != nullptr) fDevice = keep;
  }
  // The first reset ran with the old device; this one sets the clip to the size of the new one.
  resetState();
}

int SkCanvas::save() {
  int before = fSaveCount;
  // The count starts at 1 with an empty stack, so the first save goes to record 0.
  int index = fSaveCount - 1;
  if (fSuppressedSaves == 0 && index >= fStackCapacity) {
    // The capacity grows from 0 to 8, 24 and 56.
    int capacity = fStackCapacity * 2 + 8;
    // The result is kept apart until it is known to be valid: on failure the old records are still
    // there and can be restored.
    SaveRecord *grown = (SaveRecord *)sk_realloc(fStack, sizeof(SaveRecord) * (size_t)capacity);
    if (grown != nullptr) {
      fStack = grown;
      fStackCapacity = capacity;
    }
  }
  if (fSuppressedSaves > 0 || index >= fStackCapacity) {
    // A save that cannot be stored is still counted, as are those nested in it, so restores keep
    // matching. Until it is undone, state changes and drawing are ignored, since there would be no
    // way back from them.
    fSuppressedSaves++;
    fSaveCount++;
    return before;
  }
  fStack[index].fMatrix = fMatrix;
  fStack[index].fClip = fClip;
  // The record now shares the clip mask with the current state.
  SkCanvasPainter::RefMask(fClip.fMask);
  fSaveCount++;
  return before;
}

void SkCanvas::restore() {
  // A restore without a matching save is ignored.
  if (fSaveCount <= 1) return;
  fSaveCount--;
  if (fSuppressedSaves > 0) {
    fSuppressedSaves--;  // nothing changed since that save
    return;
  }
  int index = fSaveCount - 1;
  // The current mask is released first. The record's reference then passes to fClip with the copy,
  // so the count is not raised again.
  SkCanvasPainter::UnrefMask(fClip.fMask);
  fMatrix = fStack[index].fMatrix;
  fClip = fStack[index].fClip;
}

void SkCanvas::restoreToCount(int count) {
  // A count below 1 is raised to 1, the first state. Passing the value returned by save() undoes
  // that save and whatever was nested in it.
  if (count < 1) count = 1;
  while (fSaveCount > count) restore();
}

void SkCanvas::translate(SkScalar dx, SkScalar dy) {
  // The shift applies before the existing matrix: after a scale of 2, a translation by 10 moves
  // drawings by 20 device pixels.
  if (fSuppressedSaves == 0) fMatrix.preTranslate(dx, dy);
}
void SkCanvas::scale(SkScalar sx, SkScalar sy) {
  if (fSuppressedSaves == 0) fMatrix.preScale(sx, sy);
}
void SkCanvas::rotate(SkScalar degrees) {
  if (fSuppressedSaves == 0) fMatrix.preRotate(degrees);
}
void SkCanvas::rotate(SkScalar degrees, SkScalar px, SkScalar py) {
  if (fSuppressedSaves == 0) fMatrix.preRotate(degrees, px, py);
}
void SkCanvas::skew(SkScalar sx, SkScalar sy) {
  if (fSuppressedSaves == 0) fMatrix.preSkew(sx, sy);
}
void SkCanvas::concat(const SkMatrix &matrix) {
  if (fSuppressedSaves == 0) fMatrix.preConcat(matrix);
}
void SkCanvas::setMatrix(const SkMatrix &matrix) {
  // Replaces the matrix, including translations and scales made earlier, whereas concat builds on
  // them.
  if (fSuppressedSaves == 0) fMatrix = matrix;
}
void SkCanvas::resetMatrix() {
  if (fSuppressedSaves == 0) fMatrix.reset();
}

bool SkCanvas::setClipMask(Clip *clip, const SkPath &devicePath, bool doAntiAlias, bool replace) {
  // Replacing starts from the whole device; otherwise the shape is rasterized within the bounds in
  // force, so the clip can only shrink.
  SkIRect limit = replace ? SkIRect::MakeWH(fDevice.width(), fDevice.height()) : clip->fBounds;
  SkPolygonSet polys;
  SkMatrix identity;
  SkMask mask;
  bool covered = SkFlattenPath(devicePath, identity, kFlattenTolerance, true, &polys) &&
                 SkRasterizePolygons(polys, devicePath.getFillType(), doAntiAlias, limit, &mask);
  // The old mask is multiplied in while it is still held; the next statement may free it.
  if (covered && !replace && clip->fMask != nullptr) SkMaskMultiply(&mask, clip->fMask->fMask);
  SkCanvasPainter::UnrefMask(clip->fMask);
  clip->fMask = nullptr;
  if (!covered) {
    // A shape that covers nothing and a failed rasterization both give an empty clip, so later
    // drawings are suppressed and do not escape the intended area.
    clip->fBounds.setEmpty();
    return false;
  }
  ClipMask *holder = (ClipMask *)sk_malloc(sizeof(ClipMask));
  if (holder == nullptr) {
    mask.freeImage();
    clip->fBounds.setEmpty();
    return false;
  }
  holder->fRefCnt = 1;
  // The image now belongs to the holder and is freed by UnrefMask with the last reference.
  holder->fMask = mask;
  clip->fMask = holder;
  clip->fBounds = mask.fBounds;
  return true;
}

bool SkCanvas::clipRect(const SkRect &rect, SkRegion::Op op, bool doAntiAlias) {
  if (fDeviceImage == nullptr) return false;
  // The clip is left alone during a suppressed save, and the answer describes the one in force.
  if (fSuppressedSaves > 0) return !fClip.fBounds.isEmpty();
  bool replace = op == SkRegion::kReplace_Op;
  if (fMatrix.rectStaysRect()) {
    SkRect device;
    fMatrix.mapRect(&device, rect);
    // An input with swapped sides still gives a proper area.
    device.sort();
    bool integral = IsIntegral(device.fLeft) && IsIntegral(device.fTop) &&
                    IsIntegral(device.fRight) && IsIntegral(device.fBottom);
    if (!doAntiAlias || integral) {
      SkIRect r;
      // Without anti-aliasing the edges snap to pixels: 10.4 to 20.6 becomes 10 to 21. Only the
      // bounds change here, and a path mask already present keeps limiting the drawing.
      device.round(&r);
      if (replace) {
        SkCanvasPainter::UnrefMask(fClip.fMask);
        fClip.fMask = nullptr;
        fClip.fBounds = SkIRect::MakeWH(fDevice.width(), fDevice.height());
      }
      // intersect leaves the rectangle unchanged when the two do not meet, so the clip has to be
      // emptied explicitly.
      if (!fClip.fBounds.intersect(r)) fClip.fBounds.setEmpty();
      return !fClip.fBounds.isEmpty();
    }
  }
  SkPath path;
  path.addRect(rect);
  return clipPath(path, op, doAntiAlias);
}

bool SkCanvas::clipPath(const SkPath &path, SkRegion::Op op, bool doAntiAlias) {
  if (fDeviceImage == nullptr) return false;
  if (fSuppressedSaves > 0) return !fClip.fBounds.isEmpty();
  SkPath device(path);
  // The path is mapped here because setClipMask works in device pixels with an identity matrix.
  device.transform(fMatrix);
  return setClipMask(&fClip, device, doAntiAlias, op == SkRegion::kReplace_Op);
}

bool SkCanvas::getClipDeviceBounds(SkIRect *bounds) const {
  *bounds = fClip.fBounds;
  return !fClip.fBounds.isEmpty();
}

bool SkCanvas::getClipBounds(SkRect *bounds) const {
  if (fClip.fBounds.isEmpty()) {
    bounds->setEmpty();
    return false;
  }
  SkMatrix inverse;
  // Without an inverse no local area corresponds to the clip.
  if (!fMatrix.invert(&inverse)) {
    bounds->setEmpty();
    return false;
  }
  SkRect device = SkRect::Make(fClip.fBounds);
  // One pixel is added on each side, so shapes whose soft edges just touch the clip are still
  // counted.
  device.outset(1, 1);
  inverse.mapRect(bounds, device);
  return true;
}

bool SkCanvas::quickReject(const SkRect &rect) const {
  if (fClip.fBounds.isEmpty()) return true;
  SkRect device;
  fMatrix.mapRect(&device, rect);
  SkIRect r;
  device.roundOut(&r);
  // The test errs on the side of drawing: a rectangle within a pixel of the clip is not rejected.
  r.outset(1, 1);
  return !SkIRect::Intersects(r, fClip.fBounds);
}

// ---------------------------------------------------------------------------------------
// Drawing

void SkCanvas::drawPaint(const SkPaint &paint) {
  if (fDeviceImage == nullptr) return;
  if (gSkDrawObserver != nullptr)
    SkCanvasPainter::NoteCover(*this, fClip.fBounds, paint.getXfermodeMode(), paint.getAlpha());
  // No coverage is passed, so the clip bounds are filled and Composite applies the clip's mask if
  // there is one.
  SkCanvasPainter::FillWithPaint(*this, fClip.fBounds, nullptr, paint);
}

void SkCanvas::drawColor(SkColor color, SkXfermode::Mode mode) {
  SkPaint paint;
  paint.setColor(color);
  paint.setXfermodeMode(mode);
  drawPaint(paint);
}

void SkCanvas::drawRect(const SkRect &input, const SkPaint &paint) {
  if (fDeviceImage == nullptr || fClip.fBounds.isEmpty()) return;
  SkRect rect = input;
  rect.sort();
  if (paint.getStyle() == SkPaint::kFill_Style && paint.getMaskFilter() == nullptr &&
      fMatrix.rectStaysRect()) {
    SkRect device;
    fMatrix.mapRect(&device, rect);
    bool integral = IsIntegral(device.fLeft) && IsIntegral(device.fTop) &&
                    IsIntegral(device.fRight) && IsIntegral(device.fBottom);
    // A fill with hard or whole-pixel edges needs no mask, so the path and the rasterizer are
    // bypassed.
    if (!paint.isAntiAlias() || integral) {
      SkIRect area;
      device.round(&area);
      // Rounding can leave nothing: a width from 10.1 to 10.4 becomes 10 to 10.
      if (area.isEmpty()) return;
      if (gSkDrawObserver != nullptr)
        SkCanvasPainter::NoteCover(*this, area, paint.getXfermodeMode(), paint.getAlpha());
      SkCanvasPainter::FillWithPaint(*this, area, nullptr, paint);
      return;
    }
  }
  SkPath path;
  path.addRect(rect);
  drawPath(path, paint);
}

void SkCanvas::drawOval(const SkRect &oval, const SkPaint &paint) {
  SkPath path;
  path.addOval(oval);
  drawPath(path, paint);
}

void SkCanvas::drawCircle(SkScalar cx, SkScalar cy, SkScalar radius, const SkPaint &paint) {
  SkPath path;
  path.addCircle(cx, cy, radius);
  drawPath(path, paint);
}

void SkCanvas::drawRoundRect(const SkRect &rect, SkScalar rx, SkScalar ry, const SkPaint &paint) {
  SkPath path;
  path.addRoundRect(rect, rx, ry);
  drawPath(path, paint);
}

void SkCanvas::drawPath(const SkPath &path, const SkPaint &paint) {
  SkCanvasPainter::DrawPath(*this, path, paint, paint.getStyle());
}

void SkCanvas::drawLine(SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint &paint) {
  SkPoint pts[2] = {{x0, y0}, {x1, y1}};
  // Lines go through drawPoints, so they are stroked even when the paint's style is fill.
  drawPoints(kLines_PointMode, 2, pts, paint);
}

void SkCanvas::drawPoint(SkScalar x, SkScalar y, const SkPaint &paint) {
  SkPoint pt = {x, y};
  drawPoints(kPoints_PointMode, 1, &pt, paint);
}

void SkCanvas::drawPoints(PointMode mode, size_t count, const SkPoint pts[], const SkPaint &paint) {
  if (fDeviceImage == nullptr || fClip.fBounds.isEmpty() || pts == nullptr || count == 0) return;
  if (count > 0x100000) return;
  if (mode == kPoints_PointMode) {
    SkPolygonSet dots;
    SkScalar width = paint.getStrokeWidth();
    if (width == 0) {
      SkPolygonSet centres;
      for (size_t i = 0; i < count; i++) {
        SkPoint p;
        // For width 0 the centres are mapped to the device first, so the size of the dots does not
        // depend on the matrix. Each centre is a contour of a single point.
        fMatrix.mapXY(pts[i].fX, pts[i].fY, &p);
        centres.beginContour();
        centres.addPoint(p.fX, p.fY);
        centres.endContour(false);
      }
      if (!SkHairlinePolygons(centres, paint.getStrokeCap(), &dots)) return;
    } else {
      SkScalar h = width / 2;
      SkPath path;
      for (size_t i = 0; i < count; i++) {
        // A width of 6 at (10, 10) gives a shape from 7 to 13, round or square by the cap. It is
        // flattened through the matrix and so scales with it.
        SkRect r = SkRect::MakeLTRB(pts[i].fX - h, pts[i].fY - h, pts[i].fX + h, pts[i].fY + h);
        if (paint.getStrokeCap() == SkPaint::kRound_Cap) {
          path.addOval(r);
        } else {
          path.addRect(r);
        }
      }
      if (!SkFlattenPath(path, fMatrix, kFlattenTolerance, true, &dots)) return;
    }
    SkMask coverage;
    // The dots share one mask, so a translucent paint is applied once where they overlap.
    if (!SkCanvasPainter::FillPolygons(*this, dots, SkPath::kWinding_FillType, paint.isAntiAlias(),
                                       paint, &coverage))
      return;
    SkCanvasPainter::FillCoverage(*this, &coverage, paint);
    return;
  }
  SkPath path;
  if (mode == kLines_PointMode) {
    // Points are taken in pairs and an odd last one is ignored: 5 points give 2 lines.
    for (size_t i = 0; i + 1 < count; i += 2) {
      path.moveTo(pts[i]);
      path.lineTo(pts[i + 1]);
    }
  } else {
    // The other mode joins the points into one open line.
    path.moveTo(pts[0]);
    for (size_t i = 1; i < count; i++) path.lineTo(pts[i]);
  }
  SkCanvasPainter::DrawPath(*this, path, paint, SkPaint::kStroke_Style);
}

void SkCanvas::drawBitmap(const SkBitmap &bitmap, SkScalar left, SkScalar top,
                          const SkPaint *paint) {
  SkMatrix toLocal;
  toLocal.setTranslate(left, top);
  SkCanvasPainter::DrawBitmap(*this, bitmap, SkIRect::MakeWH(bitmap.width(), bitmap.height()),
                              toLocal, paint);
}

void SkCanvas::drawBitmapRect(const SkBitmap &bitmap, const SkIRect *srcPart, const SkRect &dst,
                              const SkPaint *paint) {
  SkIRect src = srcPart != nullptr ? *srcPart : SkIRect::MakeWH(bitmap.width(), bitmap.height());
  if (src.isEmpty() || dst.isEmpty()) return;
  SkMatrix toLocal;
  // A part 50 pixels wide drawn 100 units wide gets a scale of 2. The destination corner is added
  // after scaling, so it is not scaled itself.
  toLocal.setScale(dst.width() / (SkScalar)src.width(), dst.height() / (SkScalar)src.height());
  toLocal.postTranslate(dst.fLeft, dst.fTop);
  SkIRect inside = src;
  // With src starting at -10 and a scale of 2, the inside starts 10 pixels later and so 20 units
  // further right. The cut also keeps DrawBitmap from addressing pixels outside the bitmap.
  if (!inside.intersect(SkIRect::MakeWH(bitmap.width(), bitmap.height()))) return;
  // A part reaching outside the bitmap draws only its inside, where it would have been.
  toLocal.preTranslate((SkScalar)(inside.fLeft - src.fLeft), (SkScalar)(inside.fTop - src.fTop));
  SkCanvasPainter::DrawBitmap(*this, bitmap, inside, toLocal, paint);
}

void SkCanvas::drawBitmapMatrix(const SkBitmap &bitmap, const SkMatrix &matrix,
                                const SkPaint *paint) {
  SkCanvasPainter::DrawBitmap(*this, bitmap, SkIRect::MakeWH(bitmap.width(), bitmap.height()),
                              matrix, paint);
}

// ---------------------------------------------------------------------------------------
// Text

namespace {
// fX first holds the local distance from the start of the run. The whole-pixel branch overwrites
// it with the device position, while the matrix branch maps the local value.
struct PlacedGlyph {
  SkGlyphID fID;
  double fX, fY;  // pen position (device)
};
}  // namespace

void SkCanvasPainter::DrawText(SkCanvas &canvas, const void *text, size_t length, SkScalar x,
                               SkScalar y, const SkPaint &paint) {
  if (canvas.fDeviceImage == nullptr || canvas.fClip.fBounds.isEmpty() || text == nullptr ||
      length == 0)
    return;
  SkTypeface *typeface = paint.resolveTypeface();
  if (typeface == nullptr) return;
  // The cache is borrowed: each return below this point has to hand it back through AttachCache.
  SkGlyphCache *cache = typeface->findOrCreateCache(paint.getTextSize(), paint.isAntiAlias());
  if (cache == nullptr) return;

  // Pen positions in local units, advances from the cache; the characters for the draw
  // observer, when one listens and the text names characters. Text drawn through a mask
  // filter (the blurred glow or shadow behind a text) shows no readable characters, so
  // it is not reported.
  const gfx::DrawObserver *observer = gSkDrawObserver;
  bool report = observer != nullptr && observer->text != nullptr &&
                paint.getTextEncoding() != SkPaint::kGlyphID_TextEncoding &&
                paint.getAlpha() != 0 && ShowsSource(paint.getXfermodeMode()) &&
                paint.getMaskFilter() == nullptr;
  SkTDArray<uint16_t> units;
  SkTDArray<PlacedGlyph> glyphs;
  const uint8_t *p = (const uint8_t *)text, *end = p + length;
  // The pen adds up in 16.16 fixed point, so fractions are kept from glyph to glyph: two advances
  // of 7.5 give exactly 15.
  SkFixed pen = 0;
  while (p < end) {
    SkUnichar c = SkNextUnichar(&p, end, paint.getTextEncoding());
    if (report) AppendUtf16(&units, c);
    SkGlyphID id = paint.getTextEncoding() == SkPaint::kGlyphID_TextEncoding
                       ? (SkGlyphID)c
                       : cache->unicharToGlyph(c);
    const SkGlyph &g = cache->getGlyphIDMetrics(id);
    // If the list cannot grow, the glyphs collected so far are still drawn.
    if (!glyphs.append(PlacedGlyph{id, SkFixedToScalar(pen), 0})) break;
    pen += g.fAdvanceX;
  }
  double width = SkFixedToScalar(pen);
  double startX = x;
  // With x = 100 and a width of 40, centred text starts at 80 and right-aligned text at 60.
  if (paint.getTextAlign() == SkPaint::kCenter_Align) startX -= width / 2;
  if (paint.getTextAlign() == SkPaint::kRight_Align) startX -= width;
  if (report) NoteText(canvas, units, startX, y, width, cache->getFontMetrics());

  const SkMatrix &m = canvas.fMatrix;
  bool translateOnly = (m.getType() & ~SkMatrix::kTranslate_Mask) == 0;
  SkIRect limit = CoverageLimit(canvas, &paint);
  SkMask coverage = {nullptr, {0, 0, 0, 0}, 0};

  if (translateOnly) {
    // Whole-pixel glyph placement, images from the cache.
    SkIRect bounds = SkIRect::MakeEmpty();
    // The first pass finds the box of the glyphs, so that one mask can be allocated before the
    // second pass fills it.
    for (int i = 0; i < glyphs.count(); i++) {
      PlacedGlyph &pg = glyphs[i];
      pg.fX = floor(startX + pg.fX + m.getTranslateX() + 0.5);
      pg.fY = floor(y + m.getTranslateY() + 0.5);
      const SkGlyph &g = cache->getGlyphIDImage(pg.fID);
      // Glyphs without an image are skipped, as are positions too far out to convert to int. The
      // second pass repeats this test so that both work on the same glyphs.
      if (g.fImage == nullptr || pg.fX < -1e6 || pg.fX > 1e6 || pg.fY < -1e6 || pg.fY > 1e6)
        continue;
      bounds.join(
          SkIRect::MakeXYWH((int)pg.fX + g.fLeft, (int)pg.fY + g.fTop, g.fWidth, g.fHeight));
    }
    if (!bounds.intersect(limit) || !coverage.allocImage(bounds)) {
      SkGlyphCache::AttachCache(cache);
      return;
    }
    for (int i = 0; i < glyphs.count(); i++) {
      const PlacedGlyph &pg = glyphs[i];
      const SkGlyph &g = cache->getGlyphIDImage(pg.fID);
      if (g.fImage == nullptr || pg.fX < -1e6 || pg.fX > 1e6 || pg.fY < -1e6 || pg.fY > 1e6)
        continue;
      SkIRect r = SkIRect::MakeXYWH((int)pg.fX + g.fLeft, (int)pg.fY + g.fTop, g.fWidth, g.fHeight);
      SkIRect part = r;
      if (!part.intersect(bounds)) continue;
      for (int yy = part.fTop; yy < part.fBottom; yy++) {
        // The pointer starts at the visible corner: if the glyph begins at 5 and the part at 8, 3
        // bytes are skipped in each row of fWidth bytes.
        const uint8_t *s = g.fImage + (size_t)(yy - r.fTop) * g.fWidth + (part.fLeft - r.fLeft);
        uint8_t *d = coverage.getAddr8(part.fLeft, yy);
        for (int xx = 0; xx < part.width(); xx++) {
          // Overlapping glyphs add up to full coverage at most: 200 and 100 give 255, where a
          // plain byte would wrap to 44.
          unsigned v = d[xx] + s[xx];
          d[xx] = (uint8_t)(v > 255 ? 255 : v);
        }
      }
    }
  } else {
    // Glyphs rendered through the matrix, each at its mapped pen position.
    SkIRect bounds = SkIRect::MakeEmpty();
    // The images in this list belong to this function until the loop below frees them.
    SkTDArray<SkMask> rendered;
    for (int i = 0; i < glyphs.count(); i++) {
      SkPoint origin;
      m.mapXY((SkScalar)(startX + glyphs[i].fX), y, &origin);
      SkMask piece;
      if (!SkRenderTransformedGlyph(typeface, paint.getTextSize(), paint.isAntiAlias(),
                                    glyphs[i].fID, m, origin.fX, origin.fY, &piece)) {
        continue;
      }
      if (!SkIRect::Intersects(piece.fBounds, limit) || !rendered.append(piece)) {
        // A piece that misses the clip or cannot be stored is freed at once, since the list will
        // not do it.
        piece.freeImage();
        continue;
      }
      bounds.join(piece.fBounds);
    }
    bool ok = bounds.intersect(limit) && coverage.allocImage(bounds);
    // The loop runs even when there is no coverage to fill, because the pieces must be freed
    // either way.
    for (int i = 0; i < rendered.count(); i++) {
      SkMask &piece = rendered[i];
      if (ok) {
        SkIRect part = piece.fBounds;
        if (part.intersect(bounds)) {
          for (int yy = part.fTop; yy < part.fBottom; yy++) {
            const uint8_t *s = piece.getAddr8(part.fLeft, yy);
            uint8_t *d = coverage.getAddr8(part.fLeft, yy);
            for (int xx = 0; xx < part.width(); xx++) {
              unsigned v = d[xx] + s[xx];
              d[xx] = (uint8_t)(v > 255 ? 255 : v);
            }
          }
        }
      }
      piece.freeImage();
    }
    if (!ok) {
      SkGlyphCache::AttachCache(cache);
      return;
    }
  }
  // The glyph pixels have been copied into the coverage, so the cache can go back before the text
  // is composed.
  SkGlyphCache::AttachCache(cache);
  FillCoverage(canvas, &coverage, paint);
}

void SkCanvas::drawText(const void *text, size_t byteLength, SkScalar x, SkScalar y,
                        const SkPaint &paint) {
  SkCanvasPainter::DrawText(*this, text, byteLength, x, y, paint);
}
