// The drag grid: rows like text, tiles kept inside the content, swaps when a tile's middle
// is passed, the order by x after a drop, and the keys.
#include "tests/toolkit_drag/drag_fixture.h"

namespace toolkit_test {
namespace {

class GridDragTest : public DragTest {
 protected:
  // A grid at (100, 50) of w x 200 with origin (10, 10) and gaps of 10, n tiles of 50 x 50.
  void Build(INT32 w, int n, UINT32 origin = 10, UINT32 gap = 10) {
    grid = new CDragGridContainer(screen);
    grid->ApplyProperties(Properties({{PROP_X, 100},
                                      {PROP_Y, 50},
                                      {PROP_WIDTH, (UINT32)w},
                                      {PROP_HEIGHT, 200},
                                      {PROP_MARGIN_LEFT, origin},
                                      {PROP_MARGIN_TOP, origin},
                                      {PROP_MARGIN_RIGHT, gap},
                                      {PROP_MARGIN_BOTTOM, gap}}));
    grid->SetWidget(nullptr);
    tiles.clear();
    for (int i = 0; i < n; i++) tiles.push_back(MakeItem(grid->GetChildParent(), 50, 50));
    Flush();
  }
  void Discard() {
    screen->RemoveChild(grid->Widget);
    Flush();
    grid = nullptr;
    tiles.clear();
  }
  std::vector<std::pair<INT32, INT32>> Positions() {
    std::vector<std::pair<INT32, INT32>> at;
    for (CWidget *t : tiles) at.push_back({t->X, t->Y});
    return at;
  }

  CDragGridContainer *grid = nullptr;
  std::vector<CWidget *> tiles;
};

TEST_F(GridDragTest, TilesFillRowsFromTheOriginAndWrapWhenTheNextOneWouldNotFit) {
  struct Case {
    INT32 width;
    int tiles;
    std::vector<std::pair<INT32, INT32>> at;
  };
  const Case cases[] = {
      {400, 4, {{10, 10}, {70, 10}, {130, 10}, {190, 10}}},
      // 190 + 50 + 10 > 200: the fourth tile opens a row below the tallest of the first.
      {200, 4, {{10, 10}, {70, 10}, {130, 10}, {10, 70}}},
      {189, 4, {{10, 10}, {70, 10}, {10, 70}, {70, 70}}},  // 130 + 50 + 10 > 189
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    Build(c.width, c.tiles);
    EXPECT_EQ(Positions(), c.at);
    Discard();
  }
}

TEST_F(GridDragTest, ATileSwapsWhenItsFarEdgePassesTheNextMiddleAndTheFocusFollowsTheOrderByX) {
  struct Case {
    int tile;
    INT32 dx;
    std::vector<INT32> xs;  // of the tiles in creation order after the drop
    std::vector<int> order; // the tiles by x
  };
  const Case cases[] = {
      {0, 34, {10, 70, 130, 190}, {0, 1, 2, 3}},  // 44 + 50 = 94 < 95, the middle of the next
      {0, 35, {70, 10, 130, 190}, {1, 0, 2, 3}},
      {2, -35, {10, 130, 70, 190}, {0, 2, 1, 3}},
      {2, -34, {10, 70, 130, 190}, {0, 1, 2, 3}},
      {0, 150, {130, 10, 70, 190}, {1, 2, 0, 3}},  // stepwise past two tiles
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "tile " << c.tile << " by " << c.dx);
    Build(400, 4);
    Drag(tiles[c.tile], c.dx, 0, 10);
    std::vector<INT32> xs;
    for (CWidget *t : tiles) xs.push_back(t->X);
    EXPECT_EQ(xs, c.xs);
    ASSERT_EQ(grid->GridLayout->GetOrderCount(), 4u);
    for (size_t i = 0; i < c.order.size(); i++) EXPECT_EQ(grid->GridLayout->Order[i], tiles[c.order[i]]);
    // The marks of the ordering do not stay on the tiles.
    for (CWidget *t : tiles) EXPECT_EQ(t->Id, 0);
    // The focus chain runs in the order by x.
    loop->SetFocusWidget(tiles[c.order[0]]);
    for (size_t i = 1; i < c.order.size(); i++) {
      CWidget *next = nullptr;
      grid->FindFocusTarget(2, &next);
      EXPECT_EQ(next, tiles[c.order[i]]);
      loop->SetFocusWidget(next);
    }
    Discard();
  }
}

TEST_F(GridDragTest, ADraggedTileStaysInsideTheContentOnBothAxes) {
  struct Case {
    INT32 dx, dy;
    INT32 x, y;
  };
  // Content 400 x 200, origin 10 on every side, tiles 50 x 50.
  const Case cases[] = {
      {-100, 0, 10, 10},
      {1000, 0, 340, 10},
      {0, -100, 10, 10},
      {0, 500, 10, 140},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    Build(400, 1);
    Press(tiles[0]);
    MoveBy(c.dx, c.dy);
    EXPECT_EQ(tiles[0]->X, c.x);
    EXPECT_EQ(tiles[0]->Y, c.y);
    Release(tiles[0]);
    EXPECT_EQ(Positions(), (std::vector<std::pair<INT32, INT32>>{{10, 10}}));
    Discard();
  }
}

TEST_F(GridDragTest, NewPropertiesLayTheTilesOutAgainInTheirOrder) {
  Build(400, 3);
  grid->ApplyProperties(Properties({{PROP_MARGIN_LEFT, 20},
                                    {PROP_MARGIN_TOP, 30},
                                    {PROP_MARGIN_RIGHT, 20},
                                    {PROP_MARGIN_BOTTOM, 20}}));
  Flush();
  EXPECT_EQ(Positions(), (std::vector<std::pair<INT32, INT32>>{{20, 30}, {90, 30}, {160, 30}}));
  // And a drag after it swaps from the new slots: its near edge reaches the middle of the
  // tile before it (90 + 25).
  Drag(tiles[2], -45, 0, 10);
  EXPECT_EQ(Positions(), (std::vector<std::pair<INT32, INT32>>{{20, 30}, {160, 30}, {90, 30}}));
}

TEST_F(GridDragTest, ArrowsWalkTheFocusChainAndHomeGoesToItsStart) {
  struct Case {
    UINT32 action;
    int from, to;
  };
  // Registration order is creation order: "before" is the tile made earlier.
  const Case cases[] = {
      {ACTION_LEFT, 1, 0}, {ACTION_UP, 2, 1},   {ACTION_RIGHT, 1, 2},
      {ACTION_DOWN, 0, 1}, {ACTION_HOME, 2, 0}, {ACTION_END, 0, 2},
  };
  Build(400, 3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    loop->SetFocusWidget(tiles[c.from]);
    focus->HandleKey(c.action);
    EXPECT_EQ(Focused(), tiles[c.to]);
  }
}

TEST_F(GridDragTest, AReleaseWithoutTilesDoesNothing) {
  Build(400, 0);
  grid->Widget->OnPointerUp(5, 5, 0, grid->Widget);
  EXPECT_EQ(grid->GridLayout->GetOrderCount(), 0u);
}

}  // namespace
}  // namespace toolkit_test
