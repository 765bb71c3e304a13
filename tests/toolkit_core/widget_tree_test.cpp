// The widget tree: ownership of children, the child list's order, listeners, elements'
// counts and the way events and commands travel through the tree.
#include "tests/toolkit_support/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// An element that counts its own destruction.
class DeletionProbe : public CElement {
 public:
  // The counter belongs to the test and has to outlive the element. It is a count and not a flag,
  // so a second destruction would show as 2.
  explicit DeletionProbe(int *deleted) : deleted_(deleted) {}
  ~DeletionProbe() override { (*deleted_)++; }

 private:
  int *deleted_;
};

// Returns the ids from the first child to the last and checks both directions of the sibling links
// on the way. An operation that mends only one direction fails here even if the returned order
// looks right.
std::vector<INT32> ChildIds(CWidget *parent) {
  std::vector<INT32> ids;
  for (CWidget *c = parent->FirstChild; c; c = c->NextSibling) ids.push_back(c->Id);
  // The backward links must tell the same story.
  std::vector<INT32> back;
  // Inserting at the front turns the backward walk round, so both lists can be compared directly.
  for (CWidget *c = parent->LastChild; c; c = c->PreviousSibling) back.insert(back.begin(), c->Id);
  EXPECT_EQ(ids, back);
  return ids;
}

class WidgetTreeTest : public ToolkitTest {};

TEST_F(WidgetTreeTest, AChildBelongsToItsParentAndRemovingItDestroysItWithItsElement) {
  CWidget *root = Root(100, 100);
  CWidget *child = CreateWidget(root);
  // The one reference is the parent's; the pointer kept by the test does not count, and child must
  // not be used after RemoveChild.
  EXPECT_EQ(child->RefCount, 1);
  EXPECT_EQ(root->FirstChild, child);
  EXPECT_EQ(root->LastChild, child);
  EXPECT_EQ(child->Parent, root);

  int deleted = 0;
  DeletionProbe *element = NewPoolObject<DeletionProbe>(&deleted);
  // A new element starts with two references, one for its creator and one for the widget it will
  // be attached to.
  EXPECT_EQ(element->RefCount, 2);
  child->SetEventHandler(element);
  EXPECT_EQ(element->Widget, child);
  element->SetWidget(nullptr);  // the creator lets go
  // What remains is the widget's reference, so destroying the widget destroys the element too.
  EXPECT_EQ(element->RefCount, 1);
  EXPECT_EQ(deleted, 0);

  size_t before = machine->pool.Outstanding().size();
  root->RemoveChild(child);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(root->FirstChild, nullptr);
  // Checks only that memory came back, not how many blocks, so the test does not depend on what a
  // widget allocates.
  EXPECT_LT(machine->pool.Outstanding().size(), before);
}

TEST_F(WidgetTreeTest, ChildListOperationsKeepTheDrawingOrder) {
  struct Case {
    const char *name;
    // The functions capture nothing, which lets a lambda serve as a plain function pointer.
    void (*op)(CWidget *parent, CWidget **kids);
    std::vector<INT32> order;
  };
  // The first child is the lowest and the last the topmost. Raising or lowering one child keeps
  // the others in their order: raising 1 in 1, 2, 3 gives 2, 3, 1. In the last case 1 becomes a
  // child of 2 and so leaves this list.
  const Case cases[] = {
      {"append", [](CWidget *, CWidget **) {}, {1, 2, 3}},
      {"raise first", [](CWidget *, CWidget **k) { k[0]->BringToFront(); }, {2, 3, 1}},
      {"raise last", [](CWidget *, CWidget **k) { k[2]->BringToFront(); }, {1, 2, 3}},
      {"lower last", [](CWidget *, CWidget **k) { k[2]->SendToBack(); }, {3, 1, 2}},
      {"lower first", [](CWidget *, CWidget **k) { k[0]->SendToBack(); }, {1, 2, 3}},
      {"remove middle", [](CWidget *p, CWidget **k) { p->RemoveChild(k[1]); }, {1, 3}},
      {"move to another parent", [](CWidget *, CWidget **k) { k[1]->AppendChild(k[0]); }, {2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CWidget *parent = Root(10, 10);
    CWidget *kids[3];
    for (int i = 0; i < 3; i++) {
      kids[i] = CreateWidget(parent);
      kids[i]->SetId(i + 1);
    }
    c.op(parent, kids);
    // Looks only at the parent's list, because the operation may have destroyed one of the kids.
    EXPECT_EQ(ChildIds(parent), c.order);
  }
}

TEST_F(WidgetTreeTest, AChildTakenByAnotherParentSurvivesTheMove) {
  CWidget *a = Root(10, 10), *b = Root(10, 10);
  CWidget *child = CreateWidget(a);
  int deleted = 0;
  DeletionProbe *element = NewPoolObject<DeletionProbe>(&deleted);
  child->SetEventHandler(element);
  element->SetWidget(nullptr);
  // No RemoveChild comes first, because that would destroy the child. AppendChild takes it out of
  // the old parent's list itself.
  b->AppendChild(child);
  EXPECT_EQ(deleted, 0);
  // The reference passes from one parent to the other; a count of 2 would keep the child alive
  // after b removes it.
  EXPECT_EQ(child->RefCount, 1);
  EXPECT_EQ(child->Parent, b);
  EXPECT_EQ(a->FirstChild, nullptr);
  EXPECT_EQ(b->FirstChild, child);
}

TEST_F(WidgetTreeTest, RaisingTheLastChildChangesNothingButStillTellsListeners) {
  CWidget *parent = Root(10, 10);
  CreateWidget(parent)->SetId(1);
  CWidget *last = CreateWidget(parent);
  last->SetId(2);
  CountingListener raised;
  last->AddListener(&raised, 1);
  last->BringToFront();
  EXPECT_EQ(ChildIds(parent), (std::vector<INT32>{1, 2}));
  // A listener therefore cannot take the event as proof that the order changed.
  EXPECT_EQ(raised.notified, 1);
  last->RemoveListener(&raised);
}

TEST_F(WidgetTreeTest, ListenersHearTheEventsTheirMaskShares) {
  struct Case {
    UINT64 mask;
    std::vector<UINT64> heard;
  };
  const Case cases[] = {{16, {16, 17, 18}}, {4, {4}}, {1, {1, 17}}, {2, {2, 18}}, {8, {8}}};
  // 17 is 16 + 1 and 18 is 16 + 2. One shared bit is enough to be heard, so mask 16 hears 16, 17
  // and 18, while mask 1 hears 1 and 17.
  const UINT64 events[] = {1, 2, 4, 8, 16, 17, 18};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mask);
    CWidget *w = Root(10, 10);
    CountingListener listener;
    w->AddListener(&listener, c.mask);
    // The table holds one reference for each entry and gives it back on removal.
    EXPECT_EQ(listener.refs, 1);
    std::vector<UINT64> heard;
    for (UINT64 e : events) {
      int before = listener.notified;
      w->FireListeners(e);
      if (listener.notified != before) heard.push_back(e);
    }
    EXPECT_EQ(heard, c.heard);
    w->RemoveListener(&listener);
    EXPECT_EQ(listener.refs, 0);
  }
}

