// Legacy device groups and BBS boot priorities.
//
// The BBS table and the HDD information belong to the legacy BIOS; every index taken from
// "LegacyDevOrder" is checked against the table's count before the table is touched, and
// the strings the table points at (real-mode segment:offset) are read with the memory
// access functions, within the first megabyte and at most LEGACY_DEVICE_NAME_CHARS
// characters.
#include "engine/legacy_order.h"

#include <stdarg.h>
#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/byte_cursor.h"
#include "engine/engine_variables.h"
#include "engine/hii_strings.h"
#include "engine/order_edits.h"
#include "engine/utilities.h"
#include "resources/string_ids.h"
#include "uefi/hardware.h"
#include "uefi/protocol/block_io.h"

EFI_LEGACY_BIOS_PROTOCOL *gLegacyBios = nullptr;

namespace {

#define GROUP_HEADER_SIZE 6           // u32 type, u16 length
#define DISABLED_ENTRY_LIMIT 0xFEFFu  // entries above this are disabled devices
#define REAL_MODE_LIMIT 0x100000u
#define NAME_BUFFER_CHARS (LEGACY_DEVICE_NAME_CHARS + 1)

const CHAR16 kDisabledInBbsOrder[] = u"Disabled in BBS Order";
const CHAR16 kUnknown[] = u"Unknown";

struct BBS_VIEW {
  UINT16 HddCount;
  HDD_INFO *Hdd;
  UINT16 Count;
  BBS_TABLE *Table;
};

EFI_STATUS GetBbs(BBS_VIEW *View) {
  *View = BBS_VIEW{};
  EFI_STATUS status = LocateLegacyBios();
  if (EFI_ERROR(status)) return status;
  status =
      gLegacyBios->GetBbsInfo(gLegacyBios, &View->HddCount, &View->Hdd, &View->Count, &View->Table);
  if (EFI_ERROR(status)) {
    *View = BBS_VIEW{};
    return status;
  }
  if (!View->Table) View->Count = 0;
  if (!View->Hdd) View->HddCount = 0;
  return EFI_SUCCESS;
}

BBS_TABLE *BbsEntry(const BBS_VIEW *View, UINTN Index) {
  return Index < View->Count ? &View->Table[Index] : nullptr;
}

EFI_HANDLE BbsHandle(const BBS_TABLE *Entry) {
  if (!Entry) return nullptr;
  UINT64 value = (UINT64)Entry->IBV1 | ((UINT64)Entry->IBV2 << 32);
  return (EFI_HANDLE)(UINTN)value;
}

// The handle's device path when it has a well-formed one (the database owns it).
const EFI_DEVICE_PATH_PROTOCOL *HandlePath(EFI_HANDLE Handle) {
  if (!Handle) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, (VOID **)&path)) || !path)
    return nullptr;
  return DevicePathSize(path) ? path : nullptr;
}

// --- Groups ----------------------------------------------------------------------------

struct GROUP {
  UINTN Offset;  // of the type field
  UINT32 Type;
  UINT16 Length;
  UINTN Entries;
};

enum GROUP_STEP { GROUP_FOUND, GROUP_END, GROUP_DAMAGED };

// The group at *Offset, moving *Offset to the next one. A group whose length is 0, odd,
// not below the size of the data, or reaching past its end is damaged, and so are bytes
// at the end too few for a group header.
GROUP_STEP NextGroup(const UINT8 *Data, UINTN Size, UINTN *Offset, GROUP *Group) {
  if (*Offset >= Size) return GROUP_END;
  BYTE_CURSOR c = MakeByteCursor(Data, Size);
  c.Offset = *Offset;
  UINT32 type;
  UINT16 length;
  if (!CursorReadU32(&c, &type) || !CursorReadU16(&c, &length)) return GROUP_DAMAGED;
  if (length < 2 || (length & 1) || length >= Size || length > Size - *Offset - 4)
    return GROUP_DAMAGED;
  Group->Offset = *Offset;
  Group->Type = type;
  Group->Length = length;
  Group->Entries = (length - 2) / 2;
  *Offset += 4 + (UINTN)length;
  return GROUP_FOUND;
}

bool GroupAt(const UINT8 *Data, UINTN Size, UINT64 Offset, GROUP *Group) {
  if (!Data || Offset >= Size) return false;
  UINTN offset = (UINTN)Offset;
  return NextGroup(Data, Size, &offset, Group) == GROUP_FOUND;
}

// Entries of a group that NextGroup or GroupAt accepted: always inside the data.
UINT16 GroupEntry(const UINT8 *Data, const GROUP *Group, UINTN K) {
  UINT16 v;
  memcpy(&v, Data + Group->Offset + GROUP_HEADER_SIZE + K * 2, 2);
  return v;
}

VOID SetGroupEntry(UINT8 *Data, const GROUP *Group, UINTN K, UINT16 Value) {
  memcpy(Data + Group->Offset + GROUP_HEADER_SIZE + K * 2, &Value, 2);
}

bool GroupHolds(const UINT8 *Data, const GROUP *Group, UINT16 Value) {
  for (UINTN k = 0; k < Group->Entries; k++) {
    if (GroupEntry(Data, Group, k) == Value) return true;
  }
  return false;
}

// The same group seen at another place (a copy of its bytes).
GROUP MovedGroup(const GROUP *Group, UINTN Offset) {
  GROUP g = *Group;
  g.Offset = Offset;
  return g;
}

const LEGACY_DEVICE_RECORD *Records(const BOOT_OPTION *Option) {
  return Option && Option->LegacyDevices ? Option->LegacyDevices : nullptr;
}
UINTN RecordCount(const BOOT_OPTION *Option) {
  return Records(Option) ? Option->LegacyDeviceCount : 0;
}

// --- Texts -----------------------------------------------------------------------------

