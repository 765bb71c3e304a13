// The selection list (disabled, hidden and abort hot-key items, item callbacks) and the
// popup menu of input fields.
#include <cstring>

#include "popup_fixture.h"

using namespace popup_test;

namespace {

// Runs the selection list and the input-field menu against scripted keys and checks the status,
// the caller's data and the screen. Each popup call returns only when the popup has ended, so a
// test sets up its key source first and examines everything afterwards. A list test passes an
// array of items and an in/out index; a menu test passes fields that point at the fixture's text
// buffers. feeder.before(n) is the screen as it stood just before key n, counted from 0, which
// lets a test look at a popup that has already closed.
SELECTION_POPUP_ITEM Item(UINT16 id, UINT8 kind, UINT16 scan = 0, CHAR16 ch = 0, VOID *callback = nullptr,
                          VOID *context = nullptr) {
  SELECTION_POPUP_ITEM item;
  memset(&item, 0, sizeof(item));
  item.StringId = id;
  item.Attribute = kind;
  item.HotKeyScanCode = scan;
  item.HotKeyChar = ch;
  item.Callback = callback;
  item.CallbackContext = context;
  return item;
}

class SelectionTest : public PopupTest {
 protected:
  // The index works both ways: on entry it names the item to open on, on return the item that
  // ended the list. It counts positions in the caller's array, not rows on the screen.
  EFI_STATUS Show(std::vector<SELECTION_POPUP_ITEM> &items, UINT16 *selected) {
    return ShowSelectionPopup(nullptr, kListTitle, 0, items.data(), (UINT16)items.size(), selected);
  }
};

TEST_F(SelectionTest, AListWhoseFirstItemIsDisabledOpensOnTheSecond) {
  std::vector<SELECTION_POPUP_ITEM> items = {Item(kItemAlpha, SELECTION_ITEM_DISABLED),
                                             Item(kItemBravo, SELECTION_ITEM_NORMAL),
                                             Item(kItemCharlie, SELECTION_ITEM_NORMAL)};
  KeyFeeder feeder(*machine, consoles, {Enter()});
  // Index 0 is the disabled Alpha, so the list has to choose another item itself. Enter with no
  // arrow key before it then returns 1.
  UINT16 selected = 0;
  ASSERT_EQ(Show(items, &selected), EFI_SUCCESS);
  EXPECT_EQ(selected, 1);
  const GridShot &shot = feeder.before(0);
  EXPECT_TRUE(shot.Has(u"Pick one"));
  // The full byte 0x0F marks the selected item. The disabled item is checked under a mask because
  // only its foreground matters here.
  EXPECT_EQ(shot.AttributeOf(u"Bravo item"), 0x0Fu);
  EXPECT_EQ(shot.AttributeOf(u"Alpha item") & 0x0F, 0x07u) << "disabled items are light grey";
  EXPECT_NE(shot.AttributeOf(u"Charlie item"), 0x0Fu);
}

TEST_F(SelectionTest, ArrowsSkipDisabledItemsAndTheResultIsTheCallersIndex) {
  struct Case {
    const char *what;
    std::vector<host::HostKey> keys;
    UINT16 start;
    UINT16 expected;
  };
  // In the array built below, Alpha is 0, the hidden item 1, Bravo 2 and Charlie 3. Down from
  // Alpha passes over the disabled Bravo and returns 3, although Charlie is only the third row
  // listed. A start on Bravo goes back to Alpha, not on to Charlie.
  const Case cases[] = {
      {"Down skips the disabled item", {Key(SCAN_DOWN), Enter()}, 0, 3},
      {"Down past the last wraps to the first", {Key(SCAN_DOWN), Key(SCAN_DOWN), Enter()}, 0, 0},
      {"Up from the first wraps to the last", {Key(SCAN_UP), Enter()}, 0, 3},
      {"the caller's index is where it opens", {Enter()}, 3, 3},
      {"a disabled start falls back to the first item", {Enter()}, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The hidden item sits before the last listed one in the caller's array, so the
    // popup's order (listed items first) differs from the caller's.
    std::vector<SELECTION_POPUP_ITEM> items = {
        Item(kItemAlpha, SELECTION_ITEM_NORMAL), Item(kItemHidden, SELECTION_ITEM_HOT_KEY_ONLY, SCAN_F5),
        Item(kItemBravo, SELECTION_ITEM_DISABLED), Item(kItemCharlie, SELECTION_ITEM_NORMAL)};
    KeyFeeder feeder(*machine, consoles, c.keys);
    UINT16 selected = c.start;
    ASSERT_EQ(Show(items, &selected), EFI_SUCCESS);
    EXPECT_EQ(selected, c.expected);
    // Shows that the list did not end on an earlier key, which could by chance leave the expected
    // index.
    EXPECT_TRUE(feeder.all_read());
    EXPECT_FALSE(feeder.before(0).Has(u"Hidden item"));
  }
}

TEST_F(SelectionTest, AnAbortHotKeyEndsTheListAndEscapeDoesNothingThere) {
  std::vector<SELECTION_POPUP_ITEM> items = {Item(kItemAlpha, SELECTION_ITEM_NORMAL),
                                             Item(kItemBravo, SELECTION_ITEM_NORMAL),
                                             Item(kItemHidden, SELECTION_ITEM_ABORT_HOT_KEY, SCAN_F8)};
  // Escape is pressed once on Alpha and once on Bravo, and neither ends the list. F8 does, after
  // Down has moved the selection to index 1.
  KeyFeeder feeder(*machine, consoles, {Esc(), Key(SCAN_DOWN), Esc(), Key(SCAN_F8)}, Key(SCAN_F8));
  UINT16 selected = 0;
  EXPECT_EQ(Show(items, &selected), EFI_ABORTED);
  EXPECT_TRUE(feeder.all_read()) << "Escape ended a list that has an abort hot key";
  EXPECT_FALSE(feeder.overran());
  EXPECT_EQ(selected, 1) << "the item under the selection when it ended";
}

TEST_F(SelectionTest, EscapeEndsAListWithoutAbortHotKeys) {
  std::vector<SELECTION_POPUP_ITEM> items = {Item(kItemAlpha, SELECTION_ITEM_NORMAL),
                                             Item(kItemBravo, SELECTION_ITEM_NORMAL)};
  KeyFeeder feeder(*machine, consoles, {Key(SCAN_DOWN), Esc()});
  UINT16 selected = 0;
  // With no abort hot key among the items, Escape gives the same status as such a key would. The
  // index is written even then, so a caller must look at the status before using it as a choice.
  EXPECT_EQ(Show(items, &selected), EFI_ABORTED);
  EXPECT_EQ(selected, 1);
  EXPECT_FALSE(feeder.overran());
}

TEST_F(SelectionTest, AHotKeyOnlyItemEndsTheListWithThatItem) {
  std::vector<SELECTION_POPUP_ITEM> items = {Item(kItemAlpha, SELECTION_ITEM_NORMAL),
                                             Item(kItemHidden, SELECTION_ITEM_HOT_KEY_ONLY, 0, u'h'),
                                             Item(kItemBravo, SELECTION_ITEM_NORMAL)};
  // Down moves from Alpha to Bravo, index 2, because the hidden item has no row. The character h
  // then returns index 1 with success. This hot key is matched by character, with its scan code
  // left at 0.
  KeyFeeder feeder(*machine, consoles, {Key(SCAN_DOWN), Char(u'h')});
  UINT16 selected = 0;
  EXPECT_EQ(Show(items, &selected), EFI_SUCCESS);
  EXPECT_EQ(selected, 1) << "the hot key's item, not the one under the selection";
}

TEST_F(SelectionTest, AnItemWithStringIdOneIsKeptOutOfTheList) {
  std::vector<SELECTION_POPUP_ITEM> items = {Item(kItemAlpha, SELECTION_ITEM_NORMAL), Item(1, SELECTION_ITEM_NORMAL),
                                             Item(kItemBravo, SELECTION_ITEM_NORMAL)};
  // One Down reaches Bravo at index 2, so the item with string id 1 takes no row between the two.
  KeyFeeder feeder(*machine, consoles, {Key(SCAN_DOWN), Enter()});
  UINT16 selected = 0;
  EXPECT_EQ(Show(items, &selected), EFI_SUCCESS);
  EXPECT_EQ(selected, 2);
  // The popup changes the caller's own array: the item went in as normal and comes back as hot-key
  // only. The array must therefore be writable, and a caller that shows it again starts from the
  // changed attribute.
  EXPECT_EQ(items[1].Attribute, SELECTION_ITEM_HOT_KEY_ONLY);
}

// Passed to the callback through CallbackContext. The pointer refers to the vector's storage, so
// the vector must not grow while the list is open.
struct ToggleContext {
  SELECTION_POPUP_ITEM *items;
  int calls;
};

// Needs an array of at least three items, since it writes to index 2. It leaves Index alone, so
// the selection stays on the item whose callback ran.
VOID EFIAPI DisableTheLastItem(VOID *Context, VOID *Popup, UINT16 *Index) {
  ToggleContext *context = (ToggleContext *)Context;
  context->calls++;
  context->items[2].Attribute = SELECTION_ITEM_DISABLED;
}

TEST_F(SelectionTest, AnItemCallbackKeepsTheListOpenAndItsChangesAreShown) {
  ToggleContext context = {nullptr, 0};
  std::vector<SELECTION_POPUP_ITEM> items = {
      Item(kItemAlpha, SELECTION_ITEM_NORMAL, 0, 0, (VOID *)DisableTheLastItem, &context),
      Item(kItemBravo, SELECTION_ITEM_NORMAL), Item(kItemCharlie, SELECTION_ITEM_NORMAL)};
  // The items hold the address of the context and the context points back at the items, so this
  // half of the link can only be set once the vector exists.
  context.items = items.data();
  // Enter on Alpha runs its callback; then Down, Down goes Bravo and (Charlie is disabled
  // now) round to Alpha; Up wraps to the last listed item left, Bravo; Enter takes it.
  KeyFeeder feeder(*machine, consoles, {Enter(), Key(SCAN_DOWN), Key(SCAN_DOWN), Key(SCAN_UP), Enter()});
  UINT16 selected = 0;
  EXPECT_EQ(Show(items, &selected), EFI_SUCCESS);
  // Only the first Enter fell on an item with a callback. The second took Bravo, which has none,
  // and that is what ended the list.
  EXPECT_EQ(context.calls, 1);
  EXPECT_EQ(selected, 1);
  EXPECT_FALSE(feeder.overran());
  EXPECT_EQ(feeder.before(1).AttributeOf(u"Charlie item") & 0x0F, 0x07u) << "the refresh shows the change";
  // Key 3 is the Up, so this is the screen after two Downs: from Bravo the selection went round to
  // Alpha and did not stop on Charlie.
  EXPECT_EQ(feeder.before(3).AttributeOf(u"Alpha item"), 0x0Fu);
}

TEST_F(SelectionTest, ListsThatCouldNeverEndAreRefused) {
  struct Case {
    const char *what;
    std::vector<SELECTION_POPUP_ITEM> items;
    UINT16 selected;
    EFI_STATUS expected;
  };
  // An item with string id 0 is a separator and cannot be selected. Lists with nothing to select
  // give EFI_UNSUPPORTED, even when a hidden item has an abort hot key. A bad index or count gives
  // EFI_INVALID_PARAMETER; with one item, index 1 is already out of range.
  std::vector<Case> cases = {
      {"every item hidden",
       {Item(kItemAlpha, SELECTION_ITEM_HOT_KEY_ONLY, SCAN_F1), Item(kItemBravo, SELECTION_ITEM_ABORT_HOT_KEY, SCAN_F2)},
       0,
       EFI_UNSUPPORTED},
      {"every listed item disabled",
       {Item(kItemAlpha, SELECTION_ITEM_DISABLED), Item(kItemBravo, SELECTION_ITEM_DISABLED)},
       0,
       EFI_UNSUPPORTED},
      {"only separators", {Item(0, SELECTION_ITEM_NORMAL), Item(0, SELECTION_ITEM_NORMAL)}, 0, EFI_UNSUPPORTED},
      {"selected index past the items", {Item(kItemAlpha, SELECTION_ITEM_NORMAL)}, 1, EFI_INVALID_PARAMETER},
      {"no items", {}, 0, EFI_INVALID_PARAMETER},
  };
  for (Case &c : cases) {
    KeyFeeder feeder(*machine, consoles, {});
    UINT16 selected = c.selected;
    // data() of an empty vector may or may not be null, so null is passed explicitly to keep that
    // case the same everywhere.
    EXPECT_EQ(ShowSelectionPopup(nullptr, kListTitle, 0, c.items.empty() ? nullptr : c.items.data(),
                                 (UINT16)c.items.size(), &selected),
              c.expected)
        << c.what;
    // The script is empty, so this shows that the refusal came before any key was asked for.
    EXPECT_FALSE(feeder.overran()) << c.what;
  }
  std::vector<SELECTION_POPUP_ITEM> one = {Item(kItemAlpha, SELECTION_ITEM_NORMAL)};
  // The list itself is valid here; only the missing index pointer is refused.
  EXPECT_EQ(ShowSelectionPopup(nullptr, kListTitle, 0, one.data(), 1, nullptr), EFI_INVALID_PARAMETER);
}

// A menu of two fields over buffers that already hold text, so a test can tell added text from
// replaced text. Tests may change the fields before calling Show.
class PopupMenuTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    // The second value is the most characters the field takes. Each buffer is one unit longer for
    // the terminating zero: 4 in port[5] and 8 in name[9]. The two must be changed together.
    fields[0] = {kPromptPort, 4, POPUP_FIELD_DIGITS, 0, {}, (CHAR16 *)port};
    fields[1] = {kPromptName, 8, POPUP_FIELD_ANY, 0, {}, (CHAR16 *)name};
  }
  // The count of 2 matches the fields array. Without an argument no filter is passed, which suits
  // field types that do not need one.
  EFI_STATUS Show(POPUP_FIELD_FILTER filter = nullptr) {
    return ShowPopupMenu(gDriverHiiHandle, kMenuTitle, fields, 2, filter);
  }

