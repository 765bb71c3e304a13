// PE/COFF image format as UEFI images use it (the PE/COFF specification: MS-DOS stub,
// PE signature, COFF file header, PE32+ optional header, section table, base
// relocations, debug directory with CodeView records). Every record here is an on-disk
// byte layout; sizes and offsets are pinned below each definition.
#pragma once

#include "uefi/base.h"

#pragma pack(push, 1)

// MS-DOS header -------------------------------------------------------------------------

#define EFI_IMAGE_DOS_SIGNATURE 0x5A4Du  // "MZ"

// Links the DOS part of the file to the PE part: e_magic is tested first, then e_lfanew leads to
// the signature. That offset is plain file data, so it and the headers behind it must lie inside
// the file before they are read.
typedef struct {
  UINT16 e_magic;
  UINT16 e_cblp;
  UINT16 e_cp;
  UINT16 e_crlc;
  UINT16 e_cparhdr;
  UINT16 e_minalloc;
  UINT16 e_maxalloc;
  UINT16 e_ss;
  UINT16 e_sp;
  UINT16 e_csum;
  UINT16 e_ip;
  UINT16 e_cs;
  UINT16 e_lfarlc;
  UINT16 e_ovno;
  UINT16 e_res[4];
  UINT16 e_oemid;
  UINT16 e_oeminfo;
  UINT16 e_res2[10];
  UINT32 e_lfanew;  // file offset of the PE signature
} EFI_IMAGE_DOS_HEADER;
static_assert(sizeof(EFI_IMAGE_DOS_HEADER) == 64);
// The 30 UINT16 values before e_lfanew take 60 bytes, which is 0x3C.
static_assert(offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew) == 0x3C);

// COFF file header ----------------------------------------------------------------------

#define EFI_IMAGE_NT_SIGNATURE 0x00004550u  // "PE\0\0"

#define IMAGE_FILE_MACHINE_I386 0x014Cu
#define IMAGE_FILE_MACHINE_EBC 0x0EBCu
#define IMAGE_FILE_MACHINE_X64 0x8664u
#define IMAGE_FILE_MACHINE_ARMTHUMB_MIXED 0x01C2u
#define IMAGE_FILE_MACHINE_ARM64 0xAA64u
#define IMAGE_FILE_MACHINE_RISCV64 0x5064u

// Single bits of FileHeader.Characteristics, to be tested with a mask. An image with this one set
// has lost its base relocations, so it can run only at its ImageBase.
#define EFI_IMAGE_FILE_RELOCS_STRIPPED 0x0001u
#define EFI_IMAGE_FILE_EXECUTABLE_IMAGE 0x0002u
#define EFI_IMAGE_FILE_LINE_NUMS_STRIPPED 0x0004u
#define EFI_IMAGE_FILE_LOCAL_SYMS_STRIPPED 0x0008u
#define EFI_IMAGE_FILE_LARGE_ADDRESS_AWARE 0x0020u
#define EFI_IMAGE_FILE_DLL 0x2000u

typedef struct {
  UINT16 Machine;
  UINT16 NumberOfSections;
  UINT32 TimeDateStamp;
  UINT32 PointerToSymbolTable;
  UINT32 NumberOfSymbols;
  // Locates the section table, which starts this many bytes after the COFF header. With e_lfanew
  // 0x80 and a size of 240 that is 0x80 + 4 + 20 + 240 = 0x188.
  UINT16 SizeOfOptionalHeader;
  UINT16 Characteristics;
} EFI_IMAGE_FILE_HEADER;
static_assert(sizeof(EFI_IMAGE_FILE_HEADER) == 20);
static_assert(offsetof(EFI_IMAGE_FILE_HEADER, SizeOfOptionalHeader) == 16);

// PE32+ optional header -----------------------------------------------------------------

#define EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC 0x010Bu
// Magic has to be compared before the struct below is laid over the bytes: a PE32 header has
// narrower address fields, and its data directories start at 96 instead of 112.
#define EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC 0x020Bu

#define EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION 10
#define EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER 11
#define EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER 12
#define EFI_IMAGE_SUBSYSTEM_EFI_ROM 13

