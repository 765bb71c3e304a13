// The tree node container (node type 2008): one node of an expandable tree shown inside a
// vertical list.
//
// A node is a title row 23 pixels high, with an expand/collapse arrow in its first 20
// pixels and an optional hover icon at its right end, and below the title its child nodes,
// indented by 20 pixels per level. Left and Right (or a click on the arrow) fold and
// unfold it; Up and Down walk the visible nodes in tree order across levels; Page Up and
// Page Down walk until the list has scrolled by a page. A node that takes the focus keeps
// its title inside the nearest vertical list's viewport. Enter or a click on the hover icon
// reports activation (event 9) to the owner. CMD_COLLAPSE and CMD_EXPAND, broadcast over
// the tree, fold or unfold every node.
//
// The title and the child nodes live in the child container, laid out by the tree layout:
// a stack layout that also counts the children it was told of and keeps the index of the
// one that last took the focus.
#pragma once

#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

// Geometry of a node (pixels).
#define TREE_NODE_TITLE_HEIGHT 23
#define TREE_NODE_INDENT 20
#define TREE_NODE_TITLE_FONT_SIZE 20
#define TREE_NODE_TITLE_COLOR 0xFFFFFFFF
// The title row's backgrounds: focused, and with the pointer over it.
#define TREE_NODE_FOCUSED_FILL 0x55FFFFFF
#define TREE_NODE_HOVER_FILL 0x33FFFFFF

// Properties of the class.
#define PROP_TREE_TITLE_HORIZONTAL_ALIGN 312
#define PROP_TREE_TITLE_VERTICAL_ALIGN 328
#define PROP_TREE_TITLE_AUTO_SIZE 332
#define PROP_TREE_TITLE_X 333
#define PROP_TREE_EXPANDABLE 348
#define PROP_TREE_EXPANDED_ICON 599
#define PROP_TREE_COLLAPSED_ICON 600
#define PROP_TREE_SPARE_ICON 601
#define PROP_TREE_HOVER_ICON 602
#define PROP_TREE_HOVER_ZONE_ICON 603

// Start modes of the tree walk.
#define TREE_WALK_FROM_SELF (-1)
#define TREE_WALK_FROM_NEIGHBOUR 0

// The child container's listener (layout changes) that re-runs the height handler.
#define TREE_NODE_HEIGHT_MASK WIDGET_EVENT_LAYOUT

class CTreeNodeContainer;

// The stack layout of a node's child container. Every visible child is placed at
// left margin + 20, from the top margin down with the gap between them; the content height
// spans the visible children plus the top margin above and below.
class CTreeLayout : public CListLayout {
 public:
  CTreeLayout();

  VOID Layout(CWidget *Widget) override;
  // Appended (once), laid out, counted.
  VOID Attach(CWidget *Widget, CWidget *Child) override;
  // Taken out of the array, laid out, no longer counted.
  VOID Detach(CWidget *Widget, CWidget *Child) override;

  virtual VOID SetLeftMargin(INT32 Margin);
  virtual VOID SetTopMargin(INT32 Margin);
  virtual VOID SetThirdMargin(INT32 Margin);

  INT32 LeftMargin;
  INT32 TopMargin;
  INT32 ThirdMargin;    // kept
  INT32 ContentHeight;  // -1 until laid out
  INT32 ChildCount;
  INT32 CurrentIndex;  // the item that last took the focus, -1 none

 protected:
  ~CTreeLayout() override;
};

// Re-runs the node's height handler after its child container was laid out.
class CTreeNodeHeightUpdate : public CDeferredUpdate {
 public:
  explicit CTreeNodeHeightUpdate(CTreeNodeContainer *Owner) : Owner(Owner) {}
  VOID Handler() override;

  CTreeNodeContainer *Owner;  // null once the node is gone

 protected:
  ~CTreeNodeHeightUpdate() override;
};

class CTreeNodeContainer : public CWidgetBase {
 public:
  explicit CTreeNodeContainer(CWidget *Parent);

  VOID Draw(CSurfaceCanvas *Surface) override;                                    // 2
  BOOLEAN PaintsNothing() override { return FALSE; }  // draws its own content
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;         // 7
  VOID OnMiddleButton(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 10
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 16
  BOOLEAN HandleKey(UINT32 Action) override;                                      // 21
  VOID OnFocusIn() override;                                                      // 22
  VOID OnFocusOut() override;                                                     // 23
  INTN OnWidthChanged() override;                                                 // 26
  INTN OnHeightChanged() override;                                                // 27
  VOID OnCommand(UINT32 Code) override;                                           // 33
  VOID DeletingDestructor(UINT32 Flags) override;                                 // 36
  VOID Activate() override;                                                       // 40
  VOID ApplyProperties(PROPERTY_RECORD *List) override;                           // 41
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;                         // 47
  VOID SetState(INT32 NewState) override;                                         // 48
  CWidget *GetChildParent() override;                                             // 53

  // Hides the child nodes (all but the title) that are not hidden by their state.
  virtual VOID Collapse();
  // Shows them again.
  virtual VOID Expand();
  // The visible node before this one in tree order (From self: this node or, when it is
  // expanded, its deepest last descendant; from neighbour: the previous sibling's), or the
  // parent node; null at the top.
  virtual CWidget *PreviousItem(INT32 StartMode);
  // The visible node after this one in tree order (From neighbour: the first child node
  // when expanded, else the next sibling; from self: the next sibling), climbing to the
  // parent's next sibling at the end of a level; null after the last.
  virtual CWidget *NextItem(INT32 StartMode);

  // True when this node has child nodes to show (expandable, expanded, not hidden, some
  // children counted).
  BOOLEAN ShowsChildren() const;

  CWidget *ChildContainer;
  CTreeLayout *TreeLayout;  // held by the child container
  INT32 LastContentHeight;
  CHAR16 *TitleText;    // owned
  CTextElement *Title;  // belongs to its widget under the child container
  UINT8 Expandable;
  UINT8 Expanded;
  SkBitmap *LastIcon;  // belongs to the image cache
  UINT16 ExpandedIconId;
  UINT16 CollapsedIconId;
  UINT16 SpareIconId;
  UINT16 HoverIconId;
  UINT16 HoverZoneIconId;
  UINT8 HiddenByState;
  UINT8 InZone;
  CTreeNodeHeightUpdate *HeightUpdate;  // not counted; held by the child container

 protected:
  ~CTreeNodeContainer() override;

 private:
  // Pointer coordinates of the event in this node's visual.
  VOID ToOwnCoordinates(INT32 *X, INT32 *Y, CWidget *Target) const;
  VOID SetChildrenShown(BOOLEAN Shown);
  VOID HideVisual();
  VOID WalkPage(BOOLEAN Forward);
  INT32 InnerWidth() const;
};

// The tree node handling Widget, or null.
CTreeNodeContainer *TreeNodeOf(CWidget *Widget);
