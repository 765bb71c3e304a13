// Firmware volume, firmware file system and section formats (UEFI PI specification,
// volume 3, chapters 2 and 3). These are on-flash byte layouts: every field is exact.
#pragma once

#include "uefi/base.h"
#include "uefi/pe_coff.h"

// Volume header ------------------------------------------------------------------------

#define EFI_FVH_SIGNATURE 0x4856465Fu // "_FVH"
#define EFI_FVH_REVISION 0x02

// In this group the CAP bits tell what the volume supports, the STATUS bits what is in force now.
#define EFI_FVB2_READ_DISABLED_CAP 0x00000001u
#define EFI_FVB2_READ_ENABLED_CAP 0x00000002u
#define EFI_FVB2_READ_STATUS 0x00000004u
#define EFI_FVB2_WRITE_DISABLED_CAP 0x00000008u
#define EFI_FVB2_WRITE_ENABLED_CAP 0x00000010u
#define EFI_FVB2_WRITE_STATUS 0x00000020u
#define EFI_FVB2_LOCK_CAP 0x00000040u
#define EFI_FVB2_LOCK_STATUS 0x00000080u
#define EFI_FVB2_STICKY_WRITE 0x00000200u
#define EFI_FVB2_MEMORY_MAPPED 0x00000400u
// Set when erased flash reads as ones. File State bits are then stored inverted, so this bit must
// be known before a State byte can be interpreted.
#define EFI_FVB2_ERASE_POLARITY 0x00000800u
#define EFI_FVB2_READ_LOCK_CAP 0x00001000u
#define EFI_FVB2_READ_LOCK_STATUS 0x00002000u
#define EFI_FVB2_WRITE_LOCK_CAP 0x00004000u
#define EFI_FVB2_WRITE_LOCK_STATUS 0x00008000u
// Covers bits 16 to 20. EFI_FVB2_ALIGNMENT_8 shifted right by 16 gives 3, and 1 << 3 is 8 bytes.
#define EFI_FVB2_ALIGNMENT 0x001F0000u
#define EFI_FVB2_ALIGNMENT_1 0x00000000u
#define EFI_FVB2_ALIGNMENT_8 0x00030000u
// The alignment field holds log2 of the volume's alignment (1 byte to 2 GiB).
#define EFI_FVB2_ALIGNMENT_SHIFT 16
#define EFI_FVB2_WEAK_ALIGNMENT 0x80000000u

inline EFI_GUID gEfiFirmwareFileSystem2Guid = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
// Volumes with this GUID may also hold files too large for a 24-bit size, which use
// EFI_FFS_FILE_HEADER2.
inline EFI_GUID gEfiFirmwareFileSystem3Guid = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};

// A run of NumBlocks blocks of Length bytes each; a {0, 0} entry ends the map. 16 blocks of 0x1000
// bytes cover 0x10000.
typedef struct {
  UINT32 NumBlocks;
  UINT32 Length;
} EFI_FV_BLOCK_MAP_ENTRY;

typedef struct {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  UINT32 Attributes;
  // Includes the whole block map with its terminator, so it exceeds the sizeof below: one run
  // gives 56 + 8 + 8 = 72.
  UINT16 HeaderLength;
  // Chosen so that the UINT16 words of the header, over HeaderLength bytes, sum to 0 modulo 65536.
  // Changing a header field means computing it again.
  UINT16 Checksum;
  // Counted from the start of the volume. 0 means there is no extended header and the files start
  // after HeaderLength bytes; otherwise they start behind the extended header, at the next
  // multiple of 8.
  UINT16 ExtHeaderOffset;
  UINT8 Reserved[1];
  UINT8 Revision;
  EFI_FV_BLOCK_MAP_ENTRY BlockMap[1];
} EFI_FIRMWARE_VOLUME_HEADER;
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 32);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 40);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 48);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) == 56);
static_assert(sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 64);

