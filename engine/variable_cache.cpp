// The variable cache.
#include "engine/variable_cache.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_options.h"
#include "engine/hooks.h"
#include "engine/language_table.h"
#include "engine/legacy_order.h"
#include "engine/order_edits.h"
#include "engine/post_status.h"
#include "engine/utilities.h"
#include "forms/varstore_access.h"

// Keeps the values of the table's variables in memory as arrays of size and buffer, indexed like
// the variable table. LoadVariableCache fills gVariableCache through ReadAllVariables, which
// copies a snapshot of storage, then adds defaults and marks disabled order entries. Question
// values are byte ranges of an entry, read and written through AccessCacheBytes; some indexes are
// converted on the way, such as the language between code and position. Edits stay in the cache
// until WriteVariableByIndex stores them, which SetQuestionValue does at once only for the
// language. The cache must be loaded before values can be set.
VARIABLE_CACHE *gVariableCache = nullptr;
VARIABLE_CACHE *gStandardDefaultCache = nullptr;
VARIABLE_CACHE *gManufacturingDefaultCache = nullptr;
// Master copy of what storage held; ReadAllVariables hands out deep copies of it, so edits in
// gVariableCache never reach it.
VARIABLE_CACHE *gStoredSnapshot = nullptr;
UINT32 gStoredSnapshotCount = 0;
BOOLEAN gValueWritten = FALSE;

