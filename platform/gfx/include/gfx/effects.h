// Paint effects of the graphics kit: shaders (gradients), mask filters (blur), colour
// filters (the 4 x 5 colour matrix) and the transfer modes of compositing.
//
// Factories return a new object with one reference (or null when the heap is exhausted or
// the arguments describe nothing). A paint takes its own reference when it is given an
// effect, so the creator drops its reference with unref() after handing it over.
#pragma once

#include "gfx/matrix.h"
#include "gfx/types.h"

// An 8-bit coverage mask: one byte per pixel over fBounds (device pixels), rows of
// fRowBytes bytes, 0 outside the shape and 255 fully inside.
struct SkMask {
  uint8_t *fImage;
  SkIRect fBounds;
  uint32_t fRowBytes;

  uint8_t *getAddr8(int x, int y) const {
    return fImage + (size_t)(y - fBounds.fTop) * fRowBytes + (x - fBounds.fLeft);
  }
  // Allocates a zero-filled image for bounds; false when the heap is exhausted.
  bool allocImage(const SkIRect &bounds);
  void freeImage();
};

// Raster source of a shader, private to the kit's compositor.
struct SkRasterImage;

// Transfer modes: how a drawn colour (source) combines with the pixels below (destination).
class SkXfermode {
 public:
  enum Mode {
    kClear_Mode,
    kSrc_Mode,
    kDst_Mode,
    kSrcOver_Mode,  // the default
    kDstOver_Mode,
    kSrcIn_Mode,
    kDstIn_Mode,
    kSrcOut_Mode,
    kDstOut_Mode,
    kSrcATop_Mode,
    kDstATop_Mode,
    kXor_Mode,
    kPlus_Mode,
    kModeCount,
  };
};

class SkShader : public SkRefCnt {
 public:
  enum TileMode {
    kClamp_TileMode,   // the edge colours continue outside
    kRepeat_TileMode,  // the pattern repeats
    kMirror_TileMode,  // the pattern repeats mirrored
  };

  SkShader() {}
  // Transform from the shader's own coordinates to the local coordinates of the drawing.
  void setLocalMatrix(const SkMatrix &matrix) { fLocalMatrix = matrix; }
  const SkMatrix &getLocalMatrix() const { return fLocalMatrix; }

  // Kit-internal: the raster source for drawing under the device matrix (null on failure).
  // The compositor releases it.
  virtual SkRasterImage *createRasterImage(const SkMatrix &deviceMatrix) const = 0;

 private:
  SkMatrix fLocalMatrix;
};

class SkGradientShader {
 public:
  // Colours from center (first colour) to the circle of the radius (last colour). pos
  // gives each colour's place from 0 to 1 (null: evenly spaced). Null for a radius that is
  // not positive or fewer than two colours.
  static SkShader *CreateRadial(const SkPoint &center, SkScalar radius, const SkColor colors[],
                                const SkScalar pos[], int count, SkShader::TileMode mode);
  // Colours along the line from pts[0] to pts[1]; null for equal points or fewer than two
  // colours.
  static SkShader *CreateLinear(const SkPoint pts[2], const SkColor colors[], const SkScalar pos[],
                                int count, SkShader::TileMode mode);
};

class SkMaskFilter : public SkRefCnt {
 public:
  // Kit-internal: how far (device pixels) the filter spreads a mask under the matrix.
  virtual int getExtent(const SkMatrix &matrix) const = 0;
  // Kit-internal: dst (allocated by the call) = the filtered src; false on failure.
  virtual bool filterMask(SkMask *dst, const SkMask &src, const SkMatrix &matrix) const = 0;
};

class SkBlurMaskFilter {
 public:
  enum BlurStyle {
    kNormal_BlurStyle = 0,  // blurred inside and outside
    kSolid_BlurStyle = 1,   // solid inside, blurred outside
    kOuter_BlurStyle = 2,   // nothing inside, blurred outside
    kInner_BlurStyle = 3,   // blurred inside, nothing outside
    kBlurStyleCount
  };
  enum BlurFlags {
    kNone_BlurFlag = 0,
    kIgnoreTransform_BlurFlag = 1,  // the radius is in device pixels whatever the matrix
  };
  // A blur of the shape's coverage: a Gaussian of sigma = radius x 0.57735 + 0.5 (in local
  // units), made of three box passes. Null for a radius that is not positive or an unknown
  // style.
  static SkMaskFilter *Create(SkScalar radius, BlurStyle style, uint32_t flags = kNone_BlurFlag);
};

class SkColorFilter : public SkRefCnt {
 public:
  // Filters premultiplied pixels (dst may be src).
  virtual void filterSpan(const SkPMColor src[], int count, SkPMColor dst[]) const = 0;
  // The filtered straight colour.
  SkColor filterColor(SkColor color) const;
};

// Colour filter by a 4 x 5 matrix over straight colour components 0-255, row by row:
//   R' = m[0] R + m[1] G + m[2] B + m[3] A + m[4]
//   G' = m[5] R + ...              + m[9]
//   B' = m[10] R + ...             + m[14]
//   A' = m[15] R + ...             + m[19]
// each result clamped to 0-255.
class SkColorMatrixFilter : public SkColorFilter {
 public:
  explicit SkColorMatrixFilter(const SkScalar array[20]);
  static SkColorMatrixFilter *Create(const SkScalar array[20]);
  void filterSpan(const SkPMColor src[], int count, SkPMColor dst[]) const override;

 private:
  SkScalar fMatrix[20];
};
