// The default caches, the firmware variable store reader, the user defaults and the
// rebuild of a missing password record.
//
// The default caches hold, per variable, what "load defaults" restores: first the value
// stored now, then the defaults the board's controls carry in the form model, then the
// values of the "StdDefaults" / "MfgDefaults" variable-store images, each later source
// laid over the earlier one. The store images come from NVRAM and are read field by field
// against their bounds.
#include "engine/defaults.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/engine_variables.h"
#include "engine/hooks.h"
#include "engine/legacy_order.h"
#include "engine/passwords.h"
#include "engine/utilities.h"
#include "forms/driver_calls.h"
#include "forms/form_set_parser.h"

UINT8 gSettingsChangedFlag = 0;
VALUE_BUFFER gDefaultsLanguageValue = {nullptr, 0};

namespace {

const CHAR16 kStdDefaultsName[] = u"StdDefaults";
const CHAR16 kMfgDefaultsName[] = u"MfgDefaults";

// --- NVAR records -----------------------------------------------------------------------

UINT16 ReadU16(const UINT8 *P) { return (UINT16)(P[0] | (P[1] << 8)); }
UINT32 ReadU24(const UINT8 *P) { return (UINT32)P[0] | ((UINT32)P[1] << 8) | ((UINT32)P[2] << 16); }

// What a sound record at an offset holds, every part inside the record.
struct NVAR_RECORD {
  UINT64 Offset;
  UINT32 Size;
  UINT32 Next;       // NVAR_LAST_LINK for the last record
  UINT8 Flags;
  UINT32 ExtSize;    // 0 without an extended header
  UINT32 NameOffset; // from the record start; 0 for a data-only record
  UINT32 NameBytes;  // with its terminator
  UINT32 DataOffset; // from the record start
};

// Reads the record at Offset; false when any of its fields does not hold.
bool ReadRecord(const NVRAM_STORE_CURSOR *C, UINT64 Offset, NVAR_RECORD *R) {
  if (!C || !C->Base || Offset > C->End || C->End - Offset < NVAR_HEADER_SIZE) return false;
  const UINT8 *p = C->Base + Offset;
  UINT32 signature;
  memcpy(&signature, p, 4);
  if (signature != NVAR_SIGNATURE) return false;
  R->Offset = Offset;
  R->Size = ReadU16(p + 4);
  R->Next = ReadU24(p + 6);
  R->Flags = p[9];
  if (R->Flags == NVAR_FLAGS_ERASED) return false;
  if (R->Size == NVAR_ERASED_SIZE || R->Size <= NVAR_HEADER_SIZE || R->Size > C->End - Offset) return false;
  if (R->Next != NVAR_LAST_LINK && (R->Next < R->Size || R->Next >= C->End - Offset)) return false;

  // The extended header ends the record with its own size; it needs its attribute byte
  // and that size, and lies after the fixed header.
  R->ExtSize = 0;
  if (R->Flags & NVAR_FLAG_EXT_HEADER) {
    R->ExtSize = ReadU16(p + R->Size - 2);
    if (R->ExtSize < 3 || R->ExtSize > R->Size - NVAR_HEADER_SIZE) return false;
  }
  UINT32 body_end = R->Size - R->ExtSize;  // where the data ends

  if (R->Flags & NVAR_FLAG_DATA_ONLY) {
    R->NameOffset = 0;
    R->NameBytes = 0;
    R->DataOffset = NVAR_HEADER_SIZE;
  } else {
    R->NameOffset = NVAR_HEADER_SIZE + ((R->Flags & NVAR_FLAG_GUID_INLINE) ? 16u : 1u);
    if (R->NameOffset > body_end) return false;
    UINT32 unit = (R->Flags & NVAR_FLAG_ASCII_NAME) ? 1u : 2u;
    UINT32 at = R->NameOffset;
    for (;;) {
      if (body_end - at < unit) return false;  // no terminator inside the record
      UINT16 c = unit == 1 ? p[at] : ReadU16(p + at);
      at += unit;
      if (c == 0) break;
    }
    R->NameBytes = at - R->NameOffset;
    R->DataOffset = at;
  }
  if (R->DataOffset > body_end) return false;

  // A checksum over the flags, the size and every byte behind the header.
  if ((R->Flags & NVAR_FLAG_EXT_HEADER) && (R->Flags & NVAR_FLAG_VALID) &&
      (p[R->Size - R->ExtSize] & NVAR_EXT_ATTR_CHECKSUM)) {
    UINT8 sum = (UINT8)(R->Flags + p[4] + p[5]);
    for (UINT32 i = NVAR_HEADER_SIZE; i < R->Size; i++) sum = (UINT8)(sum + p[i]);
    if (sum != 0) return false;
  }
  return true;
}

bool IsVariableHead(const NVAR_RECORD *R) {
  return (R->Flags & NVAR_FLAG_VALID) && !(R->Flags & NVAR_FLAG_DATA_ONLY);
}

// The size field of the record at Offset, when it lets a walk step over the record; a
// walk ends at a missing, erased or too small size, or one that runs past the store.
bool StepSize(const NVRAM_STORE_CURSOR *C, UINT64 Offset, UINT32 *Size) {
  if (Offset > C->End || C->End - Offset < NVAR_HEADER_SIZE) return false;
  UINT16 size = ReadU16(C->Base + Offset + 4);
  if (size == NVAR_ERASED_SIZE || size <= NVAR_HEADER_SIZE || size > C->End - Offset) return false;
  *Size = size;
  return true;
}

// The next variable head at or after Offset; C->End when none.
UINT64 FindVariableFrom(const NVRAM_STORE_CURSOR *C, UINT64 Offset) {
  while (Offset < C->End) {
    NVAR_RECORD r;
    if (ReadRecord(C, Offset, &r) && IsVariableHead(&r)) return Offset;
    UINT32 size = 0;
    if (!StepSize(C, Offset, &size)) break;
    Offset += size;
  }
  return C->End;
}

// The record's GUID, inline or from the table at the store's end.
bool RecordGuid(const NVRAM_STORE_CURSOR *C, const NVAR_RECORD *R, EFI_GUID *Guid) {
  const UINT8 *p = C->Base + R->Offset;
  if (R->Flags & NVAR_FLAG_GUID_INLINE) {
    memcpy(Guid, p + NVAR_HEADER_SIZE, sizeof(EFI_GUID));
    return true;
  }
  if (!C->HasGuidTable) return false;
  UINT64 back = (UINT64)p[NVAR_HEADER_SIZE] * NVAR_GUID_TABLE_ENTRY;
  if (back > C->GuidTableTop) return false;
  memcpy(Guid, C->Base + C->GuidTableTop - back, sizeof(EFI_GUID));
  return true;
}

// The record's name equals Name, terminator included (8-bit names against UCS-2 units).
bool NameMatches(const NVRAM_STORE_CURSOR *C, const NVAR_RECORD *R, const CHAR16 *Name) {
  const UINT8 *p = C->Base + R->Offset + R->NameOffset;
  bool ascii = (R->Flags & NVAR_FLAG_ASCII_NAME) != 0;
  UINT32 unit = ascii ? 1u : 2u;
  for (UINT32 i = 0; i * unit < R->NameBytes; i++) {
    CHAR16 c = ascii ? (CHAR16)p[i] : (CHAR16)ReadU16(p + 2 * i);
    if (c != Name[i]) return false;
    if (c == 0) return true;
  }
  return false;
}

// The last sound record of the variable's chain.
NVAR_RECORD LastOfChain(const NVRAM_STORE_CURSOR *C, const NVAR_RECORD &Head) {
  NVAR_RECORD last = Head;
  while (last.Next != NVAR_LAST_LINK) {
    NVAR_RECORD next;
    if (!ReadRecord(C, last.Offset + last.Next, &next)) break;
    last = next;
  }
  return last;
}

// --- Caches ------------------------------------------------------------------------------

VOID EmptyEntry(VALUE_BUFFER *Entry) {
  FreePoolBuffer(Entry->Buffer);
  Entry->Buffer = nullptr;
  Entry->Size = 0;
}

// Fills Entry with a value read for it (a zeroed buffer when the read gave a size but no
// bytes); false when memory ran out.
bool TakeValue(VALUE_BUFFER *Entry, VOID *Value, UINT64 Size) {
  Entry->Buffer = (UINT8 *)Value;
  Entry->Size = Size;
  if (Size && !Value) {
    Entry->Buffer = (UINT8 *)AllocateZeroedPoolBuffer(Size);
    if (!Entry->Buffer) {
      Entry->Size = 0;
      return false;
    }
  }
  return true;
}

bool CopyEntry(VALUE_BUFFER *To, const VALUE_BUFFER *From) {
  if (From->Size == 0) return true;
  To->Buffer = (UINT8 *)AllocateCopyPool(From->Size, From->Buffer);
  if (!To->Buffer) return false;
  To->Size = From->Size;
  return true;
}

// The control's two stored defaults into the caches; the live one only when asked.
VOID StoreOneControl(const CONTROL_INFO *Control, VARIABLE_CACHE *Live) {
  UINT32 index = Control->VariableIndex;
  UINT16 w = Control->DefaultWidth;
  if (index == VARIABLE_INDEX_LANGUAGE || index == VARIABLE_INDEX_BOOT_ORDER || index == VARIABLE_INDEX_LEGACY_ORDER ||
      w == 0 || !Control->QuestionOp)
    return;
  UINT16 offset = GetQuestionVarOffset(Control->QuestionOp);
  UINT8 *manufacturing = (UINT8 *)Control->Defaults;
  UINT8 *standard = manufacturing + w;
  if (gManufacturingDefaultCache) AccessCacheBytes(TRUE, gManufacturingDefaultCache, index, offset, w, manufacturing);
  if (gStandardDefaultCache) AccessCacheBytes(TRUE, gStandardDefaultCache, index, offset, w, standard);
  if (Live) AccessCacheBytes(TRUE, Live, index, offset, w, standard);
}

// The defaults of every control of one page, with the page current for the offsets.
VOID StorePageDefaults(UINT32 PageIndex, UINT32 PreviousVariableCount, BOOLEAN ToLive) {
  UINT32 count = 0;
  if (EFI_ERROR(GetPageControlCount(PageIndex, &count))) return;
  UINT32 current = gFormModel.CurrentPageIndex;
  gFormModel.CurrentPageIndex = PageIndex;
  for (UINT32 i = 0; i < count; i++) {
    CONTROL_INFO *control = nullptr;
    if (EFI_ERROR(GetPageControl(PageIndex, i, &control)) || !control) continue;
    // New variables take the indexes from the previous count on: those start at their
    // standard defaults in the live values too.
    BOOLEAN live = ToLive && gVariableCache && control->VariableIndex >= PreviousVariableCount;
    StoreOneControl(control, live ? gVariableCache : nullptr);
  }
  gFormModel.CurrentPageIndex = current;
}

// Merges one default-store variable ("StdDefaults" or "MfgDefaults") into a cache.
VOID MergeDefaultStore(const CHAR16 *Name, VARIABLE_CACHE *Cache, UINT32 Count) {
  UINTN size = 0;
  UINT32 attributes = 0;
  VOID *image = ReadVariableAlloc(Name, &gDefaultStoreVariableGuid, &attributes, &size);
  if (!image) return;
  if (size) {
    NVRAM_STORE_CURSOR cursor;
    InitNvramStoreCursor(&cursor, image, size, 0);
    for (UINT32 i = 0; i < Count; i++) MergeStoreDefault(i, &cursor, &Cache[i]);
  }
  FreePoolBuffer(image);
}

// A default order variable into the standard cache's entry, when it exists.
VOID TakeDefaultOrder(UINT32 Index, const CHAR16 *Name, EFI_GUID *Guid, UINT32 Count) {
  if (Index >= Count || !gStandardDefaultCache) return;
  UINTN size = 0;
  UINT32 attributes = 0;
  UINT8 *value = (UINT8 *)ReadVariableAlloc(Name, Guid, &attributes, &size);
  if (!value) return;
  VALUE_BUFFER *entry = &gStandardDefaultCache[Index];
  EmptyEntry(entry);
  if (Index == VARIABLE_INDEX_LEGACY_ORDER) {
    UINT8 *converted = ConvertDefaultLegacyDevOrder(value, size);
    FreePoolBuffer(value);
    value = converted;
    if (!value) size = 0;
  }
  entry->Buffer = value;
  entry->Size = value ? size : 0;
}

// --- Legacy order ------------------------------------------------------------------------

#define LEGACY_GROUP_HEADER 6u  // u32 type, u16 length
#define LEGACY_TYPE_HARD_DISK 2u

struct LEGACY_GROUP {
  UINT32 Type;
  UINT16 Length;  // from the length field on; the group is Length + 4 bytes
};

// The group at Offset of an order of Size bytes; false when it is damaged (length 0, not
// below the order's size, or reaching past its end).
bool LegacyGroupAt(const UINT8 *Order, UINT64 Size, UINT64 Offset, LEGACY_GROUP *G) {
  if (Offset > Size || Size - Offset < LEGACY_GROUP_HEADER) return false;
  memcpy(&G->Type, Order + Offset, 4);
  G->Length = ReadU16(Order + Offset + 4);
  return G->Length != 0 && G->Length < Size && (UINT64)G->Length + 4 <= Size - Offset;
}

// Whether the device of a BBS entry is a USB device (a USB messaging node in its path).
bool IsUsbBbsDevice(const BBS_TABLE *Table, UINT16 Count, UINT16 Entry) {
  UINT16 index = Entry & 0xFF;
  if (!Table || index >= Count) return false;  // an index the BBS table does not have
  const BBS_TABLE *bbs = &Table[index];
  EFI_HANDLE handle = (EFI_HANDLE)(UINTN)((UINT64)bbs->IBV1 | ((UINT64)bbs->IBV2 << 32));
  if (!handle) return false;
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(handle, &gEfiDevicePathProtocolGuid, (VOID **)&path)) || !path) return false;
  UINTN size = DevicePathSize(path);
  const UINT8 *node = (const UINT8 *)path;
  for (UINTN at = 0; size && at + 4 <= size;) {
    UINT16 length = ReadU16(node + at + 2);
    if (length < 4) break;
    UINT8 type = node[at], subtype = node[at + 1];
    if (type == END_DEVICE_PATH_TYPE) break;
    if (type == MESSAGING_DEVICE_PATH && (subtype == 5 || subtype == 15 || subtype == 16)) return true;
    at += length;
  }
  return false;
}

