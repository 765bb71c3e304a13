// The boot and driver option tables: enumeration of the load-option variables, the
// rebuilt orders, and the boot menu's flat list of entries.
#include "engine/boot_options.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_flow.h"
#include "engine/byte_cursor.h"
#include "engine/engine_variables.h"
#include "engine/hii_strings.h"
#include "engine/hot_keys.h"
#include "engine/legacy_order.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "frontend/parent_disk.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/unicode_collation.h"

BOOT_OPTION *gBootOptions = nullptr;
UINTN gBootOptionCount = 0;
BOOT_OPTION *gDriverOptions = nullptr;
UINTN gDriverOptionCount = 0;
UINT16 NextFreeBootOptionNumber = 0xFFFF;
UINT16 NextFreeDriverOptionNumber = 0xFFFF;
BOOT_OPTION *CurrentLegacyGroup = nullptr;

namespace {

#define OPTION_TABLE_STEP 10
#define VARIABLE_NAME_FIRST_BYTES 80
// A variable name longer than this is not one of ours; a store that asks for more ends
// the walk rather than the pool.
#define VARIABLE_NAME_MAX_BYTES (32u * 1024u)
#define DISK_SIZE_TEXT_CHARS 32

UINTN gBootOptionCapacity = 0;
UINTN gDriverOptionCapacity = 0;

BOOT_OPTION *FindIn(BOOT_OPTION *Table, UINTN Count, UINT16 Number) {
  for (UINTN i = 0; Table && i < Count; i++) {
    if (Table[i].OptionNumber == Number) return &Table[i];
  }
  return nullptr;
}

VOID FreeOptionEntry(BOOT_OPTION *Option) {
  FreeAndNullPointer(&Option->Name);
  FreeAndNullPointer(&Option->DevicePath);
  FreeAndNullPointer(&Option->OptionalData);
  FreeAndNullPointer(&Option->LegacyDevices);
  Option->LegacyDeviceCount = 0;
}

VOID FreeTable(BOOT_OPTION **Table, UINTN *Count, UINTN *Capacity) {
  for (UINTN i = 0; *Table && i < *Count; i++) FreeOptionEntry(&(*Table)[i]);
  FreeAndNullPointer(Table);
  *Count = 0;
  *Capacity = 0;
}

// Appends a copy of Entry (which then belongs to the table); grows by ten entries.
EFI_STATUS AppendOption(BOOT_OPTION **Table, UINTN *Count, UINTN *Capacity,
                        const BOOT_OPTION *Entry) {
  if (*Count == *Capacity) {
    UINTN grown = *Capacity + OPTION_TABLE_STEP;
    VOID *table =
        ReallocBuffer(*Table, *Capacity * sizeof(BOOT_OPTION), grown * sizeof(BOOT_OPTION));
    if (!table) return EFI_OUT_OF_RESOURCES;
    *Table = (BOOT_OPTION *)table;
    *Capacity = grown;
  }
  (*Table)[(*Count)++] = *Entry;
  return EFI_SUCCESS;
}

// Cuts a table's storage to its count.
VOID TrimTable(BOOT_OPTION **Table, UINTN Count, UINTN *Capacity) {
  if (Count == *Capacity) return;
  if (Count == 0) {
    FreeAndNullPointer(Table);
    *Capacity = 0;
    return;
  }
  VOID *table = ReallocBuffer(*Table, Count * sizeof(BOOT_OPTION), Count * sizeof(BOOT_OPTION));
  if (!table) return;  // the larger storage stays: nothing is lost
  *Table = (BOOT_OPTION *)table;
  *Capacity = Count;
}

int HexDigit(CHAR16 c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool ParseOptionNumber(const CHAR16 *Digits, UINT16 *Number) {
  UINT16 value = 0;
  for (UINTN i = 0; i < 4; i++) {
    int d = HexDigit(Digits[i]);
    if (d < 0) return false;
    value = (UINT16)((value << 4) | d);
  }
  *Number = value;
  return true;
}

// Parses an EFI_LOAD_OPTION record of Size bytes into *Option (all but the number):
// attributes and file-path-list length (6 bytes), the description with its terminator,
// the file-path list (its length must fit, and its first path must be well formed within
// it) and the rest as optional data. EFI_INVALID_PARAMETER for a malformed record.
EFI_STATUS ParseLoadOption(const UINT8 *Data, UINTN Size, BOOT_OPTION *Option) {
  BYTE_CURSOR c = MakeByteCursor(Data, Size);
  UINT32 attributes = 0;
  UINT16 list_length = 0;
  if (!CursorReadU32(&c, &attributes) || !CursorReadU16(&c, &list_length))
    return EFI_INVALID_PARAMETER;
  const UINT8 *description = CursorPosition(&c);
  UINTN chars = 0;
  for (;;) {
    UINT16 ch;
    if (!CursorReadU16(&c, &ch)) return EFI_INVALID_PARAMETER;
    if (ch == 0) break;
    chars++;
  }
  if (list_length > CursorRemaining(&c)) return EFI_INVALID_PARAMETER;
  const UINT8 *list = CursorPosition(&c);
  if (DevicePathSizeWithin((const EFI_DEVICE_PATH_PROTOCOL *)list, list_length) == 0)
    return EFI_INVALID_PARAMETER;
  CursorSkip(&c, list_length);
  UINTN optional_size = CursorRemaining(&c);

  *Option = BOOT_OPTION{};
  Option->Attributes = attributes;
  Option->Name = (CHAR16 *)AllocateZeroedPoolBuffer((chars + 1) * sizeof(CHAR16));
  Option->DevicePath = (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(list_length, list);
  if (optional_size)
    Option->OptionalData = (UINT8 *)AllocateCopyPool(optional_size, CursorPosition(&c));
  if (!Option->Name || !Option->DevicePath || (optional_size && !Option->OptionalData)) {
    FreeOptionEntry(Option);
    return EFI_OUT_OF_RESOURCES;
  }
  memcpy(Option->Name, description, chars * sizeof(CHAR16));
  Option->FilePathListLength = list_length;
  Option->OptionalDataSize = optional_size;
  return EFI_SUCCESS;
}

// Whether the option's first path has a node of a disk that a size text can name: an
// ATAPI, USB, SATA or NVMe messaging node, or the platform's legacy-drive node.
bool PathNamesDisk(const BOOT_OPTION *Option) {
  const UINT8 *p = (const UINT8 *)Option->DevicePath;
  UINTN size = DevicePathSizeWithin(Option->DevicePath, (UINTN)Option->FilePathListLength);
  for (UINTN offset = 0; offset + END_DEVICE_PATH_LENGTH <= size;) {
    const EFI_DEVICE_PATH_PROTOCOL *node = (const EFI_DEVICE_PATH_PROTOCOL *)(p + offset);
    if (IsDevicePathEnd(node)) break;
    if (node->Type == MESSAGING_DEVICE_PATH &&
        (node->SubType == MSG_ATAPI_DP || node->SubType == MSG_USB_DP ||
         node->SubType == MSG_SATA_DP || node->SubType == MSG_NVME_NAMESPACE_DP))
      return true;
    if (node->Type == BBS_DEVICE_PATH && node->SubType == BBS_LEGACY_DRIVE_DP) return true;
    offset += DevicePathNodeLength(node);
  }
  return false;
}

VOID TrimTrailingBlanks(CHAR16 *Text) {
  UINTN n = WideStringLength(Text);
  while (n > 0 && Text[n - 1] == u' ') Text[--n] = 0;
}

// An EFI boot option on a disk with media is named after its description without
// trailing blanks, followed by the disk's size text.
VOID AppendDiskSize(BOOT_OPTION *Option) {
  if (IsLegacyBootOption(Option) || !PathNamesDisk(Option)) return;
  CHAR16 text[DISK_SIZE_TEXT_CHARS];
  if (!FindDiskSizeText(Option->DevicePath, text, sizeof(text))) return;
  TrimTrailingBlanks(Option->Name);
  UINTN name_chars = WideStringLength(Option->Name);
  UINTN text_chars = WideStringLength(text);
  CHAR16 *name = (CHAR16 *)AllocateZeroedPoolBuffer((name_chars + text_chars + 1) * sizeof(CHAR16));
  if (!name) return;  // the description stays the name
  memcpy(name, Option->Name, name_chars * sizeof(CHAR16));
  memcpy(name + name_chars, text, text_chars * sizeof(CHAR16));
  FreePoolBuffer(Option->Name);
  Option->Name = name;
}

// Adds one Boot#### or Driver#### variable to its table. A missing or malformed variable
// is left out; a failed allocation gives EFI_OUT_OF_RESOURCES.
EFI_STATUS ReadLoadOption(const CHAR16 *Name, const CHAR16 *Digits, BOOLEAN IsBoot) {
  UINT16 number;
  if (!ParseOptionNumber(Digits, &number)) return EFI_SUCCESS;
  UINTN size = 0;
  UINT8 *data = nullptr;
  EFI_STATUS status =
      ReadVariableChecked(Name, &gEfiGlobalVariableGuid, nullptr, (VOID **)&data, &size);
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;  // gone since its name was listed
  if (EFI_ERROR(status)) return status;
  BOOT_OPTION entry;
  status = ParseLoadOption(data, size, &entry);
  FreePoolBuffer(data);
  if (status == EFI_INVALID_PARAMETER) {
    PrintDebugMessage(DEBUG_WARN, "EnumerateBootOptions: %s is not a valid load option, skipped\n",
                      Name);
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(status)) return status;
  entry.OptionNumber = number;
  if (IsBoot) {
    AppendDiskSize(&entry);
    status = AppendOption(&gBootOptions, &gBootOptionCount, &gBootOptionCapacity, &entry);
  } else {
    status = AppendOption(&gDriverOptions, &gDriverOptionCount, &gDriverOptionCapacity, &entry);
  }
  if (EFI_ERROR(status)) FreeOptionEntry(&entry);
  return status;
}

struct ENUMERATION {
  EFI_UNICODE_COLLATION_PROTOCOL *Collation;
  EFI_STATUS Status;
};

BOOLEAN Matches(EFI_UNICODE_COLLATION_PROTOCOL *Collation, const CHAR16 *Name,
                const CHAR16 *Pattern) {
  return Collation->MetaiMatch(Collation, (CHAR16 *)Name, (CHAR16 *)Pattern);
}

BOOLEAN VisitOptionName(const CHAR16 *Name, UINTN Length, VOID *Context) {
  ENUMERATION *e = (ENUMERATION *)Context;
  static const CHAR16 kBoot[] = u"boot[0-9a-f][0-9a-f][0-9a-f][0-9a-f]";
  static const CHAR16 kDriver[] = u"Driver[0-9a-f][0-9a-f][0-9a-f][0-9a-f]";
  static const CHAR16 kKey[] = u"Key[0-9a-f][0-9a-f][0-9a-f][0-9a-f]";
  EFI_STATUS status = EFI_SUCCESS;
  if (Length == 8 && Matches(e->Collation, Name, kBoot)) {
    status = ReadLoadOption(Name, Name + 4, TRUE);
  } else if (Length == 10 && Matches(e->Collation, Name, kDriver)) {
    status = ReadLoadOption(Name, Name + 6, FALSE);
  } else if (Length == 7 && Matches(e->Collation, Name, kKey)) {
    AddHotKeyBootOption(Name);
  }
  if (EFI_ERROR(status)) {
    e->Status = status;
    return FALSE;
  }
  return TRUE;
}

// Boot flow 7 reads only the option that the cached BootOrder names first.
EFI_STATUS ReadFirstOrderedOption(ENUMERATION *e) {
  UINT64 size = 0;
  UINT8 *order = (UINT8 *)ReadVariablePreferCache(u"BootOrder", &gEfiGlobalVariableGuid,
                                                  VARIABLE_INDEX_BOOT_ORDER, &size);
  if (!order) return EFI_SUCCESS;
  EFI_STATUS status = EFI_SUCCESS;
  if (size >= 2) {
    UINT16 first;
    memcpy(&first, order, 2);
    CHAR16 name[9];
    FormatWideString(name, sizeof(name), u"Boot%04X", (UINT32)first);
    status = ReadLoadOption(name, name + 4, TRUE);
  }
  FreePoolBuffer(order);
  e->Status = status;
  return status;
}

UINT16 HighestFreeNumber(BOOT_OPTION *Table, UINTN Count) {
  UINT16 number = 0xFFFF;
  while (number > 0 && FindIn(Table, Count, number)) number--;
  return number;
}

bool ContainsNumber(const UINT16 *List, UINTN Count, UINT16 Number) {
  for (UINTN i = 0; i < Count; i++) {
    if (List[i] == Number) return true;
  }
  return false;
}

// The rebuilt order: the active options in the old order (unknown, inactive and repeated
// entries dropped), then the active options it does not list, then the inactive ones,
// both in table order. Every option number appears once; returns the entry count.
UINTN BuildOrder(const UINT8 *Old, UINTN OldSize, BOOT_OPTION *Table, UINTN Count, UINT16 *Order) {
  UINTN n = 0;
  for (UINTN i = 0; Old && i + 2 <= OldSize; i += 2) {
    UINT16 number;
    memcpy(&number, Old + i, 2);
    BOOT_OPTION *option = FindIn(Table, Count, number);
    if (option && (option->Attributes & LOAD_OPTION_ACTIVE) && !ContainsNumber(Order, n, number) &&
        n < Count)
      Order[n++] = number;
  }
  for (UINTN pass = 0; pass < 2; pass++) {
    BOOLEAN active = pass == 0;
    for (UINTN i = 0; i < Count && n < Count; i++) {
      if (((Table[i].Attributes & LOAD_OPTION_ACTIVE) != 0) != active) continue;
      if (!ContainsNumber(Order, n, Table[i].OptionNumber)) Order[n++] = Table[i].OptionNumber;
    }
  }
  return n;
}

// Rewrites an order variable from its table; false when the new list cannot be made.
bool RewriteOrder(const CHAR16 *Name, BOOT_OPTION *Table, UINTN Count) {
  UINTN old_size = 0;
  UINT8 *old = nullptr;
  EFI_STATUS status =
      ReadVariableChecked(Name, &gEfiGlobalVariableGuid, nullptr, (VOID **)&old, &old_size);
  // An order that cannot be read is not replaced by one made without it.
  if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return false;
  UINT16 *order =
      (UINT16 *)AllocateZeroedPoolBuffer(Count ? Count * sizeof(UINT16) : sizeof(UINT16));
  if (!order) {
    FreePoolBuffer(old);
    return false;
  }
  UINTN n = BuildOrder(old, old ? old_size : 0, Table, Count, order);
  FreePoolBuffer(old);
  status = gRT->SetVariable(
      (CHAR16 *)Name, &gEfiGlobalVariableGuid,
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
      n * sizeof(UINT16), order);
  if (EFI_ERROR(status) && !(n == 0 && status == EFI_NOT_FOUND))
    PrintDebugMessage(DEBUG_WARN, "Writing %s failed: %r\n", Name, status);
  FreePoolBuffer(order);
  return true;
}

VOID WriteCount(const CHAR16 *Name, EFI_GUID *Guid, UINT16 Value) {
  gRT->SetVariable((CHAR16 *)Name, Guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(Value), &Value);
}

// The live cache entry of a variable index, or null when it holds no value.
const VALUE_BUFFER *CachedValue(UINT32 Index) {
  if (!gVariableCache || Index >= GetVariableCount()) return nullptr;
  const VALUE_BUFFER *entry = &gVariableCache[Index];
  if (!entry->Buffer || entry->Size == 0) return nullptr;
  return entry;
}

bool AlreadyWalked(BOOT_OPTION *const *Walk, UINTN Count, const BOOT_OPTION *Option) {
  for (UINTN i = 0; i < Count; i++) {
    if (Walk[i] == Option) return true;
  }
  return false;
}

// The cached BootOrder completed to name every option once: positions from its first
// disabled marker on are filled with the missing options in table order, the listed
// options are taken once each, and whatever is still missing goes at the end in table
// order. A new array of gBootOptionCount entries; null without a cached BootOrder or
// when the allocation fails.
BOOT_OPTION **CompletedCachedOrder() {
  const VALUE_BUFFER *cached = CachedValue(VARIABLE_INDEX_BOOT_ORDER);
  if (!cached || gBootOptionCount == 0) return nullptr;
  UINTN n = (UINTN)(cached->Size / 2);
  UINT16 *order = (UINT16 *)AllocateZeroedPoolBuffer(n ? n * sizeof(UINT16) : sizeof(UINT16));
  BOOT_OPTION **walk =
      (BOOT_OPTION **)AllocateZeroedPoolBuffer(gBootOptionCount * sizeof(BOOT_OPTION *));
  if (!order || !walk) {
    FreePoolBuffer(order);
    FreePoolBuffer(walk);
    return nullptr;
  }
  memcpy(order, cached->Buffer, n * sizeof(UINT16));
  UINTN p = 0;
  while (p < n && order[p] != NextFreeBootOptionNumber) p++;
  for (UINTN i = 0; i < gBootOptionCount && p < n; i++) {
    UINT16 number = gBootOptions[i].OptionNumber;
    // Held by the cached list as it was: the marker positions hold nothing yet.
    bool held = false;
    for (UINTN k = 0; k < n && !held; k++) {
      UINT16 original;
      memcpy(&original, cached->Buffer + k * 2, 2);
      held = original == number;
    }
    if (!held && !ContainsNumber(order, p, number)) order[p++] = number;
  }
  UINTN k = 0;
  for (UINTN i = 0; i < n && k < gBootOptionCount; i++) {
    BOOT_OPTION *option = FindBootOption(order[i]);
    if (option && !AlreadyWalked(walk, k, option)) walk[k++] = option;
  }
  for (UINTN i = 0; i < gBootOptionCount && k < gBootOptionCount; i++) {
    if (!AlreadyWalked(walk, k, &gBootOptions[i])) walk[k++] = &gBootOptions[i];
  }
  FreePoolBuffer(order);
  return walk;
}

UINTN MenuEntriesOf(const BOOT_OPTION *Option) {
  return IsLegacyBootOption(Option) ? Option->LegacyDeviceCount : 1;
}

// The 16-bit value at Offset of a cached value; false outside it.
bool CachedWord(const VALUE_BUFFER *Entry, UINT64 Offset, UINT16 *Value) {
  return Entry && ReadBytesAt(Entry->Buffer, (UINTN)Entry->Size, (UINTN)Offset, Value, 2);
}

// Whether the legacy device's BBS index is among the entries of its option's group in the
// cached legacy device order (false when the group is missing or damaged).
bool DeviceInCachedGroup(const BOOT_OPTION *Option, UINTN Position, const VALUE_BUFFER *Order) {
  if (!Option->LegacyDevices || Position >= Option->LegacyDeviceCount) return false;
  UINT16 length;
  if (!CachedWord(Order, Option->LegacyGroupOffset + 4, &length)) return false;
  if (length < 2 || Option->LegacyGroupOffset + 4 + length > Order->Size) return false;
  UINT16 index = Option->LegacyDevices[Position].BbsIndex;
  for (UINT64 at = Option->LegacyGroupOffset + 6; at + 2 <= Option->LegacyGroupOffset + 4 + length;
       at += 2) {
    UINT16 entry;
    if (CachedWord(Order, at, &entry) && entry == index) return true;
  }
  return false;
}

}  // namespace

EFI_STATUS ReadVariableChecked(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                               VOID **Data, UINTN *Size) {
  if (!Data || !Size) return EFI_INVALID_PARAMETER;
  *Data = nullptr;
  *Size = 0;
  if (!Name || !Guid || !gRT) return EFI_NOT_FOUND;
  UINTN size = 0;
  EFI_STATUS status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, nullptr, &size, nullptr);
  // The variable may grow between the two calls: the size asked for is tried once more.
  for (UINTN attempt = 0; attempt < 2 && status == EFI_BUFFER_TOO_SMALL; attempt++) {
    UINT8 *buffer = (UINT8 *)AllocateZeroedPoolBuffer(size + 1);
    if (!buffer) return EFI_OUT_OF_RESOURCES;
    UINT32 attributes = 0;
    status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, &attributes, &size, buffer);
    if (!EFI_ERROR(status)) {
      if (Attributes) *Attributes = attributes;
      *Data = buffer;
      *Size = size;
      return EFI_SUCCESS;
    }
    FreePoolBuffer(buffer);
  }
  return EFI_NOT_FOUND;
}