typedef struct {
  EFI_GUID FvName;
  UINT32 ExtHeaderSize;
} EFI_FIRMWARE_VOLUME_EXT_HEADER;
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) == 20);

// File header --------------------------------------------------------------------------

typedef UINT8 EFI_FV_FILETYPE;
#define EFI_FV_FILETYPE_ALL 0x00
#define EFI_FV_FILETYPE_RAW 0x01
#define EFI_FV_FILETYPE_FREEFORM 0x02
#define EFI_FV_FILETYPE_SECURITY_CORE 0x03
#define EFI_FV_FILETYPE_PEI_CORE 0x04
#define EFI_FV_FILETYPE_DXE_CORE 0x05
#define EFI_FV_FILETYPE_PEIM 0x06
#define EFI_FV_FILETYPE_DRIVER 0x07
#define EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER 0x08
#define EFI_FV_FILETYPE_APPLICATION 0x09
#define EFI_FV_FILETYPE_MM 0x0A
#define EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE 0x0B
#define EFI_FV_FILETYPE_COMBINED_MM_DXE 0x0C
#define EFI_FV_FILETYPE_MM_CORE 0x0D
#define EFI_FV_FILETYPE_MM_STANDALONE 0x0E
#define EFI_FV_FILETYPE_MM_CORE_STANDALONE 0x0F
#define EFI_FV_FILETYPE_OEM_MIN 0xC0
#define EFI_FV_FILETYPE_OEM_MAX 0xDF
#define EFI_FV_FILETYPE_DEBUG_MIN 0xE0
#define EFI_FV_FILETYPE_DEBUG_MAX 0xEF
#define EFI_FV_FILETYPE_FFS_MIN 0xF0
#define EFI_FV_FILETYPE_FFS_MAX 0xFF
// Same value as EFI_FV_FILETYPE_FFS_MIN, so a range test for FFS types also matches pad files,
// which only fill space between other files.
#define EFI_FV_FILETYPE_FFS_PAD 0xF0

typedef UINT8 EFI_FFS_FILE_ATTRIBUTES;
#define FFS_ATTRIB_LARGE_FILE 0x01
#define FFS_ATTRIB_DATA_ALIGNMENT_2 0x02
#define FFS_ATTRIB_FIXED 0x04
// A code in bits 3 to 5, not a log2: 0x10 gives code 2, which means 128 bytes.
// FFS_ATTRIB_DATA_ALIGNMENT_2 switches the codes to a range of larger alignments.
#define FFS_ATTRIB_DATA_ALIGNMENT 0x38
#define FFS_ATTRIB_CHECKSUM 0x40

typedef UINT8 EFI_FFS_FILE_STATE;
// State bits are added one after another and the highest one set decides, because flash can change
// a bit in only one direction without an erase. A file with valid data has 0x07, stored as 0xF8
// when EFI_FVB2_ERASE_POLARITY is set.
#define EFI_FILE_HEADER_CONSTRUCTION 0x01
#define EFI_FILE_HEADER_VALID 0x02
#define EFI_FILE_DATA_VALID 0x04
#define EFI_FILE_MARKED_FOR_UPDATE 0x08
#define EFI_FILE_DELETED 0x10
#define EFI_FILE_HEADER_INVALID 0x20

// Stored in IntegrityCheck.File when FFS_ATTRIB_CHECKSUM is clear, in place of a computed sum.
#define FFS_FIXED_CHECKSUM 0xAA

// Largest size a 24-bit size field holds; larger files and sections use the extended
// headers (a file with FFS_ATTRIB_LARGE_FILE, a section whose 24-bit size is 0xFFFFFF).
#define FFS_MAX_SIZE24 0x00FFFFFFu

typedef struct {
  EFI_GUID Name;
  struct {
    // Makes the header bytes sum to 0 modulo 256 with State and File counted as 0, so State can
    // change later without a new checksum.
    UINT8 Header;
    UINT8 File;
  } IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  // Counts the header but not the padding behind the file. Files start at multiples of 8 within
  // the volume, so a file of 0x65 bytes is followed by the next one 0x68 bytes after its start.
  UINT8 Size[3];
  EFI_FFS_FILE_STATE State;
} EFI_FFS_FILE_HEADER;
static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24);

