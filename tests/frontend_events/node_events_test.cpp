// The node events over a form set of the test's own: a changed answer reaches the variable
// cache and the owning driver (CHANGING, then CHANGED), sets the reset-required flag when
// the control asks for it, and lands where a date's or time's storage bits say; the
// function-key table and its dispatch; the driver's action requests; the front end's own
// items; the date/time dialog's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_globals.h"
#include "engine/variable_cache.h"
#include "forms/driver_calls.h"
#include "forms/page_values.h"
#include "forms/question_values.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/model/node_events.h"
#include "frontend/pages/message_box.h"
#include "tests/forms_support/forms_fixture.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/widget_base.h"

using namespace forms_test;

namespace {

using Driver = fwtools::HiiFormsDriver;

// Questions of the fixture form set and where their values live in the 64-byte store.
enum : uint16_t {
  kResetOneOf = 0x50,  // offset 0, interactive, reset required
  kCheckbox = 0x51,    // offset 1, interactive
  kNumeric = 0x52,     // offset 2, 2 bytes, interactive, reset required
  kText = 0x53,        // offset 8, up to 8 characters
  kDate = 0x54,        // offset 24, in the store, interactive
  kTime = 0x55,        // offset 28, in the store, interactive
  kClockDate = 0x56,   // the real-time clock, interactive
  kPlainOneOf = 0x57,  // offset 32
  kResetNote = 0x58,   // the store of varstore id 0xF017
  kSubmenu = 0x59,     // leads to form 2, interactive
};
inline constexpr EFI_GUID kResetStoreGuid = {0x0B7D21C4, 0x5F6A, 0x4E38, {0xA1, 0x9C, 0x27, 0x3E, 0x40, 0x5B, 0x6D, 0x83}};

// HandleNodeEvent takes the event code by address, so Event stores it here before it calls. Being
// a global, it stays addressable after the call has returned.
INT32 gCode = 0;

// The tests share the process-wide state of the front end and engine, so what a test changes there
// must be undone before the next one. SetUp starts from a clean state and TearDown cleans again,
// because plain TEST cases in this program do not go through SetUp.
class NodeEventsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ResetFrontEndState();
    ResetRequiredFlag = 0;
    gActionDiscarded = FALSE;
    // Some tests overwrite handlers, scan codes and shift states in the live table. This copy is
    // what TearDown puts back, so it has to be taken before the test body runs.
    memcpy(saved_table, gHotkeyTable, sizeof(saved_table));
  }
  void TearDown() override {
    memcpy(gHotkeyTable, saved_table, sizeof(saved_table));
    // An interactive submenu readies the message box page for its driver's questions.
    ReleaseMessageBoxState();
    ResetFrontEndState();
    ForgetEventLoop();
    ResetRequiredFlag = 0;
    gActionDiscarded = FALSE;
    FormsTest::TearDown();
  }

  // Builds the form set, publishes it and fills the cache, in that order: the variables exist
  // before the driver is published, and the cache is loaded after the parse has produced the
  // controls. The returned driver is the one whose callbacks and buffers the tests inspect.
  Driver &PublishQuestions() {
    // The store starts as 64 zero bytes, so a test that expects no change can simply look for
    // zeros, as the refused one-of and the refused date do.
    Bytes store(64, 0);
    machine->variables.Set(u"TestStore", &kStoreGuid, 7, store.size(), store.data());
    Bytes note(4, 0);
    machine->variables.Set(u"ResetNote", &kResetStoreGuid, 7, note.size(), note.data());
    fwtools::IfrStrings strings = FixtureStrings();
    IfrBuilder b;
    b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
    b.Varstore(RESET_REQUIRED_VARSTORE_ID, kResetStoreGuid, 4, "ResetNote");
    b.Form(1, kTitle);
    // The checkbox sits at offset 2 of the 4-byte store, clear of bytes 0 and 1, which the save
    // test reads back as the 16-bit reset note.
    b.CheckBox(Q(kResetNote, 2, RESET_REQUIRED_VARSTORE_ID), 0);
    // The second option's value is 5 while its index is 1, so storing the index in place of the
    // value would show. These values must agree with option_values below, which the bound
    // descriptor carries.
    b.OneOf(Q(kResetOneOf, 0, kStoreId, EFI_IFR_FLAG_CALLBACK | EFI_IFR_FLAG_RESET_REQUIRED), 0)
        .Option(kOptionOff, 0, 0, 0)
        .Option(kOptionOn, 0, 0, 5)
        .End();
    b.CheckBox(Q(kCheckbox, 1, kStoreId, EFI_IFR_FLAG_CALLBACK), 0);
    b.Numeric(Q(kNumeric, 2, kStoreId, EFI_IFR_FLAG_CALLBACK | EFI_IFR_FLAG_RESET_REQUIRED), EFI_IFR_NUMERIC_SIZE_2,
              0, 0xFFFF, 1);
    // Eight characters of two bytes take offsets 8 to 23, so the text ends just before the date at
    // 24. A longer limit would make the two questions overlap.
    b.String(Q(kText, 8), 0, 8);
    b.Date(Q(kDate, 24, kStoreId, EFI_IFR_FLAG_CALLBACK), QF_DATE_STORAGE_NORMAL);
    b.Time(Q(kTime, 28, kStoreId, EFI_IFR_FLAG_CALLBACK), QF_TIME_STORAGE_NORMAL);
    // Both the offset and the varstore id are 0, since this date has no place in the 64-byte
    // store. Its storage flag is what sends it to the clock.
    b.Date(Q(kClockDate, 0, 0, EFI_IFR_FLAG_CALLBACK), QF_DATE_STORAGE_TIME);
    b.OneOf(Q(kPlainOneOf, 32), 0).Option(kOptionOff, 0, 0, 0).Option(kOptionOn, 0, 0, 7).End();
    b.Ref(Q(kSubmenu, 0, 0, EFI_IFR_FLAG_CALLBACK), 2);
    b.End();
    // Form 2 has no questions. It is here so that the submenu has a page to lead to, which the
    // submenu test asserts through TargetPageIndex.
    b.Form(2, kTitle);
    b.End();
    b.End();
    Driver &driver = Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), strings.Packages())},
                             Driver::Storage::Nvram);
    // These are EXPECT and not ASSERT because gtest's ASSERT macros return without a value and
    // cannot be used in a function that returns one. After a failure here the test goes on, and
    // later failures may just be consequences.
    EXPECT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    EXPECT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    return driver;
  }

  // A descriptor bound to the control of a question (one-of values carry their options).
  NODE_DESCRIPTOR Bound(uint16_t question) {
    NODE_DESCRIPTOR d = {};
    d.Kind = NODE_KIND_CONTROL;
    d.ItemKind = ITEM_KIND_CONTROL_VALUE;
    d.Data = ControlOf(question);
    EXPECT_NE(d.Data, nullptr) << "question " << question;
    // This list fits kResetOneOf. A test that binds another one-of must replace it, as the first
    // test does for kPlainOneOf, whose second value is 7. The descriptor points into the fixture,
    // so it is good for the length of the test.
    d.OptionList = &options;
    return d;
  }

  // Reads the value through the engine's question access and not from the driver's buffer, so a
  // test can tell a cached change from one that was submitted. The question must have a control,
  // as the pointer is used unchecked.
  Bytes Stored(uint16_t question, size_t width) {
    CONTROL_INFO *c = ControlOf(question);
    // The 0xEE filling keeps a read that wrote nothing from passing as a stored zero.
    Bytes out(width, 0xEE);
    EXPECT_EQ(GetQuestionValue(c->VariableIndex, GetControlVarOffset(c), width, out.data(), 0), EFI_SUCCESS);
    return out;
  }

  // The browser actions the driver saw for a question since `from`.
  std::vector<EFI_BROWSER_ACTION> Actions(const Driver &driver, size_t from, uint16_t question) {
    std::vector<EFI_BROWSER_ACTION> out;
    // Callers take `from` as the size of the callback log just before their event, so calls made
    // during loading or by earlier cases are left out. The order of the log is kept, which lets a
    // test compare sequences.
    for (size_t i = from; i < driver.callbacks().size(); i++)
      if (driver.callbacks()[i].question == question) out.push_back(driver.callbacks()[i].action);
    return out;
  }

  void Event(NODE_DESCRIPTOR *d, INT32 code, VOID *data) {
    gCode = code;
    HandleNodeEvent(d, &gCode, data);
  }

  // An answer for a one-of arrives as an index into this array: index 1 stores 5, and index 2 is
  // the first one out of range.
  ONE_OF_OPTION option_values[2] = {{kOptionOff, 0}, {kOptionOn, 5}};
  ONE_OF_OPTION_LIST options = {2, option_values, 0};
  HOTKEY_ENTRY saved_table[HOTKEY_TABLE_ENTRIES];
};

