// A simulated machine with the driver's library globals pointing at it, for tests of
// product code: gImageHandle, gST, gBS and gRT are set as the image entry would set them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/globals.h"
#include "engine/engine_globals.h"
#include "platform/host/machine.h"

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MachineOptions options;
    machine = std::make_unique<host::Machine>(options);
    bs = machine->boot_services();
    rt = machine->runtime_services();
    st = machine->system_table();
    image = machine->firmware_image_handle();
    ASSERT_EQ(RunLibraryConstructors(image, st), EFI_SUCCESS);
    gEngineImageHandle = image;
    gEngineSystemTable = st;
    gEngineBootServices = bs;
    gEngineRuntimeServices = rt;
  }
  void TearDown() override {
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
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_RUNTIME_SERVICES *rt = nullptr;
  EFI_SYSTEM_TABLE *st = nullptr;
  EFI_HANDLE image = nullptr;
};
