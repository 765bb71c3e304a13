// Strokes: each segment becomes a rectangle, each joint a bevel, miter or round piece and
// each open end a cap, all wound the same way; filled by the winding rule, the pieces
// give the union of the stroke without seams or double coverage.
#include <math.h>

#include "raster.h"

static double SignedArea(const SkDPoint *pts, int n) {
  double area = 0;
  for (int i = 0; i < n; i++) {
    const SkDPoint &p = pts[i], &q = pts[(i + 1) % n];
    area += p.fX * q.fY - q.fX * p.fY;
  }
  return area;
}

// Adds a closed polygon with positive winding.
static void AddPositive(SkPolygonSet *out, const SkDPoint *pts, int n) {
  double area = SignedArea(pts, n);
  if (area == 0) return;
  out->beginContour();
  if (area > 0) {
    for (int i = 0; i < n; i++) out->addPoint(pts[i].fX, pts[i].fY);
  } else {
    for (int i = n - 1; i >= 0; i--) out->addPoint(pts[i].fX, pts[i].fY);
  }
  out->endContour(true);
}

// Number of steps of an arc of the angle and radius that keeps within tolerance.
static int ArcSteps(double angle, double radius, double tolerance) {
  if (radius <= tolerance) return 4;
  double step = 2.0 * acos(1.0 - tolerance / radius);
  if (!(step > 0.01)) step = 0.01;
  int n = (int)ceil(fabs(angle) / step);
  if (n < 1) n = 1;
  if (n > 512) n = 512;
  return n;
}

static void AddCircle(SkPolygonSet *out, SkDPoint c, double r, double tolerance) {
  int n = ArcSteps(2 * M_PI, r, tolerance);
  if (n < 8) n = 8;
  out->beginContour();
  for (int i = 0; i < n; i++) {
    double a = 2 * M_PI * i / n;
    out->addPoint(c.fX + r * cos(a), c.fY + r * sin(a));
  }
  out->endContour(true);
}

static void AddSquare(SkPolygonSet *out, SkDPoint c, double hw) {
  SkDPoint q[4] = {{c.fX - hw, c.fY - hw},
                   {c.fX + hw, c.fY - hw},
                   {c.fX + hw, c.fY + hw},
                   {c.fX - hw, c.fY + hw}};
  AddPositive(out, q, 4);
}

static void AddSegment(SkPolygonSet *out, SkDPoint p, SkDPoint q, double hw, double extendStart,
                       double extendEnd) {
  double dx = q.fX - p.fX, dy = q.fY - p.fY;
  double len = sqrt(dx * dx + dy * dy);
  if (len == 0) return;
  dx /= len, dy /= len;
  double nx = -dy * hw, ny = dx * hw;
  SkDPoint a = {p.fX - dx * extendStart, p.fY - dy * extendStart};
  SkDPoint b = {q.fX + dx * extendEnd, q.fY + dy * extendEnd};
  SkDPoint quad[4] = {{a.fX + nx, a.fY + ny},
                      {b.fX + nx, b.fY + ny},
                      {b.fX - nx, b.fY - ny},
                      {a.fX - nx, a.fY - ny}};
  AddPositive(out, quad, 4);
}

// The join piece at v between the segment arriving along d0 and leaving along d1.
static void AddJoin(SkPolygonSet *out, SkDPoint v, double d0x, double d0y, double d1x, double d1y,
                    const SkStrokeParams &params) {
  double hw = params.fWidth / 2;
  double cross = d0x * d1y - d0y * d1x;
  double dot = d0x * d1x + d0y * d1y;
  if (fabs(cross) < 1e-9 && dot > 0) return;  // straight on: the rectangles meet
  double s = cross >= 0 ? 1.0 : -1.0;
  // Outer offsets: the side away from the turn.
  SkDPoint a = {v.fX + s * d0y * hw, v.fY - s * d0x * hw};
  SkDPoint b = {v.fX + s * d1y * hw, v.fY - s * d1x * hw};
  switch (params.fJoin) {
    case SkPaint::kMiter_Join: {
      double cosHalf = sqrt((1 + dot) / 2);  // cos of half the turning angle
      if (cosHalf > 1e-6 && 1.0 / cosHalf <= params.fMiterLimit) {
        double mx = (a.fX - v.fX) + (b.fX - v.fX), my = (a.fY - v.fY) + (b.fY - v.fY);
        double ml = sqrt(mx * mx + my * my);
        if (ml > 0) {
          double dist = hw / cosHalf;
          SkDPoint tip = {v.fX + mx / ml * dist, v.fY + my / ml * dist};
          SkDPoint piece[4] = {v, a, tip, b};
          AddPositive(out, piece, 4);
          return;
        }
      }
      SkDPoint bevel[3] = {v, a, b};
      AddPositive(out, bevel, 3);
      return;
    }
    case SkPaint::kRound_Join: {
      double a0 = atan2(a.fY - v.fY, a.fX - v.fX);
      double a1 = atan2(b.fY - v.fY, b.fX - v.fX);
      double sweep = a1 - a0;
      // The arc runs on the outer side, turning the same way as the path.
      while (s > 0 && sweep < 0) sweep += 2 * M_PI;
      while (s < 0 && sweep > 0) sweep -= 2 * M_PI;
      int n = ArcSteps(sweep, hw, params.fTolerance);
      out->beginContour();
      out->addPoint(v.fX, v.fY);
      for (int i = 0; i <= n; i++) {
        double t = a0 + sweep * i / n;
        out->addPoint(v.fX + hw * cos(t), v.fY + hw * sin(t));
      }
      out->endContour(true);
      // Wind it positively like the rest.
      int count;
      const SkDPoint *pts = out->contour(out->contourCount() - 1, &count, nullptr);
      if (SignedArea(pts, count) < 0) {
        SkDPoint *p = (SkDPoint *)pts;
        for (int i = 0, j = count - 1; i < j; i++, j--) {
          SkDPoint t = p[i];
          p[i] = p[j];
          p[j] = t;
        }
      }
      return;
    }
    case SkPaint::kBevel_Join:
    default: {
      SkDPoint bevel[3] = {v, a, b};
      AddPositive(out, bevel, 3);
      return;
    }
  }
}