bool FirstDeviceIsUsb(const UINT8 *Order, UINT64 Offset, const LEGACY_GROUP *G, const BBS_TABLE *Table,
                      UINT16 Count) {
  if (G->Length < 4) return false;  // no device in the group
  return IsUsbBbsDevice(Table, Count, ReadU16(Order + Offset + LEGACY_GROUP_HEADER));
}

}  // namespace

// --- The store ---------------------------------------------------------------------------

VOID InitNvramStoreCursor(NVRAM_STORE_CURSOR *Cursor, const VOID *Image, UINT64 Size, UINT64 StartOffset) {
  if (!Cursor) return;
  Cursor->Base = (const UINT8 *)Image;
  Cursor->End = Image ? Size : 0;
  Cursor->HasGuidTable = Cursor->End >= NVAR_GUID_TABLE_ENTRY;
  Cursor->GuidTableTop = Cursor->HasGuidTable ? Cursor->End - NVAR_GUID_TABLE_ENTRY : 0;
  if (StartOffset > Cursor->End) StartOffset = Cursor->End;
  Cursor->Current = FindVariableFrom(Cursor, StartOffset);
  NVAR_RECORD r;
  if (Cursor->Current == Cursor->End && !ReadRecord(Cursor, StartOffset, &r)) {
    Cursor->End = StartOffset;
    Cursor->Current = StartOffset;
  }
}

