// The engine's start and clean-up.
#include "engine/engine_entry.h"

#include "engine/defaults.h"

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_logo.h"
#include "engine/data_section.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/option_lists.h"
#include "engine/post_hooks.h"
#include "engine/post_manager.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/text_screen.h"
#include "engine/variable_cache.h"
#include "forms/driver_calls.h"
#include "forms/form_browser.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "toolkit/event_loop.h"
#include "uefi/protocol/hii_package_list.h"

EFI_HANDLE gEngineProtocolHandle = nullptr;

namespace {

// The driver's own string package: a failure leaves the engine without its strings.
VOID RegisterOwnPackageList(EFI_HANDLE ImageHandle) {
  EFI_HII_PACKAGE_LIST_HEADER *list = nullptr;
  EFI_STATUS status = gEngineBootServices->OpenProtocol(ImageHandle, &gEfiHiiPackageListProtocolGuid, (VOID **)&list,
                                                        ImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status) || !list) {
    PrintDebugMessage(DEBUG_WARN, "EngineDriverEntry: no package list on the image: %r\n", status);
    return;
  }
  EFI_HII_DATABASE_PROTOCOL *database = nullptr;
  status = gEngineBootServices->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (VOID **)&database);
  if (EFI_ERROR(status)) return;
  status = database->NewPackageList(database, list, nullptr, &gDriverHiiHandle);
  PrintDebugMessage(DEBUG_INFO, "EngineDriverEntry: own package list registered: %r\n", status);
}

VOID SetTitleStringIds() {
  // Written only when they differ, so a section that holds them already stays as it was.
  if (gTitleRecord->TitleStringId != 3) gTitleRecord->TitleStringId = 3;
  if (gTitleRecord->VersionStringId != 4) gTitleRecord->VersionStringId = 4;
}

// Everything the entry installed comes off again when the console registration fails, so
// an unloaded driver leaves no interface behind and the platform's browser is not lost.
VOID UninstallEngineProtocols() {
  if (!gEngineProtocolHandle) return;
  EFI_HANDLE handle = gEngineProtocolHandle;
  gEngineBootServices->UninstallProtocolInterface(handle, &gBootLogoInvalidateProtocolGuid, &gBootLogoInvalidate);
  gEngineBootServices->UninstallProtocolInterface(handle, &gEfiFormBrowser2ProtocolGuid, &gEngineFormBrowser2);
  gEngineBootServices->UninstallProtocolInterface(handle, &gPostManagerProtocolGuid, &gPostManager);
  gEngineProtocolHandle = nullptr;
}

}  // namespace

VOID InstallFormEngineLoopStep(VOID) {
  // Refreshed questions and changed form sets are dealt with between passes of the loop,
  // where drivers may be called, never from the event notifies that report them.
  if (!gEventLoopHooks.ApplyFormSetChanges) gEventLoopHooks.ApplyFormSetChanges = RunFormEngineLoopStep;
}

EFI_STATUS EngineDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gEngineImageHandle = gImageHandle ? gImageHandle : ImageHandle;
  gEngineSystemTable = gST ? gST : SystemTable;
  gEngineBootServices = gBS ? gBS : SystemTable->BootServices;
  gEngineRuntimeServices = gRT ? gRT : SystemTable->RuntimeServices;

  RegisterOwnPackageList(ImageHandle);

  EFI_STATUS status = LocateHiiProtocols();
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_ERROR, "EngineDriverEntry: HII protocols: %r\n", status);
    return status;
  }

  if (EFI_ERROR(AllocScreenBuffers())) PrintDebugMessage(DEBUG_ERROR, "EngineDriverEntry: no screen buffers\n");

  status = ReadEngineDataSection(ImageHandle);
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_ERROR, "EngineDriverEntry: data section: %r\n", status);
    return EngineDriverCleanup(status);
  }
  IndexEngineDataSection();
  SetTitleStringIds();

  status = LoadVariableCache(nullptr);
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_ERROR, "EngineDriverEntry: variable cache: %r\n", status);
    return status;
  }

  InstallFormEngineLoopStep();
  RaiseHook(HOOK_ENGINE_START, CheckOsIndicationsAtPost);
  gPostStatus = POST_STATUS_STARTED;

  EFI_HANDLE handle = nullptr;
  status = gEngineBootServices->InstallProtocolInterface(&handle, &gPostManagerProtocolGuid, EFI_NATIVE_INTERFACE,
                                                         &gPostManager);
  if (!EFI_ERROR(status)) {
    gEngineProtocolHandle = handle;
    RemoveExistingFormBrowser2();
    gEngineBootServices->InstallProtocolInterface(&handle, &gEfiFormBrowser2ProtocolGuid, EFI_NATIVE_INTERFACE,
                                                  &gEngineFormBrowser2);
    gEngineBootServices->InstallProtocolInterface(&handle, &gBootLogoInvalidateProtocolGuid, EFI_NATIVE_INTERFACE,
                                                  &gBootLogoInvalidate);
  } else {
    PrintDebugMessage(DEBUG_ERROR, "EngineDriverEntry: post manager not installed: %r\n", status);
  }

  status = RegisterConsoleNotifications();
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_ERROR, "EngineDriverEntry: console notifications: %r\n", status);
    CloseConsoleNotifications();
    UninstallEngineProtocols();
    RemoveExistingFormBrowser2();
  }
  PrintDebugMessage(DEBUG_INFO, "EngineDriverEntry: %r\n", status);
  return status;
}

EFI_STATUS EngineDriverCleanup(EFI_STATUS Status) {
  // No package change is queued any more: what drivers do while their forms close is not
  // merged into a model that is about to go.
  UnregisterFormNotifications();
  // Every interactive question's driver hears that its forms close, while the model and
  // the cache still hold them.
  RunCallbackOnLoadQuestions(QUESTION_REQUEST_FORM_CLOSE);
  // The live cache has one entry per variable of the model it was loaded for: it goes
  // before the model, whose variable table gives its count.
  FreeValueBuffers(&gVariableCache, GetVariableCount());
  // So does the copy of the stored values that a reload of the cache (previous values,
  // defaults) leaves behind.
  FreeVariableCache();
  // The default caches are sized by the same table.
  FreeDefaultCaches();
  // The option lists' string-id caches belong to the form sets of the model.
  FreeOptionListCaches();
  FreeFormEngineState();
  FreeGlyphWidthTable();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gEngineSystemTable ? gEngineSystemTable->ConOut : nullptr;
  if (out) {
    out->Reset(out, FALSE);
    out->ClearScreen(out);
    out->EnableCursor(out, FALSE);
  }
  return Status;
}
