// Question values between the variable cache and storage: direct, routed through the
// configuration-routing protocol, or through the owning driver's configuration access.
#include "forms/varstore_access.h"

#include <string.h>

#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/utilities.h"
#include "forms/form_browser.h"
#include "uefi/protocol/hii_config_access.h"

BOOLEAN gInsideDriverCall = FALSE;

namespace {

// The one variable never written back through routing.
constexpr EFI_GUID kUndiNvDataGuid = {0xA31ABB16, 0xC627, 0x475B, {0x98, 0x8E, 0x7E, 0xE0, 0x77, 0x67, 0x40, 0xF3}};

const CHAR16 kUpper[] = u"0123456789ABCDEF";
const CHAR16 kLower[] = u"0123456789abcdef";

int HexValue(CHAR16 c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

UINTN HexDigits(const CHAR16 *Text) {
  UINTN n = 0;
  while (Text && HexValue(Text[n]) >= 0) n++;
  return n;
}

// The record's name, bounded by its 40-character field.
VOID VariableName(const VARIABLE_INFO *v, CHAR16 Name[VARIABLE_NAME_CHARS + 1]) {
  UINTN n = WideStringLengthBounded(v->Name, VARIABLE_NAME_CHARS);
  memcpy(Name, v->Name, n * 2);
  Name[n] = 0;
}

// A new string: First followed by Second.
CHAR16 *Join(const CHAR16 *First, const CHAR16 *Second) {
  UINTN a = WideStringLength(First), b = WideStringLength(Second);
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((a + b + 1) * sizeof(CHAR16));
  if (!out) return nullptr;
  if (a) memcpy(out, First, a * 2);
  if (b) memcpy(out + a, Second, b * 2);
  return out;
}

// Bytes as upper-case digit pairs, the last byte first (the value, most significant first).
VOID AppendValueDigits(CHAR16 *Out, const UINT8 *Bytes, UINTN Count) {
  for (UINTN i = 0; i < Count; i++) {
    UINT8 b = Bytes[Count - 1 - i];
    Out[i * 2] = kUpper[b >> 4];
    Out[i * 2 + 1] = kUpper[b & 0xF];
  }
  Out[Count * 2] = 0;
}

// The value text of a name/value write: up to 8 bytes as a number; wider values are a
// UCS-2 text, four digits per character.
CHAR16 *NameValueText(const UINT8 *Bytes, UINT64 Size) {
  if (Size <= 8) {
    CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((Size * 2 + 1) * sizeof(CHAR16));
    if (out) AppendValueDigits(out, Bytes, (UINTN)Size);
    return out;
  }
  UINTN chars = WideStringLengthBounded((const CHAR16 *)Bytes, (UINTN)(Size / 2));
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((chars * 4 + 1) * sizeof(CHAR16));
  if (!out) return nullptr;
  for (UINTN i = 0; i < chars; i++) {
    UINT16 c;
    memcpy(&c, Bytes + i * 2, 2);
    for (int k = 0; k < 4; k++) out[i * 4 + k] = kUpper[(c >> (12 - 4 * k)) & 0xF];
  }
  return out;
}

EFI_HANDLE DriverOfPackageList(UINT64 HiiHandle) {
  if (!gHiiDatabase) return nullptr;
  EFI_HANDLE driver = nullptr;
  if (EFI_ERROR(gHiiDatabase->GetPackageListHandle(gHiiDatabase, (EFI_HII_HANDLE)(UINTN)HiiHandle, &driver)))
    return nullptr;
  return driver;
}

// Marks a call into a driver; restores the flag as it was before.
struct DriverCall {
  BOOLEAN was;
  DriverCall() : was(gInsideDriverCall) { gInsideDriverCall = TRUE; }
  ~DriverCall() { gInsideDriverCall = was; }
};

}  // namespace

BOOLEAN UsesDirectVariableAccess(UINT32 Index, const VARIABLE_INFO *Variable) {
  if (Variable && (Variable->Flags & VARIABLE_FLAG_EFI_VARSTORE)) return TRUE;
  return (Index >= 1 && Index <= 15) || (Index >= 22 && Index <= 25) || (Index >= 47 && Index <= 54);
}

EFI_STATUS FormatConfigRequestHeader(CHAR16 *Buffer, UINTN *Size, const EFI_GUID *Guid, const CHAR16 *Name,
                                     EFI_HANDLE DriverHandle) {
  if (!Size || !Guid) return EFI_INVALID_PARAMETER;
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  if (DriverHandle) gBS->HandleProtocol(DriverHandle, &gEfiDevicePathProtocolGuid, (VOID **)&path);
  UINTN path_size = path ? DevicePathSize(path) : 0;
  UINTN name_length = WideStringLength(Name);
  UINTN needed = 4 * (path_size + 2 * name_length) + 100;
  if (!Buffer || *Size < needed) {
    *Size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  CHAR16 *p = Buffer;
  auto put = [&p](const CHAR16 *s) {
    while (*s) *p++ = *s++;
  };
  put(u"GUID=");
  const UINT8 *g = (const UINT8 *)Guid;
  for (int i = 0; i < 16; i++) {
    *p++ = kLower[g[i] >> 4];
    *p++ = kLower[g[i] & 0xF];
  }
  put(u"&NAME=");
  for (UINTN i = 0; i < name_length; i++) {
    for (int k = 0; k < 4; k++) *p++ = kLower[(Name[i] >> (12 - 4 * k)) & 0xF];
  }
  put(u"&PATH=");
  const UINT8 *d = (const UINT8 *)path;
  for (UINTN i = 0; i < path_size; i++) {
    *p++ = kLower[d[i] >> 4];
    *p++ = kLower[d[i] & 0xF];
  }
  *p = 0;
  return EFI_SUCCESS;
}

EFI_STATUS BuildConfigRequestHeader(VARIABLE_INFO *Variable, CHAR16 **Buffer, UINTN *Size) {
  if (!Variable || !Buffer || !Size) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = LocateHiiProtocols();
  if (EFI_ERROR(status) && !gHiiDatabase) return status;
  EFI_HANDLE driver = DriverOfPackageList(Variable->HiiHandle);
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  VariableName(Variable, name);
  UINTN size = 50;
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
  if (*Buffer) FreePoolBuffer(*Buffer);
  *Buffer = header;
  *Size = WideStringSize(header);
  return EFI_SUCCESS;
}

EFI_STATUS AppendOffsetWidthToConfig(CHAR16 **Request, UINTN *Size, UINT64 Offset, UINT64 Width) {
  if (!Request || !*Request || !Size) return EFI_INVALID_PARAMETER;
  CHAR16 tail[64];
  FormatWideString(tail, sizeof(tail), u"&OFFSET=%lx&WIDTH=%lx", Offset, Width);
  CHAR16 *joined = Join(*Request, tail);
  if (!joined) return EFI_OUT_OF_RESOURCES;
  FreePoolBuffer(*Request);
  *Request = joined;
  *Size = WideStringSize(joined);
  return EFI_SUCCESS;
}

EFI_STATUS CheckConfigAnswerFields(const CHAR16 *Answer, BOOLEAN NameValue) {
  if (!Answer || CompareWideStringN(Answer, u"GUID=", 5) != 0) return EFI_NOT_FOUND;
  static const CHAR16 *const kBuffer[] = {u"&NAME=", u"&PATH=", u"&OFFSET=", u"&WIDTH=", u"&VALUE="};
  UINTN fields = NameValue ? 2 : 5;
  const CHAR16 *from = Answer;
  for (UINTN i = 0; i < fields; i++) {
    const CHAR16 *found = FindWideSubstring(from, kBuffer[i]);
    if (!found) return EFI_NOT_FOUND;
    from = found + WideStringLength(kBuffer[i]);
  }
  return EFI_SUCCESS;
}

EFI_STATUS GetConfigValueBytes(UINT8 **Buffer, UINTN *Size, const CHAR16 *Hex) {
  if (!Buffer || !Size || !Hex) return EFI_INVALID_PARAMETER;
  UINTN digits = HexDigits(Hex);
  if (digits == 0) {
    *Size = 0;
    return EFI_SUCCESS;
  }
  UINTN needed = (digits + 1) / 2;
  if (!*Buffer || *Size < needed) {
    UINT8 *bigger = (UINT8 *)AllocateZeroedPoolBuffer(needed);
    if (!bigger) return EFI_OUT_OF_RESOURCES;
    if (*Buffer) FreePoolBuffer(*Buffer);
    *Buffer = bigger;
  }
  UINTN size = needed;
  EFI_STATUS status = ConfigHexToValue(*Buffer, &size, Hex, &digits);
  *Size = size;
  return status;
}

EFI_STATUS GetConfigNameValueBytes(UINT8 **Buffer, UINTN *Size, const CHAR16 *Hex, UINTN Width) {
  if (!Buffer || !Size || !Hex) return EFI_INVALID_PARAMETER;
  if (Width <= 8) {
    GetConfigValueBytes(Buffer, Size, Hex);
    return EFI_SUCCESS;
  }
  // Wider values are bytes in string order: the first two digits give byte 0.
  UINTN digits = HexDigits(Hex);
  UINTN needed = (digits + 1) / 2;
  if (!*Buffer || *Size < needed) {
    UINTN size = needed > Width ? needed : Width;
    UINT8 *bigger = (UINT8 *)AllocateZeroedPoolBuffer(size);
    if (!bigger) return EFI_OUT_OF_RESOURCES;
    if (*Buffer) FreePoolBuffer(*Buffer);
    *Buffer = bigger;
    *Size = size;
  }
  memset(*Buffer, 0, *Size);
  for (UINTN i = 0; i < digits; i++) {
    UINT8 v = (UINT8)HexValue(Hex[i]);
    (*Buffer)[i / 2] |= (i & 1) ? v : (UINT8)(v << 4);
  }
  return EFI_SUCCESS;
}

EFI_STATUS ExtractVarstoreData(VARIABLE_INFO *Variable, UINT8 **Buffer, UINT64 Offset, UINT64 Width) {
  if (!Variable || !Buffer) return EFI_INVALID_PARAMETER;
  *Buffer = nullptr;
  BOOLEAN name_value = (Variable->Flags & VARIABLE_FLAG_NAME_VALUE) != 0;
  CHAR16 *request = nullptr;
  UINTN size = 0;
  EFI_STATUS status = BuildConfigRequestHeader(Variable, &request, &size);
  if (EFI_ERROR(status)) return status;
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  VariableName(Variable, name);
  if (name_value) {
    CHAR16 *amp = Join(request, u"&");
    CHAR16 *full = amp ? Join(amp, name) : nullptr;
    if (amp) FreePoolBuffer(amp);
    FreePoolBuffer(request);
    if (!full) return EFI_OUT_OF_RESOURCES;
    request = full;
  } else {
    status = AppendOffsetWidthToConfig(&request, &size, Offset, Width);
    if (EFI_ERROR(status)) {
      FreePoolBuffer(request);
      return status;
    }
  }

  EFI_STRING answer = nullptr;
  EFI_STRING progress = nullptr;
  PushCallbackContext((EFI_HII_HANDLE)(UINTN)Variable->HiiHandle, 0);
  {
    DriverCall call;
    if (name_value) {
      EFI_HANDLE driver = DriverOfPackageList(Variable->HiiHandle);
      EFI_HII_CONFIG_ACCESS_PROTOCOL *access = nullptr;
      status = driver ? gBS->HandleProtocol(driver, &gEfiHiiConfigAccessProtocolGuid, (VOID **)&access) : EFI_NOT_FOUND;
      if (!EFI_ERROR(status)) status = access->ExtractConfig(access, request, &progress, &answer);
    } else if (gHiiConfigRouting) {
      status = gHiiConfigRouting->ExtractConfig(gHiiConfigRouting, request, &progress, &answer);
    } else {
      status = EFI_NOT_READY;
    }
  }
  PushCallbackContext(nullptr, 0);

  if (!EFI_ERROR(status) && answer) {
    status = CheckConfigAnswerFields(answer, name_value);
    if (!EFI_ERROR(status)) {
      UINTN bytes = 0;
      if (name_value) {
        // The value follows "&" + the name + "=" after the header.
        CHAR16 *key = Join(u"&", name);
        CHAR16 *key_eq = key ? Join(key, u"=") : nullptr;
        const CHAR16 *found = key_eq ? FindWideSubstring(answer, key_eq) : nullptr;
        if (found) status = GetConfigNameValueBytes(Buffer, &bytes, found + WideStringLength(key_eq), (UINTN)Width);
        else status = EFI_NOT_FOUND;
        if (key) FreePoolBuffer(key);
        if (key_eq) FreePoolBuffer(key_eq);
      } else {
        const CHAR16 *found = FindWideSubstring(answer, u"&VALUE=");
        status = found ? GetConfigValueBytes(Buffer, &bytes, found + 7) : EFI_NOT_FOUND;
      }
      // The caller gets Width bytes whatever the driver's digits said.
      if (!EFI_ERROR(status) && *Buffer && bytes < Width) {
        UINT8 *full = (UINT8 *)ReallocBuffer(*Buffer, bytes, (UINTN)Width);
        if (full) *Buffer = full;
      }
      if (!EFI_ERROR(status) && !*Buffer) status = EFI_NOT_FOUND;
    }
  } else if (!EFI_ERROR(status)) {
    status = EFI_NOT_FOUND;
  }
  if (EFI_ERROR(status) && *Buffer) FreeAndNullPointer(Buffer);
  FreePoolBuffer(request);
  if (answer) FreePoolBuffer(answer);
  return status;
}

EFI_STATUS RouteVarstoreData(VARIABLE_INFO *Variable, const UINT8 *Bytes, UINT64 Size) {
  if (!Variable || (!Bytes && Size)) return EFI_INVALID_PARAMETER;
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  VariableName(Variable, name);
  if (CompareWideString(name, u"UndiNVData") == 0 && CompareMemory(&Variable->Guid, &kUndiNvDataGuid, 16) == 0)
    return EFI_SUCCESS;
  CHAR16 *header = nullptr;
  UINTN size = 0;
  EFI_STATUS status = BuildConfigRequestHeader(Variable, &header, &size);
  if (EFI_ERROR(status)) return status;
  CHAR16 *config = nullptr;
  if (Variable->Flags & VARIABLE_FLAG_NAME_VALUE) {
    CHAR16 *value = NameValueText(Bytes, Size);
    UINTN length = WideStringLength(header) + WideStringLength(name) + WideStringLength(value) + 4;
    config = value ? (CHAR16 *)AllocateZeroedPoolBuffer(length * sizeof(CHAR16)) : nullptr;
    if (config) FormatWideString(config, length * sizeof(CHAR16), u"%s&%s=%s&", header, name, value);
    if (value) FreePoolBuffer(value);
  } else {
    CHAR16 prefix[48];
    FormatWideString(prefix, sizeof(prefix), u"&OFFSET=0&WIDTH=%lx&VALUE=", Size);
    UINTN length = WideStringLength(header) + WideStringLength(prefix) + (UINTN)Size * 2 + 1;
    config = (CHAR16 *)AllocateZeroedPoolBuffer(length * sizeof(CHAR16));
    if (config) {
      FormatWideString(config, length * sizeof(CHAR16), u"%s%s", header, prefix);
      AppendValueDigits(config + WideStringLength(config), Bytes, (UINTN)Size);
    }
  }
  FreePoolBuffer(header);
  if (!config) return EFI_OUT_OF_RESOURCES;
  EFI_STRING progress = nullptr;
  {
    DriverCall call;
    status = gHiiConfigRouting ? gHiiConfigRouting->RouteConfig(gHiiConfigRouting, config, &progress) : EFI_NOT_READY;
  }
  FreePoolBuffer(config);
  return status;
}
