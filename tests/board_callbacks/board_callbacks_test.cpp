// The board's network boot switch, changed through the engine as a user changes it: the
// network controller's driver gets CHANGING then CHANGED, stores the switch and the boot
// protocol that follows it, and rebuilds its form, which the engine merges at its next
// main-loop step.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/forms/platform_driver.h"
#include "forms/driver_calls.h"
#include "forms/form_set_changes.h"
#include "forms/question_values.h"
#include "platform/host/board.h"
#include "tests/forms_support/forms_fixture.h"

namespace forms_test {
namespace {

namespace net = x120m::network;

std::string ReadSeed() {
  const char *root = getenv("FW_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : FW_SOURCE_DIR) + "/boards/x120m/nvram-seed.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BoardCallbacksTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    std::vector<host::SeedVariable> seed;
    std::string error;
    ASSERT_TRUE(host::ParseNvramSeed(ReadSeed(), "nvram-seed.txt", &seed, &error)) << error;
    for (const host::SeedVariable &v : seed)
      ASSERT_EQ(machine->variables.Set((const CHAR16 *)v.name.c_str(), &v.guid, v.attributes, v.data.size(),
                                       (void *)v.data.data()),
                EFI_SUCCESS);
  }
  void TearDown() override {
    FreeDriverCallState();
    FormsTest::TearDown();
  }

  void StartPlatformDriver() {
    ASSERT_EQ(x120m::PlatformDriverEntry(machine->firmware_image_handle(), machine->system_table()), EFI_SUCCESS);
    network = x120m::BoardFormsDriver(x120m::kNetworkFormsDriver);
    ASSERT_NE(network, nullptr);
  }

  void StoreSetting(const char16_t *name, uint8_t value) {
    std::u16string n = name;
    ASSERT_EQ(machine->variables.Set((const CHAR16 *)n.c_str(), &x120m::kNetworkSettingsGuid, 7, 1, &value),
              EFI_SUCCESS);
  }
  // A one-byte setting of the network controller as NVRAM holds it (-1: none).
  int StoredSetting(const char16_t *name) {
    std::u16string n = name;
    uint8_t value = 0;
    UINTN size = sizeof(value);
    if (machine->variables.Get((const CHAR16 *)n.c_str(), &x120m::kNetworkSettingsGuid, nullptr, &size, &value) !=
            EFI_SUCCESS ||
        size != 1)
      return -1;
    return value;
  }

  // The network controller's page (the live one of its package list).
  PAGE_INFO *NetworkPage(UINT32 *index = nullptr) {
    UINT64 handle = (UINT64)(UINTN)network->hii_handles()[0];
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      if (GetPageInfo(p)->HiiHandle != handle || GetPageInfo(p)->FormId != 1) continue;
      if (index) *index = p;
      return GetPageInfo(p);
    }
    return nullptr;
  }
  CONTROL_INFO *NetworkControl(uint16_t question) {
    for (CONTROL_INFO *c : Controls(NetworkPage()))
      if (c->QuestionOp && c->QuestionId == question) return c;
    return nullptr;
  }

  // Changes a one-byte question as the setup's pages do.
  EFI_STATUS Change(CONTROL_INFO *control, uint8_t value) {
    SaveQuestionOldValue(control);
    EFI_STATUS s = SetQuestionValue(control->VariableIndex, GetControlVarOffset(control), 1, &value);
    if (EFI_ERROR(s)) return s;
    return InvokeQuestionCallback(control, control->QuestionId, QUESTION_REQUEST_CHANGING);
  }

  uint8_t CachedValue(CONTROL_INFO *control) {
    uint8_t value = 0xEE;
    EXPECT_EQ(GetQuestionValue(control->VariableIndex, GetControlVarOffset(control), 1, &value, 0), EFI_SUCCESS);
    return value;
  }

