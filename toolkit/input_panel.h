// The bridge between the graphical setup and the on-screen input panel of another driver
// (INPUT_PANEL_PROTOCOL, uefi/protocol/input_panel.h).
//
// The panel never touches the frame buffer: the bridge gives it a display record shaped
// like EFI_GRAPHICS_OUTPUT_PROTOCOL (mode calls pass through to the real one, Blt lands in
// the panel's window, toolkit/widgets/pointer_overlay_panel.h) and a pointer source, a copy
// of the setup's mouse whose position and button reads report the mouse only while it lies
// strictly inside the panel's rectangle and the window is not being dragged. The value
// field starts the panel, picks its mode, shows it while an edit lasts and hides it when
// the edit ends; page switches toggle it; the pointer poll asks IsPointInInputPanel for
// every pointer report before the toolkit sees it.
//
// Without the protocol, StartInputPanel fails and every other entry does nothing.
#pragma once

#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/input_panel.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/uefi.h"

class CPointerOverlayPanel;
class CWidget;

// The mouse the front end located for the session (null: none); the pointer source the
// panel gets is a filtered copy of it.
extern MOUSE_PROTOCOL *gSetupMouse;

// Locates and starts the panel once and creates its window once (under the content root,
// below the mouse cursor). The locate status when the protocol is missing; EFI_NOT_FOUND
// (start undone) when the window cannot be made.
EFI_STATUS StartInputPanel();
// Shows the panel and its window with a fresh picture.
VOID ShowInputPanel();
// Ends an edit's showing (only when an edit showed the panel), then sets mode 0.
VOID HideInputPanel();
// Shows the panel when it is hidden, hides it when it is shown.
EFI_STATUS ToggleInputPanel();
// True (and the panel given the pointer) while the panel is shown and the point lies
// strictly inside it; false (and the pointer taken from the panel) otherwise.
BOOLEAN IsPointInInputPanel(UINT32 X, UINT32 Y);
// The end of a setup visit: hides and stops the panel, takes the display and pointer from
// it, releases the window and forgets the protocol, so the next visit starts afresh.
VOID StopInputPanel();

// The filtered pointer source's reads.
EFI_STATUS EFIAPI PanelPointerGetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 *X, UINT32 *Y,
                                          UINT32 *Z);
EFI_STATUS EFIAPI PanelPointerGetButtons(POINTER_DEVICE_PROTOCOL *This, UINT32 *State);
// The display record's entries.
EFI_STATUS EFIAPI PanelDisplayQueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber,
                                        UINTN *SizeOfInfo,
                                        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);
EFI_STATUS EFIAPI PanelDisplaySetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber);
// Video to buffer copies a block of the window's picture out; buffer to video writes a
// block into it (a null buffer hides the window). Blocks are in screen coordinates and
// must lie wholly inside the panel's rectangle (EFI_INVALID_PARAMETER otherwise); other
// operations are accepted and ignored. EFI_NOT_FOUND without the window.
EFI_STATUS EFIAPI PanelDisplayBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Buffer,
                                  EFI_GRAPHICS_OUTPUT_BLT_OPERATION Operation, UINTN SourceX,
                                  UINTN SourceY, UINTN DestinationX, UINTN DestinationY,
                                  UINTN Width, UINTN Height, UINTN Delta);

// State the value field and the front end read and set.
INPUT_PANEL_PROTOCOL *GetInputPanel();                 // null until located
CPointerOverlayPanel *GetInputPanelWindow();           // null until made
BOOLEAN IsInputPanelShown();                           // the panel's shown byte
BOOLEAN IsInputPanelShownByToggle();
BOOLEAN IsInputPanelShownForEditing();
VOID SetInputPanelShownForEditing(BOOLEAN Shown);
BOOLEAN IsInputPanelDragged();                         // the window's drag flag
VOID SetInputPanelMode(UINT32 Mode);
VOID BringInputPanelToFront();
// The window tells the bridge that it is being destroyed (with the widget tree).
VOID ForgetInputPanelWindow(CPointerOverlayPanel *Window);
