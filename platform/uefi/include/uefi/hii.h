// Human Interface Infrastructure: the package formats every HII protocol reads and writes
// (UEFI 2.x chapters 33 and 34): the package list and package headers, string packages
// and their string-information blocks (SIBT), fonts and glyphs, the image output that the
// font protocol renders into, the device-path and GUID packages, keyboard layouts, and the
// question-value types that configuration-access callbacks carry. The IFR opcodes
// themselves belong to the forms definitions, which build on this header.
//
// All package records are byte-packed, as they are stored in package lists: fields of
// more than one byte may be unaligned, so code that walks packages copies them out.
#pragma once

#include "uefi/base.h"

// ---------------------------------------------------------------------------------------
// Basic HII types

typedef VOID *EFI_HII_HANDLE;
typedef CHAR16 *EFI_STRING;
typedef UINT16 EFI_IMAGE_ID;
typedef UINT16 EFI_QUESTION_ID;
typedef UINT16 EFI_STRING_ID;
typedef UINT16 EFI_FORM_ID;
typedef UINT16 EFI_VARSTORE_ID;
typedef UINT16 EFI_ANIMATION_ID;
typedef UINT16 EFI_DEFAULT_ID;
typedef UINT32 EFI_HII_FONT_STYLE;

// ---------------------------------------------------------------------------------------
// Package lists and packages (UEFI 2.x section 33.3.1)

#pragma pack(push, 1)

typedef struct {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;  // header, every package and the end package
} EFI_HII_PACKAGE_LIST_HEADER;
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);
static_assert(offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength) == 16);

// Length (24 bits, the whole package with this header) and type (8 bits).
typedef struct {
  UINT32 Length : 24;
  UINT32 Type : 8;
} EFI_HII_PACKAGE_HEADER;
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);

#define EFI_HII_PACKAGE_TYPE_ALL 0x00
#define EFI_HII_PACKAGE_TYPE_GUID 0x01
#define EFI_HII_PACKAGE_FORMS 0x02
#define EFI_HII_PACKAGE_STRINGS 0x04
#define EFI_HII_PACKAGE_FONTS 0x05
#define EFI_HII_PACKAGE_IMAGES 0x06
#define EFI_HII_PACKAGE_SIMPLE_FONTS 0x07
#define EFI_HII_PACKAGE_DEVICE_PATH 0x08
#define EFI_HII_PACKAGE_KEYBOARD_LAYOUT 0x09
#define EFI_HII_PACKAGE_ANIMATIONS 0x0A
#define EFI_HII_PACKAGE_END 0xDF
#define EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN 0xE0
#define EFI_HII_PACKAGE_TYPE_SYSTEM_END 0xFF

// Largest package: the length field has 24 bits.
#define EFI_HII_PACKAGE_MAX_LENGTH 0x00FFFFFFu

// GUID package: vendor data after the GUID.
typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
  EFI_GUID Guid;
} EFI_HII_GUID_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_GUID_PACKAGE_HDR) == 20);

// Device-path package: the device path of the package list's driver follows the header.
typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
} EFI_HII_DEVICE_PATH_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_DEVICE_PATH_PACKAGE_HDR) == 4);

// Forms package: IFR opcodes follow the header.
typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
} EFI_HII_FORM_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_FORM_PACKAGE_HDR) == 4);

// ---------------------------------------------------------------------------------------
// String packages (UEFI 2.x section 33.3.6)

typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;           // this header with the whole Language string
  UINT32 StringInfoOffset;  // from the package start to the first string block
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;  // id of the string that names the language
  CHAR8 Language[1];           // "en-US" or "en-US;en-GB": primary first, ';' between
} EFI_HII_STRING_PACKAGE_HDR;
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize) == 4);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset) == 8);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) == 12);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) == 46);

// String-information block types. String ids count from 1 in block order within each
// string package; the END block closes the package.
#define EFI_HII_SIBT_END 0x00
#define EFI_HII_SIBT_STRING_SCSU 0x10
#define EFI_HII_SIBT_STRING_SCSU_FONT 0x11
#define EFI_HII_SIBT_STRINGS_SCSU 0x12
#define EFI_HII_SIBT_STRINGS_SCSU_FONT 0x13
#define EFI_HII_SIBT_STRING_UCS2 0x14
#define EFI_HII_SIBT_STRING_UCS2_FONT 0x15
#define EFI_HII_SIBT_STRINGS_UCS2 0x16
#define EFI_HII_SIBT_STRINGS_UCS2_FONT 0x17
#define EFI_HII_SIBT_DUPLICATE 0x20
#define EFI_HII_SIBT_SKIP2 0x21
#define EFI_HII_SIBT_SKIP1 0x22
#define EFI_HII_SIBT_EXT1 0x30
#define EFI_HII_SIBT_EXT2 0x31
#define EFI_HII_SIBT_EXT4 0x32
#define EFI_HII_SIBT_FONT 0x40  // BlockType2 of an EXT2 block