BOOLEAN IsValidNvramRecord(const NVRAM_STORE_CURSOR *Cursor, UINT64 Offset) {
  NVAR_RECORD r;
  return ReadRecord(Cursor, Offset, &r) ? TRUE : FALSE;
}

EFI_STATUS FindNvramVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT64 *Size, VOID *Buffer,
                             const NVRAM_STORE_CURSOR *Cursor) {
  if (!Name || !Guid || !Size || !Cursor || (!Buffer && *Size)) return EFI_INVALID_PARAMETER;
  for (UINT64 at = Cursor->Current; at < Cursor->End;) {
    NVAR_RECORD head;
    if (ReadRecord(Cursor, at, &head) && IsVariableHead(&head)) {
      EFI_GUID guid;
      if (NameMatches(Cursor, &head, Name) && RecordGuid(Cursor, &head, &guid) &&
          memcmp(&guid, Guid, sizeof(EFI_GUID)) == 0) {
        NVAR_RECORD last = LastOfChain(Cursor, head);
        UINT64 data = last.Size - last.DataOffset - last.ExtSize;
        UINT64 given = *Size;
        *Size = data;
        if (given < data) return EFI_BUFFER_TOO_SMALL;
        if (data) memcpy(Buffer, Cursor->Base + last.Offset + last.DataOffset, data);
        return EFI_SUCCESS;
      }
    }
    UINT32 size = 0;
    if (!StepSize(Cursor, at, &size)) break;
    at += size;
  }
  return EFI_NOT_FOUND;
}

