// The input panel bridge: the panel's display record and filtered pointer source, its
// window, and who showed it (an edit or the toggle).
#include "toolkit/input_panel.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "toolkit/element.h"
#include "toolkit/screen_surface.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/pointer_overlay_panel.h"

// Connects an input panel protocol to the setup screen. StartInputPanel locates the panel, hands
// it a display record and a pointer source of its own, and creates the window that holds its
// picture. What the panel draws through that display's Blt goes into the window instead of the
// screen, and its pointer reads are answered from the real mouse only inside the panel's
// rectangle. The panel, the window and two flags for who showed it are file-wide state, so a start
// must come before a show, and StopInputPanel resets them.
MOUSE_PROTOCOL *gSetupMouse = nullptr;

namespace {

// Null until StartInputPanel has located the protocol, and again after a stop or a failed start.
INPUT_PANEL_PROTOCOL *gPanel = nullptr;
// This record and the pointer source are static because the panel is given their addresses and can
// use them after StartInputPanel has returned.
EFI_GRAPHICS_OUTPUT_PROTOCOL gPanelDisplay;
MOUSE_PROTOCOL gPanelPointer;
CPointerOverlayPanel *gWindow = nullptr;
BOOLEAN gShownForEditing = FALSE;
BOOLEAN gShownByToggle = FALSE;

EFI_GRAPHICS_OUTPUT_PROTOCOL *RealDisplay() {
  return GetScreenSurface()->GraphicsOutput;
}

// Null both without a window and for a window without its widget, so callers need a single test.
CWidget *WindowWidget() {
  return gWindow != nullptr ? gWindow->Widget : nullptr;
}

// The panel's rectangle as it reports it, used only when it fits the screen (the panel is
// an outside component: its answers size buffers and copies).
BOOLEAN ReadPanelRectangle(UINT32 *Left, UINT32 *Top, UINT32 *Width, UINT32 *Height) {
  *Left = *Top = *Width = *Height = 0;
  if (gPanel == nullptr || gPanel->GetPosition == nullptr || gPanel->GetSize == nullptr) return FALSE;
  // GetPosition takes the vertical coordinate first, the reverse of this function's own order.
  if (gPanel->GetPosition(gPanel, 0, Top, Left) != EFI_SUCCESS ||
      gPanel->GetSize(gPanel, Width, Height) != EFI_SUCCESS) {
    *Left = *Top = *Width = *Height = 0;
    return FALSE;
  }
  CScreenSurface *Screen = GetScreenSurface();
  UINT32 MaxX = Screen->ScreenWidth != 0 ? Screen->ScreenWidth : OVERLAY_PANEL_MAX_EXTENT;
  UINT32 MaxY = Screen->ScreenHeight != 0 ? Screen->ScreenHeight : OVERLAY_PANEL_MAX_EXTENT;
  // Position and size are bounded separately, so a panel hanging over the right or bottom edge is
  // still accepted.
  if (*Width > MaxX || *Height > MaxY || *Left > MaxX || *Top > MaxY) {
    *Left = *Top = *Width = *Height = 0;
    return FALSE;
  }
  return TRUE;
}

// Strictly inside on all four edges, and not while the window is dragged by its frame.
BOOLEAN PointInsidePanel(UINT32 X, UINT32 Y) {
  if (gWindow != nullptr && gWindow->DragFlag != 0) return FALSE;
  UINT32 Left, Top, Width, Height;
  if (!ReadPanelRectangle(&Left, &Top, &Width, &Height)) return FALSE;
  // Left 100 and Width 50 accept X from 101 to 149. The 64-bit sums keep Left + Width from
  // wrapping.
  return (UINT64)Left < X && (UINT64)X < (UINT64)Left + Width && (UINT64)Top < Y &&
         (UINT64)Y < (UINT64)Top + Height;
}

// The pointer source's other entries reach the real mouse with the real mouse as This:
// the device finds its state from This, which the copy is not.
EFI_STATUS EFIAPI PanelPointerRefresh(POINTER_DEVICE_PROTOCOL *This) {
  if (gSetupMouse == nullptr || gSetupMouse->Refresh == nullptr) return EFI_UNSUPPORTED;
  return gSetupMouse->Refresh(gSetupMouse);
}
// Shared by the refused entries that take only This; those with further parameters need stubs of
// their own signature.
EFI_STATUS EFIAPI PanelPointerUnsupported(POINTER_DEVICE_PROTOCOL *This) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI PanelPointerSetBounds(POINTER_DEVICE_PROTOCOL *This, UINT32, UINT32, UINT32, UINT32) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI PanelPointerSetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32, UINT32) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI PanelPointerSetValue(POINTER_DEVICE_PROTOCOL *This, UINT32) {
  return EFI_UNSUPPORTED;
}
BOOLEAN EFIAPI PanelPointerIsBusy(POINTER_DEVICE_PROTOCOL *This) {
  return FALSE;
}
EFI_STATUS EFIAPI PanelPointerEndOfPass(VOID *Reader) {
  return EFI_UNSUPPORTED;
}

