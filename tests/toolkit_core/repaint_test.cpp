// The repaint manager: the dirty list's merge rule and its overflow, shadow growth and
// rotated bounds, the once-per-pass requests, and the copy of exactly the dirty
// rectangles to the screen.
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"

namespace toolkit_test {
namespace {

struct BltCall {
  EFI_GRAPHICS_OUTPUT_BLT_OPERATION op;
  UINTN x, y, w, h, delta;
};
std::vector<BltCall> *gBltLog = nullptr;
EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT gRealBlt = nullptr;

EFI_STATUS EFIAPI RecordingBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                               EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Buffer,
                               EFI_GRAPHICS_OUTPUT_BLT_OPERATION Op, UINTN Sx, UINTN Sy, UINTN Dx,
                               UINTN Dy, UINTN W, UINTN H, UINTN Delta) {
  if (gBltLog) gBltLog->push_back({Op, Dx, Dy, W, H, Delta});
  return gRealBlt(This, Buffer, Op, Sx, Sy, Dx, Dy, W, H, Delta);
}

class RepaintTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ConnectConsoles();
    screen = Screen(1024, 768);
    rm = GetRepaintManager();
    // Whatever the screen's construction marked is composed away first.
    Pass(2);
  }
  void TearDown() override {
    if (gRealBlt) gop->Blt = gRealBlt;
    gRealBlt = nullptr;
    gBltLog = nullptr;
    ToolkitTest::TearDown();
  }
  void RecordBlts() {
    gRealBlt = gop->Blt;
    gop->Blt = RecordingBlt;
    gBltLog = &blts;
  }
  // A widget with a shadow of its own (or none) at the rectangle, not yet dirty.
  CWidget *Plain(INT32 l, INT32 t, INT32 r, INT32 b) {
    CWidget *w = Child(screen, l, t, r - l, b - t);
    rm->DirtyCount = 0;
    return w;
  }
  std::vector<SkRect> Dirty() const {
    return std::vector<SkRect>(rm->DirtyRects, rm->DirtyRects + rm->DirtyCount);
  }

  CWidget *screen = nullptr;
  CRepaintManager *rm = nullptr;
  std::vector<BltCall> blts;
};

TEST_F(RepaintTest, OverlappingAreasMergeAndABridgingAreaSwallowsTheEntryItReaches) {
  rm->DirtyCount = 0;
  rm->AddDirtyArea(SkRect::MakeLTRB(0, 0, 100, 100));
  rm->AddDirtyArea(SkRect::MakeLTRB(50, 50, 150, 150));
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(0, 0, 150, 150)}));

  rm->AddDirtyArea(SkRect::MakeLTRB(300, 0, 400, 100));
  ASSERT_EQ(rm->DirtyCount, 2);
  // A third area that meets the first and, once merged, reaches the second.
  rm->AddDirtyArea(SkRect::MakeLTRB(140, 0, 310, 20));
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(0, 0, 400, 150), SkRect::MakeEmpty()}));
  // An emptied entry never meets anything again; the next separate area is appended.
  rm->AddDirtyArea(SkRect::MakeLTRB(600, 600, 610, 610));
  EXPECT_EQ(rm->DirtyCount, 3);
}

TEST_F(RepaintTest, TheFortyFirstSeparateAreaTurnsTheListIntoTheWholeScreen) {
  rm->DirtyCount = 0;
  for (int i = 0; i < 40; i++)
    rm->AddDirtyArea(SkRect::MakeXYWH((SkScalar)(i % 10) * 100, (SkScalar)(i / 10) * 100, 10, 10));
  EXPECT_EQ(rm->DirtyCount, 40);
  rm->AddDirtyArea(SkRect::MakeXYWH(0, 500, 10, 10));
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(0, 0, 1024, 768)}));
}

TEST_F(RepaintTest, AreasAreClippedToTheScreenAndAreasOffTheScreenAddNothing) {
  rm->DirtyCount = 0;
  rm->AddDirtyArea(SkRect::MakeLTRB(-50, -50, 10, 10));
  rm->AddDirtyArea(SkRect::MakeLTRB(2000, 0, 2100, 10));
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(0, 0, 10, 10)}));
}

TEST_F(RepaintTest, AShadowGrowsTheDirtyAreaOnEverySide) {
  CWidget *w = Plain(100, 100, 200, 150);
  w->Shadow = 1;
  w->ShadowSize = 8;
  rm->AddDirtyRect(w);
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(92, 92, 208, 158)}));
}

