// The widget factory of the page model: the one place where a node type becomes a widget
// class, and the walks that make, set up and discard the widgets of a node tree.
//
// Counting: every widget class is born with two references (its creator's and its visual
// widget's). The factory drops the creator's, so once the widget sits in the visual tree the
// tree alone keeps it, and it goes when its visual widget is removed from its parent. The
// bare visual widget of NODE_TYPE_VISUAL has no parent: its one reference is the node's.
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widget_timers.h"
#include "toolkit/widgets/composite_button.h"
#include "toolkit/widgets/date_picker.h"
#include "toolkit/widgets/drag_containers.h"
#include "toolkit/widgets/drop_down.h"
#include "toolkit/widgets/fan_curve_graph.h"
#include "toolkit/widgets/line_chart.h"
#include "toolkit/widgets/list_container.h"
#include "toolkit/widgets/option_item.h"
#include "toolkit/widgets/option_list.h"
#include "toolkit/widgets/page_container.h"
#include "toolkit/widgets/progress_bar.h"
#include "toolkit/widgets/push_button.h"
#include "toolkit/widgets/separator.h"
#include "toolkit/widgets/text_label.h"
#include "toolkit/widgets/toggle_switch.h"
#include "toolkit/widgets/tree_node.h"
#include "toolkit/widgets/value_field.h"
#include "toolkit/widgets/vertical_list.h"

// A new widget of the class, handed over with the one reference its visual widget holds;
// null when the pool could not hold it or its visual widget.
static CWidgetBase *Adopt(CWidgetBase *Widget) {
  if (Widget == nullptr) return nullptr;
  if (Widget->Widget == nullptr) {
    Widget->DeletingDestructor(1);
    return nullptr;
  }
  Widget->SetWidget(nullptr);  // the creator's reference
  return Widget;
}

template <typename T>
static CWidgetBase *Make(CWidget *Parent) {
  return Adopt(new T(Parent));
}

// A bare widget as large as the screen, outside any tree: the screen is the root that the
// repaint manager composes.
static CWidget *MakeScreenVisual() {
  CWidget *Visual = CreateWidget(nullptr);
  if (Visual == nullptr) return nullptr;
  CWidget *Screen = GetRepaintManager()->RootWidget;
  if (Screen != nullptr) {
    Visual->SetWidth(Screen->GetWidth());
    Visual->SetHeight(Screen->GetHeight());
  }
  return Visual;
}

VOID *CreateNodeWidget(LAYOUT_NODE *Node, CWidget *Parent) {
  if (Node == nullptr) return nullptr;
  switch (Node->NodeType) {
    case NODE_TYPE_TEXT_LABEL: return Make<CTextLabel>(Parent);
    case NODE_TYPE_PUSH_BUTTON: return Make<CPushButton>(Parent);
    case NODE_TYPE_TOGGLE_SWITCH: return Make<CToggleSwitch>(Parent);
    case NODE_TYPE_OPTION_LIST: return Make<COptionList>(Parent);
    case NODE_TYPE_VALUE_FIELD: return Make<CValueField>(Parent);
    case NODE_TYPE_VISUAL: return MakeScreenVisual();
    case NODE_TYPE_DROP_DOWN: return Make<CDropDownSelector>(Parent);
    case NODE_TYPE_DATE_PICKER: return Make<CDatePicker>(Parent);
    case NODE_TYPE_TIME_PICKER: return Make<CTimePicker>(Parent);
    case NODE_TYPE_PROGRESS_BAR: return Make<CProgressBar>(Parent);
    case NODE_TYPE_SELECTABLE_ITEM: return Adopt(CreateSelectableItem(Parent));
    case NODE_TYPE_LINE_CHART: return Make<CLineChart>(Parent);
    case NODE_TYPE_SEPARATOR: return Make<CSeparator>(Parent);
    case NODE_TYPE_COMPOSITE_BUTTON: return Make<CCompositeButton>(Parent);
    case NODE_TYPE_PAGE_CONTAINER: return Make<CPageContainer>(Parent);
    case NODE_TYPE_VERTICAL_LIST: return Make<CVerticalListContainer>(Parent);
    case NODE_TYPE_LIST_CONTAINER: return Make<CListContainer>(Parent);
    case NODE_TYPE_DRAG_GRID: return Make<CDragGridContainer>(Parent);
    case NODE_TYPE_SCROLL_LIST: return Make<CScrollListContainer>(Parent);
    case NODE_TYPE_TREE_NODE: return Make<CTreeNodeContainer>(Parent);
    case NODE_TYPE_FAN_CURVE_GRAPH: return Make<CFanCurveGraph>(Parent);
    case NODE_TYPE_ANIMATED_PAGE: return Make<CAnimatedPageContainer>(Parent);
    case NODE_TYPE_SETUP_PAGE: return Make<CVaroSetupPageContainer>(Parent);
    default:
      // Image pairs, dial gauges, clocks, text-over-image pairs, busy spinners, image
      // transitions, state image buttons, horizontal and animated lists are not part of
      // this build; 1014 and unknown types are nothing.
      return nullptr;
  }
}

