// The special-item records of the engine data: a control whose guarding condition tests a
// question stored in a variable with such a record is a special control. The record says
// what the control stands for (a boot option, a front-end action, a legacy device group,
// ...) and, for boot attempts, which image paths to try. Records come from the engine data
// section's GUID-keyed table (GetConditionCompareValue hands them out) and are read only
// through ReadSpecialItemRecord, which checks that the record lies inside the section.
#pragma once

#include "uefi/uefi.h"

#define SPECIAL_ITEM_PATH_CHARS 64

#pragma pack(push, 1)
typedef struct {
  EFI_GUID Guid;                             // the tested variable's GUID
  CHAR16 PathList[SPECIAL_ITEM_PATH_CHARS];  // '|'-separated image paths, zero-terminated
  UINT8 Flags;                               // SPECIAL_ITEM_FLAG_*
  UINT32 Type;                               // SPECIAL_ITEM_TYPE_*
} SPECIAL_ITEM_RECORD;
#pragma pack(pop)
static_assert(sizeof(SPECIAL_ITEM_RECORD) == 16 + 2 * SPECIAL_ITEM_PATH_CHARS + 5);

#define SPECIAL_ITEM_FLAG_TYPE_DRIVEN 0x01
#define SPECIAL_ITEM_FLAG_BOOT_BY_PROTOCOL 0x02
#define SPECIAL_ITEM_FLAG_REMOVABLE_MEDIA 0x04
#define SPECIAL_ITEM_FLAG_NOTIFY_DRIVER 0x08

#define SPECIAL_ITEM_TYPE_BOOT_OPTION 1
#define SPECIAL_ITEM_TYPE_FRONT_END_ACTION 2
#define SPECIAL_ITEM_TYPE_RECORD_LIST 3
#define SPECIAL_ITEM_TYPE_LANGUAGE 5
#define SPECIAL_ITEM_TYPE_LEGACY_GROUP 7
#define SPECIAL_ITEM_TYPE_DISK_SECURITY 8
#define SPECIAL_ITEM_TYPE_FORM_SET_LIST 14
#define SPECIAL_ITEM_TYPE_DRIVER_HEALTH_DRIVER 16
#define SPECIAL_ITEM_TYPE_DRIVER_HEALTH_CONTROLLER 17
#define SPECIAL_ITEM_TYPE_DRIVER_OPTION 18

// Copies the record at Bytes (a GUID-keyed record handed out by GetConditionCompareValue)
// into *Out when the whole record lies inside the engine data, and terminates its path
// list. False (and *Out zeroed) when it does not.
BOOLEAN ReadSpecialItemRecord(const UINT8 *Bytes, SPECIAL_ITEM_RECORD *Out);
