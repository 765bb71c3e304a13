// The input panel's window: its geometry around the panel's rectangle, the picture it
// shows, and the drag by its frame.
#include "toolkit/widgets/pointer_overlay_panel.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/input_panel.h"
#include "toolkit/screen_surface.h"

// The panel is an outside component: its rectangle is used only when it fits the screen
// (or, before the screen is known, a sane bound), so that no answer of it sizes a buffer
// beyond what could be shown.
static BOOLEAN PanelRectangleIsSane(UINT32 Left, UINT32 Top, UINT32 Width, UINT32 Height) {
  // Each of the four values is tested on its own and the limits are inclusive: on a
  // 1024-pixel-wide screen a width of 1024 passes and 1025 fails.
  CScreenSurface *Screen = GetScreenSurface();
  UINT32 MaxX = Screen->ScreenWidth != 0 ? Screen->ScreenWidth : OVERLAY_PANEL_MAX_EXTENT;
  UINT32 MaxY = Screen->ScreenHeight != 0 ? Screen->ScreenHeight : OVERLAY_PANEL_MAX_EXTENT;
  return Width <= MaxX && Height <= MaxY && Left <= MaxX && Top <= MaxY;
}

// Overlay starts as null and has to be set from outside the class before Update can take over a
// panel's rectangle. The title height of 15 holds until Update sees a height other than 0.
CPointerOverlayPanel::CPointerOverlayPanel(CWidget *Parent)
    : CWidgetBase(Parent),
      Overlay(nullptr),
      ImageElement(nullptr),
      TitleHeight(OVERLAY_PANEL_TITLE_HEIGHT),
      OnFrame(0),
      PanelLeft(0),
      PanelTop(0),
      PanelWidth(0),
      PanelHeight(0),
      Picture(nullptr),
      PictureWidth(0),
      PictureHeight(0) {
  if (Widget == nullptr) return;
  Widget->SetBackgroundColor(OVERLAY_PANEL_FRAME_COLOR);
  Widget->SetFocusable(1);
  Widget->SetAcceptsPointer(1);
  // No drag runs until a press finds the pointer on the frame; OnPointerDown then sets the flag
  // from OnFrame.
  DragFlag = 0;
  if (ContentWidget == nullptr) return;
  ImageElement = CreateWidget(ContentWidget);
  if (ImageElement == nullptr) return;
  ImageElement->SetBackgroundColor(OVERLAY_PANEL_PICTURE_COLOR);
  ImageElement->SetFocusable(1);
  ImageElement->SetAcceptsPointer(1);
}

// The window is forgotten by the bridge before its picture is freed.
CPointerOverlayPanel::~CPointerOverlayPanel() {
  ForgetInputPanelWindow(this);
  FreeAndNullPointer(&Picture);
}

// The destructor runs whatever the flags are. Bit 0 only decides whether the object's pool memory
// is released too, so it must be clear for storage that did not come from the pool.
VOID CPointerOverlayPanel::DeletingDestructor(UINT32 Flags) {
  this->~CPointerOverlayPanel();
  if (Flags & 1) FreePoolBuffer(this);
}

CWidget *CPointerOverlayPanel::GetChildParent() {
  return ImageElement;
}

// --- Geometry ---------------------------------------------------------------------------------

INTN CPointerOverlayPanel::OnXChanged() {
  if (ImageElement != nullptr && ContentWidget != nullptr)
    ImageElement->SetX(ContentWidget->GetX() + OVERLAY_PANEL_BORDER);
  return 0;
}

// The result depends on TitleHeight as well as on the content's place, so it has to run again
// whenever the title height changes, even if the window itself stays where it is.
INTN CPointerOverlayPanel::OnYChanged() {
  if (ImageElement != nullptr && ContentWidget != nullptr)
    ImageElement->SetY(ContentWidget->GetY() + TitleHeight);
  return 0;
}

