// The drag-reorder containers and their layouts: placing, dragging, swapping, dropping,
// ordering and the list's keyboard navigation.
#include "toolkit/widgets/drag_containers.h"

#include <string.h>

#include "common/pool.h"
#include "engine/key_action.h"
#include "toolkit/data_items.h"
#include "toolkit/event_loop.h"

// Capacity steps of the node and order arrays.
#define DRAG_NODE_STEP 24
#define DRAG_ORDER_STEP 16

// The lowest INT32 value has no positive counterpart, so it must not be passed in.
static INT32 Absolute(INT32 Value) {
  return Value < 0 ? -Value : Value;
}

// --- Listener nodes -----------------------------------------------------------------------

VOID CDragLayoutNode::Handler() {
  // The layout clears Owner in its destructor, and a child can still hold this node as a listener
  // after that. The test turns such a late event into a no-op.
  if (Owner == nullptr) return;
  switch (Role) {
    case DRAG_HANDLER_X: Owner->OnXMoved(); break;
    case DRAG_HANDLER_Y: Owner->OnYMoved(); break;
    default: Owner->OnRaised(); break;
  }
}

// --- What both layouts share ------------------------------------------------------------

CDragLayout::CDragLayout()
    : DraggedChild(nullptr),
      Content(nullptr),
      HomeX(0),
      HomeY(0),
      SwapX(0),
      SwapY(0),
      Rescan(0),
      Swapped(0),
      ChildCount(0),
      Order(nullptr),
      OrderIds(nullptr),
      OrderCapacity(0),
      OrderCount(0),
      RefCount(1),
      Nodes(nullptr),
      NodeCount(0),
      NodeCapacity(0) {}

// Owner is cleared before Release because the release may not be the last one: a child that still
// lists the node keeps it alive. The order arrays hold plain pointers and ids, so freeing them
// leaves the children alone.
CDragLayout::~CDragLayout() {
  // The children may outlive the layout: their nodes must not reach it any more.
  for (UINT32 i = 0; i < NodeCount; i++) {
    Nodes[i]->Owner = nullptr;
    Nodes[i]->Release();
  }
  FreeAndNullPointer(&Nodes);
  FreeAndNullPointer(&Order);
  FreeAndNullPointer(&OrderIds);
}

// The count starts at 1 for the creator. The containers hand that first reference back right after
// SetLayout, and from then on the content widget keeps the layout alive.
VOID CDragLayout::AddRef() {
  RefCount++;
}

VOID CDragLayout::Release() {
  if (--RefCount == 0) delete this;
}

// Takes over the caller's reference to the node; the destructor releases it. The bigger array is
// filled before the old one is freed, so a failed allocation leaves the kept nodes intact and the
// caller still owns Node. Attach adds three nodes per child, so one step of 24 covers eight
// children.
BOOLEAN CDragLayout::KeepNode(CDragLayoutNode *Node) {
  if (NodeCount == NodeCapacity) {
    UINT32 Grown = NodeCapacity + DRAG_NODE_STEP;
    CDragLayoutNode **Bigger = (CDragLayoutNode **)AllocateZeroedPoolBuffer(sizeof(CDragLayoutNode *) * Grown);
    if (Bigger == nullptr) return FALSE;
    if (Nodes != nullptr) memcpy(Bigger, Nodes, sizeof(CDragLayoutNode *) * NodeCount);
    FreeAndNullPointer(&Nodes);
    Nodes = Bigger;
    NodeCapacity = Grown;
  }
  Nodes[NodeCount++] = Node;
  return TRUE;
}

// The node is kept before it is registered. A node that was registered but not kept could not have
// its Owner cleared by the destructor, and a child that outlives the layout would then call into
// freed memory.
VOID CDragLayout::AddNode(CWidget *Child, UINT32 Role, UINT64 Mask) {
  // A node that cannot be made or kept is left out: the drag then misses that handler.
  CDragLayoutNode *Node = new CDragLayoutNode(this, Role);
  if (Node == nullptr) return;
  if (!KeepNode(Node)) {
    Node->Release();
    return;
  }
  Child->AddListener(Node, Mask);
}

// Makes both arrays hold at least Count entries and keeps the OrderCount entries already there.
// They grow together, because one index addresses both. On failure the old arrays and the old
// capacity stay valid.
BOOLEAN CDragLayout::EnsureOrderRoom(UINT32 Count) {
  if (Count <= OrderCapacity && Order != nullptr && OrderIds != nullptr) return TRUE;
  // Rounds up to a step above Count: 0 to 15 give 16, while 16 gives (16 / 16 + 1) * 16 = 32. The
  // result is therefore larger than Count and never zero.
  UINT32 Grown = (Count / DRAG_ORDER_STEP + 1) * DRAG_ORDER_STEP;
  CWidget **NewOrder = (CWidget **)AllocateZeroedPoolBuffer(sizeof(CWidget *) * Grown);
  UINT16 *NewIds = (UINT16 *)AllocateZeroedPoolBuffer(sizeof(UINT16) * Grown);
  if (NewOrder == nullptr || NewIds == nullptr) {
    FreePoolBuffer(NewOrder);
    FreePoolBuffer(NewIds);
    return FALSE;
  }
  if (Order != nullptr) memcpy(NewOrder, Order, sizeof(CWidget *) * OrderCount);
  if (OrderIds != nullptr) memcpy(NewIds, OrderIds, sizeof(UINT16) * OrderCount);
  FreeAndNullPointer(&Order);
  FreeAndNullPointer(&OrderIds);
  Order = NewOrder;
  OrderIds = NewIds;
  OrderCapacity = Grown;
  return TRUE;
}

