// Paint effects: colour filters, gradient shaders (pixman gradients) and the blur mask
// filter (three box passes that approach a Gaussian).
#include <math.h>
#include <pixman.h>
#include <string.h>

#include "gfx/effects.h"
#include "raster.h"

// ---------------------------------------------------------------------------------------
// Colour filters

SkColor SkColorFilter::filterColor(SkColor color) const {
  // filterSpan works on premultiplied pixels and gets the same address as source and destination,
  // so each filter must allow filtering in place.
  SkPMColor pm = SkPreMultiplyColor(color);
  filterSpan(&pm, 1, &pm);
  return SkUnPreMultiplyColor(pm);
}

SkColorMatrixFilter::SkColorMatrixFilter(const SkScalar array[20]) {
  memcpy(fMatrix, array, sizeof(fMatrix));
}

SkColorMatrixFilter *SkColorMatrixFilter::Create(const SkScalar array[20]) {
  if (array == nullptr) return nullptr;
  return new SkColorMatrixFilter(array);
}

// The negated test sends NaN to 0 along with negatives, so the cast only sees values in range.
// 254.6 becomes 255 and 254.4 becomes 254.
static unsigned ClampByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return (unsigned)(v + 0.5f);
}

void SkColorMatrixFilter::filterSpan(const SkPMColor src[], int count, SkPMColor dst[]) const {
  const SkScalar *m = fMatrix;
  for (int i = 0; i < count; i++) {
    // The matrix applies to unpremultiplied channels from 0 to 255, and the fifth entry of each
    // row is an offset on that same scale: the row -1, 0, 0, 0, 255 turns red 200 into 55.
    SkColor c = SkUnPreMultiplyColor(src[i]);
    float r = (float)SkColorGetR(c), g = (float)SkColorGetG(c), b = (float)SkColorGetB(c),
          a = (float)SkColorGetA(c);
    unsigned nr = ClampByte(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]);
    unsigned ng = ClampByte(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]);
    unsigned nb = ClampByte(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]);
    unsigned na = ClampByte(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]);
    dst[i] = SkPreMultiplyARGB(na, nr, ng, nb);
  }
}

// ---------------------------------------------------------------------------------------
// Gradients

namespace {

// Keeps its own copy of the stops and the geometry, and builds a new pixman image for each device
// matrix it is asked for.
class GradientShader : public SkShader {
 public:
  enum Kind { kRadial, kLinear };

  static GradientShader *Create(Kind kind, const SkPoint &p0, const SkPoint &p1, SkScalar radius,
                                const SkColor colors[], const SkScalar pos[], int count,
                                TileMode mode) {
    // At least two stops also keeps count - 1 from being zero in the even spacing below.
    if (colors == nullptr || count < 2 || count > 1024) return nullptr;
    GradientShader *shader = new GradientShader();
    if (shader == nullptr) return nullptr;
    shader->fStops =
        (pixman_gradient_stop_t *)sk_malloc(sizeof(pixman_gradient_stop_t) * (size_t)count);
    if (shader->fStops == nullptr) {
      // fStops is still null here, which the destructor's sk_free accepts.
      shader->unref();
      return nullptr;
    }
    double previous = 0;
    for (int i = 0; i < count; i++) {
      // Without positions the stops are spread evenly: five stops land at 0, 0.25, 0.5, 0.75 and
      // 1.
      double at = pos != nullptr ? pos[i] : (double)i / (count - 1);
      // Written as a negated test so that NaN also takes the previous position. The positions 0,
      // 0.6, 0.4, 1.5 become 0, 0.6, 0.6, 1.
      if (!(at >= previous)) at = previous;  // positions never go back
      if (at > 1) at = 1;
      previous = at;
      pixman_gradient_stop_t &stop = shader->fStops[i];
      stop.x = pixman_double_to_fixed(at);
      // Multiplying by 257 repeats the byte in both halves of the 16-bit channel, so 0x80 becomes
      // 0x8080 and 255 becomes exactly 65535.
      stop.color.alpha = (uint16_t)(SkColorGetA(colors[i]) * 257);
      stop.color.red = (uint16_t)(SkColorGetR(colors[i]) * 257);
      stop.color.green = (uint16_t)(SkColorGetG(colors[i]) * 257);
      stop.color.blue = (uint16_t)(SkColorGetB(colors[i]) * 257);
    }
    shader->fCount = count;
    shader->fKind = kind;
    shader->fP0 = p0;
    shader->fP1 = p1;
    shader->fRadius = radius;
    shader->fMode = mode;
    return shader;
  }

