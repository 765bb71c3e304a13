// Keeping widgets current: the pending levels that ProcessNodeUpdates applies, a rebuild of
// a subtree's widgets, focusability, the re-reads that raise levels, and page paths.
#include "tests/frontend_binding/binding_fixture.h"

#include "uefi/ifr.h"

namespace binding_test {
namespace {

enum : uint16_t { kSwitch = 0x40, kNumber = 0x41, kChoice = 0x42 };

class NodeRefreshTest : public NodeBindingTest {
 protected:
  // A control-row group of the numeric question: prompt and value nodes with widgets made
  // and set up (step 1 only: no content yet). The switch greys the numeric when 1.
  void MakeRow() {
    Load(Bytes(64, 0), [](IfrBuilder &b) {
      b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
      b.GrayOutIf().EqIdVal(kSwitch, 1);
      b.Numeric(Q(kNumber, 2), EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 0, 1000, 1);
      b.End();
      b.OneOf(Q(kChoice, 4), EFI_IFR_NUMERIC_SIZE_1)
          .Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 0)
          .Option(forms_test::kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1)
          .End();
    });
    MakeScreen();
    group = ControlNode(kNumber, ITEM_KIND_CONTROL_ROW_GROUP, NODE_TYPE_LIST_CONTAINER);
    group->NodeKey = NODE_KEY_ROW_GROUP;
    prompt = ControlNode(kNumber, ITEM_KIND_CONTROL_PROMPT, NODE_TYPE_TEXT_LABEL, group);
    prompt->ValueKind = VALUE_KIND_TEXT;
    prompt->NodeKey = NODE_KEY_PROMPT;
    value = ControlNode(kNumber, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD, group);
    value->ValueKind = VALUE_KIND_UINT16;
    value->DataItemKind = DATA_ITEM_UINT_RANGE16;
    value->NodeKey = NODE_KEY_EDIT_VALUE;
    CreateNodeWidgets(group);
    ApplyNodeWidgetStep(group, NODE_STEP_INIT);
    ASSERT_NE(NodeWidgetBase(value), nullptr);
    ASSERT_NE(NodeWidgetBase(prompt), nullptr);
  }

  static std::u16string WidgetText(const LAYOUT_NODE *node) {
    CWidgetBase *w = NodeWidgetBase(node);
    return w && w->ValueText ? std::u16string((const char16_t *)w->ValueText) : u"";
  }

