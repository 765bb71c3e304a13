// The node tree: linking and unlinking children, the two searches, and what freeing a tree
// gives back (and what it must leave to the engine and to the rows it was borrowed from).
#include <gtest/gtest.h>

#include <string.h>

#include "common/pool.h"
#include "tests/frontend_nodes/nodes_fixture.h"

namespace nodes_test {
namespace {

using TreeTest = NodesTest;

// The keys of the parent's children, first to last, checked against the back links.
std::vector<INT32> ChildKeys(LAYOUT_NODE *parent) {
  std::vector<INT32> keys;
  LAYOUT_NODE *previous = nullptr;
  for (LAYOUT_NODE *c = parent->FirstChild; c != nullptr; c = c->Next) {
    EXPECT_EQ(c->Previous, previous) << "back link of " << c->NodeKey;
    EXPECT_EQ(c->Parent, parent) << "parent link of " << c->NodeKey;
    keys.push_back(c->NodeKey);
    previous = c;
  }
  return keys;
}

TEST_F(TreeTest, AppendedChildrenKeepTheirOrderAndLinks) {
  LAYOUT_NODE *root = Bare(1);
  LAYOUT_NODE *a = Bare(2, root);
  Bare(3, root);
  // A node that still carries links of an earlier place has them replaced.
  LAYOUT_NODE *stray = AllocateLayoutNode(NODE_TYPE_TEXT_LABEL, 4);
  stray->Next = a;
  stray->Previous = a;
  AppendChildNode(root, stray);
  EXPECT_EQ(ChildKeys(root), (std::vector<INT32>{2, 3, 4}));
  EXPECT_EQ(stray->Next, nullptr);
}

TEST_F(TreeTest, RemovingAChildRelinksItsSiblings) {
  struct Case {
    const char *name;
    int removed;  // index among children 2, 3, 4; -1: a node that is not a child
    std::vector<INT32> left;
  };
  const Case cases[] = {
      {"first child: the next one becomes first", 0, {3, 4}},
      {"middle child", 1, {2, 4}},
      {"last child", 2, {2, 3}},
      {"not a child: nothing changes", -1, {2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LAYOUT_NODE *root = Bare(1);
    LAYOUT_NODE *kids[3] = {Bare(2, root), Bare(3, root), Bare(4, root)};
    LAYOUT_NODE *other = Bare(9);
    LAYOUT_NODE *gone = c.removed >= 0 ? kids[c.removed] : other;
    RemoveChildNode(root, gone);
    EXPECT_EQ(ChildKeys(root), c.left);
    if (c.removed >= 0) {
      EXPECT_EQ(gone->Parent, nullptr);
      FreeLayoutTree(gone);
    }
  }
}

TEST_F(TreeTest, RemovingTheOnlyChildLeavesNoChildren) {
  LAYOUT_NODE *root = Bare(1);
  LAYOUT_NODE *only = Bare(2, root);
  RemoveChildNode(root, only);
  EXPECT_EQ(root->FirstChild, nullptr);
  FreeLayoutTree(only);
}

TEST_F(TreeTest, FindByIdSearchesDescendantsInPreOrderButNotTheStart) {
  //   1(key 7)
  //   +- 2(key 5)
  //   |  +- 3(key 7)   <- first key 7 below the start
  //   +- 4(key 7)
  LAYOUT_NODE *root = Bare(7);
  LAYOUT_NODE *a = Bare(5, root);
  LAYOUT_NODE *deep = Bare(7, a);
  Bare(7, root);
  EXPECT_EQ(FindNodeById(root, 7), deep);
  EXPECT_EQ(FindNodeById(root, 5), a);
  EXPECT_EQ(FindNodeById(deep, 7), nullptr) << "the start node itself is never the answer";
  EXPECT_EQ(FindNodeById(root, 42), nullptr);
  EXPECT_EQ(FindNodeById(nullptr, 7), nullptr);
}

TEST_F(TreeTest, FindByBindingIncludesTheStartNode) {
  LAYOUT_NODE *root = Node(NODE_TYPE_PAGE_CONTAINER, 1);
  LAYOUT_NODE *a = Node(NODE_TYPE_TEXT_LABEL, 2, root);
  LAYOUT_NODE *b = Node(NODE_TYPE_TEXT_LABEL, 3, a);
  EXPECT_EQ(FindNodeByBinding(root->Descriptor, root), root);
  EXPECT_EQ(FindNodeByBinding(b->Descriptor, root), b);
  EXPECT_EQ(FindNodeByBinding(root->Descriptor, a), nullptr) << "only the node and its descendants";
}

// A descriptor as a page builder fills it: option list, cached value and data in the pool.
NODE_DESCRIPTOR *FullDescriptor(UINT32 kind, UINT32 item_kind, VOID *data) {
  NODE_DESCRIPTOR *d = AllocateNodeDescriptor(kind, item_kind, data);
  d->OptionList = (ONE_OF_OPTION_LIST *)AllocateZeroedPoolBuffer(sizeof(ONE_OF_OPTION_LIST));
  d->OptionList->Count = 2;
  d->OptionList->Options = (ONE_OF_OPTION *)AllocateZeroedPoolBuffer(2 * sizeof(ONE_OF_OPTION));
  d->CachedValue = AllocateZeroedPoolBuffer(8);
  d->CachedLength = 8;
  return d;
}

TEST_F(TreeTest, DestroyingATreeFreesWhatItOwnsAndLeavesTheEnginesRecords) {
  // The engine's control record, which a bound descriptor only points at.
  VOID *control = AllocateZeroedPoolBuffer(64);
  // The descriptors of borrowed rows belong to the rows they came from.
  NODE_DESCRIPTOR *language_row = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, nullptr);
  NODE_DESCRIPTOR *popup_row = AllocateNodeDescriptor(NODE_KIND_CONTROL, 0x10141, control);
  size_t before = PoolBytes();

  LAYOUT_NODE *root = Bare(1);
  root->Descriptor = FullDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, AllocateZeroedPoolBuffer(16));
  AppendWidgetPropertyToList(&root->Properties, PROP_X, 4, "abcd");
  LAYOUT_NODE *bound = Bare(2, root);
  bound->Descriptor = FullDescriptor(NODE_KIND_CONTROL, ITEM_KIND_CONTROL_VALUE, control);
  LAYOUT_NODE *copy = Bare(3, root);
  copy->Descriptor = FullDescriptor(NODE_KIND_CONTROL, ITEM_KIND_CONTROL_VALUE, AllocateZeroedPoolBuffer(64));
  copy->Descriptor->OwnsControlCopy = 1;
  LAYOUT_NODE *lang = Bare(4, bound);
  lang->RowId = 21;
  lang->Descriptor = language_row;
  LAYOUT_NODE *popup = Bare(5, bound);
  popup->Descriptor = popup_row;
  root->Widget = (VOID *)root;  // only forgotten, never touched
  bound->Widget = (VOID *)bound;

  FreeLayoutTree(root);
  Forget(root);
  EXPECT_EQ(PoolBytes(), before) << machine->pool.LeakReport();
  // Still ours to free: a double free here would be caught by the pool and the sanitizer.
  FreePoolBuffer(language_row);
  FreePoolBuffer(popup_row);
  FreePoolBuffer(control);
}

TEST_F(TreeTest, DestroyLayoutTreeKeepsTheNodesAndForgetsTheirWidgets) {
  LAYOUT_NODE nodes[2] = {};
  nodes[0].Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, AllocateZeroedPoolBuffer(8));
  nodes[1].Descriptor = NODE_NO_DESCRIPTOR;
  AppendChildNode(&nodes[0], &nodes[1]);
  AppendWidgetPropertyToList(&nodes[1].Properties, PROP_Y, 4, "abcd");
  nodes[1].Widget = &nodes[1];
  size_t before = PoolBytes();
  DestroyLayoutTree(&nodes[0]);
  EXPECT_LT(PoolBytes(), before);
  EXPECT_EQ(nodes[1].Properties, nullptr);
  EXPECT_EQ(nodes[1].Widget, nullptr);
  EXPECT_EQ(nodes[0].FirstChild, &nodes[1]) << "the links stay for the owner of the array";
  // Destroying twice frees nothing twice.
  DestroyLayoutTree(&nodes[0]);
}

TEST_F(TreeTest, FreeingASubtreeUnlinksItFromItsParent) {
  LAYOUT_NODE *root = Bare(1);
  Bare(2, root);
  LAYOUT_NODE *sub = Bare(3, root);
  Bare(4, sub);
  FreeLayoutTree(sub);
  EXPECT_EQ(ChildKeys(root), (std::vector<INT32>{2}));
}

}  // namespace
}  // namespace nodes_test
