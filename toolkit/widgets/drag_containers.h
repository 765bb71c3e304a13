// The drag-reorder containers: a grid of tiles (node type 2006) and a scrolling list
// (node type 2007) whose children the pointer drags to new places.
//
// Each container owns a layout object on its content widget. The layout places the
// children (in rows like text, or stacked along one axis), gives every child it is told of
// the drag flag, so that a press on the child raises it and starts the child's own drag
// tracker, and listens to the child's moves through three deferred-update nodes: one for x,
// one for y and one for the raise. While a child is dragged the handlers keep it inside the
// content along the axis, snap it back across the axis, and swap it with the neighbour
// whose middle it passed; the neighbour takes the slot the dragged child left. The release
// reaches the container (the pointer-up climbs from the child): the dragged child drops
// into its slot, the children are ordered by position, the focus chain follows that order
// and the list reports it to its owner.
//
// Order report of the list: the activate callback gets event 9 with a pointer to the ids
// of the children (their CWidget Id, set through SetValueText) in the new order. The array
// holds as many ids as the list has children; the number of valid ids is the child count,
// which the owner reads from the container (CScrollListContainer::GetOrderCount) during
// or after the call. The array belongs to the list and stays valid until the next drop or
// the next child added.
//
// The children must be CElementBase elements (the factory's widgets): the layout hears of
// a child through the CElementBase constructor's ForwardToLayout and sets that element's
// drag flag.
#pragma once

#include <stddef.h>

#include "toolkit/deferred_updates.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/widget_base.h"
#include "uefi/uefi.h"

// The listener masks of the layout's nodes on each child: x changed; y changed; x changed,
// changed and raised.
#define DRAG_LISTENER_X_MASK 1
#define DRAG_LISTENER_Y_MASK 2
#define DRAG_LISTENER_RAISE_MASK 17
// The listener of a list's content widget: its layout changed (and its position).
#define DRAG_LIST_CONTENT_MASK 18

// Roles of the layout's nodes (which handler a node runs).
#define DRAG_HANDLER_X 0
#define DRAG_HANDLER_Y 1
#define DRAG_HANDLER_RAISE 2

// Orientations of the list (PROP_ORIENTATION; also the axis given to ScrollItemIntoFrame).
#define DRAG_LIST_VERTICAL 0
#define DRAG_LIST_HORIZONTAL 1

// The record SetValueText of the list recognises: the children's ids, in child order.
typedef struct {
  UINT32 Kind;  // DATA_ITEM_OPTION_LIST
  UINT8 Count;
  UINT16 *Ids;  // Count entries
} DRAG_LIST_ID_RECORD;
static_assert(sizeof(DRAG_LIST_ID_RECORD) == 16);
static_assert(offsetof(DRAG_LIST_ID_RECORD, Count) == 4);
static_assert(offsetof(DRAG_LIST_ID_RECORD, Ids) == 8);

class CDragLayout;

// A listener node of a drag layout: its Handler runs one of the layout's handlers. The
// layout keeps a reference to every node it made and clears Owner when it goes, so a
// child that outlives the layout holds only a harmless node.
class CDragLayoutNode : public CDeferredUpdate {
 public:
  CDragLayoutNode(CDragLayout *Owner, UINT32 Role) : Owner(Owner), Role(Role) {}
  VOID Handler() override;

  CDragLayout *Owner;  // null once the layout is gone
  UINT32 Role;         // DRAG_HANDLER_*
};

// What the grid and the list layouts share: the drag state, the listener nodes, the swaps
// and the order arrays (which grow with the children).
class CDragLayout : public CPoolAllocated, public CLayoutObject {
 public:
  CDragLayout();

  // The child accepts the pointer, is left alone by other layouts, gets id 0 and the drag
  // flag; the children are laid out again; it becomes the dragged child and gets the
  // three listener nodes (a node that cannot be made is left out).
  VOID Attach(CWidget *Widget, CWidget *Child) override;
  // The child loses the drag flag and the exclusion, accepts the pointer only with its
  // resize or fling flag, and is forgotten; the rest are laid out again.
  VOID Detach(CWidget *Widget, CWidget *Child) override;
  VOID AddRef() override;
  // At zero the nodes are cut loose and the layout is freed.
  VOID Release() override;

