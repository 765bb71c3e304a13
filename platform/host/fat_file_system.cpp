// The FAT file-system driver's protocols: simple file system and file handles.
#include "platform/host/fat_file_system.h"

#include <cstring>

#include "platform/host/machine.h"

namespace host {

namespace {

// Puts C-style UEFI entry points in front of a FatVolume. Each static entry point turns the
// protocol pointer it receives into a host object, then either does the work itself or passes it
// to a Do... method that the plain and the token calls share. A handle keeps a node and its own
// place in it, while the volume does the disk work. NewHandle records a handle in both the owner's
// handles_ and the process-wide live set, and closing removes it from both, so every later call
// through that pointer is refused.
constexpr size_t kMaxPathCharacters = 4096;

// A null-terminated UCS-2 string from the caller, bounded; false when no terminator
// comes within the bound.
bool ReadCallerString(const CHAR16 *text, size_t limit, std::u16string *out) {
  out->clear();
  // The terminator has to be among the first `limit` units, so with a limit of 4096 the longest
  // accepted path has 4095 characters. Nothing past the terminator or the limit is read.
  for (size_t i = 0; i < limit; i++) {
    if (text[i] == 0) return true;
    out->push_back(text[i]);
  }
  return false;
}

// The string that starts `offset` bytes into a record of `size` bytes; false without a
// terminator inside the record.
bool RecordString(const uint8_t *record, size_t size, size_t offset, std::u16string *out) {
  out->clear();
  // Both bytes of a unit must lie inside the record. With size 7 and offset 0 the units at 0, 2
  // and 4 are read and the odd byte at 6 is ignored; an offset at or past the end reads nothing
  // and gives false.
  for (size_t at = offset; at + 1 < size; at += 2) {
    char16_t c = (char16_t)(record[at] | record[at + 1] << 8);
    if (c == 0) return true;
    out->push_back(c);
  }
  return false;
}

// Stores each unit low byte first and writes no terminator. The caller must have sized the record
// for the name plus one unit and filled it with zeros, which then end the string.
void PutName(std::vector<uint8_t> *record, size_t offset, const std::u16string &name) {
  for (size_t i = 0; i < name.size(); i++) {
    (*record)[offset + 2 * i] = (uint8_t)name[i];
    (*record)[offset + 2 * i + 1] = (uint8_t)(name[i] >> 8);
  }
}

// Compares raw bytes, so the same instant written with another time zone counts as a different
// time.
bool SameTime(const EFI_TIME &a, const EFI_TIME &b) {
  return memcmp(&a, &b, sizeof(EFI_TIME)) == 0;
}

// Every file handle open on any volume: a closed or foreign pointer is refused before it
// is read.
std::set<const void *> &LiveHandles() {
  // Shared by all file systems in the process, because an entry point gets only a pointer and must
  // check it before it can learn the owner.
  static std::set<const void *> live;
  return live;
}

}  // namespace

// One open file or directory. Handles on the same file each have their own position, so reading
// through one does not move another.
struct FatFileSystem::Handle {
  EFI_FILE_PROTOCOL protocol;  // first: the entry points find the handle from This
  FatFileSystem *owner;
  // Shared ownership keeps the node readable for as long as the handle exists, even once it is
  // marked deleted; the methods test that mark before they use the node.
  std::shared_ptr<FatNode> node;
  // Fixed at open time; writing, flushing, deleting and most of SetFileInfo depend on it.
  bool writable;
  uint64_t position = 0;    // files: byte position
  uint64_t dir_cursor = 0;  // directories: the next slot to read
};

FatFileSystem::FatFileSystem(Machine &machine, std::unique_ptr<FatVolume> volume)
    : machine_(machine), volume_(std::move(volume)) {
  simple_.protocol.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  simple_.protocol.OpenVolume = &FatFileSystem::OpenVolume;
  simple_.owner = this;
  // The callback captures this object, which must therefore stay at one address while the volume
  // can call it; the volume is owned here and the class cannot be copied.
  volume_->SetClock([this] {
    EFI_TIME now{};
    machine_.rtc.GetTime(&now, nullptr);
    return now;
  });
}

FatFileSystem::~FatFileSystem() {
  volume_->Flush();
  // CloseHandle is not used here because it erases from handles_, which would invalidate the
  // iterator of this loop. Leaving the live set is still needed, so that a pointer the caller kept
  // is refused after the file system is gone.
  for (Handle *h : handles_) {
    LiveHandles().erase(h);
    delete h;
  }
}

// Relies on `protocol` being the first member of Instance, so both have the same address. Unlike
// file handles, the pointer is checked only for null.
FatFileSystem *FatFileSystem::FromSimple(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}

FatFileSystem::Handle *FatFileSystem::FromFile(EFI_FILE_PROTOCOL *This) {
  if (!This) return nullptr;
  // The lookup compares addresses without dereferencing This. It works because NewHandle stores
  // the Handle address, which equals that of its first member.
  return LiveHandles().count(This) ? reinterpret_cast<Handle *>(This) : nullptr;
}

// Fills in the whole function table before the handle is registered. The result belongs to this
// object until CloseHandle or the destructor deletes it; callers hand out only the address of its
// `protocol`.
FatFileSystem::Handle *FatFileSystem::NewHandle(std::shared_ptr<FatNode> node, bool writable) {
  Handle *h = new Handle();
  EFI_FILE_PROTOCOL &p = h->protocol;
  p.Revision = EFI_FILE_PROTOCOL_REVISION2;
  p.Open = &FatFileSystem::Open;
  p.Close = &FatFileSystem::Close;
  p.Delete = &FatFileSystem::Delete;
  p.Read = &FatFileSystem::Read;
  p.Write = &FatFileSystem::Write;
  p.GetPosition = &FatFileSystem::GetPosition;
  p.SetPosition = &FatFileSystem::SetPosition;
  p.GetInfo = &FatFileSystem::GetInfo;
  p.SetInfo = &FatFileSystem::SetInfo;
  p.Flush = &FatFileSystem::Flush;
  p.OpenEx = &FatFileSystem::OpenEx;
  p.ReadEx = &FatFileSystem::ReadEx;
  p.WriteEx = &FatFileSystem::WriteEx;
  p.FlushEx = &FatFileSystem::FlushEx;
  h->owner = this;
  h->node = std::move(node);
  h->writable = writable;
  // The two sets must change together: handles_ tells the destructor what to free, and the live
  // set tells FromFile what to accept.
  handles_.insert(h);
  LiveHandles().insert(h);
  return h;
}

// Frees the handle, so no caller may touch `h` afterwards.
void FatFileSystem::CloseHandle(Handle *h) {
  handles_.erase(h);
  LiveHandles().erase(h);
  delete h;
}

void FatFileSystem::Complete(EFI_FILE_IO_TOKEN *token, EFI_STATUS status) {
  // The status is stored before the event is signalled, so whoever reacts to the event finds the
  // result in place. A token without an event just receives the status.
  token->Status = status;
  if (token->Event) machine_.events.Signal(token->Event);
}

// ---------------------------------------------------------------------------------------
// Records

std::vector<uint8_t> FatFileSystem::FileInfoRecord(const FatNode &node) {
  // The extra unit is the terminator: a name of 5 characters adds 12 bytes to the fixed part.
  // Directory reads and GetInfo both return this layout.
  std::vector<uint8_t> record(SIZE_OF_EFI_FILE_INFO + 2 * (node.name.size() + 1), 0);
  EFI_FILE_INFO info{};
  uint64_t allocated = 0;
  volume_->AllocatedBytes(node, &allocated);
  info.Size = record.size();
  // SetFileInfo demands this same value back for a directory, so the two must go on deriving it in
  // the same way.
  info.FileSize = node.directory ? allocated : node.size;
  info.PhysicalSize = allocated;
  info.CreateTime = node.create;
  info.LastAccessTime = node.access;
  info.ModificationTime = node.modify;
  // The mask drops on-disk attribute bits for which the protocol has no flag.
  info.Attribute = node.attributes & EFI_FILE_VALID_ATTR;
  // Copies only the fixed part; the name is variable in length and is placed right behind it.
  memcpy(record.data(), &info, SIZE_OF_EFI_FILE_INFO);
  PutName(&record, SIZE_OF_EFI_FILE_INFO, node.name);
  return record;
}

std::vector<uint8_t> FatFileSystem::SystemInfoRecord() {
  std::u16string label = volume_->label();
  std::vector<uint8_t> record(SIZE_OF_EFI_FILE_SYSTEM_INFO + 2 * (label.size() + 1), 0);
  EFI_FILE_SYSTEM_INFO info{};
  info.Size = record.size();
  info.ReadOnly = volume_->read_only();
  // The cast makes the product 64 bits wide: 1,048,576 clusters of 4096 bytes are 2^32 bytes, one
  // more than 32 bits can hold.
  info.VolumeSize = (uint64_t)volume_->cluster_count() * volume_->cluster_size();
  info.FreeSpace = (uint64_t)volume_->free_clusters() * volume_->cluster_size();
  info.BlockSize = volume_->cluster_size();
  memcpy(record.data(), &info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
  PutName(&record, SIZE_OF_EFI_FILE_SYSTEM_INFO, label);
  return record;
}

// ---------------------------------------------------------------------------------------
// Paths

// Walks `path` from `from` (the root for a leading "\") to the directory that holds its
// last component; *last is that component ("" when the path names a directory itself).
EFI_STATUS FatFileSystem::Resolve(const std::shared_ptr<FatNode> &from, const std::u16string &path,
                                  std::shared_ptr<FatNode> *dir, std::u16string *last) {
  // For "\EFI\BOOT\a.efi" the parts are EFI, BOOT and a.efi; the first two are looked up and must
  // be directories, while a.efi comes back in *last without a lookup, so that callers may create
  // it or use it as a new name. On failure *dir is not set.
  std::shared_ptr<FatNode> at = from;
  if (!path.empty() && path[0] == u'\\') {
    at = volume_->root();
  } else if (!at->directory) {
    // A file cannot hold entries, so a relative path through a file handle starts in the directory
    // that contains the file.
    at = at->parent ? at->parent : volume_->root();
  }
  std::vector<std::u16string> parts;
  std::u16string part;
  for (char16_t c : path) {
    if (c == u'\\') {
      // Empty parts are dropped, so a leading, doubled or trailing separator adds no component:
      // "a\\b\" gives a and b.
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  last->clear();
  for (size_t i = 0; i < parts.size(); i++) {
    // A final "." or ".." is not a name to create or rename to, so it is walked like the parts
    // before it. "sub\.." thus ends with the directory it reaches in *dir and an empty *last.
    if (i + 1 == parts.size() && parts[i] != u"." && parts[i] != u"..") {
      *last = parts[i];
      break;
    }
    std::shared_ptr<FatNode> next;
    EFI_STATUS s = volume_->Lookup(at, parts[i], &next);
    if (EFI_ERROR(s)) return s;
    // A file in a position where a directory is needed makes the whole path count as not found.
    if (!next->directory) return EFI_NOT_FOUND;
    at = next;
  }
  *dir = at;
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Entry points

EFI_STATUS EFIAPI FatFileSystem::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This,
                                            EFI_FILE_PROTOCOL **Root) {
  // Each call makes a fresh root handle that must be closed separately. It is writable unless the
  // volume is read-only.
  FatFileSystem *fs = FromSimple(This);
  if (!fs || !Root) return EFI_INVALID_PARAMETER;
  *Root = &fs->NewHandle(fs->volume_->root(), !fs->volume_->read_only())->protocol;
  return EFI_SUCCESS;
}

EFI_STATUS FatFileSystem::DoOpen(Handle *from, EFI_FILE_PROTOCOL **out, const CHAR16 *name,
                                 UINT64 mode, UINT64 attributes) {
  if (!out || !name) return EFI_INVALID_PARAMETER;
  // Only these three exact combinations pass; write without read, or create without write, is
  // refused.
  if (mode != EFI_FILE_MODE_READ && mode != (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) &&
      mode != (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE))
    return EFI_INVALID_PARAMETER;
  // Conversion to bool tests for any nonzero value, so the create flag survives although it is the
  // top bit of a 64-bit mode.
  bool create = mode & EFI_FILE_MODE_CREATE;
  // Attributes matter only when creating; otherwise they are neither checked nor used.
  if (create && (attributes & ~EFI_FILE_VALID_ATTR)) return EFI_INVALID_PARAMETER;
  std::u16string path;
  if (!ReadCallerString(name, kMaxPathCharacters, &path)) return EFI_INVALID_PARAMETER;
  bool write = mode & EFI_FILE_MODE_WRITE;
  if (write && volume_->read_only()) return EFI_WRITE_PROTECTED;
  if (from->node->deleted) return EFI_NOT_FOUND;

  std::shared_ptr<FatNode> dir;
  std::u16string last;
  EFI_STATUS s = Resolve(from->node, path, &dir, &last);
  if (EFI_ERROR(s)) return s;
  // With an empty `last` the path named a directory itself, such as "\" or "..", and that
  // directory is opened without another lookup.
  std::shared_ptr<FatNode> target = dir;
  if (!last.empty()) {
    s = volume_->Lookup(dir, last, &target);
    // Creation is tried only when the last component is missing. An existing entry is opened as it
    // is, with the attributes ignored, and a missing parent directory has already ended the call
    // in Resolve.
    if (s == EFI_NOT_FOUND && create) {
      s = volume_->Create(dir, last, (attributes & EFI_FILE_DIRECTORY) != 0,
                          (uint8_t)(attributes & ~EFI_FILE_DIRECTORY), &target);
    }
    if (EFI_ERROR(s)) return s;
  }
  // The read-only attribute blocks writable handles on files only; directories are exempt.
  if (write && !target->directory && (target->attributes & kFatReadOnly)) return EFI_ACCESS_DENIED;
  *out = &NewHandle(target, write)->protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFileSystem::Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                      CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes) {
  Handle *h = FromFile(This);
  if (!h) return EFI_INVALID_PARAMETER;
  // The parameter NewHandle hides the member function of that name here, so the handle is made
  // inside DoOpen.
  return h->owner->DoOpen(h, NewHandle, FileName, OpenMode, Attributes);
}

EFI_STATUS EFIAPI FatFileSystem::Close(EFI_FILE_PROTOCOL *This) {
  Handle *h = FromFile(This);
  if (!h) return EFI_INVALID_PARAMETER;
  h->owner->CloseHandle(h);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFileSystem::Delete(EFI_FILE_PROTOCOL *This) {
  Handle *h = FromFile(This);
  if (!h) return EFI_INVALID_PARAMETER;
  FatFileSystem *fs = h->owner;
  // The result is taken before the handle is closed, since `h` is gone after CloseHandle. The
  // handle is closed in every case, and a refused or failed deletion is reported as a warning, not
  // an error.
  EFI_STATUS s =
      h->writable && !h->node->deleted ? fs->volume_->Delete(h->node) : EFI_ACCESS_DENIED;
  fs->CloseHandle(h);
  return EFI_ERROR(s) ? EFI_WARN_DELETE_FAILURE : EFI_SUCCESS;
}

EFI_STATUS FatFileSystem::DoRead(Handle *h, UINTN *size, VOID *buffer) {
  // A null buffer is accepted when zero bytes are requested.
  if (!size || (*size && !buffer)) return EFI_INVALID_PARAMETER;
  if (h->node->deleted) return EFI_DEVICE_ERROR;
  if (!h->node->directory) {
    // A position equal to the size is a valid end-of-file read; one beyond it is an error. For a
    // file of 100 bytes, 100 passes and 101 fails.
    if (h->position > h->node->size) return EFI_DEVICE_ERROR;
    size_t done = 0;
    EFI_STATUS s = volume_->Read(h->node, h->position, *size, buffer, &done);
    if (EFI_ERROR(s)) {
      *size = 0;
      return s;
    }
    h->position += done;
    *size = done;
    return EFI_SUCCESS;
  }
  // Works on a copy of the cursor, so that a buffer too small for the record does not consume the
  // entry: the caller gets the needed size, tries again and receives the same entry.
  uint64_t cursor = h->dir_cursor;
  FatNode entry;
  EFI_STATUS s = volume_->NextEntry(h->node, &cursor, &entry);
  // The end of a directory is a success with size 0, which is how the caller knows to stop.
  if (s == EFI_NOT_FOUND) {
    h->dir_cursor = cursor;
    *size = 0;
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(s)) return s;
  std::vector<uint8_t> record = FileInfoRecord(entry);
  if (*size < record.size()) {
    *size = record.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(buffer, record.data(), record.size());
  *size = record.size();
  h->dir_cursor = cursor;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFileSystem::Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  Handle *h = FromFile(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->owner->DoRead(h, BufferSize, Buffer);
}

EFI_STATUS FatFileSystem::DoWrite(Handle *h, UINTN *size, VOID *buffer) {
  if (!size || (*size && !buffer)) return EFI_INVALID_PARAMETER;
  if (h->node->deleted) return EFI_DEVICE_ERROR;
  if (h->node->directory) return EFI_UNSUPPORTED;
  // Tested before the handle's own flag, because handles on a read-only volume are never writable
  // and would otherwise report access denied.
  if (volume_->read_only()) return EFI_WRITE_PROTECTED;
  if (!h->writable) return EFI_ACCESS_DENIED;
  EFI_STATUS s = volume_->Write(h->node, h->position, buffer, *size);
  if (EFI_ERROR(s)) {
    *size = 0;
    return s;
  }
  // Success counts as the full request written. After a failure the position stays where it was.
  h->position += *size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFileSystem::Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  Handle *h = FromFile(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->owner->DoWrite(h, BufferSize, Buffer);
}

EFI_STATUS EFIAPI FatFileSystem::GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  Handle *h = FromFile(This);
  if (!h || !Position) return EFI_INVALID_PARAMETER;
  if (h->node->deleted) return EFI_DEVICE_ERROR;
  if (h->node->directory) return EFI_UNSUPPORTED;
  *Position = h->position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFileSystem::SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  Handle *h = FromFile(This);
  if (!h) return EFI_INVALID_PARAMETER;
  if (h->node->deleted) return EFI_DEVICE_ERROR;
  if (h->node->directory) {
    // A directory can only be rewound, since its cursor counts slots and not bytes.
    if (Position != 0) return EFI_UNSUPPORTED;
    h->dir_cursor = 0;
    return EFI_SUCCESS;
  }
  // The all-ones value means end of file. Other values are stored unchecked, even past the end; a
  // later read there fails, while a write passes the position on to the volume.
  h->position = Position == MAX_UINT64 ? h->node->size : Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFileSystem::GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType,
                                         UINTN *BufferSize, VOID *Buffer) {
  Handle *h = FromFile(This);
  if (!h || !InformationType || !BufferSize) return EFI_INVALID_PARAMETER;
  FatFileSystem *fs = h->owner;
  std::vector<uint8_t> record;
  if (EfiGuidEqual(InformationType, &gEfiFileInfoGuid)) {
    // Only the file record needs a live node; the two volume records can still be read through a
    // handle whose file is deleted.
    if (h->node->deleted) return EFI_DEVICE_ERROR;
    record = fs->FileInfoRecord(*h->node);
  } else if (EfiGuidEqual(InformationType, &gEfiFileSystemInfoGuid)) {
    record = fs->SystemInfoRecord();
  } else if (EfiGuidEqual(InformationType, &gEfiFileSystemVolumeLabelInfoIdGuid)) {
    std::u16string label = fs->volume_->label();
    // A bare string without a header: the label "DATA" takes 10 bytes with its terminator.
    record.assign(2 * (label.size() + 1), 0);
    PutName(&record, 0, label);
  } else {
    return EFI_UNSUPPORTED;
  }
  // The size is tested before the buffer pointer, so a caller may pass size 0 and a null buffer to
  // learn how much to allocate.
  if (*BufferSize < record.size()) {
    *BufferSize = record.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!Buffer) return EFI_INVALID_PARAMETER;
  memcpy(Buffer, record.data(), record.size());
  *BufferSize = record.size();
  return EFI_SUCCESS;
}

// SetInfo with EFI_FILE_INFO: the name (a path moves the entry within the volume), the
// size of a file, the attributes other than the directory bit, and the times (a time of
// all zeros is kept). Through a handle opened read-only only the attributes may change;
// the root changes nothing.
EFI_STATUS FatFileSystem::SetFileInfo(Handle *h, UINTN size, const VOID *buffer) {
  // The least valid record is the fixed part plus one unit, the terminator of an empty name.
  if (size < SIZE_OF_EFI_FILE_INFO + 2) return EFI_BAD_BUFFER_SIZE;
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  EFI_FILE_INFO info;
  // Copying to a local avoids any demand on the alignment of the caller's buffer.
  memcpy(&info, bytes, SIZE_OF_EFI_FILE_INFO);
  // The record's own size must fit in the buffer, because it then bounds the search for the end of
  // the name.
  if (info.Size < SIZE_OF_EFI_FILE_INFO + 2 || info.Size > size) return EFI_BAD_BUFFER_SIZE;
  std::u16string name;
  if (!RecordString(bytes, (size_t)info.Size, SIZE_OF_EFI_FILE_INFO, &name))
    return EFI_INVALID_PARAMETER;
  if (info.Attribute & ~EFI_FILE_VALID_ATTR) return EFI_INVALID_PARAMETER;
  if (volume_->read_only()) return EFI_WRITE_PROTECTED;
  std::shared_ptr<FatNode> node = h->node;
  if (node->deleted) return EFI_DEVICE_ERROR;
  // A file cannot be turned into a directory or the reverse, so the directory bit must match the
  // node.
  if (((info.Attribute & EFI_FILE_DIRECTORY) != 0) != node->directory) return EFI_ACCESS_DENIED;
  uint64_t allocated = 0;
  if (node->directory) {
    EFI_STATUS s = volume_->AllocatedBytes(*node, &allocated);
    if (EFI_ERROR(s)) return s;
    // A directory cannot be resized; the caller has to give back the size that GetInfo reported.
    if (info.FileSize != allocated) return EFI_ACCESS_DENIED;
  }
  auto changes = [](const EFI_TIME &wanted, const EFI_TIME &now) {
    EFI_TIME zero{};
    return !SameTime(wanted, zero) && !SameTime(wanted, now);
  };
  // Comparing with the current state lets a caller read a record, edit one field and send it all
  // back: unchanged fields then need no permission and cause no work.
  bool rename = name != node->name;
  bool resize = !node->directory && info.FileSize != node->size;
  bool retime = changes(info.CreateTime, node->create) ||
                changes(info.LastAccessTime, node->access) ||
                changes(info.ModificationTime, node->modify);
  uint8_t attributes = (uint8_t)(info.Attribute & ~EFI_FILE_DIRECTORY);
  bool reattribute =
      attributes != (node->attributes & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive));
  // Only the root has no parent. Sending its own record back unchanged succeeds.
  if (!node->parent) return rename || retime || reattribute ? EFI_ACCESS_DENIED : EFI_SUCCESS;
  if (!h->writable && (rename || resize || retime)) return EFI_ACCESS_DENIED;
  if (rename) {
    std::shared_ptr<FatNode> dir;
    std::u16string last;
    // A relative name starts from the parent, not the node, as Resolve would otherwise look inside
    // a directory being renamed. "b.txt" renames in place, and "\sub\b.txt" moves the entry into
    // sub.
    EFI_STATUS s = Resolve(name[0] == u'\\' ? volume_->root() : node->parent, name, &dir, &last);
    if (EFI_ERROR(s)) return s;
    // Paths such as "\" or ".." lead to a directory and leave no new name to give.
    if (last.empty()) return EFI_ACCESS_DENIED;
    s = volume_->Rename(node, dir, last);
    if (EFI_ERROR(s)) return s;
  }
  if (resize) {
    EFI_STATUS s = volume_->Resize(node, info.FileSize);
    if (EFI_ERROR(s)) return s;
  }
  if (reattribute) {
    EFI_STATUS s = volume_->SetAttributes(node, attributes);
    if (EFI_ERROR(s)) return s;
  }
  return retime
             ? volume_->SetTimes(node, info.CreateTime, info.LastAccessTime, info.ModificationTime)
             : EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFileSystem::SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType,
                                         UINTN BufferSize, VOID *Buffer) {
  Handle *h = FromFile(This);
  if (!h || !InformationType || !Buffer) return EFI_INVALID_PARAMETER;
  FatFileSystem *fs = h->owner;
  if (EfiGuidEqual(InformationType, &gEfiFileInfoGuid))
    return fs->SetFileInfo(h, BufferSize, Buffer);
  std::u16string label;
  const uint8_t *bytes = static_cast<const uint8_t *>(Buffer);
  if (EfiGuidEqual(InformationType, &gEfiFileSystemInfoGuid)) {
    if (BufferSize < SIZE_OF_EFI_FILE_SYSTEM_INFO + 2) return EFI_BAD_BUFFER_SIZE;
    UINT64 record_size;
    // Only the leading Size field is read from the fixed part; the label is the one thing this
    // record can change, so its other fields are ignored.
    memcpy(&record_size, bytes, sizeof(record_size));
    if (record_size < SIZE_OF_EFI_FILE_SYSTEM_INFO + 2 || record_size > BufferSize)
      return EFI_BAD_BUFFER_SIZE;
    if (!RecordString(bytes, (size_t)record_size, SIZE_OF_EFI_FILE_SYSTEM_INFO, &label))
      return EFI_INVALID_PARAMETER;
  } else if (EfiGuidEqual(InformationType, &gEfiFileSystemVolumeLabelInfoIdGuid)) {
    // This type has no header, so the string starts at offset 0 and the buffer size is its bound.
    if (!RecordString(bytes, BufferSize, 0, &label)) return EFI_INVALID_PARAMETER;
  } else {
    return EFI_UNSUPPORTED;
  }
  if (fs->volume_->read_only()) return EFI_WRITE_PROTECTED;
  return fs->volume_->SetLabel(label);
}

// Flushes the whole volume, not just this file, yet needs a writable handle.
EFI_STATUS FatFileSystem::DoFlush(Handle *h) {
  if (h->node->deleted) return EFI_DEVICE_ERROR;
  if (volume_->read_only()) return EFI_WRITE_PROTECTED;
  if (!h->writable) return EFI_ACCESS_DENIED;
  return volume_->Flush();
}

EFI_STATUS EFIAPI FatFileSystem::Flush(EFI_FILE_PROTOCOL *This) {
  Handle *h = FromFile(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->owner->DoFlush(h);
}

// The revision-2 calls: with an event the result goes into the token and the call
// itself succeeds; without one they block and return the result.
EFI_STATUS EFIAPI FatFileSystem::OpenEx(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                        CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes,
                                        EFI_FILE_IO_TOKEN *Token) {
  Handle *h = FromFile(This);
  // Without a valid handle there is no owner to signal through, so the error is returned directly
  // and the token stays untouched.
  if (!h || !Token) return EFI_INVALID_PARAMETER;
  EFI_STATUS s = h->owner->DoOpen(h, NewHandle, FileName, OpenMode, Attributes);
  h->owner->Complete(Token, s);
  return Token->Event ? EFI_SUCCESS : s;
}

EFI_STATUS EFIAPI FatFileSystem::ReadEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  Handle *h = FromFile(This);
  if (!h || !Token) return EFI_INVALID_PARAMETER;
  FatFileSystem *fs = h->owner;
  // The token's own BufferSize is passed by address, so the byte count, or the size needed for a
  // directory record, comes back in the token.
  EFI_STATUS s = fs->DoRead(h, &Token->BufferSize, Token->Buffer);
  fs->Complete(Token, s);
  return Token->Event ? EFI_SUCCESS : s;
}

EFI_STATUS EFIAPI FatFileSystem::WriteEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  Handle *h = FromFile(This);
  if (!h || !Token) return EFI_INVALID_PARAMETER;
  FatFileSystem *fs = h->owner;
  // When the volume fails the write, DoWrite sets the token's BufferSize to 0; requests refused
  // earlier leave it as it was.
  EFI_STATUS s = fs->DoWrite(h, &Token->BufferSize, Token->Buffer);
  fs->Complete(Token, s);
  return Token->Event ? EFI_SUCCESS : s;
}

EFI_STATUS EFIAPI FatFileSystem::FlushEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  Handle *h = FromFile(This);
  if (!h || !Token) return EFI_INVALID_PARAMETER;
  FatFileSystem *fs = h->owner;
  // The token carries no data here; only its status and event are used.
  EFI_STATUS s = fs->DoFlush(h);
  fs->Complete(Token, s);
  return Token->Event ? EFI_SUCCESS : s;
}

}  // namespace host
