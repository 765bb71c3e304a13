// A forms machine with the front end's strings, a screen with a page layer, the
// confirmation dialog and the value edit popup, over a form set with two password
// questions: one in the fixture's own store (case-sensitive, stored as typed, 2 to 8
// characters) and one in the engine's password record (case-insensitive, stored encoded,
// 3 to 20 characters). Typing goes through the popup's key path as the node events hand it
// over; every test ends with the pages and widgets gone and the pool empty.
#pragma once

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/passwords.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/pages/edit_box.h"
#include "tests/frontend_binding/binding_fixture.h"

namespace edit_test {

using forms_test::Bytes;
using forms_test::IfrBuilder;
using forms_test::Q;

enum : uint16_t { kOwnPassword = 0x20, kEnginePassword = 0x21 };
constexpr uint16_t kPasswordStoreId = 8;
constexpr UINT16 kOwnWidth = 16;     // 8 characters
constexpr UINT16 kEngineWidth = 40;  // 20 characters

class EditTest : public binding_test::NodeBindingTest {
 protected:
  void SetUp() override {
    NodeBindingTest::SetUp();
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &gDriverHiiHandle),
              EFI_SUCCESS);
    Bytes record(81, 0);
    ASSERT_EQ(machine->variables.Set(u"KOLLUXSetup", &forms_test::kKolluxGuid, binding_test::kNvBsRt, record.size(),
                                     record.data()),
              EFI_SUCCESS);
    Load(Bytes(64, 0), [](IfrBuilder &b) {
      b.End();  // form 1 of the fixture: the questions go into form 2
      b.VarstoreEfi(kPasswordStoreId, forms_test::kKolluxGuid, 7, 81, "KOLLUXSetup");
      b.Form(2, forms_test::kTitle);
      b.Password(Q(kOwnPassword, 30), 2, 8);
      b.Password(Q(kEnginePassword, 0, kPasswordStoreId), 3, 20);
    });
    ASSERT_NE(ControlOf(kOwnPassword), nullptr);
    ASSERT_NE(ControlOf(kEnginePassword), nullptr);
    ASSERT_EQ(ControlOf(kEnginePassword)->VariableIndex, (UINT32)VARIABLE_INDEX_PASSWORDS);
    MakeScreen();
    ASSERT_NE(BuildConfirmDialogPage(), nullptr);
    // The page the popup returns to: one node bound to each password control.
    base_ = AllocateLayoutNode(NODE_TYPE_VERTICAL_LIST, 1);
    own_row_ = ControlNode(kOwnPassword, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD);
    engine_row_ = ControlNode(kEnginePassword, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD);
    Adopt(base_, own_row_);
    Adopt(base_, engine_row_);
    gBasePageNode = base_;
  }

  void TearDown() override {
    FreeEditBoxPage();
    FreeValueEditPopup();
    if (gConfirmDialogNode != nullptr) {
      DestroyNodeWidgets(gConfirmDialogNode);
      FreeConfirmDialogPage();
    }
    if (base_ != nullptr) {
      DestroyNodeWidgets(base_);
      FreeLayoutTree(base_);
      base_ = nullptr;
    }
    NodeBindingTest::TearDown();
  }

  // Opens the popup for the control row as activating a password control does.
  LAYOUT_NODE *Open(LAYOUT_NODE *row) {
    LAYOUT_NODE *popup = BuildValueEditPopup();
    EXPECT_NE(popup, nullptr);
    if (popup == nullptr) return nullptr;
    CreateNodeWidgets(popup);
    ApplyNodeWidgetStep(popup, NODE_STEP_INIT);
    BindControlToNodes(popup, row->Descriptor);
    ShowPageNode(popup, popup->Descriptor);
    return popup;
  }

  static LAYOUT_NODE *Row(INT32 key) { return FindNodeById(gValueEditPopupNode, key); }
  static LAYOUT_NODE *Current() { return Row(VALUE_EDIT_NODE_KEY_CURRENT); }
  static LAYOUT_NODE *New() { return Row(VALUE_EDIT_NODE_KEY_NEW); }
  static LAYOUT_NODE *Confirm() { return Row(VALUE_EDIT_NODE_KEY_CONFIRM); }

  // Types the text into the row, key by key, as the node events hand keys to the popup.
  static void Type(LAYOUT_NODE *row, const std::u16string &text) {
    for (char16_t c : text) {
      KEY_RECORD key = {};
      key.UnicodeChar = c;
      INT32 action = ACTION_ALPHA;
      EXPECT_TRUE(EditControlTextByKey(gValueEditPopupNode, row->Descriptor, &key, &action));
    }
  }
  static void Backspace(LAYOUT_NODE *row) {
    KEY_RECORD key = {};
    INT32 action = ACTION_BACKSPACE;
    EditControlTextByKey(gValueEditPopupNode, row->Descriptor, &key, &action);
  }
  static std::u16string RowText(LAYOUT_NODE *row) {
    CHAR16 *text = GetPasswordRowText(row);
    return text != nullptr ? std::u16string((const char16_t *)text) : u"";
  }

  static void PressOk() { OnPasswordDialogOk(Row(VALUE_EDIT_NODE_KEY_OK)->Descriptor); }
  static void PressCancel() { OnPasswordDialogCancel(Row(VALUE_EDIT_NODE_KEY_CANCEL)->Descriptor); }

  // The question's stored bytes.
  Bytes Stored(uint16_t question, UINT16 width) { return Cached(question, width); }
  static Bytes TextBytes(const std::u16string &text, UINT16 width) {
    Bytes out(width, 0);
    memcpy(out.data(), text.data(), std::min<size_t>(text.size() * 2, width));
    return out;
  }
  // The engine's encoding of a text over the question's width.
  static Bytes Encoded(const std::u16string &text, UINT16 width) {
    Bytes out = TextBytes(text, width);
    EncodePassword(out.data(), width);
    return out;
  }
  void StoreOwn(const std::u16string &text) {
    Bytes b = TextBytes(text, kOwnWidth);
    CONTROL_INFO *c = ControlOf(kOwnPassword);
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), kOwnWidth, b.data()), EFI_SUCCESS);
  }
  void StoreEngine(const std::u16string &text) {
    Bytes b = Encoded(text, kEngineWidth);
    CONTROL_INFO *c = ControlOf(kEnginePassword);
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), kEngineWidth, b.data()), EFI_SUCCESS);
  }

  // The string id the confirmation dialog's message shows.
  static UINT16 DialogMessage() {
    LAYOUT_NODE *message = FindNodeById(gConfirmDialogNode, 4100);
    if (!NodeHasDescriptor(message) || message->Descriptor->Data == nullptr) return 0;
    return ((const CONFIRM_TEXT_DATA *)message->Descriptor->Data)->StringId;
  }

  // True when any live pool allocation holds the text as UCS-2.
  bool PoolHolds(const std::u16string &text) {
    const uint8_t *pattern = (const uint8_t *)text.data();
    size_t bytes = text.size() * 2;
    std::boyer_moore_horspool_searcher searcher(pattern, pattern + bytes);
    for (const host::Pool::Allocation &a : machine->pool.Outstanding()) {
      if (a.size < bytes) continue;
      const uint8_t *p = (const uint8_t *)a.address;
      if (std::search(p, p + a.size, searcher) != p + a.size) return true;
    }
    return false;
  }

  LAYOUT_NODE *base_ = nullptr;
  LAYOUT_NODE *own_row_ = nullptr;
  LAYOUT_NODE *engine_row_ = nullptr;
};

}  // namespace edit_test
