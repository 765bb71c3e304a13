// The engine's hook members that run before setup.
#include "engine/post_hooks.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_flow.h"
#include "engine/boot_launch.h"
#include "engine/boot_logo.h"
#include "engine/engine_variables.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/hot_keys.h"
#include "engine/key_action.h"
#include "engine/popups.h"
#include "engine/post_manager.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/post_to_boot.h"
#include "engine/post_window.h"
#include "engine/text_screen.h"
#include "engine/timer_helpers.h"
#include "resources/string_ids.h"
#include "uefi/protocol/key_code.h"

VOID CheckOsIndicationsAtPost(VOID) {
  ResetPostMessageWindow(80, 24);
  if (!gRT) return;
  UINT64 supported = EFI_OS_INDICATIONS_BOOT_TO_FW_UI;
  EFI_STATUS status = gRT->SetVariable((CHAR16 *)u"OsIndicationsSupported", &gEfiGlobalVariableGuid,
                                       EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                       sizeof(supported), &supported);
  if (EFI_ERROR(status)) return;

  UINT64 indications = 0;
  UINT32 attributes = 0;
  UINTN size = sizeof(indications);
  status = gRT->GetVariable((CHAR16 *)u"OsIndications", &gEfiGlobalVariableGuid, &attributes, &size, &indications);
  if (status == EFI_NOT_FOUND) {
    indications = 0;
    gRT->SetVariable((CHAR16 *)u"OsIndications", &gEfiGlobalVariableGuid,
                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                     sizeof(indications), &indications);
    return;
  }
  if (EFI_ERROR(status) || !(indications & EFI_OS_INDICATIONS_BOOT_TO_FW_UI)) return;
  // The operating system asked to boot into the firmware's setup: a boot-flow request.
  UINT32 flow = BOOT_FLOW_ENTER_SETUP;
  gRT->SetVariable((CHAR16 *)BOOT_FLOW_VARIABLE_NAME, &gBootFlowVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                   sizeof(flow), &flow);
  indications &= ~EFI_OS_INDICATIONS_BOOT_TO_FW_UI;
  gRT->SetVariable((CHAR16 *)u"OsIndications", &gEfiGlobalVariableGuid, attributes, size, &indications);
}

// --- Keys pressed while the sign-on screen waits ------------------------------------------

namespace {

BOOLEAN gBootMenuMessageShown = FALSE;

// Reads one key; FALSE when none is waiting (an empty partial report counts as none).
BOOLEAN ReadOneKey(KEY_CODE_PROTOCOL *Reader, KEY_CODE_DATA *Key) {
  memset(Key, 0, sizeof(*Key));
  if (EFI_ERROR(Reader->ReadKeyCode(Reader, Key))) return FALSE;
  return !IsEmptyPartialKey(Key);
}

VOID HideLogoForTextScreen(VOID) {
  gLogoShown = FALSE;
  ClearGopScreen();
  ClearBgrtDisplayedStatus();
  RaiseHook(HOOK_LOGO_HIDDEN, nullptr);
  ShowBootLogo();
}

VOID ExamineHotKey(const KEY_CODE_DATA &Key) {
  UINT16 scan = Key.KeyData.Key.ScanCode;
  CHAR16 character = Key.KeyData.Key.UnicodeChar;
  UINT32 shift = Key.KeyData.KeyState.KeyShiftState;
  BOOLEAN plain = MatchKeyShiftState(shift, 0);
  if (plain && character == 0 && (scan == SCAN_DELETE || scan == SCAN_F2)) {
    gEnterSetup = 1;
  } else if (plain && scan == 0 && character == u'.') {
    gEnterSetup = 1;
  } else if (plain && character == 0 && scan == SCAN_F8) {
    if (!gBootMenuMessageShown) {
      gBootMenuMessageShown = TRUE;
      CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, STR_ENTERING_BOOT_MENU, nullptr);
      if (text) {
        gPostManager.DisplayPostMessage(text);
        FreeAndNullPointer((VOID **)&text);
      }
    }
    gPendingBootFlow = BOOT_FLOW_BOOT_MENU;
  } else if (const HOT_KEY_ENTRY *hot = FindHotKeyForKey(scan, character, shift)) {
    gPendingBootFlow = BOOT_FLOW_HOT_KEY;
    gHotKeyBootOption = hot->BootOptionNumber;
  } else if (character == u'\t' && scan == 0 && gLogoShown) {
    // The platform hot-key matchers of this board form an empty list; Tab uncovers the
    // text post screen behind the logo.
    HideLogoForTextScreen();
  }
}

}  // namespace

VOID ResetHotKeyPollState(VOID) { gBootMenuMessageShown = FALSE; }

