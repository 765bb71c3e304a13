// The exchange with the driver that owns an interactive question: what it is passed for
// each kind of question, what it hands back, when it refuses, when it is not called at
// all (inside another driver call, inside an event notify), and its calls when the forms
// open and the engine closes.
#include "tests/forms_support/forms_fixture.h"

#include "common/pool.h"
#include "engine/engine_entry.h"
#include "forms/driver_calls.h"
#include "forms/form_browser.h"
#include "forms/question_values.h"

namespace forms_test {
namespace {

using Call = fwtools::HiiFormsDriver::CallbackCall;

// The byte ranges do not overlap, so a test can write one question without disturbing another. The
// last one, kName, ends at byte 72 of the 80-byte store, which leaves room for a test to read a
// few bytes past it.
constexpr uint16_t kNumber = 0x10;    // one byte at 0
constexpr uint16_t kOther = 0x11;     // one byte at 1
constexpr uint16_t kPlain = 0x12;     // not interactive, at 2
constexpr uint16_t kWord = 0x13;      // ONE_OF of two bytes at 4
constexpr uint16_t kFlag = 0x14;      // CHECKBOX at 6
constexpr uint16_t kDay = 0x15;       // DATE at 8
constexpr uint16_t kClock = 0x16;     // TIME at 12
constexpr uint16_t kList = 0x17;      // ORDERED_LIST of 16 two-byte entries at 16 (32 bytes)
constexpr uint16_t kSecret = 0x18;    // PASSWORD of 8 characters at 48 (16 bytes)
constexpr uint16_t kName = 0x19;      // STRING of 4 characters at 64 (8 bytes)
constexpr uint16_t kGo = 0x1A;        // ACTION with a configuration string
constexpr uint16_t kJump = 0x1B;      // REF to form 2
constexpr uint8_t kCb = EFI_IFR_FLAG_CALLBACK;

// Fixture with one interactive question of each kind on form 1, plus kPlain as the one question
// without the callback flag. Read and Write go straight to the variable cache, so a handler can
// also use them while its driver call is still running.
class CallbacksTest : public FormsTest {
 protected:
  // The steps build on each other: the package list is published, then parsed into controls, then
  // the variables those controls refer to are loaded. ControlOf, Read and Write depend on all
  // three.
  void SetUp() override {
    FormsTest::SetUp();
    IfrBuilder b;
    b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kStoreId, kStoreGuid, 80, "TestStore");
    b.Form(1, kTitle);
    b.Numeric(Q(kNumber, 0, kStoreId, kCb), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    b.Numeric(Q(kOther, 1, kStoreId, kCb), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    b.Numeric(Q(kPlain, 2), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    // The tests use both option values: 0x5678 is written as the bytes 78 56, and 0x1234 is what a
    // driver hands back in its place.
    b.OneOf(Q(kWord, 4, kStoreId, kCb), EFI_IFR_NUMERIC_SIZE_2)
        .Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0x1234)
        .Option(kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0x5678)
        .End();
    b.CheckBox(Q(kFlag, 6, kStoreId, kCb), 0);
    b.Date(Q(kDay, 8, kStoreId, kCb), QF_DATE_STORAGE_NORMAL);
    b.Time(Q(kClock, 12, kStoreId, kCb), QF_TIME_STORAGE_NORMAL);
    b.OrderedList(Q(kList, 16, kStoreId, kCb), 16);
    for (uint16_t i = 0; i < 16; i++) b.Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0x100 + i);
    b.End();
    b.Password(Q(kSecret, 48, kStoreId, kCb), 0, 8);
    b.String(Q(kName, 64, kStoreId, kCb), 0, 4);
    // The action and the reference have store 0, so no bytes in the cache belong to them. What the
    // driver is passed for them cannot come from a stored value.
    b.Action(Q(kGo, 0, 0, kCb), kConfig);
    b.Ref(Q(kJump, 0, 0, kCb), 2);
    b.End();
    b.Form(2, kPromptB).End();
    b.End();
    driver = &Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    handle = driver->hii_handles()[0];
  }

  // The state of the driver calls is released first, before the base class takes down what it set
  // up.
  void TearDown() override {
    FreeDriverCallState();
    FormsTest::TearDown();
  }

