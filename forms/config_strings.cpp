// Configuration strings of the forms engine: headers, requests, answers.
#include "forms/config_strings.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/utilities.h"

namespace {

// Appends the ASCII text to Buffer at *Position (room was checked by the caller).
VOID PutAscii(CHAR16 *Buffer, UINTN *Position, const char *Text) {
  while (*Text) Buffer[(*Position)++] = (CHAR16)*Text++;
}

// The variable's name as a terminated string (the record holds at most 40 characters).
VOID CopyRecordName(const VARIABLE_INFO *Variable, CHAR16 *Name) {
  // The stored name may fill all VARIABLE_NAME_CHARS characters with no terminator, so the length
  // is bounded here, and Name must have room for one character more than that.
  UINTN length = WideStringLengthBounded(Variable->Name, VARIABLE_NAME_CHARS);
  memcpy(Name, Variable->Name, length * sizeof(CHAR16));
  Name[length] = 0;
}

}  // namespace

const CHAR16 *FindConfigText(const CHAR16 *Text, const CHAR16 *Pattern) {
  if (!Text || !Pattern) return nullptr;
  return FindWideSubstring(Text, Pattern);
}

// Works in two passes for callers: a null or short Buffer only yields the needed size, a large
// enough one is filled left to right with `at` counting characters, not bytes. *Size stays
// unchanged on success and when the device path lookup fails.
EFI_STATUS FormatConfigRequestHeader(CHAR16 *Buffer, UINTN *Size, const EFI_GUID *Guid, const CHAR16 *Name,
                                     EFI_HANDLE DriverHandle) {
  if (!Size || !Guid) return EFI_INVALID_PARAMETER;
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(DriverHandle, &gEfiDevicePathProtocolGuid, (VOID **)&path);
  if (EFI_ERROR(status)) return status;
  UINTN pathSize = DevicePathSize(path);
  if (pathSize == 0) return EFI_INVALID_PARAMETER;
  UINTN nameLength = Name ? WideStringLength(Name) : 0;
  // Each path byte becomes two hex digits of two bytes each, and each name character four digits.
  // A 20-byte path and a 5-character name need 4 * (20 + 10) + 100 = 220 bytes, which is exactly
  // the 110 characters written below.
  UINTN needed = 4 * (pathSize + 2 * nameLength) + CONFIG_HEADER_FIXED_BYTES;
  if (!Buffer || *Size < needed) {
    *Size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  UINTN at = 0;
  PutAscii(Buffer, &at, "GUID=");
  BufferToConfigHex(Buffer + at, (const UINT8 *)Guid, sizeof(EFI_GUID));
  at += 2 * sizeof(EFI_GUID);
  if (Name) {
    PutAscii(Buffer, &at, "&NAME=");
    // StringToConfigHex takes its room in bytes, so the characters already written are converted
    // before being subtracted.
    UINTN room = *Size - at * sizeof(CHAR16);
    status = StringToConfigHex(Buffer + at, &room, Name);
    if (EFI_ERROR(status)) return status;
    at += 4 * nameLength;
  }
  PutAscii(Buffer, &at, "&PATH=");
  BufferToConfigHex(Buffer + at, (const UINT8 *)path, pathSize);
  at += 2 * pathSize;
  Buffer[at] = 0;
  return EFI_SUCCESS;
}

EFI_STATUS BuildConfigRequestHeader(const VARIABLE_INFO *Variable, CHAR16 **Buffer, UINTN *Size) {
  if (!Variable || !Buffer || !Size) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = LocateHiiProtocols();
  // A failed lookup is tolerated as long as the database protocol is there, because nothing else
  // is needed from it here.
  if (EFI_ERROR(status) && !gHiiDatabase) return status;
  EFI_HANDLE driver = nullptr;
  status = gHiiDatabase->GetPackageListHandle(gHiiDatabase, (EFI_HII_HANDLE)(UINTN)Variable->HiiHandle, &driver);
  if (EFI_ERROR(status)) return status;
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  CopyRecordName(Variable, name);
  // The first buffer is below the fixed 100 bytes, so the first call ends in EFI_BUFFER_TOO_SMALL
  // and sets size for the second, unless the device path lookup fails.
  UINTN size = CONFIG_HEADER_FIRST_BYTES;
  CHAR16 *header = (CHAR16 *)AllocateZeroedPoolBuffer(size);
  if (!header) return EFI_OUT_OF_RESOURCES;
  status = FormatConfigRequestHeader(header, &size, &Variable->Guid, name, driver);
  if (status == EFI_BUFFER_TOO_SMALL) {
    FreePoolBuffer(header);
    header = (CHAR16 *)AllocateZeroedPoolBuffer(size);
    if (!header) return EFI_OUT_OF_RESOURCES;
    status = FormatConfigRequestHeader(header, &size, &Variable->Guid, name, driver);
  }
  if (EFI_ERROR(status)) {
    FreePoolBuffer(header);
    return status;
  }
  // The caller's old string is released only once the new header is complete, so every failure
  // above leaves *Buffer and *Size as they were. *Buffer must therefore be null or a pool string
  // on entry.
  FreePoolBuffer(*Buffer);
  *Buffer = header;
  *Size = WideStringSize(header);
  return EFI_SUCCESS;
}

EFI_STATUS AppendConfigText(CHAR16 **String, UINTN *Size, const CHAR16 *Text) {
  if (!String || !Size || !Text) return EFI_INVALID_PARAMETER;
  UINTN oldChars = *String ? WideStringLength(*String) : 0;
  UINTN addChars = WideStringLength(Text);
  // Counts both texts plus one terminator: 5 characters plus 6 give (5 + 6 + 1) * 2 = 24 bytes.
  // The zeroed allocation supplies that terminator.
  UINTN newSize = (oldChars + addChars + 1) * sizeof(CHAR16);
  CHAR16 *grown = (CHAR16 *)AllocateZeroedPoolBuffer(newSize);
  if (!grown) return EFI_OUT_OF_RESOURCES;
  if (oldChars) memcpy(grown, *String, oldChars * sizeof(CHAR16));
  memcpy(grown + oldChars, Text, addChars * sizeof(CHAR16));
  // Freed after both copies, so Text may even point into the old string. If the allocation fails,
  // the old string survives untouched.
  FreePoolBuffer(*String);
  *String = grown;
  *Size = newSize;
  return EFI_SUCCESS;
}

EFI_STATUS AppendOffsetWidthToConfig(CHAR16 **Request, UINTN *Size, UINT64 Offset, UINT64 Width) {
  // The longest element, with two 16-digit numbers, takes 8 + 16 + 7 + 16 = 47 characters and a
  // terminator, so 64 are enough.
  CHAR16 element[64];
  FormatWideStringFromAscii(element, sizeof(element), "&OFFSET=%lx&WIDTH=%lx", Offset, Width);
  return AppendConfigText(Request, Size, element);
}

EFI_STATUS CheckConfigAnswerFields(const CHAR16 *Answer, BOOLEAN NameValue) {
  static const CHAR16 *const kBufferFields[] = {u"&NAME=", u"&PATH=", u"&OFFSET=", u"&WIDTH=", u"&VALUE="};
  if (!Answer || CompareWideStringN(Answer, u"GUID=", 5) != 0) return EFI_NOT_FOUND;
  // A name/value answer is checked only for the first two table entries, so the table order
  // matters.
  UINTN count = NameValue ? 2 : ARRAY_SIZE(kBufferFields);
  const CHAR16 *at = Answer + 5;
  for (UINTN i = 0; i < count; i++) {
    const CHAR16 *found = FindConfigText(at, kBufferFields[i]);
    if (!found) return EFI_NOT_FOUND;
    // Continuing behind the field just found is what enforces the order; other text between fields
    // is accepted.
    at = found + WideStringLength(kBufferFields[i]);
  }
  return EFI_SUCCESS;
}

EFI_STATUS GetConfigValueBytes(VALUE_BUFFER *Buffer, const CHAR16 *HexText) {
  if (!Buffer || !HexText) return EFI_INVALID_PARAMETER;
  UINTN size = (UINTN)Buffer->Size;
  UINTN digits = 0;
  EFI_STATUS status = ConfigHexToValue(Buffer->Buffer, &size, HexText, &digits);
  // Buffer->Size serves as the capacity for the first attempt. The second case covers digits that
  // were decoded while there was no buffer to hold them.
  if (status == EFI_BUFFER_TOO_SMALL || (!EFI_ERROR(status) && digits && !Buffer->Buffer)) {
    UINT8 *grown = (UINT8 *)AllocateZeroedPoolBuffer(size);
    if (!grown) return EFI_OUT_OF_RESOURCES;
    FreePoolBuffer(Buffer->Buffer);
    Buffer->Buffer = grown;
    status = ConfigHexToValue(Buffer->Buffer, &size, HexText, &digits);
  }
  if (EFI_ERROR(status)) return status;
  // Without digits the entry reads as having no value, but it still owns any buffer it had.
  Buffer->Size = digits ? size : 0;
  return EFI_SUCCESS;
}

EFI_STATUS GetConfigNameValueBytes(VALUE_BUFFER *Buffer, const CHAR16 *HexText, UINTN Width) {
  if (!Buffer || !HexText) return EFI_INVALID_PARAMETER;
  if (Width <= 8) {
    GetConfigValueBytes(Buffer, HexText);
    return EFI_SUCCESS;
  }
  // A text: four digits give one UCS-2 character, as the write side encodes it.
  UINTN size = (UINTN)Buffer->Size;
  UINTN digits = 0;
  EFI_STATUS status = ConfigHexToBytes(Buffer->Buffer, &size, HexText, &digits);
  if (status == EFI_BUFFER_TOO_SMALL || (!EFI_ERROR(status) && digits && !Buffer->Buffer)) {
    // A new buffer covers at least the whole question: a 6-byte text for a 20-byte question gets
    // 20 zeroed bytes.
    UINTN room = size > Width ? size : Width;
    UINT8 *grown = (UINT8 *)AllocateZeroedPoolBuffer(room);
    if (!grown) return EFI_OUT_OF_RESOURCES;
    FreePoolBuffer(Buffer->Buffer);
    Buffer->Buffer = grown;
    size = room;
    status = ConfigHexToBytes(Buffer->Buffer, &size, HexText, &digits);
  }
  if (EFI_ERROR(status)) return status;
  Buffer->Size = digits ? size : 0;
  return EFI_SUCCESS;
}