TEST_F(WidgetTreeTest, TheListenerTableGrowsByAHundredAndReleasesEveryListenerOnce) {
  // Has no parent, so the test can destroy it directly further down.
  CWidget *w = CreateWidget(nullptr);
  // Sized once and not grown later, because the widget's table keeps the addresses of these
  // objects.
  std::vector<CountingListener> listeners(150);
  for (CountingListener &l : listeners) w->AddListener(&l, 16);
  // The first hundred entries are full at the 101st listener, and the next step of a hundred gives
  // 200.
  EXPECT_EQ(w->ListenerCapacity, 200);
  EXPECT_EQ(w->ListenerCount, 150);
  // Growing has to carry the old entries over in their places.
  for (int i = 0; i < 150; i++) ASSERT_EQ(w->Listeners[i].Object, &listeners[i]) << i;

  // A hole in the middle: every remaining listener still hears the event.
  w->RemoveListener(&listeners[40]);
  w->RemoveListener(&listeners[41]);
  CountingListener stranger;
  w->RemoveListener(&stranger);  // not in the table: nothing changes
  EXPECT_EQ(stranger.refs, 0);
  EXPECT_EQ(w->ListenerCount, 148);
  w->FireListeners(16);
  // After two removals the count is 148, yet entries 148 and 149 are still in use. A walk that
  // stopped at the count would miss the last two, and one that stopped at the first hole would
  // miss far more.
  for (int i = 0; i < 150; i++) EXPECT_EQ(listeners[i].notified, (i == 40 || i == 41) ? 0 : 1) << i;

  // A new listener takes the first free entry.
  CountingListener late;
  w->AddListener(&late, 16);
  // Entry 40 is the lower of the two holes, so the table reuses its gaps before going past the old
  // end.
  EXPECT_EQ(w->Listeners[40].Object, &late);
  w->DeletingDestructor(1);
  // Covers 40 and 41 as well: they were released on removal, and a second release would take them
  // below 0.
  for (int i = 0; i < 150; i++) EXPECT_EQ(listeners[i].refs, 0) << i;
  EXPECT_EQ(late.refs, 0);
}

TEST_F(WidgetTreeTest,
       DetachingAnElementDoesNotReleaseItAndASetWidgetOfNullWithoutWidgetOnlyStores) {
  int deleted = 0;
  DeletionProbe *element = NewPoolObject<DeletionProbe>(&deleted);
  element->SetWidget(nullptr);
  // The element has no widget yet, so the call releases nothing and both references stay.
  EXPECT_EQ(element->RefCount, 2);
  EXPECT_EQ(element->Widget, nullptr);

  CWidget *w = Root(10, 10);
  w->SetEventHandler(element);
  w->SetEventHandler(nullptr);
  EXPECT_EQ(element->RefCount, 2);
  EXPECT_EQ(deleted, 0);
  // Both holders let go: the element goes.
  element->SetWidget(nullptr);
  // Unlike the call on the fresh element, these two each drop a reference, because the element has
  // been attached to a widget in between: 2, 1, 0.
  element->SetWidget(nullptr);
  EXPECT_EQ(deleted, 1);
}

