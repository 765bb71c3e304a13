// Widgets that go without a surface: a large widget whose render would paint nothing (no
// fill, an element with no frame) or only one opaque colour keeps no pixel memory, and the
// composition shows exactly what a surface would have shown: nothing, or the colour the
// last render took, at the widget's alpha; a frame, an image or a small size keep the
// surface.
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/widgets/widget_base.h"

namespace toolkit_test {
namespace {

class SurfacelessTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ConnectConsoles();
    screen = Screen(1024, 768);
    Pass(2);
  }
  // A grey layer under the screen's other widgets (the composition paints over what the
  // back buffer holds, so what a widget stops painting shows this).
  CWidget *Grey() {
    CWidget *under = Child(screen, 0, 0, 1024, 768);
    under->SetBackgroundColor(0xFF808080);
    return under;
  }
  // An element with the toolkit's frame drawing over a large visual widget, its frame's
  // border and fill (on by default) turned off.
  CElementBase *Container(INT32 x, INT32 y, INT32 w, INT32 h) {
    CElementBase *e = new CElementBase(screen);
    EXPECT_NE(e->Widget, nullptr);
    e->SetWidget(nullptr);
    e->Widget->SetAuxFlag3(0);
    e->Widget->SetAuxFlag4(0);
    e->Widget->SetX(x);
    e->Widget->SetY(y);
    e->Widget->SetWidth(w);
    e->Widget->SetHeight(h);
    return e;
  }

  CWidget *screen = nullptr;
};

TEST_F(SurfacelessTest, ALargeContainerThatPaintsNothingKeepsNoSurfaceAndShowsItsChildren) {
  UINT64 before = GetRenderSurfaceBytes();
  UINT32 blank = BackPixel(10, 10);
  CElementBase *page = Container(0, 0, 1024, 768);
  CWidget *row = Child(page->Widget, 100, 100, 50, 20);
  row->SetBackgroundColor(0xFFFF0000);
  Pass(2);
  EXPECT_EQ(page->Widget->RenderSurface, nullptr);
  EXPECT_EQ(page->Widget->PlainFill, 0u);
  EXPECT_NE(row->RenderSurface, nullptr);  // small: a surface as always
  EXPECT_EQ(GetRenderSurfaceBytes(), before + 50 * 20 * 4);
  EXPECT_EQ(BackPixel(120, 110), 0xFFFF0000u);
  EXPECT_EQ(BackPixel(10, 10), blank);  // the container adds nothing
  EXPECT_EQ(ScreenPixel(120, 110), 0x00FF0000u);
}

// What makes a large widget keep its surface after all.
TEST_F(SurfacelessTest, FramesOpaqueOrTransparentKeptContentAndSmallSizesKeepTheSurface) {
  struct Case {
    const char *what;
    bool frame_fill, opaque, keep_content;
    INT32 size;
    bool surface;
  };
  const Case cases[] = {
      {"nothing to paint", false, false, false, 600, false},
      {"the frame's fill", true, false, false, 600, true},
      {"opaque with nothing painted", false, true, false, 600, true},
      {"kept content", false, false, true, 600, true},
      {"small", false, false, false, 200, true},
  };
  for (const Case &c : cases) {
    CElementBase *e = Container(0, 0, c.size, c.size);
    e->FrameFillColor = 0xFF00FF00;
    if (c.frame_fill) e->Widget->SetAuxFlag4(1);
    e->Widget->SetOpaque(c.opaque);
    e->Widget->SetKeepContent(c.keep_content);
    e->Widget->Invalidate();
    Pass(2);
    EXPECT_EQ(e->Widget->RenderSurface != nullptr, c.surface) << c.what;
    if (c.frame_fill) {
      EXPECT_EQ(BackPixel(c.size / 2, c.size / 2), 0xFF00FF00u) << c.what;
    }
    screen->RemoveChild(e->Widget);
    Pass(2);
  }
}

TEST_F(SurfacelessTest, AnOpaqueFillIsComposedWithTheColourOfItsLastRender) {
  Grey();
  CWidget *page = Child(screen, 0, 0, 800, 600);
  page->SetBackgroundColor(0xFF102030);
  Pass(2);
  EXPECT_EQ(page->RenderSurface, nullptr);
  EXPECT_EQ(BackPixel(400, 300), 0xFF102030u);
  EXPECT_EQ(ScreenPixel(799, 599), 0x00102030u);
  EXPECT_EQ(ScreenPixel(800, 300), 0x00808080u);  // not beyond its width

  // A colour changed without a render of its own stays unseen while the area is composed
  // again for another widget, as a surface's content would.
  page->BackgroundColor = 0xFF405060;
  CWidget *other = Child(screen, 390, 290, 20, 20);
  other->SetBackgroundColor(0);
  other->SetHasContent(1);
  Pass(2);
  EXPECT_EQ(BackPixel(380, 300), 0xFF102030u);
  page->Invalidate();
  Pass(2);
  EXPECT_EQ(BackPixel(380, 300), 0xFF405060u);

  // Colour and nothing: a render that paints nothing shows nothing any more.
  page->SetBackgroundColor(0);
  Pass(2);
  EXPECT_EQ(page->PlainFill, 0u);
  EXPECT_EQ(BackPixel(380, 300), 0xFF808080u);
}

TEST_F(SurfacelessTest, AFillAtPartAlphaBlendsAsTheSameColourFromASurface) {
  // Both over the same grey; the small one is composed from a surface, the large from the fill.
  Grey();
  CWidget *small = Child(screen, 0, 0, 100, 100);
  CWidget *large = Child(screen, 200, 0, 600, 600);
  for (CWidget *w : {small, large}) {
    w->SetBackgroundColor(0xFF2060C0);
    w->SetAlpha(100);
  }
  Pass(2);
  ASSERT_NE(small->RenderSurface, nullptr);
  ASSERT_EQ(large->RenderSurface, nullptr);
  EXPECT_NE(BackPixel(50, 50), 0xFF808080u);
  EXPECT_EQ(BackPixel(500, 50), BackPixel(50, 50));
}

TEST_F(SurfacelessTest, AHiddenFillGoesAndComesBackWhenShown) {
  Grey();
  CWidget *page = Child(screen, 0, 0, 800, 600);
  page->SetBackgroundColor(0xFF102030);
  Pass(2);
  page->SetVisible(0);
  Pass(2);
  EXPECT_EQ(BackPixel(400, 300), 0xFF808080u);
  page->SetVisible(1);
  Pass(2);
  EXPECT_EQ(BackPixel(400, 300), 0xFF102030u);
  // A size change forgets the fill until the next render, as it drops a surface.
  page->SetWidth(700);
  EXPECT_EQ(page->PlainFill, 0u);
  Pass(2);
  EXPECT_EQ(BackPixel(650, 300), 0xFF102030u);
  EXPECT_EQ(BackPixel(750, 300), 0xFF808080u);
}

}  // namespace
}  // namespace toolkit_test