UINT32 CDragLayout::CountChildren() const {
  UINT32 Count = 0;
  if (Content == nullptr) return 0;
  for (CWidget *C = Content->FirstChild; C != nullptr; C = C->NextSibling) Count++;
  return Count;
}

// Makes Child draggable inside Widget. The child becomes DraggedChild before the layout runs, so
// that TakeHome records its slot. Its three listeners are added after that layout, so its first
// placement does not run its own drag handlers.
VOID CDragLayout::Attach(CWidget *Widget, CWidget *Child) {
  if (Widget == nullptr || Child == nullptr) return;
  Content = Widget;
  Child->SetAcceptsPointer(1);
  Child->SetExcludeFromLayout(1);
  // The grid's ComputeOrder reads id 0 as "not taken yet", so a child has to start with it. A list
  // gives its items their real ids later, in SetValueText.
  Child->SetId(0);
  if (Child->EventHandler != nullptr) {
    CElementBase *Element = static_cast<CElementBase *>(Child->EventHandler);
    Element->DragFlag = 1;
    Element->DragTracker.AxisMode = DRAG_AXIS_BOTH;
  }
  ChildCount++;
  DraggedChild = Child;
  // The order arrays grow with the children; a drop tries again when this fails.
  EnsureOrderRoom((UINT32)ChildCount);
  Relayout();
  AddNode(Child, DRAG_HANDLER_X, DRAG_LISTENER_X_MASK);
  AddNode(Child, DRAG_HANDLER_Y, DRAG_LISTENER_Y_MASK);
  AddNode(Child, DRAG_HANDLER_RAISE, DRAG_LISTENER_RAISE_MASK);
  TakeHome();
}

// Undoes the flags set by Attach, removes the child from the recorded order and lays out the rest.
// The child's listener nodes stay in Nodes until the layout is destroyed; the handlers compare the
// parent of DraggedChild with Content before they move anything.
VOID CDragLayout::Detach(CWidget *Widget, CWidget *Child) {
  if (Child == nullptr) return;
  Child->SetAcceptsPointer(0);
  Child->SetExcludeFromLayout(0);
  if (Child->EventHandler != nullptr) {
    CElementBase *Element = static_cast<CElementBase *>(Child->EventHandler);
    Element->DragFlag = 0;
    Element->DragTracker.AxisMode = DRAG_AXIS_BOTH;
    // An element that can also be resized or flung still needs the pointer, so acceptance is
    // withdrawn only when neither flag is set.
    Child->SetAcceptsPointer(Element->ResizeFlag != 0 || Element->FlingFlag != 0 ? 1 : 0);
  }
  if (ChildCount > 0) ChildCount--;
  // The order arrays must not keep a child that is gone.
  UINT32 Kept = 0;
  // Closes the gaps in place. Kept never runs ahead of i, so no entry is overwritten before it is
  // read, and the remaining entries keep their order and their matching ids.
  for (UINT32 i = 0; i < OrderCount; i++) {
    if (Order[i] == Child) continue;
    Order[Kept] = Order[i];
    OrderIds[Kept] = OrderIds[i];
    Kept++;
  }
  OrderCount = Kept;
  if (DraggedChild == Child) DraggedChild = nullptr;
  if (Widget != nullptr) Content = Widget;
  Relayout();
}

VOID CDragLayout::Relayout() {
  if (Content == nullptr) return;
  // RequestLayout runs Layout and tells the content's listeners (the list follows its
  // extent that way).
  Content->RequestLayout();
}

// Records the slot the dragged child returns to when it is dropped without a swap. The parent test
// keeps the coordinates of a child that sits in another widget from being taken as a slot.
VOID CDragLayout::TakeHome() {
  if (DraggedChild == nullptr || DraggedChild->Parent != Content) return;
  HomeX = DraggedChild->X;
  HomeY = DraggedChild->Y;
  Swapped = 0;
}

// Finds out which child is being dragged: raising puts a child at the end of the sibling chain, so
// the last visible one is taken. The home slot is read again only for a new child, after a swap,
// or when Rescan was set beforehand. Otherwise a further event in the same drag would record a
// position in mid-drag as home.
VOID CDragLayout::OnRaised() {
  if (Content == nullptr) return;
  CWidget *Top = Content->LastChild;
  while (Top != nullptr && !Top->Visible) Top = Top->PreviousSibling;
  if (Top == nullptr) return;
  if (Top != DraggedChild) {
    DraggedChild = Top;
    Rescan = 1;
  } else if (Swapped) {
    Swapped = 0;
    Rescan = 1;
  }
  // The list layout starts with Rescan set. Attach leaves the last attached child as DraggedChild,
  // so without the flag a first drag of that same child would not read its home here.
  if (Rescan) {
    HomeX = Top->X;
    HomeY = Top->Y;
    Rescan = 0;
  }
}

// Exchanges two slots: the partner moves to the dragged child's home and the dragged child to the
// partner's old place. SwapX and SwapY are saved before the partner moves, since its position is
// lost afterwards. Swapped tells Drop and OnRaised that the home slot now belongs to the partner.
// Sizes are not considered here; the list lays its items out again after the drop.
VOID CDragLayout::Swap(CWidget *Partner) {
  CWidget *Dragged = DraggedChild;
  SwapX = Partner->X;
  SwapY = Partner->Y;
  Partner->SetX(HomeX);
  Partner->SetY(HomeY);
  Dragged->SetX(SwapX);
  Dragged->SetY(SwapY);
  Swapped = 1;
}

