// The engine's language table: one entry per language of "PlatformLangCodes", in order.
#pragma once

#include "uefi/uefi.h"

typedef struct {
  CHAR8 *Code;           // "en-US"
  CHAR16 *WideCode;      // the same code in UCS-2
  CHAR16 *DisplayName;   // the language's own name (string 1 of our package in it)
  UINT16 NameStringId;   // id under which that name was added to our package
} LANGUAGE_ENTRY;

extern LANGUAGE_ENTRY *gLanguageTable;
extern UINT64 gLanguageCount;
