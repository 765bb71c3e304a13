// The tree node container: indentation by depth, folding and unfolding, the walk across
// levels with Up and Down, pointer zones, broadcast folding, keeping the focused title in
// the list's view, and removed child nodes.
#include <string.h>

#include <string>

#include "tests/toolkit_lists/lists_fixture.h"
#include "toolkit/offscreen_surface.h"

namespace toolkit_test {
namespace {

std::vector<INT32> *gEvents = nullptr;

VOID RecordEvent(VOID *Binding, INT32 *Event, VOID *Data) {
  if (gEvents) gEvents->push_back(*Event);
}

class TreeNodeTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    gEvents = &events;
    list = MakeList(100, 50, 300, 200);
  }
  void TearDown() override {
    gEvents = nullptr;
    ListsTest::TearDown();
  }
  // A node under parent (a node's or the list's child holder), 23-pixel title, sized to
  // its content.
  CTreeNodeContainer *Node(CWidget *parent, const char *name, bool expandable) {
    CTreeNodeContainer *n = new CTreeNodeContainer(parent);
    n->Widget->SetWidth(parent->Width);
    n->ApplyProperties(
        Properties({{PROP_FONT_SIZE, 18}},
                   {{PROP_AUTO_HEIGHT, 1}, {PROP_TREE_EXPANDABLE, expandable ? 1 : 0}}));
    n->SetFocusable(1);
    n->SetState(WIDGET_STATE_NORMAL);
    n->RefreshFocusRegistration();
    n->SetBinding(&binding);
    n->SetActivateCallback(RecordEvent);
    n->SetWidget(nullptr);
    names[n->Widget] = name;
    return n;
  }
  // A (A1 (A1a), A2), B (B1), C.
  void BuildTree() {
    a = Node(list->GetChildParent(), "A", true);
    a1 = Node(a->GetChildParent(), "A1", true);
    a1a = Node(a1->GetChildParent(), "A1a", false);
    a2 = Node(a->GetChildParent(), "A2", false);
    b = Node(list->GetChildParent(), "B", true);
    b1 = Node(b->GetChildParent(), "B1", false);
    c = Node(list->GetChildParent(), "C", false);
    Flush();
  }
  std::string Name(CWidget *w) { return w && names.count(w) ? names[w] : "none"; }
  // The names of the nodes a key walk visits, from the focused one.
  std::vector<std::string> Walk(UINT32 action, int steps) {
    std::vector<std::string> seen;
    for (int i = 0; i < steps; i++) {
      focus->HandleKey(action);
      Flush();
      seen.push_back(Name(Focused()));
    }
    return seen;
  }

  CVerticalListContainer *list = nullptr;
  CTreeNodeContainer *a = nullptr, *a1 = nullptr, *a1a = nullptr, *a2 = nullptr, *b = nullptr,
                     *b1 = nullptr, *c = nullptr;
  std::map<CWidget *, std::string> names;
  std::vector<INT32> events;
  int binding = 0;
};

TEST_F(TreeNodeTest, TitlesAreIndentedTwentyPixelsPerLevel) {
  BuildTree();
  a->Expand();
  a1->Expand();
  Flush();
  struct Case {
    CTreeNodeContainer *node;
    INT32 title_x;  // from the list's left edge
  };
  const Case cases[] = {{a, 20}, {a1, 40}, {a1a, 60}, {a2, 40}, {b, 20}};
  for (const Case &k : cases) {
    SCOPED_TRACE(Name(k.node->Widget));
    EXPECT_EQ(k.node->Title->Widget->GetScreenX() - list->Content->GetScreenX(), k.title_x);
    EXPECT_EQ(k.node->Title->Widget->Height, TREE_NODE_TITLE_HEIGHT);
  }
}

