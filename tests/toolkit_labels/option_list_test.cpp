// The option list: rows and height from the bound record, the status markup, colour
// codes (and their bounds), the keys with scrolling, the reports of a choice, the modal
// box path and rebinding.
#include "tests/toolkit_labels/labels_fixture.h"

namespace toolkit_test {
namespace {

// Helpers for reading the geometry and focus look of the rows. They index Items directly, so the
// row number must be below OptionCount.
class OptionListTest : public LabelsTest {
 protected:
  INT32 RowHeight(COptionList *list, int i) { return list->Items[i]->TextWidget()->GetHeight(); }
  // A row's text top and bottom relative to the inner content widget's top.
  INT32 Top(COptionList *list, int i) {
    // Both positions are screen coordinates, so the difference includes any scrolling of Content:
    // 0 is the top edge of the inner widget, and a row scrolled out above it gives a negative
    // value.
    return list->Items[i]->TextWidget()->GetScreenY() - list->ContentWidget->GetScreenY();
  }
  INT32 Bottom(COptionList *list, int i) { return Top(list, i) + RowHeight(list, i); }
  // Calls Settle after the key, so tests that go on to read Top, Bottom or Content's position use
  // this instead of calling HandleKey themselves.
  void Key(COptionList *list, UINT32 action, BOOLEAN consumed = TRUE) {
    EXPECT_EQ(list->HandleKey(action), consumed) << "action " << action;
    Settle();
  }
  // Collects each focused row instead of stopping at the first, so a row that wrongly kept the
  // look after the highlight moved makes the comparison fail. Rows left over from an earlier,
  // longer binding are not looked at.
  std::vector<int> FocusedRows(COptionList *list) {
    std::vector<int> rows;
    for (int i = 0; i < list->OptionCount; i++)
      if (list->Items[i]->Focused) rows.push_back(i);
    return rows;
  }
};

// With no record bound the list still has its content container and its ten visible rows, but no
// options.
TEST_F(OptionListTest, FrameAndPartsOfANewList) {
  COptionList *list = MakeList(nullptr);
  EXPECT_EQ(list->Widget->GetAuxFlag4(), 1);
  EXPECT_EQ(list->Widget->GetAuxFlag3(), 1);
  EXPECT_EQ(list->Widget->GetGlow(), 1);
  EXPECT_EQ(list->FrameBorderColor, 0xFFFFFFFFu);
  EXPECT_EQ(list->FrameFillColor, 0xFF000000u);
  ASSERT_NE(list->Content, nullptr);
  EXPECT_EQ(list->GetChildParent(), list->Content);
  EXPECT_EQ(list->Content->GetAutoHeight(), 1);
  EXPECT_EQ(list->VisibleRows, 10);
  EXPECT_EQ(list->OptionCount, 0);
}

TEST_F(OptionListTest, TwelveOptionsMakeTheListTenRowsHighAndDownScrollsTheEleventhIntoView) {
  COptionList *list = MakeList(Numbered(12));
  ASSERT_EQ(list->OptionCount, 12);
  EXPECT_EQ(list->VisibleRows, 10);
  INT32 sum = 0;
  for (int i = 0; i < 10; i++) sum += RowHeight(list, i);
  ASSERT_GT(sum, 0);
  // The 8 is added once for the whole list, not per row; the two-row lists further down use the
  // same figure.
  EXPECT_EQ(list->Widget->GetHeight(), sum + 8);
  for (int i = 0; i < 12; i++) {
    // The texts count from 1 while the indices count from 0, so row 0 shows "Option 1". Copying
    // the narrow digits one by one into a UTF-16 string works because they are plain ASCII.
    std::string digits = std::to_string(i + 1);
    EXPECT_EQ(Shown(list->Items[i]), u"Option " + std::u16string(digits.begin(), digits.end()));
    EXPECT_EQ(list->Items[i]->Widget->GetX(), 10);
    EXPECT_EQ(list->Items[i]->Index, (UINT32)i);
  }
  // Rows 1-9 are in view: no scrolling.
  for (int i = 1; i <= 9; i++) Key(list, ACTION_DOWN);
  EXPECT_EQ(list->HighlightedIndex, 9);
  // The highlight moved nine times, but an unscrolled content shows that moves within the view
  // leave the list where it is.
  EXPECT_EQ(list->Content->GetY(), 0);
  EXPECT_EQ(FocusedRows(list), std::vector<int>{9});
  // Row 10 lies below: its bottom is brought to the visible bottom, less the frame inset.
  Key(list, ACTION_DOWN);
  EXPECT_EQ(list->HighlightedIndex, 10);
  EXPECT_LT(list->Content->GetY(), 0);
  EXPECT_EQ(Bottom(list, 10), list->ContentWidget->GetHeight() - list->FrameInset);
  Key(list, ACTION_DOWN);
  Key(list, ACTION_DOWN);  // stays on the last
  EXPECT_EQ(list->HighlightedIndex, 11);
  EXPECT_EQ(Bottom(list, 11), list->ContentWidget->GetHeight() - list->FrameInset);
  // Home scrolls the first back to the top.
  Key(list, ACTION_HOME);
  EXPECT_EQ(list->HighlightedIndex, 0);
  // The first row comes to rest at the frame inset rather than at 0, just as a row scrolled in
  // from below stops one inset short of the bottom.
  EXPECT_EQ(Top(list, 0), list->FrameInset);
  EXPECT_EQ(FocusedRows(list), std::vector<int>{0});
}

TEST_F(OptionListTest, PageKeysJumpByTheVisibleRows) {
  COptionList *list = MakeList(Numbered(25));
  // The steps run on one list, so each starts from the view the previous one left. Rows 0-9 show
  // at first; 19 at the bottom makes it 10-19, 24 makes it 15-24, and going up to 5 puts 5 at the
  // top, so the next page up starts from row 4.
  struct Step {
    UINT32 action;
    INT16 highlight;
  } steps[] = {
      {ACTION_PAGE_DOWN, 19},  // first row below the view is 10: 10 + 10 - 1
      {ACTION_PAGE_DOWN, 24},  // 20 + 9 clipped to the last
      {ACTION_PAGE_UP, 5},     // first row above the view from 24 back is 14: 14 - 10 + 1
      {ACTION_PAGE_UP, 0},     // 4 - 9 is negative
      {ACTION_PAGE_UP, 0},     // nothing above: nothing moves
      {ACTION_END, 24},
      {ACTION_UP, 23},
  };
  for (const Step &s : steps) {
    Key(list, s.action);
    EXPECT_EQ(list->HighlightedIndex, s.highlight) << "action " << s.action;
    EXPECT_EQ(FocusedRows(list), std::vector<int>{s.highlight});
    // The highlighted row is always fully in view afterwards.
    EXPECT_GE(Top(list, s.highlight), 0);
    EXPECT_LE(Bottom(list, s.highlight), list->ContentWidget->GetHeight());
  }
}

TEST_F(OptionListTest, StatusMarkupHidesTheThirdOptionAndThePageKeys) {
  COptionList *list = MakeList(Options({u"First", u"Second", u"[:Status    ] text"}));
  ASSERT_EQ(list->OptionCount, 2);
  // The third option is not turned into a row: OptionCount drops to 2, and the height below is
  // made of the two remaining rows only.
  EXPECT_EQ(list->StatusRowHidden, 1);
  EXPECT_EQ(list->Widget->GetHeight(), RowHeight(list, 0) + RowHeight(list, 1) + 8);
  Key(list, ACTION_DOWN);
  Key(list, ACTION_DOWN);
  EXPECT_EQ(list->HighlightedIndex, 1);
  Key(list, ACTION_HOME);
  Key(list, ACTION_END);
  EXPECT_EQ(list->HighlightedIndex, 1);
  Key(list, ACTION_PAGE_UP);
  // The page keys are still consumed, as Key checks, but the highlight stays at 1. Page down is
  // then tried from row 0 for the same reason: a move would be visible.
  EXPECT_EQ(list->HighlightedIndex, 1);
  Key(list, ACTION_HOME);
  Key(list, ACTION_PAGE_DOWN);
  EXPECT_EQ(list->HighlightedIndex, 0);
}

// Only three options whose third text has "[:" and a "]" as 13th character count; short
// texts are never read past their end.
TEST_F(OptionListTest, StatusMarkupRecognition) {
  // In "[:0123456789]" the two opening characters and ten digits fill places 1 to 12, which puts
  // the bracket at place 13. With a fourth option the same text is an ordinary row.
  struct Case {
    std::vector<const char16_t *> texts;
    INT32 rows;
  } cases[] = {
      {{u"a", u"b", u"[:0123456789]"}, 2},
      {{u"a", u"b", u"[:012345678]x"}, 3},  // "]" one too early
      {{u"a", u"b", u"[:"}, 3},             // ends before the 13th character
      {{u"a", u"b", u"[:0123456789"}, 3},   // the terminator is the 13th
      {{u"a", u"b", u"(:0123456789]"}, 3},
      {{u"a", u"b", nullptr}, 3},           // an option without text
      {{u"a", u"b", u"[:0123456789]", u"d"}, 4},
  };
  for (const Case &c : cases) {
    COptionList *list = MakeList(Options(c.texts));
    // The message quotes just two characters because the shortest third text, "[:", has no more
    // before its terminator. Each case needs at least three texts for this index to exist.
    EXPECT_EQ(list->OptionCount, c.rows) << "third text " << (c.texts[2] ? std::string(c.texts[2], c.texts[2] + 2) : "null");
    list->Widget->DeletingDestructor(1);
  }
  EXPECT_TRUE(IsOptionStatusMarkup((const CHAR16 *)u"[:0123456789]"));
  EXPECT_FALSE(IsOptionStatusMarkup(nullptr));
}

TEST_F(OptionListTest, ColourCodeParsing) {
  // The header takes 25 characters: "[:C", a separator, two hex digits of length, a separator, two
  // colours of eight hex digits with a separator between them, and a last separator. 0B is 11, so
  // "Hello world!" loses its "!"; 20 is 32 and is cut to the two characters of "Hi". Since
  // lower-case digits count as 0, FFff0000 reads as FF000000.
  struct Case {
    const char16_t *text;
    BOOLEAN found;
    std::u16string shown;
    UINT32 text_colour, background;
  } cases[] = {
      {u"[:C 05 FFFFFFFF FF000000 Hello world", TRUE, u"Hello", 0xFFFFFFFFu, 0xFF000000u},
      {u"[:C-0B-FF00FF00-FF0000FF-Hello world!", TRUE, u"Hello world", 0xFF00FF00u, 0xFF0000FFu},
      {u"[:C 20 FFFFFFFF FF000000 Hi", TRUE, u"Hi", 0xFFFFFFFFu, 0xFF000000u},  // longer than the text
      {u"[:C 05 FFFFFFFF FF000000 ", TRUE, u"", 0xFFFFFFFFu, 0xFF000000u},     // header only
      {u"[:C 03 FF00FF00 FFff0000 Abcdef", TRUE, u"Abc", 0xFF00FF00u, 0xFF000000u},  // lower case counts 0
      {u"[:C 05 FFFFFFFF FF000000", FALSE, u"", 0, 0},  // no separator before the text
      {u"[:C 05 FFFF", FALSE, u"", 0, 0},               // truncated header
      {u"[:c 05 FFFFFFFF FF000000 Hello", FALSE, u"", 0, 0},
      {u"", FALSE, u"", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    size_t n = std::char_traits<char16_t>::length(c.text);
    // The copy has exactly the text and its terminator on the heap, so a parser that read further
    // would leave the allocation, where a memory checker can notice it. Inside a string literal
    // the same read could go unseen.
    std::unique_ptr<char16_t[]> exact(new char16_t[n + 1]);
    memcpy(exact.get(), c.text, (n + 1) * sizeof(char16_t));
    OPTION_COLOR_CODE code;
    EXPECT_EQ(ParseOptionColorCode((const CHAR16 *)exact.get(), &code), c.found);
    // Text may be null when no code is found, so an empty string stands in for it. The length and
    // colours are compared in those cases too, which means the parser has to zero them even when
    // it returns FALSE.
    EXPECT_EQ(std::u16string((const char16_t *)(code.Text ? code.Text : (const CHAR16 *)u""), code.Length), c.shown);
    EXPECT_EQ(code.TextColor, c.text_colour);
    EXPECT_EQ(code.BackgroundColor, c.background);
  }
  OPTION_COLOR_CODE code;
  EXPECT_FALSE(ParseOptionColorCode(nullptr, &code));
}

TEST_F(OptionListTest, ColourCodedOptionShowsItsTextInItsColours) {
  // Four options are used, so the rule for a marked third text cannot apply and the third entry
  // stays a row.
  COptionList *list = MakeList(Options({u"Plain", u"[:C 05 FFFFFFFF FF000000 Hello world",
                                        u"[:C 00 FF00FF00 FF00FF00 Ignored", u"[:C 05 FFFF"}));
  ASSERT_EQ(list->OptionCount, 4);
  COptionItem *hello = list->Items[1];
  EXPECT_EQ(Shown(hello), u"Hello");
  EXPECT_EQ(hello->TextWidget()->GetForegroundColor(), 0xFFFFFFFFu);
  EXPECT_EQ(hello->Widget->GetBackgroundColor(), 0xFF000000u);
  // The code's colours are the row's normal look and must not be mistaken for a focus highlight.
  EXPECT_EQ(hello->Focused, 0);
  // Length 0: the row keeps its (empty) text and colours.
  EXPECT_EQ(list->Items[2]->DisplayText, nullptr);
  EXPECT_EQ(list->Items[2]->Widget->GetHeight(), 0);
  // A truncated code is no code: the text shows as it is.
  EXPECT_EQ(Shown(list->Items[3]), u"[:C 05 FFFF");
}

TEST_F(OptionListTest, ItemColoursFallBackToTheListsOwn) {
  // The focused background is given twice, for the list (11) and for the items (21), to show which
  // one wins. The text colour is given only for the list, so the rows must inherit it.
  Props p;
  p.numbers = {{PROP_OPTION_LIST_TEXT_COLOR, 0xFF000010u},
               {PROP_OPTION_LIST_FOCUSED_BACKGROUND_COLOR, 0xFF000011u},
               {PROP_OPTION_ITEM_COLOR_FIRST + OPTION_ITEM_FOCUSED_BACKGROUND, 0xFF000021u},
               {PROP_OPTION_ITEM_COLOR_FIRST + OPTION_ITEM_HOVER_FOCUSED_TEXT, 0xFF000022u},
               {PROP_DISABLED_TEXT_COLOR, 0xFF000023u},
               {PROP_FONT_SIZE, 16}};
  COptionList *list = MakeList(Numbered(2), Properties(p));
  COptionItem *row = list->Items[0];
  EXPECT_EQ(row->TextColor, 0xFF000010u);               // list's own
  EXPECT_EQ(row->FocusedBackgroundColor, 0xFF000021u);  // item colour wins
  EXPECT_EQ(row->HoverFocusedTextColor, 0xFF000022u);
  EXPECT_EQ(row->DisabledTextColor, 0xFF000023u);
  EXPECT_EQ(row->TextElement->FontSize, 16);
  // Checks that the inherited colour was also applied to the text widget, not merely stored in the
  // row.
  EXPECT_EQ(row->TextWidget()->GetForegroundColor(), 0xFF000010u);
}

TEST_F(OptionListTest, ChoicesReportTheIndex) {
  struct Case {
    const char *name;
    std::vector<UINT32> keys;
    std::vector<std::string> reports;
    // Highlight and selection are separate. Enter reports the highlight and leaves the selection
    // at 0, while plus and minus move both. Plus counts from the highlight: after End that is 3,
    // so the next is 0; counting from the selection, still 0, would have given 1.
    INT16 highlight, selected;
  } cases[] = {
      {"enter on the highlight", {ACTION_DOWN, ACTION_SELECT}, {"9:1"}, 1, 0},
      {"plus on the last wraps to 0", {ACTION_END, ACTION_PLUS}, {"9:0"}, 0, 0},
      {"plus steps", {ACTION_PLUS, ACTION_PLUS}, {"9:1", "9:2"}, 2, 2},
      {"minus on the first wraps to the last", {ACTION_MINUS}, {"9:3"}, 3, 3},
      {"escape", {ACTION_DOWN, ACTION_ABORT}, {"13:null"}, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gLabelReports.clear();
    COptionList *list = MakeList(Numbered(4));
    for (UINT32 key : c.keys) EXPECT_TRUE(list->HandleKey(key));
    EXPECT_EQ(gLabelReports, c.reports);
    EXPECT_EQ(list->HighlightedIndex, c.highlight);
    EXPECT_EQ(list->SelectedIndex, c.selected);
    // Only event 9 carries an index. The escape report is "13:null", and std::stoi would throw on
    // its text; for the others substr(2) skips the "9:". Calling back() requires each case to
    // expect at least one report.
    if (c.reports.back()[0] == '9') {
      EXPECT_EQ(gChosenIndex, (UINT16)std::stoi(c.reports.back().substr(2)));
    }
    EXPECT_EQ(list->Widget->GetFocusable(), 1);  // a choice by '+' or '-' leaves it focusable
    list->Widget->DeletingDestructor(1);
  }
}

TEST_F(OptionListTest, PlusReportsFromAnUnfocusableListAndLeavesItUnfocusable) {
  COptionList *list = MakeList(Numbered(3));
  list->SetFocusable(0);
  list->HandleKey(ACTION_SELECT);
  EXPECT_TRUE(gLabelReports.empty());  // Enter: the list must be focusable
  list->HandleKey(ACTION_ABORT);
  EXPECT_TRUE(gLabelReports.empty());
  // The look is recorded here instead of being written out as a fixed row, because the check after
  // plus is only that nothing about it changed.
  const std::vector<int> looks = FocusedRows(list);  // Escape gave the selected row the look
  list->HandleKey(ACTION_PLUS);
  // Unlike Enter and Escape, plus reports although the list is not focusable; it steps from row 0
  // to row 1.
  EXPECT_EQ(gLabelReports, std::vector<std::string>{"9:1"});
  EXPECT_EQ(list->Widget->GetFocusable(), 0);
  // '+' leaves the rows' focus look alone.
  EXPECT_EQ(FocusedRows(list), looks);
}

TEST_F(OptionListTest, EscapeGivesTheFocusLookBackToTheSelectedRow) {
  COptionList *list = MakeList(Numbered(5));
  SelectValue(list, 2);
  list->OnFocusIn();
  EXPECT_EQ(FocusedRows(list), std::vector<int>{2});
  list->HandleKey(ACTION_DOWN);
  EXPECT_EQ(FocusedRows(list), std::vector<int>{3});
  list->HandleKey(ACTION_ABORT);
  EXPECT_EQ(FocusedRows(list), std::vector<int>{2});
  // From here the highlight and the look are on different rows: Escape moved only the look back,
  // so the next arrow key would still start from row 3.
  EXPECT_EQ(list->HighlightedIndex, 3);
  list->OnFocusOut();
  EXPECT_EQ(FocusedRows(list), std::vector<int>{2});  // the highlighted row (3) lost it
}

TEST_F(OptionListTest, ValueSelectsOnlyAnExistingOption) {
  struct Case {
    UINT16 value;
    UINT32 kind;
    INT16 highlight, selected;
  } cases[] = {
      {2, VALUE_KIND_OPTION, 2, 2},
      {3, VALUE_KIND_OPTION, 3, 3},
      {4, VALUE_KIND_OPTION, 1, 0},  // one past the last
      {7, VALUE_KIND_OPTION, 1, 0},
      {2, VALUE_KIND_TEXT, 1, 0},    // another kind: not a selection
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " kind " << c.kind);
    COptionList *list = MakeList(Numbered(4));
    // Moves the highlight off row 0 first, so that a refused value (highlight stays 1) can be told
    // from one that selects or resets to row 0.
    list->HandleKey(ACTION_DOWN);
    ASSERT_EQ(FocusedRows(list), std::vector<int>{1});
    // Two characters: the option index goes into the first as a raw number, not as a digit, and
    // the zeroed second one ends the text.
    CHAR16 *value = (CHAR16 *)AllocateZeroedPoolBuffer(2 * sizeof(CHAR16));
    value[0] = c.value;
    list->SetValueKind(c.kind);
    list->SetValueText(value, 1);
    EXPECT_EQ(list->HighlightedIndex, c.highlight);
    EXPECT_EQ(list->SelectedIndex, c.selected);
    // The old highlight loses its look only when the selection moved.
    EXPECT_EQ(FocusedRows(list), c.highlight == 1 ? std::vector<int>{1} : std::vector<int>{});
    list->Widget->DeletingDestructor(1);
  }
}

TEST_F(OptionListTest, ChoiceInsideABoxEndsTheModalLoopInsteadOfReporting) {
  COptionList *list = MakeList(Numbered(4));
  gBoxActive = 1;
  // The exit flag belongs to the shared event loop, so it is cleared first; otherwise a value left
  // from before could pass for the effect of the choice.
  GetEventLoop()->ModalExit = 0;
  list->HandleKey(ACTION_DOWN);
  list->HandleKey(ACTION_DOWN);
  list->HandleKey(ACTION_SELECT);
  EXPECT_TRUE(gLabelReports.empty());
  EXPECT_EQ(gChoiceConfirmed, 1);
  // Inside a box the result travels through globals: the index here, the confirmation flag above
  // and the loop's exit flag below. The activate callback is not called.
  EXPECT_EQ(gChosenIndex, 2);
  EXPECT_EQ(GetEventLoop()->ModalExit, 1);
  // Outside a box the same choice reports and leaves the flags alone.
  gBoxActive = 0;
  // Both flags are cleared by hand, so finding them still 0 afterwards proves that the ordinary
  // path did not set them. The index is different: it is stored on both paths, and going up from 2
  // makes it 1.
  gChoiceConfirmed = 0;
  GetEventLoop()->ModalExit = 0;
  list->HandleKey(ACTION_UP);
  list->HandleKey(ACTION_SELECT);
  EXPECT_EQ(gLabelReports, std::vector<std::string>{"9:1"});
  EXPECT_EQ(gChoiceConfirmed, 0);
  EXPECT_EQ(gChosenIndex, 1);
  EXPECT_EQ(GetEventLoop()->ModalExit, 0);
}

TEST_F(OptionListTest, KeysTheListLeavesToOthers) {
  COptionList *list = MakeList(Numbered(3));
  // An unconsumed key returns FALSE so that the caller can offer it elsewhere; consuming one of
  // these here would take it away from the others.
  for (UINT32 action : {ACTION_LEFT, ACTION_RIGHT, ACTION_PREVIOUS_ITEM, ACTION_ALPHA, ACTION_BACKSPACE}) {
    EXPECT_FALSE(list->HandleKey(action)) << action;
  }
  EXPECT_TRUE(list->HandleKey(ACTION_NEXT_ITEM));  // Tab: the base's navigation
  EXPECT_TRUE(gLabelReports.empty());
}

TEST_F(OptionListTest, ClicksOnRowsAndReleasesElsewhere) {
  COptionList *list = MakeList(Numbered(4), Properties({{}, {{PROP_OPTION_LIST_REPORT_RELEASE, 1}}, {}}));
  list->Items[3]->OnClick(2, 2, 0, list->Items[3]->Widget);
  // A release outside the list produces the same report as Escape, event 13 without a value, but
  // only when the release property is set. The second list lacks it and stays silent.
  list->OnPointerUpElsewhere(0, 0, 0, nullptr);
  EXPECT_EQ(gLabelReports, (std::vector<std::string>{"9:3", "13:null"}));
  gLabelReports.clear();
  COptionList *quiet = MakeList(Numbered(2));
  quiet->OnPointerUpElsewhere(0, 0, 0, nullptr);
  EXPECT_TRUE(gLabelReports.empty());
}

TEST_F(OptionListTest, RecordsWithoutOptionsBuildNothing) {
  // Claims five options but has no array, so the count alone must not be trusted when rows are
  // built.
  DATA_ITEM_OPTION_LIST_RECORD no_array{DATA_ITEM_OPTION_LIST, 5, nullptr, nullptr};
  // A copy of a valid record that still refers to the same options; only the kind is changed, so
  // nothing but the kind can be the cause of the empty list.
  DATA_ITEM_OPTION_LIST_RECORD wrong_kind = *Numbered(3);
  wrong_kind.Kind = DATA_ITEM_OPTION;
  for (DATA_ITEM_OPTION_LIST_RECORD *record : {&no_array, &wrong_kind, Options({})}) {
    COptionList *list = MakeList(record);
    EXPECT_EQ(list->OptionCount, 0);
    EXPECT_EQ(list->Content->GetFirstChild(), nullptr);
    for (UINT32 action : {ACTION_UP, ACTION_DOWN, ACTION_PAGE_UP, ACTION_PAGE_DOWN, ACTION_HOME, ACTION_END,
                          ACTION_SELECT, ACTION_PLUS, ACTION_MINUS}) {
      // The keys are consumed even with no row to move to. Plus and minus matter most here, since
      // wrapping round has no valid index to land on and nothing may be reported.
      EXPECT_TRUE(list->HandleKey(action)) << action;
    }
    list->OnFocusIn();
    list->OnFocusOut();
    EXPECT_TRUE(gLabelReports.empty());
    list->Widget->DeletingDestructor(1);
  }
}

TEST_F(OptionListTest, RebindingReusesRowsAndHidesTheRest) {
  COptionList *list = MakeList(Numbered(6));
  // The row pointers are copied because the list's count drops to 2 on rebinding, and the test
  // still has to reach the rows beyond it and later compare their identity.
  std::vector<COptionItem *> first(list->Items, list->Items + 6);
  list->BindDataItem(Options({u"Alpha", u"Beta"}));
  ASSERT_EQ(list->OptionCount, 2);
  EXPECT_EQ(list->Items[0], first[0]);
  EXPECT_EQ(list->Items[1], first[1]);
  EXPECT_EQ(Shown(list->Items[1]), u"Beta");
  for (int i = 2; i < 6; i++) EXPECT_EQ(first[i]->Widget->GetVisible(), 0) << i;
  EXPECT_EQ(list->Widget->GetHeight(), RowHeight(list, 0) + RowHeight(list, 1) + 8);
  // A row that is no option any more reports nothing.
  first[4]->OnClick(1, 1, 0, first[4]->Widget);
  EXPECT_TRUE(gLabelReports.empty());
  // Binding more again shows the hidden rows.
  list->BindDataItem(Numbered(5));
  ASSERT_EQ(list->OptionCount, 5);
  // Row 4 is the same object as before, shown again rather than created anew. Five options need
  // rows 0 to 4, so the sixth stays hidden.
  EXPECT_EQ(list->Items[4], first[4]);
  EXPECT_EQ(first[4]->Widget->GetVisible(), 1);
  EXPECT_EQ(first[5]->Widget->GetVisible(), 0);
}

TEST_F(OptionListTest, OptionWithoutTextIsAnEmptyRow) {
  COptionList *list = MakeList(Options({u"One", nullptr, u"Three"}));
  // A missing text neither ends the list nor closes the gap: the empty row keeps index 1, so
  // "Three" stays at index 2 and a choice of it would report the right option.
  ASSERT_EQ(list->OptionCount, 3);
  EXPECT_EQ(list->Items[1]->Widget->GetHeight(), 0);
  EXPECT_EQ(Shown(list->Items[2]), u"Three");
}

}  // namespace
}  // namespace toolkit_test
