// A forms machine for the binding tests: form sets written with the IFR builder are
// published and parsed, the variable cache and the default caches loaded, and nodes bound
// to their controls are made by hand. A screen with a page layer is there for tests that
// make widgets. Every test ends with its nodes and widgets gone, the toolkit released, the
// front-end state reset and the pool empty.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/boot_options.h"
#include "engine/defaults.h"
#include "engine/option_lists.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "forms/question_values.h"
#include "frontend/model/node_events.h"
#include "tests/forms_support/forms_fixture.h"
#include "toolkit/data_items.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"

namespace binding_test {

using forms_test::Bytes;
using forms_test::IfrBuilder;
using forms_test::Q;

constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

class NodeBindingTest : public forms_test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ResetFrontEndState();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
  }
  void TearDown() override {
    for (LAYOUT_NODE *root : roots_) FreeLayoutTree(root);
    roots_.clear();
    for (CWidget *w : screens_) w->DeletingDestructor(1);
    screens_.clear();
    ReleaseToolkitServices();
    ResetFrontEndState();
    FreeOptionListCaches();
    FreeBootOptionTables();
    FormsTest::TearDown();
  }

  // The fixture's 64-byte store seeded with Store, then one form set around Body published
  // with NVRAM storage, parsed, and the live and default caches loaded.
  void Load(const Bytes &store, const std::function<void(IfrBuilder &)> &body) {
    ASSERT_EQ(machine->variables.Set(u"TestStore", &forms_test::kStoreGuid, kNvBsRt, store.size(), (void *)store.data()),
              EFI_SUCCESS);
    Publish({forms_test::FormSetList(body)}, fwtools::HiiFormsDriver::Storage::Nvram);
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_EQ(BuildDefaultCaches(), EFI_SUCCESS);
  }

  // The question's bytes as the live cache holds them.
  Bytes Cached(uint16_t question, UINT16 width) {
    CONTROL_INFO *c = ControlOf(question);
    Bytes out(width);
    EXPECT_EQ(GetQuestionValue(c->VariableIndex, GetControlVarOffset(c), width, out.data(), 0), EFI_SUCCESS);
    return out;
  }
  void Set(uint16_t question, UINT64 value) {
    CONTROL_INFO *c = ControlOf(question);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), GetControlValueWidth(c), &value), EFI_SUCCESS);
  }

  // A node bound to the control of the question (item kind of the binding), freed with the
  // test when it has no parent.
  LAYOUT_NODE *ControlNode(uint16_t question, UINT32 item_kind, UINT32 type = NODE_TYPE_TEXT_LABEL,
                           LAYOUT_NODE *parent = nullptr) {
    CONTROL_INFO *c = ControlOf(question);
    EXPECT_NE(c, nullptr) << "question 0x" << std::hex << question;
    return Attach(AllocateLayoutNode(type, 0), AllocateNodeDescriptor(NODE_KIND_CONTROL, item_kind, c), parent);
  }
  // A node owning Data (pool memory or null).
  LAYOUT_NODE *OwnedNode(UINT32 item_kind, VOID *data, UINT32 type = NODE_TYPE_TEXT_LABEL,
                         LAYOUT_NODE *parent = nullptr) {
    return Attach(AllocateLayoutNode(type, 0), AllocateNodeDescriptor(NODE_KIND_OWNED, item_kind, data), parent);
  }
  // Moves a node the fixture frees under Parent (freed with the parent's tree).
  void Adopt(LAYOUT_NODE *parent, LAYOUT_NODE *child) {
    for (auto it = roots_.begin(); it != roots_.end(); ++it) {
      if (*it != child) continue;
      roots_.erase(it);
      break;
    }
    AppendChildNode(parent, child);
  }
  LAYOUT_NODE *Attach(LAYOUT_NODE *node, NODE_DESCRIPTOR *descriptor, LAYOUT_NODE *parent) {
    EXPECT_NE(node, nullptr);
    node->Descriptor = descriptor;
    if (parent != nullptr) AppendChildNode(parent, node);
    else roots_.push_back(node);
    return node;
  }

  // The screen and its page layer, for widgets.
  void MakeScreen() {
    CWidget *screen = CreateWidget(nullptr);
    screen->SetWidth(1024);
    screen->SetHeight(768);
    screens_.push_back(screen);
    ASSERT_EQ(GetRepaintManager()->InstallRoot(screen), EFI_SUCCESS);
    CScreenSurface *surface = GetScreenSurface();
    surface->ScreenWidth = 1024;
    surface->ScreenHeight = 768;
    gPageLayerWidget = CreateWidget(screen);
    gPageLayerWidget->SetWidth(1024);
    gPageLayerWidget->SetHeight(768);
    GetInputRouter();
  }

  // The display value of a descriptor, as bytes (freed here).
  static Bytes Value(const NODE_DESCRIPTOR *descriptor) {
    VOID *value = nullptr;
    UINT32 length = 0;
    GetBindingDisplayValue(descriptor, &value, &length);
    Bytes out;
    if (value != nullptr) out.assign((UINT8 *)value, (UINT8 *)value + length);
    FreePoolBuffer(value);
    return out;
  }
  static std::u16string Text(const NODE_DESCRIPTOR *descriptor) {
    Bytes b = Value(descriptor);
    if (b.size() < 2) return u"";
    return std::u16string((const char16_t *)b.data(), b.size() / 2 - 1);
  }
  static UINT64 Number(const Bytes &b) {
    UINT64 v = 0;
    memcpy(&v, b.data(), b.size() < 8 ? b.size() : 8);
    return v;
  }

  // A data item of a node, freed by the caller with FreeItem.
  static VOID *Item(LAYOUT_NODE *node) {
    VOID *item = nullptr;
    BuildBindingDataItem(node, &item);
    return item;
  }
  static void FreeItem(VOID *item) {
    if (item == nullptr) return;
    if (*(UINT32 *)item == DATA_ITEM_OPTION_LIST) {
      DATA_ITEM_OPTION_LIST_RECORD *list = (DATA_ITEM_OPTION_LIST_RECORD *)item;
      if (list->Count != 0) FreePoolBuffer(list->Options);
    }
    FreePoolBuffer(item);
  }

 private:
  std::vector<LAYOUT_NODE *> roots_;
  std::vector<CWidget *> screens_;
};

}  // namespace binding_test
