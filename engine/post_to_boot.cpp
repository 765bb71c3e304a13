// The post-to-boot handshake: sign-on, the press-key wait, boot-flow requests, setup and
// the boot. It loops between trying boot options and setup, and only leaves when a
// started image never comes back or the machine is reset.
#include "engine/post_to_boot.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_flow.h"
#include "engine/boot_launch.h"
#include "engine/boot_logo.h"
#include "engine/boot_menu.h"
#include "engine/boot_options.h"
#include "engine/build_year_strings.h"
#include "engine/defaults.h"
#include "engine/engine_entry.h"
#include "engine/engine_globals.h"
#include "engine/engine_variables.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/legacy_order.h"
#include "engine/option_lists.h"
#include "engine/passwords.h"
#include "engine/post_hooks.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/timer_helpers.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "frontend/setup_entry.h"
#include "resources/string_ids.h"
#include "uefi/hardware.h"

UINT64 gHandshakeDepth = 0;
UINT32 gPendingBootFlow = 0;
UINT8 gEnterSetup = 0;
UINT32 gAccessLevel = ACCESS_LEVEL_UNDECIDED;
UINT8 gBootFlowHold = 0;
UINT8 gInSetup = 0;
UINT8 gGraphicalSetupRunning = 0;
EFI_EVENT gFrontEndPostTimer = nullptr;

