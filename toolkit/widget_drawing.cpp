// What a widget does with its geometry and content: rendering its own surface,
// composing its subtree into a canvas inside dirty rectangles (alpha, rotation about a
// pivot, clipping, colour matrix, background blur, whole-subtree snapshots), hit testing,
// alignment in the parent, growth to the children, staying inside a clipping ancestor,
// the focus search, highlight tracking, going off screen, and images.
#include "toolkit/offscreen_surface.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widget.h"

WIDGET_IMAGE_LOADER gWidgetImageLoader;

// The radius the composition asks the back-buffer blur for.
#define WIDGET_BACKGROUND_BLUR_RADIUS 10

VOID CWidget::DropRenderSurface() {
  DestroySurfaceCanvas(&RenderSurface);
  PlainFill = 0;
}

// Below this many pixels a widget keeps a surface even when it would hold nothing or one
// colour: such a surface costs little, and the saving matters for the page-sized
// containers (a full 1920 x 1080 surface is 8 MiB).
#define SURFACELESS_MIN_PIXELS (256 * 256)

BOOLEAN CWidget::RendersTransparent() {
  // An opaque surface is composed as a copy (black where nothing is painted) and a colour
  // matrix may turn transparent pixels visible: both keep their surface.
  if (Opaque != 0 || ColorMatrixOn != 0 || KeepContent != 0) return FALSE;
  if ((BackgroundColor >> 24) != 0) return FALSE;
  if (DrawImage && Image != nullptr) return FALSE;
  return EventHandler == nullptr || EventHandler->PaintsNothing();
}

BOOLEAN CWidget::RendersPlainFill() {
  if (ColorMatrixOn != 0 || KeepContent != 0) return FALSE;
  if ((BackgroundColor >> 24) != 0xFF) return FALSE;
  if (DrawImage && Image != nullptr) return FALSE;
  return EventHandler == nullptr || EventHandler->PaintsNothing();
}

VOID CWidget::FillParts(SkCanvas *Canvas, INT32 Count, const SkRect *Rectangles, const SkRect &Own,
                        INT32 Dx, INT32 Dy) {
  SkPaint Paint;
  Paint.setColor(PlainFill);
  Paint.setAlpha(GetEffectiveAlpha());
  for (INT32 i = 0; i < Count; i++) {
    SkRect Part = Rectangles[i];
    if (!(Part.width() > 0) || !Part.intersect(Own)) continue;
    SkIRect Pixels = SkIRect::MakeLTRB((INT32)Part.fLeft, (INT32)Part.fTop, (INT32)Part.fRight,
                                       (INT32)Part.fBottom);
    if (Pixels.isEmpty()) continue;
    SkRect Destination = SkRect::Make(Pixels);
    Destination.offset((SkScalar)-Dx, (SkScalar)-Dy);
    Canvas->drawRect(Destination, Paint);
  }
}

VOID CWidget::PrepareRender() {
  if (IsOffScreen()) return;
  if (NeedsRenderFlag && HasContent && RenderSurface == nullptr &&
      (INT64)Width * (INT64)Height >= SURFACELESS_MIN_PIXELS &&
      (RendersTransparent() || RendersPlainFill())) {
    // Nothing or only an opaque colour would be painted: no surface is made (the
    // composition skips the first kind and fills the second straight into its target
    // with the colour taken now, as a surface would keep it), but the area is composed
    // again as for any render.
    PlainFill = RendersPlainFill() ? BackgroundColor : 0;
    GetRepaintManager()->AddDirtyRect(this);
    NeedsRenderFlag = 0;
    RefreshCachedAncestors();
  } else if (NeedsRenderFlag && HasContent) {
    if (RenderSurface == nullptr) {
      RenderSurface = CreateSurfaceCanvas(Width, Height);
      if (RenderSurface != nullptr) RenderSurface->Bitmap.setIsOpaque(Opaque != 0);
      PlainFill = 0;  // the surface is composed from now on
    }
    // A widget without area has nothing to render into; it stays waiting for a size.
    if (RenderSurface != nullptr) {
      // Clearing to transparent and then filling the whole surface with the background
      // colour is one fill with that colour: done in one pass. (The scale does not
      // change a fill of the whole surface.)
      BOOLEAN Filled = FALSE;
      if (!KeepContent) {
        RenderSurface->Bitmap.eraseColor(BackgroundColor);
        Filled = TRUE;
      }
      // A surface filled with an opaque background stays opaque (the toolkit draws only
      // over what is there), so it is composed as a copy rather than blended.
      RenderSurface->Bitmap.setIsOpaque(Opaque != 0 || (Filled && (BackgroundColor >> 24) == 0xFF));
      SkCanvas &Canvas = RenderSurface->Canvas;
      Canvas.save();
      if (Scale != 1.0f) Canvas.scale(Scale, Scale);
      if (BackgroundColor != 0 && !Filled) Canvas.drawColor(BackgroundColor);
      if (DrawImage && Image != nullptr) {
        Canvas.drawBitmapRect(*Image, nullptr, SkRect::MakeWH((SkScalar)Width, (SkScalar)Height));
      }
      if (EventHandler != nullptr) EventHandler->Draw(RenderSurface);
      Canvas.restore();
      GetRepaintManager()->AddDirtyRect(this);
      NeedsRenderFlag = 0;
      RefreshCachedAncestors();
    }
  }
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling)
    Child->PrepareRender();
}

