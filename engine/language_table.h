// The engine's language table: one entry per language of "PlatformLangCodes", in order.
#pragma once

#include "uefi/uefi.h"

typedef struct {
  CHAR8 *Code;           // "en-US"
  CHAR16 *WideCode;      // the same code in UCS-2
  CHAR16 *DisplayName;   // string 1 of the driver's package in that language
  UINT16 NameStringId;   // the display name added to the driver's package
} LANGUAGE_ENTRY;

extern LANGUAGE_ENTRY *gLanguageTable;
extern UINT64 gLanguageCount;
