// The advanced mode page over the board's own forms: the tabs and their order, the rows of
// the start form, the back headers, the hardware monitor column, the help line, the form
// row lookups and the default favourites.
#include <iomanip>
#include <set>
#include <sstream>

#include "forms/question_conditions.h"
#include "frontend/page_navigation.h"
#include "engine/boot_options.h"
#include "tests/forms_support/board_fixture.h"
#include "tests/support/load_option_builder.h"
#include "tests/frontend_advanced/advanced_fixture.h"
#include "toolkit/data_items.h"
#include "toolkit/widgets/widget_base.h"

namespace advanced_test {
namespace {

// Builds the advanced page over the board's own form sets and checks the node tree against the
// engine's page table. SetUp brings the machine as far as a loaded cache; each test then calls
// Build after making its own changes to pages or variables, because the build reads them. Tests
// that look at widgets or labels also make a screen before the build and show the page after it.
// The others read nodes and descriptors alone.
class BoardPageTest : public AdvancedTest {
 protected:
  void SetUp() override {
    const fwtools::TemplateModel *board = forms_test::BoardFormsTemplate();
    ASSERT_NE(board, nullptr);
    // Must be in place before the base SetUp, which makes the machine. The board is started on
    // that machine next, so that the parse finds its form sets.
    template_model = *board;
    AdvancedTest::SetUp();
    forms_test::StartBoard(*machine);
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }

  // The checks here do not stop a test, so a failed build comes back as null. The same node is
  // kept in gAdvancedPageNode, which the lookups use.
  LAYOUT_NODE *Build() {
    LAYOUT_NODE *page = BuildAdvancedModePage();
    EXPECT_NE(page, nullptr);
    EXPECT_EQ(page, gAdvancedPageNode);
    return page;
  }

  std::vector<std::string> TabTitles() {
    std::vector<std::string> out;
    for (LAYOUT_NODE *tab : Kids(GetAdvancedTabStrip())) out.push_back(Shown(tab));
    return out;
  }

