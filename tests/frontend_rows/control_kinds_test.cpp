// Row groups of a driver's form set that holds every kind of control: which widget each
// value gets, with which value and data-item kinds and node key, what the prompt node is,
// which controls make no row, and the option lists of one-ofs and checkboxes.
#include "tests/frontend_rows/rows_fixture.h"

#include "forms/question_values.h"
#include "toolkit/data_items.h"

namespace rows_test {
namespace {

using forms_test::kHelp;
using forms_test::kOptionOff;
using forms_test::kOptionOn;
using forms_test::kStoreId;
using forms_test::kTitle;
using forms_test::Q;

// Question ids run upward from 0x10, so kDate is 0x11 and kSuppressed, the last, is 0x20.
// ControlOf looks controls up by these ids, so each must stay unique within the form set.
enum : uint16_t {
  kRef = 0x10, kDate, kTime, kOneOf, kCheck, kNum1Signed, kNum2Hex, kNum4Unsigned, kNum8Signed, kNum2Display3,
  kPassword, kString, kAction, kOrdered, kInteractive, kGrayed, kSuppressed,
};

// Every test here starts from the same published form set. Form 1 holds the controls under test,
// and each test builds its own rows from that page.
class ControlKindsTest : public RowsTest {
 protected:
  // The order matters: strings are added before their packages are taken, the package list is
  // published before parsing, and the page index can be looked up only once the parse has made the
  // pages.
  void SetUp() override {
    RowsTest::SetUp();
    fwtools::IfrStrings strings = forms_test::FixtureStrings();
    subtitle_ = strings.Add(u"Section");
    text_ = strings.Add(u"Board Name");
    text_two_ = strings.Add(u"X120M");
    hidden_option_ = strings.Add(u"Hidden");
    IfrBuilder b;
    b.FormSet(forms_test::kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    // The second argument of each Q below is an offset into this 64-byte store, and the ranges
    // must not overlap. For example, the password at 30 takes 8 characters of 2 bytes, up to 45,
    // so the string starts at 46. The last question sits at 58.
    b.Varstore(kStoreId, forms_test::kStoreGuid, 64, "TestStore");
    b.Form(1, kTitle);
    // The target, form 2, is declared empty further down so that the reference leads to a form
    // that exists.
    b.Ref(Q(kRef, 0), 2);
    b.Subtitle(subtitle_);
    b.Text(text_, kHelp, text_two_);
    b.Date(Q(kDate, 2), 0);
    b.Time(Q(kTime, 6), 0);
    b.OneOf(Q(kOneOf, 10), EFI_IFR_NUMERIC_SIZE_1);
    b.Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 0);
    // The suppressed option sits between the two visible ones, so a list that merely cut off its
    // tail or left a gap would be noticed. This End closes the condition; the one on the next line
    // closes the one-of.
    b.SuppressIf().True().Option(hidden_option_, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2).End();
    b.Option(kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1).End();
    b.CheckBox(Q(kCheck, 11), 0);
    // The size and display flags together decide the expected value kind: one byte shown as signed
    // decimal gives VALUE_KIND_INT8, while two bytes shown as hex give VALUE_KIND_UINT16.
    b.Numeric(Q(kNum1Signed, 12), EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_INT_DEC, 0, 100, 1);
    b.Numeric(Q(kNum2Hex, 14), EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_HEX, 0, 100, 1);
    b.Numeric(Q(kNum4Unsigned, 16), EFI_IFR_NUMERIC_SIZE_4 | EFI_IFR_DISPLAY_UINT_DEC, 0, 100, 1);
    b.Numeric(Q(kNum8Signed, 20), EFI_IFR_NUMERIC_SIZE_8 | EFI_IFR_DISPLAY_INT_DEC, 0, 100, 1);
    // Both display bits are set, which is none of the three named display formats. The table
    // expects such a number to be treated as unsigned.
    b.Numeric(Q(kNum2Display3, 28), EFI_IFR_NUMERIC_SIZE_2 | 0x30, 0, 100, 1);
    b.Password(Q(kPassword, 30), 2, 8);
    b.String(Q(kString, 46), 1, 4);
    b.Action(Q(kAction, 0), 0);
    b.OrderedList(Q(kOrdered, 54), 2);
    b.Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1).Option(kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2).End();
    // The callback flag must not alter the row: the table expects what a plain unsigned one-byte
    // numeric would get.
    b.Numeric(Q(kInteractive, 56, kStoreId, EFI_IFR_FLAG_CALLBACK), EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC,
              0, 9, 1);
    b.GrayOutIf().True().CheckBox(Q(kGrayed, 57), 0).End();
    b.SuppressIf().True().CheckBox(Q(kSuppressed, 58), 0).End();
    // Checks and expressions of the form: no rows.
    b.InconsistentIf(forms_test::kError).False().End();
    b.NoSubmitIf(forms_test::kError).False().End();
    b.Rule(1).True().End();
    b.End();  // form 1
    b.Form(2, kTitle);
    b.End();
    b.End();  // form set
    // Packages() has to come after the last strings.Add, since the forms refer to those string
    // ids.
    Publish({fwtools::FormsPackageList(forms_test::kListGuid, b.FormsPackage(), strings.Packages())});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_NE(PageOfForm(1, &page_), nullptr);
  }

