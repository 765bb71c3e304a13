// The list container (node type 2004): children placed in wrapping rows by a flow layout,
// with a focus indicator behind them.
//
// The factory puts the container's children into its list content widget, whose flow
// layout places them. Behind them lies the focus indicator, a plain widget that shows the
// focused background colour (or the container shows its focused image) while one of the
// children holds the keyboard focus, and the pointer-over colour while the pointer is over
// a child. The navigation mode (property 407) says what the container does with the
// navigation keys its children send up: mode 0 leaves Left, Right and Tab to the page;
// mode 1 moves the focus among the children with Left, Right and Tab; mode 2 with Left and
// Right only. The search for the next child wraps around the ends and stops when no
// visible child can take the focus. Focus entering and leaving the container is reported
// to the owner (event 3).
#pragma once

#include "toolkit/deferred_updates.h"
#include "toolkit/widgets/flow_layout.h"
#include "toolkit/widgets/node_types.h"
#include "toolkit/widgets/widget_base.h"

// The navigation mode (u32).
#define PROP_LIST_NAV_MODE 407

#define LIST_NAV_MODE_NONE 0        // Left, Right and Tab go to the page
#define LIST_NAV_MODE_ARROWS_TAB 1  // Left, Right and Tab move the focus
#define LIST_NAV_MODE_ARROWS 2      // Left and Right move the focus, Tab goes to the page

// A command that is consumed without effect.
#define LIST_CMD_IGNORED 0x9001
// The value reported with event 3 when the focus left the container.
#define LIST_FOCUS_LEFT_VALUE 3
// The focus indicator lies this far inside the content widget, above and below.
#define LIST_INDICATOR_INSET 3

// The listener mask by which the content's layout reaches the container's height handler.
#define LIST_CONTAINER_LISTENER_MASK WIDGET_EVENT_LAYOUT

// The class tag of the list container (its owner field holds the tag's address).
extern const CHAR16 *const gListContainerTag;  // "CListContainer"

class CListContainer;

// Runs the container's height handler after its content was laid out again.
class CListContainerHeightUpdate : public CDeferredUpdate {
 public:
  explicit CListContainerHeightUpdate(CListContainer *Owner) : Owner(Owner) {}
  VOID Handler() override;

  CListContainer *Owner;  // null once the container is gone

 protected:
  ~CListContainerHeightUpdate() override;
};

class CListContainer : public CWidgetBase {
 public:
  static constexpr UINT32 NodeType = NODE_TYPE_LIST_CONTAINER;
  explicit CListContainer(CWidget *Parent);

  // Keys are left to the children and the ancestors.
  BOOLEAN HandleKey(UINT32 Action) override;       // 21
  INTN OnYChanged() override;                      // 25
  INTN OnWidthChanged() override;                  // 26
  INTN OnHeightChanged() override;                 // 27
  VOID OnCommand(UINT32 Code) override;            // 33
  VOID DeletingDestructor(UINT32 Flags) override;  // 36
  // Base properties, then the navigation mode (407); the margins go to the flow layout
  // (scaled) and the content is laid out again.
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  VOID SetState(INT32 NewState) override;                // 48
  // The list content widget.
  CWidget *GetChildParent() override;  // 53

  // Moves the focus to the next (or previous) child of the list content that can take it,
  // starting after the child that holds the remembered focus and wrapping around; false
  // when no other child can.
  BOOLEAN MoveFocus(BOOLEAN Forward);

  CWidget *ListContent;       // carries the flow layout; the children live here
  CWidget *FocusIndicator;    // behind the list content
  CFlowLayout *FlowLayout;    // held by the list content
  INT32 LastContentHeight;
  UINT8 PointerOver;
  UINT8 ChildFocused;
  INT32 NavigationMode;
  UINT8 ImageShown;  // the focus look is an image on the visual widget
  CListContainerHeightUpdate *HeightUpdate;  // not counted; held by the list content

 protected:
  ~CListContainer() override;

 private:
  VOID OnChildFocusIn();
  VOID OnChildFocusOut();
  VOID OnPointerEnter();
  VOID OnPointerLeaveNotify();
  // Shows the focused image when one is set; true when it did.
  BOOLEAN ShowFocusImage();
  BOOLEAN HasFocusImage() const;
  VOID HideFocusImage();
  VOID ReorderParent();
  // The child of the list content that holds Descendant, or null.
  CWidget *ChildHolding(CWidget *Descendant) const;
};

// The list container handling Widget, or null.
CListContainer *ListContainerOf(CWidget *Widget);
