// The date and time pickers: stepping through the calendar and the clock, what confirming
// writes, the order of the owner's reports, and when the popup opens and closes.
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/toolkit_dates/dates_fixture.h"
#include "toolkit/widgets/date_picker.h"

namespace toolkit_test {
namespace {

// Drives date and time pickers with keys, clicks and direct calls, and checks the bound record,
// the working values and the owner's reports. Make builds a focused picker bound to a pool copy of
// a record, and a select key opens it. Steps then change only the Working values; confirming
// writes them to the record, while closing in another way leaves it alone. RecordReport gathers
// what the owner hears in gHeard, which tests with several cases clear between rounds. Each test
// destroys its picker through the widget, so that the next one starts with a clean focus chain.
UINT32 gBinding = 7;

// Year, month, day, so a table row reads {2000, 2, 29}.
struct Date {
  UINT16 year;
  UINT8 month, day;
};

// A record with every byte set, so that a write of the wrong bytes shows.
EFI_TIME PatternRecord() {
  EFI_TIME t;
  memset(&t, 0xA5, sizeof(t));
  return t;
}

class PickerTest : public DatesTest {
 protected:
  // A picker made as the factory makes it, registered in the focus chain and focused,
  // bound to a pool copy of the record.
  CDateTimePicker *Make(BOOLEAN date, const EFI_TIME &record, UINTN length = sizeof(EFI_TIME)) {
    // The two branches have different pointer types, and the cast to the common base gives the
    // conditional expression a single type.
    CDateTimePicker *p = date ? (CDateTimePicker *)new CDatePicker(screen) : new CTimePicker(screen);
    EXPECT_NE(p->Widget, nullptr);
    // Gives up the creator's reference, so the picker belongs to its widget and goes when a test
    // destroys that widget. The picker keeps its Widget pointer, which is used right below.
    p->SetWidget(nullptr);
    p->SetBinding(&gBinding);
    p->SetActivateCallback(RecordReport);
    p->Widget->SetWidth(300);
    p->Widget->SetHeight(40);
    // The step buttons as wide as the fields: one column per field.
    for (int i = 0; i < PICKER_FIELDS; i++) {
      p->IncreaseButtons[i]->Widget->SetWidth(90);
      p->DecreaseButtons[i]->Widget->SetWidth(90);
    }
    // Gives the fields the same 90 as the step buttons, so that buttons and fields line up in
    // columns.
    p->ApplyProperties(Properties({{PROP_PICKER_FIELD_WIDTH, 90}, {PROP_PICKER_FIELD_HEIGHT, 30},
                                   {PROP_MARGIN_RIGHT, 10}, {PROP_MARGIN_BOTTOM, 4}}));
    p->SetValueKind(date ? VALUE_KIND_DATE : VALUE_KIND_TIME);
    EFI_TIME *copy = (EFI_TIME *)AllocateCopyPool(sizeof(EFI_TIME), &record);
    // The value goes in as text but is a binary record, so the length in bytes, not a terminator,
    // tells the picker how much of it is valid.
    p->SetValueText((CHAR16 *)copy, length);
    p->SetFocusable(1);
    p->SetState(WIDGET_STATE_NORMAL);
    // Comes after the picker is focusable and in its normal state, since registration depends on
    // both. The focus follows last, so that the keys of a test reach this picker.
    p->RefreshFocusRegistration();
    GetEventLoop()->SetFocusWidget(p->Widget);
    // Lets the log tell a report that carries the bound record from one that carries null.
    gHeard.record = copy;
    return p;
  }
  // Reads through the picker each time, so a test sees the record the picker is bound to and not
  // its own starting copy.
  static EFI_TIME *Bound(CDateTimePicker *p) { return (EFI_TIME *)p->ValueText; }
  static std::u16string FieldText(CDateTimePicker *p, int field) {
    // A field without a buffer counts as empty, so a comparison fails cleanly instead of reading
    // through null.
    const CHAR16 *t = p->FieldBuffers[field];
    return t == nullptr ? u"" : std::u16string((const char16_t *)t);
  }
  static std::u16string ValueShown(CDateTimePicker *p) {
    const CHAR16 *t = p->ValueLabel->Text;
    // Uses the label's stored length and so does not rely on a terminator.
    return t == nullptr ? u"" : std::u16string((const char16_t *)t, p->ValueLabel->TextLength);
  }
};

// The time fields keep the 0xA5 pattern, which is no valid time; a date picker has to leave them
// untouched.
EFI_TIME DateRecord(Date d) {
  EFI_TIME t = PatternRecord();
  t.Year = d.year;
  t.Month = d.month;
  t.Day = d.day;
  return t;
}

// A day step wraps within its month and carries nothing over: 30 April up gives 1 April. A month
// or year step keeps the day if the new month has it and otherwise lowers it to the last one: 31
// March 2024 down becomes February, which has 29 days, so the result is 29 February.
TEST_F(PickerTest, DateStepsFollowTheGregorianCalendarAndKeepTheDayInTheMonth) {
  // field: 0 day, 1 month, 2 year (reached with Right); up: key 3, down: key 4.
  struct Case {
    const char *name;
    Date start;
    int field;
    UINT32 key;
    Date expected;
  } cases[] = {
      {"28 Feb 2000 day up", {2000, 2, 28}, 0, 3, {2000, 2, 29}},
      {"29 Feb 2000 day up wraps", {2000, 2, 29}, 0, 3, {2000, 2, 1}},
      {"1 Feb 2000 day down wraps to 29", {2000, 2, 1}, 0, 4, {2000, 2, 29}},
      {"28 Feb 2001 day up wraps", {2001, 2, 28}, 0, 3, {2001, 2, 1}},
      {"1 Feb 2024 day down wraps to 29", {2024, 2, 1}, 0, 4, {2024, 2, 29}},
      {"1 Feb 2100 day down wraps to 28", {2100, 2, 1}, 0, 4, {2100, 2, 28}},
      {"28 Feb 2100 day up wraps", {2100, 2, 28}, 0, 3, {2100, 2, 1}},
      {"30 Apr day up wraps", {2023, 4, 30}, 0, 3, {2023, 4, 1}},
      {"30 Jan day up", {2023, 1, 30}, 0, 3, {2023, 1, 31}},
      {"1 Dec day down wraps to 31", {2023, 12, 1}, 0, 4, {2023, 12, 31}},
      {"Dec month up wraps", {2023, 12, 5}, 1, 3, {2023, 1, 5}},
      {"Jan month down wraps", {2023, 1, 5}, 1, 4, {2023, 12, 5}},
      {"31 Mar 2024 month down clamps to 29 Feb", {2024, 3, 31}, 1, 4, {2024, 2, 29}},
      {"31 Mar 2023 month down clamps to 28 Feb", {2023, 3, 31}, 1, 4, {2023, 2, 28}},
      {"31 May month up clamps to 30 Jun", {2023, 5, 31}, 1, 3, {2023, 6, 30}},
      {"29 Feb 2024 year up clamps to 28 Feb 2025", {2024, 2, 29}, 2, 3, {2025, 2, 28}},
      {"29 Feb 2000 year down clamps to 28 Feb 1999", {2000, 2, 29}, 2, 4, {1999, 2, 28}},
      {"1990 year down wraps to 2100", {1990, 6, 1}, 2, 4, {2100, 6, 1}},
      {"2100 year up wraps to 1990", {2100, 6, 1}, 2, 3, {1990, 6, 1}},
      {"a year outside the range steps into it", {1980, 6, 1}, 2, 3, {1990, 6, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gHeard = Reports();
    CDateTimePicker *p = Make(TRUE, DateRecord(c.start));
    Key(ACTION_SELECT);
    // Stops the test here, since on a closed picker the keys below would mean something else.
    ASSERT_TRUE(p->Open);
    // Opening puts the focus on field 0, so the number of Right presses equals the field's index.
    for (int i = 0; i < c.field; i++) Key(ACTION_RIGHT);
    EXPECT_EQ(Focused(), p->FieldTexts[c.field]->Widget);
    Key(c.key);
    // The first select opened the picker; this one confirms, writes the record and closes.
    Key(ACTION_SELECT);
    EXPECT_FALSE(p->Open);
    EFI_TIME *r = Bound(p);
    // Years run from 1990 to 2100 and wrap at both ends. A start outside, such as 1980, goes to
    // 1990 on a step up and not to 1981.
    EXPECT_EQ(r->Year, c.expected.year);
    EXPECT_EQ(r->Month, c.expected.month);
    EXPECT_EQ(r->Day, c.expected.day);
    // Destroys the picker inside the loop, so that the next round does not find two of them on the
    // screen.
    p->Widget->DeletingDestructor(1);
  }
}

TEST_F(PickerTest, LeapYearsFollowTheGregorianRule) {
  struct Case {
    UINT32 year;
    UINT8 february;
  } cases[] = {{2000, 29}, {2001, 28}, {2024, 29}, {2100, 28}, {1900, 28}, {1996, 29}};
  // Months count from 1. 1900 and 2100 divide by 100 but not by 400 and have 28 days, while 2000
  // divides by 400 and has 29.
  for (const Case &c : cases) EXPECT_EQ(DaysInMonth(2, c.year), c.february) << c.year;
}

TEST_F(PickerTest, TimeStepsWrapAndFieldsShowTheirFormat) {
  struct Case {
    const char *name;
    UINT8 hour, minute, second;
    int field;
    UINT32 key;
    UINT8 expected;
    // The first two fields carry a space on each side and the last one none.
    const char16_t *text;
  } cases[] = {
      {"hour 23 up", 23, 10, 10, 0, 3, 0, u" 00 "},
      {"hour 0 down", 0, 10, 10, 0, 4, 23, u" 23 "},
      {"minute 59 up", 5, 59, 10, 1, 3, 0, u" 00 "},
      {"minute 0 down", 5, 0, 10, 1, 4, 59, u" 59 "},
      {"second 0 down", 5, 10, 0, 2, 4, 59, u"59"},
      {"second 59 up", 5, 10, 59, 2, 3, 0, u"00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EFI_TIME t = PatternRecord();
    t.Hour = c.hour;
    t.Minute = c.minute;
    t.Second = c.second;
    CDateTimePicker *p = Make(FALSE, t);
    Key(ACTION_SELECT);
    for (int i = 0; i < c.field; i++) Key(ACTION_RIGHT);
    Key(c.key);
    // Nothing is confirmed here: a step shows in the working values and in the field's text at
    // once.
    EXPECT_EQ(p->Working[c.field], c.expected);
    EXPECT_EQ(FieldText(p, c.field), c.text);
    p->Widget->DeletingDestructor(1);
  }
}

TEST_F(PickerTest, ConfirmWritesOnlyTheBytesOfItsFields) {
  struct Case {
    BOOLEAN date;
    // The year takes bytes 0 and 1, month 2, day 3, hour 4, minute 5 and second 6. Two pickers can
    // therefore share one record without overwriting each other.
    std::vector<size_t> written;  // byte offsets the picker may change
  } cases[] = {{TRUE, {0, 1, 2, 3}}, {FALSE, {4, 5, 6}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.date ? "date" : "time");
    EFI_TIME t = DateRecord({2024, 5, 6});
    t.Hour = 7;
    t.Minute = 8;
    t.Second = 9;
    CDateTimePicker *p = Make(c.date, t);
    Key(ACTION_SELECT);
    Key(ACTION_UP);  // the first field changes
    Key(ACTION_SELECT);
    // t itself was never handed over, only copied, so it still holds the bytes from before the
    // step.
    const UINT8 *before = (const UINT8 *)&t;
    const UINT8 *after = (const UINT8 *)Bound(p);
    BOOLEAN changed = FALSE;
    for (size_t i = 0; i < sizeof(EFI_TIME); i++) {
      BOOLEAN allowed = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
      if (!allowed) {
        // The 0xA5 fill makes a stray write of zero visible in bytes that no field uses.
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
      }
      if (before[i] != after[i]) changed = TRUE;
    }
    // Without this a picker that writes nothing at all would pass the byte loop.
    EXPECT_TRUE(changed);
    // The step goes from the 6th to the 7th for the date and from 7 to 8 for the hour.
    EXPECT_EQ(c.date ? Bound(p)->Day : Bound(p)->Hour, c.date ? 7 : 8);
    // The closed picker shows the new value.
    EXPECT_EQ(ValueShown(p), c.date ? u"05/07/2024" : u"08:08:09");
    p->Widget->DeletingDestructor(1);
  }
}

TEST_F(PickerTest, OwnerHearsOpeningWritingAndClosingInOrder) {
  struct Case {
    const char *name;
    std::vector<UINT32> keys;  // after opening with Enter
    int button;                // 0 none, 1 Set, 2 Cancel (activated after the keys)
    // "23:3001" marks the opening, "23:3002" the closing, and a 9 between them the answer. The
    // record is written and reported before the close. Cancel also sends 9 but with null, so an
    // owner has to check the data before using it; Escape sends no 9.
    std::vector<std::string> heard;
    BOOLEAN written;
  } cases[] = {
      {"Enter confirms", {ACTION_UP, ACTION_SELECT}, 0, {"23:3001", "9:record", "23:3002"}, TRUE},
      {"Escape closes without writing", {ACTION_UP, ACTION_ABORT}, 0, {"23:3001", "23:3002"}, FALSE},
      {"Set confirms", {ACTION_UP}, 1, {"23:3001", "9:record", "23:3002"}, TRUE},
      {"Cancel reports 9 without data", {ACTION_UP}, 2, {"23:3001", "9:null", "23:3002"}, FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CDateTimePicker *p = Make(TRUE, DateRecord({2024, 5, 6}));
    // Removes the lines left by the case before.
    gHeard.lines.clear();
    Key(ACTION_SELECT);
    for (UINT32 k : c.keys) Key(k);
    // Activates the button directly, without moving the focus to it first.
    if (c.button == 1) p->SetButton->OnClick(1, 1, 0, p->SetButton->Widget);
    if (c.button == 2) p->CancelButton->OnClick(1, 1, 0, p->CancelButton->Widget);
    EXPECT_EQ(gHeard.lines, c.heard);
    EXPECT_FALSE(p->Open);
    // The Up key has changed the working day in every case, so a 6 shows that the step was thrown
    // away.
    EXPECT_EQ(Bound(p)->Day, c.written ? 7 : 6);
    // Closed: the focus is back on the picker and the fields left the chain.
    EXPECT_EQ(Focused(), p->Widget);
    // Fields left in the chain would let the focus land on widgets that are no longer shown.
    for (int i = 0; i < PICKER_FIELDS; i++) EXPECT_FALSE(InChain(p->FieldTexts[i]->Widget));
    EXPECT_TRUE(p->ValueLabel->Widget->Visible);
    EXPECT_FALSE(p->Panel->Visible);
    p->Widget->DeletingDestructor(1);
  }
}

TEST_F(PickerTest, OpeningShowsTheFieldsAndFocusesTheFirst) {
  CDateTimePicker *p = Make(TRUE, DateRecord({2024, 2, 9}));
  Key(ACTION_SELECT);
  ASSERT_TRUE(p->Open);
  // Day and month are padded to two digits with a space on each side; the year, as the last field,
  // has none.
  EXPECT_EQ(FieldText(p, 0), u" 09 ");
  EXPECT_EQ(FieldText(p, 1), u" 02 ");
  EXPECT_EQ(FieldText(p, 2), u"2024");
  EXPECT_EQ(Focused(), p->FieldTexts[0]->Widget);
  // All three fields join the focus chain on opening, not just the one that gets the focus.
  for (int i = 0; i < PICKER_FIELDS; i++) EXPECT_TRUE(InChain(p->FieldTexts[i]->Widget));
  EXPECT_TRUE(p->Panel->Visible);
  EXPECT_FALSE(p->ValueLabel->Widget->Visible);
  EXPECT_EQ(p->SetButton->State, WIDGET_STATE_NORMAL);
  EXPECT_EQ(p->FieldTexts[0]->Widget->Glow, 1);
  // Left from the day goes round to the year; the mark follows the focus.
  Key(ACTION_LEFT);
  EXPECT_EQ(Focused(), p->FieldTexts[2]->Widget);
  EXPECT_EQ(p->FieldTexts[0]->Widget->Glow, 0);
  EXPECT_EQ(p->FieldTexts[2]->Widget->Glow, 1);
  // The popup's rows: increase buttons, fields, decrease buttons, then Set and Cancel.
  EXPECT_LT(p->IncreaseButtons[0]->Widget->Y, p->FieldTexts[0]->Widget->Y);
  // All increase buttons share one row, so checking the order through column 0 is enough for the
  // rest.
  EXPECT_EQ(p->IncreaseButtons[2]->Widget->Y, p->IncreaseButtons[0]->Widget->Y);
  EXPECT_LT(p->FieldTexts[0]->Widget->Y, p->DecreaseButtons[0]->Widget->Y);
  EXPECT_LT(p->DecreaseButtons[0]->Widget->Y, p->SetButton->Widget->Y);
  EXPECT_EQ(p->CancelButton->Widget->Y, p->SetButton->Widget->Y);
  p->Widget->DeletingDestructor(1);
}

TEST_F(PickerTest, StepButtonsStepTheirFieldOnlyWhenActivated) {
  CDateTimePicker *p = Make(TRUE, DateRecord({2024, 5, 6}));
  Key(ACTION_SELECT);
  p->IncreaseButtons[1]->OnClick(1, 1, 0, p->IncreaseButtons[1]->Widget);
  // The button steps its own column, the month from 5 to 6, although the focus is still on the
  // day.
  EXPECT_EQ(p->Working[1], 6);
  p->DecreaseButtons[2]->OnClick(1, 1, 0, p->DecreaseButtons[2]->Widget);
  EXPECT_EQ(p->Working[2], 2023);
  // Focus reports of a step button (26, 27) step nothing.
  INT32 focus_gained = WIDGET_EVENT_FOCUS_GAINED;
  INT32 one = 1;
  // Calls the step button's callback as the button would, with the action number passed by
  // pointer. The callback has to look at that number, or moving the focus onto a button would
  // already step the field.
  p->IncreaseButtons[0]->ActivateCallback(p, &focus_gained, &one);
  // The day is still the 6 it started with.
  EXPECT_EQ(p->Working[0], 6);
  EXPECT_TRUE(p->Open);
  p->Widget->DeletingDestructor(1);
}

TEST_F(PickerTest, DisabledHiddenOrClosedPickersLeaveKeysToThePage) {
  struct Case {
    const char *name;
    INT32 state;
    UINT32 key;
  } cases[] = {
      {"disabled Enter", WIDGET_STATE_DISABLED, ACTION_SELECT},
      {"hidden Enter", WIDGET_STATE_HIDDEN, ACTION_SELECT},
      {"closed Escape", WIDGET_STATE_NORMAL, ACTION_ABORT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CDateTimePicker *p = Make(TRUE, DateRecord({2024, 5, 6}));
    gHeard.lines.clear();
    // Set after Make, which leaves the picker in its normal state and focused.
    p->SetState(c.state);
    // Calls the picker directly instead of through Key, because the return value is what counts:
    // FALSE lets the page act on the key.
    EXPECT_FALSE(p->HandleKey(c.key));
    EXPECT_FALSE(p->Open);
    EXPECT_TRUE(gHeard.lines.empty());
    p->Widget->DeletingDestructor(1);
  }
}

TEST_F(PickerTest, ReleaseOutsideClosesAndReleaseOnItsPartsDoesNot) {
  CDateTimePicker *p = Make(TRUE, DateRecord({2024, 5, 6}));
  CWidget *elsewhere = CreateWidget(screen);
  Key(ACTION_SELECT);
  gHeard.lines.clear();
  p->OnPointerUpElsewhere(0, 0, 0, p->IncreaseButtons[0]->Widget);
  p->OnPointerUpElsewhere(0, 0, 0, p->FieldTexts[1]->Widget);
  // Null, no widget under the release, does not count as outside, and the popup stays open.
  p->OnPointerUpElsewhere(0, 0, 0, nullptr);
  EXPECT_TRUE(p->Open);
  // Moves the working day to 7, so that the check on the 6th below shows a dropped change and not
  // an untouched one.
  Key(ACTION_UP);
  // The release reaches the picker from the focused field, as the router sends it.
  p->FieldTexts[0]->Widget->OnPointerUpElsewhere(0, 0, 0, elsewhere);
  EXPECT_FALSE(p->Open);
  // Closing this way sends no 9, just like Escape.
  EXPECT_EQ(gHeard.lines, (std::vector<std::string>{"23:3002"}));
  EXPECT_EQ(Bound(p)->Day, 6);
  p->Widget->DeletingDestructor(1);
}

TEST_F(PickerTest, ARecordShorterThanATimeIsNeitherShownNorWritten) {
  // The buffer holds a whole record but is announced as 3 bytes, so the picker has to go by the
  // length it was given.
  CDateTimePicker *p = Make(TRUE, DateRecord({2024, 5, 6}), 3);
  EXPECT_EQ(ValueShown(p), u"");
  Key(ACTION_SELECT);
  ASSERT_TRUE(p->Open);
  Key(ACTION_SELECT);
  // The picker still opens and closes with its two reports; only the write and its 9 are left out.
  EXPECT_EQ(gHeard.lines, (std::vector<std::string>{"23:3001", "23:3002"}));
  EXPECT_EQ(Bound(p)->Day, 6);
  p->Widget->DeletingDestructor(1);
}

TEST_F(PickerTest, ClosedPickerShowsItsValueAndReturnsToItsHeight) {
  CDateTimePicker *p = Make(TRUE, DateRecord({2024, 2, 29}));
  EXPECT_EQ(ValueShown(p), u"02/29/2024");
  // Takes the height as it stands once Make is done, not the 40 set there, because properties and
  // the value are applied after that.
  INT32 closed = p->Widget->Height;
  Key(ACTION_SELECT);
  EXPECT_GT(p->Widget->Height, 0);
  Key(ACTION_ABORT);
  // Opening may change the height to make room for the popup, so closing has to restore the exact
  // earlier value or the page below would shift.
  EXPECT_EQ(p->Widget->Height, closed);
  p->Widget->DeletingDestructor(1);
}

}  // namespace
}  // namespace toolkit_test
