// Side effects of the widget's property setters: dirty rectangles, listener events,
// layout of the parent, content flags, render surfaces and anchoring.
#include "tests/toolkit_support/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// Calls one property setter at a time and checks what else it set off: dirty rectangles, listener
// calls, layout runs of the parent, the content flag, surfaces or screen positions. Building a
// tree already sets off some of these, so the tests take a count before the call and compare
// against it. Most checks need no painting; only the surface test runs Pass, since a surface comes
// into being there.
class WidgetPropertiesTest : public ToolkitTest {};

TEST_F(WidgetPropertiesTest,
       SettingTheSamePositionStillMarksDirtyAndTellsListenersButLeavesTheLayout) {
  CWidget *screen = Screen(200, 200);
  CWidget *parent = Child(screen, 0, 0, 200, 200);
  parent->SetLayout(&layout);
  CWidget *w = Child(parent, 10, 20, 30, 40);
  CountingListener moved;
  w->AddListener(&moved, WIDGET_EVENT_X_CHANGED);
  CRepaintManager *rm = GetRepaintManager();
  // Drops the rectangles gathered while the tree was built, so that entry 0 belongs to the setter
  // under test.
  rm->DirtyCount = 0;
  int layouts = layout.layouts;
  w->SetX(10);
  EXPECT_EQ(moved.notified, 1);
  EXPECT_EQ(rm->DirtyCount, 1);
  // The widget's area on the screen: 10 + 30 is 40 and 20 + 40 is 60.
  EXPECT_EQ(rm->DirtyRects[0], SkRect::MakeLTRB(10, 20, 40, 60));
  EXPECT_EQ(layout.layouts, layouts);
  w->SetX(11);
  EXPECT_EQ(layout.layouts, layouts + 1);
  // The rectangle has to cover the old place, 10..40, as well as the new one, 11..41. Without the
  // old part the column at 10 would keep stale pixels.
  EXPECT_EQ(rm->DirtyRects[0], SkRect::MakeLTRB(10, 20, 41, 60));
  // The listener lives on the stack and has to leave the widget's table before the test returns.
  w->RemoveListener(&moved);
}

TEST_F(WidgetPropertiesTest, ChildrenFollowTheirAnchorOnTheScreen) {
  CWidget *root = Root(500, 500);
  CWidget *a = Child(root, 100, 50, 200, 200);
  CWidget *b = Child(a, 10, 20, 50, 50);
  CWidget *c = Child(b, 1, 2, 5, 5);
  a->SetX(120);
  a->SetY(60);
  // Only a moved, yet the grandchild follows through b: 120 + 10 + 1 is 131. Its own X stays the
  // distance from its anchor.
  EXPECT_EQ(c->GetScreenX(), 120 + 10 + 1);
  EXPECT_EQ(c->GetScreenY(), 60 + 20 + 2);
  EXPECT_EQ(c->X, 1);
}

TEST_F(WidgetPropertiesTest, AChildIsAnchoredToItsParentsContentWidgetUnlessItAsksForTheParent) {
  CWidget *root = Root(500, 500);
  CWidget *parent = Child(root, 100, 100, 300, 300);
  CWidget *content = Child(parent, 30, 40, 200, 200);
  // Has to come before inner is created, because a child gets its anchor when it joins the parent.
  parent->SetContentWidget(content);
  CWidget *inner = CreateWidget(parent);
  inner->SetX(5);
  EXPECT_EQ(inner->Anchor, content);
  EXPECT_EQ(inner->GetScreenX(), 100 + 30 + 5);

  // Created without a parent so that the flag is already set when AppendChild chooses the anchor.
  CWidget *direct = CreateWidget(nullptr);
  direct->SetAnchorToParent(1);
  parent->AppendChild(direct);
  direct->SetX(5);
  EXPECT_EQ(direct->Anchor, parent);
  EXPECT_EQ(direct->GetScreenX(), 105);

  // A new anchor moves the widget on the screen; X and Y stay.
  inner->SetAnchor(root);
  // The root stands at 0, so the screen position is now X alone; before it was 100 + 30 + 5 = 135.
  EXPECT_EQ(inner->GetScreenX(), 5);
  EXPECT_EQ(inner->X, 5);
}

TEST_F(WidgetPropertiesTest, ASizeChangeDropsTheSurfaceEvenWhenTheSizeStays) {
  CWidget *screen = Screen(200, 200);
  CWidget *w = Child(screen, 0, 0, 20, 20);
  w->SetBackgroundColor(0xFF00FF00);
  Pass();
  ASSERT_NE(w->RenderSurface, nullptr);
  UINT64 bytes = GetRenderSurfaceBytes();
  w->SetWidth(20);
  EXPECT_EQ(w->RenderSurface, nullptr);
  // A surface takes four bytes a pixel, so the total falls by 20 * 20 * 4 = 1600 as soon as it is
  // dropped.
  EXPECT_EQ(GetRenderSurfaceBytes(), bytes - 20 * 20 * 4);
  // One pass is enough to render the widget into a new surface.
  Pass();
  EXPECT_NE(w->RenderSurface, nullptr);
}