namespace {

// Every cache array has one entry per record of the variable table: the table only grows
// together with the arrays.
UINT32 TableCount() { return GetVariableCount(); }

// The record's name, which fills its 40-character field without a terminator at most.
VOID CopyVariableName(const VARIABLE_INFO *v, CHAR16 Name[VARIABLE_NAME_CHARS + 1]) {
  UINTN n = WideStringLengthBounded(v->Name, VARIABLE_NAME_CHARS);
  memcpy(Name, v->Name, n * sizeof(CHAR16));
  Name[n] = 0;
}

// Indexes whose writes do not count as value changes.
bool IsQuietIndex(UINT32 Index) {
  return Index == 4 || (Index >= 9 && Index <= 15) || (Index >= 17 && Index <= 20) || Index == 22 ||
         (Index >= 24 && Index <= 30);
}

VOID FreeEntry(VALUE_BUFFER *Entry) {
  if (Entry->Buffer) FreePoolBuffer(Entry->Buffer);
  Entry->Buffer = nullptr;
  Entry->Size = 0;
}

// The value of the language question is the position of the stored code in the table.
bool LanguagePosition(const UINT8 *Code, UINT64 Size, UINT16 *Position) {
  for (UINT64 i = 0; gLanguageTable && i < gLanguageCount; i++) {
    const CHAR8 *code = gLanguageTable[i].Code;
    if (!code) continue;
    UINTN length = AsciiStringLength(code);
    // Size may count the terminator or not: for "en-US" both 5 and 6 match. The limit of length +
    // 1 keeps memcmp inside the table's code.
    if (Size <= length + 1 && memcmp(Code, code, Size) == 0) {
      *Position = (UINT16)i;
      return true;
    }
  }
  return false;
}

// Disabled markers: options that exist but are neither active nor hidden.
VOID MarkDisabledOrderEntries(VALUE_BUFFER *Entry, BOOT_OPTION *(*Find)(UINT16), UINT16 Marker) {
  for (UINT64 i = 0; i + 1 < Entry->Size; i += 2) {
    UINT16 number;
    memcpy(&number, Entry->Buffer + i, 2);
    BOOT_OPTION *option = Find(number);
    // A number without an option behind it stays as it is; the active and hidden bits each protect
    // an entry from the marker.
    if (option && !(option->Attributes & (LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN)))
      memcpy(Entry->Buffer + i, &Marker, 2);
  }
}

// Walks the legacy device groups, each a u32 type, a u16 length L that includes itself,
// and L/2 - 1 device entries. The walk stops at the first group whose header or entries
// would leave the variable, or whose length is odd or below 2.
VOID MarkDisabledLegacyDevices(VALUE_BUFFER *Entry) {
  UINT64 size = Entry->Size;
  UINT64 offset = 0;
  // Six bytes are the type and the length field. A group with length 6 holds two devices at
  // offsets 6 and 8, and the next group starts at 4 + 6 = 10.
  while (offset + 6 <= size) {
    UINT16 length;
    memcpy(&length, Entry->Buffer + offset + 4, 2);
    if (length < 2 || (length & 1) || offset + 4 + length > size) break;
    for (UINT64 d = offset + 6; d + 2 <= offset + 4 + length; d += 2) {
      UINT16 device;
      memcpy(&device, Entry->Buffer + d, 2);
      if (device >= 256) memcpy(Entry->Buffer + d, &NextFreeBootOptionNumber, 2);
    }
    offset += 4 + length;
  }
}

// The conversions of SetQuestionValue. On success *Converted holds a new buffer that
// replaces the caller's value, offset and width.
bool ConvertQuestionValue(UINT32 Index, UINT64 *Offset, UINT64 *Width, const VOID *Value, UINT8 **Converted) {
  *Converted = nullptr;
  // A false result leaves *Offset and *Width as the caller gave them, and WriteQuestionValue then
  // goes on with the unconverted value.
  switch (Index) {
    case VARIABLE_INDEX_LANGUAGE: {
      UINT16 position = 0;
      memcpy(&position, Value, *Width < 2 ? *Width : 2);
      if (position >= gLanguageCount || !gLanguageTable || !gLanguageTable[position].Code) return false;
      const CHAR8 *code = gLanguageTable[position].Code;
      // The entry size is the code with its terminator, at most LANGUAGE_CODE_MAX_BYTES: "en-US"
      // gives 6. The zeroed buffer supplies the last byte.
      UINTN size = AsciiStringLengthBounded(code, LANGUAGE_CODE_MAX_BYTES - 1) + 1;
      UINT8 *copy = (UINT8 *)AllocateZeroedPoolBuffer(size);
      if (!copy) return false;
      memcpy(copy, code, size - 1);
      *Converted = copy;
      *Offset = 0;
      *Width = size;
      return true;
    }
    case VARIABLE_INDEX_BOOT_ORDER:
    case VARIABLE_INDEX_DRIVER_ORDER: {
      UINT16 number = 0;
      memcpy(&number, Value, *Width < 2 ? *Width : 2);
      UINTN count = Index == VARIABLE_INDEX_BOOT_ORDER ? gBootOptionCount : gDriverOptionCount;
      UINT64 size = (UINT64)count * 2;
      if (size == 0) return false;
      UINT16 *order = nullptr;
      // The edit gets a local offset, so the caller's stays unchanged if no new order comes back.
      // The new width is two bytes for each option, 8 for four options.
      UINT64 offset = *Offset;
      if (Index == VARIABLE_INDEX_BOOT_ORDER) EditBootOrderValue(number, &offset, size, &order);
      else EditDriverOrderValue(number, &offset, size, &order);
      if (!order) return false;
      *Converted = (UINT8 *)order;
      *Offset = offset;
      *Width = size;
      return true;
    }
    case VARIABLE_INDEX_LEGACY_ORDER: {
      // A slot of the current legacy group gets a device: the whole order is rewritten
      // with the group's entries moved or swapped.
      UINT16 value = 0;
      memcpy(&value, Value, *Width < 2 ? *Width : 2);
      VOID *order = nullptr;
      UINT64 size = 0;
      UINT64 offset = *Offset;
      ApplyBbsPriorityChange(value, &offset, &order, &size);
      if (!order) return false;
      *Converted = (UINT8 *)order;
      *Offset = offset;
      *Width = size;
      return true;
    }
    default:
      // Index 0 is refused; every other variable is written as given.
      return false;
  }
}

EFI_STATUS WriteQuestionValue(UINT32 Index, UINT64 Offset, UINT64 Width, const VOID *Value, bool *Converted) {
  UINT8 *converted = nullptr;
  *Converted = ConvertQuestionValue(Index, &Offset, &Width, Value, &converted);
  // Only a successful conversion empties the entry, and AccessCacheBytes then allocates it anew
  // with exactly Width bytes.
  if (*Converted && Index == VARIABLE_INDEX_LANGUAGE && gVariableCache && Index < TableCount()) {
    // The language variable holds exactly one code: a shorter code must not leave the
    // tail of a longer one behind.
    FreeEntry(&gVariableCache[Index]);
  }
  EFI_STATUS status =
      AccessCacheBytes(TRUE, gVariableCache, Index, Offset, Width, converted ? converted : (VOID *)Value);
  if (converted) FreePoolBuffer(converted);
  return status;
}

}  // namespace

