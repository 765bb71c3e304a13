// The ACPI tables of the simulated machine: EFI_ACPI_TABLE_PROTOCOL (UEFI 2.x section
// 20.2) on a handle of its own, keeping a copy of every installed table under its key in
// installation order, as the platform's ACPI support would link them into the XSDT for
// the operating system. Tests read the tables back from here.
//
// InstallAcpiTable refuses a null buffer or key and a buffer whose size is below the
// 36-byte description header or differs from the table's Length field
// (EFI_INVALID_PARAMETER). The copy is kept byte for byte: the checksum is not rewritten,
// so a table that does not sum to 0 stays wrong (and is logged), as an operating system
// would see it. Several tables with one signature are accepted. Keys start at 1 and are
// never reused. UninstallAcpiTable answers EFI_NOT_FOUND for a key it does not hold.
//
// One set exists per machine: the machine creates it with its other platform protocols
// (InstallAcpiTables) and removes it when it goes (RemoveAcpiTables).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/protocol/acpi_table.h"
#include "uefi/uefi.h"

namespace host {

class Machine;

class AcpiTables {
 public:
  struct Table {
    UINTN key = 0;
    std::vector<uint8_t> bytes;
    bool checksum_ok = false;  // the bytes sum to 0 modulo 256
    uint32_t signature() const;
  };

  explicit AcpiTables(Machine &machine);
  ~AcpiTables();
  AcpiTables(const AcpiTables &) = delete;
  AcpiTables &operator=(const AcpiTables &) = delete;

  EFI_ACPI_TABLE_PROTOCOL *protocol() { return &instance_.protocol; }
  EFI_HANDLE handle() const { return handle_; }

  // Installs the protocol on a new handle (once); Uninstall takes it off again.
  EFI_STATUS Install();
  void Uninstall();

  const std::vector<Table> &tables() const { return tables_; }
  // The installed tables with a signature ("BGRT"), in installation order.
  std::vector<const Table *> WithSignature(const char *signature) const;
  const Table *Find(UINTN key) const;

  // The next InstallAcpiTable or UninstallAcpiTable call answers `status` without doing
  // anything (a platform that runs out of room or refuses a table).
  void FailNextInstall(EFI_STATUS status) { fail_install_ = status; }
  void FailNextUninstall(EFI_STATUS status) { fail_uninstall_ = status; }
  uint64_t install_calls() const { return install_calls_; }
  uint64_t uninstall_calls() const { return uninstall_calls_; }

  EFI_STATUS InstallTable(const void *buffer, UINTN size, UINTN *key);
  EFI_STATUS UninstallTable(UINTN key);

 private:
  struct Instance {
    EFI_ACPI_TABLE_PROTOCOL protocol;  // first: the entry points find the owner from This
    AcpiTables *owner;
  };
  static AcpiTables *From(EFI_ACPI_TABLE_PROTOCOL *This);
  static EFI_STATUS EFIAPI InstallThunk(EFI_ACPI_TABLE_PROTOCOL *This, VOID *AcpiTableBuffer,
                                        UINTN AcpiTableBufferSize, UINTN *TableKey);
  static EFI_STATUS EFIAPI UninstallThunk(EFI_ACPI_TABLE_PROTOCOL *This, UINTN TableKey);

  Machine &machine_;
  Instance instance_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<Table> tables_;
  UINTN next_key_ = 1;
  EFI_STATUS fail_install_ = EFI_SUCCESS;
  EFI_STATUS fail_uninstall_ = EFI_SUCCESS;
  uint64_t install_calls_ = 0;
  uint64_t uninstall_calls_ = 0;
};

// Creates the machine's ACPI tables and installs the protocol; a second call returns the
// set the machine already has. Null when the install is refused.
AcpiTables *InstallAcpiTables(Machine &machine);
// The machine's set, or null before InstallAcpiTables.
AcpiTables *FindAcpiTables(Machine &machine);
// Uninstalls the protocol and forgets the set (while the machine still exists).
void RemoveAcpiTables(Machine &machine);

}  // namespace host
