// Rendering and composition of widgets into the back buffer, hit testing, alignment,
// clipping ancestors, the focus search and highlight tracking.
#include <cmath>

#include "tests/toolkit_support/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// Builds small widget trees, paints them and compares single back buffer pixels, or reads
// positions, hit results and highlight state straight from the widgets. The drawing tests follow
// one path: create a tree with Screen and Child, set properties, run Paint, then read BackPixel. A
// setter alone does not change the back buffer, so a paint step has to come between a change and
// the pixel check. The alignment, clipping, focus and highlight tests paint nothing, because the
// calls they check give their result at once.
class WidgetDrawingTest : public ToolkitTest {
 protected:
  // Repaint and composition steps until nothing more is asked for.
  void Paint() {
    // The count is fixed and nothing asks whether work remains. A change that needs a fifth pass
    // to settle would leave the tests reading an unfinished back buffer.
    for (int i = 0; i < 4; i++) Pass();
  }
  // Pixels are laid out as 0xAARRGGBB, so shift 16 picks red and shift 0 picks blue: 0xFFFF0000
  // gives 255 for 16 and 0 for 0.
  static unsigned Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }
};

TEST_F(WidgetDrawingTest, AlphaMultipliesDownTheTree) {
  CWidget *screen = Screen(100, 100);
  CWidget *parent = Child(screen, 0, 0, 100, 100);
  parent->SetAlpha(128);
  CWidget *child = Child(parent, 10, 10, 20, 20);
  child->SetAlpha(128);
  child->SetBackgroundColor(0xFFFFFFFF);
  // Alphas multiply as fractions of full opacity: 128 * 128 / 255 is 64.25, kept as 64.
  EXPECT_EQ(child->GetEffectiveAlpha(), 64);
  Paint();
  uint32_t p = BackPixel(15, 15);
  // White at alpha 64 over the black screen leaves about 64 in each channel; the tolerance of 1
  // allows for rounding in the blend.
  EXPECT_NEAR((int)Channel(p, 16), 64, 1);
  EXPECT_NEAR((int)Channel(p, 0), 64, 1);
  // The point lies in the parent but outside the child. The parent has no background of its own,
  // so the black screen shows through.
  EXPECT_EQ(BackPixel(5, 5), 0xFF000000u);
}

TEST_F(WidgetDrawingTest, AHiddenParentHidesItsWholeSubtreeFromDrawingAndHitTesting) {
  CWidget *screen = Screen(200, 200);
  CWidget *parent = Child(screen, 0, 0, 50, 50);
  CWidget *child = Child(parent, 100, 100, 20, 20);  // outside the parent
  child->SetBackgroundColor(0xFFFF0000);
  child->SetAcceptsPointer(1);
  parent->SetVisible(0);
  Paint();
  EXPECT_EQ(BackPixel(110, 110), 0xFF000000u);
  // The search does not enter a hidden parent, so the point falls through to the screen even
  // though the child itself is still visible and accepts the pointer.
  EXPECT_EQ(screen->HitTest(110, 110, TRUE), screen);
  parent->SetVisible(1);
  Paint();
  EXPECT_EQ(BackPixel(110, 110), 0xFFFF0000u);
  // The child is found at a point far outside its 50 by 50 parent: without ClipChildren a parent's
  // bounds limit neither drawing nor hit testing.
  EXPECT_EQ(screen->HitTest(110, 110, TRUE), child);
}

TEST_F(WidgetDrawingTest, ClipChildrenCutsAChildThatSticksOut) {
  CWidget *screen = Screen(200, 200);
  CWidget *parent = Child(screen, 10, 10, 50, 50);
  parent->SetClipChildren(1);
  CWidget *child = Child(parent, 30, 30, 60, 60);  // screen 40..100
  child->SetBackgroundColor(0xFF00FF00);
  child->SetAcceptsPointer(1);
  Paint();
  // The parent covers 10..60 and the child 40..100, so only 40..60 survives the clip. (50, 50)
  // lies in that part, (70, 70) in the child alone.
  EXPECT_EQ(BackPixel(50, 50), 0xFF00FF00u);
  EXPECT_EQ(BackPixel(70, 70), 0xFF000000u);
  EXPECT_EQ(screen->HitTest(50, 50, TRUE), child);
  // Hit testing obeys the same clip as drawing, so a part that is cut off cannot take the pointer.
  EXPECT_EQ(screen->HitTest(70, 70, TRUE), screen);
}