// --- Default caches ----------------------------------------------------------------------

VOID FreeDefaultCaches(VOID) {
  UINT32 count = GetVariableCount();
  FreeValueBuffers(&gStandardDefaultCache, count);
  FreeValueBuffers(&gManufacturingDefaultCache, count);
  EmptyEntry(&gDefaultsLanguageValue);
}

VOID MergeStoreDefault(UINT32 Index, const NVRAM_STORE_CURSOR *Cursor, VALUE_BUFFER *Entry) {
  VARIABLE_INFO *info = GetVariableInfo(Index);
  if (!info || !Cursor || !Entry) return;
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  memcpy(name, info->Name, sizeof(info->Name));
  name[VARIABLE_NAME_CHARS] = 0;
  UINT64 size = 0;
  if (FindNvramVariable(name, &info->Guid, &size, nullptr, Cursor) != EFI_BUFFER_TOO_SMALL || size == 0) return;
  UINT8 *found = (UINT8 *)AllocatePoolBuffer(size);
  if (!found) return;
  if (EFI_ERROR(FindNvramVariable(name, &info->Guid, &size, found, Cursor))) {
    FreePoolBuffer(found);
    return;
  }
  UINT64 entry_size = Entry->Buffer ? Entry->Size : 0;
  if (Index == VARIABLE_INDEX_PASSWORDS) {
    // Defaults never install or change passwords: the password fields stay what the
    // entry holds (nothing where it holds nothing), whatever the store says.
    UINT64 fields = size < PASSWORD_FIELDS_SIZE ? size : PASSWORD_FIELDS_SIZE;
    UINT64 kept = entry_size < fields ? entry_size : fields;
    if (kept) memcpy(found, Entry->Buffer, kept);
    memset(found + kept, 0, fields - kept);
  }
  if (entry_size < size) {
    FreePoolBuffer(Entry->Buffer);
    Entry->Buffer = found;
    Entry->Size = size;
    return;
  }
  memcpy(Entry->Buffer, found, size);
  FreePoolBuffer(found);
}