  // The handlers the nodes run.
  virtual VOID OnXMoved() = 0;
  virtual VOID OnYMoved() = 0;
  // The topmost visible child is the dragged one; its home is taken again when it changed
  // or when it swapped since.
  VOID OnRaised();

  // Along the axis (Vertical: y), the first visible child before the dragged one that
  // lies beyond home (forward: after; backward: before) and whose middle Position passed
  // trades places with it.
  VOID SwapForward(BOOLEAN Vertical, INT32 Position);
  VOID SwapBackward(BOOLEAN Vertical, INT32 Position);

  // The release, shared by both containers: the dragged child drops into its slot, the
  // children are ordered (by x for the grid, along the axis for the list) and the focus
  // chain follows. False when there is nothing to order (no child) or no room for the
  // order; the dragged child is back in its slot either way.
  BOOLEAN Drop(CWidgetBase *Container);

  // The number of entries of the last order (Order and OrderIds).
  UINT32 GetOrderCount() const { return OrderCount; }

  CWidget *DraggedChild;  // the child last attached or raised
  CWidget *Content;       // the widget whose layout this is
  INT32 HomeX;
  INT32 HomeY;
  INT32 SwapX;
  INT32 SwapY;
  UINT8 Rescan;
  UINT8 Swapped;
  INT32 ChildCount;
  CWidget **Order;   // the children in the last computed order (pool, OrderCapacity)
  UINT16 *OrderIds;  // their ids (pool, OrderCapacity)
  UINT32 OrderCapacity;
  UINT32 OrderCount;
  INT32 RefCount;

 protected:
  virtual ~CDragLayout();
  // Lays the content out again (and tells its listeners); the dragged child's slot is
  // then its home.
  VOID Relayout();
  // After a layout: the dragged child's slot becomes its home and no swap is pending.
  VOID TakeHome();
  // Fills Order and OrderIds; the count is OrderCount.
  virtual VOID ComputeOrder() = 0;
  // What the container does with the order besides the focus chain (the list relinks its
  // children and reports).
  virtual VOID AfterOrder(CWidgetBase *Container) {}
  // Room for Count entries in both order arrays.
  BOOLEAN EnsureOrderRoom(UINT32 Count);
  UINT32 CountChildren() const;
  // The axis position and extent of a child.
  static INT32 AxisPosition(CWidget *Child, BOOLEAN Vertical) { return Vertical ? Child->Y : Child->X; }
  static INT32 AxisExtent(CWidget *Child, BOOLEAN Vertical) {
    return Vertical ? Child->Height : Child->Width;
  }

 private:
  VOID AddNode(CWidget *Child, UINT32 Role, UINT64 Mask);
  BOOLEAN KeepNode(CDragLayoutNode *Node);
  VOID Swap(CWidget *Partner);

  CDragLayoutNode **Nodes;  // every node made (one reference each)
  UINT32 NodeCount;
  UINT32 NodeCapacity;
};

// The grid: rows like text from the origin, a gap between tiles and between rows.
class CDragGridLayout : public CDragLayout {
 public:
  CDragGridLayout();

  VOID Layout(CWidget *Widget) override;
  virtual VOID SetOriginX(INT32 Value);
  virtual VOID SetOriginY(INT32 Value);
  virtual VOID SetGapX(INT32 Value);
  virtual VOID SetGapY(INT32 Value);

  // Keeps the dragged tile inside the content (origin on both sides) and swaps along x.
  VOID OnXMoved() override;
  // Keeps it inside along y; never swaps.
  VOID OnYMoved() override;

  INT32 OriginX;
  INT32 OriginY;
  INT32 GapX;
  INT32 GapY;

 protected:
  // The visible tiles by x, smallest first.
  VOID ComputeOrder() override;
};

// The list: items stacked along one axis from the margin with a gap between them.
class CDragListLayout : public CDragLayout {
 public:
  CDragListLayout();

  VOID Layout(CWidget *Widget) override;
  virtual VOID SetVertical(INT32 Value);
  virtual VOID SetMargin(INT32 Value);
  virtual VOID SetGap(INT32 Value);

  // Horizontal list: clamp and swap along x; vertical list: x snaps back home.
  VOID OnXMoved() override;
  // Vertical list: clamp and swap along y; horizontal list: y snaps back home.
  VOID OnYMoved() override;