  LAYOUT_NODE *group = nullptr;
  LAYOUT_NODE *prompt = nullptr;
  LAYOUT_NODE *value = nullptr;
};

// Each level does its own share of the work and is cleared; children are visited.
TEST_F(NodeRefreshTest, EachPendingLevelDoesItsShare) {
  struct Case {
    UINT8 level;
    bool state;  // the widget got the (grayed) state
    bool text;   // the widget got its value
    bool item;   // the widget got its data item
  } cases[] = {
      {0, false, false, false}, {1, true, false, false}, {2, true, true, false},
      {3, false, false, false}, {4, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << int(c.level));
    TearDown();
    SetUp();
    MakeRow();
    Set(kSwitch, 1);
    value->PendingLevel = c.level;
    ProcessNodeUpdates(group);  // the group itself is at level 0: its children are visited
    CWidgetBase *w = NodeWidgetBase(value);
    EXPECT_EQ(w->State, c.state ? DISPLAY_STATE_GRAYED : DISPLAY_STATE_NORMAL);
    EXPECT_EQ(w->ValueText != nullptr, c.text);
    EXPECT_EQ(w->DataItem != nullptr, c.item);
    EXPECT_EQ(value->PendingLevel, 0);
    if (c.state) {
      EXPECT_EQ(value->Descriptor->DisplayState, DISPLAY_STATE_GRAYED);
    }
    EXPECT_EQ(WidgetText(prompt), u"") << "a node at level 0 is left alone";
  }
}

// Level 8 makes the subtree's widgets again and sets them up completely, but leaves the
// children's own levels for a later pass.
TEST_F(NodeRefreshTest, RebuildMakesWidgetsAgainAndLeavesChildrenLevels) {
  MakeRow();
  Set(kNumber, 321);
  CWidgetBase *old_value = NodeWidgetBase(value);
  old_value->SetValueText(nullptr, 0);
  group->PendingLevel = NODE_UPDATE_REBUILD;
  value->PendingLevel = NODE_UPDATE_CONTENT;
  prompt->PendingLevel = NODE_UPDATE_STATE;
  ProcessNodeUpdates(group);
  EXPECT_EQ(group->PendingLevel, 0);
  EXPECT_EQ(value->PendingLevel, NODE_UPDATE_CONTENT);
  EXPECT_EQ(prompt->PendingLevel, NODE_UPDATE_STATE);
  CWidgetBase *w = NodeWidgetBase(value);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->DataItem, nullptr) << "step 2 ran on the new widget";
  EXPECT_EQ(*(UINT32 *)w->DataItem, (UINT32)DATA_ITEM_UINT_RANGE16);
  ASSERT_NE(w->ValueText, nullptr);
  UINT16 shown = 0;
  memcpy(&shown, w->ValueText, 2);
  EXPECT_EQ(shown, 321);
  EXPECT_EQ(w->Binding, value->Descriptor) << "step 1 ran on the new widget";
  EXPECT_EQ(WidgetText(prompt), u"Prompt A");
  ASSERT_NE(NodeVisual(group), nullptr);
  EXPECT_EQ(NodeVisual(group)->GetParent(), gPageLayerWidget);
  // Only one row's widgets live under the page layer: the old ones went.
  INT32 children = 0;
  for (CWidget *c = gPageLayerWidget->FirstChild; c != nullptr; c = c->NextSibling) children++;
  EXPECT_EQ(children, 1);
}

// Set-up step 1: the widget learns its binding and properties, and gets the node events as
// its activate callback when it is selectable or is a control's label.
TEST_F(NodeRefreshTest, FirstSetUpStepBindsAndInstallsTheCallback) {
  MakeRow();
  struct Case {
    const char *what;
    bool control;
    UINT32 type;
    UINT8 selectable;
    bool callback;
  } cases[] = {
      {"control label", true, NODE_TYPE_TEXT_LABEL, 0, true},
      {"control value field", true, NODE_TYPE_VALUE_FIELD, 0, false},
      {"selectable control value field", true, NODE_TYPE_VALUE_FIELD, 1, true},
      {"own label", false, NODE_TYPE_TEXT_LABEL, 0, false},
      {"selectable own button", false, NODE_TYPE_PUSH_BUTTON, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LAYOUT_NODE *node = c.control ? ControlNode(kNumber, ITEM_KIND_CONTROL_VALUE, c.type)
                                  : OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, c.type);
    node->Selectable = c.selectable;
    const UINT32 width = 123;
    ASSERT_EQ(AppendWidgetPropertyToList(&node->Properties, 303, sizeof(width), &width), EFI_SUCCESS);
    CreateNodeWidgets(node);
    InitNodeWidget(node);
    CWidgetBase *w = NodeWidgetBase(node);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Binding, node->Descriptor);
    EXPECT_EQ(w->ActivateCallback == (WIDGET_ACTIVATE_CALLBACK)HandleNodeEvent, c.callback);
    EXPECT_NE(w->PropertyList, nullptr) << "the node's properties were applied";
  }
}