// A string of the driver's package formatted into Out (OutChars characters). The id is
// taken as a UINTN: the argument before the variable list must not be one that promotes.
bool FormatDriverString(CHAR16 *Out, UINTN OutChars, UINTN Id, ...) {
  CHAR16 *format = GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, (EFI_STRING_ID)Id, nullptr);
  if (!format) return false;
  va_list args;
  va_start(args, Id);
  FormatWideStringV(Out, OutChars * sizeof(CHAR16), format, args);
  va_end(args);
  FreePoolBuffer(format);
  return true;
}

EFI_STRING_ID TypeTextId(UINT32 Type) {
  switch (Type) {
    case BBS_FLOPPY:
      return STR_BBS_TYPE_FDD;
    case BBS_HARDDISK:
      return STR_BBS_TYPE_HDD;
    case BBS_CDROM:
      return STR_BBS_TYPE_CDROM;
    case BBS_USB:
      return STR_BBS_TYPE_USB;
    case BBS_EMBED_NETWORK:
      return STR_BBS_TYPE_EMBEDDED_NETWORK;
    case BBS_BEV_DEVICE:
      return STR_BBS_TYPE_BEV;
    default:
      return 0;
  }
}

// The ASCII string a BBS entry points at (segment * 16 + offset), at most MaxChars
// characters; 0 when there is none.
UINTN ReadBbsString(UINT16 Segment, UINT16 Offset, CHAR16 *Out, UINTN MaxChars) {
  Out[0] = 0;
  if (Segment == 0 && Offset == 0) return 0;
  UINTN at = (UINTN)Segment * 16 + Offset;
  UINTN n = 0;
  while (n < MaxChars && at < REAL_MODE_LIMIT) {
    UINT8 c = MmioRead8(at++);
    if (c == 0) break;
    Out[n++] = c;
  }
  Out[n] = 0;
  return n;
}

VOID TrimTrailingBlanks(CHAR16 *Text) {
  UINTN n = WideStringLength(Text);
  while (n > 0 && Text[n - 1] == u' ') Text[--n] = 0;
}

// Node fields at fixed offsets; false when the node is too short for them.
bool NodeU8(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, UINT8 *V) {
  return ReadBytesAt(Node, DevicePathNodeLength(Node), Offset, V, 1);
}
bool NodeU16(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, UINT16 *V) {
  return ReadBytesAt(Node, DevicePathNodeLength(Node), Offset, V, 2);
}
bool NodeU32(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, UINT32 *V) {
  return ReadBytesAt(Node, DevicePathNodeLength(Node), Offset, V, 4);
}
bool NodeU64(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, UINT64 *V) {
  return ReadBytesAt(Node, DevicePathNodeLength(Node), Offset, V, 8);
}

// Whether the drive behind an ATAPI node is really SATA. Two drives share one HDD
// information entry, so BBS index i is drive (i - 1) % 2 of entry (i - 1) / 2. Identify
// word 76 (SATA capabilities) must be implemented (not 0xFFFF) and name a SATA speed
// (bit 1 or 2).
bool IsSataDrive(UINT16 BbsIndex, const HDD_INFO *Hdd, UINT16 HddCount) {
  if (!Hdd || BbsIndex == 0) return false;
  UINTN entry = (UINTN)(BbsIndex - 1) / 2, drive = (UINTN)(BbsIndex - 1) % 2;
  if (entry >= HddCount) return false;
  UINT16 word;
  memcpy(&word,
         (const UINT8 *)&Hdd[entry] + offsetof(HDD_INFO, IdentifyDrive) +
             drive * sizeof(ATAPI_IDENTIFY) + 76 * 2,
         2);
  return word != 0xFFFF && (word & 0x6) != 0;
}

// "Mac: %a": the hardware address as hexadecimal digits, six bytes for an Ethernet
// interface (type 0 or 1), else the whole 32-byte field.
bool MacName(const EFI_DEVICE_PATH_PROTOCOL *Node, CHAR16 *Out, UINTN OutChars) {
  UINT8 address[32], if_type;
  if (!ReadBytesAt(Node, DevicePathNodeLength(Node), 4, address, sizeof(address)) ||
      !NodeU8(Node, 36, &if_type))
    return false;
  UINTN bytes = if_type <= 1 ? 6 : sizeof(address);
  CHAR8 text[sizeof(address) * 2 + 1];
  for (UINTN i = 0; i < bytes; i++) FormatAsciiString(text + i * 2, 3, "%02X", (UINT32)address[i]);
  text[bytes * 2] = 0;
  return FormatDriverString(Out, OutChars, STR_DEVICE_MAC, text);
}

