// Message boxes on the confirmation page: which buttons a box type shows and where, and
// which result each way out of the modal loop gives.
#include "tests/frontend_boxes/boxes_fixture.h"

namespace boxes_test {
namespace {

// Opens message boxes through the modal front-end calls and checks the buttons, the texts and the
// result of each. Such a call returns only after its loop has ended, so a test first scripts a
// step for two passes later, which looks at the open box and then presses a button or types ESC.
// The step stores what it saw in locals captured by reference, and the test compares them after
// the call. Both buttons belong to one page that successive boxes reuse.
BOX_RECORD Box(UINT16 title, UINT16 message) {
  BOX_RECORD box = {};
  box.TitleId = title;
  box.MessageId = message;
  for (UINT16 &w : box.Fill) w = 0xFFFF;
  return box;
}

TEST_F(BoxesTest, AOneButtonBoxShowsOkAloneAtItsPlaceAndTheNextBoxHasBothButtonsBack) {
  BOX_RECORD box = Box(71, 74);
  // XOf also gives -1 for a node without a visual, so a step that never ran and a button that is
  // not drawn both fail the check for 480.
  INT32 okX = -1;
  bool cancelShown = true;
  script.At(2, [&] {
    okX = XOf(ConfirmNode(CONFIRM_NODE_KEY_OK));
    cancelShown = ConfirmNode(CONFIRM_NODE_KEY_CANCEL) != nullptr;
    EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
    EXPECT_EQ(StringIdOf(ConfirmNode(CONFIRM_NODE_KEY_OK)), CONFIRM_STRING_OK);
    Press(ConfirmNode(CONFIRM_NODE_KEY_OK));
  });
  EXPECT_EQ(RunFrontEndMessageBox(&box, MESSAGE_BOX_TYPE_OK), 0);
  EXPECT_FALSE(script.timed_out);
  EXPECT_EQ(okX, 480);
  EXPECT_FALSE(cancelShown);
  EXPECT_EQ(gShownPageNode, base);
  EXPECT_EQ(gBoxActive, 0);

  INT32 cancelX = -1;
  script.At(2, [&] {
    okX = XOf(ConfirmNode(CONFIRM_NODE_KEY_OK));
    cancelX = XOf(ConfirmNode(CONFIRM_NODE_KEY_CANCEL));
    Press(ConfirmNode(CONFIRM_NODE_KEY_CANCEL));
  });
  // The same page now serves a box of type 0: "Ok" has to move from 480 back to 520, and "Cancel",
  // absent a moment ago, has to be found again at 660.
  EXPECT_EQ(RunFrontEndMessageBox(&box, 0), 1);
  EXPECT_FALSE(script.timed_out);
  EXPECT_EQ(okX, 520);
  EXPECT_EQ(cancelX, 660);
}

TEST_F(BoxesTest, AYesNoBoxAnswersZeroOnlyForYes) {
  struct Case {
    const char *way;
    INT32 key;       // the button pressed, or 0 for ESC
    UINT8 expected;
  } cases[] = {{"Yes", CONFIRM_NODE_KEY_OK, 0}, {"No", CONFIRM_NODE_KEY_CANCEL, 1}, {"ESC", 0, 1}};
  BOX_RECORD box = Box(71, 74);
  for (const Case &c : cases) {
    UINT16 first = 0, second = 0;
    script.At(2, [&] {
      first = StringIdOf(ConfirmNode(CONFIRM_NODE_KEY_OK));
      second = StringIdOf(ConfirmNode(CONFIRM_NODE_KEY_CANCEL));
      if (c.key != 0) Press(ConfirmNode(c.key));
      else TypeKey(SCAN_ESC);
    });
    EXPECT_EQ(RunFrontEndMessageBox(&box, MESSAGE_BOX_TYPE_YES_NO), c.expected) << c.way;
    EXPECT_FALSE(script.timed_out) << c.way;
    // The ids were read while the box was open, but their texts are looked up only now, so the
    // strings must outlive the box.
    EXPECT_EQ(DriverString(first), u"Yes") << c.way;
    EXPECT_EQ(DriverString(second), u"No") << c.way;
    EXPECT_EQ(gModalBoxRunning, 0) << c.way;
  }
}

TEST_F(BoxesTest, TheTextWrappersWriteTheResultAndReuseTheirStringIds) {
  UINT16 titleId = 0, messageId = 0;
  for (int round = 0; round < 3; round++) {
    std::u16string title = u"Title " + std::u16string(1, (char16_t)(u'0' + round));
    std::u16string message = u"Message " + std::u16string(1, (char16_t)(u'0' + round));
    std::u16string shownTitle, shownMessage;
    UINT16 t = 0, m = 0;
    script.At(2, [&] {
      t = StringIdOf(ConfirmNode(4099));
      m = StringIdOf(ConfirmNode(4100));
      shownTitle = DriverString(t);
      shownMessage = DriverString(m);
      Press(ConfirmNode(CONFIRM_NODE_KEY_CANCEL));
    });
    // 9 is neither button's result, so reading 1 afterwards proves that the wrapper wrote through
    // the pointer.
    UINT8 result = 9;
    EXPECT_EQ(ShowTextMessageBox((CHAR16 *)title.c_str(), (CHAR16 *)message.c_str(), 0, &result), EFI_SUCCESS);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shownTitle, title);
    EXPECT_EQ(shownMessage, message);
    // Round 0 sets the ids to compare with; rounds 1 and 2 must show their new texts under the
    // same two ids.
    if (round == 0) titleId = t, messageId = m;
    EXPECT_EQ(t, titleId) << "a new title id in round " << round;
    EXPECT_EQ(m, messageId) << "a new message id in round " << round;
  }
  // No step is scripted, so no button is pressed; the call must also cope with having no place for
  // the result.
  EXPECT_EQ(ShowTextMessageBox((CHAR16 *)u"x", (CHAR16 *)u"y", 0, nullptr), EFI_SUCCESS);  // ended by the limit
}

TEST_F(BoxesTest, ANumberOutOfRangeShowsTheOneButtonErrorBoxThenItsPageAgain) {
  ASSERT_NE(BuildMessageBoxPage(), nullptr);
  EXPECT_EQ(gValueFieldRangeError, &ShowValueFieldRangeError);
  std::u16string title, message;
  bool cancelShown = true;
  script.At(2, [&] {
    title = DriverString(StringIdOf(ConfirmNode(4099)));
    message = DriverString(StringIdOf(ConfirmNode(4100)));
    cancelShown = ConfirmNode(CONFIRM_NODE_KEY_CANCEL) != nullptr;
    Press(ConfirmNode(CONFIRM_NODE_KEY_OK));
  });
  // Called through the pointer, as a caller knowing only the hook would; it returns once the step
  // has pressed "Ok".
  gValueFieldRangeError(nullptr);
  EXPECT_FALSE(script.timed_out);
  EXPECT_EQ(title, u"ERROR");
  EXPECT_EQ(message, u"Invalid Input Range");
  EXPECT_FALSE(cancelShown);
  EXPECT_EQ(gShownPageNode, base);
  ReleaseMessageBoxState();
  EXPECT_EQ(gValueFieldRangeError, nullptr);
}

}  // namespace
}  // namespace boxes_test
