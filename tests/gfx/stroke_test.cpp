// Strokes: lines of a width, hairlines, joins of polylines, points and stroked frames.
#include "gfx_test_support.h"

using gfxtest::SolidPaint;
using gfxtest::StrokePaint;
using gfxtest::Surface;

namespace {

// Rows of a horizontal line across a strip: which rows are covered, fully, from x 0 to W.
struct LineCase {
  const char *name;
  SkScalar width;
  SkScalar y;
  int firstRow, lastRow;
};

TEST(Line, HorizontalLineCoversTheRowsOfItsWidth) {
  const LineCase cases[] = {
      {"two pixels through the middle of a 2-high strip", 2, 1, 0, 1},
      {"hairline at the last row", 0, 1, 1, 1},
      {"hairline at row 0", 0, 0, 0, 0},
      {"three pixels centred on a pixel centre", 3, 2.5f, 1, 3},
      {"one pixel centred on a pixel centre", 1, 2.5f, 2, 2},
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(300, 6);
    s.canvas.drawLine(0, c.y, 300, c.y, StrokePaint(SK_ColorWHITE, c.width));
    for (int y = 0; y < 6; y++) {
      bool covered = y >= c.firstRow && y <= c.lastRow;
      for (int x : {0, 1, 150, 298, 299})
        EXPECT_EQ(s.at(x, y), covered ? 0xFFFFFFFFu : 0u) << "x " << x << " y " << y;
    }
  }
}

TEST(Line, VerticalHairlineTakesOneColumn) {
  Surface s(2, 300);
  s.canvas.drawLine(1, 0, 1, 300, StrokePaint(SK_ColorWHITE, 0));
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(1, 0, 2, 300));
}

TEST(Line, DiagonalHairlineTouchesEveryRowAndColumnOnce) {
  Surface s(20, 20);
  s.canvas.drawLine(0, 0, 20, 20, StrokePaint(SK_ColorWHITE, 0));
  for (int i = 0; i < 20; i++) EXPECT_EQ(s.at(i, i), 0xFFFFFFFFu) << i;
  EXPECT_EQ(s.at(0, 10), 0u);
  EXPECT_EQ(s.at(10, 0), 0u);
}

TEST(Line, AntiAliasedLineBetweenPixelRowsSplitsItsCoverage) {
  Surface s(20, 4);
  s.canvas.drawLine(0, 2, 20, 2, StrokePaint(SK_ColorBLACK, 1, true));
  EXPECT_NEAR((int)s.alpha(10, 1), 128, 12);
  EXPECT_NEAR((int)s.alpha(10, 2), 128, 12);
  EXPECT_NEAR((int)s.alpha(10, 1) + (int)s.alpha(10, 2), 255, 2);
  EXPECT_EQ(s.alpha(10, 0), 0u);
}

TEST(Polyline, JoinsFillTheOuterCorner) {
  // A right-angle turn of a 2-wide stroke: the unit square beyond both segment ends is
  // filled by a miter, a quarter disc by a round join and half of it by a bevel.
  const SkPoint pts[] = {{10, 10}, {30, 10}, {30, 30}};
  struct Case {
    SkPaint::Join join;
    int cornerAlpha;  // pixel (30, 9)
  } cases[] = {
      {SkPaint::kMiter_Join, 255}, {SkPaint::kRound_Join, 200}, {SkPaint::kBevel_Join, 128}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.join);
    Surface s(40, 40);
    SkPaint paint = StrokePaint(SK_ColorWHITE, 2, true);
    paint.setStrokeJoin(c.join);
    s.canvas.drawPoints(SkCanvas::kPolygon_PointMode, 3, pts, paint);
    EXPECT_EQ(s.at(20, 9), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(20, 10), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(20, 11), 0u);
    EXPECT_EQ(s.at(29, 20), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(30, 20), 0xFFFFFFFFu);
    EXPECT_NEAR((int)s.alpha(30, 9), c.cornerAlpha, 12);
    EXPECT_EQ(s.at(30, 10), 0xFFFFFFFFu);  // the inside of the turn, covered once
    EXPECT_EQ(s.at(9, 10), 0u);            // butt cap at the start
    EXPECT_EQ(s.at(30, 30), 0u);           // and at the end
  }
}

