// The post-to-boot handshake behind the post manager's RunPostToBoot: everything from
// the sign-on screen until an OS loader has been started.
#pragma once

#include "uefi/uefi.h"

#define ACCESS_LEVEL_UNDECIDED 0
#define ACCESS_LEVEL_USER 1
#define ACCESS_LEVEL_ADMINISTRATOR 2

extern UINT64 gHandshakeDepth;
extern UINT32 gPendingBootFlow;
extern UINT8 gEnterSetup;
extern UINT32 gAccessLevel;
extern UINT8 gBootFlowHold;
extern UINT8 gInSetup;
// Set for the length of a graphical setup visit; SendForm refuses to run meanwhile.
extern UINT8 gGraphicalSetupRunning;
// The front end's post timer event (cancelled and closed before booting).
extern EFI_EVENT gFrontEndPostTimer;
// Stops the front end's post timer, if it has one running, and closes it.
VOID CancelFrontEndPostTimer(VOID);

EFI_STATUS EFIAPI PostMgrRunPostToBoot(VOID);
VOID ClearBootFlowRequest(VOID);

// Timeout in tenths of a second from the stored 16-bit seconds: 0xFFFF waits for ever
// (returned as MAX_UINT64), above 6552 gives 0xFFFE tenths, else ten tenths per second.
UINT64 TimeoutInTenths(UINT16 Seconds);