// Draws, for each rectangle that meets Own, the part of Source under it: the source
// part relative to the widget's origin, the destination offset by (-Dx, -Dy).
VOID CWidget::ComposeParts(SkCanvas *Canvas, const SkBitmap &Source, INT32 Count,
                           const SkRect *Rectangles, const SkRect &Own, INT32 Dx, INT32 Dy,
                           BOOLEAN UseColorMatrix) {
  UINT8 EffectiveAlpha = GetEffectiveAlpha();
  BOOLEAN Plain = EffectiveAlpha == 255 && !UseColorMatrix;
  SkPaint Paint;
  if (!Plain) {
    Paint.setAlpha(EffectiveAlpha);
    if (UseColorMatrix) {
      SkColorFilter *Filter = SkColorMatrixFilter::Create(ColorMatrix);
      Paint.setColorFilter(Filter);
      SkSafeUnref(Filter);
    }
  }
  for (INT32 i = 0; i < Count; i++) {
    SkRect Part = Rectangles[i];
    if (!(Part.width() > 0) || !Part.intersect(Own)) continue;
    SkIRect Pixels = SkIRect::MakeLTRB((INT32)Part.fLeft, (INT32)Part.fTop, (INT32)Part.fRight,
                                       (INT32)Part.fBottom);
    if (Pixels.isEmpty()) continue;
    SkRect Destination = SkRect::Make(Pixels);
    Destination.offset((SkScalar)-Dx, (SkScalar)-Dy);
    Pixels.offset(-ScreenX, -ScreenY);
    Canvas->drawBitmapRect(Source, &Pixels, Destination, Plain ? nullptr : &Paint);
  }
}

VOID CWidget::RebuildSnapshot() {
  Snapshot.reset();
  Snapshot.setConfig(SkBitmap::kARGB_8888_Config, Width, Height);
  if (!Snapshot.allocPixels()) {
    Snapshot.reset();
    return;
  }
  Snapshot.eraseColor(RenderSurface == nullptr ? PlainFill : SK_ColorTRANSPARENT);
  SkCanvas Temporary(Snapshot);
  if (RenderSurface != nullptr) Temporary.drawBitmap(RenderSurface->Bitmap, 0, 0);
  SkRect Bounds = GetScreenBounds();
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->Draw(&Temporary, 1, &Bounds, Bounds, ScreenX, ScreenY);
  }
  SnapshotCurrent = 1;
}

VOID CWidget::Draw(SkCanvas *Canvas, INT32 Count, const SkRect *Rectangles, const SkRect &Bounds,
                   INT32 Dx, INT32 Dy) {
  if (!Visible) return;
  SkRect WholeScreen;
  if (BlurBackground) {
    CRepaintManager *Manager = GetRepaintManager();
    CWidget *Root = Manager->RootWidget;
    if (Root != nullptr) {
      BlurBackBuffer(&Manager->BackBuffer, WIDGET_BACKGROUND_BLUR_RADIUS, Root->Width,
                     Root->Height);
      WholeScreen = Root->GetScreenBounds();
      Count = 1;
      Rectangles = &WholeScreen;
    }
  }
  SkRect Own = GetScreenBounds();
  if (!Own.intersect(Bounds)) return;
  Canvas->save();
  if (ClipChildren) {
    SkRect Clip = Own;
    Clip.offset((SkScalar)-Dx, (SkScalar)-Dy);
    Canvas->clipRect(Clip);
  }
  if (Rotation != 0) {
    Canvas->rotate((SkScalar)Rotation, (SkScalar)(ScreenX + RotationPivotX - Dx),
                   (SkScalar)(ScreenY + RotationPivotY - Dy));
  }
  if (Cached) {
    if (!SnapshotCurrent) RebuildSnapshot();
    if (Snapshot.readyToDraw())
      ComposeParts(Canvas, Snapshot, Count, Rectangles, Own, Dx, Dy, FALSE);
  } else {
    if (RenderSurface != nullptr) {
      ComposeParts(Canvas, RenderSurface->Bitmap, Count, Rectangles, Own, Dx, Dy,
                   ColorMatrixOn != 0);
    } else if (PlainFill != 0) {
      FillParts(Canvas, Count, Rectangles, Own, Dx, Dy);
    }
    for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
      Child->Draw(Canvas, Count, Rectangles, Bounds, Dx, Dy);
    }
  }
  Canvas->restore();
}