  // The row group built for the control (null when none).
  LAYOUT_NODE *GroupOf(const std::vector<LAYOUT_NODE *> &groups, const CONTROL_INFO *control) {
    // Controls are compared by address, which works because a group's descriptor points at the
    // model's own record and not at a copy.
    for (LAYOUT_NODE *g : groups)
      if (ControlOfNode(g) == control) return g;
    return nullptr;
  }

  // Subtitles and texts are declared without a question id, so they are found by the first byte of
  // their opcode. The first match wins, so this suits only opcodes that occur once on the page.
  // Controls without an opcode pointer are skipped before the byte is read.
  CONTROL_INFO *StatementOf(uint8_t opcode) {
    for (CONTROL_INFO *c : Controls(GetPageInfo(page_)))
      if (c->QuestionOp && c->QuestionOp[0] == opcode) return c;
    return nullptr;
  }

  // Index of form 1 among the parsed pages, filled in at the end of SetUp. It is a page index, not
  // the form id.
  UINT32 page_ = 0;
  uint16_t subtitle_ = 0, text_ = 0, text_two_ = 0, hidden_option_ = 0;
};

// Builds the page once, then checks every group against a table row found through its control, so
// the order of the table does not matter.
TEST_F(ControlKindsTest, EachControlKindGetsItsValueWidgetKindsAndKey) {
  LAYOUT_NODE *root = Root();
  UINT32 made = BuildPageControlRows(root, page_);
  std::vector<LAYOUT_NODE *> groups = Children(root);
  EXPECT_EQ(made, groups.size());

  // When has_value is false the fields after it are placeholders that the loop never compares. The
  // selectable field describes the value node only; the prompt's flag is worked out from its type.
  struct Case {
    const char *name;
    CONTROL_INFO *control;
    UINT32 prompt_type;
    INT32 prompt_key;
    bool has_value;
    UINT32 value_kind, data_kind, type;
    INT32 key;
    bool selectable;
  } cases[] = {
      {"submenu", ControlOf(kRef), NODE_TYPE_PUSH_BUTTON, NODE_KEY_SUBMENU, false, 0, 0, 0, 0, false},
      {"subtitle", StatementOf(EFI_IFR_SUBTITLE_OP), NODE_TYPE_TEXT_LABEL, NODE_KEY_SUBTITLE, false, 0, 0, 0, 0, false},
      {"text", StatementOf(EFI_IFR_TEXT_OP), NODE_TYPE_TEXT_LABEL, NODE_KEY_TEXT_PROMPT, true, VALUE_KIND_TEXT, 0,
       NODE_TYPE_TEXT_LABEL, NODE_KEY_TEXT_VALUE, false},
      {"date", ControlOf(kDate), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_DATE, DATA_ITEM_STRING_LIMITS,
       NODE_TYPE_DATE_PICKER, NODE_KEY_DATE_VALUE, false},
      {"time", ControlOf(kTime), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_TIME, DATA_ITEM_STRING_LIMITS,
       NODE_TYPE_TIME_PICKER, NODE_KEY_TIME_VALUE, false},
      {"one-of", ControlOf(kOneOf), NODE_TYPE_TEXT_LABEL, NODE_KEY_ONE_OF_PROMPT, true, VALUE_KIND_OPTION,
       DATA_ITEM_OPTION_LIST, NODE_TYPE_DROP_DOWN, NODE_KEY_ONE_OF_VALUE, true},
      {"checkbox", ControlOf(kCheck), NODE_TYPE_TEXT_LABEL, NODE_KEY_CHECKBOX_PROMPT, true, VALUE_KIND_BOOLEAN, 0,
       NODE_TYPE_TOGGLE_SWITCH, NODE_KEY_CHECKBOX_VALUE, true},
      {"numeric 1 signed", ControlOf(kNum1Signed), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_INT8,
       DATA_ITEM_INT_RANGE8, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, true},
      {"numeric 2 hex", ControlOf(kNum2Hex), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_UINT16,
       DATA_ITEM_UINT_RANGE16, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, true},
      {"numeric 4 unsigned", ControlOf(kNum4Unsigned), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_UINT32,
       DATA_ITEM_UINT_RANGE32, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, true},
      {"numeric 8 signed", ControlOf(kNum8Signed), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_INT64,
       DATA_ITEM_INT_RANGE64, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, true},
      {"numeric 2 display 3", ControlOf(kNum2Display3), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true,
       VALUE_KIND_UINT16, DATA_ITEM_UINT_RANGE16, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, true},
      {"interactive numeric", ControlOf(kInteractive), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_UINT8,
       DATA_ITEM_UINT_RANGE8, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, true},
      {"password", ControlOf(kPassword), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_PASSWORD,
       DATA_ITEM_STRING_LIMITS, NODE_TYPE_VALUE_FIELD, NODE_KEY_PASSWORD_VALUE, true},
      {"string", ControlOf(kString), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_TEXT,
       DATA_ITEM_STRING_LIMITS, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, true},
      {"action", ControlOf(kAction), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, VALUE_KIND_TEXT,
       DATA_ITEM_STRING_LIMITS, NODE_TYPE_TEXT_LABEL, NODE_KEY_SUBMENU, true},
      // A kind the table does not list keeps the blank value node.
      {"ordered list", ControlOf(kOrdered), NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, true, 0, 0, 0, 0, false},
      // Conditions do not change the row; the binding shows them as states.
      {"grayed checkbox", ControlOf(kGrayed), NODE_TYPE_TEXT_LABEL, NODE_KEY_CHECKBOX_PROMPT, true,
       VALUE_KIND_BOOLEAN, 0, NODE_TYPE_TOGGLE_SWITCH, NODE_KEY_CHECKBOX_VALUE, true},
      {"suppressed checkbox", ControlOf(kSuppressed), NODE_TYPE_TEXT_LABEL, NODE_KEY_CHECKBOX_PROMPT, true,
       VALUE_KIND_BOOLEAN, 0, NODE_TYPE_TOGGLE_SWITCH, NODE_KEY_CHECKBOX_VALUE, true},
  };
  // The 17 question ids plus the subtitle and the text make 19 groups. A row made for a check
  // would raise the count even though no table entry names it.
  EXPECT_EQ(groups.size(), sizeof(cases) / sizeof(cases[0])) << "one row group per shown control, none for checks";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    LAYOUT_NODE *group = GroupOf(groups, c.control);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->NodeType, (UINT32)NODE_TYPE_LIST_CONTAINER);
    EXPECT_EQ(group->NodeKey, NODE_KEY_ROW_GROUP);
    EXPECT_EQ(group->Selectable, 1);
    EXPECT_EQ(group->PendingLevel, NODE_UPDATE_CONTENT);
    EXPECT_EQ(group->Descriptor->Kind, (UINT32)NODE_KIND_CONTROL);
    EXPECT_EQ(group->Descriptor->ItemKind, (UINT32)ITEM_KIND_CONTROL_ROW_GROUP);
    EXPECT_EQ(group->Descriptor->OwnsControlCopy, 0) << "a static control belongs to the model";