  ~GradientShader() override { sk_free(fStops); }

  SkRasterImage *createRasterImage(const SkMatrix &deviceMatrix) const override {
    pixman_image_t *image;
    if (fKind == kRadial) {
      pixman_point_fixed_t c = {pixman_double_to_fixed(fP0.fX), pixman_double_to_fixed(fP0.fY)};
      // Both circles share the centre and the inner radius is 0, so the stops run from the centre
      // out to fRadius.
      image = pixman_image_create_radial_gradient(&c, &c, 0, pixman_double_to_fixed(fRadius),
                                                  fStops, fCount);
    } else {
      pixman_point_fixed_t a = {pixman_double_to_fixed(fP0.fX), pixman_double_to_fixed(fP0.fY)};
      pixman_point_fixed_t b = {pixman_double_to_fixed(fP1.fX), pixman_double_to_fixed(fP1.fY)};
      image = pixman_image_create_linear_gradient(&a, &b, fStops, fCount);
    }
    if (image == nullptr) return nullptr;
    // The image is sampled at device pixels; its transform takes them back to gradient space.
    SkMatrix toDevice;
    // The local matrix applies first, then the device matrix.
    toDevice.setConcat(deviceMatrix, getLocalMatrix());
    SkMatrix inverse;
    // A matrix that flattens the plane has no way back to gradient space; the image must be
    // released here or it would leak.
    if (!toDevice.invert(&inverse)) {
      pixman_image_unref(image);
      return nullptr;
    }
    pixman_f_transform_t ft;
    pixman_f_transform_init_identity(&ft);
    // Only two rows are filled in: the third keeps the 0, 0, 1 of the identity, which is what an
    // affine matrix needs.
    ft.m[0][0] = inverse[SkMatrix::kMScaleX];
    ft.m[0][1] = inverse[SkMatrix::kMSkewX];
    ft.m[0][2] = inverse[SkMatrix::kMTransX];
    ft.m[1][0] = inverse[SkMatrix::kMSkewY];
    ft.m[1][1] = inverse[SkMatrix::kMScaleY];
    ft.m[1][2] = inverse[SkMatrix::kMTransY];
    pixman_transform_t t;
    if (pixman_transform_from_pixman_f_transform(&t, &ft)) pixman_image_set_transform(image, &t);
    // Clamp falls to the last branch, which extends the end colours beyond the gradient.
    pixman_image_set_repeat(image, fMode == kRepeat_TileMode   ? PIXMAN_REPEAT_NORMAL
                                   : fMode == kMirror_TileMode ? PIXMAN_REPEAT_REFLECT
                                                               : PIXMAN_REPEAT_PAD);
    // The handle is the pixman image itself, and the reference made at its creation passes to the
    // caller.
    return (SkRasterImage *)image;
  }

 private:
  GradientShader() = default;
  // Owned: allocated in Create and freed by the destructor.
  pixman_gradient_stop_t *fStops = nullptr;
  int fCount = 0;
  Kind fKind = kRadial;
  SkPoint fP0 = {0, 0}, fP1 = {0, 0};
  SkScalar fRadius = 0;
  TileMode fMode = kClamp_TileMode;
};

}  // namespace

SkShader *SkGradientShader::CreateRadial(const SkPoint &center, SkScalar radius,
                                         const SkColor colors[], const SkScalar pos[], int count,
                                         SkShader::TileMode mode) {
  // Refuses zero, negative and NaN radii alike.
  if (!(radius > 0)) return nullptr;
  return GradientShader::Create(GradientShader::kRadial, center, center, radius, colors, pos, count,
                                mode);
}

