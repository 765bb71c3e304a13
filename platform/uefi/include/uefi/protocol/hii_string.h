// EFI_HII_STRING_PROTOCOL (UEFI 2.x section 34.3): strings of the string packages of a
// package list, by language and string id. Every text the setup program shows comes
// through GetString; SetString and NewString change the packages in the database.
#pragma once

#include "uefi/hii.h"

inline EFI_GUID gEfiHiiStringProtocolGuid = {
    0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};

struct EFI_HII_STRING_PROTOCOL;

// Sizes are in bytes and include the terminator. A language is an RFC 4646 tag in ASCII.
typedef EFI_STATUS(EFIAPI *EFI_HII_NEW_STRING)(CONST EFI_HII_STRING_PROTOCOL *This,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID *StringId,
                                               CONST CHAR8 *Language,
                                               CONST CHAR16 *LanguageName OPTIONAL,
                                               CONST EFI_STRING String,
                                               CONST EFI_FONT_INFO *StringFontInfo OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_STRING)(CONST EFI_HII_STRING_PROTOCOL *This,
                                               CONST CHAR8 *Language, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID StringId, EFI_STRING String,
                                               UINTN *StringSize,
                                               EFI_FONT_INFO **StringFontInfo OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_HII_SET_STRING)(CONST EFI_HII_STRING_PROTOCOL *This,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                               CONST CHAR8 *Language, CONST EFI_STRING String,
                                               CONST EFI_FONT_INFO *StringFontInfo OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_LANGUAGES)(CONST EFI_HII_STRING_PROTOCOL *This,
                                                  EFI_HII_HANDLE PackageList, CHAR8 *Languages,
                                                  UINTN *LanguagesSize);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_2ND_LANGUAGES)(CONST EFI_HII_STRING_PROTOCOL *This,
                                                      EFI_HII_HANDLE PackageList,
                                                      CONST CHAR8 *PrimaryLanguage,
                                                      CHAR8 *SecondaryLanguages,
                                                      UINTN *SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, SetString) == 16);
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 40);