  char16_t port[5] = u"12";
  char16_t name[9] = u"ab";
  POPUP_INPUT_FIELD fields[2];
};

TEST_F(PopupMenuTest, TypedTextGoesIntoTheFieldsAndADigitsFieldTakesDigitsOnly) {
  // In the port field x, ! and the space are dropped and 3 makes 123. Enter moves to the name
  // field, which takes both c and !. Enter on the last field accepts the menu.
  KeyFeeder feeder(*machine, consoles,
                   {Char(u'x'), Char(u'!'), Char(u' '), Char(u'3'), Enter(), Char(u'c'), Char(u'!'), Enter()});
  ASSERT_EQ(Show(), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(port), u"123");
  EXPECT_EQ(std::u16string(name), u"abc!");
  const GridShot &start = feeder.before(0);
  EXPECT_TRUE(start.Has(u"Network port"));
  EXPECT_TRUE(start.Has(u"Port"));
  // A field is drawn at its full length, padded with blanks: two characters of four leave two
  // blanks before the bracket.
  EXPECT_TRUE(start.Has(u"[12  ]"));
  EXPECT_TRUE(start.Has(u"[ab      ]"));
  EXPECT_EQ(start.AttributeOf(u"Port"), 0x0Fu) << "the current field's prompt is bright white on black";
  EXPECT_NE(start.AttributeOf(u"Name"), 0x0Fu);
  EXPECT_TRUE(feeder.before(4).Has(u"[123 ]")) << "letters, punctuation and space were left out";
  EXPECT_EQ(feeder.before(5).AttributeOf(u"Name"), 0x0Fu) << "Enter moved to the next field";
}

