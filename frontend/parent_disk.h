// The whole disk a partition belongs to, for texts that name a disk (its size in a boot
// option's name).
#pragma once

#include "uefi/uefi.h"

// When the handle's block-I/O media is a logical partition: the block-I/O handle of the
// disk, found by taking the last node off the partition's device path until the handle
// the shorter path leads to is not a partition. Any other handle, or a step that fails,
// gives the handle back.
EFI_HANDLE GetParentDiskHandle(EFI_HANDLE Handle);