// Only Refresh, GetPosition and GetButtonState lead to the real mouse. Entries that would move,
// bound or reconfigure it are refused, so the panel cannot change the pointer the rest of the
// screen uses. Revision is copied once, so gSetupMouse has to be set before the start for it to
// carry over.
VOID FillPointerSource() {
  memset(&gPanelPointer, 0, sizeof(gPanelPointer));
  if (gSetupMouse != nullptr) gPanelPointer.Revision = gSetupMouse->Revision;
  gPanelPointer.Refresh = PanelPointerRefresh;
  gPanelPointer.SetBounds = PanelPointerSetBounds;
  gPanelPointer.Resume = PanelPointerUnsupported;
  gPanelPointer.Suspend = PanelPointerUnsupported;
  gPanelPointer.SetPosition = PanelPointerSetPosition;
  gPanelPointer.GetPosition = PanelPointerGetPosition;
  gPanelPointer.Reserved7 = PanelPointerUnsupported;
  gPanelPointer.SetSpeed = PanelPointerSetValue;
  gPanelPointer.GetButtonState = PanelPointerGetButtons;
  gPanelPointer.Reserved10 = gPanelPointer.Reserved11 = PanelPointerUnsupported;
  gPanelPointer.Release = PanelPointerUnsupported;
  gPanelPointer.Reserved13 = gPanelPointer.Reserved14 = gPanelPointer.Reserved15 = PanelPointerUnsupported;
  gPanelPointer.SetPointerType = PanelPointerSetValue;
  gPanelPointer.Reserved17 = gPanelPointer.Reserved18 = PanelPointerUnsupported;
  gPanelPointer.IsBusy = PanelPointerIsBusy;
  gPanelPointer.EndOfPass = PanelPointerEndOfPass;
}

// Mode points to the real display's own mode record, so the panel sees the real resolution; the
// pointer is fetched once per start.
VOID FillDisplayRecord() {
  gPanelDisplay.QueryMode = PanelDisplayQueryMode;
  gPanelDisplay.SetMode = PanelDisplaySetMode;
  gPanelDisplay.Blt = PanelDisplayBlt;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Real = RealDisplay();
  gPanelDisplay.Mode = Real != nullptr ? Real->Mode : nullptr;
}

// Reverses the steps of StartInputPanel: the panel is hidden and stopped before its display and
// pointer source are withdrawn, so it is not left running without them.
VOID UndoStart() {
  if (gPanel == nullptr) return;
  if (gPanel->Hide != nullptr) gPanel->Hide(gPanel);
  if (gPanel->Stop != nullptr) gPanel->Stop(gPanel);
  if (gPanel->SetDisplay != nullptr) gPanel->SetDisplay(gPanel, nullptr, 0);
  if (gPanel->SetPointerSource != nullptr) gPanel->SetPointerSource(gPanel, nullptr);
  gPanel = nullptr;
}

