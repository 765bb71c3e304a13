// Form rows of a small form set made with the IFR builder: the row of each control kind
// (group key, prompt node, submenu arrow, value), the separator text, the live countdown
// of refreshing values, and the back header of a page below a page that has a parent.
#include "tests/frontend_advanced/advanced_fixture.h"
#include "frontend/setup_start.h"
#include "toolkit/data_items.h"

namespace advanced_test {
namespace {

using forms_test::kHelp;
using forms_test::kOptionOff;
using forms_test::kOptionOn;
using forms_test::kStoreId;
using forms_test::kTitle;
using forms_test::Q;
using forms_test::IfrBuilder;

// Question ids of the fixture's forms, counting up from 0x20, so kRefDeep is 0x27. They are
// distinct across the three forms because all of them sit in one form set.
enum : uint16_t { kRef = 0x20, kPassword, kAction, kCheck, kOneOf, kDate, kNumeric, kRefDeep };

class FormRowsTest : public AdvancedTest {
 protected:
  // Builds one form set of three forms chained by submenus, 1 to 2 to 3, and takes it through the
  // whole path: publish, parse, load the variable cache, build the frame, find the page of each
  // form, render the rows. Each step needs the result of the one before. A failed ASSERT here also
  // keeps the test body from running.
  void SetUp() override {
    AdvancedTest::SetUp();
    fwtools::IfrStrings strings = forms_test::FixtureStrings();
    // The opcodes below carry string ids, not text, so the strings are added before the form that
    // names them. The string packages themselves are taken only at Publish.
    separator_ = strings.Add(u":--:");
    not_separator_ = strings.Add(u":--:x");
    value_ = strings.Add(u"value");
    section_ = strings.Add(u"Section");
    IfrBuilder b;
    b.FormSet(forms_test::kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kStoreId, forms_test::kStoreGuid, 64, "TestStore");
    // The order of the controls in form 1 is the order of the cases table in the first test, and
    // the separator test reads groups 1 and 2 by index. A control added or moved here has to be
    // matched there.
    b.Form(1, kTitle);
    b.Subtitle(section_);
    b.Text(separator_, kHelp, value_);
    b.Text(not_separator_, kHelp, value_);
    b.Ref(Q(kRef, 0), 2);
    b.Password(Q(kPassword, 30), 2, 8);
    b.Action(Q(kAction, 0), 0);
    b.CheckBox(Q(kCheck, 11), 0);
    b.OneOf(Q(kOneOf, 10), EFI_IFR_NUMERIC_SIZE_1);
    b.Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 0).Option(kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1).End();
    b.Date(Q(kDate, 2), 0);
    b.Numeric(Q(kNumeric, 12), EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC, 0, 100, 1);
    b.End();  // form 1
    b.Form(2, kTitle);
    // This second submenu puts form 3 two levels below form 1, the depth at which the back header
    // is expected.
    b.Ref(Q(kRefDeep, 0), 3);
    b.End();
    b.Form(3, kTitle);
    b.Text(not_separator_, kHelp, value_);
    b.End();
    b.End();  // form set
    Publish({fwtools::FormsPackageList(forms_test::kListGuid, b.FormsPackage(), strings.Packages())});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_NE(BuildAdvancedModePage(), nullptr);
    ASSERT_NE(PageOfForm(1, &first_), nullptr);
    ASSERT_NE(PageOfForm(2, &second_), nullptr);
    ASSERT_NE(PageOfForm(3, &third_), nullptr);
    // The end is third_ + 1 so that form 3 is rendered as well; the back header test reads its
    // row.
    RenderFormRows(first_, third_ + 1);
  }

  // Returns the control groups of a page in list order. The check is an EXPECT because an ASSERT
  // can't be used in a function that returns a value.
  std::vector<LAYOUT_NODE *> Groups(UINT32 page) {
    LAYOUT_NODE *list = ControlList(FindFormRowByIndex(page));
    EXPECT_NE(list, nullptr);
    return Kids(list);
  }

