// Question values between the variable cache and storage: what a submit writes where, a
// discard, a reload, the defaults pass, dates and times, option lists, the value-expression
// evaluator and the driver calls of actions.
#include "tests/forms_support/forms_fixture.h"

#include "common/pool.h"
#include "engine/engine_entry.h"
#include "forms/config_strings.h"
#include "forms/driver_calls.h"
#include "forms/form_parser_state.h"
#include "forms/ifr_walk.h"
#include "forms/page_values.h"
#include "forms/question_values.h"
#include "forms/varstore_access.h"
#include "toolkit/event_loop.h"

namespace forms_test {
namespace {

// Publishes form sets over a buffer store, a name/value store and an EFI store, and checks on
// which side of the variable cache a value moves. A test seeds NVRAM first, because ParseAndLoad
// takes the cache's starting contents from it. It then changes the cache with Set or storage with
// SetNvram, runs one engine operation and compares both sides. The test driver records the strings
// routed to it and the callbacks it gets, which shows the way a value took and not only where it
// ended.
constexpr EFI_GUID kEfiStoreGuid = {0x0B7D21C4, 0x5F6A, 0x4E38, {0xA1, 0x9C, 0x27, 0x3E, 0x40, 0x5B, 0x6D, 0x83}};
// The seeded variables and the EFI store's declaration share these attributes. SetVariable refuses
// to rewrite an existing variable with different ones, so the two must agree.
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Questions name their store by this id, so it must differ from the fixture's kStoreId and
// kNameValueId.
enum : uint16_t { kEfiStoreId = 3 };

class ValuesTest : public FormsTest {
 protected:
  // A form set with a buffer store, a name/value store and an EFI store around `body`;
  // the driver keeps the stores in NVRAM.
  fwtools::HiiFormsDriver &PublishStores(const std::function<void(IfrBuilder &)> &body) {
    IfrBuilder b;
    b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
    b.VarstoreNameValue(kNameValueId, kNameValueGuid);
    b.VarstoreEfi(kEfiStoreId, kEfiStoreGuid, kNvBsRt, 8, "EfiStore");
    b.Form(1, kTitle);
    // The body is written inside form 1, and the two Ends after it close a form and the form set.
    // A body that adds forms must therefore end form 1 itself and leave its last form open.
    body(b);
    b.End();
    b.End();
    return Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())},
                   fwtools::HiiFormsDriver::Storage::Nvram);
  }

  void SetNvram(const std::u16string &name, const EFI_GUID &guid, const Bytes &bytes) {
    ASSERT_EQ(machine->variables.Set((const CHAR16 *)name.c_str(), &guid, kNvBsRt, bytes.size(), (void *)bytes.data()),
              EFI_SUCCESS);
  }
  Bytes Nvram(const std::u16string &name, const EFI_GUID &guid) {
    UINTN size = 0;
    // A first call with size 0 only asks for the size. Any answer but "buffer too small", such as
    // for a variable that does not exist, gives empty bytes.
    if (machine->variables.Get((const CHAR16 *)name.c_str(), &guid, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
      return {};
    Bytes out(size);
    machine->variables.Get((const CHAR16 *)name.c_str(), &guid, nullptr, &size, out.data());
    return out;
  }

  // Parses, then loads the live cache from storage.
  void ParseAndLoad() {
    // A fatal assertion leaves only this helper, not the test that called it. The parse must come
    // first, since it finds the stores that the load then fills.
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }

  Bytes Cached(UINT32 index) {
    return gVariableCache[index].Buffer ? Bytes(gVariableCache[index].Buffer,
                                                gVariableCache[index].Buffer + gVariableCache[index].Size)
                                        : Bytes();
  }

  void Set(uint16_t question, UINT64 value) {
    CONTROL_INFO *c = ControlOf(question);
    ASSERT_NE(c, nullptr);
    // Only as many bytes as the question is wide are taken from the UINT64, low byte first. The
    // value stays in the cache until a submit writes it to storage.
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), GetQuestionWidth(c->QuestionOp), &value),
              EFI_SUCCESS);
  }
  UINT64 Get(uint16_t question) {
    CONTROL_INFO *c = ControlOf(question);
    // Starts at zero because a narrow question fills only its low bytes and leaves the rest as
    // they are.
    UINT64 value = 0;
    EXPECT_EQ(GetQuestionValue(c->VariableIndex, GetControlVarOffset(c), GetQuestionWidth(c->QuestionOp), &value, 0),
              EFI_SUCCESS);
    return value;
  }

  // Gives the header a routed string should start with, made by the engine's own builder.
  // Comparing with it therefore tests what follows the header, not the header's own format.
  std::u16string Header(const EFI_GUID &guid, const std::u16string &name, const fwtools::HiiFormsDriver &driver) {
    VARIABLE_INFO v = {};
    v.Guid = guid;
    // The copy leaves out the terminator; the zeroed record supplies it, as long as the name is
    // shorter than the field.
    memcpy(v.Name, name.c_str(), name.size() * 2);
    v.HiiHandle = (UINT64)(UINTN)driver.hii_handles()[0];
    CHAR16 *header = nullptr;
    UINTN size = 0;
    EXPECT_EQ(BuildConfigRequestHeader(&v, &header, &size), EFI_SUCCESS);
    std::u16string out = header ? (const char16_t *)header : u"";
    FreePoolBuffer(header);
    return out;
  }
};