SkShader *SkGradientShader::CreateLinear(const SkPoint pts[2], const SkColor colors[],
                                         const SkScalar pos[], int count, SkShader::TileMode mode) {
  // Two equal points give a linear gradient no direction.
  if (pts == nullptr || pts[0] == pts[1]) return nullptr;
  return GradientShader::Create(GradientShader::kLinear, pts[0], pts[1], 0, colors, pos, count,
                                mode);
}

// ---------------------------------------------------------------------------------------
// Blur

namespace {

class BlurMaskFilter : public SkMaskFilter {
 public:
  BlurMaskFilter(SkScalar radius, SkBlurMaskFilter::BlurStyle style, uint32_t flags)
      : fRadius(radius), fStyle(style), fFlags(flags) {}

  int getExtent(const SkMatrix &matrix) const override {
    // Each pass spreads coverage by its own radius, so the sum is the reach of the whole blur.
    // filterMask grows its bounds by the same sum, which keeps the two in agreement.
    int boxes[3];
    return BoxRadii(matrix, boxes);
  }

  bool filterMask(SkMask *dst, const SkMask &src, const SkMatrix &matrix) const override;

 private:
  // Radii of the three box passes for the device sigma; returns their sum.
  int BoxRadii(const SkMatrix &matrix, int radii[3]) const {
    double scale =
        (fFlags & SkBlurMaskFilter::kIgnoreTransform_BlurFlag) ? 1.0 : matrix.getMaxScale();
    // The radius becomes a standard deviation in device pixels: radius 10 at scale 1 gives about
    // 6.27.
    double sigma = fRadius * scale * 0.57735 + 0.5;
    // The cap bounds the work and the mask size: at 200 the radii are 199, 199 and 200, an extent
    // of 598.
    if (sigma > 200) sigma = 200;
    // A box of width w has variance (w * w - 1) / 12; this is the width at which three equal boxes
    // add up to sigma squared. It is seldom a whole odd number, so the passes mix the odd widths
    // wl and wu around it, odd so that each box has a centre pixel.
    double ideal = sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int wl = (int)floor(ideal);
    if (wl % 2 == 0) wl--;
    if (wl < 1) wl = 1;
    int wu = wl + 2;
    // The number of passes that should use the narrower box to bring the total variance closest to
    // sigma squared. For sigma 6.27 the ideal width is 12.59, wl is 11, wu is 13 and m is 1, so
    // the radii are 5, 6 and 6 and the extent is 17.
    double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    int m = (int)floor(mIdeal + 0.5);
    int total = 0;
    for (int i = 0; i < 3; i++) {
      int w = i < m ? wl : wu;
      radii[i] = (w - 1) / 2;
      total += radii[i];
    }
    return total;
  }

