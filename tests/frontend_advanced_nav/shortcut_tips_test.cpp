// The shortcut buttons' tooltips: shown beside the pointer (and moved left to stay on the
// screen for the buttons that keep it there), shown under the lighting button, sent back
// when the pointer leaves; and F7, which only acts on the advanced page.
#include <string>

#include "frontend/pages/advanced_navigation.h"
#include "tests/frontend_advanced_nav/nav_fixture.h"
#include "toolkit/widgets/node_types.h"

namespace nav_test {
namespace {

// One signature serves both uses of a shortcut callback: the second argument points to an INT32
// pointer event, or is null for a press.
typedef UINTN (*SHORTCUT)(NODE_DESCRIPTOR *, VOID *);

// Drives the callbacks directly, without routing input: a test parks the tip, sets the pointer,
// calls Enter or Leave, then reads the tip's widget and text.
class ShortcutTipTest : public NavTest {
 protected:
  // The event lives on this stack frame, so it is valid only during the call. The button may stay
  // null for tips placed from the pointer; the lighting tip is given its button's descriptor.
  void Enter(SHORTCUT callback, NODE_DESCRIPTOR *button = nullptr) {
    INT32 event = SHORTCUT_POINTER_ENTERED;
    callback(button, &event);
  }
  void Leave(SHORTCUT callback, NODE_DESCRIPTOR *button = nullptr) {
    INT32 event = SHORTCUT_POINTER_LEFT;
    callback(button, &event);
  }
  // The tip somewhere else with another text, as an earlier tip left it.
  void PlaceTipElsewhere() {
    tip->Widget->SetX(10);
    tip->Widget->SetY(20);
    tip->SetText(u"earlier");
    // Starting at the back makes a later TipInFront() prove that the callback raised the tip.
    tip->Widget->SendToBack();
  }
  CWidget *TipWidget() const { return tip->Widget; }
  // Stacking is read from sibling order under the root: the last child is in front, the first at
  // the back.
  bool TipInFront() const { return screen->GetLastChild() == tip->Widget; }
  bool TipAtBack() const { return screen->GetFirstChild() == tip->Widget; }
};

TEST_F(ShortcutTipTest, PointerTipsArePlacedBelowThePointerOrKeptOnScreen) {
  // The tip is 115 wide and sits 32 below the pointer. At x = 908 its right edge is 1023 and it
  // stays; at 909 it would reach 1024, so x becomes 1024 - 125 = 899. Running out of room at the
  // bottom also moves x to 899, while y still follows the pointer. The language tip is not moved
  // in either case: it keeps its old place and text.
  struct Case {
    const char *name;
    SHORTCUT callback;
    INT32 px, py;
    bool placed;  // false: the tip stays where it was
    INT32 x, y;
    const char16_t *text;
  } cases[] = {
      {"hot keys in the open", OnHotKeysShortcut, 500, 300, true, 500, 332, u"Display the hot keys list."},
      {"hot keys at the right edge", OnHotKeysShortcut, 950, 300, true, kWidth - 125, 332,
       u"Display the hot keys list."},
      {"hot keys one pixel from fitting", OnHotKeysShortcut, kWidth - 115, 300, true, kWidth - 125, 332,
       u"Display the hot keys list."},
      {"hot keys just fitting", OnHotKeysShortcut, kWidth - 116, 300, true, kWidth - 116, 332,
       u"Display the hot keys list."},
      {"hot keys at the bottom", OnHotKeysShortcut, 400, kHeight - 57, true, kWidth - 125, kHeight - 57 + 32,
       u"Display the hot keys list."},
      {"search at the right edge", OnSearchShortcut, 1000, 40, true, kWidth - 125, 72, u"Search"},
      {"language in the open", OnAdvancedLanguageShortcut, 300, 50, true, 300, 82,
       u"Select your preferred language"},
      {"language at the right edge", OnAdvancedLanguageShortcut, 950, 50, false, 10, 20, u"earlier"},
      {"language at the bottom", OnAdvancedLanguageShortcut, 300, 740, false, 10, 20, u"earlier"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Parked again for each case, so a tip left by the previous case cannot satisfy this one.
    PlaceTipElsewhere();
    PointerAt(c.px, c.py);
    Enter(c.callback);
    EXPECT_EQ(TipWidget()->GetX(), c.x);
    EXPECT_EQ(TipWidget()->GetY(), c.y);
    EXPECT_EQ(TipText(tip), std::u16string(c.text));
    // Parking sets neither visibility nor width, so these are checked only where the callback
    // places the tip.
    if (c.placed) {
      EXPECT_EQ(TipWidget()->GetVisible(), 1);
      EXPECT_EQ(TipWidget()->GetWidth(), 115);
    }
    EXPECT_TRUE(TipInFront()) << "brought to the front whether placed or not";
    Leave(c.callback);
    EXPECT_TRUE(TipAtBack());
  }
}

TEST_F(ShortcutTipTest, LightingTipHangsUnderItsButton) {
  // Only the page is handed to Keep; the button is appended to it and is freed with its tree.
  LAYOUT_NODE *page = Keep(AllocateLayoutNode(NODE_TYPE_PAGE_CONTAINER, 30720));
  page->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_ADVANCED_PAGE, nullptr);
  LAYOUT_NODE *button = AllocateLayoutNode(NODE_TYPE_PUSH_BUTTON, 30742);
  button->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, 0x10028, nullptr);
  AppendChildNode(page, button);
  CreateNodeWidgets(page);
  ApplyNodeWidgetStep(page, NODE_STEP_INIT);
  ApplyNodeWidgetStep(page, NODE_STEP_CONTENT);
  ASSERT_NE(NodeVisual(button), nullptr);
  // Positioned after the set-up steps, so that the expected numbers rest on these values and not
  // on the layout's.
  NodeVisual(button)->SetX(640);
  NodeVisual(button)->SetY(46);
  NodeVisual(button)->SetHeight(18);
  // Set before Enter, because the callback is handed a descriptor and not a node.
  gAdvancedPageNode = page;

