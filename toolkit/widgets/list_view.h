// Scrolling lists: the viewport element and the stack layout.
//
// CListView is the element of a clipping viewport widget. The content widget it is given
// holds the rows; the viewport shows a window of it. The content moves by the pointer
// (a press starts a drag of the embedded fling scroller, a release flings it on) and by
// whatever container owns the list (keys, focus changes). Its scroll bounds follow the
// sizes of viewport and content: on each axis the content's position runs from
// viewport size - content size up to 0. Vertical lists show a 3-pixel white scrollbar
// thumb at the viewport's right edge while the content is taller than the viewport (a
// small widget of its own above the rows, moved as the content moves); a press on the
// thumb drags the content against the pointer instead of with it.
//
// CListLayout is the stack layout: it places the visible children of a widget one after
// the other (down or across) from a start offset with a gap between them, keeps the
// children it was told of in an item array (in the order they came, or as appended), and
// can re-link the widget's children in that order. A child taken away from the widget is
// taken out of the array too, so the array never holds a widget that is gone.
#pragma once

#include "toolkit/deferred_updates.h"
#include "toolkit/element.h"
#include "toolkit/motion/fling_scroller.h"
#include "toolkit/widget.h"
#include "uefi/uefi.h"

// Directions of a list view (also the axis its scroller follows).
#define LIST_VIEW_VERTICAL 1
#define LIST_VIEW_HORIZONTAL 2
#define LIST_VIEW_BOTH 3

// The scrollbar: a strip from 10 to 7 pixels left of the viewport's right edge; a thumb
// of this length when the viewport has no height.
#define LIST_SCROLLBAR_LEFT_INSET 10
#define LIST_SCROLLBAR_RIGHT_INSET 7
#define LIST_SCROLLBAR_MIN_THUMB 10
#define LIST_SCROLLBAR_COLOR 0xFFFFFFFF

// Listener masks: the viewport repaints when it moves; the bounds follow the content's
// width and height, and the thumb its position.
#define LIST_VIEW_VIEWPORT_MASK WIDGET_EVENT_Y_CHANGED
#define LIST_VIEW_CONTENT_MASK \
  (WIDGET_EVENT_WIDTH_CHANGED | WIDGET_EVENT_HEIGHT_CHANGED | WIDGET_EVENT_Y_CHANGED)

// Item array of the stack layout: 200 entries at first, 200 more each time it is full;
// one null entry always follows the last item.
#define LIST_LAYOUT_CAPACITY_STEP 200

class CListView;

// A deferred-update node that calls one operation of its list view once per pass after
// the widget it listens to changed. The list view does not count it: the node lives as
// long as that widget holds it and tells the list view when it goes.
class CListViewUpdate : public CDeferredUpdate {
 public:
  CListViewUpdate(CListView *Owner, BOOLEAN Bounds) : Owner(Owner), Bounds(Bounds) {}
  VOID Handler() override;

  CListView *Owner;  // null once the list view is gone
  BOOLEAN Bounds;    // TRUE: recompute the bounds (content); FALSE: repaint (viewport)

 protected:
  ~CListViewUpdate() override;
};

class CListView : public CElement {
 public:
  // The viewport is made under Parent (clipping, taking the pointer, drawing its own
  // surface) with this element attached. Widget stays null when the pool cannot hold it.
  CListView(CWidget *Parent, INT32 Direction);

  // Nothing: the viewport keeps no surface (the thumb is a widget of its own).
  VOID Draw(CSurfaceCanvas *Surface) override;
  // A press decides whether it grabbed the thumb, then stops a fling and starts a drag.
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  // A release flings the content on, then goes to the parent.
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  INTN OnWidthChanged() override;
  INTN OnHeightChanged() override;
  // The relayout, navigation and focus codes go on to the nearest ancestor with a
  // handler; every other code is dropped.
  VOID OnCommand(UINT32 Code) override;
  VOID DeletingDestructor(UINT32 Flags) override;

  // Makes Content the scrolled widget: the scroller's target, with bounds from the sizes
  // and a listener that keeps them in step.
  VOID SetContent(CWidget *Content);
  // Scroll bounds from the current sizes, on the scroller and its drag tracker; the thumb
  // follows.
  VOID UpdateBounds();
  // Places the thumb widget (hidden when no thumb is shown).
  VOID UpdateThumb();
  // The thumb's top and length in viewport pixels; false when no thumb is shown (not
  // vertical, no content, content not taller than the viewport).
  BOOLEAN GetThumb(INT32 *Top, INT32 *Length);

  INT32 Direction;
  CFlingScroller Scroller;
  CWidget *Content;
  CListViewUpdate *ViewportUpdate;  // not counted (see CListViewUpdate)
  CListViewUpdate *ContentUpdate;
  CWidget *Thumb;      // the scrollbar thumb, a child of the viewport (vertical lists)
  UINT8 ViewportGone;  // set when the viewport was destroyed (this element may live on)

 protected:
  ~CListView() override;
};

// The stack layout. Its own operations follow the layout object's (lay out, child added,
// child removed, add reference, release) in the order of the layout table: set direction,
// set start offset, set gap, append item, re-order children.
class CListLayout : public CPoolAllocated, public CLayoutObject {
 public:
  // Direction non-zero: vertical. One reference. Items stays null when the array cannot
  // be allocated (the layout still places children; it remembers none).
  explicit CListLayout(INT32 Direction);

  // Places the widget's visible children that are not excluded from layout.
  VOID Layout(CWidget *Widget) override;
  // Appends the child to the item array, then lays out.
  VOID Attach(CWidget *Widget, CWidget *Child) override;
  // Takes the child out of the item array, then lays out.
  VOID Detach(CWidget *Widget, CWidget *Child) override;
  VOID AddRef() override;
  // At zero the item array and the layout are freed.
  VOID Release() override;

  virtual VOID SetDirection(INT32 NewDirection);
  virtual VOID SetStartOffset(INT32 Offset);
  virtual VOID SetGap(INT32 NewGap);
  // Appends a non-null item, growing the array by 200 entries when it is full; nothing
  // when the array cannot grow.
  virtual VOID AppendItem(CWidget *Item);
  // Re-links the widget's children in item order (the widget's children missing from the
  // array keep their order after them), then lays out.
  virtual VOID ReorderChildren(CWidget *Widget);
  // ReorderChildren; false when the array holds nothing.
  BOOLEAN ApplyItemOrder(CWidget *Widget) override;

  // The index of Item in the array, or -1.
  INT32 IndexOfItem(CWidget *Item) const;
  // Takes the entry at Index out of the array (the later entries move up).
  VOID RemoveItemAt(INT32 Index);

  INT32 Direction;
  INT32 StartOffset;
  INT32 Gap;
  CWidget **Items;  // Capacity + 1 entries
  UINT16 ItemCount;
  UINT64 Capacity;
  INT32 RefCount;
  // Set while laying out: a child moved by the layout asks its parent to lay out again,
  // and that inner request is the same work.
  UINT8 LayingOut;

 protected:
  virtual ~CListLayout();
};

// Re-orders the children of Parent from the item list of its layout (stack and flow
// layouts keep one); a layout without one only lays Parent out again. True when the
// layout re-ordered.
BOOLEAN ReorderChildrenFromLayout(CWidget *Parent);
