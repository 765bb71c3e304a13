// A machine per test and the volume fixtures the tests read back, built with the
// firmware-volume tools.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "tools/fv/pe_writer.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"
#include "uefi/protocol/firmware_volume2.h"

namespace fvtest {

using fwtools::Bytes;

inline const EFI_GUID kVolumeName = {
    0x3E1F4A56, 0x0D2C, 0x4B8E, {0x9A, 0x11, 0x5C, 0x27, 0x60, 0x3D, 0x8E, 0x01}};
inline const EFI_GUID kDriverFile = {
    0x7A2D6C10, 0x55E3, 0x4F0B, {0x8C, 0x44, 0x21, 0x9E, 0x0B, 0x6A, 0x31, 0x02}};
inline const EFI_GUID kFontFile = {
    0x7A2D6C10, 0x55E3, 0x4F0B, {0x8C, 0x44, 0x21, 0x9E, 0x0B, 0x6A, 0x31, 0x03}};
inline const EFI_GUID kRawFile = {
    0x7A2D6C10, 0x55E3, 0x4F0B, {0x8C, 0x44, 0x21, 0x9E, 0x0B, 0x6A, 0x31, 0x04}};
inline const EFI_GUID kAppFile = {
    0x7A2D6C10, 0x55E3, 0x4F0B, {0x8C, 0x44, 0x21, 0x9E, 0x0B, 0x6A, 0x31, 0x05}};
inline const EFI_GUID kEngineData = {
    0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};
inline const EFI_GUID kOtherData = {
    0x0C4E1F9B, 0x71A2, 0x4D36, {0xB5, 0x0E, 0x6F, 0x83, 0x12, 0x9D, 0x4A, 0x20}};

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)(seed + i * 7 + (i >> 8));
  return b;
}

// The shape of the driver's own file: its executable, a freeform section of another
// kind, the engine data and a font in an LZMA encapsulation, a raw image in an
// uncompressed compression section, and the user-interface name.
inline Bytes DriverSections() {
  using namespace fwtools;
  return SectionStream({
      Pe32Section(BuildPe32Image({"FvTestDriver", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER})),
      FreeformSection(kOtherData, Pattern(40, 1)),
      LzmaSection(SectionStream(
          {FreeformSection(kEngineData, Pattern(3000, 2)), RawSection(Pattern(9000, 3))})),
      CompressionSection(SectionStream({RawSection(Pattern(77, 4))})),
      UserInterfaceSection(u"FvTestDriver"),
  });
}

inline fwtools::VolumeSpec StandardVolume() {
  fwtools::VolumeSpec v;
  v.name = kVolumeName;
  v.block_size = 0x1000;
  v.files.push_back({kDriverFile, EFI_FV_FILETYPE_DRIVER, DriverSections()});
  fwtools::FileSpec font{kFontFile, EFI_FV_FILETYPE_FREEFORM,
                         fwtools::SectionStream({fwtools::RawSection(Pattern(5000, 5))})};
  font.checksum = true;
  font.data_alignment = 4096;
  v.files.push_back(font);
  v.files.push_back({kRawFile, EFI_FV_FILETYPE_RAW, Pattern(123, 6)});
  v.files.push_back({kAppFile, EFI_FV_FILETYPE_APPLICATION,
                     fwtools::SectionStream({fwtools::Pe32Section(fwtools::BuildPe32Image(
                         {"FvTestApp", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION}))})});
  return v;
}

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine = std::make_unique<host::Machine>(host::MachineOptions{});
    bs = machine->boot_services();
  }
  void TearDown() override { machine.reset(); }

  // Publishes the volume and finds its FV2 interface; fails the test when refused.
  EFI_FIRMWARE_VOLUME2_PROTOCOL *Publish(const Bytes &bytes) {
    std::string error;
    handle = machine->volumes.AddVolume(bytes, &error);
    EXPECT_NE(handle, nullptr) << error;
    if (!handle) return nullptr;
    void *fv = nullptr;
    EXPECT_EQ(bs->HandleProtocol(handle, &gEfiFirmwareVolume2ProtocolGuid, &fv), EFI_SUCCESS);
    return static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(fv);
  }

  std::unique_ptr<host::Machine> machine;
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_HANDLE handle = nullptr;
};

}  // namespace fvtest