    std::vector<LAYOUT_NODE *> parts = Children(group);
    // The prompt comes first and the value second. This has to be an ASSERT because parts is
    // indexed right after it.
    ASSERT_EQ(parts.size(), c.has_value ? 2u : 1u);
    LAYOUT_NODE *prompt = parts[0];
    EXPECT_EQ(prompt->NodeType, c.prompt_type);
    EXPECT_EQ(prompt->NodeKey, c.prompt_key);
    EXPECT_EQ(prompt->ValueKind, (UINT32)VALUE_KIND_TEXT);
    EXPECT_EQ(prompt->DataItemKind, (UINT32)DATA_ITEM_STRING_LIMITS);
    // Of the controls here only the submenu has a push button as its prompt, so it is the only one
    // whose prompt can be selected. In the other rows that is up to the value node.
    EXPECT_EQ(prompt->Selectable, c.prompt_type == NODE_TYPE_PUSH_BUTTON ? 1 : 0);
    EXPECT_EQ(prompt->Descriptor->ItemKind, (UINT32)ITEM_KIND_CONTROL_PROMPT);
    EXPECT_EQ(prompt->Descriptor->Data, c.control);
    EXPECT_EQ(prompt->PendingLevel, NODE_UPDATE_CONTENT);
    // A submenu or subtitle has no second part, so reading parts[1] would run past the end.
    if (!c.has_value) continue;
    LAYOUT_NODE *value = parts[1];
    EXPECT_EQ(value->Descriptor->ItemKind, (UINT32)ITEM_KIND_CONTROL_VALUE);
    EXPECT_EQ(value->Descriptor->Kind, (UINT32)NODE_KIND_CONTROL);
    EXPECT_EQ(value->Descriptor->Data, c.control);
    EXPECT_EQ(value->ValueKind, c.value_kind);
    EXPECT_EQ(value->DataItemKind, c.data_kind);
    EXPECT_EQ(value->NodeType, c.type);
    EXPECT_EQ(value->NodeKey, c.key);
    EXPECT_EQ(value->Selectable, c.selectable ? 1 : 0);
    EXPECT_EQ(value->PendingLevel, NODE_UPDATE_CONTENT);
    // Building rows loads options for one-ofs only. The ordered list gets none although it
    // declares options, and a checkbox gets its list only when LoadOneOfOptions is called on it.
    EXPECT_EQ(value->Descriptor->OptionList != nullptr, c.control->Kind == CONTROL_KIND_ONE_OF);
  }
  // Every group's prompt shows the control's own text.
  EXPECT_EQ(PromptText(ControlOfNode(GroupOf(groups, StatementOf(EFI_IFR_SUBTITLE_OP)))), u"Section");
  EXPECT_EQ(PromptText(ControlOfNode(GroupOf(groups, StatementOf(EFI_IFR_TEXT_OP)))), u"Board Name");
}

