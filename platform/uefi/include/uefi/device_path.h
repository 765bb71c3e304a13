// EFI_DEVICE_PATH_PROTOCOL and the node types in use (UEFI 2.x chapter 10). Nodes are
// byte-packed: a 4-byte header {type, subtype, u16 length} followed by the node data.
#pragma once

#include "uefi/base.h"

// Lays out device path nodes as packed records, with small inline helpers to size, step over and
// terminate them. A path is a run of nodes in one buffer: a reader looks at the header, picks a
// record by Type and SubType, and moves on by the stored length until the end-entire node. The
// size and offset asserts fail the build if an edit shifts a field, since other code reads these
// bytes by position. The GUID is an inline variable, so every source that includes it shares one
// object.
inline EFI_GUID gEfiDevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

#pragma pack(push, 1)
typedef struct {
  UINT8 Type;
  UINT8 SubType;
  // Two bytes, low byte first, rather than a UINT16, so that a header at an odd address can be
  // read bytewise. The value counts the header too, so 4 is the smallest that makes sense.
  UINT8 Length[2];
} EFI_DEVICE_PATH_PROTOCOL;
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);
#pragma pack(pop)

#define HARDWARE_DEVICE_PATH 0x01
// Sub-type numbers repeat from type to type: 0x01 is PCI here, ACPI_DP under type 2 and a hard
// drive under type 4. Test Type before SubType.
#define HW_PCI_DP 0x01
#define HW_MEMMAP_DP 0x03
#define HW_VENDOR_DP 0x04
#define HW_CONTROLLER_DP 0x05

#define ACPI_DEVICE_PATH 0x02
#define ACPI_DP 0x01
#define ACPI_EXTENDED_DP 0x02
#define ACPI_ADR_DP 0x03

#define MESSAGING_DEVICE_PATH 0x03
#define MSG_ATAPI_DP 0x01
#define MSG_SCSI_DP 0x02
#define MSG_USB_DP 0x05
#define MSG_USB_CLASS_DP 0x0F
#define MSG_USB_WWID_DP 0x10
#define MSG_DEVICE_LOGICAL_UNIT_DP 0x11
#define MSG_SATA_DP 0x12
#define MSG_MAC_ADDR_DP 0x0B
#define MSG_IPv4_DP 0x0C
#define MSG_VENDOR_DP 0x0A
#define MSG_NVME_NAMESPACE_DP 0x17
#define MSG_URI_DP 0x18

#define MEDIA_DEVICE_PATH 0x04
#define MEDIA_HARDDRIVE_DP 0x01
#define MEDIA_CDROM_DP 0x02
#define MEDIA_VENDOR_DP 0x03
#define MEDIA_FILEPATH_DP 0x04
#define MEDIA_PROTOCOL_DP 0x05
#define MEDIA_PIWG_FW_FILE_DP 0x06
#define MEDIA_PIWG_FW_VOL_DP 0x07
#define MEDIA_RELATIVE_OFFSET_RANGE_DP 0x08

#define BBS_DEVICE_PATH 0x05
#define BBS_BBS_DP 0x01
// The platform's node for a drive that only the legacy BIOS reaches (an INT 13h drive
// without an EFI driver): LEGACY_DRIVE_DEVICE_PATH below.
#define BBS_LEGACY_DRIVE_DP 0x09

#define END_DEVICE_PATH_TYPE 0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xFF
// Ends one instance of a multi-instance path; another instance follows it, so a walk over the
// whole path must not stop here.
#define END_INSTANCE_DEVICE_PATH_SUBTYPE 0x01
#define END_DEVICE_PATH_LENGTH 4

#pragma pack(push, 1)
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  UINT8 Device;
} PCI_DEVICE_PATH;
static_assert(sizeof(PCI_DEVICE_PATH) == 6);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  EFI_PHYSICAL_ADDRESS StartingAddress;
  EFI_PHYSICAL_ADDRESS EndingAddress;
} MEMMAP_DEVICE_PATH;
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
} VENDOR_DEVICE_PATH;
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
} ACPI_HID_DEVICE_PATH;
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12);

// Puts the product number in the upper half and the compressed "PNP" vendor code in the lower:
// EISA_PNP_ID(0x0A03) gives 0x0A0341D0.
#define EISA_PNP_ID(_PNPId) ((UINT32)(((_PNPId) << 16) | 0x41D0))

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
} USB_DEVICE_PATH;
static_assert(sizeof(USB_DEVICE_PATH) == 6);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
} USB_CLASS_DEVICE_PATH;
static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 InterfaceNumber;
  UINT16 VendorId;
  UINT16 ProductId;
  // CHAR16 SerialNumber[] follows.
} USB_WWID_DEVICE_PATH;
// The size covers the fixed part only. The serial number takes the node length minus 10 bytes, so
// a length of 26 leaves 16 bytes, or 8 characters.
static_assert(sizeof(USB_WWID_DEVICE_PATH) == 10);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;  // 0 primary channel, 1 secondary
  UINT8 SlaveMaster;       // 0 master, 1 slave
  UINT16 Lun;
} ATAPI_DEVICE_PATH;
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  UINT16 PortMultiplierPortNumber;
  UINT16 Lun;
} SATA_DEVICE_PATH;
static_assert(sizeof(SATA_DEVICE_PATH) == 10);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  UINT64 NamespaceUuid;
} NVME_NAMESPACE_DEVICE_PATH;
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_MAC_ADDRESS MacAddress;
  UINT8 IfType;
} MAC_ADDR_DEVICE_PATH;
static_assert(sizeof(MAC_ADDR_DEVICE_PATH) == 37);