TEST_F(PopupMenuTest, EscapeLeavesTheCallersBuffersAsTheyWere) {
  // Both fields are edited before Escape, so the unchanged buffers show that typed text is not
  // left in them when the menu is cancelled.
  KeyFeeder feeder(*machine, consoles, {Char(u'9'), Key(SCAN_DOWN), Char(u'z'), Esc()});
  EXPECT_EQ(Show(), EFI_ABORTED);
  EXPECT_EQ(std::u16string(port), u"12");
  EXPECT_EQ(std::u16string(name), u"ab");
  EXPECT_TRUE(feeder.all_read());
}

TEST_F(PopupMenuTest, TheArrowsTabHomeAndEndMoveBetweenFields) {
  // Tab goes to name, which becomes abq; Up to port, 125; End to name, abqr; Home to port. Up on
  // the first field stays there, so 6 makes 1256. The second Down likewise stays on the last
  // field, where Enter accepts. Fields do not wrap round as list items do.
  KeyFeeder feeder(*machine, consoles,
                   {Char(u'\t'), Char(u'q'), Key(SCAN_UP), Char(u'5'), Key(SCAN_END), Char(u'r'), Key(SCAN_HOME),
                    Key(SCAN_UP), Char(u'6'), Key(SCAN_DOWN), Key(SCAN_DOWN), Enter()});
  ASSERT_EQ(Show(), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(port), u"1256");
  EXPECT_EQ(std::u16string(name), u"abqr");
}