// Position is the far edge of the dragged child. The walk ends at the dragged child, which
// OnRaised chose as the last visible one, so the visible siblings come before it. The first match
// in chain order is swapped, at most one per call.
VOID CDragLayout::SwapForward(BOOLEAN Vertical, INT32 Position) {
  if (Content == nullptr || DraggedChild == nullptr) return;
  const INT32 Home = Vertical ? HomeY : HomeX;
  for (CWidget *Q = Content->FirstChild; Q != nullptr && Q != DraggedChild; Q = Q->NextSibling) {
    if (!Q->Visible) continue;
    INT32 At = AxisPosition(Q, Vertical);
    // The partner must lie beyond home, and the far edge must reach its middle. With home 0 and a
    // partner at 110 that is 100 wide, the swap happens once the edge reaches 110 + 50 = 160.
    if (At > Home && Position >= At + AxisExtent(Q, Vertical) / 2) {
      Swap(Q);
      return;
    }
  }
}

// The mirror of SwapForward, with Position as the near edge of the dragged child. With home 110
// and a partner at 0 that is 100 wide, the swap happens once the near edge is at 0 + 50 = 50 or
// less.
VOID CDragLayout::SwapBackward(BOOLEAN Vertical, INT32 Position) {
  if (Content == nullptr || DraggedChild == nullptr) return;
  const INT32 Home = Vertical ? HomeY : HomeX;
  for (CWidget *Q = Content->FirstChild; Q != nullptr && Q != DraggedChild; Q = Q->NextSibling) {
    if (!Q->Visible) continue;
    INT32 At = AxisPosition(Q, Vertical);
    if (At < Home && At + AxisExtent(Q, Vertical) / 2 >= Position) {
      Swap(Q);
      return;
    }
  }
}

// Ends a drag: the dragged child settles into its slot, the order is computed from the final
// positions, the layout's own follow-up runs, and the container's focus chain is put in the same
// order. Settling must come first, or the order would be computed from the place where the pointer
// let go. Returns FALSE when there are no children or no room for the order.
BOOLEAN CDragLayout::Drop(CWidgetBase *Container) {
  if (Content == nullptr || ChildCount <= 0 || Content->FirstChild == nullptr) return FALSE;
  CWidget *Dragged = DraggedChild;
  if (Dragged != nullptr && Dragged->Parent == Content) {
    // After a swap the partner occupies the home slot, so the child belongs in the slot the
    // partner left.
    INT32 X = Swapped ? SwapX : HomeX;
    INT32 Y = Swapped ? SwapY : HomeY;
    Dragged->SetX(X);
    Dragged->SetY(Y);
    // The slot it dropped into is its home from now on.
    HomeX = X;
    HomeY = Y;
    Swapped = 0;
  }
  // Attach ignores a failed allocation, so room is asked for again here, counted from the actual
  // children. ComputeOrder stops at OrderCapacity and would otherwise cut the order short.
  if (!EnsureOrderRoom(CountChildren())) return FALSE;
  ComputeOrder();
  AfterOrder(Container);
  if (Container != nullptr && OrderCount != 0) Container->ReorderFocusChain(Order, OrderCount);
  return TRUE;
}

// --- The grid layout ---------------------------------------------------------------------

CDragGridLayout::CDragGridLayout() : OriginX(0), OriginY(0), GapX(0), GapY(0) {}

// Places the visible tiles from left to right in chain order and starts a new row when the next
// one does not fit. Hidden tiles take no space. The closing TakeHome is needed because the layout
// may have moved the dragged child's slot.
VOID CDragGridLayout::Layout(CWidget *Widget) {
  if (Widget == nullptr) return;
  Content = Widget;
  INT32 X = OriginX, Y = OriginY, RowHeight = 0;
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (!Child->Visible) continue;
    // The gap after the tile counts towards the fit. With origin 10, gap 10, tiles 100 wide and a
    // widget 335 wide, the tiles start at 10 and 120; the third would end at 330, but 230 + 100 +
    // 10 = 340 exceeds 335, so it wraps.
    if (Widget->Width < X + Child->Width + GapX) {
      X = OriginX;
      Y = Y + RowHeight + GapY;
      RowHeight = 0;
    }
    if (Child->X != X) Child->SetX(X);
    if (Child->Y != Y) Child->SetY(Y);
    // The tallest tile of a row decides where the next row starts.
    if (Child->Height > RowHeight) RowHeight = Child->Height;
    X = X + Child->Width + GapX;
  }
  TakeHome();
}

VOID CDragGridLayout::SetOriginX(INT32 Value) {
  OriginX = Value;
}

VOID CDragGridLayout::SetOriginY(INT32 Value) {
  OriginY = Value;
}

VOID CDragGridLayout::SetGapX(INT32 Value) {
  GapX = Value;
}

VOID CDragGridLayout::SetGapY(INT32 Value) {
  GapY = Value;
}

