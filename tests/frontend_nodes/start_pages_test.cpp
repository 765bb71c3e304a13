// The input panel as pages change: toggled when the shown page becomes a start page and
// again when it stops being one, kept in front of other pages, left alone between two
// start pages.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/consoles.h"
#include "tests/frontend_nodes/nodes_fixture.h"
#include "toolkit/element.h"
#include "toolkit/input_panel.h"
#include "toolkit/widgets/pointer_overlay_panel.h"

namespace nodes_test {
namespace {

class StartPageTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    std::string error;
    consoles_ = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles_, nullptr) << error;
    MakeScreen();
    GetScreenSurface()->GraphicsOutput = consoles_->display().protocol();
    // The content root with the shared handler, where the panel's window lives; the page
    // layer sits below the window.
    content = CreateWidget(screen);
    content->SetWidth(1024);
    content->SetHeight(768);
    content->SetEventHandler(GetDefaultEventHandler());
    gPageLayerWidget->GetParent()->RemoveChild(gPageLayerWidget);
    gPageLayerWidget = CreateWidget(content);
    gPageLayerWidget->SetWidth(1024);
    gPageLayerWidget->SetHeight(768);
  }
  void TearDown() override {
    StopInputPanel();
    if (content != nullptr) {
      content->SetEventHandler(nullptr);
      GetDefaultEventHandler()->Widget = nullptr;
    }
    NodesTest::TearDown();
  }
  LAYOUT_NODE *Page(INT32 key) {
    LAYOUT_NODE *p = Node(NODE_TYPE_PAGE_CONTAINER, key);
    Node(NODE_TYPE_PUSH_BUTTON, key + 1, p);
    return p;
  }
  static CWidget *Window() { return GetInputPanelWindow() != nullptr ? GetInputPanelWindow()->Widget : nullptr; }

  CWidget *content = nullptr;

 private:
  host::Consoles *consoles_ = nullptr;
};

TEST_F(StartPageTest, ThePanelIsToggledOnlyWhenTheShownPageEntersOrLeavesTheStartPages) {
  LAYOUT_NODE *front = Page(100);
  LAYOUT_NODE *box = Page(200);
  LAYOUT_NODE *other = Page(300);
  LAYOUT_NODE *second = Page(400);
  gFrontPageNode = front;
  gMessageBoxNode = box;

  // Without the panel nothing is toggled and no page counts as a start page shown.
  ShowPageNode(front, nullptr);
  EXPECT_EQ(gStartPageShown, 0);
  ShowPageNode(other, nullptr);

  ASSERT_EQ(StartInputPanel(), EFI_SUCCESS);
  ASSERT_NE(Window(), nullptr);
  ASSERT_FALSE(IsInputPanelShown());

  // Another page is shown over the panel's window: the window comes to the front again.
  CWidget *over = CreateWidget(content);
  ASSERT_NE(content->GetLastChild(), Window());
  ShowPageNode(second, nullptr);
  EXPECT_EQ(content->GetLastChild(), Window());
  EXPECT_FALSE(IsInputPanelShown());

  struct Step {
    LAYOUT_NODE *page;
    bool shown_after;
    UINT8 start_page_after;
  };
  const Step steps[] = {
      {front, true, 1},    // into a start page: toggled
      {box, true, 1},      // from one start page to another: left alone
      {front, true, 1},    // the same start page again
      {other, false, 0},   // out of the start pages: toggled back
      {second, false, 0},  // between other pages: left alone
      {box, true, 1},
      {other, false, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.page->NodeKey);
    ShowPageNode(s.page, nullptr);
    EXPECT_EQ(IsInputPanelShown(), s.shown_after);
    EXPECT_EQ(gStartPageShown, s.start_page_after);
  }
  content->RemoveChild(over);
}

}  // namespace
}  // namespace nodes_test