TEST_F(WidgetPropertiesTest, HidingAWidgetReRunsItsParentsLayout) {
  CWidget *parent = Root(100, 100);
  parent->SetLayout(&layout);
  CWidget *w = Child(parent, 0, 0, 10, 10);
  int before = layout.layouts;
  w->SetVisible(0);
  EXPECT_EQ(layout.layouts, before + 1);
}

TEST_F(WidgetPropertiesTest, AWidgetExcludedFromLayoutMakesItsParentGrowWithoutTheExtraLayoutRun) {
  // The same growth of a child with and without ExcludeFromLayout: the parent auto-sizes
  // in both cases, and only the included child makes it run its layout once more.
  int layouts[2];
  for (int exclude = 0; exclude < 2; exclude++) {
    CWidget *root = Root(500, 500);
    CWidget *parent = Child(root, 0, 0, 10, 10);
    parent->SetAutoSize(1);
    // Hides the fixture's member of the same name, so each round starts with a fresh count.
    CountingLayout layout;
    parent->SetLayout(&layout);
    CWidget *w = Child(parent, 5, 5, 10, 10);
    w->SetExcludeFromLayout((UINT8)exclude);
    int before = layout.layouts;
    w->SetWidth(40);
    layouts[exclude] = layout.layouts - before;
    // The right edge of the child sets the width: 5 + 40 is 45. An excluded child still counts for
    // this.
    EXPECT_EQ(parent->Width, 45);
    root->RemoveChild(parent);  // before the layout object goes out of scope
  }
  EXPECT_EQ(layouts[0], layouts[1] + 1);
}

TEST_F(WidgetPropertiesTest, ContentFlagsOfTheLookSetters) {
  struct Case {
    const char *name;
    UINT8 has_content_before;
    void (*set)(CWidget *);
    UINT8 has_content_after;
  };
  // The setters raise HasContent or leave it as it was. Switching glow off does not clear it,
  // since the widget may have other things to draw.
  const Case cases[] = {
      {"background colour", 0, [](CWidget *w) { w->SetBackgroundColor(0xFF102030); }, 1},
      {"foreground colour", 0, [](CWidget *w) { w->SetForegroundColor(0xFF102030); }, 1},
      {"glow on", 0, [](CWidget *w) { w->SetGlow(1); }, 1},
      {"glow off keeps content", 1, [](CWidget *w) { w->SetGlow(0); }, 1},
      {"glow off without content", 0, [](CWidget *w) { w->SetGlow(0); }, 0},
      {"frame border off", 0, [](CWidget *w) { w->SetAuxFlag3(0); }, 0},
      {"frame fill on", 0, [](CWidget *w) { w->SetAuxFlag4(1); }, 1},
      {"image drawing on", 0, [](CWidget *w) { w->SetDrawImage(1); }, 1},
      {"plain flag", 0, [](CWidget *w) { w->SetOpaque(1); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CWidget *w = Root(10, 10);
    // Forces the starting value, so that the check afterwards sees the setter's effect and not
    // that of creation.
    w->SetHasContent(c.has_content_before);
    c.set(w);
    EXPECT_EQ(w->HasContent, c.has_content_after);
  }
}

TEST_F(WidgetPropertiesTest, ANewWidgetTakesItsParentsForegroundColourAndTheDefaults) {
  CWidget *parent = Root(10, 10);
  parent->SetForegroundColor(0xFFABCDEF);
  CWidget *w = CreateWidget(parent);
  EXPECT_EQ(w->ForegroundColor, 0xFFABCDEFu);
  EXPECT_EQ(w->BackgroundColor, 0u);
  // The inherited colour does not count as content, although calling SetForegroundColor would
  // raise the flag.
  EXPECT_EQ(w->HasContent, 0);
  EXPECT_EQ(w->Alpha, 255);
  EXPECT_EQ(w->Visible, 1);
  EXPECT_EQ(w->AuxFlag3, 1);
  EXPECT_EQ(w->AuxFlag4, 1);
  EXPECT_EQ(w->HorizontalAlign, WIDGET_ALIGN_NONE);
  EXPECT_EQ(w->Scale, 1.0f);
}

TEST_F(WidgetPropertiesTest, KeepInsideClipMovesAGrownWidgetBackIntoItsClippingAncestor) {
  CWidget *root = Root(1000, 1000);
  CWidget *clip = Child(root, 100, 100, 200, 200);
  clip->SetClipChildren(1);
  CWidget *w = Child(clip, 150, 10, 40, 40);
  w->SetKeepInsideClip(1);
  w->SetWidth(80);  // now reaches 330, past the ancestor's right edge at 300
  // The clipping widget is 200 wide, so X goes from 150 to 200 - 80 = 120. The size setter makes
  // the move itself; no separate call is needed.
  EXPECT_EQ(w->X, 120);
}

}  // namespace
}  // namespace toolkit_test