CWidget *CWidget::HitTest(INT32 Px, INT32 Py, BOOLEAN PointerOnly) {
  if (!Visible) return nullptr;
  if (!ClipChildren || ContainsScreenPoint(Px, Py)) {
    for (CWidget *Child = LastChild; Child != nullptr; Child = Child->PreviousSibling) {
      CWidget *Found = Child->HitTest(Px, Py, PointerOnly);
      if (Found == nullptr) continue;
      if (!PointerOnly || Found->AcceptsPointer) return Found;
    }
  }
  return ContainsScreenPoint(Px, Py) ? this : nullptr;
}

VOID CWidget::AlignTo(INT32 Mode, INT32 Offset, BOOLEAN Horizontal) {
  INT32 Position;
  INT32 Extent = Horizontal ? Width : Height;
  switch (Mode) {
    case WIDGET_ALIGN_OFFSET:
      Position = Offset;
      break;
    case WIDGET_ALIGN_CENTRE:
      if (Parent == nullptr) return;
      Position = ((Horizontal ? Parent->Width : Parent->Height) - Extent) / 2;
      break;
    case WIDGET_ALIGN_FAR_EDGE:
      if (Parent == nullptr) return;
      Position = (Horizontal ? Parent->Width : Parent->Height) - Offset - Extent;
      break;
    default:
      return;
  }
  if (Horizontal) {
    SetX(Position);
  } else {
    SetY(Position);
  }
}

VOID CWidget::ApplyAlignment() {
  AlignTo(HorizontalAlign, HorizontalOffset, TRUE);
  AlignTo(VerticalAlign, VerticalOffset, FALSE);
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling)
    Child->ApplyAlignment();
}

VOID CWidget::AutoSizeToChildren() {
  if (!AutoSize && !AutoWidth && !AutoHeight) return;
  INT32 Right = 0, Bottom = 0;
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (!Child->Visible) continue;
    if (Child->Width + Child->X > Right) Right = Child->Width + Child->X;
    if (Child->Height + Child->Y > Bottom) Bottom = Child->Height + Child->Y;
  }
  if (Right != Width && (AutoSize || AutoWidth)) SetWidth(PaddingLeft + PaddingRight + Right);
  if (Bottom != Height && (AutoSize || AutoHeight)) SetHeight(Bottom);
}

INTN CWidget::UpdateLayout(BOOLEAN Relayout) {
  AutoSizeToChildren();
  if (Relayout) RequestLayout();
  return 0;
}

VOID CWidget::RequestLayout() {
  if (Layout != nullptr) Layout->Layout(this);
  FireListeners(WIDGET_EVENT_LAYOUT);
}

CWidget *CWidget::GetClippingAncestor() {
  for (CWidget *Ancestor = Parent; Ancestor != nullptr; Ancestor = Ancestor->Parent) {
    if (Ancestor->ClipChildren) return Ancestor;
  }
  return GetRepaintManager()->RootWidget;
}

VOID CWidget::MoveIntoClippingAncestor() {
  CWidget *Ancestor = GetClippingAncestor();
  if (Ancestor == nullptr) return;
  SkRect Clip = Ancestor->GetScreenBounds();
  SkRect Own = GetScreenBounds();
  if (!Clip.isEmpty() && !Own.isEmpty() && Clip.fLeft <= Own.fLeft && Clip.fTop <= Own.fTop &&
      Own.fRight <= Clip.fRight && Own.fBottom <= Clip.fBottom) {
    return;
  }
  INT32 Dx = Own.fLeft < Clip.fLeft     ? (INT32)(Clip.fLeft - Own.fLeft)
             : Own.fRight > Clip.fRight ? (INT32)(Clip.fRight - Own.fRight)
                                        : 0;
  INT32 Dy = Own.fTop < Clip.fTop         ? (INT32)(Clip.fTop - Own.fTop)
             : Own.fBottom > Clip.fBottom ? (INT32)(Clip.fBottom - Own.fBottom)
                                          : 0;
  SetX(X + Dx);
  SetY(Y + Dy);
}

UINT8 CWidget::GetEffectiveAlpha() {
  UINT32 Value = Alpha;
  for (CWidget *Ancestor = Parent; Ancestor != nullptr; Ancestor = Ancestor->Parent) {
    Value = Value * Ancestor->Alpha / 255;
  }
  return (UINT8)Value;
}

