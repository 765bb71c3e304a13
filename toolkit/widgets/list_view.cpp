// The list viewport (CListView) and the stack layout (CListLayout).
#include "toolkit/widgets/list_view.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widgets/layout_items.h"
#include "toolkit/widgets/widget_base.h"

// --- Listener nodes -------------------------------------------------------------------------

CListViewUpdate::~CListViewUpdate() {
  // The widget let the node go: the list view must not reach that widget through it again.
  if (Owner == nullptr) return;
  if (Owner->ViewportUpdate == this) {
    // Only the viewport's end lets its node go: with it went the thumb.
    Owner->ViewportUpdate = nullptr;
    Owner->ViewportGone = 1;
    Owner->Thumb = nullptr;
  }
  if (Owner->ContentUpdate == this) {
    Owner->ContentUpdate = nullptr;
    Owner->Content = nullptr;
    Owner->Scroller.SetTarget(nullptr);
  }
}

VOID CListViewUpdate::Handler() {
  if (Owner == nullptr) return;
  if (Bounds) {
    // The bounds and the thumb follow the content's position and size.
    Owner->UpdateBounds();
  } else if (Owner->Widget != nullptr) {
    GetRepaintManager()->Invalidate(Owner->Widget);
  }
}

// --- CListView -----------------------------------------------------------------------------

static INT32 ScrollerAxis(INT32 Direction) {
  if (Direction == LIST_VIEW_VERTICAL) return DRAG_AXIS_VERTICAL;
  if (Direction == LIST_VIEW_HORIZONTAL) return DRAG_AXIS_HORIZONTAL;
  return DRAG_AXIS_BOTH;
}

CListView::CListView(CWidget *Parent, INT32 ListDirection)
    : Direction(ListDirection),
      Scroller(ScrollerAxis(ListDirection)),
      Content(nullptr),
      ViewportUpdate(nullptr),
      ContentUpdate(nullptr),
      Thumb(nullptr),
      ViewportGone(0) {
  CWidget *Viewport = CreateWidget(Parent);
  if (Viewport == nullptr) return;
  Viewport->SetClipChildren(1);
  Viewport->SetAcceptsPointer(1);
  // The viewport draws nothing of its own: the thumb is a widget of its own above the
  // content, so that a scroll re-renders three pixels of it, not the whole viewport.
  Viewport->SetHasContent(0);
  Viewport->SetEventHandler(this);
  CListViewUpdate *Node = new CListViewUpdate(this, FALSE);
  if (Node != nullptr) {
    if (Viewport->AddListener(Node, LIST_VIEW_VIEWPORT_MASK) != nullptr) ViewportUpdate = Node;
    // The viewport holds the node now (or nobody does, and it goes).
    Node->Release();
  }
}

CListView::~CListView() {
  StopAnimation(&Scroller.Animation);
  if (ViewportUpdate != nullptr) ViewportUpdate->Owner = nullptr;
  if (ContentUpdate != nullptr) ContentUpdate->Owner = nullptr;
  ViewportUpdate = nullptr;
  ContentUpdate = nullptr;
}

