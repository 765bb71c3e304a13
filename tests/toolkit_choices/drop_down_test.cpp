// The drop-down selector: the height and direction of its list, the status markup of a
// three-option question and the colour code of an option (malformed ones among them), and
// the keys and callbacks that open, close and choose.
#include "tests/toolkit_choices/choices_fixture.h"
#include "common/strings.h"
#include "toolkit/widgets/drop_down.h"
#include "toolkit/widgets/page_container.h"

namespace choices_test {
namespace {

// The callback gets only the binding (gNode), the event and the data, so it finds the selector
// through this global. Make sets it and TearDown clears it.
CDropDownSelector *gSelector = nullptr;
// What the selector's owner heard, with the open flag and the live-refresh flag at the time.
VOID RecordChoice(VOID *Binding, INT32 *Event, VOID *Data) {
  Record(Binding, Event, Data);
  // Each event adds two entries, the open flag and then the live refresh flag, so event i has its
  // pair at 2i and 2i + 1. Code that reads the list must step by two.
  Reports().open_at_report.push_back(gSelector != nullptr ? gSelector->Open : -1);
  Reports().open_at_report.push_back(gLiveRefreshAllowed);
}

// The widgets stand as screen, container, row, selector. Tests with several cases hide a finished
// selector instead of deleting it, so earlier selectors remain in the row while the next one is
// tested.
class DropDownTest : public ChoicesTest {
 protected:
  void SetUp() override {
    ChoicesTest::SetUp();
    // Opening a list sets this global to 0, so a test that ended with an open list would otherwise
    // pass that on to the next one.
    gLiveRefreshAllowed = 1;
    // A scrolling container of 600 pixels with a row in it: the selector's holder and its
    // scroll ancestor, both recording the commands they receive.
    container = Child(screen, 0, 0, 1024, 600);
    Attach(container, "scroll");
    row = Child(container, 20, 0, 400, 40);
    Attach(row, "row");
  }
  void TearDown() override {
    // Cleared before the base class takes the widgets down, so that a report arriving during the
    // teardown cannot reach through a stale pointer.
    gSelector = nullptr;
    ChoicesTest::TearDown();
  }

  // An option-list record over the texts (kept by the test; the list owns the record).
  VOID *Options(const std::vector<std::u16string> &texts) {
    // The record and its option array are separate pool buffers, zeroed so that the fields not set
    // here are 0. The texts belong to the fixture, which frees them after the screen is gone.
    auto *item = (DATA_ITEM_OPTION_LIST_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_OPTION_LIST_RECORD));
    item->Kind = DATA_ITEM_OPTION_LIST;
    item->Count = (UINT8)texts.size();
    item->Options = (DATA_ITEM_OPTION_RECORD *)AllocateZeroedPoolBuffer(texts.size() * sizeof(DATA_ITEM_OPTION_RECORD));
    for (size_t i = 0; i < texts.size(); i++) {
      item->Options[i].Kind = DATA_ITEM_OPTION;
      item->Options[i].ValueKind = VALUE_KIND_TEXT;
      item->Options[i].Text = KeptText(texts[i]);
    }
    return item;
  }

  // A selector in the row at (0, 0), 300 x 36, made and driven in the front end's order.
  CDropDownSelector *Make(const std::vector<std::u16string> &texts, UINT16 selected, INT32 row_y = 0,
                          INT32 flip = -1, UINT32 value_kind = VALUE_KIND_OPTION) {
    row->SetY(row_y);
    CDropDownSelector *s = new CDropDownSelector(row);
    EXPECT_NE(s->Widget, nullptr);
    s->SetWidget(nullptr);
    s->SetBinding(gNode);
    PROPERTY_RECORD **list = NewList();
    Put32(list, PROP_WIDTH, 300);
    Put32(list, PROP_HEIGHT, 36);
    Put32(list, PROP_TEXT_COLOR, 0xFF404040);
    Put32(list, PROP_FOCUSED_TEXT_COLOR, 0xFF000000);
    Put32(list, PROP_DROPDOWN_BUTTON_WIDTH, 30);
    Put32(list, PROP_DROPDOWN_BUTTON_HEIGHT, 30);
    PutFlag(list, PROP_FOCUSABLE, 1);
    // A flip of -1 leaves the property out, which tests the selector's default; 0 and 1 set it
    // explicitly.
    if (flip >= 0) PutFlag(list, PROP_DROPDOWN_FLIP, (UINT8)flip);
    s->ApplyProperties(*list);
    s->SetActivateCallback(RecordChoice);
    s->SetDataItemKind(DATA_ITEM_OPTION_LIST);
    s->BindDataItem(Options(texts));
    s->SetValueKind(value_kind);
    // The selector takes over this pool value. Its size of 8 bytes is that of the four 16-bit
    // words that OwnedIndex allocates, with the index in the first.
    s->SetValueText(OwnedIndex(selected), 8);
    s->SetState(WIDGET_STATE_NORMAL);
    gSelector = s;
    // The records are emptied last, so a test sees only what its own actions cause and not the
    // commands or reports of the setup.
    log.clear();
    Reports() = Report{};
    return s;
  }

