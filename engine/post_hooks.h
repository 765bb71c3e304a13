// The engine's own members of the hook lists that run before setup.
#pragma once

#include "uefi/uefi.h"

// Default and first member of the engine-start hook: clears the post message window, and
// when the OS asked through OsIndications to boot into firmware UI, requests setup.
VOID CheckOsIndicationsAtPost(VOID);

#define EFI_OS_INDICATIONS_BOOT_TO_FW_UI 0x0000000000000001ull
// The engine's boot-flow request variable (boot-services access, 4 bytes).
#define BOOT_FLOW_VARIABLE_NAME u"BootFlow"
#define BOOT_FLOW_ENTER_SETUP 4

// Default and first member of the hot-key hook: the keys of the press-key wait. DEL, F2
// and "." request setup, F8 the boot menu, a hot key of a boot option boots it, and Tab
// uncovers the text post screen behind the logo. Only the first key of a pass counts.
VOID PollPostHotKeys(VOID *Context, UINT64 Value);
// Forgets that "Entering Boot Menu..." was shown (a new boot).
VOID ResetHotKeyPollState(VOID);

// The boot-flow query interface other drivers use to learn whether the user asked for
// setup or a boot flow.
typedef EFI_STATUS(EFIAPI *BOOT_FLOW_QUERY_REQUEST)(UINT8 *EnterSetup, UINT32 *PendingFlow);
typedef VOID(EFIAPI *BOOT_FLOW_STOP_KEY_CHECK_TIMER)(VOID);
typedef EFI_STATUS(EFIAPI *BOOT_FLOW_RUN_HDD_SECURITY_PRE_BOOT)(VOID);
typedef struct {
  BOOT_FLOW_QUERY_REQUEST QueryBootFlowRequest;
  BOOT_FLOW_STOP_KEY_CHECK_TIMER StopKeyCheckTimer;
  BOOT_FLOW_RUN_HDD_SECURITY_PRE_BOOT RunHddSecurityPreBoot;
} BOOT_FLOW_QUERY_PROTOCOL;
inline EFI_GUID gBootFlowQueryProtocolGuid = {
    0x42544F90, 0xB0C2, 0x42F2, {0x88, 0x4D, 0x27, 0x69, 0xAE, 0x65, 0x99, 0xC5}};
// Another driver's block of platform data; the engine only keeps its address.
inline EFI_GUID gPlatformDataBlockGuid = {
    0x0302CB4F, 0xAF05, 0x4A16, {0x99, 0xA9, 0x31, 0xAD, 0xCF, 0x87, 0x08, 0x90}};
extern UINT8 *gPlatformDataBlock;
// The handle the query interface is installed on.
extern EFI_HANDLE gBootFlowQueryHandle;

// Polls the hot keys once more, then reports whether setup was requested and which boot
// flow is pending; EFI_NOT_READY while there is neither.
EFI_STATUS QueryBootFlowRequest(UINT8 *EnterSetup, UINT32 *PendingFlow);
VOID StopKeyCheckTimer(VOID);
// Member of the engine-start hook: installs the query interface and finds the platform
// data block.
VOID PublishBootFlowQuery(VOID);
VOID UnpublishBootFlowQuery(VOID);
// Default and first member of the before-EFI-boot hook: the front end's post timer goes.
VOID CancelPostTimerEvent(VOID);

// Messages for a boot image that failed verification or would not load.
VOID ShowSecureBootViolation(EFI_STATUS Status);
VOID ShowBootImageRejected(EFI_STATUS Status);
