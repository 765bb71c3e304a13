// Affine matrices. Rotations by whole multiples of 90 degrees are exact (their sine and
// cosine snap to 0 and 1), so turned rectangles land on whole pixels.
#include <math.h>

#include "gfx/matrix.h"

// Builds, combines and inverts 2 x 3 affine matrices and maps points and rectangles through them:
// x becomes SX * x + KX * y + TX, and y becomes KY * x + SY * y + TY. Most pre and post methods
// make a temporary matrix and end in setConcat(a, b), whose result applies b first and a second. A
// pre change therefore acts before the existing mapping and a post change after it.
enum {
  SX = SkMatrix::kMScaleX,
  KX = SkMatrix::kMSkewX,
  TX = SkMatrix::kMTransX,
  KY = SkMatrix::kMSkewY,
  SY = SkMatrix::kMScaleY,
  TY = SkMatrix::kMTransY
};

void SkMatrix::reset() {
  setAll(1, 0, 0, 0, 1, 0);
}

void SkMatrix::setAll(SkScalar scaleX, SkScalar skewX, SkScalar transX, SkScalar skewY,
                      SkScalar scaleY, SkScalar transY) {
  fMat[SX] = scaleX;
  fMat[KX] = skewX;
  fMat[TX] = transX;
  fMat[KY] = skewY;
  fMat[SY] = scaleY;
  fMat[TY] = transY;
}

SkMatrix::TypeMask SkMatrix::getType() const {
  // The bits are independent: a 90 degree turn has scales of 0 and skews of 1 and -1, so it sets
  // both the scale and the affine bit. The identity sets none.
  unsigned mask = 0;
  if (fMat[TX] != 0 || fMat[TY] != 0) mask |= kTranslate_Mask;
  if (fMat[SX] != 1 || fMat[SY] != 1) mask |= kScale_Mask;
  if (fMat[KX] != 0 || fMat[KY] != 0) mask |= kAffine_Mask;
  return (TypeMask)mask;
}

bool SkMatrix::rectStaysRect() const {
  // Axes stay aligned for a plain scale or for a quarter turn, which swaps them. A zero factor
  // would flatten the rectangle and does not count.
  if (fMat[KX] == 0 && fMat[KY] == 0) return fMat[SX] != 0 && fMat[SY] != 0;
  return fMat[SX] == 0 && fMat[SY] == 0 && fMat[KX] != 0 && fMat[KY] != 0;
}

bool SkMatrix::operator==(const SkMatrix &other) const {
  for (int i = 0; i < 6; i++) {
    if (fMat[i] != other.fMat[i]) return false;
  }
  return true;
}

void SkMatrix::setTranslate(SkScalar dx, SkScalar dy) {
  setAll(1, 0, dx, 0, 1, dy);
}

void SkMatrix::setScale(SkScalar sx, SkScalar sy) {
  setAll(sx, 0, 0, 0, sy, 0);
}

void SkMatrix::setScale(SkScalar sx, SkScalar sy, SkScalar px, SkScalar py) {
  // The translation keeps (px, py) fixed: with sx 2 and px 10 it is -10, and x = 10 maps to 20 -
  // 10 = 10.
  setAll(sx, 0, px - sx * px, 0, sy, py - sy * py);
}

// Sine and cosine of an angle in degrees, exact at multiples of 90.
static void SinCosDegrees(SkScalar degrees, SkScalar *sinValue, SkScalar *cosValue) {
  // fmod keeps the sign, so -90 stays -90 and the next line brings it to 270.
  double d = fmod((double)degrees, 360.0);
  if (d < 0) d += 360.0;
  // The quarter turns are compared exactly because sin and cos of a rounded pi miss 0 by a little,
  // and rectStaysRect tests for exactly 0.
  if (d == 0) {
    *sinValue = 0;
    *cosValue = 1;
    return;
  }
  if (d == 90) {
    *sinValue = 1;
    *cosValue = 0;
    return;
  }
  if (d == 180) {
    *sinValue = 0;
    *cosValue = -1;
    return;
  }
  if (d == 270) {
    *sinValue = -1;
    *cosValue = 0;
    return;
  }
  double r = d * (3.14159265358979323846 / 180.0);
  *sinValue = (SkScalar)sin(r);
  *cosValue = (SkScalar)cos(r);
}

