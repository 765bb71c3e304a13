// Direct and routed access to the variables of the form model.
//
// A driver's buffer varstore goes through config routing both ways (ExtractConfig to
// read, RouteConfig to write). A name/value varstore is read straight from its driver's
// EFI_HII_CONFIG_ACCESS_PROTOCOL and written through routing. For each such call the
// driver-call flag is raised and the variable's package list is pushed as callback
// context, so that a driver calling back into the browser is understood.
#include "forms/varstore_access.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "forms/config_strings.h"
#include "forms/driver_calls.h"
#include "forms/form_browser.h"
#include "uefi/protocol/hii_config_access.h"

// Turns a variable's bytes into configuration text and back. Both directions start from the same
// request header and add one element to it: the variable's single name, or a range of its buffer.
// A read sends that text, checks the answer, finds the value's digits and decodes them into a
// buffer that the caller receives. A write encodes the bytes into the text before sending it.
// Failures are carried in a status down to shared cleanup code, so the text buffers are released
// on every path once the header exists.
EFI_GUID gUndiNvDataGuid = {0xA31ABB16, 0xC627, 0x475B, {0x98, 0x8E, 0x7E, 0xE0, 0x77, 0x67, 0x40, 0xF3}};

namespace {

BOOLEAN IsNameValue(const VARIABLE_INFO *Variable) { return (Variable->Flags & VARIABLE_FLAG_NAME_VALUE) != 0; }

// Name needs room for VARIABLE_NAME_CHARS + 1 characters: a record's name may fill its whole field
// with no terminator, and the zero then goes one past the field's length.
VOID RecordName(const VARIABLE_INFO *Variable, CHAR16 *Name) {
  UINTN length = WideStringLengthBounded(Variable->Name, VARIABLE_NAME_CHARS);
  memcpy(Name, Variable->Name, length * sizeof(CHAR16));
  Name[length] = 0;
}

// The configuration-access protocol on the driver handle behind a package list.
EFI_STATUS OpenConfigAccess(EFI_HII_HANDLE HiiHandle, EFI_HII_CONFIG_ACCESS_PROTOCOL **Access) {
  EFI_STATUS status = LocateHiiProtocols();
  // The database pointer decides, not the status alone: if the lookup reported an error but the
  // database is there, the work goes on.
  if (!gHiiDatabase) return EFI_ERROR(status) ? status : EFI_NOT_READY;
  EFI_HANDLE driver = nullptr;
  // The database gives the handle of the driver that owns the package list; the access protocol is
  // then looked up on that handle.
  status = gHiiDatabase->GetPackageListHandle(gHiiDatabase, HiiHandle, &driver);
  if (EFI_ERROR(status)) return status;
  return gBS->HandleProtocol(driver, &gEfiHiiConfigAccessProtocolGuid, (VOID **)Access);
}

// The value text after "&NAME=" of a name/value answer: the search starts after the header,
// so neither the header's hex digits nor a longer name that ends in this one match.
const CHAR16 *FindNameValue(const CHAR16 *Answer, const CHAR16 *Name) {
  const CHAR16 *path = FindConfigText(Answer, u"&PATH=");
  if (!path) return nullptr;
  // Room for '&', a full-length name, '=' and the closing zero.
  CHAR16 pattern[VARIABLE_NAME_CHARS + 3];
  pattern[0] = u'&';
  UINTN n = WideStringLength(Name);
  memcpy(pattern + 1, Name, n * sizeof(CHAR16));
  pattern[n + 1] = u'=';
  pattern[n + 2] = 0;
  // Skips the six characters of "&PATH=". For the name "Ab" the pattern is "&Ab=", so with n = 2
  // the result lies 4 characters past the match, on the first digit of "0500" in "&Ab=0500".
  const CHAR16 *found = FindConfigText(path + 6, pattern);
  return found ? found + n + 2 : nullptr;
}

}  // namespace

