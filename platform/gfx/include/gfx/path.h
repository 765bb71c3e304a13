// Paths of the graphics kit: contours of lines and Bezier curves, filled by the winding
// or the even-odd rule, stroked by the paint's stroke settings.
//
// Storage grows on the kit heap. When it cannot grow, the path remembers the failure,
// ignores further additions and draws nothing (hasAllocationFailure()).
#pragma once

#include "gfx/matrix.h"
#include "gfx/types.h"

class SkPath {
 public:
  enum FillType {
    kWinding_FillType,  // inside where the winding number is not 0
    kEvenOdd_FillType,  // inside where the winding number is odd
  };
  enum Direction {
    kCW_Direction,  // clockwise on the screen
    kCCW_Direction,
  };
  enum Verb {
    kMove_Verb,   // one point
    kLine_Verb,   // one point
    kQuad_Verb,   // two points
    kCubic_Verb,  // three points
    kClose_Verb,  // no point
    kDone_Verb,   // end of the iteration
  };

  SkPath();
  SkPath(const SkPath &other);
  SkPath &operator=(const SkPath &other);
  ~SkPath();

  FillType getFillType() const { return fFillType; }
  void setFillType(FillType type) { fFillType = type; }

  void reset();
  bool isEmpty() const { return fVerbCount == 0; }
  int countPoints() const { return fPointCount; }
  int countVerbs() const { return fVerbCount; }
  bool hasAllocationFailure() const { return fFailed; }
  // Bounds of every point (control points included); empty for an empty path.
  SkRect getBounds() const;
  bool getLastPt(SkPoint *point) const;

  void moveTo(SkScalar x, SkScalar y);
  void moveTo(const SkPoint &p) { moveTo(p.fX, p.fY); }
  void lineTo(SkScalar x, SkScalar y);
  void lineTo(const SkPoint &p) { lineTo(p.fX, p.fY); }
  void quadTo(SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2);
  void cubicTo(SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2, SkScalar x3, SkScalar y3);
  void close();

  void addRect(const SkRect &rect, Direction dir = kCW_Direction);
  void addOval(const SkRect &oval, Direction dir = kCW_Direction);
  void addCircle(SkScalar cx, SkScalar cy, SkScalar radius, Direction dir = kCW_Direction);
  // Corners are quarter ellipses of radii rx and ry, each limited to half the rectangle.
  void addRoundRect(const SkRect &rect, SkScalar rx, SkScalar ry, Direction dir = kCW_Direction);
  void addPoly(const SkPoint pts[], int count, bool close);

  void offset(SkScalar dx, SkScalar dy);
  // Maps every point; into dst when given, else in place.
  void transform(const SkMatrix &matrix, SkPath *dst = nullptr);

  // Walks the verbs. With forceClose every open contour is reported closed.
  class Iter {
   public:
    Iter(const SkPath &path, bool forceClose);
    // Fills pts with the verb's start point (pts[0]) and its own points, then returns it.
    Verb next(SkPoint pts[4]);

   private:
    const SkPath &fPath;
    int fVerb;
    int fPoint;
    bool fForceClose;
    bool fNeedClose;
    SkPoint fMoveTo;
    SkPoint fLast;
  };

 private:
  bool reserve(int verbs, int points);
  void injectMoveToIfNeeded();

  uint8_t *fVerbs;
  SkPoint *fPoints;
  int fVerbCount;
  int fVerbCapacity;
  int fPointCount;
  int fPointCapacity;
  int fLastMoveIndex;  // point index of the last move, -1 when none
  FillType fFillType;
  bool fFailed;
};