static void Direction(SkDPoint p, SkDPoint q, double *dx, double *dy) {
  double x = q.fX - p.fX, y = q.fY - p.fY;
  double len = sqrt(x * x + y * y);
  *dx = len > 0 ? x / len : 0;
  *dy = len > 0 ? y / len : 0;
}

bool SkStrokePolygons(const SkPolygonSet &lines, const SkStrokeParams &params, SkPolygonSet *out) {
  double hw = params.fWidth / 2;
  if (!(hw > 0)) return true;
  for (int c = 0; c < lines.contourCount(); c++) {
    int n;
    bool closed;
    const SkDPoint *p = lines.contour(c, &n, &closed);
    if (closed && n == 2) closed = false;  // a closed two-point contour is a line there and back
    if (n == 1) {
      if (params.fCap == SkPaint::kRound_Cap) AddCircle(out, p[0], hw, params.fTolerance);
      if (params.fCap == SkPaint::kSquare_Cap) AddSquare(out, p[0], hw);
      continue;
    }
    int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; i++) {
      SkDPoint a = p[i], b = p[(i + 1) % n];
      double startExtend = 0, endExtend = 0;
      if (!closed && params.fCap == SkPaint::kSquare_Cap) {
        if (i == 0) startExtend = hw;
        if (i == segments - 1) endExtend = hw;
      }
      AddSegment(out, a, b, hw, startExtend, endExtend);
    }
    int firstJoin = closed ? 0 : 1, lastJoin = closed ? n - 1 : n - 2;
    for (int i = firstJoin; i <= lastJoin; i++) {
      SkDPoint prev = p[(i + n - 1) % n], v = p[i], next = p[(i + 1) % n];
      double d0x, d0y, d1x, d1y;
      Direction(prev, v, &d0x, &d0y);
      Direction(v, next, &d1x, &d1y);
      AddJoin(out, v, d0x, d0y, d1x, d1y, params);
    }
    if (!closed && params.fCap == SkPaint::kRound_Cap) {
      AddCircle(out, p[0], hw, params.fTolerance);
      AddCircle(out, p[n - 1], hw, params.fTolerance);
    }
  }
  return !out->failed();
}

bool SkHairlinePolygons(const SkPolygonSet &lines, SkPaint::Cap cap, SkPolygonSet *out) {
  for (int c = 0; c < lines.contourCount(); c++) {
    int n;
    bool closed;
    const SkDPoint *p = lines.contour(c, &n, &closed);
    if (n == 1) {
      // A dot: the pixel holding the point.
      double x = floor(p[0].fX), y = floor(p[0].fY);
      SkDPoint q[4] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
      AddPositive(out, q, 4);
      continue;
    }
    int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; i++) {
      // Inner joints overlap by half a pixel so that turns have no gaps. An open end stops
      // at its end point (square caps add half a pixel there), the start a hair before it
      // and the end a hair short of it: a line holds its first pixel, not its last.
      const double hair = 1.0 / 256;
      double startExtend = (closed || i > 0 || cap == SkPaint::kSquare_Cap) ? 0.5 : hair;
      double endExtend = (closed || i < segments - 1 || cap == SkPaint::kSquare_Cap) ? 0.5 : -hair;
      AddSegment(out, p[i], p[(i + 1) % n], 0.5, startExtend, endExtend);
    }
  }
  return !out->failed();
}