  fwtools::HiiFormsDriver *network = nullptr;
};

TEST_F(BoardCallbacksTest, TurningNetworkBootOffAndOnRebuildsTheControllersForm) {
  StartPlatformDriver();
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  ASSERT_NE(NetworkControl(net::kBootProtocolQuestion), nullptr) << "network boot starts on";
  CONTROL_INFO *boot = NetworkControl(net::kNetworkBootQuestion);
  ASSERT_NE(boot, nullptr);
  EXPECT_NE(boot->Flags & CONTROL_FLAG_INTERACTIVE, 0u);

  // Off: the driver hears CHANGING then CHANGED with the new value.
  size_t before = network->callbacks().size();
  ASSERT_EQ(Change(boot, 0), EFI_SUCCESS);
  const auto &calls = network->callbacks();
  ASSERT_EQ(calls.size(), before + 2);
  EXPECT_EQ(calls[before].action, (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_CHANGING);
  EXPECT_EQ(calls[before + 1].action, (EFI_BROWSER_ACTION)EFI_BROWSER_ACTION_CHANGED);
  for (size_t i = before; i < calls.size(); i++) {
    EXPECT_EQ(calls[i].question, net::kNetworkBootQuestion);
    EXPECT_EQ(calls[i].type, EFI_IFR_TYPE_NUM_SIZE_8);
    EXPECT_EQ(calls[i].number, 0u);
  }
  // The switch and the protocol that follows it are stored.
  EXPECT_EQ(StoredSetting(net::kNetworkBootName), 0);
  EXPECT_EQ(StoredSetting(net::kBootProtocolName), net::kBootNone);
  // The rebuilt form waits for the setup loop's next pass; then the protocol is gone.
  EXPECT_NE(NetworkControl(net::kBootProtocolQuestion), nullptr);
  RunFormEngineLoopStep();
  ASSERT_NE(NetworkPage(), nullptr);
  EXPECT_EQ(NetworkControl(net::kBootProtocolQuestion), nullptr);
  boot = NetworkControl(net::kNetworkBootQuestion);
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(CachedValue(boot), 0);

  // On again: the protocol comes back as IPv4, in storage and in the engine's values.
  ASSERT_EQ(Change(boot, 1), EFI_SUCCESS);
  EXPECT_EQ(StoredSetting(net::kNetworkBootName), 1);
  EXPECT_EQ(StoredSetting(net::kBootProtocolName), net::kBootIpv4);
  RunFormEngineLoopStep();
  CONTROL_INFO *protocol = NetworkControl(net::kBootProtocolQuestion);
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(CachedValue(protocol), net::kBootIpv4);
}

// The rebuilt form has a control more or less than before, so it cannot take its old
// page's slot: the slot is freed and the page appended, and the root page's entry for the
// controller leads to the new page.
TEST_F(BoardCallbacksTest, RebuiltFormWithOtherControlsIsTheRootEntrysNewPage) {
  StartPlatformDriver();
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  UINT64 handle = (UINT64)(UINTN)network->hii_handles()[0];
  UINT32 page = 0, pages = GetPageCount();
  ASSERT_NE(NetworkPage(&page), nullptr);
  ASSERT_EQ(Change(NetworkControl(net::kNetworkBootQuestion), 0), EFI_SUCCESS);
  RunFormEngineLoopStep();
  UINT32 rebuilt = 0;
  ASSERT_NE(NetworkPage(&rebuilt), nullptr);
  EXPECT_EQ(GetPageCount(), pages + 1);
  EXPECT_EQ(rebuilt, pages);
  EXPECT_EQ(GetPageInfo(page)->HiiHandle, 0u) << "the old slot is freed";
  std::vector<UINT32> targets;
  for (CONTROL_INFO *c : Controls(GetPageInfo(0)))
    if (c->HiiHandle == handle) targets.push_back(c->TargetPageIndex);
  EXPECT_EQ(targets, std::vector<UINT32>({rebuilt}));
}

TEST_F(BoardCallbacksTest, ProtocolChosenBeforeStaysWhenNetworkBootStaysOn) {
  StartPlatformDriver();
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  StoreSetting(net::kBootProtocolName, net::kBootBoth);
  CONTROL_INFO *boot = NetworkControl(net::kNetworkBootQuestion);
  ASSERT_NE(boot, nullptr);
  // Choosing "Enabled" again is no reason to forget the protocol.
  ASSERT_EQ(Change(boot, 1), EFI_SUCCESS);
  EXPECT_EQ(StoredSetting(net::kBootProtocolName), net::kBootBoth);
}

TEST_F(BoardCallbacksTest, DriverPublishesTheFormThatNvramsNetworkBootCallsFor) {
  struct Case {
    int stored;  // -1: never set
    bool protocol_shown;
  } cases[] = {{-1, true}, {1, true}, {0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    std::u16string name = net::kNetworkBootName;
    if (c.stored < 0) {
      machine->variables.Set((const CHAR16 *)name.c_str(), &x120m::kNetworkSettingsGuid, 0, 0, nullptr);
    } else {
      StoreSetting(net::kNetworkBootName, uint8_t(c.stored));
    }
    StartPlatformDriver();
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    EXPECT_NE(NetworkControl(net::kNetworkBootQuestion), nullptr);
    EXPECT_EQ(NetworkControl(net::kBootProtocolQuestion) != nullptr, c.protocol_shown);
    FreeFormEngineState();
    x120m::BoardFormsDriver(x120m::kPlatformFormsDriver)->Uninstall();
    network->Uninstall();
  }
}

}  // namespace
}  // namespace forms_test
