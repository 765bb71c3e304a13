// Hot-key boot options: the Key#### variables bind a key combination to a Boot####
// option. The engine reads them into a list that the POST hot-key poll compares every
// key of the press-key wait with; a match boots the option the entry names.
//
// Key#### (EFI global variable) has the UEFI key-option layout: u32 key data (bits 8-13
// shift, control, alt, logo, menu, system request; bits 30-31 the number of keys), u32
// CRC-32 of the whole Boot#### variable it was made for, u16 that option's number, then
// from byte 10 one {u16 scan code, u16 character} pair per key. The platform's writer of
// Key#### variables uses this layout.
#pragma once

#include "uefi/uefi.h"

typedef struct {
  UINT16 ScanCode;    // OR of the scan codes of every key of the variable
  CHAR16 Character;   // OR of their characters
  UINT32 ShiftState;  // EFI_SHIFT_STATE_VALID plus both bits of each modifier
  UINT16 BootOptionNumber;
  UINT32 BootOptionCrc;
} HOT_KEY_ENTRY;
static_assert(offsetof(HOT_KEY_ENTRY, ShiftState) == 4);
static_assert(offsetof(HOT_KEY_ENTRY, BootOptionNumber) == 8);
static_assert(offsetof(HOT_KEY_ENTRY, BootOptionCrc) == 12);
static_assert(sizeof(HOT_KEY_ENTRY) == 16);

// The fixed part of a Key#### variable and where its keys start.
#define KEY_OPTION_KEYS_OFFSET 10
#define KEY_OPTION_KEY_COUNT(KeyData) (((KeyData) >> 30) & 3u)

// "BootOptionSupport" bit 0: the firmware supports boot-option hot keys.
#define BOOT_OPTION_SUPPORT_KEY 0x00000001u

extern HOT_KEY_ENTRY *gHotKeyList;
extern UINTN gHotKeyCount;
extern UINTN gHotKeyCapacity;

// Rebuilds the list from every Key#### variable and sets the key bit of
// "BootOptionSupport".
VOID LoadHotKeyBootOptions(VOID);
// Appends the entry of one Key#### variable when it is valid: present, well-formed, and
// its CRC equal to that of the Boot#### variable it names.
VOID AddHotKeyBootOption(const CHAR16 *Name);
// Empties the list (storage freed).
VOID ClearHotKeyList(VOID);
// Cuts the list's storage to its count.
VOID TrimHotKeyList(VOID);
// The first entry with this scan code and character whose shift state the key's satisfies
// (MatchKeyShiftState); null when none.
const HOT_KEY_ENTRY *FindHotKeyForKey(UINT16 ScanCode, CHAR16 Character, UINT32 ShiftState);
