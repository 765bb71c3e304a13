// The boot-device popup that setup shows first when the boot-menu key was pressed: what
// each way out of it makes of the engine's choice, and that ESC asks for the normal boot.
#include "engine/boot_menu.h"
#include "engine/hooks.h"
#include "engine/post_to_boot.h"
#include "frontend/setup_session.h"
#include "tests/frontend_boxes/boxes_fixture.h"

namespace boxes_test {
namespace {

// Runs the boot-device popup once for each way out of it and checks the status, the enter-setup
// flags and the page left on screen. SetUp swaps the hook table for a copy whose normal-boot entry
// leads to a counter. A step scripted for the second pass of the modal loop then ends the popup,
// and the counter tells whether a normal boot was asked for.
int gNormalBootRaised = 0;
VOID CountNormalBoot(VOID) { gNormalBootRaised++; }
constexpr HOOK_MEMBER kCountNormalBoot[] = {HookMember(&CountNormalBoot)};

class BootPopupTest : public BoxesTest {
 protected:
  void SetUp() override {
    BoxesTest::SetUp();
    gNormalBootRaised = 0;
    // Only the normal-boot entry of this copy is changed. gHookTable points into the vector, so
    // the vector must not grow or shrink while it is installed.
    hooks_.assign(gEngineHookTable, gEngineHookTable + gEngineHookTableCount);
    for (HOOK_ENTRY &h : hooks_)
      if (h.Id == HOOK_NORMAL_BOOT) h.Members = kCountNormalBoot, h.MemberCount = 1;
    gHookTable = hooks_.data();
    gHookTableCount = hooks_.size();
    // No boot menu entries: the popup lists "Enter Setup" alone.
    gBootMenuEntries = nullptr;
    gBootMenuCount = 0;
    gBootMenuSelection = 7;
    gBootMenuEnterSetup = 0;
    gEnterSetup = 0;
  }
  void TearDown() override {
    // The engine's table goes back here because hooks_ dies with the fixture, which would leave
    // gHookTable dangling.
    gHookTable = gEngineHookTable;
    gHookTableCount = gEngineHookTableCount;
    gBootMenuSelection = 0;
    gBootMenuEnterSetup = 0;
    gEnterSetup = 0;
    BoxesTest::TearDown();
  }
  static COptionList *List() {
    return (COptionList *)NodeWidgetBase(FindNodeById(gMessageBoxNode, MESSAGE_BOX_NODE_KEY_LIST));
  }
  std::vector<HOOK_ENTRY> hooks_;
};

TEST_F(BootPopupTest, EachWayOutOfThePopupBecomesItsChoice) {
  struct Case {
    const char *way;
    EFI_STATUS status;
    int normal_boot;
    UINT8 enter_setup;
  } cases[] = {
      {"ESC", EFI_ABORTED, 1, 0},
      {"Cancel", EFI_UNSUPPORTED, 0, 0},
      {"Enter Setup", EFI_SUCCESS, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.way);
    gNormalBootRaised = 0;
    gEnterSetup = 0;
    gBootMenuEnterSetup = 0;
    // 7 differs from the expected 0, so the check below shows that the call itself reset the
    // selection.
    gBootMenuSelection = 7;
    std::string way = c.way;
    script.At(2, [&] {
      if (way == "ESC") TypeKey(SCAN_ESC);
      else if (way == "Cancel") Press(FindNodeById(gMessageBoxNode, MESSAGE_BOX_NODE_KEY_CANCEL));
      else List()->HandleChoice(0);
    });
    EXPECT_EQ(ChooseBootDeviceInGui(), c.status);
    EXPECT_FALSE(script.timed_out);
    EXPECT_EQ(gNormalBootRaised, c.normal_boot);
    EXPECT_EQ(gEnterSetup, c.enter_setup);
    EXPECT_EQ(gBootMenuEnterSetup, c.enter_setup);
    EXPECT_EQ(gBootMenuSelection, 0);
    EXPECT_EQ(gShownPageNode, base);
  }
}

}  // namespace
}  // namespace boxes_test
