// Engine utilities.
#include "engine/utilities.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/engine_globals.h"
#include "uefi/pi/hob.h"
#include "uefi/protocol/firmware_volume2.h"

// --- Device paths --------------------------------------------------------------------------

UINTN DevicePathSizeWithin(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN MaxSize) {
  if (!Path) return 0;
  const UINT8 *p = (const UINT8 *)Path;
  UINTN offset = 0;
  for (;;) {
    // Subtracting from MaxSize keeps the test free of overflow; with MaxSize 20, a node may start
    // at offset 16 at the latest, since its 4-byte header must lie within the limit before the
    // length is read.
    if (MaxSize < 4 || offset > MaxSize - 4) return 0;
    const EFI_DEVICE_PATH_PROTOCOL *node = (const EFI_DEVICE_PATH_PROTOCOL *)(p + offset);
    UINTN length = DevicePathNodeLength(node);
    // A length of 0 would keep the walk on the same spot forever, and one beyond the remaining
    // bytes would carry offset past MaxSize.
    if (length < 4 || length > MaxSize - offset) return 0;
    offset += length;
    if (IsDevicePathEnd(node)) return offset;
  }
}

EFI_DEVICE_PATH_PROTOCOL *DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN size = DevicePathSize(Path);
  if (size == 0) return nullptr;
  return (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(size, Path);
}

EFI_DEVICE_PATH_PROTOCOL *ConcatDevicePaths(const EFI_DEVICE_PATH_PROTOCOL *First,
                                            const EFI_DEVICE_PATH_PROTOCOL *Second) {
  if (!First && !Second) {
    EFI_DEVICE_PATH_PROTOCOL *end = (EFI_DEVICE_PATH_PROTOCOL *)AllocateZeroedPoolBuffer(END_DEVICE_PATH_LENGTH);
    if (end) SetDevicePathEndNode(end);
    return end;
  }
  if (!First) return DuplicateDevicePath(Second);
  if (!Second) return DuplicateDevicePath(First);
  UINTN size1 = DevicePathSize(First);
  UINTN size2 = DevicePathSize(Second);
  // A size of 0 would make the subtraction below wrap around; each valid size includes an end
  // node, so it is at least 4.
  if (size1 == 0 || size2 == 0) return nullptr;
  // Only one end node survives: paths of 20 and 30 bytes join into 46, with First giving 16 bytes
  // and Second all 30, its end node included.
  UINT8 *out = (UINT8 *)AllocateZeroedPoolBuffer(size1 + size2 - END_DEVICE_PATH_LENGTH);
  if (!out) return nullptr;
  memcpy(out, First, size1 - END_DEVICE_PATH_LENGTH);
  memcpy(out + size1 - END_DEVICE_PATH_LENGTH, Second, size2);
  return (EFI_DEVICE_PATH_PROTOCOL *)out;
}

EFI_DEVICE_PATH_PROTOCOL *BuildFilePathDevicePath(EFI_HANDLE Device, const CHAR16 *FileName) {
  UINTN name_size = WideStringSize(FileName);
  UINTN node_size = 4 + name_size;
  if (node_size > 0xFFFF) return nullptr;
  UINT8 *path = (UINT8 *)AllocateZeroedPoolBuffer(node_size + END_DEVICE_PATH_LENGTH);
  if (!path) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *node = (EFI_DEVICE_PATH_PROTOCOL *)path;
  node->Type = MEDIA_DEVICE_PATH;
  node->SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(node, node_size);
  if (FileName) memcpy(path + 4, FileName, name_size);
  else memset(path + 4, 0, name_size);
  SetDevicePathEndNode((EFI_DEVICE_PATH_PROTOCOL *)(path + node_size));
  // Without a handle the local path is itself the result; otherwise ConcatDevicePaths makes a new
  // buffer and the local one is freed at the end, even if the join failed.
  if (!Device) return node;
  EFI_DEVICE_PATH_PROTOCOL *device_path = nullptr;
  // A handle without a device path is no error: the null pointer makes the join return a copy of
  // the file node and its end node.
  if (EFI_ERROR(gBS->HandleProtocol(Device, &gEfiDevicePathProtocolGuid, (VOID **)&device_path)))
    device_path = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *full = ConcatDevicePaths(device_path, node);
  FreePoolBuffer(node);
  return full;
}