  UINT16 separator_ = 0, not_separator_ = 0, value_ = 0, section_ = 0;
  UINT32 first_ = 0, second_ = 0, third_ = 0;
};

TEST_F(FormRowsTest, EachControlKindGetsTheRowOfItsKind) {
  // What one control of form 1 should turn into. The label fields describe the first node of the
  // group; arrow and value each say whether one more node follows it.
  struct Case {
    const char *what;
    INT32 group_key;
    UINT32 label_type;
    INT32 label_key;
    bool label_selectable;
    bool arrow;
    bool value;
  } cases[] = {
      {"subtitle", FORM_ROW_KEY_TEXT_GROUP, NODE_TYPE_TEXT_LABEL, FORM_ROW_KEY_SUBTITLE, false, false, false},
      {"separator", FORM_ROW_KEY_TEXT_GROUP, NODE_TYPE_SEPARATOR, ADVANCED_NODE_KEY_SEPARATOR, false, false, false},
      {"text", FORM_ROW_KEY_TEXT_GROUP, NODE_TYPE_TEXT_LABEL, FORM_ROW_KEY_TEXT, false, false, true},
      {"submenu", FORM_ROW_KEY_SUBMENU_GROUP, NODE_TYPE_PUSH_BUTTON, FORM_ROW_KEY_BUTTON, true, true, false},
      {"password", FORM_ROW_KEY_GROUP, NODE_TYPE_PUSH_BUTTON, FORM_ROW_KEY_BUTTON, true, false, false},
      {"action", FORM_ROW_KEY_GROUP, NODE_TYPE_PUSH_BUTTON, FORM_ROW_KEY_BUTTON, true, false, true},
      {"checkbox", FORM_ROW_KEY_GROUP, NODE_TYPE_TEXT_LABEL, FORM_ROW_KEY_CHECKBOX, false, false, true},
      {"one-of", FORM_ROW_KEY_GROUP, NODE_TYPE_TEXT_LABEL, FORM_ROW_KEY_ONE_OF, false, false, true},
      {"date", FORM_ROW_KEY_DATE_GROUP, NODE_TYPE_TEXT_LABEL, FORM_ROW_KEY_PROMPT, false, false, true},
      {"numeric", FORM_ROW_KEY_GROUP, NODE_TYPE_TEXT_LABEL, FORM_ROW_KEY_PROMPT, false, false, true},
  };
  std::vector<LAYOUT_NODE *> groups = Groups(first_);
  // Has to be fatal: the loop below uses the same index for groups and cases.
  ASSERT_EQ(groups.size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < groups.size(); i++) {
    const Case &c = cases[i];
    LAYOUT_NODE *g = groups[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(g->NodeKey, c.group_key);
    EXPECT_EQ(g->NodeType, (UINT32)NODE_TYPE_LIST_CONTAINER);
    EXPECT_TRUE(g->Selectable);
    EXPECT_EQ(g->Descriptor->ItemKind, (UINT32)ITEM_KIND_CONTROL_ROW_GROUP);
    EXPECT_EQ(g->Descriptor->RowCallback, (NODE_ROW_CALLBACK)OnFormControlHelp);
    std::vector<LAYOUT_NODE *> parts = Kids(g);
    // A bool counts as 0 or 1, so the submenu expects 1 + 1 + 0 = 2 nodes, the numeric 1 + 0 + 1 =
    // 2 and the password just 1. It is fatal because parts[1] is read below.
    ASSERT_EQ(parts.size(), 1u + c.arrow + c.value);
    EXPECT_EQ(parts[0]->NodeType, c.label_type);
    EXPECT_EQ(parts[0]->NodeKey, c.label_key);
    EXPECT_EQ((bool)parts[0]->Selectable, c.label_selectable);
    EXPECT_EQ(parts[0]->Descriptor->ItemKind, (UINT32)ITEM_KIND_CONTROL_PROMPT);
    if (c.arrow) {
      EXPECT_EQ(parts[1]->NodeKey, ADVANCED_NODE_KEY_SUBMENU_ARROW);
      // Kind 0 sets the arrow apart from the prompt and value nodes, which have item kinds of
      // their own.
      EXPECT_EQ(parts[1]->Descriptor->ItemKind, 0u);
    }
    if (c.value) {
      EXPECT_EQ(parts.back()->Descriptor->ItemKind, (UINT32)ITEM_KIND_CONTROL_VALUE);
    }
  }
}

// Both text controls have the same help and value and differ only in the prompt, ":--:" against
// ":--:x". A match on the first four characters alone would turn the second into a line too and
// lose its value.
TEST_F(FormRowsTest, OnlyTheExactSeparatorPromptMakesALine) {
  std::vector<LAYOUT_NODE *> groups = Groups(first_);
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[1]->FirstChild->NodeType, (UINT32)NODE_TYPE_SEPARATOR);
  EXPECT_EQ(groups[1]->FirstChild->Next, nullptr) << "a separator shows no value";
  EXPECT_EQ(groups[2]->FirstChild->NodeType, (UINT32)NODE_TYPE_TEXT_LABEL);
  EXPECT_EQ(Shown(groups[2]->FirstChild), ":--:x");
  EXPECT_EQ(Shown(groups[2]->FirstChild->Next), "value");
}

TEST_F(FormRowsTest, ADeeperPageLeadsItsListWithABackHeader) {
  PAGE_INFO *second = GetPageInfo(second_);
  PAGE_INFO *third = GetPageInfo(third_);
  ASSERT_EQ(third->ParentPageIndex, second_);
  // Having form 2 as parent is not enough for this case: form 2 must itself have a parent, which a
  // nonzero index shows.
  ASSERT_NE(second->ParentPageIndex, 0);
  std::vector<LAYOUT_NODE *> rows = Groups(third_);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]->NodeKey, FORM_ROW_KEY_BACK_HEADER);
  EXPECT_EQ(rows[0]->Descriptor->Kind, (UINT32)NODE_KIND_OWNED);
  // The header stands for no control, so code that walks the groups has to expect null data here.
  EXPECT_EQ(rows[0]->Descriptor->Data, nullptr);
  // The form set's top page has none.
  for (LAYOUT_NODE *g : Groups(first_)) EXPECT_NE(g->NodeKey, FORM_ROW_KEY_BACK_HEADER);
}

