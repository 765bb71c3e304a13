// The popup classes as a user sees them: message boxes with their buttons and progress
// bar, the selection list with its scroll bar and keys, the input box with masked text,
// and the screen each of them puts back.
#include "tests/forms_text_popups/popup_fixture.h"

using namespace popup_test;

namespace {

constexpr CHAR16 kBlock = 0x2588;

// The fixture owns what a window points at. The text record, the control info and the callback
// cookie are members, so they outlive OpenWindow, and only one window may be open at a time
// because the next OpenWindow overwrites them.
class PopupWindowTest : public PopupTest {
 protected:
  // A popup window over the long message with the given type, initialised.
  POPUP_WINDOW_OBJECT *OpenWindow(UINT8 type, UINT16 message = kLongMessage, UINT16 title = kTitle) {
    record = POPUP_TEXT_RECORD{title, MAX_UINT64, message};
    info = PopupInfo(&record);
    VOID *object = nullptr;
    // EXPECT rather than ASSERT in the helpers: a gtest ASSERT returns without a value and so
    // cannot be used in a function that returns a pointer.
    EXPECT_EQ(gPopupWindowClass.Base.Create(&object), EFI_SUCCESS);
    EXPECT_EQ(gPopupWindowClass.Base.Initialise(object, &info), EFI_SUCCESS);
    EXPECT_EQ(gPopupWindowClass.SetType(object, type), EFI_SUCCESS);
    gPopupWindowClass.Base.SetCallback(object, nullptr, CallbackLog::Record, &cookie);
    return (POPUP_WINDOW_OBJECT *)object;
  }
  void Close(POPUP_WINDOW_OBJECT *window) { EXPECT_EQ(gPopupWindowClass.Base.Destroy(window, 1), EFI_SUCCESS); }

