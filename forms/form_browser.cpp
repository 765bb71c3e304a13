// The engine's form browser protocol (UEFI 2.x section 35.6): SendForm, BrowserCallback
// and the callback-context stack. Other drivers call SendForm to have their forms shown,
// and BrowserCallback from inside one of their own callbacks to read or change the
// browser's uncommitted copy of a varstore (the variable cache).
#include "forms/form_browser.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_options.h"
#include "engine/build_year_strings.h"
#include "engine/hii_strings.h"
#include "engine/post_screen.h"
#include "engine/post_to_boot.h"
#include "engine/timer_helpers.h"
#include "forms/config_strings.h"
#include "forms/driver_calls.h"
#include "forms/form_set_changes.h"
#include "forms/form_set_parser.h"
#include "frontend/setup_entry.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/post_manager.h"

SEND_FORM_SESSION gSendFormSession = EnterGraphicalSetup;

namespace {

// --- Callback contexts ----------------------------------------------------------------------

struct CALLBACK_CONTEXT {
  UINT64 HiiHandle;
  UINT32 VariableIndex;
};

CALLBACK_CONTEXT gContextStack[CALLBACK_CONTEXT_DEPTH];
UINTN gContextCount = 0;
UINTN gContextRefused = 0;  // pushes refused on a full stack, consumed by their pops

// --- SendForm -------------------------------------------------------------------------------

// The box a nested SendForm gets: through the post manager, as any driver would see it.
VOID ShowSendFormRefusal(VOID) {
  POST_MANAGER_PROTOCOL *post = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&post)) || !post ||
      !post->MessageBox)
    return;
  UINT8 result = 0;
  post->MessageBox((CHAR16 *)u"SendForm Unsupported",
                   (CHAR16 *)u"SendForm Not suppored Nestedly or from Valid Setup Context!", 1, &result);
}

VOID ClearSendFormState(VOID) {
  FreeAndNullPointer(&gSendFormHandles);
  gSendFormHandleCount = 0;
  gSendFormGuid = EFI_GUID{};
}

// Keeps the handles whose package list carries a form set. EFI_NOT_FOUND when none does.
EFI_STATUS KeepHandlesWithForms(EFI_HII_HANDLE *Handles, UINTN Count) {
  if (Count > MAX_UINTN / sizeof(EFI_HII_HANDLE)) return EFI_INVALID_PARAMETER;
  EFI_HII_HANDLE *kept = (EFI_HII_HANDLE *)AllocateZeroedPoolBuffer(Count * sizeof(EFI_HII_HANDLE));
  if (!kept) return EFI_OUT_OF_RESOURCES;
  UINTN keptCount = 0;
  for (UINTN i = 0; i < Count; i++) {
    if (!Handles[i]) continue;
    UINTN size = 0;
    UINT8 *forms = GetFormPackages(Handles[i], &size);
    if (!forms) continue;
    FreePoolBuffer(forms);
    kept[keptCount++] = Handles[i];
  }
  if (keptCount == 0) {
    FreePoolBuffer(kept);
    return EFI_NOT_FOUND;
  }
  gSendFormHandles = kept;
  gSendFormHandleCount = keptCount;
  return EFI_SUCCESS;
}

// Everything the setup session needs that a boot through the sign-on screen would have
// prepared.
VOID PrepareSendFormSession(VOID) {
  if (!gVariableCache) {
    FreeVariableCache();
    EFI_STATUS status = LoadVariableCache(nullptr);
    if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_INFO, "SendForm: LoadVariableCache %r\n", status);
  }
  // Pending notifies run now, and the session itself runs at the application level.
  gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(TPL_APPLICATION);
  FillBuildYearStrings();
  if (gST && gST->ConIn) gST->ConIn->Reset(gST->ConIn, FALSE);
  CloseEventAndClear(&gKeyCheckTimer);
}

// --- BrowserCallback ------------------------------------------------------------------------

BOOLEAN VariableNameIs(const VARIABLE_INFO *Variable, const CHAR16 *Name) {
  UINTN length = WideStringLengthBounded(Variable->Name, VARIABLE_NAME_CHARS);
  for (UINTN i = 0; i < length; i++)
    if (Name[i] != Variable->Name[i]) return FALSE;
  return Name[length] == 0;
}