  // One line per node of a control list: key, type, kinds, and what it shows.
  void Dump(std::ostream &out, const LAYOUT_NODE *node, int depth) {
    // These lines are compared with a stored text, so a change of format here needs that text
    // renewed. The stream keeps its number base, so it goes back to decimal after each hexadecimal
    // number.
    out << std::string(2 * depth, ' ') << "key 0x" << std::hex << node->NodeKey << std::dec << " type "
        << node->NodeType << " value " << node->ValueKind << (node->Selectable ? " selectable" : "");
    if (NodeHasDescriptor(node)) {
      out << " binds 0x" << std::hex << node->Descriptor->ItemKind << std::dec;
      // The casts make these fields print as numbers, since a byte-sized one would go out as a
      // character. Fields that are zero are left out.
      if (node->Descriptor->DisplayState) out << " state " << (int)node->Descriptor->DisplayState;
      if (node->Descriptor->LiveCountdown) out << " live " << (int)node->Descriptor->LiveCountdown;
      if (node->ValueKind == VALUE_KIND_TEXT) out << " \"" << Shown(node) << "\"";
    }
    out << "\n";
    for (const LAYOUT_NODE *c = node->FirstChild; c; c = c->Next) Dump(out, c, depth + 1);
  }
};

TEST_F(BoardPageTest, TabsAreTheTopLevelPagesInPageTableOrder) {
  Build();
  std::vector<std::string> tabs = TabTitles();
  // The pages under the main page, then the page without a parent, "Tool" (the start form
  // set's page, never rendered, gets none, and the drivers' form sets are listed on the
  // Advanced page instead).
  std::vector<std::string> expected = {"Main", "OC Tweaker", "Advanced", "H/W Monitor", "Boot", "Security",
                                       "Exit", "My Favorite", "Tool"};
  EXPECT_EQ(tabs, expected);

  PAGE_INFO *main = PageOfForm(ADVANCED_MAIN_FORM_ID);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(gMainPageIndex, main->PageIndex);
  // Each tab's link must agree with the page table in three ways: Name is the page's form id,
  // PageIndex finds its record and FormSet is the GUID of its form set.
  for (LAYOUT_NODE *tab : Kids(GetAdvancedTabStrip())) {
    const PAGE_LINK_DATA *link = (const PAGE_LINK_DATA *)tab->Descriptor->Data;
    EXPECT_NE(link->Name, (UINT64)ADVANCED_MAIN_FORM_ID) << "the main page is no tab";
    EXPECT_EQ(tab->NodeKey, ADVANCED_NODE_KEY_TAB);
    EXPECT_EQ(tab->Descriptor->ItemKind, (UINT32)ITEM_KIND_ADVANCED_TAB);
    EXPECT_TRUE(tab->Selectable);
    EXPECT_EQ(link->PageToOpen, link->PageIndex) << "a tab first opens its own page";
    PAGE_INFO *page = GetPageInfo(link->PageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(link->Name, page->FormId);
    EXPECT_EQ(memcmp(&link->FormSet, GetPageFormSetGuid(page), sizeof(EFI_GUID)), 0);
    // My Favorite is the one tab without a callback; each of the others carries
    // OnAdvancedTabSelected.
    if (link->Name == ADVANCED_FAVORITES_FORM_ID)
      EXPECT_EQ(link->Callback, nullptr);
    else
      EXPECT_EQ(link->Callback, (VOID *)&OnAdvancedTabSelected);
  }
}

TEST_F(BoardPageTest, AHiddenTopLevelPageGetsNoTab) {
  PAGE_INFO *boot = nullptr;
  for (UINT32 p = 0; p < GetPageCount(); p++) {
    PAGE_INFO *page = GetPageInfo(p);
    // Slots without a handle or without controls are passed over, and the first page titled "Boot"
    // is kept.
    if (page != nullptr && page->HiiHandle != 0 && page->ControlCount != 0 && boot == nullptr) {
      std::string title = Text((EFI_HII_HANDLE)(UINTN)page->HiiHandle, page->TitleStringId) == u"Boot" ? "Boot" : "";
      if (!title.empty()) boot = page;
    }
  }
  ASSERT_NE(boot, nullptr);
  UINT32 flags = boot->Flags;
  // Set before the build, because that is when the tabs are made; hiding the page afterwards would
  // not test this.
  boot->Flags |= ADVANCED_PAGE_HIDDEN_FLAG;
  Build();
  std::vector<std::string> tabs = TabTitles();
  // The titles are already copied, so the page gets its flags back before a check can fail.
  boot->Flags = flags;
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Boot"), 0);
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Security"), 1) << "the other tabs stay";
}

TEST_F(BoardPageTest, StartFormRowsMatchTheirReviewedDump) {
  Build();
  // No form is opened here: the start form's row comes with the build itself.
  LAYOUT_NODE *row = FindFormRowByPageKey(ADVANCED_START_FORM_ID);
  ASSERT_NE(row, nullptr);
  std::ostringstream out;
  Dump(out, row, 0);
  EXPECT_MATCHES_GOLDEN(out.str(), "tests/frontend_advanced/start_form_rows.txt");
}

TEST_F(BoardPageTest, ThePreRenderedFormsHaveOneRowEachAndTheMainPageNone) {
  Build();
  std::vector<UINT16> forms;
  for (LAYOUT_NODE *row : Kids(GetAdvancedFormList())) {
    ASSERT_TRUE(IsAdvancedFormRow(row));
    forms.push_back(GetFormRowFormId(row));
    // A form row's Data is the page record itself, unlike a tab's, which is a link to a page.
    const PAGE_INFO *page = (const PAGE_INFO *)row->Descriptor->Data;
    EXPECT_EQ(GetFormRowPageIndex(row), page->PageIndex);
    EXPECT_EQ(GetFormRowFormId(row), page->FormId);
  }
  std::vector<UINT16> expected;
  // The order of this list is part of the check, because the rows are compared as a sequence. Ids
  // that the board does not have are dropped, so the expectation fits the forms present.
  for (UINT16 id : {10004, 10009, 10010, 10003, 10013, 10015, 10017, 10018})
    if (PageOfForm(id) != nullptr) expected.push_back(id);
  EXPECT_EQ(forms, expected);
  EXPECT_EQ(FindFormRowByPageKey(ADVANCED_MAIN_FORM_ID), nullptr);
}

TEST_F(BoardPageTest, OnlyPagesBelowTheSecondLevelGetABackHeader) {
  Build();
  // A top-level page (parent: the main page) and one page below it.
  PAGE_INFO *top = PageOfForm(10009);
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->ParentPageIndex, gMainPageIndex);
  PAGE_INFO *deeper = nullptr;
  // Takes the first page whose parent is form 10009's page. That is two steps below the main page,
  // the first depth at which a back header is due.
  for (UINT32 p = 0; p < GetPageCount() && deeper == nullptr; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (page != nullptr && page->HiiHandle != 0 && page->ParentPageIndex == top->PageIndex) deeper = page;
  }
  ASSERT_NE(deeper, nullptr);
  // The build does not render every form, so this one is rendered here. The range runs from its
  // index up to the next one and covers a single page.
  RenderFormRows(deeper->PageIndex, deeper->PageIndex + 1u);

  LAYOUT_NODE *topList = ControlList(FindFormRowByIndex(top->PageIndex));
  ASSERT_NE(topList, nullptr);
  EXPECT_TRUE(WithKey(topList, FORM_ROW_KEY_BACK_HEADER).empty());

  LAYOUT_NODE *deepList = ControlList(FindFormRowByIndex(deeper->PageIndex));
  ASSERT_NE(deepList, nullptr);
  LAYOUT_NODE *header = deepList->FirstChild;
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->NodeKey, FORM_ROW_KEY_BACK_HEADER) << "the back header leads the list";
  std::vector<LAYOUT_NODE *> parts = Kids(header);
  // The header holds an arrow and a button, in that order, and the button carries the link.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->NodeKey, ADVANCED_NODE_KEY_BACK_ARROW);
  EXPECT_EQ(parts[1]->NodeKey, ADVANCED_NODE_KEY_BACK_BUTTON);
  EXPECT_EQ(parts[1]->Descriptor->ItemKind, (UINT32)ITEM_KIND_BACK_BUTTON);
  const PAGE_LINK_DATA *link = (const PAGE_LINK_DATA *)parts[1]->Descriptor->Data;
  EXPECT_EQ(link->Callback, (VOID *)&OnFormBackButton);
  // The link describes the page being left, so record, index and form id are those of the deeper
  // page. ParentPageIndex alone tells where going back leads.
  EXPECT_EQ(link->PageRecord, (VOID *)deeper);
  EXPECT_EQ(link->PageIndex, deeper->PageIndex);
  EXPECT_EQ(link->FormId, deeper->FormId);
  EXPECT_EQ(link->ParentPageIndex, top->PageIndex);
  EXPECT_EQ(WithKey(deepList, FORM_ROW_KEY_BACK_HEADER).size(), 1u);
}

TEST_F(BoardPageTest, TheMonitorColumnHasItsSectionsAndTheOddLastItemsTakeTheWideKeys) {
  Build();
  LAYOUT_NODE *list = FindNodeById(gAdvancedPageNode, ADVANCED_NODE_KEY_MONITOR_LIST);
  ASSERT_NE(list, nullptr);
  // Title of the column, then CPU (5), separator, memory (3), separator, voltage (3).
  std::ostringstream out;
  // Writes each row as its key followed by its children's keys, with "=text" where a child shows
  // something. A separator has no children and leaves just 30766.
  for (LAYOUT_NODE *c : Kids(list)) {
    out << c->NodeKey;
    for (LAYOUT_NODE *k : Kids(c)) out << " " << k->NodeKey << (Shown(k).empty() ? "" : "=" + Shown(k));
    out << "\n";
  }
  // The sections have 5, 3 and 3 items, each an odd number. The last item of each takes 30761,
  // 30763 and 30765 in place of 30760, 30762 and 30764. The values are N/A because nothing
  // supplies readings here.
  EXPECT_EQ(out.str(),
            "30756 30757 30758=Hardware Monitor\n"
            "30756 30759=CPU\n"
            "30760 30762=Frequency 30764=N/A\n"
            "30760 30762=Temperature 30764=N/A\n"
            "30760 30762=APU Freq 30764=N/A\n"
            "30760 30762=Ratio 30764=N/A\n"
            "30761 30763=Core Voltage 30765=N/A\n"
            "30766\n"
            "30756 30759=Memory\n"
            "30760 30762=Frequency 30764=N/A\n"
            "30760 30762=Voltage 30764=N/A\n"
            "30761 30763=Capacity 30765=N/A\n"
            "30766\n"
            "30756 30759=Voltage\n"
            "30760 30762=+12V 30764=N/A\n"
            "30760 30762=+5V 30764=N/A\n"
            "30761 30763=+3.3V 30765=N/A\n");
}

TEST_F(BoardPageTest, TheMonitorRotationRedrawsTheColumnAfterElevenTicks) {
  MakeScreen();
  Build();
  // The page has to be shown first: the tick that redraws works on the column on screen.
  ShowPageNode(gAdvancedPageNode, nullptr);
  LAYOUT_NODE *column = FindNodeById(gAdvancedPageNode, ADVANCED_NODE_KEY_MONITOR_COLUMN);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->Descriptor->ItemKind, (UINT32)ITEM_KIND_MONITOR_COLUMN);
  LAYOUT_NODE *value = WithKey(column, ADVANCED_NODE_KEY_MONITOR_VALUE).front();
  // The first eleven ticks do nothing visible but count the position up from 0 to 11.
  for (int tick = 1; tick <= 11; tick++) {
    CycleHardwareMonitorText();
    EXPECT_EQ(gHardwareMonitorPosition, tick);
  }
  // The twelfth tick redraws the column (levels applied) and starts again.
  value->PendingLevel = NODE_UPDATE_NONE;
  CycleHardwareMonitorText();
  // The position starts again at 1, not 0, so the tick that redraws counts as the first of the
  // next round. Later redraws therefore come eleven ticks apart.
  EXPECT_EQ(gHardwareMonitorPosition, 1);
  EXPECT_EQ(value->PendingLevel, NODE_UPDATE_NONE) << "the refresh applied what it raised";
  EXPECT_EQ(Shown(value), "N/A") << "without a provider the value keeps its text";
}

