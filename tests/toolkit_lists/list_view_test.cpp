// The list viewport: scroll bounds from the sizes, the scrollbar thumb and its grab zone,
// thumb drags, and drags and flings that stop at the ends of the content.
#include "tests/toolkit_lists/lists_fixture.h"

namespace toolkit_test {
namespace {

class ListViewTest : public ListsTest {
 protected:
  // A 200 x 300 list at (100, 50) with n rows of 30 pixels.
  void Build(int n) {
    list = MakeList(100, 50, 200, 300);
    rows = Rows(list, n, 30);
    Flush();
    view = list->ListView;
    viewport = view->Widget;
  }
  void PointerAt(INT32 x, INT32 y) {
    loop->PointerX = x;
    loop->PointerY = y;
  }
  // The pointer moves (in screen coordinates) after `ms`, as the loop tells its listeners.
  void MoveTo(INT32 x, INT32 y, UINT64 ms = 10) {
    StallMs(ms);
    PointerAt(x, y);
    for (CPointerListener *l : loop->PointerListeners) {
      if (l) l->OnPointerMove(x, y, 0);
    }
  }
  // A press at the viewport point (x, y), delivered through the row under it.
  void PressAt(INT32 x, INT32 y) {
    INT32 sx = viewport->GetScreenX() + x, sy = viewport->GetScreenY() + y;
    PointerAt(sx, sy);
    CWidget *row = viewport->HitTest(sx, sy, TRUE);
    ASSERT_NE(row, nullptr);
    row->OnPointerDown(sx - row->GetScreenX(), sy - row->GetScreenY(), 0, row);
  }
  void Release() {
    CWidget *row = rows[0];
    row->OnPointerUp(0, 0, 0, row);
  }
  INT32 ContentY() { return list->Content->Y; }

