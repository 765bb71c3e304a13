// The front end's handlers in the engine's text-mode date, time and numeric controls: their
// installation by the set-up hook, typing and committing time digits, field stepping with
// wrap-around, and the refresh countdown.
#include <chrono>
#include <string>

#include "forms/driver_calls.h"
#include "tests/frontend_utilities/controls_fixture.h"

namespace forms_test {
namespace {

// Exercises the text-mode date, time and numeric controls through their global class tables. The
// control tests store a value behind a question, build a control for it, queue an input such as a
// key, click or timer tick, and pass the control to HandleAction. They then compare the edit text,
// SelectedField and EditState with the value read back, because text, cache and storage can differ
// during an edit. Tests of the front end's handlers must install the overrides first, since the
// tables start with the engine's own. The last test checks the weekday calculation against
// std::chrono.
std::u16string Text(const DATE_TIME_CONTROL_OBJECT *c) { return std::u16string((const char16_t *)c->EditText); }

TEST_F(ControlsTest, SetUpHookPutsTheFrontEndsHandlersIntoTheClasses) {
  // Saved before the hook runs, because the time control must come out with this same pointer
  // while the date and numeric controls get ReturnUnsupported.
  OBJECT_DRAW time_draw = gTimeControlClass.Draw;
  // Guards the starting state: if the tables were already overridden here, the checks after the
  // hook would pass even if the hook did nothing.
  ASSERT_NE(gDateControlClass.Draw, (OBJECT_DRAW)ReturnUnsupported);
  RaiseHook(HOOK_SETUP_UI_INIT, nullptr);
  EXPECT_EQ(gDateControlClass.Draw, (OBJECT_DRAW)ReturnUnsupported);
  EXPECT_EQ(gNumericControlClass.Draw, (OBJECT_DRAW)ReturnUnsupported);
  EXPECT_EQ(gTimeControlClass.Draw, time_draw);  // the time control keeps its own
  EXPECT_EQ(gDateControlClass.HandleAction, &DateControlActionOverride);
  EXPECT_EQ(gTimeControlClass.HandleAction, &TimeControlActionOverride);
  EXPECT_EQ(gNumericControlClass.HandleAction, &NumericControlActionOverride);
  // Raised again on the next visit of setup: the same tables.
  EXPECT_EQ(InstallTextModeControlOverrides(), (OBJECT_DRAW)ReturnUnsupported);
  EXPECT_EQ(gTimeControlClass.HandleAction, &TimeControlActionOverride);
}

TEST_F(ControlsTest, TypedTimeDigitsAreCommittedOnTabAndTheDriverToldOnlyForVarstoreStorage) {
  InstallTextModeControlOverrides();
  struct Case {
    const char *name;
    uint16_t question;
    bool callback;
  } cases[] = {
      {"interactive varstore question", kTimeInteractive, true},
      {"varstore question without callback", kTimePlain, false},
      {"interactive question kept in the clock", kTimeClock, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from 8:30:00. The untouched minute then shows that committing the hour
    // does not disturb the other fields.
    WriteTime(c.question, 8, 30, 0);
    // Counted after the starting value is written, so only callbacks raised by the control and its
    // keys can make the later count larger.
    size_t before = CallbacksOf(c.question);
    auto *time = Make(gTimeControlClass, c.question);
    Key(u'1');
    EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_SUCCESS);
    // A digit shifts the two-character text left: "08" loses its 0 and gains the 1. The result is
    // not checked against the hour range while typing, so "81" may stand for a moment.
    EXPECT_EQ(Text(time), u"81");  // the field's value, then the digit from the right
    Key(u'5');
    EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_SUCCESS);
    // The 8 is pushed out in the same way, "81" becoming "15". Two digits therefore replace the
    // old value completely, without any deletion.
    EXPECT_EQ(Text(time), u"15");
    EXPECT_EQ(time->Head.Base.EditState, 1);
    EXPECT_EQ(Read(c.question).Hour, 8);  // nothing written while typing
    Tab();
    EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_SUCCESS);
    EFI_TIME now = Read(c.question);
    EXPECT_EQ(now.Hour, 15);
    EXPECT_EQ(now.Minute, 30);
    // One Tab does both jobs: it commits the typed hour, then moves the selection to the minute
    // and ends the edit.
    EXPECT_EQ(time->SelectedField, TIME_FIELD_MINUTE);
    EXPECT_EQ(time->Head.Base.EditState, 0);
    // Compares only whether further callbacks arrived, not how many, so a commit that raises
    // several still satisfies the interactive case.
    EXPECT_EQ(CallbacksOf(c.question) > before, c.callback);
  }
}