TEST_F(RepaintTest, ARotatedWidgetAddsItsTurnedBoundsPlusAPixelJoinedWithItsOwn) {
  CWidget *w = Plain(100, 100, 200, 200);
  w->Rotation = 45;
  w->RotationPivotX = 50;
  w->RotationPivotY = 50;
  rm->AddDirtyRect(w);
  // The square turned about its centre reaches 50 * sqrt(2) = 70.7 from (150, 150).
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(78, 78, 221, 221)}));
}

TEST_F(RepaintTest, AnAncestorThatClipsItsChildrenClipsTheirDirtyAreas) {
  CWidget *viewport = Plain(100, 100, 300, 200);
  viewport->ClipChildren = 1;
  CWidget *holder = Child(viewport, 0, 0, 200, 100);  // clips nothing itself
  CWidget *content = Child(holder, 0, -50, 200, 600);
  rm->DirtyCount = 0;
  rm->AddDirtyRect(content);
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(100, 100, 300, 200)}));
  // A child scrolled wholly out of the clipping ancestor adds nothing.
  CWidget *row = Child(content, 0, 400, 200, 30);
  rm->DirtyCount = 0;
  rm->AddDirtyRect(row);
  EXPECT_EQ(rm->DirtyCount, 0);
  // Without the clip the whole of it counts.
  viewport->ClipChildren = 0;
  rm->AddDirtyRect(content);
  EXPECT_EQ(Dirty(), (std::vector<SkRect>{SkRect::MakeLTRB(100, 50, 300, 650)}));
}

TEST_F(RepaintTest, ASurfaceFilledWithAnOpaqueBackgroundIsComposedAsOpaque) {
  struct Case {
    UINT32 background;
    UINT8 opaque_property, keep_content;
    bool opaque;
  };
  const Case cases[] = {{0xFF203040, 0, 0, true},
                        {0xFE203040, 0, 0, false},
                        {0x00000000, 0, 0, false},
                        {0x80203040, 1, 0, true},
                        {0xFF203040, 0, 1, false}};
  for (const Case &c : cases) {
    CWidget *w = Plain(10, 10, 50, 50);
    w->SetOpaque(c.opaque_property);
    w->SetKeepContent(c.keep_content);
    w->SetBackgroundColor(c.background);
    w->SetHasContent(1);
    w->Invalidate();
    Pass(2);
    ASSERT_NE(w->RenderSurface, nullptr);
    EXPECT_EQ(w->RenderSurface->Bitmap.isOpaque(), c.opaque) << std::hex << c.background;
    screen->RemoveChild(w);
  }
}

TEST_F(RepaintTest, RequestsBetweenTwoPassesAskForOneRepaintAndOneComposition) {
  CWidget *a = Plain(10, 10, 20, 20), *b = Plain(40, 40, 50, 50);
  CEventLoop *loop = GetEventLoop();
  loop->RepaintRequested = 0;
  rm->RepaintPassRequested = 0;
  rm->Invalidate(a);
  loop->RepaintRequested = 0;  // served by someone: a second request must not ask again
  rm->Invalidate(b);
  EXPECT_EQ(loop->RepaintRequested, 0);
  EXPECT_TRUE(a->NeedsRenderFlag && b->NeedsRenderFlag);
  rm->OnTick(TICK_TYPE_REPAINT, 0);
  EXPECT_EQ(rm->RepaintPassRequested, 0);
  rm->Invalidate(a);
  EXPECT_EQ(loop->RepaintRequested, 1);
}

// A widget that invalidates another while the repaint step renders it.
class Invalidator : public CElement {
 public:
  explicit Invalidator(CWidget *other) : other_(other) {}
  VOID Draw(CSurfaceCanvas *) override { other_->Invalidate(); }

 private:
  CWidget *other_;
};