// --- UCS-2 strings -------------------------------------------------------------------------

EFI_STATUS ConcatWideString(CHAR16 *Destination, UINTN DestinationSize, const CHAR16 *Source) {
  if (!Destination || !Source) return EFI_INVALID_PARAMETER;
  UINTN Room = DestinationSize / sizeof(CHAR16);
  UINTN Used = 0;
  while (Used < Room && Destination[Used] != 0) Used++;
  if (Used == Room) return EFI_INVALID_PARAMETER;
  UINTN Added = WideStringLength(Source);
  // Equality is refused too, as the terminator needs a place: 12 bytes give Room 6, and with "abc"
  // present (Used 3) two more characters fit but three do not.
  if (Added >= Room - Used) return EFI_BUFFER_TOO_SMALL;
  memcpy(Destination + Used, Source, (Added + 1) * sizeof(CHAR16));
  return EFI_SUCCESS;
}

INTN CompareWideStringN(const CHAR16 *A, const CHAR16 *B, UINTN Length) {
  for (UINTN i = 0; i < Length; i++) {
    if (A[i] != B[i]) return (INTN)A[i] - (INTN)B[i];
    // Both characters are equal here, so a terminator ends both strings, and nothing after it is
    // read even when Length is larger.
    if (A[i] == 0) return 0;
  }
  return 0;
}

CHAR16 *FindWideSubstring(const CHAR16 *Text, const CHAR16 *Pattern) {
  if (!Text || !Pattern) return nullptr;
  if (*Pattern == 0) return (CHAR16 *)Text;
  UINTN n = WideStringLength(Pattern);
  for (const CHAR16 *p = Text; *p; p++) {
    // Near the end of Text the comparison stops at the terminator, which differs from the
    // pattern's character there, so no length check is needed.
    if (CompareWideStringN(p, Pattern, n) == 0) return (CHAR16 *)p;
  }
  return nullptr;
}

VOID WipeAndFreeString(CHAR16 **String) {
  if (!String || !*String) return;
  WipeAndFreeBuffer((VOID **)String, WideStringLength(*String) * sizeof(CHAR16));
}

VOID WipeBytes(VOID *Buffer, UINTN Size) {
  // Volatile writes must be carried out even when the memory is freed right after and never read
  // again; a plain memset could be dropped.
  volatile UINT8 *p = (volatile UINT8 *)Buffer;
  for (UINTN i = 0; p && i < Size; i++) p[i] = 0;
}

VOID WipeAndFreeBuffer(VOID **Buffer, UINTN Size) {
  if (!Buffer || !*Buffer) return;
  WipeBytes(*Buffer, Size);
  FreeAndNullPointer(Buffer);
}

// --- Configuration hex ---------------------------------------------------------------------