VOID FreeBootOptionTables(VOID) {
  FreeTable(&gBootOptions, &gBootOptionCount, &gBootOptionCapacity);
  FreeTable(&gDriverOptions, &gDriverOptionCount, &gDriverOptionCapacity);
  CurrentLegacyGroup = nullptr;
}

BOOT_OPTION *FindBootOption(UINT16 OptionNumber) {
  return FindIn(gBootOptions, gBootOptionCount, OptionNumber);
}
BOOT_OPTION *FindDriverOption(UINT16 OptionNumber) {
  return FindIn(gDriverOptions, gDriverOptionCount, OptionNumber);
}

BOOLEAN IsLegacyBootOption(const BOOT_OPTION *Option) {
  if (!Option || !Option->DevicePath || Option->FilePathListLength < END_DEVICE_PATH_LENGTH)
    return FALSE;
  return Option->DevicePath->Type == BBS_DEVICE_PATH && Option->DevicePath->SubType == BBS_BBS_DP;
}

UINT16 LegacyOptionDeviceType(const BOOT_OPTION *Option) {
  if (!IsLegacyBootOption(Option)) return 0;
  UINT16 length = DevicePathNodeLength(Option->DevicePath);
  UINT16 type = 0;
  if (length < 6 ||
      !ReadBytesAt(Option->DevicePath, (UINTN)Option->FilePathListLength, 4, &type, 2))
    return 0;
  return type;
}

