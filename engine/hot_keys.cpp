// The hot-key list, built from the Key#### variables.
#include "engine/hot_keys.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_options.h"
#include "engine/byte_cursor.h"
#include "engine/hii_strings.h"
#include "engine/key_action.h"
#include "engine/utilities.h"
#include "uefi/protocol/simple_text_in_ex.h"
#include "uefi/protocol/unicode_collation.h"

HOT_KEY_ENTRY *gHotKeyList = nullptr;
UINTN gHotKeyCount = 0;
UINTN gHotKeyCapacity = 0;

namespace {

#define HOT_KEY_LIST_STEP 10

// Key-data modifier bits and the shift-state bits (left and right) each stands for.
struct MODIFIER_BIT {
  UINT32 KeyData;
  UINT32 ShiftState;
};
constexpr MODIFIER_BIT kModifiers[] = {
    {1u << 8, EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_SHIFT_PRESSED},
    {1u << 9, EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED},
    {1u << 10, EFI_LEFT_ALT_PRESSED | EFI_RIGHT_ALT_PRESSED},
    {1u << 11, EFI_LEFT_LOGO_PRESSED | EFI_RIGHT_LOGO_PRESSED},
    {1u << 12, EFI_MENU_KEY_PRESSED},
    {1u << 13, EFI_SYS_REQ_PRESSED},
};

bool GrowList() {
  UINTN grown = gHotKeyCapacity + HOT_KEY_LIST_STEP;
  VOID *list = ReallocBuffer(gHotKeyList, gHotKeyCapacity * sizeof(HOT_KEY_ENTRY),
                             grown * sizeof(HOT_KEY_ENTRY));
  if (!list) return false;
  gHotKeyList = (HOT_KEY_ENTRY *)list;
  gHotKeyCapacity = grown;
  return true;
}

// The CRC-32 of the Boot#### variable a hot key names; false when it is absent or empty.
bool BootOptionCrc(UINT16 Number, UINT32 *Crc) {
  CHAR16 name[9];
  FormatWideString(name, sizeof(name), u"Boot%04X", (UINT32)Number);
  UINTN size = 0;
  VOID *data = ReadVariableAlloc(name, &gEfiGlobalVariableGuid, nullptr, &size);
  bool ok = data && size > 0 && !EFI_ERROR(gBS->CalculateCrc32(data, size, Crc));
  FreePoolBuffer(data);
  return ok;
}

// Parses a Key#### record into *Entry (keys ORed from the last to the first); false when
// the record is shorter than its fixed part or than the keys it announces.
bool ParseKeyOption(const UINT8 *Data, UINTN Size, HOT_KEY_ENTRY *Entry) {
  BYTE_CURSOR c = MakeByteCursor(Data, Size);
  UINT32 key_data = 0, crc = 0;
  UINT16 number = 0;
  if (!CursorReadU32(&c, &key_data) || !CursorReadU32(&c, &crc) || !CursorReadU16(&c, &number))
    return false;
  UINTN keys = KEY_OPTION_KEY_COUNT(key_data);
  // The keys follow the option number directly (the UEFI layout).
  static_assert(4 + 4 + 2 == KEY_OPTION_KEYS_OFFSET);
  if (CursorRemaining(&c) < keys * 4) return false;
  *Entry = HOT_KEY_ENTRY{};
  Entry->ShiftState = EFI_SHIFT_STATE_VALID;
  for (const MODIFIER_BIT &m : kModifiers) {
    if (key_data & m.KeyData) Entry->ShiftState |= m.ShiftState;
  }
  Entry->BootOptionNumber = number;
  Entry->BootOptionCrc = crc;
  for (UINTN k = keys; k-- > 0;) {
    UINT16 scan = 0, character = 0;
    ReadBytesAt(Data, Size, KEY_OPTION_KEYS_OFFSET + k * 4, &scan, 2);
    ReadBytesAt(Data, Size, KEY_OPTION_KEYS_OFFSET + k * 4 + 2, &character, 2);
    Entry->ScanCode |= scan;
    Entry->Character |= character;
  }
  return true;
}

BOOLEAN VisitKeyName(const CHAR16 *Name, UINTN Length, VOID *Context) {
  EFI_UNICODE_COLLATION_PROTOCOL *collation = (EFI_UNICODE_COLLATION_PROTOCOL *)Context;
  static const CHAR16 kKey[] = u"Key[0-9a-f][0-9a-f][0-9a-f][0-9a-f]";
  if (Length == 7 && collation->MetaiMatch(collation, (CHAR16 *)Name, (CHAR16 *)kKey))
    AddHotKeyBootOption(Name);
  return TRUE;
}

// Sets the key bit of "BootOptionSupport", keeping its other bits and its attributes.
VOID SetBootOptionSupport() {
  UINT32 attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  UINTN size = 0;
  VOID *data = nullptr;
  EFI_STATUS status =
      ReadVariableChecked(u"BootOptionSupport", &gEfiGlobalVariableGuid, &attributes, &data, &size);
  // A value that cannot be read is not overwritten with one that lost its other bits.
  if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return;
  UINT32 value = 0;
  if (data) memcpy(&value, data, size < sizeof(value) ? size : sizeof(value));
  FreePoolBuffer(data);
  value |= BOOT_OPTION_SUPPORT_KEY;
  status = gRT->SetVariable((CHAR16 *)u"BootOptionSupport", &gEfiGlobalVariableGuid, attributes,
                            sizeof(value), &value);
  if (EFI_ERROR(status))
    PrintDebugMessage(DEBUG_WARN, "BootOptionSupport not written: %r\n", status);
}

}  // namespace

