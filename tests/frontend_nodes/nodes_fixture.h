// The fixture of the page-model tests: a simulated machine with the toolkit's services, a
// screen root installed in the repaint manager with a page layer under it, and nodes and
// descriptors made in the machine's pool. Every test ends with its widgets and nodes gone,
// the toolkit released, the front-end state reset and the pool as it was at the start.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "platform/host/pool.h"
#include "tests/support/driver_fixture.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"

namespace nodes_test {

class NodesTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    baseline_ = machine->pool.OutstandingBytes();
    ResetFrontEndState();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
  }
  void TearDown() override {
    for (LAYOUT_NODE *n : trees_) FreeLayoutTree(n);
    trees_.clear();
    for (CWidget *w : roots_) w->DeletingDestructor(1);
    roots_.clear();
    ReleaseToolkitServices();
    ResetFrontEndState();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    EXPECT_EQ(machine->pool.OutstandingBytes(), baseline_) << machine->pool.LeakReport();
    DriverTest::TearDown();
  }

  size_t PoolBytes() const { return machine->pool.OutstandingBytes(); }

  // A root widget owned by the test.
  CWidget *Root(INT32 w, INT32 h) {
    CWidget *root = CreateWidget(nullptr);
    root->SetWidth(w);
    root->SetHeight(h);
    roots_.push_back(root);
    return root;
  }
  // The screen (installed in the repaint manager) and the page layer under it.
  void MakeScreen(INT32 w = 1024, INT32 h = 768) {
    screen = Root(w, h);
    ASSERT_EQ(GetRepaintManager()->InstallRoot(screen), EFI_SUCCESS);
    CScreenSurface *surface = GetScreenSurface();
    surface->ScreenWidth = (UINT32)w;
    surface->ScreenHeight = (UINT32)h;
    gPageLayerWidget = CreateWidget(screen);
    gPageLayerWidget->SetWidth(w);
    gPageLayerWidget->SetHeight(h);
    GetInputRouter();  // the focus manager listens for keys
  }

  // A node of its own allocation with an owned descriptor (freed by the fixture when
  // Keep is set: give the roots only).
  LAYOUT_NODE *Node(UINT32 type, INT32 key, LAYOUT_NODE *parent = nullptr) {
    LAYOUT_NODE *n = AllocateLayoutNode(type, key);
    EXPECT_NE(n, nullptr);
    n->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, nullptr);
    if (parent != nullptr) {
      AppendChildNode(parent, n);
    } else {
      trees_.push_back(n);
    }
    return n;
  }
  // A node without descriptor, for tree tests.
  LAYOUT_NODE *Bare(INT32 key, LAYOUT_NODE *parent = nullptr) {
    LAYOUT_NODE *n = AllocateLayoutNode(NODE_TYPE_TEXT_LABEL, key);
    if (parent != nullptr) {
      AppendChildNode(parent, n);
    } else {
      trees_.push_back(n);
    }
    return n;
  }
  // Forgets a root the test freed itself.
  void Forget(LAYOUT_NODE *n) {
    for (auto it = trees_.begin(); it != trees_.end(); ++it) {
      if (*it == n) {
        trees_.erase(it);
        return;
      }
    }
  }

  CWidget *screen = nullptr;

 private:
  size_t baseline_ = 0;
  std::vector<CWidget *> roots_;
  std::vector<LAYOUT_NODE *> trees_;
};

}  // namespace nodes_test
