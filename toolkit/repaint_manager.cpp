// The repaint manager: the dirty list with its merge rule, the repaint step and the
// composition step that copies the dirty rectangles to the screen.
#include "toolkit/repaint_manager.h"

#include "toolkit/offscreen_surface.h"
#include "toolkit/pool_object.h"
#include "toolkit/screen_surface.h"
#include "toolkit/widget.h"

static SINGLETON_STORAGE<CRepaintManager> gRepaintManager;

CRepaintManager::CRepaintManager()
    : DirtyPassRequested(0),
      RepaintPassRequested(0),
      RepaintTickIndex(-1),
      DirtyTickIndex(-1),
      RootWidget(nullptr),
      CursorWidget(nullptr),
      HoverTipWidget(nullptr),
      DefaultKeyWidget(nullptr),
      DirtyCount(0),
      ScreenRect(SkRect::MakeEmpty()) {
  for (SkRect &r : DirtyRects) r.setEmpty();
}

CRepaintManager::~CRepaintManager() {
  Canvas.setBitmapDevice(SkBitmap());
  BackBuffer.reset();
}

CRepaintManager *GetRepaintManager() {
  if (gRepaintManager.Instance == nullptr) {
    gRepaintManager.Instance = new (gRepaintManager.Bytes) CRepaintManager();
  }
  return gRepaintManager.Instance;
}

VOID ReleaseRepaintManager() {
  CRepaintManager *Manager = gRepaintManager.Instance;
  if (Manager == nullptr) return;
  if (Manager->RepaintTickIndex >= 0 || Manager->DirtyTickIndex >= 0) {
    CEventLoop *Loop = GetEventLoop();
    for (TICK_CALLBACK &Slot : Loop->TickCallbacks) {
      if (Slot.Object == Manager) Slot.Object = nullptr;
    }
  }
  Manager->CRepaintManager::~CRepaintManager();
  gRepaintManager.Instance = nullptr;
}

EFI_STATUS CRepaintManager::InstallRoot(CWidget *Root) {
  if (Root == nullptr || Root->Width <= 0 || Root->Height <= 0) return EFI_INVALID_PARAMETER;
  SkBitmap Buffer;
  Buffer.setConfig(SkBitmap::kARGB_8888_Config, Root->Width, Root->Height);
  if (!Buffer.allocPixels()) return EFI_OUT_OF_RESOURCES;
  Buffer.eraseColor(SK_ColorBLACK);
  BackBuffer.swap(Buffer);
  Canvas.setBitmapDevice(BackBuffer);
  RootWidget = Root;
  ScreenRect = Root->GetScreenBounds();
  DirtyCount = 0;
  CEventLoop *Loop = GetEventLoop();
  if (RepaintTickIndex < 0) RepaintTickIndex = Loop->AddTickCallback(this, TICK_TYPE_REPAINT, 0);
  if (DirtyTickIndex < 0) DirtyTickIndex = Loop->AddTickCallback(this, TICK_TYPE_DIRTY_REGION, 1);
  return EFI_SUCCESS;
}

VOID CRepaintManager::Invalidate(CWidget *Widget) {
  if (Widget != nullptr) Widget->OnChanged();
  if (!RepaintPassRequested) {
    GetEventLoop()->RepaintRequested = 1;
    RepaintPassRequested = 1;
  }
}

// The screen area a widget draws on: its bounds, grown by its shadow and joined with
// its rotated bounds, within every ancestor that clips its children.
static SkRect DrawnAreaOf(CWidget *Widget) {
  SkRect Area = Widget->GetScreenBounds();
  if (Widget->Shadow) Area.outset((SkScalar)Widget->ShadowSize, (SkScalar)Widget->ShadowSize);
  if (Widget->Rotation != 0) {
    SkMatrix Rotation;
    Rotation.setRotate((SkScalar)Widget->Rotation,
                       (SkScalar)(Widget->ScreenX + Widget->RotationPivotX),
                       (SkScalar)(Widget->ScreenY + Widget->RotationPivotY));
    SkRect Mapped;
    Rotation.mapRect(&Mapped, Area);
    SkRect Turned =
        SkRect::MakeLTRB((SkScalar)(INT32)Mapped.fLeft - 1, (SkScalar)(INT32)Mapped.fTop - 1,
                         (SkScalar)(INT32)Mapped.fRight + 1, (SkScalar)(INT32)Mapped.fBottom + 1);
    Area.join(Turned);
  }
  // An ancestor that clips its children clips everything below it: what lies outside it
  // cannot change on the screen.
  for (CWidget *Ancestor = Widget->Parent; Ancestor != nullptr; Ancestor = Ancestor->Parent) {
    if (Ancestor->ClipChildren && !Area.intersect(Ancestor->GetScreenBounds())) return SkRect::MakeEmpty();
  }
  return Area;
}

