// Coverage rasterizer of the kit. Polygons (device space) are cut into trapezoids that do
// not overlap: the plane is swept in horizontal bands between the y of every vertex, a
// band holding edges that cross is split at the crossing, and inside each band the edges
// are walked left to right with the fill rule deciding which spans are inside. pixman
// rasterizes each trapezoid into an 8-bit mask (anti-aliased, on its 17 x 15 sample grid)
// or a 1-bit mask (pixel centres) that is widened to 8 bits.
#include <math.h>
#include <pixman.h>
#include <string.h>

#include "raster.h"

// ---------------------------------------------------------------------------------------
// Masks

bool SkMask::allocImage(const SkIRect &bounds) {
  // Any image already held is forgotten, not freed, so callers free it first. On failure fImage
  // stays null.
  fImage = nullptr;
  fBounds = bounds;
  fRowBytes = 0;
  if (bounds.isEmpty()) return false;
  // Rows are padded to a multiple of 4 bytes, which pixman requires of its strides: width 5 takes
  // 8. The 64-bit arithmetic lets the limits be tested before the sizes are narrowed.
  uint64_t rowBytes = ((uint64_t)bounds.width() + 3) & ~(uint64_t)3;
  uint64_t size = rowBytes * (uint64_t)bounds.height();
  if (rowBytes > 0x7FFFFFFF || size > ((uint64_t)1 << 31)) return false;
  // Zeroed memory is relied on: the rasterizer draws on top of it and SkMaskCopyRegion leaves
  // uncovered pixels untouched.
  fImage = (uint8_t *)sk_calloc((size_t)size);
  if (fImage == nullptr) return false;
  fRowBytes = (uint32_t)rowBytes;
  return true;
}

void SkMask::freeImage() {
  sk_free(fImage);
  fImage = nullptr;
}

// Multiplies the coverage of mask by other in place, pixel by pixel in shared coordinates; pixels
// outside other become 0, as if other were zero there. Example: 128 with 128 gives 64.
void SkMaskMultiply(SkMask *mask, const SkMask &other) {
  for (int y = mask->fBounds.fTop; y < mask->fBounds.fBottom; y++) {
    uint8_t *row = mask->getAddr8(mask->fBounds.fLeft, y);
    bool rowInside = y >= other.fBounds.fTop && y < other.fBounds.fBottom;
    for (int x = mask->fBounds.fLeft; x < mask->fBounds.fRight; x++, row++) {
      if (*row == 0) continue;
      if (!rowInside || x < other.fBounds.fLeft || x >= other.fBounds.fRight) {
        *row = 0;
      } else {
        *row = (uint8_t)SkMulDiv255Round(*row, *other.getAddr8(x, y));
      }
    }
  }
}

void SkMaskScale(SkMask *mask, unsigned alpha) {
  if (alpha >= 255) return;
  for (int y = 0; y < mask->fBounds.height(); y++) {
    uint8_t *row = mask->fImage + (size_t)y * mask->fRowBytes;
    for (int x = 0; x < mask->fBounds.width(); x++)
      row[x] = (uint8_t)SkMulDiv255Round(row[x], alpha);
  }
}