TEST_F(ControlsTest, DriverDecidesOnACommittedTimeWithTheOldValueInPlace) {
  InstallTextModeControlOverrides();
  WriteTime(kTimeInteractive, 8, 30, 0);
  std::vector<std::vector<UINT8>> seen;  // the cached value while the driver decides
  std::vector<UINT8> passed;
  driver->SetQuestionHandler(kTimeInteractive, [&](fwtools::HiiFormsDriver &d, const auto &call) {
    // Only the CHANGING request is recorded. Other actions go straight to the storage answer, so
    // they cannot add entries to the list whose length is checked below.
    if (call.action == EFI_BROWSER_ACTION_CHANGING) {
      // Reads the cache from inside the callback, the one moment when the old value and the
      // proposed one can be told apart. The three bytes are hour, minute and second.
      seen.push_back(Cached(kTimeInteractive, 3));
      passed = {call.value->time.Hour, call.value->time.Minute, call.value->time.Second};
    }
    return d.AnswerFromStorage(call);
  });
  auto *time = Make(gTimeControlClass, kTimeInteractive);
  // The two digits build "15" and the Tab commits it. Only the commit may ask the driver, which is
  // why exactly one CHANGING request is expected for three keys.
  for (CHAR16 k : {u'1', u'5', u'\t'}) {
    Key(k);
    gTimeControlClass.HandleAction(time, &source);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<UINT8>{8, 30, 0}));
  EXPECT_EQ(passed, (std::vector<UINT8>{15, 30, 0}));
  EXPECT_EQ(Read(kTimeInteractive).Hour, 15);
}

TEST_F(ControlsTest, ClockTimeCommitLeavesNoOldValueForAnotherQuestionsCallback) {
  // A question kept in the clock gets no callback, so nothing of it may be kept for the
  // next one: a refused RETRIEVE of another question would keep it as that one's value.
  InstallTextModeControlOverrides();
  WriteTime(kTimeInteractive, 8, 30, 0);
  // Bytes that differ from 8, 30, 0 in every position, so a value left over from the clock
  // question would show up in the final comparison.
  const std::vector<UINT8> clock_slot = {1, 2, 3};
  const CONTROL_INFO *clock_info = ControlOf(kTimeClock);
  ASSERT_EQ(SetQuestionValue(clock_info->VariableIndex, GetControlVarOffset(clock_info), 3, clock_slot.data()),
            EFI_SUCCESS);
  auto *clock = Make(gTimeControlClass, kTimeClock);
  // Commits a typed hour on the clock question. This is the step that could leave its old value
  // behind, so it has to come before the other question's callback.
  for (CHAR16 k : {u'4', u'\t'}) {
    Key(k);
    gTimeControlClass.HandleAction(clock, &source);
  }
  driver->SetQuestionHandler(kTimeInteractive, [](fwtools::HiiFormsDriver &, const auto &) {
    return EFI_ACCESS_DENIED;
  });
  // The driver refuses this request, so the cache must still hold the question's own 8, 30, 0
  // afterwards. A leftover from the clock commit would appear here as 1, 2, 3.
  InvokeQuestionCallback(ControlOf(kTimeInteractive), kTimeInteractive, QUESTION_REQUEST_RETRIEVE);
  EXPECT_EQ(Cached(kTimeInteractive, 3), (std::vector<UINT8>{8, 30, 0}));
}