TEST_F(ValuesTest, SubmittedValueLandsAtItsOffsetAndWidthInStorage) {
  Bytes store(64);
  // Every byte holds its own offset, so a write that lands in the wrong place or a shifted copy is
  // visible.
  for (size_t i = 0; i < store.size(); i++) store[i] = uint8_t(i);
  SetNvram(u"TestStore", kStoreGuid, store);
  SetNvram(u"EfiStore", kEfiStoreGuid, Bytes(8, 0xEE));
  SetNvram(u"FanTarget", kNameValueGuid, {0x10, 0x00});
  fwtools::HiiFormsDriver &driver = PublishStores([](IfrBuilder &b) {
    b.Numeric(Q(0x10, 6), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1);
    b.Numeric(Q(0x11, 2, kEfiStoreId), EFI_IFR_NUMERIC_SIZE_4, 0, 0xFFFFFFFF, 1);
    b.Numeric(Q(0x12, kNameFan, kNameValueId), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1);
  });
  ParseAndLoad();
  EXPECT_EQ(Get(0x12), 0x10u) << "a name/value question reads its own name";
  Set(0x10, 0xBEEF);
  Set(0x11, 0x12345678);
  Set(0x12, 0x0102);
  // Counting from here keeps earlier routing out of the comparison.
  size_t routedBefore = driver.routed().size();
  ASSERT_EQ(SubmitPageValues(1), EFI_SUCCESS);

  // The buffer store: exactly its two bytes changed, written whole through routing.
  Bytes expected = store;
  // 0xBEEF is stored low byte first: 0xEF at offset 6 and 0xBE at offset 7.
  expected[6] = 0xEF;
  expected[7] = 0xBE;
  EXPECT_EQ(Nvram(u"TestStore", kStoreGuid), expected);
  // The EFI store: written with SetVariable, not through the driver.
  EXPECT_EQ(Nvram(u"EfiStore", kEfiStoreGuid), (Bytes{0xEE, 0xEE, 0x78, 0x56, 0x34, 0x12, 0xEE, 0xEE}));
  // The name/value store: through routing to the driver, as "&name=value&".
  EXPECT_EQ(Nvram(u"FanTarget", kNameValueGuid), (Bytes{0x02, 0x01}));
  // Three stores changed but two strings are expected, because the EFI store does not go through
  // the driver.
  ASSERT_EQ(driver.routed().size(), routedBefore + 2);
  std::u16string value;
  // VALUE is the whole block written as one number, highest offset first. It begins with byte 63,
  // "3F", and bytes 7 and 6 come out as "BEEF". WIDTH is hexadecimal too: 40 is 64 bytes.
  for (size_t i = 0; i < 64; i++) {
    const char16_t *digits = u"0123456789ABCDEF";
    uint8_t b = expected[63 - i];
    value += digits[b >> 4];
    value += digits[b & 15];
  }
  EXPECT_EQ(driver.routed()[routedBefore], Header(kStoreGuid, u"TestStore", driver) + u"&OFFSET=0&WIDTH=40&VALUE=" + value);
  // The number is sent with its high byte first, "0102", while the variable holds 02 01.
  EXPECT_EQ(driver.routed()[routedBefore + 1], Header(kNameValueGuid, u"FanTarget", driver) + u"&FanTarget=0102&");
}

