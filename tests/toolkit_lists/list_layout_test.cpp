// The stack layout: positions from the start offset with the gap, skipped children, the
// growing item array, re-ordering from it, and a removed child leaving the array.
#include "tests/toolkit_lists/lists_fixture.h"

namespace toolkit_test {
namespace {

class ListLayoutTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    holder = Child(screen, 0, 0, 400, 400);
    stack = new CListLayout(1);
    holder->SetLayout(stack);
    stack->Release();  // the holder keeps it
  }
  // A child of w x h that the layout is told of, as the widget classes do.
  CWidget *Add(INT32 id, INT32 w, INT32 h) {
    CWidget *c = CreateWidget(holder);
    c->SetId(id);
    c->SetWidth(w);
    c->SetHeight(h);
    holder->ForwardToLayout(c);
    return c;
  }
  std::vector<INT32> ChildIds() {
    std::vector<INT32> ids, back;
    for (CWidget *c = holder->FirstChild; c; c = c->NextSibling) ids.push_back(c->Id);
    for (CWidget *c = holder->LastChild; c; c = c->PreviousSibling)
      back.insert(back.begin(), c->Id);
    EXPECT_EQ(ids, back) << "sibling links disagree";
    return ids;
  }
  std::vector<INT32> ItemIds() {
    std::vector<INT32> ids;
    for (UINT32 i = 0; i < stack->ItemCount; i++) ids.push_back(stack->Items[i]->Id);
    EXPECT_EQ(stack->Items[stack->ItemCount], nullptr) << "no null entry after the last item";
    return ids;
  }

  CWidget *holder = nullptr;
  CListLayout *stack = nullptr;
};

TEST_F(ListLayoutTest, ChildrenStackFromTheStartOffsetWithTheGapSkippingHiddenAndExcludedOnes) {
  struct Case {
    INT32 direction, start, gap;
    std::vector<INT32> positions;  // of children 0, 1, 3 (2 is hidden, 4 excluded)
  };
  const Case cases[] = {
      {1, 0, 0, {0, 10, 30}},
      {1, 5, 3, {5, 18, 41}},
      {0, 7, 2, {7, 49, 101}},
  };
  CWidget *c0 = Add(0, 40, 10), *c1 = Add(1, 50, 20), *c2 = Add(2, 60, 30), *c3 = Add(3, 70, 40),
          *c4 = Add(4, 80, 50);
  c2->SetVisible(0);
  c4->SetExcludeFromLayout(1);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << "/" << c.start << "/" << c.gap);
    for (CWidget *w : {c0, c1, c2, c3, c4}) {
      w->X = 999;
      w->Y = 999;
    }
    stack->SetDirection(c.direction);
    stack->SetStartOffset(c.start);
    stack->SetGap(c.gap);
    stack->Layout(holder);
    std::vector<INT32> got;
    for (CWidget *w : {c0, c1, c3}) got.push_back(c.direction ? w->Y : w->X);
    EXPECT_EQ(got, c.positions);
    // The skipped children and the other axis are left where they were.
    EXPECT_EQ(c2->Y, 999);
    EXPECT_EQ(c4->Y, 999);
    EXPECT_EQ(c.direction ? c1->X : c1->Y, 999);
  }
}

TEST_F(ListLayoutTest, TheItemArrayGrowsBy200AndKeepsANullAfterTheLastItem) {
  EXPECT_EQ(stack->Capacity, 200u);
  std::vector<CWidget *> made;
  for (int i = 0; i < 201; i++) {
    CWidget *c = CreateWidget(holder);
    c->SetId(i);
    made.push_back(c);
    stack->AppendItem(c);
    if (i == 199) {
      EXPECT_EQ(stack->Capacity, 200u);
      EXPECT_EQ(stack->Items[200], nullptr);
    }
  }
  EXPECT_EQ(stack->Capacity, 400u);
  EXPECT_EQ(stack->ItemCount, 201);
  for (int i = 0; i < 201; i++) ASSERT_EQ(stack->Items[i], made[i]) << i;  // copied over
  EXPECT_EQ(stack->Items[201], nullptr);
  // A null item is no item: neither counted nor a reason to grow.
  stack->AppendItem(nullptr);
  EXPECT_EQ(stack->ItemCount, 201);
  EXPECT_EQ(stack->Capacity, 400u);
}

TEST_F(ListLayoutTest, ReorderingRelinksTheChildrenInItemOrderAndLaysThemOut) {
  for (int i = 0; i < 4; i++) Add(i, 10, 10 + i);
  EXPECT_EQ(ItemIds(), (std::vector<INT32>{0, 1, 2, 3}));
  // The front end moves an item: 3 goes first.
  CWidget *three = stack->Items[3];
  memmove(&stack->Items[1], &stack->Items[0], 3 * sizeof(CWidget *));
  stack->Items[0] = three;
  stack->ReorderChildren(holder);
  EXPECT_EQ(ChildIds(), (std::vector<INT32>{3, 0, 1, 2}));
  std::vector<INT32> ys;
  for (CWidget *c = holder->FirstChild; c; c = c->NextSibling) ys.push_back(c->Y);
  EXPECT_EQ(ys, (std::vector<INT32>{0, 13, 23, 34}));
}

TEST_F(ListLayoutTest, ChildrenTheArrayDoesNotHoldStayLinkedAfterTheItemsAndNoneIsLinkedTwice) {
  Add(0, 10, 10);
  Add(1, 10, 10);
  CWidget *plain = CreateWidget(holder);  // never told to the layout
  plain->SetId(9);
  Add(2, 10, 10);
  holder->ForwardToLayout(stack->Items[0]);  // told twice: one entry
  EXPECT_EQ(ItemIds(), (std::vector<INT32>{0, 1, 2}));
  stack->AppendItem(stack->Items[1]);  // appended twice: linked once
  std::swap(stack->Items[0], stack->Items[2]);
  stack->ReorderChildren(holder);
  EXPECT_EQ(ChildIds(), (std::vector<INT32>{2, 1, 0, 9}));
}

TEST_F(ListLayoutTest, ARemovedChildLeavesTheItemArraySoARelayoutNeverLinksItAgain) {
  for (int i = 0; i < 4; i++) Add(i, 10, 10);
  holder->RemoveChild(stack->Items[1]);  // destroys the child
  EXPECT_EQ(ItemIds(), (std::vector<INT32>{0, 2, 3}));
  EXPECT_EQ(ChildIds(), (std::vector<INT32>{0, 2, 3}));
  std::vector<INT32> ys;
  for (CWidget *c = holder->FirstChild; c; c = c->NextSibling) ys.push_back(c->Y);
  EXPECT_EQ(ys, (std::vector<INT32>{0, 10, 20}));  // laid out without it
  // The relayout reads every entry; a stale one would be a freed widget.
  std::swap(stack->Items[0], stack->Items[2]);
  stack->ReorderChildren(holder);
  EXPECT_EQ(ChildIds(), (std::vector<INT32>{3, 2, 0}));
  // A child moved to another parent leaves the array too.
  CWidget *other = Child(screen, 0, 0, 10, 10);
  other->AppendChild(stack->Items[0]);
  EXPECT_EQ(ItemIds(), (std::vector<INT32>{2, 0}));
}

}  // namespace
}  // namespace toolkit_test