TEST_F(RepaintTest, AWidgetInvalidatedDuringTheRepaintStepWaitsForTheNextRequestedStep) {
  CWidget *late = Plain(500, 500, 510, 510);  // walked before the trigger
  late->SetBackgroundColor(0xFF00FF00);
  CWidget *trigger = Child(screen, 0, 0, 10, 10);
  Invalidator *element = NewPoolObject<Invalidator>(late);
  trigger->SetEventHandler(element);
  element->SetWidget(nullptr);
  Pass(2);
  ASSERT_EQ(BackPixel(505, 505), 0xFF00FF00u);
  ASSERT_FALSE(late->NeedsRenderFlag);

  late->BackgroundColor = 0xFFFF0000;  // changed without a request of its own
  trigger->SetHasContent(1);
  trigger->Invalidate();
  Pass();
  CEventLoop *loop = GetEventLoop();
  EXPECT_TRUE(late->NeedsRenderFlag);    // invalidated after its turn in the walk
  EXPECT_EQ(loop->RepaintRequested, 0);  // and no further step was asked for
  Pass(3);
  EXPECT_EQ(BackPixel(505, 505), 0xFF00FF00u);
  EXPECT_TRUE(late->NeedsRenderFlag);
  trigger->Invalidate();  // something else asks: the waiting widget is rendered too
  Pass();
  EXPECT_EQ(BackPixel(505, 505), 0xFFFF0000u);
}

TEST_F(RepaintTest, CompositionCopiesExactlyTheDirtyRectanglesToTheScreen) {
  CWidget *a = Plain(100, 100, 120, 120), *b = Plain(300, 300, 340, 310);
  a->SetBackgroundColor(0xFFFF0000);
  b->SetBackgroundColor(0xFF00FF00);
  RecordBlts();
  Pass();
  ASSERT_EQ(blts.size(), 2u);
  EXPECT_EQ(blts[0].op, EfiBltBufferToVideo);
  EXPECT_EQ(blts[0].x, 100u);
  EXPECT_EQ(blts[0].w, 20u);
  EXPECT_EQ(blts[0].delta, 1024u * 4);
  EXPECT_EQ(blts[1].x, 300u);
  EXPECT_EQ(blts[1].h, 10u);
  EXPECT_EQ(ScreenPixel(110, 110), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(320, 305), 0x00FF00u);
  EXPECT_EQ(rm->DirtyCount, 0);

  // An idle pass copies nothing; a change copies only its own rectangle.
  blts.clear();
  Pass();
  EXPECT_TRUE(blts.empty());
  a->SetBackgroundColor(0xFF0000FF);
  Pass();
  ASSERT_EQ(blts.size(), 1u);
  EXPECT_EQ(blts[0].x, 100u);
  EXPECT_EQ(ScreenPixel(110, 110), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(320, 305), 0x00FF00u);
}

TEST_F(RepaintTest, TheSavedScreenComesBackWhole) {
  CWidget *a = Plain(0, 0, 50, 50);
  a->SetBackgroundColor(0xFF808080);
  Pass();
  CScreenSurface *surface = GetScreenSurface();
  surface->SaveScreen();
  ASSERT_NE(surface->SavedScreen, nullptr);
  a->SetBackgroundColor(0xFFFFFFFF);
  Pass();
  EXPECT_EQ(ScreenPixel(10, 10), 0xFFFFFFu);
  surface->RestoreScreen();
  EXPECT_EQ(ScreenPixel(10, 10), 0x808080u);
  EXPECT_NE(surface->SavedScreen, nullptr);
}