// Either holds the tile within the borders or looks for a swap, one of them per call. OriginX
// serves as the border on the right as well as on the left. A swap is considered once the tile has
// moved half its width from home: for a width of 100 and home at 110, from x 160 forwards and from
// x 60 backwards.
VOID CDragGridLayout::OnXMoved() {
  CWidget *D = DraggedChild, *W = Content;
  if (D == nullptr || W == nullptr || D->Parent != W) return;
  if (D->X < W->X + OriginX) {
    D->SetX(W->X + OriginX);
  } else if (D->X + D->Width > W->X + W->Width - OriginX) {
    D->SetX(W->X + W->Width - OriginX - D->Width);
  } else if (D->X >= HomeX + D->Width / 2) {
    SwapForward(FALSE, D->X + D->Width);
  } else if (D->X + D->Width / 2 <= HomeX) {
    SwapBackward(FALSE, D->X);
  }
}

// Vertical movement is only held within the borders, with OriginY used at the top and the bottom.
// Swaps are started by the horizontal handler.
VOID CDragGridLayout::OnYMoved() {
  CWidget *D = DraggedChild, *W = Content;
  if (D == nullptr || W == nullptr || D->Parent != W) return;
  if (D->Y < W->Y + OriginY) {
    D->SetY(W->Y + OriginY);
  } else if (D->Y + D->Height > W->Y + W->Height - OriginY) {
    D->SetY(W->Y + W->Height - OriginY - D->Height);
  }
}

// Leaves the visible tiles in Order by ascending x; of tiles with equal x, the one earlier in the
// chain comes first. It uses the widgets' ids as scratch space, so ids in a grid do not survive a
// drop, and OrderIds is filled with zeros.
VOID CDragGridLayout::ComputeOrder() {
  // Each round takes the unmarked visible tile with the smallest x and marks it with id 1;
  // the marks are cleared at the end. A round that finds none ends the order.
  OrderCount = 0;
  const UINT32 Rounds = CountChildren();
  for (UINT32 Round = 0; Round < Rounds && Round < OrderCapacity; Round++) {
    CWidget *Best = nullptr;
    for (CWidget *C = Content->FirstChild; C != nullptr; C = C->NextSibling) {
      if (!C->Visible || C->Id != 0) continue;
      if (Best == nullptr || C->X < Best->X) Best = C;
    }
    if (Best == nullptr) break;
    Best->SetId(1);
    Order[OrderCount] = Best;
    OrderIds[OrderCount] = 0;
    OrderCount++;
  }
  for (CWidget *C = Content->FirstChild; C != nullptr; C = C->NextSibling) C->SetId(0);
}

// --- The list layout ---------------------------------------------------------------------

CDragListLayout::CDragListLayout() : Vertical(1), Margin(0), Gap(0), ContentHeight(-1), ContentWidth(-1) {
  Rescan = 1;
}

// Stacks the visible items along the list's axis and stores the extent they need, which the
// container later uses as the content's size. The position across the axis is left as it is.
VOID CDragListLayout::Layout(CWidget *Widget) {
  if (Widget == nullptr) return;
  Content = Widget;
  INT32 Along = Margin;
  CWidget *First = nullptr, *Last = nullptr;
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (!Child->Visible) continue;
    if (Vertical) {
      if (Child->Y != Along) Child->SetY(Along);
      Along += Child->Height + Gap;
    } else {
      if (Child->X != Along) Child->SetX(Along);
      Along += Child->Width + Gap;
    }
    if (First == nullptr) First = Child;
    Last = Child;
  }
  INT32 Extent = 0;
  if (First != nullptr) {
    // With margin 10, gap 5 and three items 40 high, the items start at 10, 55 and 100. The extent
    // is 100 + 40 + 20 - 10 = 150, which is the end of the last item plus one margin. The gap
    // after the last item is not counted, and a list without visible items gets 0, not the -1 that
    // stands for "no layout yet".
    Extent = Vertical ? Last->Y + Last->Height + 2 * Margin - First->Y
                      : Last->X + Last->Width + 2 * Margin - First->X;
  }
  if (Vertical) {
    ContentHeight = Extent;
  } else {
    ContentWidth = Extent;
  }
  TakeHome();
}

VOID CDragListLayout::SetVertical(INT32 Value) {
  Vertical = Value;
}

VOID CDragListLayout::SetMargin(INT32 Value) {
  Margin = Value;
}

VOID CDragListLayout::SetGap(INT32 Value) {
  Gap = Value;
}

// Along is TRUE for the vertical axis. The callers have checked that DraggedChild and Content
// exist. A position past a border is set back to it, and only a position between the borders can
// lead to a swap. With home 100, extent 40 and the next item at 145, swaps are considered from 120
// on, and the swap happens at 125, when the far edge 165 reaches that item's middle.
VOID CDragListLayout::FollowAlongAxis(BOOLEAN Along) {
  CWidget *D = DraggedChild, *W = Content;
  const BOOLEAN V = Along;
  const INT32 Position = V ? D->Y : D->X;
  const INT32 Extent = V ? D->Height : D->Width;
  const INT32 Offset = V ? W->Y : W->X;
  const INT32 Room = V ? W->Height : W->Width;
  const INT32 Home = V ? HomeY : HomeX;
  INT32 Clamped = Position;
  // For a content offset of zero or below, the two offset terms of the far limit cancel out, which
  // leaves Room - Margin - Extent. With room 300, margin 10 and extent 40 the item stops at 250.
  if (Position < Offset + Margin) {
    Clamped = Offset + Margin;
  } else if (Position - Absolute(Offset) + Extent > Offset - Margin + Room) {
    // A content scrolled to a negative offset keeps the item inside the visible part.
    Clamped = Absolute(Offset) + Offset + Room - Margin - Extent;
  } else if (Position >= Home + Extent / 2) {
    SwapForward(V, Position + Extent);
    return;
  } else if (Position + Extent / 2 <= Home) {
    SwapBackward(V, Position);
    return;
  } else {
    return;
  }
  if (V) {
    D->SetY(Clamped);
  } else {
    D->SetX(Clamped);
  }
}