TEST(Polyline, MiterLimitCutsTheSpikeOfASharpTurn) {
  // The turn at (50, 10) needs a miter 2.15 half-widths long. A repeated first point, as
  // the fan chart's polylines have, changes nothing.
  const SkPoint pts[] = {{5, 50}, {5, 50}, {50, 10}, {55, 50}};
  int top[2];
  const SkScalar limits[2] = {4, 1.5f};
  for (int i = 0; i < 2; i++) {
    Surface s(100, 60);
    SkPaint paint = StrokePaint(SK_ColorWHITE, 4, true);
    paint.setStrokeMiter(limits[i]);
    s.canvas.drawPoints(SkCanvas::kPolygon_PointMode, 4, pts, paint);
    EXPECT_EQ(s.alpha(27, 30), 255u);  // on both segments
    EXPECT_EQ(s.alpha(52, 30), 255u);
    top[i] = s.changedBounds(0).fTop;
  }
  EXPECT_LT(top[0], top[1]);
  EXPECT_LE(top[0], 6);
  EXPECT_GE(top[1], 7);
}

TEST(Points, PointModeDrawsDotsOfTheStrokeWidth) {
  const SkPoint pts[] = {{5.5f, 5.5f}, {15.5f, 5.5f}};
  Surface s(20, 10);
  s.canvas.drawPoints(SkCanvas::kPoints_PointMode, 2, pts, StrokePaint(SK_ColorWHITE, 3));
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(4, 4, 17, 7));
  EXPECT_EQ(s.countEqual(0xFFFFFFFF), 18);
  Surface hair(20, 10);
  hair.canvas.drawPoint(7.2f, 3.9f, StrokePaint(SK_ColorWHITE, 0));
  EXPECT_EQ(hair.changedBounds(0), SkIRect::MakeLTRB(7, 3, 8, 4));
}

TEST(StrokeRect, FrameOfWidthOneAroundWholePixels) {
  Surface s(12, 12);
  s.canvas.drawRect(SkRect::MakeLTRB(2.5f, 2.5f, 9.5f, 9.5f), StrokePaint(SK_ColorWHITE, 1));
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(2, 2, 10, 10));
  EXPECT_EQ(s.at(2, 2), 0xFFFFFFFFu);  // miter corner
  EXPECT_EQ(s.at(5, 2), 0xFFFFFFFFu);
  EXPECT_EQ(s.at(5, 5), 0u);  // inside untouched
  EXPECT_EQ(s.countEqual(0xFFFFFFFF), 28);
}

TEST(StrokeRoundRect, OutlineFollowsTheCornersAndLeavesTheInside) {
  Surface s(50, 50);
  s.canvas.drawRoundRect(SkRect::MakeLTRB(5, 5, 45, 45), 8, 8, StrokePaint(SK_ColorWHITE, 2, true));
  EXPECT_GT(s.alpha(25, 5), 200u);
  EXPECT_GT(s.alpha(5, 25), 200u);
  EXPECT_EQ(s.alpha(25, 25), 0u);
  EXPECT_EQ(s.alpha(5, 5), 0u);  // the rounded corner leaves the square's corner
  EXPECT_EQ(s.alpha(0, 0), 0u);
}

TEST(StrokeAndFill, CoversTheFillAndTheOutline) {
  Surface s(20, 20);
  SkPaint paint = SolidPaint(SK_ColorWHITE);
  paint.setStyle(SkPaint::kStrokeAndFill_Style);
  paint.setStrokeWidth(4);
  s.canvas.drawRect(SkRect::MakeLTRB(6, 6, 14, 14), paint);
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(4, 4, 16, 16));
  EXPECT_EQ(s.countEqual(0xFFFFFFFF), 144);
}

}  // namespace