TEST_F(BoardPageTest, TheFocusedControlsHelpGoesToTheHelpLineAndIsRemembered) {
  MakeScreen();
  Build();
  ShowPageNode(gAdvancedPageNode, nullptr);
  LAYOUT_NODE *row = FindFormRowByPageKey(10009);
  ASSERT_NE(row, nullptr);
  // Nothing has navigated to the form, so the current row is set by hand. The help callback notes
  // the focused control in that row.
  gCurrentFormRow = row;
  // The first group of a control with help.
  LAYOUT_NODE *group = nullptr;
  CONTROL_INFO *control = nullptr;
  // The control must have a help text that is not empty, or the label could not be told from a
  // cleared one. Its Sequence must not be 0 either, so that a remembered 0 cannot pass for this
  // control.
  for (LAYOUT_NODE *g : Kids(ControlList(row))) {
    CONTROL_INFO *c = ControlOfNode(g);
    if (g->Descriptor->ItemKind == ITEM_KIND_CONTROL_ROW_GROUP && c && c->HelpStringId != 0xFFFF && c->HelpStringId &&
        !Text((EFI_HII_HANDLE)(UINTN)c->HiiHandle, c->HelpStringId).empty() && c->Sequence != 0) {
      group = g;
      control = c;
      break;
    }
  }
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Descriptor->RowCallback, (NODE_ROW_CALLBACK)OnFormControlHelp);
  CWidgetBase *label = NodeWidgetBase(GetAdvancedHelpLabel());
  ASSERT_NE(label, nullptr);

  // The second argument tells the two cases apart: null when the group takes the focus, a pointer
  // when it is left.
  group->Descriptor->RowCallback(group->Descriptor, nullptr, 32, nullptr);
  std::u16string help = Text((EFI_HII_HANDLE)(UINTN)control->HiiHandle, control->HelpStringId);
  ASSERT_NE(label->ValueText, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)label->ValueText), help);
  EXPECT_EQ(label->ValueKind, (UINT32)VALUE_KIND_TEXT);
  // A control is remembered by two numbers, its Sequence and its PadAfterHelp. The favourites
  // identify their controls by the same pair.
  EXPECT_EQ(GetFormRowRememberedOrdinal(row), control->Sequence);
  EXPECT_EQ(GetFormRowRememberedInstanceKey(row), control->PadAfterHelp);

  // Leaving the group: an empty text, the remembered control stays.
  SetFormRowRememberedControl(row, 77, 78);
  INT32 left = 3;
  group->Descriptor->RowCallback(group->Descriptor, &left, 32, nullptr);
  ASSERT_NE(label->ValueText, nullptr);
  // The help line is cleared with an empty string and not by dropping the text, so ValueText stays
  // a valid pointer.
  EXPECT_EQ(label->ValueText[0], 0);
  EXPECT_EQ(GetFormRowRememberedOrdinal(row), 77u);
  EXPECT_EQ(GetFormRowRememberedInstanceKey(row), 78u);
}

