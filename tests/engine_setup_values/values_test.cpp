// Loading the stored values again and loading the defaults, over a form set of the test's
// own: which questions take a default (not those a driver answers, not expression
// defaults, not one the default does not cover, never the engine's fixed variables), and
// what a discard does to the pending reset.
#include "tests/forms_support/forms_fixture.h"

#include <cstring>

#include "common/pool.h"
#include "engine/defaults.h"
#include "engine/engine_globals.h"
#include "engine/hooks.h"
#include "engine/setup_values.h"
#include "forms/driver_calls.h"
#include "forms/form_browser.h"

namespace forms_test {
namespace {

using Call = fwtools::HiiFormsDriver::CallbackCall;

constexpr uint16_t kPlain = 0x10;       // byte 0, default 5
constexpr uint16_t kDriverOwned = 0x11;  // byte 1, interactive, its driver answers the defaults
constexpr uint16_t kDriverDeclines = 0x12;  // byte 2, interactive, its driver declines the defaults
constexpr uint16_t kExpression = 0x13;  // byte 3, default from an expression
constexpr uint16_t kWide = 0x14;        // bytes 8 and 9
// This flag makes a question interactive: the browser calls the form's driver about it.
constexpr uint8_t kCb = EFI_IFR_FLAG_CALLBACK;

// Context is the address of the fixture's signals counter, handed over by Watch.
VOID EFIAPI CountSignal(EFI_EVENT Event, VOID *Context) { ++*(int *)Context; }

class SetupValuesTest : public FormsTest {
 protected:
  // The steps depend on each other: the form set is published and its handlers set, parsing then
  // creates the controls, and only after that can a control tell which cache entry belongs to the
  // store.
  void SetUp() override {
    FormsTest::SetUp();
    ResetRequiredFlag = 0;
    SavedThisSessionFlag = 0;
    // All questions share one 64-byte store. Bytes 4 to 7 belong to none of them, which lets a
    // test see whether a load of defaults copies more than the questions own.
    driver = &Publish({FormSetList([](IfrBuilder &b) {
      b.Numeric(Q(kPlain, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
      b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, 5).End();
      b.Numeric(Q(kDriverOwned, 1, kStoreId, kCb), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
      b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, 6).End();
      b.Numeric(Q(kDriverDeclines, 2, kStoreId, kCb), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
      b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, 7).End();
      b.Numeric(Q(kExpression, 3), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
      // The default is computed from the question's own current value, so there is no constant to
      // copy.
      b.DefaultExpression(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_OTHER).Value().This().End().End();
      b.End();
      b.Numeric(Q(kWide, 8), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1, true);
      b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_16, 0x1234).End();
    })});
    // Answers the standard default with 0x33 rather than the 6 in the form, so the two sources can
    // be told apart. It also notes whether the browser callback was open during the call. Other
    // actions are answered from storage.
    driver->SetQuestionHandler(kDriverOwned, [this](fwtools::HiiFormsDriver &d, const Call &call) {
      if (call.action != EFI_BROWSER_ACTION_DEFAULT_STANDARD) return d.AnswerFromStorage(call);
      open_during_default = gBrowserCallbackOpen;
      call.value->u8 = 0x33;
      return EFI_SUCCESS;
    });
    // EFI_UNSUPPORTED for the default action means the driver has no value of its own; other
    // actions are answered as usual.
    driver->SetQuestionHandler(kDriverDeclines, [](fwtools::HiiFormsDriver &d, const Call &call) {
      if (call.action == EFI_BROWSER_ACTION_DEFAULT_STANDARD) return EFI_UNSUPPORTED;
      return d.AnswerFromStorage(call);
    });
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    store = ControlOf(kPlain)->VariableIndex;
    ASSERT_EQ(gVariableCache[store].Size, 64u);
    count = GetVariableCount();
    // One entry for each cached variable, under the same index. Zeroed entries have no buffer and
    // size 0, which means no defaults for that variable.
    defaults = (VALUE_BUFFER *)AllocateZeroedPoolBuffer(count * sizeof(VALUE_BUFFER));
    ASSERT_NE(defaults, nullptr);
  }
  // The defaults are pool buffers the fixture owns, and count has to be the length they were
  // allocated with.
  void TearDown() override {
    FreeValueBuffers(&defaults, count);
    FreeDriverCallState();
    ResetRequiredFlag = 0;
    SavedThisSessionFlag = 0;
    FormsTest::TearDown();
  }

  // Replaces one entry and frees what it held. The size is cleared before the early return, so
  // empty bytes leave a consistent empty entry. The copy comes from the pool because these buffers
  // are later freed as pool memory.
  static void Put(VALUE_BUFFER *cache, UINT32 index, const Bytes &bytes) {
    FreeAndNullPointer(&cache[index].Buffer);
    cache[index].Size = 0;
    if (bytes.empty()) return;
    cache[index].Buffer = (UINT8 *)AllocateCopyPool(bytes.size(), bytes.data());
    cache[index].Size = bytes.size();
  }
  static Bytes Of(const VALUE_BUFFER *cache, UINT32 index) {
    const VALUE_BUFFER &e = cache[index];
    return e.Buffer ? Bytes(e.Buffer, e.Buffer + e.Size) : Bytes();
  }
  // Counts into the member signals. The checks are EXPECT because gtest's ASSERT can only be used
  // in functions that return void.
  int Watch(const EFI_GUID &guid) {
    EFI_EVENT event = nullptr;
    VOID *registration = nullptr;
    EXPECT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, &signals, &event), EFI_SUCCESS);
    EXPECT_EQ(gBS->RegisterProtocolNotify((EFI_GUID *)&guid, event, &registration), EFI_SUCCESS);
    return 0;
  }

