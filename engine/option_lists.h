// The option lists no form set can know in advance: one option per boot option, driver
// option, device of the current legacy group or platform language, written into the
// question's IFR copy in place of its template option; and the engine's language table,
// built from "PlatformLangCodes".
#pragma once

#include "forms/form_model.h"
#include "uefi/uefi.h"

// (Re)builds the language table (gLanguageTable, gLanguageCount) from "PlatformLangCodes";
// when that names no language, from the first code of "PlatformLang"; else "en-US". Each
// language's display name (string 1 of the driver's package in that language) is added to
// the driver's package in every language of the table; a rebuild keeps the name ids of the
// languages it keeps. When the new table cannot be made the old one stays.
VOID InitPlatformLanguages(VOID);
// Frees the language table (its lifetime is the boot: setup may be entered again).
VOID FreePlatformLanguages(VOID);

// Calls Visit for every language code of a ';'-separated ASCII list of Size bytes that
// ends at Size or at its first NUL, and returns how many there are. Empty fields (";;", a
// leading or trailing ';') name no language and are skipped, as are codes longer than 39
// characters, which the HII string helpers could only pass on truncated.
typedef VOID (*LANGUAGE_CODE_VISITOR)(const CHAR8 *Code, UINTN Length, VOID *Context);
UINTN SplitLanguageCodes(const CHAR8 *List, UINTN Size, LANGUAGE_CODE_VISITOR Visit, VOID *Context);
// Each takes the question's control and, for the orders, the position of the order that
// the question edits. The control gets a private copy of its IFR in which its template
// option is replaced by one option per entry (flags 0x11 for the entry at the position,
// 0x01 for the others, a 16-bit value) and an END; the orders end with "Disabled" and the
// free option number. When the copy cannot be made, or the question has no template
// option that holds a 16-bit value, the control stays as it was. The boot and driver
// lists keep their name string ids per form set and reuse them (renamed texts are set
// anew) unless a question value was written since the last widget build (gValueWritten).
// The legacy list moves a one-of's variable offset to its slot in the current group: by
// the group's offset + 6 from the offset the question had before any such move.
// The language list switches the control to the driver's own package, where its prompt
// and help are copied.
VOID BuildBootOrderOptions(CONTROL_INFO *Control, UINT16 Position);
VOID BuildDriverOrderOptions(CONTROL_INFO *Control, UINT16 Position);
VOID BuildLegacyGroupOptions(CONTROL_INFO *Control, UINT16 Position);
VOID BuildLanguageOptions(CONTROL_INFO *Control);
// The variable index the control's suppress-if or gray-out-if test names, the test's
// equality op (returned) and that variable's record; null when it has none.
const UINT8 *FindControlConditionVariable(const CONTROL_INFO *Control, UINT32 *VariableIndex,
                                          const UINT8 **Record);
// Frees the cached string-id arrays of the boot and driver lists.
VOID FreeOptionListCaches(VOID);