// A null Variable is allowed: the index alone then decides. Index 16 without the EFI varstore flag
// is routed, while index 15 is direct whatever its flags.
BOOLEAN UsesDirectVariableAccess(UINT32 Index, const VARIABLE_INFO *Variable) {
  if (Variable && (Variable->Flags & VARIABLE_FLAG_EFI_VARSTORE)) return TRUE;
  return (Index >= 1 && Index <= 15) || (Index >= 22 && Index <= 25) || (Index >= 47 && Index <= 54);
}

EFI_STATUS ExtractVarstoreData(VARIABLE_INFO *Variable, UINT8 **Buffer, UINT64 Offset, UINT64 Width) {
  // Widths above 32 bits are refused before anything is allocated. Past this check *Buffer is null
  // unless the whole read succeeds.
  if (!Variable || !Buffer || Width > MAX_UINT32) return EFI_INVALID_PARAMETER;
  *Buffer = nullptr;
  BOOLEAN nameValue = IsNameValue(Variable);
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  RecordName(Variable, name);
  CHAR16 *request = nullptr;
  UINTN size = 0;
  EFI_STATUS status = BuildConfigRequestHeader(Variable, &request, &size);
  if (EFI_ERROR(status)) return status;
  if (nameValue) {
    status = AppendConfigText(&request, &size, u"&");
    if (!EFI_ERROR(status)) status = AppendConfigText(&request, &size, name);
  } else {
    status = AppendOffsetWidthToConfig(&request, &size, Offset, Width);
  }
  if (EFI_ERROR(status)) {
    FreePoolBuffer(request);
    return status;
  }

  EFI_STRING progress = nullptr;
  EFI_STRING answer = nullptr;
  PushCallbackContext((EFI_HII_HANDLE)(UINTN)Variable->HiiHandle, 0);
  // From here to EndDriverCall no branch returns early; each only sets status. A return in between
  // would leave the flag raised and the callback context pushed.
  BOOLEAN was = BeginDriverCall();
  if (nameValue) {
    EFI_HII_CONFIG_ACCESS_PROTOCOL *access = nullptr;
    status = OpenConfigAccess((EFI_HII_HANDLE)(UINTN)Variable->HiiHandle, &access);
    if (!EFI_ERROR(status)) status = access->ExtractConfig(access, request, &progress, &answer);
  } else if (gHiiConfigRouting || !EFI_ERROR(LocateHiiProtocols())) {
    status = gHiiConfigRouting->ExtractConfig(gHiiConfigRouting, request, &progress, &answer);
  } else {
    status = EFI_NOT_READY;
  }
  EndDriverCall(was);
  PushCallbackContext(nullptr, 0);

  // An answer that comes with an error is not parsed, only freed below. A success without any
  // answer becomes EFI_NOT_FOUND.
  if (answer && !EFI_ERROR(status)) status = CheckConfigAnswerFields(answer, nameValue);
  if (answer && !EFI_ERROR(status)) {
    const CHAR16 *digits = nameValue ? FindNameValue(answer, name) : FindConfigText(answer, u"&VALUE=");
    if (!digits) {
      status = EFI_NOT_FOUND;
    } else {
      // Steps over "&VALUE="; FindNameValue has already stepped over its own pattern.
      if (!nameValue) digits += 7;
      VALUE_BUFFER value = {};
      // The name/value decoder is also given the wanted width, while the buffer decoder works from
      // the digits alone.
      status = nameValue ? GetConfigNameValueBytes(&value, digits, (UINTN)Width) : GetConfigValueBytes(&value, digits);
      if (!EFI_ERROR(status)) {
        // The larger of the two sizes wins. An answer of 2 bytes for Width 8 gives 8 bytes with
        // the last six zero; an answer of 12 bytes is kept whole. When both are 0, one byte is
        // allocated, so success still returns a non-null buffer.
        UINT64 room = value.Size > Width ? value.Size : Width;
        *Buffer = (UINT8 *)AllocateZeroedPoolBuffer(room ? (UINTN)room : 1);
        if (!*Buffer) status = EFI_OUT_OF_RESOURCES;
        else if (value.Size) memcpy(*Buffer, value.Buffer, (UINTN)(value.Size < room ? value.Size : room));
      }
      FreePoolBuffer(value.Buffer);
    }
  } else if (!answer && !EFI_ERROR(status)) {
    status = EFI_NOT_FOUND;
  }
  // progress is not freed: by the UEFI contract it points into the request string and is no
  // allocation of its own.
  FreePoolBuffer(request);
  FreePoolBuffer(answer);
  return status;
}