namespace {

// Signals for other drivers' protocol notifications.
EFI_GUID kBootFlowSettledSignal = {0xFEF8E123, 0x4A35, 0x404C, {0x94, 0x95, 0xDC, 0xCE, 0x76, 0x37, 0x11, 0xEF}};
EFI_GUID kKeyWaitBeginSignal = {0x1CBFC9B6, 0x7F1E, 0x4E9E, {0x80, 0x1F, 0xFB, 0xCE, 0x4D, 0x92, 0xA7, 0x6D}};
EFI_GUID kKeyWaitEndSignal = {0xCAD40D6E, 0xC871, 0x4398, {0x91, 0x0D, 0x2D, 0x74, 0xEE, 0x94, 0x71, 0x1A}};
EFI_GUID kSetupReturnedSignal = {0x03CCB061, 0xCDA8, 0x4C45, {0x96, 0x09, 0xEC, 0xDB, 0xCF, 0xD9, 0xE2, 0x39}};
EFI_GUID kFirstLaunchReturnedSignal = {0xC48D651C, 0x9D0E, 0x4CE7, {0xAD, 0x39, 0xED, 0xD1, 0xAB, 0x83, 0x6B, 0x30}};

// Another driver's report of a failed previous boot, and the check that decides whether
// the user is asked about it.
EFI_GUID kBootFailureReportProtocolGuid = {
    0x3EBBF3E6, 0x455B, 0x4526, {0x86, 0x45, 0xAE, 0x5D, 0xF3, 0x27, 0xFB, 0xCD}};
EFI_GUID kBootFailureCheckProtocolGuid = {
    0xE9B69347, 0x0A01, 0x43BE, {0x99, 0xC1, 0x85, 0xC0, 0xE1, 0x46, 0xD4, 0xE0}};

// Only the flags, AskUser and Collect are ours to use; the Unused* fields belong to the
// other driver and are left alone.
typedef struct {
  UINT8 UnusedFlag;
  UINT8 FailurePending;   // +1
  UINT8 FailureRecorded;  // +2
  UINT8 UnusedBytes[5];
  EFI_STATUS(EFIAPI *AskUser)(UINT8 *Answer);  // +8
  VOID *UnusedFunctions[2];
  VOID(EFIAPI *Collect)(VOID);  // +32
} BOOT_FAILURE_REPORT_PROTOCOL;
static_assert(offsetof(BOOT_FAILURE_REPORT_PROTOCOL, FailurePending) == 1);
static_assert(offsetof(BOOT_FAILURE_REPORT_PROTOCOL, AskUser) == 8);
static_assert(offsetof(BOOT_FAILURE_REPORT_PROTOCOL, UnusedFunctions) == 16);
static_assert(offsetof(BOOT_FAILURE_REPORT_PROTOCOL, Collect) == 32);
static_assert(sizeof(BOOT_FAILURE_REPORT_PROTOCOL) == 40);

typedef struct {
  EFI_STATUS(EFIAPI *ShouldReport)(BOOT_FAILURE_REPORT_PROTOCOL *Report);
} BOOT_FAILURE_CHECK_PROTOCOL;

#define ASK_USER_ENTER_SETUP ((EFI_STATUS)0x88000001ull)
#define SETUP_VARIABLE_SIZE 452
#define KEYBOARD_STATUS_PORT 0x64
#define KEYBOARD_OUTPUT_FULL 0x01
#define POST_CODE_PORT 0x80
#define TENTH_OF_SECOND 1000000ull  // in 100 ns units
#define NOT_STARTED EFI_NOT_STARTED

VOID RaiseHotKeyHook(VOID) { RaiseHookWithArgs(HOOK_CHECK_HOTKEYS, PollPostHotKeys, nullptr, 0); }

// The "Setup" variable of the platform, or null; *Size gets its size.
UINT8 *ReadPlatformSetup(UINTN *Size) {
  UINT8 *setup = (UINT8 *)ReadVariableAlloc(u"Setup", &gSetupVariableGuid, nullptr, Size);
  if (setup && *Size < SETUP_VARIABLE_SIZE) FreeAndNullPointer((VOID **)&setup);
  return setup;
}

// Another driver reported a failed previous boot: the user may be asked whether to open
// setup, and the platform's failure flag is cleared once it was shown.
VOID CheckBootFailureReport(VOID) {
  BOOT_FAILURE_REPORT_PROTOCOL *report = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&kBootFailureReportProtocolGuid, nullptr, (VOID **)&report)) || !report) return;
  UINTN setup_size = 0;
  if (ReadStoredBootFlow() == BOOT_FLOW_DELEGATED) {
    UINT8 *setup = ReadPlatformSetup(&setup_size);
    if (setup && setup[4] != 0 && setup[5] != 2 && report->Collect) report->Collect();
    FreeAndNullPointer((VOID **)&setup);
    report->FailurePending = 0;
  } else if (report->Collect) {
    report->Collect();
  }
  BOOT_FAILURE_CHECK_PROTOCOL *check = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&kBootFailureCheckProtocolGuid, nullptr, (VOID **)&check)) || !check ||
      !check->ShouldReport || EFI_ERROR(check->ShouldReport(report)))
    return;
  UINT8 *setup = ReadPlatformSetup(&setup_size);
  BOOLEAN ask = report->FailurePending == 1 || report->FailureRecorded == 1 ||
                (setup && setup[364] == 1 && setup[363] == 11);
  FreeAndNullPointer((VOID **)&setup);
  if (!ask) return;
  ClearGopScreen();
  gLogoShown = FALSE;
  UINT8 answer = 0;
  EFI_STATUS status = report->AskUser ? report->AskUser(&answer) : EFI_UNSUPPORTED;
  if (status == ASK_USER_ENTER_SETUP || answer == 1) {
    gEnterSetup = 1;
    gPendingBootFlow = 0;
    WriteStoredBootFlow(0);
  }
  UINT8 flags[2] = {0, 0};
  UINTN size = sizeof(flags);
  UINT32 attributes = 0;
  if (!EFI_ERROR(gRT->GetVariable((CHAR16 *)u"CMOSfailflag", &gCmosFailFlagVariableGuid, &attributes, &size, flags)) &&
      size == sizeof(flags) && flags[1] == 1) {
    flags[1] = 0;
    gRT->SetVariable((CHAR16 *)u"CMOSfailflag", &gCmosFailFlagVariableGuid,
                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                     sizeof(flags), flags);
  }
}

// Keys pressed while the keyboard controller still holds data from before the engine:
// the delegated boot flow gives the user a second to press one.
VOID WaitForEarlyKeys(VOID) {
  if (gEnterSetup || ReadStoredBootFlow() != BOOT_FLOW_DELEGATED) return;
  UINT8 status = IoRead8(KEYBOARD_STATUS_PORT);
  if (!(status & KEYBOARD_OUTPUT_FULL)) return;
  EFI_EVENT timer = nullptr;
  CreateTimerEvent(&timer, KeyCheckTimerCallback, nullptr, TimerPeriodic, TENTH_OF_SECOND, TPL_CALLBACK);
  IoWrite8(POST_CODE_PORT, status);
  gBS->Stall(1000000);
  RaiseHotKeyHook();
  CloseEventAndClear(&timer);
}

// The wait in tenths of a second, or 0 when the stored timeout is absent and 10 s were
// stored in its place.
UINT64 ReadTimeoutTenths(VOID) {
  UINT64 size = 0;
  UINT16 seconds = 10;
  UINT8 *stored = (UINT8 *)ReadVariableByIndex(VARIABLE_INDEX_TIMEOUT, &size);
  if (stored && size >= sizeof(UINT16)) {
    memcpy(&seconds, stored, sizeof(seconds));
  } else {
    WriteVariableByIndex(VARIABLE_INDEX_TIMEOUT, &seconds, sizeof(seconds));
  }
  FreeAndNullPointer((VOID **)&stored);
  return TimeoutInTenths(seconds);
}