// Follows one option list through building, reloading and freeing, then loads a checkbox's list
// for contrast.
TEST_F(ControlKindsTest, OptionListsHoldTheOptionsThatAreNotSuppressed) {
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page_);
  LAYOUT_NODE *one_of = Children(GroupOf(Children(root), ControlOf(kOneOf)))[1];
  const ONE_OF_OPTION_LIST *list = one_of->Descriptor->OptionList;
  ASSERT_NE(list, nullptr);
  // Three options were declared with the values 0, 2 and 1. The middle one is suppressed, so "Off"
  // and "On" close up into entries 0 and 1.
  EXPECT_EQ(OptionTexts(one_of), (std::vector<std::u16string>{u"Off", u"On"}));
  ASSERT_EQ(list->Count, 2);
  EXPECT_EQ(list->Options[0].Value, 0u);
  EXPECT_EQ(list->Options[1].Value, 1u);
  // String ids mean something only together with a handle, so the list carries that of the
  // control's form set. The checkbox list below carries the driver's, because its two texts are
  // the driver's own.
  EXPECT_EQ(list->HiiHandle, ControlOf(kOneOf)->HiiHandle);

  // Reloading replaces the list (the pool check at the end sees the old one freed);
  // freeing leaves none.
  LoadOneOfOptions(one_of->Descriptor);
  ASSERT_NE(one_of->Descriptor->OptionList, nullptr);
  // Still 2 and not 4: the second load does not append to the first.
  EXPECT_EQ(one_of->Descriptor->OptionList->Count, 2);
  FreeOneOfOptions(one_of->Descriptor);
  EXPECT_EQ(one_of->Descriptor->OptionList, nullptr);
  // Freeing again with no list left must be harmless.
  FreeOneOfOptions(one_of->Descriptor);

  // A checkbox's list is the driver's two fixed states.
  LAYOUT_NODE *check = Children(GroupOf(Children(root), ControlOf(kCheck)))[1];
  LoadOneOfOptions(check->Descriptor);
  ASSERT_NE(check->Descriptor->OptionList, nullptr);
  ASSERT_EQ(check->Descriptor->OptionList->Count, 2);
  EXPECT_EQ(check->Descriptor->OptionList->Options[0].StringId, STRING_ID_DISABLED);
  EXPECT_EQ(check->Descriptor->OptionList->Options[0].Value, 0u);
  EXPECT_EQ(check->Descriptor->OptionList->Options[1].StringId, STRING_ID_ENABLED);
  EXPECT_EQ(check->Descriptor->OptionList->Options[1].Value, 1u);
  EXPECT_EQ(check->Descriptor->OptionList->HiiHandle, (UINT64)(UINTN)gDriverHiiHandle);
}