TEST_F(ControlsTest, TimeKeysMoveCommitOrDropTypedDigits) {
  InstallTextModeControlOverrides();
  WriteTime(kTimePlain, 10, 20, 30);
  auto *time = Make(gTimeControlClass, kTimePlain);
  // The row decides what a click means: Click(4) below hits this control, Click(5) misses it.
  time->Head.Base.Row = 4;

  // Escape drops the digits: nothing is written by the next Tab.
  Key(u'7');
  gTimeControlClass.HandleAction(time, &source);
  Escape();
  EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_SUCCESS);
  EXPECT_EQ(time->Head.Base.EditState, 0);
  Escape();
  EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_UNSUPPORTED);  // nothing to drop
  Tab();
  gTimeControlClass.HandleAction(time, &source);
  // The dropped '7' had turned "10" into "07". An hour of 7 here would mean that Escape ended the
  // edit but the following Tab still wrote the digits.
  EXPECT_EQ(Read(kTimePlain).Hour, 10);

  // Shift+Tab from the minute back to the hour and on to the second; a click on the row
  // counts as Enter; another key commits and is refused.
  ShiftTab();
  EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_SUCCESS);
  EXPECT_EQ(time->SelectedField, TIME_FIELD_HOUR);
  ShiftTab();
  gTimeControlClass.HandleAction(time, &source);
  // Going back from the first field wraps to the last, so hour is followed by second.
  EXPECT_EQ(time->SelectedField, TIME_FIELD_SECOND);
  Click(4);
  EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_SUCCESS);
  // The click acts as Enter and moves forward from the second, wrapping round to the hour.
  EXPECT_EQ(time->SelectedField, TIME_FIELD_HOUR);
  Key(u'2');
  gTimeControlClass.HandleAction(time, &source);
  Click(5);  // another row
  // The refusal concerns the click, not the typed digit. The edit is committed first and the
  // selection stays on the hour, so a caller must not read EFI_UNSUPPORTED as "nothing changed".
  EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_UNSUPPORTED);
  EXPECT_EQ(Read(kTimePlain).Hour, 2);  // "10" then '2' gives "02"
  EXPECT_EQ(time->SelectedField, TIME_FIELD_HOUR);
  Key(u'1');
  gTimeControlClass.HandleAction(time, &source);
  Key(u'x');
  EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_UNSUPPORTED);
  // Typing continues from the committed "02", so '1' gives "21". The 'x' is refused, yet the hour
  // has been written by then.
  EXPECT_EQ(Read(kTimePlain).Hour, 21);
  EXPECT_EQ(time->Head.Base.EditState, 0);

  // A read-only or unfocused control takes no key.
  auto *locked = Make(gTimeControlClass, kTimePlain, CONTROL_FLAG_READ_ONLY);
  Key(u'+');
  // The '+' would otherwise step the hour from 21 to 22 and write it at once, so the unchanged
  // hour at the end covers both the locked and the unfocused control.
  EXPECT_EQ(gTimeControlClass.HandleAction(locked, &source), EFI_UNSUPPORTED);
  EXPECT_EQ(gTimeControlClass.SetFocus(time, 0), EFI_SUCCESS);
  EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_UNSUPPORTED);
  EXPECT_EQ(Read(kTimePlain).Hour, 21);
}