  SkScalar fRadius;
  SkBlurMaskFilter::BlurStyle fStyle;
  uint32_t fFlags;
};

// One box pass of radius r along a line of n values with the given stride: out[i] = the
// average of in[i - r .. i + r] (zero outside).
static void BoxLine(const uint8_t *in, uint8_t *out, int n, int stride, int r) {
  // The values must still be copied, because the caller swaps buffers after every pass.
  if (r <= 0) {
    for (int i = 0; i < n; i++) out[i * stride] = in[i * stride];
    return;
  }
  unsigned window = 2 * r + 1;
  // A 24-bit fixed-point reciprocal replaces a division per value. It is rounded down, so even a
  // full window of 255s plus the rounding half stays within 32 bits.
  uint32_t scale = (1u << 24) / window;
  uint32_t sum = 0;
  // Only the first r values are loaded; the main loop adds in[i + r] before each output, which
  // completes the window for i = 0.
  for (int i = 0; i < r && i < n; i++) sum += in[i * stride];
  for (int i = 0; i < n; i++) {
    if (i + r < n) sum += in[(i + r) * stride];
    out[i * stride] = (uint8_t)((sum * scale + (1u << 23)) >> 24);
    // The oldest value is read again after outputs have been written, so in and out must not be
    // the same buffer.
    if (i - r >= 0) sum -= in[(i - r) * stride];
  }
}

bool BlurMaskFilter::filterMask(SkMask *dst, const SkMask &src, const SkMatrix &matrix) const {
  int radii[3];
  int extent = BoxRadii(matrix, radii);
  SkIRect bounds = src.fBounds;
  bounds.outset(extent, extent);
  SkMask a, b;
  // Two buffers of the grown size, because each pass reads one and writes the other.
  if (!a.allocImage(bounds)) return false;
  if (!b.allocImage(bounds)) {
    a.freeImage();
    return false;
  }
  // Only the shape's own rectangle is filled; the passes also read the border around it, so that
  // must come zeroed from allocImage.
  for (int y = src.fBounds.fTop; y < src.fBounds.fBottom; y++) {
    memcpy(a.getAddr8(src.fBounds.fLeft, y), src.getAddr8(src.fBounds.fLeft, y),
           (size_t)src.fBounds.width());
  }
  int w = bounds.width(), h = bounds.height();
  for (int pass = 0; pass < 3; pass++) {
    for (int y = 0; y < h; y++)
      BoxLine(a.fImage + (size_t)y * a.fRowBytes, b.fImage + (size_t)y * b.fRowBytes, w, 1,
              radii[pass]);
    // Swaps the mask descriptors, not the pixels, so a holds the newest result after every pass.
    SkMask t = a;
    a = b;
    b = t;
  }
  // The columns are blurred from the row results. One stride serves both buffers because they were
  // allocated with the same bounds.
  for (int pass = 0; pass < 3; pass++) {
    for (int x = 0; x < w; x++)
      BoxLine(a.fImage + x, b.fImage + x, h, (int)a.fRowBytes, radii[pass]);
    SkMask t = a;
    a = b;
    b = t;
  }
  b.freeImage();
  // a holds the blur; combine with the shape for the style.
  if (fStyle != SkBlurMaskFilter::kNormal_BlurStyle) {
    for (int y = bounds.fTop; y < bounds.fBottom; y++) {
      uint8_t *row = a.getAddr8(bounds.fLeft, y);
      // Outside the source bounds the shape counts as 0 and src is not read there.
      bool inRows = y >= src.fBounds.fTop && y < src.fBounds.fBottom;
      for (int x = bounds.fLeft; x < bounds.fRight; x++, row++) {
        unsigned shape =
            (inRows && x >= src.fBounds.fLeft && x < src.fBounds.fRight) ? *src.getAddr8(x, y) : 0;
        switch (fStyle) {
          // Lays the shape over its blur: shape 128 over blur 100 gives 128 + 50 = 178, and the
          // sum cannot pass 255.
          case SkBlurMaskFilter::kSolid_BlurStyle:
            *row = (uint8_t)(shape + SkMulDiv255Round(*row, 255 - shape));
            break;
          // Keeps the blur only where the shape does not cover: full coverage gives 0.
          case SkBlurMaskFilter::kOuter_BlurStyle:
            *row = (uint8_t)SkMulDiv255Round(*row, 255 - shape);
            break;
          // Keeps the blur only inside the shape: zero coverage gives 0.
          case SkBlurMaskFilter::kInner_BlurStyle:
            *row = (uint8_t)SkMulDiv255Round(*row, shape);
            break;
          default:
            break;
        }
      }
    }
  }
  *dst = a;
  // dst now refers to the blurred image, which was not freed here, so releasing it falls to the
  // caller.
  return true;
}

}  // namespace

SkMaskFilter *SkBlurMaskFilter::Create(SkScalar radius, BlurStyle style, uint32_t flags) {
  // The unsigned cast turns negative styles into large values, so one comparison rejects both
  // ends.
  if (!(radius > 0) || (unsigned)style >= kBlurStyleCount) return nullptr;
  return new BlurMaskFilter(radius, style, flags);
}
