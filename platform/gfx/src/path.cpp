// Paths: verbs and points in arrays on the kit heap. Ovals and round-rectangle corners are
// cubic Beziers (quarter arcs with the usual 0.5523 control distance).
#include <string.h>

#include "gfx/path.h"

// Builds outlines as an array of verbs and an array of points, where a move or line takes one
// point, a quad two, a cubic three and a close none. Adding methods go through reserve before
// writing, and a failed reservation sets fFailed, which turns later additions into no-ops until
// reset. Shapes are composed from moveTo, lineTo, cubicTo and close, so they share those rules.
// Iter replays the arrays as self-contained segments, supplying each with its start point.
static const SkScalar kArcKappa = 0.5522847498f;

SkPath::SkPath()
    : fVerbs(nullptr),
      fPoints(nullptr),
      fVerbCount(0),
      fVerbCapacity(0),
      fPointCount(0),
      fPointCapacity(0),
      fLastMoveIndex(-1),
      fFillType(kWinding_FillType),
      fFailed(false) {}

SkPath::SkPath(const SkPath &other) : SkPath() {
  *this = other;
}

SkPath &SkPath::operator=(const SkPath &other) {
  if (this == &other) return *this;
  // reset keeps the arrays, so their capacity is reused; it also clears fFailed, without which
  // reserve would refuse.
  reset();
  fFillType = other.fFillType;
  // A failed source makes a failed copy, left empty because reset has already zeroed the counts.
  if (other.fFailed || !reserve(other.fVerbCount, other.fPointCount)) {
    fFailed = true;
    return *this;
  }
  if (other.fVerbCount > 0) memcpy(fVerbs, other.fVerbs, (size_t)other.fVerbCount);
  if (other.fPointCount > 0) memcpy(fPoints, other.fPoints, sizeof(SkPoint) * other.fPointCount);
  fVerbCount = other.fVerbCount;
  fPointCount = other.fPointCount;
  fLastMoveIndex = other.fLastMoveIndex;
  return *this;
}

SkPath::~SkPath() {
  sk_free(fVerbs);
  sk_free(fPoints);
}

void SkPath::reset() {
  fVerbCount = 0;
  fPointCount = 0;
  fLastMoveIndex = -1;
  fFailed = false;
}

// Makes room for the given number of further verbs and points without changing the counts. Both
// arrays are ready when it returns true, so callers write without checks of their own.
bool SkPath::reserve(int verbs, int points) {
  if (fFailed) return false;
  // Written as a subtraction so that no sum can overflow; the cap is 16777216 entries per array.
  if (verbs > 0x1000000 - fVerbCount || points > 0x1000000 - fPointCount) {
    fFailed = true;
    return false;
  }
  if (fVerbCount + verbs > fVerbCapacity) {
    // Capacity runs 0, 8, 24, 56 for single additions; a larger request gets exactly what it
    // needs.
    int capacity = fVerbCapacity * 2 + 8;
    if (capacity < fVerbCount + verbs) capacity = fVerbCount + verbs;
    uint8_t *grown = (uint8_t *)sk_realloc(fVerbs, (size_t)capacity);
    // On failure the old block still belongs to fVerbs and is freed by the destructor.
    if (grown == nullptr) {
      fFailed = true;
      return false;
    }
    fVerbs = grown;
    fVerbCapacity = capacity;
  }
  if (fPointCount + points > fPointCapacity) {
    int capacity = fPointCapacity * 2 + 8;
    if (capacity < fPointCount + points) capacity = fPointCount + points;
    SkPoint *grown = (SkPoint *)sk_realloc(fPoints, sizeof(SkPoint) * (size_t)capacity);
    if (grown == nullptr) {
      fFailed = true;
      return false;
    }
    fPoints = grown;
    fPointCapacity = capacity;
  }
  return true;
}

SkRect SkPath::getBounds() const {
  SkRect r;
  r.setBounds(fPoints, fPointCount);
  return r;
}

bool SkPath::getLastPt(SkPoint *point) const {
  if (fPointCount == 0) return false;
  if (point != nullptr) *point = fPoints[fPointCount - 1];
  return true;
}

void SkPath::moveTo(SkScalar x, SkScalar y) {
  if (!reserve(1, 1)) return;
  // An index into fPoints, not fVerbs; it survives close so that the next contour can start from
  // the same point.
  fLastMoveIndex = fPointCount;
  fVerbs[fVerbCount++] = kMove_Verb;
  fPoints[fPointCount++].set(x, y);
}

