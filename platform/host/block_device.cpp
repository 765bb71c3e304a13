// Block I/O and disk I/O of the simulated disks and partitions.
#include "platform/host/block_device.h"

namespace host {

// Presents a byte store as a UEFI block device and disk device that share one media record. The
// constructor fills in both protocol tables, whose static entry points recover the device from the
// protocol pointer, validate the request, mostly through Check, and then read or write the store.
// Block requests are turned into byte offsets first, while disk requests already carry them. The
// tables point into this object, so it must outlive every user of the protocols.
BlockDevice::BlockDevice(std::shared_ptr<ByteStore> store, uint32_t media_id, bool removable,
                         bool read_only, bool logical_partition)
    : store_(std::move(store)) {
  media_.MediaId = media_id;
  media_.RemovableMedia = removable;
  media_.MediaPresent = TRUE;
  media_.LogicalPartition = logical_partition;
  media_.ReadOnly = read_only;
  media_.WriteCaching = FALSE;
  media_.BlockSize = kBlockSize;
  media_.IoAlign = 0;
  // The last valid block number, not the count: a store of 1,048,576 bytes gives 2047. The store
  // must hold at least one block, or the subtraction wraps.
  media_.LastBlock = store_->size() / kBlockSize - 1;
  media_.LowestAlignedLba = 0;
  media_.LogicalBlocksPerPhysicalBlock = 1;
  media_.OptimalTransferLengthGranularity = 0;

  block_.protocol.Revision = EFI_BLOCK_IO_PROTOCOL_REVISION3;
  block_.protocol.Media = &media_;
  block_.protocol.Reset = &BlockDevice::Reset;
  block_.protocol.ReadBlocks = &BlockDevice::ReadBlocks;
  block_.protocol.WriteBlocks = &BlockDevice::WriteBlocks;
  block_.protocol.FlushBlocks = &BlockDevice::FlushBlocks;
  block_.owner = this;
  disk_.protocol.Revision = EFI_DISK_IO_PROTOCOL_REVISION;
  disk_.protocol.ReadDisk = &BlockDevice::ReadDisk;
  disk_.protocol.WriteDisk = &BlockDevice::WriteDisk;
  disk_.owner = this;
}

void BlockDevice::SetMediaPresent(bool present) {
  media_.MediaPresent = present;
  // Callers still holding the old id then get EFI_MEDIA_CHANGED. Taking media 5 out and putting it
  // back leaves id 7.
  media_.MediaId++;
}

BlockDevice *BlockDevice::FromBlock(EFI_BLOCK_IO_PROTOCOL *This) {
  // Works because protocol is the first member of Instance, so both share one address.
  return This ? reinterpret_cast<Instance<EFI_BLOCK_IO_PROTOCOL> *>(This)->owner : nullptr;
}

BlockDevice *BlockDevice::FromDisk(EFI_DISK_IO_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance<EFI_DISK_IO_PROTOCOL> *>(This)->owner : nullptr;
}

EFI_STATUS BlockDevice::Check(UINT32 media_id, uint64_t offset, UINTN size,
                              const VOID *buffer) const {
  // Absence is tested before the id, so a stale id with no media answers EFI_NO_MEDIA.
  if (!media_.MediaPresent) return EFI_NO_MEDIA;
  if (media_id != media_.MediaId) return EFI_MEDIA_CHANGED;
  if (!buffer && size) return EFI_INVALID_PARAMETER;
  uint64_t total = store_->size();
  // Comparing with the remaining space avoids an overflow in offset + size. With 1024 bytes in
  // total, offset 1000 and size 100 fail because only 24 remain; offset 1024 with size 0 passes.
  if (offset > total || size > total - offset) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockDevice::Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN) {
  return FromBlock(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI BlockDevice::ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                          UINTN BufferSize, VOID *Buffer) {
  BlockDevice *d = FromBlock(This);
  if (!d) return EFI_INVALID_PARAMETER;
  // These early tests run before Check, so each has to report missing media itself. A partial
  // block is reported ahead of a stale media id.
  if (BufferSize % kBlockSize) return d->media_.MediaPresent ? EFI_BAD_BUFFER_SIZE : EFI_NO_MEDIA;
  // Bounding Lba first keeps the multiplication below from wrapping: block 2^55 times 512 would
  // come out as offset 0.
  if (Lba > d->media_.LastBlock)
    return d->media_.MediaPresent ? EFI_INVALID_PARAMETER : EFI_NO_MEDIA;
  EFI_STATUS s = d->Check(MediaId, Lba * kBlockSize, BufferSize, Buffer);
  // An empty request still needs a valid id and block number, but never reaches the store.
  if (EFI_ERROR(s) || BufferSize == 0) return s;
  if (!d->store_->Read(Lba * kBlockSize, Buffer, BufferSize)) return EFI_DEVICE_ERROR;
  // Counts only successful block reads; ReadDisk leaves the counter alone.
  d->blocks_read_ += BufferSize / kBlockSize;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockDevice::WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                           UINTN BufferSize, VOID *Buffer) {
  BlockDevice *d = FromBlock(This);
  if (!d) return EFI_INVALID_PARAMETER;
  // Write protection is reported before a bad size, range or media id. With the media out this
  // test is skipped, so the later ones answer EFI_NO_MEDIA.
  if (d->media_.MediaPresent && d->media_.ReadOnly) return EFI_WRITE_PROTECTED;
  if (BufferSize % kBlockSize) return d->media_.MediaPresent ? EFI_BAD_BUFFER_SIZE : EFI_NO_MEDIA;
  if (Lba > d->media_.LastBlock)
    return d->media_.MediaPresent ? EFI_INVALID_PARAMETER : EFI_NO_MEDIA;
  EFI_STATUS s = d->Check(MediaId, Lba * kBlockSize, BufferSize, Buffer);
  if (EFI_ERROR(s) || BufferSize == 0) return s;
  return d->store_->Write(Lba * kBlockSize, Buffer, BufferSize) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockDevice::FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This) {
  BlockDevice *d = FromBlock(This);
  if (!d) return EFI_INVALID_PARAMETER;
  // Nothing is held back here, since writes go straight to the store, so only the media's presence
  // matters.
  return d->media_.MediaPresent ? EFI_SUCCESS : EFI_NO_MEDIA;
}

EFI_STATUS EFIAPI BlockDevice::ReadDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset,
                                        UINTN BufferSize, VOID *Buffer) {
  BlockDevice *d = FromDisk(This);
  if (!d) return EFI_INVALID_PARAMETER;
  // Offsets are in bytes and need no block alignment: 4 bytes at offset 510 may cross from block 0
  // into block 1.
  EFI_STATUS s = d->Check(MediaId, Offset, BufferSize, Buffer);
  if (EFI_ERROR(s) || BufferSize == 0) return s;
  return d->store_->Read(Offset, Buffer, BufferSize) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockDevice::WriteDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset,
                                         UINTN BufferSize, VOID *Buffer) {
  BlockDevice *d = FromDisk(This);
  if (!d) return EFI_INVALID_PARAMETER;
  // Same precedence as in WriteBlocks: protection first, but only while media is present.
  if (d->media_.MediaPresent && d->media_.ReadOnly) return EFI_WRITE_PROTECTED;
  EFI_STATUS s = d->Check(MediaId, Offset, BufferSize, Buffer);
  if (EFI_ERROR(s) || BufferSize == 0) return s;
  return d->store_->Write(Offset, Buffer, BufferSize) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

}  // namespace host