  POPUP_TEXT_RECORD record{};
  CONTROL_INFO info{};
  // 0xEE matches no button index (the tests expect 0 or 1), so a Selection that was never written
  // shows up as a failure.
  POPUP_WINDOW_COOKIE cookie{0xEE};
};

TEST_F(PopupWindowTest, ALongMessageMakesA45ColumnBoxWrappingIn43) {
  POPUP_WINDOW_OBJECT *window = OpenWindow(POPUP_WINDOW_BUTTONS_OK_CANCEL);
  CONTROL_OBJECT *box = &window->TextArea.Control;
  EXPECT_EQ(box->Width, 45);
  EXPECT_EQ(window->Message->Control.Width, 43);
  EXPECT_EQ(box->Height, 2 + 4 + 2);  // two message lines, frame and padding, the button row
  ASSERT_EQ(gPopupWindowClass.Base.Draw(window), EFI_SUCCESS);
  // The screen is 100 by 31 and the divisions round down, which puts the box on columns 27 to 71
  // and rows 11 to 18.
  EXPECT_EQ(box->Column, (100 - 45) / 2);
  EXPECT_EQ(box->Row, (31 - 8) / 2);
  UINTN column = box->Column, row = box->Row;
  // Centred message lines inside the frame, starting two rows down.
  std::u16string first = u"All changed settings were saved, and apply";
  std::u16string second = u"after the reboots";
  // The first line has 42 characters in a field of 43. The spare column halves to 0, so the text
  // starts at the left edge of the field and one blank follows it.
  EXPECT_EQ(RowText(row + 2, column + 1, 43), first + std::u16string(43 - first.size(), u' '));
  UINTN at = 0;
  EXPECT_EQ(FindRow(second, &at), (int)row + 3);
  // 17 characters in 43 leave 26, half of them in front, so the second line starts 13 columns into
  // the field, at screen column 41.
  EXPECT_EQ(at, column + 1 + (43 - second.size()) / 2);
  // Frame, title on the top border, the rule and buttons of the footer.
  EXPECT_EQ(Char(column, row), 0x250C);
  // The box is 45 wide and 8 high, so its last column is column + 44 and its last row is row + 7.
  EXPECT_EQ(Char(column + 44, row + 7), 0x2518);
  EXPECT_EQ(FindRow(u" Warning ", &at), (int)row);
  // The title is drawn with a blank on each side, 9 characters in all. Centred on the screen it
  // starts at column 45, which is also the centre of the box: 27 + (45 - 9) / 2.
  EXPECT_EQ(at, (100u - 9) / 2);
  EXPECT_EQ(Char(column, row + 5), 0x251C);
  EXPECT_EQ(Char(column + 1, row + 5), 0x2500);
  EXPECT_EQ(Char(column + 44, row + 5), 0x2524);
  // Two buttons split the width in thirds, and each label starts two columns left of its dividing
  // point whatever its length: 15 - 2 = 13 and 30 - 2 = 28. The attribute checks below look at
  // those same offsets.
  EXPECT_EQ(RowText(row + 6, column + 45 / 3 - 2, 2), u"Ok");
  EXPECT_EQ(RowText(row + 6, column + 2 * (45 / 3) - 2, 6), u"Cancel");
  EXPECT_EQ(Attr(column + 13, row + 6), 0x0F);  // selected
  EXPECT_EQ(Attr(column + 28, row + 6), 0x1F);  // the window's white on blue
  Close(window);
}

// Each case gets a window of its own, so the selection starts at the first button again. Index 0
// is the first button and 1 the second, and Escape reports 1, just as choosing the second button
// does.
TEST_F(PopupWindowTest, ButtonKeysReportTheChosenButton) {
  struct Case {
    const char *what;
    UINT8 type;
    std::vector<std::pair<UINT16, CHAR16>> keys;
    UINT8 reported;
  } cases[] = {
      {"Enter at once", POPUP_WINDOW_BUTTONS_OK_CANCEL, {{0, u'\r'}}, 0},
      {"Right then Enter", POPUP_WINDOW_BUTTONS_OK_CANCEL, {{SCAN_RIGHT, 0}, {0, u'\r'}}, 1},
      {"Right, Left, Enter", POPUP_WINDOW_BUTTONS_YES_NO, {{SCAN_RIGHT, 0}, {SCAN_LEFT, 0}, {0, u'\r'}}, 0},
      {"Escape", POPUP_WINDOW_BUTTONS_OK_CANCEL, {{SCAN_ESC, 0}}, 1},
      {"Escape on Yes/No", POPUP_WINDOW_BUTTONS_YES_NO, {{SCAN_ESC, 0}}, 1},
      {"Ok only: Right does nothing", POPUP_WINDOW_BUTTONS_OK, {{SCAN_RIGHT, 0}, {0, u'\r'}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The log and the cookie belong to the fixture and are shared by the cases, so both are reset
    // before the next window can report.
    log.calls.clear();
    cookie.Selection = 0xEE;
    POPUP_WINDOW_OBJECT *window = OpenWindow(c.type);
    for (auto &k : c.keys) {
      Key(k.first, k.second);
      EXPECT_EQ(gPopupWindowClass.Base.HandleAction(window, &source), EFI_SUCCESS);
    }
    // One call for the whole key sequence: the arrow keys move the selection silently, and only
    // Enter or Escape reports.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].object, window);
    EXPECT_EQ(log.calls[0].cookie, &cookie);
    EXPECT_EQ(cookie.Selection, c.reported);
    // Handling Escape also clears the action in the source, so code that looks at the same source
    // afterwards does not act on the Escape a second time.
    if (c.keys.back().first == SCAN_ESC) {
      EXPECT_EQ(source.Action.Kind, ACTION_KIND_NONE);  // consumed
    }
    Close(window);
  }
  // Timer actions and clicks are not the window's.
  POPUP_WINDOW_OBJECT *window = OpenWindow(POPUP_WINDOW_BUTTONS_OK);
  Timer(1);
  EXPECT_EQ(gPopupWindowClass.Base.HandleAction(window, &source), EFI_UNSUPPORTED);
  Click(50, 15, 1);
  EXPECT_EQ(gPopupWindowClass.Base.HandleAction(window, &source), EFI_UNSUPPORTED);
  Close(window);
}

// Below 100 the number of blocks is the percentage divided by three, rounded up: 1 and 3 give one
// block, 4 gives two, 50 gives 17 and 99 gives 33. At 100 the bar jumps to 42 blocks, so a single
// formula does not cover the range.
TEST_F(PopupWindowTest, ProgressBarFillsInStepsOfThreeOn45Columns) {
  POPUP_WINDOW_OBJECT *window = OpenWindow(POPUP_WINDOW_BUTTONS_PROGRESS);
  CONTROL_OBJECT *box = &window->TextArea.Control;
  ASSERT_EQ(box->Width, 45);
  struct Case {
    UINT64 percentage;
    UINTN blocks;
    const char16_t *label;
  } cases[] = {
      {0, 0, u"0%"}, {1, 1, u"1%"}, {3, 1, u"3%"}, {4, 2, u"4%"}, {50, 17, u"50%"}, {99, 33, u"99%"},
      {100, 42, u"100%"},   // the whole row inside the frame
      {250, 42, u"100%"},   // clamped
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.percentage);
    // The percentage is written straight into the object, and the next Draw picks it up. The same
    // window serves all the cases, so every step paints over the bar and label of the one before.
    window->Percentage = c.percentage;
    ASSERT_EQ(gPopupWindowClass.Base.Draw(window), EFI_SUCCESS);
    // Counted from the bottom, the border is Height - 1, the bar Height - 2 and the label Height -
    // 3.
    UINTN bar_row = box->Row + box->Height - 2;
    EXPECT_EQ(CountInRow(bar_row, kBlock), c.blocks);
    // At 0 percent there is no block, so the first cell has no bar colour to check.
    if (c.blocks) {
      EXPECT_EQ(Char(box->Column + 1, bar_row), kBlock);
      EXPECT_EQ(Attr(box->Column + 1, bar_row), 0x13);  // cyan on the window's blue
    }
    UINTN at = 0;
    std::u16string label = c.label;
    EXPECT_EQ(FindRow(label, &at), (int)(box->Row + box->Height - 3));
    // The label is centred over the full box width, so its start moves with its length: offset 21
    // for "0%" and 20 for "100%".
    EXPECT_EQ(at, box->Column + (45 - label.size()) / 2);
  }
  Close(window);
}

TEST_F(PopupWindowTest, InsideSetupTheWindowPutsBackWhatItCovered) {
  // The pattern has to be on the screen before the window opens, since it is what the window must
  // put back.
  FillPattern();
  POPUP_WINDOW_OBJECT *window = OpenWindow(POPUP_WINDOW_BUTTONS_YES_NO, kShortMessage);
  ASSERT_EQ(gPopupWindowClass.Base.Draw(window), EFI_SUCCESS);
  // Shows that the window really covered part of the pattern. Without this the check after Close
  // would also pass for a window that drew nothing.
  EXPECT_FALSE(GridHasPattern());
  EXPECT_EQ(window->TextArea.Control.Width, 11);  // the title "Warning" + 4
  Close(window);
  EXPECT_TRUE(GridHasPattern());
}

TEST_F(PopupWindowTest, MissingTitleStringShowsABlankTitle) {
  POPUP_WINDOW_OBJECT *window = OpenWindow(POPUP_WINDOW_BUTTONS_OK, kShortMessage, 0x7777);
  // ASSERT, because the next line builds a string from this pointer and a null there would crash
  // the test program instead of failing the test.
  ASSERT_NE(window->TextArea.Title, nullptr);
  EXPECT_EQ(std::u16string((char16_t *)window->TextArea.Title), u" ");
  Close(window);
  // The first window is closed before this one opens, as both use the same record. Title id 0
  // means no title at all and leaves the pointer null, unlike an id without a string, which gives
  // one blank.
  window = OpenWindow(POPUP_WINDOW_BUTTONS_OK, kShortMessage, 0);
  EXPECT_EQ(window->TextArea.Title, nullptr);
  Close(window);
}

// --- Option list ---

class OptionListTest : public PopupTest {
 protected:
  // Opens a popup from an explicit item list. The items are kept in the fixture because the record
  // refers to them by address, while the record and the control info are locals and are gone once
  // Open returns. The hidden argument counts the items at the end of the list that are not shown.
  OPTION_LIST_POPUP_OBJECT *Open(std::vector<SELECTION_POPUP_ITEM> list, UINT16 hidden = 0, UINT16 title = 0,
                                 UINT16 help = 0) {
    items = list;
    CONTROL_INFO control{};
    control.HiiHandle = MAX_UINT64;
    control.Flags = CONTROL_FLAG_PARSED;
    OPTION_LIST_ITEMS record{title, (UINT16)items.size(), items.data(), help, &control, hidden, nullptr};
    VOID *object = nullptr;
    EXPECT_EQ(gOptionListPopupClass.Base.Create(&object), EFI_SUCCESS);
    EXPECT_EQ(gOptionListPopupClass.InitFromItems(object, &record), EFI_SUCCESS);
    gOptionListPopupClass.Base.SetCallback(object, nullptr, CallbackLog::Record, nullptr);
    return (OPTION_LIST_POPUP_OBJECT *)object;
  }
  // A string id of 0 makes a separator rule instead of a text item. The scan code and the
  // character give the item its hot key, and both stay 0 for an item without one.
  static SELECTION_POPUP_ITEM Item(UINT16 id, UINT8 kind = SELECTION_ITEM_NORMAL, UINT16 scan = 0, CHAR16 ch = 0) {
    SELECTION_POPUP_ITEM item{};
    item.StringId = id;
    item.Attribute = kind;
    item.HotKeyScanCode = scan;
    item.HotKeyChar = ch;
    return item;
  }
  static std::vector<SELECTION_POPUP_ITEM> Numbered(UINT16 count) {
    std::vector<SELECTION_POPUP_ITEM> list;
    // Item i uses string kItemFirst + i, which is why the tests can look for ItemText(i) on the
    // screen.
    for (UINT16 i = 0; i < count; i++) list.push_back(Item(kItemFirst + i));
    return list;
  }
  void Close(OPTION_LIST_POPUP_OBJECT *popup) { EXPECT_EQ(gOptionListPopupClass.Base.Destroy(popup, 1), EFI_SUCCESS); }
  std::vector<SELECTION_POPUP_ITEM> items;
};

TEST_F(OptionListTest, FortyItemsOn31RowsShow19WithAScrollBar) {
  OPTION_LIST_POPUP_OBJECT *popup = Open(Numbered(40));
  CONTROL_OBJECT *box = &popup->TextArea.Control;
  // 19 item rows plus the top and bottom border. LastVisible is a zero-based index, so it is 18
  // for the first 19 items.
  EXPECT_EQ(box->Height, 21);
  EXPECT_EQ(box->Width, 7 + 4 + 1);  // "Item A0", the margins, the scroll bar
  EXPECT_EQ(popup->LastVisible, 18);
  ASSERT_EQ(gOptionListPopupClass.Base.Draw(popup), EFI_SUCCESS);
  EXPECT_TRUE(popup->ScrollBar);
  // The scroll bar is the last column inside the frame: with a width of 12 the right border is at
  // column + 11 and the bar at column + 10.
  UINTN column = box->Column, row = box->Row, bar = column + box->Width - 2;
  EXPECT_EQ(Char(bar, row + 1), 0x25B2);
  EXPECT_EQ(Char(bar, row + box->Height - 2), 0x25BC);
  // The arrows take the first and last inside rows, row + 1 and row + 19, so the thumb can move
  // only between row + 2 and row + 18.
  EXPECT_EQ(Char(bar, row + 2), kBlock);                    // the thumb starts at the top
  EXPECT_EQ(Char(bar, row + box->Height - 3), 0x2591);      // and does not reach the bottom
  for (UINT16 i = 0; i < 19; i++) {
    std::u16string text = ItemText(i);
    EXPECT_EQ(RowText(row + 1 + i, column + 2, text.size()), text) << i;
  }
  // FindRow gives -1 for a text that is nowhere on the screen. Index 19 is the first item beyond
  // the visible ones.
  EXPECT_EQ(FindRow(ItemText(19)), -1);
  EXPECT_EQ(Attr(column + 2, row + 1), 0x0F);  // the selection
  // Down past the last visible item scrolls by one.
  for (int i = 0; i < 19; i++) {
    Key(SCAN_DOWN, 0);
    ASSERT_EQ(gOptionListPopupClass.Base.HandleAction(popup, &source), EFI_SUCCESS);
  }
  // 19 presses take the selection from 0 to 19, one past the last visible index. After the next
  // Draw items 1 to 19 are shown, still 19 rows, with the selection on the bottom one.
  EXPECT_EQ(popup->Selected, 19);
  ASSERT_EQ(gOptionListPopupClass.Base.Draw(popup), EFI_SUCCESS);
  EXPECT_EQ(popup->FirstVisible, 1);
  EXPECT_EQ(RowText(row + 1, column + 2, 7), ItemText(1));
  EXPECT_EQ(RowText(row + 19, column + 2, 7), ItemText(19));
  EXPECT_EQ(Attr(column + 2, row + 19), 0x0F);
  EXPECT_EQ(FindRow(ItemText(0)), -1);
  Close(popup);
}

TEST_F(OptionListTest, ItemModeSkipsSeparatorsAndDisabledItemsAndWraps) {
  // 0 A, 1 rule, 2 B disabled, 3 C, 4 D, then two hidden hot-key items.
  OPTION_LIST_POPUP_OBJECT *popup =
      Open({Item(kItemFirst), Item(0), Item(kItemFirst + 1, SELECTION_ITEM_DISABLED), Item(kItemFirst + 2),
            Item(kItemFirst + 3), Item(kItemFirst + 4, SELECTION_ITEM_HOT_KEY_ONLY, SCAN_F5),
            Item(kItemFirst + 5, SELECTION_ITEM_ABORT_HOT_KEY, SCAN_F8)},
           2);
  // The last two items are hidden, so the arrows move among indexes 0 to 4, and of these only 0, 3
  // and 4 can be selected.
  struct Case {
    UINT16 from;
    UINT16 scan;
    UINT16 to;
  } cases[] = {
      {0, SCAN_UP, 4},    // wraps to the last listed item, not to the hidden ones
      {0, SCAN_DOWN, 3},  // over the rule and the disabled item
      {3, SCAN_UP, 0},
      {4, SCAN_DOWN, 0},  // wraps to the first
      {3, SCAN_DOWN, 4},
  };
  for (const Case &c : cases) {
    // Selected is set by hand, so each case stands alone and does not depend on where the previous
    // one ended.
    popup->Selected = c.from;
    Key(c.scan, 0);
    EXPECT_EQ(gOptionListPopupClass.Base.HandleAction(popup, &source), EFI_SUCCESS);
    EXPECT_EQ(popup->Selected, c.to) << c.from << " " << c.scan;
  }
  // Moving the selection reports nothing to the owner.
  EXPECT_TRUE(log.calls.empty());
  // The rule crosses the frame; the disabled item is light grey on the window's background.
  ASSERT_EQ(gOptionListPopupClass.Base.Draw(popup), EFI_SUCCESS);
  CONTROL_OBJECT *box = &popup->TextArea.Control;
  // The rule and the disabled item take a row each like any other item, 5 rows and 2 borders. Item
  // i is on row + 1 + i, which puts the rule on row + 2 and the disabled item on row + 3.
  EXPECT_EQ(box->Height, 5 + 2);
  EXPECT_EQ(Char(box->Column, box->Row + 2), 0x251C);
  EXPECT_EQ(Char(box->Column + 1, box->Row + 2), 0x2500);
  EXPECT_EQ(Char(box->Column + box->Width - 1, box->Row + 2), 0x2524);
  // The background sits in the high half of the attribute and the text colour in the low half, so
  // the two can be joined with an OR.
  EXPECT_EQ(Attr(box->Column + 2, box->Row + 3), box->Background | 0x07);
  // ItemText counts string ids, not list positions. The rule has no string of its own, so text 4
  // belongs to the item at index 5, the first hidden one.
  EXPECT_EQ(FindRow(ItemText(4)), -1);  // hidden
  Close(popup);
}

// The search for the next selectable item must give up after one full round, otherwise a key press
// on such a list would never return. The selection stays where it was, and the key still counts as
// handled.
TEST_F(OptionListTest, UpAndDownStopAfterOneRoundWhenNothingIsSelectable) {
  OPTION_LIST_POPUP_OBJECT *popup =
      Open({Item(kItemFirst, SELECTION_ITEM_DISABLED), Item(0), Item(kItemFirst + 1, SELECTION_ITEM_DISABLED)});
  for (UINT16 scan : {SCAN_UP, SCAN_DOWN}) {
    popup->Selected = 0;
    Key(scan, 0);
    EXPECT_EQ(gOptionListPopupClass.Base.HandleAction(popup, &source), EFI_SUCCESS);
    EXPECT_EQ(popup->Selected, 0);
  }
  Close(popup);
}

TEST_F(OptionListTest, EnterEscapeAndHotKeysReportToTheOwner) {
  OPTION_LIST_POPUP_OBJECT *popup =
      Open({Item(kItemFirst), Item(kItemFirst + 1, SELECTION_ITEM_NORMAL, 0, u'b'),
            Item(kItemFirst + 2, SELECTION_ITEM_NORMAL, 0, u'c'), Item(kItemFirst + 3, SELECTION_ITEM_HOT_KEY_ONLY, SCAN_F5),
            Item(kItemFirst + 4, SELECTION_ITEM_ABORT_HOT_KEY, SCAN_F8)},
           2);
  // The cases run in order on one popup and the selection carries over: 'c' selects item 2, so the
  // Enter after it reports 2. A hidden hot-key item is reported as 3 but does not take the
  // selection. Item 1 lies before the selected item 2, and 'b' still finds it.
  struct Case {
    const char *what;
    UINT16 scan;
    CHAR16 ch;
    EFI_STATUS status;
    bool reports;
    UINT16 index;     // reported (0xFFFF: a null cookie)
    UINT16 selected;  // afterwards
  } cases[] = {
      {"hot key of a listed item", 0, u'c', EFI_SUCCESS, true, 2, 2},
      {"Enter", 0, u'\r', EFI_SUCCESS, true, 2, 2},
      {"hot-key-only item", SCAN_F5, 0, EFI_SUCCESS, true, 3, 2},
      {"abort hot key is the owner's", SCAN_F8, 0, EFI_UNSUPPORTED, false, 0, 2},
      {"unknown key", 0, u'z', EFI_UNSUPPORTED, false, 0, 2},
      {"Escape", SCAN_ESC, 0, EFI_SUCCESS, true, 0xFFFF, 2},
      {"hot key found from the start again", 0, u'b', EFI_SUCCESS, true, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only the log is cleared between cases; the popup and its selection are kept.
    log.calls.clear();
    Key(c.scan, c.ch);
    EXPECT_EQ(gOptionListPopupClass.Base.HandleAction(popup, &source), c.status);
    ASSERT_EQ(log.calls.size(), c.reports ? 1u : 0u);
    // The index can be read only when there was a call. In the rows that do not report, the 0 is
    // just a filler.
    if (c.reports) {
      EXPECT_EQ(log.calls[0].index, c.index);
    }
    EXPECT_EQ(popup->Selected, c.selected);
  }
  Timer(2);
  EXPECT_EQ(gOptionListPopupClass.Base.HandleAction(popup, &source), EFI_UNSUPPORTED);
  Close(popup);
}

TEST_F(OptionListTest, TitleAndHelpGetSectionsOfTheirOwn) {
  FillPattern();
  OPTION_LIST_POPUP_OBJECT *popup = Open(Numbered(3), 0, kTitle, kHelp);
  CONTROL_OBJECT *box = &popup->TextArea.Control;
  EXPECT_EQ(box->Width, 19 + 4 + 4);  // the help's widest line + 4, then the margins
  ASSERT_EQ(gOptionListPopupClass.Base.Draw(popup), EFI_SUCCESS);
  // Row and Height describe the list section alone. The title section is above it, with its text
  // on row - 1 and the outer border on row - 2. The help lines start at row + height, and the
  // outer bottom border is on row + height + 2.
  UINTN column = box->Column, row = box->Row, width = box->Width, height = box->Height;
  UINTN at = 0;
  EXPECT_EQ(FindRow(u" Warning ", &at), (int)row - 1);
  EXPECT_EQ(Char(column, row - 2), 0x250C);
  // The section rules meet the outer frame's sides, which are drawn last.
  EXPECT_EQ(Char(column, row), 0x2502);
  EXPECT_EQ(Char(column + 1, row), 0x2500);
  EXPECT_EQ(Char(column, row + height - 1), 0x2502);
  EXPECT_EQ(Char(column + width - 1, row + height - 1), 0x2502);
  EXPECT_EQ(Char(column + 1, row + height - 1), 0x2500);
  EXPECT_EQ(FindRow(u" Up and Down to move "), (int)(row + height));
  EXPECT_EQ(FindRow(u" ENTER to select "), (int)(row + height + 1));
  EXPECT_EQ(Char(column + width - 1, row + height + 2), 0x2518);
  Close(popup);
  // The title and help sections lie outside the list's own rectangle, so the popup has to put back
  // the whole outer frame and not just that box.
  EXPECT_TRUE(GridHasPattern());
}

TEST_F(OptionListTest, AListWithoutShownItemsIsRefused) {
  items = {Item(kItemFirst, SELECTION_ITEM_HOT_KEY_ONLY, SCAN_F5)};
  // One item of which one is hidden leaves nothing to show, and the popup answers EFI_UNSUPPORTED.
  // A count of 0 is a malformed record and gets EFI_INVALID_PARAMETER instead.
  OPTION_LIST_ITEMS record{0, 1, items.data(), 0, nullptr, 1, nullptr};
  VOID *object = nullptr;
  ASSERT_EQ(gOptionListPopupClass.Base.Create(&object), EFI_SUCCESS);
  EXPECT_EQ(gOptionListPopupClass.InitFromItems(object, &record), EFI_UNSUPPORTED);
  record.Count = 0;
  EXPECT_EQ(gOptionListPopupClass.InitFromItems(object, &record), EFI_INVALID_PARAMETER);
  // A refused record does not free the object. The caller still owns it and has to destroy it.
  gOptionListPopupClass.Base.Destroy(object, 1);
}

TEST_F(OptionListTest, AOneOfQuestionListsItsOptionsAndPagesThroughThem) {
  // A checkbox question: its two options come from the driver's own package.
  UINT8 checkbox[14] = {0x06, 14, (UINT8)kPrompt, 0};
  // Here the list is built by Initialise from the question itself instead of from an item record.
  // The opcode bytes and this control info are locals that stay in scope until the popup is
  // destroyed.
  CONTROL_INFO control{};
  control.HiiHandle = MAX_UINT64;
  control.Kind = CONTROL_KIND_CHECKBOX;
  control.Flags = CONTROL_FLAG_PARSED;
  control.QuestionOp = checkbox;
  control.PromptStringId = kPrompt;
  control.HelpStringId = kHelp;
  VOID *object = nullptr;
  ASSERT_EQ(gOptionListPopupClass.Base.Create(&object), EFI_SUCCESS);
  ASSERT_EQ(gOptionListPopupClass.Base.Initialise(object, &control), EFI_SUCCESS);
  OPTION_LIST_POPUP_OBJECT *popup = (OPTION_LIST_POPUP_OBJECT *)object;
  CONTROL_OBJECT *box = &popup->TextArea.Control;
  EXPECT_FALSE(popup->TextArea.Sectioned);
  EXPECT_EQ(popup->Total, 2);
  EXPECT_EQ(popup->HelpStringId, kHelp);
  EXPECT_EQ(box->Height, 4);
  EXPECT_EQ(box->Width, 8 + 7 + 4);  // "Password" + 7 is wider than "Disabled"
  ASSERT_EQ(gOptionListPopupClass.Base.Draw(popup), EFI_SUCCESS);
  EXPECT_EQ(RowText(box->Row + 1, box->Column + 2, 8), u"Disabled");
  EXPECT_EQ(RowText(box->Row + 2, box->Column + 2, 7), u"Enabled");
  EXPECT_EQ(FindRow(u" Password "), (int)box->Row);
  // The arrows wrap around while the page keys stop at the ends: from the first option Up goes to
  // the last, but Page Up stays on 0. With two options a page is longer than the list, so Page
  // Down lands on the last one.
  struct Case {
    UINT16 scan;
    UINT16 from, to;
  } cases[] = {
      {SCAN_UP, 0, 1}, {SCAN_DOWN, 1, 0}, {SCAN_PAGE_DOWN, 0, 1}, {SCAN_PAGE_UP, 1, 0}, {SCAN_PAGE_UP, 0, 0},
  };
  for (const Case &c : cases) {
    popup->Selected = c.from;
    Key(c.scan, 0);
    EXPECT_EQ(gOptionListPopupClass.Base.HandleAction(popup, &source), EFI_SUCCESS);
    EXPECT_EQ(popup->Selected, c.to) << c.scan << " from " << c.from;
  }
  Key(0, u'x');  // no hot keys in a one-of list
  EXPECT_EQ(gOptionListPopupClass.Base.HandleAction(popup, &source), EFI_UNSUPPORTED);
  gOptionListPopupClass.Base.Destroy(popup, 1);
}

// --- Input box ---

class InputBoxTest : public PopupTest {
 protected:
  // The text is set before Initialise and is the one Escape goes back to until Enter accepts
  // another. StringInfo builds the opcode with the maximum length in the member op, so that
  // storage outlives this call.
  INPUT_BOX_OBJECT *Open(UINT8 max_size, UINT8 mode, const char16_t *text) {
    info = StringInfo(op, kPrompt, max_size);
    VOID *object = nullptr;
    EXPECT_EQ(gInputBoxClass.Base.Create(&object), EFI_SUCCESS);
    EXPECT_EQ(gInputBoxClass.SetText(object, (const CHAR16 *)text), EFI_SUCCESS);
    EXPECT_EQ(gInputBoxClass.Base.Initialise(object, &info), EFI_SUCCESS);
    EXPECT_EQ(gInputBoxClass.SetMode(object, mode), EFI_SUCCESS);
    value = INPUT_BOX_VALUE_RECORD{2, 32};
    gInputBoxClass.Base.SetCallback(object, nullptr, CallbackLog::Record, &value);
    return (INPUT_BOX_OBJECT *)object;
  }
  // HandleAction returns success even for a character the box refuses, so a test has to read Text
  // to learn whether the character went in.
  void Type(INPUT_BOX_OBJECT *box, const std::u16string &keys) {
    for (char16_t c : keys) {
      Key(0, c);
      EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);
    }
  }
  std::u16string Text(INPUT_BOX_OBJECT *box) { return std::u16string((char16_t *)box->Text); }
  // The row above the bottom border without the two frame columns. Trailing blanks are included,
  // so the expected strings are padded to the full inside width.
  std::u16string InputRow(INPUT_BOX_OBJECT *box) {
    CONTROL_OBJECT *c = &box->TextArea.Control;
    return RowText(c->Row + c->Height - 2, c->Column + 1, c->Width - 2);
  }
  void Close(INPUT_BOX_OBJECT *box) { EXPECT_EQ(gInputBoxClass.Base.Destroy(box, 1), EFI_SUCCESS); }

  UINT8 op[16];
  CONTROL_INFO info{};
  INPUT_BOX_VALUE_RECORD value{};
};

TEST_F(InputBoxTest, MaskedTextShowsAsterisksAndEscapeRestoresIt) {
  FillPattern();
  INPUT_BOX_OBJECT *box = Open(8, INPUT_BOX_MODE_MASKED, u"old");
  CONTROL_OBJECT *c = &box->TextArea.Control;
  // The inside is 10 columns wide, so three asterisks are followed by seven blanks.
  EXPECT_EQ(c->Width, 8 + 4);  // "Password" and 8 characters, + 4
  EXPECT_EQ(c->Height, 3);
  ASSERT_EQ(gInputBoxClass.Base.Draw(box), EFI_SUCCESS);
  EXPECT_EQ(InputRow(box), u"***       ");
  Type(box, u"ab");
  EXPECT_EQ(Text(box), u"oldab");
  // There is no Draw in between: handling a key repaints the input row by itself.
  EXPECT_EQ(InputRow(box), u"*****     ");
  // The cursor stands right behind the fifth character, counted from the first column inside the
  // frame.
  EXPECT_EQ(box->CursorColumn, c->Column + 1 + 5);
  Type(box, u"\u00e9");  // not printable ASCII: refused in masked mode
  EXPECT_EQ(Text(box), u"oldab");
  Key(SCAN_ESC, 0);
  EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);
  EXPECT_EQ(Text(box), u"old");
  EXPECT_EQ(InputRow(box), u"***       ");
  ASSERT_EQ(log.calls.size(), 1u);
  // A null cookie tells the owner that the input was cancelled. Enter passes the value record
  // instead.
  EXPECT_EQ(log.calls[0].cookie, nullptr);
  EXPECT_EQ(FindRow(u"old"), -1);  // the text itself is never shown
  Close(box);
  EXPECT_TRUE(GridHasPattern());
}

// What FreePool sees of the buffers a test watches, just before they go back to the pool.
struct FreeWatch {
  // The boot services table takes a plain function pointer with no context argument, so the hook
  // keeps its state in static members.
  static inline EFI_FREE_POOL original = nullptr;
  static inline std::vector<std::pair<const CHAR16 *, UINTN>> watched;  // buffer, characters
  static inline std::vector<std::u16string> seen;
  static EFI_STATUS EFIAPI FreePool(VOID *Buffer) {
    for (auto &w : watched) {
      // The copy is taken before the real free, while the memory is still valid. It uses a fixed
      // length because a wiped buffer starts with a null character and would otherwise read as an
      // empty string.
      if (w.first == Buffer) seen.push_back(std::u16string((const char16_t *)w.first, w.second));
    }
    return original(Buffer);
  }
};

TEST_F(InputBoxTest, AMaskedTextIsWipedBeforeItIsFreed) {
  // Plain mode is the counter-check: there the old characters must still be visible, which proves
  // that the hook really sees the contents.
  for (UINT8 mode : {INPUT_BOX_MODE_MASKED, INPUT_BOX_MODE_PLAIN}) {
    SCOPED_TRACE(mode);
    INPUT_BOX_OBJECT *box = Open(6, mode, u"secret");
    Key(0, 0x08);
    EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);  // the backup holds it too
    // Both pointers are noted before Close, since the object that holds them is gone afterwards.
    FreeWatch::watched = {{box->Text, 6}, {box->Backup, 6}};
    FreeWatch::seen.clear();
    FreeWatch::original = gBS->FreePool;
    gBS->FreePool = FreeWatch::FreePool;
    Close(box);
    // The original function goes back before the first ASSERT, because a failing ASSERT leaves the
    // test at once and would leave the hook installed for later tests.
    gBS->FreePool = FreeWatch::original;
    ASSERT_EQ(FreeWatch::seen.size(), 2u);
    if (mode == INPUT_BOX_MODE_MASKED) {
      EXPECT_EQ(FreeWatch::seen[0], std::u16string(6, u'\0'));
      EXPECT_EQ(FreeWatch::seen[1], std::u16string(6, u'\0'));
    } else {
      // Backspace turned "secret" into "secre", so the sixth character is the terminator. It is
      // appended separately because building a string from a literal stops at the null.
      EXPECT_EQ(FreeWatch::seen[0], std::u16string(u"secre") + u'\0');
    }
  }
}