TEST_F(PopupMenuTest, ShiftTabGoesBackAFieldAndTypesNoTab) {
  // Shift+Tab arrives as the same tab character with a shift state beside it, so the state alone
  // tells the two directions apart. The 4 landing in port shows the step back.
  KeyFeeder feeder(*machine, consoles,
                   {Key(SCAN_DOWN), Key(SCAN_NULL, u'\t', EFI_LEFT_SHIFT_PRESSED), Char(u'4'), Enter(), Enter()});
  ASSERT_EQ(Show(), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(port), u"124");
  EXPECT_EQ(std::u16string(name), u"ab");
}

TEST_F(PopupMenuTest, AFullFieldTakesNoMoreAndBackspaceRemoves) {
  // 3 and 4 fill the field to 1234, 5 is dropped, and Backspace removes the 4. Had the 5 been
  // stored, 1234 would be left.
  KeyFeeder feeder(*machine, consoles, {Char(u'3'), Char(u'4'), Char(u'5'), Char(u'\b'), Enter(), Enter()});
  ASSERT_EQ(Show(), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(port), u"123");
}

// A nonzero result lets the character in. Only lower-case letters a to f count, and the field
// index and current text play no part.
UINT8 EFIAPI HexOnly(UINT16 FieldIndex, CHAR16 Character, CHAR16 *CurrentText) {
  return (Character >= u'0' && Character <= u'9') || (Character >= u'a' && Character <= u'f');
}