TEST_F(BoardPageTest, ThePageBuildsItsWidgetsAt1024x768) {
  MakeScreen();
  Build();
  ShowPageNode(gAdvancedPageNode, nullptr);
  CWidget *root = NodeVisual(gAdvancedPageNode);
  ASSERT_NE(root, nullptr);
  // The page hangs under the layer widget made by MakeScreen, which is why the screen has to exist
  // before the page is shown.
  EXPECT_EQ(root->GetParent(), gPageLayerWidget);
  // These numbers hold for a 1024x768 screen only. The monitor column, for example, reaches the
  // right edge: 844 + 180 = 1024.
  struct Case {
    INT32 key;
    INT32 x, y, w, h;
  } cases[] = {
      {ADVANCED_NODE_KEY_ROOT, 0, 0, 1024, 768},         {ADVANCED_NODE_KEY_FORM_AREA, 0, 81, 1024, 607},
      {ADVANCED_NODE_KEY_FORM_LIST, 0, 30, 837, 466},    {ADVANCED_NODE_KEY_MONITOR_COLUMN, 844, 80, 180, 608},
      {30767, 0, 708, 1024, 29},                         {30727, 0, 0, 1024, 75},
  };
  for (const Case &c : cases) {
    // The root is taken directly and the other nodes are searched for below it by key.
    LAYOUT_NODE *node = c.key == ADVANCED_NODE_KEY_ROOT ? gAdvancedPageNode : FindNodeById(gAdvancedPageNode, c.key);
    ASSERT_NE(node, nullptr) << c.key;
    CWidget *v = NodeVisual(node);
    ASSERT_NE(v, nullptr) << c.key;
    EXPECT_EQ(v->GetX(), c.x) << c.key;
    EXPECT_EQ(v->GetY(), c.y) << c.key;
    EXPECT_EQ(v->GetWidth(), c.w) << c.key;
    EXPECT_EQ(v->GetHeight(), c.h) << c.key;
  }
  // The start form's rows have their widgets too.
  LAYOUT_NODE *row = FindFormRowByPageKey(ADVANCED_START_FORM_ID);
  ASSERT_NE(row, nullptr);
  EXPECT_NE(NodeVisual(ControlList(row)), nullptr);
}