VOID FreeValueBuffers(VARIABLE_CACHE **Cache, UINT32 Count) {
  if (!Cache || !*Cache) return;
  for (UINT32 i = 0; i < Count; i++) FreeEntry(&(*Cache)[i]);
  FreeAndNullPointer(Cache);
}

// Picks one of three sources: the cache itself for cache-only records, the firmware variable for
// direct access, and ExtractVarstoreData for the rest. The result is a buffer for the caller to
// free, and a non-null Size receives 0 whenever null comes back.
VOID *ReadVariableByIndex(UINT32 Index, UINT64 *Size) {
  if (Size) *Size = 0;
  VARIABLE_INFO *v = GetVariableInfo(Index);
  if (!v) return nullptr;
  if (v->Flags & VARIABLE_FLAG_CACHE_ONLY) {
    if (!gVariableCache || !gVariableCache[Index].Buffer || gVariableCache[Index].Size == 0) return nullptr;
    VOID *copy = AllocateCopyPool(gVariableCache[Index].Size, gVariableCache[Index].Buffer);
    if (copy && Size) *Size = gVariableCache[Index].Size;
    return copy;
  }
  if (UsesDirectVariableAccess(Index, v)) {
    CHAR16 name[VARIABLE_NAME_CHARS + 1];
    CopyVariableName(v, name);
    // A record without attributes gets 7 (non-volatile 1, boot service 2, runtime 4); a successful
    // read replaces it with the stored attributes, which the next write then uses.
    if (v->Attributes == 0) v->Attributes = 7;
    UINT32 attributes = v->Attributes;
    UINTN size = 0;
    VOID *buffer = ReadVariableAlloc(name, &v->Guid, &attributes, &size);
    if (!buffer) return nullptr;
    v->Attributes = attributes;
    if (Size) *Size = size;
    return buffer;
  }
  UINT8 *buffer = nullptr;
  if (EFI_ERROR(ExtractVarstoreData(v, &buffer, 0, v->Size)) || !buffer) return nullptr;
  if (Size) *Size = v->Size;
  return buffer;
}

// Data may point into the cache entry itself, as SetQuestionValue passes it: the entry is freed
// only after the data was copied or stored. Such a pointer must not be used after the call.
EFI_STATUS WriteVariableByIndex(UINT32 Index, const VOID *Data, UINT64 Size) {
  VARIABLE_INFO *v = GetVariableInfo(Index);
  if (!Data || !v) return EFI_INVALID_PARAMETER;
  if (v->Flags & VARIABLE_FLAG_CACHE_ONLY) {
    // A cache-only value never goes to storage: the write lands in the cache itself.
    if (!gVariableCache) return EFI_NOT_READY;
    VOID *copy = AllocateCopyPool(Size, Data);
    if (!copy && Size) return EFI_OUT_OF_RESOURCES;
    FreeEntry(&gVariableCache[Index]);
    gVariableCache[Index].Buffer = (UINT8 *)copy;
    gVariableCache[Index].Size = Size;
    return EFI_SUCCESS;
  }
  if (!(v->Flags & VARIABLE_FLAG_NEVER_WRITTEN)) {
    EFI_STATUS status;
    if (UsesDirectVariableAccess(Index, v)) {
      CHAR16 name[VARIABLE_NAME_CHARS + 1];
      CopyVariableName(v, name);
      UINT32 attributes = v->Attributes ? v->Attributes : 7;
      status = gRT->SetVariable(name, &v->Guid, attributes, Size, (VOID *)Data);
    } else {
      status = RouteVarstoreData(v, (const UINT8 *)Data, Size);
    }
    if (EFI_ERROR(status)) return status;
  }
  RefreshCacheEntry(Index);
  return EFI_SUCCESS;
}