TEST_F(PopupMenuTest, AFilteredFieldAsksTheCallersFilterAndAMaskedFieldShowsStars) {
  fields[0].FieldType = POPUP_FIELD_FILTERED;
  fields[1].Masked = 1;
  // The filter turns g away and lets e in. The z goes into the name field although HexOnly would
  // reject it, so the filter is asked only for the field typed as filtered.
  KeyFeeder feeder(*machine, consoles, {Char(u'g'), Char(u'e'), Enter(), Char(u'z'), Enter()});
  ASSERT_EQ(Show(HexOnly), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(port), u"12e");
  EXPECT_EQ(std::u16string(name), u"abz");
  // Two stars stand for the two characters already there. Masking changes the display only: the
  // buffer still ends up with the real text.
  EXPECT_TRUE(feeder.before(0).Has(u"[**      ]"));
  EXPECT_FALSE(feeder.before(0).Has(u"ab"));
}

TEST_F(PopupMenuTest, FieldsWithoutRoomOrTextAndMenusWithoutStringsAreRefused) {
  EXPECT_EQ(ShowPopupMenu(nullptr, kMenuTitle, fields, 2, nullptr), EFI_UNSUPPORTED);
  // Each refusal spoils one member of a fresh copy, so the cause is certain and the fixture's own
  // fields stay valid.
  POPUP_INPUT_FIELD bad = fields[0];
  bad.MaxLength = 0;
  EXPECT_EQ(ShowPopupMenu(gDriverHiiHandle, kMenuTitle, &bad, 1, nullptr), EFI_INVALID_PARAMETER);
  bad = fields[0];
  bad.Text = nullptr;
  EXPECT_EQ(ShowPopupMenu(gDriverHiiHandle, kMenuTitle, &bad, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShowPopupMenu(gDriverHiiHandle, kMenuTitle, fields, 0, nullptr), EFI_INVALID_PARAMETER);
  // A field too wide for the screen.
  bad = fields[1];
  bad.MaxLength = 200;
  // The buffer really has room for 200 characters and a terminator, so the width is the only thing
  // left to refuse.
  char16_t wide[201] = u"";
  bad.Text = (CHAR16 *)wide;
  EXPECT_EQ(ShowPopupMenu(gDriverHiiHandle, kMenuTitle, &bad, 1, nullptr), EFI_UNSUPPORTED);
  // More fields than the screen has rows.
  std::vector<POPUP_INPUT_FIELD> many(gScreenRows, fields[0]);
  EXPECT_EQ(ShowPopupMenu(gDriverHiiHandle, kMenuTitle, many.data(), (UINT16)many.size(), nullptr), EFI_UNSUPPORTED);
  // The copies in many all point at this buffer too, so one check covers the refused calls that
  // were given it.
  EXPECT_EQ(std::u16string(port), u"12");
}

}  // namespace

