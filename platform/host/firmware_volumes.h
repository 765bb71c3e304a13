// Firmware volumes of the simulated machine: real FV/FFS bytes held in memory, each on a
// handle with EFI_FIRMWARE_VOLUME2_PROTOCOL, EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL and a
// firmware-volume device path, as the DXE core publishes them (UEFI PI volume 3).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/firmware_volume_parser.h"
#include "uefi/protocol/firmware_volume2.h"

namespace host {

class Machine;

class FirmwareVolumes {
 public:
  explicit FirmwareVolumes(Machine &machine);
  ~FirmwareVolumes();

  // Validates the volume (header, checksum, every file header and size) and publishes
  // it. A malformed volume is refused with a clear message in *error and a null handle.
  EFI_HANDLE AddVolume(std::vector<uint8_t> bytes, std::string *error);
  size_t count() const;
  // The bytes of volume i as they were given (host view, for tests).
  const std::vector<uint8_t> &bytes(size_t i) const;
  EFI_HANDLE handle(size_t i) const;
  // Where volume i is mapped (what FVB2 GetPhysicalAddress reports): a copy of its bytes
  // on the alignment its header asks for.
  const uint8_t *mapped(size_t i) const;
  // The validated layout of volume i.
  const ParsedVolume &parsed(size_t i) const;

  struct Volume;
  // The volume whose protocol instance `fv2` or `fvb2` is, or null (the protocol
  // functions check their This against these).
  Volume *FromFv2(const void *fv2) const;
  Volume *FromFvb2(const void *fvb2) const;

 private:
  Machine &machine_;
  std::vector<std::unique_ptr<Volume>> volumes_;
};

}  // namespace host