#define EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES 16
#define EFI_IMAGE_DIRECTORY_ENTRY_EXPORT 0
#define EFI_IMAGE_DIRECTORY_ENTRY_IMPORT 1
#define EFI_IMAGE_DIRECTORY_ENTRY_RESOURCE 2
#define EFI_IMAGE_DIRECTORY_ENTRY_EXCEPTION 3
// Differs from the other directories: its VirtualAddress is a file offset, not an RVA, because the
// certificates are not mapped with the image.
#define EFI_IMAGE_DIRECTORY_ENTRY_SECURITY 4
#define EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC 5
#define EFI_IMAGE_DIRECTORY_ENTRY_DEBUG 6

// Apart from the security entry, VirtualAddress is relative to the image base. An entry with Size
// 0 means the image has no such data.
typedef struct {
  UINT32 VirtualAddress;
  UINT32 Size;
} EFI_IMAGE_DATA_DIRECTORY;
static_assert(sizeof(EFI_IMAGE_DATA_DIRECTORY) == 8);

typedef struct {
  UINT16 Magic;
  UINT8 MajorLinkerVersion;
  UINT8 MinorLinkerVersion;
  UINT32 SizeOfCode;
  UINT32 SizeOfInitializedData;
  UINT32 SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  // Relocation adds the load address minus this value: linked at 0x10000000 and loaded at
  // 0x12340000, the delta is 0x02340000.
  UINT64 ImageBase;
  UINT32 SectionAlignment;
  UINT32 FileAlignment;
  UINT16 MajorOperatingSystemVersion;
  UINT16 MinorOperatingSystemVersion;
  UINT16 MajorImageVersion;
  UINT16 MinorImageVersion;
  UINT16 MajorSubsystemVersion;
  UINT16 MinorSubsystemVersion;
  UINT32 Win32VersionValue;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  UINT64 SizeOfStackReserve;
  UINT64 SizeOfStackCommit;
  UINT64 SizeOfHeapReserve;
  UINT64 SizeOfHeapCommit;
  UINT32 LoaderFlags;
  // A directory exists only if its index is below this count. With 6 entries the directories end
  // at 112 + 6 * 8 = 160, so base relocations (5) are present and debug (6) is not;
  // DataDirectory[6] would then show bytes of whatever follows the header.
  UINT32 NumberOfRvaAndSizes;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES];
} EFI_IMAGE_OPTIONAL_HEADER64;
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, AddressOfEntryPoint) == 16);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, ImageBase) == 24);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, SectionAlignment) == 32);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, SizeOfImage) == 56);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, SizeOfHeaders) == 60);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, Subsystem) == 68);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes) == 108);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, DataDirectory) == 112);
static_assert(sizeof(EFI_IMAGE_OPTIONAL_HEADER64) == 240);

// The part of the optional header before the data directories.
#define EFI_IMAGE_OPTIONAL_HEADER64_FIXED_SIZE 112u

typedef struct {
  UINT32 Signature;
  EFI_IMAGE_FILE_HEADER FileHeader;
  EFI_IMAGE_OPTIONAL_HEADER64 OptionalHeader;
} EFI_IMAGE_NT_HEADERS64;
static_assert(offsetof(EFI_IMAGE_NT_HEADERS64, FileHeader) == 4);
static_assert(offsetof(EFI_IMAGE_NT_HEADERS64, OptionalHeader) == 24);
// The sum 4 + 20 + 240 holds only with all 16 directories, so the section table must be found
// through SizeOfOptionalHeader, not through this size.
static_assert(sizeof(EFI_IMAGE_NT_HEADERS64) == 264);

// Section table -------------------------------------------------------------------------

#define EFI_IMAGE_SIZEOF_SHORT_NAME 8

#define EFI_IMAGE_SCN_CNT_CODE 0x00000020u
#define EFI_IMAGE_SCN_CNT_INITIALIZED_DATA 0x00000040u
#define EFI_IMAGE_SCN_CNT_UNINITIALIZED_DATA 0x00000080u
#define EFI_IMAGE_SCN_MEM_DISCARDABLE 0x02000000u
#define EFI_IMAGE_SCN_MEM_NOT_PAGED 0x08000000u
#define EFI_IMAGE_SCN_MEM_EXECUTE 0x20000000u
#define EFI_IMAGE_SCN_MEM_READ 0x40000000u
#define EFI_IMAGE_SCN_MEM_WRITE 0x80000000u

