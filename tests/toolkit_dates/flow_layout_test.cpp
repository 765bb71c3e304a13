// The flow layout: where children land in the rows, the content height it reports, and
// its item list.
#include <string>
#include <vector>

#include "tests/toolkit_dates/dates_fixture.h"
#include "toolkit/widgets/flow_layout.h"

namespace toolkit_test {

// Runs the flow layout over small widget trees and compares where children end up, the height the
// layout reports and the order of its item list. gHeard and RecordReport are defined here for the
// whole test group; the fixture clears gHeard before each test. The table-driven test goes through
// Lay, which builds the parent and its children first and attaches the layout last, then walks the
// sibling links against the expected places. The item list tests work on the layout's own array:
// they fill it, swap entries or remove a child, then read the result back.
Reports gHeard;
VOID RecordReport(VOID *Binding, INT32 *Event, VOID *Data) {
  std::string line = std::to_string(*Event) + ":";
  // Null is tested before the record because gHeard.record is itself null until a test sets it;
  // the other order would log a null as "record".
  if (Data == nullptr) {
    line += "null";
  } else if (Data == gHeard.record) {
    line += "record";
  } else {
    // Other data is read as an INT32, so a test that expects a record must set gHeard.record
    // first, or the record's first four bytes are logged as a number.
    line += std::to_string(*(INT32 *)Data);
  }
  gHeard.lines.push_back(line);
}

namespace {

// x and y only matter for an excluded child; the flow overwrites them for the others.
struct ChildSpec {
  INT32 w, h;
  BOOLEAN excluded = FALSE;  // stays at (x, y)
  BOOLEAN hidden = FALSE;
  INT32 x = 0, y = 0;
};

struct Place {
  INT32 x, y;
};

struct FlowCase {
  const char *name;
  INT32 parent_width;
  INT32 left, top, hgap, vgap;
  std::vector<ChildSpec> children;
  std::vector<Place> expected;  // per child, in order
  // Counts the top margin a second time below the last row: in the margins case 34 + 20 + 10 = 64.
  INT32 content_height;
};

class FlowLayoutTest : public DatesTest {
 protected:
  // A parent of the width holding the children, laid out by a new flow layout with the
  // margins and gaps.
  CWidget *Lay(const FlowCase &c, CFlowLayout **out) {
    CWidget *parent = CreateWidget(screen);
    parent->SetWidth(c.parent_width);
    parent->SetHeight(400);
    CFlowLayout *layout = new CFlowLayout();
    layout->SetLeftMargin(c.left);
    layout->SetTopMargin(c.top);
    layout->SetHorizontalGap(c.hgap);
    layout->SetVerticalGap(c.vgap);
    // Sizes, flags and fixed positions are set before the layout is attached, so that its one pass
    // sees the final values.
    for (const ChildSpec &s : c.children) {
      CWidget *child = CreateWidget(parent);
      child->SetX(s.x);
      child->SetY(s.y);
      child->SetWidth(s.w);
      child->SetHeight(s.h);
      child->SetExcludeFromLayout(s.excluded ? 1 : 0);
      child->SetVisible(s.hidden ? 0 : 1);
    }
    parent->SetLayout(layout);  // lays out once
    // Gives up the test's own reference. Callers still read the layout through *out, which relies
    // on the parent holding it until the parent is destroyed.
    layout->Release();
    *out = layout;
    return parent;
  }
};

// In the margins case the second child stands at 5 + 40 + 3 = 48; the third would end at 91 + 40 =
// 131, past 100, so it drops to 10 + 20 + 4 = 34. After a hidden child later ones are still placed
// but add no height, hence 20 and not 40.
TEST_F(FlowLayoutTest, ChildrenLandInRowsAroundFixedOnesAndFillGaps) {
  const FlowCase cases[] = {
      {"no children", 100, 0, 0, 0, 0, {}, {}, 0},
      {"three 40x20 in 100", 100, 0, 0, 0, 0,
       {{40, 20}, {40, 20}, {40, 20}}, {{0, 0}, {40, 0}, {0, 20}}, 40},
      {"a narrow child fills the gap at the end of the first row", 100, 0, 0, 0, 0,
       {{60, 20}, {50, 20}, {30, 20}}, {{0, 0}, {0, 20}, {60, 0}}, 40},
      {"an excluded child stays and the flow steps around it", 300, 0, 0, 5, 0,
       {{50, 50, TRUE, FALSE, 0, 0}, {40, 20}}, {{0, 0}, {55, 0}}, 50},
      {"a child wider than the parent gets a row of its own", 100, 0, 0, 0, 0,
       {{40, 20}, {150, 20}, {40, 20}}, {{0, 0}, {0, 20}, {40, 0}}, 40},
      {"margins and gaps", 100, 5, 10, 3, 4,
       {{40, 20}, {40, 20}, {40, 20}}, {{5, 10}, {48, 10}, {5, 34}}, 64},
      {"a hidden first child is placed but the content height is 0", 100, 0, 0, 0, 0,
       {{40, 20, FALSE, TRUE}, {40, 20}}, {{0, 0}, {40, 0}}, 0},
      {"a hidden child ends the run the content height covers", 100, 0, 0, 0, 0,
       {{40, 20}, {40, 20}, {40, 30, FALSE, TRUE}, {40, 20}}, {{0, 0}, {40, 0}, {0, 20}, {40, 20}}, 20},
      {"a child without width overlaps nothing", 100, 0, 0, 0, 0,
       {{40, 20}, {0, 20}, {40, 20}}, {{0, 0}, {0, 0}, {40, 0}}, 20},
  };
  for (const FlowCase &c : cases) {
    SCOPED_TRACE(c.name);
    CFlowLayout *layout = nullptr;
    CWidget *parent = Lay(c, &layout);
    size_t i = 0;
    for (CWidget *child = parent->FirstChild; child != nullptr; child = child->NextSibling, i++) {
      // Stops before expected is read past its end; the count after the loop catches too few
      // children.
      ASSERT_LT(i, c.expected.size());
      EXPECT_EQ(child->X, c.expected[i].x) << "child " << i;
      EXPECT_EQ(child->Y, c.expected[i].y) << "child " << i;
    }
    EXPECT_EQ(i, c.expected.size());
    EXPECT_EQ(layout->ContentHeight, c.content_height);
    parent->DeletingDestructor(1);
  }
}

TEST_F(FlowLayoutTest, NegativeGapsStillEndTheLayoutPass) {
  // A gap that moves a child back onto the rectangle it overlapped would step for ever.
  FlowCase c{"negative gap", 100, 0, 0, -50, -30, {{40, 20}, {40, 20}, {40, 20}}, {}, 0};
  CFlowLayout *layout = nullptr;
  CWidget *parent = Lay(c, &layout);
  EXPECT_EQ(parent->FirstChild->X, 0);
  EXPECT_EQ(parent->FirstChild->Y, 0);
  parent->DeletingDestructor(1);
}

TEST_F(FlowLayoutTest, ItemListGrowsPastTwoHundredAndKeepsItsOrder) {
  CFlowLayout *layout = new CFlowLayout();
  std::vector<CWidget *> items;
  CWidget *parent = CreateWidget(screen);
  for (int i = 0; i < 201; i++) {
    items.push_back(CreateWidget(parent));
    layout->AddItem(items.back());
    if (i == 199) {
      EXPECT_EQ(layout->Capacity, 200u);
    }
  }
  // The 201st item no longer fits the 200 slots and doubles the capacity; the slot behind the last
  // item must read null.
  EXPECT_EQ(layout->Capacity, 400u);
  ASSERT_EQ(layout->ItemCount, 201);
  for (int i = 0; i < 201; i++) EXPECT_EQ(layout->Items[i], items[i]) << i;
  EXPECT_EQ(layout->Items[201], nullptr);
  layout->Release();
  parent->DeletingDestructor(1);
}

TEST_F(FlowLayoutTest, ItemOrderRelinksChildrenAndForgetsRemovedOnes) {
  CWidget *parent = CreateWidget(screen);
  parent->SetWidth(100);
  CFlowLayout *layout = new CFlowLayout();
  parent->SetLayout(layout);
  layout->Release();
  // Children told of through the layout (as the element constructors do), then the list
  // turned round: the children follow it and are laid out in the new order.
  std::vector<CWidget *> kids;
  for (int i = 0; i < 3; i++) {
    CWidget *w = CreateWidget(parent);
    w->SetWidth(40);
    w->SetHeight(20);
    w->SetId(i);
    parent->ForwardToLayout(w);
    kids.push_back(w);
  }
  ASSERT_EQ(layout->ItemCount, 3);
  // The swap touches only the array; ApplyItemOrder then rebuilds the sibling links and the
  // places. Kids 2 and 1 share the first row, and kid 0, which would end at 120 of 100, wraps to y
  // = 20.
  std::swap(layout->Items[0], layout->Items[2]);
  layout->ApplyItemOrder(parent);
  std::vector<INT32> order;
  for (CWidget *c = parent->FirstChild; c != nullptr; c = c->NextSibling) order.push_back(c->Id);
  EXPECT_EQ(order, (std::vector<INT32>{2, 1, 0}));
  EXPECT_EQ(parent->LastChild, kids[0]);
  EXPECT_EQ(parent->FirstChild->PreviousSibling, nullptr);
  EXPECT_EQ(kids[2]->X, 0);
  EXPECT_EQ(kids[1]->X, 40);
  EXPECT_EQ(kids[0]->Y, 20);

  // A child that goes leaves the list: re-ordering afterwards never links it again.
  parent->RemoveChild(kids[1]);
  EXPECT_EQ(layout->ItemCount, 2);
  // The removed child's pointer serves only as a search key from here on.
  EXPECT_EQ(layout->IndexOfItem(kids[1]), -1);
  layout->ApplyItemOrder(parent);
  order.clear();
  for (CWidget *c = parent->FirstChild; c != nullptr; c = c->NextSibling) order.push_back(c->Id);
  EXPECT_EQ(order, (std::vector<INT32>{2, 0}));
  // Two children need 80 of the 100, so kid 0 moves up beside kid 2.
  EXPECT_EQ(kids[0]->X, 40);
  EXPECT_EQ(kids[0]->Y, 0);
  parent->DeletingDestructor(1);
}

}  // namespace
}  // namespace toolkit_test