VOID RefreshCacheEntry(UINT32 Index) {
  if (!gVariableCache && EFI_ERROR(LoadVariableCache(nullptr))) return;
  if (Index >= TableCount()) return;
  UINT64 size = 0;
  VOID *buffer = ReadVariableByIndex(Index, &size);
  if (!buffer) return;
  FreeEntry(&gVariableCache[Index]);
  gVariableCache[Index].Buffer = (UINT8 *)buffer;
  gVariableCache[Index].Size = size;
}

EFI_STATUS AccessCacheBytes(BOOLEAN Write, VARIABLE_CACHE *Cache, UINT32 Index, UINT64 Offset, UINT64 Width,
                            VOID *Buffer) {
  if (!Cache || Index >= TableCount() || !Buffer || Width == 0) return EFI_INVALID_PARAMETER;
  if (Offset > MAX_UINT32 || Width > MAX_UINT32) return EFI_INVALID_PARAMETER;
  UINT64 end = Offset + Width;
  VALUE_BUFFER *entry = &Cache[Index];
  // A write to an absent entry does not read storage first: Offset 4 and Width 2 create 6 bytes
  // with the first four zero.
  if (Write && !entry->Buffer) {
    entry->Buffer = (UINT8 *)AllocateZeroedPoolBuffer(end);
    if (!entry->Buffer) return EFI_INVALID_PARAMETER;
    entry->Size = end;
  }
  // Reads land here for an entry not yet filled, and the value found is kept in the given cache,
  // so even a read can change the entry.
  if (entry->Size == 0 || !entry->Buffer) {
    UINT64 size = 0;
    VOID *value = ReadVariableByIndex(Index, &size);
    if (!value || size == 0) {
      if (value) FreePoolBuffer(value);
      return EFI_INVALID_PARAMETER;
    }
    FreeEntry(entry);
    entry->Buffer = (UINT8 *)value;
    entry->Size = size;
  }
  // Growth fills the gap with zeros: an entry of 4 bytes written at Offset 6 with Width 2 becomes
  // 8 bytes, bytes 4 and 5 being zero.
  if (Write && entry->Size < end) {
    VOID *grown = ReallocBuffer(entry->Buffer, entry->Size, end);
    if (!grown) return EFI_INVALID_PARAMETER;
    entry->Buffer = (UINT8 *)grown;
    entry->Size = end;
  }
  if (Write) {
    memcpy(entry->Buffer + Offset, Buffer, Width);
    return EFI_SUCCESS;
  }
  // Clearing first makes a read past the end succeed with zeros: from a 3-byte entry, Offset 2 and
  // Width 4 give one stored byte and three zeros.
  memset(Buffer, 0, Width);
  if (Offset >= entry->Size) return EFI_SUCCESS;
  UINT64 available = entry->Size - Offset;
  memcpy(Buffer, entry->Buffer + Offset, available < Width ? available : Width);
  return EFI_SUCCESS;
}

EFI_STATUS GetQuestionValue(UINT32 Index, UINT64 Offset, UINT64 Width, VOID *Buffer, UINT8 UseDefaults) {
  VARIABLE_CACHE *cache = (UseDefaults || !gVariableCache) ? gStandardDefaultCache : gVariableCache;
  if (!cache) return EFI_NOT_READY;
  EFI_STATUS status = AccessCacheBytes(FALSE, cache, Index, Offset, Width, Buffer);
  if (EFI_ERROR(status) || Index != VARIABLE_INDEX_LANGUAGE) return status;
  UINT64 size = 0;
  UINT8 *copy = (UINT8 *)CopyCachedVariable(VARIABLE_INDEX_LANGUAGE, &size);
  if (!copy) return status;
  UINT16 position;
  if (LanguagePosition(copy, size, &position)) {
    // The position is a 16-bit value; a narrower output gets only what fits.
    memset(Buffer, 0, Width);
    memcpy(Buffer, &position, Width < 2 ? Width : 2);
  }
  FreePoolBuffer(copy);
  return status;
}

