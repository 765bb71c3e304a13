// The confirmation page: its rows, what filling it changes, which box and action each
// question opens, what "Ok" and "Cancel" do with the values, the flags and the event loop,
// the function keys on and off the advanced page, the exit items and the driver's action
// requests.
#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "tests/frontend_dialogs/dialog_fixture.h"
#include "toolkit/widgets/widget_base.h"

namespace dialogs_test {
namespace {

// Tests the confirmation page as a dialog that is filled with texts and an action number, and
// whose buttons then act on that number. The button tests set the stored and cached choice, the
// flags and the loop to known values, fill and show the page, press a row and compare the state
// afterwards. Questions, function keys, exit items and action requests are checked one stage
// earlier, by the box they leave on screen and the action in it. Cases in a loop share this global
// state, so each one sets up again what it depends on.
UINT32 Property(LAYOUT_NODE *node, UINT32 code) {
  for (WIDGET_PROPERTY *p = node->Properties; p != nullptr; p = p->Next) {
    if (p->Id != code) continue;
    UINT32 v = 0;
    // A property shorter than four bytes fills only the first bytes of v and the rest stay zero; a
    // longer one is cut to four, so v is never overrun.
    memcpy(&v, PropertyValue(p), p->Length < sizeof(v) ? p->Length : sizeof(v));
    return v;
  }
  // A missing property gives a value that no expected position or width has, so it fails the
  // comparison instead of passing as 0.
  return 0xFFFFFFFFu;
}

TEST_F(DialogTest, ThePageHasItsSevenRows) {
  LAYOUT_NODE *root = gConfirmDialogNode;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->RowId, (UINT32)CONFIRM_ROW_ROOT);
  EXPECT_EQ(root->NodeKey, CONFIRM_NODE_KEY_ROOT);
  EXPECT_EQ(root->NodeType, (UINT32)NODE_TYPE_ANIMATED_PAGE);
  EXPECT_EQ(root->Descriptor->ItemKind, (UINT32)ITEM_KIND_SELECTABLE_FRAME);
  EXPECT_TRUE(root->Selectable);
  // The value is the address of the button's callback and 0 for the other rows, which lets the
  // loop derive from it whether a row may take the focus.
  struct Expected {
    UINT32 row;
    UINT32 type;
    INT32 key;
    UINT32 value_kind;
    UINT16 string;
    UINT64 value;
    UINT32 x, y, w;
  } rows[] = {
      {63, NODE_TYPE_IMAGE_PAIR, 4097, 0, 0, 0, 0, 0, 1024},
      {64, NODE_TYPE_IMAGE_PAIR, 4098, 0, 0, 0, 0, 229, 1024},
      {65, NODE_TYPE_TEXT_LABEL, 4099, 105, 0, 0, 225, 239, 600},
      {66, NODE_TYPE_TEXT_LABEL, 4100, 105, 0, 0, 225, 279, 600},
      {67, NODE_TYPE_PUSH_BUTTON, 4101, 105, 56, (UINT64)(UINTN)&OnConfirmOk, 520, 534, 130},
      {68, NODE_TYPE_PUSH_BUTTON, 4102, 105, 57, (UINT64)(UINTN)&OnConfirmCancel, 660, 534, 130},
  };
  LAYOUT_NODE *child = root->FirstChild;
  for (const Expected &e : rows) {
    SCOPED_TRACE(e.row);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->RowId, e.row);
    EXPECT_EQ(child->NodeType, e.type);
    EXPECT_EQ(child->NodeKey, e.key);
    EXPECT_EQ(child->ValueKind, e.value_kind);
    EXPECT_EQ(child->Selectable, e.value != 0) << "only the buttons take the focus";
    // The data of every row is read as this one type, the two image rows included; theirs must
    // hold a zero string id and value.
    const CONFIRM_TEXT_DATA *text = (const CONFIRM_TEXT_DATA *)child->Descriptor->Data;
    EXPECT_EQ(child->Descriptor->Kind, (UINT32)NODE_KIND_OWNED);
    EXPECT_EQ(text->StringId, e.string);
    EXPECT_EQ(text->Value, e.value);
    EXPECT_EQ(Property(child, PROP_X), e.x);
    EXPECT_EQ(Property(child, PROP_Y), e.y);
    EXPECT_EQ(Property(child, PROP_WIDTH), e.w);
    child = child->Next;
  }
  // The list must end here: six children and the root make the seven rows.
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(Property(Row(67), PROP_HEIGHT), 35u);
}

