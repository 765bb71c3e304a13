// The variable cache. Question values are read and written in memory copies of the
// VARIABLE_TABLE variables, never directly in NVRAM; a variable is written back only on
// request. There are four VALUE_BUFFER arrays, each indexed by variable index: the values
// being edited, the standard defaults, the manufacturing defaults, and a snapshot of what
// storage held at the last read.
#pragma once

#include "forms/form_model.h"
#include "uefi/uefi.h"

typedef struct {
  UINT8 *Buffer;  // owned by the entry
  UINT64 Size;    // 0: no value
} VALUE_BUFFER;
static_assert(sizeof(VALUE_BUFFER) == 16);

typedef VALUE_BUFFER VARIABLE_CACHE;  // an array, one entry per variable

// Variable indexes with fixed roles.
#define VARIABLE_INDEX_LANGUAGE 1        // "PlatformLang": the ASCII code; question value is its position
#define VARIABLE_INDEX_TIMEOUT 2         // sign-on timeout, u16 seconds
#define VARIABLE_INDEX_USER_DEFAULTS 3   // user-default image
#define VARIABLE_INDEX_PASSWORDS 5       // password record, 81 bytes
#define VARIABLE_INDEX_HDD_SECURITY 6    // hard-disk security data
#define VARIABLE_INDEX_BOOT_ORDER 7      // "BootOrder"
#define VARIABLE_INDEX_LEGACY_ORDER 8    // "LegacyDevOrder"
#define VARIABLE_INDEX_DELETE_BOOT 9     // delete boot option
#define VARIABLE_INDEX_BOOT_COUNT 11     // number of boot options, for the boot-order questions
#define VARIABLE_INDEX_BOOT_MENU_COUNT 12  // number of boot menu entries
#define VARIABLE_INDEX_LEGACY_GROUP_SIZE 15  // device count of the current legacy group
#define VARIABLE_INDEX_RELOADED_WORD 18  // first u16 taken from the cache at every reload
#define VARIABLE_INDEX_DRIVER_COUNT 22   // number of driver options
#define VARIABLE_INDEX_DRIVER_ORDER 23   // "DriverOrder"
#define VARIABLE_INDEX_DELETE_DRIVER 25  // delete driver option

#define LANGUAGE_CODE_MAX_BYTES 40       // "PlatformLang" kept with its terminator

extern VARIABLE_CACHE *gVariableCache;          // live values
extern VARIABLE_CACHE *gStandardDefaultCache;   // default class standard
extern VARIABLE_CACHE *gManufacturingDefaultCache;
extern VARIABLE_CACHE *gStoredSnapshot;         // values as last read from storage
extern UINT32 gStoredSnapshotCount;
extern BOOLEAN gValueWritten;                   // set by SetQuestionValue, cleared by the front end

VOID *ReadVariableByIndex(UINT32 Index, UINT64 *Size);
EFI_STATUS WriteVariableByIndex(UINT32 Index, const VOID *Data, UINT64 Size);
VOID RefreshCacheEntry(UINT32 Index);
EFI_STATUS AccessCacheBytes(BOOLEAN Write, VARIABLE_CACHE *Cache, UINT32 Index, UINT64 Offset,
                            UINT64 Width, VOID *Buffer);
EFI_STATUS GetQuestionValue(UINT32 Index, UINT64 Offset, UINT64 Width, VOID *Buffer, UINT8 UseDefaults);
EFI_STATUS SetQuestionValue(UINT32 Index, UINT64 Offset, UINT64 Width, const VOID *Value);
EFI_STATUS SetQuestionValueQuiet(UINT32 Index, UINT64 Offset, UINT64 Width, const VOID *Value);
VOID *CopyCachedVariable(UINT32 Index, UINT64 *Size);
VOID *ReadVariablePreferCache(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Index, UINT64 *Size);
// The first variable whose varstore id is 0xF017, with its index; null when none.
VARIABLE_INFO *FindFixedIdVariable(UINT32 *Index);
EFI_STATUS ReadAllVariables(VARIABLE_CACHE **Array);
EFI_STATUS LoadVariableCache(VARIABLE_CACHE *DefaultSource);
VOID FreeVariableCache(VOID);
// Frees a whole cache array (each entry's buffer, then the array) and clears the pointer.
VOID FreeValueBuffers(VARIABLE_CACHE **Cache, UINT32 Count);
