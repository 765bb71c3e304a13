// The headless console: terminal bytes decoded into UEFI keys, and the mirror that
// writes only the rows that changed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/text_console.h"
#include "sim/terminal.h"

namespace {

// Checks two halves of a headless console against fixed expectations. Byte sequences go into a
// TerminalKeyDecoder, which appends decoded keys to a caller's vector and may hold back an
// unfinished sequence until more bytes or a Flush. In the other direction, a TextConsole is drawn
// on and a TerminalMirror returns the text for what changed since its previous Update. The mirror
// therefore carries state between calls, and the order of drawing and Update calls in those tests
// matters.
struct Want {
  UINT16 scan;
  CHAR16 ch;
  UINT32 modifiers;
};

TEST(TerminalKeys, SequencesAndBytesBecomeUefiKeys) {
  struct Case {
    const char *what;
    // A hex escape in a C++ literal swallows every hex digit after it, so "\x1bx" is Escape and x,
    // but "\x1ba" would not be Escape and a.
    std::string bytes;
    std::vector<Want> keys;
  };
  // In a modifier parameter the value less one is a bit set: shift 1, alt 2, control 4. So 2 is
  // shift, 3 is alt and 5 is control.
  const UINT32 kShift = EFI_LEFT_SHIFT_PRESSED, kCtrl = EFI_LEFT_CONTROL_PRESSED, kAlt = EFI_LEFT_ALT_PRESSED;
  const Case cases[] = {
      {"letters and digits", "aZ7", {{0, u'a', 0}, {0, u'Z', 0}, {0, u'7', 0}}},
      {"UTF-8", "\xC3\xA9\xE4\xB8\xAD", {{0, u'\u00E9', 0}, {0, u'\u4E2D', 0}}},
      {"enter, tab, backspace", "\r\n\t\x7F\x08", {{0, CHAR_CARRIAGE_RETURN, 0}, {0, CHAR_CARRIAGE_RETURN, 0},
                                                  {0, CHAR_TAB, 0}, {0, CHAR_BACKSPACE, 0}, {0, CHAR_BACKSPACE, 0}}},
      {"control letters", "\x01\x13", {{0, u'a', kCtrl}, {0, u's', kCtrl}}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {{SCAN_UP, 0, 0}, {SCAN_DOWN, 0, 0}, {SCAN_RIGHT, 0, 0}, {SCAN_LEFT, 0, 0}}},
      {"application arrows and keypad enter", "\x1bOA\x1bOM", {{SCAN_UP, 0, 0}, {0, CHAR_CARRIAGE_RETURN, 0}}},
      {"home and end, three ways", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
       {{SCAN_HOME, 0, 0}, {SCAN_END, 0, 0}, {SCAN_HOME, 0, 0}, {SCAN_END, 0, 0}, {SCAN_HOME, 0, 0}}},
      {"insert, delete, page up and down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {{SCAN_INSERT, 0, 0}, {SCAN_DELETE, 0, 0}, {SCAN_PAGE_UP, 0, 0}, {SCAN_PAGE_DOWN, 0, 0}}},
      {"F1-F4 as SS3", "\x1bOP\x1bOS", {{SCAN_F1, 0, 0}, {SCAN_F4, 0, 0}}},
      {"F5-F12 with tildes", "\x1b[15~\x1b[17~\x1b[21~\x1b[24~",
       {{SCAN_F5, 0, 0}, {SCAN_F6, 0, 0}, {SCAN_F10, 0, 0}, {SCAN_F12, 0, 0}}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {{SCAN_F1, 0, 0}, {SCAN_F5, 0, 0}}},
      {"modifier parameters", "\x1b[1;2A\x1b[3;5~\x1b[1;3P", {{SCAN_UP, 0, kShift}, {SCAN_DELETE, 0, kCtrl},
                                                               {SCAN_F1, 0, kAlt}}},
      {"shift-tab", "\x1b[Z", {{0, CHAR_TAB, kShift}}},
      {"alt and a letter", "\x1bx", {{0, u'x', kAlt}}},
      {"an unknown sequence is dropped", "\x1b[99~q", {{0, u'q', 0}}},
      {"escape twice", "\x1b\x1b[A", {{SCAN_ESC, 0, 0}, {SCAN_UP, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new decoder per row keeps unfinished bytes of one row out of the next.
    sim::TerminalKeyDecoder decoder;
    std::vector<host::HostKey> keys;
    decoder.Feed(c.bytes.data(), c.bytes.size(), &keys);
    // Each row must finish without a Flush; in "escape twice" the second Escape settles the first.
    EXPECT_FALSE(decoder.pending());
    // The loop below indexes both vectors, so a count mismatch has to stop the test here.
    ASSERT_EQ(keys.size(), c.keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
      EXPECT_EQ(keys[i].scan_code, c.keys[i].scan) << i;
      EXPECT_EQ(keys[i].unicode, c.keys[i].ch) << i;
      // The valid bit is expected even when no modifier is held.
      EXPECT_EQ(keys[i].shift_state, EFI_SHIFT_STATE_VALID | c.keys[i].modifiers) << i;
    }
  }
}

TEST(TerminalKeys, ALoneEscapeOrASplitSequenceWaitsForMoreBytes) {
  sim::TerminalKeyDecoder decoder;
  std::vector<host::HostKey> keys;
  decoder.Feed("\x1b", 1, &keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.Feed("[1;", 3, &keys);  // the rest of an arrow arrives later
  EXPECT_TRUE(keys.empty());
  // The three feeds join into ESC [ 1 ; 5 C, which is control and the right arrow.
  decoder.Feed("5C", 2, &keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].scan_code, SCAN_RIGHT);
  EXPECT_EQ(keys[0].shift_state, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);

  keys.clear();
  decoder.Feed("\x1b", 1, &keys);
  decoder.Flush(&keys);  // nothing followed: the Escape key
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].scan_code, SCAN_ESC);
  keys.clear();
  decoder.Feed("\xE4\xB8", 2, &keys);  // half a character
  EXPECT_TRUE(keys.empty());
  decoder.Feed("\xAD", 1, &keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].unicode, u'\u4E2D');
}

TEST(TerminalMirror, PlainLinesCarryOnlyTheRowsThatChanged) {
  host::TextConsole text({{80, 25}}, 0);
  sim::TerminalMirror mirror(false);
  EXPECT_EQ(mirror.Update(text), "");  // blank rows are not written
  text.SetCursorPosition(2, 3);
  text.OutputString((const CHAR16 *)u"Setup");
  text.SetCursorPosition(0, 5);
  // The 0xFFF1 prefix takes no cell and does not reach the output; the characters fill columns 0-1
  // and 2-3.
  text.OutputString((const CHAR16 *)u"\xFFF1\u4E2D\u6587");  // two double-width characters
  EXPECT_EQ(mirror.Update(text), "  Setup\n\xE4\xB8\xAD\xE6\x96\x87\n");
  EXPECT_EQ(mirror.Update(text), "");
  text.SetCursorPosition(2, 3);
  // The trailing space wipes the p of "Setup"; the mirror then trims it from the line.
  text.OutputString((const CHAR16 *)u"Exit ");
  EXPECT_EQ(mirror.Update(text), "  Exit\n");
  text.SetAttribute(0x1F);
  text.SetCursorPosition(1, 5);
  // Columns 1-2 cut both old characters, so columns 0 and 3 turn blank. The new attribute adds no
  // colour codes to plain output.
  text.OutputString((const CHAR16 *)u"\xFFF1\u6587");  // over a right half and a left half
  EXPECT_EQ(mirror.Update(text), " \xE6\x96\x87\n");
}

TEST(TerminalMirror, OnATerminalChangedRowsAreRedrawnInPlaceInTheirColours) {
  host::TextConsole text({{80, 25}}, 0);
  sim::TerminalMirror mirror(true);
  std::string first = mirror.Update(text);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("\x1b[25;1H"), std::string::npos);  // every row once
  text.SetAttribute(EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE));
  text.SetCursorPosition(0, 2);
  text.OutputString((const CHAR16 *)u"Hi");
  text.EnableCursor(false);
  std::string update = mirror.Update(text);
  // Row 2 counts from zero, and the terminal's rows from one, hence 3. White on blue becomes
  // 97;44, and the untouched cells after "Hi" return to 37;40.
  EXPECT_NE(update.find("\x1b[3;1H\x1b[0;97;44mHi\x1b[0;37;40m  "), std::string::npos) << update;
  EXPECT_EQ(update.find("\x1b[4;1H"), std::string::npos);  // the other rows stay
  EXPECT_NE(update.find("\x1b[?25l"), std::string::npos);  // the cursor is hidden
  EXPECT_EQ(mirror.Update(text), "");
}

}  // namespace
