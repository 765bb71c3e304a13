// The text label: sizing to its text and fixed height, the empty text, alignment
// properties, the five looks with the transparent normal background, and the click report.
#include "tests/toolkit_labels/labels_fixture.h"

namespace toolkit_test {
namespace {

class TextLabelTest : public LabelsTest {
 protected:
  CTextLabel *Make(PROPERTY_RECORD *props = nullptr) {
    CTextLabel *label = new CTextLabel(screen);
    EXPECT_NE(label->Widget, nullptr);
    label->SetWidget(nullptr);
    label->SetValueKind(VALUE_KIND_TEXT);
    if (props != nullptr) label->ApplyProperties(props);
    return label;
  }
};

TEST_F(TextLabelTest, NewLabelHasTheDefaultText) {
  CTextLabel *label = Make();
  ASSERT_NE(label->TextElement, nullptr);
  EXPECT_EQ(label->TextElement->FontSize, 20);
  EXPECT_EQ(label->TextElement->HorizontalMode, 0);
  EXPECT_EQ(label->TextWidget()->GetWidth(), 300);
  EXPECT_EQ(label->TextWidget()->GetAutoHeight(), 1);
  EXPECT_EQ(label->TextWidget()->GetForegroundColor(), 0xFF404040u);
  EXPECT_EQ(label->GetChildParent(), label->TextWidget());
}

// Sizing by the text's auto flags, the fixed height and the font size: the expected size is
// given in terms of the laid-out text (tw x th) and the padding. The visual itself is not
// auto-sized here (the visual's own auto-sizing to its children knows nothing of the
// label's padding), so what is checked is the label's sizing alone.
TEST_F(TextLabelTest, SizesFollowTheTextTheFixedHeightAndThePadding) {
  struct Case {
    const char *name;
    UINT8 auto_width, auto_height;
    UINT16 fixed;      // fixed height, 0 none
    UINT32 font_size;  // PROP_FONT_SIZE
    int tall;          // -1 the text must be lower than the fixed height, 1 taller, 0 no check
    bool width_from_text, height_from_text, height_fixed;
  } cases[] = {
      {"auto-sized", 1, 1, 0, 20, 0, true, true, false},
      {"fixed 40, text lower", 0, 1, 40, 14, -1, false, false, true},
      {"fixed 40, text taller", 0, 1, 40, 48, 1, false, true, false},
      {"auto width only", 1, 0, 0, 20, 0, true, false, false},
      {"fixed 40, not auto-sized", 0, 0, 40, 20, 0, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CTextLabel *label = new CTextLabel(screen);
    label->SetWidget(nullptr);
    label->PaddingX = 6;
    label->PaddingY = 5;
    label->SetValueKind(VALUE_KIND_TEXT);
    label->ApplyProperties(Properties({{{PROP_FONT_SIZE, c.font_size}, {PROP_HEIGHT, 17}}, {}, {}}));
    EXPECT_EQ(label->TextElement->FontSize, (INT32)c.font_size);
    // Not auto-height at the properties: the visual's height became the fixed height.
    EXPECT_EQ(label->LabelHeight, 17);
    label->TextWidget()->SetAutoWidth(c.auto_width);
    label->TextWidget()->SetAutoHeight(c.auto_height);
    label->LabelHeight = c.fixed;
    label->SetValueText(PoolText(u"Hello"), 5);
    EXPECT_EQ(Shown(label), u"Hello");
    const INT32 tw = label->TextWidget()->GetWidth(), th = label->TextWidget()->GetHeight();
    if (c.auto_height) {
      ASSERT_GT(th, 0);
    }
    if (c.auto_width) {
      ASSERT_GT(tw, 0);
    }
    if (c.tall < 0) {
      ASSERT_LT(th, (INT32)c.fixed);
    }
    if (c.tall > 0) {
      ASSERT_GT(th, (INT32)c.fixed);
    }
    EXPECT_EQ(label->Widget->GetWidth(), c.width_from_text ? tw + 12 : 0);
    if (c.height_from_text) {
      EXPECT_EQ(label->Widget->GetHeight(), th + 10);
    } else if (c.height_fixed) {
      EXPECT_EQ(label->Widget->GetHeight(), (INT32)c.fixed);
    } else {
      EXPECT_EQ(label->Widget->GetHeight(), 17);  // left alone
    }
    if (!c.auto_height && c.fixed != 0) {
      EXPECT_EQ(th, (INT32)c.fixed - 10);  // the text follows the content inside the padding
    }
    label->Widget->DeletingDestructor(1);
  }
}

TEST_F(TextLabelTest, EmptyTextShrinksToNothingAndKeepsThePreviousTextShown) {
  CTextLabel *label = Make(Properties({{}, {{PROP_AUTO_WIDTH, 1}, {PROP_AUTO_HEIGHT, 1}}, {}}));
  label->SetValueText(PoolText(u"Before"), 6);
  ASSERT_GT(label->Widget->GetWidth(), 0);
  ASSERT_GT(label->Widget->GetHeight(), 0);
  label->SetValueText(PoolText(u""), 0);
  EXPECT_EQ(label->Widget->GetWidth(), 0);
  EXPECT_EQ(label->Widget->GetHeight(), 0);
  EXPECT_EQ(label->DisplayLength, 0);
  // The text element still points at readable text (the old copy is kept alive).
  EXPECT_EQ(Shown(label), u"Before");
  label->SetValueText(PoolText(u"After"), 5);
  EXPECT_EQ(Shown(label), u"After");
  EXPECT_GT(label->Widget->GetHeight(), 0);
}

TEST_F(TextLabelTest, AlignmentPropertiesReachTheText) {
  CTextLabel *label = Make(Properties({{{PROP_TEXT_STYLE, 2}}, {{PROP_LABEL_ALIGN, 1}}, {}}));
  EXPECT_EQ(label->TextElement->HorizontalMode, 1);
  EXPECT_EQ(label->TextElement->VerticalMode, 2);
  CTextLabel *right = Make(Properties({{}, {{PROP_LABEL_ALIGN, 2}}, {}}));
  EXPECT_EQ(right->TextElement->HorizontalMode, 2);
}

TEST_F(TextLabelTest, NormalBackgroundGoesToTheTextAndZeroTakesTheVisualsOwn) {
  CTextLabel *label = Make(Properties({{{PROP_BACKGROUND_COLOR, 0xFF102030u}}, {}, {}}));
  EXPECT_EQ(label->TextWidget()->GetBackgroundColor(), 0xFF102030u);
  CTextLabel *plain = new CTextLabel(screen);
  plain->SetWidget(nullptr);
  plain->Widget->SetBackgroundColor(0x80808080u);
  plain->ApplyProperties(Properties({{{PROP_TEXT_COLOR, 0xFF00FF00u}}, {}, {}}));
  EXPECT_EQ(plain->BackgroundColor, 0x80808080u);
}

// The looks in their order of tests; the text colour goes to the text, the background to
// the visual. Zero colours keep the current ones except the normal background.
TEST_F(TextLabelTest, LooksFollowStateHoverAndFocus) {
  Props p;
  p.numbers = {{PROP_TEXT_COLOR, 0xFF000001u},           {PROP_BACKGROUND_COLOR, 0},
               {PROP_DISABLED_TEXT_COLOR, 0xFF000002u},  {PROP_DISABLED_BACKGROUND_COLOR, 0xFF0000B2u},
               {PROP_HOVER_FOCUSED_TEXT_COLOR, 0xFF000003u}, {PROP_HOVER_FOCUSED_BACKGROUND_COLOR, 0xFF0000B3u},
               {PROP_HOVER_TEXT_COLOR, 0xFF000004u},     {PROP_HOVER_BACKGROUND_COLOR, 0xFF0000B4u},
               {PROP_FOCUSED_TEXT_COLOR, 0xFF000005u},   {PROP_FOCUSED_BACKGROUND_COLOR, 0xFF0000B5u}};
  CTextLabel *label = Make(Properties(p));
  label->Widget->SetBackgroundColor(0);
  struct Case {
    INT32 state, hovered;
    UINT8 focused, dimmed;
    UINT32 text, background;
  } cases[] = {
      {1, 1, 1, 0, 0xFF000002u, 0xFF0000B2u},  // disabled wins
      {0, 1, 1, 0, 0xFF000003u, 0xFF0000B3u},
      {0, 1, 0, 0, 0xFF000004u, 0xFF0000B4u},
      {0, 0, 1, 0, 0xFF000005u, 0xFF0000B5u},
      {0, 0, 0, 0, 0xFF000001u, 0u},  // normal: transparent background applied
      {0, 0, 0, 1, 0xFF000001u, 0u},  // dimmed does not count
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " hover " << c.hovered << " focus " << (int)c.focused);
    label->State = c.state;
    label->Hovered = c.hovered;
    label->Focused = c.focused;
    label->Dimmed = c.dimmed;
    label->RefreshColors();
    EXPECT_EQ(label->TextWidget()->GetForegroundColor(), c.text);
    EXPECT_EQ(label->Widget->GetBackgroundColor(), c.background);
  }
}

TEST_F(TextLabelTest, FocusOutRestoresTheTransparentBackgroundAndZeroColoursKeepTheCurrent) {
  CTextLabel *label = Make(Properties({{{PROP_FOCUSED_BACKGROUND_COLOR, 0xFF223344u}}, {}, {}}));
  label->Widget->SetBackgroundColor(0);
  label->BackgroundColor = 0;
  const UINT32 text = label->TextWidget()->GetForegroundColor();
  label->OnFocusIn();
  EXPECT_EQ(label->Widget->GetBackgroundColor(), 0xFF223344u);
  EXPECT_EQ(label->TextWidget()->GetForegroundColor(), text);  // focused text colour 0
  label->OnFocusOut();
  EXPECT_EQ(label->Widget->GetBackgroundColor(), 0u);
  // Hover with a zero hover background keeps the transparent one.
  label->OnPointerMove(1, 1, 0, label->Widget);
  EXPECT_EQ(label->Hovered, 1);
  EXPECT_EQ(label->Widget->GetBackgroundColor(), 0u);
  label->OnPointerLeave(1, 1, 0, label->Widget);
  EXPECT_EQ(label->Hovered, 0);
}

TEST_F(TextLabelTest, PointerIgnoredWhileDisabledOrHidden) {
  CTextLabel *label = Make(Properties({{{PROP_HOVER_BACKGROUND_COLOR, 0xFF0000AAu}}, {}, {}}));
  for (INT32 state : {WIDGET_STATE_DISABLED, WIDGET_STATE_HIDDEN}) {
    label->SetState(state);
    label->OnPointerMove(1, 1, 0, label->Widget);
    EXPECT_EQ(label->Hovered, 0);
  }
  label->SetState(WIDGET_STATE_NORMAL);
  EXPECT_EQ(label->Widget->GetVisible(), 1);
  label->OnPointerMove(1, 1, 0, label->Widget);
  EXPECT_EQ(label->Widget->GetBackgroundColor(), 0xFF0000AAu);
}

TEST_F(TextLabelTest, ClickReportsEvent32OnlyInTheNormalState) {
  struct Case {
    INT32 state;
    VOID *binding;
    bool callback;
    std::vector<std::string> reports;
  } cases[] = {
      {WIDGET_STATE_NORMAL, gLabelNode, true, {"32:null"}},
      {WIDGET_STATE_NORMAL, nullptr, true, {"32:null"}},  // no binding: still reported
      {WIDGET_STATE_DISABLED, gLabelNode, true, {}},
      {WIDGET_STATE_HIDDEN, gLabelNode, true, {}},
      {WIDGET_STATE_NORMAL, gLabelNode, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " binding " << (c.binding != nullptr));
    gLabelReports.clear();
    CTextLabel *label = Make();
    label->SetBinding(c.binding);
    if (c.callback) label->SetActivateCallback(RecordLabelReport);
    label->SetState(c.state);
    label->OnClick(2, 2, 0, label->Widget);
    EXPECT_EQ(gLabelReports, c.reports);
    EXPECT_EQ(label->Widget->GetVisible(), c.state == WIDGET_STATE_HIDDEN ? 0 : 1);
  }
}

}  // namespace
}  // namespace toolkit_test
