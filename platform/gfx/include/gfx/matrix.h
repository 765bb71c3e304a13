// Affine 2D transform of the graphics kit: a 3 x 3 matrix whose last row is 0 0 1.
//
//   | ScaleX SkewX  TransX |   x' = ScaleX * x + SkewX * y + TransX
//   | SkewY  ScaleY TransY |   y' = SkewY * x + ScaleY * y + TransY
//
// "pre" operations apply the new transform before this one (to the local coordinates),
// "post" operations after it (to the mapped coordinates). Angles are in degrees, positive
// turning from the x axis towards the y axis (clockwise on a screen with y pointing down).
#pragma once

#include "gfx/types.h"

class SkMatrix {
 public:
  enum {
    kMScaleX = 0,
    kMSkewX = 1,
    kMTransX = 2,
    kMSkewY = 3,
    kMScaleY = 4,
    kMTransY = 5,
  };

  enum TypeMask {
    kIdentity_Mask = 0,
    kTranslate_Mask = 0x01,
    kScale_Mask = 0x02,
    kAffine_Mask = 0x04,  // skew or rotation
  };

  SkMatrix() { reset(); }

  TypeMask getType() const;
  bool isIdentity() const { return getType() == kIdentity_Mask; }
  // True when the matrix maps axis-aligned rectangles onto axis-aligned rectangles
  // (scale, translation and rotations by multiples of 90 degrees).
  bool rectStaysRect() const;

  SkScalar get(int index) const { return fMat[index]; }
  SkScalar operator[](int index) const { return fMat[index]; }
  void set(int index, SkScalar value) { fMat[index] = value; }
  SkScalar getScaleX() const { return fMat[kMScaleX]; }
  SkScalar getScaleY() const { return fMat[kMScaleY]; }
  SkScalar getSkewX() const { return fMat[kMSkewX]; }
  SkScalar getSkewY() const { return fMat[kMSkewY]; }
  SkScalar getTranslateX() const { return fMat[kMTransX]; }
  SkScalar getTranslateY() const { return fMat[kMTransY]; }
  bool operator==(const SkMatrix &other) const;
  bool operator!=(const SkMatrix &other) const { return !(*this == other); }

  void reset();
  void setIdentity() { reset(); }
  void setAll(SkScalar scaleX, SkScalar skewX, SkScalar transX, SkScalar skewY, SkScalar scaleY,
              SkScalar transY);
  void setTranslate(SkScalar dx, SkScalar dy);
  void setScale(SkScalar sx, SkScalar sy);
  void setScale(SkScalar sx, SkScalar sy, SkScalar px, SkScalar py);
  void setRotate(SkScalar degrees);
  void setRotate(SkScalar degrees, SkScalar px, SkScalar py);
  void setSinCos(SkScalar sinValue, SkScalar cosValue, SkScalar px, SkScalar py);
  void setSkew(SkScalar kx, SkScalar ky);
  // this = a * b (b applied first).
  void setConcat(const SkMatrix &a, const SkMatrix &b);

  void preTranslate(SkScalar dx, SkScalar dy);
  void preScale(SkScalar sx, SkScalar sy);
  void preScale(SkScalar sx, SkScalar sy, SkScalar px, SkScalar py);
  void preRotate(SkScalar degrees);
  void preRotate(SkScalar degrees, SkScalar px, SkScalar py);
  void preSkew(SkScalar kx, SkScalar ky);
  void preConcat(const SkMatrix &other);
  void postTranslate(SkScalar dx, SkScalar dy);
  void postScale(SkScalar sx, SkScalar sy);
  void postScale(SkScalar sx, SkScalar sy, SkScalar px, SkScalar py);
  void postRotate(SkScalar degrees);
  void postRotate(SkScalar degrees, SkScalar px, SkScalar py);
  void postConcat(const SkMatrix &other);

  // False (and *inverse untouched) when the matrix cannot be inverted.
  bool invert(SkMatrix *inverse) const;

  void mapXY(SkScalar x, SkScalar y, SkPoint *result) const;
  void mapPoints(SkPoint dst[], const SkPoint src[], int count) const;
  void mapPoints(SkPoint pts[], int count) const { mapPoints(pts, pts, count); }
  // Maps a vector (no translation).
  void mapVector(SkScalar dx, SkScalar dy, SkPoint *result) const;
  // dst = the bounding box of the four mapped corners of src; returns rectStaysRect().
  bool mapRect(SkRect *dst, const SkRect &src) const;
  bool mapRect(SkRect *rect) const { return mapRect(rect, *rect); }
  // The largest factor by which the matrix stretches a unit vector.
  SkScalar getMaxScale() const;

 private:
  SkScalar fMat[6];
};