typedef struct {
  // Padded with zeros, but a name of 8 characters has no terminator, so comparisons must be
  // bounded by the array length.
  UINT8 Name[EFI_IMAGE_SIZEOF_SHORT_NAME];
  UINT32 VirtualSize;  // the "Misc" union of the PE/COFF format
  UINT32 VirtualAddress;
  // May differ from VirtualSize. With VirtualSize 0x1800 and 0x1000 raw bytes, the last 0x800
  // bytes in memory are filled with zeros; a larger raw size is file alignment padding.
  UINT32 SizeOfRawData;
  UINT32 PointerToRawData;
  UINT32 PointerToRelocations;
  UINT32 PointerToLinenumbers;
  UINT16 NumberOfRelocations;
  UINT16 NumberOfLinenumbers;
  UINT32 Characteristics;
} EFI_IMAGE_SECTION_HEADER;
static_assert(sizeof(EFI_IMAGE_SECTION_HEADER) == 40);
static_assert(offsetof(EFI_IMAGE_SECTION_HEADER, VirtualAddress) == 12);
static_assert(offsetof(EFI_IMAGE_SECTION_HEADER, PointerToRawData) == 20);
static_assert(offsetof(EFI_IMAGE_SECTION_HEADER, Characteristics) == 36);

// Base relocations ----------------------------------------------------------------------

#define EFI_IMAGE_REL_BASED_ABSOLUTE 0
#define EFI_IMAGE_REL_BASED_HIGH 1
#define EFI_IMAGE_REL_BASED_LOW 2
#define EFI_IMAGE_REL_BASED_HIGHLOW 3
#define EFI_IMAGE_REL_BASED_HIGHADJ 4
#define EFI_IMAGE_REL_BASED_DIR64 10

// A block of relocations for one 4 KiB page; SizeOfBlock counts this header and the
// UINT16 entries (type in the top 4 bits, page offset in the low 12) that follow.
typedef struct {
  UINT32 VirtualAddress;
  // The entry count is (SizeOfBlock - 8) / 2, so 12 means two entries. A walk advances by this
  // value, so one below 8 has to end it. Entry 0xA123 in a block for page 0x2000 is type 10 at RVA
  // 0x2123.
  UINT32 SizeOfBlock;
} EFI_IMAGE_BASE_RELOCATION;
static_assert(sizeof(EFI_IMAGE_BASE_RELOCATION) == 8);

// Debug directory -----------------------------------------------------------------------

#define EFI_IMAGE_DEBUG_TYPE_CODEVIEW 2

// The debug directory is an array of these; its length is the data directory's Size divided by 28.
typedef struct {
  UINT32 Characteristics;
  UINT32 TimeDateStamp;
  UINT16 MajorVersion;
  UINT16 MinorVersion;
  UINT32 Type;
  UINT32 SizeOfData;
  // RVA serves a loaded image and FileOffset the raw file. RVA is 0 when the debug data is not
  // mapped into memory.
  UINT32 RVA;         // AddressOfRawData
  UINT32 FileOffset;  // PointerToRawData
} EFI_IMAGE_DEBUG_DIRECTORY_ENTRY;
static_assert(sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY) == 28);
static_assert(offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, Type) == 12);
static_assert(offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, FileOffset) == 24);

#define CODEVIEW_SIGNATURE_RSDS 0x53445352u  // "RSDS"

// CodeView record naming the program database; the null-terminated path follows.
typedef struct {
  // The path starts at offset 24 of the record, so the search for its terminator must stop after
  // SizeOfData - 24 bytes.
  UINT32 Signature;
  EFI_GUID Guid;
  UINT32 Age;
} EFI_IMAGE_DEBUG_CODEVIEW_RSDS_ENTRY;
static_assert(sizeof(EFI_IMAGE_DEBUG_CODEVIEW_RSDS_ENTRY) == 24);

#pragma pack(pop)