  PlaceTipElsewhere();
  PointerAt(1000, 700);  // the pointer plays no part
  Enter(OnAdvancedLightingShortcut, button->Descriptor);
  // The tip starts at 340 and is 295 wide, so it ends at 635, 5 short of the button's left edge.
  // Its top is 67, 3 below the button's bottom edge at 64.
  EXPECT_EQ(TipWidget()->GetX(), 640 - 300);
  EXPECT_EQ(TipWidget()->GetY(), 46 + 18 + 3);
  EXPECT_EQ(TipWidget()->GetWidth(), 295);
  EXPECT_EQ(TipWidget()->GetVisible(), 1);
  // rfind with position 0 matches only at the start, so just the opening sentence of the text is
  // compared.
  EXPECT_EQ(TipText(tip).rfind(u"OFF: All GLIM effects will be disabled.", 0), 0u) << "the lighting tip's text";
  EXPECT_TRUE(TipInFront());
  Leave(OnAdvancedLightingShortcut, button->Descriptor);
  EXPECT_TRUE(TipAtBack());
  // The widgets go while their nodes still exist; TearDown frees the tree afterwards.
  DestroyNodeWidgets(page);
}

TEST_F(ShortcutTipTest, PressingATipOnlyButtonLeavesTheTipAlone) {
  PlaceTipElsewhere();
  PointerAt(500, 300);
  // A null event means a press. The hot keys button is not in this list, which holds the buttons
  // whose press returns 0 and leaves the tip's position and text unchanged.
  for (SHORTCUT callback : {OnSearchShortcut, OnAdvancedLanguageShortcut, OnAdvancedLightingShortcut}) {
    EXPECT_EQ(callback(nullptr, nullptr), 0u);
    EXPECT_EQ(TipWidget()->GetX(), 10);
    EXPECT_EQ(TipText(tip), u"earlier");
  }
}

// The hotkey copies gBaseFocus to gModeSwitchFocus only while the shown page is the advanced page;
// the button copies it without that condition.
TEST_F(ShortcutTipTest, ModeSwitchKeepsTheBaseFocusOnlyOnTheAdvancedPage) {
  LAYOUT_NODE *advanced = Keep(AllocateLayoutNode(NODE_TYPE_PAGE_CONTAINER, 30720));
  LAYOUT_NODE *other = Keep(AllocateLayoutNode(NODE_TYPE_PAGE_CONTAINER, 40000));
  NODE_DESCRIPTOR focus{};
  struct Case {
    const char *name;
    LAYOUT_NODE *shown;
    NODE_DESCRIPTOR *expected;
  } cases[] = {
      {"advanced page", advanced, &focus},
      {"another page", other, nullptr},
      {"no page", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gAdvancedPageNode = advanced;
    gShownPageNode = c.shown;
    gBaseFocus = &focus;
    // Cleared in each case, otherwise the focus stored by the first case would still be there when
    // null is expected.
    gModeSwitchFocus = nullptr;
    OnModeSwitchHotkey(0, 0, 0);
    EXPECT_EQ(gModeSwitchFocus, c.expected);
  }
  // gBaseFocus still points to focus from the loop, so the button is tried on the same page where
  // the hotkey stored nothing.
  gShownPageNode = other;
  gModeSwitchFocus = nullptr;
  EXPECT_EQ(OnJxModeButton(nullptr, nullptr), 0u);
  EXPECT_EQ(gModeSwitchFocus, &focus) << "the button acts wherever it is pressed";
}

}  // namespace
}  // namespace nav_test
