// A forms machine for the setup start and the page navigation: package lists made with the
// IFR builder are parsed into the model, and small advanced-mode trees (a page with its
// form list and form rows bound to engine pages) are made by hand. Trees, widgets, the
// toolkit and the front-end state are all released before the machine checks its pool.
#pragma once

#include <cstring>
#include <vector>

#include "common/pool.h"
#include "engine/hii_strings.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "frontend/page_navigation.h"
#include "frontend/setup_start.h"
#include "tests/frontend_rows/rows_fixture.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"

namespace start_test {

using forms_test::Bytes;
using forms_test::IfrBuilder;

// Node keys of the advanced mode's frame that the navigation looks for.
constexpr INT32 kAdvancedPageKey = 30720;
constexpr INT32 kFormListKey = 30747;
constexpr INT32 kFormRowKey = 30748;
constexpr INT32 kControlListKey = 30750;

class StartTest : public rows_test::RowsTest {
 protected:
  void TearDown() override {
    for (LAYOUT_NODE *root : trees) {
      DestroyNodeWidgets(root);
      FreeLayoutTree(root);
    }
    trees.clear();
    if (screen != nullptr) screen->DeletingDestructor(1);
    screen = nullptr;
    ReleaseToolkitServices();
    FreeSetupEntryCopies();
    memset(gEntryLanguage, 0, sizeof(gEntryLanguage));
    ForgetCurrentLanguage();
    gRefreshAllPagesHandler = nullptr;
    gFormRowPropertyTable = nullptr;
    gPageItemsRebuilt = 0;
    gFormModel.CurrentPageIndex = 0;
    RowsTest::TearDown();
  }

  // The screen in the repaint manager with the page layer under it.
  void MakeScreen() {
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    screen = CreateWidget(nullptr);
    screen->SetWidth(1024);
    screen->SetHeight(768);
    ASSERT_EQ(GetRepaintManager()->InstallRoot(screen), EFI_SUCCESS);
    GetScreenSurface()->ScreenWidth = 1024;
    GetScreenSurface()->ScreenHeight = 768;
    gPageLayerWidget = CreateWidget(screen);
    gPageLayerWidget->SetWidth(1024);
    gPageLayerWidget->SetHeight(768);
    GetInputRouter();
  }

  // A tree root freed by the fixture.
  LAYOUT_NODE *Tree(UINT32 type, INT32 key, UINT32 kind = NODE_KIND_OWNED, UINT32 item = ITEM_KIND_STATIC_TEXT,
                    VOID *data = nullptr) {
    LAYOUT_NODE *n = AllocateLayoutNode(type, key);
    n->Descriptor = AllocateNodeDescriptor(kind, item, data);
    trees.push_back(n);
    return n;
  }
  static LAYOUT_NODE *Child(LAYOUT_NODE *parent, UINT32 type, INT32 key, UINT32 kind = NODE_KIND_OWNED,
                            UINT32 item = ITEM_KIND_STATIC_TEXT, VOID *data = nullptr) {
    LAYOUT_NODE *n = AllocateLayoutNode(type, key);
    n->Descriptor = AllocateNodeDescriptor(kind, item, data);
    AppendChildNode(parent, n);
    return n;
  }

  // The advanced mode page with its form list (kept in gAdvancedPageNode).
  LAYOUT_NODE *AdvancedPage() {
    LAYOUT_NODE *page = Tree(NODE_TYPE_PAGE_CONTAINER, kAdvancedPageKey, NODE_KIND_OWNED, ITEM_KIND_ADVANCED_PAGE);
    formList = Child(page, NODE_TYPE_PAGE_CONTAINER, kFormListKey, NODE_KIND_OWNED, ITEM_KIND_FORM_ROW);
    // The form list's own descriptor is no form row bound to a page.
    formList->Descriptor->Kind = NODE_KIND_OWNED;
    gAdvancedPageNode = page;
    return page;
  }

  // A form row of the engine page, with its control list, under the form list.
  LAYOUT_NODE *FormRow(UINT32 pageIndex, LAYOUT_NODE **controls = nullptr) {
    PAGE_INFO *page = GetPageInfo(pageIndex);
    LAYOUT_NODE *row = Child(formList, NODE_TYPE_PAGE_CONTAINER, kFormRowKey, NODE_KIND_CONTROL, ITEM_KIND_FORM_ROW, page);
    row->Descriptor->PageIndex = page->PageIndex;
    row->Descriptor->FormId = page->FormId;
    LAYOUT_NODE *list = Child(row, NODE_TYPE_VERTICAL_LIST, kControlListKey, NODE_KIND_CONTROL, ITEM_KIND_FORM_CONTROLS, page);
    if (controls) *controls = list;
    return row;
  }

  static std::vector<LAYOUT_NODE *> Kids(const LAYOUT_NODE *node) {
    std::vector<LAYOUT_NODE *> out;
    for (LAYOUT_NODE *c = node ? node->FirstChild : nullptr; c; c = c->Next) out.push_back(c);
    return out;
  }

  CWidget *screen = nullptr;
  LAYOUT_NODE *formList = nullptr;
  std::vector<LAYOUT_NODE *> trees;
};

}  // namespace start_test
