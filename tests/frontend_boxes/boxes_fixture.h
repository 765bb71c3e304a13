// The fixture of the box tests: a simulated machine with its consoles, the driver's string
// package, a screen with a page layer, the confirmation page and a base page to come back
// to. A scripted pointer source runs one step of the test at a chosen pass of the modal
// loop (a button pressed, an entry chosen, a look at the page) and ends a loop that runs
// too long, so a box that does not close fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "engine/hii_strings.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/pages/message_box.h"
#include "platform/host/consoles.h"
#include "platform/host/pool.h"
#include "common/globals.h"
#include "engine/engine_globals.h"
#include "engine/language_table.h"
#include "engine/option_lists.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/option_list.h"
#include "uefi/protocol/hii_database.h"

namespace boxes_test {

// Runs the step registered for a pass; after kPassLimit passes it ends the modal loop.
class ScriptedPointer : public CPointerStateProvider {
 public:
  static constexpr int kPassLimit = 400;
  EFI_STATUS GetPointerState(POINTER_STATE *) override {
    pass++;
    auto it = steps.find(pass);
    if (it != steps.end()) {
      auto step = it->second;
      steps.erase(it);
      step();
    }
    if (pass >= kPassLimit) {
      timed_out = true;
      GetEventLoop()->ModalExit = 1;
    }
    return EFI_NOT_READY;
  }
  // Runs Step at the given pass from now.
  void At(int passes_from_now, std::function<void()> step) { steps[pass + passes_from_now] = std::move(step); }
  int pass = 0;
  bool timed_out = false;
  std::map<int, std::function<void()>> steps;
};

class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MachineOptions options;
    machine = std::make_unique<host::Machine>(options);
    std::string error;
    ASSERT_NE(host::InstallHiiServices(*machine, machine->options().board, &error), nullptr) << error;
    ASSERT_EQ(RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table()), EFI_SUCCESS);
    const char language[] = "en-US";
    machine->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid,
                           EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                           sizeof(language), (void *)language);
    consoles_ = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles_, nullptr) << error;
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &gDriverHiiHandle),
              EFI_SUCCESS);
    InitPlatformLanguages();
    ASSERT_NE(gLanguageCount, 0u);
    baseline_ = machine->pool.OutstandingBytes();
    ResetFrontEndState();
    gScaleX = 1.0f;
    gScaleY = 1.0f;

    screen_ = CreateWidget(nullptr);
    screen_->SetWidth(1024);
    screen_->SetHeight(768);
    ASSERT_EQ(GetRepaintManager()->InstallRoot(screen_), EFI_SUCCESS);
    CScreenSurface *surface = GetScreenSurface();
    surface->GraphicsOutput = consoles_->display().protocol();
    surface->ScreenWidth = 1024;
    surface->ScreenHeight = 768;
    gPageLayerWidget = CreateWidget(screen_);
    gPageLayerWidget->SetWidth(1024);
    gPageLayerWidget->SetHeight(768);
    GetInputRouter();
    GetEventLoop()->PointerProvider = &script;

    ASSERT_NE(BuildConfirmDialogPage(), nullptr);
    // The base page: a container with one button.
    base = AllocateLayoutNode(NODE_TYPE_PAGE_CONTAINER, 900);
    base->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, nullptr);
    LAYOUT_NODE *button = AllocateLayoutNode(NODE_TYPE_PUSH_BUTTON, 901);
    button->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, nullptr);
    AppendChildNode(base, button);
    gBasePageNode = base;
    gBaseFocus = nullptr;
    ShowPageNode(base, nullptr);
  }

  void TearDown() override {
    GetEventLoop()->PointerProvider = nullptr;
    ReleaseMessageBoxState();
    FreeConfirmDialogPage();
    if (base != nullptr) {
      if (NodeVisual(base) != nullptr) DestroyNodeWidgets(base);
      FreeLayoutTree(base);
    }
    screen_->DeletingDestructor(1);
    ReleaseToolkitServices();
    ResetFrontEndState();
    gBoxActive = 0;
    gChosenIndex = 0;
    gChoiceConfirmed = 0;
    EXPECT_EQ(machine->pool.OutstandingBytes(), baseline_) << machine->pool.LeakReport();
    FreePlatformLanguages();
    RunLibraryDestructors(machine->firmware_image_handle(), machine->system_table());
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
    machine.reset();
  }

  // Presses a node's widget as a click or Enter would: its activate callback with event 9.
  static void Press(LAYOUT_NODE *node) {
    CWidgetBase *widget = NodeWidgetBase(node);
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->ActivateCallback, nullptr);
    INT32 code = WIDGET_EVENT_ACTIVATE;
    widget->ActivateCallback(widget->Binding, &code, nullptr);
  }
  void TypeKey(UINT16 scan, CHAR16 unicode = 0) {
    host::HostKey key;
    key.scan_code = scan;
    key.unicode = unicode;
    machine->input.keys.push_back(key);
  }

  static LAYOUT_NODE *ConfirmNode(INT32 key) { return FindNodeById(gConfirmDialogNode, key); }
  static UINT16 StringIdOf(LAYOUT_NODE *node) {
    if (!NodeHasDescriptor(node) || node->Descriptor->Data == nullptr) return 0;
    return *(const UINT16 *)node->Descriptor->Data;
  }
  static std::u16string DriverString(UINT16 id) {
    CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, id, nullptr);
    std::u16string out = text != nullptr ? std::u16string((const char16_t *)text) : u"";
    FreePoolBuffer(text);
    return out;
  }
  static INT32 XOf(LAYOUT_NODE *node) {
    CWidget *visual = NodeVisual(node);
    return visual != nullptr ? visual->GetX() : -1;
  }

  std::unique_ptr<host::Machine> machine;
  ScriptedPointer script;
  LAYOUT_NODE *base = nullptr;

 private:
  host::Consoles *consoles_ = nullptr;
  CWidget *screen_ = nullptr;
  size_t baseline_ = 0;
};

}  // namespace boxes_test
