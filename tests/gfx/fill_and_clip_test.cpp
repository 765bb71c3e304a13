// Filling rectangles and paths, alpha composition and clipping: what lands on which pixel.
#include "gfx_test_support.h"

using gfxtest::NearColor;
using gfxtest::SolidPaint;
using gfxtest::Surface;

namespace {

struct RectCase {
  const char *name;
  SkRect rect;
  SkIRect expected;  // pixels whose centres the rectangle holds
};

TEST(FillRect, CoversThePixelsWhoseCentresItHolds) {
  const RectCase cases[] = {
      {"whole pixels", SkRect::MakeLTRB(2, 3, 7, 6), SkIRect::MakeLTRB(2, 3, 7, 6)},
      {"edges below half a pixel", SkRect::MakeLTRB(2.4f, 3.4f, 7.4f, 6.4f),
       SkIRect::MakeLTRB(2, 3, 7, 6)},
      {"edges beyond half a pixel", SkRect::MakeLTRB(2.6f, 3.6f, 7.6f, 6.6f),
       SkIRect::MakeLTRB(3, 4, 8, 7)},
      {"reversed corners", SkRect::MakeLTRB(7, 6, 2, 3), SkIRect::MakeLTRB(2, 3, 7, 6)},
      {"partly outside", SkRect::MakeLTRB(-5, -5, 3, 2), SkIRect::MakeLTRB(0, 0, 3, 2)},
  };
  for (const RectCase &c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(10, 10);
    s.canvas.drawRect(c.rect, SolidPaint(SK_ColorRED));
    EXPECT_EQ(s.changedBounds(0), c.expected);
    EXPECT_EQ(s.countEqual(0xFFFF0000), c.expected.width() * c.expected.height());
  }
}

TEST(FillRect, AntiAliasedEdgeGivesPartialCoverage) {
  Surface s(10, 4);
  s.canvas.drawRect(SkRect::MakeLTRB(2.5f, 0, 6, 4), SolidPaint(SK_ColorBLACK, true));
  EXPECT_EQ(s.alpha(1, 1), 0u);
  EXPECT_NEAR((int)s.alpha(2, 1), 128, 8);  // half the pixel
  EXPECT_EQ(s.alpha(3, 1), 255u);
  EXPECT_EQ(s.alpha(6, 1), 0u);
}

TEST(Compose, TranslucentColourOverKnownBackground) {
  struct Case {
    const char *name;
    SkColor background, paint;
    SkPMColor expected;
  } cases[] = {
      {"half red over opaque blue", 0xFF0000FF, 0x80FF0000, 0xFF80007F},
      {"half red over nothing", 0x00000000, 0x80FF0000, 0x80800000},
      {"quarter white over black", 0xFF000000, 0x40FFFFFF, 0xFF404040},
      {"opaque replaces", 0xFF123456, 0xFF00FF00, 0xFF00FF00},
      {"transparent leaves it", 0xFF123456, 0x0000FF00, 0xFF123456},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(4, 4, c.background);
    s.canvas.drawRect(SkRect::MakeWH(4, 4), SolidPaint(c.paint));
    EXPECT_TRUE(NearColor(s.at(1, 1), c.expected, 1));
  }
}

TEST(Compose, TransferModesReplaceOrClearInsideTheShapeOnly) {
  // An anti-aliased circle drawn with the source mode over an opaque background: inside
  // it the colour replaces the background, alpha included; outside nothing changes.
  Surface s(40, 40, SK_ColorWHITE);
  SkPaint paint = SolidPaint(0x80FF0000, true);
  paint.setXfermodeMode(SkXfermode::kSrc_Mode);
  s.canvas.drawCircle(20, 20, 10, paint);
  EXPECT_EQ(s.at(20, 20), 0x80800000u);
  EXPECT_EQ(s.at(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(s.at(35, 20), 0xFFFFFFFFu);

  Surface cleared(8, 8, SK_ColorWHITE);
  cleared.canvas.clipRect(SkRect::MakeLTRB(2, 2, 6, 6));
  cleared.canvas.clear(SK_ColorTRANSPARENT);
  EXPECT_EQ(cleared.at(3, 3), 0u);
  EXPECT_EQ(cleared.at(1, 1), 0xFFFFFFFFu);
}

TEST(FillPath, FillRulesDecideTheInsideOfOverlappingContours) {
  // Two nested squares wound the same way: the winding rule fills the inner one, the
  // even-odd rule leaves a hole there.
  for (SkPath::FillType type : {SkPath::kWinding_FillType, SkPath::kEvenOdd_FillType}) {
    Surface s(20, 20);
    SkPath path;
    path.addRect(SkRect::MakeLTRB(2, 2, 18, 18));
    path.addRect(SkRect::MakeLTRB(6, 6, 14, 14));
    path.setFillType(type);
    s.canvas.drawPath(path, SolidPaint(SK_ColorBLACK));
    EXPECT_EQ(s.alpha(3, 3), 255u);
    EXPECT_EQ(s.alpha(10, 10), type == SkPath::kWinding_FillType ? 255u : 0u);
    EXPECT_EQ(s.alpha(19, 19), 0u);
  }
}

TEST(FillPath, SelfCrossingStarFollowsTheRule) {
  // A five-pointed star drawn in one stroke: its centre winds twice.
  SkPoint star[5];
  for (int i = 0; i < 5; i++) {
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star[i].set((SkScalar)(50 + 40 * cos(a)), (SkScalar)(50 + 40 * sin(a)));
  }
  Surface winding(100, 100), evenOdd(100, 100);
  SkPath path;
  path.addPoly(star, 5, true);
  winding.canvas.drawPath(path, SolidPaint(SK_ColorBLACK, true));
  path.setFillType(SkPath::kEvenOdd_FillType);
  evenOdd.canvas.drawPath(path, SolidPaint(SK_ColorBLACK, true));
  EXPECT_EQ(winding.alpha(50, 50), 255u);
  EXPECT_EQ(evenOdd.alpha(50, 50), 0u);
  EXPECT_EQ(winding.alpha(50, 15), 255u);  // a point of the star
  EXPECT_EQ(evenOdd.alpha(50, 15), 255u);
  EXPECT_EQ(winding.alpha(5, 95), 0u);
}

TEST(RoundRect, CornersAreArcs) {
  Surface s(40, 40, SK_ColorWHITE);
  s.canvas.drawRoundRect(SkRect::MakeWH(40, 40), 10, 10, SolidPaint(SK_ColorBLACK, true));
  EXPECT_EQ(s.at(0, 0), 0xFFFFFFFFu);  // outside the arc
  EXPECT_EQ(s.at(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(s.at(5, 5), 0xFF000000u);   // inside the arc
  EXPECT_EQ(s.at(20, 0), 0xFF000000u);  // the straight top edge
  EXPECT_EQ(s.at(39, 20), 0xFF000000u);
  // The arc enters pixel (3, 2) at its bottom-left corner and covers a little over half.
  EXPECT_NEAR(255 - (int)SkGetPackedR32(s.at(3, 2)), 140, 25);
  EXPECT_NEAR(255 - (int)SkGetPackedR32(s.at(2, 3)), 140, 25);
  // The four corners are alike.
  EXPECT_EQ(s.at(3, 2), s.at(36, 2));
  EXPECT_EQ(s.at(3, 2), s.at(3, 37));
  EXPECT_EQ(s.at(3, 2), s.at(36, 37));
}

TEST(RoundRect, RadiusZeroIsSquare) {
  Surface s(10, 10);
  s.canvas.drawRoundRect(SkRect::MakeLTRB(1, 1, 9, 9), 0, 0, SolidPaint(SK_ColorBLACK, true));
  EXPECT_EQ(s.alpha(1, 1), 255u);
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(1, 1, 9, 9));
}

TEST(Clip, RectangleLimitsDrawingUntilRestore) {
  Surface s(10, 10);
  int count = s.canvas.save();
  EXPECT_TRUE(s.canvas.clipRect(SkRect::MakeLTRB(2, 3, 5, 7)));
  s.canvas.drawPaint(SolidPaint(SK_ColorRED));
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(2, 3, 5, 7));
  s.canvas.restoreToCount(count);
  EXPECT_EQ(s.canvas.getSaveCount(), 1);
  s.canvas.drawRect(SkRect::MakeLTRB(8, 8, 10, 10), SolidPaint(SK_ColorBLUE));
  EXPECT_EQ(s.at(9, 9), 0xFF0000FFu);
}

TEST(Clip, NestedClipsIntersectAndEmptyClipDrawsNothing) {
  Surface s(10, 10);
  s.canvas.clipRect(SkRect::MakeLTRB(0, 0, 6, 6));
  s.canvas.clipRect(SkRect::MakeLTRB(4, 4, 10, 10));
  SkIRect bounds;
  EXPECT_TRUE(s.canvas.getClipDeviceBounds(&bounds));
  EXPECT_EQ(bounds, SkIRect::MakeLTRB(4, 4, 6, 6));
  EXPECT_FALSE(s.canvas.clipRect(SkRect::MakeLTRB(0, 0, 2, 2)));
  s.canvas.drawPaint(SolidPaint(SK_ColorRED));
  EXPECT_EQ(s.countEqual(0), 100);
}

TEST(Clip, PathClipKeepsOnlyTheInside) {
  // A triangle clip: the lower-left half of the square.
  Surface s(20, 20);
  SkPath triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(20, 20);
  triangle.lineTo(0, 20);
  triangle.close();
  s.canvas.clipPath(triangle);
  s.canvas.drawPaint(SolidPaint(SK_ColorGREEN));
  for (int y = 0; y < 20; y++) {
    for (int x = 0; x < 20; x++) {
      bool inside = x < y;   // centre below the diagonal
      if (x == y) continue;  // centres on the edge
      EXPECT_EQ(s.at(x, y) != 0, inside) << x << "," << y;
    }
  }
}

TEST(Clip, RotatedRectangleClipsAsItsTurnedShape) {
  Surface s(40, 40);
  s.canvas.rotate(45, 20, 20);
  s.canvas.clipRect(SkRect::MakeLTRB(10, 10, 30, 30));
  s.canvas.resetMatrix();
  s.canvas.drawPaint(SolidPaint(SK_ColorRED));
  EXPECT_NE(s.at(20, 20), 0u);
  EXPECT_NE(s.at(20, 7), 0u);   // the diamond's top point reaches above the square
  EXPECT_EQ(s.at(11, 11), 0u);  // the square's corner is cut off
}

TEST(Canvas, WithoutDeviceNothingHappens) {
  SkCanvas canvas;
  canvas.drawPaint(SolidPaint(SK_ColorRED));
  EXPECT_FALSE(canvas.clipRect(SkRect::MakeWH(4, 4)));
  EXPECT_TRUE(canvas.isClipEmpty());
}

}  // namespace
