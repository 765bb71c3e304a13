// The engine's form browser as other drivers use it: SendForm refuses to run inside a
// running setup and shows only package lists that have forms; BrowserCallback reads and
// changes the browser's copy of the calling driver's varstore, and only while one of its
// callbacks runs; the callback-context stack stays balanced when it is full.
#include "tests/forms_support/forms_fixture.h"

#include <cstring>
#include <string>

#include "common/pool.h"
#include "engine/post_screen.h"
#include "engine/post_to_boot.h"
#include "forms/driver_calls.h"
#include "forms/form_browser.h"
#include "forms/form_set_changes.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/post_manager.h"

namespace forms_test {
namespace {

// Drives the form browser protocol with both of its ways to the user replaced: message boxes are
// recorded in gShownBoxes, and the setup session is a function that copies SendForm's state into
// gSession. Tests publish package lists, parse them and load the variable cache before they
// exchange values with BrowserCallback. CallAs stands for a driver's callback by setting the
// callback flag and pushing a context around the call. The flag, the context stack and the session
// pointer are globals, so the fixture resets them on both sides of a test. The last two tests call
// the result parser and the context stack directly.
constexpr EFI_GUID kSecondListGuid = {0x3A61F0D2, 0x18C4, 0x4A97, {0x8B, 0x25, 0x6E, 0x0D, 0x71, 0x94, 0x3C, 0x11}};

// The boxes the post manager was asked to show.
struct ShownBox {
  // The texts are copied, so a box can be checked after the caller's strings are gone.
  std::u16string title, text;
  UINT8 type;
};
std::vector<ShownBox> gShownBoxes;

EFI_STATUS EFIAPI RecordMessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result) {
  // A null title or message is recorded as an empty string, so a test can't tell the two apart.
  gShownBoxes.push_back({Title ? (const char16_t *)Title : u"", Message ? (const char16_t *)Message : u"", Type});
  if (Result) *Result = 0;
  return EFI_SUCCESS;
}

// What the session saw of SendForm's state while it ran.
struct SessionView {
  // The count separates a session that never ran from one that ran with an empty handle list.
  int runs = 0;
  std::vector<EFI_HII_HANDLE> handles;
  EFI_GUID guid{};
  // Unlike the other fields this one is an input: a test sets it to choose what the session
  // returns to SendForm.
  EFI_STATUS answer = EFI_SUCCESS;
};
SessionView gSession;

EFI_STATUS RecordSession(VOID) {
  gSession.runs++;
  // The handles must be copied while the session runs, because SendForm's state is cleared before
  // the call returns.
  gSession.handles.assign(gSendFormHandles, gSendFormHandles + gSendFormHandleCount);
  gSession.guid = gSendFormGuid;
  return gSession.answer;
}

class FormBrowserTest : public FormsTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the protocol installation below needs its boot services.
    FormsTest::SetUp();
    gShownBoxes.clear();
    gSession = SessionView{};
    ResetCallbackContexts();
    // Everything but MessageBox stays zero, so a box is the one thing the browser can ask of this
    // post manager.
    post = POST_MANAGER_PROTOCOL{};
    post.MessageBox = RecordMessageBox;
    ASSERT_EQ(gBS->InstallProtocolInterface(&post_handle, &gPostManagerProtocolGuid, EFI_NATIVE_INTERFACE, &post),
              EFI_SUCCESS);
    // The post screen counts as prepared: SendForm then leaves the console alone.
    gConsoleControl = &console_control;
    // With the recorder in place SendForm returns at once and does not enter the graphical setup.
    gSendFormSession = RecordSession;
  }
  void TearDown() override {
    gSendFormSession = EnterGraphicalSetup;
    gInCallback = FALSE;
    gGraphicalSetupRunning = 0;
    ResetCallbackContexts();
    // The installed interface is a member of this fixture, so it is removed before the base
    // teardown and before the member's life ends.
    gBS->UninstallProtocolInterface(post_handle, &gPostManagerProtocolGuid, &post);
    if (strings_only) gHiiDatabase->RemovePackageList(gHiiDatabase, strings_only);
    FormsTest::TearDown();
  }

  // A package list with strings and no forms.
  EFI_HII_HANDLE PublishStringsOnly() {
    // The HII protocols are located first because the registration below goes through
    // gHiiDatabase, and this can run before any form set is parsed.
    EXPECT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    Bytes list = setup_test::MinimalPackageList();
    EXPECT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &strings_only),
              EFI_SUCCESS);
    // The handle is also kept in the fixture, where a value other than null tells TearDown to
    // remove the list.
    return strings_only;
  }

  // One form set with a question at byte 0 of the 64-byte "TestStore".
  static Bytes StoreList(const EFI_GUID &form_set, const EFI_GUID &list) {
    return FormSetList([](IfrBuilder &b) { b.Numeric(Q(0x10, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1); }, form_set, 1,
                       list);
  }
  // The variable index of "TestStore" declared by a package list.
  UINT32 StoreOf(EFI_HII_HANDLE list) {
    for (UINT32 i = 0; i < GetVariableCount(); i++) {
      VARIABLE_INFO *v = GetVariableInfo(i);
      // The name alone is not enough, as two package lists may both declare "TestStore"; the
      // handle picks the one that belongs to this list.
      if (std::u16string((const char16_t *)v->Name) == u"TestStore" && v->HiiHandle == (UINT64)(UINTN)list) return i;
    }
    // This value means the store was not found, so callers check for it before they index the
    // cache.
    return MAX_UINT32;
  }

  // Runs BrowserCallback as the driver of `list` would from inside its callback.
  EFI_STATUS CallAs(EFI_HII_HANDLE list, UINT32 variable, UINTN *size, CHAR16 *results, BOOLEAN retrieve,
                    const EFI_GUID *guid = &kStoreGuid, const CHAR16 *name = (const CHAR16 *)u"TestStore") {
    gInCallback = TRUE;
    // The pushed pair tells the browser which driver is calling. Pushing a null handle afterwards
    // is the pop, so the stack is as deep after the call as before it.
    PushCallbackContext(list, variable);
    EFI_STATUS status = gEngineFormBrowser2.BrowserCallback(&gEngineFormBrowser2, size, results, retrieve, guid, name);
    PushCallbackContext(nullptr, 0);
    gInCallback = FALSE;
    return status;
  }
  std::u16string Retrieve(EFI_HII_HANDLE list, UINT32 variable, EFI_STATUS *status = nullptr) {
    UINTN size = 0;
    // Asks twice, as a driver would: a size of 0 yields the number of bytes needed, then the text
    // is fetched into a buffer of that size. An empty result means the first call did not ask for
    // a larger buffer, "<failed>" that the second call failed.
    EFI_STATUS first = CallAs(list, variable, &size, nullptr, TRUE);
    if (status) *status = first;
    if (first != EFI_BUFFER_TOO_SMALL) return u"";
    // The extra zero character ends the text even if the browser were to fill the whole reported
    // size.
    std::vector<CHAR16> text(size / sizeof(CHAR16) + 1);
    if (CallAs(list, variable, &size, text.data(), TRUE) != EFI_SUCCESS) return u"<failed>";
    return (const char16_t *)text.data();
  }
  EFI_STATUS Store(EFI_HII_HANDLE list, UINT32 variable, const std::u16string &results) {
    std::u16string copy = results;
    // The size is in bytes and includes the terminator, so even an empty text is passed with a
    // size of 2.
    UINTN size = (copy.size() + 1) * sizeof(CHAR16);
    return CallAs(list, variable, &size, (CHAR16 *)copy.data(), FALSE);
  }
  Bytes CachedBytes(UINT32 index) {
    const VALUE_BUFFER &e = gVariableCache[index];
    // An entry without a buffer gives an empty vector, so tests check the size before they look at
    // single bytes.
    return e.Buffer ? Bytes(e.Buffer, e.Buffer + e.Size) : Bytes();
  }

  POST_MANAGER_PROTOCOL post{};
  EFI_HANDLE post_handle = nullptr;
  EFI_CONSOLE_CONTROL_PROTOCOL console_control{};
  EFI_HII_HANDLE strings_only = nullptr;
};

