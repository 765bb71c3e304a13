// The boot-flow table. Other drivers (and the engine's own hot-key poll) steer a boot by
// a 32-bit request: open setup at a given page, bring up the boot menu, start the option
// of a hot key, fall back to removable media, or keep the boot waiting. Each request has one
// row here; the handshake applies the row once before the key wait, and consults it
// again after every boot option has failed.
#pragma once

#include "uefi/uefi.h"

struct BOOT_FLOW_ENTRY;
typedef EFI_STATUS (*BOOT_FLOW_HANDLER)(BOOT_FLOW_ENTRY *Row);

// One row, 40 bytes. Unused and Padding stay 0.
typedef struct BOOT_FLOW_ENTRY {
  UINT32 Flow;
  UINT16 Class;       // page to open, by its form set's class (0: none)
  UINT16 SubClass;
  UINT16 FormId;
  UINT8 Unused[6];
  UINT16 MessageStringId;  // in the driver's package (0: no message)
  UINT16 MessageSeconds;   // 0: until closed otherwise
  UINT8 GoToPage;
  UINT8 Success;      // RunBootFlowAction reports the handler's result
  UINT8 Retry;        // at boot time EFI_NOT_STARTED: wait and retry
  UINT8 Removable;    // at boot time try removable media, then a firmware-volume boot file
  UINT8 Stop;         // skip the key wait, cancel a setup request
  UINT8 Padding[7];
  BOOT_FLOW_HANDLER Handler;
} BOOT_FLOW_ENTRY;
static_assert(sizeof(BOOT_FLOW_ENTRY) == 40);
static_assert(offsetof(BOOT_FLOW_ENTRY, Unused) == 10);
static_assert(offsetof(BOOT_FLOW_ENTRY, MessageStringId) == 16);
static_assert(offsetof(BOOT_FLOW_ENTRY, GoToPage) == 20);
static_assert(offsetof(BOOT_FLOW_ENTRY, Padding) == 25);
static_assert(offsetof(BOOT_FLOW_ENTRY, Handler) == 32);

#define BOOT_FLOW_END 0xFFFFFFFFu
#define BOOT_FLOW_NONE 0
#define BOOT_FLOW_SETUP_PAGE 4
#define BOOT_FLOW_HOLD_RETRY 5
#define BOOT_FLOW_BOOT_MENU 6
#define BOOT_FLOW_DELEGATED 7
#define BOOT_FLOW_HOT_KEY 0xA
#define BOOT_FLOW_PLATFORM_IMAGE 0xB
#define BOOT_FLOW_PLATFORM_HOT_KEY 0x1005
#define BOOT_FLOW_FIRMWARE_UPDATE 0xA001

// The boot-flow table: its rows, ended by a row whose flow is BOOT_FLOW_END.
typedef BOOT_FLOW_ENTRY BOOT_FLOW_TABLE[];
extern BOOT_FLOW_TABLE gBootFlowTable;
extern UINT32 gStartPageIndex;         // the page setup opens first
extern UINT32 gStartPageFound;         // set once a boot-flow row chose gStartPageIndex
extern UINT64 gHotKeyBootOption;       // remembered by the hot-key poll; all ones: none

// The request in force: a non-zero "TPMBootFlow" wins over "BootFlow"; 0 without either.
UINT32 ReadEffectiveBootFlow(VOID);
// "BootFlow" itself (0 when absent or of another size), and writing it (boot-services
// access, 4 bytes).
UINT32 ReadStoredBootFlow(VOID);
VOID WriteStoredBootFlow(UINT32 Flow);
BOOT_FLOW_ENTRY *FindBootFlowEntry(UINT32 Flow);
EFI_STATUS RunBootFlowAction(VOID);
EFI_STATUS ApplyBootFlowAtBoot(VOID);
VOID SelectStartPageByIds(BOOT_FLOW_ENTRY *Row);
EFI_STATUS RequestBootMenu(BOOT_FLOW_ENTRY *Row);
EFI_STATUS BootHotKeyOption(BOOT_FLOW_ENTRY *Row);
EFI_STATUS SetPendingBootFlow7(BOOT_FLOW_ENTRY *Row);
EFI_STATUS ShowPlatformImage(BOOT_FLOW_ENTRY *Row);
VOID DetachEnginePagesAtSetupStart(VOID);

// The message of a boot-flow row: the popup window RunBootFlowAction opened and the timer
// that removes it after the row's seconds (null when there is none).
extern VOID *gBootFlowMessagePopup;
extern EFI_EVENT gBootFlowMessageTimer;
// Timer notify of a row's seconds: the message window goes (its cells are blanked), is
// forgotten, and the timer event is closed.
VOID EFIAPI BootFlowTimeoutCallback(EFI_EVENT Event, VOID *Context);

inline EFI_GUID gTpmBootFlowVariableGuid = {
    0xB6460A49, 0x0AC1, 0x484F, {0xAE, 0x58, 0xF1, 0x6E, 0xB2, 0x39, 0xDB, 0x3D}};
