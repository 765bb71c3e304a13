// The drag list: where a dragged item lands, how far it may go, what the owner hears after
// a drop (also for lists longer than ten), and how the keys move the focus and scroll.
#include "tests/toolkit_drag/drag_fixture.h"

namespace toolkit_test {

std::vector<OrderReport> gReports;
CScrollListContainer *gReportingList = nullptr;

VOID RecordOrder(VOID *Binding, INT32 *Event, VOID *Data) {
  OrderReport report{*Event, {}};
  const UINT16 *ids = (const UINT16 *)Data;
  UINT32 count = gReportingList != nullptr ? gReportingList->GetOrderCount() : 0;
  for (UINT32 i = 0; ids != nullptr && i < count; i++) report.ids.push_back(ids[i]);
  gReports.push_back(report);
}

namespace {

// Items of 40 along the axis from a margin of 4 with gaps of 4: slots at 4, 48, 92, ...
constexpr INT32 kItem = 40;
constexpr INT32 kSlot(int rank) { return 4 + rank * 44; }

class ListDragTest : public DragTest {
 protected:
  // Five items in a list of the orientation (0 vertical, 1 horizontal).
  void Build(UINT32 orientation, int n = 5, INT32 frame = 300) {
    vertical = orientation == DRAG_LIST_VERTICAL;
    list = vertical ? MakeList(orientation, 240, frame, 4, 4) : MakeList(orientation, frame, 100, 4, 4);
    items = vertical ? Items(list, n, 200, kItem) : Items(list, n, kItem, 60);
  }
  void Discard() {
    if (list != nullptr) screen->RemoveChild(list->Widget);
    Flush();
    // The property lists went with the list.
    for (PROPERTY_RECORD *&properties : lists) FreeWidgetProperties(&properties);
    lists.clear();
    list = nullptr;
    items.clear();
    gReports.clear();
    log.clear();
  }
  INT32 Along(CWidget *w) { return vertical ? w->Y : w->X; }
  INT32 Across(CWidget *w) { return vertical ? w->X : w->Y; }
  void DragAlong(CWidget *item, INT32 along, INT32 across = 0, INT32 step = 1000) {
    Drag(item, vertical ? across : along, vertical ? along : across, step);
  }
  void MoveAlong(INT32 along, INT32 across) { MoveBy(vertical ? across : along, vertical ? along : across); }

  bool vertical = true;
  CScrollListContainer *list = nullptr;
  std::vector<CWidget *> items;
};

TEST_F(ListDragTest, ADroppedItemTakesTheSlotItsMiddleReachedAndTheOwnerHearsTheNewOrder) {
  struct Case {
    int item;
    INT32 along;
    INT32 step;
    std::vector<UINT16> order;
  };
  const std::vector<UINT16> same = {1, 2, 3, 4, 5};
  const Case cases[] = {
      {1, 10, 1000, same},                  // well short of half: back into its slot
      {1, 23, 1000, same},                  // its far edge is a pixel short of the next middle
      {1, 24, 1000, {1, 3, 2, 4, 5}},       // it reached the next item's middle
      {1, -23, 1000, same},                 // a pixel short of the previous middle
      {1, -24, 1000, {2, 1, 3, 4, 5}},      // backwards past the middle
      {0, 100, 10, {2, 3, 1, 4, 5}},        // a long drag swaps with each item passed
      {4, -100, 10, {1, 2, 5, 3, 4}},       // and backwards from the end
  };
  for (UINT32 orientation : {DRAG_LIST_VERTICAL, DRAG_LIST_HORIZONTAL}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << "orientation " << orientation << " item " << c.item << " by "
                                        << c.along);
      Build(orientation);
      DragAlong(items[c.item], c.along, 0, c.step);
      EXPECT_EQ(ChildIds(list->Content), c.order);
      // Every item stands in the slot of its rank, on the list's line.
      int rank = 0;
      for (CWidget *w = list->Content->FirstChild; w != nullptr; w = w->NextSibling, rank++) {
        EXPECT_EQ(Along(w), kSlot(rank)) << "id " << w->Id;
        EXPECT_EQ(Across(w), 0) << "id " << w->Id;
      }
      ASSERT_EQ(gReports.size(), 1u);
      EXPECT_EQ(gReports[0].event, WIDGET_EVENT_ACTIVATE);
      EXPECT_EQ(gReports[0].ids, c.order);
      Discard();
    }
  }
}

TEST_F(ListDragTest, ADraggedItemStaysInsideTheContentAlongTheListAndOnItsLineAcrossIt) {
  struct Case {
    int item;
    INT32 along, across;
    INT32 held;  // where it is held along the list during the drag
  };
  // Five items: the content's extent is 4 + 5 x 44 - 4 + 4 = 224; the far limit for an
  // item is 224 - 4 - 40 = 180.
  const Case cases[] = {
      {0, -100, 0, 4},    // the near end: the margin
      {4, 100, 0, 180},   // the far end: extent - margin - size
      {4, 500, 0, 180},
      {2, 0, 30, 92},     // across the list it snaps back on every move
      {2, 0, -25, 92},
  };
  for (UINT32 orientation : {DRAG_LIST_VERTICAL, DRAG_LIST_HORIZONTAL}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << "orientation " << orientation << " item " << c.item);
      Build(orientation);
      EXPECT_EQ(list->ListLayout->GetContentExtent(), 224);
      EXPECT_EQ(vertical ? list->Content->Height : list->Content->Width, 224);
      CWidget *item = items[c.item];
      Press(item);
      MoveAlong(c.along, c.across);
      EXPECT_EQ(Along(item), c.held);
      EXPECT_EQ(Across(item), 0);
      Release(item);
      EXPECT_EQ(Along(item), kSlot(c.item));
      Discard();
    }
  }
}

