// Rectangle helpers and colour conversions shared by the whole kit.
#include "gfx/types.h"

// Computes bounds, overlaps and unions of float rectangles, rounds them to integer ones and turns
// premultiplied pixels back into plain colours. intersect and join change the rectangle in place,
// and intersect leaves it untouched when there is no overlap. Both rounding methods pass every
// edge through SaturateToInt, so huge or NaN edges still give defined integers.
void SkRect::setBounds(const SkPoint pts[], int count) {
  if (count <= 0) {
    setEmpty();
    return;
  }
  SkScalar l = pts[0].fX, t = pts[0].fY, r = l, b = t;
  for (int i = 1; i < count; i++) {
    if (pts[i].fX < l) l = pts[i].fX;
    if (pts[i].fX > r) r = pts[i].fX;
    if (pts[i].fY < t) t = pts[i].fY;
    if (pts[i].fY > b) b = pts[i].fY;
  }
  set(l, t, r, b);
}

bool SkRect::intersect(const SkRect &r) {
  if (!Intersects(*this, r)) return false;
  if (fLeft < r.fLeft) fLeft = r.fLeft;
  if (fTop < r.fTop) fTop = r.fTop;
  if (fRight > r.fRight) fRight = r.fRight;
  if (fBottom > r.fBottom) fBottom = r.fBottom;
  return true;
}

void SkRect::join(const SkRect &r) {
  // An empty rectangle must not stretch the union towards its position.
  if (r.isEmpty()) return;
  if (isEmpty()) {
    *this = r;
    return;
  }
  if (r.fLeft < fLeft) fLeft = r.fLeft;
  if (r.fTop < fTop) fTop = r.fTop;
  if (r.fRight > fRight) fRight = r.fRight;
  if (r.fBottom > fBottom) fBottom = r.fBottom;
}

void SkRect::sort() {
  if (fLeft > fRight) {
    SkScalar t = fLeft;
    fLeft = fRight;
    fRight = t;
  }
  if (fTop > fBottom) {
    SkScalar t = fTop;
    fTop = fBottom;
    fBottom = t;
  }
}

// Float to int without undefined behaviour for values outside the int range.
static int32_t SaturateToInt(double value) {
  if (!(value > -2147483000.0)) return -2147483000;  // also catches NaN
  if (value > 2147483000.0) return 2147483000;
  return (int32_t)value;
}

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
void SkRect::round(SkIRect *dst) const {
  dst->set(SaturateToInt(floor((double)fLeft + 0.5)), SaturateToInt(floor((double)fTop + 0.5)),
           SaturateToInt(floor((double)fRight + 0.5)), SaturateToInt(floor((double)fBottom + 0.5)));
}

void SkRect::roundOut(SkIRect *dst) const {
  dst->set(SaturateToInt(floor(fLeft)), SaturateToInt(floor(fTop)), SaturateToInt(ceil(fRight)),
           SaturateToInt(ceil(fBottom)));
}

SkColor SkUnPreMultiplyColor(SkPMColor c) {
  unsigned a = SkGetPackedA32(c);
  // Zero alpha holds no colour to recover and would divide by zero below.
  if (a == 0) return 0;
  if (a == 255) return c;
  // Adding a / 2 rounds to nearest: red 64 at alpha 128 gives 16384 / 128 = 128.
  unsigned r = (SkGetPackedR32(c) * 255 + a / 2) / a;
  unsigned g = (SkGetPackedG32(c) * 255 + a / 2) / a;
  unsigned b = (SkGetPackedB32(c) * 255 + a / 2) / a;
  // A channel larger than its alpha would come out above 255, hence the clamp.
  return SkColorSetARGB(a, r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
}
