// The window of the on-screen input panel: a frame in the frame colour with a title strip
// above the panel's picture and a 2-pixel border on the other three sides. The panel is an
// outside component (INPUT_PANEL_PROTOCOL, uefi/protocol/input_panel.h) that draws its own
// keypad; the window shows that picture inside the widget tree, can be dragged by its
// frame, and tells the panel its new place when the pointer is released. While the frame
// is dragged (DragFlag set) the bridge (toolkit/input_panel.h) hands the panel no pointer
// input, so the toolkit sees the moves.
//
// Geometry, with the base's padding of 0: picture left = window left + 2, picture top =
// window top + title height, window width = panel width + 4, window height = panel height
// + title height + 2. The title height is one fifth of the panel's height (15 until the
// panel reports a height).
#pragma once

#include "toolkit/widgets/widget_base.h"
#include "uefi/protocol/input_panel.h"

#define OVERLAY_PANEL_FRAME_COLOR 0xFFF08040u
#define OVERLAY_PANEL_PICTURE_COLOR 0xFFEFEFEFu
#define OVERLAY_PANEL_TITLE_HEIGHT 15
#define OVERLAY_PANEL_BORDER 2

class CPointerOverlayPanel : public CWidgetBase {
 public:
  explicit CPointerOverlayPanel(CWidget *Parent);

  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  INTN OnXChanged() override;
  INTN OnYChanged() override;
  INTN OnWidthChanged() override;
  INTN OnHeightChanged() override;
  VOID DeletingDestructor(UINT32 Flags) override;
  // Child widgets go into the picture widget.
  CWidget *GetChildParent() override;

  // Brings the window's geometry in line with the panel and shows a picture: with Render
  // set, the panel's own (GetPixels; Pixels is ignored); else Pixels, 32 bits a pixel of
  // panel width x height, ByteCount bytes long, which stay the caller's. A picture whose
  // byte count does not match the panel's size is not shown.
  VOID Update(BOOLEAN Render, const UINT32 *Pixels, UINTN ByteCount);

  // The window's copy of the picture it shows (null until one was shown), in the panel's
  // size at the last update.
  const UINT32 *GetPicture() const { return Picture; }
  UINT32 GetPictureWidth() const { return PictureWidth; }
  UINT32 GetPictureHeight() const { return PictureHeight; }

  // The panel the window belongs to (null: none; Update then keeps 0 geometry).
  POINTER_OVERLAY_PROTOCOL *Overlay;
  CWidget *ImageElement;
  INT32 TitleHeight;
  UINT8 OnFrame;
  // The panel's rectangle at the last update.
  UINT32 PanelLeft;
  UINT32 PanelTop;
  UINT32 PanelWidth;
  UINT32 PanelHeight;

 protected:
  ~CPointerOverlayPanel() override;

 private:
  VOID KeepPicture(const UINT32 *Pixels, UINT32 Width, UINT32 Height);

  UINT32 *Picture;  // pool, PictureWidth x PictureHeight
  UINT32 PictureWidth;
  UINT32 PictureHeight;
};

typedef CPointerOverlayPanel CInputPanelWindow;

// The largest panel picture the window takes (pixels on each axis); a panel that reports
// more is treated as reporting nothing.
#define OVERLAY_PANEL_MAX_EXTENT 8192u