TEST_F(ListDragTest, TheReportCarriesTheChildrensIdsInTheNewOrderForFiveAndForTwelveItems) {
  // Five panels with ids that are not their ranks: the report names ids.
  Build(DRAG_LIST_VERTICAL);
  GiveIds(list, {50, 40, 30, 20, 10});
  DragAlong(items[0], 24);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(list->GetOrderCount(), 5u);
  EXPECT_EQ(gReports[0].ids, (std::vector<UINT16>{40, 50, 30, 20, 10}));
  Discard();

  // Twelve items: the first one is dragged down to the end, passing eleven others.
  Build(DRAG_LIST_VERTICAL, 12);
  EXPECT_EQ(list->ListLayout->GetContentExtent(), 532);
  DragAlong(items[0], 11 * 44, 0, 10);
  std::vector<UINT16> expected = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1};
  EXPECT_EQ(ChildIds(list->Content), expected);
  EXPECT_EQ(items[0]->Y, kSlot(11));
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(list->GetOrderCount(), 12u);
  EXPECT_EQ(gReports[0].ids, expected);
  // The keys follow the new order: Down from id 12 reaches id 1, and the focus chain has
  // id 1 right after id 12.
  loop->SetFocusWidget(items[11]);
  focus->HandleKey(ACTION_DOWN);
  EXPECT_EQ(Focused(), items[0]);
  loop->SetFocusWidget(items[11]);
  CWidget *after = nullptr;
  list->FindFocusTarget(2, &after);
  EXPECT_EQ(after, items[0]);
}

TEST_F(ListDragTest, ItemsWithoutIdsStillEachAppearOnceAndKeepTheirPlaces) {
  // No SetValueText: every child has id 0.
  list = MakeList(DRAG_LIST_VERTICAL, 240, 300, 4, 4);
  for (int i = 0; i < 4; i++) items.push_back(MakeItem(list->GetChildParent(), 200, kItem));
  Flush();
  DragAlong(items[3], -50, 0, 10);
  std::vector<CWidget *> order;
  for (CWidget *w = list->Content->FirstChild; w != nullptr; w = w->NextSibling) order.push_back(w);
  EXPECT_EQ(order, (std::vector<CWidget *>{items[0], items[1], items[3], items[2]}));
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].ids.size(), 4u);
}

TEST_F(ListDragTest, ArrowsAcrossTheListReachThePageAndTheFirstItemHandsUpwardsOn) {
  struct Case {
    UINT32 orientation;
    UINT32 action;
    UINT32 posted;  // the command the page hears, 0 for none
    int focused;    // the item holding the focus afterwards
  };
  const Case cases[] = {
      {DRAG_LIST_VERTICAL, ACTION_LEFT, WIDGET_CMD_LEFT, 0},
      {DRAG_LIST_VERTICAL, ACTION_RIGHT, WIDGET_CMD_RIGHT, 0},
      {DRAG_LIST_VERTICAL, ACTION_UP, WIDGET_CMD_UP, 0},
      {DRAG_LIST_VERTICAL, ACTION_DOWN, 0, 1},
      {DRAG_LIST_HORIZONTAL, ACTION_UP, WIDGET_CMD_UP, 0},
      {DRAG_LIST_HORIZONTAL, ACTION_DOWN, WIDGET_CMD_DOWN, 0},
      {DRAG_LIST_HORIZONTAL, ACTION_LEFT, WIDGET_CMD_UP, 0},
      {DRAG_LIST_HORIZONTAL, ACTION_RIGHT, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << " action " << c.action);
    Build(c.orientation);
    loop->SetFocusWidget(items[0]);
    log.clear();
    focus->HandleKey(c.action);
    std::vector<std::string> navigation;
    for (const std::string &line : log) {
      for (UINT32 code = WIDGET_CMD_LEFT; code <= WIDGET_CMD_END; code++) {
        if (line == "page:Command" + std::to_string(code)) navigation.push_back(line);
      }
    }
    std::vector<std::string> expected;
    if (c.posted != 0) expected.push_back("page:Command" + std::to_string(c.posted));
    EXPECT_EQ(navigation, expected);
    EXPECT_EQ(Focused(), items[c.focused]);
    Discard();
  }
}

