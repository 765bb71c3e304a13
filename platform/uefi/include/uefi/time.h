// Time records of the runtime services (UEFI 2.x section 8.3).
#pragma once

#include "uefi/base.h"

// Fixes the in-memory layout of the clock's date and time and of its capabilities, as the firmware
// interface exchanges them.
typedef struct {
  UINT16 Year;  // 1900 - 9999
  UINT8 Month;  // 1 - 12
  UINT8 Day;    // 1 - 31
  UINT8 Hour;   // 0 - 23
  UINT8 Minute; // 0 - 59
  UINT8 Second; // 0 - 59
  UINT8 Pad1;
  UINT32 Nanosecond; // 0 - 999,999,999
  INT16 TimeZone;    // -1440 to 1440 or EFI_UNSPECIFIED_TIMEZONE
  UINT8 Daylight;
  UINT8 Pad2;
} EFI_TIME;
// The explicit pad bytes bring the record to 16 bytes; changing a field's width stops the build.
static_assert(sizeof(EFI_TIME) == 16);

#define EFI_TIME_ADJUST_DAYLIGHT 0x01
#define EFI_TIME_IN_DAYLIGHT 0x02
#define EFI_UNSPECIFIED_TIMEZONE 0x07FF

typedef struct {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
} EFI_TIME_CAPABILITIES;