namespace {

int HexDigitValue(CHAR16 c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

UINTN CountHexDigits(const CHAR16 *Text) {
  UINTN d = 0;
  if (!Text) return 0;
  while (HexDigitValue(Text[d]) >= 0) d++;
  return d;
}

const CHAR16 kUpperDigits[] = u"0123456789ABCDEF";
const CHAR16 kLowerDigits[] = u"0123456789abcdef";

// Shared size rule of the two decoders.
EFI_STATUS CheckHexSize(UINTN *BufferSize, const CHAR16 *Text, UINTN *DigitCount, UINTN *Digits) {
  if (!BufferSize) return EFI_INVALID_PARAMETER;
  *Digits = CountHexDigits(Text);
  if (DigitCount) *DigitCount = *Digits;
  if (*Digits == 0) {
    *BufferSize = 0;
    return EFI_SUCCESS;
  }
  // Rounds up so that an odd digit still gets a byte: 5 digits need 3 bytes.
  UINTN needed = (*Digits + 1) / 2;
  if (*BufferSize < needed) {
    *BufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  *BufferSize = needed;
  return EFI_SUCCESS;
}

}  // namespace

// Decodes the text as one number, stored little-endian: "1A2B3" becomes B3 A2 01, the unpaired
// leading digit filling only a low nibble.
EFI_STATUS ConfigHexToValue(UINT8 *Buffer, UINTN *BufferSize, const CHAR16 *Text, UINTN *DigitCount) {
  UINTN digits;
  EFI_STATUS status = CheckHexSize(BufferSize, Text, DigitCount, &digits);
  if (EFI_ERROR(status) || digits == 0) return status;
  // Checked only after the size, so a null Buffer with *BufferSize 0 works as a size query.
  if (!Buffer) return EFI_INVALID_PARAMETER;
  memset(Buffer, 0, *BufferSize);
  // The last digit is the low nibble of byte 0: the text is the value, most significant first.
  for (UINTN i = 0; i < digits; i++) {
    UINT8 v = (UINT8)HexDigitValue(Text[digits - 1 - i]);
    Buffer[i / 2] |= (i & 1) ? (UINT8)(v << 4) : v;
  }
  return EFI_SUCCESS;
}

// Decodes the text as characters rather than as one number: "00410042" becomes 41 00 42 00,
// keeping the order of the characters.
EFI_STATUS ConfigHexToBytes(UINT8 *Buffer, UINTN *BufferSize, const CHAR16 *Text, UINTN *DigitCount) {
  UINTN digits;
  EFI_STATUS status = CheckHexSize(BufferSize, Text, DigitCount, &digits);
  if (EFI_ERROR(status) || digits == 0) return status;
  if (!Buffer) return EFI_INVALID_PARAMETER;
  memset(Buffer, 0, *BufferSize);
  // Four digits make one UCS-2 character, stored little-endian.
  UINTN out = 0;
  for (UINTN i = 0; i < digits; i += 4) {
    UINT16 ch = 0;
    // The last group may be short: "41" alone forms 0x0041 but needs one byte only, so the bounds
    // on out drop the high byte.
    UINTN group = digits - i < 4 ? digits - i : 4;
    for (UINTN k = 0; k < group; k++) ch = (UINT16)((ch << 4) | HexDigitValue(Text[i + k]));
    if (out < *BufferSize) Buffer[out] = (UINT8)(ch & 0xFF);
    if (out + 1 < *BufferSize) Buffer[out + 1] = (UINT8)(ch >> 8);
    out += 2;
  }
  return EFI_SUCCESS;
}

// Fills backwards from EndIndex, so 34 12 with EndIndex 4 reads "1234". String must hold EndIndex
// + 1 characters; if EndIndex is more than twice Count, the characters in front stay as they were.
VOID BytesToConfigHex(CHAR16 *String, UINTN *Length, const UINT8 *Bytes, UINTN Count, UINTN EndIndex) {
  if (!String) return;
  String[EndIndex] = 0;
  // Byte 0 is written last in the text, just before the terminator.
  UINTN pos = EndIndex;
  for (UINTN i = 0; i < Count && pos >= 2; i++) {
    String[--pos] = kUpperDigits[Bytes[i] & 0xF];
    String[--pos] = kUpperDigits[Bytes[i] >> 4];
  }
  if (Length) *Length = EndIndex + 1;
}

// Length alone decides how Data is read: above 8 bytes as text, otherwise as a number. *Size is in
// bytes with the terminator, and the caller owns *String.
EFI_STATUS StringToConfigHexAlloc(CHAR16 **String, UINTN *Size, const VOID *Data, UINTN Length) {
  if (!String || !Size || (!Data && Length)) return EFI_INVALID_PARAMETER;
  *String = nullptr;
  if (Length > 8) {
    // A UCS-2 string: four digits per character.
    const CHAR16 *text = (const CHAR16 *)Data;
    UINTN chars = WideStringLengthBounded(text, Length / sizeof(CHAR16));
    UINTN size = chars * 8 + 2;
    CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer(size);
    if (!out) return EFI_OUT_OF_RESOURCES;
    for (UINTN i = 0; i < chars; i++) {
      CHAR16 ch = text[i];
      for (int k = 0; k < 4; k++) out[i * 4 + k] = kUpperDigits[(ch >> (12 - 4 * k)) & 0xF];
    }
    *String = out;
    *Size = size;
    return EFI_SUCCESS;
  }
  // A little-endian number: two digits per byte, most significant first.
  UINTN size = (Length * 2 + 1) * sizeof(CHAR16);
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer(size);
  if (!out) return EFI_OUT_OF_RESOURCES;
  BytesToConfigHex(out, nullptr, (const UINT8 *)Data, Length, Length * 2);
  *String = out;
  *Size = size;
  return EFI_SUCCESS;
}

// Same four-digit form as the text branch of StringToConfigHexAlloc, but in lower case and into
// the caller's buffer. ConfigHexToBytes turns it back into the characters.
EFI_STATUS StringToConfigHex(CHAR16 *Buffer, UINTN *BufferSize, const CHAR16 *String) {
  if (!BufferSize || !String) return EFI_INVALID_PARAMETER;
  UINTN chars = WideStringLength(String);
  UINTN needed = chars * 8 + 2;
  // A null Buffer asks for the size: "Ab" needs 2 * 8 + 2 = 18 bytes. On success *BufferSize is
  // not touched.
  if (*BufferSize < needed || !Buffer) {
    *BufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  for (UINTN i = 0; i < chars; i++) {
    for (int k = 0; k < 4; k++) Buffer[i * 4 + k] = kLowerDigits[(String[i] >> (12 - 4 * k)) & 0xF];
  }
  Buffer[chars * 4] = 0;
  return EFI_SUCCESS;
}

// Writes the bytes in memory order, so 12 34 gives "1234", where BytesToConfigHex would give
// "3412". String must hold Count * 2 + 1 characters.
EFI_STATUS BufferToConfigHex(CHAR16 *String, const UINT8 *Bytes, UINTN Count) {
  if (!String || (!Bytes && Count)) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < Count; i++) {
    String[i * 2] = kLowerDigits[Bytes[i] >> 4];
    String[i * 2 + 1] = kLowerDigits[Bytes[i] & 0xF];
  }
  String[Count * 2] = 0;
  return EFI_SUCCESS;
}

// --- Variables and buffers -----------------------------------------------------------------

VOID *ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size) {
  if (Size) *Size = 0;
  if (!Name || !Guid || !gRT) return nullptr;
  UINTN size = 0;
  UINT32 attributes = 0;
  // A zero-size read serves as a probe: only EFI_BUFFER_TOO_SMALL shows that there is a value to
  // fetch and sets size; any other status gives null.
  EFI_STATUS status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, &attributes, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  // One byte more than the data, so a text value always ends in a terminator.
  VOID *buffer = AllocateZeroedPoolBuffer(size + 1);
  if (!buffer) return nullptr;
  status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, &attributes, &size, buffer);
  // The value may change between the two calls; a failed second read gives null, and *Size still
  // says 0.
  if (EFI_ERROR(status)) {
    FreePoolBuffer(buffer);
    return nullptr;
  }
  if (Attributes) *Attributes = attributes;
  if (Size) *Size = size;
  return buffer;
}