// Undoes the sum made in Update: for a panel 300 wide and a padding of 0 the window is 304, the
// content 304 and the picture 300 again.
INTN CPointerOverlayPanel::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  if (ImageElement != nullptr) ImageElement->SetWidth(ContentWidget->GetWidth() - 2 * OVERLAY_PANEL_BORDER);
  return 0;
}

INTN CPointerOverlayPanel::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  if (ImageElement != nullptr)
    ImageElement->SetHeight(ContentWidget->GetHeight() - TitleHeight - OVERLAY_PANEL_BORDER);
  return 0;
}

// Keeps an opaque copy of the picture (the panel's reserved byte is not an alpha), so that
// later partial updates and reads of the picture have it whole.
VOID CPointerOverlayPanel::KeepPicture(const UINT32 *Pixels, UINT32 Width, UINT32 Height) {
  UINTN Count = (UINTN)Width * Height;
  // The buffer is reused while the size stays the same. On a new size the kept sizes go to 0
  // first, so a failed allocation leaves no picture and no stale dimensions.
  if (Picture == nullptr || PictureWidth != Width || PictureHeight != Height) {
    FreeAndNullPointer(&Picture);
    PictureWidth = PictureHeight = 0;
    Picture = (UINT32 *)AllocatePoolBuffer(Count * sizeof(UINT32));
    if (Picture == nullptr) return;
    PictureWidth = Width;
    PictureHeight = Height;
  }
  for (UINTN i = 0; i < Count; i++) Picture[i] = Pixels[i] | 0xFF000000u;
}

// Works in a fixed order: ask the panel for its rectangle, fit the window around it, then show the
// picture. The byte count can only be judged against the size fetched in the first step.
VOID CPointerOverlayPanel::Update(BOOLEAN Render, const UINT32 *Pixels, UINTN ByteCount) {
  if (Widget == nullptr) return;
  UINT32 Left = 0, Top = 0, Width = 0, Height = 0;
  if (Overlay != nullptr) {
    // The protocol takes the vertical position before the horizontal one; SetPosition in
    // OnPointerUp keeps the same order.
    if (Overlay->GetPosition == nullptr || Overlay->GetPosition(Overlay, 0, &Top, &Left) != EFI_SUCCESS)
      Top = Left = 0;
    if (Overlay->GetSize == nullptr || Overlay->GetSize(Overlay, &Width, &Height) != EFI_SUCCESS)
      Width = Height = 0;
    // A refused rectangle becomes all zeros, which also makes the byte count needed 0, so no
    // picture is taken in this update.
    if (!PanelRectangleIsSane(Left, Top, Width, Height)) Left = Top = Width = Height = 0;
    // A height of 0 keeps the last title height. The division drops the remainder: 204 gives 40.
    if (Height != 0) TitleHeight = (INT32)(Height / 5);
  }
  PanelLeft = Left;
  PanelTop = Top;
  PanelWidth = Width;
  PanelHeight = Height;

  // With a padding of 0, a panel at 100,200 of 300 x 200 pixels has a title of 40, so the window
  // goes to 98,160 and measures 304 x 242.
  INT32 NewX = (INT32)Left - PaddingX - OVERLAY_PANEL_BORDER;
  INT32 NewY = (INT32)Top - PaddingY - TitleHeight;
  INT32 NewWidth = (INT32)Width + 2 * PaddingX + 2 * OVERLAY_PANEL_BORDER;
  INT32 NewHeight = TitleHeight + 2 * PaddingY + OVERLAY_PANEL_BORDER + (INT32)Height;
  if (Widget->GetX() != NewX) Widget->SetX(NewX);
  if (Widget->GetY() != NewY) Widget->SetY(NewY);
  if (Widget->GetWidth() != NewWidth) Widget->SetWidth(NewWidth);
  if (Widget->GetHeight() != NewHeight) Widget->SetHeight(NewHeight);
  // The handlers above run only on a change; the title height may have changed alone.
  OnYChanged();
  OnHeightChanged();

  UINTN Needed = (UINTN)Width * Height * sizeof(UINT32);
  UINT32 *Rendered = nullptr;
  UINT32 *Buffer = nullptr;
  if (Render) {
    // The caller's pixels are dropped even if the panel then delivers none, so a failed render
    // keeps the old picture.
    Pixels = nullptr;
    ByteCount = 0;
    if (Needed != 0) Buffer = Rendered = (UINT32 *)AllocateZeroedPoolBuffer(Needed);
    // Without room for the render the previous picture stays.
    if (Buffer != nullptr && Overlay != nullptr && Overlay->GetPixels != nullptr) {
      // The panel gets the address of the pointer and may redirect it, so the pixels are read
      // through Buffer afterwards, while Rendered still holds the allocation to free.
      if (Overlay->GetPixels(Overlay, &Buffer) == EFI_SUCCESS && Buffer != nullptr) {
        Pixels = Buffer;
        ByteCount = Needed;
      }
    }
  }
  // The count must match exactly because KeepPicture reads width x height pixels without a length
  // of its own.
  if (Pixels != nullptr && Needed != 0 && ByteCount == Needed && ImageElement != nullptr) {
    KeepPicture(Pixels, Width, Height);
    if (Picture != nullptr) {
      ImageElement->SetDrawImage(1);
      // The image is set from the window's own copy, since the source pixels may be gone once this
      // call returns.
      ImageElement->SetImageFromPixels(Picture, Needed, &gInputPanelProtocolGuid);
    }
  }
  // The panel may have swapped in a buffer of its own: that one is its business.
  FreeAndNullPointer(&Rendered);
}

