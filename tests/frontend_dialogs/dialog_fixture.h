// The fixture of the confirmation-page tests: a machine with a form set of the test's own
// (a one-of with a default and a checkbox in a 64-byte store kept in NVRAM by its driver),
// the variable cache loaded, a screen with a page layer, the confirmation page built, and
// two pages of the test's own: a stand-in of the advanced page (item kind 0x10014) and an
// ordinary page. Every test ends with the widgets, pages and boxes freed and the pool as
// it was.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/defaults.h"
#include "engine/engine_globals.h"
#include "engine/variable_cache.h"
#include "forms/question_values.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "frontend/model/node_events.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/pages/edit_box.h"
#include "frontend/pages/message_box.h"
#include "tests/forms_support/forms_fixture.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"

namespace dialogs_test {

using Driver = fwtools::HiiFormsDriver;
using forms_test::Bytes;
using forms_test::Q;

enum : uint16_t {
  kChoice = 0x60,  // one-of at offset 0: 0 or 5, default 5
  kFlag = 0x61,    // checkbox at offset 1
  kSecret = 0x62,  // password at offset 16, up to 8 characters
};

class DialogTest : public forms_test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ResetFrontEndState();
    ResetRequiredFlag = 0;
    SavedThisSessionFlag = 0;
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    PublishForms();
    MakeScreen();
    ASSERT_NE(BuildConfirmDialogPage(), nullptr);
    advanced = MakePage(ITEM_KIND_ADVANCED_PAGE, 500);
    other = MakePage(ITEM_KIND_STATIC_TEXT, 600);
    gAdvancedPageNode = advanced;
  }

  void TearDown() override {
    FreeConfirmDialogPage();
    ReleaseMessageBoxState();
    FreeValueEditPopup();
    for (LAYOUT_NODE *page : pages_) {
      if (page->Widget != nullptr) DestroyNodeWidgets(page);
      FreeLayoutTree(page);
    }
    pages_.clear();
    if (screen_ != nullptr) screen_->DeletingDestructor(1);
    screen_ = nullptr;
    ReleaseToolkitServices();
    ForgetEventLoop();
    ResetFrontEndState();
    ResetRequiredFlag = 0;
    SavedThisSessionFlag = 0;
    FreeDefaultCaches();
    FormsTest::TearDown();
  }

  void PublishForms() {
    forms_test::IfrBuilder b;
    Bytes list = forms_test::FormSetList([](forms_test::IfrBuilder &f) {
      f.OneOf(Q(kChoice, 0), 0)
          .Option(forms_test::kOptionOff, 0, 0, 0)
          .Option(forms_test::kOptionOn, EFI_IFR_OPTION_DEFAULT, 0, 5)
          .End();
      f.CheckBox(Q(kFlag, 1), 0);
      f.Password(Q(kSecret, 16), 0, 8);
    });
    driver = &Publish({list}, Driver::Storage::Nvram);
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
  }

  void MakeScreen() {
    screen_ = CreateWidget(nullptr);
    screen_->SetWidth(1024);
    screen_->SetHeight(768);
    ASSERT_EQ(GetRepaintManager()->InstallRoot(screen_), EFI_SUCCESS);
    CScreenSurface *surface = GetScreenSurface();
    surface->ScreenWidth = 1024;
    surface->ScreenHeight = 768;
    gPageLayerWidget = CreateWidget(screen_);
    gPageLayerWidget->SetWidth(1024);
    gPageLayerWidget->SetHeight(768);
    GetInputRouter();
  }

  // A page container with one push button.
  LAYOUT_NODE *MakePage(UINT32 item_kind, INT32 key) {
    LAYOUT_NODE *page = AllocateLayoutNode(NODE_TYPE_PAGE_CONTAINER, key);
    page->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, item_kind, nullptr);
    LAYOUT_NODE *button = AllocateLayoutNode(NODE_TYPE_PUSH_BUTTON, key + 1);
    button->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, nullptr);
    button->Selectable = 1;
    AppendChildNode(page, button);
    pages_.push_back(page);
    return page;
  }

  // Makes the page the base page and shows it.
  void Base(LAYOUT_NODE *page) {
    gBasePageNode = page;
    gBaseFocus = page->FirstChild->Descriptor;
    ShowPageNode(page, gBaseFocus);
  }

  static LAYOUT_NODE *Row(UINT32 row_id) {
    if (gConfirmDialogNode == nullptr) return nullptr;
    for (LAYOUT_NODE *n = gConfirmDialogNode->FirstChild; n != nullptr; n = n->Next)
      if (n->RowId == row_id) return n;
    return nullptr;
  }
  static CONFIRM_TEXT_DATA *Text(UINT32 row_id) {
    LAYOUT_NODE *n = Row(row_id);
    return n != nullptr && NodeHasDescriptor(n) ? (CONFIRM_TEXT_DATA *)n->Descriptor->Data : nullptr;
  }
  // What the page asks: title id, message id and the action of both buttons (checked equal).
  struct Asked {
    UINT16 title;
    UINT16 message;
    UINT32 action;
    bool operator==(const Asked &o) const = default;
  };
  static Asked Asking() {
    Asked a = {Text(CONFIRM_ROW_TITLE)->StringId, Text(CONFIRM_ROW_MESSAGE)->StringId,
               Text(CONFIRM_ROW_OK)->Action};
    EXPECT_EQ(Text(CONFIRM_ROW_CANCEL)->Action, a.action) << "both buttons carry the action";
    return a;
  }

  // Presses a button of the page the way its widget does: an activate event.
  static void Press(UINT32 row_id) {
    INT32 code = WIDGET_EVENT_ACTIVATE;
    HandleNodeEvent(Row(row_id)->Descriptor, &code, nullptr);
  }

  UINT8 Cached(uint16_t question) {
    CONTROL_INFO *c = ControlOf(question);
    UINT8 v = 0xEE;
    EXPECT_EQ(GetQuestionValue(c->VariableIndex, GetControlVarOffset(c), 1, &v, 0), EFI_SUCCESS);
    return v;
  }
  void SetCached(uint16_t question, UINT8 value) {
    CONTROL_INFO *c = ControlOf(question);
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), 1, &value), EFI_SUCCESS);
  }
  UINT8 Stored(size_t offset) { return driver->BufferValue("TestStore").at(offset); }
  void SetStored(UINT8 value) {
    Bytes store(64, 0);
    store[0] = value;
    driver->SetBufferValue("TestStore", store);
  }

  Driver *driver = nullptr;
  LAYOUT_NODE *advanced = nullptr;
  LAYOUT_NODE *other = nullptr;

 private:
  CWidget *screen_ = nullptr;
  std::vector<LAYOUT_NODE *> pages_;
};

}  // namespace dialogs_test
