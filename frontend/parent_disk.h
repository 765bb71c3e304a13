// The whole disk a partition belongs to, for texts that name a disk (its size in a boot
// option's name).
#pragma once

#include "uefi/uefi.h"

// For a handle whose block I/O is a partition, the block-I/O handle of the disk that
// holds it: the device path is shortened one node at a time until it leads to a handle
// that is not a partition. Handles that are not partitions, or a failed step, return
// Handle itself.
EFI_HANDLE GetParentDiskHandle(EFI_HANDLE Handle);
