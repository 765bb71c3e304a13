// The advanced mode page on a forms machine: the page built over the engine's pages, its
// nodes looked at through small helpers, and everything of it (widgets, rows, favourites,
// the toolkit) freed before the machine checks its pool.
#pragma once

#include <string>
#include <vector>

#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/advanced_page.h"
#include "tests/frontend_rows/rows_fixture.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"

namespace advanced_test {

class AdvancedTest : public rows_test::RowsTest {
 protected:
  void TearDown() override {
    FreeAdvancedModePage();
    FreeFavoriteList();
    gFavoritesReseedRequested = 0;
    if (screen_ != nullptr) {
      screen_->DeletingDestructor(1);
      screen_ = nullptr;
      ReleaseToolkitServices();
    }
    ResetAdvancedNavigation();
    rows_test::RowsTest::TearDown();
  }

  // The screen of the repaint manager with the page layer under it.
  void MakeScreen(INT32 w = 1024, INT32 h = 768) {
    screen_ = CreateWidget(nullptr);
    screen_->SetWidth(w);
    screen_->SetHeight(h);
    ASSERT_EQ(GetRepaintManager()->InstallRoot(screen_), EFI_SUCCESS);
    CScreenSurface *surface = GetScreenSurface();
    surface->ScreenWidth = (UINT32)w;
    surface->ScreenHeight = (UINT32)h;
    gPageLayerWidget = CreateWidget(screen_);
    gPageLayerWidget->SetWidth(w);
    gPageLayerWidget->SetHeight(h);
    GetInputRouter();
  }

  // The text a node shows (its display value), "" for none.
  static std::string Shown(const LAYOUT_NODE *node) {
    if (!NodeHasDescriptor(node)) return "";
    VOID *value = nullptr;
    UINT32 length = 0;
    GetBindingDisplayValue(node->Descriptor, &value, &length);
    std::string out;
    for (const CHAR16 *c = (const CHAR16 *)value; c != nullptr && *c; c++) out += (char)*c;
    FreePoolBuffer(value);
    return out;
  }

  static std::vector<LAYOUT_NODE *> Kids(const LAYOUT_NODE *node) { return Children(node); }

  // Every node of the subtree (the node first) whose key is Key.
  static std::vector<LAYOUT_NODE *> WithKey(LAYOUT_NODE *node, INT32 key) {
    std::vector<LAYOUT_NODE *> out;
    if (node == nullptr) return out;
    if (node->NodeKey == key) out.push_back(node);
    for (LAYOUT_NODE *c = node->FirstChild; c; c = c->Next) {
      std::vector<LAYOUT_NODE *> more = WithKey(c, key);
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }

  // The control list of a form row (its child of key 30750).
  static LAYOUT_NODE *ControlList(LAYOUT_NODE *row) {
    for (LAYOUT_NODE *c = row ? row->FirstChild : nullptr; c; c = c->Next)
      if (c->NodeKey == ADVANCED_NODE_KEY_CONTROL_LIST) return c;
    return nullptr;
  }

  CWidget *screen_ = nullptr;
};

}  // namespace advanced_test