TEST_F(ValuesTest, WideNameValueIsWrittenAndReadAsText) {
  SetNvram(u"LedColour", kNameValueGuid, Bytes(16, 0));
  fwtools::HiiFormsDriver &driver =
      PublishStores([](IfrBuilder &b) { b.String(Q(0x20, kNameLed, kNameValueId), 0, 8); });
  ParseAndLoad();
  CONTROL_INFO *c = ControlOf(0x20);
  // The array is padded with zeros to eight characters, since all 16 bytes are handed over below.
  const char16_t text[8] = u"ab";
  ASSERT_EQ(SetQuestionValue(c->VariableIndex, 0, 16, text), EFI_SUCCESS);
  ASSERT_EQ(SubmitPageValues(1), EFI_SUCCESS);
  // Each character becomes four digits in reading order, 'a' = 0061 and 'b' = 0062, and the zero
  // padding is not sent. This differs from the number above, which is written as one value.
  EXPECT_EQ(driver.routed().back(), Header(kNameValueGuid, u"LedColour", driver) + u"&LedColour=00610062&");
  // Read back through the driver, the text is the same.
  UINT8 *bytes = nullptr;
  // The extracted bytes come in a pool buffer that the caller must free.
  ASSERT_EQ(ExtractVarstoreData(GetVariableInfo(c->VariableIndex), &bytes, 0, 16), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)bytes), u"ab");
  FreePoolBuffer(bytes);
}

TEST_F(ValuesTest, UndiNvDataIsNeverRouted) {
  fwtools::HiiFormsDriver &driver = PublishStores([](IfrBuilder &b) { b.CheckBox(Q(0x30, 0), 0); });
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  VARIABLE_INFO v = {};
  v.Guid = gUndiNvDataGuid;
  // 20 bytes are the ten characters of the name; the terminator comes from the zeroed record.
  memcpy(v.Name, u"UndiNVData", 20);
  // A real handle is given, so the missing call below cannot come from a driver that was not
  // found.
  v.HiiHandle = (UINT64)(UINTN)driver.hii_handles()[0];
  UINT8 bytes[4] = {1, 2, 3, 4};
  size_t before = driver.route_calls();
  // The call reports success although nothing is sent, so only the driver's call count shows the
  // difference.
  EXPECT_EQ(RouteVarstoreData(&v, bytes, sizeof(bytes)), EFI_SUCCESS);
  EXPECT_EQ(driver.route_calls(), before);
}

TEST_F(ValuesTest, DiscardRestoresSubPagesAndVisitsEachPageOnce) {
  SetNvram(u"TestStore", kStoreGuid, Bytes(64, 0));
  PublishStores([](IfrBuilder &b) {
    b.CheckBox(Q(0x40, 0), 0);
    b.Ref(Q(0x41, 0, 0), 2);
    b.End();
    // Form 2 links back to form 1 as well as on to form 3. Without the visited marks a walk along
    // the links would go round between forms 1 and 2 for ever.
    b.Form(2, kPromptB).CheckBox(Q(0x42, 1), 0).Ref(Q(0x43, 0, 0), 1).Ref(Q(0x44, 0, 0), 3).End();
    b.Form(3, kPromptC).CheckBox(Q(0x45, 2), 0);
  });
  ParseAndLoad();
  // The ones go into the cache alone while storage keeps its zeros, so a zero read later must have
  // come from the discard.
  for (uint16_t q : {0x40, 0x42, 0x45}) Set(q, 1);
  // A mark left from an earlier walk would make the discard pass over that page.
  ClearVisitedPages();
  ASSERT_EQ(DiscardPageValues(1), EFI_SUCCESS);
  for (uint16_t q : {0x40, 0x42, 0x45}) EXPECT_EQ(Get(q), 0u) << "question " << q;
  // Visited marks go by page index, not form id, so the two forms are looked up first.
  UINT32 p2, p3;
  PageOfForm(2, &p2);
  PageOfForm(3, &p3);
  EXPECT_TRUE(IsPageVisited(1));
  EXPECT_TRUE(IsPageVisited(p2));
  EXPECT_TRUE(IsPageVisited(p3));
  ClearVisitedPages();
}