// For 90 degrees about (10, 0), s is 1 and c is 0, so the translation is (10, -10): (10, 0) stays
// put and (11, 0) goes to (10, 1).
void SkMatrix::setSinCos(SkScalar s, SkScalar c, SkScalar px, SkScalar py) {
  // Rotation about (px, py): translate(p) * rotate * translate(-p).
  setAll(c, -s, px - c * px + s * py, s, c, py - s * px - c * py);
}

void SkMatrix::setRotate(SkScalar degrees, SkScalar px, SkScalar py) {
  SkScalar s, c;
  SinCosDegrees(degrees, &s, &c);
  setSinCos(s, c, px, py);
}

void SkMatrix::setRotate(SkScalar degrees) {
  setRotate(degrees, 0, 0);
}

void SkMatrix::setSkew(SkScalar kx, SkScalar ky) {
  setAll(1, kx, 0, ky, 1, 0);
}

void SkMatrix::setConcat(const SkMatrix &a, const SkMatrix &b) {
  // The product is built aside because preConcat and postConcat pass this matrix as an operand;
  // writing straight to fMat would spoil entries still to be read.
  SkScalar m[6];
  m[SX] = a.fMat[SX] * b.fMat[SX] + a.fMat[KX] * b.fMat[KY];
  m[KX] = a.fMat[SX] * b.fMat[KX] + a.fMat[KX] * b.fMat[SY];
  m[TX] = a.fMat[SX] * b.fMat[TX] + a.fMat[KX] * b.fMat[TY] + a.fMat[TX];
  m[KY] = a.fMat[KY] * b.fMat[SX] + a.fMat[SY] * b.fMat[KY];
  m[SY] = a.fMat[KY] * b.fMat[KX] + a.fMat[SY] * b.fMat[SY];
  m[TY] = a.fMat[KY] * b.fMat[TX] + a.fMat[SY] * b.fMat[TY] + a.fMat[TY];
  for (int i = 0; i < 6; i++) fMat[i] = m[i];
}

void SkMatrix::preConcat(const SkMatrix &other) {
  setConcat(*this, other);
}

void SkMatrix::postConcat(const SkMatrix &other) {
  setConcat(other, *this);
}

void SkMatrix::preTranslate(SkScalar dx, SkScalar dy) {
  SkMatrix m;
  m.setTranslate(dx, dy);
  preConcat(m);
}

// With a translation of 10 already set, preScale by 2 sends x = 5 to 5 * 2 + 10 = 20, while
// postScale gives (5 + 10) * 2 = 30.
void SkMatrix::preScale(SkScalar sx, SkScalar sy) {
  SkMatrix m;
  m.setScale(sx, sy);
  preConcat(m);
}

void SkMatrix::preScale(SkScalar sx, SkScalar sy, SkScalar px, SkScalar py) {
  SkMatrix m;
  m.setScale(sx, sy, px, py);
  preConcat(m);
}

void SkMatrix::preRotate(SkScalar degrees) {
  SkMatrix m;
  m.setRotate(degrees);
  preConcat(m);
}

void SkMatrix::preRotate(SkScalar degrees, SkScalar px, SkScalar py) {
  SkMatrix m;
  m.setRotate(degrees, px, py);
  preConcat(m);
}

void SkMatrix::preSkew(SkScalar kx, SkScalar ky) {
  SkMatrix m;
  m.setSkew(kx, ky);
  preConcat(m);
}

void SkMatrix::postTranslate(SkScalar dx, SkScalar dy) {
  // A translation applied last only adds to the existing one, so no concatenation is needed.
  fMat[TX] += dx;
  fMat[TY] += dy;
}

void SkMatrix::postScale(SkScalar sx, SkScalar sy) {
  SkMatrix m;
  m.setScale(sx, sy);
  postConcat(m);
}