VOID CDragListLayout::OnXMoved() {
  CWidget *D = DraggedChild;
  if (D == nullptr || Content == nullptr || D->Parent != Content) return;
  if (Vertical) {
    // A list item moves only along the list's axis, so any drift across it is set back to home.
    if (D->X != HomeX) D->SetX(HomeX);
    return;
  }
  FollowAlongAxis(FALSE);
}

VOID CDragListLayout::OnYMoved() {
  CWidget *D = DraggedChild;
  if (D == nullptr || Content == nullptr || D->Parent != Content) return;
  if (!Vertical) {
    if (D->Y != HomeY) D->SetY(HomeY);
    return;
  }
  FollowAlongAxis(TRUE);
}

// True when Child is among the first Count entries of Order.
static BOOLEAN IsRecorded(CWidget *const *Order, UINT32 Count, CWidget *Child) {
  for (UINT32 i = 0; i < Count; i++) {
    if (Order[i] == Child) return TRUE;
  }
  return FALSE;
}

// Sorts by position along the axis; of equal positions, the one earlier in the chain wins. Hidden
// children are included, unlike in the grid, because AfterOrder rebuilds the whole sibling chain
// from this order and a child left out would drop out of the chain.
VOID CDragListLayout::ComputeOrder() {
  // Children already taken are known by pointer, so children that share an id (or were
  // never given one) still each appear exactly once.
  OrderCount = 0;
  const UINT32 Rounds = CountChildren();
  for (UINT32 Round = 0; Round < Rounds && Round < OrderCapacity; Round++) {
    CWidget *Best = nullptr;
    for (CWidget *C = Content->FirstChild; C != nullptr; C = C->NextSibling) {
      if (IsRecorded(Order, OrderCount, C)) continue;
      if (Best == nullptr || AxisPosition(C, Vertical != 0) < AxisPosition(Best, Vertical != 0)) Best = C;
    }
    if (Best == nullptr) break;
    Order[OrderCount] = Best;
    OrderIds[OrderCount] = (UINT16)Best->Id;
    OrderCount++;
  }
}

VOID CDragListLayout::AfterOrder(CWidgetBase *Container) {
  if (Content == nullptr || Content->FirstChild == nullptr || OrderCount == 0) return;
  // Every child is in the order (it covers them all), so the chain is rebuilt from it.
  if (OrderCount != CountChildren()) return;
  // Rewrites the sibling links directly. This works because the order holds each child of Content
  // exactly once, so parents need no change and the two ends follow from the first and last entry.
  for (UINT32 i = 0; i < OrderCount; i++) {
    Order[i]->PreviousSibling = i == 0 ? nullptr : Order[i - 1];
    Order[i]->NextSibling = i + 1 == OrderCount ? nullptr : Order[i + 1];
  }
  Content->FirstChild = Order[0];
  Content->LastChild = Order[OrderCount - 1];
  // Items of different sizes find their slots in the new order.
  Relayout();
  // The new layout moved the items, so the order and its ids are taken again from the final
  // positions before they are reported.
  ComputeOrder();
  // A binding with all bits set means that there is nobody to notify. The callback gets the
  // layout's own id array without a count, so the receiver must know the number of items. The
  // array stays the layout's property and is overwritten by the next drop.
  if (Container != nullptr && Container->ActivateCallback != nullptr &&
      Container->Binding != (VOID *)~(UINTN)0) {
    INT32 Event = WIDGET_EVENT_ACTIVATE;
    Container->ActivateCallback(Container->Binding, &Event, OrderIds);
  }
}

// --- The grid container ------------------------------------------------------------------

CDragGridContainer::CDragGridContainer(CWidget *Parent)
    : CWidgetBase(Parent), Content(nullptr), GridLayout(nullptr) {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  Content = CreateWidget(ContentWidget);
  if (Content == nullptr) return;
  Content->SetWidth(ContentWidget->Width);
  Content->SetHeight(ContentWidget->Height);
  GridLayout = new CDragGridLayout();
  if (GridLayout == nullptr) return;
  GridLayout->Content = Content;
  Content->SetLayout(GridLayout);
  GridLayout->Release();  // the content widget holds it
}

CDragGridContainer::~CDragGridContainer() {}

VOID CDragGridContainer::DeletingDestructor(UINT32 Flags) {
  // The destructor runs in every case, while bit 0 of Flags decides whether the memory is freed
  // too. With the bit clear, the storage remains with the caller.
  this->~CDragGridContainer();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *CDragGridContainer::GetChildParent() {
  return Content;
}

// The base has to run first, since the margins are read after it. The left and top margins become
// the origin of the grid, while the right and bottom margins serve as the gaps between tiles. The
// setters merely store values, so one layout request at the end applies them together.
VOID CDragGridContainer::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  if (GridLayout == nullptr || Content == nullptr) return;
  GridLayout->SetOriginX(ScaleX(MarginLeft));
  GridLayout->SetOriginY(ScaleY(MarginTop));
  GridLayout->SetGapX(ScaleX(MarginRight));
  GridLayout->SetGapY(ScaleY(MarginBottom));
  Content->RequestLayout();
}

