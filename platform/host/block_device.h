// EFI_BLOCK_IO_PROTOCOL and EFI_DISK_IO_PROTOCOL (UEFI 2.x sections 13.9 and 13.7) over the
// bytes of a disk or a partition. Requests are checked as UEFI says: the
// media id (EFI_MEDIA_CHANGED), the media's presence (EFI_NO_MEDIA), whole blocks
// (EFI_BAD_BUFFER_SIZE), the range (EFI_INVALID_PARAMETER) and write protection
// (EFI_WRITE_PROTECTED). Taking the media out and putting it back (removable devices)
// changes the media id.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/byte_store.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/disk_io.h"
#include "uefi/uefi.h"

namespace host {

class BlockDevice {
 public:
  static constexpr uint32_t kBlockSize = 512;

  // `store` holds the device's blocks (its size a multiple of the block size).
  BlockDevice(std::shared_ptr<ByteStore> store, uint32_t media_id, bool removable, bool read_only,
              bool logical_partition);
  BlockDevice(const BlockDevice &) = delete;
  BlockDevice &operator=(const BlockDevice &) = delete;

  EFI_BLOCK_IO_PROTOCOL *block_io() { return &block_.protocol; }
  EFI_DISK_IO_PROTOCOL *disk_io() { return &disk_.protocol; }
  const EFI_BLOCK_IO_MEDIA &media() const { return media_; }
  ByteStore &store() { return *store_; }

  // Host side: take the media out or put it in (a new media id either way).
  void SetMediaPresent(bool present);
  uint64_t blocks_read() const { return blocks_read_; }

 private:
  template <typename P>
  struct Instance {
    P protocol;  // first: the entry points find the device from This
    BlockDevice *owner;
  };
  static BlockDevice *FromBlock(EFI_BLOCK_IO_PROTOCOL *This);
  static BlockDevice *FromDisk(EFI_DISK_IO_PROTOCOL *This);
  EFI_STATUS Check(UINT32 media_id, uint64_t offset, UINTN size, const VOID *buffer) const;

  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                      UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                       UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This);
  static EFI_STATUS EFIAPI ReadDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset,
                                    UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI WriteDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset,
                                     UINTN BufferSize, VOID *Buffer);

  std::shared_ptr<ByteStore> store_;
  EFI_BLOCK_IO_MEDIA media_{};
  Instance<EFI_BLOCK_IO_PROTOCOL> block_{};
  Instance<EFI_DISK_IO_PROTOCOL> disk_{};
  uint64_t blocks_read_ = 0;
};

}  // namespace host