TEST_F(InputBoxTest, EditingKeepsToTheMaximumAndEnterReportsTheValue) {
  INPUT_BOX_OBJECT *box = Open(4, INPUT_BOX_MODE_PLAIN, nullptr);
  EXPECT_EQ(Text(box), u" ");  // a null text is a single blank
  // Backspace removes the blank, so the text typed next starts from an empty string.
  Key(0, 0x08);
  EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);
  EXPECT_EQ(Text(box), u"");
  // Five characters are typed, and the last one, '4', is dropped because the text already has
  // four. The key itself still returns success.
  Type(box, u"12\u00e934");  // plain mode takes any character, up to 4
  EXPECT_EQ(Text(box), u"12\u00e93");
  Key(0, 0x08);
  EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);
  EXPECT_EQ(Text(box), u"12\u00e9");
  // Keys without a character: lock keys and arrows change nothing.
  for (auto k : {std::pair<UINT16, UINT32>{0, 31}, {SCAN_LEFT, 0}, {SCAN_F9, 0}}) {
    Key(k.first, 0, 0, k.second);
    EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);
  }
  EXPECT_EQ(Text(box), u"12\u00e9");
  Key(0, u'\r');
  EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].cookie, &value);
  EXPECT_EQ(value.RecordKind, 2u);
  EXPECT_EQ(value.VariableIndex, 7u);
  EXPECT_EQ(value.VariableOffset, 0x24);
  EXPECT_EQ(value.ValueWidth, 8);
  // The record points at the box's own buffer and not at a copy, so the owner has to use the value
  // before the box is destroyed.
  EXPECT_EQ(value.Value, box->Text);
  EXPECT_EQ(box->Edited, 0);
  // After Enter the text is the new starting point of Escape.
  Type(box, u"x");
  Key(SCAN_ESC, 0);
  EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_SUCCESS);
  EXPECT_EQ(Text(box), u"12\u00e9");
  Timer(1);
  EXPECT_EQ(gInputBoxClass.Base.HandleAction(box, &source), EFI_UNSUPPORTED);
  Close(box);
}

