// The year of the build in the driver's version and setup title lines.
#include "engine/build_year_strings.h"

#include "common/format.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/post_screen.h"

const CHAR8 gBuildYear[5] = "2019";

namespace {

constexpr EFI_STRING_ID kSetupTitleString = 0x0003;

// Formats the title line in one language; FALSE when the language has no title string.
BOOLEAN FillTitleYear(const CHAR16 *Language, UINT16 Year) {
  CHAR16 *text = GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, kSetupTitleString, Language);
  if (!text) return FALSE;
  // Only numbers may be asked for: the text comes from the driver's file.
  if (FormatAsksOnlyForNumbers(text, 4, nullptr)) {
    UINTN size = (WideStringLength(text) + 4 * 24 + 1) * sizeof(CHAR16);
    CHAR16 *formatted = (CHAR16 *)AllocateZeroedPoolBuffer(size);
    if (formatted) {
      // One year per conversion the text may hold: a translation that repeats it gets it.
      FormatWideString(formatted, size, text, (UINT64)Year, (UINT64)Year, (UINT64)Year,
                       (UINT64)Year);
      SetHiiString(DRIVER_OWN_PACKAGE, kSetupTitleString, Language, formatted);
      FreePoolBuffer(formatted);
    }
  }
  FreePoolBuffer(text);
  return TRUE;
}

}  // namespace

UINT16 BuildYearNumber(const CHAR8 *Year) {
  UINT16 value = 0;
  BOOLEAN ended = Year == nullptr;
  for (UINTN i = 0; i < 4; i++) {
    // A text shorter than four characters gives zeros for the missing digits.
    CHAR8 c = ended ? 0 : Year[i];
    if (!c) ended = TRUE;
    value = (UINT16)(value * 16 + (c >= '0' && c <= '9' ? (UINT16)(c - '0') : 0));
  }
  return value;
}

VOID FillBuildYearStrings(VOID) {
  FillVersionString();
  UINT16 year = BuildYearNumber(gBuildYear);
  for (UINT64 i = 0; gLanguageTable && i < gLanguageCount; i++) {
    const CHAR16 *language = gLanguageTable[i].WideCode;
    if (!language) continue;
    if (!FillTitleYear(language, year)) return;
  }
}
