// The post manager on a machine with a display and consoles (the logo fixture), with the
// override stand-in ready to install. The override the engine found is forgotten before
// and after each test, since every test has a machine of its own.
#pragma once

#include <memory>

#include "engine/post_manager.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "platform/host/test_drivers/setup_ui_override_driver.h"
#include "tests/engine_logo/logo_fixture.h"

namespace post_manager_test {

class PostManagerTest : public logo_test::LogoTest {
 protected:
  void SetUp() override {
    ForgetSetupUiOverride();
    LogoTest::SetUp();
  }
  void TearDown() override {
    override_driver.reset();
    ForgetSetupUiOverride();
    LogoTest::TearDown();
  }
  host::test_drivers::SetupUiOverrideDriver &InstallOverride() {
    override_driver = std::make_unique<host::test_drivers::SetupUiOverrideDriver>(*machine);
    EXPECT_EQ(override_driver->Install(), EFI_SUCCESS);
    return *override_driver;
  }
  uint64_t TextGeneration() { return consoles->text().generation(); }
  uint64_t FrameGeneration() { return frame().generation; }

  std::unique_ptr<host::test_drivers::SetupUiOverrideDriver> override_driver;
};

inline uint64_t Raw(const void *p) { return (uint64_t)(uintptr_t)p; }

}  // namespace post_manager_test
