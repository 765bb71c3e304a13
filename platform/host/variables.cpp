// The variable store: the runtime variable services with the UEFI 2.x rules, and the
// NVRAM file that keeps the non-volatile variables across resets.
#include "platform/host/variables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/host/host_files.h"
#include "platform/host/log.h"

namespace host {

namespace {

// These two bits say when a variable may be reached. Set and QueryInfo insist on the boot-services
// bit, so runtime access alone is refused.
constexpr UINT32 kAccessBits = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// The bits a stored variable can carry. Append is missing because it describes one write, not the
// variable; Set masks it off before comparing or storing attributes.
constexpr UINT32 kStoredBits = EFI_VARIABLE_NON_VOLATILE | kAccessBits;
// Authenticated writes (including the enhanced form, bit 7) and hardware error records:
// defined by UEFI, not provided by this machine.
constexpr UINT32 kEnhancedAuthenticatedAccess = 0x00000080u;
// Set and QueryInfo answer EFI_UNSUPPORTED for these, but EFI_INVALID_PARAMETER for bits outside
// kKnownBits, so a caller can tell a missing feature from a malformed request.
constexpr UINT32 kUnsupportedBits =
    EFI_VARIABLE_HARDWARE_ERROR_RECORD | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | kEnhancedAuthenticatedAccess;
// Append counts as known though it is not stored: it has to pass the check for undefined bits so
// that Set can act on it.
constexpr UINT32 kKnownBits = kStoredBits | kUnsupportedBits | EFI_VARIABLE_APPEND_WRITE;

// Bounds how far ReadName scans a caller's name. A name of exactly this length still passes
// ReadName, but its terminator takes it over kMaxVariableSize, so Set refuses it later.
constexpr size_t kMaxNameChars = Variables::kMaxVariableSize / sizeof(CHAR16);

// CRC-32 of the NVRAM file (IEEE 802.3, reflected, initial and final inversion: the CRC
// of UEFI's CalculateCrc32). Kept here so the store does not need the whole machine.
uint32_t NvramCrc32(const uint8_t *data, size_t size) {
  // The table is built once, on the first call. Entry i is the CRC remainder of the single byte i,
  // which lets the loop below take a byte per step instead of a bit.
  static const auto kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  // The low byte of the running value, mixed with the next data byte, picks the table entry. With
  // no data the loop is skipped and the two inversions cancel, giving 0.
  for (size_t i = 0; i < size; i++) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A byte comparison is exact here because the fields of an EFI_GUID (4 + 2 + 2 + 8 bytes) leave no
// padding.
bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return memcmp(&a, &b, sizeof(a)) == 0;
}

// Reads a caller's terminated name of at most max_chars characters (terminator not
// counted). False when no terminator is found within max_chars + 1 characters.
bool ReadName(const CHAR16 *name, size_t max_chars, std::u16string *out) {
  // The bound is inclusive because the terminator may sit just after the last permitted character:
  // with max_chars 3, "abc" is accepted when name[3] is 0. On failure *out is left as it was.
  for (size_t n = 0; n <= max_chars; n++) {
    if (name[n] == 0) {
      out->assign(name, n);
      return true;
    }
  }
  return false;
}

// Size in bytes with the terminator, as the file and GetNextName count it: "Lang" takes (4 + 1) *
// 2 = 10.
uint64_t NameBytes(const std::u16string &name) {
  return (name.size() + 1) * sizeof(CHAR16);
}

// What a variable is charged against its store: a fixed overhead, the terminated name and the
// data. Set and Put work out the same sum for a variable that does not exist yet, so the three
// must change together.
uint64_t StorageOf(const Variables::Variable &v) {
  return Variables::kRecordOverhead + NameBytes(v.name) + v.data.size();
}

std::string GuidText(const EFI_GUID &g) {
  char buf[40];
  // The text is 36 characters plus the terminator, so it fits the 40-byte buffer.
  snprintf(buf, sizeof(buf), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
           g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
           g.Data4[6], g.Data4[7]);
  return buf;
}

// The name for log lines and the listing: printable ASCII as is, the rest escaped.
std::string NameText(const std::u16string &name) {
  std::string out;
  for (char16_t c : name) {
    if (c > 0x20 && c < 0x7F && c != '\\') {
      out += (char)c;
    } else {
      char buf[8];
      snprintf(buf, sizeof(buf), "\\u%04X", (unsigned)c);
      out += buf;
    }
  }
  return out;
}

// A cursor over the bytes of a file that refuses to read past their end.
class ByteReader {
 public:
  // Borrows the bytes without copying them, so the buffer must outlive the reader.
  ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  size_t remaining() const { return size_ - pos_; }
  size_t position() const { return pos_; }
  bool Read(void *out, size_t n) {
    // Compared with what is left, not as pos_ + n > size_, so a huge n cannot wrap around. A
    // refused read leaves the position and *out unchanged.
    if (n > remaining()) return false;
    if (n > 0) memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  template <typename T>
  bool ReadRecord(T *out) {
    // The record is filled by copying raw bytes, which is defined for trivially copyable types
    // alone.
    static_assert(std::is_trivially_copyable_v<T>);
    return Read(out, sizeof(T));
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

void AppendBytes(std::vector<uint8_t> *out, const void *data, size_t n) {
  // An empty vector's data() may be null; returning here keeps pointer work on it out of the
  // insert.
  if (n == 0) return;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  out->insert(out->end(), p, p + n);
}

// Checks one stored record's header; the message says what is wrong.
bool CheckRecordHeader(const nvram::RecordHeader &h, size_t remaining, std::string *why) {
  char buf[160];
  // Summed in 64 bits so that large sizes from a damaged file cannot wrap to a small, plausible
  // total. The later checks rely on this sum matching record_size.
  uint64_t expected = (uint64_t)sizeof(nvram::RecordHeader) + h.name_size + h.data_size;
  if (h.record_size != expected) {
    snprintf(buf, sizeof(buf), "record size %u does not match its name (%u) and data (%u) sizes",
             h.record_size, h.name_size, h.data_size);
  } else if (expected > remaining + sizeof(nvram::RecordHeader)) {
    // The caller has already read the header, so `remaining` starts after it; the header's size is
    // added back to compare whole records.
    snprintf(buf, sizeof(buf), "record size %u runs past the end of the file", h.record_size);
  } else if (h.name_size < 2 * sizeof(CHAR16) || h.name_size % sizeof(CHAR16) != 0) {
    // The smallest valid name is one character and its terminator, 4 bytes, and an odd size cannot
    // be whole UCS-2 characters.
    snprintf(buf, sizeof(buf), "bad name size %u", h.name_size);
  } else if ((uint64_t)h.name_size + h.data_size > Variables::kMaxVariableSize) {
    snprintf(buf, sizeof(buf), "variable of %u bytes exceeds the %llu-byte limit",
             h.name_size + h.data_size, (unsigned long long)Variables::kMaxVariableSize);
  } else if ((h.attributes & ~kStoredBits) != 0 || !(h.attributes & EFI_VARIABLE_NON_VOLATILE)) {
    // Save writes non-volatile variables alone, with stored bits alone, so other attributes mean
    // the file was not made by it.
    snprintf(buf, sizeof(buf), "bad attributes 0x%X", h.attributes);
  } else {
    return true;
  }
  *why = buf;
  return false;
}

// Parses a whole NVRAM file image. False with the reason when any part is malformed.
bool ParseNvramImage(const std::vector<uint8_t> &bytes, std::vector<Variables::Variable> *out,
                     std::string *why) {
  char buf[160];
  const size_t min_size = sizeof(nvram::FileHeader) + nvram::kTrailerSize;
  // Must come first: the header read and the trailer offset below depend on the file holding at
  // least these two parts.
  if (bytes.size() < min_size) {
    snprintf(buf, sizeof(buf), "truncated: %zu bytes, shorter than the %zu-byte header",
             bytes.size(), min_size);
    *why = buf;
    return false;
  }
  ByteReader file(bytes.data(), bytes.size());
  nvram::FileHeader header;
  file.ReadRecord(&header);
  if (memcmp(header.magic, nvram::kMagic, sizeof(header.magic)) != 0) {
    *why = "not an NVRAM file (bad magic)";
    return false;
  }
  // Checked before the sizes and the CRC, so a file with another version is reported as that and
  // not as damage.
  if (header.version != nvram::kVersion) {
    snprintf(buf, sizeof(buf), "unsupported version %u", header.version);
    *why = buf;
    return false;
  }
  if (header.file_size != bytes.size()) {
    snprintf(buf, sizeof(buf), "%s: the header gives %u bytes, the file has %zu",
             header.file_size > bytes.size() ? "truncated" : "length mismatch", header.file_size,
             bytes.size());
    *why = buf;
    return false;
  }
  // The CRC covers the header and the records, up to but not including the trailer that stores it.
  const size_t body_end = bytes.size() - nvram::kTrailerSize;
  uint32_t stored_crc;
  // Copied out because the records before it may have odd lengths, leaving the trailer unaligned
  // for a direct 32-bit load.
  memcpy(&stored_crc, bytes.data() + body_end, sizeof(stored_crc));
  uint32_t crc = NvramCrc32(bytes.data(), body_end);
  if (crc != stored_crc) {
    snprintf(buf, sizeof(buf), "CRC mismatch (stored 0x%08X, computed 0x%08X)", stored_crc, crc);
    *why = buf;
    return false;
  }

  ByteReader body(bytes.data() + sizeof(header), body_end - sizeof(header));
  uint64_t used = 0;
  for (uint32_t i = 0; i < header.record_count; i++) {
    // Reports the record's index and the file offset where reading stopped; the header's size is
    // added because `body` starts after it. Records parsed earlier stay in *out, so the caller
    // must discard *out on failure.
    auto fail = [&](const std::string &what) {
      snprintf(buf, sizeof(buf), "record %u at offset %zu: ", i, sizeof(header) + body.position());
      *why = buf + what;
      return false;
    };
    nvram::RecordHeader rec;
    if (!body.ReadRecord(&rec)) return fail("truncated record header");
    std::string what;
    // Has to pass before the buffers below are sized: it limits name and data to kMaxVariableSize
    // and to the bytes the file really has.
    if (!CheckRecordHeader(rec, body.remaining(), &what)) return fail(what);
    std::vector<uint8_t> name_bytes(rec.name_size);
    Variables::Variable var;
    var.data.resize(rec.data_size);
    if (!body.Read(name_bytes.data(), name_bytes.size()) ||
        !body.Read(var.data.data(), var.data.size())) {
      return fail("truncated record");
    }
    // Counts the terminator: a name size of 10 gives 5 characters, of which 4 go into var.name and
    // the last, at byte 8, must be zero.
    size_t chars = rec.name_size / sizeof(CHAR16);
    var.name.resize(chars - 1);
    memcpy(var.name.data(), name_bytes.data(), (chars - 1) * sizeof(CHAR16));
    CHAR16 last;
    memcpy(&last, name_bytes.data() + (chars - 1) * sizeof(CHAR16), sizeof(last));
    // An embedded null is refused as well. ReadName stops at the first null, so no caller of Get
    // or Set could ever address such a variable.
    if (last != 0 || var.name.find(u'\0') != std::u16string::npos) {
      return fail("name is not a terminated UCS-2 string");
    }
    var.guid = rec.guid;
    var.attributes = rec.attributes;
    // Name and GUID together are the key. Find returns the first match, so a second copy would be
    // listed by GetNextName yet be out of reach for Get.
    for (const Variables::Variable &seen : *out) {
      if (seen.name == var.name && SameGuid(seen.guid, var.guid)) {
        return fail("duplicate variable " + NameText(var.name));
      }
    }
    // Charged by the same formula as Set uses, so a loaded store starts within the limit that
    // later writes are checked against.
    used += StorageOf(var);
    if (used > Variables::kStorageSize) return fail("the variables exceed the store's size");
    out->push_back(std::move(var));
  }
  if (body.remaining() != 0) {
    snprintf(buf, sizeof(buf), "%zu bytes after the last of %u records", body.remaining(),
             header.record_count);
    *why = buf;
    return false;
  }
  return true;
}

// Writes all of `bytes` to the file descriptor.
bool WriteAll(int fd, const std::vector<uint8_t> &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is simply repeated.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += (size_t)n;
  }
  return true;
}

// Moves a corrupt file aside to the first free name of PATH.bad, PATH.bad.1, PATH.bad.2,
// ... without replacing an earlier one. The name it got, or empty with *why.
std::string KeepAside(const std::string &path, std::string *why) {
  constexpr int kMaxKept = 1000;
  for (int n = 0; n < kMaxKept; n++) {
    std::string bad = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
    // RENAME_NOREPLACE makes the test for a free name and the rename one step, so a file that
    // appears in between is not overwritten.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, bad.c_str(), RENAME_NOREPLACE) == 0) return bad;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without no-replace renames: a hard link fails as well when the
      // name is taken.
      if (link(path.c_str(), bad.c_str()) == 0) {
        // After link the file has both names, and removing the old one completes the move. If that
        // fails, the new name is taken back so the file stays where it was.
        if (unlink(path.c_str()) == 0) return bad;
        // Kept because the unlink below may change errno, and the message needs the reason of the
        // first failure.
        int e = errno;
        unlink(bad.c_str());
        errno = e;
      } else if (errno == EEXIST) {
        continue;
      }
    }
    *why = "could not be renamed to " + bad + " (" + strerror(errno) + ")";
    return "";
  }
  *why = "could not be set aside: " + path + ".bad to .bad." + std::to_string(kMaxKept - 1) + " all exist";
  return "";
}

}  // namespace

Variables::Variables(Log &log) : log_(log) {}

// A linear search in insertion order, which is also the order GetNextName walks. The pointer goes
// stale as soon as vars_ grows or loses an element.
const Variables::Variable *Variables::Find(const std::u16string &name, const EFI_GUID &guid) const {
  for (const Variable &v : vars_) {
    if (v.name == name && SameGuid(v.guid, guid)) return &v;
  }
  return nullptr;
}

Variables::Variable *Variables::FindMutable(const std::u16string &name, const EFI_GUID &guid) {
  return const_cast<Variable *>(Find(name, guid));
}

// Volatile and non-volatile variables are totalled apart, and each total has kStorageSize to
// itself: filling one store takes nothing from the other.
uint64_t Variables::UsedStorage(bool non_volatile) const {
  uint64_t used = 0;
  for (const Variable &v : vars_) {
    if (((v.attributes & EFI_VARIABLE_NON_VOLATILE) != 0) == non_volatile) used += StorageOf(v);
  }
  return used;
}

EFI_STATUS Variables::Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                          void *data) {
  if (!name || !guid || !size) return EFI_INVALID_PARAMETER;
  // Null data with size 0 is allowed: it is how a caller asks for the size.
  if (!data && *size > 0) return EFI_INVALID_PARAMETER;
  std::u16string key;
  if (!ReadName(name, kMaxNameChars, &key)) return EFI_NOT_FOUND;  // longer than any name
  const Variable *var = Find(key, *guid);
  if (!var) return EFI_NOT_FOUND;
  // Set before the size check, so a caller whose buffer is too small still learns the attributes.
  // For 5 bytes of data and *size 0, the call returns the attributes, *size 5 and
  // EFI_BUFFER_TOO_SMALL.
  if (attributes) *attributes = var->attributes;
  if (*size < var->data.size()) {
    *size = var->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  *size = var->data.size();
  // An empty variable may be read with a null buffer, which memcpy must not be given.
  if (!var->data.empty()) memcpy(data, var->data.data(), var->data.size());
  return EFI_SUCCESS;
}

EFI_STATUS Variables::GetNextName(UINTN *name_size, CHAR16 *name, EFI_GUID *guid) {
  if (!name_size || !name || !guid) return EFI_INVALID_PARAMETER;
  // The given name must be terminated within the given buffer size.
  size_t max_chars = *name_size / sizeof(CHAR16);
  if (max_chars == 0) return EFI_INVALID_PARAMETER;
  std::u16string current;
  // One less than the buffer holds, because ReadName does not count the terminator but looks for
  // it one place further on. This keeps the scan inside the caller's buffer.
  if (!ReadName(name, max_chars - 1, &current)) return EFI_INVALID_PARAMETER;

  size_t next = 0;
  // An empty name starts the walk at the first variable, and the GUID is then ignored. Otherwise
  // the given pair must still exist, since its position is the only record of how far the walk has
  // come.
  if (!current.empty()) {
    size_t i = 0;
    while (i < vars_.size() && !(vars_[i].name == current && SameGuid(vars_[i].guid, *guid))) i++;
    if (i == vars_.size()) return EFI_INVALID_PARAMETER;  // not an existing variable
    next = i + 1;
  }
  if (next >= vars_.size()) return EFI_NOT_FOUND;
  const Variable &var = vars_[next];
  UINTN needed = NameBytes(var.name);
  // Name and GUID are left untouched here, so the caller can enlarge the buffer, keep its contents
  // and repeat the call from the same place.
  if (*name_size < needed) {
    *name_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(name, var.name.c_str(), needed);
  *guid = var.guid;
  *name_size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS Variables::Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                          const void *data) {
  if (!name || !guid) return EFI_INVALID_PARAMETER;
  if (size > 0 && !data) return EFI_INVALID_PARAMETER;
  std::u16string key;
  // An empty name cannot be stored, because GetNextName takes it to mean the start of the list.
  if (!ReadName(name, kMaxNameChars, &key) || key.empty()) return EFI_INVALID_PARAMETER;
  if (attributes & ~kKnownBits) return EFI_INVALID_PARAMETER;
  if (attributes & kUnsupportedBits) return EFI_UNSUPPORTED;

  const bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  const UINT32 stored_attributes = attributes & kStoredBits;
  Variable *var = FindMutable(key, *guid);

  // Deletion does not look at the stored attributes.
  if (attributes == 0 || (size == 0 && !append)) return Delete(key, *guid);

  if (!(stored_attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS)) return EFI_INVALID_PARAMETER;
  // Attributes are fixed when the variable is created; to change them it must be deleted first.
  // The append bit is already masked off, so an append matches the attributes of the original
  // write.
  if (var && var->attributes != stored_attributes) return EFI_INVALID_PARAMETER;
  if (size == 0) return var ? EFI_SUCCESS : EFI_NOT_FOUND;  // append of nothing

  const uint64_t old_size = var ? var->data.size() : 0;
  // The limits apply to the result, not to the piece being added: 10 stored bytes and an append of
  // 6 are checked as 16.
  const uint64_t new_size = append ? old_size + size : size;
  if (NameBytes(key) + new_size > kMaxVariableSize) return EFI_INVALID_PARAMETER;
  const bool non_volatile = (stored_attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  const uint64_t old_storage = var ? StorageOf(*var) : 0;
  const uint64_t new_storage = kRecordOverhead + NameBytes(key) + new_size;
  // The old record is part of the used total and is taken out before the new one is added, so a
  // rewrite is not charged twice. The subtraction cannot go below zero: the attributes were found
  // equal, so the old record is in this same store.
  if (UsedStorage(non_volatile) - old_storage + new_storage > kStorageSize) {
    return EFI_OUT_OF_RESOURCES;
  }

  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  if (!var) {
    // Also reached by an append to a name that does not exist, which creates it. New variables go
    // to the end, so a GetNextName walk in progress will still meet them.
    vars_.push_back({key, *guid, stored_attributes, std::vector<uint8_t>(bytes, bytes + size)});
    Changed(vars_.back(), "created");
  } else if (append) {
    var->data.insert(var->data.end(), bytes, bytes + size);
    Changed(*var, "appended");
  } else if (var->data.size() != size || memcmp(var->data.data(), bytes, size) != 0) {
    // Reached when the size or the bytes differ. Writing identical data again succeeds without a
    // log line, a count in writes_ or a save of the file.
    var->data.assign(bytes, bytes + size);  // a rewrite keeps the enumeration position
    Changed(*var, "written");
  }
  return EFI_SUCCESS;
}

EFI_STATUS Variables::Delete(const std::u16string &name, const EFI_GUID &guid) {
  for (auto it = vars_.begin(); it != vars_.end(); ++it) {
    if (it->name == name && SameGuid(it->guid, guid)) {
      // Moved out so that name, GUID and attributes are still at hand after the erase. The erase
      // must come before Changed, which saves vars_ as it then stands; the cleared data makes the
      // log show size 0.
      Variable gone = std::move(*it);
      vars_.erase(it);
      gone.data.clear();
      Changed(gone, "deleted");
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Logs a change and keeps the NVRAM file current when the variable is non-volatile.
void Variables::Changed(const Variable &var, const char *what) {
  // Counts creations, appends, rewrites and deletions. Callers update vars_ first, because the
  // save below writes its current contents.
  writes_++;
  log_.Write("variables", "%s %s %s attributes 0x%X size %zu", what, GuidText(var.guid).c_str(),
             NameText(var.name).c_str(), var.attributes, var.data.size());
  if (var.attributes & EFI_VARIABLE_NON_VOLATILE) Persist();
}

EFI_STATUS Variables::QueryInfo(UINT32 attributes, UINT64 *max_storage, UINT64 *remaining,
                                UINT64 *max_variable) {
  if (!max_storage || !remaining || !max_variable) return EFI_INVALID_PARAMETER;
  if (attributes & ~kKnownBits) return EFI_INVALID_PARAMETER;
  if (attributes & kUnsupportedBits) return EFI_UNSUPPORTED;
  if (!(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS)) return EFI_INVALID_PARAMETER;
  // The attributes merely choose which of the two stores is reported; runtime access and append
  // make no difference to the numbers.
  bool non_volatile = (attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  *max_storage = kStorageSize;
  *remaining = kStorageSize - UsedStorage(non_volatile);
  *max_variable = kMaxVariableSize;
  return EFI_SUCCESS;
}

// Places a variable directly, without the attribute checks of Set: an existing one takes the new
// attributes as well as the data. It does not go through Changed, so nothing is saved and writes_
// does not move.
bool Variables::Put(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes,
                    std::vector<uint8_t> data, std::string *why) {
  attributes &= kStoredBits;
  Variable *var = FindMutable(name, guid);
  bool non_volatile = (attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  uint64_t storage = kRecordOverhead + NameBytes(name) + data.size();
  // The old record frees space only when it is in the store being written to. Replacing a volatile
  // variable by a non-volatile one frees nothing in the non-volatile store.
  uint64_t freed = var && ((var->attributes & EFI_VARIABLE_NON_VOLATILE) != 0) == non_volatile
                       ? StorageOf(*var)
                       : 0;
  // Stays empty when the checks pass; the first one that fails fills it, and that decides below
  // whether the variable is dropped.
  char reason[160] = "";
  if (name.empty() || name.find(u'\0') != std::u16string::npos) {
    snprintf(reason, sizeof(reason), "its name is empty or holds a null character");
  } else if (NameBytes(name) + data.size() > kMaxVariableSize) {
    snprintf(reason, sizeof(reason), "its name and data take %llu bytes, more than the %llu a variable may have",
             (unsigned long long)(NameBytes(name) + data.size()), (unsigned long long)kMaxVariableSize);
  } else if (UsedStorage(non_volatile) - freed + storage > kStorageSize) {
    snprintf(reason, sizeof(reason), "it needs %llu bytes and the %s store has %llu of %llu left",
             (unsigned long long)storage, non_volatile ? "non-volatile" : "volatile",
             (unsigned long long)(kStorageSize - (UsedStorage(non_volatile) - freed)),
             (unsigned long long)kStorageSize);
  }
  if (reason[0]) {
    std::string text = "seed variable " + GuidText(guid) + " " + NameText(name) + " dropped: " + reason;
    log_.WriteRaw("variables", text);
    if (why) *why = text;
    return false;
  }
  if (var) {
    var->attributes = attributes;
    var->data = std::move(data);
  } else {
    vars_.push_back({name, guid, attributes, std::move(data)});
  }
  return true;
}

void Variables::DropVolatile() {
  // The rest keep their order. No save is needed, since Save leaves volatile variables out of the
  // file.
  std::erase_if(vars_,
                [](const Variable &v) { return !(v.attributes & EFI_VARIABLE_NON_VOLATILE); });
}

bool Variables::Load(const std::string &path, std::string *error, LoadReport *report) {
  // The old contents go first, so after a failed load the store is empty yet usable. With a
  // missing file path_ stays set, and the first non-volatile change creates the file.
  vars_.clear();
  path_ = path;
  LoadReport local;
  if (!report) report = &local;
  *report = LoadReport{};
  // Anything longer than a full store cannot be ours; it is not read whole.
  const uint64_t max_file = sizeof(nvram::FileHeader) + kStorageSize + nvram::kTrailerSize;
  std::vector<uint8_t> bytes;
  bool too_large = false;
  const char *not_regular = nullptr;
  if (!ReadFileBounded(path, max_file, &bytes, &too_large, &not_regular)) {
    if (errno == ENOENT) {
      log_.Write("variables", "no NVRAM file %s: starting with an empty store", path.c_str());
      report->kind = LoadReport::Missing;
      return true;
    }
    report->kind = not_regular ? LoadReport::NotAFile : LoadReport::Unreadable;
    if (not_regular) {
      // Saving would replace whatever is there: the path is not kept.
      path_.clear();
      report->reason = std::string("it is ") + not_regular + ", not a regular file";
      *error = "NVRAM path " + path + " is " + not_regular + ", not a regular file";
    } else {
      report->reason = std::string("it cannot be read (") + strerror(errno) + ")";
      *error = "NVRAM file " + path + " cannot be read (" + strerror(errno) + ")";
    }
    *error += "; starting with an empty store";
    log_.WriteRaw("variables", *error);
    return false;
  }

  std::string why;
  // Parsed into a separate list, so records read before an error was found do not reach vars_.
  std::vector<Variable> loaded;
  if (too_large) {
    why = "larger than the store can hold";
  } else if (ParseNvramImage(bytes, &loaded, &why)) {
    vars_ = std::move(loaded);
    log_.Write("variables", "loaded %zu variables from %s", vars_.size(), path.c_str());
    report->kind = LoadReport::Loaded;
    return true;
  }
  std::string not_kept;
  std::string bad = KeepAside(path, &not_kept);
  report->kind = LoadReport::Corrupt;
  report->reason = why;
  report->kept_as = bad;
  // A bad file that could not be set aside must not be overwritten by the next save.
  if (bad.empty()) path_.clear();
  *error = "NVRAM file " + path + " is corrupt: " + why + "; " + (bad.empty() ? not_kept : "kept as " + bad) +
           "; starting with an empty store";
  log_.WriteRaw("variables", *error);
  return false;
}

bool CheckNvramPath(const std::string &path, std::string *error) {
  if (path.empty()) {
    *error = "the NVRAM path is empty";
    return false;
  }
  size_t slash = path.find_last_of('/');
  // "nvram.bin" gives ".", "/nvram.bin" gives "/" and "a/b/nvram.bin" gives "a/b". The root is a
  // case of its own because cutting at its slash would leave an empty name.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (slash != std::string::npos && slash + 1 == path.size()) {
    *error = "NVRAM path " + path + " names a directory, not a file";
    return false;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    *error = "the directory " + dir + " of the NVRAM file " + path + " " +
             (errno == ENOENT ? std::string("does not exist") : "cannot be examined (" + std::string(strerror(errno)) + ")");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = dir + ", the directory of the NVRAM file " + path + ", is not a directory";
    return false;
  }
  // The store is saved as a new file beside the old one, renamed over it.
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    *error = "the NVRAM file " + path + " cannot be written: its directory " + dir + " is not writable (" +
             strerror(errno) + ")";
    return false;
  }
  if (stat(path.c_str(), &st) != 0) {
    // A missing file is fine once the directory has passed: Load treats it as an empty store.
    if (errno == ENOENT) return true;  // made at the first save
    *error = "NVRAM file " + path + " cannot be examined (" + strerror(errno) + ")";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "NVRAM path " + path + " is " + FileKind(st.st_mode) + ", not a regular file";
    return false;
  }
  if (access(path.c_str(), R_OK | W_OK) != 0) {
    *error = "NVRAM file " + path + " cannot be read and written (" + strerror(errno) + ")";
    return false;
  }
  return true;
}

bool Variables::Save(const std::string &path, std::string *error) const {
  std::vector<uint8_t> bytes;
  // Written first as a placeholder to reserve its space; the count and size are known after the
  // records and are copied over it below. Zeroing it keeps stray memory out of the file.
  nvram::FileHeader header{};
  memcpy(header.magic, nvram::kMagic, sizeof(header.magic));
  header.version = nvram::kVersion;
  AppendBytes(&bytes, &header, sizeof(header));
  uint32_t count = 0;
  for (const Variable &v : vars_) {
    if (!(v.attributes & EFI_VARIABLE_NON_VOLATILE)) continue;
    nvram::RecordHeader rec{};
    rec.name_size = (uint32_t)NameBytes(v.name);
    rec.data_size = (uint32_t)v.data.size();
    rec.record_size = (uint32_t)sizeof(rec) + rec.name_size + rec.data_size;
    rec.attributes = v.attributes;
    rec.guid = v.guid;
    AppendBytes(&bytes, &rec, sizeof(rec));
    // name_size includes the terminator, which c_str() provides and ParseNvramImage insists on.
    AppendBytes(&bytes, v.name.c_str(), rec.name_size);
    AppendBytes(&bytes, v.data.data(), v.data.size());
    count++;
  }
  header.record_count = count;
  header.file_size = (uint32_t)(bytes.size() + nvram::kTrailerSize);
  memcpy(bytes.data(), &header, sizeof(header));
  // Must follow the final header copy, because the CRC covers the header too.
  uint32_t crc = NvramCrc32(bytes.data(), bytes.size());
  AppendBytes(&bytes, &crc, sizeof(crc));

  // Written beside the target and renamed over it, so a crash leaves the old or the new
  // file, never half of one.
  std::string temp = path + ".tmp";
  // Truncation clears what an interrupted save may have left. Being in the same directory keeps
  // the file on the same file system, as rename requires.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + strerror(errno);
    return false;
  }
  // The data is forced to disk before the rename; otherwise a crash could leave the new name on a
  // file whose contents had not arrived.
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  int saved_errno = errno;
  // The descriptor is closed whatever happened before, but a close error is reported only if
  // nothing failed earlier, so the first cause is kept.
  if (close(fd) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    *error = "cannot write " + path + ": " + strerror(saved_errno);
    return false;
  }
  return true;
}

void Variables::Persist() {
  // An empty path turns saving off; Load clears it when the file there must not be overwritten. A
  // failed save is logged and the change stays in memory.
  if (path_.empty()) return;
  std::string error;
  if (!Save(path_, &error)) log_.Write("variables", "NVRAM not saved: %s", error.c_str());
}

// One line for each variable in store order, volatile ones included. Attributes 7 and data 65 6E
// end the line with "0x00000007 hex:656E".
std::string Variables::Dump() const {
  std::string out;
  for (const Variable &v : vars_) {
    char attr[16];
    snprintf(attr, sizeof(attr), "0x%08X", v.attributes);
    out += GuidText(v.guid) + " " + NameText(v.name) + " " + attr + " hex:";
    for (uint8_t b : v.data) {
      char hex[3];
      snprintf(hex, sizeof(hex), "%02X", b);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

}  // namespace host
