// What the widget's property setters do besides storing: a geometry change marks both the
// old and the new place dirty, and setters ask for repaints, recompute screen positions,
// re-align and re-lay-out, tell listeners and call the element's change hooks. A setter
// does its work even when the value does not change (the layout of the parent is re-run
// only for a real change).
#include "toolkit/repaint_manager.h"
#include "toolkit/widget.h"

VOID RefreshCachedAncestorsFrom(CWidget *Widget) {
  for (CWidget *w = Widget; w != nullptr; w = w->Parent) {
    if (w->Cached) w->MarkCacheStale();
  }
}

VOID CWidget::RefreshCachedAncestors() {
  RefreshCachedAncestorsFrom(this);
}

// Recomputes the screen x of every widget below this one from its anchor; children that
// wait for a render and are on the screen get a repaint request.
VOID CWidget::UpdateChildScreenX() {
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->ScreenX = Child->Anchor != nullptr ? Child->Anchor->GetScreenX() + Child->X : Child->X;
    Child->UpdateChildScreenX();
    if (Child->NeedsRenderFlag && !Child->IsOffScreen()) GetRepaintManager()->Invalidate(Child);
  }
}

VOID CWidget::UpdateChildScreenY() {
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->ScreenY = Child->Anchor != nullptr ? Child->Anchor->GetScreenY() + Child->Y : Child->Y;
    Child->UpdateChildScreenY();
    if (Child->NeedsRenderFlag && !Child->IsOffScreen()) GetRepaintManager()->Invalidate(Child);
  }
}

INTN CWidget::SetX(INT32 Value) {
  INT32 Old = X;
  InvalidateRect();
  X = Value;
  ScreenX = Anchor != nullptr ? Anchor->GetScreenX() + X : X;
  InvalidateRect();
  UpdateChildScreenX();
  RefreshCachedAncestorsFrom(Parent);
  FireListeners(WIDGET_EVENT_X_CHANGED);
  INTN Result = EventHandler != nullptr ? EventHandler->OnXChanged() : 0;
  if (Old != X && Parent != nullptr) Result = Parent->UpdateLayout(!ExcludeFromLayout);
  return Result;
}

INTN CWidget::SetY(INT32 Value) {
  INT32 Old = Y;
  InvalidateRect();
  Y = Value;
  ScreenY = Anchor != nullptr ? Anchor->GetScreenY() + Y : Y;
  InvalidateRect();
  UpdateChildScreenY();
  RefreshCachedAncestorsFrom(Parent);
  FireListeners(WIDGET_EVENT_Y_CHANGED);
  INTN Result = EventHandler != nullptr ? EventHandler->OnYChanged() : 0;
  if (Old != Y && Parent != nullptr) Result = Parent->UpdateLayout(!ExcludeFromLayout);
  return Result;
}

INTN CWidget::SetWidth(INT32 Value) {
  INT32 Old = Width;
  InvalidateRect();
  Width = Value;
  if (Layout != nullptr) Layout->Layout(this);
  if (Parent != nullptr) Parent->RequestLayout();
  DropRenderSurface();
  ApplyAlignment();
  GetRepaintManager()->Invalidate(this);
  FireListeners(WIDGET_EVENT_WIDTH_CHANGED);
  INTN Result = EventHandler != nullptr ? EventHandler->OnWidthChanged() : 0;
  if (Old != Width && Parent != nullptr) Result = Parent->UpdateLayout(!ExcludeFromLayout);
  if (KeepInsideClip) MoveIntoClippingAncestor();
  return Result;
}

INTN CWidget::SetHeight(INT32 Value) {
  INT32 Old = Height;
  InvalidateRect();
  Height = Value;
  if (Layout != nullptr) Layout->Layout(this);
  if (Parent != nullptr) Parent->RequestLayout();
  DropRenderSurface();
  ApplyAlignment();
  GetRepaintManager()->Invalidate(this);
  FireListeners(WIDGET_EVENT_HEIGHT_CHANGED);
  INTN Result = EventHandler != nullptr ? EventHandler->OnHeightChanged() : 0;
  if (Old != Height && Parent != nullptr) Result = Parent->UpdateLayout(!ExcludeFromLayout);
  if (KeepInsideClip) MoveIntoClippingAncestor();
  return Result;
}

