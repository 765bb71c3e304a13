// One visit of the graphical setup: the graphics mode and the layout factors, the GUI's
// roots, back buffer and fonts, the pages built at GUI start, the post manager's boxes
// taken over while setup runs, the boot-device popup when the boot-menu key was pressed,
// the main loop, and the teardown that leaves nothing behind for the next visit.
#pragma once

#include "frontend/model/layout_nodes.h"
#include "frontend/pointer_reader.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/uefi.h"

// The width the front end's page tables are designed for.
#define SETUP_DESIGN_WIDTH 1024
#define SETUP_DESIGN_HEIGHT 768

// The boot-device popup's texts and the "Enter Setup" item.
#define BOOT_POPUP_TITLE_STRING 0x4E
#define BOOT_POPUP_HELP_STRING 0x52
#define BOOT_POPUP_ENTER_SETUP_STRING 0x53
#define BOOT_POPUP_UNAVAILABLE_STRING 1

// What the pointer device is told at the start of a visit.
#define SETUP_POINTER_SPEED 3

// The black backdrop shown under the boot-device popup.
#define BLANK_PAGE_NODE_KEY 0x1100
extern LAYOUT_NODE BlankPageNode;

// Sets the first mode whose horizontal resolution is 1024 (queried from mode 0 up until a
// query fails); the mode stays when none is 1024 wide.
VOID SelectSetupGopMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop);
// Builds the GUI, takes over the post manager's boxes, opens the setup pages and runs the
// main loop until the user leaves; the post manager gets its own entries back.
EFI_STATUS StartSetupGui(VOID);
// Releases what the visit kept: the pointer device, the pointer support, the fonts, the
// widget tree, the toolkit's services and every page tree built in this visit.
VOID StopSetupGui(VOID);
// Frees every page tree built at GUI start (robust to pages never built) and clears the
// front end's page state.
VOID ReleaseSetupPages(VOID);
// The boot-device popup at setup entry (the boot-menu key was pressed during POST).
VOID RunBootMenuAtSetupEntry(VOID);
EFI_STATUS ChooseBootDeviceInGui(VOID);
// Shows the black backdrop without a focus target.
VOID ShowBlankPage(VOID);

// The pointer device of this visit (null outside a visit or without one).
POINTER_DEVICE_PROTOCOL *GetSetupPointerDevice(VOID);
// TRUE while the event loop's pointer reader reports its device busy; FALSE without one.
BOOLEAN IsPointerDeviceBusy(VOID);

// The post manager's operations while the front end holds them; TRUE between the
// take-over and the give-back of a visit.
BOOLEAN SetupHoldsPostManagerBoxes(VOID);