namespace {

TEST_F(PopupMenuTest, TheMenuRunsAtApplicationLevelAndGivesTheCallerItsLevelBack) {
  // RaiseTPL returns the level in force before, which confirms that the test starts at application
  // level.
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  ASSERT_EQ(old, (EFI_TPL)TPL_APPLICATION);
  {
    KeyFeeder feeder(*machine, consoles, {Char(u'7'), Enter(), Enter()});
    EXPECT_EQ(Show(), EFI_SUCCESS);
    EXPECT_FALSE(feeder.overran());
  }
  EXPECT_EQ(std::u16string(port), u"127");
  // Raising to the highest level serves to read the current one: the value returned is the level
  // the menu left behind. The two restores then step back down.
  EXPECT_EQ(bs->RaiseTPL(TPL_HIGH_LEVEL), (EFI_TPL)TPL_CALLBACK);
  bs->RestoreTPL(TPL_CALLBACK);
  bs->RestoreTPL(TPL_APPLICATION);
}

TEST_F(SelectionTest, PopupsThatCannotWaitForKeysReturnAtOnce) {
  // A notify function at TPL_CALLBACK cannot wait for a key: the boxes say so instead of
  // spinning for ever.
  std::vector<SELECTION_POPUP_ITEM> items = {Item(kItemAlpha, SELECTION_ITEM_NORMAL)};
  UINT16 selected = 0;
  // Neither 0 nor 1 is used as the start value, so the 255 checked below must have been written by
  // the box, even though it failed.
  UINT8 result = 0x55;
  bs->RaiseTPL(TPL_CALLBACK);
  EFI_STATUS list = Show(items, &selected);
  EFI_STATUS box = ShowMessageBox((CHAR16 *)u"T", (CHAR16 *)u"M", POPUP_BUTTONS_OK, &result);
  // The level is lowered before the results are checked, so a failed check cannot leave the test
  // at the raised level.
  bs->RestoreTPL(TPL_APPLICATION);
  EXPECT_EQ(list, EFI_NOT_READY);
  EXPECT_EQ(box, EFI_NOT_READY);
  EXPECT_EQ(result, 255);
}

}  // namespace