// How often the driver was asked for a question's value.
size_t Retrieves(const fwtools::HiiFormsDriver &driver, uint16_t question) {
  // Counts over the driver's whole record, including calls made while loading, so callers compare
  // two counts.
  size_t n = 0;
  for (const auto &c : driver.callbacks())
    if (c.question == question && c.action == EFI_BROWSER_ACTION_RETRIEVE) n++;
  return n;
}

TEST_F(ValuesTest, LoadControlValueTakesTheStoredValueOrAsksTheDriverWhenEqual) {
  SetNvram(u"TestStore", kStoreGuid, Bytes(64, 0));
  fwtools::HiiFormsDriver &driver = PublishStores([](IfrBuilder &b) {
    b.OneOf(Q(0x50, 3, kStoreId, EFI_IFR_FLAG_CALLBACK), 0).Option(kOptionOff, 0, 0, 0).Option(kOptionOn, 0, 0, 1).End();
    b.Date(Q(0x51, 0, 0), QF_DATE_STORAGE_TIME);
  });
  ParseAndLoad();
  size_t retrieves = Retrieves(driver, 0x50);
  // Storage changed behind the cache's back: the value is taken over.
  Bytes changed(64, 0);
  changed[3] = 1;
  SetNvram(u"TestStore", kStoreGuid, changed);
  // The cache holds 0 and storage 1. The stored value wins and no RETRIEVE is sent.
  EXPECT_EQ(LoadControlValue(ControlOf(0x50)), EFI_SUCCESS);
  EXPECT_EQ(Get(0x50), 1u);
  EXPECT_EQ(Retrieves(driver, 0x50), retrieves);
  // Equal values: an interactive question asks its driver.
  EXPECT_EQ(LoadControlValue(ControlOf(0x50)), EFI_SUCCESS);
  // The first load made the cache and storage equal, which is what brings this second one to the
  // driver. The order of the two calls matters.
  EXPECT_EQ(Retrieves(driver, 0x50), retrieves + 1);
  // A date kept in the clock is not loaded from a variable.
  EXPECT_EQ(LoadControlValue(ControlOf(0x51)), EFI_SUCCESS);
}

// What the question's driver was asked, and at which task priority.
struct DriverCalls {
  // These members are static and outlive a test. The list must be cleared and bs set to the
  // current machine before the handler can run.
  static inline std::vector<std::pair<EFI_BROWSER_ACTION, EFI_TPL>> calls;
  static inline EFI_BOOT_SERVICES *bs = nullptr;
  static EFI_STATUS Record(fwtools::HiiFormsDriver &, const fwtools::HiiFormsDriver::CallbackCall &call) {
    // Boot services have no call that just reads the priority. Raising to the highest level is
    // allowed from every level and returns the old one, which is restored at once.
    EFI_TPL tpl = bs->RaiseTPL(TPL_HIGH_LEVEL);
    bs->RestoreTPL(tpl);
    calls.push_back({call.action, tpl});
    return EFI_SUCCESS;
  }
};

// Another driver's member of the refresh group, through which the test signals it.
VOID EFIAPI IgnoreSignal(EFI_EVENT, VOID *) {}

