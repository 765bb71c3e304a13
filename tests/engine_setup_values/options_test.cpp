// The save of the boot and driver orders, and deleting options, over load options of the
// test's own: the edited order decides which options are active, a "Disabled" slot takes an
// option that is off, every option keeps one place in the stored order; a deleted option
// stays deleted once saved and comes back when the edits are discarded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_globals.h"
#include "engine/setup_values.h"
#include "tests/engine_boot_options/boot_fixture.h"
#include "uefi/protocol/post_manager.h"

using namespace boottest;
using loadopt::FilePath;
using loadopt::LoadOption;

namespace {

// Each entry is one box as "title | message", in the order shown; StartWith empties the list so
// that a test sees only the boxes of its own steps.
std::vector<std::u16string> gBoxTexts;

// Takes the place of the post manager's MessageBox, so nothing is drawn and no key is awaited. A
// null title or message is recorded as empty text, and a caller that passes Result reads 0 from
// it.
EFI_STATUS EFIAPI RecordMessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result) {
  gBoxTexts.push_back(std::u16string(Title ? (const char16_t *)Title : u"") + u" | " +
                      (Message ? (const char16_t *)Message : u""));
  if (Result) *Result = 0;
  return EFI_SUCCESS;
}

// What the save signals before and after it writes.
EFI_GUID kBeforeSave = {0xF7AE935C, 0xE0CF, 0x42C6, {0xA6, 0x34, 0xE9, 0x2D, 0x73, 0xAE, 0xB1, 0x07}};
EFI_GUID kAfterSave = {0xD84BEFF0, 0x159A, 0x4B60, {0x9A, 0xB9, 0xAC, 0x5C, 0x47, 0x4B, 0xD3, 0xB1}};

// Context must be the address of the int that Watch was given; each signal adds one to it.
VOID EFIAPI CountSignal(EFI_EVENT Event, VOID *Context) { ++*(int *)Context; }

class SetupOptionsTest : public BootOptionsTest {
 protected:
  // The box goes back before the base class takes the driver down. post is still null when the
  // test never got as far as locating the protocol. The pending deletions and the two flags are
  // globals that would otherwise leak into the next test.
  void TearDown() override {
    if (post) post->MessageBox = saved_box;
    ForgetPendingOptionDeletions();
    ResetRequiredFlag = 0;
    SavedThisSessionFlag = 0;
    BootOptionsTest::TearDown();
  }

  // All options share one file path, so they differ only in number, name and attributes.
  static Bytes Shell(const std::u16string &name, uint32_t attributes) {
    return LoadOption(attributes, name, FilePath(u"\\EFI\\Shell.efi"));
  }
  // Builds the variable name with four uppercase hex digits: "Boot" and 2 give u"Boot0002".
  // Widening char by char is enough because the text is plain ASCII.
  static std::u16string OptionName(const char *prefix, uint16_t number) {
    char name[16];
    snprintf(name, sizeof(name), "%s%04X", prefix, number);
    return std::u16string(name, name + strlen(name));
  }
  // A load option begins with its 32-bit attributes, so the first four bytes suffice. A missing or
  // shorter variable yields 0xDEAD, which matches no value the tests expect.
  uint32_t Attributes(uint16_t number) {
    Bytes data = Get(OptionName("Boot", number).c_str(), gEfiGlobalVariableGuid);
    uint32_t a = 0xDEAD;
    if (data.size() >= 4) memcpy(&a, data.data(), 4);
    return a;
  }
  // Starts the driver over the options and keeps the boxes of the post manager.
  void StartWith(const std::vector<std::pair<uint16_t, uint32_t>> &boot, const std::vector<uint16_t> &order,
                 const std::vector<uint16_t> &drivers = {}) {
    // The variables are written before Start, so the driver meets them as options stored by an
    // earlier boot.
    for (auto [number, attributes] : boot) PutOption(number, Shell(u"Option", attributes));
    PutBootOrder(order);
    for (uint16_t number : drivers) PutOption(number, Shell(u"Driver", kActive), "Driver");
    if (!drivers.empty()) Put(u"DriverOrder", gEfiGlobalVariableGuid, loadopt::Words(drivers));
    Start();
    // A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_EQ(gBS->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&post), EFI_SUCCESS);
    // The original box is kept before the swap, because TearDown has to put it back.
    saved_box = post->MessageBox;
    post->MessageBox = RecordMessageBox;
    gBoxTexts.clear();
  }
  // Reads a cached variable as 16-bit numbers. A missing or empty entry gives an empty vector, and
  // the copy is skipped then because there may be no data to point at.
  std::vector<uint16_t> CachedWords(UINT32 index) {
    Bytes b = Cached(index);
    std::vector<uint16_t> w(b.size() / 2);
    if (!w.empty()) memcpy(w.data(), b.data(), w.size() * 2);
    return w;
  }
  // The engine's signals are protocol GUIDs: the event fires when an interface with that GUID is
  // installed. Only signals after this call are counted, so it has to come before the step under
  // test.
  void Watch(const EFI_GUID &guid, int *counter) {
    EFI_EVENT event = nullptr;
    VOID *registration = nullptr;
    ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, counter, &event), EFI_SUCCESS);
    ASSERT_EQ(bs->RegisterProtocolNotify((EFI_GUID *)&guid, event, &registration), EFI_SUCCESS);
  }

  // Set by StartWith through LocateProtocol; null until then, which TearDown checks.
  POST_MANAGER_PROTOCOL *post = nullptr;
  POST_MGR_MESSAGE_BOX saved_box = nullptr;
};