namespace {

struct AskContext {
  int calls;
  UINT8 answer;
  EFI_STATUS status;
};

// Opens a second popup from inside the first. The call blocks until the question is answered, and
// the list waits for the callback to return.
VOID EFIAPI AskFirst(VOID *Context, VOID *Popup, UINT16 *Index) {
  AskContext *context = (AskContext *)Context;
  context->calls++;
  context->status = ShowMessageBox((CHAR16 *)u"Question", (CHAR16 *)u"Really do it?", POPUP_BUTTONS_YES_NO,
                                   &context->answer);
}

TEST_F(SelectionTest, AnItemCallbackMayOpenAMessageBoxOverTheList) {
  // The start values differ from the expected ones, so an answer or status that the box never
  // wrote would fail the checks.
  AskContext context = {0, 0x55, EFI_DEVICE_ERROR};
  std::vector<SELECTION_POPUP_ITEM> items = {
      Item(kItemAlpha, SELECTION_ITEM_NORMAL, 0, 0, (VOID *)AskFirst, &context),
      Item(kItemBravo, SELECTION_ITEM_NORMAL)};
  // Enter on Alpha opens the box, Right moves to its second button and Enter answers 1. The last
  // two keys go to the list again: Down to Bravo, Enter to take index 1. Both popups read from
  // this one script.
  KeyFeeder feeder(*machine, consoles, {Enter(), Key(SCAN_RIGHT), Enter(), Key(SCAN_DOWN), Enter()});
  UINT16 selected = 0;
  EXPECT_EQ(Show(items, &selected), EFI_SUCCESS);
  EXPECT_FALSE(feeder.overran());
  EXPECT_EQ(context.calls, 1);
  EXPECT_EQ(context.status, EFI_SUCCESS);
  EXPECT_EQ(context.answer, 1);
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(feeder.before(1).Has(u"Really do it?"));
  EXPECT_EQ(feeder.before(4).AttributeOf(u"Bravo item"), 0x0Fu) << "the list is back and takes keys again";
}

}  // namespace

namespace {

// Keys at a steady pace, whether or not the previous one was read yet.
class PacedKeys {
 public:
  PacedKeys(host::Machine &machine, std::vector<host::HostKey> keys, uint64_t every_ns)
      : machine_(machine), keys_(std::move(keys)), every_ns_(every_ns) {
    // Set before the listener is added, because both callbacks read it.
    next_ns_ = machine_.clock.NowNs() + every_ns_;
    listener_ = machine_.clock.AddListener([this] { Step(); },
                                           host::Clock::WakeTime([this] { return next_ns_; }));
  }
  // The callbacks hold a pointer to this object, so they must be gone from the clock before it is.
  ~PacedKeys() { machine_.clock.RemoveListener(listener_); }

 private:
  // Types at most one key per call, and none before its time. When the list runs out it goes on
  // with Escape, so a menu that still waits is cancelled and the test fails instead of hanging.
  void Step() {
    if (machine_.clock.NowNs() < next_ns_) return;
    if (typed_ < keys_.size()) machine_.input.keys.push_back(keys_[typed_++]);
    else machine_.input.keys.push_back(Esc());
    // Counted from now, not from the time that was due, so a late call causes no burst: a key due
    // at 200 ms but typed at 250 ms puts the next at 450 ms.
    next_ns_ = machine_.clock.NowNs() + every_ns_;
  }
  host::Machine &machine_;
  std::vector<host::HostKey> keys_;
  uint64_t every_ns_;
  uint64_t next_ns_ = 0;
  size_t typed_ = 0;
  int listener_ = 0;
};

TEST_F(PopupMenuTest, KeysTypedAtAPersonsPaceAreAllTaken) {
  // Empties the port field, so the 12 expected at the end can only come from typed keys.
  port[0] = 0;
  // One key every 0.2 seconds. The x and y are refused by the digits field, and the keys after
  // them must still arrive.
  PacedKeys keys(*machine, {Char(u'1'), Char(u'x'), Char(u'2'), Char(u'y'), Enter(), Char(u'c'), Char(u'd'), Enter()},
                 200'000'000ull);
  bool running_while_open = false;
  // Samples the flag while the clock runs during Show. The results are or-ed together because one
  // sighting is enough.
  int probe = machine->clock.AddListener([&] { running_while_open |= PopupIsRunning() != FALSE; });
  EXPECT_FALSE(PopupIsRunning());
  ASSERT_EQ(Show(), EFI_SUCCESS);
  machine->clock.RemoveListener(probe);
  EXPECT_FALSE(PopupIsRunning());
  EXPECT_TRUE(running_while_open);
  EXPECT_EQ(std::u16string(port), u"12");
  EXPECT_EQ(std::u16string(name), u"abcd");
}

}  // namespace