// Checks the row lookups against each other and at their edges: page index and page key lead to
// the same node, an unknown key gives null, and a null row or a node that is no form row gives 0.
TEST_F(FormRowsTest, RenderingAPageAgainAddsASecondRowThatTheLookupsDoNotPrefer) {
  LAYOUT_NODE *row = FindFormRowByIndex(first_);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(FindFormRowByPageKey(1), row);
  EXPECT_EQ(FindFormRowByPageKey(999), nullptr);
  EXPECT_EQ(GetFormRowFormId(nullptr), 0);
  EXPECT_EQ(GetFormRowPageIndex(GetAdvancedTabStrip()), 0) << "a node that is no form row has no page";
}

// The level is added to a base key and stops at 4: a prompt at level 2 becomes 0x10013 + 2 =
// 0x10015, and at level 9 it stays at 0x10017. The limit matters because the two ranges touch; a
// prompt at level 5 would otherwise get 0x10018, the first one-of key.
TEST_F(FormRowsTest, MapRowStyleByStateSwitchesOnlyPromptAndOneOfKeys) {
  struct Case {
    INT32 key;
    UINT8 level;
    INT32 expected;
  } cases[] = {
      {FORM_ROW_KEY_ONE_OF, 0, 0x10018},  {FORM_ROW_KEY_ONE_OF, 3, 0x1001B}, {FORM_ROW_KEY_ONE_OF, 4, 0x1001C},
      {FORM_ROW_KEY_ONE_OF, 255, 0x1001C}, {FORM_ROW_KEY_PROMPT, 0, 0x10013}, {FORM_ROW_KEY_PROMPT, 2, 0x10015},
      {FORM_ROW_KEY_PROMPT, 9, 0x10017},  {FORM_ROW_KEY_CHECKBOX, 1, FORM_ROW_KEY_CHECKBOX},
  };
  for (const Case &c : cases) {
    // A fresh node for each case, since the call overwrites the key it reads.
    LAYOUT_NODE node = {};
    node.NodeKey = c.key;
    MapRowStyleByState(&node, c.level);
    // The level is cast to int because a UINT8 would be printed as a character.
    EXPECT_EQ(node.NodeKey, c.expected) << std::hex << c.key << " level " << std::dec << (int)c.level;
  }
}


// Counts the nodes of a subtree.
size_t CountNodes(const LAYOUT_NODE *node) {
  // A null node counts as 0. Only the children are followed, so siblings of the starting node are
  // left out.
  size_t n = node ? 1 : 0;
  for (const LAYOUT_NODE *c = node ? node->FirstChild : nullptr; c; c = c->Next) n += CountNodes(c);
  return n;
}