typedef struct {
  EFI_GUID Name;
  struct {
    UINT8 Header;
    UINT8 File;
  } IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  UINT8 Size[3];
  EFI_FFS_FILE_STATE State;
  // Present only with FFS_ATTRIB_LARGE_FILE, which must be tested first: the contents then start
  // at 32 instead of 24. Counts this larger header too.
  UINT64 ExtendedSize;
} EFI_FFS_FILE_HEADER2;
static_assert(sizeof(EFI_FFS_FILE_HEADER2) == 32);

// Sections ------------------------------------------------------------------------------

typedef UINT8 EFI_SECTION_TYPE;
#define EFI_SECTION_ALL 0x00
#define EFI_SECTION_COMPRESSION 0x01
#define EFI_SECTION_GUID_DEFINED 0x02
#define EFI_SECTION_DISPOSABLE 0x03
#define EFI_SECTION_PE32 0x10
#define EFI_SECTION_PIC 0x11
#define EFI_SECTION_TE 0x12
#define EFI_SECTION_DXE_DEPEX 0x13
#define EFI_SECTION_VERSION 0x14
#define EFI_SECTION_USER_INTERFACE 0x15
#define EFI_SECTION_COMPATIBILITY16 0x16
#define EFI_SECTION_FIRMWARE_VOLUME_IMAGE 0x17
#define EFI_SECTION_FREEFORM_SUBTYPE_GUID 0x18
#define EFI_SECTION_RAW 0x19
#define EFI_SECTION_PEI_DEPEX 0x1B
#define EFI_SECTION_MM_DEPEX 0x1C

typedef struct {
  // Counts the header but not the padding. Sections start at multiples of 4 within the file's
  // contents, so after one of 0x15 bytes the next is 0x18 bytes further on.
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
} EFI_COMMON_SECTION_HEADER;
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4);

typedef struct {
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
  // Valid only when Size is 0xFFFFFF; otherwise these four bytes already belong to the section's
  // contents.
  UINT32 ExtendedSize;
} EFI_COMMON_SECTION_HEADER2;
static_assert(sizeof(EFI_COMMON_SECTION_HEADER2) == 8);

typedef struct {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT16 BuildNumber;
  // CHAR16 VersionString[] follows, null-terminated.
} EFI_VERSION_SECTION;
static_assert(sizeof(EFI_VERSION_SECTION) == 6);

// EFI_USER_INTERFACE_SECTION: the common header followed by a null-terminated CHAR16
// file name; EFI_SECTION_PE32, _TE, _RAW, _DXE_DEPEX and _FIRMWARE_VOLUME_IMAGE carry
// their data straight after the common header.

#define EFI_NOT_COMPRESSED 0x00
#define EFI_STANDARD_COMPRESSION 0x01

#pragma pack(push, 1)
// Needs the packing: unpacked, the size would round up to 12, while the compressed data starts at
// offset 9.
typedef struct {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT32 UncompressedLength;
  UINT8 CompressionType;
} EFI_COMPRESSION_SECTION;
static_assert(sizeof(EFI_COMPRESSION_SECTION) == 9);

typedef struct {
  EFI_COMMON_SECTION_HEADER2 CommonHeader;
  UINT32 UncompressedLength;
  UINT8 CompressionType;
} EFI_COMPRESSION_SECTION2;
static_assert(sizeof(EFI_COMPRESSION_SECTION2) == 13);
#pragma pack(pop)

// When set, the contents need the decoder named by SectionDefinitionGuid; when clear, the sections
// at DataOffset can be read directly.
#define EFI_GUIDED_SECTION_PROCESSING_REQUIRED 0x01
#define EFI_GUIDED_SECTION_AUTH_STATUS_VALID 0x02