TEST_F(BoardPageTest, FindFormRowByIndexSkipsTheRowsOfRemovedPages) {
  Build();
  PAGE_INFO *page = PageOfForm(10010);
  ASSERT_NE(page, nullptr);
  LAYOUT_NODE *row = FindFormRowByIndex(page->PageIndex);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(GetFormRowFormId(row), 10010);
  // An index without a page gives null and is no error for the caller to prepare for.
  EXPECT_EQ(FindFormRowByIndex(0xFFF0), nullptr);

  UINT64 handle = page->HiiHandle;
  // The row stays in the list with its old data; the lookup must refuse it because of the page's
  // handle.
  page->HiiHandle = PAGE_HANDLE_REMOVED;
  EXPECT_EQ(FindFormRowByIndex(page->PageIndex), nullptr) << "the page went with its package list";
  page->HiiHandle = handle;

  // The slot now holds another form: the old row is not its row.
  UINT16 form = page->FormId;
  // The row was made for form 10010 and keeps that id. When the slot holds another form the two no
  // longer match, and the lookup must not hand out the old row.
  page->FormId = 4242;
  EXPECT_EQ(FindFormRowByIndex(page->PageIndex), nullptr);
  page->FormId = form;
  // With both fields restored the same node is found again, so the lookup checks the page table on
  // each call and removes nothing.
  EXPECT_EQ(FindFormRowByIndex(page->PageIndex), row);
}

