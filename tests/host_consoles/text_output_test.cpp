// The text console's output rules: wrap, scroll on the last cell, control characters,
// attributes, cursor, modes, double-width characters, unknown glyphs and the call log.
#include <vector>

#include "console_fixture.h"

namespace {

using host::TextCell;

TEST_F(ConsoleTest, WritesWrapAtTheRightEdgeAndScrollWhenTheLastCellIsWritten) {
  // Each case gives a start position and a string, then the cursor, the scrolling and one stretch
  // of text expected afterwards. The row to check is counted after the scroll, so text written on
  // row 24 is looked for on row 23 when the screen moved.
  struct Case {
    const char *what;
    UINTN column, row;
    std::u16string text;
    UINTN cursor_column, cursor_row;
    bool scrolls;
    uint32_t check_row;         // after the write (and any scroll)
    std::u16string check_text;  // the start of that row from check_column
    uint32_t check_column;
  };
  const std::u16string full_row(80, u'x');
  // Two traces: "abcd" from column 78 puts a and b in 78 and 79, then c and d in columns 0 and 1
  // of row 3, and the cursor ends at 2. "ab\b\bQ" from column 5 steps back from 7 to 5 without
  // erasing, so Q replaces a, b stays, and the cursor ends at 6.
  const Case cases[] = {
      {"plain text", 3, 2, u"abc", 6, 2, false, 2, u"abc", 3},
      {"a full row wraps to the next row", 0, 2, full_row, 0, 3, false, 2, full_row, 0},
      {"text past the edge goes on at the next row", 78, 2, u"abcd", 2, 3, false, 3, u"cd", 0},
      {"the bottom-right cell scrolls at once", 79, 24, u"Z", 0, 24, true, 23, u"Z", 79},
      {"the last row filled to its end scrolls", 78, 24, u"ab", 0, 24, true, 23, u"ab", 78},
      {"the last row short of its end does not", 77, 24, u"ab", 79, 24, false, 24, u"ab", 77},
      {"line feed on the last row scrolls, column kept", 5, 24, u"\n", 5, 24, true, 24, u" ", 5},
      {"line feed elsewhere moves down", 5, 3, u"\n", 5, 4, false, 3, u" ", 5},
      {"carriage return goes to column 0", 5, 3, u"ab\rX", 1, 3, false, 3, u"X", 0},
      {"backspace moves left and the next character overwrites", 5, 3, u"ab\b\bQ", 6, 3, false, 3, u"Qb", 5},
      {"backspace stops at column 0", 0, 3, u"\b\bQ", 1, 3, false, 3, u"Q", 0},
      {"CR LF starts the next row", 10, 3, u"a\r\nb", 1, 4, false, 4, u"b", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
    // The marker in row 0 detects scrolling. No case writes to row 0 itself, so the marker goes
    // away only when the whole screen moves up.
    Put(0, 0, u"TOP");
    Put(c.column, c.row, c.text.c_str());
    EXPECT_EQ((UINTN)out->Mode->CursorColumn, c.cursor_column);
    EXPECT_EQ((UINTN)out->Mode->CursorRow, c.cursor_row);
    EXPECT_EQ(Row(0).substr(0, 3) != u"TOP", c.scrolls);
    EXPECT_EQ(Row(c.check_row).substr(c.check_column, c.check_text.size()), c.check_text);
  }
}

TEST_F(ConsoleTest, CellsTakeTheCurrentAttributeAndClearAndScrollFillWithIt) {
  ASSERT_EQ(out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE)), EFI_SUCCESS);
  Put(0, 0, u"ab");
  // The background sits in the high four bits: blue is 1 and white is 15, which gives 0x1F.
  EXPECT_EQ(consoles->text().cell(0, 0).attribute, 0x1F);
  EXPECT_EQ(consoles->text().cell(2, 0).attribute, EFI_LIGHTGRAY);  // untouched

  // Bit 7 is not an attribute: refused, the attribute stays.
  EXPECT_EQ(out->SetAttribute(out, 0x80), EFI_UNSUPPORTED);
  EXPECT_EQ(out->Mode->Attribute, 0x1F);

