// The whole disk of a partition.
#include "frontend/parent_disk.h"

#include "common/globals.h"
#include "common/pool.h"
#include "engine/utilities.h"
#include "uefi/protocol/block_io.h"

namespace {

// Whether the handle carries block I/O whose media is a logical partition.
bool IsPartition(EFI_HANDLE Handle) {
  EFI_BLOCK_IO_PROTOCOL *block = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiBlockIoProtocolGuid, (VOID **)&block)) || !block ||
      !block->Media)
    return false;
  return block->Media->LogicalPartition != FALSE;
}

// Replaces the last node before the end node with the end node; false when the path has
// no node left to remove. Size is the path's size with its end node.
bool RemoveLastNode(EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size) {
  UINT8 *p = (UINT8 *)Path;
  UINTN offset = 0, last = Size;
  while (offset + END_DEVICE_PATH_LENGTH <= Size) {
    EFI_DEVICE_PATH_PROTOCOL *node = (EFI_DEVICE_PATH_PROTOCOL *)(p + offset);
    if (IsDevicePathEnd(node)) break;
    last = offset;
    offset += DevicePathNodeLength(node);
  }
  if (last == Size) return false;
  SetDevicePathEndNode((EFI_DEVICE_PATH_PROTOCOL *)(p + last));
  return true;
}

}  // namespace

EFI_HANDLE GetParentDiskHandle(EFI_HANDLE Handle) {
  if (!Handle || !gBS || !IsPartition(Handle)) return Handle;
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, (VOID **)&path)) || !path)
    return Handle;
  UINTN size = DevicePathSize(path);
  EFI_DEVICE_PATH_PROTOCOL *copy = DuplicateDevicePath(path);
  if (!copy) return Handle;
  EFI_HANDLE result = Handle;
  // Every step shortens the path by one node, so the walk ends.
  while (RemoveLastNode(copy, size)) {
    EFI_DEVICE_PATH_PROTOCOL *remaining = copy;
    EFI_HANDLE parent = nullptr;
    if (EFI_ERROR(gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &remaining, &parent)) || !parent)
      break;
    if (!IsPartition(parent)) {
      result = parent;
      break;
    }
  }
  FreePoolBuffer(copy);
  return result;
}
