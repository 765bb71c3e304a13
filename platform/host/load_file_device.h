// A device that serves one boot file through EFI_LOAD_FILE_PROTOCOL (UEFI 2.x section
// 13.1), the way a network boot device hands out what its server offers: LoadFile with
// no buffer (or one too small) reports the size with EFI_BUFFER_TOO_SMALL, then copies
// the file. With boot policy false the file path after the device must name the file
// (a file-path node with its name, any case); with boot policy true any path gets the
// boot file. A path of device nodes only (the device's own path) also gets the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/protocol/load_file.h"
#include "uefi/uefi.h"

namespace host {

class LoadFileDevice {
 public:
  LoadFileDevice(std::u16string file_name, std::vector<uint8_t> bytes)
      : name_(std::move(file_name)), bytes_(std::move(bytes)) {
    instance_.protocol.LoadFile = &LoadFileDevice::LoadFile;
    instance_.owner = this;
  }
  LoadFileDevice(const LoadFileDevice &) = delete;
  LoadFileDevice &operator=(const LoadFileDevice &) = delete;
  EFI_LOAD_FILE_PROTOCOL *protocol() { return &instance_.protocol; }
  size_t calls() const { return calls_; }

 private:
  struct Instance {
    EFI_LOAD_FILE_PROTOCOL protocol;  // first: the entry point finds the owner
    LoadFileDevice *owner;
  };
  static EFI_STATUS EFIAPI LoadFile(EFI_LOAD_FILE_PROTOCOL *This,
                                    EFI_DEVICE_PATH_PROTOCOL *FilePath, BOOLEAN BootPolicy,
                                    UINTN *BufferSize, VOID *Buffer);
  Instance instance_{};
  std::u16string name_;
  std::vector<uint8_t> bytes_;
  size_t calls_ = 0;
};

}  // namespace host
