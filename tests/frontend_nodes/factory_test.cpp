// The widget factory: the class each node type makes, the types that make nothing, the
// counting that leaves the visual tree the only owner, and the walks that make and throw
// away a tree's widgets.
#include <gtest/gtest.h>

#include "tests/frontend_nodes/nodes_fixture.h"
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

namespace nodes_test {
namespace {

using FactoryTest = NodesTest;

// Without RTTI a class is known by its operation table: the first word of the object.
const void *TableOf(const void *object) { return *(const void *const *)object; }

// Learns a class's table by building a throwaway object and reading its first word. The result
// stays valid after the probe is gone, because it points at the class's table and not into the
// object.
template <typename T>
const void *ClassTable() {
  T *probe = new T(nullptr);
  // Read before the release below: the visual widget holds the element's reference, so its last
  // release can take the probe with it.
  const void *table = TableOf(probe);
  probe->SetWidget(nullptr);
  probe->Widget->ReleaseReference();
  return table;
}
// Same steps as ClassTable, but the probe comes from CreateSelectableItem instead of a constructor
// call, so the template cannot serve here.
const void *SelectableItemTable() {
  CSelectableItem *probe = CreateSelectableItem(nullptr);
  const void *table = TableOf(probe);
  probe->SetWidget(nullptr);
  probe->Widget->ReleaseReference();
  return table;
}

// The table is held as a function, not as a ready pointer, so no probe is built while the static
// array is initialised. It runs inside the test body, once the fixture's machine exists.
struct ClassCase {
  UINT32 type;
  const char *name;
  const void *(*table)();
  const CHAR16 *const *tag;  // the class tag the widget must carry, or null
};
// The page and the animated page carry the same tag, so the tag alone could not tell them apart;
// the operation table decides. A type added to the factory needs a row here, and has to leave the
// list in TypesWithoutABuiltClassMakeNothing if it stands there.
const ClassCase kClasses[] = {
    {NODE_TYPE_TEXT_LABEL, "text label", ClassTable<CTextLabel>, nullptr},
    {NODE_TYPE_PUSH_BUTTON, "push button", ClassTable<CPushButton>, nullptr},
    {NODE_TYPE_TOGGLE_SWITCH, "toggle switch", ClassTable<CToggleSwitch>, nullptr},
    {NODE_TYPE_OPTION_LIST, "option list", ClassTable<COptionList>, nullptr},
    {NODE_TYPE_VALUE_FIELD, "value field", ClassTable<CValueField>, nullptr},
    {NODE_TYPE_DROP_DOWN, "drop-down", ClassTable<CDropDownSelector>, nullptr},
    {NODE_TYPE_DATE_PICKER, "date picker", ClassTable<CDatePicker>, nullptr},
    {NODE_TYPE_TIME_PICKER, "time picker", ClassTable<CTimePicker>, nullptr},
    {NODE_TYPE_PROGRESS_BAR, "progress bar", ClassTable<CProgressBar>, nullptr},
    {NODE_TYPE_SELECTABLE_ITEM, "selectable item", SelectableItemTable, &gOptionItemTag},
    {NODE_TYPE_LINE_CHART, "line chart", ClassTable<CLineChart>, nullptr},
    {NODE_TYPE_SEPARATOR, "separator", ClassTable<CSeparator>, nullptr},
    {NODE_TYPE_COMPOSITE_BUTTON, "composite button", ClassTable<CCompositeButton>, nullptr},
    {NODE_TYPE_PAGE_CONTAINER, "page", ClassTable<CPageContainer>, &gPageContainerTag},
    {NODE_TYPE_VERTICAL_LIST, "vertical list", ClassTable<CVerticalListContainer>, &gVerticalListContainerTag},
    {NODE_TYPE_LIST_CONTAINER, "list container", ClassTable<CListContainer>, nullptr},
    {NODE_TYPE_DRAG_GRID, "drag grid", ClassTable<CDragGridContainer>, nullptr},
    {NODE_TYPE_SCROLL_LIST, "scroll list", ClassTable<CScrollListContainer>, nullptr},
    {NODE_TYPE_TREE_NODE, "tree node", ClassTable<CTreeNodeContainer>, &gTreeNodeContainerTag},
    {NODE_TYPE_FAN_CURVE_GRAPH, "fan curve graph", ClassTable<CFanCurveGraph>, nullptr},
    {NODE_TYPE_ANIMATED_PAGE, "animated page", ClassTable<CAnimatedPageContainer>, &gPageContainerTag},
    {NODE_TYPE_SETUP_PAGE, "setup page", ClassTable<CVaroSetupPageContainer>, &gVaroSetupPageContainerTag},
};

TEST_F(FactoryTest, EachTypeMakesItsClassUnderTheParentWithOneReferenceLeft) {
  MakeScreen();
  for (const ClassCase &c : kClasses) {
    SCOPED_TRACE(c.name);
    CWidget *parent = Root(300, 200);
    LAYOUT_NODE *node = Bare(1);
    node->NodeType = c.type;
    // Taken after the parent and the node exist, since both live until TearDown. The probe made by
    // c.table() falls between the two readings as well, so a probe that left memory behind would
    // fail its case too.
    size_t before = PoolBytes();
    // The factory returns an untyped pointer. Each type in kClasses yields an element, so this
    // cast holds; a visual node yields a plain CWidget and must not be cast this way.
    CWidgetBase *made = (CWidgetBase *)CreateNodeWidget(node, parent);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TableOf(made), c.table());
    if (c.tag != nullptr) {
      EXPECT_TRUE(ElementHasClassTag(made, c.tag));
    }
    ASSERT_NE(made->Widget, nullptr);
    EXPECT_EQ(made->Widget->GetParent(), parent);
    EXPECT_EQ(made->Widget->GetEventHandler(), made);
    // The visual widget holds the element's only reference; the parent holds the visual's.
    EXPECT_EQ(made->RefCount, 1);
    EXPECT_EQ(made->Widget->RefCount, 1);
    // Removing the visual from its parent frees the widget and its element, once.
    parent->RemoveChild(made->Widget);
    EXPECT_EQ(PoolBytes(), before) << machine->pool.LeakReport();
  }
}

// The parent is 300 by 200 and the screen 800 by 600, so the size checks show which of the two the
// widget was measured from.
TEST_F(FactoryTest, AVisualNodeIsABareWidgetOfTheScreensSize) {
  MakeScreen(800, 600);
  CWidget *parent = Root(300, 200);
  LAYOUT_NODE *node = Bare(1);
  node->NodeType = NODE_TYPE_VISUAL;
  CWidget *visual = (CWidget *)CreateNodeWidget(node, parent);
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(visual->GetParent(), nullptr) << "it is made outside the parent";
  EXPECT_EQ(visual->GetEventHandler(), nullptr);
  EXPECT_EQ(visual->GetWidth(), 800);
  EXPECT_EQ(visual->GetHeight(), 600);
  EXPECT_EQ(visual->RefCount, 1);
  // No parent holds this widget, so the test gives up the single reference itself; otherwise the
  // pool check in TearDown would fail.
  visual->ReleaseReference();
}

TEST_F(FactoryTest, TypesWithoutABuiltClassMakeNothing) {
  MakeScreen();
  CWidget *parent = Root(300, 200);
  // Named types that have no class are mixed with plain numbers, among them 0 and the largest
  // UINT32, so a lookup by type must cope with values far outside its range.
  const UINT32 types[] = {1014, NODE_TYPE_IMAGE_PAIR, NODE_TYPE_DIAL_GAUGE, NODE_TYPE_CLOCK,
                          NODE_TYPE_TEXT_IMAGE_PAIR, NODE_TYPE_BUSY_SPINNER, NODE_TYPE_IMAGE_TRANSITION,
                          NODE_TYPE_STATE_IMAGE_BUTTON, NODE_TYPE_HORIZONTAL_LIST, NODE_TYPE_ANIMATED_LIST,
                          0, 1000, 1023, 2000, 2012, 0xFFFFFFFFu};
  // One node can serve all the types, because no call may leave anything attached to it.
  LAYOUT_NODE *node = Bare(1);
  for (UINT32 type : types) {
    SCOPED_TRACE(type);
    node->NodeType = type;
    EXPECT_EQ(CreateNodeWidget(node, parent), nullptr);
  }
  // Checked once after the loop: a widget that was made and attached, but not returned, would show
  // up here as a child.
  EXPECT_EQ(parent->GetFirstChild(), nullptr);
  EXPECT_EQ(CreateNodeWidget(nullptr, parent), nullptr);
}

// A page with a button, a list holding a label, a node of no class with a child, and a
// bare visual holding a label.
struct Page {
  LAYOUT_NODE *page, *button, *list, *label, *unknown, *orphan, *visual, *inner;
};

class FactoryWalkTest : public NodesTest {
 protected:
  // The nodes are made in the order of a parent-first walk, keys 1 to 8, so inner is the last one
  // a walk reaches. Only the page is registered with the fixture; the others hang below it and are
  // freed with it.
  Page MakePage() {
    Page p;
    p.page = Node(NODE_TYPE_PAGE_CONTAINER, 1);
    p.button = Node(NODE_TYPE_PUSH_BUTTON, 2, p.page);
    p.list = Node(NODE_TYPE_VERTICAL_LIST, 3, p.page);
    p.label = Node(NODE_TYPE_TEXT_LABEL, 4, p.list);
    // A type without a class, placed in the middle of the page: the walk has to go on to its child
    // and then to its next sibling.
    p.unknown = Node(1014, 5, p.page);
    p.orphan = Node(NODE_TYPE_TEXT_LABEL, 6, p.unknown);
    p.visual = Node(NODE_TYPE_VISUAL, 7, p.page);
    p.inner = Node(NODE_TYPE_TEXT_LABEL, 8, p.visual);
    return p;
  }
};

TEST_F(FactoryWalkTest, ATreesWidgetsGoIntoTheirParentsContainers) {
  MakeScreen();
  Page p = MakePage();
  VOID *last = CreateNodeWidgets(p.page);
  EXPECT_EQ(last, p.inner->Widget) << "the last widget made";
  CWidget *page = NodeVisual(p.page);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetParent(), gPageLayerWidget) << "a root node's widget goes into the page layer";
  EXPECT_EQ(page->GetId(), (INT32)PageIdentity(p.page));
  // Children are expected under GetChildParent(), the widget a container names for them, which
  // need not be its own visual.
  EXPECT_EQ(NodeVisual(p.button)->GetParent(), NodeWidgetBase(p.page)->GetChildParent());
  EXPECT_EQ(NodeVisual(p.label)->GetParent(), NodeWidgetBase(p.list)->GetChildParent());
  EXPECT_EQ(p.unknown->Widget, nullptr);
  ASSERT_NE(p.orphan->Widget, nullptr) << "a child of a node without widget is made without parent";
  EXPECT_EQ(NodeVisual(p.orphan)->GetParent(), nullptr);
  ASSERT_NE(p.visual->Widget, nullptr);
  // A bare visual has no element: its node's Widget field is the CWidget itself, hence the plain
  // cast instead of NodeWidgetBase.
  EXPECT_EQ(NodeVisual(p.inner)->GetParent(), (CWidget *)p.visual->Widget) << "straight into a bare visual";