EFI_STATUS RouteVarstoreData(VARIABLE_INFO *Variable, const UINT8 *Bytes, UINT64 Size) {
  // Null Bytes are accepted only together with Size 0.
  if (!Variable || (!Bytes && Size) || Size > MAX_UINT32) return EFI_INVALID_PARAMETER;
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  RecordName(Variable, name);
  // Both the GUID and the name must match; another variable under the same GUID is still routed.
  if (EfiGuidEqual(&Variable->Guid, &gUndiNvDataGuid) && CompareWideString(name, u"UndiNVData") == 0)
    return EFI_SUCCESS;
  CHAR16 *config = nullptr;
  UINTN size = 0;
  EFI_STATUS status = BuildConfigRequestHeader(Variable, &config, &size);
  if (EFI_ERROR(status)) return status;
  CHAR16 *value = nullptr;
  if (IsNameValue(Variable)) {
    UINTN valueSize = 0;
    // A name/value element has the form "&NAME=HEX&", with no offset or width, so the value always
    // stands for the whole name.
    status = StringToConfigHexAlloc(&value, &valueSize, Bytes, (UINTN)Size);
    if (!EFI_ERROR(status)) status = AppendConfigText(&config, &size, u"&");
    if (!EFI_ERROR(status)) status = AppendConfigText(&config, &size, name);
    if (!EFI_ERROR(status)) status = AppendConfigText(&config, &size, u"=");
    if (!EFI_ERROR(status)) status = AppendConfigText(&config, &size, value);
    if (!EFI_ERROR(status)) status = AppendConfigText(&config, &size, u"&");
  } else {
    CHAR16 element[48];
    // The width is written in hex: 16 bytes give "&OFFSET=0&WIDTH=10&VALUE=". Even the largest
    // Size accepted above takes 31 characters and a zero, which fits the array.
    FormatWideStringFromAscii(element, sizeof(element), "&OFFSET=0&WIDTH=%lx&VALUE=", Size);
    status = AppendConfigText(&config, &size, element);
    if (!EFI_ERROR(status)) {
      // Two hex digits per byte and a terminator: 4 bytes need 9 characters.
      value = (CHAR16 *)AllocateZeroedPoolBuffer(((UINTN)Size * 2 + 1) * sizeof(CHAR16));
      if (!value) status = EFI_OUT_OF_RESOURCES;
    }
    if (!EFI_ERROR(status)) {
      BytesToConfigHex(value, nullptr, Bytes, (UINTN)Size, (UINTN)Size * 2);
      status = AppendConfigText(&config, &size, value);
    }
  }
  if (!EFI_ERROR(status)) {
    // The result is not looked at, because the pointer test that follows settles whether routing
    // can be used.
    if (!gHiiConfigRouting) LocateHiiProtocols();
    if (!gHiiConfigRouting) {
      status = EFI_NOT_READY;
    } else {
      EFI_STRING progress = nullptr;
      BOOLEAN was = BeginDriverCall();
      status = gHiiConfigRouting->RouteConfig(gHiiConfigRouting, config, &progress);
      EndDriverCall(was);
    }
  }
  FreePoolBuffer(value);
  FreePoolBuffer(config);
  return status;
}