  // The width comes from the caller and not from the question, so a test may read past a
  // question's end to check its neighbours. The checks are EXPECT because a fatal assertion cannot
  // be used in a function that returns a value.
  Bytes Read(uint16_t question, size_t width) {
    CONTROL_INFO *c = ControlOf(question);
    Bytes out(width);
    EXPECT_EQ(GetQuestionValue(c->VariableIndex, GetControlVarOffset(c), width, out.data(), 0), EFI_SUCCESS);
    return out;
  }
  void Write(uint16_t question, const Bytes &bytes) {
    CONTROL_INFO *c = ControlOf(question);
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), bytes.size(), bytes.data()), EFI_SUCCESS);
  }
  // The usual change of a question: its old value saved, the new one written, the driver
  // asked.
  EFI_STATUS Change(uint16_t question, const Bytes &from, const Bytes &to) {
    // The order matters: the old value is saved from the cache, so it has to be written before
    // SaveQuestionOldValue runs. With from {5} and to {7}, 5 is saved, 7 replaces it in the cache,
    // and then the driver is asked about 7.
    Write(question, from);
    SaveQuestionOldValue(ControlOf(question));
    Write(question, to);
    return InvokeQuestionCallback(ControlOf(question), question, QUESTION_REQUEST_CHANGING);
  }
  // Filters the driver's log of calls, which is not emptied between steps. An empty result
  // therefore means that the question was not called at any earlier point of the test either.
  std::vector<EFI_BROWSER_ACTION> Actions(uint16_t question) {
    std::vector<EFI_BROWSER_ACTION> out;
    for (const auto &c : driver->callbacks())
      if (c.question == question) out.push_back(c.action);
    return out;
  }
  // The text is copied out before its buffer is freed. A null result reads as an empty string, so
  // a blanked string and one that cannot be fetched look the same here.
  std::u16string Text(EFI_STRING_ID id) {
    CHAR16 *text = GetHiiStringWithFallback(handle, id, nullptr);
    std::u16string out = text ? (const char16_t *)text : u"";
    FreePoolBuffer(text);
    return out;
  }

  fwtools::HiiFormsDriver *driver = nullptr;
  EFI_HII_HANDLE handle = nullptr;
};