typedef struct {
  UINT8 BlockType;
} EFI_HII_STRING_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  CHAR16 StringText[1];  // null-terminated
} EFI_HII_SIBT_STRING_UCS2_BLOCK;
static_assert(offsetof(EFI_HII_SIBT_STRING_UCS2_BLOCK, StringText) == 1);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  CHAR16 StringText[1];
} EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK;
static_assert(offsetof(EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK, StringText) == 2);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
  CHAR16 StringText[1];  // StringCount null-terminated strings one after another
} EFI_HII_SIBT_STRINGS_UCS2_BLOCK;
static_assert(offsetof(EFI_HII_SIBT_STRINGS_UCS2_BLOCK, StringText) == 3);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
  CHAR16 StringText[1];
} EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK;
static_assert(offsetof(EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK, StringText) == 4);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 StringText[1];  // SCSU bytes, null-terminated
} EFI_HII_SIBT_STRING_SCSU_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT8 StringText[1];
} EFI_HII_SIBT_STRING_SCSU_FONT_BLOCK;

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
  UINT8 StringText[1];
} EFI_HII_SIBT_STRINGS_SCSU_BLOCK;
static_assert(offsetof(EFI_HII_SIBT_STRINGS_SCSU_BLOCK, StringText) == 3);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
  UINT8 StringText[1];
} EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK;
static_assert(offsetof(EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK, StringText) == 4);

// The string of this id is the same as that of an earlier id of the same package.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  EFI_STRING_ID StringId;
} EFI_HII_SIBT_DUPLICATE_BLOCK;
static_assert(sizeof(EFI_HII_SIBT_DUPLICATE_BLOCK) == 3);

// The next SkipCount ids have no string in this package.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 SkipCount;
} EFI_HII_SIBT_SKIP1_BLOCK;
static_assert(sizeof(EFI_HII_SIBT_SKIP1_BLOCK) == 2);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT16 SkipCount;
} EFI_HII_SIBT_SKIP2_BLOCK;
static_assert(sizeof(EFI_HII_SIBT_SKIP2_BLOCK) == 3);

// Extended blocks: Length is the size of the whole block, this header included. They
// take no string id.
typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT8 Length;
} EFI_HII_SIBT_EXT1_BLOCK;
static_assert(sizeof(EFI_HII_SIBT_EXT1_BLOCK) == 3);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT16 Length;
} EFI_HII_SIBT_EXT2_BLOCK;
static_assert(sizeof(EFI_HII_SIBT_EXT2_BLOCK) == 4);

typedef struct {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT32 Length;
} EFI_HII_SIBT_EXT4_BLOCK;
static_assert(sizeof(EFI_HII_SIBT_EXT4_BLOCK) == 6);

// Font styles.
#define EFI_HII_FONT_STYLE_NORMAL 0x00000000u
#define EFI_HII_FONT_STYLE_BOLD 0x00000001u
#define EFI_HII_FONT_STYLE_ITALIC 0x00000002u
#define EFI_HII_FONT_STYLE_EMBOSS 0x00010000u
#define EFI_HII_FONT_STYLE_OUTLINE 0x00020000u
#define EFI_HII_FONT_STYLE_SHADOW 0x00040000u
#define EFI_HII_FONT_STYLE_UNDERLINE 0x00080000u
#define EFI_HII_FONT_STYLE_DBL_UNDER 0x00100000u

// A font that later *_FONT string blocks name by FontId (an EXT2 block of type FONT).
typedef struct {
  EFI_HII_SIBT_EXT2_BLOCK Header;
  UINT8 FontId;
  UINT16 FontSize;
  EFI_HII_FONT_STYLE FontStyle;
  CHAR16 FontName[1];  // null-terminated
} EFI_HII_SIBT_FONT_BLOCK;
static_assert(offsetof(EFI_HII_SIBT_FONT_BLOCK, FontId) == 4);
static_assert(offsetof(EFI_HII_SIBT_FONT_BLOCK, FontSize) == 5);
static_assert(offsetof(EFI_HII_SIBT_FONT_BLOCK, FontStyle) == 7);
static_assert(offsetof(EFI_HII_SIBT_FONT_BLOCK, FontName) == 11);

// ---------------------------------------------------------------------------------------
// Fonts and glyphs (UEFI 2.x sections 33.2.7 and 33.3.2, 33.3.3)

#define EFI_GLYPH_HEIGHT 19
#define EFI_GLYPH_WIDTH 8