// The block [Offset, Offset + Count) of an axis Extent long, with Offset = Coordinate -
// Origin; false when any of it lies outside.
BOOLEAN BlockInside(UINTN Coordinate, UINT32 Origin, UINTN Count, UINT32 Extent, UINT32 *Offset) {
  // Tested before the subtraction, which would wrap to a huge unsigned value.
  if (Coordinate < Origin) return FALSE;
  UINTN Relative = Coordinate - Origin;
  // Comparing Count with the space that remains avoids a sum that could wrap. With Extent 300 and
  // Relative 250, a Count of 50 passes and 51 fails.
  if (Relative > Extent || Count > (UINTN)Extent - Relative) return FALSE;
  *Offset = (UINT32)Relative;
  return TRUE;
}

// Answers a screen read from the window's picture, after turning screen coordinates into picture
// coordinates by subtracting the panel's position. The caller must have made sure that gWindow is
// set, as PanelDisplayBlt does.
EFI_STATUS CopyPictureOut(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Buffer, UINTN SourceX, UINTN SourceY,
                          UINTN Width, UINTN Height) {
  const UINT32 *Picture = gWindow->GetPicture();
  UINT32 PictureWidth = gWindow->GetPictureWidth(), PictureHeight = gWindow->GetPictureHeight();
  UINT32 Left, Top, PanelWidth, PanelHeight;
  if (Buffer == nullptr || Picture == nullptr || Width == 0 || Height == 0) return EFI_INVALID_PARAMETER;
  if (!ReadPanelRectangle(&Left, &Top, &PanelWidth, &PanelHeight)) return EFI_INVALID_PARAMETER;
  UINT32 X, Y;
  // The limits are the picture's own sides, not the panel's reported ones, because the copy reads
  // from Picture and the two sizes can differ.
  if (!BlockInside(SourceX, Left, Width, PictureWidth, &X) ||
      !BlockInside(SourceY, Top, Height, PictureHeight, &Y))
    return EFI_INVALID_PARAMETER;
  UINT32 *Out = (UINT32 *)Buffer;
  for (UINTN Row = 0; Row < Height; Row++) {
    memcpy(Out + Row * Width, Picture + (UINTN)(Y + Row) * PictureWidth + X, Width * sizeof(UINT32));
  }
  return EFI_SUCCESS;
}

// Update is given a whole picture each time, so a smaller block is first merged into a copy of the
// current one. As in CopyPictureOut, gWindow must be set.
EFI_STATUS WritePictureBlock(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Buffer, UINTN DestinationX,
                             UINTN DestinationY, UINTN Width, UINTN Height) {
  UINT32 Left, Top, PanelWidth, PanelHeight;
  if (!ReadPanelRectangle(&Left, &Top, &PanelWidth, &PanelHeight) || PanelWidth == 0 || PanelHeight == 0)
    return EFI_INVALID_PARAMETER;
  if (Width == 0 || Height == 0) return EFI_INVALID_PARAMETER;
  UINT32 X, Y;
  if (!BlockInside(DestinationX, Left, Width, PanelWidth, &X) ||
      !BlockInside(DestinationY, Top, Height, PanelHeight, &Y))
    return EFI_INVALID_PARAMETER;
  UINTN Bytes = (UINTN)PanelWidth * PanelHeight * sizeof(UINT32);
  // A block as large as the panel passes BlockInside only at offset 0, so Buffer already is the
  // complete picture and needs no working copy.
  if (Width == PanelWidth && Height == PanelHeight) {
    gWindow->Update(FALSE, (const UINT32 *)Buffer, Bytes);
    return EFI_SUCCESS;
  }
  UINT32 *Work = (UINT32 *)AllocateZeroedPoolBuffer(Bytes);
  if (Work == nullptr) return EFI_OUT_OF_RESOURCES;
  const UINT32 *Picture = gWindow->GetPicture();
  // A picture of another size is not carried over, since its rows would land at the wrong offsets;
  // the area around the new block then stays zero.
  if (Picture != nullptr && gWindow->GetPictureWidth() == PanelWidth &&
      gWindow->GetPictureHeight() == PanelHeight)
    memcpy(Work, Picture, Bytes);
  const UINT32 *In = (const UINT32 *)Buffer;
  for (UINTN Row = 0; Row < Height; Row++) {
    // Buffer holds rows of exactly Width pixels. In a panel 300 pixels wide, a block at X 10 and Y
    // 2 starts at pixel 2 x 300 + 10 = 610 of Work.
    memcpy(Work + (UINTN)(Y + Row) * PanelWidth + X, In + Row * Width, Width * sizeof(UINT32));
  }
  gWindow->Update(FALSE, Work, Bytes);
  // Update must be finished with the pixels when it returns, because Work ends here.
  FreePoolBuffer(Work);
  return EFI_SUCCESS;
}

}  // namespace