// On failure OldBuffer stays allocated and remains the caller's; on success it is gone and only
// the returned pointer counts. Growing from 10 to 16 bytes leaves six zero bytes at the end.
VOID *ReallocBuffer(VOID *OldBuffer, UINTN OldSize, UINTN NewSize) {
  VOID *buffer = AllocateZeroedPoolBuffer(NewSize);
  if (!buffer) return nullptr;
  if (OldBuffer) {
    memcpy(buffer, OldBuffer, OldSize < NewSize ? OldSize : NewSize);
    FreePoolBuffer(OldBuffer);
  }
  return buffer;
}

// --- Events and protocols ------------------------------------------------------------------

VOID EFIAPI SetFlagCallback(EFI_EVENT Event, VOID *Context) {
  if (Context) *(UINT8 *)Context = 1;
}

namespace {
// Signals a GUID to listening drivers: a null interface is installed on a fresh handle
// and removed at once, which fires every protocol notification registered for it.
EFI_STATUS SignalThrough(EFI_BOOT_SERVICES *bs, const EFI_GUID *Guid) {
  if (!bs || !Guid) return EFI_SUCCESS;
  EFI_HANDLE handle = nullptr;
  // The handle is valid only after a successful install, and removing its sole interface also gets
  // rid of the handle itself.
  if (!EFI_ERROR(bs->InstallProtocolInterface(&handle, (EFI_GUID *)Guid, EFI_NATIVE_INTERFACE, nullptr)))
    bs->UninstallProtocolInterface(handle, (EFI_GUID *)Guid, nullptr);
  return EFI_SUCCESS;
}
}  // namespace