BOOLEAN FindDiskSizeText(const EFI_DEVICE_PATH_PROTOCOL *Path, CHAR16 *Text, UINTN TextSize) {
  if (!Path || !Text || TextSize < sizeof(CHAR16) || !gBS) return FALSE;
  EFI_DEVICE_PATH_PROTOCOL *remaining = (EFI_DEVICE_PATH_PROTOCOL *)Path;
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &remaining, &handle)) || !handle)
    return FALSE;
  handle = GetParentDiskHandle(handle);
  EFI_BLOCK_IO_PROTOCOL *block = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(handle, &gEfiBlockIoProtocolGuid, (VOID **)&block)) || !block ||
      !block->Media)
    return FALSE;
  const EFI_BLOCK_IO_MEDIA *media = block->Media;
  if (!media->MediaPresent || media->BlockSize == 0xFFFF) return FALSE;
  // (last block + 1) x block size, shifted right by 20, without overflowing 64 bits.
  UINT64 blocks = media->LastBlock + 1;
  UINT64 megabytes =
      (blocks >> 20) * media->BlockSize + (((blocks & 0xFFFFF) * media->BlockSize) >> 20);
  FormatWideString(Text, TextSize, u" (%dMB) ", (UINT32)megabytes);
  return TRUE;
}

EFI_STATUS EnumerateBootOptions(VOID) {
  FreeBootOptionTables();
  NextFreeBootOptionNumber = 0xFFFF;
  NextFreeDriverOptionNumber = 0xFFFF;
  ENUMERATION e = {nullptr, EFI_SUCCESS};
  EFI_STATUS status = LocateUnicodeCollation(&e.Collation);
  if (EFI_ERROR(status) || !e.Collation) {
    PrintDebugMessage(DEBUG_ERROR, "EnumerateBootOptions: no Unicode collation: %r\n", status);
    return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  }
  ClearHotKeyList();

  bool flow7 = ReadStoredBootFlow() == 7;
  if (flow7) {
    ReadFirstOrderedOption(&e);
  } else {
    EFI_STATUS walk = WalkVariableNames(&VisitOptionName, &e);
    if (EFI_ERROR(walk) && !EFI_ERROR(e.Status)) e.Status = walk;
  }

  NextFreeBootOptionNumber = HighestFreeNumber(gBootOptions, gBootOptionCount);
  NextFreeDriverOptionNumber = HighestFreeNumber(gDriverOptions, gDriverOptionCount);
  TrimTable(&gBootOptions, gBootOptionCount, &gBootOptionCapacity);
  TrimTable(&gDriverOptions, gDriverOptionCount, &gDriverOptionCapacity);
  TrimHotKeyList();

  if (EFI_ERROR(e.Status)) {
    // The tables may be incomplete: orders rebuilt from them would drop options.
    PrintDebugMessage(DEBUG_ERROR, "EnumerateBootOptions: %r, orders left as they are\n", e.Status);
    return e.Status == EFI_OUT_OF_RESOURCES ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (!flow7) {
    UpdateBootOrder();
    UpdateDriverOrder();
  }
  return EFI_SUCCESS;
}

EFI_STATUS WalkVariableNames(VARIABLE_NAME_VISITOR Visit, VOID *Context) {
  if (!Visit || !gRT) return EFI_INVALID_PARAMETER;
  UINTN capacity = VARIABLE_NAME_FIRST_BYTES;
  CHAR16 *name = (CHAR16 *)AllocateZeroedPoolBuffer(capacity);
  if (!name) return EFI_OUT_OF_RESOURCES;
  EFI_GUID guid = {};
  EFI_STATUS result = EFI_SUCCESS;
  for (;;) {
    UINTN size = capacity;
    EFI_STATUS status = gRT->GetNextVariableName(&size, name, &guid);
    if (status == EFI_BUFFER_TOO_SMALL) {
      // The store asks for more room: the buffer grows (keeping the previous name, from
      // which the walk goes on) and the call is repeated.
      if (size <= capacity || size > VARIABLE_NAME_MAX_BYTES) {
        result = EFI_BAD_BUFFER_SIZE;
        break;
      }
      CHAR16 *grown = (CHAR16 *)ReallocBuffer(name, capacity, size + sizeof(CHAR16));
      if (!grown) {
        result = EFI_OUT_OF_RESOURCES;
        break;
      }
      name = grown;
      capacity = size + sizeof(CHAR16);
      continue;
    }
    if (status == EFI_NOT_FOUND) break;
    if (EFI_ERROR(status)) {
      result = status;
      break;
    }
    UINTN chars = capacity / sizeof(CHAR16);
    UINTN length = WideStringLengthBounded(name, chars);
    if (length >= chars) {
      result = EFI_BAD_BUFFER_SIZE;  // a name without its terminator
      break;
    }
    if (!Visit(name, length, Context)) break;
  }
  FreePoolBuffer(name);
  return result;
}

VOID UpdateBootOrder(VOID) {
  if (!RewriteOrder(u"BootOrder", gBootOptions, gBootOptionCount)) return;
  UpdateLegacyDeviceOrder();
  RefreshCacheEntry(VARIABLE_INDEX_BOOT_ORDER);
  RefreshCacheEntry(VARIABLE_INDEX_LEGACY_ORDER);
  WriteCount(u"BootManager", &gBootManagerVariableGuid, (UINT16)gBootOptionCount);
  WriteCount(u"BootNowCount", &gBootNowCountVariableGuid, CountBootMenuEntries());
}

VOID UpdateDriverOrder(VOID) {
  if (!RewriteOrder(u"DriverOrder", gDriverOptions, gDriverOptionCount)) return;
  WriteCount(u"DriverManager", &gDriverManagerVariableGuid, (UINT16)gDriverOptionCount);
  RefreshCacheEntry(VARIABLE_INDEX_DRIVER_ORDER);
}

const CHAR16 *GetBootOptionName(const BOOT_OPTION *Option) {
  if (!Option) return nullptr;
  if (IsLegacyBootOption(Option)) return GetLegacyDeviceOrderText(Option);
  return Option->Name;
}

BOOT_OPTION *FindBootMenuEntry(UINTN Entry, BOOLEAN InOrder, UINTN *DevicePosition) {
  if (DevicePosition) *DevicePosition = 0;
  BOOT_OPTION **walk = nullptr;
  if (InOrder) {
    walk = CompletedCachedOrder();
    if (!walk) return nullptr;
  }
  BOOT_OPTION *found = nullptr;
  for (UINTN i = 0; i < gBootOptionCount; i++) {
    BOOT_OPTION *option = walk ? walk[i] : &gBootOptions[i];
    UINTN entries = MenuEntriesOf(option);
    if (Entry < entries) {
      if (DevicePosition && IsLegacyBootOption(option)) *DevicePosition = Entry;
      found = option;
      break;
    }
    Entry -= entries;
  }
  FreePoolBuffer(walk);
  return found;
}

const CHAR16 *GetBootMenuEntryName(UINTN Entry, BOOLEAN InOrder) {
  UINTN position = 0;
  BOOT_OPTION *option = FindBootMenuEntry(Entry, InOrder, &position);
  if (!option) return nullptr;
  if (IsLegacyBootOption(option))
    return option->LegacyDevices ? option->LegacyDevices[position].Name : nullptr;
  return option->Name;
}

UINT16 CountBootMenuEntries(VOID) {
  UINTN count = 0;
  for (UINTN i = 0; i < gBootOptionCount; i++) count += MenuEntriesOf(&gBootOptions[i]);
  return (UINT16)count;
}

BOOLEAN IsBootMenuEntryDisabled(UINTN Entry, BOOLEAN InOrder, BOOLEAN UseCache) {
  const VALUE_BUFFER *boot_order = CachedValue(VARIABLE_INDEX_BOOT_ORDER);
  if ((InOrder || UseCache) && !boot_order) return TRUE;
  UINTN position = 0;
  BOOT_OPTION *option = FindBootMenuEntry(Entry, InOrder, &position);
  if (!option) return FALSE;
  BOOLEAN legacy = IsLegacyBootOption(option);
  const VALUE_BUFFER *legacy_order = CachedValue(VARIABLE_INDEX_LEGACY_ORDER);
  if (!UseCache) {
    if (!(option->Attributes & LOAD_OPTION_ACTIVE)) return TRUE;
    if (!legacy) return FALSE;
    UINT16 slot;
    if (!CachedWord(legacy_order, option->LegacyGroupOffset + 6 + 2 * (UINT64)position, &slot))
      return TRUE;
    return slot == NextFreeBootOptionNumber;
  }
  UINTN listed = (UINTN)(boot_order->Size / 2);
  if (listed > gBootOptionCount) listed = gBootOptionCount;
  bool enabled = false;
  for (UINTN i = 0; i < listed && !enabled; i++) {
    UINT16 number;
    enabled = CachedWord(boot_order, (UINT64)i * 2, &number) && number == option->OptionNumber;
  }
  if (!enabled) return TRUE;
  if (!legacy) return FALSE;
  return !legacy_order || !DeviceInCachedGroup(option, position, legacy_order);
}

VOID SelectLegacyGroup(UINTN N) {
  for (UINTN i = 0; i < gBootOptionCount; i++) {
    if (!IsLegacyBootOption(&gBootOptions[i])) continue;
    if (N-- == 0) {
      CurrentLegacyGroup = &gBootOptions[i];
      return;
    }
  }
}