  ASSERT_EQ(out->SetAttribute(out, EFI_TEXT_ATTR(EFI_BLACK, EFI_CYAN)), EFI_SUCCESS);
  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->CursorColumn, 0);
  EXPECT_EQ(out->Mode->CursorRow, 0);
  // The corners, the edges and the middle are sampled to show that the clear reached the whole
  // screen, not just the cells written before.
  for (uint32_t r : {0u, 12u, 24u}) {
    for (uint32_t c : {0u, 40u, 79u}) {
      EXPECT_EQ(consoles->text().cell(c, r).attribute, 0x30);
      EXPECT_EQ(consoles->text().cell(c, r).ch, u' ');
    }
  }

  ASSERT_EQ(out->SetAttribute(out, EFI_TEXT_ATTR(EFI_YELLOW, EFI_RED)), EFI_SUCCESS);
  Put(79, 24, u"!");  // scrolls: the new last row is blank in the current attribute
  EXPECT_EQ(consoles->text().cell(0, 24).attribute, 0x4E);
  EXPECT_EQ(consoles->text().cell(79, 23).attribute, 0x4E);
  // The scroll moves the old last row up with its own attribute. Only the cell that took the "!"
  // is 0x4E there; its neighbours keep 0x30 from the clear.
  EXPECT_EQ(consoles->text().cell(0, 23).attribute, 0x30);
}

TEST_F(ConsoleTest, CursorPositionsOutsideTheScreenAreRefused) {
  struct Case {
    UINTN column, row;
    EFI_STATUS status;
  };
  // The limits are exclusive: column 79 and row 24 are the last ones allowed. The largest UINTN is
  // there because a signed comparison would see -1 and let it through.
  const Case cases[] = {{0, 0, EFI_SUCCESS}, {79, 24, EFI_SUCCESS}, {80, 0, EFI_UNSUPPORTED},
                        {0, 25, EFI_UNSUPPORTED}, {UINTN(-1), 0, EFI_UNSUPPORTED}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
    // Starting from 5, 5, which no case uses, shows both that an accepted call moves the cursor
    // and that a refused one leaves it alone.
    ASSERT_EQ(out->SetCursorPosition(out, 5, 5), EFI_SUCCESS);
    EXPECT_EQ(out->SetCursorPosition(out, c.column, c.row), c.status);
    if (c.status == EFI_SUCCESS) {
      EXPECT_EQ((UINTN)out->Mode->CursorColumn, c.column);
      EXPECT_EQ((UINTN)out->Mode->CursorRow, c.row);
    } else {
      EXPECT_EQ(out->Mode->CursorColumn, 5);
      EXPECT_EQ(out->Mode->CursorRow, 5);
    }
  }
  EXPECT_EQ(out->EnableCursor(out, FALSE), EFI_SUCCESS);
  EXPECT_FALSE(out->Mode->CursorVisible);
  EXPECT_EQ(out->EnableCursor(out, TRUE), EFI_SUCCESS);
  EXPECT_TRUE(out->Mode->CursorVisible);
}

TEST_F(ConsoleTest, ModesThatDoNotFitTheGraphicsModeAreUnsupported) {
  // MaxMode is a count, so the valid modes are 0 to 3 and mode 4 is the first one refused at any
  // resolution.
  EXPECT_EQ(out->Mode->MaxMode, 4);
  struct Case {
    UINTN mode;
    EFI_STATUS at_1024x768, at_1920x1080;
    UINTN columns, rows;
  };
  // A cell is 8 by 19 pixels. Mode 1 needs 50 * 19 = 950 lines and mode 3 needs 240 * 8 = 1920
  // columns, so neither fits 1024x768. Mode 2 needs 800x589 and fits. At 1920x1080 mode 3 takes
  // the full width and 56 * 19 = 1064 lines.
  const Case cases[] = {
      {0, EFI_SUCCESS, EFI_SUCCESS, 80, 25},         {1, EFI_UNSUPPORTED, EFI_SUCCESS, 80, 50},
      {2, EFI_SUCCESS, EFI_SUCCESS, 100, 31},        {3, EFI_UNSUPPORTED, EFI_SUCCESS, 240, 56},
      {4, EFI_UNSUPPORTED, EFI_UNSUPPORTED, 0, 0},
  };
  // The same table is read twice, first in the graphics mode the console started in and then in
  // the larger one, so support must be worked out from the current graphics mode.
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1) {
      ASSERT_EQ(gop->SetMode(gop, 2), EFI_SUCCESS);  // 1920x1080
    }
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pass " << pass);
      EFI_STATUS want = pass == 0 ? c.at_1024x768 : c.at_1920x1080;
      UINTN columns = 0, rows = 0;
      EXPECT_EQ(out->QueryMode(out, c.mode, &columns, &rows), want);
      if (want == EFI_SUCCESS) {
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
      }
      // SetMode is tried only where it must fail, so the loop never changes the text mode while it
      // walks the table.
      if (want != EFI_SUCCESS) {
        EXPECT_EQ(out->SetMode(out, c.mode), EFI_UNSUPPORTED);
      }
    }
  }
}