VOID CRepaintManager::AddDirtyRect(CWidget *Widget) {
  if (RootWidget == nullptr || Widget == nullptr) return;
  AddDirtyArea(DrawnAreaOf(Widget));
}

BOOLEAN CRepaintManager::SubtreeBlursBackground(CWidget *Widget) {
  if (Widget == nullptr || !Widget->Visible) return FALSE;
  if (Widget->BlurBackground) return TRUE;
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (SubtreeBlursBackground(Child)) return TRUE;
  }
  return FALSE;
}

// Joins the drawn areas of the visible widgets of the subtree into Area.
static VOID JoinVisibleAreas(CWidget *Widget, SkRect *Area) {
  if (!Widget->Visible) return;
  Area->join(DrawnAreaOf(Widget));
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling)
    JoinVisibleAreas(Child, Area);
}

VOID CRepaintManager::AddCoveredArea(CWidget *Widget) {
  if (RootWidget == nullptr || Widget == nullptr || !Widget->Visible) return;
  if (SubtreeBlursBackground(Widget)) {
    AddDirtyArea(ScreenRect);
    return;
  }
  SkRect Area = SkRect::MakeEmpty();
  JoinVisibleAreas(Widget, &Area);
  AddDirtyArea(Area);
}

VOID CRepaintManager::AddDirtyArea(SkRect Area) {
  if (RootWidget == nullptr || !Area.intersects(ScreenRect)) return;
  Area.intersect(ScreenRect);
  INT32 Hit = -1;
  for (INT32 i = 0; i < DirtyCount; i++) {
    if (DirtyRects[i].intersects(Area)) {
      Hit = i;
      break;
    }
  }
  if (Hit >= 0) {
    SkRect &Grown = DirtyRects[Hit];
    Grown.join(Area);
    Grown.intersect(ScreenRect);
    // The grown entry may now bridge later entries: they join it and are emptied (the
    // count stays, an emptied entry never meets anything again).
    for (INT32 j = Hit + 1; j < DirtyCount; j++) {
      if (!DirtyRects[j].intersects(Grown)) continue;
      Grown.join(DirtyRects[j]);
      DirtyRects[j].setEmpty();
    }
  } else if (DirtyCount >= REPAINT_MAX_DIRTY_RECTS) {
    DirtyRects[0] = ScreenRect;
    DirtyCount = 1;
  } else {
    DirtyRects[DirtyCount++] = Area;
  }
  if (!DirtyPassRequested) {
    GetEventLoop()->DirtyRegionRequested = 1;
    DirtyPassRequested = 1;
  }
}

VOID CRepaintManager::OnTick(UINT32 Type, UINT32 Parameter) {
  switch (Type) {
    case TICK_TYPE_REPAINT:
      if (RootWidget != nullptr) RootWidget->PrepareRender();
      RepaintPassRequested = 0;
      break;
    case TICK_TYPE_DIRTY_REGION:
      if (RootWidget != nullptr) {
        if (SubtreeBlursBackground(RootWidget)) {
          ComposeUnderBlur();
        } else {
          RootWidget->Draw(&Canvas, DirtyCount, DirtyRects, ScreenRect, 0, 0);
          GetScreenSurface()->BltRectangles(DirtyCount, DirtyRects, BackBuffer.getPixels());
        }
      }
      DirtyCount = 0;
      DirtyPassRequested = 0;
      break;
    default:
      break;
  }
}

VOID CRepaintManager::ComposeUnderBlur() {
  if (DirtyCount <= 0) return;
  // The blur reads the whole back buffer, so the whole scene is composed afresh from an
  // empty buffer: a buffer that still held the last frame would be blurred and tinted
  // once more outside the dirty rectangles, and that would bleed into them.
  BackBuffer.eraseColor(SK_ColorBLACK);
  RootWidget->Draw(&Canvas, 1, &ScreenRect, ScreenRect, 0, 0);
  // A changed pixel changes the blurred ones around it: each dirty rectangle goes to the
  // screen grown by the blur's reach.
  SkRect Copies[REPAINT_MAX_DIRTY_RECTS];
  INT32 Count = 0;
  for (INT32 i = 0; i < DirtyCount; i++) {
    SkRect Area = DirtyRects[i];
    if (Area.isEmpty()) continue;
    Area.outset((SkScalar)BACKGROUND_BLUR_REACH, (SkScalar)BACKGROUND_BLUR_REACH);
    if (!Area.intersect(ScreenRect)) continue;
    Copies[Count++] = Area;
  }
  GetScreenSurface()->BltRectangles(Count, Copies, BackBuffer.getPixels());
}