  // The characters are widened one by one from a byte string, which works because these texts are
  // plain ASCII.
  static std::vector<std::u16string> Numbered(int count) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < count; i++) {
      std::string n = "Option " + std::to_string(i);
      texts.emplace_back(n.begin(), n.end());
    }
    return texts;
  }

  CWidget *container = nullptr;
  CWidget *row = nullptr;
};

// The container is 600 high. A selector at 460 would start its list at 498 and leave 102 pixels,
// enough for three rows; at 480 the list would start at 518 and leave 82, which is too little, so
// it goes above.
TEST_F(DropDownTest, TheListOpensBelowUnlessItWouldLeaveItsScrollContainer) {
  struct Case {
    int options;
    INT32 row_y;
    INT32 flip;  // -1: the default
    bool above;
  } cases[] = {
      {14, 0, -1, false},   // room below
      {14, 540, -1, true},  // near the bottom: above
      {14, 540, 1, true},
      {14, 540, 0, false},  // flip off: below, past the container's edge
      {3, 460, -1, false},  // a short list fits below
      {3, 480, -1, true},
  };
  for (const Case &c : cases) {
    CDropDownSelector *s = Make(Numbered(c.options), 0, c.row_y, c.flip);
    std::string where = std::to_string(c.options) + " options at " + std::to_string(c.row_y) + " flip " +
                        std::to_string(c.flip);
    // The list shows as many rows as there are options, up to ten.
    EXPECT_EQ(s->List->VisibleRows, c.options < 10 ? c.options : 10) << where;
    s->OpenList();
    CWidget *list = s->List->Widget;
    EXPECT_EQ(s->Open, 1) << where;
    EXPECT_EQ(list->GetVisible(), 1) << where;
    EXPECT_EQ(list->GetFocusable(), 1) << where;
    EXPECT_EQ(list->GetAcceptsPointer(), 1) << where;
    EXPECT_EQ(s->ScrollAncestor, container) << where;
    // Live refresh is held off while the list is open and allowed again when it closes. A close
    // that missed this would leave it off for good.
    EXPECT_EQ(gLiveRefreshAllowed, 0) << where;
    const INT32 below = 36 + 2;
    // The list's y counts from the selector's top: 2 pixels below its 36, or 6 pixels above it. A
    // list 200 high opened above would stand at -206, so its bottom edge is at -6.
    const INT32 above = 0 - list->GetHeight() - 6;
    EXPECT_EQ(list->GetY(), c.above ? above : below) << where << " list height " << list->GetHeight();
    s->CloseList();
    EXPECT_EQ(gLiveRefreshAllowed, 1) << where;
    EXPECT_EQ(list->GetVisible(), 0) << where;
    EXPECT_EQ(list->GetFocusable(), 0) << where;
    s->SetState(WIDGET_STATE_HIDDEN);
  }
}

// A selector lower down in its row: the list opened above still ends just above the
// selector, as its y counts from the selector's own top.
TEST_F(DropDownTest, AListOpenedAboveEndsAboveTheSelectorWhereverTheSelectorStands) {
  CDropDownSelector *s = Make(Numbered(14), 0, 500);
  s->Widget->SetY(24);
  s->OpenList();
  CWidget *list = s->List->Widget;
  EXPECT_EQ(list->GetY(), 0 - list->GetHeight() - 6);
  // The same 6 pixel gap in screen coordinates, where the row's 500 and the selector's 24 are both
  // part of the sum. A y counted from the row instead of the selector would fail here.
  EXPECT_EQ(list->GetScreenY() + list->GetHeight() + 6, s->Widget->GetScreenY());
  s->CloseList();
  s->SetState(WIDGET_STATE_HIDDEN);
}