TEST_F(TreeNodeTest, NestedNodesStartHiddenAndFoldingShowsOnlyThoseNotHiddenByState) {
  BuildTree();
  EXPECT_TRUE(a->Widget->Visible);
  EXPECT_FALSE(a1->Widget->Visible);  // waits for A to unfold
  EXPECT_EQ(a->Widget->Height, 23);
  a2->SetState(WIDGET_STATE_DISABLED);
  a->Expand();
  Flush();
  EXPECT_TRUE(a->Expanded);
  EXPECT_TRUE(a->Title->Widget->Visible);
  EXPECT_TRUE(a1->Widget->Visible);
  EXPECT_TRUE(a1->Widget->AcceptsPointer);
  EXPECT_FALSE(a2->Widget->Visible);   // hidden by its state
  EXPECT_FALSE(a1a->Widget->Visible);  // A1 itself is still folded
  EXPECT_EQ(a->Widget->Height, 46);
  EXPECT_EQ(b->Widget->Y, 46);  // the list's rows follow
  a->Collapse();
  Flush();
  EXPECT_FALSE(a->Expanded);
  EXPECT_TRUE(a->Title->Widget->Visible);
  EXPECT_FALSE(a1->Widget->Visible);
  EXPECT_TRUE(a1->Widget->ExcludeFromLayout);
  EXPECT_EQ(a->Widget->Height, 23);
  EXPECT_EQ(b->Widget->Y, 23);
}

TEST_F(TreeNodeTest, UpAndDownWalkTheVisibleNodesAcrossLevels) {
  BuildTree();
  a->Expand();
  a1->Expand();
  Flush();
  focus->SetFocus(a->Widget);
  EXPECT_EQ(Walk(ACTION_DOWN, 6), (std::vector<std::string>{"A1", "A1a", "A2", "B", "C", "C"}));
  EXPECT_EQ(Walk(ACTION_UP, 6), (std::vector<std::string>{"B", "A2", "A1a", "A1", "A", "A"}));
  // Into an unfolded sibling from below: its deepest last visible node.
  b->Expand();
  a2->SetState(WIDGET_STATE_HIDDEN);
  a->Expand();
  Flush();
  focus->SetFocus(c->Widget);
  EXPECT_EQ(Walk(ACTION_UP, 3), (std::vector<std::string>{"B1", "B", "A1a"}));
  // Down from the last child skips a node hidden by its state and climbs two levels.
  EXPECT_EQ(Walk(ACTION_DOWN, 2), (std::vector<std::string>{"B", "B1"}));
  focus->SetFocus(a1a->Widget);
  EXPECT_EQ(Walk(ACTION_DOWN, 1), (std::vector<std::string>{"B"}));
}

TEST_F(TreeNodeTest, LeftAndRightFoldAndANodeThatCannotFoldPassesLeftUp) {
  BuildTree();
  Attach(screen, "screen");
  EXPECT_TRUE(a->HandleKey(ACTION_RIGHT));
  EXPECT_TRUE(a->Expanded);
  EXPECT_TRUE(a->HandleKey(ACTION_LEFT));
  EXPECT_FALSE(a->Expanded);
  log.clear();
  EXPECT_TRUE(c->HandleKey(ACTION_LEFT));
  EXPECT_EQ(log, (Log{"screen:Command" + std::to_string(WIDGET_CMD_LEFT)}));
  EXPECT_TRUE(c->HandleKey(ACTION_SELECT));
  EXPECT_EQ(events, (std::vector<INT32>{WIDGET_EVENT_ACTIVATE}));
}

