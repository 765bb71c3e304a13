// The reset at the end of a setup visit, reached the way the handshake reaches it: a call
// of the handshake while it runs enters setup, and when the visit ends with a change that
// needs a reset, the platform resets through the reset-control register when that is set
// up for a full reset, else through the runtime services. The changed setting is given
// here; the boot road's scenario makes it through setup once a user can enter it.
#include <fstream>
#include <iterator>

#include "platform/host/consoles.h"
#include "tests/support/setup_driver.h"
#include "uefi/protocol/post_manager.h"

using namespace setup_test;

namespace {

class SetupEndResetTest : public SetupDriverTest {
 protected:
  void Boot() {
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    ASSERT_TRUE(LoadSystemFont());
    DriverImage image;
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    image.package_list = fwtools::Bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(image.package_list.empty());
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
  }
};

TEST_F(SetupEndResetTest, AChangeThatNeedsAResetResetsWhenSetupEnds) {
  struct Case {
    const char *what;
    UINT8 reset_required;
    uint8_t reset_control;  // the register's value as the board leaves it
    const char *reset;      // how the machine reset; null: setup returned
  } cases[] = {
      {"register set up for a full reset", 1, 0x08, "cold reset through the reset-control register"},
      {"register without a full reset", 1, 0x00, "ResetSystem(cold)"},
      {"no change that needs a reset", 0, 0x08, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Boot();
    if (HasFatalFailure()) return;
    machine->hardware.SetPortValue(0xCF9, c.reset_control);
    ResetRequiredFlag = c.reset_required;
    POST_MANAGER_PROTOCOL *post = nullptr;
    ASSERT_EQ(bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (void **)&post), EFI_SUCCESS);
    gHandshakeDepth = 1;
    bool reset = false;
    host::BootEnd end;
    try {
      post->RunPostToBoot();
    } catch (const host::BootEnded &ended) {
      reset = true;
      end = ended.end;
    }
    EXPECT_EQ(reset, c.reset != nullptr) << end.detail;
    if (reset && c.reset) {
      EXPECT_EQ(end.kind, host::BootEnd::Reset);
      EXPECT_EQ(end.reset_type, EfiResetCold);
      EXPECT_EQ(end.detail, c.reset);
    }
    gHandshakeDepth = 0;
  }
}

}  // namespace