static BOOLEAN IsFocusCandidate(CWidget *Widget) {
  return Widget->EventHandler != nullptr && Widget->Focusable && Widget->Visible && Widget->Enabled;
}

CWidget *CWidget::FindNextFocusable(CWidget *Start) {
  for (CWidget *Sibling = Start; Sibling != nullptr; Sibling = Sibling->NextSibling) {
    if (!Sibling->Visible) continue;
    if (IsFocusCandidate(Sibling)) return Sibling;
    CWidget *Found = nullptr;
    if (Sibling->FocusProxy != nullptr) Found = FindNextFocusable(Sibling->FocusProxy);
    if (Found == nullptr && Sibling->FirstChild != nullptr)
      Found = FindNextFocusable(Sibling->FirstChild);
    if (Found != nullptr) return Found;
  }
  return nullptr;
}

CWidget *CWidget::FindPreviousFocusable(CWidget *Start) {
  for (CWidget *Sibling = Start; Sibling != nullptr; Sibling = Sibling->PreviousSibling) {
    if (!Sibling->Visible) continue;
    if (IsFocusCandidate(Sibling)) return Sibling;
    CWidget *Found = nullptr;
    if (Sibling->FocusProxy != nullptr) Found = FindPreviousFocusable(Sibling->FocusProxy);
    if (Found == nullptr && Sibling->LastChild != nullptr)
      Found = FindPreviousFocusable(Sibling->LastChild);
    if (Found != nullptr) return Found;
  }
  return nullptr;
}

VOID CWidget::UpdateHighlight() {
  if (!TrackHighlight) return;
  if (HighlightTarget != nullptr) {
    CWidget *Old = HighlightTarget;
    Old->SetHighlighted(0);
    if (Old->EventHandler != nullptr) Old->EventHandler->OnHighlightChanged();
    HighlightTarget = nullptr;
  }
  if (FocusProxy == nullptr) return;
  CWidget *Target = FocusProxy;
  while (Target->FocusProxy != nullptr) Target = Target->FocusProxy;
  HighlightTarget = Target;
  Target->SetHighlighted(1);
  if (Target->EventHandler != nullptr) Target->EventHandler->OnHighlightChanged();
}

BOOLEAN CWidget::IsOnScreen() {
  CWidget *Root = GetRepaintManager()->RootWidget;
  if (Root == nullptr) return FALSE;
  return SkRect::Intersects(GetScreenBounds(), Root->GetScreenBounds());
}

BOOLEAN CWidget::IsOffScreen() {
  CWidget *Root = GetRepaintManager()->RootWidget;
  if (Root == nullptr) return FALSE;
  INT64 Left = ScreenX, Top = ScreenY;
  BOOLEAN Off = !Visible || (Left < 0 && Left + Width < 0) || Left > Root->Width ||
                (Top < 0 && Top + Height < 0) || Top > Root->Height;
  if (!Off) return FALSE;
  ReleaseCache();
  return TRUE;
}

VOID CWidget::ReleaseCache() {
  if (RenderSurface != nullptr || PlainFill != 0) {
    NeedsRenderFlag = 1;
    DropRenderSurface();
  }
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling)
    Child->ReleaseCache();
}

VOID *CWidget::LockCachePixels() {
  HasContent = 1;
  if (RenderSurface == nullptr) RenderSurface = CreateSurfaceCanvas(Width, Height);
  return RenderSurface != nullptr ? RenderSurface->Pixels : nullptr;
}

// --- Images -----------------------------------------------------------------------------

VOID CWidget::ApplyImage(SkBitmap *Bitmap) {
  Image = Bitmap;
  ImageWidth = Bitmap != nullptr ? Bitmap->width() : 0;
  ImageHeight = Bitmap != nullptr ? Bitmap->height() : 0;
  Invalidate();
}

VOID CWidget::SetImageFromPath(const CHAR16 *Path) {
  ApplyImage(gWidgetImageLoader.LoadByPath != nullptr ? gWidgetImageLoader.LoadByPath(Path)
                                                      : nullptr);
}

VOID CWidget::SetImageFromPackage(const EFI_GUID *Source, UINT16 ImageId) {
  ApplyImage(gWidgetImageLoader.LoadPackaged != nullptr
                 ? gWidgetImageLoader.LoadPackaged(Source, ImageId)
                 : nullptr);
}

VOID CWidget::SetImageFromPixels(const VOID *Pixels, UINTN Length, const VOID *Name) {
  ApplyImage(gWidgetImageLoader.LoadFromPixels != nullptr
                 ? gWidgetImageLoader.LoadFromPixels(Pixels, Length, Width, Height, Name)
                 : nullptr);
}

SkBitmap *CWidget::GetImage() {
  return Image;
}
