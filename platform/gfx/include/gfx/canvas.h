// Canvases of the graphics kit: drawing into a bitmap (the device) through a current matrix
// and a current clip, both saved and restored as a stack.
//
// Coordinates are local units mapped by the matrix to device pixels; pixel (x, y) covers
// the square from (x, y) to (x + 1, y + 1), so its centre is (x + 0.5, y + 0.5). A shape
// covers a pixel without anti-aliasing when it contains the pixel's centre, and partly, by
// the covered fraction, with anti-aliasing. A canvas without a device draws nothing.
#pragma once

#include "gfx/bitmap.h"
#include "gfx/matrix.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/types.h"

// Clip combinations.
class SkRegion {
 public:
  enum Op {
    kIntersect_Op,  // the clip becomes its common part with the shape
    kReplace_Op,    // the clip becomes the shape (within the device)
  };
};

class SkCanvas {
 public:
  enum PointMode {
    kPoints_PointMode,   // each point a dot (a square of the stroke width, or one pixel)
    kLines_PointMode,    // each pair of points a line
    kPolygon_PointMode,  // the points joined as one open polyline
  };

  SkCanvas();
  explicit SkCanvas(const SkBitmap &device);
  ~SkCanvas();
  SkCanvas(const SkCanvas &) = delete;
  SkCanvas &operator=(const SkCanvas &) = delete;

  // Draws into the bitmap from now on (sharing its pixels); matrix and clip are reset, the
  // clip being the whole bitmap. A bitmap without pixels leaves the canvas without device.
  void setBitmapDevice(const SkBitmap &device);
  const SkBitmap &getDevice() const { return fDevice; }

  // Pushes matrix and clip; returns the save count before the push. When the stack cannot
  // grow, the level still counts, but until its restore the canvas neither draws nor
  // changes its matrix or clip (so that the restore finds the state it would have saved).
  int save();
  // Pops them (nothing when only the base level is left).
  void restore();
  int getSaveCount() const { return fSaveCount; }
  void restoreToCount(int count);

  void translate(SkScalar dx, SkScalar dy);
  void scale(SkScalar sx, SkScalar sy);
  void rotate(SkScalar degrees);
  // Rotation about the local point (px, py).
  void rotate(SkScalar degrees, SkScalar px, SkScalar py);
  void skew(SkScalar sx, SkScalar sy);
  void concat(const SkMatrix &matrix);
  void setMatrix(const SkMatrix &matrix);
  void resetMatrix();
  const SkMatrix &getTotalMatrix() const { return fMatrix; }

  // Clip to a rectangle or a path in local coordinates; returns whether the clip is still
  // non-empty. Without anti-aliasing the mapped edges are rounded to whole pixels.
  bool clipRect(const SkRect &rect, SkRegion::Op op = SkRegion::kIntersect_Op,
                bool doAntiAlias = false);
  bool clipPath(const SkPath &path, SkRegion::Op op = SkRegion::kIntersect_Op,
                bool doAntiAlias = false);
  // The clip's bounds in local coordinates (grown by one pixel, as a drawing may touch
  // them); false when the clip is empty.
  bool getClipBounds(SkRect *bounds) const;
  bool getClipDeviceBounds(SkIRect *bounds) const;
  bool isClipEmpty() const { return fClip.fBounds.isEmpty(); }
  // True when a drawing inside rect (local) certainly changes no pixel.
  bool quickReject(const SkRect &rect) const;

  // Fills the clip with the colour.
  void drawColor(SkColor color, SkXfermode::Mode mode = SkXfermode::kSrcOver_Mode);
  void drawARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
    drawColor(SkColorSetARGB(a, r, g, b));
  }
  // Replaces the pixels inside the clip by the colour.
  void clear(SkColor color) { drawColor(color, SkXfermode::kSrc_Mode); }
  // Fills the clip with the paint.
  void drawPaint(const SkPaint &paint);

  void drawPoints(PointMode mode, size_t count, const SkPoint pts[], const SkPaint &paint);
  void drawPoint(SkScalar x, SkScalar y, const SkPaint &paint);
  void drawLine(SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint &paint);
  void drawRect(const SkRect &rect, const SkPaint &paint);
  void drawIRect(const SkIRect &rect, const SkPaint &paint) { drawRect(SkRect::Make(rect), paint); }
  void drawRectCoords(SkScalar l, SkScalar t, SkScalar r, SkScalar b, const SkPaint &paint) {
    drawRect(SkRect::MakeLTRB(l, t, r, b), paint);
  }
  void drawOval(const SkRect &oval, const SkPaint &paint);
  void drawCircle(SkScalar cx, SkScalar cy, SkScalar radius, const SkPaint &paint);
  void drawRoundRect(const SkRect &rect, SkScalar rx, SkScalar ry, const SkPaint &paint);
  void drawPath(const SkPath &path, const SkPaint &paint);

  // Bitmaps: the paint (optional) gives alpha, filtering, colour filter, transfer mode and
  // anti-aliasing of the edges; its colour and shader are not used.
  void drawBitmap(const SkBitmap &bitmap, SkScalar left, SkScalar top,
                  const SkPaint *paint = nullptr);
  // The src part (whole pixels; null = the whole bitmap) stretched over dst (local).
  // Samples never come from outside src: the edge pixels of src continue.
  void drawBitmapRect(const SkBitmap &bitmap, const SkIRect *src, const SkRect &dst,
                      const SkPaint *paint = nullptr);
  // The bitmap drawn through matrix (bitmap pixels to local coordinates).
  void drawBitmapMatrix(const SkBitmap &bitmap, const SkMatrix &matrix,
                        const SkPaint *paint = nullptr);

  // Text in the paint's encoding with its first glyph's origin at x and baseline y (moved
  // left by the width, or half of it, for right and centre alignment).
  void drawText(const void *text, size_t byteLength, SkScalar x, SkScalar y, const SkPaint &paint);

 private:
  struct ClipMask;
  struct Clip {
    SkIRect fBounds;  // device pixels that may be drawn
    ClipMask *fMask;  // coverage over at least fBounds, or null (the bounds alone)
  };
  struct SaveRecord {
    SkMatrix fMatrix;
    Clip fClip;
  };
  friend class SkCanvasPainter;

  void resetState();
  void releaseDevice();
  bool setClipMask(Clip *clip, const SkPath &devicePath, bool doAntiAlias, bool replace);

  SkBitmap fDevice;
  void *fDeviceImage;  // raster image over the device pixels
  SkMatrix fMatrix;
  Clip fClip;
  SaveRecord *fStack;
  int fStackCapacity;
  int fSaveCount;
  int fSuppressedSaves;  // levels above the last recorded one (see save)
};