TEST_F(InputBoxTest, AStringOpIsRequired) {
  UINT8 subtitle[7] = {0x02, 7, (UINT8)kPrompt, 0};
  CONTROL_INFO wrong = StringInfo(op, kPrompt, 8);
  // Everything but the opcode is a valid string question, so the refusal can only come from the
  // opcode.
  wrong.QuestionOp = subtitle;
  VOID *object = nullptr;
  ASSERT_EQ(gInputBoxClass.Base.Create(&object), EFI_SUCCESS);
  EXPECT_EQ(gInputBoxClass.Base.Initialise(object, &wrong), EFI_UNSUPPORTED);
  gInputBoxClass.Base.Destroy(object, 1);
}

// --- Multi-line text ---

class SubtitleTest : public PopupTest {
 protected:
  // Writes the subtitle opcode by hand: opcode, length, then the prompt id with its low byte
  // first. The info is cleared on every call, so the flags of an earlier control do not carry
  // over.
  SUBTITLE_CONTROL_OBJECT *Open(UINT16 prompt, UINT32 flags) {
    op[0] = 0x02;
    op[1] = 7;
    op[2] = (UINT8)prompt;
    op[3] = (UINT8)(prompt >> 8);
    info = CONTROL_INFO{};
    info.HiiHandle = MAX_UINT64;
    info.Kind = CONTROL_KIND_SUBTITLE;
    info.Flags = CONTROL_FLAG_PARSED | flags;
    info.QuestionOp = op;
    VOID *object = nullptr;
    EXPECT_EQ(gSubtitleControlClass.Base.Create(&object), EFI_SUCCESS);
    EXPECT_EQ(gSubtitleControlClass.Base.Initialise(object, &info), EFI_SUCCESS);
    return (SUBTITLE_CONTROL_OBJECT *)object;
  }
  UINT8 op[8] = {};
  CONTROL_INFO info{};
};

