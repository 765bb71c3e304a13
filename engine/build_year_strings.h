// The year of the build in the driver's own strings: the version line (string 4) and the
// setup title line (string 3), written in every language of the engine's language list
// before setup starts.
#pragma once

#include "uefi/uefi.h"

// The build year as four ASCII digits.
extern const CHAR8 gBuildYear[5];

// The 16-bit number whose hexadecimal digits are the four digits of Year ("2019" gives
// 0x2019), so that "%04x" prints the year; a character that is not a digit counts as 0.
UINT16 BuildYearNumber(const CHAR8 *Year);

// Fills the version line (FillVersionString) and formats the title line's year
// placeholder with the build year, in every language of the language table; a language
// whose string cannot be read ends the loop.
VOID FillBuildYearStrings(VOID);