// The table of the default favourites, kept here as the user sees it: (prompt, form).
const std::set<std::pair<UINT16, UINT16>> kDefaults = {
    {1975, 10009}, {2021, 10009}, {1839, 10009}, {1843, 10009}, {1842, 10009}, {1846, 10009},
    {1849, 10009}, {1938, 10009}, {195, 10037},  {505, 10010},  {2918, 10010}, {38, 10015},
    {2338, 10015}, {36, 10089},   {1773, 10089}, {1218, 10015},
};

TEST_F(BoardPageTest, DefaultFavoritesAreSeededOnlyWhenMyFavIsMissing) {
  SeedDefaultFavorites();
  ASSERT_NE(gFavoriteList, nullptr);
  ASSERT_GT(gFavoriteCount, 0);
  // Every record names a control of its form whose prompt is in the table.
  std::set<std::pair<UINT16, UINT16>> seen;
  for (UINT16 i = 0; i < gFavoriteCount; i++) {
    const FAVORITE_RECORD &r = gFavoriteList[i];
    PAGE_INFO *page = PageOfForm(r.FormId);
    ASSERT_NE(page, nullptr);
    // A record does not hold the prompt. The control is found again by form, Sequence and
    // PadAfterHelp, and its prompt is then looked up in the table.
    const CONTROL_INFO *match = nullptr;
    for (CONTROL_INFO *c : Controls(page))
      if (c->QuestionOp && c->Sequence == r.Ordinal && c->PadAfterHelp == r.InstanceKey) match = c;
    ASSERT_NE(match, nullptr) << r.FormId << " " << r.Ordinal;
    std::pair<UINT16, UINT16> key = {GetPromptStringId(match->QuestionOp), r.FormId};
    EXPECT_EQ(kDefaults.count(key), 1u) << key.first << " on " << key.second;
    seen.insert(key);
  }
  // And every control of the board that the table names is there.
  size_t expected = 0;
  for (const auto &d : kDefaults) {
    PAGE_INFO *page = PageOfForm(d.second);
    if (!page) continue;
    for (CONTROL_INFO *c : Controls(page))
      if (c->QuestionOp && GetPromptStringId(c->QuestionOp) == d.first &&
          GetConditionCompareValue(c, nullptr) != 0xFFFF)
        expected++;
  }
  EXPECT_EQ(gFavoriteCount, expected);
  EXPECT_FALSE(seen.empty());

  // With "MyFav" stored nothing is seeded.
  FreeFavoriteList();
  UINT8 stored[6] = {1, 0, 2, 0, 0x19, 0x27};
  ASSERT_EQ(gRT->SetVariable((CHAR16 *)FAVORITE_VARIABLE_NAME, &gFavoritesVariableGuid, 7, sizeof(stored), stored),
            EFI_SUCCESS);
  SeedDefaultFavorites();
  EXPECT_EQ(gFavoriteList, nullptr);
  EXPECT_EQ(gFavoriteCount, 0);
  // Unless the favourites page asked for a reseed.
  gFavoritesReseedRequested = 1;
  SeedDefaultFavorites();
  EXPECT_EQ(gFavoriteCount, expected);
  EXPECT_EQ(gFavoritesReseedRequested, 0);
}

}  // namespace
}  // namespace advanced_test

