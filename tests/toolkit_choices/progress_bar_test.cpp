// The progress bar: the bar's width for a value of a maximum (never wrapping, never wider
// than the box), its size after a resize, and its colours.
#include "tests/toolkit_choices/choices_fixture.h"
#include "toolkit/widgets/progress_bar.h"

namespace choices_test {
namespace {

class ProgressTest : public ChoicesTest {
 protected:
  CProgressBar *Make(INT32 width, PROPERTY_RECORD *list = nullptr) {
    CProgressBar *p = new CProgressBar(screen);
    EXPECT_NE(p->Widget, nullptr);
    p->SetWidget(nullptr);
    if (list != nullptr) p->ApplyProperties(list);
    p->Widget->SetWidth(width);
    p->Widget->SetHeight(20);
    return p;
  }
};

TEST_F(ProgressTest, TheBarShowsTheValuesShareOfTheMaximum) {
  struct Case {
    UINT32 value;
    UINTN maximum;
    INT32 width;
    INT32 bar;
  } cases[] = {
      {50, 0, 202, 100},                  // maximum 0 stands for 100
      {1, 300, 202, 0},                   // under one percent
      {300, 300, 202, 200},               // full: the box less its two edge pixels
      {7, 10, 102, 70},
      {50000000, 100000000, 202, 100},    // value x 100 does not fit 32 bits
      {0xFFFFFFFFu, 0xFFFFFFFFu, 202, 200},
      {0x7FFFFFFFu, 0xFFFFFFFFu, 202, 98},  // 49.99 percent, truncated
      {500, 100, 202, 200},               // above the maximum: the box, no wider
      {0xFFFFFFFFu, 0, 202, 200},
      {0, 0, 202, 0},
      {50, 100, 1, 0},                    // a box narrower than its edges
  };
  for (const Case &c : cases) {
    CProgressBar *p = Make(c.width);
    p->SetValueText(OwnedU32(c.value), c.maximum);
    std::string where = std::to_string(c.value) + " of " + std::to_string(c.maximum) + " in " + std::to_string(c.width);
    EXPECT_EQ(p->Bar->GetWidth(), c.bar) << where;
    EXPECT_LE(p->Bar->GetWidth(), c.width > 2 ? c.width - 2 : 0) << where;
    EXPECT_EQ(p->Bar->GetVisible(), 1) << where;
    EXPECT_EQ(p->Bar->GetBackgroundColor(), PROGRESS_BAR_COLOR) << where;
  }
}

TEST_F(ProgressTest, AResizeSpansTheBarOverTheBoxUntilTheNextValue) {
  CProgressBar *p = Make(202);
  p->SetValueText(OwnedU32(25), 100);
  EXPECT_EQ(p->Bar->GetWidth(), 50);
  p->Widget->SetWidth(302);
  p->Widget->SetHeight(30);
  EXPECT_EQ(p->Bar->GetWidth(), 301);
  EXPECT_EQ(p->Bar->GetHeight(), 28);
  EXPECT_EQ(p->Bar->GetX(), 1);
  EXPECT_EQ(p->Bar->GetY(), 1);
  p->SetValueText(OwnedU32(25), 100);
  EXPECT_EQ(p->Bar->GetWidth(), 75);
}

TEST_F(ProgressTest, TheBarsColourFollowsTheBackgroundAndTheDisabledState) {
  PROPERTY_RECORD **list = NewList();
  Put32(list, PROP_BACKGROUND_COLOR, 0xFF203040);
  Put32(list, PROP_DISABLED_BACKGROUND_COLOR, 0xFF808080);
  CProgressBar *p = Make(202, *list);
  EXPECT_EQ(p->Widget->GetBackgroundColor(), 0xFF203040u);
  EXPECT_EQ(p->Bar->GetBackgroundColor(), 0xFF203040u);
  p->SetState(WIDGET_STATE_DISABLED);
  EXPECT_EQ(p->Bar->GetBackgroundColor(), 0xFF808080u);
  p->SetValueText(OwnedU32(10), 0);
  EXPECT_EQ(p->Bar->GetBackgroundColor(), PROGRESS_BAR_COLOR);
  p->SetState(WIDGET_STATE_HIDDEN);
  EXPECT_EQ(p->Widget->GetVisible(), 0);

  // Without a disabled colour the bar keeps its colour when disabled; the box is white.
  CProgressBar *plain = Make(202);
  EXPECT_EQ(plain->Widget->GetBackgroundColor(), PROGRESS_BOX_COLOR);
  plain->SetValueText(OwnedU32(10), 0);
  plain->SetState(WIDGET_STATE_DISABLED);
  EXPECT_EQ(plain->Bar->GetBackgroundColor(), PROGRESS_BAR_COLOR);
}

}  // namespace
}  // namespace choices_test
