// EFI_FIRMWARE_VOLUME2_PROTOCOL and EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL (UEFI PI
// specification, volume 3, chapter 3): file-level and block-level access to a volume.
#pragma once

#include "uefi/pi/firmware_volume.h"
#include "uefi/system_table.h"

// Declares two function tables for a firmware volume, found by GUID and used through a This
// pointer. The first table works on named files and their sections, the second on numbered blocks
// and offsets. File access normally starts from a file name GUID, known in advance or obtained by
// stepping through the volume with GetNextFile. Both tables are binary interfaces shared with
// separately built drivers, so member order and sizes must stay as they are.
inline EFI_GUID gEfiFirmwareVolume2ProtocolGuid = {
    0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};
inline EFI_GUID gEfiFirmwareVolumeBlock2ProtocolGuid = {
    0x8F644FA9, 0xE850, 0x4DB1, {0x9C, 0xE2, 0x0B, 0x44, 0x69, 0x8E, 0x8D, 0xA4}};

typedef UINT64 EFI_FV_ATTRIBUTES;
// The CAP bits say whether a state can be switched; the STATUS bits give the state now in force.
#define EFI_FV2_READ_DISABLE_CAP 0x0000000000000001ull
#define EFI_FV2_READ_ENABLE_CAP 0x0000000000000002ull
#define EFI_FV2_READ_STATUS 0x0000000000000004ull
#define EFI_FV2_WRITE_DISABLE_CAP 0x0000000000000008ull
#define EFI_FV2_WRITE_ENABLE_CAP 0x0000000000000010ull
#define EFI_FV2_WRITE_STATUS 0x0000000000000020ull
#define EFI_FV2_LOCK_CAP 0x0000000000000040ull
#define EFI_FV2_LOCK_STATUS 0x0000000000000080ull
#define EFI_FV2_WRITE_POLICY_RELIABLE 0x0000000000000100ull
#define EFI_FV2_READ_LOCK_CAP 0x0000000000001000ull
#define EFI_FV2_READ_LOCK_STATUS 0x0000000000002000ull
#define EFI_FV2_WRITE_LOCK_CAP 0x0000000000004000ull
#define EFI_FV2_WRITE_LOCK_STATUS 0x0000000000008000ull
// A five-bit field at bits 16 to 20 that holds a power-of-two exponent: 0x000C0000 shifted right
// by 16 is 12, so 4096-byte alignment.
#define EFI_FV2_ALIGNMENT 0x00000000001F0000ull

typedef UINT32 EFI_FV_FILE_ATTRIBUTES;

// Also an exponent, but already in the low bits, so no shift is needed: 12 means 4096 bytes.
#define EFI_FV_FILE_ATTRIB_ALIGNMENT 0x0000001Fu
#define EFI_FV_FILE_ATTRIB_FIXED 0x00000100u
#define EFI_FV_FILE_ATTRIB_MEMORY_MAPPED 0x00000200u

typedef UINT32 EFI_FV_WRITE_POLICY;
// A policy value covers a whole WriteFile call, not a single file in its array.
#define EFI_FV_UNRELIABLE_WRITE 0x00000000u
#define EFI_FV_RELIABLE_WRITE 0x00000001u

typedef struct {
  EFI_GUID *NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID *Buffer;
  // A size of zero asks WriteFile to delete the named file.
  UINT32 BufferSize;
} EFI_FV_WRITE_FILE_DATA;

struct EFI_FIRMWARE_VOLUME2_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_FV_GET_ATTRIBUTES)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                  EFI_FV_ATTRIBUTES *FvAttributes);
// FvAttributes goes both ways: the wanted settings on entry, the resulting ones on return.
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_ATTRIBUTES)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                  EFI_FV_ATTRIBUTES *FvAttributes);
// With *Buffer null on entry the callee allocates pool memory, which the caller must free;
// otherwise *BufferSize must hold the capacity of the caller's buffer. A null Buffer fetches only
// the size, type and attributes.
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_FILE)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                             const EFI_GUID *NameGuid, VOID **Buffer,
                                             UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                                             EFI_FV_FILE_ATTRIBUTES *FileAttributes,
                                             UINT32 *AuthenticationStatus);