TEST_F(DropDownTest, TheListsHeightCountsTenRowsAtMost) {
  struct Case {
    int options;
    int rows;
  } cases[] = {{14, 10}, {10, 10}, {4, 4}};
  for (const Case &c : cases) {
    CDropDownSelector *s = Make(Numbered(c.options), 0);
    // Properties applied again once the item is bound size the list by the text's rows.
    PROPERTY_RECORD **list = NewList();
    Put32(list, PROP_WIDTH, 300);
    Put32(list, PROP_HEIGHT, 36);
    s->ApplyProperties(*list);
    // The row height comes from the real font, so it is read from the text element and not written
    // down as a number.
    const INT32 text_height = s->TextElement->Widget->GetHeight();
    // With a height of 0 the comparison below would be 0 against 0 and prove nothing.
    ASSERT_GT(text_height, 0);
    EXPECT_EQ(s->List->Widget->GetHeight(), text_height * c.rows) << c.options;
    EXPECT_EQ(s->List->Widget->GetWidth(), 300) << c.options;
    EXPECT_EQ(s->List->Widget->GetY(), 38) << c.options;
    s->SetState(WIDGET_STATE_HIDDEN);
  }
}

// The header is 13 characters: a letter at index 2, two hex digits of length at 4 and 5, a colour
// letter at 7 and the bracket at 12. In these cases N at index 2 means plain and the other letters
// mean coloured; R as the colour gives red, and B or q gives white. Length 03 cuts "Warm" to
// "War", and FF (255) is limited by the text's end and by 128.
TEST_F(DropDownTest, AThirdOptionsStatusMarkupTurnsTheSelectorIntoAColouredDisplay) {
  const std::u16string long_text(200, u'x');
  struct Case {
    const char *name;
    std::u16string third;
    UINT16 selected;
    std::string shown;
    UINT32 colour;  // 0: the properties' colours (not coloured)
  } cases[] = {
      {"red error", u"[:R 05 R    ]Error", 0, "Error", DROPDOWN_STATUS_RED},
      {"blue is white", u"[:R 05 B    ]Ready", 1, "Ready", DROPDOWN_STATUS_WHITE},
      {"other colour letter is white", u"[:x 03 q    ]Warm", 0, "War", DROPDOWN_STATUS_WHITE},
      {"plain: the selected option", u"[:N 05 R    ]Error", 1, "Option 1", 0},
      {"length past the text", u"[:R FF R    ]Err", 0, "Err", DROPDOWN_STATUS_RED},
      {"at most 128 characters", u"[:R FF R    ]" + long_text, 0, std::string(128, 'x'), DROPDOWN_STATUS_RED},
      {"non-digits count as 0", u"[:R GZ R    ]Error", 0, "", DROPDOWN_STATUS_RED},
      {"lower-case hex is no digit", u"[:R 0a R    ]Error", 0, "", DROPDOWN_STATUS_RED},
      {"ends before its bracket", u"[:R 05 R", 0, "Option 0", 0},
      {"ends at its bracket", u"[:R 05 R    ]", 0, "", DROPDOWN_STATUS_RED},
      {"one short of the bracket", u"[:R 05 R   ]", 1, "Option 1", 0},
      {"no closing bracket", u"[:R 05 R    )Error", 2, "[:R 05 R    )Error", 0},
      {"empty third option", u"", 0, "Option 0", 0},
  };
  for (const Case &c : cases) {
    // With a valid markup the third option's text is shown whichever option is selected: the "blue
    // is white" case has option 1 selected and still shows "Ready".
    CDropDownSelector *s = Make({u"Option 0", u"Option 1", c.third}, c.selected);
    EXPECT_EQ(Narrow(s->DisplayText), c.shown) << c.name;
    const bool coloured = c.colour != 0;
    EXPECT_EQ(s->ColourMode, coloured ? 1 : 0) << c.name;
    // As a status display the selector loses its button, its glow and this third flag, so it no
    // longer looks like something to open.
    EXPECT_EQ(s->Button->Widget->GetVisible(), coloured ? 0 : 1) << c.name;
    EXPECT_EQ(s->Widget->GetGlow(), coloured ? 0 : 1) << c.name;
    EXPECT_EQ(s->Widget->GetAuxFlag3(), coloured ? 0 : 1) << c.name;
    EXPECT_EQ(s->TextColor, coloured ? c.colour : 0xFF404040u) << c.name;
    EXPECT_EQ(s->FocusedTextColor, coloured ? c.colour : 0xFF000000u) << c.name;
    if (coloured && !c.shown.empty()) {
      EXPECT_EQ(s->TextElement->Widget->GetForegroundColor(), c.colour) << c.name;
    }
    s->SetState(WIDGET_STATE_HIDDEN);
  }
}