// A drawing verb after a close (or at the very start) begins at the last contour's start.
void SkPath::injectMoveToIfNeeded() {
  if (fVerbCount == 0) {
    moveTo(0, 0);
  } else if (fVerbs[fVerbCount - 1] == kClose_Verb) {
    SkPoint start = fLastMoveIndex >= 0 ? fPoints[fLastMoveIndex] : SkPoint::Make(0, 0);
    moveTo(start.fX, start.fY);
  }
}

void SkPath::lineTo(SkScalar x, SkScalar y) {
  // May itself append a move; if that fails, fFailed makes the reserve below refuse too.
  injectMoveToIfNeeded();
  if (!reserve(1, 1)) return;
  fVerbs[fVerbCount++] = kLine_Verb;
  fPoints[fPointCount++].set(x, y);
}

void SkPath::quadTo(SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2) {
  injectMoveToIfNeeded();
  if (!reserve(1, 2)) return;
  fVerbs[fVerbCount++] = kQuad_Verb;
  fPoints[fPointCount++].set(x1, y1);
  fPoints[fPointCount++].set(x2, y2);
}

void SkPath::cubicTo(SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2, SkScalar x3, SkScalar y3) {
  injectMoveToIfNeeded();
  if (!reserve(1, 3)) return;
  fVerbs[fVerbCount++] = kCubic_Verb;
  fPoints[fPointCount++].set(x1, y1);
  fPoints[fPointCount++].set(x2, y2);
  fPoints[fPointCount++].set(x3, y3);
}

void SkPath::close() {
  if (fVerbCount == 0) return;
  uint8_t last = fVerbs[fVerbCount - 1];
  // A contour of a lone move, or one already closed, gains no close verb.
  if (last == kClose_Verb || last == kMove_Verb) return;
  if (!reserve(1, 0)) return;
  fVerbs[fVerbCount++] = kClose_Verb;
}

void SkPath::addRect(const SkRect &r, Direction dir) {
  moveTo(r.fLeft, r.fTop);
  // Direction matters to winding fills: a counter-clockwise rectangle inside a clockwise one sums
  // to 0 and leaves a hole.
  if (dir == kCW_Direction) {
    lineTo(r.fRight, r.fTop);
    lineTo(r.fRight, r.fBottom);
    lineTo(r.fLeft, r.fBottom);
  } else {
    lineTo(r.fLeft, r.fBottom);
    lineTo(r.fRight, r.fBottom);
    lineTo(r.fRight, r.fTop);
  }
  close();
}

void SkPath::addOval(const SkRect &oval, Direction dir) {
  // Radii of half the size make the corner arcs meet, so addRoundRect leaves out the straight
  // sides.
  addRoundRect(oval, oval.width() / 2, oval.height() / 2, dir);
}

void SkPath::addCircle(SkScalar cx, SkScalar cy, SkScalar radius, Direction dir) {
  if (radius <= 0) return;
  addOval(SkRect::MakeLTRB(cx - radius, cy - radius, cx + radius, cy + radius), dir);
}

void SkPath::addRoundRect(const SkRect &input, SkScalar rx, SkScalar ry, Direction dir) {
  SkRect r = input;
  r.sort();
  if (r.isEmpty()) return;
  SkScalar halfW = r.width() / 2, halfH = r.height() / 2;
  if (rx > halfW) rx = halfW;
  if (ry > halfH) ry = halfH;
  // The negated test also sends NaN radii to the plain rectangle.
  if (!(rx > 0) || !(ry > 0)) {
    addRect(r, dir);
    return;
  }
  // kx and ky are control distances from the arc ends toward the corner: rx 10 gives 5.52, so the
  // control point lies 4.48 from the corner.
  SkScalar kx = rx * kArcKappa, ky = ry * kArcKappa;
  SkScalar l = r.fLeft, t = r.fTop, rt = r.fRight, b = r.fBottom;
  if (dir == kCW_Direction) {
    moveTo(l + rx, t);
    if (rt - rx > l + rx) lineTo(rt - rx, t);
    cubicTo(rt - rx + kx, t, rt, t + ry - ky, rt, t + ry);
    if (b - ry > t + ry) lineTo(rt, b - ry);
    cubicTo(rt, b - ry + ky, rt - rx + kx, b, rt - rx, b);
    if (l + rx < rt - rx) lineTo(l + rx, b);
    cubicTo(l + rx - kx, b, l, b - ry + ky, l, b - ry);
    if (t + ry < b - ry) lineTo(l, t + ry);
    cubicTo(l, t + ry - ky, l + rx - kx, t, l + rx, t);
  } else {
    moveTo(l + rx, t);
    cubicTo(l + rx - kx, t, l, t + ry - ky, l, t + ry);
    if (t + ry < b - ry) lineTo(l, b - ry);
    cubicTo(l, b - ry + ky, l + rx - kx, b, l + rx, b);
    if (l + rx < rt - rx) lineTo(rt - rx, b);
    cubicTo(rt - rx + kx, b, rt, b - ry + ky, rt, b - ry);
    if (b - ry > t + ry) lineTo(rt, t + ry);
    // The top side is left to close, which joins this end to the starting point at l + rx.
    cubicTo(rt, t + ry - ky, rt - rx + kx, t, rt - rx, t);
  }
  close();
}