// The comparison is exact: a missing call, an extra one or the reverse order fails.
const std::vector<EFI_BROWSER_ACTION> kChangingThenChanged = {EFI_BROWSER_ACTION_CHANGING, EFI_BROWSER_ACTION_CHANGED};

TEST_F(NodeEventsTest, AChangedAnswerReachesTheCacheTheDriverAndTheResetFlag) {
  Driver &driver = PublishQuestions();
  // The value 7 differs from the 5 of the other one-of, so a mix-up of the two option lists would
  // show in the stored byte.
  ONE_OF_OPTION plain_values[2] = {{kOptionOff, 0}, {kOptionOn, 7}};
  ONE_OF_OPTION_LIST plain = {2, plain_values, 0};
  UINT32 second = 1;
  UINT32 on = 1;
  // The number arrives as 64 bits but the question is 2 bytes wide. 0x1234 is stored low byte
  // first, as 0x34, 0x12.
  UINT64 number = 0x1234;
  // A text shorter than the question's room: nothing past its terminator may be read.
  std::vector<CHAR16> text = {'A', 'B', 0};
  // Storing, asking the driver and flagging a reset vary independently here: the plain one-of and
  // the text are stored with no callback, and the checkbox calls back without needing a reset. The
  // stored bytes also set how much is read back; the text's 8 bytes cover two characters and the
  // zeros after them.
  struct Case {
    const char *what;
    uint16_t question;
    VOID *data;
    ONE_OF_OPTION_LIST *list;
    Bytes stored;
    bool callbacks;
    UINT8 reset;
  } cases[] = {
      {"one-of with the reset flag", kResetOneOf, &second, &options, {5}, true, 1},
      {"one-of without it", kPlainOneOf, &second, &plain, {7}, false, 0},
      {"checkbox", kCheckbox, &on, nullptr, {1}, true, 0},
      {"numeric with the reset flag", kNumeric, &number, nullptr, {0x34, 0x12}, true, 1},
      {"short text", kText, text.data(), nullptr, {'A', 0, 'B', 0, 0, 0, 0, 0}, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, because a flag left at 1 by the first one-of would hide a wrong
    // result in the next.
    ResetRequiredFlag = 0;
    size_t from = driver.callbacks().size();
    NODE_DESCRIPTOR d = Bound(c.question);
    d.OptionList = c.list;
    Event(&d, WIDGET_EVENT_ACTIVATE, c.data);
    EXPECT_EQ(Stored(c.question, c.stored.size()), c.stored);
    EXPECT_EQ(Actions(driver, from, c.question),
              c.callbacks ? kChangingThenChanged : std::vector<EFI_BROWSER_ACTION>{});
    EXPECT_EQ(ResetRequiredFlag, c.reset);
  }
}

TEST_F(NodeEventsTest, AnOptionIndexPastTheListChangesNothing) {
  PublishQuestions();
  NODE_DESCRIPTOR d = Bound(kResetOneOf);
  // The list has two options, so 2 is the smallest index outside it. An off-by-one in the bounds
  // check would read past option_values.
  UINT32 past = 2;
  Event(&d, WIDGET_EVENT_ACTIVATE, &past);
  EXPECT_EQ(Stored(kResetOneOf, 1), Bytes{0});
}

// The engine puts the old value back while the driver decides, so a refusal leaves the
// value the driver saw last; the node is raised to show it.
TEST_F(NodeEventsTest, ARefusingDriverKeepsItsValueRaisesTheNodeAndStillNeedsAReset) {
  Driver &driver = PublishQuestions();
  // The handler fails for both CHANGING and CHANGED, as it does not look at the action.
  for (uint16_t q : {kResetOneOf, kDate})
    driver.SetQuestionHandler(q, [](Driver &, const Driver::CallbackCall &) { return EFI_DEVICE_ERROR; });

  NODE_DESCRIPTOR one_of = Bound(kResetOneOf);
  UINT32 second = 1;
  Event(&one_of, WIDGET_EVENT_ACTIVATE, &second);
  EXPECT_EQ(Stored(kResetOneOf, 1), Bytes{0});
  EXPECT_EQ(ResetRequiredFlag, 1) << "the reset flag follows the control, not the driver";

  // The date's node sits in the current form row; the refresh after a date edit does not
  // touch the row, so the level the refusal raised stays to be seen.
  struct Case {
    // The refused case has to come first: it relies on the handler set above and on the date still
    // being zero. The accepted case then removes the handler and stores 2030 as 0xEE, 0x07
    // (0x07EE), followed by month 4 and day 9.
    bool refuse;
    UINT8 level;
    Bytes stored;
  } cases[] = {{true, NODE_UPDATE_TEXT, {0, 0, 0, 0}}, {false, NODE_UPDATE_NONE, {0xEE, 0x07, 4, 9}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.refuse ? "refused" : "accepted");
    if (!c.refuse) driver.SetQuestionHandler(kDate, nullptr);
    NODE_DESCRIPTOR date = Bound(kDate);
    // A minimal tree: the row has no descriptor and its one child carries the date's. Both nodes
    // are built anew for each case, so a level raised by the refusal cannot carry over into the
    // accepted one.
    LAYOUT_NODE row = {}, value = {};
    row.Descriptor = NODE_NO_DESCRIPTOR;
    value.Descriptor = &date;
    row.FirstChild = &value;
    value.Parent = &row;
    gCurrentFormRow = &row;
    EFI_TIME t = {};
    t.Year = 2030;
    t.Month = 4;
    t.Day = 9;
    Event(&date, WIDGET_EVENT_ACTIVATE, &t);
    EXPECT_EQ(value.PendingLevel, c.level);
    EXPECT_EQ(Stored(kDate, 4), c.stored);
    // The global points at a local node, so it is cleared before the node goes out of scope.
    // Otherwise TearDown or the next case could follow a dangling pointer.
    gCurrentFormRow = nullptr;
  }
}

TEST_F(NodeEventsTest, DatesAndTimesAreStoredWhereTheirStorageBitsSay) {
  Driver &driver = PublishQuestions();
  EFI_TIME before = {};
  ASSERT_EQ(machine->runtime_services()->GetTime(&before, nullptr), EFI_SUCCESS);
  // If the clock already stood in 2031, the later check that the year did not reach it would fail
  // for no fault of the code, so the test stops here instead.
  ASSERT_NE(before.Year, 2031);

  EFI_TIME date = {};
  date.Year = 2031;
  date.Month = 2;
  date.Day = 3;
  date.Hour = 22;  // not a date's field: ignored
  size_t from = driver.callbacks().size();
  NODE_DESCRIPTOR d = Bound(kDate);
  Event(&d, WIDGET_EVENT_ACTIVATE, &date);
  // 2031 is 0x07EF, so the year takes two bytes, low byte first, and month and day take one each.
  // The hour of 22 must leave no trace in these four bytes.
  EXPECT_EQ(Stored(kDate, 4), (Bytes{0xEF, 0x07, 2, 3}));
  EXPECT_EQ(Actions(driver, from, kDate), kChangingThenChanged);

  EFI_TIME time = {};
  time.Year = 1999;  // not a time's field: ignored
  time.Hour = 13;
  time.Minute = 14;
  time.Second = 15;
  NODE_DESCRIPTOR t = Bound(kTime);
  Event(&t, WIDGET_EVENT_ACTIVATE, &time);
  EXPECT_EQ(Stored(kTime, 3), (Bytes{13, 14, 15}));

  EFI_TIME now = {};
  ASSERT_EQ(machine->runtime_services()->GetTime(&now, nullptr), EFI_SUCCESS);
  EXPECT_NE(now.Year, 2031) << "a date kept in a varstore never reaches the clock";
  // Tested as a pair: a clock that happens to be in hour 13 or at minute 14 is fine, and just both
  // together count as the stored time having leaked into it.
  EXPECT_EQ(now.Hour == 13 && now.Minute == 14, false);

  // A date kept by the clock is set there, and its driver is not asked.
  EFI_TIME clock = {};
  clock.Year = 2030;
  clock.Month = 6;
  clock.Day = 7;
  // Taken again here, as the events above have already added to the log.
  from = driver.callbacks().size();
  NODE_DESCRIPTOR c = Bound(kClockDate);
  Event(&c, WIDGET_EVENT_ACTIVATE, &clock);
  ASSERT_EQ(machine->runtime_services()->GetTime(&now, nullptr), EFI_SUCCESS);
  EXPECT_EQ(now.Year, 2030);
  EXPECT_EQ(now.Month, 6);
  EXPECT_EQ(now.Day, 7);
  EXPECT_TRUE(Actions(driver, from, kClockDate).empty());
}

TEST_F(NodeEventsTest, AnInteractiveSubmenuAsksItsDriverBeforeItOpens) {
  Driver &driver = PublishQuestions();
  NODE_DESCRIPTOR d = Bound(kSubmenu);
  // Without a resolved target the event would have no page to open, and the test would say nothing
  // about asking before opening.
  ASSERT_NE(((CONTROL_INFO *)d.Data)->TargetPageIndex, CONTROL_TARGET_NONE);
  size_t from = driver.callbacks().size();
  Event(&d, WIDGET_EVENT_ACTIVATE, nullptr);
  std::vector<EFI_BROWSER_ACTION> seen = Actions(driver, from, kSubmenu);
  ASSERT_FALSE(seen.empty());
  // Just the first action is pinned down. Further actions may follow once the driver has agreed,
  // and they do not concern this test.
  EXPECT_EQ(seen.front(), (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_CHANGING);
  EXPECT_EQ(ResetRequiredFlag, 0);
}

TEST_F(NodeEventsTest, EscapeEndsARunningBoxOnTheItemsThatCloseIt) {
  CEventLoop *loop = GetEventLoop();
  OWNED_ITEM_RECORD record = {};
  // Two conditions are needed to end the box: it must be running, and the item must be of a
  // closing kind. 0x1001B appears with both modal values to show the first, and static text inside
  // a running box shows the second.
  struct Case {
    UINT32 kind;
    UINT8 modal;
    UINT8 ended;
  } cases[] = {
      {0x1001B, 1, 1}, {0x1001C, 1, 1}, {0x1001E, 1, 1}, {0x1002A, 1, 1}, {ITEM_KIND_SELECTABLE_FRAME, 1, 1},
      {0x10140, 1, 1}, {0x1001B, 0, 0}, {ITEM_KIND_STATIC_TEXT, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    // An exit requested by one case would otherwise still be set when a case that expects 0 is
    // checked.
    loop->ModalExit = 0;
    gModalBoxRunning = c.modal;
    NODE_DESCRIPTOR d = {};
    d.Kind = NODE_KIND_OWNED;
    d.ItemKind = c.kind;
    d.Data = &record;
    Event(&d, WIDGET_EVENT_LIST_DISMISSED, nullptr);
    EXPECT_EQ(loop->ModalExit, c.ended);
  }
}

// --- The function-key table --------------------------------------------------------------------

std::vector<int> gHandlerLog;
// A hotkey handler is a plain function pointer and cannot carry a captured index, so the slot
// number is a template argument. Each N gives a separate function that logs its own number.
template <int N>
VOID Record(UINTN a, UINTN b, UINTN c) {
  // The OR is zero exactly when all three arguments are zero, so one check covers them.
  EXPECT_EQ(a | b | c, 0u) << "handlers get three zero arguments";
  gHandlerLog.push_back(N);
}
// Recorder N belongs in slot N. The logged numbers are therefore table positions, not key numbers:
// F10 logs 7 and F12 logs 5.
const HOTKEY_HANDLER kRecorders[HOTKEY_TABLE_ENTRIES] = {Record<0>, Record<1>, Record<2>, Record<3>, Record<4>,
                                                          Record<5>, Record<6>, Record<7>, Record<8>, Record<9>,
                                                          Record<10>, Record<11>, Record<12>};

TEST_F(NodeEventsTest, TheFunctionKeyTableInItsOrder) {
  // The position is part of what is checked, not just the content: dispatch runs matches in table
  // order, and the tests below address slots by number, such as 4 for F9 and 9 for F5.
  struct Row {
    const char *key;
    UINT16 scan;
    UINT64 flag;
  } rows[HOTKEY_TABLE_ENTRIES] = {
      {"F3", 0x0D, 0},  {"F4", 0x0E, 0}, {"F7", 0x11, 0}, {"F8", 0x12, 0},  {"F9", 0x13, 0},
      {"F12", 0x16, 0}, {"F6", 0x10, 0}, {"F10", 0x14, 0}, {"F2", 0x0C, 1}, {"F5", 0x0F, 1},
      {"F1", 0x0B, 1},  {"ESC", 0x17, 0}, {"F11", 0x15, 0},
  };
  for (UINT32 i = 0; i < HOTKEY_TABLE_ENTRIES; i++) {
    SCOPED_TRACE(rows[i].key);
    EXPECT_EQ(gHotkeyTable[i].ScanCode, rows[i].scan);
    EXPECT_EQ(gHotkeyTable[i].Character, 0);
    EXPECT_EQ(gHotkeyTable[i].ShiftState, 0u);
    EXPECT_EQ(gHotkeyTable[i].Flag, rows[i].flag);
  }
  EXPECT_EQ(gHotkeyTable[12].Handler, IgnoreHotkey);
  // F11 only returns; a key of the table whose page is not built yet runs nothing.
  KEY_RECORD f11 = {};
  f11.ScanCode = 0x15;
  // FALSE does not mean that nothing ran. The next test gets the same result from keys whose
  // handlers did run, so a caller cannot use it to tell whether a key was handled.
  EXPECT_FALSE(HotKeyDispatch(&f11));
  KEY_RECORD f10 = {};
  f10.ScanCode = 0x14;
  EXPECT_FALSE(HotKeyDispatch(&f10));
}

TEST_F(NodeEventsTest, DispatchRunsEveryMatchInTableOrder) {
  for (UINT32 i = 0; i < HOTKEY_TABLE_ENTRIES; i++) gHotkeyTable[i].Handler = kRecorders[i];
  // Slot 2 normally holds F7 and slot 7 holds F10. With both on scan code 0x14, one key press must
  // log 2 and then 7, which shows that the search does not stop at its first match.
  gHotkeyTable[2].ScanCode = 0x14;  // a second F10 entry, before the real one
  gHotkeyTable[4].ShiftState = EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED;
  gHotkeyTable[9].Handler = nullptr;  // F5 without a handler
  struct Case {
    const char *what;
    UINT16 scan;
    CHAR16 character;
    UINT32 shift;
    std::vector<int> ran;
  } cases[] = {
      {"F10 runs both of its entries in order", 0x14, 0, 0, {2, 7}},
      {"the character is compared with the scan code", 0x14, u'x', 0, {}},
      {"a shifted key misses an unshifted entry", 0x0B, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED, {}},
      {"a shifted entry wants its shift", 0x13, 0, 0, {}},
      {"either shift key meets it", 0x13, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED, {4}},
      {"an entry without a handler is skipped", 0x0F, 0, 0, {}},
      {"ESC", 0x17, 0, 0, {11}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gHandlerLog.clear();
    // Starts from zero so that the scan code, character and shift state listed in the case are the
    // whole key. All three take part in the match.
    KEY_RECORD key = {};
    key.ScanCode = c.scan;
    key.UnicodeChar = c.character;
    key.ShiftState = c.shift;
    EXPECT_FALSE(HotKeyDispatch(&key));
    EXPECT_EQ(gHandlerLog, c.ran);
  }
}

TEST_F(NodeEventsTest, F12WorksInsideAModalBoxAndOtherKeysDoNot) {
  for (UINT32 i = 0; i < HOTKEY_TABLE_ENTRIES; i++) gHotkeyTable[i].Handler = kRecorders[i];
  CEventLoop *loop = GetEventLoop();
  // The second field is a static item's row callback, so 0 here keeps the handler log limited to
  // what the function keys run.
  NODE_TEXT_DATA text = {1, 0};
  NODE_DESCRIPTOR owned = {};
  owned.Kind = NODE_KIND_OWNED;
  owned.ItemKind = ITEM_KIND_STATIC_TEXT;
  owned.Data = &text;
  struct Case {
    const char *what;
    UINT8 modal;
    UINT16 scan;
    std::vector<int> ran;
  } cases[] = {
      {"F12 in a box", 1, 0x16, {5}},
      {"F10 in a box", 1, 0x14, {}},
      {"F10 outside", 0, 0x14, {7}},
      {"F12 outside runs once", 0, 0x16, {5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gHandlerLog.clear();
    gModalBoxRunning = c.modal;
    // The key reaches the handler through the event loop's record, as the event itself carries no
    // data. Clearing the record first drops any character or shift state that would spoil the
    // match.
    memset(&loop->KeyRecord, 0, sizeof(loop->KeyRecord));
    loop->KeyRecord.ScanCode = c.scan;
    Event(&owned, 14, nullptr);
    EXPECT_EQ(gHandlerLog, c.ran);
  }
}

// --- Action requests --------------------------------------------------------------------------

TEST_F(NodeEventsTest, ActionRequestsSubmitOrDiscardThePageAndEmptyTheVisitedList) {
  Driver &driver = PublishQuestions();
  UINT32 page = 0;
  ASSERT_NE(PageOfForm(1, &page), nullptr);
  // Three outcomes are told apart by comparing the driver's byte with the cached one. A reset
  // request leaves them different (0 and 9), a submit brings the driver up to 9, and a discard
  // brings the cache back to 0. The visited list is emptied in all of them.
  struct Case {
    UINT64 request;
    bool discarded;
    UINT8 stored;  // the driver's store after the request, the cache having been changed to 9
    UINT8 cached;
  } cases[] = {
      {EFI_BROWSER_ACTION_REQUEST_RESET, false, 0, 9},
      {EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, false, 9, 9},
      {EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT, false, 9, 9},
      {EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD, true, 0, 0},
      {EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT, true, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    gActionDiscarded = FALSE;
    Bytes zero(64, 0);
    // An earlier submit leaves 9 in the driver's store, which would make a later discard restore 9
    // instead of 0.
    driver.SetBufferValue("TestStore", zero);
    CONTROL_INFO *control = ControlOf(kPlainOneOf);
    UINT8 nine = 9;
    // Changes the cached value alone. The driver's byte stays 0 until a request submits the page,
    // and that difference is what the cases measure.
    ASSERT_EQ(SetQuestionValue(control->VariableIndex, GetControlVarOffset(control), 1, &nine), EFI_SUCCESS);
    gFormModel.CurrentPageIndex = page;
    // The visited list counts pages from 1 while CurrentPageIndex counts from 0, hence the + 1
    // here and in the check below.
    ASSERT_EQ(MarkPageVisited(page + 1), EFI_SUCCESS);
    EXPECT_EQ(HandleActionRequest(c.request), EFI_SUCCESS);
    EXPECT_FALSE(IsPageVisited(page + 1)) << "the visited list is emptied";
    EXPECT_EQ(gActionDiscarded, c.discarded);
    // 32 is the offset of kPlainOneOf in the store.
    EXPECT_EQ(driver.BufferValue("TestStore")[32], c.stored);
    EXPECT_EQ(Stored(kPlainOneOf, 1), Bytes{c.cached});
  }
}

// --- The save ------------------------------------------------------------------------------------

TEST_F(NodeEventsTest, TheSaveWritesTheCacheAndRecordsAPendingResetInItsVarstore) {
  Driver &driver = PublishQuestions();
  UINT8 nine = 9;
  CONTROL_INFO *control = ControlOf(kPlainOneOf);
  ASSERT_EQ(SetQuestionValue(control->VariableIndex, GetControlVarOffset(control), 1, &nine), EFI_SUCCESS);
  // The case without a reset runs first, while the note is still zero. In the opposite order it
  // would depend on the save writing the 1 back to 0.
  struct Case {
    UINT8 reset;
    UINT16 note;
  } cases[] = {{0, 0}, {1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.reset));
    ResetRequiredFlag = c.reset;
    EXPECT_TRUE(SaveChangesFromFrontEnd());
    EXPECT_EQ(driver.BufferValue("TestStore")[32], 9) << "the changed value reaches its driver";
    Bytes note = driver.BufferValue("ResetNote");
    // The next line indexes two bytes, so a missing or short variable has to stop the test here.
    ASSERT_GE(note.size(), 2u);
    EXPECT_EQ(note[0] | (note[1] << 8), c.note);
  }
}

TEST(NextSpecialItemPath, PathsAreCopiedWholeOrSkipped) {
  // One character more than a path may have, against `exact`, which just fits. The buffer below
  // has one element beyond the limit for the terminator, so the longest accepted path fills it
  // completely.
  std::u16string long_path(SPECIAL_ITEM_BOOT_PATH_CHARS + 1, u'x');
  std::u16string exact(SPECIAL_ITEM_BOOT_PATH_CHARS, u'y');
  struct Case {
    const char *what;
    std::u16string list;
    size_t room;  // characters of the list that may be read
    std::vector<std::u16string> paths;  // "-" for a path that is skipped
  } cases[] = {
      {"two paths", u"\\A.EFI|\\B.EFI", 64, {u"\\A.EFI", u"\\B.EFI"}},
      {"an empty one between", u"A||B", 64, {u"A", u"-", u"B"}},
      {"a trailing separator", u"A|", 64, {u"A"}},
      {"too long is skipped, the next is tried", long_path + u"|C", 64, {u"-", u"C"}},
      {"exactly the buffer", exact, 64, {exact}},
      {"the list ends at its room", u"ABCDEF", 3, {u"ABC"}},
      {"nothing", u"", 64, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CHAR16> list(c.list.begin(), c.list.end());
    // Pads a short list with zeros up to its stated room, so reading within the room stays inside
    // the vector. A list longer than its room keeps its tail: with room 3, "DEF" is still there
    // after "ABC" and must not be returned.
    list.resize(c.room > list.size() ? c.room : list.size(), 0);
    std::vector<std::u16string> got;
    // The cursor is the sole state between calls. It starts at 0, and the same variable must be
    // passed back for the walk to move on.
    UINTN cursor = 0;
    CHAR16 path[SPECIAL_ITEM_BOOT_PATH_CHARS + 1];
    BOOLEAN fits = FALSE;
    // The return value says whether there was another entry, and `fits` whether its path was
    // copied, so an empty or overlong entry does not end the walk. The guard stops after ten
    // rounds if the cursor fails to advance; the longest case needs three.
    for (int guard = 0; guard < 10 && NextSpecialItemPath(list.data(), c.room, &cursor, path, &fits); guard++)
      got.push_back(fits ? std::u16string((const char16_t *)path) : u"-");
    EXPECT_EQ(got, c.paths);
  }
}

// --- The front end's own items ----------------------------------------------------------------

struct ItemLog {
  std::vector<std::string> calls;
} gItems;

VOID ListCallback(NODE_DESCRIPTOR *d, INT32 *word, UINT32 kind, INT32 *record) {
  // The kind is logged in decimal, so 0x1001E reads as 65566 and 0x10029 as 65577 in the expected
  // strings.
  gItems.calls.push_back("list " + std::to_string(*word) + " " + std::to_string(kind) + (record ? " event" : ""));
}
VOID ItemCallback(NODE_DESCRIPTOR *d, VOID *data) {
  gItems.calls.push_back(std::string("item") + (data ? " data" : ""));
}
VOID RowAction(NODE_DESCRIPTOR *d) { gItems.calls.push_back("row"); }
VOID GroupCallback(NODE_DESCRIPTOR *d, VOID *data, UINT32 size, INT32 *record) {
  gItems.calls.push_back("group " + std::to_string(size) + (data ? " data" : "") + (record ? " event" : ""));
}

NODE_DESCRIPTOR Owned(UINT32 kind, VOID *data) {
  NODE_DESCRIPTOR d = {};
  d.Kind = NODE_KIND_OWNED;
  d.ItemKind = kind;
  d.Data = data;
  return d;
}

TEST_F(NodeEventsTest, OctetsAreKeptWithTheirLimits) {
  // Two limits are covered, 223 and 255. For both there is a value just over and one exactly at
  // the limit, so a cut that starts one too early or too late is caught. The input is 16 bits
  // wide, as 300 would not survive in a byte.
  struct Case {
    UINT32 kind;
    UINT16 typed;
    UINT64 kept;
  } cases[] = {
      {0x1003B, 300, 223}, {0x10043, 224, 223}, {0x10047, 223, 223}, {0x1003C, 300, 255},
      {0x10042, 256, 255}, {0x10046, 200, 200}, {0x1004A, 255, 255}, {0x10048, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    OWNED_ITEM_RECORD record = {};
    // 77 is not an expected result in any case, so the case that types 0 shows a real write and
    // not a record left as it was.
    record.Value = 77;
    NODE_DESCRIPTOR d = Owned(c.kind, &record);
    UINT16 typed = c.typed;
    Event(&d, WIDGET_EVENT_ACTIVATE, &typed);
    EXPECT_EQ(record.Value, c.kept);
  }
}

TEST_F(NodeEventsTest, ItemsRunTheirCallbacksWithTheirRecords) {
  gItems.calls.clear();
  // List items: the chosen index, the item kind and the event record reach the callback;
  // ESC reaches only the dismissable list, as -2.
  LIST_ITEM_RECORD list = {nullptr, 3, 0, ListCallback};
  NODE_DESCRIPTOR list_a = Owned(0x1001E, &list);
  NODE_DESCRIPTOR list_b = Owned(0x10029, &list);
  UINT32 chosen = 2;
  Event(&list_a, WIDGET_EVENT_ACTIVATE, &chosen);
  Event(&list_b, WIDGET_EVENT_LIST_DISMISSED, nullptr);
  EXPECT_EQ(gItems.calls, (std::vector<std::string>{"list 2 65566 event", "list -2 65577"}));

  // A text item copies the text into its buffer, cut to the buffer, then calls back.
  gItems.calls.clear();
  CHAR16 buffer[4] = {'z', 'z', 'z', 'z'};
  // The size is in bytes: 8 here, which is four characters. One goes to the terminator, so
  // "ABCDEFG" is cut to "ABC", and the 'z' filling would expose a missing terminator.
  OWNED_ITEM_RECORD text = {0, (UINT64)(UINTN)buffer, sizeof(buffer), ItemCallback};
  NODE_DESCRIPTOR text_item = Owned(0x1003A, &text);
  const CHAR16 typed[] = u"ABCDEFG";
  Event(&text_item, WIDGET_EVENT_ACTIVATE, (VOID *)typed);
  EXPECT_EQ(std::u16string((const char16_t *)buffer), u"ABC");
  EXPECT_EQ(gItems.calls, (std::vector<std::string>{"item"}));

  // A choice keeps the selected index; a switch its value byte.
  gItems.calls.clear();
  CHOICE_ITEM_RECORD choice = {};
  choice.Callback = ItemCallback;
  NODE_DESCRIPTOR choice_item = Owned(0x41002, &choice);
  UINT32 index = 3;
  Event(&choice_item, WIDGET_EVENT_ACTIVATE, &index);
  EXPECT_EQ(choice.Selected, 3);
  SWITCH_ITEM_RECORD toggle = {0, ItemCallback};
  NODE_DESCRIPTOR toggle_item = Owned(0x41003, &toggle);
  UINT32 one = 1;
  Event(&toggle_item, WIDGET_EVENT_ACTIVATE, &one);
  EXPECT_EQ(toggle.Value, 1);

  // A static item's row callback is its text data's value; a date field of the dialog
  // edits the date being set within the dialog's limits.
  NODE_TEXT_DATA row = {5, (UINT64)(UINTN)RowAction};
  NODE_DESCRIPTOR row_item = Owned(ITEM_KIND_STATIC_TEXT, &row);
  Event(&row_item, WIDGET_EVENT_ACTIVATE, nullptr);
  OWNED_ITEM_RECORD year = {0, 0, 0, ItemCallback};
  NODE_DESCRIPTOR year_item = Owned(0x10020, &year);
  // The dialog edits this global, so it needs a valid date first. The typed year of 2100 is then
  // cut to 2097.
  gEditedDateTime = {};
  gEditedDateTime.Year = 2020;
  gEditedDateTime.Month = 1;
  gEditedDateTime.Day = 1;
  UINT16 typed_year = 2100;
  Event(&year_item, WIDGET_EVENT_ACTIVATE, &typed_year);
  EXPECT_EQ(gEditedDateTime.Year, 2097);
  // Four events have run since the log was cleared: the choice passes data to its callback, while
  // the switch and the year field pass none. The row action is a separate callback type and logs
  // its own word.
  EXPECT_EQ(gItems.calls, (std::vector<std::string>{"item data", "item", "row", "item"}));

  // A focus change in a control-row group reaches the group's row callback; a favourite's
  // record callback gets the event data.
  gItems.calls.clear();
  // The group is a control descriptor whose callback sits in the descriptor itself, not in a
  // record behind Data as with the favourite.
  NODE_DESCRIPTOR group = {};
  group.Kind = NODE_KIND_CONTROL;
  group.ItemKind = ITEM_KIND_CONTROL_ROW_GROUP;
  group.RowCallback = GroupCallback;
  FAVORITE_ITEM_FIELDS favourite = {0, nullptr, ItemCallback};
  NODE_DESCRIPTOR favourite_item = Owned(ITEM_KIND_FAVORITE, &favourite);
  UINT32 entered = 1;
  Event(&group, WIDGET_EVENT_LIST_FOCUS, &entered);
  Event(&favourite_item, WIDGET_EVENT_LIST_FOCUS, &entered);
  EXPECT_EQ(gItems.calls, (std::vector<std::string>{"group 32 data event", "item data"}));
}

TEST_F(NodeEventsTest, ThePickersPauseTheLiveRefreshAndFocusMovesSetTheBaseFocus) {
  NODE_DESCRIPTOR page = Owned(ITEM_KIND_ADVANCED_PAGE, nullptr);
  INT32 opened = POPUP_OPENED, closed = POPUP_CLOSED, other = 5;
  // Opening a picker switches the refresh off and closing it switches it on. A tick with no data
  // or with another code must keep the current state, so these are tried from both 0 and 1.
  struct Case {
    UINT8 before;
    INT32 *data;
    UINT8 after;
  } cases[] = {
      {1, &opened, 0}, {0, &closed, 1}, {0, nullptr, 0}, {1, nullptr, 1}, {1, &other, 1}, {0, &other, 0},
  };
  for (const Case &c : cases) {
    gLiveRefreshEnabled = c.before;
    Event(&page, WIDGET_EVENT_PAGE_TICK, c.data);
    EXPECT_EQ(gLiveRefreshEnabled, c.after) << "from " << int(c.before) << " with " << (c.data ? *c.data : 0);
  }
  NODE_DESCRIPTOR focused = Owned(ITEM_KIND_STATIC_TEXT, nullptr);
  // The event goes to the page but carries the newly focused node as its data. The base focus must
  // become that node and not the page that received the event.
  Event(&page, WIDGET_EVENT_FOCUS_MOVED, &focused);
  EXPECT_EQ(gBaseFocus, &focused);
}

// --- The date/time dialog ---------------------------------------------------------------------

TEST(EditSetupDateTimeField, FieldsStayWithinTheDialogsLimits) {
  // `item` selects the field: 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second.
  struct Case {
    const char *what;
    EFI_TIME start;
    UINT32 item;
    UINT16 value;
    EFI_TIME expected;
  };
  // The default time of 10:20:30 has no zero in it, so a time field that is wrongly cleared shows
  // up even in the date cases.
  auto T = [](UINT16 y, UINT8 mo, UINT8 d, UINT8 h = 10, UINT8 mi = 20, UINT8 s = 30) {
    EFI_TIME t = {};
    t.Year = y;
    t.Month = mo;
    t.Day = d;
    t.Hour = h;
    t.Minute = mi;
    t.Second = s;
    return t;
  };
  // Date fields stop at the nearest limit, while a time field past its range becomes 0: second 61
  // gives 0, not 59 or 1, and hour 24 does not advance the day. Changing the month also cuts the
  // day, so 31 January 2023 becomes 28 February. 2000 and 2024 are leap years, and 2097 is not.
  Case cases[] = {
      {"year 2100", T(2024, 5, 5), 0, 2100, T(2097, 5, 5)},
      {"year 1997", T(2024, 5, 5), 0, 1997, T(1998, 5, 5)},
      {"year 2097", T(2024, 5, 5), 0, 2097, T(2097, 5, 5)},
      {"month 13", T(2024, 5, 5), 1, 13, T(2024, 12, 5)},
      {"month 0", T(2024, 5, 5), 1, 0, T(2024, 1, 5)},
      {"month cuts the day", T(2023, 1, 31), 1, 2, T(2023, 2, 28)},
      {"leap February", T(2024, 1, 31), 1, 2, T(2024, 2, 29)},
      {"day 31 in April", T(2024, 4, 5), 2, 31, T(2024, 4, 30)},
      {"day 0", T(2024, 4, 5), 2, 0, T(2024, 4, 1)},
      {"day 29 in 2000", T(2000, 2, 5), 2, 29, T(2000, 2, 29)},
      {"day 29 in 2097", T(2097, 2, 5), 2, 29, T(2097, 2, 28)},
      {"hour 24 leaves the day", T(2024, 4, 5), 3, 24, T(2024, 4, 5, 0)},
      {"hour 23", T(2024, 4, 5), 3, 23, T(2024, 4, 5, 23)},
      {"minute 60", T(2024, 4, 5), 4, 60, T(2024, 4, 5, 10, 0)},
      {"second 59", T(2024, 4, 5), 5, 59, T(2024, 4, 5, 10, 20, 59)},
      {"second 61", T(2024, 4, 5), 5, 61, T(2024, 4, 5, 10, 20, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EFI_TIME t = c.start;
    EditSetupDateTimeField(&t, c.item, c.value);
    // The whole structure is compared, so an edit that disturbs a field other than the selected
    // one fails too. This works because both sides start from a zeroed EFI_TIME.
    EXPECT_EQ(memcmp(&t, &c.expected, sizeof(t)), 0)
        << t.Year << "-" << int(t.Month) << "-" << int(t.Day) << " " << int(t.Hour) << ":" << int(t.Minute) << ":"
        << int(t.Second);
  }
}

}  // namespace