// Each round changes the question from 5 to 7 and lets the driver answer. The table shows that
// EFI_NOT_FOUND still writes the driver's 9 back but stops the CHANGED call, while a refusal drops
// both 7 and 9 and leaves 5.
TEST_F(CallbacksTest, ADriverAcceptsAdjustsOrRefusesAChange) {
  struct Case {
    const char *what;
    EFI_STATUS answer;
    int adjust;  // the value the driver hands back, -1: the one it was given
    EFI_STATUS result;
    UINT8 cached;
    std::vector<EFI_BROWSER_ACTION> actions;
  } cases[] = {
      {"accepted", EFI_SUCCESS, -1, EFI_SUCCESS, 7, {EFI_BROWSER_ACTION_CHANGING, EFI_BROWSER_ACTION_CHANGED}},
      {"adjusted", EFI_SUCCESS, 9, EFI_SUCCESS, 9, {EFI_BROWSER_ACTION_CHANGING, EFI_BROWSER_ACTION_CHANGED}},
      {"not found: written back, no CHANGED", EFI_NOT_FOUND, 9, EFI_NOT_FOUND, 9, {EFI_BROWSER_ACTION_CHANGING}},
      {"refused: the old value stays", EFI_ACCESS_DENIED, 9, EFI_ACCESS_DENIED, 5, {EFI_BROWSER_ACTION_CHANGING}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::pair<UINT8, UINT8>> seen;  // (value passed, value in the cache meanwhile)
    std::vector<UINT8> changed;
    // The handler is set again in each round because it captures that round's k, seen and changed
    // by reference.
    driver->SetQuestionHandler(kNumber, [&](fwtools::HiiFormsDriver &, const Call &call) {
      // CHANGED returns early, so seen holds just the CHANGING calls and its size can be checked
      // to be one.
      if (call.action == EFI_BROWSER_ACTION_CHANGED) {
        changed.push_back(call.value->u8);
        return EFI_SUCCESS;
      }
      EXPECT_EQ(call.type, EFI_IFR_TYPE_NUM_SIZE_8);
      EXPECT_TRUE(gInsideDriverCall);
      EXPECT_TRUE(gInCallback);
      EXPECT_EQ(CurrentCallbackHandle(), handle) << "BrowserCallback knows whose call this is";
      seen.push_back({call.value->u8, Read(kNumber, 1)[0]});
      if (k.adjust >= 0) call.value->u8 = (UINT8)k.adjust;
      return k.answer;
    });
    // The log also holds the calls of earlier rounds, so this round's calls are those from this
    // position on.
    size_t before = driver->callbacks().size();
    EXPECT_EQ(Change(kNumber, {5}, {7}), k.result);
    std::vector<EFI_BROWSER_ACTION> actions;
    for (size_t i = before; i < driver->callbacks().size(); i++) actions.push_back(driver->callbacks()[i].action);
    EXPECT_EQ(actions, k.actions);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 7) << "the new value is passed";
    EXPECT_EQ(seen[0].second, 5) << "the cache holds the old value while the driver decides";
    EXPECT_EQ(Read(kNumber, 1)[0], k.cached);
    // CHANGED has to carry the value that was finally kept: 7 when accepted, 9 when adjusted. The
    // other two cases have no such call, as the comparison of actions has already shown.
    if (k.actions.size() == 2) {
      EXPECT_EQ(changed, std::vector<UINT8>{k.cached});
    }
    EXPECT_FALSE(gInsideDriverCall);
    EXPECT_FALSE(gInCallback);
    EXPECT_EQ(CurrentCallbackHandle(), nullptr);
  }
  // A discard the driver asked for leaves the values as the discard set them.
  driver->SetQuestionHandler(kNumber, [&](fwtools::HiiFormsDriver &, const Call &call) {
    gActionDiscarded = TRUE;  // what the front end's handler of the request does
    call.value->u8 = 42;
    return EFI_SUCCESS;
  });
  // Success would normally store the driver's 42, but the discard flag prevents that, so neither
  // 42 nor 7 reaches the cache. The flag must come back cleared, or it would affect the next
  // exchange.
  EXPECT_EQ(Change(kNumber, {5}, {7}), EFI_SUCCESS);
  EXPECT_EQ(Read(kNumber, 1)[0], 5);
  EXPECT_FALSE(gActionDiscarded);
}