// A field range is handed to its widget under the range's own kind, so that the widget
// can read it and release it: the refreshes leave nothing behind.
TEST_F(NodeRefreshTest, FieldRangesAreBoundUnderTheirOwnKind) {
  MakeScreen();
  gEditedDateTime = {};
  gEditedDateTime.Year = 2030;
  gEditedDateTime.Month = 6;
  LAYOUT_NODE *day = OwnedNode(0x10022, nullptr, NODE_TYPE_VALUE_FIELD);
  day->ValueKind = VALUE_KIND_INT16;
  day->DataItemKind = NODE_DATA_ITEM_FIELD_RANGE;
  CreateNodeWidgets(day);
  ApplyNodeWidgetStep(day, NODE_STEP_INIT);
  UpdateNodeContent(day);
  UpdateNodeContent(day);
  CWidgetBase *w = NodeWidgetBase(day);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->DataItemKind, (UINT32)DATA_ITEM_INT_RANGE16);
  ASSERT_NE(w->DataItem, nullptr);
  EXPECT_EQ(((DATA_ITEM_INT_RANGE16_RECORD *)w->DataItem)->Maximum, 30);
  // The fixture's pool check at the end shows whether every range was released.
}

// Which widgets take the focus, by binding, control kind and node type.
TEST_F(NodeRefreshTest, FocusableByBindingKindAndType) {
  Load(Bytes(64, 0), [](IfrBuilder &b) {
    b.Ref(Q(0x10, 0, 0), 1);
    b.Ref(Q(0x11, 0, 0, EFI_IFR_FLAG_READ_ONLY), 1);
    b.Numeric(Q(0x12, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 9, 1);
    b.Numeric(Q(0x13, 1, forms_test::kStoreId, EFI_IFR_FLAG_READ_ONLY), EFI_IFR_NUMERIC_SIZE_1, 0, 9, 1);
    b.Date(Q(0x14, 4), QF_DATE_STORAGE_NORMAL);
    b.CheckBox(Q(0x15, 8), 0);
    b.Password(Q(0x16, 16), 0, 8);
  });
  MakeScreen();
  struct Case {
    const char *what;
    uint16_t question;  // 0: an owned node
    UINT32 item_kind;
    UINT32 type;
    bool focusable;
  } cases[] = {
      {"submenu prompt", 0x10, ITEM_KIND_CONTROL_PROMPT, NODE_TYPE_PUSH_BUTTON, true},
      {"read-only submenu prompt", 0x11, ITEM_KIND_CONTROL_PROMPT, NODE_TYPE_PUSH_BUTTON, false},
      {"password prompt", 0x16, ITEM_KIND_CONTROL_PROMPT, NODE_TYPE_TEXT_LABEL, true},
      {"checkbox prompt", 0x15, ITEM_KIND_CONTROL_PROMPT, NODE_TYPE_TEXT_LABEL, false},
      {"numeric value", 0x12, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD, true},
      {"read-only numeric value", 0x13, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD, false},
      {"date value", 0x14, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_DATE_PICKER, false},
      {"checkbox value", 0x15, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_TOGGLE_SWITCH, true},
      {"help text", 0x12, ITEM_KIND_CONTROL_HELP, NODE_TYPE_TEXT_LABEL, false},
      {"row group", 0x12, ITEM_KIND_CONTROL_ROW_GROUP, NODE_TYPE_LIST_CONTAINER, false},
      {"own push button", 0, ITEM_KIND_STATIC_TEXT, NODE_TYPE_PUSH_BUTTON, true},
      {"own push button of item 0x10026", 0, 0x10026, NODE_TYPE_PUSH_BUTTON, false},
      {"own push button of item 0x10017", 0, 0x10017, NODE_TYPE_PUSH_BUTTON, false},
      {"own tree node", 0, ITEM_KIND_STATIC_TEXT, NODE_TYPE_TREE_NODE, true},
      {"own text label", 0, ITEM_KIND_STATIC_TEXT, NODE_TYPE_TEXT_LABEL, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LAYOUT_NODE *node = c.question ? ControlNode(c.question, c.item_kind, c.type) : OwnedNode(c.item_kind, nullptr, c.type);
    CreateNodeWidgets(node);
    CWidget *visual = NodeVisual(node);
    ASSERT_NE(visual, nullptr);
    visual->SetFocusable(c.focusable ? 0 : 1);
    UpdateNodeFocusable(node);
    EXPECT_EQ(visual->GetFocusable() != 0, c.focusable);
  }
  // A node without a descriptor never takes the focus.
  LAYOUT_NODE *bare = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_PUSH_BUTTON);
  FreePoolBuffer(bare->Descriptor);
  bare->Descriptor = NODE_NO_DESCRIPTOR;
  CreateNodeWidgets(bare);
  NodeVisual(bare)->SetFocusable(1);
  UpdateNodeFocusable(bare);
  EXPECT_EQ(NodeVisual(bare)->GetFocusable(), 0);
}

// Re-reading a row group's values raises exactly the nodes whose value or state changed;
// an unchanged one-of still has its option list rebuilt.
TEST_F(NodeRefreshTest, GroupRefreshRaisesOnlyWhatChanged) {
  MakeRow();
  LAYOUT_NODE *choice_group = ControlNode(kChoice, ITEM_KIND_CONTROL_ROW_GROUP, NODE_TYPE_LIST_CONTAINER);
  LAYOUT_NODE *choice = ControlNode(kChoice, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_DROP_DOWN, choice_group);
  choice->NodeKey = NODE_KEY_ONE_OF_VALUE;
  auto levels = [&] {
    return std::vector<int>{group->PendingLevel, prompt->PendingLevel, value->PendingLevel, choice->PendingLevel};
  };
  auto clear = [&] { group->PendingLevel = prompt->PendingLevel = value->PendingLevel = choice->PendingLevel = 0; };

  // First read: every value differs from the empty cache.
  RefreshGroupNodeValues(group, FALSE);
  RefreshGroupNodeValues(choice_group, FALSE);
  EXPECT_EQ(levels(), (std::vector<int>{0, 0, 2, 2}));
  EXPECT_EQ(prompt->Descriptor->CachedValue, nullptr) << "prompts are re-read only when asked";
  clear();

  // Nothing changed: only the one-of is rebuilt.
  RefreshGroupNodeValues(group, FALSE);
  RefreshGroupNodeValues(choice_group, FALSE);
  EXPECT_EQ(levels(), (std::vector<int>{0, 0, 0, 4}));
  clear();

  // A new value.
  Set(kNumber, 77);
  RefreshGroupNodeValues(group, TRUE);
  EXPECT_EQ(levels(), (std::vector<int>{0, 2, 2, 0}));
  UINT16 cached = 0;
  ASSERT_EQ(value->Descriptor->CachedLength, 2u);
  memcpy(&cached, value->Descriptor->CachedValue, 2);
  EXPECT_EQ(cached, 77);
  clear();

  // The group greys: it and its children take the state.
  Set(kSwitch, 1);
  RefreshGroupNodeValues(group, TRUE);
  EXPECT_EQ(levels(), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(value->Descriptor->DisplayState, DISPLAY_STATE_GRAYED);
  EXPECT_EQ(prompt->Descriptor->DisplayState, DISPLAY_STATE_GRAYED);
  clear();

  // A higher level is never lowered by a refresh.
  value->PendingLevel = NODE_UPDATE_REBUILD;
  Set(kNumber, 78);
  RefreshGroupNodeValues(group, FALSE);
  EXPECT_EQ(value->PendingLevel, NODE_UPDATE_REBUILD);
}

// The marking passes raise the levels of the nodes they are about, never lower one.
TEST_F(NodeRefreshTest, MarkingPassesRaiseTheirNodes) {
  auto tree = [&] {
    LAYOUT_NODE *root = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_VERTICAL_LIST);
    LAYOUT_NODE *row = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_LIST_CONTAINER, root);
    LAYOUT_NODE *one_of = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_DROP_DOWN, row);
    one_of->NodeKey = NODE_KEY_ONE_OF_VALUE;
    one_of->DataItemKind = DATA_ITEM_OPTION_LIST;
    LAYOUT_NODE *number = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_VALUE_FIELD, row);
    number->NodeKey = NODE_KEY_EDIT_VALUE;
    number->DataItemKind = DATA_ITEM_UINT_RANGE16;
    LAYOUT_NODE *keyed_only = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_VALUE_FIELD, row);
    keyed_only->NodeKey = NODE_KEY_EDIT_VALUE;
    LAYOUT_NODE *busy = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_DROP_DOWN, row);
    busy->NodeKey = NODE_KEY_ONE_OF_VALUE;
    busy->DataItemKind = DATA_ITEM_OPTION_LIST;
    busy->PendingLevel = NODE_UPDATE_REBUILD;
    return std::vector<LAYOUT_NODE *>{root, row, one_of, number, keyed_only, busy};
  };
  std::vector<LAYOUT_NODE *> a = tree();
  MarkBindingKindNodesForRebuild(a[0]);
  std::vector<int> got;
  for (LAYOUT_NODE *n : a) got.push_back(n->PendingLevel);
  EXPECT_EQ(got, (std::vector<int>{0, 0, 4, 0, 0, 8}));

  std::vector<LAYOUT_NODE *> b = tree();
  b[1]->PendingLevel = NODE_UPDATE_CONTENT;
  MarkNumericRowsForRebuild(b[0]);
  got.clear();
  for (LAYOUT_NODE *n : b) got.push_back(n->PendingLevel);
  EXPECT_EQ(got, (std::vector<int>{0, 4, 0, 4, 0, 8}));
  b[1]->PendingLevel = 0;
  MarkNumericRowsForRebuild(b[0]);
  EXPECT_EQ(b[1]->PendingLevel, NODE_UPDATE_TEXT) << "the parent of a numeric row";

  // Refresh marking: data items and list containers to content, setup pages to state,
  // nodes whose value reads non-empty to text with the value cached.
  LAYOUT_NODE *page = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_SETUP_PAGE);
  LAYOUT_NODE *fixed = OwnedNode(0x10080, nullptr, NODE_TYPE_TEXT_LABEL, page);
  fixed->ValueKind = VALUE_KIND_TEXT;
  LAYOUT_NODE *empty = OwnedNode(0x10017, nullptr, NODE_TYPE_TEXT_LABEL, page);
  empty->ValueKind = VALUE_KIND_TEXT;
  LAYOUT_NODE *list = OwnedNode(0x10017, nullptr, NODE_TYPE_LIST_CONTAINER, page);
  MarkNodesForRefresh(page);
  EXPECT_EQ(page->PendingLevel, NODE_UPDATE_STATE);
  EXPECT_EQ(fixed->PendingLevel, NODE_UPDATE_TEXT);
  ASSERT_EQ(fixed->Descriptor->CachedLength, sizeof(u"Setup"));
  EXPECT_EQ(std::u16string((const char16_t *)fixed->Descriptor->CachedValue), u"Setup");
  EXPECT_EQ(empty->PendingLevel, 0);
  EXPECT_EQ(list->PendingLevel, NODE_UPDATE_CONTENT);
  MarkNodesForRefresh(page);  // the cached value is replaced, the old one freed
  EXPECT_EQ(fixed->PendingLevel, NODE_UPDATE_TEXT);
}

