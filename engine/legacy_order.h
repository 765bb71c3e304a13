// Legacy device groups and BBS boot priorities. A legacy boot option names a BBS device
// type; the devices of that type form a group whose order the user sets in setup. The
// groups live in "LegacyDevOrder"; devices the user disabled are also remembered by device
// path in "DisabledDevs", so that they stay disabled when the compatibility support module
// rebuilds its BBS table with other indexes. This unit keeps the groups in line with the
// BBS table at every enumeration, names the devices, writes setup's edits back, and before
// a legacy boot turns BootOrder and the groups into the BBS priorities the legacy BIOS
// boots by. Without the legacy BIOS protocol every operation does nothing.
//
// "LegacyDevOrder" is a sequence of groups: u32 BBS device type, u16 length (2 + 2 per
// entry, counting itself but not the type), then u16 entries (low byte the BBS table
// index, high byte 0xFF for a disabled device). In the variable cache (index 8) and in
// setup's questions a disabled entry holds NextFreeBootOptionNumber instead.
#pragma once

#include "engine/boot_options.h"
#include "engine/variable_cache.h"
#include "uefi/protocol/legacy_bios.h"

#define LEGACY_DEVICE_NAME_CHARS 50

// One device of a legacy option's group, in group order.
typedef struct LEGACY_DEVICE_RECORD {
  UINT16 BbsIndex;
  CHAR16 Name[LEGACY_DEVICE_NAME_CHARS + 1];
} LEGACY_DEVICE_RECORD;
static_assert(offsetof(LEGACY_DEVICE_RECORD, Name) == 2);
static_assert(sizeof(LEGACY_DEVICE_RECORD) == 104);

// Signalled when the legacy device order about to be used differs from the stored one.
inline EFI_GUID gBootOrderChangedSignalGuid = {
    0x1B6BC809, 0xC986, 0x4937, {0x93, 0x4F, 0x1E, 0xA5, 0x86, 0x22, 0xFE, 0x50}};
// "DisabledDevs": the device paths of the disabled legacy devices, one after another.
inline EFI_GUID gDisabledDevsVariableGuid = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};

// The legacy BIOS protocol, once located.
extern EFI_LEGACY_BIOS_PROTOCOL *gLegacyBios;
// Locates the legacy BIOS protocol (once found it is kept); the locate status otherwise.
EFI_STATUS LocateLegacyBios(VOID);

// Rebuilds the groups and the legacy options' device records from BootOrder, the stored
// groups and the BBS table; rewrites "LegacyDevOrder", BootOrder, "LegacyDev" and
// "LegacyGroup". A damaged stored group ends the rebuild without writing anything.
VOID UpdateLegacyDeviceOrder(VOID);
// Rebuilds the live value of variable 8 from its default (loading defaults).
VOID ApplyLegacyDeviceOrderDefaults(VALUE_BUFFER *Live, const VALUE_BUFFER *Default);
// Writes the live value of variable 8 back as "LegacyDevOrder" and "DisabledDevs".
VOID CommitLegacyDeviceOrder(VALUE_BUFFER *Live);
// Setup's edit of one slot of the current legacy group: *NewData receives a new copy of
// the whole cached variable 8 with the change applied (*NewSize bytes) and *Offset
// becomes 0; *NewData is null when nothing can be edited (no variable 8, no cached value,
// no current group, or an offset outside the group's slots).
VOID ApplyBbsPriorityChange(UINT16 NewValue, UINT64 *Offset, VOID **NewData, UINT64 *NewSize);
// The value of the slot next to the slot at Offset (variable 8) in the current group:
// Earlier gives the earlier slot (the first slot for the first), otherwise the later one
// unless it is past the group or holds the disabled marker; a slot that holds the marker
// gives its own value. EFI_NOT_FOUND without a cached value or current group,
// EFI_INVALID_PARAMETER for an offset outside the group's slots.
EFI_STATUS GetNeighbourBbsPriorityEntry(UINT64 Offset, BOOLEAN Earlier, UINT16 *Value);
// The text of a legacy option in a boot order list: "Disabled in BBS Order" when the first
// slot of its cached group holds the disabled marker, else the name of the device record
// with that index, else the option's name; null when the cached order or the group is
// missing or damaged. Not to be freed.
const CHAR16 *GetLegacyDeviceOrderText(const BOOT_OPTION *Option);

// BBS priorities before a legacy boot: every prioritised entry becomes unprioritised,
// then the groups of the legacy options get priorities from 0 up: the option's own group
// without an order list, else the groups of the legacy options the list names, in list
// order, with one counter.
VOID SetBbsPrioritiesForBoot(BOOT_OPTION *Option, const UINT16 *OrderList, UINTN Count);
// The priorities of one group from *Counter on: devices missing from the stored group
// get BBS_DO_NOT_BOOT_FROM, then each enabled entry not at 0 or BBS_DO_NOT_BOOT_FROM gets
// the next number.
VOID AssignGroupBbsPriorities(BOOT_OPTION *Option, UINT16 *Counter);
// Boots one device of a group first: the device at Position gets priority 0, the rest
// follow from 1 (SetBbsPriorities). EFI_INVALID_PARAMETER for a position or BBS index
// outside the tables; the locate or GetBbsInfo status without the legacy BIOS.
EFI_STATUS PrioritizeSingleBbsEntry(BOOT_OPTION *Option, UINTN Position);
// Numbers from First on for the unprioritised entries of every legacy option's group, in
// BootOrder order; devices missing from their group get BBS_DO_NOT_BOOT_FROM.
VOID SetBbsPriorities(UINT16 First);

// True when the entry has no handle, the handle has no device path, or "DisabledDevs"
// holds a path equal to it.
BOOLEAN IsLegacyDeviceInDisabledList(const BBS_TABLE *Entry);
// Whether the group of BBS type GroupType, whose first device has the handle Handle,
// belongs to the legacy option: true, except when the option's file-path list holds a
// second path after its BBS node, the handle's device path differs from it, and the
// path's first node type is neither GroupType nor the option's BBS device type.
BOOLEAN IsLegacyGroupOfOption(const BOOT_OPTION *Option, UINT32 GroupType, EFI_HANDLE Handle);
// The name of a legacy device after the last messaging node of its handle's device path
// that has a name ("SATA %d", "USB %d", "SCSI %d LUN %d", ...), formatted into Name
// (NameChars characters with the terminator); false when no node names it.
BOOLEAN GetLegacyDevicePathName(EFI_HANDLE Handle, UINT16 BbsIndex, const HDD_INFO *HddInfo,
                                UINT16 HddCount, CHAR16 *Name, UINTN NameChars);
