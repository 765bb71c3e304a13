// The node events that open pages: ESC on the advanced page, the boot-priority panel and the
// boot-menu popup asks its question on the confirmation page, and activating a password
// control opens the value edit popup bound to it.
#include <gtest/gtest.h>

#include "tests/frontend_dialogs/dialog_fixture.h"
#include "toolkit/widgets/widget_base.h"

namespace dialogs_test {
namespace {

void Escape(NODE_DESCRIPTOR *d) {
  INT32 code = WIDGET_EVENT_LIST_DISMISSED;
  HandleNodeEvent(d, &code, nullptr);
}

TEST_F(DialogTest, EscapeOnPagesWithoutAParentAsksItsQuestion) {
  struct Case {
    const char *what;
    UINT32 item_kind;
    Asked asked;
  } cases[] = {
      {"advanced page without a form", ITEM_KIND_ADVANCED_PAGE, {48, 49, 2}},
      {"boot-priority panel", 0x10050, {40, 42, 15}},
      {"boot-menu popup", 0x10071, {40, 42, 24}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Base(advanced);
    FillConfirmDialog(&gSaveAndExitBox, 0);
    NODE_TEXT_DATA text = {0, 0};
    NODE_DESCRIPTOR d = {};
    d.Kind = NODE_KIND_OWNED;
    d.ItemKind = c.item_kind;
    d.Data = &text;
    Escape(&d);
    EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
    EXPECT_EQ(Asking(), c.asked);
  }
}

TEST_F(DialogTest, EscapeOnTheConfirmationPageGoesBackWithoutAnAnswer) {
  Base(advanced);
  SetCached(kChoice, 5);
  ConfirmExitWithoutSaving();
  Escape(gConfirmDialogNode->Descriptor);
  EXPECT_EQ(gShownPageNode, advanced);
  EXPECT_EQ(Cached(kChoice), 5) << "nothing was discarded";
  EXPECT_EQ(GetEventLoop()->MainLoopExit, 0);
}

TEST_F(DialogTest, APasswordControlOpensTheValueEditPopup) {
  Base(advanced);
  NODE_DESCRIPTOR d = {};
  d.Kind = NODE_KIND_CONTROL;
  d.ItemKind = ITEM_KIND_CONTROL_VALUE;
  d.Data = ControlOf(kSecret);
  ASSERT_NE(d.Data, nullptr);
  INT32 code = WIDGET_EVENT_ACTIVATE;
  HandleNodeEvent(&d, &code, nullptr);
  ASSERT_NE(gValueEditPopupNode, nullptr);
  EXPECT_EQ(gShownPageNode, gValueEditPopupNode);
}

}  // namespace
}  // namespace dialogs_test