TEST_F(ConsoleTest, SetModeAndResetClearTheScreen) {
  Put(10, 10, u"old");
  // The attribute is set before the mode change to show that SetMode keeps it and clears with it.
  // Reset, further down, puts back both mode 0 and the default attribute.
  ASSERT_EQ(out->SetAttribute(out, 0x1F), EFI_SUCCESS);
  ASSERT_EQ(out->SetMode(out, 2), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->Mode, 2);
  EXPECT_EQ(consoles->text().columns(), 100u);
  EXPECT_EQ(consoles->text().rows(), 31u);
  EXPECT_EQ(out->Mode->CursorColumn, 0);
  EXPECT_EQ(out->Mode->CursorRow, 0);
  EXPECT_EQ(Row(10), std::u16string(100, u' '));
  EXPECT_EQ(consoles->text().cell(99, 30).attribute, 0x1F);

  // This cell lies outside the 80 by 25 screen that Reset returns to, so the grid has to shrink as
  // well as clear.
  Put(99, 29, u"x");
  ASSERT_EQ(out->Reset(out, FALSE), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->Mode, 0);
  EXPECT_EQ(out->Mode->Attribute, EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  EXPECT_EQ(consoles->text().columns(), 80u);
  EXPECT_EQ(Row(24), std::u16string(80, u' '));
  EXPECT_EQ(consoles->text().cell(0, 0).attribute, EFI_LIGHTGRAY);
}

TEST_F(ConsoleTest, DoubleWidthCharactersTakeTwoCells) {
  const host::TextConsole &t = consoles->text();
  // By the font: a CJK ideograph is wide.
  Put(0, 0, u"a\u4E2Db");
  EXPECT_EQ(t.cell(1, 0).kind, TextCell::WideLeft);
  EXPECT_EQ(t.cell(2, 0).kind, TextCell::WideRight);
  EXPECT_EQ(t.cell(3, 0).ch, u'b');
  EXPECT_EQ(out->Mode->CursorColumn, 4);
  // Row gives a wide character once, not once for each half: these four characters cover cells 0
  // to 4.
  EXPECT_EQ(Row(0).substr(0, 4), u"a\u4E2Db ");

  // By the marks: WIDE_CHAR until NARROW_CHAR, within the string.
  Put(0, 1, u"\xFFF1" u"AB\xFFF0" u"C");
  // The marks take no cell themselves: A fills 0 and 1, B fills 2 and 3, and C is at 4. The
  // literal above is split after each mark because a hex escape runs on through any hex digits,
  // and A, B and C are such digits.
  EXPECT_EQ(t.cell(0, 1).kind, TextCell::WideLeft);
  EXPECT_EQ(t.cell(2, 1).ch, u'B');
  EXPECT_EQ(t.cell(2, 1).kind, TextCell::WideLeft);
  EXPECT_EQ(t.cell(4, 1).ch, u'C');
  EXPECT_EQ(t.cell(4, 1).kind, TextCell::Narrow);
  Put(10, 1, u"D");  // the next string starts narrow
  EXPECT_EQ(t.cell(10, 1).kind, TextCell::Narrow);

  // One that would start in the last column goes to the next row.
  Put(79, 2, u"\u4E2D");
  // A wide character is never split across rows. Column 79 stays blank, the character takes
  // columns 0 and 1 of row 3, and the cursor ends at 2.
  EXPECT_EQ(t.cell(79, 2).ch, u' ');
  EXPECT_EQ(t.cell(0, 3).kind, TextCell::WideLeft);
  EXPECT_EQ(out->Mode->CursorColumn, 2);
  EXPECT_EQ(out->Mode->CursorRow, 3);

  // Writing over either half blanks the other half.
  Put(20, 4, u"\u4E2D\u4E2E");
  // The two characters fill cells 20 to 23. A half left without its partner would be no whole
  // character, so the write turns cell 20 into a narrow blank.
  Put(21, 4, u"x");  // the right half of the first
  EXPECT_EQ(t.cell(20, 4).ch, u' ');
  EXPECT_EQ(t.cell(20, 4).kind, TextCell::Narrow);
  Put(22, 4, u"y");  // the left half of the second
  EXPECT_EQ(t.cell(23, 4).ch, u' ');
  EXPECT_EQ(t.cell(23, 4).kind, TextCell::Narrow);
  EXPECT_EQ(Row(4).substr(20, 4), u" xy ");
}

TEST_F(ConsoleTest, CharactersWithoutAGlyphAreWrittenWithAWarningAndFailTestString) {
  Put(0, 0, u"a\uE000b");
  EXPECT_EQ(machine->system_table()->ConOut, out);
  // The warning is read from the newest log entry, so this check has to come before another logged
  // call.
  EXPECT_EQ(consoles->text().calls().back().status, EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(consoles->text().cell(1, 0).ch, u'\uE000');
  // The character without a glyph is still stored and takes one column, so b lands in column 2.
  EXPECT_EQ(out->Mode->CursorColumn, 3);
  EXPECT_EQ(out->TestString(out, (CHAR16 *)u"a\uE000"), EFI_UNSUPPORTED);
  // Control characters and the width mark need no glyph, so they do not make TestString fail.
  EXPECT_EQ(out->TestString(out, (CHAR16 *)u"ab\r\n\b\u4E2D\xFFF1"), EFI_SUCCESS);
  // The warning belongs to the one call: a later string whose glyphs are all known succeeds again.
  EXPECT_EQ(out->OutputString(out, (CHAR16 *)u"\u4E2D"), EFI_SUCCESS);
}

TEST_F(ConsoleTest, TheCallLogHoldsEveryCallWithItsArgumentsAndResult) {
  // Earlier calls are dropped so that the indexes into the log below start at this test's first
  // call.
  consoles->text().ClearCalls();
  out->SetAttribute(out, 0x1F);
  out->SetCursorPosition(out, 2, 3);
  out->OutputString(out, (CHAR16 *)u"hi\r\n\"x\"");
  out->EnableCursor(out, FALSE);
  UINTN c, r;
  out->QueryMode(out, 1, &c, &r);
  // Column 80 is one past the edge, so this call is refused. It is still logged and counted, as is
  // the QueryMode above for a mode that does not fit.
  out->SetCursorPosition(out, 80, 0);
  out->ClearScreen(out);
  std::vector<std::string> calls;
  for (const host::TextOutputCall &call : consoles->text().calls()) calls.push_back(call.ToString());
  EXPECT_EQ(calls, (std::vector<std::string>{"SetAttribute(0x1F)", "SetCursorPosition(2, 3)",
                                             "OutputString(\"hi\\r\\n\\\"x\\\"\")", "EnableCursor(FALSE)",
                                             "QueryMode(1)", "SetCursorPosition(80, 0)", "ClearScreen()"}));
  const auto &log = consoles->text().calls();
  EXPECT_EQ(log[4].status, EFI_UNSUPPORTED);
  EXPECT_EQ(log[5].status, EFI_UNSUPPORTED);
  EXPECT_EQ(consoles->text().call_count(host::TextOutputCall::SetCursorPosition), 2u);
  EXPECT_EQ(consoles->text().call_count(host::TextOutputCall::OutputString), 1u);

  // The log keeps the latest calls; the counts go on.
  consoles->text().SetCallLogLimit(3);
  // Five more calls bring the count from 2 to 7, while the log keeps only those for columns 2, 3
  // and 4.
  for (int i = 0; i < 5; i++) out->SetCursorPosition(out, i, 0);
  ASSERT_EQ(consoles->text().calls().size(), 3u);
  EXPECT_EQ(consoles->text().calls().back().ToString(), "SetCursorPosition(4, 0)");
  EXPECT_EQ(consoles->text().call_count(host::TextOutputCall::SetCursorPosition), 7u);
}

}  // namespace