// Weighs a pending boot flow or setup request against the flow stored in "BootFlow". With
// the delegated flow (7) stored, only a bare pending 7 goes on (and is dropped, being
// stored already); anything else ends the handshake. Another stored flow wins over the
// pending one, and an empty store takes the pending flow. FALSE when the handshake ends.
BOOLEAN ReconcileStoredBootFlow(VOID) {
  if (!gPendingBootFlow && !gEnterSetup) return TRUE;
  UINT32 stored = ReadStoredBootFlow();
  if (stored == BOOT_FLOW_DELEGATED) {
    if (gPendingBootFlow != BOOT_FLOW_DELEGATED || gEnterSetup) return FALSE;
    gPendingBootFlow = 0;
  } else if (stored != 0) {
    gPendingBootFlow = 0;
  } else {
    WriteStoredBootFlow(gPendingBootFlow);
  }
  return TRUE;
}

VOID RunKeyWait(UINT64 Tenths) {
  volatile BOOLEAN expired = Tenths == 0;
  EFI_EVENT timer = nullptr;
  if (Tenths != 0 && Tenths != MAX_UINT64)
    CreateTimerEvent(&timer, SetFlagCallback, (VOID *)&expired, TimerRelative, Tenths * TENTH_OF_SECOND,
                     TPL_CALLBACK);
  SignalProtocolGuid(&kKeyWaitBeginSignal);
  while (!expired) {
    if (gEnterSetup || gPendingBootFlow) {
      expired = TRUE;
      break;
    }
    RaiseHotKeyHook();
    RaiseHook(HOOK_POST_KEY_WAIT_POLL, nullptr);
    CpuPause();
  }
  SignalProtocolGuid(&kKeyWaitEndSignal);
  CloseEventAndClear(&timer);
}

// Runs setup if it was requested and the signed-in level may use it. TRUE when setup ran,
// with its status in *Result.
BOOLEAN EnterSetupIfRequested(EFI_STATUS *Result) {
  if (gAccessLevel == ACCESS_LEVEL_USER) gEnterSetup = 0;
  if (!gEnterSetup) return FALSE;
  if (gPostStatus != POST_STATUS_BOOT_MENU) gPostStatus = POST_STATUS_ENTERING_SETUP;
  gPostMessagesEnabled = FALSE;
  gInSetup = 1;
  if (gST->ConIn) gST->ConIn->Reset(gST->ConIn, FALSE);
  BOOLEAN boot_menu = gPostStatus == POST_STATUS_BOOT_MENU;
  *Result = EnterGraphicalSetup();
  if (*Result == EFI_NOT_FOUND) {
    PrintDebugMessage(DEBUG_INFO, "Setup was requested but the graphical setup cannot be shown\n");
    // The boot menu asked for during POST is then the engine's own.
    if (boot_menu) RunBootMenuWithoutGraphicalSetup();
  }
  SignalProtocolGuid(&kSetupReturnedSignal);
  gInSetup = 0;
  gPostMessagesEnabled = TRUE;
  return TRUE;
}

// "No option to boot to." and a wait for a key (left unread), then the hot keys.
VOID ShowNoBootOptionAndWait(VOID) {
  // On the quiet-boot logo the console's text is not drawn: the message would wait for a
  // key behind the logo, unseen. The screen goes back to the text console first.
  SwitchScreenToText();
  CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, STR_NO_BOOT_OPTION, nullptr);
  // The message starts a line of its own, wherever earlier drawing left the cursor.
  if (text && gST->ConOut && gST->ConOut->Mode && gST->ConOut->Mode->CursorColumn != 0)
    gST->ConOut->OutputString(gST->ConOut, (CHAR16 *)u"\r\n");
  if (text && gST->ConOut) gST->ConOut->OutputString(gST->ConOut, text);
  FreeAndNullPointer((VOID **)&text);
  if (gST->ConIn && gST->ConIn->WaitForKey) {
    UINTN index = 0;
    gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
  }
  RaiseHotKeyHook();
  // The hot keys had their look at the key; one they left unread is dropped, so that
  // the next wait waits for a new key.
  if (gST->ConIn) {
    EFI_INPUT_KEY key;
    while (!EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &key))) {
    }
  }
}

