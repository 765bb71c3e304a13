// Hot-key boot options: a Key#### variable ties a key combination to one Boot####
// option. The engine keeps them in a list; during the press-key wait each key read is
// looked up there, and a hit boots the bound option.
//
// Key#### is a UEFI global variable in the standard key-option layout: u32 key data
// (bits 8-13 the modifiers shift, control, alt, logo, menu and system request, bits 30-31
// the key count), u32 CRC-32 over the bound Boot#### variable as it was when the binding
// was made, u16 the bound option number, and from byte 10 a {u16 scan code, u16
// character} pair for each key.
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

// Reads all Key#### variables into a fresh list and advertises hot-key support in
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
