// The flow layout: rows of children, left to right, around fixed children.
#include "toolkit/widgets/flow_layout.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/widgets/layout_items.h"

CFlowLayout::CFlowLayout()
    : LeftMargin(0),
      TopMargin(0),
      HorizontalGap(0),
      VerticalGap(0),
      ContentHeight(-1),
      Items(nullptr),
      ItemCount(0),
      Capacity(FLOW_LAYOUT_CAPACITY_STEP),
      Mode(FLOW_LAYOUT_MODE_LEFT_TO_RIGHT),
      RefCount(1),
      LayingOut(0) {
  AllocateLayoutItems(&Items, &Capacity, FLOW_LAYOUT_CAPACITY_STEP);
}

CFlowLayout::~CFlowLayout() {
  FreeAndNullPointer(&Items);
}

VOID CFlowLayout::AddRef() {
  RefCount++;
}

VOID CFlowLayout::Release() {
  if (--RefCount == 0) delete this;
}

// --- Item list ---------------------------------------------------------------------------------

VOID CFlowLayout::AddItem(CWidget *Item) {
  AppendLayoutItem(&Items, &ItemCount, &Capacity, FLOW_LAYOUT_CAPACITY_STEP, Item);
}

VOID CFlowLayout::AddItemAndLayout(CWidget *Widget, CWidget *Item) {
  AddItem(Item);
  Layout(Widget);
}

VOID CFlowLayout::Attach(CWidget *Widget, CWidget *Child) {
  // A child told of twice keeps one entry, so a re-order cannot link it twice.
  if (Child != nullptr && IndexOfItem(Child) >= 0) {
    Layout(Widget);
    return;
  }
  AddItemAndLayout(Widget, Child);
}

VOID CFlowLayout::Detach(CWidget *Widget, CWidget *Child) {
  INT32 Index = IndexOfItem(Child);
  if (Index >= 0) RemoveItemAt(Index);
  Layout(Widget);
}

INT32 CFlowLayout::IndexOfItem(const CWidget *Item) const {
  return IndexOfLayoutItem(Items, ItemCount, Item);
}

VOID CFlowLayout::RemoveItemAt(INT32 Index) {
  RemoveLayoutItemAt(Items, &ItemCount, Index);
}

BOOLEAN CFlowLayout::ApplyItemOrder(CWidget *Widget) {
  if (Widget == nullptr || ItemCount == 0 || Items == nullptr) return FALSE;
  if (RelinkChildrenInItemOrder(Widget, Items, ItemCount)) Layout(Widget);
  return TRUE;
}

// --- Layout pass -------------------------------------------------------------------------------

// The strict overlap of two rectangles; one without width or height overlaps nothing.
static BOOLEAN Overlaps(INT32 Left, INT32 Top, INT32 Right, INT32 Bottom, const CWidget *Other) {
  INT32 OtherRight = Other->X + Other->Width;
  INT32 OtherBottom = Other->Y + Other->Height;
  if (Left >= Right || Top >= Bottom || Other->X >= OtherRight || Other->Y >= OtherBottom) return FALSE;
  return Left < OtherRight && Right > Other->X && Top < OtherBottom && Bottom > Other->Y;
}

VOID CFlowLayout::PlaceChildren(CWidget *Widget) {
  // The rectangles taken so far: the fixed children first, then each child placed.
  UINT64 Room = Capacity;
  CWidget **Taken = (CWidget **)AllocateZeroedPoolBuffer(sizeof(CWidget *) * (UINTN)(Room + 1));
  if (Taken == nullptr) return;
  UINT64 TakenCount = 0;
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (Child->ExcludeFromLayout && TakenCount < Room) Taken[TakenCount++] = Child;
  }
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (Child->ExcludeFromLayout) continue;
    const INT32 W = Child->Width;
    const INT32 H = Child->Height;
    INT32 X = LeftMargin;
    INT32 Y = TopMargin;
    // With gaps of 0 or more every step moves right past a rectangle or down below one,
    // so a place is found within (taken + 1)^2 steps; negative gaps can cycle, and the
    // bound then places the child where the search stands.
    UINT64 StepsLeft = (TakenCount + 1) * (TakenCount + 1) + 1;
    for (;;) {
      const CWidget *Hit = nullptr;
      for (UINT64 i = 0; i < TakenCount; i++) {
        if (Overlaps(X, Y, X + W, Y + H, Taken[i])) {
          Hit = Taken[i];
          break;
        }
      }
      if (Hit == nullptr || StepsLeft-- == 0) break;
      X = Hit->X + Hit->Width + HorizontalGap;
      if (Widget->Width < X + W) {
        X = LeftMargin;
        Y = Hit->Y + Hit->Height + VerticalGap;
      }
    }
    if (Child->X != X) Child->SetX(X);
    if (Child->Y != Y) Child->SetY(Y);
    if (TakenCount < Room) Taken[TakenCount++] = Child;
  }
  FreePoolBuffer(Taken);
}

VOID CFlowLayout::MeasureContent(CWidget *Widget) {
  // The leading run of visible children: it ends at the first hidden one.
  INT32 Top = 0, Bottom = 0;
  BOOLEAN Any = FALSE;
  for (CWidget *Child = Widget->FirstChild; Child != nullptr && Child->Visible;
       Child = Child->NextSibling) {
    if (!Any || Child->Y < Top) Top = Child->Y;
    if (!Any || Child->Y + Child->Height > Bottom) Bottom = Child->Y + Child->Height;
    Any = TRUE;
  }
  ContentHeight = Top == Bottom ? 0 : Bottom - Top + 2 * TopMargin;
}

VOID CFlowLayout::Layout(CWidget *Widget) {
  if (Widget == nullptr || LayingOut) return;
  LayingOut = 1;
  PlaceChildren(Widget);
  MeasureContent(Widget);
  LayingOut = 0;
}