// Can be called repeatedly: the panel is connected only while gPanel is null and the window
// created only while there is none, so a lost window is replaced without restarting the panel.
EFI_STATUS StartInputPanel() {
  if (gPanel == nullptr) {
    INPUT_PANEL_PROTOCOL *Panel = nullptr;
    EFI_STATUS Status = gBS->LocateProtocol(&gInputPanelProtocolGuid, nullptr, (VOID **)&Panel);
    if (EFI_ERROR(Status)) return Status;
    if (Panel == nullptr) return EFI_NOT_FOUND;
    // Set before the panel is called, because the pointer callbacks look at gPanel and would
    // refuse a panel that uses them from within Start. A Blt made during a first start still gets
    // EFI_NOT_FOUND, as the window comes later.
    gPanel = Panel;
    FillDisplayRecord();
    FillPointerSource();
    if (gPanel->SetPointerSource != nullptr) gPanel->SetPointerSource(gPanel, &gPanelPointer);
    if (gPanel->SetDisplay != nullptr) gPanel->SetDisplay(gPanel, &gPanelDisplay, 1);
    if (gPanel->Start != nullptr) gPanel->Start(gPanel);
  }
  if (gWindow != nullptr) return EFI_SUCCESS;

  CEventHandler *Handler = GetDefaultEventHandler();
  CWidget *ContentRoot = Handler != nullptr ? Handler->GetWidget() : nullptr;
  if (ContentRoot != nullptr) {
    CPointerOverlayPanel *Window = new CPointerOverlayPanel(ContentRoot);
    // A window that failed to get its widget is in no tree, so nothing else would delete it.
    if (Window != nullptr && Window->Widget == nullptr) {
      Window->DeletingDestructor(1);
      Window = nullptr;
    }
    if (Window != nullptr) {
      // The widget tree owns the window from here; it tells the bridge when it goes.
      Window->SetWidget(nullptr);
      Window->Overlay = gPanel;
      gWindow = Window;
      // The new window would otherwise lie above the cursor. Handler cannot be null here, because
      // ContentRoot came from it.
      if (Handler->CursorElement != nullptr && Handler->CursorElement->GetWidget() != nullptr)
        Handler->CursorElement->GetWidget()->BringToFront();
    }
  }
  if (gWindow == nullptr || gWindow->Widget == nullptr) {
    // Without a window the panel has nowhere to draw, so it is disconnected even if an earlier
    // call had started it. The next call begins again with LocateProtocol.
    UndoStart();
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

// Does nothing before a successful start. Neither flag is set here: the caller records on whose
// behalf the panel was shown.
VOID ShowInputPanel() {
  CWidget *Widget = WindowWidget();
  if (Widget == nullptr || gPanel == nullptr) return;
  if (gPanel->Show != nullptr) gPanel->Show(gPanel);
  Widget->SetVisible(1);
  gWindow->Update(TRUE, nullptr, 0);
}

// Hides the panel only if it was shown for an edit, so one opened just by the toggle stays on the
// screen. The mode is switched off in both cases.
VOID HideInputPanel() {
  if (gShownForEditing) {
    if (gPanel != nullptr && gPanel->Hide != nullptr) gPanel->Hide(gPanel);
    gShownForEditing = FALSE;
    if (WindowWidget() != nullptr) WindowWidget()->SendToBack();
  }
  if (gPanel != nullptr && gPanel->SetMode != nullptr) gPanel->SetMode(gPanel, INPUT_PANEL_MODE_OFF);
}

EFI_STATUS ToggleInputPanel() {
  EFI_STATUS Status = StartInputPanel();
  if (EFI_ERROR(Status)) return Status;
  // The panel's own state decides, not gShownByToggle, so the toggle also hides a panel that an
  // edit brought up.
  if (gPanel->Shown == 0) {
    ShowInputPanel();
    if (WindowWidget() != nullptr) WindowWidget()->BringToFront();
    gShownByToggle = TRUE;
  } else {
    if (gPanel->Hide != nullptr) gPanel->Hide(gPanel);
    // The window is only lowered and remains visible as a widget, which is why showing it again
    // has to raise it.
    if (WindowWidget() != nullptr) WindowWidget()->SendToBack();
    gShownByToggle = FALSE;
  }
  return EFI_SUCCESS;
}

// More than a query: it also gives the panel its pointer source while the point is inside and
// takes it away otherwise. It therefore has to be asked again as the pointer moves, or the panel
// keeps the source of the last answer.
BOOLEAN IsPointInInputPanel(UINT32 X, UINT32 Y) {
  if (gPanel == nullptr) return FALSE;
  BOOLEAN Inside = gPanel->Shown != 0 && PointInsidePanel(X, Y);
  if (gPanel->SetPointerSource != nullptr) gPanel->SetPointerSource(gPanel, Inside ? &gPanelPointer : nullptr);
  return Inside;
}

// The panel is stopped and loses its display before the window goes, so it has no reason to draw
// into a window being destroyed. Without a panel or a window the matching part is skipped, so a
// second call is harmless.
VOID StopInputPanel() {
  if (gPanel != nullptr) {
    if (gPanel->Hide != nullptr) gPanel->Hide(gPanel);
    if (gPanel->Stop != nullptr) gPanel->Stop(gPanel);
    if (gPanel->SetDisplay != nullptr) gPanel->SetDisplay(gPanel, nullptr, 0);
    if (gPanel->SetPointerSource != nullptr) gPanel->SetPointerSource(gPanel, nullptr);
    gPanel = nullptr;
  }
  CWidget *Widget = WindowWidget();
  // Cleared before the removal, so nothing called while the window is destroyed can reach it
  // through the bridge. The widget had to be fetched first, since WindowWidget depends on this
  // pointer.
  gWindow = nullptr;
  // Taking the window out of the tree destroys it (the tree held its only reference).
  if (Widget != nullptr && Widget->GetParent() != nullptr) Widget->GetParent()->RemoveChild(Widget);
  gShownForEditing = FALSE;
  gShownByToggle = FALSE;
}

// Passes on the mouse position in screen coordinates, not relative to the panel. Outside the
// panel, or while its window is dragged, the panel gets zeros and EFI_NOT_READY.
EFI_STATUS EFIAPI PanelPointerGetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 *X, UINT32 *Y,
                                          UINT32 *Z) {
  if (gPanel == nullptr || gPanel->Shown == 0) return EFI_UNSUPPORTED;
  if (X == nullptr || Y == nullptr || Z == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 MouseX = 0, MouseY = 0, MouseZ = 0;
  if (gSetupMouse != nullptr && gSetupMouse->GetPosition != nullptr &&
      gSetupMouse->GetPosition(gSetupMouse, &MouseX, &MouseY, &MouseZ) == EFI_SUCCESS &&
      PointInsidePanel(MouseX, MouseY)) {
    *X = MouseX;
    *Y = MouseY;
    *Z = MouseZ;
    return EFI_SUCCESS;
  }
  *X = *Y = *Z = 0;
  return EFI_NOT_READY;
}

// The position is read first because buttons count only over the panel: a press elsewhere, or
// during a drag of the window, reaches it as no buttons and EFI_NOT_READY.
EFI_STATUS EFIAPI PanelPointerGetButtons(POINTER_DEVICE_PROTOCOL *This, UINT32 *State) {
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 MouseX = 0, MouseY = 0, MouseZ = 0;
  if (gPanel != nullptr && gSetupMouse != nullptr && gSetupMouse->GetPosition != nullptr &&
      gSetupMouse->GetButtonState != nullptr &&
      gSetupMouse->GetPosition(gSetupMouse, &MouseX, &MouseY, &MouseZ) == EFI_SUCCESS &&
      PointInsidePanel(MouseX, MouseY)) {
    return gSetupMouse->GetButtonState(gSetupMouse, State);
  }
  *State = 0;
  return EFI_NOT_READY;
}

EFI_STATUS EFIAPI PanelDisplayQueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber,
                                        UINTN *SizeOfInfo,
                                        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Real = RealDisplay();
  if (Real == nullptr) return EFI_UNSUPPORTED;
  // The real display is passed as This, because the panel's record is not the driver's own
  // instance.
  return Real->QueryMode(Real, ModeNumber, SizeOfInfo, Info);
}

// Changes the mode of the real screen, not just of the panel's window.
EFI_STATUS EFIAPI PanelDisplaySetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Real = RealDisplay();
  if (Real == nullptr) return EFI_UNSUPPORTED;
  return Real->SetMode(Real, ModeNumber);
}

