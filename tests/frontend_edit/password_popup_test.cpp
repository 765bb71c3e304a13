// The value edit popup: which rows a user sees, what "Ok" stores or which box it opens,
// the clear request and its "Ok", and that no typed password is left in the pool after
// "Ok" or "Cancel".
#include "tests/frontend_edit/edit_fixture.h"

namespace edit_test {
namespace {

TEST_F(EditTest, WithoutPasswordOnlyNewAndConfirmRowsShowAndEqualTextsAreStored) {
  ASSERT_NE(Open(own_row_), nullptr);
  CWidgetBase *current = NodeWidgetBase(Current());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->State, WIDGET_STATE_HIDDEN);
  EXPECT_NE(NodeWidgetBase(New())->State, WIDGET_STATE_HIDDEN);
  EXPECT_NE(NodeWidgetBase(Confirm())->State, WIDGET_STATE_HIDDEN);
  // The rows are bound to the control, not to the page's own record.
  EXPECT_EQ(New()->Descriptor->Data, own_row_->Descriptor->Data);
  EXPECT_EQ(New()->Descriptor->ItemKind, (UINT32)ITEM_KIND_CONTROL_VALUE);

  Type(New(), u"abc1");
  Type(Confirm(), u"abc1");
  PressOk();
  EXPECT_EQ(Stored(kOwnPassword, kOwnWidth), TextBytes(u"abc1", kOwnWidth));
  EXPECT_EQ(gShownPageNode, base_) << "the popup closes";
}

TEST_F(EditTest, InstalledPasswordShowsTheCurrentRow) {
  StoreOwn(u"secret");
  ASSERT_NE(Open(own_row_), nullptr);
  EXPECT_NE(NodeWidgetBase(Current())->State, WIDGET_STATE_HIDDEN);
  EXPECT_EQ(gPasswordCheck.Installed, 1);
}

// What "Ok" gives for the rows typed, and what is stored then.
TEST_F(EditTest, TheCheckStoresOrRefusesByTheRowsTyped) {
  struct Case {
    const char *name;
    const char16_t *installed;  // null: none
    const char16_t *current, *fresh, *confirm;
    UINT64 result;
    const char16_t *stored;  // what the question holds afterwards
    UINT16 message;          // the box's message id, 0 when none opens
  } cases[] = {
      {"set, none installed", nullptr, u"", u"pw12", u"pw12", PASSWORD_CHECK_STORED, u"pw12", 0},
      {"mismatch", nullptr, u"", u"pw12", u"pw13", PASSWORD_CHECK_INVALID, u"", 20},
      {"too short", nullptr, u"", u"p", u"p", PASSWORD_CHECK_INVALID, u"", 20},
      {"installed, current left empty", u"old1", u"", u"new1", u"new1", PASSWORD_CHECK_INVALID, u"old1", 20},
      {"wrong current", u"old1", u"old2", u"new1", u"new1", PASSWORD_CHECK_WRONG_CURRENT, u"old1", 175},
      {"case counts in the own store", u"old1", u"OLD1", u"new1", u"new1", PASSWORD_CHECK_WRONG_CURRENT, u"old1", 175},
      {"correct current, change", u"old1", u"old1", u"new1", u"new1", PASSWORD_CHECK_STORED, u"new1", 0},
      {"correct current, new too short", u"old1", u"old1", u"n", u"n", PASSWORD_CHECK_INVALID, u"old1", 20},
      {"correct current, clear", u"old1", u"old1", u"", u"", PASSWORD_CHECK_CLEAR, u"old1", 70},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StoreOwn(c.installed != nullptr ? c.installed : u"");
    ShowPageNode(base_, nullptr);
    ASSERT_NE(Open(own_row_), nullptr);
    Type(Current(), c.current);
    Type(New(), c.fresh);
    Type(Confirm(), c.confirm);
    // The check as "Ok" runs it, on a copy of the rows' texts.
    EXPECT_EQ(ValidatePasswordRows(gValueEditPopupNode), c.result);
    EXPECT_EQ(Stored(kOwnPassword, kOwnWidth), TextBytes(c.stored, kOwnWidth));
    // "Ok" again (the rows still hold their texts) opens the box or closes the popup.
    if (c.result != PASSWORD_CHECK_STORED) {
      StoreOwn(c.installed != nullptr ? c.installed : u"");
      PressOk();
      EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
      EXPECT_EQ(DialogMessage(), c.message);
      UINT32 action = c.result == PASSWORD_CHECK_CLEAR ? CONFIRM_ACTION_APPLY_VALUE_EDIT : CONFIRM_ACTION_REOPEN_VALUE_EDIT;
      EXPECT_EQ(GetConfirmDialogAction(), action);
    }
    FreeValueEditPopup();
  }
}

TEST_F(EditTest, ClearRequestThenOkWritesZerosOfTheWidth) {
  StoreEngine(u"ROOT");
  ASSERT_NE(Open(engine_row_), nullptr);
  Type(Current(), u"root");
  PressOk();
  ASSERT_EQ(gShownPageNode, gConfirmDialogNode);
  EXPECT_EQ(DialogMessage(), 70);
  EXPECT_EQ(Stored(kEnginePassword, kEngineWidth), Encoded(u"ROOT", kEngineWidth)) << "nothing cleared before Ok";
  ApplyValueEditPopup();
  EXPECT_EQ(Stored(kEnginePassword, kEngineWidth), Bytes(kEngineWidth, 0));
  EXPECT_EQ(gShownPageNode, base_);
}

TEST_F(EditTest, ReopeningBindsAgainAndForgetsTheTypedCurrentText) {
  StoreOwn(u"old1");
  ASSERT_NE(Open(own_row_), nullptr);
  Type(Current(), u"bad1");
  ReopenValueEditPopup();
  EXPECT_EQ(gShownPageNode, gValueEditPopupNode);
  EXPECT_EQ(RowText(Current()), u"");
  EXPECT_EQ(gPasswordCheck.Installed, 1);
  EXPECT_EQ(Current()->Descriptor->Data, own_row_->Descriptor->Data);
}

TEST_F(EditTest, EnginePasswordIsCaseInsensitiveAndStoredEncoded) {
  ASSERT_NE(Open(engine_row_), nullptr);
  Type(New(), u"Abcd");
  Type(Confirm(), u"aBCD");
  PressOk();
  EXPECT_EQ(gShownPageNode, base_);
  EXPECT_EQ(Stored(kEnginePassword, kEngineWidth), Encoded(u"ABCD", kEngineWidth));
  FreeValueEditPopup();

  // The stored password opens with the letters in either case.
  for (const char16_t *typed : {u"abcd", u"ABCD"}) {
    SCOPED_TRACE(std::string(typed, typed + 4));
    ShowPageNode(base_, nullptr);
    ASSERT_NE(Open(engine_row_), nullptr);
    EXPECT_EQ(gPasswordCheck.Installed, 1);
    Type(Current(), typed);
    Type(New(), u"next");
    Type(Confirm(), u"NEXT");
    EXPECT_EQ(ValidatePasswordRows(gValueEditPopupNode), PASSWORD_CHECK_STORED);
    EXPECT_EQ(Stored(kEnginePassword, kEngineWidth), Encoded(u"NEXT", kEngineWidth));
    StoreEngine(u"ABCD");
    FreeValueEditPopup();
  }
}

TEST_F(EditTest, TypingStaysInTheQuestionsWidthAndBackspaceRemovesTheLastCharacter) {
  ASSERT_NE(Open(own_row_), nullptr);
  Type(New(), u"0123456789AB");  // 12 characters into a question of 8
  EXPECT_EQ(RowText(New()), u"01234567");
  Backspace(New());
  EXPECT_EQ(RowText(New()), u"0123456");
  EXPECT_EQ(RowText(Confirm()), u"") << "only the focused row takes the key";
  for (int i = 0; i < 10; i++) Backspace(New());
  EXPECT_EQ(RowText(New()), u"");
}

// After "Ok" (stored or refused) and after "Cancel" nothing typed is left anywhere in the
// pool: not in the rows' descriptors, not in the check's copies.
TEST_F(EditTest, NoTypedPasswordRemainsAfterOkOrCancel) {
  struct Case {
    const char *name;
    bool ok;
    const char16_t *fresh, *confirm;
  } cases[] = {
      {"ok, stored", true, u"Zq7Wx", u"Zq7Wx"},
      {"ok, refused", true, u"Zq7Wx", u"Zq7Wy"},
      {"cancel", false, u"Zq7Wx", u"Zq7Wy"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShowPageNode(base_, nullptr);
    ASSERT_NE(Open(engine_row_), nullptr);
    Type(New(), c.fresh);
    Type(Confirm(), c.confirm);
    ASSERT_TRUE(PoolHolds(u"Zq7W")) << "the scan finds the rows' texts";
    if (c.ok) PressOk();
    else PressCancel();
    EXPECT_EQ(gShownPageNode, c.ok && c.fresh != std::u16string(c.confirm) ? gConfirmDialogNode : base_);
    EXPECT_FALSE(PoolHolds(u"Zq7W"));
    EXPECT_FALSE(PoolHolds(u"ZQ7W"));
    EXPECT_EQ(RowText(New()), u"");
    EXPECT_EQ(RowText(Confirm()), u"");
    EXPECT_EQ(gPasswordCheck.NewText, nullptr);
    EXPECT_EQ(gPasswordCheck.ConfirmText, nullptr);
    StoreEngine(u"");
    FreeValueEditPopup();
  }
}

// Without the confirmation dialog the popup stays up after a refused "Ok"; a second "Ok"
// (no new bind in between) must still ask for the current password.
TEST_F(EditTest, SecondOkWithoutRebindStillAsksForTheCurrentPassword) {
  DestroyNodeWidgets(gConfirmDialogNode);
  FreeConfirmDialogPage();
  StoreOwn(u"old1");
  ASSERT_NE(Open(own_row_), nullptr);
  for (int attempt = 0; attempt < 2; attempt++) {
    SCOPED_TRACE(attempt);
    Type(New(), u"new1");
    Type(Confirm(), u"new1");
    PressOk();
    EXPECT_EQ(gShownPageNode, gValueEditPopupNode);
    EXPECT_EQ(Stored(kOwnPassword, kOwnWidth), TextBytes(u"old1", kOwnWidth));
  }
}

// Typed as a user types: keys reach the row's field, which hands each character to the node
// events and echoes a mask. After "Ok" and after "Cancel" neither the rows nor their fields
// keep a character of it.
TEST_F(EditTest, NothingTypedIntoTheFieldsIsLeftAfterOkOrCancel) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "ok" : "cancel");
    ShowPageNode(base_, nullptr);
    ASSERT_NE(Open(engine_row_), nullptr);  // stored encoded: the scan sees only leftovers
    for (LAYOUT_NODE *row : {New(), Confirm()}) {
      CWidgetBase *field = NodeWidgetBase(row);
      ASSERT_NE(field, nullptr);
      for (char16_t c : std::u16string(u"Kx9Qp")) {
        GetEventLoop()->KeyRecord.ScanCode = 0;
        GetEventLoop()->KeyRecord.UnicodeChar = c;
        field->HandleKey(ACTION_ALPHA);
      }
    }
    EXPECT_EQ(RowText(New()), u"Kx9Qp") << "the field handed its keys to the row";
    ASSERT_TRUE(PoolHolds(u"Kx9Qp"));
    if (ok) PressOk();
    else PressCancel();
    EXPECT_EQ(gShownPageNode, base_);
    EXPECT_FALSE(PoolHolds(u"Kx9Qp"));
    EXPECT_FALSE(PoolHolds(u"KX9QP"));
    StoreEngine(u"");
    FreeValueEditPopup();
  }
}

TEST_F(EditTest, AnAllOnesButtonEventIsIgnored) {
  ASSERT_NE(Open(own_row_), nullptr);
  Type(New(), u"abc1");
  Type(Confirm(), u"abc1");
  OnPasswordDialogOk(NODE_NO_DESCRIPTOR);
  OnPasswordDialogCancel(NODE_NO_DESCRIPTOR);
  EXPECT_EQ(gShownPageNode, gValueEditPopupNode);
  EXPECT_EQ(Stored(kOwnPassword, kOwnWidth), Bytes(kOwnWidth, 0));
  EXPECT_EQ(RowText(New()), u"abc1");
}

}  // namespace
}  // namespace edit_test
