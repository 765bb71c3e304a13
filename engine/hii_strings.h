// HII strings of the engine: the HII protocols, strings in the user's language with
// fallbacks, string writes into a package, the on-screen width of a text and a text
// rendered into a bitmap. Widths are in the engine's unit: 19 per 8-pixel character cell.
#pragma once

#include "uefi/hii.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_font.h"
#include "uefi/protocol/hii_string.h"
#include "uefi/protocol/unicode_collation.h"

#define WIDTH_UNITS_PER_CELL 19
// The handle that names the driver's own string package.
#define DRIVER_OWN_PACKAGE ((EFI_HII_HANDLE)(UINTN)MAX_UINTN)

extern EFI_HII_FONT_PROTOCOL *gHiiFont;
extern EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
extern EFI_HII_STRING_PROTOCOL *gHiiString;
extern EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting;
extern EFI_HII_HANDLE gDriverHiiHandle;  // the driver's own package list, registered at start-up
// "PlatformLang" as read by the first lookup without a language (39 characters at most).
extern CHAR8 gCurrentLanguage[40];
// One width byte per UCS-2 code (0: not measured yet), made on first use.
extern UINT8 *gGlyphWidths;
// Configuration routing is located until it was found once.
extern BOOLEAN gConfigRoutingFound;

EFI_STATUS LocateHiiProtocols(VOID);
EFI_STATUS LocateUnicodeCollation(EFI_UNICODE_COLLATION_PROTOCOL **Collation);

// A new copy of the string, or null; the caller frees it.
CHAR16 *GetHiiStringWithFallback(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR16 *Language);
// A string of the package in the language that best matches the current platform language
// (the longest leading part of its tag, cut at '-', that the package lists), else in
// "en-US", into the caller's buffer. *Size is the buffer's size in bytes; a null buffer or
// a smaller size gets the size needed and EFI_BUFFER_TOO_SMALL. A string the best
// language lacks is taken in "en-US" when the package has it. EFI_INVALID_PARAMETER for a
// null handle or Size; EFI_NOT_READY before the HII protocols are known; EFI_NOT_FOUND
// when the package has neither language or no such string (EFI_INVALID_LANGUAGE when
// only other languages have it).
EFI_STATUS GetHiiStringInBestLanguage(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, UINT64 *Size,
                                      CHAR16 *Buffer);
// The id written (a new one for id 0), or 0xFFFF when the write failed.
EFI_STRING_ID SetHiiString(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR16 *Language,
                           const CHAR16 *Text);
UINTN GetStringDisplayWidth(const CHAR16 *Text);
// Adds Text as one new string under one id in every language of the engine's language
// list; 0xFFFF when the first addition fails.
EFI_STRING_ID NewStringAllLanguages(EFI_HII_HANDLE PackageList, const CHAR16 *Text);
// Writes Text under an existing StringId in the same languages (the engine's language
// list, or before it is filled the package list's own); TRUE when a language took it.
BOOLEAN SetStringInAllLanguages(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR16 *Text);
EFI_STATUS GetHiiGlyphInfo(const CHAR16 *Text, EFI_GRAPHICS_OUTPUT_BLT_PIXEL Foreground,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL Background, UINTN *Width,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL **Bitmap, UINTN *Height);
EFI_STATUS GetFormSetTitleHelp(EFI_HII_HANDLE PackageList, EFI_STRING_ID *Title, EFI_STRING_ID *Help);
// Reads ESC [ a ; b ; c m: returns the position of the 'm' (0 when the text is not such a
// sequence); the numbers go to First, Second and Last (255 when 'm' follows a ';').
UINTN ParseAnsiColourSequence(const CHAR16 *Text, UINTN *First, UINTN *Second, UINTN *Last);

// Frees the glyph-width table (the engine's clean-up).
VOID FreeGlyphWidthTable(VOID);
// Forgets the kept language (a new "PlatformLang" is read at the next lookup).
VOID ForgetCurrentLanguage(VOID);
// Forgets the located HII protocols (their machine is gone); the next use locates them anew.
VOID ForgetHiiProtocols(VOID);