// One pass of the setup's main loop, with the forms engine's step as the engine gives it.
class OnePass : public CTickCallback {
 public:
  // The loop's exit flag is set from inside the pass, so Run returns instead of waiting for more
  // events.
  VOID OnTick(UINT32, UINT32) override { GetEventLoop()->MainLoopExit = 1; }
};
VOID RunOneMainLoopPass() {
  OnePass pass;
  CEventLoop *loop = GetEventLoop();
  INT32 slot = loop->AddTickCallback(&pass, TICK_TYPE_REPAINT, 0);
  // The callback is registered for repaint ticks, so a repaint is requested to make one come; that
  // tick ends the loop.
  loop->RepaintRequested = 1;
  loop->Run();
  // The callback object lives on this function's stack. A slot left filled would make the next run
  // call an object that is gone.
  loop->TickCallbacks[slot].Object = nullptr;
}

TEST_F(ValuesTest, ARefreshedQuestionIsReloadedAndItsDriverAskedOnTheNextLoopPassNotInTheNotify) {
  static const EFI_GUID kGroup = {0x2D6B1E07, 0x93C4, 0x4A58, {0xB1, 0x0E, 0x6F, 0x22, 0x85, 0xD3, 0x4C, 0x19}};
  SetNvram(u"TestStore", kStoreGuid, Bytes(64, 0));
  fwtools::HiiFormsDriver &driver = PublishStores([](IfrBuilder &b) {
    b.OneOf(Q(0x58, 3, kStoreId, EFI_IFR_FLAG_CALLBACK), 0)
        .Option(kOptionOff, 0, 0, 0)
        .Option(kOptionOn, 0, 0, 1)
        .RefreshId(kGroup)
        .End();
  });
  ParseAndLoad();
  ASSERT_EQ(gFormParser.RefreshEventCount, 1u);
  // The hooks are emptied before the form engine installs its step, so the passes below run with
  // that step and no leftovers.
  gEventLoopHooks = EVENT_LOOP_HOOKS{};
  InstallFormEngineLoopStep();
  DriverCalls::calls.clear();
  DriverCalls::bs = machine->boot_services();
  driver.SetQuestionHandler(0x58, DriverCalls::Record);
  EFI_BOOT_SERVICES *bs = machine->boot_services();
  EFI_EVENT signal = nullptr;
  // Signalling one event of a group signals every event created with the same group GUID. This is
  // how the test reaches the engine's event without holding it.
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreSignal, nullptr, &kGroup, &signal), EFI_SUCCESS);
  Bytes changed(64, 0);
  changed[3] = 1;

  struct Case {
    const char *what;
    bool storage_changes;  // storage holds another value than the cache when the group is signalled
    int signals;
  } cases[] = {
      {"the stored value changed", true, 1},
      {"the stored value is the cached one", false, 1},
      {"signalled three times before a pass", false, 3},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // The first case leaves 1 in the cache, so each case puts it back to 0 before it chooses what
    // storage holds.
    Set(0x58, 0);
    SetNvram(u"TestStore", kStoreGuid, k.storage_changes ? changed : Bytes(64, 0));
    DriverCalls::calls.clear();
    // The test runs at application level, so a notify at TPL_CALLBACK is done before SignalEvent
    // returns. Three signals mean three notifies, yet they must end in a single driver call.
    for (int i = 0; i < k.signals; i++) ASSERT_EQ(bs->SignalEvent(signal), EFI_SUCCESS);
    // The notify has run: nothing was reloaded and nobody was called.
    EXPECT_TRUE(DriverCalls::calls.empty());
    EXPECT_EQ(Get(0x58), 0u);
    RunOneMainLoopPass();
    EXPECT_EQ(Get(0x58), k.storage_changes ? 1u : 0u);
    // A plain LoadControlValue asks the driver only when cache and storage agree. A refresh asks
    // in the first case too, where the stored value has just been taken over.
    ASSERT_EQ(DriverCalls::calls.size(), 1u) << "the driver is asked once per refresh";
    EXPECT_EQ(DriverCalls::calls[0].first, (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_RETRIEVE);
    // A call made from within the notify would have shown TPL_CALLBACK here.
    EXPECT_EQ(DriverCalls::calls[0].second, (EFI_TPL)TPL_APPLICATION);
    RunOneMainLoopPass();
    EXPECT_EQ(DriverCalls::calls.size(), 1u) << "a pass without a new signal does nothing";
  }

  // A pass made above the application level, or while a driver's own call runs, leaves
  // the mark for a later pass.
  DriverCalls::calls.clear();
  ASSERT_EQ(bs->SignalEvent(signal), EFI_SUCCESS);
  // The signal came before the priority was raised, so the notify has run and the mark is set.
  // Each of the two obstacles is removed before the next is tried, which tests them separately;
  // the third step then finds the mark still there.
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  RunFormEngineLoopStep();
  bs->RestoreTPL(old);
  gInsideDriverCall = TRUE;
  RunFormEngineLoopStep();
  gInsideDriverCall = FALSE;
  EXPECT_TRUE(DriverCalls::calls.empty());
  RunFormEngineLoopStep();
  EXPECT_EQ(DriverCalls::calls.size(), 1u);

  bs->CloseEvent(signal);
  // Without this the form engine's step would still run in the main loop of a later test.
  gEventLoopHooks = EVENT_LOOP_HOOKS{};
}