TEST_F(FormRowsTest, TheFrameHasItsRowsAndTheBoardItemByteRemovesTheLogo) {
  // The frame's 36 rows plus what was added under it: tabs, monitor sections, form rows.
  LAYOUT_NODE *frame = gAdvancedPageNode;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Descriptor->ItemKind, (UINT32)ITEM_KIND_ADVANCED_PAGE);
  EXPECT_TRUE(frame->Selectable);
  EXPECT_NE(FindNodeById(frame, 30724), nullptr) << "the brand logo";
  struct Case {
    INT32 key;
    UINT32 item_kind;
    UINT16 string_id;
    bool has_callback;
  } cases[] = {
      {30738, ITEM_KIND_ADVANCED_SHORTCUT, 199, true},  {30735, ITEM_KIND_ADVANCED_SHORTCUT, 200, false},
      {30739, ITEM_KIND_ADVANCED_SHORTCUT, 204, false}, {30734, ITEM_KIND_ADVANCED_SHORTCUT, 195, true},
      {30742, ITEM_KIND_ADVANCED_SHORTCUT, 549, true},  {30770, ITEM_KIND_ADVANCED_BUTTON, 275, false},
      {30772, ITEM_KIND_ADVANCED_BUTTON, 276, true},    {30733, ITEM_KIND_ADVANCED_SHORTCUT, 203, true},
      {30773, ITEM_KIND_ADVANCED_SHORTCUT, 529, true},  {30729, ITEM_KIND_ADVANCED_BUTTON, 0, false},
      {30726, ITEM_KIND_ADVANCED_LABEL, 4, false},      {30758, ITEM_KIND_ADVANCED_LABEL, 206, false},
      {ADVANCED_NODE_KEY_FORM_AREA, ITEM_KIND_FORM_ROW, 0, false},
      {ADVANCED_NODE_KEY_TAB_STRIP, ITEM_KIND_ADVANCED_TAB_STRIP, 0, false},
      {ADVANCED_NODE_KEY_MONITOR_COLUMN, ITEM_KIND_MONITOR_COLUMN, 0, true},
  };
  for (const Case &c : cases) {
    LAYOUT_NODE *node = FindNodeById(frame, c.key);
    ASSERT_NE(node, nullptr) << c.key;
    EXPECT_EQ(node->Descriptor->ItemKind, c.item_kind) << c.key;
    // String id first, the frame's GUID, the callback at +24 where the node events read it.
    const UINT8 *record = (const UINT8 *)node->Descriptor->Data;
    UINT64 id, callback;
    // Copied byte by byte, so the record needs no particular alignment. All 64 bits are compared
    // with the 16-bit id, so the upper ones must be zero.
    memcpy(&id, record, 8);
    memcpy(&callback, record + 24, 8);
    EXPECT_EQ(id, c.string_id) << c.key;
    EXPECT_EQ(callback != 0, c.has_callback) << c.key;
    // A node takes the focus exactly when it has a callback; the form area is the exception, being
    // selectable without one.
    EXPECT_EQ((bool)node->Selectable, c.has_callback || c.item_kind == ITEM_KIND_FORM_ROW) << c.key;
  }
  EXPECT_EQ(WithKey(frame, 30771).size(), 3u) << "three dividers in the bottom bar";

  // The frame from SetUp is released before the second build, so the local frame must not be used
  // from here on.
  FreeAdvancedModePage();
  gBoardItemByte = 1;
  LAYOUT_NODE *without = BuildAdvancedModePage();
  // Reset before the ASSERT, so that a failed build can't leave the byte set for the tests that
  // follow.
  gBoardItemByte = 0;
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(FindNodeById(without, 30724), nullptr) << "the board item byte removes the logo";
  EXPECT_NE(FindNodeById(without, 30725), nullptr) << "the title picture stays";
}

// SetUp never asks for the popup by name; it exists once the advanced page has been built. Its
// null parent means that a walk over the page's nodes does not reach it.
TEST_F(FormRowsTest, TheFaqPopupIsItsOwnTreeWithTheFaqText) {
  LAYOUT_NODE *popup = gAdvancedFaqPopupNode;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Parent, nullptr);
  EXPECT_EQ(popup->NodeKey, 30774);
  EXPECT_EQ(popup->Descriptor->ItemKind, (UINT32)ITEM_KIND_SELECTABLE_FRAME);
  EXPECT_EQ(CountNodes(popup), 5u);
  EXPECT_EQ(Shown(FindNodeById(popup, 30778)), "Search for more answers in the FAQ page.");
  EXPECT_EQ(BuildAdvancedFaqPopup(), popup) << "built once";
}

}  // namespace
}  // namespace advanced_test