VOID CWidget::SetRotation(INT32 Value) {
  InvalidateRect();
  Rotation = Value;
  InvalidateRect();
  RefreshCachedAncestors();
}

VOID CWidget::SetRotationPivotX(INT32 Value) {
  InvalidateRect();
  RotationPivotX = Value;
  InvalidateRect();
}

VOID CWidget::SetRotationPivotY(INT32 Value) {
  InvalidateRect();
  RotationPivotY = Value;
  InvalidateRect();
}

VOID CWidget::SetAlpha(UINT8 Value) {
  Alpha = Value;
  InvalidateRect();
}

VOID CWidget::SetBackgroundColor(UINT32 Value) {
  BackgroundColor = Value;
  HasContent = 1;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetForegroundColor(UINT32 Value) {
  ForegroundColor = Value;
  HasContent = 1;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetCached(UINT8 Value) {
  Cached = Value;
  SnapshotCurrent = 0;
  InvalidateRect();
}

VOID CWidget::SetClipChildren(UINT8 Value) {
  ClipChildren = Value;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetGlow(UINT8 Value) {
  Glow = Value;
  if (Value != 0) HasContent = 1;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetAuxFlag3(UINT8 Value) {
  AuxFlag3 = Value;
  if (Value != 0) HasContent = 1;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetAuxFlag4(UINT8 Value) {
  AuxFlag4 = Value;
  if (Value != 0) HasContent = 1;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetHorizontalAlign(INT32 Value) {
  HorizontalAlign = Value;
  ApplyAlignment();
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetVerticalAlign(INT32 Value) {
  VerticalAlign = Value;
  ApplyAlignment();
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetVisible(UINT8 Value) {
  // What the subtree covered is composed again without it, and what it covers once shown
  // is composed with it (a hidden widget renders nothing, so its render step adds no
  // dirty area of its own).
  CRepaintManager *Manager = GetRepaintManager();
  Manager->AddCoveredArea(this);
  Visible = Value;
  Manager->AddCoveredArea(this);
  Manager->Invalidate(this);
  if (Layout != nullptr) Layout->Layout(this);
  if (Parent != nullptr) Parent->RequestLayout();
}

VOID CWidget::SetAnchor(CWidget *Value) {
  Anchor = Value;
  GetRepaintManager()->Invalidate(this);
  SetX(X);
  SetY(Y);
}

VOID CWidget::SetShadow(UINT8 Value) {
  InvalidateRect();
  Shadow = Value;
  InvalidateRect();
  RefreshCachedAncestorsFrom(Parent);
}

VOID CWidget::SetShadowSize(INT32 Value) {
  InvalidateRect();
  ShadowSize = Value;
  InvalidateRect();
  RefreshCachedAncestorsFrom(Parent);
}

VOID CWidget::SetSharedFloat(float Value) {
  if (SharedFloat != nullptr) *SharedFloat = Value;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::SetDrawImage(UINT8 Value) {
  DrawImage = Value;
  if (Value != 0) HasContent = 1;
  Invalidate();
}

VOID CWidget::SetBlurBackground(UINT8 Value) {
  BOOLEAN Changes = (BlurBackground != 0) != (Value != 0);
  BlurBackground = Value;
  // The blur reaches every pixel behind the widget: turning it on or off changes the
  // whole screen.
  if (Changes && Visible) GetRepaintManager()->AddDirtyArea(GetRepaintManager()->ScreenRect);
}

VOID CWidget::SetScale(float Value) {
  Scale = Value;
  GetRepaintManager()->Invalidate(this);
}