EFI_STATUS BuildDefaultCaches(VOID) {
  UINT32 count = GetVariableCount();
  FreeValueBuffers(&gStandardDefaultCache, count);
  FreeValueBuffers(&gManufacturingDefaultCache, count);
  if (count == 0) return EFI_OUT_OF_RESOURCES;
  gStandardDefaultCache = (VARIABLE_CACHE *)AllocateZeroedPoolBuffer(count * sizeof(VALUE_BUFFER));
  gManufacturingDefaultCache = (VARIABLE_CACHE *)AllocateZeroedPoolBuffer(count * sizeof(VALUE_BUFFER));
  if (!gStandardDefaultCache || !gManufacturingDefaultCache) return EFI_OUT_OF_RESOURCES;

  for (UINT32 i = 0; i < count; i++) {
    UINT64 size = 0;
    VOID *value = ReadVariableByIndex(i, &size);
    if (!TakeValue(&gStandardDefaultCache[i], value, size)) return EFI_OUT_OF_RESOURCES;
    if (!CopyEntry(&gManufacturingDefaultCache[i], &gStandardDefaultCache[i])) return EFI_OUT_OF_RESOURCES;
  }

  UINT32 pages = GetPageCount();
  for (UINT32 p = 0; p < pages; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page || page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    StorePageDefaults(p, count, FALSE);
  }

  MergeDefaultStore(kStdDefaultsName, gStandardDefaultCache, count);
  MergeDefaultStore(kMfgDefaultsName, gManufacturingDefaultCache, count);
  return EFI_SUCCESS;
}