// This is why the ordered list's value node has zero kinds in the table above: describing an
// unlisted kind writes nothing, so a fresh node stays blank and a filled one keeps its fields.
TEST_F(ControlKindsTest, DescribingLeavesAnUnlistedKindAsItWas) {
  // A value node already described stays as it is for a kind the table does not list.
  LAYOUT_NODE *node = AllocateLayoutNode(NODE_TYPE_SEPARATOR, 77);
  // The node has no parent, so it is added to the fixture's roots and not freed by the test
  // itself.
  roots.push_back(node);
  // The values differ from what a fresh node holds, so a reset to blank would show up as well as
  // an overwrite.
  node->ValueKind = 5;
  node->DataItemKind = 6;
  node->Selectable = 1;
  DescribeControlAsGuiItem(node, ControlOf(kOrdered));
  EXPECT_EQ(node->NodeType, (UINT32)NODE_TYPE_SEPARATOR);
  EXPECT_EQ(node->NodeKey, 77);
  EXPECT_EQ(node->ValueKind, 5u);
  EXPECT_EQ(node->DataItemKind, 6u);
  EXPECT_EQ(node->Selectable, 1);
  // A stale selectable flag does not survive a kind that is not selectable.
  DescribeControlAsGuiItem(node, ControlOf(kDate));
  // The flag was still 1 from the setup above. A listed kind writes it in both directions, so a
  // date clears it.
  EXPECT_EQ(node->Selectable, 0);
  EXPECT_EQ(node->NodeType, (UINT32)NODE_TYPE_DATE_PICKER);
}

}  // namespace
}  // namespace rows_test