INTN CDragGridContainer::OnWidthChanged() {
  CWidgetBase::OnWidthChanged();
  if (Content != nullptr && ContentWidget != nullptr) Content->SetWidth(ContentWidget->Width);
  return 0;
}

INTN CDragGridContainer::OnHeightChanged() {
  CWidgetBase::OnHeightChanged();
  if (Content != nullptr && ContentWidget != nullptr) Content->SetHeight(ContentWidget->Height);
  return 0;
}

// The drop runs on every release that arrives here, also when nothing was dragged; the child is
// then set to its own home slot.
VOID CDragGridContainer::OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (GridLayout != nullptr) GridLayout->Drop(this);
}

// Left and Up search the same way, as do Right and Down, so the tiles are walked as one sequence
// and not by rows. When no target is found the key is reported as not handled, except for Home,
// which always counts as handled.
BOOLEAN CDragGridContainer::HandleKey(UINT32 Action) {
  UINT32 Kind;
  switch (Action) {
    case ACTION_LEFT:
    case ACTION_UP: Kind = 1; break;
    case ACTION_RIGHT:
    case ACTION_DOWN: Kind = 2; break;
    case ACTION_END: Kind = 5; break;
    case ACTION_HOME:
      GetEventLoop()->FocusFirstTarget();
      return TRUE;
    default: return FALSE;
  }
  CWidget *Found = nullptr;
  FindFocusTarget(Kind, &Found);
  if (Found == nullptr) return FALSE;
  GetEventLoop()->SetFocusWidget(Found);
  return TRUE;
}

VOID CDragGridContainer::OnCommand(UINT32 Code) {
  switch (Code) {
    case WIDGET_CMD_LEFT: HandleKey(ACTION_LEFT); return;
    case WIDGET_CMD_RIGHT: HandleKey(ACTION_RIGHT); return;
    case WIDGET_CMD_UP: HandleKey(ACTION_UP); return;
    case WIDGET_CMD_DOWN: HandleKey(ACTION_DOWN); return;
    case WIDGET_CMD_HOME: HandleKey(ACTION_HOME); return;
    case WIDGET_CMD_END: HandleKey(ACTION_END); return;
    default: CWidgetBase::OnCommand(Code); return;
  }
}

// --- The list container ------------------------------------------------------------------

VOID CScrollListUpdate::Handler() {
  if (Owner == nullptr) return;
  // Calls the size handler of the list's own axis, the one for which FollowSize does any work.
  if (Owner->IsVertical()) {
    Owner->OnHeightChanged();
  } else {
    Owner->OnWidthChanged();
  }
}

CScrollListContainer::CScrollListContainer(CWidget *Parent)
    : CWidgetBase(Parent),
      ListView(nullptr),
      Content(nullptr),
      ListLayout(nullptr),
      CachedContentHeight(-1),
      CachedContentWidth(-1),
      Scrollable(1),
      ContentUpdate(nullptr) {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  ListView = new CListView(ContentWidget, LIST_VIEW_BOTH);
  if (ListView == nullptr) return;
  CWidget *Viewport = ListView->Widget;
  // The viewport holds the list view from here on.
  ListView->SetWidget(nullptr);
  if (Viewport == nullptr) {
    ListView = nullptr;
    return;
  }
  Content = CreateWidget(Viewport);
  if (Content == nullptr) return;
  // The content's size is the items' extent, set by the size steps below.
  Content->SetAutoSize(0);
  Content->SetAutoWidth(0);
  Content->SetAutoHeight(0);
  ListLayout = new CDragListLayout();
  if (ListLayout != nullptr) {
    ListLayout->Content = Content;
    Content->SetLayout(ListLayout);
    ListLayout->Release();  // the content widget holds it
  }
  ListView->SetContent(Content);
}

// The content widget may hold the update object longer than the container lives. Clearing Owner
// first makes a later Handler call return at once.
CScrollListContainer::~CScrollListContainer() {
  if (ContentUpdate != nullptr) {
    ContentUpdate->Owner = nullptr;
    ContentUpdate->Release();
    ContentUpdate = nullptr;
  }
}

VOID CScrollListContainer::DeletingDestructor(UINT32 Flags) {
  this->~CScrollListContainer();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *CScrollListContainer::GetChildParent() {
  return Content;
}

// Passes the list settings to the layout and gives the three nested widgets one common size.
// ExtraExtent is added across the list's axis: to the width of a vertical list and to the height
// of a horizontal one. The size along the axis is corrected afterwards, when the requested layout
// leads to FollowSize.
VOID CScrollListContainer::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  if (ListLayout == nullptr || Content == nullptr || Widget == nullptr || ContentWidget == nullptr) return;
  CWidget *Viewport = ListView != nullptr ? ListView->Widget : nullptr;
  const BOOLEAN Vertical = IsVertical();
  INT32 Height = Widget->Height, Width = Widget->Width;
  if (Vertical) {
    ListLayout->SetVertical(1);
    ListLayout->SetMargin(ScaleY(ListMargin));
    ListLayout->SetGap(ScaleY(ListGap));
    Width += ExtraExtent;
  } else {
    ListLayout->SetVertical(0);
    ListLayout->SetMargin(ScaleX(ListMargin));
    ListLayout->SetGap(ScaleX(ListGap));
    Height += ExtraExtent;
  }
  CWidget *const Sized[] = {ContentWidget, Viewport, Content};
  for (CWidget *W : Sized) {
    if (W == nullptr) continue;
    W->SetHeight(Height);
    W->SetWidth(Width);
  }
  // One listener on the content: a new layout re-runs the size step of the list's axis.
  if (ContentUpdate == nullptr) {
    ContentUpdate = new CScrollListUpdate(this);
    // If the content did not accept the listener, the object is dropped again, so that the next
    // ApplyProperties call makes another attempt.
    if (ContentUpdate != nullptr && Content->AddListener(ContentUpdate, DRAG_LIST_CONTENT_MASK) == nullptr) {
      ContentUpdate->Owner = nullptr;
      ContentUpdate->Release();
      ContentUpdate = nullptr;
    }
  }
  // The loop above has overwritten the content's size. Without this reset, an unchanged extent
  // would look up to date and the content would keep the container's size.
  CachedContentHeight = -1;
  CachedContentWidth = -1;
  Content->RequestLayout();
}