// The name a messaging node gives its device; false for a node of another kind or too
// short for its fields.
bool NameFromNode(const EFI_DEVICE_PATH_PROTOCOL *Node, UINT16 BbsIndex, const HDD_INFO *Hdd,
                  UINT16 HddCount, CHAR16 *Out, UINTN OutChars) {
  UINT8 b1, b2;
  UINT16 w1, w2;
  UINT32 d1;
  UINT64 q1, q2;
  switch (Node->SubType) {
    case MSG_ATAPI_DP: {
      if (!NodeU8(Node, 4, &b1) || !NodeU8(Node, 5, &b2)) return false;
      UINT32 position = (UINT32)(b1 & 1) * 2 + (b2 & 1);
      if (IsSataDrive(BbsIndex, Hdd, HddCount))
        return FormatDriverString(Out, OutChars, STR_DEVICE_SATA_PORT, position);
      static const EFI_STRING_ID kChannels[] = {STR_DEVICE_PRIMARY_MASTER, STR_DEVICE_PRIMARY_SLAVE,
                                                STR_DEVICE_SECONDARY_MASTER,
                                                STR_DEVICE_SECONDARY_SLAVE};
      return FormatDriverString(Out, OutChars, kChannels[position]);
    }
    case MSG_SCSI_DP:
      if (!NodeU16(Node, 4, &w1) || !NodeU16(Node, 6, &w2)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_SCSI, (UINT32)w1, (UINT32)w2);
    case 0x03:  // Fibre Channel: reserved u32, world-wide name u64, LUN u64
      if (!NodeU64(Node, 8, &q1) || !NodeU64(Node, 16, &q2)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_FIBRE_CHANNEL, q1, q2);
    case 0x04:  // 1394
      return FormatDriverString(Out, OutChars, STR_DEVICE_1394);
    case MSG_USB_DP:
      if (!NodeU8(Node, 4, &b1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_USB_PORT, (UINT32)b1);
    case 0x06:  // I2O: target id u32
      if (!NodeU32(Node, 4, &d1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_I2O, d1);
    case 0x09:  // InfiniBand: flags u32, port GID[16], service id u64, target port u64, device id
                // u64
      if (!NodeU64(Node, 40, &q1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_INFINIBAND, q1);
    case MSG_VENDOR_DP:
      return FormatDriverString(Out, OutChars, STR_DEVICE_VENDOR);
    case MSG_MAC_ADDR_DP:
      return MacName(Node, Out, OutChars);
    case MSG_IPv4_DP:  // local and remote address, then the local port
      if (!NodeU16(Node, 12, &w1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_IPV4, (UINT32)w1);
    case 0x0D:  // IPv6: local and remote address (16 bytes each), then the local port
      if (!NodeU16(Node, 36, &w1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_IPV6, (UINT32)w1);
    case 0x0E:  // UART: reserved u32, baud rate u64
      if (!NodeU64(Node, 8, &q1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_UART, q1);
    case MSG_USB_CLASS_DP: {
      if (!NodeU8(Node, 8, &b1)) return false;
      EFI_STRING_ID id = b1 == 5   ? STR_DEVICE_USB_PHYSICAL
                         : b1 == 8 ? STR_DEVICE_USB_MASS_STORAGE
                                   : STR_DEVICE_USB_CLASS;
      return FormatDriverString(Out, OutChars, id, (UINT32)b1);
    }
    case MSG_DEVICE_LOGICAL_UNIT_DP:
      if (!NodeU8(Node, 4, &b1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_USB_LOGICAL_UNIT, (UINT32)b1);
    case MSG_SATA_DP:
      if (!NodeU16(Node, 4, &w1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_USB_SATA, (UINT32)w1);
    case 0x13:  // iSCSI: protocol u16, login option u16, LUN u64
      if (!NodeU64(Node, 8, &q1)) return false;
      return FormatDriverString(Out, OutChars, STR_DEVICE_USB_ISCSI, q1);
    default:
      return false;
  }
}

// --- Disabled devices ------------------------------------------------------------------

// Whether a list of complete device paths (one after another) holds Path. A malformed
// path ends the list.
bool ListHoldsPath(const UINT8 *List, UINTN Size, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN path_size = DevicePathSize(Path);
  if (!List || path_size == 0) return false;
  for (UINTN offset = 0; offset < Size;) {
    UINTN n =
        DevicePathSizeWithin((const EFI_DEVICE_PATH_PROTOCOL *)(List + offset), Size - offset);
    if (n == 0) return false;
    if (n == path_size && CompareMemory(List + offset, Path, n) == 0) return true;
    offset += n;
  }
  return false;
}

bool InDisabledList(const BBS_TABLE *Entry, const UINT8 *List, UINTN Size) {
  const EFI_DEVICE_PATH_PROTOCOL *path = HandlePath(BbsHandle(Entry));
  if (!path) return true;
  return ListHoldsPath(List, Size, path);
}

// --- Rebuild at enumeration --------------------------------------------------------------

// What each BootOrder entry becomes in the rebuild: dropped, kept as an EFI option, or
// a legacy option with the offset of its group in the old data.
#define ENTRY_DROPPED MAX_UINTN
#define ENTRY_EFI (MAX_UINTN - 1)

bool GroupTaken(const UINTN *Assigned, UINTN Count, UINTN Offset) {
  for (UINTN i = 0; i < Count; i++) {
    if (Assigned[i] == Offset) return true;
  }
  return false;
}

// The first group of the old data that belongs to the option and that no earlier entry
// took; GROUP_END when none does, GROUP_DAMAGED when the walk meets a damaged length.
GROUP_STEP FindOptionGroup(const BBS_VIEW *Bbs, const UINT8 *Old, UINTN OldSize,
                           const BOOT_OPTION *Option, const UINTN *Assigned, UINTN AssignedCount,
                           GROUP *Found) {
  UINT32 type = LegacyOptionDeviceType(Option);
  UINTN offset = 0;
  for (;;) {
    GROUP g;
    GROUP_STEP step = NextGroup(Old, OldSize, &offset, &g);
    if (step != GROUP_FOUND) return step;
    if (g.Entries == 0 || g.Type != type || GroupTaken(Assigned, AssignedCount, g.Offset)) continue;
    EFI_HANDLE first = BbsHandle(BbsEntry(Bbs, GroupEntry(Old, &g, 0) & 0xFF));
    if (!IsLegacyGroupOfOption(Option, g.Type, first)) continue;
    *Found = g;
    return GROUP_FOUND;
  }
}

// Re-enables the entries that are no longer remembered as disabled (embedded network
// devices always), then moves the disabled entries behind the enabled ones.
VOID ReviewGroupEntries(const BBS_VIEW *Bbs, UINT8 *Data, const GROUP *Group, const UINT8 *Disabled,
                        UINTN DisabledSize) {
  for (UINTN k = 0; k < Group->Entries; k++) {
    UINT16 v = GroupEntry(Data, Group, k);
    if (v <= DISABLED_ENTRY_LIMIT) continue;
    UINT16 index = v & 0xFF;
    if (Group->Type == BBS_EMBED_NETWORK ||
        !InDisabledList(BbsEntry(Bbs, index), Disabled, DisabledSize))
      SetGroupEntry(Data, Group, k, index);
  }
  for (UINTN k = 0; k < Group->Entries; k++) {
    UINT16 v = GroupEntry(Data, Group, k);
    if (v <= DISABLED_ENTRY_LIMIT) continue;
    UINTN j = k + 1;
    while (j < Group->Entries && GroupEntry(Data, Group, j) > DISABLED_ENTRY_LIMIT) j++;
    if (j == Group->Entries) break;
    SetGroupEntry(Data, Group, k, GroupEntry(Data, Group, j));
    SetGroupEntry(Data, Group, j, v);
  }
}

// A block-I/O device path with the platform's legacy-drive node for the entry's PCI
// location and drive number; null when none (the database owns the path).
const EFI_DEVICE_PATH_PROTOCOL *FindLegacyDrivePath(const BBS_TABLE *Entry) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(
          gBS->LocateHandleBuffer(ByProtocol, &gEfiBlockIoProtocolGuid, nullptr, &count, &handles)))
    return nullptr;
  const EFI_DEVICE_PATH_PROTOCOL *found = nullptr;
  for (UINTN i = 0; handles && i < count && !found; i++) {
    const EFI_DEVICE_PATH_PROTOCOL *path = HandlePath(handles[i]);
    UINTN size = DevicePathSize(path);
    for (UINTN offset = 0; path && offset + END_DEVICE_PATH_LENGTH <= size;) {
      const EFI_DEVICE_PATH_PROTOCOL *node =
          (const EFI_DEVICE_PATH_PROTOCOL *)((const UINT8 *)path + offset);
      if (IsDevicePathEnd(node)) break;
      UINT8 bus, device, function;
      UINT64 drive;
      if (node->Type == BBS_DEVICE_PATH && node->SubType == BBS_LEGACY_DRIVE_DP &&
          NodeU8(node, 4, &bus) && NodeU8(node, 5, &device) && NodeU8(node, 6, &function) &&
          NodeU64(node, 7, &drive) && bus == Entry->Bus && device == Entry->Device &&
          function == Entry->Function && drive == Entry->AssignedDriveNumber) {
        found = path;
        break;
      }
      offset += DevicePathNodeLength(node);
    }
  }
  FreePoolBuffer(handles);
  return found;
}

// The name of one device: the BBS entry's description, else "<path name> <type>"; then
// the disk's size text when its disk can be found.
VOID NameDevice(const BBS_VIEW *Bbs, UINT16 Index, UINT32 GroupType, LEGACY_DEVICE_RECORD *Record) {
  const BBS_TABLE *entry = BbsEntry(Bbs, Index);
  Record->BbsIndex = Index;
  if (!entry || ReadBbsString(entry->DescStringSegment, entry->DescStringOffset, Record->Name,
                              LEGACY_DEVICE_NAME_CHARS) == 0) {
    CHAR16 path_name[NAME_BUFFER_CHARS];
    bool has_path_name =
        entry && GetLegacyDevicePathName(BbsHandle(entry), Index, Bbs->Hdd, Bbs->HddCount,
                                         path_name, NAME_BUFFER_CHARS);
    EFI_STRING_ID type_id = TypeTextId(entry ? entry->DeviceType : GroupType);
    CHAR16 *type_text =
        type_id ? GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, type_id, nullptr) : nullptr;
    FormatWideString(Record->Name, sizeof(Record->Name), u"%s %s",
                     has_path_name ? path_name : kUnknown, type_text ? type_text : kUnknown);
    FreePoolBuffer(type_text);
  }
  if (!entry) return;
  const EFI_DEVICE_PATH_PROTOCOL *path = HandlePath(BbsHandle(entry));
  if (!path && entry->DeviceType != BBS_CDROM) path = FindLegacyDrivePath(entry);
  CHAR16 size_text[32];
  if (!path || !FindDiskSizeText(path, size_text, sizeof(size_text))) return;
  TrimTrailingBlanks(Record->Name);
  CHAR16 name[NAME_BUFFER_CHARS];
  memcpy(name, Record->Name, sizeof(name));
  FormatWideString(Record->Name, sizeof(Record->Name), u"%s %s ", name, size_text);
}

VOID BuildDeviceRecords(const BBS_VIEW *Bbs, BOOT_OPTION *Option, const UINT8 *Data,
                        const GROUP *Group) {
  FreeAndNullPointer(&Option->LegacyDevices);
  Option->LegacyDeviceCount = 0;
  if (Group->Entries == 0) return;
  LEGACY_DEVICE_RECORD *records = (LEGACY_DEVICE_RECORD *)AllocateZeroedPoolBuffer(
      Group->Entries * sizeof(LEGACY_DEVICE_RECORD));
  if (!records) return;
  for (UINTN k = 0; k < Group->Entries; k++)
    NameDevice(Bbs, GroupEntry(Data, Group, k) & 0xFF, Group->Type, &records[k]);
  Option->LegacyDevices = records;
  Option->LegacyDeviceCount = (UINT16)Group->Entries;
}

// Decides for every BootOrder entry what it becomes (nothing is changed yet); false when
// the old data is damaged on the way.
bool AssignGroups(const BBS_VIEW *Bbs, const UINT8 *Old, UINTN OldSize, const UINT8 *Boot,
                  UINTN Entries, UINTN *Assigned) {
  for (UINTN i = 0; i < Entries; i++) {
    UINT16 number;
    memcpy(&number, Boot + i * 2, 2);
    BOOT_OPTION *option = FindBootOption(number);
    Assigned[i] = ENTRY_DROPPED;
    if (!option) continue;
    if (!IsLegacyBootOption(option)) {
      Assigned[i] = ENTRY_EFI;
      continue;
    }
    GROUP g;
    GROUP_STEP step = FindOptionGroup(Bbs, Old, OldSize, option, Assigned, i, &g);
    if (step == GROUP_DAMAGED) return false;
    // A legacy option without a group of its own leaves BootOrder.
    if (step == GROUP_FOUND) Assigned[i] = g.Offset;
  }
  return true;
}

// Builds the new groups, the device records and BootOrder and writes both variables;
// false (nothing written or changed) when the old data is damaged or memory runs out.
bool RebuildGroups(const BBS_VIEW *Bbs, const UINT8 *Old, UINTN OldSize, UINT32 Attributes,
                   const UINT8 *Boot, UINTN BootSize, UINT16 *GroupCount) {
  UINTN entries = BootSize / 2;
  UINT8 *data = (UINT8 *)AllocateZeroedPoolBuffer(OldSize);
  UINT8 *order = (UINT8 *)AllocateZeroedPoolBuffer(BootSize);
  UINTN *assigned = (UINTN *)AllocateZeroedPoolBuffer((entries ? entries : 1) * sizeof(UINTN));
  bool ok = data && order && assigned;
  if (ok && !AssignGroups(Bbs, Old, OldSize, Boot, entries, assigned)) {
    PrintDebugMessage(DEBUG_WARN, "LegacyDevOrder is damaged: not rebuilt\n");
    ok = false;
  }
  UINTN disabled_size = 0;
  UINT8 *disabled = nullptr;
  // Without the list every disabled device would be enabled again: an unreadable list
  // ends the rebuild.
  if (ok) {
    EFI_STATUS status = ReadVariableChecked(u"DisabledDevs", &gDisabledDevsVariableGuid, nullptr,
                                            (VOID **)&disabled, &disabled_size);
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND) ok = false;
  }
  UINTN data_size = 0, order_size = 0;
  UINT16 groups = 0;
  for (UINTN i = 0; ok && i < entries; i++) {
    if (assigned[i] == ENTRY_DROPPED) continue;
    UINT16 number;
    memcpy(&number, Boot + i * 2, 2);
    if (assigned[i] != ENTRY_EFI) {
      BOOT_OPTION *option = FindBootOption(number);
      GROUP g;
      GroupAt(Old, OldSize, assigned[i], &g);  // accepted by AssignGroups
      UINTN group_size = 4 + (UINTN)g.Length;
      if (group_size > OldSize - data_size) continue;  // cannot happen: groups are taken once
      memcpy(data + data_size, Old + g.Offset, group_size);
      GROUP copied = MovedGroup(&g, data_size);
      ReviewGroupEntries(Bbs, data, &copied, disabled, disabled_size);
      BuildDeviceRecords(Bbs, option, data, &copied);
      option->LegacyGroupOffset = data_size;
      data_size += group_size;
      groups++;
    }
    memcpy(order + order_size, &number, 2);
    order_size += 2;
  }
  if (ok) {
    gRT->SetVariable((CHAR16 *)u"LegacyDevOrder", &gLegacyDevOrderVariableGuid, Attributes,
                     data_size, data);
    gRT->SetVariable(
        (CHAR16 *)u"BootOrder", &gEfiGlobalVariableGuid,
        EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
        order_size, order);
    *GroupCount = groups;
  }
  FreePoolBuffer(data);
  FreePoolBuffer(order);
  FreePoolBuffer(assigned);
  FreePoolBuffer(disabled);
  return ok;
}

VOID WriteLegacyWord(const CHAR16 *Name, UINT16 Value) {
  gRT->SetVariable((CHAR16 *)Name, &gLegacyDevOrderVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                   sizeof(Value), &Value);
}

// Signals when the stored "LegacyDevOrder" differs from Data (or is absent); its
// attributes go to *Attributes (7 when absent).
VOID SignalWhenOrderChanged(const UINT8 *Data, UINTN Size, UINT32 *Attributes) {
  UINT32 attributes =
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  UINTN stored_size = 0;
  UINT8 *stored = (UINT8 *)ReadVariableAlloc(u"LegacyDevOrder", &gLegacyDevOrderVariableGuid,
                                             &attributes, &stored_size);
  bool differs = !stored || stored_size != Size || (Size && CompareMemory(stored, Data, Size) != 0);
  FreePoolBuffer(stored);
  if (Attributes) *Attributes = attributes;
  if (differs) SignalProtocolGuid(&BOOT_ORDER_CHANGED_SIGNAL_GUID);
}

// --- Priorities --------------------------------------------------------------------------

VOID ResetPriorities(const BBS_VIEW *Bbs) {
  for (UINTN i = 0; i < Bbs->Count; i++) {
    UINT16 p = Bbs->Table[i].BootPriority;
    if (p != BBS_DO_NOT_BOOT_FROM && p != BBS_LOWEST_PRIORITY && p != BBS_IGNORE_ENTRY)
      Bbs->Table[i].BootPriority = BBS_UNPRIORITIZED_ENTRY;
  }
}

// Devices of the option that its stored group no longer holds are not booted from.
VOID ExcludeMissingDevices(const BBS_VIEW *Bbs, const BOOT_OPTION *Option, const UINT8 *Order,
                           const GROUP *Group) {
  for (UINTN r = 0; r < RecordCount(Option); r++) {
    UINT16 index = Records(Option)[r].BbsIndex;
    BBS_TABLE *entry = BbsEntry(Bbs, index);
    if (entry && !GroupHolds(Order, Group, index)) entry->BootPriority = BBS_DO_NOT_BOOT_FROM;
  }
}

VOID AssignGroup(const BBS_VIEW *Bbs, BOOT_OPTION *Option, const UINT8 *Order, UINTN OrderSize,
                 UINT16 *Counter) {
  GROUP g;
  if (!GroupAt(Order, OrderSize, Option->LegacyGroupOffset, &g)) return;
  ExcludeMissingDevices(Bbs, Option, Order, &g);
  for (UINTN k = 0; k < g.Entries; k++) {
    UINT16 v = GroupEntry(Order, &g, k);
    BBS_TABLE *entry = v < 256 ? BbsEntry(Bbs, v) : nullptr;
    if (entry && entry->BootPriority != 0 && entry->BootPriority != BBS_DO_NOT_BOOT_FROM)
      entry->BootPriority = (*Counter)++;
  }
}

UINT8 *ReadStoredOrder(UINTN *Size) {
  return (UINT8 *)ReadVariableAlloc(u"LegacyDevOrder", &gLegacyDevOrderVariableGuid, nullptr, Size);
}

// --- The current group's slots ---------------------------------------------------------------

const VALUE_BUFFER *CachedLegacyOrder() {
  if (!gVariableCache || GetVariableCount() <= VARIABLE_INDEX_LEGACY_ORDER) return nullptr;
  const VALUE_BUFFER *entry = &gVariableCache[VARIABLE_INDEX_LEGACY_ORDER];
  return entry->Buffer && entry->Size ? entry : nullptr;
}

// The current group in the cached value and the slot a question offset addresses.
bool CurrentGroupSlot(const VALUE_BUFFER *Cached, UINT64 Offset, GROUP *Group, UINTN *Slot) {
  if (!Cached || !CurrentLegacyGroup) return false;
  if (!GroupAt(Cached->Buffer, (UINTN)Cached->Size, CurrentLegacyGroup->LegacyGroupOffset, Group))
    return false;
  UINT64 first = Group->Offset + GROUP_HEADER_SIZE;
  if (Offset < first || ((Offset - first) & 1)) return false;
  UINT64 slot = (Offset - first) / 2;
  if (slot >= Group->Entries) return false;
  *Slot = (UINTN)slot;
  return true;
}

}  // namespace

EFI_STATUS LocateLegacyBios(VOID) {
  if (gLegacyBios) return EFI_SUCCESS;
  if (!gBS) return EFI_NOT_READY;
  EFI_LEGACY_BIOS_PROTOCOL *bios = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gEfiLegacyBiosProtocolGuid, nullptr, (VOID **)&bios);
  if (EFI_ERROR(status)) return status;
  if (!bios) return EFI_NOT_FOUND;
  gLegacyBios = bios;
  return EFI_SUCCESS;
}

BOOLEAN IsLegacyDeviceInDisabledList(const BBS_TABLE *Entry) {
  if (!Entry || !HandlePath(BbsHandle(Entry))) return TRUE;
  UINTN size = 0;
  UINT8 *list = nullptr;
  EFI_STATUS status = ReadVariableChecked(u"DisabledDevs", &gDisabledDevsVariableGuid, nullptr,
                                          (VOID **)&list, &size);
  if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return TRUE;  // unknown: stays disabled
  bool held = InDisabledList(Entry, list, size);
  FreePoolBuffer(list);
  return held;
}

BOOLEAN IsLegacyGroupOfOption(const BOOT_OPTION *Option, UINT32 GroupType, EFI_HANDLE Handle) {
  const EFI_DEVICE_PATH_PROTOCOL *device = HandlePath(Handle);
  if (!Option || !device) return TRUE;
  UINTN list = (UINTN)Option->FilePathListLength;
  UINTN first = DevicePathSizeWithin(Option->DevicePath, list);
  if (first == 0 || first >= list) return TRUE;
  const UINT8 *second = (const UINT8 *)Option->DevicePath + first;
  UINTN second_size = DevicePathSizeWithin((const EFI_DEVICE_PATH_PROTOCOL *)second, list - first);
  if (second_size == 0) return TRUE;
  UINTN device_size = DevicePathSize(device);
  if (device_size == second_size && CompareMemory(device, second, second_size) == 0) return TRUE;
  UINT8 node_type = device->Type;
  return node_type == GroupType || node_type == LegacyOptionDeviceType(Option);
}

BOOLEAN GetLegacyDevicePathName(EFI_HANDLE Handle, UINT16 BbsIndex, const HDD_INFO *HddInfo,
                                UINT16 HddCount, CHAR16 *Name, UINTN NameChars) {
  if (!Name || NameChars == 0) return FALSE;
  Name[0] = 0;
  const EFI_DEVICE_PATH_PROTOCOL *path = HandlePath(Handle);
  if (!path) return FALSE;
  // The last messaging node of a kind that names a device decides.
  CHAR16 named[NAME_BUFFER_CHARS], probe[NAME_BUFFER_CHARS];
  bool found = false;
  UINTN size = DevicePathSize(path);
  for (UINTN offset = 0; offset + END_DEVICE_PATH_LENGTH <= size;) {
    const EFI_DEVICE_PATH_PROTOCOL *node =
        (const EFI_DEVICE_PATH_PROTOCOL *)((const UINT8 *)path + offset);
    if (IsDevicePathEnd(node)) break;
    if (node->Type == MESSAGING_DEVICE_PATH &&
        NameFromNode(node, BbsIndex, HddInfo, HddCount, probe, NAME_BUFFER_CHARS)) {
      memcpy(named, probe, sizeof(named));
      found = true;
    }
    offset += DevicePathNodeLength(node);
  }
  if (!found) return FALSE;
  CopyWideStringN(Name, NameChars, named);
  return TRUE;
}

VOID UpdateLegacyDeviceOrder(VOID) {
  BBS_VIEW bbs;
  if (EFI_ERROR(GetBbs(&bbs))) return;
  UINT32 attributes =
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  UINTN old_size = 0, boot_size = 0;
  UINT8 *old = nullptr, *boot = nullptr;
  EFI_STATUS old_status = ReadVariableChecked(u"LegacyDevOrder", &gLegacyDevOrderVariableGuid,
                                              &attributes, (VOID **)&old, &old_size);
  EFI_STATUS boot_status = ReadVariableChecked(u"BootOrder", &gEfiGlobalVariableGuid, nullptr,
                                               (VOID **)&boot, &boot_size);
  UINT16 groups = 0;
  bool rebuilt;
  if ((EFI_ERROR(old_status) && old_status != EFI_NOT_FOUND) ||
      (EFI_ERROR(boot_status) && boot_status != EFI_NOT_FOUND))
    rebuilt = false;  // not read for want of memory: nothing is written
  else
    rebuilt =
        !old || !boot || RebuildGroups(&bbs, old, old_size, attributes, boot, boot_size, &groups);
  FreePoolBuffer(old);
  FreePoolBuffer(boot);
  if (!rebuilt) return;
  WriteLegacyWord(u"LegacyDev", groups);
  WriteLegacyWord(u"LegacyGroup", 0);
}

// BootOrder as stored, or null when it is absent or holds no option number.
static UINT8 *ReadBootOrderBytes(UINTN *Size) {
  UINT8 *boot = (UINT8 *)ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, Size);
  if (boot && *Size >= 2) return boot;
  FreePoolBuffer(boot);
  return nullptr;
}

VOID ApplyLegacyDeviceOrderDefaults(VALUE_BUFFER *Live, const VALUE_BUFFER *Default) {
  if (!Live || !Default || !Default->Buffer || Default->Size == 0) return;
  BBS_VIEW bbs;
  if (EFI_ERROR(GetBbs(&bbs))) return;
  UINTN boot_size = 0;
  UINT8 *boot = ReadBootOrderBytes(&boot_size);
  if (!boot) return;
  UINTN size = (UINTN)Default->Size;
  UINT8 *data = (UINT8 *)AllocateZeroedPoolBuffer(size);
  bool damaged = !data;
  UINTN used = 0;
  for (UINTN i = 0; !damaged && i + 2 <= boot_size; i += 2) {
    UINT16 number;
    memcpy(&number, boot + i, 2);
    BOOT_OPTION *option = FindBootOption(number);
    if (!option) break;
    if (!IsLegacyBootOption(option) || RecordCount(option) == 0) continue;
    UINT32 type = LegacyOptionDeviceType(option);
    UINT16 first_device = Records(option)[0].BbsIndex;
    UINTN offset = 0;
    GROUP g;
    GROUP_STEP step;
    while ((step = NextGroup(Default->Buffer, size, &offset, &g)) == GROUP_FOUND) {
      if (g.Entries == 0 || g.Type != type || !GroupHolds(Default->Buffer, &g, first_device))
        continue;
      UINTN group_size = 4 + (UINTN)g.Length;
      if (group_size <= size - used) {
        memcpy(data + used, Default->Buffer + g.Offset, group_size);
        option->LegacyGroupOffset = used;
        used += group_size;
      }
      break;
    }
    damaged = step == GROUP_DAMAGED;
  }
  FreePoolBuffer(boot);
  if (damaged) {
    FreePoolBuffer(data);
    return;
  }
  FreePoolBuffer(Live->Buffer);
  Live->Buffer = data;
  Live->Size = size;
  SignalWhenOrderChanged(data, size, nullptr);
}

VOID CommitLegacyDeviceOrder(VALUE_BUFFER *Live) {
  if (!Live || !Live->Buffer || Live->Size == 0) return;
  BBS_VIEW bbs;
  if (EFI_ERROR(GetBbs(&bbs))) return;
  UINTN boot_size = 0;
  UINT8 *boot = ReadBootOrderBytes(&boot_size);
  if (!boot) return;
  UINTN size = (UINTN)Live->Size;
  UINT8 *written = (UINT8 *)AllocateZeroedPoolBuffer(size);
  UINT8 *kept = (UINT8 *)AllocateZeroedPoolBuffer(size);
  if (!written || !kept) {
    FreePoolBuffer(written);
    FreePoolBuffer(kept);
    FreePoolBuffer(boot);
    return;
  }
  UINT8 *disabled = nullptr;
  UINTN disabled_size = 0;
  UINTN used = 0;
  for (UINTN i = 0; i + 2 <= boot_size; i += 2) {
    UINT16 number;
    memcpy(&number, boot + i, 2);
    BOOT_OPTION *option = FindBootOption(number);
    if (!option) break;
    if (!IsLegacyBootOption(option)) continue;
    GROUP g;
    if (!GroupAt(Live->Buffer, size, option->LegacyGroupOffset, &g)) break;
    // The group is copied as its own length says, so the data stays a walkable sequence.
    UINTN group_size = 4 + (UINTN)g.Length;
    if (group_size > size - used) break;
    memcpy(written + used, Live->Buffer + g.Offset, group_size);
    memcpy(kept + used, Live->Buffer + g.Offset, group_size);
    option->LegacyGroupOffset = used;
    GROUP out = MovedGroup(&g, used);
    // Devices setup took out of the order are written back as disabled entries in the
    // marker slots, and remembered by device path.
    for (UINTN r = 0; r < RecordCount(option); r++) {
      UINT16 index = Records(option)[r].BbsIndex;
      if (GroupHolds(written, &out, index)) continue;
      UINTN k = 0;
      while (k < out.Entries && GroupEntry(written, &out, k) != NextFreeBootOptionNumber) k++;
      if (k == out.Entries) continue;
      SetGroupEntry(written, &out, k, (UINT16)(index | 0xFF00));
      const EFI_DEVICE_PATH_PROTOCOL *path = HandlePath(BbsHandle(BbsEntry(&bbs, index)));
      UINTN path_size = DevicePathSize(path);
      if (path_size == 0) continue;
      UINT8 *grown = (UINT8 *)ReallocBuffer(disabled, disabled_size, disabled_size + path_size);
      if (!grown) continue;
      memcpy(grown + disabled_size, path, path_size);
      disabled = grown;
      disabled_size += path_size;
    }
    used += group_size;
  }
  FreePoolBuffer(boot);
  FreePoolBuffer(Live->Buffer);
  Live->Buffer = kept;
  Live->Size = used;
  UINT32 attributes;
  SignalWhenOrderChanged(written, used, &attributes);
  gRT->SetVariable((CHAR16 *)u"LegacyDevOrder", &gLegacyDevOrderVariableGuid, attributes, used,
                   written);
  gRT->SetVariable((CHAR16 *)u"DisabledDevs", &gDisabledDevsVariableGuid,
                   EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, disabled_size,
                   disabled);
  FreePoolBuffer(written);
  FreePoolBuffer(disabled);
}

VOID ApplyBbsPriorityChange(UINT16 NewValue, UINT64 *Offset, VOID **NewData, UINT64 *NewSize) {
  if (NewData) *NewData = nullptr;
  if (!Offset || !NewData || !NewSize) return;
  const VALUE_BUFFER *cached = CachedLegacyOrder();
  GROUP g;
  UINTN slot;
  if (!CurrentGroupSlot(cached, *Offset, &g, &slot)) return;
  UINT8 *copy = (UINT8 *)AllocateCopyPool((UINTN)cached->Size, cached->Buffer);
  UINT16 *slots = (UINT16 *)AllocateZeroedPoolBuffer(g.Entries * sizeof(UINT16));
  if (!copy || !slots) {
    FreePoolBuffer(copy);
    FreePoolBuffer(slots);
    return;
  }
  for (UINTN k = 0; k < g.Entries; k++) slots[k] = GroupEntry(copy, &g, k);
  ApplyOrderEdit(slots, g.Entries, slot, NewValue, NextFreeBootOptionNumber);
  for (UINTN k = 0; k < g.Entries; k++) SetGroupEntry(copy, &g, k, slots[k]);
  FreePoolBuffer(slots);
  *NewData = copy;
  *NewSize = cached->Size;
  *Offset = 0;
}

EFI_STATUS GetNeighbourBbsPriorityEntry(UINT64 Offset, BOOLEAN Earlier, UINT16 *Value) {
  if (!Value) return EFI_INVALID_PARAMETER;
  const VALUE_BUFFER *cached = CachedLegacyOrder();
  if (!cached || !CurrentLegacyGroup) return EFI_NOT_FOUND;
  GROUP g;
  UINTN slot;
  if (!CurrentGroupSlot(cached, Offset, &g, &slot)) return EFI_INVALID_PARAMETER;
  UINT16 current = GroupEntry(cached->Buffer, &g, slot);
  *Value = current;
  if (current == NextFreeBootOptionNumber) return EFI_SUCCESS;
  if (Earlier) {
    *Value = GroupEntry(cached->Buffer, &g, slot ? slot - 1 : 0);
  } else if (slot + 1 < g.Entries) {
    UINT16 later = GroupEntry(cached->Buffer, &g, slot + 1);
    if (later != NextFreeBootOptionNumber) *Value = later;
  }
  return EFI_SUCCESS;
}

const CHAR16 *GetLegacyDeviceOrderText(const BOOT_OPTION *Option) {
  if (!IsLegacyBootOption(Option)) return nullptr;
  const VALUE_BUFFER *cached = CachedLegacyOrder();
  GROUP g;
  if (!cached || !GroupAt(cached->Buffer, (UINTN)cached->Size, Option->LegacyGroupOffset, &g) ||
      g.Entries == 0)
    return nullptr;
  UINT16 first = GroupEntry(cached->Buffer, &g, 0);
  if (first == NextFreeBootOptionNumber) return kDisabledInBbsOrder;
  for (UINTN r = 0; r < RecordCount(Option); r++) {
    if (Records(Option)[r].BbsIndex == first) return Records(Option)[r].Name;
  }
  return Option->Name;
}

VOID SetBbsPrioritiesForBoot(BOOT_OPTION *Option, const UINT16 *OrderList, UINTN Count) {
  BBS_VIEW bbs;
  if (EFI_ERROR(GetBbs(&bbs))) return;
  ResetPriorities(&bbs);
  UINTN size = 0;
  UINT8 *order = ReadStoredOrder(&size);
  if (!order) return;
  UINT16 counter = 0;
  if (!OrderList) {
    if (IsLegacyBootOption(Option)) AssignGroup(&bbs, Option, order, size, &counter);
  } else {
    for (UINTN i = 0; i < Count; i++) {
      BOOT_OPTION *listed = FindBootOption(OrderList[i]);
      if (IsLegacyBootOption(listed)) AssignGroup(&bbs, listed, order, size, &counter);
    }
  }
  FreePoolBuffer(order);
}

VOID AssignGroupBbsPriorities(BOOT_OPTION *Option, UINT16 *Counter) {
  if (!IsLegacyBootOption(Option) || !Counter) return;
  BBS_VIEW bbs;
  if (EFI_ERROR(GetBbs(&bbs))) return;
  UINTN size = 0;
  UINT8 *order = ReadStoredOrder(&size);
  if (order) AssignGroup(&bbs, Option, order, size, Counter);
  FreePoolBuffer(order);
}

EFI_STATUS PrioritizeSingleBbsEntry(BOOT_OPTION *Option, UINTN Position) {
  BBS_VIEW bbs;
  EFI_STATUS status = GetBbs(&bbs);
  if (EFI_ERROR(status)) return status;
  if (Position >= RecordCount(Option)) return EFI_INVALID_PARAMETER;
  BBS_TABLE *entry = BbsEntry(&bbs, Records(Option)[Position].BbsIndex);
  if (!entry) return EFI_INVALID_PARAMETER;
  ResetPriorities(&bbs);
  entry->BootPriority = 0;
  SetBbsPriorities(1);
  return EFI_SUCCESS;
}

VOID SetBbsPriorities(UINT16 First) {
  BBS_VIEW bbs;
  if (EFI_ERROR(GetBbs(&bbs))) return;
  UINTN boot_size = 0, size = 0;
  UINT8 *boot =
      (UINT8 *)ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, &boot_size);
  UINT8 *order = ReadStoredOrder(&size);
  UINT16 next = First;
  for (UINTN i = 0; boot && order && i + 2 <= boot_size; i += 2) {
    UINT16 number;
    memcpy(&number, boot + i, 2);
    BOOT_OPTION *option = FindBootOption(number);
    if (!IsLegacyBootOption(option)) continue;
    GROUP g;
    if (!GroupAt(order, size, option->LegacyGroupOffset, &g)) break;
    ExcludeMissingDevices(&bbs, option, order, &g);
    for (UINTN k = 0; k < g.Entries; k++) {
      UINT16 v = GroupEntry(order, &g, k);
      BBS_TABLE *entry = v < 256 ? BbsEntry(&bbs, v) : nullptr;
      if (entry && entry->BootPriority == BBS_UNPRIORITIZED_ENTRY) entry->BootPriority = next++;
    }
  }
  FreePoolBuffer(boot);
  FreePoolBuffer(order);
}