  // The extent of the laid-out items on the list's axis plus twice the margin (-1 until
  // computed).
  INT32 GetContentExtent() const { return Vertical ? ContentHeight : ContentWidth; }

  INT32 Vertical;
  INT32 Margin;
  INT32 Gap;
  INT32 ContentHeight;
  INT32 ContentWidth;

 protected:
  // Every child by its position along the axis, smallest first.
  VOID ComputeOrder() override;
  // Relinks the children in the order, lays them out and orders them again.
  VOID AfterOrder(CWidgetBase *Container) override;

 private:
  // Clamp and swap along the axis (the far limit keeps a scrolled item in view).
  VOID FollowAlongAxis(BOOLEAN Along);
};

// The drag grid container (node type 2006).
class CDragGridContainer : public CWidgetBase {
 public:
  explicit CDragGridContainer(CWidget *Parent);

  // The release of a drag (it climbs here from the tile).
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 5
  BOOLEAN HandleKey(UINT32 Action) override;                                    // 21
  INTN OnWidthChanged() override;                                               // 26
  INTN OnHeightChanged() override;                                              // 27
  // The tiles turn arrows, Home and End into commands sent up; they come back here as
  // keys. Every other code goes to the base.
  VOID OnCommand(UINT32 Code) override;            // 33
  VOID DeletingDestructor(UINT32 Flags) override;  // 36
  // Base properties, then origin and gaps from the four margins (scaled), then a layout.
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  // The tiles' holder.
  CWidget *GetChildParent() override;  // 53

  CWidget *Content;             // under the inner content widget, of the same size
  CDragGridLayout *GridLayout;  // held by Content

 protected:
  ~CDragGridContainer() override;
};

class CScrollListContainer;

// The list's listener on its content widget: a changed layout re-runs the size step of the
// list's axis.
class CScrollListUpdate : public CDeferredUpdate {
 public:
  explicit CScrollListUpdate(CScrollListContainer *Owner) : Owner(Owner) {}
  VOID Handler() override;

  CScrollListContainer *Owner;  // null once the list is gone
};

// The scrolling drag list (node type 2007).
class CScrollListContainer : public CWidgetBase {
 public:
  explicit CScrollListContainer(CWidget *Parent);

  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 5
  BOOLEAN HandleKey(UINT32 Action) override;                                    // 21
  INTN OnWidthChanged() override;                                               // 26
  INTN OnHeightChanged() override;                                              // 27
  VOID OnCommand(UINT32 Code) override;                                         // 33
  VOID DeletingDestructor(UINT32 Flags) override;                               // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;                         // 41
  // The base keeps Text; a DRAG_LIST_ID_RECORD of at least its size in Length bytes
  // gives the children their ids, in child order, as far as both reach.
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;  // 47
  CWidget *GetChildParent() override;                       // 53

  // Lays the content out again and moves it back to (0, 0).
  VOID ResetScroll();
  // The number of valid ids of the last order report (the child count).
  UINT32 GetOrderCount() const { return ListLayout != nullptr ? ListLayout->GetOrderCount() : 0; }
  const UINT16 *GetOrderIds() const { return ListLayout != nullptr ? ListLayout->OrderIds : nullptr; }

  BOOLEAN IsVertical() const { return Orientation == DRAG_LIST_VERTICAL; }
  // The frame the items are seen in (the inner content widget).
  CWidget *Frame() const { return ContentWidget; }

  CListView *ListView;          // belongs to its viewport widget
  CWidget *Content;             // the items' holder, under the viewport
  CDragListLayout *ListLayout;  // held by Content
  INT32 CachedContentHeight;
  INT32 CachedContentWidth;
  INT32 Scrollable;
  CScrollListUpdate *ContentUpdate;  // our reference; null when none was made

 protected:
  ~CScrollListContainer() override;

 private:
  // The margin while scrolling an item into view: the gap, scaled along the axis.
  INT32 ItemMargin() const;
  BOOLEAN IsInside(CWidget *Candidate) const;
  BOOLEAN MoveBack();
  BOOLEAN MoveForward();
  BOOLEAN GoHome();
  BOOLEAN GoEnd();
  // The size step of one axis (Vertical: height).
  VOID FollowSize(BOOLEAN Vertical);
};
