// The flow layout: places a widget's children in rows, left to right, and steps around the
// children that keep a fixed position.
//
// Each child that takes part is tried from the left margin of the first row: the first
// rectangle already taken (a fixed child, or a child placed before it) that its candidate
// place overlaps pushes it to the right of that rectangle plus the horizontal gap, and
// when it would then stick out of the parent's width it starts again at the left margin
// below that rectangle plus the vertical gap. A later, narrower child so fills a gap that
// an earlier, wider one left at the end of a row. Children whose ExcludeFromLayout is set
// are not moved. After a pass the layout knows the height of its content (the extent of
// the leading run of visible children, with the top margin counted above and below).
//
// The layout also keeps an item list (the children it was told of, in that order) that can
// re-link the widget's children in list order. A child taken away from the widget leaves
// the list, so the list never holds a widget that is gone.
//
// Counting: born with one reference; the widget it is attached to (SetLayout) holds one.
// The date and time pickers lay out their popup panels with it and the list container its
// content.
#pragma once

#include "toolkit/widget.h"
#include "uefi/uefi.h"

// The item list holds 200 entries at first and grows by 200 each time it is full; one
// null entry always follows the last item.
#define FLOW_LAYOUT_CAPACITY_STEP 200

// Placement modes; only the left-to-right flow exists.
#define FLOW_LAYOUT_MODE_LEFT_TO_RIGHT 0

class CFlowLayout : public CPoolAllocated, public CLayoutObject {
 public:
  // One reference, margins and gaps 0, no content height yet (-1). Items stays null when
  // the array cannot be allocated (the layout still places children; it remembers none).
  CFlowLayout();

  // One layout pass over the widget's children.
  VOID Layout(CWidget *Widget) override;
  // The child joins the item list, then the widget is laid out.
  VOID Attach(CWidget *Widget, CWidget *Child) override;
  // The child leaves the item list, then the widget is laid out.
  VOID Detach(CWidget *Widget, CWidget *Child) override;
  VOID AddRef() override;
  // At zero the item array and the layout are freed.
  VOID Release() override;

  // The rest of the layout's operations.
  VOID AddItemAndLayout(CWidget *Widget, CWidget *Item);
  VOID SetLeftMargin(INT32 Value) { LeftMargin = Value; }
  VOID SetTopMargin(INT32 Value) { TopMargin = Value; }
  VOID SetHorizontalGap(INT32 Value) { HorizontalGap = Value; }
  VOID SetVerticalGap(INT32 Value) { VerticalGap = Value; }
  VOID SetMode(UINT32 Value) { Mode = Value; }
  // Appends a non-null item, growing the array by 200 entries when it is full (the old
  // entries are copied in order); nothing when the array cannot grow.
  VOID AddItem(CWidget *Item);
  // Re-links the widget's children in item-list order (children the list does not hold
  // keep their order after them), then lays out; nothing (false) when the list is empty.
  BOOLEAN ApplyItemOrder(CWidget *Widget) override;

  // The index of Item in the list, or -1.
  INT32 IndexOfItem(const CWidget *Item) const;

  INT32 LeftMargin;
  INT32 TopMargin;
  INT32 HorizontalGap;
  INT32 VerticalGap;
  INT32 ContentHeight;  // -1 before the first pass
  CWidget **Items;      // Capacity + 1 entries
  UINT16 ItemCount;
  UINT64 Capacity;
  UINT32 Mode;
  INT32 RefCount;
  // Set while laying out: a child moved by the pass asks its parent to lay out again, and
  // that inner request is the same work.
  UINT8 LayingOut;

 protected:
  virtual ~CFlowLayout();

 private:
  VOID RemoveItemAt(INT32 Index);
  VOID PlaceChildren(CWidget *Widget);
  VOID MeasureContent(CWidget *Widget);
};