// Gives the content the extent of its items and keeps the viewport as large as ContentWidget. The
// content can thus become longer than the viewport, and that difference is what gets scrolled.
VOID CScrollListContainer::FollowSize(BOOLEAN Vertical) {
  if (Content == nullptr || ContentWidget == nullptr || ListLayout == nullptr) return;
  // Only the list's own axis follows the items.
  if (Vertical != IsVertical()) return;
  INT32 Extent = ListLayout->GetContentExtent();
  // Both axes share the code below through this reference. An extent equal to the cached one sets
  // no content size, so a repeated run with the same extent does not resize the content again.
  INT32 &Cached = Vertical ? CachedContentHeight : CachedContentWidth;
  if (Extent != Cached) {
    Cached = Extent;
    // An extent of -1 means that the items have not been laid out yet; the list then collapses to
    // size 0.
    if (Extent == -1) {
      if (Vertical) {
        ContentWidget->SetHeight(0);
      } else {
        ContentWidget->SetWidth(0);
      }
      Extent = 0;
    }
    if (Vertical) {
      Content->SetHeight(Extent);
    } else {
      Content->SetWidth(Extent);
    }
  }
  CWidget *Viewport = ListView != nullptr ? ListView->Widget : nullptr;
  if (Viewport == nullptr) return;
  if (Vertical) {
    if (Viewport->Height != ContentWidget->Height) Viewport->SetHeight(ContentWidget->Height);
  } else {
    if (Viewport->Width != ContentWidget->Width) Viewport->SetWidth(ContentWidget->Width);
  }
}

INTN CScrollListContainer::OnWidthChanged() {
  CWidgetBase::OnWidthChanged();
  FollowSize(FALSE);
  return 0;
}

INTN CScrollListContainer::OnHeightChanged() {
  CWidgetBase::OnHeightChanged();
  FollowSize(TRUE);
  return 0;
}

// Text points at an id record here, not at characters, and Length counts bytes. The ids go to the
// children in their present chain order, so the items must already be attached. Surplus ids are
// ignored, and surplus children keep the ids they had. These ids are what a drop reports.
VOID CScrollListContainer::SetValueText(CHAR16 *Text, UINTN Length) {
  CWidgetBase::SetValueText(Text, Length);
  if (Text == nullptr || Length < sizeof(DRAG_LIST_ID_RECORD) || Content == nullptr) return;
  DRAG_LIST_ID_RECORD Record;
  memcpy(&Record, Text, sizeof(Record));
  if (Record.Kind != DATA_ITEM_OPTION_LIST || Record.Ids == nullptr) return;
  UINT32 Index = 0;
  for (CWidget *C = Content->FirstChild; C != nullptr && Index < Record.Count; C = C->NextSibling, Index++) {
    C->SetId(Record.Ids[Index]);
  }
}

// The content's position is the scroll offset, so 0, 0 shows the start of the list again.
VOID CScrollListContainer::ResetScroll() {
  if (Content == nullptr) return;
  Content->RequestLayout();
  Content->SetX(0);
  Content->SetY(0);
}

VOID CScrollListContainer::OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (ListLayout != nullptr) ListLayout->Drop(this);
}

INT32 CScrollListContainer::ItemMargin() const {
  return IsVertical() ? ScaleY(ListGap) : ScaleX(ListGap);
}

// The walk starts at the parent, so the content widget itself does not count as inside.
BOOLEAN CScrollListContainer::IsInside(CWidget *Candidate) const {
  if (Content == nullptr || Candidate == nullptr) return FALSE;
  for (CWidget *W = Candidate->Parent; W != nullptr; W = W->Parent) {
    if (W == Content) return TRUE;
  }
  return FALSE;
}

static INT32 NearEdge(CWidget *W, BOOLEAN Vertical) {
  return Vertical ? W->GetScreenY() : W->GetScreenX();
}

static INT32 FarEdge(CWidget *W, BOOLEAN Vertical) {
  return Vertical ? W->GetScreenY() + W->Height : W->GetScreenX() + W->Width;
}

// Searches backwards from the sibling before the focus proxy, so the current item is not found
// again. If there is no earlier target, the command goes to the parent and the key still counts as
// handled. The target may lie outside the list's content, and only one inside it can make the list
// scroll.
BOOLEAN CScrollListContainer::MoveBack() {
  CWidget *Proxy = Widget->GetFocusProxy();
  CWidget *Found = Proxy != nullptr ? Widget->FindPreviousFocusable(Proxy->PreviousSibling) : nullptr;
  if (Found == nullptr) {
    Widget->SendCommandUp(WIDGET_CMD_UP);
    return TRUE;
  }
  const BOOLEAN V = IsVertical();
  // An item that already starts at or after the frame's near edge causes no scrolling.
  if (IsInside(Found) && NearEdge(Found, V) < NearEdge(Frame(), V)) {
    ScrollItemIntoFrame(Content, Found, Frame(), ItemMargin(), Orientation, 1);
  }
  GetEventLoop()->SetFocusWidget(Found);
  return TRUE;
}