// Glyph attributes of the simplified font package.
#define EFI_GLYPH_NON_SPACING 0x01  // drawn over the previous glyph, no advance
#define EFI_GLYPH_WIDE 0x02

// A glyph of 8 by 19 pixels: one byte per row, bit 7 the leftmost pixel.
typedef struct {
  CHAR16 UnicodeWeight;
  UINT8 Attributes;
  UINT8 GlyphCol1[EFI_GLYPH_HEIGHT];
} EFI_NARROW_GLYPH;
static_assert(sizeof(EFI_NARROW_GLYPH) == 22);

// A glyph of 16 by 19 pixels: the left half in GlyphCol1, the right half in GlyphCol2.
typedef struct {
  CHAR16 UnicodeWeight;
  UINT8 Attributes;
  UINT8 GlyphCol1[EFI_GLYPH_HEIGHT];
  UINT8 GlyphCol2[EFI_GLYPH_HEIGHT];
  UINT8 Pad[3];
} EFI_WIDE_GLYPH;
static_assert(sizeof(EFI_WIDE_GLYPH) == 44);
static_assert(offsetof(EFI_WIDE_GLYPH, GlyphCol2) == 22);

// Simplified font package: NumberOfNarrowGlyphs EFI_NARROW_GLYPHs follow the header, then
// NumberOfWideGlyphs EFI_WIDE_GLYPHs.
typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
  UINT16 NumberOfNarrowGlyphs;
  UINT16 NumberOfWideGlyphs;
} EFI_HII_SIMPLE_FONT_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_SIMPLE_FONT_PACKAGE_HDR) == 8);

typedef struct {
  UINT16 Width;
  UINT16 Height;
  INT16 OffsetX;
  INT16 OffsetY;
  INT16 AdvanceX;
} EFI_HII_GLYPH_INFO;
static_assert(sizeof(EFI_HII_GLYPH_INFO) == 10);

// Font package (glyph blocks follow at GlyphBlockOffset).
typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  UINT32 GlyphBlockOffset;
  EFI_HII_GLYPH_INFO Cell;
  EFI_HII_FONT_STYLE FontStyle;
  CHAR16 FontFamily[1];
} EFI_HII_FONT_PACKAGE_HDR;
static_assert(offsetof(EFI_HII_FONT_PACKAGE_HDR, Cell) == 12);
static_assert(offsetof(EFI_HII_FONT_PACKAGE_HDR, FontStyle) == 22);
static_assert(offsetof(EFI_HII_FONT_PACKAGE_HDR, FontFamily) == 26);

// Glyph block types of font packages.
#define EFI_HII_GIBT_END 0x00
#define EFI_HII_GIBT_GLYPH 0x10
#define EFI_HII_GIBT_GLYPHS 0x11
#define EFI_HII_GIBT_GLYPH_DEFAULT 0x12
#define EFI_HII_GIBT_GLYPHS_DEFAULT 0x13
#define EFI_HII_GIBT_GLYPH_VARIABILITY 0x14
#define EFI_HII_GIBT_DUPLICATE 0x20
#define EFI_HII_GIBT_SKIP2 0x21
#define EFI_HII_GIBT_SKIP1 0x22
#define EFI_HII_GIBT_DEFAULTS 0x23
#define EFI_HII_GIBT_EXT1 0x30
#define EFI_HII_GIBT_EXT2 0x31
#define EFI_HII_GIBT_EXT4 0x32

// ---------------------------------------------------------------------------------------
// Keyboard layout packages (UEFI 2.x section 33.3.9)

typedef UINT32 EFI_KEY;  // EFI_KEY enumeration: the physical key

typedef struct {
  EFI_KEY Key;
  CHAR16 Unicode;
  CHAR16 ShiftedUnicode;
  CHAR16 AltGrUnicode;
  CHAR16 ShiftedAltGrUnicode;
  UINT16 Modifier;
  UINT16 AffectedAttribute;
} EFI_KEY_DESCRIPTOR;
static_assert(sizeof(EFI_KEY_DESCRIPTOR) == 16);

typedef struct {
  UINT16 LayoutLength;
  EFI_GUID Guid;
  UINT32 LayoutDescriptorStringOffset;
  UINT8 DescriptorCount;
  // EFI_KEY_DESCRIPTOR Descriptors[DescriptorCount] follow.
} EFI_HII_KEYBOARD_LAYOUT;
static_assert(sizeof(EFI_HII_KEYBOARD_LAYOUT) == 23);