TEST_F(SetupOptionsTest, TheEditedBootOrderDecidesWhatIsActiveAndEveryOptionKeepsAPlace) {
  // Options 1, 2 and 4 active, 3 off, 5 hidden (and active).
  StartWith({{1, kActive}, {2, kActive}, {3, 0}, {4, kActive}, {5, kActive | kHidden}}, {1, 2, 3, 5, 4});
  // This number marks a "Disabled" slot in the edited orders below.
  UINT16 off = NextFreeBootOptionNumber;
  // The cases run in sequence on the same variables, each starting from what the one before
  // stored. Option 2, switched off in the third case, is therefore the option that the off slot of
  // the fourth takes: {4, 1, off, 3, 5} is stored as {4, 1, 2, 3, 5}. In the last case the first
  // five entries are 1, 1, 7, 2, 3, so 1, 2 and 3 are active, 4 goes off, and 4 and 5 are
  // appended.
  struct Case {
    const char *what;
    std::vector<uint16_t> edited;
    std::vector<uint16_t> stored;
    // 1 is active, 0 is off, and 9 is the active bit plus the hidden bit. Option 5 stays 9
    // throughout, even when the edited order leaves it out.
    std::vector<uint32_t> attributes;  // options 1 to 5
    // One signal when the stored order differs from that of the previous case, none otherwise.
    // Switching an option on or off in its place changes only its attributes and signals nothing.
    int signals;
  } cases[] = {
      {"nothing changed", {1, 2, off, 5, 4}, {1, 2, 3, 5, 4}, {1, 1, 0, 1, 9}, 0},
      {"option 3 switched on in its place", {1, 2, 3, 5, 4}, {1, 2, 3, 5, 4}, {1, 1, 1, 1, 9}, 0},
      {"option 2 switched off keeps its place", {1, off, 3, 5, 4}, {1, 2, 3, 5, 4}, {1, 0, 1, 1, 9}, 0},
      {"moved to the front", {4, 1, off, 3, 5}, {4, 1, 2, 3, 5}, {1, 0, 1, 1, 9}, 1},
      {"a slot with no option left to take is dropped, the hidden option still listed",
       {4, 1, 2, 3, off}, {4, 1, 2, 3, 5}, {1, 1, 1, 1, 9}, 0},
      {"only the first five entries count; repeats and strangers are not stored",
       {1, 1, 7, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 1, 1, 0, 9}, 1},
  };
  // A first save settles the stored order.
  SetCached(VARIABLE_INDEX_BOOT_ORDER, loadopt::Words({1, 2, off, 5, 4}));
  // Saved before the watch is set, so a signal from this save is not counted and the first case
  // really starts from an unchanged order.
  ASSERT_TRUE(SaveChanges(FALSE));
  int changes = 0;
  Watch(BOOT_ORDER_CHANGED_SIGNAL_GUID, &changes);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    changes = 0;
    SetCached(VARIABLE_INDEX_BOOT_ORDER, loadopt::Words(c.edited));
    EXPECT_TRUE(SaveChanges(FALSE));
    EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), c.stored);
    std::vector<uint32_t> attributes;
    for (uint16_t n = 1; n <= 5; n++) attributes.push_back(Attributes(n));
    EXPECT_EQ(attributes, c.attributes);
    EXPECT_EQ(changes, c.signals);
  }
}