// A legacy option whose device group is missing, damaged or led by a disabled device is
// not launched.
BOOLEAN LegacyGroupUsable(const BOOT_OPTION *Option) {
  UINTN size = 0;
  UINT8 *order = (UINT8 *)ReadVariableAlloc(u"LegacyDevOrder", &gLegacyDevOrderVariableGuid, nullptr, &size);
  BOOLEAN usable = FALSE;
  UINT64 group = Option->LegacyGroupOffset;
  if (order && group <= size && size - group >= 8) {
    UINT16 length;
    memcpy(&length, order + group + 4, sizeof(length));
    usable = length != 0 && length < size && order[group + 7] == 0;
  }
  FreeAndNullPointer((VOID **)&order);
  return usable;
}

enum BootOutcome { BOOT_GO_TO_SETUP, BOOT_RETURN, BOOT_EXHAUSTED };

// The boot proper: BootNext first, then the BootOrder options that come before the first
// missing or inactive one.
BootOutcome BootOptions(EFI_STATUS *Result, BOOLEAN *FirstLaunchDone) {
  // A missing or damaged (not 81-byte) password record is rebuilt before the boot, so
  // that the next boot finds the record complete; the forms parsed for it are let go.
  UINT64 record_size = 0;
  UINT8 *record = ReadPasswordRecord(&record_size);
  WipeAndFreeBuffer((VOID **)&record, (UINTN)record_size);
  if (record_size != PASSWORD_RECORD_SIZE) EngineDriverCleanup(ApplyDefaultValues());

  gPostStatus = POST_STATUS_BOOTING;
  RaiseHook(HOOK_NORMAL_BOOT, nullptr);

  UINT16 next = 0;
  UINTN size = sizeof(next);
  EFI_STATUS status = gRT->GetVariable((CHAR16 *)u"BootNext", &gEfiGlobalVariableGuid, nullptr, &size, &next);
  if (!EFI_ERROR(status) && size == sizeof(next)) {
    // BootNext is used once: it goes before the launch, whatever the launch does.
    gRT->SetVariable((CHAR16 *)u"BootNext", &gEfiGlobalVariableGuid,
                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, 0,
                     nullptr);
    if (gPendingBootFlow == BOOT_FLOW_DELEGATED) {
      ClearBootFlowRequest();
      return BOOT_RETURN;
    }
    LaunchBootOption(next, nullptr, 0);
  }

  UINTN order_size = 0;
  UINT16 *order = (UINT16 *)ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, &order_size);
  UINTN count = order ? order_size / sizeof(UINT16) : 0;
  UINTN run = 0;
  while (run < count) {
    BOOT_OPTION *option = FindBootOption(order[run]);
    if (!option || !(option->Attributes & LOAD_OPTION_ACTIVE)) break;
    run++;
  }

  BootOutcome outcome = BOOT_EXHAUSTED;
  if (run == 0) {
    EFI_STATUS flow = ApplyBootFlowAtBoot();
    while (flow == NOT_STARTED) {
      ShowNoBootOptionAndWait();
      if (gEnterSetup) {
        outcome = BOOT_GO_TO_SETUP;
        break;
      }
      flow = ApplyBootFlowAtBoot();
      gPendingBootFlow = 0;
    }
  } else {
    if (!gEnterSetup) CancelFrontEndPostTimer();
    for (BOOLEAN again = TRUE; again;) {
      again = FALSE;
      for (UINTN j = 0; j < run; j++) {
        BOOT_OPTION *option = FindBootOption(order[j]);
        if (!option || !(option->Attributes & LOAD_OPTION_ACTIVE)) continue;
        if (IsLegacyBootOption(option) && !LegacyGroupUsable(option)) continue;
        status = LaunchBootOption(order[j], &order[j], run - j);
        if (!*FirstLaunchDone) {
          *FirstLaunchDone = TRUE;
          SignalProtocolGuid(&kFirstLaunchReturnedSignal);
          if (gPendingBootFlow == BOOT_FLOW_DELEGATED) {
            *Result = status;
            ClearBootFlowRequest();
            FreeAndNullPointer((VOID **)&order);
            return BOOT_RETURN;
          }
        }
      }
      if (ApplyBootFlowAtBoot() == NOT_STARTED) {
        RaiseHotKeyHook();
        if (gEnterSetup) outcome = BOOT_GO_TO_SETUP;
        else again = TRUE;
      }
    }
  }
  FreeAndNullPointer((VOID **)&order);
  return outcome;
}

}  // namespace

UINT64 TimeoutInTenths(UINT16 Seconds) {
  if (Seconds == 0xFFFF) return MAX_UINT64;
  if (Seconds > 6552) return 0xFFFE;
  return (UINT64)Seconds * 10;
}

