// Legacy device groups and BBS boot priorities. Each legacy boot option stands for one
// BBS device type, and all devices of that type make up its group, ordered by the user
// in setup. "LegacyDevOrder" stores the groups. The CSM may renumber its BBS table from
// one boot to the next, so switched-off devices are also kept by device path in
// "DisabledDevs" to survive that. This unit re-syncs the groups with the BBS table on
// every enumeration, names the devices, saves setup's edits, and right before a legacy
// boot converts BootOrder plus the groups into the BBS priorities the legacy BIOS uses.
// With no legacy BIOS protocol installed all of it is a no-op.
//
// "LegacyDevOrder" is a sequence of groups: u32 BBS device type, u16 length (2 + 2 per
// entry, counting itself but not the type), then u16 entries (low byte the BBS table
// index, high byte 0xFF for a disabled device). The variable cache (index 8) and setup's
// questions show a disabled entry as NextFreeBootOptionNumber instead.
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

// Signalled when the legacy device order going into a boot is not the stored one.
inline EFI_GUID BOOT_ORDER_CHANGED_SIGNAL_GUID = {
    0x1B6BC809, 0xC986, 0x4937, {0x93, 0x4F, 0x1E, 0xA5, 0x86, 0x22, 0xFE, 0x50}};
// "DisabledDevs": device paths of switched-off legacy devices, packed end to end.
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
// Applies setup's change of one slot of the current legacy group. The result replaces
// variable 8 as a whole: *NewData gets a fresh copy of it with the edit made (*NewSize
// bytes) and *Offset is set to 0. *NewData stays null when there is nothing to edit (no
// variable 8 or cached value, no current group, or Offset outside the group).
VOID ApplyBbsPriorityChange(UINT16 NewValue, UINT64 *Offset, VOID **NewData, UINT64 *NewSize);
// The neighbour of the slot at Offset of variable 8 within the current group, for the
// move-up and move-down keys. Earlier: the slot before it (the first slot is its own
// neighbour). Otherwise the slot after it, unless that lies outside the group or is
// disabled, in which case the slot itself. A disabled slot always answers itself.
// EFI_NOT_FOUND without a cached value or current group, EFI_INVALID_PARAMETER when
// Offset is not one of the group's slots.
EFI_STATUS GetNeighbourBbsPriorityEntry(UINT64 Offset, BOOLEAN Earlier, UINT16 *Value);
// How a legacy option is labelled among the boot-order questions. A group whose first
// slot is disabled reads "Disabled in BBS Order"; otherwise the label is the name of the
// device leading the group, falling back to the option's own name. Null if the cached
// order lacks the group or is damaged. Not to be freed.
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

// True for an entry without a handle or device path, and for one whose device path is
// listed in "DisabledDevs".
BOOLEAN IsLegacyDeviceInDisabledList(const BBS_TABLE *Entry);
// Whether the group of BBS type GroupType led by the device on Handle belongs to the
// legacy option. It does, unless the option carries a second file path behind its BBS
// node that names some other device: a path that differs from Handle's and whose first
// node type matches neither GroupType nor the option's own device type.
BOOLEAN IsLegacyGroupOfOption(const BOOT_OPTION *Option, UINT32 GroupType, EFI_HANDLE Handle);
// The name of a legacy device after the last messaging node of its handle's device path
// that has a name ("SATA %d", "USB %d", "SCSI %d LUN %d", ...), formatted into Name
// (NameChars characters with the terminator); false when no node names it.
BOOLEAN GetLegacyDevicePathName(EFI_HANDLE Handle, UINT16 BbsIndex, const HDD_INFO *HddInfo,
                                UINT16 HddCount, CHAR16 *Name, UINTN NameChars);
