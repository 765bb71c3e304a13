// A small stand-in for the firmware the shared helpers talk to: boot services with a pool
// ledger (new memory is filled with 0xA5 so a missing clear shows) and LocateProtocol, and
// a status-code protocol that records every report with a copy of its data.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "common/globals.h"
#include "uefi/protocol/status_code.h"

namespace fake {

// Stands in for boot services and the status-code protocol, recording what the code under test
// asks of them. The service tables hold plain function pointers without a context argument, so
// static thunks find their object through current_, which the constructor sets to the newest
// Firmware. Tests steer the outcome through the public flags and read the public ledgers
// afterwards. When a second Firmware is built, calls through the first one's tables reach the
// second as well.
struct Allocation {
  EFI_MEMORY_TYPE type;
  UINTN size;
};

struct Report {
  EFI_STATUS_CODE_TYPE type;
  EFI_STATUS_CODE_VALUE value;
  UINT32 instance;
  // Tells a report sent with null data from one whose data is there.
  bool has_data;
  std::vector<uint8_t> data;  // header and the Size bytes after it
};

class Firmware {
 public:
  Firmware() {
    current_ = this;
    // The tables start zeroed, so services not filled in here are null pointers; code under test
    // that begins to call another one needs a thunk for it first.
    boot_services_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
    boot_services_.AllocatePool = &AllocatePoolThunk;
    boot_services_.FreePool = &FreePoolThunk;
    boot_services_.LocateProtocol = &LocateProtocolThunk;
    runtime_services_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
    system_table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
    system_table_.BootServices = &boot_services_;
    system_table_.RuntimeServices = &runtime_services_;
    status_code_.ReportStatusCode = &ReportThunk;
  }
  ~Firmware() {
    // Pool memory the code under test never gave back is released here, so a test that wants to
    // find leaks must look at live before this point.
    for (auto &entry : live) std::free(entry.first);
    // An older object going away must not unhook a newer one that has taken over.
    if (current_ == this) current_ = nullptr;
  }
  // The system table points at this object's own members, so a copy would refer to the tables of
  // the original.
  Firmware(const Firmware &) = delete;
  Firmware &operator=(const Firmware &) = delete;

  EFI_SYSTEM_TABLE *system_table() { return &system_table_; }
  EFI_BOOT_SERVICES *boot_services() { return &boot_services_; }

  bool status_code_installed = true;
  // Fails one AllocatePool call, then clears itself.
  bool fail_next_allocation = false;
  EFI_STATUS report_status = EFI_SUCCESS;
  int locate_calls = 0;
  std::vector<Allocation> allocations;  // every successful AllocatePool, in order
  std::map<void *, Allocation> live;
  // Addresses for comparison only. The memory is gone, and malloc may hand out the same address
  // again, so one value can appear twice.
  std::vector<void *> freed;
  std::vector<Report> reports;

 private:
  static EFI_STATUS EFIAPI AllocatePoolThunk(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
    Firmware *self = current_;
    if (self->fail_next_allocation) {
      self->fail_next_allocation = false;
      return EFI_OUT_OF_RESOURCES;
    }
    void *memory = std::malloc(size);
    std::memset(memory, 0xA5, size);
    self->allocations.push_back({type, size});
    self->live[memory] = {type, size};
    *buffer = memory;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI FreePoolThunk(VOID *buffer) {
    Firmware *self = current_;
    auto it = self->live.find(buffer);
    // A second free of the same block, or a pointer not from this pool, is refused and leaves the
    // ledgers unchanged.
    if (it == self->live.end()) return EFI_INVALID_PARAMETER;
    std::free(buffer);
    self->live.erase(it);
    self->freed.push_back(buffer);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI LocateProtocolThunk(EFI_GUID *protocol, VOID *registration,
                                               VOID **interface) {
    Firmware *self = current_;
    // Counts failed look-ups and those for other protocols too.
    self->locate_calls++;
    if (self->status_code_installed && EfiGuidEqual(protocol, &gEfiStatusCodeRuntimeProtocolGuid)) {
      *interface = &self->status_code_;
      return EFI_SUCCESS;
    }
    *interface = nullptr;
    return EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI ReportThunk(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value,
                                       UINT32 instance, EFI_GUID *caller,
                                       EFI_STATUS_CODE_DATA *data) {
    Firmware *self = current_;
    Report report{type, value, instance, data != nullptr, {}};
    if (data != nullptr) {
      const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data);
      // Copied because the caller's record may live on its stack. The length comes from the
      // header: 20 header bytes with a Size of 37 give 57.
      report.data.assign(bytes, bytes + data->HeaderSize + data->Size);
    }
    self->reports.push_back(std::move(report));
    // The report is kept even when the test asks for an error status.
    return self->report_status;
  }

  static inline Firmware *current_ = nullptr;
  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  EFI_STATUS_CODE_PROTOCOL status_code_{};
};

}  // namespace fake