// The variable a driver's BrowserCallback refers to (see BrowserCallback).
EFI_STATUS ChooseBrowserVariable(const EFI_GUID *Guid, const CHAR16 *Name, UINT32 *Index) {
  if (!Guid) {
    *Index = CurrentCallbackVariable();
    return EFI_SUCCESS;
  }
  UINT32 count = GetVariableCount();
  if (count == 0) return EFI_NOT_FOUND;
  UINT64 caller = (UINT64)(UINTN)CurrentCallbackHandle();
  BOOLEAN found = FALSE;
  for (UINT32 i = 0; i < count; i++) {
    VARIABLE_INFO *v = GetVariableInfo(i);
    if (!v || !EfiGuidEqual(&v->Guid, Guid)) continue;
    if (v->Flags & (VARIABLE_FLAG_EFI_VARSTORE | VARIABLE_FLAG_NAME_VALUE)) continue;
    if (!Name) return EFI_NOT_FOUND;
    if (!VariableNameIs(v, Name)) continue;
    *Index = i;
    found = TRUE;
    // The calling driver's own varstore wins over another list's of the same GUID and name.
    if (v->HiiHandle == caller) return EFI_SUCCESS;
  }
  return found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// A hex number of at most 16 digits at *Text; *Text moves past it.
BOOLEAN ReadHexNumber(const CHAR16 **Text, UINT64 *Value) {
  UINT64 value = 0;
  UINTN digits = 0;
  const CHAR16 *p = *Text;
  for (;; p++, digits++) {
    CHAR16 c = *p;
    UINT64 d;
    if (c >= u'0' && c <= u'9') d = (UINT64)(c - u'0');
    else if (c >= u'a' && c <= u'f') d = (UINT64)(c - u'a' + 10);
    else if (c >= u'A' && c <= u'F') d = (UINT64)(c - u'A' + 10);
    else break;
    if (digits == 16) return FALSE;
    value = (value << 4) | d;
  }
  if (digits == 0) return FALSE;
  *Text = p;
  *Value = value;
  return TRUE;
}

BOOLEAN SkipText(const CHAR16 **Text, const CHAR16 *Expected) {
  const CHAR16 *p = *Text;
  for (; *Expected; Expected++, p++)
    if (*p != *Expected) return FALSE;
  *Text = p;
  return TRUE;
}

BOOLEAN IsHexDigit(CHAR16 c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// One pass over the blocks of Results: checks them all, or (Apply) writes them into Bytes.
EFI_STATUS WalkResultBlocks(UINT8 *Bytes, UINT64 Size, const CHAR16 *Results, BOOLEAN Apply) {
  const CHAR16 *p = Results;
  UINTN blocks = 0;
  VALUE_BUFFER value = {nullptr, 0};
  EFI_STATUS status = EFI_SUCCESS;
  while (TRUE) {
    if (*p == u'&') p++;
    if (*p == 0) break;
    UINT64 offset = 0, width = 0;
    if (!SkipText(&p, u"OFFSET=") || !ReadHexNumber(&p, &offset) || !SkipText(&p, u"&WIDTH=") ||
        !ReadHexNumber(&p, &width) || !SkipText(&p, u"&VALUE=") || !IsHexDigit(*p)) {
      status = EFI_INVALID_PARAMETER;
      break;
    }
    if (width == 0 || offset > Size || width > Size - offset) {
      status = EFI_INVALID_PARAMETER;
      break;
    }
    value.Size = 0;
    status = GetConfigValueBytes(&value, p);
    if (EFI_ERROR(status)) break;
    while (IsHexDigit(*p)) p++;
    // The number may carry leading zeros beyond the width, never a non-zero byte.
    for (UINT64 i = width; i < value.Size; i++) {
      if (value.Buffer[i] != 0) status = EFI_INVALID_PARAMETER;
    }
    if (EFI_ERROR(status)) break;
    if (Apply) {
      UINT64 copied = value.Size < width ? value.Size : width;
      memcpy(Bytes + offset, value.Buffer, copied);
      memset(Bytes + offset + copied, 0, width - copied);
    }
    blocks++;
  }
  FreePoolBuffer(value.Buffer);
  if (!EFI_ERROR(status) && blocks == 0) status = EFI_INVALID_PARAMETER;
  return status;
}

}  // namespace

EFI_FORM_BROWSER2_PROTOCOL gEngineFormBrowser2 = {SendForm, BrowserCallback};

VOID RemoveExistingFormBrowser2(VOID) {
  UINTN size = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = gBS->LocateHandle(ByProtocol, &gEfiFormBrowser2ProtocolGuid, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return;
  handles = (EFI_HANDLE *)AllocateZeroedPoolBuffer(size);
  if (!handles) return;
  status = gBS->LocateHandle(ByProtocol, &gEfiFormBrowser2ProtocolGuid, nullptr, &size, handles);
  if (!EFI_ERROR(status) && size >= sizeof(EFI_HANDLE)) {
    VOID *instance = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handles[0], &gEfiFormBrowser2ProtocolGuid, &instance))) {
      status = gBS->UninstallMultipleProtocolInterfaces(handles[0], &gEfiFormBrowser2ProtocolGuid, instance, nullptr);
      PrintDebugMessage(DEBUG_INFO, "RemoveExistingFormBrowser2: %r\n", status);
    }
  }
  FreePoolBuffer(handles);
}