// Texts that go on after their terminator: a reader that does not stop there finds a
// markup (or more text) that is not the option's.
TEST_F(DropDownTest, TheStatusMarkupIsReadNoFurtherThanTheOptionTextsTerminator) {
  using namespace std::string_literals;
  // The s suffix keeps the characters behind an embedded \0. A string built from the plain literal
  // would end at the first one, and the text beyond the terminator, which these cases need, would
  // be lost.
  struct Case {
    const char *name;
    std::u16string buffer;
    bool markup;
    size_t length;
  } cases[] = {
      {"header cut by the terminator", u"[:R 05 R\0   ]Error"s, false, 0},
      {"bracket just past the terminator", u"[:R 05 R    \0]Error"s, false, 0},
      {"length cut by the terminator", u"[:R FF R    ]Err\0or and more"s, true, 3},
      {"length inside the text", u"[:R 02 R    ]Error"s, true, 2},
      {"empty text", u"[:R 05 R    ]\0Error"s, true, 0},
      {"long text capped", u"[:R FF R    ]"s + std::u16string(300, u'y'), true, 128},
  };
  for (const Case &c : cases) {
    DROPDOWN_STATUS_MARKUP markup;
    CHAR16 *text = KeptText(c.buffer);
    EXPECT_EQ(ParseDropDownStatusMarkup(text, &markup), c.markup) << c.name;
    // The structure is not initialised here, so the parser has to set Length to 0 even when it
    // refuses the text.
    EXPECT_EQ(markup.Length, c.length) << c.name;
    if (c.markup) {
      // Text points into the option's own buffer, just past the 13 header characters, and is not a
      // copy. It is valid only as long as that buffer, and Length has to be used with it because
      // no terminator follows a cut text.
      EXPECT_EQ(markup.Text, text + 13) << c.name;
    }
    // Through the selector: a cut header leaves the selected option shown as it is.
    CDropDownSelector *s = Make({u"Option 0", u"Option 1", c.buffer}, 1);
    EXPECT_EQ(s->ColourMode, c.markup ? 1 : 0) << c.name;
    if (c.markup) {
      EXPECT_EQ(WideStringLength(s->DisplayText), c.length) << c.name;
    }
    s->SetState(WIDGET_STATE_HIDDEN);
  }
  DROPDOWN_STATUS_MARKUP markup;
  EXPECT_FALSE(ParseDropDownStatusMarkup(nullptr, &markup));
}

TEST_F(DropDownTest, APlainValueAfterAColouredOneRestoresTheLook) {
  CDropDownSelector *s = Make({u"Option 0", u"Option 1", u"[:R 05 R    ]Error"}, 0);
  ASSERT_EQ(s->ColourMode, 1);
  // The same question, now with a plain third option.
  DATA_ITEM_OPTION_LIST_RECORD *item = (DATA_ITEM_OPTION_LIST_RECORD *)s->DataItem;
  // The bound record is changed in place, so setting the value and the state again is what makes
  // the selector look at the third option anew.
  item->Options[2].Text = KeptText(u"[:N 05 R    ]Error");
  s->SetValueText(OwnedIndex(1), 8);
  s->SetState(WIDGET_STATE_NORMAL);
  EXPECT_EQ(Narrow(s->DisplayText), "Option 1");
  EXPECT_EQ(s->ColourMode, 0);
  // The colour from the property list is back, so the status colour must not replace it for good
  // when the markup is taken.
  EXPECT_EQ(s->TextColor, 0xFF404040u);
  EXPECT_EQ(s->Button->Widget->GetVisible(), 1);
  EXPECT_EQ(s->Widget->GetGlow(), 1);
  EXPECT_EQ(s->TextElement->Widget->GetForegroundColor(), 0xFF404040u);
}

