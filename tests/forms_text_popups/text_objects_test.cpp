// The object system under the popups: the create and destroy protocol, the base control's
// record and attributes, the action source's keys and ticks, the hot key and the
// clickable area.
#include "tests/forms_text_popups/popup_fixture.h"

using namespace popup_test;

namespace {

// Runs the text-mode object classes through their own function tables, without a popup around
// them. A test creates an object with its class's Create, fills it through Initialise or the
// setters, calls the slot under test and destroys the object, since the fixture expects no pool
// bytes to be outstanding at the end. The hot key and click area tests hand over the fixture's
// `source`, whose action is written by hand. The action source tests create a source of their own
// and feed it through the simulated keyboard. Callbacks arrive in the fixture's `log`.
class ObjectsTest : public PopupTest {};

TEST_F(ObjectsTest, CreateRunsEveryAncestorAndEndsWithTheOwnTable) {
  // Pairs a Create with the table the finished object must point to. Classes with an extended
  // table reach Create through its Base member.
  struct Case {
    const char *what;
    OBJECT_CREATE create;
    const VOID *table;
  } cases[] = {
      {"root", gObjectRootClass.Create, &gObjectRootClass},
      {"control", gControlClass.Create, &gControlClass},
      {"hot key", gHotkeyClass.Create, &gHotkeyClass},
      {"click area", gClickAreaClass.Create, &gClickAreaClass},
      {"text area", gTextAreaClass.Create, &gTextAreaClass},
      {"input box", gInputBoxClass.Base.Create, &gInputBoxClass},
      {"popup window", gPopupWindowClass.Base.Create, &gPopupWindowClass},
      {"option list", gOptionListPopupClass.Base.Create, &gOptionListPopupClass},
      {"multi-line text", gSubtitleControlClass.Base.Create, &gSubtitleControlClass},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VOID *object = nullptr;
    ASSERT_EQ(c.create(&object), EFI_SUCCESS);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(((OBJECT_ROOT *)object)->Class, c.table);
    // Create on an existing object allocates nothing and keeps it.
    VOID *again = object;
    // Taken before the second Create, so that an object allocated again would show as a
    // difference. Class is then nulled, which proves that the second call writes the table anew
    // and does not merely find it there.
    size_t before = machine->pool.OutstandingBytes();
    ((OBJECT_ROOT *)object)->Class = nullptr;
    ASSERT_EQ(c.create(&again), EFI_SUCCESS);
    EXPECT_EQ(again, object);
    EXPECT_EQ(((OBJECT_ROOT *)object)->Class, c.table);
    // The popup window is left out of the byte count only; its second Create must still keep the
    // object and restore the table.
    if (c.table != &gPopupWindowClass) {
      EXPECT_EQ(machine->pool.OutstandingBytes(), before);
    }
    // Destroy is looked up through the object's own Class, so this works only because the second
    // Create put the table back.
    EXPECT_EQ(ObjectClass(object)->Destroy(object, 1), EFI_SUCCESS);
  }
  // A null object is accepted by every Destroy.
  EXPECT_EQ(gControlClass.Destroy(nullptr, 1), EFI_SUCCESS);
  EXPECT_EQ(gPopupWindowClass.Base.Destroy(nullptr, 1), EFI_SUCCESS);
  EXPECT_EQ(gActionSourceClass.Destroy(nullptr, 1), EFI_SUCCESS);
}

TEST_F(ObjectsTest, ControlKeepsTheRecordHeadOnlyWhenItDescribesAQuestion) {
  VOID *object = nullptr;
  ASSERT_EQ(gControlClass.Create(&object), EFI_SUCCESS);
  CONTROL_OBJECT *control = (CONTROL_OBJECT *)object;
  // The control's record keeps the pointer to these bytes, so the array has to live as long as the
  // control uses it.
  UINT8 op[8] = {0x02, 7};
  CONTROL_INFO good{};
  good.HiiHandle = 0x1234;
  good.Kind = CONTROL_KIND_SUBTITLE;
  good.Flags = CONTROL_FLAG_PARSED | 0x0500;
  good.QuestionOp = op;
  good.PromptStringId = 0x77;
  ASSERT_EQ(gControlClass.Initialise(object, &good), EFI_SUCCESS);
  EXPECT_EQ(memcmp(&control->Info, &good, sizeof(CONTROL_INFO)), 0);

  // Each variant breaks one condition and carries a HiiHandle of its own (1 and 2). If a refused
  // record were copied even in part, the handle check below would no longer find 0x1234.
  CONTROL_INFO no_op = good, not_parsed = good;
  no_op.QuestionOp = nullptr;
  no_op.HiiHandle = 1;
  not_parsed.Flags = 0x0500;
  not_parsed.HiiHandle = 2;
  EXPECT_EQ(gControlClass.Initialise(object, &no_op), EFI_UNSUPPORTED);
  EXPECT_EQ(gControlClass.Initialise(object, &not_parsed), EFI_UNSUPPORTED);
  EXPECT_EQ(gControlClass.Initialise(object, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(control->Info.HiiHandle, 0x1234u);  // the earlier content stays

  // Slots the base control does not support.
  EXPECT_EQ(gControlClass.HandleAction(object, &source), EFI_UNSUPPORTED);
  EXPECT_EQ(gControlClass.SetFocus(object, 1), EFI_UNSUPPORTED);
  UINT16 height = 0;
  EXPECT_EQ(gControlClass.GetHeight(object, nullptr, &height), EFI_UNSUPPORTED);
  // Unlike the three slots above, Draw succeeds on a bare control.
  EXPECT_EQ(gControlClass.Draw(object), EFI_SUCCESS);
  gControlClass.Destroy(object, 1);
}

TEST_F(ObjectsTest, SetAttributesWithZeroKeepsThatAttribute) {
  VOID *object = nullptr;
  ASSERT_EQ(gControlClass.Create(&object), EFI_SUCCESS);
  CONTROL_OBJECT *control = (CONTROL_OBJECT *)object;
  // The cases build on each other, because one object goes through them all. The second row
  // expects foreground 0x0F from the first, and the last row changes nothing and still finds 0x0E
  // from the third and 0x20 from the second. It follows that 0 itself cannot be set as an
  // attribute through this call.
  struct Case {
    UINT8 foreground, background;
    UINT8 expect_foreground, expect_background;
  } cases[] = {
      {0x0F, 0x10, 0x0F, 0x10},
      {0x00, 0x20, 0x0F, 0x20},  // foreground 0: kept
      {0x0E, 0x00, 0x0E, 0x20},  // background 0: kept
      {0x00, 0x00, 0x0E, 0x20},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(gControlClass.SetAttributes(object, c.foreground, c.background), EFI_SUCCESS);
    EXPECT_EQ(control->Foreground, c.expect_foreground);
    EXPECT_EQ(control->Background, c.expect_background);
  }
  // The four numbers differ, so a swapped column and row or width and height would be noticed.
  ASSERT_EQ(gControlClass.SetPosition(object, 12, 7), EFI_SUCCESS);
  ASSERT_EQ(gControlClass.SetDimensions(object, 30, 4), EFI_SUCCESS);
  EXPECT_EQ(control->Column, 12);
  EXPECT_EQ(control->Row, 7);
  EXPECT_EQ(control->Width, 30);
  EXPECT_EQ(control->Height, 4);
  gControlClass.Destroy(object, 1);
}

TEST_F(ObjectsTest, ActionSourceGivesATimerActionOnlyAfterATick) {
  ACTION_SOURCE *action_source = nullptr;
  ASSERT_EQ(gActionSourceClass.Create(&action_source), EFI_SUCCESS);
  ASSERT_NE(action_source->Timer, nullptr);
  // With no key, a pass without a tick yields nothing; a tick comes within 0.1 s.
  EXPECT_EQ(gActionSourceClass.GetAction(action_source), EFI_UNSUPPORTED);
  EXPECT_EQ(action_source->Action.Kind, ACTION_KIND_NONE);
  // Counts the calls that gave nothing, starting with the one above. If the third call succeeds,
  // passes is 2; the limit of 3 allows success on the fourth call at the latest. The loop gives up
  // after six calls in all, and the assertion on status then fails.
  int passes = 1;
  EFI_STATUS status;
  while ((status = gActionSourceClass.GetAction(action_source)) == EFI_UNSUPPORTED && passes < 5) passes++;
  ASSERT_EQ(status, EFI_SUCCESS);
  EXPECT_LE(passes, 3);
  EXPECT_EQ(action_source->Action.Kind, ACTION_KIND_TIMER);
  // At least one, not exactly one, since several ticks may gather before a pass picks them up.
  EXPECT_GE(action_source->Action.Data.Ticks, 1u);
  EXPECT_EQ(action_source->Ticks, 0u);  // the counter was taken
  // A pending action stays until it is cleared, even when keys wait.
  Press(0, u'a');
  EXPECT_EQ(gActionSourceClass.GetAction(action_source), EFI_SUCCESS);
  EXPECT_EQ(action_source->Action.Kind, ACTION_KIND_TIMER);
  gActionSourceClass.ClearAction(action_source);
  EXPECT_EQ(action_source->Action.Kind, ACTION_KIND_NONE);
  // The key typed while the timer action was pending was not lost; it is delivered once the action
  // has been cleared.
  EXPECT_EQ(gActionSourceClass.GetAction(action_source), EFI_SUCCESS);
  EXPECT_EQ(action_source->Action.Kind, ACTION_KIND_KEY);
  EXPECT_EQ(action_source->Action.Data.Key.UnicodeChar, u'a');
  EXPECT_EQ(gActionSourceClass.Destroy(action_source, 1), EFI_SUCCESS);
}

TEST_F(ObjectsTest, KeysTypedAheadGiveOneKeyActionAndALoneShiftGivesNone) {
  ACTION_SOURCE *action_source = nullptr;
  ASSERT_EQ(gActionSourceClass.Create(&action_source), EFI_SUCCESS);
  action_source->Ticks = 0;
  Press(0, u'x');
  Press(0, u'y');
  Press(SCAN_F2, 0);
  ASSERT_EQ(gActionSourceClass.GetAction(action_source), EFI_SUCCESS);
  ASSERT_EQ(action_source->Action.Kind, ACTION_KIND_KEY);
  EXPECT_EQ(action_source->Action.Data.Key.UnicodeChar, u'x');
  gActionSourceClass.ClearAction(action_source);
  for (char16_t c : action_source->Action.Data.Key.Extra) EXPECT_EQ(c, 0);
  // The other two were dropped: nothing but ticks follows.
  for (int i = 0; i < 4; i++) {
    EFI_STATUS status = gActionSourceClass.GetAction(action_source);
    EXPECT_NE(action_source->Action.Kind, ACTION_KIND_KEY) << i;
    // An action left pending would be returned again by the next passes and could hide a key that
    // was still queued.
    if (status == EFI_SUCCESS) gActionSourceClass.ClearAction(action_source);
  }
  // Shift pressed alone: a partial report, not a key.
  action_source->Ticks = 0;
  Press(0, 0, EFI_LEFT_SHIFT_PRESSED);
  EXPECT_EQ(ReadKeyWithTimeout(&action_source->Action.Data.Key), EFI_NOT_READY);
  // A tick left in the counter could produce a timer action, and the EFI_UNSUPPORTED expected
  // below would not come.
  action_source->Ticks = 0;
  Press(0, 0, EFI_LEFT_SHIFT_PRESSED);
  EXPECT_EQ(gActionSourceClass.GetAction(action_source), EFI_UNSUPPORTED);
  EXPECT_EQ(action_source->Action.Kind, ACTION_KIND_NONE);
  gActionSourceClass.Destroy(action_source, 1);
}

TEST_F(ObjectsTest, HotKeyFiresOnlyOnItsKeyAndConsumesIt) {
  VOID *object = nullptr;
  ASSERT_EQ(gHotkeyClass.Create(&object), EFI_SUCCESS);
  HOTKEY_RECORD record{SCAN_F2, 0, 0, nullptr, 0x55};
  ASSERT_EQ(gHotkeyClass.Initialise(object, &record), EFI_SUCCESS);
  EXPECT_EQ(((HOTKEY_OBJECT *)object)->Flag, 0x55u);
  // Container and cookie serve mainly as distinct addresses, but CallbackLog::Record also reads a
  // UINT16 through the cookie, so it must point to at least two readable bytes.
  int cookie = 0, container = 0;
  ASSERT_EQ(gHotkeyClass.SetCallback(object, &container, CallbackLog::Record, &cookie), EFI_SUCCESS);
  struct Case {
    const char *what;
    UINT16 scan;
    CHAR16 ch;
    UINT32 shift;
    bool fires;
  } cases[] = {
      {"F2", SCAN_F2, 0, 0, true},
      {"F3", SCAN_F3, 0, 0, false},
      {"F2 with a character", SCAN_F2, u'2', 0, false},
      {"character only", 0, u'2', 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the call count below belongs to this key alone.
    log.calls.clear();
    Key(c.scan, c.ch, c.shift);
    EFI_STATUS status = gHotkeyClass.HandleAction(object, &source);
    EXPECT_EQ(status, c.fires ? EFI_SUCCESS : EFI_UNSUPPORTED);
    // Firing clears the action, so no later object sees the key; a key that does not match stays
    // pending for others.
    EXPECT_EQ(source.Action.Kind, c.fires ? ACTION_KIND_NONE : ACTION_KIND_KEY);
    ASSERT_EQ(log.calls.size(), c.fires ? 1u : 0u);
    if (c.fires) {
      EXPECT_EQ(log.calls[0].container, &container);
      EXPECT_EQ(log.calls[0].object, object);
      EXPECT_EQ(log.calls[0].cookie, &cookie);
    }
  }
  // A hot key that wants Control does not fire on the bare key.
  HOTKEY_RECORD control_key{SCAN_F2, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, nullptr, 0};
  ASSERT_EQ(gHotkeyClass.Initialise(object, &control_key), EFI_SUCCESS);
  Key(SCAN_F2, 0);
  EXPECT_EQ(gHotkeyClass.HandleAction(object, &source), EFI_UNSUPPORTED);
  // Key() adds EFI_SHIFT_STATE_VALID to the shift bits, which makes the state equal to the one in
  // the record. With no shift argument, as in the call before, the whole state is 0.
  Key(SCAN_F2, 0, EFI_LEFT_CONTROL_PRESSED);
  EXPECT_EQ(gHotkeyClass.HandleAction(object, &source), EFI_SUCCESS);
  Timer(3);
  EXPECT_EQ(gHotkeyClass.HandleAction(object, &source), EFI_UNSUPPORTED);
  gHotkeyClass.Destroy(object, 1);
}

TEST_F(ObjectsTest, ClickAreaIncludesItsEdgesButTakesNoClickWithoutATextModePage) {
  VOID *object = nullptr;
  ASSERT_EQ(gClickAreaClass.Create(&object), EFI_SUCCESS);
  // Left, top, right and bottom, with both ends included: columns 10 to 20 and rows 5 to 8, which
  // is 11 by 4 cells. Column 20 is therefore inside and column 21 outside.
  CLICK_AREA_RECORD record{10, 5, 20, 8, nullptr, 3};
  ASSERT_EQ(gClickAreaClass.Initialise(object, &record), EFI_SUCCESS);
  const CLICK_AREA_OBJECT *area = (const CLICK_AREA_OBJECT *)object;
  struct Case {
    UINT32 column, row;
    bool inside;
  } cases[] = {
      {10, 5, true}, {20, 8, true}, {20, 5, true}, {10, 8, true}, {15, 6, true},
      {9, 5, false}, {21, 8, false}, {15, 4, false}, {15, 9, false},
  };
  for (const Case &c : cases) EXPECT_EQ(ClickAreaContains(area, c.column, c.row), c.inside) << c.column << "," << c.row;
  // Setup runs through the graphical front end: no text-mode page, so no click is taken.
  gClickAreaClass.SetCallback(object, nullptr, CallbackLog::Record, nullptr);
  // Cell 15,6 is inside the area according to the table above, so the refusal is not a matter of
  // position. The click stays pending and the callback is not run.
  Click(15, 6, 1);
  EXPECT_EQ(gClickAreaClass.HandleAction(object, &source), EFI_UNSUPPORTED);
  EXPECT_EQ(source.Action.Kind, ACTION_KIND_CLICK);
  EXPECT_TRUE(log.calls.empty());
  gClickAreaClass.Destroy(object, 1);
}

}  // namespace