void SkPath::addPoly(const SkPoint pts[], int count, bool closePath) {
  if (count <= 0) return;
  moveTo(pts[0]);
  for (int i = 1; i < count; i++) lineTo(pts[i]);
  if (closePath) close();
}

void SkPath::offset(SkScalar dx, SkScalar dy) {
  for (int i = 0; i < fPointCount; i++) fPoints[i].offset(dx, dy);
}

void SkPath::transform(const SkMatrix &matrix, SkPath *dst) {
  if (dst != nullptr && dst != this) {
    *dst = *this;
    // The copy is mapped in place; this path stays unchanged.
    dst->transform(matrix, nullptr);
    return;
  }
  matrix.mapPoints(fPoints, fPointCount);
}

SkPath::Iter::Iter(const SkPath &path, bool forceClose)
    : fPath(path),
      fVerb(0),
      fPoint(0),
      fForceClose(forceClose),
      fNeedClose(false),
      fMoveTo({0, 0}),
      fLast({0, 0}) {}

SkPath::Verb SkPath::Iter::next(SkPoint pts[4]) {
  if (fPath.fFailed) return kDone_Verb;
  for (;;) {
    if (fVerb >= fPath.fVerbCount) {
      // With fForceClose an open last contour gets one more close segment; fNeedClose is cleared
      // so that the following call reports done.
      if (fNeedClose && fForceClose) {
        fNeedClose = false;
        pts[0] = fLast;
        pts[1] = fMoveTo;
        fLast = fMoveTo;
        return kClose_Verb;
      }
      return kDone_Verb;
    }
    uint8_t verb = fPath.fVerbs[fVerb];
    // fVerb is not advanced in this branch, so the move itself is returned by the next call.
    if (verb == kMove_Verb && fNeedClose && fForceClose) {
      // Close the open contour before starting the next one.
      fNeedClose = false;
      pts[0] = fLast;
      pts[1] = fMoveTo;
      fLast = fMoveTo;
      return kClose_Verb;
    }
    fVerb++;
    const SkPoint *p = fPath.fPoints + fPoint;
    switch (verb) {
      case kMove_Verb:
        fMoveTo = fLast = p[0];
        fPoint += 1;
        pts[0] = p[0];
        fNeedClose = false;
        return kMove_Verb;
      case kLine_Verb:
        // The start point comes from fLast, as the path stores only the points that follow it.
        pts[0] = fLast;
        pts[1] = p[0];
        fLast = p[0];
        fPoint += 1;
        fNeedClose = true;
        return kLine_Verb;
      case kQuad_Verb:
        pts[0] = fLast;
        pts[1] = p[0];
        pts[2] = p[1];
        fLast = p[1];
        fPoint += 2;
        fNeedClose = true;
        return kQuad_Verb;
      case kCubic_Verb:
        pts[0] = fLast;
        pts[1] = p[0];
        pts[2] = p[1];
        pts[3] = p[2];
        fLast = p[2];
        fPoint += 3;
        fNeedClose = true;
        return kCubic_Verb;
      case kClose_Verb:
        pts[0] = fLast;
        pts[1] = fMoveTo;
        fLast = fMoveTo;
        fNeedClose = false;
        return kClose_Verb;
      default:
        return kDone_Verb;
    }
  }
}
