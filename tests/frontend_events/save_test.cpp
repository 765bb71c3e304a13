// The front end's save over boot options of the test's own: the edited boot order decides
// which options are active (hidden ones keep their flags), the disabled slots are filled
// with the options that are off, and only a BootOrder that really changed is announced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine_globals.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_events.h"
#include "tests/engine_boot_options/boot_fixture.h"

using namespace boottest;
using loadopt::FilePath;
using loadopt::LoadOption;

namespace {

VOID EFIAPI CountSignal(EFI_EVENT Event, VOID *Context) { ++*(int *)Context; }

class FrontEndSaveTest : public BootOptionsTest {
 protected:
  void TearDown() override {
    ResetRequiredFlag = 0;
    ResetFrontEndState();
    BootOptionsTest::TearDown();
  }

  // Options 1, 2 and 4 active, 3 off, 5 hidden (and active), ordered 1 2 3 5 4.
  void StartWithOptions() {
    PutOption(1, Shell(u"One", kActive));
    PutOption(2, Shell(u"Two", kActive));
    PutOption(3, Shell(u"Three", 0));
    PutOption(4, Shell(u"Four", kActive));
    PutOption(5, Shell(u"Five", kActive | kHidden));
    PutBootOrder({1, 2, 3, 5, 4});
    Start();
    ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  }
  static Bytes Shell(const std::u16string &name, uint32_t attributes) {
    return LoadOption(attributes, name, FilePath(u"\\EFI\\Shell.efi"));
  }
  uint32_t Attributes(uint16_t number) {
    char name[16];
    snprintf(name, sizeof(name), "Boot%04X", number);
    std::u16string wide(name, name + strlen(name));
    Bytes data = Get(wide.c_str(), gEfiGlobalVariableGuid);
    uint32_t a = 0xDEAD;
    if (data.size() >= 4) memcpy(&a, data.data(), 4);
    return a;
  }
  int *Watch(const EFI_GUID &guid, int *counter) {
    EFI_EVENT event = nullptr;
    VOID *registration = nullptr;
    EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, counter, &event), EFI_SUCCESS);
    EXPECT_EQ(bs->RegisterProtocolNotify((EFI_GUID *)&guid, event, &registration), EFI_SUCCESS);
    return counter;
  }
};

TEST_F(FrontEndSaveTest, TheEditedBootOrderDecidesWhichOptionsAreActive) {
  StartWithOptions();
  // Setup's cached order shows an option that is off as a disabled slot.
  UINT16 off = NextFreeBootOptionNumber;
  struct Case {
    const char *what;
    std::vector<uint16_t> edited;
    std::vector<uint16_t> stored;
    std::vector<uint32_t> attributes;  // options 1 to 5
    int signals;
  } cases[] = {
      {"nothing changed", {1, 2, off, 5, 4}, {1, 2, 3, 5, 4}, {1, 1, 0, 1, 9}, 0},
      {"option 3 switched on in its place", {1, 2, 3, 5, 4}, {1, 2, 3, 5, 4}, {1, 1, 1, 1, 9}, 0},
      {"option 2 switched off", {1, off, 3, 5, 4}, {1, 2, 3, 5, 4}, {1, 0, 1, 1, 9}, 0},
      {"moved to the front", {4, 1, off, 3, 5}, {4, 1, 2, 3, 5}, {1, 0, 1, 1, 9}, 1},
      // The order names every option: the hidden one left out of the edit comes back at the
      // end (where it already was), so the stored order does not change.
      {"hidden option left out keeps its flags", {4, 1, 2, 3, off}, {4, 1, 2, 3, 5}, {1, 1, 1, 1, 9}, 0},
  };
  // A first save settles the stored order (the enumeration sorts it its own way).
  SetCached(VARIABLE_INDEX_BOOT_ORDER, loadopt::Words({1, 2, off, 5, 4}));
  ASSERT_TRUE(SaveChangesFromFrontEnd());
  int changes = 0;
  Watch(BOOT_ORDER_CHANGED_SIGNAL_GUID, &changes);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    changes = 0;
    SetCached(VARIABLE_INDEX_BOOT_ORDER, loadopt::Words(c.edited));
    EXPECT_TRUE(SaveChangesFromFrontEnd());
    EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), c.stored);
    std::vector<uint32_t> attributes;
    for (uint16_t n = 1; n <= 5; n++) attributes.push_back(Attributes(n));
    EXPECT_EQ(attributes, c.attributes);
    EXPECT_EQ(changes, c.signals);
  }
}

TEST_F(FrontEndSaveTest, TheSaveIsBracketedBySignals) {
  StartWithOptions();
  int before = 0, after = 0;
  Watch(BEFORE_SAVE_SIGNAL_GUID, &before);
  Watch(AFTER_SAVE_SIGNAL_GUID, &after);
  EXPECT_TRUE(SaveChangesFromFrontEnd());
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

}  // namespace