// Works like MoveBack in the other direction and compares the far edges: an item that ends at 420
// in a frame that ends at 400 is scrolled into view, one that ends at 400 is not.
BOOLEAN CScrollListContainer::MoveForward() {
  CWidget *Proxy = Widget->GetFocusProxy();
  CWidget *Found = Proxy != nullptr ? Widget->FindNextFocusable(Proxy->NextSibling) : nullptr;
  if (Found == nullptr) {
    Widget->SendCommandUp(WIDGET_CMD_DOWN);
    return TRUE;
  }
  const BOOLEAN V = IsVertical();
  if (IsInside(Found) && FarEdge(Found, V) > FarEdge(Frame(), V)) {
    ScrollItemIntoFrame(Content, Found, Frame(), ItemMargin(), Orientation, 2);
  }
  GetEventLoop()->SetFocusWidget(Found);
  return TRUE;
}

BOOLEAN CScrollListContainer::GoHome() {
  CWidget *Found = nullptr;
  FindFocusTarget(6, &Found);
  if (Found == nullptr) return FALSE;
  GetEventLoop()->SetFocusWidget(Found);
  // The first child, not the focused one, is scrolled into view. When the list begins with items
  // that cannot take the focus, its start becomes visible all the same.
  CWidget *First = Content->FirstChild;
  const BOOLEAN V = IsVertical();
  if (First != nullptr && NearEdge(First, V) < NearEdge(Frame(), V)) {
    ScrollItemIntoFrame(Content, First, Frame(), ItemMargin(), Orientation, 1);
  }
  return TRUE;
}

BOOLEAN CScrollListContainer::GoEnd() {
  CWidget *Found = nullptr;
  FindFocusTarget(5, &Found);
  if (Found == nullptr) return FALSE;
  GetEventLoop()->SetFocusWidget(Found);
  const BOOLEAN V = IsVertical();
  // Only an item of this list says how far the list scrolls.
  if (IsInside(Found) && FarEdge(Found, V) > FarEdge(Frame(), V)) {
    ScrollItemIntoFrame(Content, Found, Frame(), ItemMargin(), Orientation, 2);
  }
  return TRUE;
}

BOOLEAN CScrollListContainer::HandleKey(UINT32 Action) {
  if (Widget == nullptr || Content == nullptr || ContentWidget == nullptr) return FALSE;
  switch (Action) {
    case ACTION_LEFT:
    case ACTION_UP: return MoveBack();
    case ACTION_RIGHT:
    case ACTION_DOWN: return MoveForward();
    case ACTION_HOME: return GoHome();
    case ACTION_END: return GoEnd();
    default: return FALSE;
  }
}

// A list handles the movement commands of its own axis and passes those of the other axis to its
// parent. This lets lists of different direction be nested: Left and Right leave a vertical list
// and reach a horizontal one around it.
VOID CScrollListContainer::OnCommand(UINT32 Code) {
  if (Widget == nullptr) return;
  const BOOLEAN Vertical = IsVertical();
  switch (Code) {
    case WIDGET_CMD_LEFT:
    case WIDGET_CMD_RIGHT:
      if (Vertical) {
        Widget->SendCommandUp(Code);
      } else {
        HandleKey(Code == WIDGET_CMD_LEFT ? ACTION_LEFT : ACTION_RIGHT);
      }
      return;
    case WIDGET_CMD_UP:
    case WIDGET_CMD_DOWN:
    case WIDGET_CMD_PAGE_UP:
    case WIDGET_CMD_PAGE_DOWN:
    case WIDGET_CMD_HOME:
    case WIDGET_CMD_END: {
      if (!Vertical) {
        Widget->SendCommandUp(Code);
        return;
      }
      UINT32 Action = Code == WIDGET_CMD_UP          ? ACTION_UP
                      : Code == WIDGET_CMD_DOWN      ? ACTION_DOWN
                      : Code == WIDGET_CMD_PAGE_UP   ? ACTION_PAGE_UP
                      : Code == WIDGET_CMD_PAGE_DOWN ? ACTION_PAGE_DOWN
                      : Code == WIDGET_CMD_HOME      ? ACTION_HOME
                                                     : ACTION_END;
      HandleKey(Action);
      return;
    }
    case WIDGET_NOTIFY_FOCUS_IN:
      // The order of these steps matters. The widget that last reported focus becomes this list's
      // proxy, from which MoveBack and MoveForward start. Then the list puts itself into the
      // global, so that an enclosing list records this list as its proxy in turn. With the two
      // steps exchanged, the list would become its own proxy.
      Widget->SetFocusProxy(gLastFocusedWidget);
      gLastFocusedWidget = Widget;
      Widget->SendCommandUp(WIDGET_NOTIFY_FOCUS_IN);
      Widget->UpdateHighlight();
      return;
    // Focus loss ends here and is not passed to the parent; the proxy stays set, so the list keeps
    // its place.
    case WIDGET_NOTIFY_FOCUS_OUT:
      return;
    default:
      Widget->SendCommandUp(Code);
      return;
  }
}