TEST_F(ListDragTest, TheFocusedItemIsScrolledIntoTheFrame) {
  // A frame of 100 at y 50 over five items (extent 224).
  Build(DRAG_LIST_VERTICAL, 5, 100);
  struct Step {
    UINT32 action;
    int focused;
    INT32 content;  // the content's y once the scroll has run
  };
  const Step steps[] = {
      {ACTION_DOWN, 1, 0},    // 48..88 is inside the frame
      {ACTION_DOWN, 2, -36},  // 92..132: its far edge 4 inside the frame's (100)
      {ACTION_UP, 1, -36},    // 48 - 36 = 12 is still inside
      {ACTION_UP, 0, 0},      // 4 - 36 < 0: its near edge 4 inside the frame's
      {ACTION_END, 4, -124},  // 180..220: far edge to 96
      {ACTION_HOME, 0, 0},
  };
  loop->SetFocusWidget(items[0]);
  for (const Step &s : steps) {
    SCOPED_TRACE(::testing::Message() << "action " << s.action << " to " << s.focused);
    focus->HandleKey(s.action);
    Settle();
    EXPECT_EQ(Focused(), items[s.focused]);
    EXPECT_EQ(list->Content->Y, s.content);
  }
}

TEST_F(ListDragTest, TheFrameTakesTheExtraExtentAcrossTheListAndTheContentTheItemsExtentAlongIt) {
  struct Case {
    UINT32 orientation;
    INT32 w, h, extra;
    INT32 frame_w, frame_h, content_w, content_h;
  };
  const Case cases[] = {
      {DRAG_LIST_VERTICAL, 240, 300, 16, 256, 300, 256, 224},
      {DRAG_LIST_HORIZONTAL, 300, 100, 12, 300, 112, 224, 112},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.orientation);
    vertical = c.orientation == DRAG_LIST_VERTICAL;
    list = MakeList(c.orientation, c.w, c.h, 4, 4, (UINT32)c.extra);
    items = vertical ? Items(list, 5, 200, kItem) : Items(list, 5, kItem, 60);
    EXPECT_EQ(list->Frame()->Width, c.frame_w);
    EXPECT_EQ(list->Frame()->Height, c.frame_h);
    EXPECT_EQ(list->ListView->Widget->Width, c.frame_w);
    EXPECT_EQ(list->ListView->Widget->Height, c.frame_h);
    EXPECT_EQ(list->Content->Width, c.content_w);
    EXPECT_EQ(list->Content->Height, c.content_h);
    // The extent follows an item that grows.
    if (vertical) {
      items[2]->SetHeight(kItem + 30);
    } else {
      items[2]->SetWidth(kItem + 30);
    }
    Flush();
    EXPECT_EQ(vertical ? list->Content->Height : list->Content->Width, 224 + 30);
    EXPECT_EQ(Along(items[4]), kSlot(4) + 30);
    Discard();
  }
}

TEST_F(ListDragTest, AReleaseWithoutItemsDoesNothing) {
  list = MakeList(DRAG_LIST_VERTICAL, 240, 300, 4, 4);
  list->Widget->OnPointerUp(5, 5, 0, list->Widget);
  Flush();
  EXPECT_TRUE(gReports.empty());
  EXPECT_EQ(list->GetOrderCount(), 0u);
  EXPECT_EQ(list->ListLayout->GetContentExtent(), 0);
}

TEST_F(ListDragTest, ResetScrollPutsTheContentBackAtTheOrigin) {
  Build(DRAG_LIST_VERTICAL, 5, 100);
  list->Content->SetY(-60);
  list->ResetScroll();
  EXPECT_EQ(list->Content->Y, 0);
  EXPECT_EQ(list->Content->X, 0);
  EXPECT_EQ(items[4]->Y, kSlot(4));
}

TEST_F(ListDragTest, AListenerThatCannotBeMadeIsLeftOutWithoutHarm) {
  // Every allocation of a new item's making fails in turn; whatever was made is still
  // dragged and dropped, the owner hears every item that exists, and nothing stays behind
  // once the list is gone.
  Build(DRAG_LIST_VERTICAL, 3);
  DragAlong(items[0], 24);
  Discard();
  const size_t settled = machine->pool.Outstanding().size();
  for (UINT64 offset = 1; offset <= 40; offset++) {
    SCOPED_TRACE(offset);
    Build(DRAG_LIST_VERTICAL, 3);
    machine->pool.FailAllocationNumber(machine->pool.allocation_count() + offset);
    CWidgetBase *extra = new CWidgetBase(list->GetChildParent());
    machine->pool.FailAllocationNumber(0);
    UINT32 expected = 3;
    if (extra != nullptr && extra->Widget != nullptr) {
      extra->Widget->SetWidth(200);
      extra->Widget->SetHeight(kItem);
      extra->SetWidget(nullptr);
      Flush();
      expected = 4;
      DragAlong(extra->Widget, -30, 20, 10);
    } else if (extra != nullptr) {
      extra->DeletingDestructor(1);
    }
    DragAlong(items[0], 24);
    ASSERT_FALSE(gReports.empty());
    EXPECT_EQ(gReports.back().ids.size(), expected);
    Discard();
    EXPECT_EQ(machine->pool.Outstanding().size(), settled);
  }
}

}  // namespace
}  // namespace toolkit_test