VOID CListView::DeletingDestructor(UINT32 Flags) {
  this->~CListView();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

VOID CListView::SetContent(CWidget *NewContent) {
  if (NewContent == Content) return;
  if (Content != nullptr && ContentUpdate != nullptr) {
    CListViewUpdate *Old = ContentUpdate;
    Old->Owner = nullptr;
    ContentUpdate = nullptr;
    Content->RemoveListener(Old);
  }
  Content = NewContent;
  Scroller.SetTarget(NewContent);
  if (Widget != nullptr && !ViewportGone && Thumb == nullptr && Direction == LIST_VIEW_VERTICAL) {
    Thumb = CreateWidget(Widget);
    if (Thumb != nullptr) {
      Thumb->SetHasContent(1);
      Thumb->SetOpaque(1);
      Thumb->SetBackgroundColor(LIST_SCROLLBAR_COLOR);
      Thumb->SetVisible(0);
    }
  }
  // The thumb stays above the rows.
  if (Thumb != nullptr) Widget->MoveChildToEnd(Thumb);
  UpdateBounds();
  if (NewContent == nullptr) return;
  CListViewUpdate *Node = new CListViewUpdate(this, TRUE);
  if (Node == nullptr) return;
  if (NewContent->AddListener(Node, LIST_VIEW_CONTENT_MASK) != nullptr) ContentUpdate = Node;
  Node->Release();
}

VOID CListView::UpdateBounds() {
  if (Widget == nullptr || ViewportGone || Content == nullptr) return;
  Scroller.MinX = Widget->Width - Content->Width;
  Scroller.MaxX = 0;
  Scroller.MinY = Widget->Height - Content->Height;
  Scroller.MaxY = 0;
  Scroller.Tracker.MinX = Scroller.MinX;
  Scroller.Tracker.MaxX = Scroller.MaxX;
  Scroller.Tracker.MinY = Scroller.MinY;
  Scroller.Tracker.MaxY = Scroller.MaxY;
  UpdateThumb();
}

VOID CListView::UpdateThumb() {
  if (Thumb == nullptr || Widget == nullptr) return;
  INT32 Top = 0, Length = 0;
  if (!GetThumb(&Top, &Length)) {
    if (Thumb->Visible) Thumb->SetVisible(0);
    return;
  }
  INT32 Left = Widget->Width - LIST_SCROLLBAR_LEFT_INSET;
  INT32 Width = LIST_SCROLLBAR_LEFT_INSET - LIST_SCROLLBAR_RIGHT_INSET;
  if (Thumb->X != Left) Thumb->SetX(Left);
  if (Thumb->Y != Top) Thumb->SetY(Top);
  if (Thumb->Width != Width) Thumb->SetWidth(Width);
  if (Thumb->Height != Length) Thumb->SetHeight(Length);
  if (!Thumb->Visible) Thumb->SetVisible(1);
}

INTN CListView::OnWidthChanged() {
  UpdateBounds();
  return 0;
}

INTN CListView::OnHeightChanged() {
  UpdateBounds();
  return 0;
}

BOOLEAN CListView::GetThumb(INT32 *Top, INT32 *Length) {
  if (Direction != LIST_VIEW_VERTICAL || Widget == nullptr || ViewportGone || Content == nullptr)
    return FALSE;
  INT64 Visible = Widget->Height;
  INT64 Total = Content->Height;
  if (Visible < 0 || Total <= 0 || Visible >= Total) return FALSE;
  INT64 Position = Content->Y;
  INT64 ThumbLength =
      Visible == 0 ? LIST_SCROLLBAR_MIN_THUMB : Visible - (Total - Visible) * Visible / Total;
  INT64 ThumbTop = -(Visible * Position / Total);
  if (ThumbTop + ThumbLength > Visible) ThumbTop = Visible - ThumbLength;
  *Top = (INT32)ThumbTop;
  *Length = (INT32)ThumbLength;
  return TRUE;
}

VOID CListView::Draw(CSurfaceCanvas *Surface) {
  // The thumb widget shows the scrollbar; the viewport itself keeps no surface.
}

// True when Widget is Ancestor or lies below it.
static BOOLEAN IsWithin(CWidget *Widget, CWidget *Ancestor) {
  for (CWidget *W = Widget; W != nullptr; W = W->Parent) {
    if (W == Ancestor) return TRUE;
  }
  return FALSE;
}

VOID CListView::OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget == nullptr) return;
  // A press on a row reaches the viewport in the row's coordinates; the thumb test needs
  // the viewport's own.
  if (Target != nullptr && Target != Widget && IsWithin(Target, Widget)) {
    X += Target->GetScreenX() - Widget->GetScreenX();
    Y += Target->GetScreenY() - Widget->GetScreenY();
  }
  UINT8 OnThumb = 0;
  INT32 Top = 0, Length = 0;
  if (GetThumb(&Top, &Length)) {
    INT32 W = Widget->Width;
    OnThumb = X > W - LIST_SCROLLBAR_LEFT_INSET && X <= W - LIST_SCROLLBAR_RIGHT_INSET && Y > Top &&
              Y <= Top + Length;
  }
  // On the thumb the content moves against the pointer, scaled by its height.
  Scroller.Tracker.ScaledFollow = OnThumb;
  Scroller.Stop();
}

VOID CListView::OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  Scroller.Fling();
  if (Widget != nullptr && Widget->Parent != nullptr)
    Widget->Parent->OnPointerUp(X, Y, Flags, Target);
}