VOID ClearBootFlowRequest(VOID) {
  gPendingBootFlow = 0;
  if (gHandshakeDepth) gHandshakeDepth--;
  WriteStoredBootFlow(0);
}

VOID CancelFrontEndPostTimer(VOID) {
  if (!gFrontEndPostTimer) return;
  gBS->SetTimer(gFrontEndPostTimer, TimerCancel, 0);
  CloseEventAndClear(&gFrontEndPostTimer);
}

EFI_STATUS EFIAPI PostMgrRunPostToBoot(VOID) {
  EFI_STATUS result = EFI_SUCCESS;
  if (gHandshakeDepth++ != 0) {
    // A nested call (from a driver a boot option started) only enters setup.
    gEnterSetup = 1;
    result = EFI_UNSUPPORTED;
    EnterSetupIfRequested(&result);
    gHandshakeDepth--;
    return result;
  }

  UINT8 update = 0;
  UINTN size = sizeof(update);
  if (!EFI_ERROR(gRT->GetVariable((CHAR16 *)u"EnterJxUpdate", &gEnterJxUpdateVariableGuid, nullptr, &size, &update)) &&
      size == sizeof(update) && update == 1)
    gPendingBootFlow = BOOT_FLOW_FIRMWARE_UPDATE;
  RaiseHook(HOOK_POST_TO_BOOT_BEGIN, nullptr);
  if (!gConsoleControl) InitPostScreen();
  if (!gVariableCache) LoadVariableCache(nullptr);
  CloseEventAndClear(&gKeyCheckTimer);
  WaitForEarlyKeys();
  // The rest runs at the application level, whatever level the caller had.
  gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(TPL_APPLICATION);

  EnumerateBootOptions();
  InitPlatformLanguages();
  FillBuildYearStrings();
  gPostStatus = POST_STATUS_POST_SCREEN;
  UINT64 wait = ReadTimeoutTenths();
  RaiseHotKeyHook();
  if (!ReconcileStoredBootFlow()) {
    ClearBootFlowRequest();
    return EFI_UNSUPPORTED;
  }
  SignalProtocolGuid(&kBootFlowSettledSignal);
  CheckBootFailureReport();

  EFI_STATUS flow = RunBootFlowAction();
  if (flow == EFI_UNSUPPORTED) {
    gBootFlowHold = 1;
    wait = MAX_UINT64;
  } else if (flow == NOT_STARTED) {
    wait = 0;
  }
  if (gPendingBootFlow == BOOT_FLOW_DELEGATED) {
    if (gAccessLevel == ACCESS_LEVEL_UNDECIDED && GetPasswordInstalledState().User) {
      ClearBootFlowRequest();
      return EFI_UNSUPPORTED;
    }
  } else {
    gPendingBootFlow = 0;
  }

  RunKeyWait(wait);
  if (!gBootFlowHold && gPendingBootFlow) {
    // A hot key asked for a boot flow during the wait.
    WriteStoredBootFlow(gPendingBootFlow);
    RunBootFlowAction();
  }

  BOOLEAN first_launch_done = FALSE;
  BOOLEAN to_setup = TRUE;
  BOOLEAN nothing_started = FALSE;
  for (;;) {
    if (to_setup) {
      // Setup, held there while the boot flow says so and setup can be shown.
      BOOLEAN entered = EnterSetupIfRequested(&result);
      while (gBootFlowHold && entered && !EFI_ERROR(result)) {
        gEnterSetup = 1;
        entered = EnterSetupIfRequested(&result);
      }
      if (nothing_started && (!entered || result == EFI_NOT_FOUND)) {
        // Nothing booted and setup cannot be shown: the user is told, and a key starts
        // the boot again instead of the same options being tried again at once.
        gEnterSetup = 0;
        ShowNoBootOptionAndWait();
      }
    }
    to_setup = FALSE;
    nothing_started = FALSE;

    BootOutcome outcome = BootOptions(&result, &first_launch_done);
    if (outcome == BOOT_RETURN) return result;
    if (outcome == BOOT_GO_TO_SETUP) {
      to_setup = TRUE;
      continue;
    }
    // The run is exhausted: setup, or for a user without setup rights the legacy BIOS's
    // own boot.
    if (gAccessLevel != ACCESS_LEVEL_USER) {
      gEnterSetup = 1;
      to_setup = TRUE;
      nothing_started = TRUE;
    } else {
      if (!EFI_ERROR(LocateLegacyBios())) gLegacyBios->LegacyBoot(gLegacyBios, nullptr, 0, nullptr);
      ShowNoBootOptionAndWait();
    }
  }
}