#define MBR_TYPE_PCAT 0x01
#define MBR_TYPE_EFI_PARTITION_TABLE_HEADER 0x02
#define NO_DISK_SIGNATURE 0x00
#define SIGNATURE_TYPE_MBR 0x01
#define SIGNATURE_TYPE_GUID 0x02

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  // SignatureType decides how this is read: an MBR signature uses the first 4 bytes, a GUID all
  // 16.
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
} HARDDRIVE_DEVICE_PATH;
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 BootEntry;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
} CDROM_DEVICE_PATH;
static_assert(sizeof(CDROM_DEVICE_PATH) == 24);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // The array of one only marks where the name starts. Size a node from the offset of PathName
  // plus the bytes of the name with its terminator, not from sizeof alone.
  CHAR16 PathName[1];
} FILEPATH_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Same layout as MEDIA_FW_VOL_DEVICE_PATH, so only the sub-type tells a file name from a volume
  // name.
  EFI_GUID FvFileName;
} MEDIA_FW_VOL_FILEPATH_DEVICE_PATH;
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20);

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvName;
} MEDIA_FW_VOL_DEVICE_PATH;
static_assert(sizeof(MEDIA_FW_VOL_DEVICE_PATH) == 20);

#define BBS_TYPE_FLOPPY 0x01
#define BBS_TYPE_HARDDRIVE 0x02
#define BBS_TYPE_CDROM 0x03
#define BBS_TYPE_PCMCIA 0x04
#define BBS_TYPE_USB 0x05
#define BBS_TYPE_EMBEDDED_NETWORK 0x06
#define BBS_TYPE_BEV 0x80
#define BBS_TYPE_UNKNOWN 0xFF

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
  CHAR8 String[1];  // null-terminated ASCII description
} BBS_BBS_DEVICE_PATH;
// Checks the offset, not the size, because the string varies: "USB" needs 8 + 4 = 12 bytes.
static_assert(offsetof(BBS_BBS_DEVICE_PATH, String) == 8);

// Type 5, sub-type 9: the PCI location of the drive's controller and the INT 13h drive
// number the legacy BIOS assigned it (the AssignedDriveNumber of its BBS entry).
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
  UINT64 DriveNumber;
} LEGACY_DRIVE_DEVICE_PATH;
static_assert(offsetof(LEGACY_DRIVE_DEVICE_PATH, Bus) == 4);
// 4 header bytes and three single bytes put this 64-bit field at offset 7. It is unaligned, so
// copy it out rather than pointing a UINT64 pointer at it.
static_assert(offsetof(LEGACY_DRIVE_DEVICE_PATH, DriveNumber) == 7);
static_assert(sizeof(LEGACY_DRIVE_DEVICE_PATH) == 15);
#pragma pack(pop)

// Node accessors. Callers that walk paths from outside input must bound every node by
// the buffer they hold; these helpers only read the header.
static inline UINT16 DevicePathNodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // Joins the bytes low first: 0x2C, 0x01 gives 0x012C, or 300.
  return (UINT16)(Node->Length[0] | (Node->Length[1] << 8));
}

// Keeps only the low 16 bits, so Length must not exceed 65535; 65540 would be stored as 4.
static inline void SetDevicePathNodeLength(EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Length) {
  Node->Length[0] = (UINT8)(Length & 0xFF);
  Node->Length[1] = (UINT8)((Length >> 8) & 0xFF);
}

// True for both end sub-types, so it also stops at the boundary between instances; IsDevicePathEnd
// is true only for the end of the whole path.
static inline BOOLEAN IsDevicePathEndType(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == END_DEVICE_PATH_TYPE;
}

static inline BOOLEAN IsDevicePathEnd(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

// Steps by the stored length without checking it. A length of 0 returns the same node, so a loop
// must require at least 4 to be sure of advancing. The result drops const.
static inline EFI_DEVICE_PATH_PROTOCOL *NextDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return (EFI_DEVICE_PATH_PROTOCOL *)((const UINT8 *)Node + DevicePathNodeLength(Node));
}

// Writes the bytes 7F FF 04 00; the caller must have 4 writable bytes at Node.
static inline void SetDevicePathEndNode(EFI_DEVICE_PATH_PROTOCOL *Node) {
  Node->Type = END_DEVICE_PATH_TYPE;
  Node->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(Node, END_DEVICE_PATH_LENGTH);
}