namespace advanced_test {
namespace {

// The Boot form's boot order: the template becomes one choice per boot option, each
// offering every option's name and "Disabled", the current one shown.
TEST_F(BoardPageTest, TheBootFormHasOneOrderChoicePerBootOption) {
  const std::vector<std::u16string> names = {u"Disk A", u"Disk B", u"Disk C"};
  std::vector<uint16_t> order;
  for (size_t i = 0; i < names.size(); i++) {
    char16_t name[9] = u"Boot0000";
    // Index 7 is the last digit, giving Boot0000, Boot0001 and Boot0002. One character is
    // replaced, so this works for up to ten options.
    name[7] = char16_t(u'0' + i);
    fwtools::Bytes option = loadopt::LoadOption(LOAD_OPTION_ACTIVE, names[i], loadopt::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI"));
    ASSERT_EQ(machine->variables.Set((const CHAR16 *)name, &gEfiGlobalVariableGuid, 7, option.size(), option.data()),
              EFI_SUCCESS);
    order.push_back((uint16_t)i);
  }
  fwtools::Bytes words = loadopt::Words(order);
  ASSERT_EQ(machine->variables.Set(u"BootOrder", &gEfiGlobalVariableGuid, 7, words.size(), words.data()), EFI_SUCCESS);
  // SetUp loaded the cache before these options existed. They are enumerated first, then the cache
  // is loaded again, and only then is the page built from both.
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  Build();
  PAGE_INFO *boot = PageOfForm(10015);
  ASSERT_NE(boot, nullptr);
  LAYOUT_NODE *list = ControlList(FindFormRowByIndex(boot->PageIndex));
  ASSERT_NE(list, nullptr);
  std::vector<std::string> prompts;
  for (LAYOUT_NODE *group : Kids(list)) {
    // Only groups that own a copy of their control come from the template; the form's other rows
    // are passed over.
    if (!NodeHasDescriptor(group) || !group->Descriptor->OwnsControlCopy) continue;
    std::vector<LAYOUT_NODE *> parts = Kids(group);
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(group->Descriptor->DisplayState, DISPLAY_STATE_NORMAL) << Shown(parts[0]);
    prompts.push_back(Shown(parts[0]));
  }
  // The prompts are numbered by position and do not carry the options' names.
  EXPECT_EQ(prompts, (std::vector<std::string>{"Boot Option #1", "Boot Option #2", "Boot Option #3"}));
  // Opening the form expands the list again in place: the same choices, shown.
  LAYOUT_NODE *row = FindFormRowByIndex(boot->PageIndex);
  // The rebuild may replace the nodes, so the control list is looked up again below and the
  // earlier pointer is not used any more.
  RebuildPageItems(row, boot);
  std::vector<std::string> again;
  for (LAYOUT_NODE *group : Kids(ControlList(row))) {
    if (!NodeHasDescriptor(group) || !group->Descriptor->OwnsControlCopy) continue;
    EXPECT_EQ(group->Descriptor->DisplayState, DISPLAY_STATE_NORMAL);
    again.push_back(Shown(Kids(group)[0]));
  }
  // Equal lists mean that the second expansion neither doubled a choice nor lost one.
  EXPECT_EQ(again, prompts);
}

}  // namespace
}  // namespace advanced_test