// Two conditions must hold besides a valid markup: exactly three options, and a value that is an
// option index. Otherwise the same text is an ordinary option and the selected "A" stays on show.
TEST_F(DropDownTest, OnlyAThreeOptionChoiceBecomesAStatusDisplay) {
  struct Case {
    const char *name;
    std::vector<std::u16string> texts;
    UINT32 value_kind;
    bool coloured;
  } cases[] = {
      {"three options", {u"A", u"B", u"[:R 05 R    ]Error"}, VALUE_KIND_OPTION, true},
      {"four options", {u"A", u"B", u"[:R 05 R    ]Error", u"D"}, VALUE_KIND_OPTION, false},
      {"two options", {u"A", u"[:R 05 R    ]Error"}, VALUE_KIND_OPTION, false},
      {"a value that is no option index", {u"A", u"B", u"[:R 05 R    ]Error"}, VALUE_KIND_TEXT, false},
  };
  for (const Case &c : cases) {
    CDropDownSelector *s = Make(c.texts, 0, 0, -1, c.value_kind);
    EXPECT_EQ(s->ColourMode, c.coloured ? 1 : 0) << c.name;
    EXPECT_EQ(Narrow(s->DisplayText), c.coloured ? "Error" : "A") << c.name;
    s->SetState(WIDGET_STATE_HIDDEN);
  }
}

TEST_F(DropDownTest, TheTextAndFrameTakeTheColoursOfTheLook) {
  PROPERTY_RECORD **list = NewList();
  Put32(list, PROP_WIDTH, 300);
  Put32(list, PROP_HEIGHT, 36);
  Put32(list, PROP_TEXT_COLOR, 0xFF000001);
  Put32(list, PROP_FOCUSED_TEXT_COLOR, 0xFF000002);
  Put32(list, PROP_DISABLED_TEXT_COLOR, 0xFF000003);
  Put32(list, PROP_HOVER_TEXT_COLOR, 0xFF000004);
  Put32(list, PROP_HOVER_FOCUSED_TEXT_COLOR, 0xFF000005);
  // The ten state colours are five borders followed by five fills, both in the order normal,
  // focused, disabled, pointer over, pointer over and focused. Look i takes its border from entry
  // i and its fill from entry i + 5: pointer over is look 3 and gets 0xFF000103 and 0xFF000108.
  for (UINT32 i = 0; i < 10; i++) Put32(list, PROP_STATE_COLOR_FIRST + i, 0xFF000100 + i);
  struct Case {
    const char *name;
    INT32 state;
    INT32 hovered;
    UINT8 focused;
    UINT32 text, border, fill;
  } cases[] = {
      {"normal", 0, 0, 0, 0xFF000001, 0xFF000100, 0xFF000105},
      {"focused", 0, 0, 1, 0xFF000002, 0xFF000101, 0xFF000106},
      {"disabled", 1, 1, 1, 0xFF000003, 0xFF000102, 0xFF000107},
      {"pointer over", 0, 1, 0, 0xFF000004, 0xFF000103, 0xFF000108},
      {"pointer over and focused", 0, 1, 1, 0xFF000005, 0xFF000104, 0xFF000109},
  };
  CDropDownSelector *s = new CDropDownSelector(row);
  s->SetWidget(nullptr);
  s->ApplyProperties(*list);
  for (const Case &c : cases) {
    // The state is written straight into the fields so that RefreshColors alone is tested. The
    // disabled case sets all three and expects the disabled colours, so disabled goes before
    // pointer and focus.
    s->State = c.state;
    s->Hovered = c.hovered;
    s->Focused = c.focused;
    s->RefreshColors();
    EXPECT_EQ(s->TextElement->Widget->GetForegroundColor(), c.text) << c.name;
    EXPECT_EQ(s->FrameBorderColor, c.border) << c.name;
    EXPECT_EQ(s->FrameFillColor, c.fill) << c.name;
  }
  // Without a disabled text colour the disabled look is not taken.
  s->DisabledTextColor = 0;
  s->State = 1;
  s->Hovered = 0;
  s->Focused = 0;
  s->RefreshColors();
  EXPECT_EQ(s->TextElement->Widget->GetForegroundColor(), 0xFF000001u);
  EXPECT_EQ(s->FrameBorderColor, 0xFF000100u);
}