// Copies the part of src inside bounds to a new image owned by dst. Without overlap the result is
// an all-zero mask and still true; false means bounds were empty or the image could not be
// allocated.
bool SkMaskCopyRegion(const SkMask &src, const SkIRect &bounds, SkMask *dst) {
  if (!dst->allocImage(bounds)) return false;
  SkIRect common = bounds;
  if (!common.intersect(src.fBounds)) return true;
  for (int y = common.fTop; y < common.fBottom; y++) {
    memcpy(dst->getAddr8(common.fLeft, y), src.getAddr8(common.fLeft, y), (size_t)common.width());
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Polygon sets

void SkPolygonSet::beginContour() {
  fStart = fPoints.count();
}

void SkPolygonSet::addPoint(double x, double y) {
  // Compares only within the current contour, so a new contour may start where the previous one
  // ended.
  if (fPoints.count() > fStart) {
    const SkDPoint &last = fPoints.last();
    if (last.fX == x && last.fY == y) return;  // repeated points add nothing
  }
  fPoints.append(SkDPoint{x, y});
}

void SkPolygonSet::endContour(bool closed) {
  int count = fPoints.count() - fStart;
  if (closed && count >= 2) {
    const SkDPoint &first = fPoints[fStart];
    // Closing is implied by the flag, so a repeated first point is dropped: (0,0), (4,0), (4,4),
    // (0,0) is stored as three points.
    if (first.fX == fPoints.last().fX && first.fY == fPoints.last().fY) {
      fPoints.pop();
      count--;
    }
  }
  if (count > 0) fContours.append(Contour{fStart, count, closed});
  fStart = fPoints.count();
}

const SkDPoint *SkPolygonSet::contour(int i, int *count, bool *closed) const {
  const Contour &c = fContours[i];
  *count = c.fCount;
  if (closed != nullptr) *closed = c.fClosed;
  // Points into fPoints, so adding points may invalidate it.
  return fPoints.begin() + c.fStart;
}

void SkPolygonSet::mapPoints(const SkMatrix &m) {
  // Only the six affine entries are read; perspective is not applied.
  double sx = m[SkMatrix::kMScaleX], kx = m[SkMatrix::kMSkewX], tx = m[SkMatrix::kMTransX];
  double ky = m[SkMatrix::kMSkewY], sy = m[SkMatrix::kMScaleY], ty = m[SkMatrix::kMTransY];
  for (int i = 0; i < fPoints.count(); i++) {
    SkDPoint &p = fPoints[i];
    // Both coordinates are saved because the second formula needs the x from before the first
    // assignment.
    double x = p.fX, y = p.fY;
    p.fX = sx * x + kx * y + tx;
    p.fY = ky * x + sy * y + ty;
  }
}

void SkPolygonSet::offset(double dx, double dy) {
  for (int i = 0; i < fPoints.count(); i++) {
    fPoints[i].fX += dx;
    fPoints[i].fY += dy;
  }
}

bool SkPolygonSet::getBounds(double *left, double *top, double *right, double *bottom) const {
  if (fPoints.count() == 0) return false;
  double l = fPoints[0].fX, t = fPoints[0].fY, r = l, b = t;
  for (int i = 1; i < fPoints.count(); i++) {
    const SkDPoint &p = fPoints[i];
    if (p.fX < l) l = p.fX;
    if (p.fX > r) r = p.fX;
    if (p.fY < t) t = p.fY;
    if (p.fY > b) b = p.fY;
  }
  *left = l, *top = t, *right = r, *bottom = b;
  return true;
}

// ---------------------------------------------------------------------------------------
// Flattening

static int CurveSegments(double deviation, double tolerance) {
  if (!(deviation > 0) || !(tolerance > 0)) return 1;
  // Splitting a curve into n parts divides its distance from the chords by n squared, hence the
  // square root: deviation 4 with tolerance 0.25 gives 4 segments. The negated tests around it
  // turn NaN into a single segment.
  double n = ceil(sqrt(deviation / tolerance));
  if (!(n >= 1)) return 1;
  if (n > 256) return 256;
  return (int)n;
}

static double Length(double x, double y) {
  return sqrt(x * x + y * y);
}

bool SkFlattenPath(const SkPath &path, const SkMatrix &matrix, double tolerance, bool forceClose,
                   SkPolygonSet *out) {
  SkPath::Iter iter(path, forceClose);
  SkPoint pts[4];
  bool open = false;
  for (;;) {
    SkPath::Verb verb = iter.next(pts);
    if (verb == SkPath::kDone_Verb) break;
    // Points are mapped before curves are split, so tolerance is measured in the matrix's target
    // space. A move is mapped separately below.
    if (verb != SkPath::kMove_Verb)
      matrix.mapPoints(pts, verb == SkPath::kCubic_Verb ? 4 : verb == SkPath::kQuad_Verb ? 3 : 2);
    switch (verb) {
      case SkPath::kMove_Verb: {
        if (open) out->endContour(forceClose);
        SkPoint p;
        matrix.mapXY(pts[0].fX, pts[0].fY, &p);
        out->beginContour();
        out->addPoint(p.fX, p.fY);
        open = true;
        break;
      }
      case SkPath::kLine_Verb:
        out->addPoint(pts[1].fX, pts[1].fY);
        break;
      case SkPath::kQuad_Verb: {
        double dx = pts[0].fX - 2.0 * pts[1].fX + pts[2].fX;
        double dy = pts[0].fY - 2.0 * pts[1].fY + pts[2].fY;
        // A quarter of the second difference bounds how far a quadratic strays from its chord; for
        // the cubic below, the factor is three quarters of the larger of its two.
        int n = CurveSegments(0.25 * Length(dx, dy), tolerance);
        // Starts at 1 because the previous segment already added pts[0]; at i = n, u is 0 and the
        // exact end point is produced.
        for (int i = 1; i <= n; i++) {
          double t = (double)i / n, u = 1 - t;
          out->addPoint(u * u * pts[0].fX + 2 * u * t * pts[1].fX + t * t * pts[2].fX,
                        u * u * pts[0].fY + 2 * u * t * pts[1].fY + t * t * pts[2].fY);
        }
        break;
      }
      case SkPath::kCubic_Verb: {
        double d1 = Length(pts[0].fX - 2.0 * pts[1].fX + pts[2].fX,
                           pts[0].fY - 2.0 * pts[1].fY + pts[2].fY);
        double d2 = Length(pts[1].fX - 2.0 * pts[2].fX + pts[3].fX,
                           pts[1].fY - 2.0 * pts[2].fY + pts[3].fY);
        int n = CurveSegments(0.75 * (d1 > d2 ? d1 : d2), tolerance);
        for (int i = 1; i <= n; i++) {
          double t = (double)i / n, u = 1 - t;
          double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          out->addPoint(a * pts[0].fX + b * pts[1].fX + c * pts[2].fX + d * pts[3].fX,
                        a * pts[0].fY + b * pts[1].fY + c * pts[2].fY + d * pts[3].fY);
        }
        break;
      }
      case SkPath::kClose_Verb:
        if (open) out->endContour(true);
        open = false;
        break;
      default:
        break;
    }
  }
  if (open) out->endContour(forceClose);
  return !out->failed();
}

// ---------------------------------------------------------------------------------------
// Clipping of contours to a rectangle (Sutherland-Hodgman; winding numbers inside the
// rectangle are kept, so the fill rules still hold there).

static bool ClipContour(const SkDPoint *in, int count, double l, double t, double r, double b,
                        SkTDArray<SkDPoint> *out, SkTDArray<SkDPoint> *scratch) {
  // Four passes alternate between the arrays and end in out.
  SkTDArray<SkDPoint> *src = out, *dst = scratch;
  // in must not point into out or scratch, which are rewound and overwritten.
  src->rewind();
  for (int i = 0; i < count; i++) {
    if (!src->append(in[i])) return false;
  }
  for (int side = 0; side < 4; side++) {
    dst->rewind();
    int n = src->count();
    for (int i = 0; i < n; i++) {
      // The index wraps, so the contour is clipped as closed whatever its flag says.
      SkDPoint p = (*src)[i], q = (*src)[(i + 1) % n];
      double vp, vq;  // signed distance inside the edge of the rectangle
      switch (side) {
        case 0:
          vp = p.fX - l, vq = q.fX - l;
          break;
        case 1:
          vp = r - p.fX, vq = r - q.fX;
          break;
        case 2:
          vp = p.fY - t, vq = q.fY - t;
          break;
        default:
          vp = b - p.fY, vq = b - q.fY;
          break;
      }
      bool pin = vp >= 0, qin = vq >= 0;
      if (pin && !dst->append(p)) return false;
      if (pin != qin) {
        // vp and vq lie on different sides, so the divisor is not zero. With l = 0, p.fX = -2 and
        // q.fX = 6, f is -2 / -8 = 0.25 and the new point has x 0.
        double f = vp / (vp - vq);
        SkDPoint x = {p.fX + (q.fX - p.fX) * f, p.fY + (q.fY - p.fY) * f};
        if (!dst->append(x)) return false;
      }
    }
    SkTDArray<SkDPoint> *swap = src;
    src = dst;
    dst = swap;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Trapezoid decomposition

namespace {

// A non-horizontal polygon side in 16.16 coordinates, stored top to bottom; fWinding remembers the
// direction in which the contour ran.
struct Edge {
  pixman_point_fixed_t fTop, fBottom;  // fTop.y < fBottom.y
  double fDxDy;
  int fWinding;  // +1 going down, -1 going up
};

struct BandEdge {
  int fEdge;
  double fXTop, fXBottom, fXMid;
};

struct Band {
  pixman_fixed_t fTop, fBottom;
};

class TrapezoidSink {
 public:
  TrapezoidSink(pixman_image_t *image, const SkIRect &bounds) : fImage(image), fBounds(bounds) {}
  // The whole edges are passed, not pieces cut to the band. pixman cuts them at top and bottom, so
  // neighbouring bands share the same lines without rounding new corners.
  void emit(pixman_fixed_t top, pixman_fixed_t bottom, const Edge &left, const Edge &right) {
    pixman_trapezoid_t trap;
    trap.top = top;
    trap.bottom = bottom;
    trap.left.p1 = left.fTop;
    trap.left.p2 = left.fBottom;
    trap.right.p1 = right.fTop;
    trap.right.p2 = right.fBottom;
    pixman_rasterize_trapezoid(fImage, &trap, -fBounds.fLeft, -fBounds.fTop);
  }

 private:
  pixman_image_t *fImage;
  SkIRect fBounds;
};

}  // namespace

static double EdgeX(const Edge &e, pixman_fixed_t y) {
  return e.fTop.x + (double)(y - e.fTop.y) * e.fDxDy;
}

static pixman_fixed_t ToFixed(double v) {
  // Rounds to the nearest 1/65536 and limits the result to 32767 either way, so the cast stays in
  // range: 1.5 becomes 98304.
  double f = floor(v * 65536.0 + 0.5);
  if (f > 0x7FFF0000) f = 0x7FFF0000;
  if (f < -0x7FFF0000) f = -0x7FFF0000;
  return (pixman_fixed_t)f;
}

// Emits the trapezoids of one band whose edges do not cross (or are taken as not
// crossing); edges sorted by their middle x.
static void EmitBand(const Band &band, const BandEdge *edges, int count, const Edge *all,
                     SkPath::FillType fillType, TrapezoidSink *sink) {
  // The winding number starts at 0 left of all edges. For windings +1, +1, -1, -1 the nonzero rule
  // emits one trapezoid from the first edge to the fourth; even-odd emits two, first to second and
  // third to fourth.
  int winding = 0;
  int spanStart = -1;
  for (int i = 0; i < count; i++) {
    const Edge &e = all[edges[i].fEdge];
    int before = winding;
    winding += e.fWinding;
    bool insideBefore = fillType == SkPath::kEvenOdd_FillType ? (before & 1) != 0 : before != 0;
    bool insideAfter = fillType == SkPath::kEvenOdd_FillType ? (winding & 1) != 0 : winding != 0;
    if (!insideBefore && insideAfter) {
      spanStart = i;
    } else if (insideBefore && !insideAfter && spanStart >= 0) {
      sink->emit(band.fTop, band.fBottom, all[edges[spanStart].fEdge], e);
      spanStart = -1;
    }
  }
}

static bool BandEdgeLess(const BandEdge &a, const BandEdge &b) {
  // Edges that meet at the middle height are ordered by their bottom, so a crossing exactly there
  // shows up as a wrong order at the top.
  if (a.fXMid != b.fXMid) return a.fXMid < b.fXMid;
  return a.fXBottom < b.fXBottom;
}

// Processes the band [top, bottom) of the active edges, splitting it where edges cross.
static bool ProcessBand(pixman_fixed_t top, pixman_fixed_t bottom, const int *active,
                        int activeCount, const Edge *edges, SkPath::FillType fillType,
                        SkTDArray<BandEdge> *work, SkTDArray<Band> *stack, TrapezoidSink *sink) {
  stack->rewind();
  if (!stack->append(Band{top, bottom})) return false;
  while (!stack->isEmpty()) {
    Band band = stack->last();
    stack->pop();
    work->rewind();
    BandEdge *be = work->appendN(activeCount);
    if (be == nullptr) return false;
    pixman_fixed_t mid = band.fTop + (band.fBottom - band.fTop) / 2;
    for (int i = 0; i < activeCount; i++) {
      const Edge &e = edges[active[i]];
      be[i].fEdge = active[i];
      be[i].fXTop = EdgeX(e, band.fTop);
      be[i].fXBottom = EdgeX(e, band.fBottom);
      be[i].fXMid = EdgeX(e, mid);
    }
    SkTQSort(be, activeCount, BandEdgeLess);
    // The first neighbouring pair out of order at the top or the bottom crosses inside.
    pixman_fixed_t split = 0;
    bool found = false;
    for (int i = 0; i + 1 < activeCount; i++) {
      double dTop = be[i].fXTop - be[i + 1].fXTop;
      double dBottom = be[i].fXBottom - be[i + 1].fXBottom;
      // Differences up to 2 units (2/65536 of a pixel) count as rounding and cause no split.
      // Example: dTop 100 and dBottom -300 give f = 0.25, so a band from 0 to 65536 is split at
      // 16384.
      if (dTop > 2.0 || dBottom > 2.0) {
        double f = dTop / (dTop - dBottom);
        double y = band.fTop + f * (double)(band.fBottom - band.fTop);
        pixman_fixed_t ys = (pixman_fixed_t)floor(y + 0.5);
        // A split must fall strictly inside the band, which makes both parts shorter and lets the
        // loop end; a crossing rounded onto the border causes no split for this pair.
        if (ys > band.fTop && ys < band.fBottom) {
          split = ys;
          found = true;
          break;
        }
      }
    }
    if (found) {
      // The lower part is pushed first, so the upper is handled next. Both recompute and re-sort
      // their edges, since the order changes at the crossing.
      if (!stack->append(Band{split, band.fBottom}) || !stack->append(Band{band.fTop, split}))
        return false;
      continue;
    }
    EmitBand(band, be, activeCount, edges, fillType, sink);
  }
  return true;
}

static bool EdgeTopLess(const Edge &a, const Edge &b) {
  return a.fTop.y < b.fTop.y;
}
static bool FixedLess(const pixman_fixed_t &a, const pixman_fixed_t &b) {
  return a < b;
}

// bias (in 16.16 units) moves every point right and down.
static bool AddEdges(const SkDPoint *pts, int count, pixman_fixed_t bias, SkTDArray<Edge> *edges) {
  for (int i = 0; i < count; i++) {
    // The last point is joined to the first, so open contours are filled as closed.
    const SkDPoint &p = pts[i], &q = pts[(i + 1) % count];
    pixman_point_fixed_t a = {ToFixed(p.fX) + bias, ToFixed(p.fY) + bias};
    pixman_point_fixed_t b = {ToFixed(q.fX) + bias, ToFixed(q.fY) + bias};
    // Tested after rounding: a side without height bounds no span and would make the slope below
    // divide by zero.
    if (a.y == b.y) continue;
    Edge e;
    if (a.y < b.y) {
      e.fTop = a, e.fBottom = b, e.fWinding = 1;
    } else {
      e.fTop = b, e.fBottom = a, e.fWinding = -1;
    }
    e.fDxDy = (double)(e.fBottom.x - e.fTop.x) / (double)(e.fBottom.y - e.fTop.y);
    if (!edges->append(e)) return false;
  }
  return true;
}

static bool Sweep(SkTDArray<Edge> &edges, SkPath::FillType fillType, TrapezoidSink *sink) {
  int n = edges.count();
  if (n < 2) return true;
  // Sorted by top so that next can admit edges in one forward pass; active stores indices into
  // this order, so it must not change afterwards.
  SkTQSort(edges.begin(), n, EdgeTopLess);
  SkTDArray<pixman_fixed_t> ys;
  pixman_fixed_t *y = ys.appendN(2 * n);
  if (y == nullptr) return false;
  for (int i = 0; i < n; i++) {
    y[2 * i] = edges[i].fTop.y;
    y[2 * i + 1] = edges[i].fBottom.y;
  }
  SkTQSort(y, 2 * n, FixedLess);
  int unique = 0;
  // Unique heights bound bands in which no edge starts or ends. The triangle (0,0), (4,2), (0,6)
  // gives heights 0, 2, 6 and thus two bands.
  for (int i = 0; i < 2 * n; i++) {
    if (unique == 0 || y[unique - 1] != y[i]) y[unique++] = y[i];
  }
  SkTDArray<int> active;
  SkTDArray<BandEdge> work;
  SkTDArray<Band> stack;
  int next = 0;
  for (int k = 0; k + 1 < unique; k++) {
    pixman_fixed_t top = y[k], bottom = y[k + 1];
    int kept = 0;
    for (int i = 0; i < active.count(); i++) {
      // Edges ending at top are dropped by compacting the list in place; kept never passes i.
      if (edges[active[i]].fBottom.y > top) active[kept++] = active[i];
    }
    active.setCount(kept);
    while (next < n && edges[next].fTop.y <= top) {
      if (edges[next].fBottom.y > top && !active.append(next)) return false;
      next++;
    }
    if (active.count() < 2) continue;
    if (!ProcessBand(top, bottom, active.begin(), active.count(), edges.begin(), fillType, &work,
                     &stack, sink)) {
      return false;
    }
  }
  return true;
}

bool SkRasterizePolygons(const SkPolygonSet &polygons, SkPath::FillType fillType, bool antiAlias,
                         const SkIRect &limit, SkMask *mask) {
  // Set before the first return so that a failed call leaves a null image. False also covers an
  // empty result, such as polygons entirely outside limit; on success the caller owns the image.
  mask->fImage = nullptr;
  mask->fBounds.setEmpty();
  if (polygons.failed()) return false;
  double l, t, r, b;
  if (!polygons.getBounds(&l, &t, &r, &b)) return false;
  SkIRect bounds;
  // Limiting to 1e9 keeps the coordinates within what a 32-bit integer rectangle can hold.
  SkRect::MakeLTRB((SkScalar)fmax(l, -1e9), (SkScalar)fmax(t, -1e9), (SkScalar)fmin(r, 1e9),
                   (SkScalar)fmin(b, 1e9))
      .roundOut(&bounds);
  if (!bounds.intersect(limit)) return false;

  // Contours reaching far outside the mask are clipped to it (with a margin), which also
  // keeps every coordinate inside pixman's 16.16 range.
  // Without anti-aliasing a pixel is covered when its centre is inside (see
  // kPixelCentreBias).
  pixman_fixed_t bias = antiAlias ? 0 : (pixman_fixed_t)(kPixelCentreBias * 65536);
  // The two-pixel margin puts the sides that clipping adds outside the mask: bounds from 10 to 50
  // clip at 8 and 52.
  double cl = bounds.fLeft - 2.0, ct = bounds.fTop - 2.0, cr = bounds.fRight + 2.0,
         cb = bounds.fBottom + 2.0;
  SkTDArray<Edge> edges;
  SkTDArray<SkDPoint> clipped, scratch;
  for (int i = 0; i < polygons.contourCount(); i++) {
    int count;
    const SkDPoint *pts = polygons.contour(i, &count, nullptr);
    // Fewer than three points enclose no area.
    if (count < 3) continue;
    bool inside = true;
    for (int k = 0; k < count && inside; k++) {
      inside = pts[k].fX >= cl && pts[k].fX <= cr && pts[k].fY >= ct && pts[k].fY <= cb;
    }
    if (inside) {
      if (!AddEdges(pts, count, bias, &edges)) return false;
      continue;
    }
    if (!ClipContour(pts, count, cl, ct, cr, cb, &clipped, &scratch)) return false;
    if (clipped.count() >= 3 && !AddEdges(clipped.begin(), clipped.count(), bias, &edges))
      return false;
  }
  if (edges.count() < 2) return false;

  if (!mask->allocImage(bounds)) return false;
  bool ok;
  if (antiAlias) {
    // pixman draws straight into the mask's memory; dropping the image later releases only its own
    // header and leaves the pixels.
    pixman_image_t *image = pixman_image_create_bits(
        PIXMAN_a8, bounds.width(), bounds.height(), (uint32_t *)mask->fImage, (int)mask->fRowBytes);
    if (image == nullptr) {
      mask->freeImage();
      return false;
    }
    TrapezoidSink sink(image, bounds);
    ok = Sweep(edges, fillType, &sink);
    pixman_image_unref(image);
  } else {
    // Pixel centres decide: rasterize into one bit per pixel, then widen to bytes.
    pixman_image_t *bits =
        pixman_image_create_bits(PIXMAN_a1, bounds.width(), bounds.height(), nullptr, 0);
    pixman_image_t *image = pixman_image_create_bits(
        PIXMAN_a8, bounds.width(), bounds.height(), (uint32_t *)mask->fImage, (int)mask->fRowBytes);
    ok = bits != nullptr && image != nullptr;
    if (ok) {
      TrapezoidSink sink(bits, bounds);
      ok = Sweep(edges, fillType, &sink);
      if (ok) {
        // The source operator replaces the bytes: a set bit becomes 255, a clear one 0.
        pixman_image_composite32(PIXMAN_OP_SRC, bits, nullptr, image, 0, 0, 0, 0, 0, 0,
                                 bounds.width(), bounds.height());
      }
    }
    if (bits != nullptr) pixman_image_unref(bits);
    if (image != nullptr) pixman_image_unref(image);
  }
  if (!ok) {
    // A sweep stopped partway may have drawn some bands, so the mask is discarded rather than
    // returned incomplete.
    mask->freeImage();
    return false;
  }
  return true;
}