// A veil that blurs the page behind it, shown over a page whose left half is white and
// whose right half is dark blue, then taken away in one of three ways. One frame later
// the screen shows the page as its widgets draw it: the sharp edge, no blurred ramp, and
// nothing of the veil's tint, inside and outside the veil's own rectangle.
TEST_F(RepaintTest, TakingAwayABlurringVeilShowsThePageBehindItSharpAfterOneFrame) {
  enum How { kHideVeil, kHideParent, kRemoveVeil };
  struct Case {
    const char *name;
    How how;
    SkIRect veil;  // relative to its holder, which covers the whole screen
  };
  const Case cases[] = {
      {"hidden, covering the screen", kHideVeil, SkIRect::MakeXYWH(0, 0, 1024, 768)},
      {"hidden, a dialog in the middle", kHideVeil, SkIRect::MakeXYWH(400, 300, 200, 100)},
      {"parent hidden", kHideParent, SkIRect::MakeXYWH(0, 0, 1024, 768)},
      {"removed from its parent", kRemoveVeil, SkIRect::MakeXYWH(0, 0, 1024, 768)},
  };
  struct Probe {
    uint32_t x, y, rgb;
  };
  // Either side of the edge at x = 512, near it and away from it, and a corner far from
  // a middle dialog.
  const Probe probes[] = {{505, 350, 0xFFFFFF}, {511, 350, 0xFFFFFF}, {512, 350, 0x000080},
                          {518, 350, 0x000080}, {511, 200, 0xFFFFFF}, {512, 200, 0x000080},
                          {5, 5, 0xFFFFFF},     {1020, 760, 0x000080}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CWidget *page = Plain(0, 0, 1024, 768);
    page->SetBackgroundColor(0xFF000080);
    CWidget *white = Child(page, 0, 0, 512, 768);
    white->SetBackgroundColor(0xFFFFFFFF);
    CWidget *holder = Child(screen, 0, 0, 1024, 768);
    CWidget *veil = Child(holder, c.veil.x(), c.veil.y(), c.veil.width(), c.veil.height());
    veil->SetBackgroundColor(0x40102030);
    veil->SetBlurBackground(1);
    Pass(3);
    // Shown: the edge is blurred on the whole screen, beside a middle dialog too.
    ASSERT_NE(ScreenPixel(511, 350), 0xFFFFFFu);
    ASSERT_NE(ScreenPixel(512, 350), 0x000080u);
    ASSERT_NE(ScreenPixel(511, 200), 0xFFFFFFu);
    ASSERT_NE(ScreenPixel(512, 200), 0x000080u);

    switch (c.how) {
      case kHideVeil:
        veil->SetVisible(0);
        break;
      case kHideParent:
        holder->SetVisible(0);
        break;
      case kRemoveVeil:
        holder->RemoveChild(veil);
        break;
    }
    Pass();
    for (const Probe &p : probes) {
      EXPECT_EQ(ScreenPixel(p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
    }
    screen->RemoveChild(holder);
    screen->RemoveChild(page);
    Pass(2);
  }
}

// Hiding a plain widget gives its area back to what lies beneath, children that stick
// out of it included; showing it again brings it back.
TEST_F(RepaintTest, HidingAWidgetRepaintsTheAreaItAndItsChildrenCovered) {
  CWidget *page = Plain(0, 0, 1024, 768);
  page->SetBackgroundColor(0xFF204060);
  CWidget *box = Child(screen, 100, 100, 50, 50);
  box->SetBackgroundColor(0xFFFF0000);
  CWidget *outside = Child(box, 200, 0, 20, 20);  // screen 300..320, beyond the box
  outside->SetBackgroundColor(0xFF00FF00);
  Pass(3);
  ASSERT_EQ(ScreenPixel(120, 120), 0xFF0000u);
  ASSERT_EQ(ScreenPixel(310, 110), 0x00FF00u);
  box->SetVisible(0);
  Pass();
  EXPECT_EQ(ScreenPixel(120, 120), 0x204060u);
  EXPECT_EQ(ScreenPixel(310, 110), 0x204060u);
  box->SetVisible(1);
  Pass(2);
  EXPECT_EQ(ScreenPixel(120, 120), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(310, 110), 0x00FF00u);
}

// While a blurring veil is shown, a widget behind it that changes frame after frame
// leaves the screen as one fresh composition of the whole scene would show it: no blur
// of an earlier blur, no tint over tint, around the changing widget or elsewhere.
TEST_F(RepaintTest, AWidgetChangingBehindABlurringVeilLeavesTheScreenAsAFreshFrameShowsIt) {
  CWidget *page = Plain(0, 0, 1024, 768);
  page->SetBackgroundColor(0xFF000080);
  CWidget *white = Child(page, 0, 0, 512, 768);
  white->SetBackgroundColor(0xFFFFFFFF);
  CWidget *blinker = Child(page, 600, 100, 40, 40);
  blinker->SetBackgroundColor(0xFF00FF00);
  CWidget *veil = Child(screen, 0, 0, 1024, 768);
  veil->SetBackgroundColor(0x40102030);
  veil->SetBlurBackground(1);
  Pass(3);
  for (int frame = 0; frame < 6; frame++) {
    blinker->SetBackgroundColor(frame % 2 ? 0xFF00FF00 : 0xFFFF0000);
    Pass();
  }
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> shown;
  ASSERT_TRUE(machine->screen.frame(&w, &h, &shown));
  // The same scene composed once, whole.
  rm->AddDirtyArea(rm->ScreenRect);
  Pass();
  std::vector<uint32_t> fresh;
  ASSERT_TRUE(machine->screen.frame(&w, &h, &fresh));
  ASSERT_EQ(shown.size(), fresh.size());
  size_t differing = 0;
  for (size_t i = 0; i < shown.size(); i++) differing += (shown[i] & 0xFFFFFF) != (fresh[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace toolkit_test