  CVerticalListContainer *list = nullptr;
  CListView *view = nullptr;
  CWidget *viewport = nullptr;
  std::vector<CWidget *> rows;
};

TEST_F(ListViewTest, TheContentScrollsBetweenItsEndAndTheTopAndNotAtAllWhenItFits) {
  struct Case {
    int rows;
    INT32 lowest;
  };
  const Case cases[] = {{5, 150}, {10, 0}, {30, -600}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rows);
    Build(c.rows);
    EXPECT_EQ(list->Content->Height, c.rows * 30);
    EXPECT_EQ(view->Scroller.MinY, c.lowest);
    EXPECT_EQ(view->Scroller.MaxY, 0);
    EXPECT_EQ(view->Scroller.Tracker.MinY, c.lowest);  // the drag is held by the same bounds
  }
  // The bounds follow the content when a row grows.
  rows[0]->SetHeight(130);
  Flush();
  EXPECT_EQ(view->Scroller.MinY, -700);
  // And the viewport's own height.
  list->Widget->SetHeight(400);
  EXPECT_EQ(viewport->Height, 400);
  EXPECT_EQ(view->Scroller.MinY, -600);
}

TEST_F(ListViewTest, TheThumbShowsTheVisiblePartAndAPressOnItGrabsIt) {
  Build(30);
  list->Content->SetY(-300);
  INT32 top = 0, length = 0;
  ASSERT_TRUE(view->GetThumb(&top, &length));
  EXPECT_EQ(top, 100);
  EXPECT_EQ(length, 100);
  struct Case {
    INT32 x, y;
    UINT8 grabbed;
  };
  const Case cases[] = {
      {192, 150, 1}, {193, 150, 1}, {194, 150, 0}, {190, 150, 0},
      {191, 100, 0}, {191, 101, 1}, {191, 200, 1}, {191, 201, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    PressAt(c.x, c.y);
    EXPECT_EQ(view->Scroller.Tracker.ScaledFollow, c.grabbed);
    Release();
    list->Content->SetY(-300);
  }
  // Scrolled to the end the thumb ends at the bottom.
  list->Content->SetY(-600);
  ASSERT_TRUE(view->GetThumb(&top, &length));
  EXPECT_EQ(top + length, 300);
}

TEST_F(ListViewTest, TheScrollbarIsDrawnOnlyWhileTheContentIsTallerThanTheViewport) {
  ConnectConsoles();
  ASSERT_EQ(GetRepaintManager()->InstallRoot(screen), EFI_SUCCESS);
  CScreenSurface *surface = GetScreenSurface();
  surface->GraphicsOutput = gop;
  surface->ScreenWidth = 1024;
  surface->ScreenHeight = 768;
  screen->SetHasContent(1);
  screen->SetOpaque(1);
  screen->SetBackgroundColor(0xFF000000);
  Build(30);
  auto Shown = [&](INT32 x, INT32 y) {
    Flush();
    Pass(2);
    return BackPixel(viewport->GetScreenX() + x, viewport->GetScreenY() + y) == 0xFFFFFFFFu;
  };
  list->Content->SetY(-300);
  EXPECT_TRUE(Shown(191, 150));
  EXPECT_TRUE(Shown(190, 101));  // the strip's first column, the thumb's first row
  EXPECT_TRUE(Shown(192, 199));
  EXPECT_FALSE(Shown(191, 98));   // above the thumb
  EXPECT_FALSE(Shown(189, 150));  // left of the strip
  EXPECT_FALSE(Shown(193, 150));  // right of it
  // The thumb follows the content: at its end the thumb ends at the bottom.
  list->Content->SetY(-600);
  EXPECT_TRUE(Shown(191, 299));
  EXPECT_FALSE(Shown(191, 150));
  // Content that fits: no scrollbar at all (the list shrinks as its last rows go).
  for (int i = 29; i >= 10; i--) list->Content->RemoveChild(rows[i]);
  EXPECT_EQ(list->Content->Height, 300);
  list->Content->SetY(0);
  EXPECT_FALSE(Shown(191, 150));
  EXPECT_FALSE(Shown(191, 5));
  EXPECT_FALSE(view->Thumb->Visible);
}

TEST_F(ListViewTest, DraggingTheThumbMovesTheContentAgainstThePointerByTheContentsScale) {
  Build(30);
  list->Content->SetY(-300);
  PressAt(192, 150);
  ASSERT_EQ(view->Scroller.Tracker.ScaledFollow, 1);
  INT32 sx = loop->PointerX, sy = loop->PointerY;
  MoveTo(sx, sy + 40);
  EXPECT_EQ(ContentY(), -300 - 900 * 40 / 456);
  MoveTo(sx, sy + 400);  // far past the end: held at it
  EXPECT_EQ(ContentY(), -600);
  Release();
}

TEST_F(ListViewTest, DragsAndFlingsStopAtTheEndsOfTheContent) {
  struct Case {
    INT32 step;  // pixels per 10 ms
    INT32 end;
  };
  const Case cases[] = {{-60, -600}, {60, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step);
    Build(30);
    list->Content->SetY(-300);
    PressAt(100, 150);
    ASSERT_EQ(view->Scroller.Tracker.ScaledFollow, 0);
    INT32 sx = loop->PointerX, sy = loop->PointerY;
    MoveTo(sx, sy + c.step);
    EXPECT_EQ(ContentY(), -300 + c.step);  // the content follows the pointer
    for (int i = 2; i <= 8; i++) MoveTo(sx, sy + c.step * i);
    EXPECT_EQ(ContentY(), c.end);  // held at the end while dragging
    Release();
    Settle(3000);  // the fling runs out
    EXPECT_EQ(ContentY(), c.end);
  }
  // A short fling inside the bounds comes to rest between them.
  Build(30);
  list->Content->SetY(-300);
  PressAt(100, 150);
  INT32 sx = loop->PointerX, sy = loop->PointerY;
  for (int i = 1; i <= 6; i++) MoveTo(sx, sy - 4 * i, 20);  // 200 pixels per second
  Release();
  Settle(1000);
  EXPECT_LT(ContentY(), -324);
  EXPECT_GT(ContentY(), -600);
}

}  // namespace
}  // namespace toolkit_test