TEST_F(TreeNodeTest, ClicksFoldOnTheArrowAndActivateOnTheIconAtTheRight) {
  BuildTree();
  INT32 w = a->ContentWidget->Width;
  ASSERT_EQ(w, 280);
  struct Case {
    CTreeNodeContainer *node;
    INT32 x, y;
    bool expanded;
    size_t events;
  };
  const Case cases[] = {
      {a, 10, 12, true, 0},      {a, 20, 5, false, 0},       // the arrow toggles
      {a, 21, 12, false, 0},                                 // the title does nothing
      {a, w - 10, 12, false, 1}, {a, w - 23, 12, false, 1},  // the icon zone activates
      {a, w - 10, 24, false, 1}, {a, w - 10, 0, false, 1},
      {c, 10, 12, false, 1},  // no arrow on a node that cannot fold
      {c, w - 10, 12, false, 2},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << Name(k.node->Widget) << " " << k.x << "," << k.y);
    k.node->OnClick(k.x, k.y, 0, k.node->Widget);
    EXPECT_EQ((bool)k.node->Expanded, k.expanded);
    EXPECT_EQ(events.size(), k.events);
  }
  // A click that reached the node through its title comes in the title's coordinates.
  CWidget *title = a->Title->Widget;
  a->OnClick(w - 10 - title->X, 12, 0, title);
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(TreeNodeTest, BroadcastCommandsFoldAndUnfoldEveryNode) {
  BuildTree();
  a2->SetState(WIDGET_STATE_HIDDEN);
  list->Widget->BroadcastCommand(CMD_EXPAND);
  Flush();
  for (CTreeNodeContainer *n : {a, a1, b}) EXPECT_TRUE(n->Expanded) << Name(n->Widget);
  for (CTreeNodeContainer *n : {a1, a1a, b1}) EXPECT_TRUE(n->Widget->Visible) << Name(n->Widget);
  EXPECT_FALSE(a2->Widget->Visible);
  // The first row of the list takes the focus notice on the way.
  EXPECT_EQ(list->Widget->GetFocusProxy(), a->Widget);
  list->Widget->BroadcastCommand(CMD_COLLAPSE);
  Flush();
  for (CTreeNodeContainer *n : {a1, a1a, b1}) EXPECT_FALSE(n->Widget->Visible) << Name(n->Widget);
  EXPECT_EQ(c->Widget->Y, 46);  // A and B folded to their titles
}

TEST_F(TreeNodeTest, AFocusedNodeBelowTheViewportScrollsTheListSoItsTitleEndsAtTheBottom) {
  std::vector<CTreeNodeContainer *> nodes;
  for (int i = 0; i < 12; i++) nodes.push_back(Node(list->GetChildParent(), "n", false));
  Flush();
  CWidget *view = list->Viewport();
  focus->SetFocus(nodes[9]->Widget);  // 207-230, below the 200-pixel viewport
  EXPECT_EQ(nodes[9]->Widget->GetScreenY() + 23, view->GetScreenY() + view->Height);
  focus->SetFocus(nodes[0]->Widget);  // above: at the top
  EXPECT_EQ(nodes[0]->Widget->GetScreenY(), view->GetScreenY());
  EXPECT_EQ(list->Content->Y, 0);
  // The list remembers the node, and a page down walks a page of nodes.
  EXPECT_EQ(list->Widget->GetFocusProxy(), nodes[0]->Widget);
  focus->HandleKey(ACTION_PAGE_DOWN);
  EXPECT_LE(list->Content->Y, -76);  // 276 pixels of nodes, 200 shown
  EXPECT_NE(Focused(), nodes[0]->Widget);
}

TEST_F(TreeNodeTest, RemovedChildNodesLeaveTheTreeLayoutAndTheWalkStaysOnLiveNodes) {
  BuildTree();
  a->Expand();
  Flush();
  ASSERT_EQ(a->TreeLayout->ChildCount, 3);  // the title and two nodes
  focus->SetFocus(a2->Widget);
  EXPECT_EQ(a->TreeLayout->CurrentIndex, 2);
  // The focus leaves the nodes that go (the focus chain does not follow destroyed widgets).
  focus->SetFocus(c->Widget);
  a->ChildContainer->RemoveChild(a1->Widget);
  Flush();
  EXPECT_EQ(a->TreeLayout->ChildCount, 2);
  EXPECT_EQ(a->TreeLayout->ItemCount, 2);
  EXPECT_EQ(a->TreeLayout->Items[1], a2->Widget);
  EXPECT_EQ(a->TreeLayout->CurrentIndex, 1);  // still A2
  EXPECT_EQ(a->Widget->Height, 46);
  a->ChildContainer->RemoveChild(a2->Widget);
  Flush();
  EXPECT_EQ(a->TreeLayout->ChildCount, 1);
  EXPECT_EQ(a->TreeLayout->CurrentIndex, -1);
  // Up from B onto A, unfolded with only its title left: A itself.
  focus->SetFocus(b->Widget);
  EXPECT_EQ(Walk(ACTION_UP, 1), (std::vector<std::string>{"A"}));
  EXPECT_EQ(Walk(ACTION_DOWN, 1), (std::vector<std::string>{"B"}));
}