TEST_F(ControlsTest, TimeStepsWrapAndWriteAtOnce) {
  InstallTextModeControlOverrides();
  // Each row steps one field once. A wrap never carries into a neighbour: 23:59:59 with '+' on the
  // hour becomes 0:59:59, and minute 59 goes to 0 while the hour stays 1. The text is that of the
  // stepped field alone, padded to two digits.
  struct Case {
    UINT8 field;
    UINT8 hour, minute, second;
    CHAR16 key;
    UINT8 hour_after, minute_after, second_after;
    const char16_t *text;
  } cases[] = {
      {TIME_FIELD_HOUR, 23, 59, 59, u'+', 0, 59, 59, u"00"},
      {TIME_FIELD_HOUR, 0, 0, 0, u'-', 23, 0, 0, u"23"},
      {TIME_FIELD_HOUR, 9, 0, 0, u'+', 10, 0, 0, u"10"},
      {TIME_FIELD_MINUTE, 1, 59, 0, u'+', 1, 0, 0, u"00"},
      {TIME_FIELD_MINUTE, 1, 0, 0, u'-', 1, 59, 0, u"59"},
      {TIME_FIELD_SECOND, 1, 2, 59, u'+', 1, 2, 0, u"00"},
      {TIME_FIELD_SECOND, 1, 2, 0, u'-', 1, 2, 59, u"59"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << int(c.field) << " " << char(c.key) << " from " << int(c.hour)
                                    << ":" << int(c.minute) << ":" << int(c.second));
    WriteTime(kTimePlain, c.hour, c.minute, c.second);
    auto *time = Make(gTimeControlClass, kTimePlain);
    time->SelectedField = c.field;
    Key(c.key);
    EXPECT_EQ(gTimeControlClass.HandleAction(time, &source), EFI_SUCCESS);
    EFI_TIME now = Read(kTimePlain);
    EXPECT_EQ(now.Hour, c.hour_after);
    EXPECT_EQ(now.Minute, c.minute_after);
    EXPECT_EQ(now.Second, c.second_after);
    EXPECT_EQ(Text(time), c.text);
    // A step leaves the control in the editing state even though its value is already stored,
    // unlike a Tab, which ends the edit.
    EXPECT_EQ(time->Head.Base.EditState, 1);
  }
}

