// Effects: blur mask filters (normal and outer), radial gradients, and the matrix and
// rectangle arithmetic the toolkit relies on.
#include "gfx_test_support.h"

using gfxtest::NearColor;
using gfxtest::SolidPaint;
using gfxtest::Surface;

namespace {

// Draws blurs and radial gradients on small surfaces and reads single pixels back, mostly against
// ranges, then checks matrix and rectangle arithmetic by direct calls. BlurredPaint serves the
// three tests that draw a blur: the paint keeps its own reference to the filter, so the helper
// drops the one from Create() and callers have nothing to free. A null filter is recorded as a
// failure, but the paint is still returned and the test goes on.
SkPaint BlurredPaint(SkScalar radius, SkBlurMaskFilter::BlurStyle style) {
  SkPaint paint = SolidPaint(SK_ColorBLACK, true);
  SkMaskFilter *blur = SkBlurMaskFilter::Create(radius, style);
  EXPECT_NE(blur, nullptr);
  paint.setMaskFilter(blur);
  SkSafeUnref(blur);
  return paint;
}

TEST(BlurMaskFilter, NormalBlurSpreadsTheShapeBothWays) {
  Surface s(60, 60);
  s.canvas.drawRect(SkRect::MakeLTRB(20, 20, 40, 40),
                    BlurredPaint(4, SkBlurMaskFilter::kNormal_BlurStyle));
  EXPECT_GT(s.alpha(30, 30), 240u);            // deep inside: nearly solid
  // Columns 19 and 20 lie on either side of the edge at x 20, so both should be near half of 255.
  EXPECT_NEAR((int)s.alpha(19, 30), 128, 40);  // around the edge: about half
  EXPECT_NEAR((int)s.alpha(20, 30), 128, 40);
  EXPECT_GT(s.alpha(16, 30), 0u);  // spread outside
  EXPECT_EQ(s.alpha(5, 30), 0u);   // but not far
  EXPECT_GT(s.alpha(30, 30), s.alpha(22, 30));
  EXPECT_GT(s.alpha(22, 30), s.alpha(18, 30));
  // Exact equality holds because the square is symmetric about its diagonal and the two pixels
  // mirror each other.
  EXPECT_EQ(s.at(30, 16), s.at(16, 30));  // the same in both directions
}

TEST(BlurMaskFilter, OuterBlurLeavesTheInsideEmpty) {
  // The widget frame's shadow: blur style 2 around a filled rectangle.
  Surface s(60, 60, SK_ColorWHITE);
  SkPaint paint = BlurredPaint(3, SkBlurMaskFilter::kOuter_BlurStyle);
  s.canvas.drawRoundRect(SkRect::MakeLTRB(20, 20, 40, 40), 5, 5, paint);
  EXPECT_EQ(s.at(30, 30), 0xFFFFFFFFu);
  EXPECT_LT(SkGetPackedR32(s.at(18, 30)), 255u);  // darkened just outside
  EXPECT_EQ(s.at(5, 5), 0xFFFFFFFFu);
}

TEST(BlurMaskFilter, ClippedAwayShapeStillCastsItsBlurIntoTheClip) {
  Surface s(40, 20);
  s.canvas.clipRect(SkRect::MakeLTRB(20, 0, 40, 20));
  // The shape ends at 19 and the clip starts at 20, so whatever shows up there is blur alone.
  // Rejecting the shape by its unblurred bounds would leave it blank.
  s.canvas.drawRect(SkRect::MakeLTRB(0, 0, 19, 20),
                    BlurredPaint(3, SkBlurMaskFilter::kNormal_BlurStyle));
  EXPECT_GT(s.alpha(20, 10), 0u);
  EXPECT_EQ(s.alpha(19, 10), 0u);  // outside the clip
}

TEST(BlurMaskFilter, NoFilterForRadiusZero) {
  EXPECT_EQ(SkBlurMaskFilter::Create(0, SkBlurMaskFilter::kOuter_BlurStyle), nullptr);
  EXPECT_EQ(SkBlurMaskFilter::Create(-1, SkBlurMaskFilter::kNormal_BlurStyle), nullptr);
  EXPECT_EQ(SkBlurMaskFilter::Create(2, (SkBlurMaskFilter::BlurStyle)7), nullptr);
}

TEST(RadialGradient, FadesFromCentreToRadius) {
  // Separator style 6: the foreground colour at the centre, transparent at the radius.
  const SkColor colors[2] = {0xFFFFFFFF, 0x00000000};
  SkShader *shader = SkGradientShader::CreateRadial(SkPoint::Make(50, 1), 50, colors, nullptr, 2,
                                                    SkShader::kClamp_TileMode);
  ASSERT_NE(shader, nullptr);
  SkPaint paint;
  paint.setShader(shader);
  shader->unref();
  paint.setStyle(SkPaint::kStroke_Style);
  paint.setStrokeWidth(2);
  Surface s(100, 2);
  s.canvas.drawLine(0, 1, 100, 1, paint);
  EXPECT_GT(s.alpha(50, 1), 245u);
  // Pixel 25 has its centre at 25.5, about 24.5 of 50 from the middle, which gives 255 * 0.51, or
  // 130.
  EXPECT_NEAR((int)s.alpha(25, 1), 128, 12);
  EXPECT_NEAR((int)s.alpha(75, 1), 128, 12);
  EXPECT_LT(s.alpha(0, 1), 10u);
  // Not a strict rise: pixels 49 and 50 have centres equally far from x 50.
  for (int x = 1; x <= 50; x++) EXPECT_GE(s.alpha(x, 1), s.alpha(x - 1, 1)) << x;
  // Premultiplied: colour never exceeds alpha.
  EXPECT_LE(SkGetPackedR32(s.at(30, 1)), SkGetPackedA32(s.at(30, 1)));
}

TEST(RadialGradient, PaintAlphaScalesTheGradient) {
  // Equal colours make the shader plain blue everywhere, leaving the paint's alpha of 128 as the
  // only influence.
  const SkColor colors[2] = {0xFF0000FF, 0xFF0000FF};
  SkShader *shader = SkGradientShader::CreateRadial(SkPoint::Make(2, 2), 4, colors, nullptr, 2,
                                                    SkShader::kClamp_TileMode);
  SkPaint paint;
  paint.setShader(shader);
  SkSafeUnref(shader);
  paint.setAlpha(128);
  Surface s(4, 4);
  s.canvas.drawPaint(paint);
  EXPECT_TRUE(NearColor(s.at(1, 1), 0x80000080, 1));
  EXPECT_EQ(SkGradientShader::CreateRadial(SkPoint::Make(0, 0), 0, colors, nullptr, 2,
                                           SkShader::kClamp_TileMode),
            nullptr);
}

TEST(Matrix, RotationAboutAPivotMapsPointsAndRectangles) {
  SkMatrix m;
  m.setRotate(90, 10, 20);
  SkPoint p;
  m.mapXY(10, 20, &p);  // the pivot stays
  EXPECT_EQ(p, SkPoint::Make(10, 20));
  m.mapXY(15, 20, &p);  // a quarter turn clockwise on the screen
  EXPECT_EQ(p, SkPoint::Make(10, 25));
  SkRect r;
  // True means the result is still an upright rectangle. The new x is 10 - (y - 20) and the new y
  // is 20 + (x - 10), giving 0..10 and 20..40.
  EXPECT_TRUE(m.mapRect(&r, SkRect::MakeLTRB(10, 20, 30, 30)));
  EXPECT_EQ(r, SkRect::MakeLTRB(0, 20, 10, 40));

  // A 45-degree turn of a 100 x 50 rectangle about its corner: the bounding box.
  m.setRotate(45, 100, 100);
  // False, yet r is filled with the bounding box: the corner offset (0, 50) turns to about (-35.4,
  // 35.4) and sets the left edge, (100, 50) to (35.4, 106.1) and sets the bottom.
  EXPECT_FALSE(m.mapRect(&r, SkRect::MakeLTRB(100, 100, 200, 150)));
  EXPECT_NEAR(r.fLeft, 100 - 50 * 0.70710678f, 1e-3);
  EXPECT_NEAR(r.fRight, 100 + 100 * 0.70710678f, 1e-3);
  EXPECT_NEAR(r.fTop, 100, 1e-3);
  EXPECT_NEAR(r.fBottom, 100 + 150 * 0.70710678f, 1e-3);

  SkMatrix inverse;
  ASSERT_TRUE(m.invert(&inverse));
  SkPoint back;
  m.mapXY(123, 45, &p);
  inverse.mapXY(p.fX, p.fY, &back);
  EXPECT_NEAR(back.fX, 123, 1e-3);
  EXPECT_NEAR(back.fY, 45, 1e-3);
  SkMatrix flat;
  // Squashes x to nothing, so different points share one image and no inverse exists.
  flat.setScale(0, 1);
  EXPECT_FALSE(flat.invert(&inverse));
}

TEST(Matrix, PreAppliesBeforeAndPostAfter) {
  SkMatrix pre, post;
  pre.setScale(2, 2);
  pre.preTranslate(5, 0);  // translate first, then scale
  post.setScale(2, 2);
  post.postTranslate(5, 0);  // scale first, then translate
  SkPoint a, b;
  // pre gives (1 + 5) * 2 = 12, post gives 1 * 2 + 5 = 7.
  pre.mapXY(1, 1, &a);
  post.mapXY(1, 1, &b);
  EXPECT_EQ(a, SkPoint::Make(12, 2));
  EXPECT_EQ(b, SkPoint::Make(7, 2));
}

TEST(Rect, IntersectAndJoin) {
  struct Case {
    SkRect a, b;
    bool meet;
    SkRect common, joined;
  } cases[] = {
      {SkRect::MakeLTRB(0, 0, 10, 10), SkRect::MakeLTRB(5, 5, 15, 15), true,
       SkRect::MakeLTRB(5, 5, 10, 10), SkRect::MakeLTRB(0, 0, 15, 15)},
      {SkRect::MakeLTRB(0, 0, 10, 10), SkRect::MakeLTRB(10, 0, 20, 10), false,
       SkRect::MakeLTRB(0, 0, 10, 10), SkRect::MakeLTRB(0, 0, 20, 10)},
      {SkRect::MakeLTRB(0, 0, 10, 10), SkRect::MakeLTRB(2, 2, 4, 4), true,
       SkRect::MakeLTRB(2, 2, 4, 4), SkRect::MakeLTRB(0, 0, 10, 10)},
      {SkRect::MakeLTRB(0, 0, 10, 10), SkRect::MakeEmpty(), false, SkRect::MakeLTRB(0, 0, 10, 10),
       SkRect::MakeLTRB(0, 0, 10, 10)},
  };
  for (const auto &c : cases) {
    // Both operations change the rectangle they are called on, so each gets its own copy. A failed
    // intersect() must leave it as it was, as for the two that only touch at x 10.
    SkRect common = c.a, joined = c.a;
    EXPECT_EQ(common.intersect(c.b), c.meet);
    EXPECT_EQ(common, c.common);
    joined.join(c.b);
    EXPECT_EQ(joined, c.joined);
  }
  SkIRect rounded;
  // Left and top round down, right and bottom up: 0.6 becomes 0 and 9.4 becomes 10.
  SkRect::MakeLTRB(0.4f, 0.6f, 9.5f, 9.4f).roundOut(&rounded);
  EXPECT_EQ(rounded, SkIRect::MakeLTRB(0, 0, 10, 10));
}

}  // namespace