// The base-page refresh: a refresh-all request goes to every page; otherwise the base
// page's rows are re-read and their levels applied.
TEST_F(NodeRefreshTest, BasePageRefresh) {
  MakeRow();
  static int all_pages;
  all_pages = 0;
  gRefreshAllPagesHandler = [] { all_pages++; };
  gRefreshAllRequested = 1;
  RefreshBasePageValues(nullptr);
  EXPECT_EQ(all_pages, 1);
  EXPECT_EQ(gRefreshAllRequested, 0);
  gRefreshAllPagesHandler = nullptr;

  // The base page holds a control list whose children are the row groups.
  LAYOUT_NODE *page = OwnedNode(ITEM_KIND_STATIC_TEXT, nullptr, NODE_TYPE_VERTICAL_LIST);
  LAYOUT_NODE *controls = ControlNode(kNumber, ITEM_KIND_FORM_CONTROLS, NODE_TYPE_VERTICAL_LIST, page);
  ASSERT_NE(controls, nullptr);
  Adopt(controls, group);
  Set(kNumber, 55);
  gBasePageNode = page;
  RefreshBasePageValues(nullptr);
  ASSERT_NE(NodeWidgetBase(value)->ValueText, nullptr);
  UINT16 shown = 0;
  memcpy(&shown, NodeWidgetBase(value)->ValueText, 2);
  EXPECT_EQ(shown, 55);
  EXPECT_EQ(value->PendingLevel, 0);
}