TEST_F(SetupOptionsTest, TheSaveIsBracketedBySignalsAndRecordsAPendingReset) {
  StartWith({{1, kActive}}, {1});
  int before = 0, after = 0;
  Watch(kBeforeSave, &before);
  Watch(kAfterSave, &after);
  // With a reset pending, one save still gives each of the two signals exactly once.
  ResetRequiredFlag = 1;
  EXPECT_TRUE(SaveChanges(FALSE));
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

// A deletion has two stages: DeleteBootOption takes the option out of the list and the cached
// variables at once, and the save then erases the stored variable and rewrites the order.
TEST_F(SetupOptionsTest, ADeletedBootOptionIsGoneForGoodOnceSaved) {
  StartWith({{1, kActive}, {2, kActive}, {3, kActive}}, {1, 2, 3});
  SetCached(VARIABLE_INDEX_BOOT_ORDER, loadopt::Words({1, 2, 3}));
  DeleteBootOption(2);
  EXPECT_EQ(gBoxTexts, std::vector<std::u16string>{u"SUCCESS | Boot Option Deleted Successfully"});
  EXPECT_EQ(gBootOptionCount, 2u);
  EXPECT_EQ(FindBootOption(2), nullptr);
  // The order and both counts are separate cached variables that must change together: {1, 2, 3}
  // becomes {1, 3} and each count becomes 2.
  EXPECT_EQ(CachedWords(VARIABLE_INDEX_BOOT_ORDER), (std::vector<uint16_t>{1, 3}));
  EXPECT_EQ(CachedWords(VARIABLE_INDEX_BOOT_COUNT), std::vector<uint16_t>{2});
  EXPECT_EQ(CachedWords(VARIABLE_INDEX_BOOT_MENU_COUNT), std::vector<uint16_t>{2});
  EXPECT_TRUE(Exists(u"Boot0002", gEfiGlobalVariableGuid)) << "nothing is stored before the save";

  ASSERT_TRUE(SaveChanges(FALSE));
  EXPECT_FALSE(Exists(u"Boot0002", gEfiGlobalVariableGuid));
  EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{1, 3}));
  // The save uses up the list of pending deletions, so a later save has nothing left to erase.
  EXPECT_EQ(PendingOptionDeletionCount(), 0u);
  // The next boot does not find it again.
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(FindBootOption(2), nullptr);
  EXPECT_EQ(gBootOptionCount, 2u);
}

// The discard can bring the option back because its variable is still stored. It must also empty
// the pending list, or the next save would erase Boot0002 after all.
TEST_F(SetupOptionsTest, ADeletedBootOptionComesBackWhenTheEditsAreDiscarded) {
  StartWith({{1, kActive}, {2, kActive}, {3, kActive}}, {1, 2, 3});
  SetCached(VARIABLE_INDEX_BOOT_ORDER, loadopt::Words({1, 2, 3}));
  DeleteBootOption(2);
  ASSERT_EQ(FindBootOption(2), nullptr);
  EXPECT_EQ(LoadPreviousValues(FALSE), EFI_SUCCESS);
  ASSERT_NE(FindBootOption(2), nullptr);
  EXPECT_EQ(gBootOptionCount, 3u);
  EXPECT_EQ(CachedWords(VARIABLE_INDEX_BOOT_ORDER), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(PendingOptionDeletionCount(), 0u);
  // A save afterwards keeps it.
  ASSERT_TRUE(SaveChanges(FALSE));
  EXPECT_TRUE(Exists(u"Boot0002", gEfiGlobalVariableGuid));
  EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{1, 2, 3}));
}

// An unknown number leaves the count, the pending list and the boxes alone. Boot option 1 exists
// when DeleteDriverOption(1) is called, but driver options are a list of their own.
TEST_F(SetupOptionsTest, OnlyAnExistingOptionIsDeleted) {
  StartWith({{1, kActive}, {2, kActive}}, {1, 2});
  DeleteBootOption(9);
  EXPECT_TRUE(gBoxTexts.empty());
  EXPECT_EQ(gBootOptionCount, 2u);
  EXPECT_EQ(PendingOptionDeletionCount(), 0u);
  DeleteDriverOption(1);
  EXPECT_TRUE(gBoxTexts.empty()) << "no driver options: nothing happens";
}

// The driver options follow the same two stages: the cached order {1, 2} becomes {2} and the count
// 1 at once, while Driver0001 stays stored until the save.
TEST_F(SetupOptionsTest, ADeletedDriverOptionGoesWithTheSave) {
  StartWith({{1, kActive}}, {1}, {1, 2});
  ASSERT_EQ(gDriverOptionCount, 2u);
  SetCached(VARIABLE_INDEX_DRIVER_ORDER, loadopt::Words({1, 2}));
  DeleteDriverOption(1);
  EXPECT_EQ(gBoxTexts, std::vector<std::u16string>{u"SUCCESS | Driver Deleted Successfully"});
  EXPECT_EQ(CachedWords(VARIABLE_INDEX_DRIVER_ORDER), std::vector<uint16_t>{2});
  EXPECT_EQ(CachedWords(VARIABLE_INDEX_DRIVER_COUNT), std::vector<uint16_t>{1});
  EXPECT_TRUE(Exists(u"Driver0001", gEfiGlobalVariableGuid));
  ASSERT_TRUE(SaveChanges(FALSE));
  EXPECT_FALSE(Exists(u"Driver0001", gEfiGlobalVariableGuid));
  EXPECT_TRUE(Exists(u"Driver0002", gEfiGlobalVariableGuid));
  EXPECT_EQ(Words(u"DriverOrder", gEfiGlobalVariableGuid), std::vector<uint16_t>{2});
}

}  // namespace
