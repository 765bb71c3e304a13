// The ACPI table protocol of the simulated machine.
#include "platform/host/acpi_tables.h"

#include <cstring>
#include <map>
#include <memory>

#include "platform/host/machine.h"

namespace host {

namespace {

// The sets of the living machines.
std::map<Machine *, std::unique_ptr<AcpiTables>> &Registry() {
  // Built on the first call and shared by the three free functions at the end. The map owns each
  // set through a unique_ptr, so a set keeps its address while the map changes; the protocol
  // pointer handed out and the owner pointer both rely on that.
  static std::map<Machine *, std::unique_ptr<AcpiTables>> registry;
  return registry;
}

// Reads the signature from its lowest byte up, so 0x54524742 gives "BGRT". Bytes outside 0x20 to
// 0x7E become '?', which keeps the log line printable.
std::string SignatureText(uint32_t signature) {
  std::string text;
  for (int i = 0; i < 4; i++) {
    char c = char((signature >> (8 * i)) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

}  // namespace

uint32_t AcpiTables::Table::signature() const {
  uint32_t s = 0;
  // A table of fewer than four bytes has signature 0.
  if (bytes.size() >= 4) memcpy(&s, bytes.data(), 4);
  return s;
}

AcpiTables::AcpiTables(Machine &machine) : machine_(machine) {
  // The firmware entry points are static and receive only the protocol pointer, so the owner
  // stored beside it is their way back to this object.
  instance_.owner = this;
  instance_.protocol.InstallAcpiTable = &AcpiTables::InstallThunk;
  instance_.protocol.UninstallAcpiTable = &AcpiTables::UninstallThunk;
}

AcpiTables::~AcpiTables() = default;

EFI_STATUS AcpiTables::Install() {
  // A non-null handle_ marks the protocol as installed, so a repeated call changes nothing.
  if (handle_) return EFI_SUCCESS;
  return machine_.protocols.Install(&handle_, &gEfiAcpiTableProtocolGuid, &instance_.protocol);
}

void AcpiTables::Uninstall() {
  if (!handle_) return;
  machine_.protocols.Uninstall(handle_, &gEfiAcpiTableProtocolGuid, &instance_.protocol);
  // Clearing the handle lets Install run again. The stored tables and the key counter are kept.
  handle_ = nullptr;
}

std::vector<const AcpiTables::Table *> AcpiTables::WithSignature(const char *signature) const {
  uint32_t wanted = 0;
  // Copies exactly four characters, so the argument must have at least four; a terminator or
  // anything later is ignored. The returned pointers point into tables_ and last only until a
  // table is installed or uninstalled.
  memcpy(&wanted, signature, 4);
  std::vector<const Table *> out;
  for (const Table &t : tables_)
    if (t.signature() == wanted) out.push_back(&t);
  return out;
}

const AcpiTables::Table *AcpiTables::Find(UINTN key) const {
  for (const Table &t : tables_)
    if (t.key == key) return &t;
  return nullptr;
}

EFI_STATUS AcpiTables::InstallTable(const void *buffer, UINTN size, UINTN *key) {
  // Counted before any check, so refused calls count too.
  install_calls_++;
  if (!buffer || !key) return EFI_INVALID_PARAMETER;
  // A failure set by FailNextInstall is used up by one call. A call with a null buffer or key has
  // already returned and leaves it pending.
  if (fail_install_ != EFI_SUCCESS) {
    EFI_STATUS s = fail_install_;
    fail_install_ = EFI_SUCCESS;
    return s;
  }
  // Must come before the copy below, which reads a whole header from the buffer.
  if (size < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) return EFI_INVALID_PARAMETER;
  EFI_ACPI_DESCRIPTION_HEADER header;
  memcpy(&header, buffer, sizeof(header));
  if (header.Length != size) {
    machine_.log.Write("acpi", "table %s refused: its length %u is not the buffer size %llu",
                       SignatureText(header.Signature).c_str(), header.Length, (unsigned long long)size);
    return EFI_INVALID_PARAMETER;
  }
  Table t;
  // The key is taken after every check, so a refused table uses none up.
  t.key = next_key_++;
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  t.bytes.assign(p, p + size);
  uint8_t sum = 0;
  // The cast wraps the sum modulo 256: bytes 0xF0 and 0x10 add to 0x100, which leaves 0 and counts
  // as correct. A wrong sum is only recorded and logged.
  for (uint8_t b : t.bytes) sum = uint8_t(sum + b);
  t.checksum_ok = sum == 0;
  machine_.log.Write("acpi", "table %s installed (%llu bytes, key %llu)%s", SignatureText(header.Signature).c_str(),
                     (unsigned long long)size, (unsigned long long)t.key,
                     t.checksum_ok ? "" : ": its checksum is wrong");
  *key = t.key;
  tables_.push_back(std::move(t));
  return EFI_SUCCESS;
}

EFI_STATUS AcpiTables::UninstallTable(UINTN key) {
  uninstall_calls_++;
  if (fail_uninstall_ != EFI_SUCCESS) {
    EFI_STATUS s = fail_uninstall_;
    fail_uninstall_ = EFI_SUCCESS;
    return s;
  }
  for (auto it = tables_.begin(); it != tables_.end(); ++it) {
    if (it->key != key) continue;
    machine_.log.Write("acpi", "table %s uninstalled (key %llu)", SignatureText(it->signature()).c_str(),
                       (unsigned long long)key);
    // Erasing keeps the order of the remaining tables but invalidates the iterator, so the log
    // line is written first.
    tables_.erase(it);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

AcpiTables *AcpiTables::From(EFI_ACPI_TABLE_PROTOCOL *This) {
  // The cast holds only while protocol is the first member of Instance, and for pointers that came
  // from protocol().
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}

EFI_STATUS EFIAPI AcpiTables::InstallThunk(EFI_ACPI_TABLE_PROTOCOL *This, VOID *AcpiTableBuffer,
                                           UINTN AcpiTableBufferSize, UINTN *TableKey) {
  AcpiTables *self = From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  return self->InstallTable(AcpiTableBuffer, AcpiTableBufferSize, TableKey);
}

EFI_STATUS EFIAPI AcpiTables::UninstallThunk(EFI_ACPI_TABLE_PROTOCOL *This, UINTN TableKey) {
  AcpiTables *self = From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  return self->UninstallTable(TableKey);
}

AcpiTables *InstallAcpiTables(Machine &machine) {
  if (AcpiTables *existing = FindAcpiTables(machine)) return existing;
  auto tables = std::make_unique<AcpiTables>(machine);
  // On refusal the unique_ptr destroys the set before it reaches the registry, so a later call can
  // try again.
  if (EFI_ERROR(tables->Install())) return nullptr;
  AcpiTables *result = tables.get();
  Registry()[&machine] = std::move(tables);
  return result;
}

AcpiTables *FindAcpiTables(Machine &machine) {
  auto it = Registry().find(&machine);
  return it == Registry().end() ? nullptr : it->second.get();
}

void RemoveAcpiTables(Machine &machine) {
  auto it = Registry().find(&machine);
  if (it == Registry().end()) return;
  // The protocol must come off its handle before the erase destroys the instance it points to; the
  // destructor does not do this itself.
  it->second->Uninstall();
  Registry().erase(it);
}

}  // namespace host