EFI_STATUS SetQuestionValue(UINT32 Index, UINT64 Offset, UINT64 Width, const VOID *Value) {
  if (!Value) return EFI_INVALID_PARAMETER;
  bool converted;
  EFI_STATUS status = WriteQuestionValue(Index, Offset, Width, Value, &converted);
  // The language goes to storage right away, while other indexes wait in the cache. The whole
  // entry is written, not just the bytes given.
  if (Index == VARIABLE_INDEX_LANGUAGE && !EFI_ERROR(status) && gVariableCache) {
    VALUE_BUFFER *entry = &gVariableCache[VARIABLE_INDEX_LANGUAGE];
    status = WriteVariableByIndex(VARIABLE_INDEX_LANGUAGE, entry->Buffer, entry->Size);
  }
  // The hook runs before the flag is set, so a handler sees gValueWritten as it was before this
  // write; quiet indexes do neither.
  if (!IsQuietIndex(Index)) {
    RaiseHook(HOOK_VALUE_CHANGED, nullptr);
    gValueWritten = TRUE;
  }
  return status;
}

// Same cache write as SetQuestionValue, without the hook, the flag or the immediate store of the
// language.
EFI_STATUS SetQuestionValueQuiet(UINT32 Index, UINT64 Offset, UINT64 Width, const VOID *Value) {
  if (!Value) return EFI_INVALID_PARAMETER;
  bool converted;
  return WriteQuestionValue(Index, Offset, Width, Value, &converted);
}

// *Size goes in as an upper limit, with 0 for no limit, and comes out as the copied size: for a
// 10-byte entry 4 gives 4, while 0 and 20 give 10. When null comes back it is unchanged.
VOID *CopyCachedVariable(UINT32 Index, UINT64 *Size) {
  if (!gVariableCache || !Size || Index >= TableCount()) return nullptr;
  VALUE_BUFFER *entry = &gVariableCache[Index];
  UINT64 size = *Size;
  if (size == 0 || size > entry->Size) size = entry->Size;
  if (size == 0) return nullptr;
  UINT8 *copy = (UINT8 *)AllocateZeroedPoolBuffer(size);
  if (!copy) return nullptr;
  if (entry->Buffer) memcpy(copy, entry->Buffer, size);
  *Size = size;
  return copy;
}

VOID *ReadVariablePreferCache(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Index, UINT64 *Size) {
  VOID *copy = Index < TableCount() ? CopyCachedVariable(Index, Size) : nullptr;
  if (copy) return copy;
  return ReadVariableByIndex(Index, Size);
}

VARIABLE_INFO *FindFixedIdVariable(UINT32 *Index) {
  UINT32 count = TableCount();
  for (UINT32 i = 0; i < count; i++) {
    VARIABLE_INFO *v = GetVariableInfo(i);
    if (v->VarstoreId == 0xF017) {
      if (Index) *Index = i;
      return v;
    }
  }
  return nullptr;
}