  fwtools::HiiFormsDriver *driver = nullptr;
  UINT32 store = 0;
  UINT32 count = 0;
  VALUE_BUFFER *defaults = nullptr;
  // Written by the handler of kDriverOwned during a load of defaults.
  BOOLEAN open_during_default = FALSE;
  int signals = 0;
};

TEST_F(SetupValuesTest, DefaultsGoWhereTheyApplyAndNowhereElse) {
  // 0xEE equals none of the defaults, so a byte that still holds it was not written.
  memset(gVariableCache[store].Buffer, 0xEE, 64);
  // The default image covers bytes 0 to 8: the two-byte question at 8 lies half outside.
  Put(defaults, store, {5, 6, 7, 8, 0, 0, 0, 0, 0x34});
  Watch(AFTER_LOAD_DEFAULTS_SIGNAL_GUID);
  LoadOptimizedDefaults(defaults, FALSE);
  Bytes now = Of(gVariableCache, store);
  EXPECT_EQ(now[0], 5) << "a plain question takes its default";
  EXPECT_EQ(now[1], 0x33) << "the driver that answered the default keeps its own value";
  EXPECT_TRUE(open_during_default) << "the driver may read the browser's values meanwhile";
  EXPECT_FALSE(gBrowserCallbackOpen);
  EXPECT_EQ(now[2], 7) << "a driver that declines leaves the default to the engine";
  EXPECT_EQ(now[3], 0xEE) << "an expression default is not copied";
  // The question needs bytes 8 and 9, which end at 10, but the image is 9 bytes long. Byte 8 must
  // not be copied alone, since half a value would be a wrong one.
  EXPECT_EQ(now[8], 0xEE) << "a default the image does not cover whole is skipped";
  EXPECT_EQ(now[9], 0xEE);
  EXPECT_EQ(now[4], 0xEE) << "bytes no question owns stay";
  EXPECT_EQ(ResetRequiredFlag, 1);
  EXPECT_EQ(signals, 1);
}

// Points the plain question at one fixed variable after another and loads defaults that differ in
// both length and content. Depending on the index, the live entry is left alone or replaced as a
// whole.
TEST_F(SetupValuesTest, DefaultsNeverTouchTheEnginesFixedVariables) {
  CONTROL_INFO *plain = ControlOf(kPlain);
  struct Case {
    UINT32 index;
    bool replaced_whole;  // else untouched
  } cases[] = {{1, false},  {3, false},  {6, false},  {9, false}, {10, false}, {13, false},
               {15, false}, {24, false}, {25, false}, {7, true},  {23, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE("variable " + std::to_string(c.index));
    ASSERT_LT(c.index, count);
    Put(gVariableCache, c.index, {0x11, 0x00});
    // Six bytes against the two live ones: copying only the question's byte would give {0x03,
    // 0x00}, so six bytes in the result show that the whole variable was replaced.
    Put(defaults, c.index, {0x03, 0x00, 0x01, 0x00, 0x02, 0x00});
    UINT32 own = plain->VariableIndex;
    plain->VariableIndex = c.index;
    LoadOptimizedDefaults(defaults, FALSE);
    // Restored at once, so the control refers to its own store again before the checks.
    plain->VariableIndex = own;
    Bytes expected = c.replaced_whole ? Bytes{0x03, 0x00, 0x01, 0x00, 0x02, 0x00} : Bytes{0x11, 0x00};
    EXPECT_EQ(Of(gVariableCache, c.index), expected);
    // Emptied so that the next case has defaults for its own variable only.
    Put(defaults, c.index, {});
  }
}

TEST_F(SetupValuesTest, TheHookLoadsTheStandardDefaultsEvenWhenHandedTheLiveValues) {
  // The hook takes its values from these default caches, so they are loaded first and freed at the
  // end.
  ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
  gVariableCache[store].Buffer[0] = 0x44;
  gVariableCache[store].Buffer[8] = 0x44;
  // The live cache is handed in as the defaults. Were it used as the source, each 0x44 would be
  // copied onto itself and stay; 5 and the bytes 0x34, 0x12 (0x1234 in little-endian order) can
  // come only from the form's defaults.
  RaiseHookWithArgs(HOOK_LOAD_OPTIMIZED_DEFAULTS, nullptr, gVariableCache, 0);
  EXPECT_EQ(gVariableCache[store].Buffer[0], 5);
  EXPECT_EQ(gVariableCache[store].Buffer[8], 0x34);
  EXPECT_EQ(gVariableCache[store].Buffer[9], 0x12);
  EXPECT_EQ(ResetRequiredFlag, 1);
  FreeDefaultCaches();
}

TEST_F(SetupValuesTest, PreviousValuesDropTheEditsAndTheResetUnlessSaved) {
  // The reset survives only if a save in this session set the flag beforehand.
  struct Case {
    const char *what;
    UINT8 saved;
    UINT8 reset;
    UINT8 reset_after;
  } cases[] = {
      {"a reset asked for by an edit goes with it", 0, 1, 0},
      {"a reset after a save in this session stays", 1, 1, 1},
      {"no reset stays none", 0, 0, 0},
  };
  Watch(AFTER_LOAD_PREVIOUS_SIGNAL_GUID);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    signals = 0;
    UINT8 stored = gVariableCache[store].Buffer[0];
    // Any value but the stored one will do; the cast lets 255 wrap to 0, which still differs.
    gVariableCache[store].Buffer[0] = (UINT8)(stored + 1);
    SavedThisSessionFlag = c.saved;
    ResetRequiredFlag = c.reset;
    // The driver's call log also holds earlier calls, so only entries from this position on are
    // counted below.
    size_t before = driver->callbacks().size();
    EXPECT_EQ(LoadPreviousValues(FALSE), EFI_SUCCESS);
    EXPECT_EQ(gVariableCache[store].Buffer[0], stored) << "the edit is gone";
    EXPECT_EQ(ResetRequiredFlag, c.reset_after);
    // The discard leaves the saved flag as it was, so a later discard still knows about the save.
    EXPECT_EQ(SavedThisSessionFlag, c.saved);
    EXPECT_EQ(signals, 1);
    // The interactive questions' drivers are asked for their values again.
    size_t retrieved = 0;
    for (size_t i = before; i < driver->callbacks().size(); i++)
      retrieved += driver->callbacks()[i].action == EFI_BROWSER_ACTION_RETRIEVE;
    // One call each for kDriverOwned and kDriverDeclines; the other questions have no callback
    // flag.
    EXPECT_EQ(retrieved, 2u);
  }
}

}  // namespace
}  // namespace forms_test