EFI_STATUS SignalProtocolGuid(const EFI_GUID *Guid) { return SignalThrough(gBS, Guid); }

EFI_STATUS NotifyProtocolListeners(const EFI_GUID *Guid) {
  return SignalThrough(gEngineBootServices ? gEngineBootServices : gBS, Guid);
}

// Takes over Handles: the list is freed on every path, so the caller must not use it again.
EFI_STATUS FindFileInFirmwareVolumes(const EFI_GUID *FileGuid, VOID **Buffer, UINTN *Size,
                                     UINTN HandleCount, EFI_HANDLE *Handles) {
  EFI_STATUS result = EFI_NOT_FOUND;
  // The argument checks sit in the loop condition, so bad arguments skip the search but still
  // reach the free below.
  for (UINTN i = 0; Handles && Buffer && Size && i < HandleCount; i++) {
    EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[i], &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&fv)) || !fv)
      continue;
    UINT32 authentication = 0;
    *Buffer = nullptr;
    *Size = 0;
    // With *Buffer null the firmware allocates the section data itself; both outputs are cleared
    // for each volume, so nothing from a failed attempt carries over.
    EFI_STATUS status = fv->ReadSection(fv, FileGuid, EFI_SECTION_RAW, 0, Buffer, Size, &authentication);
    if (!EFI_ERROR(status)) {
      result = EFI_SUCCESS;
      break;
    }
    if (status == EFI_BUFFER_TOO_SMALL) {
      result = status;
      break;
    }
  }
  if (Handles) FreePoolBuffer(Handles);
  return result;
}

VOID *ReadFirmwareVolumeFile(const EFI_GUID *FileGuid, UINTN *Size) {
  *Size = 0;
  if (gBS == nullptr || FileGuid == nullptr) return nullptr;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &count, &handles)))
    return nullptr;
  VOID *data = nullptr;
  // The search frees the handle list.
  if (EFI_ERROR(FindFileInFirmwareVolumes(FileGuid, &data, Size, count, handles)) || data == nullptr || *Size == 0) {
    if (data != nullptr) FreePoolBuffer(data);
    *Size = 0;
    return nullptr;
  }
  return data;
}

// --- Configuration tables and hand-off blocks ----------------------------------------------