EFI_STATUS LoadDefaultCaches(VOID) {
  EFI_STATUS status = BuildDefaultCaches();
  if (EFI_ERROR(status)) return status;
  UINT32 count = GetVariableCount();
  const UINT32 orders[] = {VARIABLE_INDEX_BOOT_ORDER, VARIABLE_INDEX_LEGACY_ORDER, VARIABLE_INDEX_DRIVER_ORDER};
  for (UINT32 index : orders) {
    if (index >= count) continue;
    EmptyEntry(&gStandardDefaultCache[index]);
    EmptyEntry(&gManufacturingDefaultCache[index]);
  }

  EmptyEntry(&gDefaultsLanguageValue);
  UINT64 size = 0;
  VOID *language = ReadVariableByIndex(VARIABLE_INDEX_LANGUAGE, &size);
  if (language) {
    gDefaultsLanguageValue.Buffer = (UINT8 *)language;
    gDefaultsLanguageValue.Size = size;
  }

  TakeDefaultOrder(VARIABLE_INDEX_BOOT_ORDER, u"DefaultBootOrder", &gDefaultBootOrderVariableGuid, count);
  TakeDefaultOrder(VARIABLE_INDEX_DRIVER_ORDER, u"DefaultDriverOrder", &gDefaultDriverOrderVariableGuid, count);
  TakeDefaultOrder(VARIABLE_INDEX_LEGACY_ORDER, u"DefaultLegacyDevOrder", &gDefaultLegacyDevOrderVariableGuid,
                   count);
  RaiseHook(HOOK_DEFAULTS_LOADED, nullptr);
  return status;
}

UINT8 *ConvertDefaultLegacyDevOrder(const UINT8 *DefaultOrder, UINT64 Size) {
  if (!DefaultOrder || Size == 0) return nullptr;
  if (EFI_ERROR(LocateLegacyBios()) || !gLegacyBios) return nullptr;
  UINT16 hdd_count = 0, bbs_count = 0;
  HDD_INFO *hdd = nullptr;
  BBS_TABLE *bbs = nullptr;
  if (EFI_ERROR(gLegacyBios->GetBbsInfo(gLegacyBios, &hdd_count, &hdd, &bbs_count, &bbs))) return nullptr;
  if (!bbs) bbs_count = 0;

  UINTN current_size = 0;
  UINT32 attributes = 0;
  UINT8 *current = (UINT8 *)ReadVariableAlloc(u"LegacyDevOrder", &gLegacyDevOrderVariableGuid, &attributes,
                                               &current_size);
  if (!current) return nullptr;
  if (current_size != Size) {
    FreePoolBuffer(current);
    return nullptr;
  }
  UINT8 *result = (UINT8 *)AllocateZeroedPoolBuffer(Size);
  if (!result) {
    FreePoolBuffer(current);
    return nullptr;
  }
  UINT64 filled = 0;
  bool failed = false, overfilled = false;
  LEGACY_GROUP group;
  for (UINT64 at = 0; !failed && !overfilled && LegacyGroupAt(current, Size, at, &group); at += (UINT64)group.Length + 4) {
    LEGACY_GROUP candidate;
    for (UINT64 d = 0;; d += (UINT64)candidate.Length + 4) {
      if (d >= Size) break;
      if (!LegacyGroupAt(DefaultOrder, Size, d, &candidate)) {
        failed = true;  // a damaged default gives nothing at all
        break;
      }
      if (candidate.Type != group.Type) continue;
      if (group.Type == LEGACY_TYPE_HARD_DISK &&
          FirstDeviceIsUsb(current, at, &group, bbs, bbs_count) !=
              FirstDeviceIsUsb(DefaultOrder, d, &candidate, bbs, bbs_count))
        continue;
      UINT64 bytes = (UINT64)candidate.Length + 4;
      if (bytes > Size - filled) {
        overfilled = true;  // the groups do not add up to the order: the current one stands
        break;
      }
      memcpy(result + filled, DefaultOrder + d, bytes);
      filled += bytes;
      break;
    }
  }
  if (failed) {
    FreePoolBuffer(result);
    FreePoolBuffer(current);
    return nullptr;
  }
  if (filled < Size || overfilled) {
    FreePoolBuffer(result);
    return current;  // the whole current order stands in
  }
  FreePoolBuffer(current);
  return result;
}