TEST_F(ControlsTest, DateStepsWrapAndFallBackToADayTheClockTakes) {
  InstallTextModeControlOverrides();
  // A stored date accepts any day from 1 to 31 in any month, so only the wrap limits show there.
  // The clock rejects impossible dates, which brings in the fallback. The text column is the
  // selected field: month and day without padding, the year with four digits.
  struct Case {
    const char *name;
    uint16_t question;
    UINT8 field;
    UINT16 year;
    UINT8 month, day;
    CHAR16 key;
    UINT16 year_after;
    UINT8 month_after, day_after;
    const char16_t *text;
  } cases[] = {
      {"month up past December", kDateStored, DATE_FIELD_MONTH, 2024, 12, 15, u'+', 2024, 1, 15, u"1"},
      {"month down past January", kDateStored, DATE_FIELD_MONTH, 2024, 1, 15, u'-', 2024, 12, 15, u"12"},
      {"day up past 31", kDateStored, DATE_FIELD_DAY, 2024, 5, 31, u'+', 2024, 5, 1, u"1"},
      {"day down past 1", kDateStored, DATE_FIELD_DAY, 2024, 5, 1, u'-', 2024, 5, 31, u"31"},
      {"year up past 9999", kDateStored, DATE_FIELD_YEAR, 9999, 5, 1, u'+', 0, 5, 1, u"0000"},
      {"year down past 0", kDateStored, DATE_FIELD_YEAR, 0, 5, 1, u'-', 9999, 5, 1, u"9999"},
      {"year up", kDateStored, DATE_FIELD_YEAR, 245, 5, 1, u'+', 246, 5, 1, u"0246"},
      {"clock refuses February 31: the first of February", kDateClock, DATE_FIELD_MONTH, 2024, 1, 31, u'+', 2024, 2,
       1, u"2"},
      {"clock refuses February 31 to 29 of 2023: the 28th", kDateClock, DATE_FIELD_MONTH, 2023, 3, 31, u'-', 2023, 2,
       28, u"2"},
      {"clock takes February 29 of a leap year", kDateClock, DATE_FIELD_MONTH, 2024, 3, 31, u'-', 2024, 2, 29, u"2"},
      {"clock refuses April 31 with the day selected", kDateClock, DATE_FIELD_DAY, 2024, 4, 30, u'+', 2024, 4, 1,
       u"1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteDate(c.question, c.year, c.month, c.day);
    auto *date = Make(gDateControlClass, c.question);
    date->SelectedField = c.field;
    Key(c.key);
    EXPECT_EQ(gDateControlClass.HandleAction(date, &source), EFI_SUCCESS);
    EFI_TIME now = Read(c.question);
    EXPECT_EQ(now.Year, c.year_after);
    EXPECT_EQ(now.Month, c.month_after);
    // The fallback follows the direction of the step. January 31 with '+' would be February 31 and
    // lands on day 1, while March 31 with '-' goes down to the last day the clock accepts, 28 in
    // 2023 and 29 in 2024.
    EXPECT_EQ(now.Day, c.day_after);
    EXPECT_EQ(Text(date), c.text);
    EXPECT_EQ(date->Head.Base.EditState, 1);
  }
}

TEST_F(ControlsTest, DateFieldsCycleAndDigitsEnterFromTheRight) {
  WriteDate(kDateStored, 2024, 7, 9);
  auto *date = Make(gDateControlClass, kDateStored);
  // Before the overrides the control's own Draw gives the digit's result.
  Key(u'1');
  EXPECT_EQ(DateControlHandleKey(date, &source), EFI_SUCCESS);
  // Month 7 is shown as "7", so the first digit is appended. From then on the text keeps its last
  // two characters, and '2' turns "71" into "12".
  EXPECT_EQ(Text(date), u"71");
  Key(u'2');
  DateControlHandleKey(date, &source);
  EXPECT_EQ(Text(date), u"12");
  // Drops the typed month, so the field cycle below starts with no edit pending.
  Escape();
  EXPECT_EQ(DateControlHandleKey(date, &source), EFI_SUCCESS);

  InstallTextModeControlOverrides();
  // The control starts on the month, so three Tabs pass day and year and return to it. Shift+Tab
  // then steps back from month to year.
  const UINT8 order_forward[] = {DATE_FIELD_DAY, DATE_FIELD_YEAR, DATE_FIELD_MONTH};
  for (UINT8 expected : order_forward) {
    Tab();
    EXPECT_EQ(gDateControlClass.HandleAction(date, &source), EFI_SUCCESS);
    EXPECT_EQ(date->SelectedField, expected);
  }
  ShiftTab();
  gDateControlClass.HandleAction(date, &source);
  EXPECT_EQ(date->SelectedField, DATE_FIELD_YEAR);
  // The year keeps four digits; with the overrides the date's Draw is the unsupported one.
  Key(u'5');
  EXPECT_EQ(gDateControlClass.HandleAction(date, &source), EFI_UNSUPPORTED);
  // "2024" shifts left by one to "0245", then '6' gives "2456". The digit is taken although the
  // call returns EFI_UNSUPPORTED, so here the text, not the status, shows what happened.
  EXPECT_EQ(Text(date), u"0245");
  Key(u'6');
  gDateControlClass.HandleAction(date, &source);
  EXPECT_EQ(Text(date), u"2456");
  // The date handler writes no typed digits itself.
  Tab();
  gDateControlClass.HandleAction(date, &source);
  // The text read "2456" before the Tab, so an unchanged 2024 shows that leaving the field did not
  // store it.
  EXPECT_EQ(Read(kDateStored).Year, 2024);
  // Keys it has no use for, and a click off its row.
  Key(u'x');
  EXPECT_EQ(gDateControlClass.HandleAction(date, &source), EFI_UNSUPPORTED);
  date->Head.Base.Row = 3;
  Click(9);
  EXPECT_EQ(gDateControlClass.HandleAction(date, &source), EFI_UNSUPPORTED);
}

TEST_F(ControlsTest, RefreshCountdownReloadsOnlyWhileNothingOnThePageIsEdited) {
  InstallTextModeControlOverrides();
  auto *numeric = Make<NUMERIC_CONTROL_OBJECT>(gNumericControlClass, kNumericRefresh);
  const int interval = ControlRefreshInterval(&numeric->Base);
  ASSERT_EQ(interval, 15);  // fifths of a second
  const CONTROL_INFO *info = ControlOf(kNumericRefresh);
  // Looks at the engine's cache, not the driver's storage. WriteQuestion changes only the driver's
  // side, so the new value appears here once a refresh has fetched it.
  auto cached = [&] {
    UINT8 v = 0;
    EXPECT_EQ(GetQuestionValue(info->VariableIndex, GetControlVarOffset(info), 1, &v, 0), EFI_SUCCESS);
    return v;
  };
  // Returns the tick on which the stored value reached the cache, or 0 if two full intervals pass
  // without it. Each call needs a value not yet cached, otherwise the first tick would already
  // look like a reload.
  auto ticks_to_reload = [&](UINT8 stored) {
    EXPECT_TRUE(driver->WriteQuestion(kNumericRefresh, {stored}));
    for (int tick = 1; tick <= 2 * interval; tick++) {
      Timer();
      EFI_STATUS status = gNumericControlClass.HandleAction(numeric, &source);
      if (cached() == stored) {
        EXPECT_FALSE(EFI_ERROR(status));
        return tick;
      }
      EXPECT_EQ(status, EFI_UNSUPPORTED);
    }
    return 0;
  };
  EXPECT_EQ(ticks_to_reload(42), interval);
  EXPECT_EQ(ticks_to_reload(43), interval);  // the countdown starts again from the interval

  // A control of the same page with typed digits holds every refresh of the page.
  auto *time = Make(gTimeControlClass, kTimePlain);
  time->Head.Base.EditState = 1;
  EXPECT_TRUE(IsPageEditing(numeric->Base.Info.PageIndex));
  EXPECT_EQ(ticks_to_reload(44), 0);
  time->Head.Base.EditState = 0;
  // The held value 44 was never loaded. Once the edit is over, a full interval passes before the
  // newest value, 45, arrives.
  EXPECT_EQ(ticks_to_reload(45), interval);

  // So does its own edit.
  numeric->Base.EditState = 1;
  EXPECT_EQ(ticks_to_reload(46), 0);
  numeric->Base.EditState = 0;

  // A numeric control takes no key; one without an interval never reloads.
  Key(u'+');
  EXPECT_EQ(gNumericControlClass.HandleAction(numeric, &source), EFI_UNSUPPORTED);
  auto *still = Make<NUMERIC_CONTROL_OBJECT>(gNumericControlClass, kNumericStill);
  // 300 ticks are twenty intervals of the refreshing control above, ample time for a wrongly
  // started countdown to reach its end.
  for (int tick = 0; tick < 300; tick++) {
    Timer();
    EXPECT_EQ(gNumericControlClass.HandleAction(still, &source), EFI_UNSUPPORTED);
  }
}

TEST_F(ControlsTest, DateAndTimeControlsRefreshLikeTheNumericOne) {
  InstallTextModeControlOverrides();
  // Puts an interval of two ticks into the control's flags, so the loop below sees one waiting
  // tick, one reload, and a third tick on which the countdown has started again.
  auto *time = Make(gTimeControlClass, kTimePlain, 2u << CONTROL_FLAG_REFRESH_SHIFT);
  auto *date = Make(gDateControlClass, kDateStored, 2u << CONTROL_FLAG_REFRESH_SHIFT);
  for (auto [object, cls] : {std::pair<VOID *, EngineObjectMethods *>{time, &gTimeControlClass},
                             std::pair<VOID *, EngineObjectMethods *>{date, &gDateControlClass}}) {
    Timer();
    EXPECT_EQ(cls->HandleAction(object, &source), EFI_UNSUPPORTED);
    Timer();
    EXPECT_FALSE(EFI_ERROR(cls->HandleAction(object, &source)));  // reloaded
    Timer();
    EXPECT_EQ(cls->HandleAction(object, &source), EFI_UNSUPPORTED);
  }
}

TEST_F(ControlsTest, LiveControlsLeaveThePageWhenDestroyed) {
  auto *time = Make(gTimeControlClass, kTimePlain);
  // Copied out now, because the control must not be read after Destroy and the page number is
  // still needed for the last check.
  UINT16 page = time->Head.Base.Info.PageIndex;
  EXPECT_FALSE(IsPageEditing(page));
  time->Head.Base.EditState = 1;
  EXPECT_TRUE(IsPageEditing(page));
  EXPECT_FALSE(IsPageEditing((UINT16)(page + 1)));
  objects.clear();
  // EditState is still 1 at this point, so the page can stop counting as edited only because the
  // control has left it.
  gTimeControlClass.Destroy(time, 1);
  EXPECT_FALSE(IsPageEditing(page));
}

TEST(DayOfWeekTest, MatchesTheGregorianCalendar) {
  using namespace std::chrono;
  // Weekdays count from Sunday as 0, so Monday 2024-01-01 is 1. The rows include the leap day of
  // 2000, the day after February in the non-leap year 1900, and year 0, the lowest year the date
  // control can reach.
  struct Case {
    UINT16 year;
    UINT8 month, day, weekday;
  } cases[] = {
      {2024, 1, 1, 1}, {2000, 2, 29, 2}, {1900, 3, 1, 4}, {0, 1, 1, 6}, {0, 2, 29, 2}, {9999, 12, 31, 5},
  };
  for (const Case &c : cases) {
    EFI_TIME t{};
    t.Year = c.year;
    t.Month = c.month;
    t.Day = c.day;
    EXPECT_EQ(ComputeDayOfWeek(&t), c.weekday) << c.year << "-" << int(c.month) << "-" << int(c.day);
  }
  // Every day of the years a setup date can take, and around the century rules.
  for (int y : {1600, 1700, 1899, 1900}) {
    // 1600 is a leap year by the 400 rule, 1700 and 1900 are not by the 100 rule. Stepping through
    // sys_days yields only real dates, February 29 included where it exists.
    for (sys_days d = sys_days(year(y) / 1 / 1); d < sys_days(year(y + 1) / 1 / 1); d += days(1)) {
      year_month_day ymd(d);
      EFI_TIME t{};
      t.Year = (UINT16)int(ymd.year());
      t.Month = (UINT8)unsigned(ymd.month());
      t.Day = (UINT8)unsigned(ymd.day());
      // ASSERT stops at the first wrong day, since one error in the formula would otherwise repeat
      // for hundreds of dates.
      ASSERT_EQ(ComputeDayOfWeek(&t), weekday(d).c_encoding()) << int(ymd.year()) << "-" << unsigned(ymd.month());
    }
  }
  for (sys_days d = sys_days(year(1998) / 1 / 1); d < sys_days(year(2098) / 1 / 1); d += days(1)) {
    year_month_day ymd(d);
    EFI_TIME t{};
    t.Year = (UINT16)int(ymd.year());
    t.Month = (UINT8)unsigned(ymd.month());
    t.Day = (UINT8)unsigned(ymd.day());
    ASSERT_EQ(ComputeDayOfWeek(&t), weekday(d).c_encoding()) << int(ymd.year()) << "-" << unsigned(ymd.month());
  }
  EFI_TIME impossible{};
  impossible.Year = 2024;
  impossible.Month = 13;
  impossible.Day = 1;
  // Month 13 gives 0, which is also Sunday's number, so the result alone does not tell a caller
  // that the date was invalid.
  EXPECT_EQ(ComputeDayOfWeek(&impossible), 0);
}

}  // namespace
}  // namespace forms_test
