// A board whose NVRAM holds no boot option at all: once the storage is connected, the
// platform boot manager registers the loaders the disks hold, and the handshake boots the
// first of them instead of showing a bare logo for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "sim/boot.h"
#include "sim/script.h"

namespace {

const EFI_GUID kGlobal = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

bool IsBootVariable(const host::SeedVariable &v) {
  return memcmp(&v.guid, &kGlobal, sizeof(kGlobal)) == 0 &&
         (v.name == u"BootOrder" || (v.name.size() == 8 && v.name.compare(0, 4, u"Boot") == 0));
}

TEST(EmptyStoreBoot, TheFirstLoaderOnTheDisksBootsWhenNvramHoldsNoBootOption) {
  host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
  host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
  sim::BootRequest request;
  std::string error;
  ASSERT_TRUE(host::LoadBoardDescription(std::string(FW_BUILD_DIR) + "/boards/x120m", &request.options.board, &error))
      << error;
  auto &seed = request.options.board.seed_variables;
  seed.erase(std::remove_if(seed.begin(), seed.end(), IsBootVariable), seed.end());
  seed.push_back({u"Timeout", kGlobal, 7, {1, 0}});  // one second of press-key wait
  sim::Script script;
  ASSERT_TRUE(sim::ParseScript("wait 3000\n", "t.script", &script, &error)) << error;
  request.script = &script;
  // The simulator's own boot: the storage is connected, then the defaults registered, then
  // the handshake runs. Without the defaults the three seconds would pass on the logo.
  sim::BootResult r = sim::RunBootInChild(request);
  ASSERT_FALSE(r.crashed) << r.end.detail;
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_TRUE(r.script_unfinished.empty()) << r.script_unfinished;
  // The first disk's system partition holds the board's own loader.
  EXPECT_NE(r.end.detail.find("NVMe("), std::string::npos) << r.end.detail;
  EXPECT_NE(r.end.detail.find("\\EFI\\zep\\osloader.efi"), std::string::npos) << r.end.detail;
}

}  // namespace