// *Array is overwritten without being freed, so an old array has to be released first, as
// LoadVariableCache does. It stays null unless every non-empty entry was copied.
EFI_STATUS ReadAllVariables(VARIABLE_CACHE **Array) {
  if (!Array) return EFI_INVALID_PARAMETER;
  *Array = nullptr;
  UINT32 count = TableCount();
  // The snapshot is taken anew up to POST_STATUS_ENTERING_SETUP and whenever the table size
  // changed; later calls share it, so storage changes made meanwhile do not show.
  if (!gStoredSnapshot || gStoredSnapshotCount != count || gPostStatus <= POST_STATUS_ENTERING_SETUP) {
    FreeVariableCache();
    gStoredSnapshot = (VARIABLE_CACHE *)AllocateZeroedPoolBuffer(sizeof(VALUE_BUFFER) * (count ? count : 1));
    if (!gStoredSnapshot) return EFI_OUT_OF_RESOURCES;
    gStoredSnapshotCount = count;
    for (UINT32 i = 0; i < count; i++) {
      UINT64 size = 0;
      UINT8 *value = (UINT8 *)ReadVariableByIndex(i, &size);
      if (!value && size) value = (UINT8 *)AllocateZeroedPoolBuffer(size);
      gStoredSnapshot[i].Buffer = value;
      gStoredSnapshot[i].Size = value ? size : 0;
    }
  }
  VARIABLE_CACHE *array = (VARIABLE_CACHE *)AllocateZeroedPoolBuffer(sizeof(VALUE_BUFFER) * (count ? count : 1));
  if (!array) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < count; i++) {
    UINT64 size = gStoredSnapshot[i].Size;
    if (size == 0) continue;
    array[i].Buffer = (UINT8 *)AllocatePoolBuffer(size);
    if (!array[i].Buffer) {
      FreeValueBuffers(&array, count);
      return EFI_OUT_OF_RESOURCES;
    }
    memcpy(array[i].Buffer, gStoredSnapshot[i].Buffer, size);
    array[i].Size = size;
    // This word follows the present value instead of the snapshot: GetQuestionValue takes it from
    // gVariableCache, or from the standard defaults when that is null.
    if (i == VARIABLE_INDEX_RELOADED_WORD && size >= 2 && (gVariableCache || gStandardDefaultCache)) {
      UINT16 word;
      if (!EFI_ERROR(GetQuestionValue(VARIABLE_INDEX_RELOADED_WORD, 0, 2, &word, 0))) memcpy(array[i].Buffer, &word, 2);
    }
  }
  *Array = array;
  return EFI_SUCCESS;
}

EFI_STATUS LoadVariableCache(VARIABLE_CACHE *DefaultSource) {
  UINT32 count = TableCount();
  if (gVariableCache) {
    // Dropping the snapshot as well makes ReadAllVariables go back to storage instead of copying
    // the old values again.
    FreeVariableCache();
    FreeValueBuffers(&gVariableCache, count);
  }
  if (count == 0) {
    PrintDebugMessage(DEBUG_ERROR, "LoadVariableCache: the variable table is empty\n");
    return EFI_NOT_FOUND;
  }
  EFI_STATUS status = ReadAllVariables(&gVariableCache);
  if (EFI_ERROR(status)) return status;
  EFI_STATUS result = EFI_SUCCESS;
  for (UINT32 i = 0; DefaultSource && i < count; i++) {
    // Defaults fill only entries that are still empty after the read; each is a copy, so
    // DefaultSource keeps its own buffers.
    if (gVariableCache[i].Size || DefaultSource[i].Size == 0 || !DefaultSource[i].Buffer) continue;
    gVariableCache[i].Buffer = (UINT8 *)AllocateCopyPool(DefaultSource[i].Size, DefaultSource[i].Buffer);
    if (!gVariableCache[i].Buffer) {
      result = EFI_OUT_OF_RESOURCES;
      continue;
    }
    gVariableCache[i].Size = DefaultSource[i].Size;
  }
  // Marking comes after the defaults, so default orders are marked too. The count test keeps the
  // index inside the array, and the options must already be loaded for the marker to be set.
  if (count > VARIABLE_INDEX_BOOT_ORDER && gBootOptions && gVariableCache[VARIABLE_INDEX_BOOT_ORDER].Buffer)
    MarkDisabledOrderEntries(&gVariableCache[VARIABLE_INDEX_BOOT_ORDER], FindBootOption, NextFreeBootOptionNumber);
  if (count > VARIABLE_INDEX_DRIVER_ORDER && gDriverOptions && gVariableCache[VARIABLE_INDEX_DRIVER_ORDER].Buffer)
    MarkDisabledOrderEntries(&gVariableCache[VARIABLE_INDEX_DRIVER_ORDER], FindDriverOption,
                             NextFreeDriverOptionNumber);
  if (count > VARIABLE_INDEX_LEGACY_ORDER && gVariableCache[VARIABLE_INDEX_LEGACY_ORDER].Buffer)
    MarkDisabledLegacyDevices(&gVariableCache[VARIABLE_INDEX_LEGACY_ORDER]);
  return result;
}

// Frees the snapshot only; gVariableCache and the default caches are left alone, and the next
// ReadAllVariables builds a new snapshot.
VOID FreeVariableCache(VOID) {
  FreeValueBuffers(&gStoredSnapshot, gStoredSnapshotCount);
  gStoredSnapshotCount = 0;
}