// The header is 25 characters: the mark, two hex digits of length, the text colour and the fill
// colour, each followed by a space. Length 05 cuts "Hello world" to "Hello". A cut header, a
// length of 0 or no text after the header makes the whole string count as plain text, header
// included; the status markup, in contrast, accepts a length of 0 and shows nothing.
TEST_F(DropDownTest, AnOptionsColourCodeGivesTheShownTextItsColours) {
  struct Case {
    const char *name;
    std::u16string text;
    std::string shown;
    UINT32 text_colour;  // 0: unchanged
    UINT32 fill;
  } cases[] = {
      {"code", u"[:C 05 FFFFFFFF FF000000 Hello world", "Hello", 0xFFFFFFFF, 0xFF000000},
      {"length past the text", u"[:C FF FF00FF00 FF102030 Hi", "Hi", 0xFF00FF00, 0xFF102030},
      {"header without text", u"[:C 09 FF00FF00 FF102030 ", "[:C 09 FF00FF00 FF102030 ", 0, 0},
      {"cut in the header", u"[:C 05 FFFF", "[:C 05 FFFF", 0, 0},
      {"length 0", u"[:C 00 FF00FF00 FF102030 Hello", "[:C 00 FF00FF00 FF102030 Hello", 0, 0},
      {"no code", u"Plain option", "Plain option", 0, 0},
  };
  for (const Case &c : cases) {
    CDropDownSelector *s = Make({c.text, u"Other"}, 0);
    EXPECT_EQ(Narrow(s->DisplayText), c.shown) << c.name;
    EXPECT_EQ(s->TextColor, c.text_colour != 0 ? c.text_colour : 0xFF404040u) << c.name;
    if (c.text_colour != 0) {
      EXPECT_EQ(s->FocusedTextColor, c.text_colour) << c.name;
      EXPECT_EQ(s->HoverTextColor, c.text_colour) << c.name;
      EXPECT_EQ(s->HoverFocusedTextColor, c.text_colour) << c.name;
      // Entries 5, 6 and 9 are the fills of the normal, the focused and the
      // pointer-over-and-focused look.
      EXPECT_EQ(s->StateColors[5], c.fill) << c.name;
      EXPECT_EQ(s->StateColors[6], c.fill) << c.name;
      EXPECT_EQ(s->StateColors[9], c.fill) << c.name;
      EXPECT_NE(s->StateColors[8], c.fill) << c.name;  // the pointer-over fill is not the code's
    }
    s->SetState(WIDGET_STATE_HIDDEN);
  }
}