// Reads are served from the window's picture and writes go into it; the real display's Blt is not
// called. Delta is not used, so rows in Buffer are taken as packed.
EFI_STATUS EFIAPI PanelDisplayBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Buffer,
                                  EFI_GRAPHICS_OUTPUT_BLT_OPERATION Operation, UINTN SourceX,
                                  UINTN SourceY, UINTN DestinationX, UINTN DestinationY,
                                  UINTN Width, UINTN Height, UINTN Delta) {
  CWidget *Widget = WindowWidget();
  if (Widget == nullptr) return EFI_NOT_FOUND;
  if (Operation == EfiBltVideoToBltBuffer) return CopyPictureOut(Buffer, SourceX, SourceY, Width, Height);
  // Fills and copies within the screen report success but leave the picture as it is.
  if (Operation != EfiBltBufferToVideo) return EFI_SUCCESS;
  // A write without pixels is the panel's way to hide its window; the next write with pixels makes
  // it visible again.
  if (Buffer == nullptr) {
    Widget->SetVisible(0);
    return EFI_SUCCESS;
  }
  if (!Widget->GetVisible()) Widget->SetVisible(1);
  return WritePictureBlock(Buffer, DestinationX, DestinationY, Width, Height);
}

INPUT_PANEL_PROTOCOL *GetInputPanel() {
  return gPanel;
}
CPointerOverlayPanel *GetInputPanelWindow() {
  return gWindow;
}
// Asks the panel itself, so the answer holds whoever showed it, while the two flags tell on whose
// behalf.
BOOLEAN IsInputPanelShown() {
  return gPanel != nullptr && gPanel->Shown != 0;
}
BOOLEAN IsInputPanelShownByToggle() {
  return gShownByToggle;
}
BOOLEAN IsInputPanelShownForEditing() {
  return gShownForEditing;
}
// Whoever shows the panel for an edit has to set this, because HideInputPanel leaves the panel
// showing while it is FALSE.
VOID SetInputPanelShownForEditing(BOOLEAN Shown) {
  gShownForEditing = Shown;
}
BOOLEAN IsInputPanelDragged() {
  return gWindow != nullptr && gWindow->DragFlag != 0;
}
// Before a start the request is dropped, not remembered for later.
VOID SetInputPanelMode(UINT32 Mode) {
  if (gPanel != nullptr && gPanel->SetMode != nullptr) gPanel->SetMode(gPanel, Mode);
}
VOID BringInputPanelToFront() {
  if (WindowWidget() != nullptr) WindowWidget()->BringToFront();
}
// The comparison keeps the end of an older window from dropping its replacement. After
// StopInputPanel the pointer is already null and nothing changes.
VOID ForgetInputPanelWindow(CPointerOverlayPanel *Window) {
  if (gWindow == Window) gWindow = nullptr;
}