TEST_F(WidgetDrawingTest, PointerOnlyHitTestingLooksPastWidgetsThatDoNotTakeThePointer) {
  CWidget *root = Root(200, 200);
  CWidget *below = Child(root, 0, 0, 100, 100);
  below->SetAcceptsPointer(1);
  CWidget *above = Child(root, 0, 0, 100, 100);  // topmost, no AcceptsPointer
  // FALSE asks for the topmost widget of any kind; the later child lies above its earlier sibling.
  EXPECT_EQ(root->HitTest(50, 50, FALSE), above);
  EXPECT_EQ(root->HitTest(50, 50, TRUE), below);
  EXPECT_EQ(root->HitTest(150, 150, TRUE), root);
  // A point outside the root gives null and not the root, so callers have to be ready for no
  // result.
  EXPECT_EQ(root->HitTest(250, 250, TRUE), nullptr);
}

TEST_F(WidgetDrawingTest, AlignmentPlacesTheWidgetInItsParent) {
  struct Case {
    INT32 mode, parent_width, width, offset, x;
  };
  // Centring halves the free space and drops the fraction: (101 - 50) / 2 is 25. It may go
  // negative, (40 - 50) / 2 is -5, with no clamp to the parent. The far edge takes the offset
  // inwards: 200 - 50 - 10 is 140. NONE ignores the offset and keeps the 33 given to Child.
  const Case cases[] = {
      {WIDGET_ALIGN_CENTRE, 101, 50, 0, 25},     {WIDGET_ALIGN_CENTRE, 40, 50, 0, -5},
      {WIDGET_ALIGN_FAR_EDGE, 200, 50, 10, 140}, {WIDGET_ALIGN_OFFSET, 200, 50, 7, 7},
      {WIDGET_ALIGN_NONE, 200, 50, 7, 33},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    CWidget *parent = Root(c.parent_width, 100);
    CWidget *w = Child(parent, 33, 0, c.width, 10);
    // The offset is stored while the mode is still the default WIDGET_ALIGN_NONE, so the position
    // checked below is the one that setting the mode produces.
    w->SetHorizontalOffset(c.offset);
    w->SetHorizontalAlign(c.mode);
    EXPECT_EQ(w->X, c.x);
  }
  // A widget without parent is not centred.
  CWidget *alone = Root(10, 10);
  alone->SetX(3);
  alone->SetHorizontalAlign(WIDGET_ALIGN_CENTRE);
  EXPECT_EQ(alone->X, 3);
}

TEST_F(WidgetDrawingTest, AWidgetIsMovedBackIntoItsClippingAncestorLeftAndTopEdgesFirst) {
  struct Case {
    INT32 x, y, w, h, want_x, want_y;
  };
  // The ancestor is 200 by 200. In the second case 150 + 80 passes 200, so x becomes 200 - 80 =
  // 120, and y becomes 200 - 100 = 100. A widget too wide to fit cannot satisfy both edges, and
  // the left one wins.
  const Case cases[] = {
      {-50, 0, 300, 50, 0, 0},  // wider than the ancestor: its left edge is aligned
      {150, 120, 80, 100, 120, 100},
      {-10, -20, 50, 50, 0, 0},
      {20, 20, 50, 50, 20, 20},  // already inside
  };
  for (const Case &c : cases) {
    CWidget *root = Root(1000, 1000);
    CWidget *clip = Child(root, 100, 100, 200, 200);
    clip->SetClipChildren(1);
    CWidget *w = Child(clip, c.x, c.y, c.w, c.h);
    w->MoveIntoClippingAncestor();
    // X and Y stay relative to the clipping widget, so its own position at (100, 100) does not
    // enter the expected values.
    EXPECT_EQ(w->X, c.want_x);
    EXPECT_EQ(w->Y, c.want_y);
  }
}