// The reports read "event:value", so "9:2" is event 9 with option 2. Choosing in the open list
// only reports the row: SelectedIndex stays 1 until the owner sets a new value. Plus and minus on
// a closed selector move SelectedIndex themselves, to 2 or 0, and report it as well.
TEST_F(DropDownTest, KeysOpenCloseAndChoose) {
  struct Step {
    UINT32 action;
    bool consumed;
    int open_after;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::string> heard;
    UINT16 selected_after;
  } cases[] = {
      {"enter opens, left closes", {{ACTION_SELECT, true, 1}, {ACTION_LEFT, true, 0}}, {}, 1},
      {"right closes without a change", {{ACTION_SELECT, true, 1}, {ACTION_DOWN, true, 1}, {ACTION_RIGHT, true, 0}},
       {}, 1},
      {"down and enter choose", {{ACTION_SELECT, true, 1}, {ACTION_DOWN, true, 1}, {ACTION_SELECT, true, 0}},
       {"9:2"}, 1},
      {"escape closes", {{ACTION_SELECT, true, 1}, {ACTION_ABORT, true, 0}}, {}, 1},
      {"plus on a closed selector chooses at once", {{ACTION_PLUS, true, 0}}, {"9:2"}, 2},
      {"minus on a closed selector chooses at once", {{ACTION_MINUS, true, 0}}, {"9:0"}, 0},
      {"closed: navigation goes up", {{ACTION_DOWN, true, 0}, {ACTION_LEFT, true, 0}}, {}, 1},
      {"closed: escape is not taken", {{ACTION_ABORT, false, 0}}, {}, 1},
  };
  for (const Case &c : cases) {
    CDropDownSelector *s = Make(Numbered(4), 1);
    for (const Step &step : c.steps) {
      // A closed selector still returns true for down and left, though it neither opens nor
      // reports anything. Escape is refused when there is no list to close, so that the caller can
      // act on it.
      EXPECT_EQ(s->HandleKey(step.action), step.consumed) << c.name << " action " << step.action;
      EXPECT_EQ(s->Open, step.open_after) << c.name << " action " << step.action;
      EXPECT_EQ(s->List->Widget->GetVisible(), step.open_after) << c.name << " action " << step.action;
    }
    EXPECT_EQ(Reports().lines, c.heard) << c.name;
    EXPECT_EQ(s->List->SelectedIndex, (INT16)c.selected_after) << c.name;
    // A choice reaches the owner after the list has closed and live refresh is back.
    for (size_t i = 0; i < Reports().open_at_report.size(); i += 2) {
      EXPECT_EQ(Reports().open_at_report[i], 0) << c.name;
      EXPECT_EQ(Reports().open_at_report[i + 1], 1) << c.name;
    }
    s->SetState(WIDGET_STATE_HIDDEN);
  }
}

TEST_F(DropDownTest, ClosingTellsTheHolderToRelayOutAndRepaintBeforeTheChoiceIsReported) {
  CDropDownSelector *s = Make(Numbered(4), 0);
  s->HandleKey(ACTION_SELECT);
  // The message is evaluated only when the check fails, that is when log has an entry, so front()
  // is not called on an empty log.
  EXPECT_TRUE(log.empty()) << log.front();
  s->HandleKey(ACTION_DOWN);
  s->HandleKey(ACTION_SELECT);
  // Both commands go to the row that holds the selector, in this order, and none to the scroll
  // container. Opening the list and moving in it send nothing.
  EXPECT_EQ(log, (Log{"row:Command3", "row:Command65545"}));
  EXPECT_EQ(Reports().lines, (std::vector<std::string>{"9:1"}));
}

TEST_F(DropDownTest, TheButtonAClickAndTheLossOfFocusOpenAndClose) {
  CDropDownSelector *s = Make(Numbered(4), 0);
  INT32 activate = WIDGET_EVENT_ACTIVATE;
  INT32 focus = WIDGET_EVENT_FOCUS_GAINED;
  // The button passes on its other events as well; gaining the focus must not open the list.
  // Activating it toggles, so the second activation closes the list again.
  CDropDownSelector::OnButtonEvent(s, &focus, nullptr);
  EXPECT_EQ(s->Open, 0);
  CDropDownSelector::OnButtonEvent(s, &activate, nullptr);
  EXPECT_EQ(s->Open, 1);
  CDropDownSelector::OnButtonEvent(s, &activate, nullptr);
  EXPECT_EQ(s->Open, 0);
  s->OnClick(10, 10, 0, s->Widget);
  EXPECT_EQ(s->Open, 1);
  // A release on the button or on a row leaves it open; elsewhere closes it.
  s->OnPointerUpElsewhere(0, 0, 0, s->Button->Widget);
  EXPECT_EQ(s->Open, 1);
  s->OnPointerUpElsewhere(0, 0, 0, s->List->ItemAt(1)->Widget);
  EXPECT_EQ(s->Open, 1);
  s->OnPointerUpElsewhere(0, 0, 0, container);
  EXPECT_EQ(s->Open, 0);
  s->OnClick(10, 10, 0, s->Widget);
  s->OnFocusOut();
  EXPECT_EQ(s->Open, 0);
  // Disabled, a click does nothing.
  s->SetState(WIDGET_STATE_DISABLED);
  s->OnClick(10, 10, 0, s->Widget);
  EXPECT_EQ(s->Open, 0);
  // Opening and closing by pointer, button or loss of focus is not a choice, so the owner hears
  // nothing in the whole test.
  EXPECT_TRUE(Reports().lines.empty());
}

}  // namespace
}  // namespace choices_test
