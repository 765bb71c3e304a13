// A forms machine on which engine pages are turned into control-row groups: the rows'
// trees are freed, and the engine's option caches and boot tables emptied, before the
// machine checks its pool.
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/option_lists.h"
#include "forms/question_conditions.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "tests/forms_support/forms_fixture.h"

namespace rows_test {

using forms_test::Bytes;
using forms_test::IfrBuilder;

class RowsTest : public forms_test::FormsTest {
 protected:
  // The driver's own strings (option "Disabled", the legacy group titles) are registered
  // as the driver does at start-up.
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &gDriverHiiHandle),
              EFI_SUCCESS);
  }

  void TearDown() override {
    for (LAYOUT_NODE *root : roots) FreeLayoutTree(root);
    roots.clear();
    ResetFrontEndState();
    FreeOptionListCaches();
    FreePlatformLanguages();
    FreeBootOptionTables();
    CurrentLegacyGroup = nullptr;
    gHideNamelessEntries = 0;
    FormsTest::TearDown();
  }

  // A list node to build rows under (freed with the test).
  LAYOUT_NODE *Root() {
    LAYOUT_NODE *root = AllocateLayoutNode(NODE_TYPE_VERTICAL_LIST, 1);
    roots.push_back(root);
    return root;
  }

  static std::vector<LAYOUT_NODE *> Children(const LAYOUT_NODE *node) {
    std::vector<LAYOUT_NODE *> out;
    for (LAYOUT_NODE *c = node ? node->FirstChild : nullptr; c; c = c->Next) out.push_back(c);
    return out;
  }

  static CONTROL_INFO *ControlOfNode(const LAYOUT_NODE *node) {
    return NodeHasDescriptor(node) ? (CONTROL_INFO *)node->Descriptor->Data : nullptr;
  }

  static std::u16string Text(EFI_HII_HANDLE handle, UINT16 id) {
    CHAR16 *text = id ? GetHiiStringWithFallback(handle, id, nullptr) : nullptr;
    std::u16string out = text ? std::u16string((const char16_t *)text) : u"";
    FreePoolBuffer(text);
    return out;
  }

  // What the prompt node of the control shows: a subtitle's title, a text's first string,
  // else the question's prompt.
  static std::u16string PromptText(const CONTROL_INFO *control) {
    const UINT8 *op = control->QuestionOp;
    UINT16 id = GetPromptStringId(op);
    if (op[0] == EFI_IFR_SUBTITLE_OP) id = GetTitleStringId(op);
    if (op[0] == EFI_IFR_TEXT_OP) memcpy(&id, op + 2, 2);
    return Text((EFI_HII_HANDLE)(UINTN)control->HiiHandle, id);
  }

  static std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

  // The option texts of a one-of value node's list.
  static std::vector<std::u16string> OptionTexts(const LAYOUT_NODE *value) {
    std::vector<std::u16string> out;
    const ONE_OF_OPTION_LIST *list = NodeHasDescriptor(value) ? value->Descriptor->OptionList : nullptr;
    for (UINT16 i = 0; list && i < list->Count; i++)
      out.push_back(Text((EFI_HII_HANDLE)(UINTN)list->HiiHandle, list->Options[i].StringId));
    return out;
  }

  std::vector<LAYOUT_NODE *> roots;
};

}  // namespace rows_test