VOID PollPostHotKeys(VOID *Context, UINT64 Value) {
  (VOID)Context;
  (VOID)Value;
  if (!gST || !gST->ConIn || !gST->ConsoleInHandle || gEnterSetup || gPendingBootFlow) return;
  // The keys typed while a popup waits for its answer are the popup's: the post screen's
  // key-check timer would otherwise take them as hot keys.
  if (PopupIsRunning()) return;
  KEY_CODE_PROTOCOL *reader = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gKeyCodeProtocolGuid, (VOID **)&reader)) || !reader)
    return;
  KEY_CODE_DATA key;
  while (ReadOneKey(reader, &key)) {
    // Only the first key of a pass counts: the rest of what was typed is dropped.
    KEY_CODE_DATA dropped;
    while (!EFI_ERROR(reader->ReadKeyCode(reader, &dropped)) && !IsEmptyPartialKey(&dropped)) {
    }
    ExamineHotKey(key);
  }
}

// --- BOOT_FLOW_QUERY_PROTOCOL, for drivers that need to know what this boot will do --------

namespace {

EFI_STATUS EFIAPI QueryBootFlowRequestEntry(UINT8 *EnterSetup, UINT32 *PendingFlow) {
  return QueryBootFlowRequest(EnterSetup, PendingFlow);
}
VOID EFIAPI StopKeyCheckTimerEntry(VOID) { StopKeyCheckTimer(); }
EFI_STATUS EFIAPI RunHddSecurityPreBootEntry(VOID) { return EFI_UNSUPPORTED; }

BOOT_FLOW_QUERY_PROTOCOL gBootFlowQuery = {QueryBootFlowRequestEntry, StopKeyCheckTimerEntry,
                                           RunHddSecurityPreBootEntry};

}  // namespace

EFI_HANDLE gBootFlowQueryHandle = nullptr;
UINT8 *gPlatformDataBlock = nullptr;

EFI_STATUS QueryBootFlowRequest(UINT8 *EnterSetup, UINT32 *PendingFlow) {
  RaiseHookWithArgs(HOOK_CHECK_HOTKEYS, PollPostHotKeys, nullptr, 0);
  if (EnterSetup) *EnterSetup = gEnterSetup;
  if (PendingFlow) *PendingFlow = gPendingBootFlow;
  return (!gEnterSetup && !gPendingBootFlow) ? EFI_NOT_READY : EFI_SUCCESS;
}

VOID StopKeyCheckTimer(VOID) { CloseEventAndClear(&gKeyCheckTimer); }

VOID PublishBootFlowQuery(VOID) {
  if (!gBootFlowQueryHandle)
    gBS->InstallProtocolInterface(&gBootFlowQueryHandle, &gBootFlowQueryProtocolGuid, EFI_NATIVE_INTERFACE,
                                  &gBootFlowQuery);
  gPlatformDataBlock = nullptr;
  gBS->LocateProtocol(&gPlatformDataBlockGuid, nullptr, (VOID **)&gPlatformDataBlock);
}

VOID UnpublishBootFlowQuery(VOID) {
  if (gBootFlowQueryHandle)
    gBS->UninstallProtocolInterface(gBootFlowQueryHandle, &gBootFlowQueryProtocolGuid, &gBootFlowQuery);
  gBootFlowQueryHandle = nullptr;
  gPlatformDataBlock = nullptr;
}

VOID CancelPostTimerEvent(VOID) { CancelFrontEndPostTimer(); }

// --- Boxes of the launcher ------------------------------------------------------------------

VOID ShowSecureBootViolation(EFI_STATUS Status) {
  if (Status != EFI_SECURITY_VIOLATION) return;
  // On the quiet-boot logo the console's text is not drawn: the box would wait for its
  // Enter unseen. The screen goes back to the text console first.
  SwitchScreenToText();
  SelectTextModeForScreen();
  CHAR16 *title = GetHiiStringWithFallback(gDriverHiiHandle, STR_SECURE_BOOT_VIOLATION, nullptr);
  CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, STR_SECURE_BOOT_VIOLATION_TEXT, nullptr);
  ClearScreen();
  FlushScreenBuffer();
  UINT16 buttons[1] = {STR_BUTTON_OK};
  UINT8 result = 0;
  if (gPostManager.MessageBoxEx)
    gPostManager.MessageBoxEx(title, text, nullptr, 5, 4, buttons, 1, nullptr, 0, &result, nullptr);
  FreeAndNullPointer((VOID **)&title);
  FreeAndNullPointer((VOID **)&text);
}

VOID ShowBootImageRejected(EFI_STATUS Status) {
  if (Status == EFI_SECURITY_VIOLATION || Status == EFI_ACCESS_DENIED) {
    UINT64 saved = gPostStatus;
    gPostStatus = POST_STATUS_IN_SETUP;
    ShowSecureBootViolation(EFI_SECURITY_VIOLATION);
    gPostStatus = saved;
  }
  ClearBgrtDisplayedStatus();
}