namespace {

VOID *gHobList = nullptr;

// Block headers are read by copy: a bad length earlier in the list may leave a block at an
// address of any alignment.
EFI_HOB_GENERIC_HEADER ReadHobHeader(UINTN Address) {
  EFI_HOB_GENERIC_HEADER header;
  memcpy(&header, (const VOID *)Address, sizeof(header));
  return header;
}

// The address of the list's end block, as the hand-off information gives it.
UINTN HobListEnd(const VOID *List) {
  UINT64 end;
  memcpy(&end, (const UINT8 *)List + offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), sizeof(end));
  return (UINTN)end;
}

}  // namespace

VOID *FindConfigurationTable(const EFI_GUID *Guid) {
  if (!Guid || !gST || !gST->ConfigurationTable) return nullptr;
  for (UINTN i = 0; i < gST->NumberOfTableEntries; i++) {
    const EFI_CONFIGURATION_TABLE *entry = &gST->ConfigurationTable[i];
    if (memcmp(&entry->VendorGuid, Guid, sizeof(EFI_GUID)) == 0) return entry->VendorTable;
  }
  return nullptr;
}

VOID *GetCachedConfigurationTable(VOID) {
  if (gHobList) return gHobList;
  // A lookup that fails is not remembered, so a later call tries again.
  VOID *list = FindConfigurationTable(&gEfiHobListGuid);
  if (!list) return nullptr;
  // The boot mode and the list's end are read from the first block: it must be whole.
  UINTN start = (UINTN)list;
  EFI_HOB_GENERIC_HEADER first = ReadHobHeader(start);
  if (first.HobType != EFI_HOB_TYPE_HANDOFF || first.HobLength < sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) return nullptr;
  UINTN end = HobListEnd(list);
  // The end must not lie before the end of the first block, and it must leave a header's length
  // below the top of the address space, so that adding a header size to it cannot wrap around.
  if (end < start + first.HobLength || end > MAX_UINTN - sizeof(EFI_HOB_GENERIC_HEADER)) return nullptr;
  gHobList = list;
  return gHobList;
}

VOID ForgetCachedConfigurationTable(VOID) { gHobList = nullptr; }

EFI_STATUS FindCapsuleHob(UINT16 Type, VOID **Cursor) {
  if (!Cursor || !*Cursor) return EFI_INVALID_PARAMETER;
  VOID *list = GetCachedConfigurationTable();
  if (!list) return EFI_NOT_FOUND;
  // Every block lies in [start, end); the end block itself sits at end.
  UINTN start = (UINTN)list;
  UINTN end = HobListEnd(list);
  UINTN at = (UINTN)*Cursor;
  if (at < start || at > end) return EFI_INVALID_PARAMETER;
  UINTN minimum = Type == EFI_HOB_TYPE_UEFI_CAPSULE ? sizeof(EFI_HOB_UEFI_CAPSULE) : sizeof(EFI_HOB_GENERIC_HEADER);
  // Each turn first steps over the block at hand and then tests the one behind it, so the cursor's
  // own block is never returned and repeated calls move on. From 0x1000 with length 56 the next
  // block is at 0x1038.
  while (at < end && end - at >= sizeof(EFI_HOB_GENERIC_HEADER)) {
    EFI_HOB_GENERIC_HEADER block = ReadHobHeader(at);
    if (block.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) break;
    // A block shorter than its header would never move the walk; one past the end is cut.
    if (block.HobLength < sizeof(EFI_HOB_GENERIC_HEADER) || block.HobLength > end - at) break;
    at += block.HobLength;
    if (at >= end || end - at < sizeof(EFI_HOB_GENERIC_HEADER)) break;
    EFI_HOB_GENERIC_HEADER next = ReadHobHeader(at);
    // A block of the right type that is too short is passed over, and the next turn checks its
    // length before stepping past it.
    if (next.HobType == Type && next.HobLength >= minimum && next.HobLength <= end - at) {
      *Cursor = (VOID *)at;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
