// The separator: where its line lies and what colour it takes; the line element's styles
// drawn into small surfaces.
#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit_charts/charts_fixture.h"
#include "toolkit/widgets/separator.h"

namespace toolkit_test {
namespace {

class SeparatorTest : public ChartsTest {
 protected:
  // The separator's y and height can be set in either order, because the line's place must come
  // out the same both ways. As in the chart tests, the caller ends the widget through
  // DeletingDestructor.
  CSeparator *MakeSeparator(INT32 w, INT32 h, bool height_first) {
    CSeparator *s = new CSeparator(content);
    if (height_first) {
      s->Widget->SetHeight(h);
      s->Widget->SetY(50);
    } else {
      s->Widget->SetY(50);
      s->Widget->SetHeight(h);
    }
    s->Widget->SetWidth(w);
    s->SetWidget(nullptr);
    return s;
  }

  // A line element on a strip of w x h in a style and orientation, drawn in green.
  CSeparatorElement *MakeLine(INT32 w, INT32 h, INT32 style, INT32 orientation) {
    // Style and orientation are set directly on the element, so the drawing is tested without a
    // separator or a property list around it.
    CSeparatorElement *e = new CSeparatorElement(content);
    e->Widget->SetWidth(w);
    e->Widget->SetHeight(h);
    e->Widget->SetForegroundColor(0xFF00FF00);
    e->Style = style;
    e->Orientation = orientation;
    e->SetWidget(nullptr);
    return e;
  }
};

// The line's y is half the separator's height in whole pixels: 40 gives 20 and 9 gives 4. It
// counts from the separator's own top, so the separator's y of 50 does not enter into it.
TEST_F(SeparatorTest, TheLineIsATwoPixelStripAcrossTheMiddle) {
  struct Case {
    const char *what;
    INT32 w, h;
    bool height_first;
    INT32 line_y;
  } cases[] = {
      {"40 high, position first", 300, 40, false, 20},
      {"40 high, height first", 300, 40, true, 20},
      {"an odd height rounds down", 120, 9, false, 4},
  };
  for (const Case &c : cases) {
    CSeparator *s = MakeSeparator(c.w, c.h, c.height_first);
    CWidget *line = s->Line->Widget;
    EXPECT_EQ(line->GetX(), 0) << c.what;
    EXPECT_EQ(line->GetY(), c.line_y) << c.what;
    EXPECT_EQ(line->GetWidth(), c.w) << c.what;
    EXPECT_EQ(line->GetHeight(), 2) << c.what;
    // Children added to the separator go under its line, not under the separator's own widget.
    EXPECT_EQ(s->GetChildParent(), line) << c.what;
    s->Widget->DeletingDestructor(1);
  }
}

TEST_F(SeparatorTest, TheLineTakesTheTextColourOrWhite) {
  struct Case {
    const char *what;
    bool given;
    UINT32 colour, expected;
  } cases[] = {
      {"no text colour", false, 0, 0xFFFFFFFF},
      {"text colour 0", true, 0, 0xFFFFFFFF},
      {"a text colour", true, 0xFF3366CC, 0xFF3366CC},
  };
  for (const Case &c : cases) {
    CSeparator *s = MakeSeparator(300, 40, false);
    UINT32 x = 5;
    // The x property is there to start the list, so that the case without a text colour still
    // applies a list with something in it.
    PROPERTY_RECORD *list = Property(PROP_X, &x, 4);
    // A colour of 0 counts as no colour and gives white, just as a missing property does. Without
    // this rule the line would be fully transparent.
    if (c.given) Property(PROP_TEXT_COLOR, &c.colour, 4, list);
    s->ApplyProperties(list);
    EXPECT_EQ(s->Line->Widget->GetForegroundColor(), c.expected) << c.what;
    s->Widget->DeletingDestructor(1);
  }
}

TEST_F(SeparatorTest, HiddenStateHidesIt) {
  CSeparator *s = MakeSeparator(300, 40, false);
  s->SetState(WIDGET_STATE_HIDDEN);
  EXPECT_EQ(s->Widget->GetVisible(), 0);
  s->SetState(WIDGET_STATE_NORMAL);
  EXPECT_EQ(s->Widget->GetVisible(), 1);
  s->Widget->DeletingDestructor(1);
}

// The edge style lights one pixel of the strip's thickness: row 1 but not row 0 when horizontal,
// column 1 but not column 0 when vertical. The plain style fills the whole thickness, also at 6
// high.
TEST_F(SeparatorTest, EachStyleDrawsItsLineAndUnknownStylesNothing) {
  struct Case {
    const char *what;
    INT32 w, h, style, orientation;
    std::vector<std::pair<int, int>> lit;    // full green
    std::vector<std::pair<int, int>> clear;  // nothing drawn
  } cases[] = {
      {"plain horizontal fills the strip", 300, 2, SEPARATOR_STYLE_PLAIN, 0, {{0, 0}, {150, 1}, {299, 0}}, {}},
      {"plain horizontal in a taller strip", 300, 6, SEPARATOR_STYLE_PLAIN, 0, {{150, 0}, {150, 5}}, {}},
      {"plain vertical fills the strip", 2, 300, SEPARATOR_STYLE_PLAIN, 1, {{0, 0}, {1, 150}, {0, 299}}, {}},
      {"edge horizontal at the bottom row", 300, 2, SEPARATOR_STYLE_EDGE, 0, {{0, 1}, {150, 1}}, {{150, 0}}},
      {"edge vertical at the right column", 2, 300, SEPARATOR_STYLE_EDGE, 1, {{1, 0}, {1, 150}}, {{0, 150}}},
      {"style 2 draws nothing", 300, 2, 2, 0, {}, {{0, 0}, {150, 1}}},
      {"style 3 draws nothing", 300, 2, 3, 0, {}, {{0, 0}, {150, 1}}},
      {"style 7 draws nothing", 300, 2, 7, 0, {}, {{0, 0}, {150, 1}}},
  };
  for (const Case &c : cases) {
    CSeparatorElement *e = MakeLine(c.w, c.h, c.style, c.orientation);
    Drawn d;
    Draw(e, &d);
    for (auto [x, y] : c.lit) EXPECT_EQ(d.At(x, y), 0xFF00FF00u) << c.what << " at " << x << "," << y;
    for (auto [x, y] : c.clear) EXPECT_EQ(d.Alpha(x, y), 0u) << c.what << " at " << x << "," << y;
    // For the styles that draw nothing the whole surface is checked, as a stray pixel could lie
    // outside the sampled points.
    if (c.lit.empty()) {
      EXPECT_TRUE(d.Empty()) << c.what;
    }
    e->Widget->DeletingDestructor(1);
  }
}

TEST_F(SeparatorTest, FadingStylesFadeTowardsTheirEnds) {
  struct Case {
    const char *what;
    INT32 style;
    int strong, faint;  // columns: nearly full and nearly clear
  } cases[] = {
      {"fade left: full at the right", SEPARATOR_STYLE_FADE_LEFT, 299, 2},
      {"fade right: full at the left", SEPARATOR_STYLE_FADE_RIGHT, 0, 297},
      {"fade both: full in the centre", SEPARATOR_STYLE_FADE_BOTH, 150, 2},
      {"fade both: clear at the right", SEPARATOR_STYLE_FADE_BOTH, 150, 297},
  };
  for (const Case &c : cases) {
    CSeparatorElement *e = MakeLine(300, 2, c.style, 0);
    Drawn d;
    Draw(e, &d);
    EXPECT_GT(d.Alpha(c.strong, 1), 0xF0u) << c.what;
    EXPECT_LT(d.Alpha(c.faint, 1), 0x10u) << c.what;
    e->Widget->DeletingDestructor(1);
  }
}

TEST_F(SeparatorTest, AFadingLineWithoutWidthDrawsPlainAndDoesNotFail) {
  for (INT32 style : {SEPARATOR_STYLE_FADE_LEFT, SEPARATOR_STYLE_FADE_RIGHT, SEPARATOR_STYLE_FADE_BOTH}) {
    // Vertical and 0 wide: a hairline (thickness 0) whose gradient would have radius 0.
    CSeparatorElement *e = MakeLine(0, 40, style, 1);
    Drawn d;
    // The surface size is given as 4 x 40, because an element 0 wide has no column of its own to
    // look at.
    Draw(e, &d, 4, 40);
    // Full green is expected of all three styles, so the line falls back to a plain colour when
    // there is no thickness to build the gradient from.
    EXPECT_EQ(d.At(0, 20), 0xFF00FF00u) << style;
    e->Widget->DeletingDestructor(1);
  }
}

}  // namespace
}  // namespace toolkit_test