TEST_F(SubtitleTest, WrapsItsPromptAndScrollsOnlyInScrollMode) {
  SUBTITLE_CONTROL_OBJECT *text = Open(kLongMessage, 0);
  EXPECT_EQ(text->Alignment, ALIGN_LEFT);
  EXPECT_EQ(gSubtitleControlClass.SetAlignment(text, 3), EFI_INVALID_PARAMETER);
  // Width 30 and height 1. GetHeight still answers 3, the number of lines the wrapped text needs,
  // while Draw shows only the one line that fits.
  ASSERT_EQ(gSubtitleControlClass.Base.SetDimensions(text, 30, 1), EFI_SUCCESS);
  UINT16 height = 0;
  ASSERT_EQ(gSubtitleControlClass.Base.GetHeight(text, nullptr, &height), EFI_SUCCESS);
  EXPECT_EQ(height, 3);
  // SetPosition takes the column first and RowText the row first, so both refer to column 5 on row
  // 4.
  gSubtitleControlClass.Base.SetPosition(text, 5, 4);
  ASSERT_EQ(gSubtitleControlClass.Base.Draw(text), EFI_SUCCESS);
  EXPECT_EQ(RowText(4, 5, 20), u"All changed settings");
  EXPECT_EQ(text->LinesDrawn, 1);
  // k and m scroll only in scroll mode 2.
  Key(0, u'm');
  EXPECT_EQ(gSubtitleControlClass.Base.HandleAction(text, &source), EFI_UNSUPPORTED);
  text->ScrollMode = 2;
  Key(0, u'm');
  EXPECT_EQ(gSubtitleControlClass.Base.HandleAction(text, &source), EFI_SUCCESS);
  // Handling the key also redraws the text, so the second wrapped line is on the screen without
  // another Draw.
  EXPECT_EQ(text->FirstLine, 1);
  EXPECT_EQ(RowText(4, 5, 10), u"saved, and");
  EXPECT_EQ(gSubtitleControlClass.Base.SetCallback(text, nullptr, CallbackLog::Record, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(gSubtitleControlClass.Base.SetFocus(text, 1), EFI_UNSUPPORTED);
  gSubtitleControlClass.Base.Destroy(text, 1);
}

TEST_F(SubtitleTest, TimerActionsCountDownTheRefreshPeriod) {
  // The refresh period is carried in the control's flags, shifted into place; here it is 3.
  SUBTITLE_CONTROL_OBJECT *text = Open(kShortMessage, 3u << CONTROL_FLAG_REFRESH_SHIFT);
  std::vector<EFI_STATUS> results;
  for (int i = 0; i < 7; i++) {
    Timer(1);
    results.push_back(gSubtitleControlClass.Base.HandleAction(text, &source));
  }
  // With a period of 3, timer actions 3 and 6 refresh and return success. The counter starts over
  // after each, so the seventh only counts again.
  std::vector<EFI_STATUS> expected = {EFI_UNSUPPORTED, EFI_UNSUPPORTED, EFI_SUCCESS, EFI_UNSUPPORTED,
                                      EFI_UNSUPPORTED, EFI_SUCCESS,     EFI_UNSUPPORTED};
  EXPECT_EQ(results, expected);
  gSubtitleControlClass.Base.Destroy(text, 1);
  // Without a period it never refreshes.
  text = Open(kShortMessage, 0);
  for (int i = 0; i < 4; i++) {
    Timer(1);
    EXPECT_EQ(gSubtitleControlClass.Base.HandleAction(text, &source), EFI_UNSUPPORTED);
  }
  gSubtitleControlClass.Base.Destroy(text, 1);
}

}  // namespace