typedef struct {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SectionDefinitionGuid;
  // Counted from the start of the section. It may exceed 24, since a GUID can define header fields
  // of its own, so the data must be found through it and not through the sizeof.
  UINT16 DataOffset;
  UINT16 Attributes;
} EFI_GUID_DEFINED_SECTION;
static_assert(sizeof(EFI_GUID_DEFINED_SECTION) == 24);
static_assert(offsetof(EFI_GUID_DEFINED_SECTION, DataOffset) == 20);

typedef struct {
  EFI_COMMON_SECTION_HEADER2 CommonHeader;
  EFI_GUID SectionDefinitionGuid;
  UINT16 DataOffset;
  UINT16 Attributes;
} EFI_GUID_DEFINED_SECTION2;
static_assert(sizeof(EFI_GUID_DEFINED_SECTION2) == 28);
static_assert(offsetof(EFI_GUID_DEFINED_SECTION2, DataOffset) == 24);

typedef struct {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SubTypeGuid;
} EFI_FREEFORM_SUBTYPE_GUID_SECTION;
static_assert(sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION) == 20);

typedef struct {
  EFI_COMMON_SECTION_HEADER2 CommonHeader;
  EFI_GUID SubTypeGuid;
} EFI_FREEFORM_SUBTYPE_GUID_SECTION2;
static_assert(sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION2) == 24);

// The LZMA "alone" stream inside a GUID-defined section is named by this GUID.
inline EFI_GUID gLzmaCustomDecompressGuid = {
    0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};

// 24-bit size fields of file and section headers.
static inline UINT32 FfsSize24(const UINT8 Size[3]) {
  // Works on single bytes because the field is unaligned and a 32-bit read would take in the type
  // or state byte behind it. {0x56, 0x34, 0x12} gives 0x123456.
  return (UINT32)Size[0] | ((UINT32)Size[1] << 8) | ((UINT32)Size[2] << 16);
}

// The inverse of FfsSize24 for values up to FFS_MAX_SIZE24. Higher bits are dropped, so 0x01000000
// would be stored as 0; the caller has to choose the extended header before that.
static inline void FfsSetSize24(UINT8 Size[3], UINT32 Value) {
  Size[0] = (UINT8)(Value & 0xFF);
  Size[1] = (UINT8)((Value >> 8) & 0xFF);
  Size[2] = (UINT8)((Value >> 16) & 0xFF);
}

// Terse executable image (PI volume 1): a PE32+ image whose MS-DOS stub, COFF and
// optional headers are replaced by this header; StrippedSize bytes of the original
// headers were removed, so the section table follows at offset 40 and every RVA is
// StrippedSize - sizeof(EFI_TE_IMAGE_HEADER) larger than its file offset.
#define EFI_TE_IMAGE_HEADER_SIGNATURE 0x5A56u  // "VZ"
// Indexes for the two-entry DataDirectory below; the PE32+ numbers 5 and 6 would run past its end.
#define EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC 0
#define EFI_TE_IMAGE_DIRECTORY_ENTRY_DEBUG 1

#pragma pack(push, 1)
typedef struct {
  UINT16 Signature;
  UINT16 Machine;
  // One byte here against two in the COFF header, so an image with more than 255 sections cannot
  // be converted.
  UINT8 NumberOfSections;
  UINT8 Subsystem;
  // With 0x188 bytes stripped the difference is 0x188 - 40 = 0x160, so RVA 0x1000 lies at offset
  // 0xEA0 of the terse image.
  UINT16 StrippedSize;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  UINT64 ImageBase;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[2];
} EFI_TE_IMAGE_HEADER;
static_assert(sizeof(EFI_TE_IMAGE_HEADER) == 40);
static_assert(offsetof(EFI_TE_IMAGE_HEADER, StrippedSize) == 6);
static_assert(offsetof(EFI_TE_IMAGE_HEADER, ImageBase) == 16);
static_assert(offsetof(EFI_TE_IMAGE_HEADER, DataDirectory) == 24);
#pragma pack(pop)
