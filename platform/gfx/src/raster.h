// Kit-internal raster helpers: device-space polygons, path flattening, stroking and the
// coverage rasterizer that turns polygons into 8-bit masks through pixman's trapezoids.
#pragma once

#include "gfx/effects.h"
#include "gfx/matrix.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "tdarray.h"

struct SkDPoint {
  double fX, fY;
};

// Contours of points; each contour is closed implicitly (the last point joins the first)
// unless it is marked open (stroking input).
class SkPolygonSet {
 public:
  void beginContour();
  void addPoint(double x, double y);
  void endContour(bool closed = true);
  bool failed() const { return fPoints.failed() || fContours.failed(); }
  int contourCount() const { return fContours.count(); }
  // Points of contour i and whether it is closed.
  const SkDPoint *contour(int i, int *count, bool *closed) const;
  int pointCount() const { return fPoints.count(); }
  const SkDPoint *points() const { return fPoints.begin(); }
  void mapPoints(const SkMatrix &matrix);
  void offset(double dx, double dy);
  // Bounds of all points; false when there are none.
  bool getBounds(double *left, double *top, double *right, double *bottom) const;
  void rewind() {
    fPoints.rewind();
    fContours.rewind();
    fStart = 0;
  }

 private:
  struct Contour {
    int fStart;
    int fCount;
    bool fClosed;
  };
  SkTDArray<SkDPoint> fPoints;
  SkTDArray<Contour> fContours;
  int fStart = 0;
};

// Flattens a path into contours. Points are mapped by matrix; curves are subdivided so
// the flattened lines stay within tolerance (in mapped units) of the curve. With
// forceClose every contour is closed (filling); otherwise contours keep their open or
// closed state (stroking).
bool SkFlattenPath(const SkPath &path, const SkMatrix &matrix, double tolerance, bool forceClose,
                   SkPolygonSet *out);

struct SkStrokeParams {
  double fWidth;  // > 0
  double fMiterLimit;
  SkPaint::Cap fCap;
  SkPaint::Join fJoin;
  double fTolerance;  // for round joins and caps
};

// The outline of stroked contours as positively wound polygons, filled by the winding
// rule to give the union.
bool SkStrokePolygons(const SkPolygonSet &lines, const SkStrokeParams &params, SkPolygonSet *out);

// Hairlines: polygons one device pixel wide around the lines (device coordinates).
bool SkHairlinePolygons(const SkPolygonSet &lines, SkPaint::Cap cap, SkPolygonSet *out);

// Without anti-aliasing, polygons are moved right and down by this much (pixels) before
// pixel centres are tested, so that a centre exactly on an edge belongs to the pixel
// after it, as rounding a rectangle's edges half up gives.
static const double kPixelCentreBias = 1.0 / 1024;

// Rasterizes device polygons by the fill rule into an 8-bit coverage mask whose bounds
// are the polygons' pixel bounds inside limit. False when nothing is covered or memory is
// short (mask left without image).
bool SkRasterizePolygons(const SkPolygonSet &polygons, SkPath::FillType fillType, bool antiAlias,
                         const SkIRect &limit, SkMask *mask);

// mask = mask x other / 255 where both exist; pixels of mask outside other become 0.
void SkMaskMultiply(SkMask *mask, const SkMask &other);
// Scales every coverage byte by alpha / 255.
void SkMaskScale(SkMask *mask, unsigned alpha);
// A new mask over bounds with the part of src that lies inside (zero elsewhere).
bool SkMaskCopyRegion(const SkMask &src, const SkIRect &bounds, SkMask *dst);
