// A form set with time, date and numeric questions, parsed and cached, and text-mode
// control objects made from its controls and driven by actions a test fills in. The
// class tables are put back as they were after each test.
#pragma once

#include <vector>

#include "engine/hooks.h"
#include "forms/date_time_controls.h"
#include "forms/question_values.h"
#include "frontend/front_utilities.h"
#include "tests/forms_support/forms_fixture.h"
#include "uefi/protocol/simple_text_in_ex.h"

namespace forms_test {

// Question ids of the fixture form set.
enum : uint16_t {
  kTimeInteractive = 0x10,
  kTimePlain,
  kTimeClock,       // kept in the real-time clock, interactive
  kDateStored = 0x20,
  kDateClock,       // kept in the real-time clock
  kNumericRefresh = 0x30,  // refreshes every 3 seconds: 15 timer actions
  kNumericStill,           // no refresh
};

class ControlsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    saved_date = gDateControlClass;
    saved_time = gTimeControlClass;
    saved_numeric = gNumericControlClass;
    driver = &Publish({FormSetList([](IfrBuilder &b) {
      b.Time(Q(kTimeInteractive, 0, kStoreId, EFI_IFR_FLAG_CALLBACK), QF_TIME_STORAGE_NORMAL);
      b.Time(Q(kTimePlain, 4), QF_TIME_STORAGE_NORMAL);
      b.Time(Q(kTimeClock, 12, kStoreId, EFI_IFR_FLAG_CALLBACK), QF_TIME_STORAGE_TIME);
      b.Date(Q(kDateStored, 8), QF_DATE_STORAGE_NORMAL);
      b.Date(Q(kDateClock, 0), QF_DATE_STORAGE_TIME);
      b.Numeric(Q(kNumericRefresh, 16), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
      b.Refresh(3);
      b.End();
      b.Numeric(Q(kNumericStill, 17), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    })});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    source.Class = &gActionSourceClass;
  }

  void TearDown() override {
    for (VOID *o : objects) ObjectClass(o)->Destroy(o, 1);
    objects.clear();
    gDateControlClass = saved_date;
    gTimeControlClass = saved_time;
    gNumericControlClass = saved_numeric;
    FormsTest::TearDown();
  }

  // A focused control object of the class for the question; `set`/`clear` change its flags.
  template <typename T = DATE_TIME_CONTROL_OBJECT>
  T *Make(EngineObjectMethods &cls, uint16_t question, UINT32 set = 0, UINT32 clear = 0) {
    CONTROL_INFO *c = ControlOf(question);
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    CONTROL_INFO info = *c;
    info.Flags = (info.Flags | set) & ~clear;
    VOID *object = nullptr;
    EXPECT_EQ(cls.Create(&object), EFI_SUCCESS);
    EXPECT_EQ(cls.Initialise(object, &info), EFI_SUCCESS);
    objects.push_back(object);
    if (cls.SetFocus != (OBJECT_SET_FOCUS)ReturnUnsupported) {
      EXPECT_EQ(cls.SetFocus(object, 1), EFI_SUCCESS);
    }
    return (T *)object;
  }

  EFI_TIME Read(uint16_t question) {
    EFI_TIME t{};
    EXPECT_EQ(ReadDateTimeQuestionValue(ControlOf(question), &t), EFI_SUCCESS);
    return t;
  }
  // The question's value with the time (or the date) fields replaced.
  void WriteTime(uint16_t question, UINT8 hour, UINT8 minute, UINT8 second) {
    EFI_TIME t = Current(question);
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    ASSERT_EQ(WriteDateTimeQuestionValue(ControlOf(question), &t), EFI_SUCCESS);
  }
  void WriteDate(uint16_t question, UINT16 year, UINT8 month, UINT8 day) {
    EFI_TIME t = Current(question);
    t.Year = year;
    t.Month = month;
    t.Day = day;
    ASSERT_EQ(WriteDateTimeQuestionValue(ControlOf(question), &t), EFI_SUCCESS);
  }
  // What a write of the question keeps of the other fields: the clock's present time.
  EFI_TIME Current(uint16_t question) {
    EFI_TIME t{};
    if (question == kTimeClock || question == kDateClock) {
      EXPECT_EQ(gRT->GetTime(&t, nullptr), EFI_SUCCESS);
    }
    return t;
  }

  // Actions.
  void Key(CHAR16 ch, UINT16 scan = 0, UINT32 shift = 0) {
    ClearAction(&source);
    source.Action.Kind = ACTION_KIND_KEY;
    source.Action.Data.Key.UnicodeChar = ch;
    source.Action.Data.Key.ScanCode = scan;
    source.Action.Data.Key.ShiftState = shift ? (EFI_SHIFT_STATE_VALID | shift) : 0;
  }
  void Tab() { Key(u'\t'); }
  void ShiftTab() { Key(u'\t', 0, EFI_LEFT_SHIFT_PRESSED); }
  void Escape() { Key(0, SCAN_ESC); }
  void Timer() {
    ClearAction(&source);
    source.Action.Kind = ACTION_KIND_TIMER;
    source.Action.Data.Ticks = 1;
  }
  void Click(UINT32 row, UINT32 kind = 4) {
    ClearAction(&source);
    source.Action.Kind = ACTION_KIND_CLICK;
    source.Action.Data.Click.Row = row;
    source.Action.Data.Click.Column = 1;
    source.Action.Data.Click.ClickKind = kind;
  }

  // The cached bytes of a question.
  std::vector<UINT8> Cached(uint16_t question, UINT16 width) {
    const CONTROL_INFO *c = ControlOf(question);
    std::vector<UINT8> bytes(width);
    EXPECT_EQ(GetQuestionValue(c->VariableIndex, GetControlVarOffset(c), width, bytes.data(), 0), EFI_SUCCESS);
    return bytes;
  }

  // The driver's callbacks of a question.
  size_t CallbacksOf(uint16_t question) {
    size_t n = 0;
    for (const auto &r : driver->callbacks())
      if (r.question == question) n++;
    return n;
  }

  fwtools::HiiFormsDriver *driver = nullptr;
  ACTION_SOURCE source{};
  std::vector<VOID *> objects;
  EngineObjectMethods saved_date{}, saved_time{}, saved_numeric{};
};

}  // namespace forms_test