TEST_F(DialogTest, ABuildWithoutTheSecondButtonAndARebuildFreeTheOldPage) {
  const UINT32 drop[] = {CONFIRM_ROW_CANCEL};
  ASSERT_NE(BuildConfirmDialogPageWithout(drop, 1), nullptr);
  EXPECT_EQ(Row(CONFIRM_ROW_CANCEL), nullptr);
  EXPECT_NE(Row(CONFIRM_ROW_OK), nullptr);
  // The pool check of the fixture finds a tree the rebuild forgot to free.
  ASSERT_NE(BuildConfirmDialogPage(), nullptr);
  EXPECT_NE(Row(CONFIRM_ROW_CANCEL), nullptr);
}

TEST_F(DialogTest, FillingChangesTheTextsAndTheActionAndRaisesOnlyThoseNodes) {
  ProcessNodeUpdates(gConfirmDialogNode);  // widgetless: only the levels are cleared
  // With all levels at 0, whatever level is found after the fill was raised by the fill.
  for (LAYOUT_NODE *n = gConfirmDialogNode->FirstChild; n != nullptr; n = n->Next) n->PendingLevel = 0;
  FillConfirmDialog(&gSaveAndExitBox, CONFIRM_ACTION_SAVE_AND_EXIT);
  // The last number is the action; the page keeps it apart from the texts, so one box can be
  // filled with different actions.
  EXPECT_EQ(Asking(), (Asked{40, 42, 1}));
  EXPECT_EQ(Text(CONFIRM_ROW_OK)->StringId, 56);
  EXPECT_EQ(Text(CONFIRM_ROW_CANCEL)->StringId, 57);
  EXPECT_EQ(Text(CONFIRM_ROW_OK)->Value, (UINT64)(UINTN)&OnConfirmOk) << "the callback stays";
  for (UINT32 row : {65u, 66u, 67u, 68u}) EXPECT_EQ(Row(row)->PendingLevel, NODE_UPDATE_TEXT) << row;
  for (UINT32 row : {63u, 64u}) EXPECT_EQ(Row(row)->PendingLevel, 0) << row;

  // A root that is not the selectable frame is not this page: nothing changes.
  gConfirmDialogNode->Descriptor->ItemKind = ITEM_KIND_STATIC_TEXT;
  // This box would give {37, 39, 5}, so finding {40, 42, 1} afterwards proves that the fill was
  // refused as a whole.
  FillConfirmDialog(&gLoadOptimizedDefaultsBox, CONFIRM_ACTION_LOAD_OPTIMIZED_DEFAULTS);
  gConfirmDialogNode->Descriptor->ItemKind = ITEM_KIND_SELECTABLE_FRAME;
  EXPECT_EQ(Asking(), (Asked{40, 42, 1}));
}

