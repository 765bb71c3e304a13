// Message boxes: the standard buttons, the extended box with named buttons and hot keys,
// and the argument checks of the extended box.
#include "popup_fixture.h"

using namespace popup_test;

namespace {

// Each test sets up a KeyFeeder before it opens a box, because the call returns only once a key or
// an error ends it. The feeder listens to the machine's clock, types the next key when the last
// one has been read, and keeps a snapshot of the grid from just before each key. After the call
// the test reads the result, the feeder's flags and those snapshots. Tests of refused arguments
// and missing consoles use no feeder, since those calls have to return without any key.
class MessageBoxTest : public PopupTest {};

TEST_F(MessageBoxTest, YesNoBoxAnswersByTheButtonChosen) {
  struct Case {
    const char *what;
    std::vector<host::HostKey> keys;
    UINT8 expected;
  };
  // The answer is the zero-based position of the button: Yes is 0 and No is 1. Right then Left
  // goes from 0 to 1 and back to 0.
  const Case cases[] = {
      {"Enter at once takes Yes", {Enter()}, 0},
      {"Right then Enter takes No", {Key(SCAN_RIGHT), Enter()}, 1},
      {"Escape answers No", {Esc()}, 1},
      {"Right, Left, Enter is back on Yes", {Key(SCAN_RIGHT), Key(SCAN_LEFT), Enter()}, 0},
      {"a letter does not end the box", {Char(u'y'), Key(SCAN_RIGHT), Enter()}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KeyFeeder feeder(*machine, consoles, c.keys);
    // 77 is no button's answer, so a call that succeeds without writing a result fails the
    // comparison.
    UINT8 result = 77;
    ASSERT_EQ(ShowMessageBox((CHAR16 *)u"Confirm", (CHAR16 *)u"Save the changes?", POPUP_BUTTONS_YES_NO, &result),
              EFI_SUCCESS);
    EXPECT_EQ(result, c.expected);
    // The rescue key is Escape, which itself answers No. Without this check a box that ignored
    // Enter could still give the expected 1.
    EXPECT_FALSE(feeder.overran());
    EXPECT_TRUE(feeder.all_read()) << "the box ended before its last key";
    // Snapshot 0 is taken while the box waits for its first key, so it shows the box as it was
    // opened.
    const GridShot &first = feeder.before(0);
    EXPECT_TRUE(first.Has(u"Confirm"));
    EXPECT_TRUE(first.Has(u"Save the changes?"));
    // Yes is the button at first, drawn bright white on black; No in the window colours.
    EXPECT_EQ(first.AttributeOf(u"Yes"), 0x0Fu);
    EXPECT_NE(first.AttributeOf(u"No"), 0x0Fu);
  }
}

TEST_F(MessageBoxTest, TheChosenButtonIsHighlightedAfterEachArrow) {
  KeyFeeder feeder(*machine, consoles, {Key(SCAN_RIGHT), Enter()});
  UINT8 result = 77;
  ASSERT_EQ(ShowMessageBox((CHAR16 *)u"Exit", (CHAR16 *)u"Quit without saving?", POPUP_BUTTONS_OK_CANCEL, &result),
            EFI_SUCCESS);
  EXPECT_EQ(result, 1);
  // Snapshot 1 is taken just before Enter, once Right has been read and at least 200 ms have
  // passed, so the highlight has had time to move.
  const GridShot &after_right = feeder.before(1);
  EXPECT_EQ(after_right.AttributeOf(u"Cancel"), 0x0Fu);
  EXPECT_NE(after_right.AttributeOf(u"Ok"), 0x0Fu);
}

TEST_F(MessageBoxTest, TheTitleAndMessageOfEachCallAreShownUnderTheBoxsOwnStrings) {
  // The second call writes over the strings of the first: the package does not grow.
  for (const char16_t *message : {u"First message", u"Second message"}) {
    // A new feeder for each call, because it types its list once and its snapshots count from 0
    // again.
    KeyFeeder feeder(*machine, consoles, {Enter()});
    UINT8 result = 77;
    ASSERT_EQ(ShowMessageBox((CHAR16 *)u"Note", (CHAR16 *)message, POPUP_BUTTONS_OK, &result), EFI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(feeder.before(0).Has(message));
  }
  // The last string the fixture registers is 0x0113, so the title takes 0x0114 and the message
  // 0x0115, and 0x0116 must stay unused after both calls.
  EXPECT_TRUE(DriverStringExists(kLastTestString + 1));   // the title
  EXPECT_TRUE(DriverStringExists(kLastTestString + 2));   // the message
  EXPECT_FALSE(DriverStringExists(kLastTestString + 3));  // nothing more
  EXPECT_EQ(DriverString(kLastTestString + 2), u"Second message");
}

TEST_F(MessageBoxTest, ExtendedBoxWithoutButtonsOrHotKeysEndsOnAnyKeyAndLeavesTheResult) {
  for (host::HostKey key : {Char(u'q'), Key(SCAN_F3), Esc(), Enter()}) {
    KeyFeeder feeder(*machine, consoles, {key});
    UINT8 result = 0x55;
    // Marker values that none of the typed keys carry, so that writing the ending key into out
    // would show up. With no hot keys there is nothing to report, and out keeps them.
    POPUP_HOT_KEY out = {0x1234, 0x5678, 0x9ABC};
    ASSERT_EQ(ShowMessageBoxEx((CHAR16 *)u"Info", (CHAR16 *)u"Working", nullptr, 0, POPUP_BUTTONS_NONE, nullptr, 0,
                               nullptr, 0, &result, &out),
              EFI_SUCCESS);
    EXPECT_EQ(result, 0x55) << "key " << key.scan_code << "/" << (int)key.unicode;
    EXPECT_EQ(out.ScanCode, 0x1234);
    EXPECT_TRUE(feeder.all_read());
    // Were the single key ignored, the rescue Escape would end the box about five seconds later;
    // this check tells the two apart.
    EXPECT_FALSE(feeder.overran());
  }
}

TEST_F(MessageBoxTest, ExtendedBoxWithHotKeysEndsOnlyOnOneOfThem) {
  // The entries have a shift state of 0, while the typed keys carry the valid bit. That bit must
  // not prevent a match, yet it appears in the key reported back.
  POPUP_HOT_KEY hot[] = {{SCAN_F10, 0, 0}, {SCAN_ESC, 0, 0}};
  for (UINT16 last : {(UINT16)SCAN_F10, (UINT16)SCAN_ESC}) {
    // Other keys, Enter among them, are read and ignored.
    KeyFeeder feeder(*machine, consoles, {Char(u'a'), Enter(), Key(SCAN_DOWN), Key(SCAN_F9), Key(last)});
    UINT8 result = 0x55;
    POPUP_HOT_KEY out = {};
    ASSERT_EQ(ShowMessageBoxEx((CHAR16 *)u"Flash", (CHAR16 *)u"Press F10 to go on", (CHAR16 *)u"F10 Go  Esc Back", 0,
                               POPUP_BUTTONS_NONE, nullptr, 0, hot, 2, &result, &out),
              EFI_SUCCESS);
    EXPECT_TRUE(feeder.all_read()) << "ended before the hot key";
    // In the Escape round the rescue key is itself a hot key and would give the same output, so
    // only this flag shows that the typed key ended the box.
    EXPECT_FALSE(feeder.overran());
    EXPECT_EQ(out.ScanCode, last);
    EXPECT_EQ(out.UnicodeChar, 0);
    EXPECT_EQ(out.ShiftState, (UINT32)EFI_SHIFT_STATE_VALID);
    // A hot key is reported through out alone; the button result keeps the caller's value.
    EXPECT_EQ(result, 0x55);
    EXPECT_TRUE(feeder.before(0).Has(u"F10 Go  Esc Back")) << "the legend is on the bottom border";
  }
}

TEST_F(MessageBoxTest, ExtendedBoxWithNamedButtonsReportsTheButtonChosen) {
  // Named buttons are given as string IDs of the driver's package and are numbered by their place
  // in this list, not by their ID.
  UINT16 buttons[] = {0x003A, 0x003B, 0x0039};  // Yes, No, Cancel
  // Three presses of Right for three buttons: the choice goes 0, 1, 2 and then stays at 2. If it
  // wrapped round, the answer would be 0.
  KeyFeeder feeder(*machine, consoles, {Key(SCAN_RIGHT), Key(SCAN_RIGHT), Key(SCAN_RIGHT), Enter()});
  UINT8 result = 77;
  ASSERT_EQ(ShowMessageBoxEx((CHAR16 *)u"Choose", (CHAR16 *)u"Which one of the three do you want?", nullptr, 3, POPUP_BUTTONS_NAMED, buttons, 3,
                             nullptr, 0, &result, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(result, 2) << "the third button; Right stops at the last";
  const GridShot &shot = feeder.before(0);
  EXPECT_TRUE(shot.Has(u"Yes"));
  EXPECT_TRUE(shot.Has(u"No"));
  EXPECT_TRUE(shot.Has(u"Cancel"));
  // Style 3: white on green; the first button highlighted.
  EXPECT_EQ(shot.AttributeOf(u"Which one of the three"), 0x2Fu);
  // The highlighted button has the same 0x0F as in the plain yes/no box, so the style does not
  // change the highlight.
  EXPECT_EQ(shot.AttributeOf(u"Yes"), 0x0Fu);
}

TEST_F(MessageBoxTest, ExtendedBoxRefusesArgumentsItCannotShow) {
  // Five real entries, so the case that counts five is refused for the number of buttons and not
  // for a list that is too short.
  UINT16 buttons[5] = {0x38, 0x39, 0x3A, 0x3B, 0x38};
  POPUP_HOT_KEY hot = {SCAN_F10, 0, 0};
  UINT8 result = 0x55;
  struct Case {
    const char *what;
    CHAR16 *title;
    CHAR16 *message;
    UINT8 type;
    UINT16 *buttons;
    UINT16 button_count;
    POPUP_HOT_KEY *hot_keys;
    UINT16 hot_count;
    EFI_STATUS expected;
  };
  CHAR16 *t = (CHAR16 *)u"T", *m = (CHAR16 *)u"M";
  const Case cases[] = {
      {"no title", nullptr, m, 1, nullptr, 0, nullptr, 0, EFI_INVALID_PARAMETER},
      {"no message", t, nullptr, 1, nullptr, 0, nullptr, 0, EFI_INVALID_PARAMETER},
      {"named buttons without a list", t, m, 4, nullptr, 2, nullptr, 0, EFI_INVALID_PARAMETER},
      {"a button count without a list", t, m, 1, nullptr, 1, nullptr, 0, EFI_INVALID_PARAMETER},
      {"named buttons, none counted", t, m, 4, buttons, 0, nullptr, 0, EFI_INVALID_PARAMETER},
      {"hot keys counted but missing", t, m, 0, nullptr, 0, nullptr, 1, EFI_INVALID_PARAMETER},
      {"five named buttons", t, m, 4, buttons, 5, &hot, 1, EFI_UNSUPPORTED},
  };
  // No feeder is running, so each call has to be refused before it starts to wait for a key.
  for (const Case &c : cases) {
    EXPECT_EQ(ShowMessageBoxEx(c.title, c.message, nullptr, 0, c.type, c.buttons, c.button_count, c.hot_keys,
                               c.hot_count, &result, nullptr),
              c.expected)
        << c.what;
    // A refusal leaves the caller's result as it was.
    EXPECT_EQ(result, 0x55) << c.what;
  }
  // Without console output nothing can be shown.
  EFI_SYSTEM_TABLE *st = machine->system_table();
  // The output pointer is kept and put back afterwards, because the fixture goes on using the same
  // machine when it tears down.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = st->ConOut;
  st->ConOut = nullptr;
  EXPECT_EQ(ShowMessageBoxEx(t, m, nullptr, 0, 1, nullptr, 0, nullptr, 0, &result, nullptr), EFI_NOT_READY);
  st->ConOut = out;
}

TEST_F(MessageBoxTest, BoxesWithoutKeyInputReturnInsteadOfWaitingForEver) {
  // A console input handle without the key reader: no key could ever end the box.
  EFI_SYSTEM_TABLE *st = machine->system_table();
  EFI_HANDLE input = st->ConsoleInHandle;
  // Without an input handle the boxes must give up by themselves; no feeder is there to end them
  // with a rescue key.
  st->ConsoleInHandle = nullptr;
  UINT8 result = 0x55;
  EXPECT_EQ(ShowMessageBox((CHAR16 *)u"T", (CHAR16 *)u"M", POPUP_BUTTONS_OK, &result), EFI_NOT_READY);
  // The plain box overwrites the result with 255 when it fails, a value that matches no button, so
  // a caller who looks only at the result does not take it for an answer.
  EXPECT_EQ(result, 255);
  EXPECT_EQ(ShowMessageBoxEx((CHAR16 *)u"T", (CHAR16 *)u"M", nullptr, 0, 0, nullptr, 0, nullptr, 0, &result, nullptr),
            EFI_NOT_READY);
  st->ConsoleInHandle = input;
}

}  // namespace
