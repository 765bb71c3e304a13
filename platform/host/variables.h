// The variable store of the simulated machine (UEFI 2.x section 8.2): names, vendor GUIDs,
// attributes and data, with the UEFI rules for size probes, deletion, attribute
// mismatches and enumeration order (the order of first creation, kept across saves).
// Non-volatile variables are kept in an NVRAM file so that settings survive a reset;
// volatile ones (no EFI_VARIABLE_NON_VOLATILE) vanish with the boot.
//
// Rules of this store, where UEFI leaves a choice:
// - Attributes: NON_VOLATILE, BOOTSERVICE_ACCESS, RUNTIME_ACCESS and APPEND_WRITE are
//   supported. RUNTIME_ACCESS needs BOOTSERVICE_ACCESS. The authenticated-write bits and
//   HARDWARE_ERROR_RECORD answer EFI_UNSUPPORTED (this machine has neither); bits UEFI
//   does not define answer EFI_INVALID_PARAMETER, as does a write with attributes but no
//   access bit (NON_VOLATILE alone).
// - Deletion: data size 0 (without APPEND_WRITE) or attributes 0 deletes, whatever the
//   stored attributes; deleting a missing variable is EFI_NOT_FOUND. APPEND_WRITE with
//   size 0 changes nothing (EFI_SUCCESS when the variable exists, else EFI_NOT_FOUND).
// - Limits: name (terminator included) plus data may take kMaxVariableSize bytes; a larger
//   write is EFI_INVALID_PARAMETER (UEFI: "DataSize exceeds the maximum allowed"). Each
//   class (non-volatile, volatile) has kStorageSize bytes, every variable taking
//   kRecordOverhead + name + data; a write that does not fit is EFI_OUT_OF_RESOURCES.
// - GetVariable with a null buffer and a non-zero size is EFI_INVALID_PARAMETER even when
//   the size is too small (a probe passes size 0). The attributes are returned with
//   EFI_BUFFER_TOO_SMALL as well as with EFI_SUCCESS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace host {

class Log;

// The NVRAM file: a header, the non-volatile variables in enumeration order, and the
// CRC-32 of every byte before it. All numbers are little-endian.
namespace nvram {

inline constexpr uint8_t kMagic[8] = {'S', 'I', 'M', 'N', 'V', 'R', 'A', 'M'};
inline constexpr uint32_t kVersion = 1;

struct FileHeader {
  uint8_t magic[8];
  uint32_t version;
  uint32_t record_count;
  uint32_t file_size;  // whole file, CRC trailer included
  uint32_t reserved;   // 0
};
static_assert(sizeof(FileHeader) == 24);
static_assert(offsetof(FileHeader, record_count) == 12);
static_assert(offsetof(FileHeader, file_size) == 16);

// One variable: this header, the UCS-2 name (terminated) and the data.
struct RecordHeader {
  uint32_t record_size;  // sizeof(RecordHeader) + name_size + data_size
  uint32_t attributes;
  EFI_GUID guid;
  uint32_t name_size;  // bytes, terminator included
  uint32_t data_size;
};
static_assert(sizeof(RecordHeader) == 32);
static_assert(offsetof(RecordHeader, guid) == 8);
static_assert(offsetof(RecordHeader, name_size) == 24);
static_assert(offsetof(RecordHeader, data_size) == 28);

inline constexpr size_t kTrailerSize = 4;  // u32 CRC-32

}  // namespace nvram

class Variables {
 public:
  struct Variable {
    std::u16string name;
    EFI_GUID guid;
    UINT32 attributes;
    std::vector<uint8_t> data;
  };

  // Storage limits, as QueryVariableInfo reports them.
  static constexpr uint64_t kStorageSize = 256 * 1024;
  static constexpr uint64_t kMaxVariableSize = 64 * 1024;
  // Storage a variable takes beyond its name and data.
  static constexpr uint64_t kRecordOverhead = sizeof(nvram::RecordHeader);

  explicit Variables(Log &log);

  // Runtime services.
  EFI_STATUS Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                 void *data);
  EFI_STATUS GetNextName(UINTN *name_size, CHAR16 *name, EFI_GUID *guid);
  EFI_STATUS Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                 const void *data);
  EFI_STATUS QueryInfo(UINT32 attributes, UINT64 *max_storage, UINT64 *remaining,
                       UINT64 *max_variable);

  // NVRAM file. Load replaces the whole store and remembers the path for Persist. Load of
  // a missing file gives an empty store and true. A corrupt file is reported in *error,
  // moved aside to the first free name of "<path>.bad", "<path>.bad.1", "<path>.bad.2",
  // ... (an earlier bad file is never replaced; the report names it) and leaves an
  // empty store (false); when it cannot be moved aside the path is forgotten, so no save
  // overwrites it. An unreadable file gives an empty store (false, not renamed). A path
  // that is no regular file (a FIFO, a device, a directory) is not opened at all: false,
  // and the path is forgotten. Save writes the non-volatile variables atomically (a
  // temporary file renamed over the old one).
  struct LoadReport {
    enum Kind { Loaded, Missing, Corrupt, Unreadable, NotAFile } kind = Missing;
    std::string reason;   // Corrupt, Unreadable, NotAFile: what is wrong, without the path
    std::string kept_as;  // Corrupt: where the file went (empty: it could not be moved)
  };
  bool Load(const std::string &path, std::string *error, LoadReport *report = nullptr);
  bool Save(const std::string &path, std::string *error) const;
  // Saves to the file given by Load (or SetPath) when one is set; errors go to the log.
  void Persist();
  void SetPath(const std::string &path) { path_ = path; }
  const std::string &path() const { return path_; }

  // Host conveniences.
  const Variable *Find(const std::u16string &name, const EFI_GUID &guid) const;
  // Seeding from a board or a test: no access rules applied, but only what the store can
  // hold (and so save and load again). Attributes keep NON_VOLATILE, BOOTSERVICE_ACCESS and
  // RUNTIME_ACCESS only. False (nothing stored) for an empty name, a name with a null
  // character, more than kMaxVariableSize bytes, or no room left in the variable's class.
  // An existing variable is replaced in its place. Not saved until the next Persist. A
  // refusal is logged, and *why (when given) says which variable and why.
  bool Put(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes,
           std::vector<uint8_t> data, std::string *why = nullptr);
  const std::vector<Variable> &all() const { return vars_; }
  // A reset: every variable without EFI_VARIABLE_NON_VOLATILE goes.
  void DropVolatile();
  void Clear() { vars_.clear(); }
  // Human-readable listing, one variable per line in enumeration order, in the NVRAM seed
  // format of the board description: GUID NAME 0xATTRIBUTES hex:DATA. Characters of the
  // name outside printable ASCII (and space and backslash) are written as \uXXXX.
  std::string Dump() const;
  uint64_t write_count() const { return writes_; }

  // Bytes a class of variables (non-volatile or volatile) takes of its kStorageSize.
  uint64_t UsedStorage(bool non_volatile) const;

 private:
  Variable *FindMutable(const std::u16string &name, const EFI_GUID &guid);
  EFI_STATUS Delete(const std::u16string &name, const EFI_GUID &guid);
  void Changed(const Variable &var, const char *what);

  std::vector<Variable> vars_;
  std::string path_;
  Log &log_;
  uint64_t writes_ = 0;
};

// Checks a path for the NVRAM file before a machine uses it: its directory exists and
// can be written (a save makes a file beside it), and the file, when it exists, is a
// regular file that can be read and written. False with the reason in *error. Nothing is
// opened or created.
bool CheckNvramPath(const std::string &path, std::string *error);

}  // namespace host