// --- Pointer ----------------------------------------------------------------------------------

VOID CPointerOverlayPanel::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  OnFrame = Target == Widget ? 1 : 0;
}

VOID CPointerOverlayPanel::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // The test is the reverse of the one for a move: leaving the picture counts as being back on the
  // frame, while leaving the window itself clears the mark.
  OnFrame = Target != Widget ? 1 : 0;
}

VOID CPointerOverlayPanel::OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // Set before the base handles the press, so the base already sees whether this is a drag.
  DragFlag = OnFrame;
  CWidgetBase::OnPointerDown(X, Y, Flags, Target);
}

VOID CPointerOverlayPanel::OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  CWidgetBase::OnPointerUp(X, Y, Flags, Target);
  if (Widget != nullptr) {
    INT32 NewX = Widget->GetScreenX();
    INT32 NewY = Widget->GetScreenY();
    INT32 W = Widget->GetWidth();
    INT32 H = Widget->GetHeight();
    CScreenSurface *Screen = GetScreenSurface();
    INT32 ScreenW = (INT32)Screen->ScreenWidth;
    INT32 ScreenH = (INT32)Screen->ScreenHeight;
    // While the screen size is unknown the window stays where it was dropped.
    if (ScreenW != 0 && ScreenH != 0) {
      if (NewX < 0) {
        NewX = 0;
      } else if (NewX + W > ScreenW) {
        // On a screen 1024 wide, a window of 304 dropped at 800 would end at 1104, so it moves
        // back to 720.
        NewX = ScreenW - W;
      }
      if (NewY < 0) {
        NewY = 0;
      } else if (NewY + H > ScreenH) {
        NewY = ScreenH - H;
      }
    }
    Widget->SetX(NewX);
    Widget->SetY(NewY);
    if (Overlay != nullptr && Overlay->SetPosition != nullptr && ContentWidget != nullptr) {
      // Read only after the window has been moved, so the panel is told the place after the
      // correction. The picture's corner is reported, not the window's.
      INT32 PictureTop = ContentWidget->GetScreenY() + TitleHeight;
      INT32 PictureLeft = ContentWidget->GetScreenX() + OVERLAY_PANEL_BORDER;
      Overlay->SetPosition(Overlay, 0, (UINT32)(PictureTop < 0 ? 0 : PictureTop),
                           (UINT32)(PictureLeft < 0 ? 0 : PictureLeft));
    }
  }
  // The next drag needs a fresh move or leave event that puts the pointer on the frame again.
  OnFrame = 0;
  DragFlag = 0;
}