TEST_F(WidgetTreeTest, ARemovedChildStillExistsWhenItsParentsLayoutHearsOfIt) {
  CWidget *parent = Root(10, 10);
  EXPECT_EQ(parent->SetLayout(&layout), &layout);
  EXPECT_EQ(layout.refs, 1);
  // Setting a layout runs it once straight away, even with no children.
  EXPECT_EQ(layout.layouts, 1);
  CWidget *child = CreateWidget(parent);
  child->SetId(7);
  parent->ForwardToLayout(child);
  EXPECT_EQ(layout.attached, 1);
  parent->RemoveChild(child);
  EXPECT_EQ(layout.detached, 1);
  // The layout reads the id from the child it is told about, so the parent has to report the
  // removal before it destroys the child.
  EXPECT_EQ(layout.last_detached_id, 7);
  parent->SetLayout(nullptr);  // null keeps the current one
  EXPECT_EQ(parent->GetLayout(), &layout);
}

TEST_F(WidgetTreeTest, UnhandledPointerEventsClimbToTheFirstElementWithTheirArgumentsUnchanged) {
  CWidget *root = Root(100, 100);
  Attach(root, "root");
  CWidget *middle = Child(root, 10, 10, 50, 50);  // no element
  CWidget *leaf = Child(middle, 5, 5, 20, 20);
  CElement *plain = NewPoolObject<CElement>();  // base behaviour: hands events to the parent
  leaf->SetEventHandler(plain);
  plain->SetWidget(nullptr);

  // The leaf lies 15 pixels from the root's corner, yet the root hears 3,4. The coordinates are
  // not converted on the way up, so a handler has to read them together with the widget passed
  // last.
  leaf->OnPointerDown(3, 4, 0, leaf);
  leaf->OnPointerUp(3, 4, 0, leaf);
  leaf->OnMiddleButton(1, 2, 0, leaf);
  leaf->OnPointerMove(6, 7, 0, leaf);
  leaf->OnPointerLeave(6, 7, 0, leaf);
  // A click and a drag go to an element only: the element-less middle widget drops them.
  leaf->OnClick(1, 1, 0, leaf);
  leaf->OnPointerDrag(1, 1, 0, leaf);
  EXPECT_EQ(log, (Log{"root:Down@3,4", "root:Up@3,4", "root:Middle@1,2", "root:Move@6,7",
                      "root:Leave@6,7"}));
  // With a base element in place the middle widget passes the click on, and it reaches the root.
  middle->SetEventHandler(NewPoolObject<CElement>());
  middle->EventHandler->SetWidget(nullptr);
  leaf->OnClick(1, 1, 0, leaf);
  EXPECT_EQ(log.back(), "root:Click@1,1");
  // A widget with neither element nor parent drops the event.
  CWidget *alone = Root(5, 5);
  alone->OnPointerDown(1, 1, 0, alone);
  // Without a handler a key counts as not handled, and the handler value reads as 0.
  EXPECT_EQ(alone->OnKey(9), FALSE);
  EXPECT_EQ(alone->GetHandlerValue(), 0u);
}

TEST_F(WidgetTreeTest, CommandsGoUpToTheFirstElementOrDownTheWholeSubtree) {
  CWidget *root = Root(100, 100);
  Attach(root, "root");
  CWidget *a = CreateWidget(root);
  Attach(a, "a");
  CWidget *b = CreateWidget(a);  // no element
  CWidget *c = CreateWidget(b);
  Attach(c, "c");
  c->SendCommandUp(0x9006);
  // The search starts above the sender: c has an element of its own but hears nothing. b has none,
  // so a takes the command and root never gets it. 36870 is 0x9006 in decimal.
  EXPECT_EQ(log, (Log{"a:Command36870"}));
  log.clear();
  // Includes the starting widget and goes on through b, whose missing element does not cut off c.
  root->BroadcastCommand(5);
  EXPECT_EQ(log, (Log{"root:Command5", "a:Command5", "c:Command5"}));
}

TEST_F(WidgetTreeTest, FindByIdSearchesDepthFirstInListOrder) {
  CWidget *root = Root(10, 10);
  root->SetId(1);
  CWidget *a = CreateWidget(root);
  a->SetId(2);
  CWidget *deep = CreateWidget(a);
  deep->SetId(5);
  CWidget *b = CreateWidget(root);
  b->SetId(5);
  EXPECT_EQ(root->FindById(1), root);
  // Two widgets carry id 5. The subtree of a is searched to its bottom before its sibling b, so
  // the deeper one wins.
  EXPECT_EQ(root->FindById(5), deep);
  EXPECT_EQ(root->FindById(9), nullptr);
}

}  // namespace
}  // namespace toolkit_test