// Uses RETRIEVE, which makes a single call with the current value and no CHANGED after it. The
// values are written as raw little-endian bytes first, so the table can compare them as numbers.
TEST_F(CallbacksTest, EachKindOfQuestionIsPassedItsValueAsItsType) {
  Write(kWord, {0x78, 0x56});
  Write(kFlag, {1});
  Write(kDay, {0xEA, 0x07, 5, 9});
  Write(kClock, {7, 30, 15});
  // For kDay the bytes EA 07 05 09 are year 0x07EA (2026), month 5, day 9, which read as
  // 0x090507EA. For kClock 7:30:15 is 07 1E 0F, hence 0x0F1E07. kGo passes the id of its
  // configuration string, and kJump passes zero although it leads to form 2.
  struct Case {
    uint16_t question;
    uint8_t type;
    uint64_t number;  // the low bytes of the value
  } cases[] = {
      {kWord, EFI_IFR_TYPE_NUM_SIZE_16, 0x5678},
      {kFlag, EFI_IFR_TYPE_BOOLEAN, 1},
      {kDay, EFI_IFR_TYPE_DATE, 0x090507EA},
      {kClock, EFI_IFR_TYPE_TIME, 0x0F1E07},
      {kGo, EFI_IFR_TYPE_OTHER, kConfig},
      {kJump, EFI_IFR_TYPE_REF, 0},
  };
  for (const Case &k : cases) {
    size_t before = driver->callbacks().size();
    EXPECT_EQ(InvokeQuestionCallback(ControlOf(k.question), k.question, QUESTION_REQUEST_RETRIEVE), EFI_SUCCESS);
    ASSERT_EQ(driver->callbacks().size(), before + 1) << "question 0x" << std::hex << k.question;
    const auto &call = driver->callbacks().back();
    EXPECT_EQ(call.action, (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_RETRIEVE);
    EXPECT_EQ(call.type, k.type) << "question 0x" << std::hex << k.question;
    EXPECT_EQ(call.number, k.number) << "question 0x" << std::hex << k.question;
  }
  // RETRIEVE takes the driver's value.
  driver->SetQuestionHandler(kWord, [](fwtools::HiiFormsDriver &, const Call &call) {
    call.value->u16 = 0x1234;
    return EFI_SUCCESS;
  });
  EXPECT_EQ(InvokeQuestionCallback(ControlOf(kWord), kWord, QUESTION_REQUEST_RETRIEVE), EFI_SUCCESS);
  EXPECT_EQ(Read(kWord, 2), (Bytes{0x34, 0x12}));

  EXPECT_EQ(InvokeQuestionCallback(ControlOf(kWord), kWord, 7), EFI_UNSUPPORTED) << "no such request";
  // Works on a copy so that the parsed control keeps its handle. The call reports success, so a
  // caller does not take a control without a driver for a failure.
  CONTROL_INFO removed = *ControlOf(kWord);
  removed.HiiHandle = MAX_UINT64;
  size_t before = driver->callbacks().size();
  EXPECT_EQ(InvokeQuestionCallback(&removed, kWord, QUESTION_REQUEST_RETRIEVE), EFI_SUCCESS);
  EXPECT_EQ(driver->callbacks().size(), before) << "a control of no package list calls nobody";
}

TEST_F(CallbacksTest, AnOrderedListLongerThanACallbackValueArrivesWhole) {
  Bytes list;
  for (uint8_t i = 0; i < 16; i++) list.insert(list.end(), {uint8_t(0x10 + i), 0x01});
  // Keeps the premise of the test: a list that fitted into the value union would not show that
  // longer ones are passed whole.
  ASSERT_GT(list.size(), sizeof(EFI_IFR_TYPE_VALUE));
  Write(kList, list);
  Bytes seen;
  driver->SetQuestionHandler(kList, [&](fwtools::HiiFormsDriver &, const Call &call) {
    // Reordering during CHANGED as well would move the entries a second time, so that call is left
    // alone.
    if (call.action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
    EXPECT_EQ(call.type, EFI_IFR_TYPE_BUFFER);
    const UINT8 *bytes = (const UINT8 *)call.value;
    seen.assign(bytes, bytes + 32);
    // The driver puts the last entry first.
    Bytes reordered(bytes + 30, bytes + 32);
    // The new order is built in a separate buffer because source and destination overlap. Entries
    // 0x0110 to 0x011F become 0x011F, 0x0110 and so on up to 0x011E.
    reordered.insert(reordered.end(), bytes, bytes + 30);
    memcpy(call.value, reordered.data(), reordered.size());
    return EFI_SUCCESS;
  });
  // The old and new lists are equal, and the driver is asked all the same.
  ASSERT_EQ(Change(kList, list, list), EFI_SUCCESS);
  EXPECT_EQ(seen, list);
  Bytes expected(list.end() - 2, list.end());
  expected.insert(expected.end(), list.begin(), list.end() - 2);
  EXPECT_EQ(Read(kList, 32), expected) << "the driver's order is kept, all of it";
}

TEST_F(CallbacksTest, PasswordAndStringTextsGoThroughTemporaryStringsThatAreBlankedAfterwards) {
  EFI_STRING_ID passed = 0;
  std::u16string text;
  driver->SetQuestionHandler(kSecret, [&](fwtools::HiiFormsDriver &, const Call &call) {
    if (call.action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
    EXPECT_EQ(call.type, EFI_IFR_TYPE_STRING);
    // The text has to be read inside the handler, since the string is blank once the exchange
    // ends. The id is kept to check exactly that.
    passed = call.value->string;
    text = Text(passed);
    return EFI_SUCCESS;
  });
  SaveQuestionOldValue(ControlOf(kSecret));
  // Longer than the question: only its 8 characters are kept.
  SaveQuestionNewString(ControlOf(kSecret), u"hunter2-and-more");
  ASSERT_EQ(InvokeQuestionCallback(ControlOf(kSecret), kSecret, QUESTION_REQUEST_CHANGING), EFI_SUCCESS);
  EXPECT_EQ(text, u"hunter2-");
  // The id starts at 0, so this proves that the handler ran and that the next line looks up a real
  // string.
  ASSERT_NE(passed, 0);
  EXPECT_EQ(Text(passed), u"") << "the password does not stay in the package list";
  Bytes stored = Read(kSecret, 16);
  // Eight characters fill all 16 bytes and leave no terminator, so the length is given explicitly.
  EXPECT_EQ(std::u16string((const char16_t *)stored.data(), 8), u"hunter2-");
  for (const std::string &line : machine->status_codes.DebugLines())
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << "a password is never logged: " << line;

  // A string the driver replaces is written back cut to the question's width.
  driver->SetQuestionHandler(kName, [&](fwtools::HiiFormsDriver &, const Call &call) {
    if (call.action != EFI_BROWSER_ACTION_CHANGING) return EFI_SUCCESS;
    passed = call.value->string;
    text = Text(passed);
    // The driver answers by putting new text under the same string id; 0xFFFF is the failure
    // result of SetHiiString.
    EXPECT_NE(SetHiiString(handle, passed, u"en-US", u"abcdefgh"), 0xFFFF);
    return EFI_SUCCESS;
  });
  // Here the value is written straight into the cache, and the zero padding ends the text, so the
  // driver sees "xy".
  Write(kName, {'x', 0, 'y', 0, 0, 0, 0, 0});
  Bytes after = Read(kName, 8 + 4);  // and four bytes beyond it
  ASSERT_EQ(InvokeQuestionCallback(ControlOf(kName), kName, QUESTION_REQUEST_CHANGING), EFI_SUCCESS);
  EXPECT_EQ(text, u"xy");
  // Four of the eight characters fit, without a terminator. The four bytes after the question must
  // keep what they held before the call.
  Bytes expected = {'a', 0, 'b', 0, 'c', 0, 'd', 0};
  expected.insert(expected.end(), after.begin() + 8, after.end());
  EXPECT_EQ(Read(kName, 12), expected);
  EXPECT_EQ(Text(passed), u"");
}

// A password question of the password record is written back encoded, never as typed: the
// upper-cased text XORed position by position (its zero padding too) with the low 16 bits
// of j * 0x6B2D, the board's key.
TEST_F(FormsTest, APasswordRecordQuestionIsWrittenBackEncoded) {
  // The question takes 20 characters, that is bytes 40 to 79 of the 81-byte record.
  constexpr uint16_t kAdmin = 0x30;
  IfrBuilder b;
  b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.VarstoreEfi(8, kKolluxGuid, 7, 81, "KOLLUXSetup");
  b.Form(1, kTitle).Password(Q(kAdmin, 40, 8, kCb), 0, 20).End().End();
  fwtools::HiiFormsDriver &owner =
      Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  owner.SetQuestionHandler(kAdmin, [](fwtools::HiiFormsDriver &, const Call &) { return EFI_SUCCESS; });
  CONTROL_INFO *control = ControlOf(kAdmin);
  SaveQuestionOldValue(control);
  SaveQuestionNewString(control, u"Secret");
  ASSERT_EQ(InvokeQuestionCallback(control, kAdmin, QUESTION_REQUEST_CHANGING), EFI_SUCCESS);

  std::vector<uint16_t> expected(20, 0);
  const char16_t typed[] = u"SECRET";
  for (size_t i = 0; i < 6; i++) expected[i] = typed[i];
  // Positions count from 1 and the product is cut to 16 bits. 'S' (0x53) at j = 1 becomes 0x53 ^
  // 0x6B2D = 0x6B7E. At j = 7, the first padding position, the product 0x2EE3B is cut and 0xEE3B
  // is stored.
  for (size_t j = 1; j <= 20; j++) expected[j - 1] ^= uint16_t(j * 0x6B2D);
  Bytes stored(40);
  ASSERT_EQ(GetQuestionValue(control->VariableIndex, GetControlVarOffset(control), 40, stored.data(), 0), EFI_SUCCESS);
  EXPECT_EQ(memcmp(stored.data(), expected.data(), 40), 0);
  // This test runs on FormsTest directly, whose TearDown is not the one above, so it releases the
  // driver call state itself.
  FreeDriverCallState();
}

TEST_F(CallbacksTest, NoDriverIsCalledInsideAnotherDriversCallOrAnEventNotify) {
  // Starts as success so that the expected EFI_ALREADY_STARTED can come from nowhere but the
  // nested call.
  EFI_STATUS nested = EFI_SUCCESS;
  driver->SetQuestionHandler(kNumber, [&](fwtools::HiiFormsDriver &, const Call &call) {
    if (call.action == EFI_BROWSER_ACTION_CHANGING)
      nested = InvokeQuestionCallback(ControlOf(kOther), kOther, QUESTION_REQUEST_RETRIEVE);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(Change(kNumber, {1}, {2}), EFI_SUCCESS);
  EXPECT_EQ(nested, EFI_ALREADY_STARTED);
  EXPECT_TRUE(Actions(kOther).empty());
  EXPECT_EQ(Read(kNumber, 1)[0], 2) << "the outer exchange is whole";

  EFI_BOOT_SERVICES *bs = machine->boot_services();
  // Raising the task priority level puts the call in the position of an event notify. The level is
  // restored before anything is checked, so a failing check cannot leave it raised.
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  EFI_STATUS status = InvokeQuestionCallback(ControlOf(kOther), kOther, QUESTION_REQUEST_RETRIEVE);
  bs->RestoreTPL(old);
  EXPECT_EQ(status, EFI_NOT_READY);
  EXPECT_TRUE(Actions(kOther).empty());
  // The same request succeeds at the old level, so the refusal depended on the level and not on
  // the question. The single logged action also shows that the refused attempts are not queued for
  // later.
  EXPECT_EQ(InvokeQuestionCallback(ControlOf(kOther), kOther, QUESTION_REQUEST_RETRIEVE), EFI_SUCCESS);
  EXPECT_EQ(Actions(kOther), std::vector<EFI_BROWSER_ACTION>{EFI_BROWSER_ACTION_RETRIEVE});
}

TEST_F(CallbacksTest, FormOpenPassesNoValueAndTheCleanUpClosesEveryInteractiveQuestion) {
  Write(kNumber, {5});
  driver->SetQuestionHandler(kNumber, [&](fwtools::HiiFormsDriver &, const Call &call) {
    if (call.action == EFI_BROWSER_ACTION_FORM_OPEN) {
      // The cache holds 5 at this point, yet the driver must see an undefined type and a zero
      // value. Writing 99 must not change the 5 either.
      EXPECT_EQ(call.type, EFI_IFR_TYPE_UNDEFINED);
      EXPECT_EQ(call.value->u64, 0u);
      call.value->u8 = 99;  // nothing to take back
    }
    return EFI_SUCCESS;
  });
  RunCallbackOnLoadQuestions(QUESTION_REQUEST_FORM_OPEN);
  EXPECT_EQ(Read(kNumber, 1)[0], 5);
  EXPECT_FALSE(gInCallback);

  // Leaves the FORM_OPEN calls out of the list of closed questions.
  size_t before = driver->callbacks().size();
  // The clean-up returns the status it is given, which an error code shows more clearly than
  // success would.
  EXPECT_EQ(EngineDriverCleanup(EFI_DEVICE_ERROR), EFI_DEVICE_ERROR);
  std::vector<uint16_t> closed;
  for (size_t i = before; i < driver->callbacks().size(); i++) {
    EXPECT_EQ(driver->callbacks()[i].action, (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_FORM_CLOSE);
    closed.push_back(driver->callbacks()[i].question);
  }
  EXPECT_EQ(closed, (std::vector<uint16_t>{kNumber, kOther, kWord, kFlag, kDay, kClock, kList, kSecret, kName, kGo, kJump}))
      << "every interactive question in page order, none other";
}

}  // namespace
}  // namespace forms_test