// SectionInstance counts from zero among sections of the requested type; Buffer and BufferSize
// follow the ReadFile convention.
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_SECTION)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                const EFI_GUID *NameGuid,
                                                EFI_SECTION_TYPE SectionType, UINTN SectionInstance,
                                                VOID **Buffer, UINTN *BufferSize,
                                                UINT32 *AuthenticationStatus);
typedef EFI_STATUS(EFIAPI *EFI_FV_WRITE_FILE)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                              UINT32 NumberOfFiles, EFI_FV_WRITE_POLICY WritePolicy,
                                              EFI_FV_WRITE_FILE_DATA *FileData);
// Key is caller storage of KeySize bytes, zeroed before the first call and then passed back
// untouched, since it carries the search position. FileType is also an input, the type to match,
// and is overwritten with the type found, so a filtered search must set it again before the next
// call.
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_NEXT_FILE)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key,
                                                 EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                                                 EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size);
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_INFO)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                            const EFI_GUID *InformationType, UINTN *BufferSize,
                                            VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_INFO)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                            const EFI_GUID *InformationType, UINTN BufferSize,
                                            const VOID *Buffer);

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_FV_GET_ATTRIBUTES GetVolumeAttributes;
  EFI_FV_SET_ATTRIBUTES SetVolumeAttributes;
  EFI_FV_READ_FILE ReadFile;
  EFI_FV_READ_SECTION ReadSection;
  EFI_FV_WRITE_FILE WriteFile;
  EFI_FV_GET_NEXT_FILE GetNextFile;
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_FV_GET_INFO GetInfo;
  EFI_FV_SET_INFO SetInfo;
};
// Six 8-byte pointers precede KeySize: 6 * 8 = 48. Four bytes of padding after it align
// ParentHandle at 56, which brings the total to 80.
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, KeySize) == 48);
static_assert(sizeof(EFI_FIRMWARE_VOLUME2_PROTOCOL) == 80);

struct EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_FVB_GET_ATTRIBUTES)(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This,
                                                   UINT32 *Attributes);
typedef EFI_STATUS(EFIAPI *EFI_FVB_SET_ATTRIBUTES)(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This,
                                                   UINT32 *Attributes);
typedef EFI_STATUS(EFIAPI *EFI_FVB_GET_PHYSICAL_ADDRESS)(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This,
                                                         EFI_PHYSICAL_ADDRESS *Address);
// NumberOfBlocks receives the length of the run of equal-sized blocks starting at Lba, so a volume
// with mixed block sizes is walked by adding that count to Lba.
typedef EFI_STATUS(EFIAPI *EFI_FVB_GET_BLOCK_SIZE)(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This,
                                                   EFI_LBA Lba, UINTN *BlockSize, UINTN *NumberOfBlocks);
// Offset is in bytes within block Lba, and a transfer may not cross the block's end. NumBytes is
// the requested count on entry and the count actually read on return.
typedef EFI_STATUS(EFIAPI *EFI_FVB_READ)(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, EFI_LBA Lba,
                                         UINTN Offset, UINTN *NumBytes, UINT8 *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FVB_WRITE)(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, EFI_LBA Lba,
                                          UINTN Offset, UINTN *NumBytes, UINT8 *Buffer);
// The variable arguments are pairs of a starting EFI_LBA and a UINTN block count, closed by an
// all-ones EFI_LBA. Cast literals to these types, because nothing converts variadic arguments to
// the width the callee reads.
typedef EFI_STATUS(EFIAPI *EFI_FVB_ERASE_BLOCKS)(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, ...);

struct EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL {
  EFI_FVB_GET_ATTRIBUTES GetAttributes;
  EFI_FVB_SET_ATTRIBUTES SetAttributes;
  EFI_FVB_GET_PHYSICAL_ADDRESS GetPhysicalAddress;
  EFI_FVB_GET_BLOCK_SIZE GetBlockSize;
  EFI_FVB_READ Read;
  EFI_FVB_WRITE Write;
  EFI_FVB_ERASE_BLOCKS EraseBlocks;
  EFI_HANDLE ParentHandle;
};
static_assert(sizeof(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL) == 64);
