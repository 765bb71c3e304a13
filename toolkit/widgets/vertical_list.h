// The vertical list container (node type 2002): a list view with a content widget of
// rows stacked from top to bottom, inside a widget of the factory.
//
// The focus and the content move together: Up and Down move the focus to the previous or
// next focusable row and scroll it into view with the 100 ms position animation, Page Up
// and Page Down scroll by the list's height and focus the first row that starts inside,
// Home and End go to the first and last row. A page's request to show the focused widget
// (WIDGET_CMD_SHOW_FOCUSED) places it in view at once. Action 25 (a favourite was added)
// makes the last row the remembered focus of the containers above without keeping the
// focus. The row holder remembers the row that last took the focus.
#pragma once

#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/widget_base.h"

// The action that marks the last row as the remembered focus.
#define VERTICAL_LIST_ACTION_MARK_LAST 25

// Modes of scrolling a row into view.
#define SCROLL_ALIGN_TOP 1
#define SCROLL_ALIGN_BOTTOM 2

class CVerticalListContainer : public CWidgetBase {
 public:
  explicit CVerticalListContainer(CWidget *Parent);

  BOOLEAN HandleKey(UINT32 Action) override;       // 21
  INTN OnWidthChanged() override;                  // 26
  INTN OnHeightChanged() override;                 // 27
  VOID OnCommand(UINT32 Code) override;            // 33
  VOID DeletingDestructor(UINT32 Flags) override;  // 36
  // Base properties, then the start offset (346) and gap (347), both scaled by gScaleX;
  // the rows are laid out again.
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  // The rows' holder.
  CWidget *GetChildParent() override;  // 53

  // The viewport the rows are seen through (the inner widget).
  CWidget *Viewport() const { return ContentWidget; }
  // True when Widget lies below the row holder.
  BOOLEAN IsInside(CWidget *Candidate) const;

  CListView *ListView;      // belongs to its viewport widget
  CWidget *Content;         // the row holder, under the list view's viewport
  CListLayout *ListLayout;  // held by the row holder

 protected:
  ~CVerticalListContainer() override;

 private:
  BOOLEAN MoveUp();
  BOOLEAN MoveDown();
  VOID PageUp();
  VOID PageDown();
  VOID GoHome();
  VOID GoEnd(BOOLEAN KeepFocus);
  VOID ShowFocused();
  // The row margin while scrolling into view: the gap, scaled vertically or horizontally.
  INT32 RowMargin(BOOLEAN Vertical) const;
  // After a page scroll: the first row whose first focusable widget starts strictly inside
  // the list gets the focus.
  VOID FocusFirstRowInside();
};