TEST_F(ValuesTest, ControlDefaultsFillTheDefaultArrays) {
  SetNvram(u"TestStore", kStoreGuid, Bytes(64, 0xAA));
  PublishStores([](IfrBuilder &b) {
    b.Numeric(Q(0x60, 8), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1, true)
        .Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, 11)
        .Default(EFI_HII_DEFAULT_CLASS_MANUFACTURING, EFI_IFR_TYPE_NUM_SIZE_8, 22)
        .End();
    // This question lies in the EFI store and has a default of 33, which must not appear in the
    // arrays.
    b.Numeric(Q(0x61, 2, kEfiStoreId), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1, true)
        .Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, 33)
        .End();
  });
  SetNvram(u"EfiStore", kEfiStoreGuid, Bytes(8, 0x55));
  ParseAndLoad();
  UINT32 store = ControlOf(0x60)->VariableIndex;
  UINT32 efi = ControlOf(0x61)->VariableIndex;
  struct Case {
    UINT32 selector;
    UINT8 value;
  } cases[] = {{DEFAULTS_SELECTOR_MANUFACTURING, 22}, {DEFAULTS_SELECTOR_STANDARD, 11}};
  for (const Case &k : cases) {
    // The array starts as null and is allocated by the call. It has one entry per variable, in the
    // order of the cache, so VariableIndex finds a question's buffer in it. The caller frees it
    // with the variable count.
    VARIABLE_CACHE *array = nullptr;
    ASSERT_EQ(ApplyControlDefaults(&array, k.selector), EFI_SUCCESS);
    // Of the two defaults the selector picks one: 22 for manufacturing, 11 for standard.
    EXPECT_EQ(array[store].Buffer[8], k.value);
    EXPECT_EQ(array[store].Buffer[9], 0xAA) << "only the question's own bytes";
    EXPECT_EQ(array[efi].Buffer[2], 0x55) << "a directly accessed variable keeps its stored value";
    FreeValueBuffers(&array, GetVariableCount());
  }
}