static BOOLEAN IsPageNodeType(UINT32 Type) {
  return Type == NODE_TYPE_PAGE_CONTAINER || Type == NODE_TYPE_ANIMATED_PAGE || Type == NODE_TYPE_SETUP_PAGE;
}

// The widget under which the node's widget is made.
static CWidget *ContainerForNode(const LAYOUT_NODE *Node) {
  const LAYOUT_NODE *Parent = Node->Parent;
  if (Parent == nullptr) return gPageLayerWidget;
  if (Parent->NodeType == NODE_TYPE_VISUAL) return (CWidget *)Parent->Widget;
  CWidgetBase *ParentWidget = NodeWidgetBase(Parent);
  return ParentWidget != nullptr ? ParentWidget->GetChildParent() : nullptr;
}

VOID *CreateNodeWidgets(LAYOUT_NODE *Node) {
  if (Node == nullptr) return nullptr;
  VOID *Last = nullptr;
  if (Node->Widget == nullptr) {
    Node->Widget = CreateNodeWidget(Node, ContainerForNode(Node));
    Last = Node->Widget;
  }
  if (IsPageNodeType(Node->NodeType)) {
    CWidget *Visual = NodeVisual(Node);
    if (Visual != nullptr) Visual->SetId((INT32)PageIdentity(Node));
  }
  for (LAYOUT_NODE *Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    VOID *Made = CreateNodeWidgets(Child);
    if (Made != nullptr) Last = Made;
  }
  return Last;
}

VOID ApplyNodeWidgetStep(LAYOUT_NODE *Node, UINT32 Step) {
  if (Node == nullptr) return;
  if (Node->NodeType != NODE_TYPE_VISUAL) {
    if (Step == NODE_STEP_INIT) {
      if (NodeWidgetBase(Node) != nullptr) InitNodeWidget(Node);
    } else if (Step == NODE_STEP_CONTENT) {
      UpdateNodeContent(Node);  // a node without a widget is updated in its descriptor
    }
  }
  for (LAYOUT_NODE *Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    ApplyNodeWidgetStep(Child, Step);
  }
}

// The page timer ticks a page's visual widget: a visual that goes must not be ticked.
static VOID ForgetTimerWidget(CWidget *Visual) {
  if (gPageTimerEntry < 0 || gPageTimerEntry >= WIDGET_TIMER_ENTRIES || Visual == nullptr) return;
  WIDGET_TIMER_ENTRY *Entry = &GetWidgetTimerManager()->WidgetTimers[gPageTimerEntry];
  if (Entry->Widget == Visual) Entry->Widget = nullptr;
}

// Before a subtree's widgets go: the page timer lets go of their visuals, and a widget
// made without a parent widget (its parent node's widget holds no children) belongs to its
// node alone and is released, since no tree takes it along. Children first: their visuals
// may live inside this node's.
static VOID ReleaseDetachedWidgets(LAYOUT_NODE *Node, BOOLEAN IsTop) {
  for (LAYOUT_NODE *Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    ReleaseDetachedWidgets(Child, FALSE);
  }
  CWidget *Visual = NodeVisual(Node);
  if (Visual == nullptr) return;
  ForgetTimerWidget(Visual);
  if (!IsTop && Visual->GetParent() == nullptr) {
    Visual->ReleaseReference();
    Node->Widget = nullptr;
  }
}

// Only pointers: the widgets may already be gone with their tree.
VOID ClearNodeWidgetPointers(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  Node->Widget = nullptr;
  for (LAYOUT_NODE *Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    ClearNodeWidgetPointers(Child);
  }
}

VOID DestroyNodeWidgets(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  ReleaseDetachedWidgets(Node, TRUE);
  CWidget *Visual = NodeVisual(Node);
  ClearNodeWidgetPointers(Node);
  if (Visual == nullptr) return;
  CWidget *Parent = Visual->GetParent();
  if (Parent != nullptr) {
    Parent->RemoveChild(Visual);  // the parent's reference was the only one
  } else {
    Visual->ReleaseReference();  // a widget outside any tree: the node's reference
  }
}
