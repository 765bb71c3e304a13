// The placeholder on the board as built: "file://invalid.png" is found through the
// toolkit's file-access layer on the board's volumes (it lies at the root of the boot
// SSD's EFI system partition), and the board's image-package driver is on the machine.
#include <gtest/gtest.h>

#include "common/globals.h"
#include "engine/engine_globals.h"
#include "gfx/stream.h"
#include "platform/host/board.h"
#include "platform/host/image_package.h"
#include "platform/host/machine.h"
#include "platform/host/storage.h"
#include "toolkit/files/file_access.h"
#include "toolkit/image_cache.h"
#include "toolkit/toolkit_services.h"
#include "uefi/protocol/image_package.h"

namespace {

class BoardPlaceholderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MachineOptions options;
    std::string error;
    ASSERT_TRUE(host::LoadBoardDescription(std::string(FW_BUILD_DIR) + "/boards/x120m", &options.board, &error))
        << error;
    machine = std::make_unique<host::Machine>(options);
    ASSERT_TRUE(machine->Build(&error)) << error;
    ASSERT_TRUE(host::ConnectStorage(*machine, &error)) << error;
    image = machine->firmware_image_handle();
    st = machine->system_table();
    ASSERT_EQ(RunLibraryConstructors(image, st), EFI_SUCCESS);
    gEngineImageHandle = image;
    gEngineSystemTable = st;
    gEngineBootServices = st->BootServices;
    gEngineRuntimeServices = st->RuntimeServices;
    SkFileSystem::Install(nullptr);
  }
  void TearDown() override {
    ReleaseImageCache();
    ReleaseToolkitServices();
    SkFileSystem::Install(nullptr);
    RunLibraryDestructors(image, st);
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
    gEngineImageHandle = nullptr;
    gEngineSystemTable = nullptr;
    gEngineBootServices = nullptr;
    gEngineRuntimeServices = nullptr;
    machine.reset();
  }

  std::unique_ptr<host::Machine> machine;
  EFI_HANDLE image = nullptr;
  EFI_SYSTEM_TABLE *st = nullptr;
};

TEST_F(BoardPlaceholderTest, InvalidPngIsFoundOnTheBoardsVolumesAndPackagedImagesLoad) {
  // The cache installs the file-access layer for the kit when nothing else has.
  CImageCache *cache = GetImageCache();
  ASSERT_NE(cache->Placeholder, nullptr) << "file://invalid.png resolves on the board";
  EXPECT_EQ(cache->Placeholder->width(), 32);
  EXPECT_EQ(cache->Placeholder->getColor(4, 0), 0xFFFF00FFu) << "the magenta of the checkerboard";

  // The machine itself put the board's image-package driver in place.
  ASSERT_NE(host::FindImagePackage(*machine), nullptr);
  SkBitmap *hand = cache->LoadPackaged(&host::kToolkitImageSource, 1, 2561);
  ASSERT_NE(hand, cache->Placeholder);
  EXPECT_EQ(hand->width(), 32);
  EXPECT_EQ(cache->LoadByPath("file://no-such-image.png"), cache->Placeholder);
}

}  // namespace
