// The board's own pages as control rows: the board's form sets published by its platform
// driver and parsed with its template, then the rows of "Main" and "OC Tweaker" built and
// compared with a reviewed dump of their trees.
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/forms/platform_driver.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_events.h"
#include "platform/host/board.h"
#include "tests/forms_support/board_fixture.h"
#include "tests/frontend_rows/rows_fixture.h"
#include "toolkit/data_items.h"

namespace rows_test {
namespace {

class BoardRowsTest : public RowsTest {
 protected:
  void SetUp() override {
    const fwtools::TemplateModel *board = forms_test::BoardFormsTemplate();
    ASSERT_NE(board, nullptr);
    template_model = *board;
    RowsTest::SetUp();
    forms_test::StartBoard(*machine);
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }

  // One line per node: its type, key, kinds and selectable flag, what its descriptor is,
  // and for a group the control's kind and prompt; a one-of value lists its options.
  void Dump(std::ostream &out, const LAYOUT_NODE *node, int depth) {
    out << std::string(2 * depth, ' ') << "type " << node->NodeType << " key 0x" << std::hex << node->NodeKey
        << std::dec << " value " << node->ValueKind << " item " << node->DataItemKind
        << (node->Selectable ? " selectable" : "");
    if (NodeHasDescriptor(node)) {
      out << " binds 0x" << std::hex << node->Descriptor->ItemKind << std::dec;
      const CONTROL_INFO *control = ControlOfNode(node);
      if (node->Descriptor->ItemKind == ITEM_KIND_CONTROL_ROW_GROUP)
        out << " kind " << control->Kind << " \"" << Narrow(PromptText(control)) << "\"";
      if (node->Descriptor->OptionList) {
        out << " options";
        const ONE_OF_OPTION_LIST *list = node->Descriptor->OptionList;
        std::vector<std::u16string> texts = OptionTexts(node);
        for (UINT16 i = 0; i < list->Count; i++)
          out << " [" << list->Options[i].Value << " \"" << Narrow(texts[i]) << "\"]";
      }
    }
    out << "\n";
    for (const LAYOUT_NODE *c = node->FirstChild; c; c = c->Next) Dump(out, c, depth + 1);
  }

  std::string DumpPage(uint16_t form_id) {
    UINT32 index = 0;
    EXPECT_NE(PageOfForm(form_id, &index), nullptr) << form_id;
    LAYOUT_NODE *root = Root();
    UINT32 made = BuildPageControlRows(root, index);
    EXPECT_EQ(made, Children(root).size());
    std::ostringstream out;
    out << "form " << form_id << ": " << made << " rows\n";
    for (const LAYOUT_NODE *c = root->FirstChild; c; c = c->Next) Dump(out, c, 1);
    return out.str();
  }

};

TEST_F(BoardRowsTest, RowsOfMainAndOcTweakerMatchTheirReviewedDump) {
  std::string text = DumpPage(10004) + DumpPage(10009);
  EXPECT_MATCHES_GOLDEN(text, "tests/frontend_rows/x120m_rows.txt");
}

TEST_F(BoardRowsTest, OcTweakerRowsCarryTheirControlsKindsAndOptions) {
  UINT32 index = 0;
  ASSERT_NE(PageOfForm(10009, &index), nullptr);
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, index);
  std::vector<LAYOUT_NODE *> groups = Children(root);
  // The page's inconsistent-if check makes no row; every other control one, in order.
  std::vector<CONTROL_INFO *> shown;
  for (CONTROL_INFO *c : Controls(GetPageInfo(index)))
    if (c->Kind != CONTROL_KIND_INCONSISTENT) shown.push_back(c);
  ASSERT_EQ(groups.size(), shown.size());
  for (size_t i = 0; i < groups.size(); i++) EXPECT_EQ(ControlOfNode(groups[i]), shown[i]) << i;

  struct Case {
    const char16_t *prompt;
    INT32 prompt_key;
    UINT32 value_type;
    UINT32 value_kind;
  } cases[] = {
      {u"DRAM Configuration", NODE_KEY_SUBTITLE, 0, 0},
      {u"DRAM Timing Configuration", NODE_KEY_SUBMENU, 0, 0},
      {u"CPU Frequency (MHz)", NODE_KEY_PROMPT, NODE_TYPE_VALUE_FIELD, VALUE_KIND_UINT16},
      {u"CPU Load-Line Calibration", NODE_KEY_ONE_OF_PROMPT, NODE_TYPE_DROP_DOWN, VALUE_KIND_OPTION},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.prompt));
    LAYOUT_NODE *group = nullptr;
    for (LAYOUT_NODE *g : groups)
      if (PromptText(ControlOfNode(g)) == c.prompt) group = g;
    ASSERT_NE(group, nullptr);
    std::vector<LAYOUT_NODE *> parts = Children(group);
    EXPECT_EQ(parts[0]->NodeKey, c.prompt_key);
    ASSERT_EQ(parts.size(), c.value_type ? 2u : 1u);
    if (!c.value_type) continue;
    EXPECT_EQ(parts[1]->NodeType, c.value_type);
    EXPECT_EQ(parts[1]->ValueKind, c.value_kind);
    if (c.value_type == NODE_TYPE_DROP_DOWN) {
      EXPECT_GE(OptionTexts(parts[1]).size(), 2u);
    }
  }
}

// A choice and a number entered on board rows go into the platform's settings: the rows'
// events write the cache, and the front end's save stores "Setup" with just those bytes
// changed (the board keeps its settings in the model's first variable).
TEST_F(BoardRowsTest, ValuesEnteredOnBoardRowsAreStoredInSetupByTheSave) {
  auto stored = [&]() {
    UINTN size = 0;
    machine->variables.Get(u"Setup", &x120m::kSetupGuid, nullptr, &size, nullptr);
    Bytes out(size);
    machine->variables.Get(u"Setup", &x120m::kSetupGuid, nullptr, &size, out.data());
    return out;
  };
  Bytes before = stored();
  ASSERT_GT(before.size(), (size_t)x120m::setup::LoadLineCalibration);
  UINT32 index = 0;
  ASSERT_NE(PageOfForm(10009, &index), nullptr);
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, index);
  LAYOUT_NODE *value = nullptr, *voltage = nullptr;
  for (LAYOUT_NODE *g : Children(root)) {
    if (PromptText(ControlOfNode(g)) == u"CPU Load-Line Calibration") value = Children(g)[1];
    if (PromptText(ControlOfNode(g)) == u"SOC Voltage") voltage = Children(g)[1];
  }
  ASSERT_NE(value, nullptr);
  ASSERT_NE(voltage, nullptr);
  ASSERT_NE(value->Descriptor->OptionList, nullptr);
  ASSERT_EQ(value->Descriptor->OptionList->Count, 4u);
  gCurrentFormRow = root;
  INT32 code = 9;
  UINT64 option = 2;  // "Level 2"
  HandleNodeEvent(value->Descriptor, &code, &option);
  // A number typed into a value field: 1100 mV, two bytes.
  UINT16 millivolts = 1100;
  HandleNodeEvent(voltage->Descriptor, &code, &millivolts);
  ASSERT_TRUE(SaveChangesFromFrontEnd());
  Bytes after = stored();
  ASSERT_EQ(after.size(), before.size());
  Bytes expected = before;
  expected[x120m::setup::LoadLineCalibration] = 2;
  memcpy(&expected[x120m::setup::SocVoltage], &millivolts, sizeof(millivolts));
  EXPECT_EQ(after, expected) << "the bytes of the choice and of the number changed and nothing else";
  ResetFrontEndState();
}

}  // namespace
}  // namespace rows_test
