// Letter case of UCS-2 texts the forms engine compares (passwords of its own record).
#pragma once

#include "uefi/uefi.h"

// Turns a-z into A-Z in the first Count characters of Text, stopping early at its
// terminator; other characters stay. A null Text is passed over.
VOID UpperCaseWide(CHAR16 *Text, UINTN Count);