TEST_F(TreeNodeTest, TheTitleRowLightsUpWhenFocusedOrHoveredAndTheIconZoneFollowsThePointer) {
  BuildTree();
  INT32 w = a->ContentWidget->Width;
  struct Case {
    UINT8 focused;
    INT32 hovered;
    uint32_t fill;  // premultiplied
  };
  const Case cases[] = {{1, 0, 0x55555555}, {0, 1, 0x33333333}, {1, 1, 0x55555555}, {0, 0, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << (int)k.focused << "," << k.hovered);
    a->Focused = k.focused;
    a->Hovered = k.hovered;
    CSurfaceCanvas surface(300, 46);
    ASSERT_NE(surface.Pixels, nullptr);
    a->Draw(&surface);
    EXPECT_EQ(*surface.Bitmap.getAddr32(5, 5), k.fill);
    EXPECT_EQ(*surface.Bitmap.getAddr32(w - 1, 22), k.fill);
    EXPECT_EQ(*surface.Bitmap.getAddr32(5, 23), 0u);  // below the title row
    EXPECT_EQ(*surface.Bitmap.getAddr32(w, 5), 0u);   // right of it
  }
  a->Focused = 0;
  a->Hovered = 0;
  struct Move {
    INT32 x, y;
    UINT8 in_zone;
  };
  const Move moves[] = {{w - 10, 10, 1}, {w - 15, 10, 0}, {w - 5, 21, 1},
                        {w - 4, 21, 0},  {w - 10, 6, 0},  {w - 10, 7, 1}};
  for (const Move &m : moves) {
    SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
    a->OnPointerMove(m.x, m.y, 0, a->Widget);
    EXPECT_EQ(a->InZone, m.in_zone);
    EXPECT_EQ(a->Hovered, 1);
  }
  a->OnPointerLeave(0, 0, 0, a->Widget);
  EXPECT_EQ(a->InZone, 0);
  EXPECT_EQ(a->Hovered, 0);
  // A disabled node ignores the pointer.
  c->SetState(WIDGET_STATE_DISABLED);
  c->OnPointerMove(w - 10, 10, 0, c->Widget);
  EXPECT_EQ(c->InZone, 0);
  EXPECT_EQ(c->Hovered, 0);
}

TEST_F(TreeNodeTest, TheValueTextBecomesTheTitle) {
  BuildTree();
  a->SetValueKind(VALUE_KIND_TEXT);
  for (const char16_t *text : {u"Boot", u"Security options"}) {
    size_t n = std::char_traits<char16_t>::length(text);
    CHAR16 *copy = (CHAR16 *)AllocateZeroedPoolBuffer((n + 1) * sizeof(CHAR16));
    memcpy(copy, text, n * sizeof(CHAR16));
    a->SetValueText(copy, n);  // the node owns it now
    ASSERT_NE(a->TitleText, nullptr);
    EXPECT_NE(a->TitleText, copy);  // a formatted copy of its own
    EXPECT_EQ(std::u16string((const char16_t *)a->Title->Text), std::u16string(text));
  }
}

TEST_F(TreeNodeTest, PageUpWalksBackUntilTheListHasScrolledByAPage) {
  std::vector<CTreeNodeContainer *> nodes;
  for (int i = 0; i < 30; i++) nodes.push_back(Node(list->GetChildParent(), "n", false));
  Flush();
  focus->SetFocus(nodes[29]->Widget);  // the list at its end: 690 pixels, 200 shown
  ASSERT_EQ(list->Content->Y, -490);
  focus->HandleKey(ACTION_PAGE_UP);
  EXPECT_GE(list->Content->Y, -290);       // at least a page back
  EXPECT_LT(list->Content->Y, -290 + 23);  // and the walk stopped there
  CWidget *f = Focused();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetScreenY(), list->Viewport()->GetScreenY());  // the focused node at the top
  // At the top of the list a page up does nothing.
  focus->SetFocus(nodes[0]->Widget);
  focus->HandleKey(ACTION_PAGE_UP);
  EXPECT_EQ(Focused(), nodes[0]->Widget);
  EXPECT_EQ(list->Content->Y, 0);
}

}  // namespace
}  // namespace toolkit_test
