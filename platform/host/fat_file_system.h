// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL and EFI_FILE_PROTOCOL (UEFI 2.x sections 13.4 and 13.5)
// over a mounted FAT volume: the file-system driver of a partition. Open takes paths with
// "\" separators, "." and ".." relative to the handle's directory (a file handle: its
// directory); names are found in any case. Directory reads return EFI_FILE_INFO records,
// "." and ".." included for subdirectories. A directory's FileSize is the space its
// entries take. The revision-2 calls run synchronously and then signal the token's event.
//
// Handles are host objects handed to the driver; those still open when the file system
// goes (the end of the boot) are freed with it.
#pragma once

#include <memory>
#include <set>

#include "platform/host/fat_volume.h"
#include "uefi/protocol/simple_file_system.h"

namespace host {

class Machine;

class FatFileSystem {
 public:
  FatFileSystem(Machine &machine, std::unique_ptr<FatVolume> volume);
  ~FatFileSystem();
  FatFileSystem(const FatFileSystem &) = delete;
  FatFileSystem &operator=(const FatFileSystem &) = delete;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *protocol() { return &simple_.protocol; }
  FatVolume &volume() { return *volume_; }
  size_t open_handles() const { return handles_.size(); }

 private:
  struct Handle;
  struct Instance {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol;  // first: the entry points find the owner
    FatFileSystem *owner;
  };

  static FatFileSystem *FromSimple(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This);
  static Handle *FromFile(EFI_FILE_PROTOCOL *This);
  Handle *NewHandle(std::shared_ptr<FatNode> node, bool writable);
  void CloseHandle(Handle *handle);
  EFI_STATUS DoOpen(Handle *from, EFI_FILE_PROTOCOL **out, const CHAR16 *name, UINT64 mode,
                    UINT64 attributes);
  EFI_STATUS DoRead(Handle *h, UINTN *size, VOID *buffer);
  EFI_STATUS DoWrite(Handle *h, UINTN *size, VOID *buffer);
  EFI_STATUS DoFlush(Handle *h);
  EFI_STATUS SetFileInfo(Handle *h, UINTN size, const VOID *buffer);
  EFI_STATUS Resolve(const std::shared_ptr<FatNode> &from, const std::u16string &path,
                     std::shared_ptr<FatNode> *dir, std::u16string *last);
  std::vector<uint8_t> FileInfoRecord(const FatNode &node);
  std::vector<uint8_t> SystemInfoRecord();
  void Complete(EFI_FILE_IO_TOKEN *token, EFI_STATUS status);

  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This,
                                      EFI_FILE_PROTOCOL **Root);
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes);
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position);
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType,
                                   UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType,
                                   UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI OpenEx(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                  CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes,
                                  EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI ReadEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI WriteEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI FlushEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);

  Machine &machine_;
  std::unique_ptr<FatVolume> volume_;
  Instance simple_;
  std::set<Handle *> handles_;
};

}  // namespace host