EFI_STATUS EFIAPI SendForm(CONST EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handle, UINTN HandleCount,
                           EFI_GUID *FormSetGuid, EFI_FORM_ID FormId, CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions,
                           EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  (VOID)This;
  (VOID)FormId;
  (VOID)ScreenDimensions;
  // The caller reads the request whatever the result; the session asks for no action of
  // its own (a reset or exit it decides happens inside it).
  if (ActionRequest) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
  if (gGraphicalSetupRunning) {
    ShowSendFormRefusal();
    return EFI_UNSUPPORTED;
  }
  if (!Handle || HandleCount == 0) return EFI_INVALID_PARAMETER;
  if (!gConsoleControl) InitPostScreen();

  gSendFormGuid = FormSetGuid ? *FormSetGuid : EFI_GUID{};
  EFI_STATUS status = KeepHandlesWithForms(Handle, HandleCount);
  if (EFI_ERROR(status)) {
    ClearSendFormState();
    return status;
  }
  PrepareSendFormSession();
  UINT8 enterSetup = gEnterSetup;
  status = gSendFormSession ? gSendFormSession() : EFI_UNSUPPORTED;
  gEnterSetup = enterSetup;
  ClearSendFormState();

  if (gFormUpdatePending) {
    FreeFormUpdateQueue();
    gFormUpdatePending = FALSE;
  }
  FreeVariableCache();
  return status;
}

EFI_STATUS BuildBrowserResults(const VARIABLE_INFO *Variable, const UINT8 *Bytes, const CHAR16 *Header,
                               CHAR16 **Results) {
  if (!Variable || !Bytes || !Header || !Results) return EFI_INVALID_PARAMETER;
  if (Variable->Flags & VARIABLE_FLAG_NAME_VALUE) return EFI_UNSUPPORTED;
  if (!gHiiConfigRouting && EFI_ERROR(LocateHiiProtocols())) return EFI_NOT_READY;
  if (!gHiiConfigRouting) return EFI_NOT_READY;
  CHAR16 *request = nullptr;
  UINTN size = 0;
  EFI_STATUS status = AppendConfigText(&request, &size, Header);
  if (!EFI_ERROR(status)) status = AppendOffsetWidthToConfig(&request, &size, 0, Variable->Size);
  if (EFI_ERROR(status)) {
    FreePoolBuffer(request);
    return status;
  }
  EFI_STRING config = nullptr;
  EFI_STRING progress = nullptr;
  status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, request, Bytes, Variable->Size, &config, &progress);
  FreePoolBuffer(request);
  if (EFI_ERROR(status)) {
    FreePoolBuffer(config);
    return status;
  }
  if (!config) return EFI_NOT_FOUND;
  // The routing repeats the header; the result is what follows it and its "&".
  UINTN headerChars = WideStringLength(Header);
  UINTN configChars = WideStringLength(config);
  if (configChars <= headerChars || config[headerChars] != u'&') {
    FreePoolBuffer(config);
    return EFI_NOT_FOUND;
  }
  CHAR16 *text = (CHAR16 *)AllocateCopyPool((configChars - headerChars) * sizeof(CHAR16), config + headerChars + 1);
  FreePoolBuffer(config);
  if (!text) return EFI_OUT_OF_RESOURCES;
  *Results = text;
  return EFI_SUCCESS;
}

EFI_STATUS ApplyBrowserResults(UINT8 *Bytes, UINT64 *Size, const CHAR16 *Results) {
  if (!Size) return EFI_INVALID_PARAMETER;
  if (!Bytes || !Results) {
    *Size = 0;
    return EFI_INVALID_PARAMETER;
  }
  // Every block is checked before the first one is written: a bad block leaves all bytes.
  EFI_STATUS status = WalkResultBlocks(Bytes, *Size, Results, FALSE);
  if (!EFI_ERROR(status)) status = WalkResultBlocks(Bytes, *Size, Results, TRUE);
  if (EFI_ERROR(status)) *Size = 0;
  return status;
}