// A page's path: the titles from its top-level page down to it, joined by "\".
TEST_F(NodeRefreshTest, PagePathJoinsTitlesFromTheTop) {
  Publish({forms_test::FormSetList([](IfrBuilder &b) {
    b.Ref(Q(0x10, 0, 0), 2);
    b.End();
    b.Form(2, forms_test::kPromptA);
    b.Ref(Q(0x11, 0, 0), 3);
    b.End();
    b.Form(3, forms_test::kPromptB);
    b.Ref(Q(0x12, 0, 0), 4);
    b.End();
    b.Form(4, forms_test::kPromptC);
  })});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // Pages 0 and 1 count as top level: the chain starts at form 2's page.
  UINT32 first = 0, second = 0, third = 0;
  ASSERT_NE(PageOfForm(2, &first), nullptr);
  ASSERT_NE(PageOfForm(3, &second), nullptr);
  ASSERT_NE(PageOfForm(4, &third), nullptr);
  ASSERT_GT(first, 1u);
  GetPageInfo(first)->ParentPageIndex = 0;
  GetPageInfo(second)->ParentPageIndex = (UINT16)first;
  GetPageInfo(third)->ParentPageIndex = (UINT16)second;

  auto path = [](UINT32 index) {
    CHAR16 *text = GetPagePathText(index);
    std::u16string out = text ? std::u16string((const char16_t *)text) : u"<none>";
    FreePoolBuffer(text);
    return out;
  };
  struct Case {
    UINT32 index;
    UINT8 limited;
    UINT32 limit;
    std::u16string expected;
  } cases[] = {
      {third, 0, 0, u"Prompt A\\Prompt B\\Prompt C"},
      {second, 0, 0, u"Prompt A\\Prompt B"},
      {first, 0, 0, u"Prompt A"},
      // With the depth limit, the levels above the limit are left out, the top kept.
      {third, 1, 0, u"Prompt A\\Prompt C"},
      {third, 1, 1, u"Prompt A\\Prompt B\\Prompt C"},
      {second, 1, 0, u"Prompt A\\Prompt B"},
      {0, 0, 0, u"<none>"},
      {GetPageCount(), 0, 0, u"<none>"},
  };
  for (const Case &c : cases) {
    gPagePathDepthLimited = c.limited;
    gPagePathDepthLimit = c.limit;
    EXPECT_EQ(path(c.index), c.expected) << "page " << c.index << ", limit " << int(c.limited) << "/" << c.limit;
  }
  gPagePathDepthLimited = 0;
  // A parent link that loops back ends the path instead of the walk going on for ever.
  GetPageInfo(first)->ParentPageIndex = (UINT16)third;
  EXPECT_EQ(path(third), u"Prompt A\\Prompt B\\Prompt C");
  // A parent index beyond the pages ends it too, and page 1 counts as top level.
  GetPageInfo(first)->ParentPageIndex = 0xFFF0;
  EXPECT_EQ(path(third), u"Prompt A\\Prompt B\\Prompt C");
  GetPageInfo(first)->ParentPageIndex = 1;
  EXPECT_EQ(path(third), u"Prompt A\\Prompt B\\Prompt C");
}

}  // namespace
}  // namespace binding_test
