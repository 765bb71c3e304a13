// Partition tables on disk (UEFI 2.x chapter 5): the legacy master boot record with its
// four primary partition records, the protective MBR of a GPT disk, the GUID partition
// table header (at LBA 1, a backup at the last LBA) and its 128-byte partition entries.
// All little-endian; the MBR records are byte-packed.
#pragma once

#include "uefi/system_table.h"

#define MBR_SIGNATURE 0xAA55
#define MBR_TYPE_GPT_PROTECTIVE 0xEE
#define MBR_TYPE_EFI_SYSTEM_PARTITION 0xEF
#define MBR_TYPE_FAT12 0x01
#define MBR_TYPE_FAT16 0x06
#define MBR_TYPE_FAT32_LBA 0x0C
#define MBR_TYPE_FAT16_LBA 0x0E

#pragma pack(push, 1)
typedef struct {
  UINT8 BootIndicator;  // 0x80 active
  UINT8 StartHead;
  UINT8 StartSector;
  UINT8 StartTrack;
  UINT8 OSIndicator;  // partition type
  UINT8 EndHead;
  UINT8 EndSector;
  UINT8 EndTrack;
  UINT8 StartingLBA[4];
  UINT8 SizeInLBA[4];
} MBR_PARTITION_RECORD;
static_assert(sizeof(MBR_PARTITION_RECORD) == 16);

typedef struct {
  UINT8 BootStrapCode[440];
  UINT8 UniqueMbrSignature[4];
  UINT8 Unknown[2];
  MBR_PARTITION_RECORD Partition[4];
  UINT16 Signature;  // MBR_SIGNATURE
} MASTER_BOOT_RECORD;
static_assert(offsetof(MASTER_BOOT_RECORD, UniqueMbrSignature) == 440);
static_assert(offsetof(MASTER_BOOT_RECORD, Partition) == 446);
static_assert(sizeof(MASTER_BOOT_RECORD) == 512);
#pragma pack(pop)

#define EFI_PTAB_HEADER_ID 0x5452415020494645ull  // "EFI PART"
#define EFI_PTAB_REVISION 0x00010000
#define EFI_PTAB_HEADER_SIZE 92

typedef struct {
  EFI_TABLE_HEADER Header;  // CRC32 over HeaderSize bytes with the field itself 0
  EFI_LBA MyLBA;
  EFI_LBA AlternateLBA;
  EFI_LBA FirstUsableLBA;
  EFI_LBA LastUsableLBA;
  EFI_GUID DiskGUID;
  EFI_LBA PartitionEntryLBA;
  UINT32 NumberOfPartitionEntries;
  UINT32 SizeOfPartitionEntry;
  UINT32 PartitionEntryArrayCRC32;
} EFI_PARTITION_TABLE_HEADER;
static_assert(offsetof(EFI_PARTITION_TABLE_HEADER, MyLBA) == 24);
static_assert(offsetof(EFI_PARTITION_TABLE_HEADER, DiskGUID) == 56);
static_assert(offsetof(EFI_PARTITION_TABLE_HEADER, PartitionEntryLBA) == 72);
static_assert(offsetof(EFI_PARTITION_TABLE_HEADER, PartitionEntryArrayCRC32) == 88);

typedef struct {
  EFI_GUID PartitionTypeGUID;
  EFI_GUID UniquePartitionGUID;
  EFI_LBA StartingLBA;
  EFI_LBA EndingLBA;  // inclusive
  UINT64 Attributes;
  CHAR16 PartitionName[36];
} EFI_PARTITION_ENTRY;
static_assert(offsetof(EFI_PARTITION_ENTRY, StartingLBA) == 32);
static_assert(offsetof(EFI_PARTITION_ENTRY, PartitionName) == 56);
static_assert(sizeof(EFI_PARTITION_ENTRY) == 128);

// Partition type GUIDs.
inline EFI_GUID gEfiPartTypeUnusedGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline EFI_GUID gEfiPartTypeSystemPartGuid = {
    0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
inline EFI_GUID gEfiPartTypeLegacyMbrGuid = {
    0x024DEE41, 0x33E7, 0x11D3, {0x9D, 0x69, 0x00, 0x08, 0xC7, 0x81, 0xF3, 0x9F}};
// The basic data partition of common operating systems.
inline EFI_GUID gPartTypeBasicDataGuid = {
    0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