typedef struct {
  EFI_HII_PACKAGE_HEADER Header;
  UINT16 LayoutCount;
  // EFI_HII_KEYBOARD_LAYOUT Layout[LayoutCount] follow.
} EFI_HII_KEYBOARD_PACKAGE_HDR;
static_assert(sizeof(EFI_HII_KEYBOARD_PACKAGE_HDR) == 6);

// ---------------------------------------------------------------------------------------
// Question values that configuration-access callbacks carry (UEFI 2.x section 33.3.8.3);
// the IFR type codes that say which member is meant come with the IFR definitions.

typedef struct {
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
} EFI_HII_TIME;
static_assert(sizeof(EFI_HII_TIME) == 3);

typedef struct {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
} EFI_HII_DATE;
static_assert(sizeof(EFI_HII_DATE) == 4);

typedef struct {
  EFI_QUESTION_ID QuestionId;
  EFI_FORM_ID FormId;
  EFI_GUID FormSetGuid;
  EFI_STRING_ID DevicePath;
} EFI_HII_REF;
static_assert(sizeof(EFI_HII_REF) == 22);

typedef union {
  UINT8 u8;
  UINT16 u16;
  UINT32 u32;
  UINT64 u64;
  BOOLEAN b;
  EFI_HII_TIME time;
  EFI_HII_DATE date;
  EFI_STRING_ID string;
  EFI_HII_REF ref;
  // A buffer value (EFI_IFR_TYPE_BUFFER) continues past the union.
} EFI_IFR_TYPE_VALUE;
static_assert(sizeof(EFI_IFR_TYPE_VALUE) == 22);

#pragma pack(pop)

// ---------------------------------------------------------------------------------------
// Image output of the font protocol (UEFI 2.x section 34.1)

#ifndef EFI_GRAPHICS_OUTPUT_BLT_PIXEL_DEFINED
#define EFI_GRAPHICS_OUTPUT_BLT_PIXEL_DEFINED
// One 32-bit pixel in frame-buffer order (shared with the graphics output protocol).
typedef struct {
  UINT8 Blue;
  UINT8 Green;
  UINT8 Red;
  UINT8 Reserved;
} EFI_GRAPHICS_OUTPUT_BLT_PIXEL;
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL) == 4);
#endif

struct EFI_GRAPHICS_OUTPUT_PROTOCOL;

typedef struct {
  UINT16 Width;
  UINT16 Height;
  union {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Bitmap;  // Width x Height pixels, row by row
    EFI_GRAPHICS_OUTPUT_PROTOCOL *Screen;
  } Image;
} EFI_IMAGE_OUTPUT;
static_assert(sizeof(EFI_IMAGE_OUTPUT) == 16);
static_assert(offsetof(EFI_IMAGE_OUTPUT, Image) == 8);

// Font description: a font is named by family, size (pixels of a line) and style.
typedef struct {
  EFI_HII_FONT_STYLE FontStyle;
  UINT16 FontSize;
  CHAR16 FontName[1];  // null-terminated, the structure is as long as the name needs
} EFI_FONT_INFO;
static_assert(offsetof(EFI_FONT_INFO, FontSize) == 4);
static_assert(offsetof(EFI_FONT_INFO, FontName) == 6);

typedef UINT32 EFI_FONT_INFO_MASK;
#define EFI_FONT_INFO_SYS_FONT 0x00000001u
#define EFI_FONT_INFO_SYS_SIZE 0x00000002u
#define EFI_FONT_INFO_SYS_STYLE 0x00000004u
#define EFI_FONT_INFO_SYS_FORE_COLOR 0x00000010u
#define EFI_FONT_INFO_SYS_BACK_COLOR 0x00000020u
#define EFI_FONT_INFO_RESIZE 0x00001000u
#define EFI_FONT_INFO_RESTYLE 0x00002000u
#define EFI_FONT_INFO_ANY_FONT 0x00010000u
#define EFI_FONT_INFO_ANY_SIZE 0x00020000u
#define EFI_FONT_INFO_ANY_STYLE 0x00040000u

typedef struct {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL ForegroundColor;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL BackgroundColor;
  EFI_FONT_INFO_MASK FontInfoMask;
  EFI_FONT_INFO FontInfo;
} EFI_FONT_DISPLAY_INFO;
static_assert(offsetof(EFI_FONT_DISPLAY_INFO, FontInfoMask) == 8);
static_assert(offsetof(EFI_FONT_DISPLAY_INFO, FontInfo) == 12);

// ---------------------------------------------------------------------------------------
// Event group signalled when the keyboard layout changes (UEFI 2.x section 34.8).

inline EFI_GUID gEfiHiiKeyBoardLayoutGuid = {
    0x14982A4F, 0xB0ED, 0x45B8, {0xA8, 0x11, 0x5A, 0x7A, 0x9B, 0xC2, 0x32, 0xDF}};