TEST_F(DialogTest, EachQuestionOpensItsBoxWithItsAction) {
  Base(advanced);
  struct Case {
    const char *what;
    VOID (*open)(VOID);
    Asked asked;
  } cases[] = {
      {"save and exit", ConfirmSaveAndExit, {40, 42, 1}},
      {"exit without saving", ConfirmExitWithoutSaving, {48, 49, 2}},
      {"reset without saving", ConfirmResetWithoutSaving, {50, 51, 10}},
      {"save setup values", ConfirmSaveSetupValues, {46, 47, 3}},
      {"load previous values", ConfirmLoadPreviousValues, {32, 33, 4}},
      {"load optimized defaults", ConfirmLoadOptimizedDefaults, {37, 39, 5}},
      {"save user defaults", ConfirmSaveUserDefaults, {52, 47, 6}},
      {"restore user defaults", ConfirmRestoreUserDefaults, {53, 54, 7}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case left the confirmation page on screen; without this, a question that opened
    // nothing would still pass the page check.
    ShowPageNode(advanced, nullptr);
    c.open();
    EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
    EXPECT_EQ(Asking(), c.asked);
  }
  // Without the page the questions show nothing.
  FreeConfirmDialogPage();
  ShowPageNode(advanced, nullptr);
  ConfirmSaveAndExit();
  EXPECT_EQ(gShownPageNode, advanced);
}

// --- "Ok" and "Cancel" -------------------------------------------------------------------------

TEST_F(DialogTest, OkCarriesOutTheActionOnValuesFlagsAndTheLoop) {
  Base(advanced);
  CEventLoop *loop = GetEventLoop();
  // Each case starts with 0 stored and 5 cached, so the pair afterwards names what happened: 5 and
  // 5 is a save, 0 and 0 a return to the stored value, 0 and 5 means that the values were left
  // alone.
  struct Case {
    const char *what;
    UINT32 action;
    // These decide whether a reset survives an exit without saving: with reset 1 and saved 0 the
    // flag drops to 0, with both at 1 it stays, since an earlier save still needs it.
    UINT8 reset_before, saved_before;
    UINT8 stored, cached;  // the choice in NVRAM and in the cache afterwards (edited to 5)
    // In this table saved ends as 1 only for the save that stays in setup; each case that leaves
    // the loop ends with it at 0.
    UINT8 exits, reset, saved;
  } cases[] = {
      {"save and exit", 1, 0, 0, 5, 5, 1, 0, 0},
      {"save and exit keeps a pending reset", 1, 1, 0, 5, 5, 1, 1, 0},
      {"save and reset", 9, 0, 0, 5, 5, 1, 1, 0},
      {"exit without saving forgets a reset nothing needs", 2, 1, 0, 0, 0, 1, 0, 0},
      {"exit without saving keeps the reset of a save", 2, 1, 1, 0, 0, 1, 1, 0},
      {"save values and stay", 3, 0, 0, 5, 5, 0, 0, 1},
      {"load previous values", 4, 1, 0, 0, 0, 0, 0, 0},
      {"reset without saving", 10, 0, 1, 0, 5, 1, 1, 0},
      {"leave the setup pages", 16, 1, 1, 0, 0, 1, 1, 0},
      {"help box", 20, 0, 0, 0, 5, 0, 0, 0},
      {"plain close", 21, 0, 0, 0, 5, 0, 0, 0},
      {"plain close too", 23, 0, 0, 0, 5, 0, 0, 0},
      {"back from the boot menu", 24, 0, 0, 0, 5, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetStored(0);
    SetCached(kChoice, 5);
    ResetRequiredFlag = c.reset_before;
    SavedThisSessionFlag = c.saved_before;
    // An earlier case may have left this at 1, which would hide a case that fails to ask for the
    // exit.
    loop->MainLoopExit = 0;
    // The box is the same for all cases, so the outcome can depend on the action number alone and
    // not on the texts shown.
    FillConfirmDialog(&gSaveAndExitBox, c.action);
    ShowPageNode(gConfirmDialogNode, nullptr);
    Press(CONFIRM_ROW_OK);
    EXPECT_EQ(Stored(0), c.stored);
    EXPECT_EQ(Cached(kChoice), c.cached);
    EXPECT_EQ(loop->MainLoopExit, c.exits);
    EXPECT_EQ(ResetRequiredFlag, c.reset);
    EXPECT_EQ(SavedThisSessionFlag, c.saved);
    if (!c.exits) {
      EXPECT_EQ(gShownPageNode, advanced) << "back on the base page";
    }
  }
}

TEST_F(DialogTest, OkOfLoadOptimizedDefaultsTakesTheDefaultsAndAsksForAReset) {
  Base(advanced);
  SetStored(0);
  // The cache starts at 0, away from the default of 5, so the load has something to change.
  SetCached(kChoice, 0);
  ResetRequiredFlag = 0;
  FillConfirmDialog(&gLoadOptimizedDefaultsBox, CONFIRM_ACTION_LOAD_OPTIMIZED_DEFAULTS);
  ShowPageNode(gConfirmDialogNode, nullptr);
  Press(CONFIRM_ROW_OK);
  EXPECT_EQ(Cached(kChoice), 5) << "the default of the choice";
  EXPECT_EQ(Stored(0), 0) << "nothing is written before a save";
  // Loading defaults raises the reset flag although nothing is stored yet, and the main loop is
  // not left: the user is back on the base page.
  EXPECT_EQ(ResetRequiredFlag, 1);
  EXPECT_EQ(gShownPageNode, advanced);
}

// An action number outside the table came with a box; it must not start anything.
TEST_F(DialogTest, OkWithAnUnknownActionBootsNothingAndGoesBack) {
  Base(advanced);
  CEventLoop *loop = GetEventLoop();
  // 0, 8, 11 and 17 are gaps between numbers in use, 25 follows the highest action of the table
  // above, and the last value is the far end of the range.
  for (UINT32 action : {0u, 8u, 11u, 17u, 25u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(action);
    loop->MainLoopExit = 0;
    SetCached(kChoice, 5);
    FillConfirmDialog(&gSaveAndExitBox, action);
    ShowPageNode(gConfirmDialogNode, nullptr);
    Press(CONFIRM_ROW_OK);
    // An unknown number must not be taken for a request to start a boot option.
    EXPECT_TRUE(machine->images.launches().empty());
    EXPECT_EQ(loop->MainLoopExit, 0);
    EXPECT_EQ(Cached(kChoice), 5);
    EXPECT_EQ(gShownPageNode, advanced);
  }
}

TEST_F(DialogTest, CancelGoesBackAndChangesNothing) {
  Base(advanced);
  CEventLoop *loop = GetEventLoop();
  // The list mixes actions that save, load, reset and leave with the unknown 99, because "Cancel"
  // must give the same result whatever the number is.
  for (UINT32 action : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 15u, 16u, 20u, 21u, 23u, 24u, 99u}) {
    SCOPED_TRACE(action);
    SetStored(0);
    SetCached(kChoice, 5);
    ResetRequiredFlag = 0;
    SavedThisSessionFlag = 0;
    loop->MainLoopExit = 0;
    loop->ModalExit = 0;
    FillConfirmDialog(&gSaveAndExitBox, action);
    ShowPageNode(gConfirmDialogNode, nullptr);
    Press(CONFIRM_ROW_CANCEL);
    EXPECT_EQ(gShownPageNode, advanced);
    EXPECT_EQ(Stored(0), 0);
    EXPECT_EQ(Cached(kChoice), 5);
    // The four flags are joined with OR, so a single one left nonzero fails the check.
    EXPECT_EQ(loop->MainLoopExit | loop->ModalExit | ResetRequiredFlag | SavedThisSessionFlag, 0);
  }
}

TEST_F(DialogTest, TheModalBoxLearnsWhichButtonEndedIt) {
  Base(other);
  CEventLoop *loop = GetEventLoop();
  struct Case {
    UINT32 row;
    UINT32 result;
  } cases[] = {{CONFIRM_ROW_OK, 0}, {CONFIRM_ROW_CANCEL, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    // 7 is the result of neither button, so a callback that forgets to write the result is
    // noticed.
    gBoxResult = 7;
    loop->ModalExit = 0;
    FillConfirmDialog(&gSaveAndExitBox, CONFIRM_ACTION_MODAL_BOX);
    ShowPageNode(gConfirmDialogNode, nullptr);
    Press(c.row);
    EXPECT_EQ(gBoxResult, c.result);
    // Only the modal loop may end here; raising MainLoopExit as well would leave setup along with
    // the box.
    EXPECT_EQ(loop->ModalExit, 1);
    EXPECT_EQ(loop->MainLoopExit, 0);
    EXPECT_EQ(gShownPageNode, other);
  }
}

TEST_F(DialogTest, AButtonWithoutADescriptorDoesNothing) {
  Base(advanced);
  SetStored(0);
  SetCached(kChoice, 5);
  // The action is one with visible effects: had any of the calls below got through, 5 would be
  // stored and MainLoopExit raised.
  FillConfirmDialog(&gSaveAndExitBox, CONFIRM_ACTION_SAVE_AND_EXIT);
  ShowPageNode(gConfirmDialogNode, nullptr);
  // This marker stands in for a node pointer and is not null, so the callbacks have to test for it
  // separately before they read a descriptor.
  OnConfirmOk(NODE_NO_DESCRIPTOR);
  OnConfirmCancel(NODE_NO_DESCRIPTOR);
  OnConfirmOk(nullptr);
  EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
  EXPECT_EQ(Stored(0), 0);
  EXPECT_EQ(GetEventLoop()->MainLoopExit, 0);
}

// --- Function keys ------------------------------------------------------------------------------

TEST_F(DialogTest, FunctionKeysAskOnTheAdvancedPageOnly) {
  // ESC on the advanced page shows the same texts as "exit without saving", 48 and 49, but with
  // action 16 instead of 2, so the two differ only in what "Ok" does.
  struct Case {
    const char *what;
    UINT16 scan;
    bool on_advanced;
    bool asks;
    Asked asked;
  } cases[] = {
      {"F1 help", SCAN_F1, true, true, {177, 179, 20}},
      {"F1 elsewhere", SCAN_F1, false, false, {}},
      {"F2 previous values", SCAN_F2, true, true, {32, 33, 4}},
      {"F2 elsewhere", SCAN_F2, false, false, {}},
      {"F5 optimized defaults", SCAN_F5, true, true, {37, 39, 5}},
      {"F5 elsewhere", SCAN_F5, false, false, {}},
      {"F10 save", SCAN_F10, true, true, {40, 42, 1}},
      {"F10 elsewhere", SCAN_F10, false, false, {}},
      {"ESC leaves the setup pages", SCAN_ESC, true, true, {48, 49, 16}},
      {"ESC elsewhere goes back", SCAN_ESC, false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Action 0 marks the page as unfilled; a key that should not ask must leave it there.
    FillConfirmDialog(&gSaveAndExitBox, 0);
    Base(advanced);
    // The base page stays the advanced one while another page is on screen, which is why ESC is
    // expected to lead back to advanced.
    if (!c.on_advanced) ShowPageNode(other, nullptr);
    KEY_RECORD key = {};
    key.ScanCode = c.scan;
    // The dispatcher returns false whether or not the key opened a box, so the return value cannot
    // tell the cases apart; the page and the action do.
    EXPECT_FALSE(HotKeyDispatch(&key));
    if (c.asks) {
      EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
      EXPECT_EQ(Asking(), c.asked);
    } else {
      EXPECT_EQ(Asking().action, 0u) << "no box was filled";
      // ESC shows the base page again; the other keys leave the page alone.
      EXPECT_EQ(gShownPageNode, c.scan == SCAN_ESC ? advanced : other);
    }
  }
}

// --- Exit items and action requests ------------------------------------------------------------

TEST_F(DialogTest, ExitItemsAndActionRequestsOpenTheirBoxes) {
  // The code of an item is not always the action of its box: code 9 opens the question of code 1
  // and carries action 1, so "Ok" there saves and exits without the added reset of action 9.
  struct Case {
    const char *what;
    UINT16 code;
    Asked asked;
  } items[] = {
      {"save and exit", 1, {40, 42, 1}},
      {"exit without saving", 2, {48, 49, 2}},
      {"last changes asks the save question", 9, {40, 42, 1}},
      {"reset without saving", 10, {50, 51, 10}},
      {"save values", 3, {46, 47, 3}},
      {"previous values", 4, {32, 33, 4}},
      {"optimized defaults", 5, {37, 39, 5}},
      {"user defaults", 6, {52, 47, 6}},
      {"restore user defaults", 7, {53, 54, 7}},
  };
  for (const Case &c : items) {
    SCOPED_TRACE(c.what);
    Base(advanced);
    // The call returns with the box still open; the answer comes later through the buttons, and
    // true means only that the code was known.
    EXPECT_TRUE(RunExitItem(c.code));
    EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
    EXPECT_EQ(Asking(), c.asked);
  }
  // An unknown code is reported by false and must not disturb the page on screen.
  for (UINT16 unknown : {0, 8, 39, 254, 255}) {
    SCOPED_TRACE(unknown);
    Base(advanced);
    EXPECT_FALSE(RunExitItem(unknown));
    EXPECT_EQ(gShownPageNode, advanced);
  }

  struct Request {
    UINT64 request;
    Asked asked;
  } requests[] = {
      {EFI_BROWSER_ACTION_REQUEST_RESET, {50, 51, 10}},
      {EFI_BROWSER_ACTION_REQUEST_SUBMIT, {40, 42, 1}},
      {EFI_BROWSER_ACTION_REQUEST_EXIT, {48, 49, 2}},
  };
  for (const Request &r : requests) {
    SCOPED_TRACE(r.request);
    Base(advanced);
    // Success means that the question was put, not that the reset, submit or exit has been carried
    // out.
    EXPECT_EQ(HandleActionRequest(r.request), EFI_SUCCESS);
    EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
    EXPECT_EQ(Asking(), r.asked);
  }
}

TEST_F(DialogTest, TheRefreshOfAllPagesMarksTheAdvancedPage) {
  EXPECT_EQ(gRefreshAllPagesHandler, RefreshAllPages) << "the page's builder installs it";
  // Updates still pending from the setup are worked off first, so that they are not mistaken for
  // the mark made by the refresh.
  ProcessNodeUpdates(advanced);
  // A node with a data item is brought up to date whole when its page is marked.
  LAYOUT_NODE *button = advanced->FirstChild;
  button->PendingLevel = 0;
  button->DataItemKind = 1;
  RefreshAllPages();
  EXPECT_EQ(button->PendingLevel, NODE_UPDATE_CONTENT);
  // The kind was set for this check only and goes back before the fixture takes the page down.
  button->DataItemKind = 0;
}

}  // namespace
}  // namespace dialogs_test