TEST_F(WidgetDrawingTest, AWidgetOffTheScreenGivesBackItsSurfaceAndRendersAgainWhenItReturns) {
  CWidget *screen = Screen(200, 200);
  CWidget *w = Child(screen, 10, 10, 20, 20);
  RecordingElement *e = Attach(w, "w");
  w->SetBackgroundColor(0xFF0000FF);
  Paint();
  ASSERT_NE(w->RenderSurface, nullptr);
  // One draw for several passes: a widget that has not changed is composed from its surface
  // without calling the element again.
  EXPECT_EQ(e->draws, 1);
  // A move only marks dirty areas; the surface goes at the next repaint step that
  // something asks for.
  w->SetX(-100);
  Paint();
  EXPECT_NE(w->RenderSurface, nullptr);
  // Supplies the request for a repaint step that the move did not make; the same is needed after
  // the widget moves back.
  screen->Invalidate();
  Paint();
  EXPECT_EQ(w->RenderSurface, nullptr);
  // The flag has to be set when the surface goes, or the returning widget would have nothing to
  // show.
  EXPECT_TRUE(w->NeedsRenderFlag);
  w->SetX(10);
  screen->Invalidate();
  Paint();
  EXPECT_NE(w->RenderSurface, nullptr);
  EXPECT_EQ(e->draws, 2);
  EXPECT_EQ(BackPixel(15, 15), 0xFF0000FFu);
}

TEST_F(WidgetDrawingTest, ARotatedWidgetIsDrawnTurnedAboutItsPivot) {
  CWidget *screen = Screen(200, 200);
  CWidget *bar = Child(screen, 50, 90, 100, 20);  // a horizontal bar through (100, 100)
  bar->SetBackgroundColor(0xFFFFFFFF);
  // The pivot is in the widget's own coordinates: (50, 10) inside a bar at (50, 90) is the screen
  // point (100, 100). After the quarter turn the bar covers x 90..110 and y 50..150.
  bar->SetRotationPivotX(50);
  bar->SetRotationPivotY(10);
  bar->SetRotation(90);
  Paint();
  EXPECT_EQ(BackPixel(100, 60), 0xFFFFFFFFu);  // the bar now stands upright
  EXPECT_EQ(BackPixel(60, 100), 0xFF000000u);  // and no longer lies across
}

TEST_F(WidgetDrawingTest, ACachedSubtreeIsDrawnFromItsSnapshotWhichFollowsChangesBelow) {
  CWidget *screen = Screen(200, 200);
  CWidget *group = Child(screen, 20, 20, 100, 100);
  group->SetCached(1);
  CWidget *child = Child(group, 10, 10, 30, 30);
  child->SetBackgroundColor(0xFFFF0000);
  Paint();
  EXPECT_TRUE(group->SnapshotCurrent);
  // The snapshot has the size of the cached group, not that of the 30 pixel child drawn into it.
  EXPECT_EQ(group->Snapshot.width(), 100);
  EXPECT_EQ(BackPixel(40, 40), 0xFFFF0000u);
  child->SetBackgroundColor(0xFF00FF00);
  Pass();  // the child re-renders and marks the snapshot stale; the composition rebuilds it
  EXPECT_TRUE(group->SnapshotCurrent);
  EXPECT_EQ(BackPixel(40, 40), 0xFF00FF00u);
}