  // A second walk makes only what is missing.
  VOID *button = p.button->Widget;
  // Seven of the eight nodes have their widgets and the eighth is of a type that makes none, so
  // this walk has no last widget to return.
  EXPECT_EQ(CreateNodeWidgets(p.page), nullptr);
  EXPECT_EQ(p.button->Widget, button);

  // Throwing the widgets away forgets every pointer and frees every widget, the ones
  // outside the page's visual tree included (the pool check at the end tells).
  DestroyNodeWidgets(p.page);
  // The unknown node is left out because it never had a widget.
  for (LAYOUT_NODE *n : {p.page, p.button, p.list, p.label, p.orphan, p.visual, p.inner}) {
    EXPECT_EQ(n->Widget, nullptr) << n->NodeKey;
  }
  EXPECT_EQ(gPageLayerWidget->GetFirstChild(), nullptr);
  // And they can be made again.
  CreateNodeWidgets(p.page);
  EXPECT_NE(p.button->Widget, nullptr);
  // The second set needs its own call. The orphan label has no visual parent, so nothing else
  // would give it back before the pool check.
  DestroyNodeWidgets(p.page);
}

TEST_F(FactoryWalkTest, DestroyingTheWidgetsOfAPartOfAPageLeavesTheRest) {
  MakeScreen();
  Page p = MakePage();
  CreateNodeWidgets(p.page);
  // Kept only to compare addresses. After the next call it may point at freed memory and must not
  // be dereferenced.
  CWidget *list = NodeVisual(p.list);
  DestroyNodeWidgets(p.list);
  EXPECT_EQ(p.list->Widget, nullptr);
  EXPECT_EQ(p.label->Widget, nullptr);
  EXPECT_NE(p.button->Widget, nullptr);
  for (CWidget *c = NodeWidgetBase(p.page)->GetChildParent()->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    EXPECT_NE(c, list) << "the list's visual left the page";
  }
  // This walk meets the list and its label with their Widget already null and has to pass over
  // them.
  DestroyNodeWidgets(p.page);
}

TEST_F(FactoryWalkTest, TheInitStepBindsEveryWidgetButBareVisuals) {
  MakeScreen();
  Page p = MakePage();
  CreateNodeWidgets(p.page);
  ApplyNodeWidgetStep(p.page, NODE_STEP_INIT);
  // The visual is missing here because it has no element to bind, and the unknown node because it
  // has no widget. The orphan is included: the step follows the node tree, so it reaches widgets
  // that have no visual parent.
  for (LAYOUT_NODE *n : {p.page, p.button, p.list, p.label, p.orphan, p.inner}) {
    SCOPED_TRACE(n->NodeKey);
    ASSERT_NE(NodeWidgetBase(n), nullptr);
    // The binding is the node's descriptor, which is why MakePage uses Node(); nodes from Bare()
    // have none to compare with.
    EXPECT_EQ(NodeWidgetBase(n)->GetBinding(), (VOID *)n->Descriptor);
  }
  DestroyNodeWidgets(p.page);
}

}  // namespace
}  // namespace nodes_test