TEST_F(FormBrowserTest, SendFormIsRefusedWhileSetupRuns) {
  auto &driver = Publish({StoreList(kFormSetGuid, kListGuid)});
  EFI_HII_HANDLE handle = driver.hii_handles()[0];
  gGraphicalSetupRunning = 1;
  // The starting value is not the expected answer, so the last check proves that even a refused
  // call writes the request.
  EFI_BROWSER_ACTION_REQUEST request = 0xAA;
  EXPECT_EQ(gEngineFormBrowser2.SendForm(&gEngineFormBrowser2, &handle, 1, nullptr, 0, nullptr, &request),
            EFI_UNSUPPORTED);
  ASSERT_EQ(gShownBoxes.size(), 1u);
  EXPECT_EQ(gShownBoxes[0].title, u"SendForm Unsupported");
  EXPECT_EQ(gShownBoxes[0].text, u"SendForm Not suppored Nestedly or from Valid Setup Context!");
  EXPECT_EQ(gShownBoxes[0].type, 1);
  EXPECT_EQ(gSession.runs, 0) << "the running setup is not disturbed";
  EXPECT_EQ(request, (EFI_BROWSER_ACTION_REQUEST)EFI_BROWSER_ACTION_REQUEST_NONE);
}

TEST_F(FormBrowserTest, SendFormShowsOnlyThePackageListsWithForms) {
  auto &driver = Publish({StoreList(kFormSetGuid, kListGuid)});
  EFI_HII_HANDLE forms = driver.hii_handles()[0];
  // The second list has to be published before the parsing, so that the engine meets both kinds of
  // list.
  EFI_HII_HANDLE strings = PublishStringsOnly();
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  EFI_GUID asked = kFormSetGuid;

  struct Case {
    const char *what;
    std::vector<EFI_HII_HANDLE> given;
    EFI_STATUS answer;
    EFI_STATUS result;
    std::vector<EFI_HII_HANDLE> shown;  // empty: the session does not run
  } cases[] = {
      {"one of two has forms", {strings, forms}, EFI_SUCCESS, EFI_SUCCESS, {forms}},
      {"the session's status is the result", {forms}, EFI_ABORTED, EFI_ABORTED, {forms}},
      {"none has forms", {strings}, EFI_SUCCESS, EFI_NOT_FOUND, {}},
      {"a null handle has none", {nullptr}, EFI_SUCCESS, EFI_NOT_FOUND, {}},
  };
  // The cases share one browser, so the recorded session is reset in each round and anything left
  // over from one SendForm would show in the next.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gSession = SessionView{};
    gSession.answer = c.answer;
    // Form-set changes queued while the session runs are dropped with it.
    gFormUpdatePending = TRUE;
    EFI_BROWSER_ACTION_REQUEST request = 0xAA;
    // SendForm takes a handle array that is not const, so every case passes a copy.
    std::vector<EFI_HII_HANDLE> given = c.given;
    EXPECT_EQ(gEngineFormBrowser2.SendForm(&gEngineFormBrowser2, given.data(), given.size(), &asked, 1, nullptr,
                                           &request),
              c.result);
    // The session runs once for the whole call, not once per handle, and does not run at all when
    // no list is left to show.
    EXPECT_EQ(gSession.runs, c.shown.empty() ? 0 : 1);
    EXPECT_EQ(gSession.handles, c.shown);
    if (!c.shown.empty()) {
      EXPECT_TRUE(EfiGuidEqual(&gSession.guid, &kFormSetGuid));
    }
    EXPECT_EQ(request, (EFI_BROWSER_ACTION_REQUEST)EFI_BROWSER_ACTION_REQUEST_NONE) << "the request is written";
    // No SendForm state outlives the call.
    EXPECT_EQ(gSendFormHandles, nullptr);
    EXPECT_EQ(gSendFormHandleCount, 0u);
    EFI_GUID none{};
    EXPECT_TRUE(EfiGuidEqual(&gSendFormGuid, &none));
    // When no session ran, nothing is claimed about the pending flag; it is cleared by hand at the
    // end of the round.
    if (!c.shown.empty()) {
      EXPECT_FALSE(gFormUpdatePending);
    }
    gFormUpdatePending = FALSE;
  }
  // The handle array and its count are checked separately: a null array with a count of 1 is
  // refused, and so is a good array with a count of 0.
  EXPECT_EQ(gEngineFormBrowser2.SendForm(&gEngineFormBrowser2, nullptr, 1, nullptr, 0, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(gEngineFormBrowser2.SendForm(&gEngineFormBrowser2, &forms, 0, nullptr, 0, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
}

TEST_F(FormBrowserTest, BrowserCallbackServesOnlyADriverInsideItsCallback) {
  auto &driver = Publish({StoreList(kFormSetGuid, kListGuid)});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  EFI_HII_HANDLE list = driver.hii_handles()[0];
  UINT32 store = StoreOf(list);
  ASSERT_NE(store, MAX_UINT32);

  UINTN size = 0;
  // Here the call is made directly, without CallAs, so neither the callback flag nor a context is
  // set.
  EXPECT_EQ(gEngineFormBrowser2.BrowserCallback(&gEngineFormBrowser2, &size, nullptr, TRUE, &kStoreGuid,
                                                (const CHAR16 *)u"TestStore"),
            EFI_UNSUPPORTED)
      << "outside any callback";
  EXPECT_EQ(CallAs(list, store, nullptr, nullptr, TRUE), EFI_INVALID_PARAMETER) << "no size";
  size = 8;
  EXPECT_EQ(CallAs(list, store, &size, nullptr, TRUE), EFI_INVALID_PARAMETER) << "a size without results";
  // The size goes back to 0 so that the next two calls pass the argument check and fail in the
  // search for the store.
  size = 0;
  EXPECT_EQ(CallAs(list, store, &size, nullptr, TRUE, &kStoreGuid, nullptr), EFI_NOT_FOUND) << "no name";
  EXPECT_EQ(CallAs(list, store, &size, nullptr, TRUE, &kOtherFormSetGuid), EFI_NOT_FOUND) << "no such GUID";

  // Marking the first and the last byte with different values shows in which direction the store
  // is printed.
  gVariableCache[store].Buffer[0] = 0x5A;
  gVariableCache[store].Buffer[63] = 0xC3;
  EFI_STATUS first = EFI_SUCCESS;
  std::u16string results = Retrieve(list, store, &first);
  EXPECT_EQ(first, EFI_BUFFER_TOO_SMALL) << "a size of 0 learns the size needed";
  ASSERT_EQ(results.rfind(u"OFFSET=0&WIDTH=", 0), 0u) << std::string(results.begin(), results.end());
  size_t value = results.find(u"&VALUE=");
  ASSERT_NE(value, std::u16string::npos);
  // "&VALUE=" has 7 characters. All that follows must be digits of the value, two for each of the
  // 64 bytes, so digits 0 and 1 are byte 63 and digits 126 and 127 are byte 0.
  std::u16string digits = results.substr(value + 7);
  ASSERT_EQ(digits.size(), 128u) << "64 bytes, most significant first";
  EXPECT_EQ(digits.substr(126), u"5a") << "byte 0 comes last";
  EXPECT_EQ(digits.substr(0, 2), u"c3");
  UINTN needed = 0;
  CallAs(list, store, &needed, nullptr, TRUE);
  // The needed size is in bytes and has room for the terminator, which the length of the string
  // leaves out.
  EXPECT_EQ(needed, (results.size() + 1) * sizeof(CHAR16));
}

TEST_F(FormBrowserTest, TheCallingDriversVarstoreIsChosenAmongTwinsOfTheSameName) {
  auto &first = Publish({StoreList(kFormSetGuid, kListGuid)});
  // Both lists declare a store of the same name and GUID, so only the handle of the calling list
  // can tell the two apart.
  auto &second = Publish({StoreList(kOtherFormSetGuid, kSecondListGuid)});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  EFI_HII_HANDLE a = first.hii_handles()[0], b = second.hii_handles()[0];
  UINT32 store_a = StoreOf(a), store_b = StoreOf(b);
  ASSERT_NE(store_a, MAX_UINT32);
  ASSERT_NE(store_b, MAX_UINT32);
  ASSERT_NE(store_a, store_b);
  gVariableCache[store_a].Buffer[0] = 0x11;
  gVariableCache[store_b].Buffer[0] = 0x22;
  // The context's variable index is no help here: the GUID and name decide, then the list.
  for (auto [list, expected] : {std::pair{a, u"11"}, std::pair{b, u"22"}}) {
    std::u16string results = Retrieve(list, 0);
    ASSERT_GE(results.size(), 2u);
    // The value ends the text with its lowest byte, so the last two digits are byte 0: 11 for the
    // first list and 22 for the second.
    EXPECT_EQ(results.substr(results.size() - 2), expected);
  }
}

TEST_F(FormBrowserTest, AStoreAppliesEveryBlockOrNothing) {
  auto &driver = Publish({StoreList(kFormSetGuid, kListGuid)});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  EFI_HII_HANDLE list = driver.hii_handles()[0];
  UINT32 store = StoreOf(list);
  ASSERT_NE(store, MAX_UINT32);
  ASSERT_EQ(CachedBytes(store).size(), 64u);
  // The store starts from zeros and not from its defaults, so the bytes expected to be 0 in the
  // cases are known.
  memset(gVariableCache[store].Buffer, 0, 64);

  // The numbers in the results are hexadecimal. In a store of 64 bytes, 3f with a width of 1 is
  // the last byte, 3f with a width of 2 ends at 65, and 40 is already outside. An offset of 1 with
  // a width of ffffffffffffffff adds up to 0 in 64 bits, so a check of the sum alone would let it
  // through.
  struct Case {
    const char *what;
    std::u16string results;
    EFI_STATUS status;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // expected afterwards
  } cases[] = {
      {"two blocks", u"OFFSET=0&WIDTH=1&VALUE=2a&OFFSET=4&WIDTH=2&VALUE=beef", EFI_SUCCESS,
       {{0, 0x2A}, {1, 0}, {4, 0xEF}, {5, 0xBE}, {6, 0}}},
      {"a short value is widened with zeros", u"&OFFSET=4&WIDTH=2&VALUE=7", EFI_SUCCESS, {{4, 0x07}, {5, 0}}},
      {"the last byte of the store", u"OFFSET=3f&WIDTH=1&VALUE=99", EFI_SUCCESS, {{63, 0x99}}},
      {"a block past the end spoils the store", u"OFFSET=0&WIDTH=1&VALUE=11&OFFSET=3f&WIDTH=2&VALUE=1",
       EFI_INVALID_PARAMETER, {{0, 0x2A}, {63, 0x99}}},
      {"an offset past the end", u"OFFSET=40&WIDTH=1&VALUE=1", EFI_INVALID_PARAMETER, {{0, 0x2A}}},
      {"a width that wraps around", u"OFFSET=1&WIDTH=ffffffffffffffff&VALUE=1", EFI_INVALID_PARAMETER, {{1, 0}}},
      {"a value wider than its width", u"OFFSET=0&WIDTH=1&VALUE=1ff", EFI_INVALID_PARAMETER, {{0, 0x2A}}},
      {"a block without a value", u"OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER, {{0, 0x2A}}},
      {"nothing to store", u"", EFI_INVALID_PARAMETER, {{0, 0x2A}}},
  };
  // The cases build on each other, so their order matters. Byte 0 becomes 2A in the first and byte
  // 63 becomes 99 in the third; the refused stores after them must leave both alone. A value is
  // written lowest byte first, so beef at offset 4 puts EF in byte 4 and BE in byte 5.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Store(list, store, c.results), c.status);
    Bytes now = CachedBytes(store);
    ASSERT_EQ(now.size(), 64u) << "the cached size stays";
    for (auto [offset, value] : c.bytes) EXPECT_EQ(now[offset], value) << "byte " << offset;
  }
}

TEST_F(FormBrowserTest, ApplyingResultsChecksEveryBlockBeforeWriting) {
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  UINT64 size = sizeof(bytes);
  // The first block is valid, but the second would end at 7 + 2 = 9 in a buffer of 8 bytes, so the
  // whole text is refused.
  EXPECT_EQ(ApplyBrowserResults(bytes, &size, (const CHAR16 *)u"OFFSET=0&WIDTH=1&VALUE=aa&OFFSET=7&WIDTH=2&VALUE=0"),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 0u) << "a failure reports no bytes";
  EXPECT_EQ(bytes[0], 1) << "the good block before the bad one is not written";
  // The size is both input and output. The failed call set it to 0, so it must be restored or the
  // next call would find no room.
  size = sizeof(bytes);
  // The block ends at 6 + 2 = 8, an exact fit. The value 0102 is stored lowest byte first, 02 in
  // byte 6 and 01 in byte 7.
  EXPECT_EQ(ApplyBrowserResults(bytes, &size, (const CHAR16 *)u"OFFSET=6&WIDTH=2&VALUE=0102"), EFI_SUCCESS);
  // On success the size is that of the whole buffer, not the two bytes written.
  EXPECT_EQ(size, sizeof(bytes));
  EXPECT_EQ(bytes[6], 0x02);
  EXPECT_EQ(bytes[7], 0x01);
}

TEST_F(FormBrowserTest, AFullContextStackRefusesAPushAndStaysBalanced) {
  // The handles are plain numbers made to be told apart; the test compares them and never follows
  // them.
  auto handle = [](UINTN n) { return (EFI_HII_HANDLE)(0x1000 + n); };
  for (UINTN i = 0; i < CALLBACK_CONTEXT_DEPTH; i++) PushCallbackContext(handle(i), (UINT32)i);
  EXPECT_EQ(CallbackContextDepth(), (UINTN)CALLBACK_CONTEXT_DEPTH);
  // Two calls deeper than the stack's room.
  PushCallbackContext(handle(100), 100);
  PushCallbackContext(handle(101), 101);
  EXPECT_EQ(CallbackContextDepth(), (UINTN)CALLBACK_CONTEXT_DEPTH);
  EXPECT_EQ(RefusedCallbackContextPushes(), 2u);
  // Filling the stack pushed handles 0 to 9, so 9 is on top, and a refused push must not replace
  // it.
  EXPECT_EQ(CurrentCallbackHandle(), handle(9)) << "the top pair stays what it was";
  // Their pops consume the refusals, not the pairs below.
  PushCallbackContext(nullptr, 0);
  // Refused pushes are counted because their callers still pop. If these two pops removed real
  // pairs, the callbacks further out would lose their own context.
  PushCallbackContext(nullptr, 0);
  EXPECT_EQ(CurrentCallbackHandle(), handle(9));
  EXPECT_EQ(CurrentCallbackVariable(), 9u);
  // With both refusals used up, this pop is the first to remove a real pair, and pair 8 comes to
  // the top.
  PushCallbackContext(nullptr, 0);
  EXPECT_EQ(CurrentCallbackHandle(), handle(8));
  EXPECT_EQ(CurrentCallbackVariable(), 8u);
  // Nine pairs are left and 13 pops follow, so the last four meet an empty stack and must do
  // nothing.
  for (UINTN i = 0; i < CALLBACK_CONTEXT_DEPTH + 3; i++) PushCallbackContext(nullptr, 0);
  EXPECT_EQ(CallbackContextDepth(), 0u);
  EXPECT_EQ(CurrentCallbackHandle(), nullptr);
  EXPECT_EQ(CurrentCallbackVariable(), 0u);
  // If the surplus pops had been counted as a debt, this push would be swallowed and the current
  // handle would still be null.
  PushCallbackContext(handle(1), 1);
  EXPECT_EQ(CurrentCallbackHandle(), handle(1)) << "popping an empty stack left nothing behind";
  PushCallbackContext(nullptr, 0);
}

}  // namespace
}  // namespace forms_test