EFI_STATUS StoreControlDefaults(const PAGE_INFO *Page, UINT32 PreviousVariableCount) {
  if (!Page) return EFI_SUCCESS;
  StorePageDefaults(Page->PageIndex, PreviousVariableCount, TRUE);
  return EFI_SUCCESS;
}

// --- The password record rebuild ---------------------------------------------------------

EFI_STATUS ApplyDefaultValues(VOID) {
  EFI_STATUS result = ParseAllFormSets();
  if (!EFI_ERROR(result)) {
    RunCallbackOnLoadQuestions(QUESTION_REQUEST_FORM_OPEN);
    result = LoadDefaultCaches();
    if (!EFI_ERROR(result)) result = LoadVariableCache(gStandardDefaultCache);
    if (!EFI_ERROR(result)) {
      RunCallbackOnLoadQuestions(QUESTION_REQUEST_RETRIEVE);
      UINT64 stored = 0;
      VOID *record = ReadVariableByIndex(VARIABLE_INDEX_PASSWORDS, &stored);
      WipeAndFreeBuffer(&record, (UINTN)stored);
      if (stored != PASSWORD_RECORD_SIZE) {
        UINT8 rebuilt[PASSWORD_RECORD_SIZE] = {};
        if (gVariableCache && VARIABLE_INDEX_PASSWORDS < GetVariableCount()) {
          const VALUE_BUFFER *live = &gVariableCache[VARIABLE_INDEX_PASSWORDS];
          UINT64 n = live->Size < PASSWORD_RECORD_SIZE ? live->Size : PASSWORD_RECORD_SIZE;
          if (live->Buffer && n) memcpy(rebuilt, live->Buffer, n);
        }
        EFI_STATUS written = WriteVariableByIndex(VARIABLE_INDEX_PASSWORDS, rebuilt, sizeof(rebuilt));
        WipeBytes(rebuilt, sizeof(rebuilt));
        if (EFI_ERROR(written)) DEBUG_PRINT(1, "ApplyDefaultValues: password record not written: %r\n", written);
        VARIABLE_CACHE *caches[] = {gStandardDefaultCache, gManufacturingDefaultCache};
        for (VARIABLE_CACHE *cache : caches) {
          if (!cache) continue;
          VALUE_BUFFER *entry = &cache[VARIABLE_INDEX_PASSWORDS];
          EmptyEntry(entry);
          UINT64 size = 0;
          VOID *value = ReadVariableByIndex(VARIABLE_INDEX_PASSWORDS, &size);
          if (!TakeValue(entry, value, size)) DEBUG_PRINT(1, "ApplyDefaultValues: no memory for the record\n");
        }
      }
      result = EFI_SUCCESS;
    }
  }
  FreeVariableCache();
  return result;
}

// --- User defaults -----------------------------------------------------------------------

namespace {

bool SkippedByUserDefaults(UINT32 Index) {
  return Index == 3 || Index == 4 || Index == 7 || Index == 8 || Index == 11 || Index == 12;
}

bool SameName(const CHAR16 *A, const CHAR16 *B) {
  for (UINT32 i = 0; i < VARIABLE_NAME_CHARS; i++) {
    if (A[i] != B[i]) return false;
    if (A[i] == 0) return true;
  }
  return true;
}

bool RecordNames(const USER_DEFAULT_RECORD *R, const VARIABLE_INFO *V) {
  return memcmp(&R->Guid, &V->Guid, sizeof(EFI_GUID)) == 0 && SameName(R->Name, V->Name);
}

// The variable a user-default record belongs to; MAX_UINT32 when none.
UINT32 UserDefaultTarget(const USER_DEFAULT_RECORD *R) {
  UINT32 count = GetVariableCount();
  if (R->VariableIndex < count) {
    VARIABLE_INFO *v = GetVariableInfo(R->VariableIndex);
    if (v && gVariableCache[R->VariableIndex].Size == R->DataSize && RecordNames(R, v)) return R->VariableIndex;
  }
  for (UINT32 i = 0; i < count; i++) {
    VARIABLE_INFO *v = GetVariableInfo(i);
    if (v && v->Size == R->DataSize && RecordNames(R, v)) return i;
  }
  return MAX_UINT32;
}

}  // namespace