TEST_F(WidgetDrawingTest, TheColourMatrixFiltersTheSurface) {
  CWidget *screen = Screen(100, 100);
  CWidget *w = Child(screen, 0, 0, 10, 10);
  w->SetBackgroundColor(0xFFFF0000);
  // Four rows of five make red, green, blue and alpha from the source's red, green, blue, alpha
  // and a constant. The first row takes blue for red and the third takes red for blue.
  const float swap_red_blue[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  w->SetColorMatrix(swap_red_blue);
  // Storing a matrix and switching it on are separate calls.
  w->SetColorMatrixOn(1);
  Paint();
  EXPECT_EQ(BackPixel(5, 5), 0xFF0000FFu);
}

TEST_F(WidgetDrawingTest, ScaleEnlargesTheElementsDrawing) {
  CWidget *screen = Screen(100, 100);
  CWidget *w = Child(screen, 0, 0, 20, 20);
  RecordingElement *e = Attach(w, "w");
  e->draw_colour = 0xFFFFFF00;
  // No colour is set on this widget, which would have raised the content flag, so the test raises
  // it itself.
  w->SetHasContent(1);
  w->SetScale(2.0f);
  Paint();
  // Halving the screen position gives the element's own coordinates: 6 falls at 3, inside what it
  // draws, and 9 at 4.5, beyond it.
  EXPECT_EQ(BackPixel(6, 6), 0xFFFFFF00u);
  EXPECT_EQ(BackPixel(9, 9), 0xFF000000u);
}

TEST_F(WidgetDrawingTest, ABlurredBackgroundSoftensWhatLiesBehindTheWidget) {
  CWidget *screen = Screen(200, 100);
  CWidget *left = Child(screen, 0, 0, 100, 100);
  left->SetBackgroundColor(0xFFFFFFFF);
  Paint();
  EXPECT_EQ(BackPixel(99, 50), 0xFFFFFFFFu);
  CWidget *veil = Child(screen, 0, 0, 200, 100);
  veil->SetBlurBackground(1);
  // The veil's own colour is fully transparent, so a change in the pixels below it can come only
  // from the blur.
  veil->SetBackgroundColor(0x00000000);
  veil->SetHasContent(1);
  Paint();
  // Across the former sharp edge the blur makes a ramp.
  unsigned inside = Channel(BackPixel(95, 50), 16), edge = Channel(BackPixel(100, 50), 16),
           outside = Channel(BackPixel(105, 50), 16);
  EXPECT_GT(inside, edge);
  EXPECT_GT(edge, outside);
  // White has spread at least five pixels into the half that was black.
  EXPECT_GT(outside, 0u);
}

TEST_F(WidgetDrawingTest, TheFocusSearchFindsTheNextFocusableWidgetThroughProxiesAndChildren) {
  CWidget *root = Root(100, 100);
  auto focusable = [&](CWidget *w, const char *name) {
    Attach(w, name);
    w->SetFocusable(1);
    w->SetEnabled(1);
  };
  CWidget *a = CreateWidget(root);
  focusable(a, "a");
  a->SetEnabled(0);                     // not a candidate
  CWidget *group = CreateWidget(root);  // no element: searched inside
  CWidget *hidden = CreateWidget(group);
  focusable(hidden, "hidden");
  hidden->SetVisible(0);
  CWidget *b = CreateWidget(group);
  focusable(b, "b");
  CWidget *c = CreateWidget(root);
  focusable(c, "c");
  CWidget *proxied = CreateWidget(root);
  // A root of its own, outside the searched tree, so that only the proxy can lead to it.
  CWidget *elsewhere = Root(10, 10);
  focusable(elsewhere, "elsewhere");
  proxied->SetFocusProxy(elsewhere);

  // Forward from a: a is disabled, group has no element and is entered, hidden is passed over, and
  // b is the first match.
  EXPECT_EQ(root->FindNextFocusable(a), b);
  // The widget the search starts from is itself a candidate.
  EXPECT_EQ(root->FindNextFocusable(c), c);
  EXPECT_EQ(root->FindNextFocusable(proxied), elsewhere);
  EXPECT_EQ(root->FindPreviousFocusable(proxied), elsewhere);
  EXPECT_EQ(root->FindPreviousFocusable(group), b);
  // Nothing lies before a and a is disabled. The search ends with null and does not wrap round to
  // c.
  EXPECT_EQ(root->FindPreviousFocusable(a), nullptr);
}

TEST_F(WidgetDrawingTest, TrackingTheHighlightMovesItToTheEndOfTheFocusProxyChain) {
  CWidget *root = Root(100, 100);
  root->SetTrackHighlight(1);
  CWidget *one = CreateWidget(root), *two = CreateWidget(root), *leaf = CreateWidget(two);
  Attach(one, "one");
  Attach(leaf, "leaf");
  root->SetFocusProxy(one);
  root->UpdateHighlight();
  EXPECT_EQ(root->HighlightTarget, one);
  EXPECT_EQ(one->Highlighted, 1);
  root->SetFocusProxy(two);
  // Makes a chain of two steps, root to two to leaf. The middle widget has no element, and the
  // highlight goes past it to the end.
  two->SetFocusProxy(leaf);
  root->UpdateHighlight();
  EXPECT_EQ(one->Highlighted, 0);
  EXPECT_EQ(leaf->Highlighted, 1);
  EXPECT_EQ(root->HighlightTarget, leaf);
  // Gaining and losing the highlight write the same line, so "one" appears twice: once when it was
  // marked and once when leaf took over.
  EXPECT_EQ(log, (Log{"one:Highlight", "one:Highlight", "leaf:Highlight"}));
}

}  // namespace
}  // namespace toolkit_test