void SkMatrix::postScale(SkScalar sx, SkScalar sy, SkScalar px, SkScalar py) {
  SkMatrix m;
  m.setScale(sx, sy, px, py);
  postConcat(m);
}

void SkMatrix::postRotate(SkScalar degrees) {
  SkMatrix m;
  m.setRotate(degrees);
  postConcat(m);
}

void SkMatrix::postRotate(SkScalar degrees, SkScalar px, SkScalar py) {
  SkMatrix m;
  m.setRotate(degrees, px, py);
  postConcat(m);
}

bool SkMatrix::invert(SkMatrix *inverse) const {
  double det = (double)fMat[SX] * fMat[SY] - (double)fMat[KX] * fMat[KY];
  // Refuses singular, nearly singular and NaN matrices and leaves inverse untouched.
  if (!(fabs(det) > 1e-12) || !isfinite(det)) return false;
  double inv = 1.0 / det;
  double sx = fMat[SY] * inv, kx = -fMat[KX] * inv;
  double ky = -fMat[KY] * inv, sy = fMat[SX] * inv;
  // The inverse translation is the old one run through the inverted 2 x 2 part and negated: scale
  // 2 with translation 10 gives scale 0.5 and translation -5.
  double tx = -(sx * fMat[TX] + kx * fMat[TY]);
  double ty = -(ky * fMat[TX] + sy * fMat[TY]);
  // All results sit in locals by now, so inverse may point to this matrix.
  inverse->setAll((SkScalar)sx, (SkScalar)kx, (SkScalar)tx, (SkScalar)ky, (SkScalar)sy,
                  (SkScalar)ty);
  return true;
}

void SkMatrix::mapXY(SkScalar x, SkScalar y, SkPoint *result) const {
  result->fX = fMat[SX] * x + fMat[KX] * y + fMat[TX];
  result->fY = fMat[KY] * x + fMat[SY] * y + fMat[TY];
}

void SkMatrix::mapPoints(SkPoint dst[], const SkPoint src[], int count) const {
  for (int i = 0; i < count; i++) {
    // Both coordinates are read before the write, so dst and src may be the same array.
    SkScalar x = src[i].fX, y = src[i].fY;
    mapXY(x, y, &dst[i]);
  }
}

// Leaves out the translation, since a vector is a difference between two points.
void SkMatrix::mapVector(SkScalar dx, SkScalar dy, SkPoint *result) const {
  result->fX = fMat[SX] * dx + fMat[KX] * dy;
  result->fY = fMat[KY] * dx + fMat[SY] * dy;
}

bool SkMatrix::mapRect(SkRect *dst, const SkRect &src) const {
  // All four corners are needed, as any of them can become an extreme after a turn. A square of
  // side 10 turned by 45 degrees gets bounds about 14.14 wide, and the false result tells the
  // caller that dst is only a bounding box.
  SkPoint corners[4] = {{src.fLeft, src.fTop},
                        {src.fRight, src.fTop},
                        {src.fRight, src.fBottom},
                        {src.fLeft, src.fBottom}};
  mapPoints(corners, 4);
  dst->setBounds(corners, 4);
  return rectStaysRect();
}

SkScalar SkMatrix::getMaxScale() const {
  // Largest singular value of the 2 x 2 part.
  double a = fMat[SX], b = fMat[KX], c = fMat[KY], d = fMat[SY];
  // s1 is the sum of the squared singular values and det their product up to sign, so the larger
  // square solves a quadratic. Scales 3 and 2 give s1 = 13, det = 6, disc = 25 and sqrt((13 + 5) /
  // 2) = 3.
  double s1 = a * a + b * b + c * c + d * d;
  double det = a * d - b * c;
  double disc = s1 * s1 - 4 * det * det;
  // When both singular values are equal, as in a rotation, rounding can push disc just below zero
  // and sqrt would return NaN.
  if (disc < 0) disc = 0;
  return (SkScalar)sqrt((s1 + sqrt(disc)) * 0.5);
}