VOID ClearHotKeyList(VOID) {
  FreeAndNullPointer(&gHotKeyList);
  gHotKeyCount = 0;
  gHotKeyCapacity = 0;
}

VOID TrimHotKeyList(VOID) {
  if (gHotKeyCount == gHotKeyCapacity) return;
  if (gHotKeyCount == 0) {
    ClearHotKeyList();
    return;
  }
  VOID *list = ReallocBuffer(gHotKeyList, gHotKeyCount * sizeof(HOT_KEY_ENTRY),
                             gHotKeyCount * sizeof(HOT_KEY_ENTRY));
  if (!list) return;
  gHotKeyList = (HOT_KEY_ENTRY *)list;
  gHotKeyCapacity = gHotKeyCount;
}

VOID AddHotKeyBootOption(const CHAR16 *Name) {
  if (!Name || !gRT || !gBS) return;
  if (gHotKeyCount == gHotKeyCapacity && !GrowList()) return;
  UINTN size = 0;
  UINT8 *data = (UINT8 *)ReadVariableAlloc(Name, &gEfiGlobalVariableGuid, nullptr, &size);
  if (!data) return;
  HOT_KEY_ENTRY entry;
  bool valid = ParseKeyOption(data, size, &entry);
  FreePoolBuffer(data);
  if (!valid) {
    PrintDebugMessage(DEBUG_WARN, "%s is not a valid key option, skipped\n", Name);
    return;
  }
  // A hot key made for an option that has changed since is stale.
  UINT32 crc = 0;
  if (!BootOptionCrc(entry.BootOptionNumber, &crc) || crc != entry.BootOptionCrc) return;
  gHotKeyList[gHotKeyCount++] = entry;
}

VOID LoadHotKeyBootOptions(VOID) {
  ClearHotKeyList();
  if (!gRT || !gBS) return;
  SetBootOptionSupport();
  EFI_UNICODE_COLLATION_PROTOCOL *collation = nullptr;
  if (!EFI_ERROR(LocateUnicodeCollation(&collation)) && collation) {
    EFI_STATUS status = WalkVariableNames(&VisitKeyName, collation);
    if (EFI_ERROR(status))
      PrintDebugMessage(DEBUG_WARN, "LoadHotKeyBootOptions: walk ended: %r\n", status);
  }
  TrimHotKeyList();
}

const HOT_KEY_ENTRY *FindHotKeyForKey(UINT16 ScanCode, CHAR16 Character, UINT32 ShiftState) {
  for (UINTN i = 0; gHotKeyList && i < gHotKeyCount; i++) {
    const HOT_KEY_ENTRY *entry = &gHotKeyList[i];
    if (entry->ScanCode == ScanCode && entry->Character == Character &&
        MatchKeyShiftState(ShiftState, entry->ShiftState))
      return entry;
  }
  return nullptr;
}