TEST_F(ValuesTest, DatesAndTimesGoToTheirStorage) {
  Bytes store(64, 0);
  // The year takes two bytes, low byte first: 0xEA and 0x07 make 0x07EA. Month and day follow, so
  // the date fills offsets 0 to 3 and the time begins at 4.
  store[0] = 0xEA;  // 2026
  store[1] = 0x07;
  store[2] = 5;     // month
  store[3] = 9;     // day
  store[4] = 7;     // hour
  store[5] = 30;    // minute
  store[6] = 15;    // second
  SetNvram(u"TestStore", kStoreGuid, store);
  PublishStores([](IfrBuilder &b) {
    b.Date(Q(0x70, 0), QF_DATE_STORAGE_NORMAL);
    b.Time(Q(0x71, 4), QF_TIME_STORAGE_NORMAL);
    b.Date(Q(0x72, 0, 0), QF_DATE_STORAGE_TIME);
    b.Time(Q(0x73, 0, 0), QF_TIME_STORAGE_WAKEUP);
  });
  ParseAndLoad();
  EFI_TIME t = {};
  t.Year = 2030;
  t.Month = 13;  // out of range: the stored month stays
  t.Day = 40;
  // Fields are judged one by one and the call still succeeds: 2030 is taken, while day 40 is
  // dropped like month 13, which leaves 2030-05-09.
  ASSERT_EQ(WriteDateTimeQuestionValue(ControlOf(0x70), &t), EFI_SUCCESS);
  EFI_TIME read;
  ASSERT_EQ(ReadDateTimeQuestionValue(ControlOf(0x70), &read), EFI_SUCCESS);
  EXPECT_EQ(read.Year, 2030);
  EXPECT_EQ(read.Month, 5);
  EXPECT_EQ(read.Day, 9);
  EFI_TIME time = {};
  time.Hour = 24;
  time.Minute = 5;
  time.Second = 61;
  // Hour 24 and second 61 are out of range and minute 5 is not, so the stored 07:30:15 becomes
  // 07:05:15.
  ASSERT_EQ(WriteDateTimeQuestionValue(ControlOf(0x71), &time), EFI_SUCCESS);
  ASSERT_EQ(ReadDateTimeQuestionValue(ControlOf(0x71), &read), EFI_SUCCESS);
  EXPECT_EQ(read.Hour, 7);
  EXPECT_EQ(read.Minute, 5);
  EXPECT_EQ(read.Second, 15);
  // The clock and the wake-up timer.
  EFI_TIME clock = {};
  ASSERT_EQ(ReadDateTimeQuestionValue(ControlOf(0x72), &clock), EFI_SUCCESS);
  EFI_TIME now;
  ASSERT_EQ(machine->runtime_services()->GetTime(&now, nullptr), EFI_SUCCESS);
  // The two readings are taken one after the other, so the finer fields could differ; the year is
  // enough to show that the clock was read.
  EXPECT_EQ(clock.Year, now.Year);
  // Starting from the current time gives the alarm a valid date, and only hour and minute are
  // changed.
  EFI_TIME alarm = now;
  alarm.Hour = 6;
  alarm.Minute = 45;
  ASSERT_EQ(WriteDateTimeQuestionValue(ControlOf(0x73), &alarm), EFI_SUCCESS);
  BOOLEAN enabled = FALSE, pending = FALSE;
  EFI_TIME wake;
  ASSERT_EQ(machine->runtime_services()->GetWakeupTime(&enabled, &pending, &wake), EFI_SUCCESS);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(wake.Hour, 6);
  EXPECT_EQ(wake.Minute, 45);
}

TEST_F(ValuesTest, OptionListsOfCheckboxesAndOneOfs) {
  SetNvram(u"TestStore", kStoreGuid, Bytes(64, 0));
  PublishStores([](IfrBuilder &b) {
    b.CheckBox(Q(0x80, 0), 0);
    b.OneOf(Q(0x81, 2, kStoreId, EFI_IFR_FLAG_CALLBACK), EFI_IFR_NUMERIC_SIZE_2);
    b.Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 300);
    // The suppression depends on the checkbox 0x80, which starts at 0, so the option with value
    // 400 is listed at first.
    b.SuppressIf().EqIdVal(0x80, 1).Option(kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_16, 400).End();
    b.Option(kPromptC, 0, EFI_IFR_TYPE_NUM_SIZE_16, 500);
    b.End();
  });
  ParseAndLoad();
  EFI_HII_HANDLE handle = nullptr;
  UINT16 *ids = nullptr;
  UINT64 *values = nullptr;
  UINT32 count = 0;
  // Starts at 9, which is neither answer, so a call that did not write it would be noticed.
  UINT8 interactive = 9;
  UINT16 question = 0;
  ASSERT_EQ(GetOneOfOptionList(ControlOf(0x80), &handle, &ids, &values, &count, &interactive, &question), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // A checkbox has no options in its form, so the list is made up: 0 and 1 with the engine's own
  // strings. That is why the handle below is the engine's and not the driver's.
  EXPECT_EQ(ids[0], STRING_ID_DISABLED);
  EXPECT_EQ(values[0], 0u);
  EXPECT_EQ(ids[1], STRING_ID_ENABLED);
  EXPECT_EQ(values[1], 1u);
  EXPECT_EQ(handle, gDriverHiiHandle);
  EXPECT_EQ(interactive, 0);
  // An option is listed while its SUPPRESS_IF does not hold.
  ASSERT_EQ(GetOneOfOptionList(ControlOf(0x81), &handle, &ids, &values, &count, &interactive, &question), EFI_SUCCESS);
  EXPECT_EQ(std::vector<UINT64>(values, values + count), (std::vector<UINT64>{300, 400, 500}));
  EXPECT_EQ(interactive, 1);
  EXPECT_EQ(question, 0x81);
  // Only the cache changes here, so the next list shows that the condition is evaluated against
  // unsaved values.
  Set(0x80, 1);
  ASSERT_EQ(GetOneOfOptionList(ControlOf(0x81), &handle, &ids, &values, &count, &interactive, &question), EFI_SUCCESS);
  // The suppressed option leaves no gap: 500 moves from index 2 to index 1.
  EXPECT_EQ(std::vector<UINT64>(values, values + count), (std::vector<UINT64>{300, 500}));
  UINT8 type = 0;
  UINT16 width = 0;
  EXPECT_TRUE(GetOneOfOptionValueType(ControlOf(0x81), &type, &width));
  // 1 is EFI_IFR_TYPE_NUM_SIZE_16, and the width is given in bytes.
  EXPECT_EQ(type, 1);
  EXPECT_EQ(width, 2);
  FreePoolBuffer(ids);
  FreePoolBuffer(values);
}

