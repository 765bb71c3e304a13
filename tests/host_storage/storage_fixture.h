// A machine on a small board of its own per test: a temporary board directory with the
// test's board.ini and content files, the storage installed (and connected) from it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"
#include "platform/host/storage.h"
#include "tools/fv/pe_writer.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/simple_file_system.h"

namespace storagetest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An OS-loader application: a valid PE32+ image of a module this process does not hold.
inline Bytes Loader(const std::string &module) {
  return fwtools::BuildPe32Image({module, EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION});
}

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)(seed + i * 11 + (i >> 10));
  return b;
}

// A SATA disk with a GPT: partition 1 an ESP made from disks/esp, partition 2 empty.
inline std::string SataBoard(const std::string &extra = "") {
  return R"(
[storage]
disks = sata0

[disk:sata0]
bus = sata
pci = 0x11.0x0
port = 1
blocks = 2097152
model = Test SSD
serial = T0001

[disk:sata0:1]
type = esp
blocks = 204800
guid = 11111111-2222-3333-4444-555555555501
content = dir:disks/esp
label = TEST ESP
fat = 32

[disk:sata0:2]
blocks = rest
guid = 11111111-2222-3333-4444-555555555502
)" + extra;
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fw-storage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    machine.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void WriteFile(const std::string &relative, const Bytes &bytes) {
    fs::path p = fs::path(dir) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  }
  Bytes ReadFile(const std::string &relative) {
    std::ifstream in(fs::path(dir) / relative, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string &relative) { return fs::exists(fs::path(dir) / relative); }

  // Starts a machine on `ini`; false (with the message in `error`) when the storage is
  // refused.
  bool Start(const std::string &ini, bool connect = true) {
    host::MachineOptions options;
    std::string why;
    if (!host::ParseBoardDescription(ini, dir, &options.board, &why)) {
      error = why;
      return false;
    }
    machine = std::make_unique<host::Machine>(options);
    storage = connect
                  ? (host::ConnectStorage(*machine, &error) ? host::FindStorage(*machine) : nullptr)
                  : host::InstallStorage(*machine, &error);
    return storage != nullptr;
  }

  template <typename T>
  T *Protocol(EFI_HANDLE handle, const EFI_GUID &guid) {
    return static_cast<T *>(machine->protocols.Find(handle, guid));
  }
  std::string PathText(EFI_HANDLE handle) {
    return host::DevicePathText(machine->protocols.Find(handle, gEfiDevicePathProtocolGuid));
  }
  EFI_FILE_PROTOCOL *Root(EFI_HANDLE volume) {
    auto *sfs = Protocol<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(volume, gEfiSimpleFileSystemProtocolGuid);
    EFI_FILE_PROTOCOL *root = nullptr;
    if (!sfs || sfs->OpenVolume(sfs, &root) != EFI_SUCCESS) return nullptr;
    return root;
  }

  std::string dir;
  std::string error;
  std::unique_ptr<host::Machine> machine;
  host::Storage *storage = nullptr;
};

}  // namespace storagetest