EFI_STATUS EFIAPI BrowserCallback(CONST EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                  EFI_STRING ResultsData, BOOLEAN RetrieveData, CONST EFI_GUID *VariableGuid,
                                  CONST CHAR16 *VariableName) {
  (VOID)This;
  if (!gInCallback && !gInsideDriverCall) return EFI_UNSUPPORTED;
  if (!ResultsDataSize || (*ResultsDataSize && !ResultsData)) return EFI_INVALID_PARAMETER;
  UINT32 index = 0;
  EFI_STATUS status = ChooseBrowserVariable(VariableGuid, VariableName, &index);
  if (EFI_ERROR(status)) return status;
  VARIABLE_INFO *variable = GetVariableInfo(index);
  if (!variable) return EFI_SUCCESS;
  if (variable->Flags & VARIABLE_FLAG_EFI_VARSTORE) return EFI_INVALID_PARAMETER;

  UINT64 cachedSize = 0;
  UINT8 *bytes = (UINT8 *)CopyCachedVariable(index, &cachedSize);
  if (!bytes) return EFI_SUCCESS;
  CHAR16 *header = nullptr;
  UINTN headerSize = 0;
  status = BuildConfigRequestHeader(variable, &header, &headerSize);
  if (EFI_ERROR(status)) {
    FreePoolBuffer(bytes);
    return status;
  }

  if (RetrieveData) {
    // The routing reads the varstore's size of bytes: a shorter cached copy is widened.
    if (cachedSize < variable->Size) {
      UINT8 *wide = (UINT8 *)AllocateZeroedPoolBuffer(variable->Size);
      if (!wide) {
        status = EFI_OUT_OF_RESOURCES;
      } else {
        memcpy(wide, bytes, (UINTN)cachedSize);
        FreePoolBuffer(bytes);
        bytes = wide;
      }
    }
    CHAR16 *results = nullptr;
    if (!EFI_ERROR(status)) status = BuildBrowserResults(variable, bytes, header, &results);
    if (!EFI_ERROR(status)) {
      UINTN needed = WideStringSize(results);
      if (*ResultsDataSize < needed) {
        status = EFI_BUFFER_TOO_SMALL;
      } else {
        memcpy(ResultsData, results, needed);
      }
      *ResultsDataSize = needed;
    }
    FreePoolBuffer(results);
  } else if (variable->Flags & VARIABLE_FLAG_NAME_VALUE) {
    status = EFI_UNSUPPORTED;
  } else if (!ResultsData) {
    status = EFI_INVALID_PARAMETER;
  } else {
    // The blocks land in the cached copy, bounded by the varstore as well as the copy.
    UINT64 limit = cachedSize;
    if (variable->Size && variable->Size < limit) limit = variable->Size;
    status = ApplyBrowserResults(bytes, &limit, ResultsData);
    if (!EFI_ERROR(status)) {
      // The legacy device order is written only while the option it orders still exists
      // (the lookup also refreshes the engine's pointer to it).
      BOOLEAN write = TRUE;
      if (index == VARIABLE_INDEX_LEGACY_ORDER) {
        UINT16 number = CurrentLegacyGroup ? CurrentLegacyGroup->OptionNumber : 0;
        CurrentLegacyGroup = CurrentLegacyGroup ? FindBootOption(number) : nullptr;
        write = CurrentLegacyGroup != nullptr;
      }
      if (write) status = SetQuestionValue(index, 0, cachedSize, bytes);
    }
  }
  FreePoolBuffer(header);
  FreePoolBuffer(bytes);
  return status;
}

VOID PushCallbackContext(EFI_HII_HANDLE HiiHandle, UINT32 VariableIndex) {
  if (HiiHandle) {
    if (gContextCount == CALLBACK_CONTEXT_DEPTH) {
      PrintDebugMessage(DEBUG_INFO, "PushCallbackContext: stack full, push refused\n");
      gContextRefused++;
      return;
    }
    gContextStack[gContextCount++] = {(UINT64)(UINTN)HiiHandle, VariableIndex};
    return;
  }
  if (gContextRefused) {
    gContextRefused--;
    return;
  }
  if (gContextCount) gContextCount--;
}

EFI_HII_HANDLE CurrentCallbackHandle(VOID) {
  return gContextCount ? (EFI_HII_HANDLE)(UINTN)gContextStack[gContextCount - 1].HiiHandle : nullptr;
}

UINT32 CurrentCallbackVariable(VOID) { return gContextCount ? gContextStack[gContextCount - 1].VariableIndex : 0; }

UINTN CallbackContextDepth(VOID) { return gContextCount; }
UINTN RefusedCallbackContextPushes(VOID) { return gContextRefused; }

VOID ResetCallbackContexts(VOID) {
  gContextCount = 0;
  gContextRefused = 0;
}