TEST_F(ValuesTest, ActionSendsItsConfigurationStringAndCallbacksCarryNumbers) {
  SetNvram(u"TestStore", kStoreGuid, Bytes(64, 0));
  fwtools::IfrStrings strings = FixtureStrings();
  fwtools::HiiFormsDriver &driver = PublishStores([](IfrBuilder &b) {
    b.Action(Q(0x90, 0, 0), kConfig);
    b.Action(Q(0x91, 0, 0));
  });
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // The configuration string names the store and writes one byte.
  std::u16string config = Header(kStoreGuid, u"TestStore", driver) + u"&OFFSET=5&WIDTH=1&VALUE=7F";
  EFI_HII_STRING_PROTOCOL *hiiString = nullptr;
  ASSERT_EQ(machine->boot_services()->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, (void **)&hiiString),
            EFI_SUCCESS);
  // The text contains a header built from the driver's handle, which exists only after publishing.
  // The string kConfig is therefore published first and given its text here.
  ASSERT_EQ(hiiString->SetString(hiiString, driver.hii_handles()[0], kConfig, "en-US", (CHAR16 *)config.c_str(), nullptr),
            EFI_SUCCESS);
  size_t before = driver.route_calls();
  EXPECT_EQ(RouteActionConfigString(ControlOf(0x90)), EFI_SUCCESS);
  EXPECT_EQ(driver.route_calls(), before + 1);
  // The byte is in NVRAM without any submit; the string went straight to the driver.
  EXPECT_EQ(Nvram(u"TestStore", kStoreGuid)[5], 0x7F);
  EXPECT_EQ(RouteActionConfigString(ControlOf(0x91)), EFI_SUCCESS) << "an ACTION without a string sends nothing";
  EXPECT_EQ(driver.route_calls(), before + 1);
  EXPECT_EQ(RouteActionConfigString(nullptr), EFI_UNSUPPORTED);

  // The number needs more than 32 bits, so a callback that cut it to a narrower type would fail
  // the comparison below.
  ASSERT_EQ(InvokeCallbackChangedNumber(driver.hii_handles()[0], 0x90, 0x1234567890ull), EFI_SUCCESS);
  const fwtools::HiiFormsDriver::CallbackRecord &call = driver.callbacks().back();
  EXPECT_EQ(call.action, (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_CHANGED);
  EXPECT_EQ(call.question, 0x90);
  EXPECT_EQ(call.type, EFI_IFR_TYPE_NUM_SIZE_64);
  EXPECT_EQ(call.number, 0x1234567890ull);
}

}  // namespace
}  // namespace forms_test