EFI_STATUS SaveUserDefaults(VOID) {
  if (!gVariableCache) return EFI_NOT_READY;
  UINT32 count = GetVariableCount();
  if (count <= VARIABLE_INDEX_USER_DEFAULTS) return EFI_NOT_FOUND;
  UINT64 size = 4;
  UINT32 records = 0;
  for (UINT32 i = 0; i < count; i++) {
    if (SkippedByUserDefaults(i) || gVariableCache[i].Size > MAX_UINT16) continue;
    size += sizeof(USER_DEFAULT_RECORD) + (gVariableCache[i].Buffer ? gVariableCache[i].Size : 0);
    records++;
  }
  UINT8 *image = (UINT8 *)AllocateZeroedPoolBuffer(size);
  if (!image) return EFI_OUT_OF_RESOURCES;
  memcpy(image, &records, 4);
  UINT64 at = 4;
  for (UINT32 i = 0; i < count; i++) {
    const VALUE_BUFFER *entry = &gVariableCache[i];
    if (SkippedByUserDefaults(i) || entry->Size > MAX_UINT16) continue;
    VARIABLE_INFO *v = GetVariableInfo(i);
    USER_DEFAULT_RECORD record = {};
    record.VariableIndex = i;
    record.DataSize = entry->Buffer ? (UINT16)entry->Size : 0;
    if (v) {
      record.Guid = v->Guid;
      memcpy(record.Name, v->Name, sizeof(record.Name));
      record.Name[VARIABLE_NAME_CHARS - 1] = 0;
    }
    memcpy(image + at, &record, sizeof(record));
    at += sizeof(record);
    if (record.DataSize) memcpy(image + at, entry->Buffer, record.DataSize);
    at += record.DataSize;
  }
  VALUE_BUFFER *live = &gVariableCache[VARIABLE_INDEX_USER_DEFAULTS];
  EmptyEntry(live);
  live->Buffer = image;
  live->Size = size;
  return WriteVariableByIndex(VARIABLE_INDEX_USER_DEFAULTS, live->Buffer, live->Size);
}

EFI_STATUS RestoreUserDefaults(VOID) {
  if (!gVariableCache || GetVariableCount() <= VARIABLE_INDEX_USER_DEFAULTS) return EFI_NOT_READY;
  const VALUE_BUFFER *image = &gVariableCache[VARIABLE_INDEX_USER_DEFAULTS];
  if (!image->Buffer || image->Size < 4) return EFI_NOT_FOUND;
  // The image is walked from a copy: restoring may replace the live entries.
  UINT64 size = image->Size;
  UINT8 *copy = (UINT8 *)AllocateCopyPool(size, image->Buffer);
  if (!copy) return EFI_OUT_OF_RESOURCES;
  UINT32 records = 0;
  memcpy(&records, copy, 4);
  UINT64 at = 4;
  for (UINT32 r = 0; r < records; r++) {
    USER_DEFAULT_RECORD record;
    if (size - at < sizeof(record)) break;  // a record cut off by the image's end
    memcpy(&record, copy + at, sizeof(record));
    at += sizeof(record);
    if (size - at < record.DataSize) break;
    const UINT8 *data = copy + at;
    at += record.DataSize;
    if (record.DataSize == 0) continue;
    UINT32 target = UserDefaultTarget(&record);
    if (target == MAX_UINT32 || target == VARIABLE_INDEX_USER_DEFAULTS) continue;
    // A live entry shorter than the record grows to it, never overrun.
    AccessCacheBytes(TRUE, gVariableCache, target, 0, record.DataSize, (VOID *)data);
  }
  FreePoolBuffer(copy);
  RaiseHook(HOOK_AFTER_RESTORE_USER_DEFAULTS, nullptr);
  gSettingsChangedFlag = 1;
  return EFI_SUCCESS;
}
