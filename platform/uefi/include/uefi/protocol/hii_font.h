// EFI_HII_FONT_PROTOCOL (UEFI 2.x section 34.1): renders strings and glyphs of the fonts
// in the HII database into bitmaps. The setup program measures text with GetGlyph and
// draws the sign-on line with StringToImage.
//
// Images the protocol allocates (a null *Blt on entry) are two pool buffers: the caller
// frees Image.Bitmap and then the EFI_IMAGE_OUTPUT itself.
#pragma once

#include "uefi/hii.h"

inline EFI_GUID gEfiHiiFontProtocolGuid = {
    0xE9CA4775, 0x8657, 0x47FC, {0x97, 0xE7, 0x7E, 0xD6, 0x5A, 0x08, 0x43, 0x24}};

typedef UINT32 EFI_HII_OUT_FLAGS;
#define EFI_HII_OUT_FLAG_CLIP 0x00000001u
#define EFI_HII_OUT_FLAG_WRAP 0x00000002u
#define EFI_HII_OUT_FLAG_CLIP_CLEAN_Y 0x00000004u
#define EFI_HII_OUT_FLAG_CLIP_CLEAN_X 0x00000008u
#define EFI_HII_OUT_FLAG_TRANSPARENT 0x00000010u
#define EFI_HII_IGNORE_IF_NO_GLYPH 0x00000020u
#define EFI_HII_IGNORE_LINE_BREAK 0x00000040u
#define EFI_HII_DIRECT_TO_SCREEN 0x00000080u

typedef VOID *EFI_FONT_HANDLE;

// One row of rendered text: characters StartIndex..EndIndex (inclusive), the row's height
// and width in pixels, and the baseline's distance from the row's bottom.
typedef struct {
  UINTN StartIndex;
  UINTN EndIndex;
  UINTN LineHeight;
  UINTN LineWidth;
  UINTN BaselineOffset;
} EFI_HII_ROW_INFO;
static_assert(sizeof(EFI_HII_ROW_INFO) == 40);

struct EFI_HII_FONT_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_HII_STRING_TO_IMAGE)(CONST EFI_HII_FONT_PROTOCOL *This,
                                                    EFI_HII_OUT_FLAGS Flags, CONST EFI_STRING String,
                                                    CONST EFI_FONT_DISPLAY_INFO *StringInfo OPTIONAL,
                                                    EFI_IMAGE_OUTPUT **Blt, UINTN BltX, UINTN BltY,
                                                    EFI_HII_ROW_INFO **RowInfoArray OPTIONAL,
                                                    UINTN *RowInfoArraySize OPTIONAL,
                                                    UINTN *ColumnInfoArray OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_HII_STRING_ID_TO_IMAGE)(CONST EFI_HII_FONT_PROTOCOL *This,
                                                       EFI_HII_OUT_FLAGS Flags,
                                                       EFI_HII_HANDLE PackageList,
                                                       EFI_STRING_ID StringId, CONST CHAR8 *Language,
                                                       CONST EFI_FONT_DISPLAY_INFO *StringInfo OPTIONAL,
                                                       EFI_IMAGE_OUTPUT **Blt, UINTN BltX, UINTN BltY,
                                                       EFI_HII_ROW_INFO **RowInfoArray OPTIONAL,
                                                       UINTN *RowInfoArraySize OPTIONAL,
                                                       UINTN *ColumnInfoArray OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_GLYPH)(CONST EFI_HII_FONT_PROTOCOL *This, CHAR16 Char,
                                              CONST EFI_FONT_DISPLAY_INFO *StringInfo,
                                              EFI_IMAGE_OUTPUT **Blt, UINTN *Baseline OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_FONT_INFO)(CONST EFI_HII_FONT_PROTOCOL *This,
                                                  EFI_FONT_HANDLE *FontHandle,
                                                  CONST EFI_FONT_DISPLAY_INFO *StringInfoIn OPTIONAL,
                                                  EFI_FONT_DISPLAY_INFO **StringInfoOut,
                                                  CONST EFI_STRING String OPTIONAL);

struct EFI_HII_FONT_PROTOCOL {
  EFI_HII_STRING_TO_IMAGE StringToImage;
  EFI_HII_STRING_ID_TO_IMAGE StringIdToImage;
  EFI_HII_GET_GLYPH GetGlyph;
  EFI_HII_GET_FONT_INFO GetFontInfo;
};
static_assert(offsetof(EFI_HII_FONT_PROTOCOL, GetGlyph) == 16);
static_assert(sizeof(EFI_HII_FONT_PROTOCOL) == 32);