VOID CListView::OnCommand(UINT32 Code) {
  BOOLEAN Passed = Code == CMD_RELAYOUT || (Code >= WIDGET_CMD_LEFT && Code <= WIDGET_CMD_DOWN) ||
                   Code == WIDGET_CMD_SHOW_FOCUSED || Code == WIDGET_CMD_TAB ||
                   (Code >= WIDGET_CMD_PAGE_UP && Code <= WIDGET_CMD_END) ||
                   Code == WIDGET_NOTIFY_FOCUS_IN || Code == WIDGET_NOTIFY_FOCUS_OUT;
  if (!Passed || Widget == nullptr) return;
  CWidget *Ancestor = FindHandlingAncestor(Widget);
  if (Ancestor != nullptr) Ancestor->OnCommand(Code);
}

// --- CListLayout ---------------------------------------------------------------------------

CListLayout::CListLayout(INT32 NewDirection)
    : Direction(NewDirection),
      StartOffset(0),
      Gap(0),
      Items(nullptr),
      ItemCount(0),
      Capacity(LIST_LAYOUT_CAPACITY_STEP),
      RefCount(1),
      LayingOut(0) {
  AllocateLayoutItems(&Items, &Capacity, LIST_LAYOUT_CAPACITY_STEP);
}

CListLayout::~CListLayout() {
  FreeAndNullPointer(&Items);
}

VOID CListLayout::AddRef() {
  RefCount++;
}

VOID CListLayout::Release() {
  if (--RefCount == 0) delete this;
}

VOID CListLayout::Layout(CWidget *Widget) {
  if (Widget == nullptr || LayingOut) return;
  LayingOut = 1;
  INT32 Position = StartOffset;
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (!Child->Visible || Child->ExcludeFromLayout) continue;
    if (Direction != 0) {
      if (Child->Y != Position) Child->SetY(Position);
      Position += Child->Height + Gap;
    } else {
      if (Child->X != Position) Child->SetX(Position);
      Position += Child->Width + Gap;
    }
  }
  LayingOut = 0;
}

VOID CListLayout::Attach(CWidget *Widget, CWidget *Child) {
  // A child told of twice keeps one entry, so a re-order cannot link it twice.
  if (Child != nullptr && IndexOfItem(Child) < 0) AppendItem(Child);
  Layout(Widget);
}

VOID CListLayout::Detach(CWidget *Widget, CWidget *Child) {
  INT32 Index = IndexOfItem(Child);
  if (Index >= 0) RemoveItemAt(Index);
  // A holder sized to its children shrinks too (nothing else moves when the last child
  // goes), and its listeners hear of the new layout.
  if (Widget != nullptr) Widget->UpdateLayout(TRUE);
}

VOID CListLayout::SetDirection(INT32 NewDirection) {
  Direction = NewDirection;
}

VOID CListLayout::SetStartOffset(INT32 Offset) {
  StartOffset = Offset;
}

VOID CListLayout::SetGap(INT32 NewGap) {
  Gap = NewGap;
}

VOID CListLayout::AppendItem(CWidget *Item) {
  AppendLayoutItem(&Items, &ItemCount, &Capacity, LIST_LAYOUT_CAPACITY_STEP, Item);
}

INT32 CListLayout::IndexOfItem(CWidget *Item) const {
  return IndexOfLayoutItem(Items, ItemCount, Item);
}

VOID CListLayout::RemoveItemAt(INT32 Index) {
  RemoveLayoutItemAt(Items, &ItemCount, Index);
}

VOID CListLayout::ReorderChildren(CWidget *Widget) {
  if (RelinkChildrenInItemOrder(Widget, Items, ItemCount)) Layout(Widget);
}

BOOLEAN CListLayout::ApplyItemOrder(CWidget *Widget) {
  if (Widget == nullptr || Items == nullptr || ItemCount == 0) return FALSE;
  ReorderChildren(Widget);
  return TRUE;
}

// --- Re-ordering a container's rows ------------------------------------------------------

BOOLEAN ReorderChildrenFromLayout(CWidget *Parent) {
  if (Parent == nullptr || Parent->Layout == nullptr) return FALSE;
  if (Parent->Layout->ApplyItemOrder(Parent)) return TRUE;
  Parent->RequestLayout();
  return FALSE;
}
