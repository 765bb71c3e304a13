// The text screen buffer: the flush writes what changed and nothing else, and the
// drawing primitives put text, colours, boxes and wrapped lines into the grid.
#include <cstring>

#include "common/pool.h"
#include "tests/engine_screen/screen_fixture.h"

namespace {

// Checks the path from drawing calls to the grid and from the grid to the console. Drawing changes
// only the grid; a test marks the rows it touched, and the flush compares those rows with what is
// already shown and writes the differences. Tests of drawing therefore read the grid directly,
// while tests of the flush count or read the console's output. Cells are stored row after row, so
// a cell's index is row * gScreenColumns + column.
std::u16string RowText(UINTN row, UINTN from, UINTN count) {
  std::u16string s;
  for (UINTN c = from; c < from + count; c++) s += gScreenBuffer->Characters[row * gScreenColumns + c];
  return s;
}

}  // namespace

TEST_F(ScreenTest, AnySequenceOfDrawsFlushesToAConsoleEqualToTheGrid) {
  // The fixed seed repeats the same draws on each run, so a failing round can be reproduced.
  std::mt19937 random(12345);
  const char16_t *words[] = {u"Setup", u"\u4e2d\u6587", u"Boot Options", u"A", u"\x1b[1;37;44mBlue\x1b[m",
                             u"\u2500\u2500\u2500", u"\ud55c\uae00", u"Main"};
  for (int round = 0; round < 60; round++) {
    int draws = 1 + random() % 6;
    for (int d = 0; d < draws; d++) {
      // Any cell may be the start, including the last row and column, so the drawing calls also
      // have to cope with shapes that run off the screen.
      UINTN column = random() % gScreenColumns, row = random() % gScreenRows;
      UINT8 attribute = (UINT8)(random() % 0x80);
      switch (random() % 4) {
        case 0:
          DrawStringAt(column, row, (const CHAR16 *)words[random() % 8], attribute);
          break;
        case 1:
          FillScreenRect(column, row, 1 + random() % 30, 1 + random() % 6, attribute);
          break;
        case 2:
          DrawBox(column, row, 2 + random() % 20, 2 + random() % 5, attribute, TRUE, random() % 2);
          break;
        case 3:
          DrawStringAt(column, row, u"x", 0);
          break;
      }
      // Text can wrap and boxes reach downwards, so everything to the bottom is marked. The test
      // on row keeps the unsigned subtraction from wrapping at row 0.
      MarkScreenRowsDirty(row > 0 ? row - 1 : 0, gScreenRows - 1);
    }
    FlushScreenBuffer();
    // A fatal check inside the helper only leaves the helper; this wrapper stops the test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectConsoleMatchesGrid()) << "round " << round;
    EXPECT_EQ(gDirtyRowFirst, SCREEN_ROW_NONE);
  }
}

TEST_F(ScreenTest, FlushWritesOnlyChangedStretches) {
  // Brings the console level with the grid, so later output comes from the test's own changes.
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
  // Row 2 holds a 40-cell run of one attribute.
  DrawStringAt(0, 2, u"0123456789012345678901234567890123456789", 0x1F);
  MarkScreenRowsDirty(2, 2);
  FlushScreenBuffer();
  // A change far into a run is written from its first changed cell: at 20 just ABC. One close to
  // the run's start is written from the start: at 3, cells 0 to 5 go out together.
  struct Case {
    UINTN first, count;
    std::vector<std::string> outputs;
  } cases[] = {
      {20, 3, {"OutputString(\"ABC\")"}},                 // only cells 20-22
      {3, 3, {"OutputString(\"012ABC\")"}},               // from the run's start through cell 5
  };
  for (const Case &c : cases) {
    // Puts the digits back and shows them before the calls are cleared, so each case records only
    // its own change.
    DrawStringAt(0, 2, u"0123456789012345678901234567890123456789", 0x1F);
    MarkScreenRowsDirty(2, 2);
    FlushScreenBuffer();
    consoles->text().ClearCalls();
    // Attribute 0 keeps the 0x1F of the cells, so the row remains a single run.
    DrawStringAt(c.first, 2, u"ABC", 0);
    MarkScreenRowsDirty(2, 2);
    FlushScreenBuffer();
    EXPECT_EQ(CallsOfKind(host::TextOutputCall::OutputString), c.outputs) << c.first;
    ExpectConsoleMatchesGrid();
  }
  // Nothing changed: nothing written.
  consoles->text().ClearCalls();
  // A marked row is only a candidate: it is compared with what is shown, and equal rows cause no
  // output.
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
  EXPECT_EQ(consoles->text().call_count(host::TextOutputCall::OutputString), 0u);
}

TEST_F(ScreenTest, NothingIsWrittenWithoutDirtyRowsOrAConsole) {
  DrawStringAt(0, 0, u"Hello", 0x07);
  consoles->text().ClearCalls();
  FlushScreenBuffer();  // no row marked
  EXPECT_EQ(consoles->text().calls().size(), 0u);
  MarkScreenRowsDirty(0, 0);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  // The pointer is taken away only for one flush and put back below, where the same marked row is
  // then written.
  gST->ConOut = nullptr;
  FlushScreenBuffer();
  EXPECT_EQ(gDirtyRowFirst, 0);  // the range is kept for a console that comes later
  gST->ConOut = out;
  FlushScreenBuffer();
  EXPECT_EQ(consoles->text().RowText(0).substr(0, 5), u"Hello");
}

TEST_F(ScreenTest, TheBottomRightCellIsNeverWritten) {
  UINTN last_row = gScreenRows - 1, last_column = gScreenColumns - 1;
  // The cells are set directly, so the outcome depends on the flush alone and not on limits in the
  // drawing calls. Writing the last cell would move the cursor on and could scroll the console.
  gScreenBuffer->Characters[last_row * gScreenColumns + last_column] = u'Z';
  gScreenBuffer->Characters[last_row * gScreenColumns + last_column - 1] = u'Y';
  MarkScreenRowsDirty(last_row, last_row);
  FlushScreenBuffer();
  EXPECT_EQ(consoles->text().cell(last_column - 1, last_row).ch, u'Y');
  EXPECT_NE(consoles->text().cell(last_column, last_row).ch, u'Z');
  EXPECT_EQ(consoles->text().cell(0, 0).ch, u' ');  // no scroll happened
}

TEST_F(ScreenTest, RestoreRewritesEveryRow) {
  DrawStringAt(0, 0, u"Keep", 0x07);
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
  TEXT_SCREEN_BUFFER *saved = SaveScreen();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Signature, SCREEN_SIGNATURE_SAVED);
  consoles->text().ClearCalls();
  RestoreScreen(saved);  // same content as shown, still every row is written
  EXPECT_EQ(gScreenBuffer->Signature, SCREEN_SIGNATURE_ACTIVE);
  // At least one write per row; a row with several attributes may need more.
  EXPECT_GE(consoles->text().call_count(host::TextOutputCall::OutputString), (uint64_t)gScreenRows);
  RestoreScreen(nullptr);
  // Only the signature is set, so the call has to turn this buffer away before reading anything
  // else in it.
  TEXT_SCREEN_BUFFER wrong;
  wrong.Signature = SCREEN_SIGNATURE_ACTIVE;
  RestoreScreen(&wrong);  // not a saved copy: ignored
}

TEST_F(ScreenTest, ColourEscapesChangeTheAttributeOfWhatFollows) {
  // The low four bits are the foreground and the bits above them the background. In 1;37;44 white
  // gives 7, the 1 adds 8 and blue is 1 above, so 0x1F. In ;;41 the foreground 7 stays and red is
  // 4, so 0x47. Colour 99 becomes 0 and keeps the added 8, so 0x08.
  struct Case {
    const char16_t *text;
    UINT8 call;
    UINT8 expected[3];
  } cases[] = {
      {u"\x1b[1;37;44mabc", 0x07, {0x1F, 0x1F, 0x1F}},  // bright white on blue
      {u"a\x1b[;;41mbc", 0x07, {0x07, 0x47, 0x47}},     // only the background
      {u"\x1b[1;37;44ma\x1b[mbc", 0x70, {0x1F, 0x70, 0x70}},  // ESC [m restores the attribute passed in
      {u"\x1b[1;99;40mabc", 0x07, {0x08, 0x08, 0x08}},  // an unknown colour counts as black
  };
  for (const Case &c : cases) {
    FillScreenRect(0, 5, 10, 1, 0x07);
    DrawStringAt(0, 5, (const CHAR16 *)c.text, c.call);
    for (int i = 0; i < 3; i++) EXPECT_EQ(gScreenBuffer->Attributes[5 * gScreenColumns + i], c.expected[i]) << i;
    // Escapes take up no cells: the letters stand side by side in each case.
    EXPECT_EQ(RowText(5, 0, 3), u"abc");
  }
  // Attribute 0 keeps what the cells had.
  FillScreenRect(0, 6, 10, 1, 0x2E);
  DrawStringAt(0, 6, u"keep", 0);
  EXPECT_EQ(gScreenBuffer->Attributes[6 * gScreenColumns + 1], 0x2E);
  EXPECT_EQ(RowText(6, 0, 4), u"keep");
}

TEST_F(ScreenTest, WideCharactersTakeTwoCellsAndTextWrapsAtTheRowEnd) {
  // Each of the two ideographs fills two cells, so they start at 0 and 2 and the x lands at 4.
  DrawStringAt(0, 1, u"\u4e2d\u6587x", 0x07);
  EXPECT_EQ(gScreenBuffer->Characters[1 * gScreenColumns + 0], u'\u4e2d');
  EXPECT_EQ(gScreenBuffer->Characters[1 * gScreenColumns + 2], u'\u6587');
  EXPECT_EQ(gScreenBuffer->Characters[1 * gScreenColumns + 4], u'x');
  // Two cells are left in row 3, so wr fits and ap goes on at the start of row 4.
  DrawStringAt(gScreenColumns - 2, 3, u"wrap", 0x07);
  EXPECT_EQ(RowText(3, gScreenColumns - 2, 2), u"wr");
  EXPECT_EQ(RowText(4, 0, 2), u"ap");
  // Nothing beyond the last cell of the screen.
  DrawStringAt(gScreenColumns - 2, gScreenRows - 1, u"overflowing", 0x07);
  EXPECT_EQ(RowText(gScreenRows - 1, gScreenColumns - 2, 2), u"ov");
}

TEST_F(ScreenTest, WrappingAtWordsAndWithinLongWords) {
  // Every output line ends in a line feed, the last one too. The space at a break is dropped, and
  // a word longer than the width is cut: 12 letters at width 5 give 5, 5 and 2. CR LF counts as
  // one break. A colour escape is repeated on each line and does not count towards the width.
  struct Case {
    const char16_t *text;
    UINTN width;
    std::u16string expected;
    UINTN lines;
  } cases[] = {
      {u"abc def", 5, u"abc\ndef\n", 2},
      {u"abcdefghijkl", 5, u"abcde\nfghij\nkl\n", 3},
      {u"one\r\ntwo\nthree\rfour", 20, u"one\ntwo\nthree\nfour\n", 4},
      {u"\x1b[37;41mred words here", 6, u"\x1b[37;41mred\n\x1b[37;41mwords\n\x1b[37;41mhere\n", 3},
  };
  for (const Case &c : cases) {
    UINTN lines = 0;
    CHAR16 *out = WrapTextToLines((const CHAR16 *)c.text, c.width, &lines);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), c.expected);
    EXPECT_EQ(lines, c.lines);
    // The wrapped text is a new allocation that the caller has to free.
    FreePoolBuffer(out);
  }
  // Many hard breaks, each carrying a colour: the output is sized for all of them.
  std::u16string many = u"\x1b[31m";
  // The input is 5 + 400 units, but repeating the 5-unit escape on 200 lines needs 200 * 7 = 1400,
  // far more than the input's length. The final line feed adds no 201st line.
  for (int i = 0; i < 200; i++) many += u"x\n";
  UINTN lines = 0;
  CHAR16 *out = WrapTextToLines((const CHAR16 *)many.c_str(), 10, &lines);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(lines, 200u);
  FreePoolBuffer(out);
}

TEST_F(ScreenTest, RectanglesFramesAndBoxes) {
  FillScreenRect(0, 0, gScreenColumns, gScreenRows, 0x1F);
  EXPECT_EQ(gScreenBuffer->Attributes[0], 0x1F);
  EXPECT_EQ(gScreenBuffer->Attributes[gScreenColumns - 2], 0x1F);
  EXPECT_EQ(gScreenBuffer->Attributes[gScreenColumns - 1], SCREEN_BLANK_ATTRIBUTE);  // last column untouched
  EXPECT_EQ(gScreenBuffer->Attributes[(gScreenRows - 1) * gScreenColumns], SCREEN_BLANK_ATTRIBUTE);  // last row
  InitScreenBuffer();
  // The box covers columns 10 to 15 and rows 5 to 8. Its shadow lies one cell to the right and one
  // below, so column 16 of row 9 belongs to it.
  DrawBox(10, 5, 6, 4, 0x70, TRUE, TRUE);
  EXPECT_EQ(RowText(5, 10, 6), u"\u250c\u2500\u2500\u2500\u2500\u2510");
  EXPECT_EQ(RowText(8, 10, 6), u"\u2514\u2500\u2500\u2500\u2500\u2518");
  EXPECT_EQ(gScreenBuffer->Attributes[6 * gScreenColumns + 11], 0x70);
  EXPECT_EQ(gScreenBuffer->Attributes[9 * gScreenColumns + 16], 0x00);  // the shadow
  DrawFrame(30, 5, 1, 3);  // a frame of width 1 draws its corners only
  EXPECT_EQ(gScreenBuffer->Characters[5 * gScreenColumns + 30], u'\u250c');
  EXPECT_EQ(gScreenBuffer->Characters[5 * gScreenColumns + 31], u' ');
}

TEST_F(ScreenTest, AlignedStrings) {
  // The right edge is exclusive: three characters ending before column 20 start at 17. Centring
  // four characters in the ten columns leaves three on the left, so they start at 13.
  DrawAlignedString(10, 20, 2, ALIGN_RIGHT, u"abc", 0x07);
  EXPECT_EQ(RowText(2, 17, 3), u"abc");
  DrawAlignedString(10, 20, 3, ALIGN_CENTRE, u"abcd", 0x07);
  EXPECT_EQ(RowText(3, 13, 4), u"abcd");
  DrawAlignedString(10, 14, 4, ALIGN_CENTRE, u"abcdefgh", 0x07);  // too wide: cut to the width
  EXPECT_EQ(RowText(4, 10, 5), u"abcd ");
}

TEST(TextUtilities, NumbersAndCopies) {
  // Reading stops at the first character that is not a digit in the base, so 123x gives 123 and 99
  // in base 8 gives 0. Base 32 means signed decimal here: -42 is the negative number wrapped into
  // an unsigned value.
  struct Case {
    const char16_t *text;
    UINTN base;
    UINTN value;
  } cases[] = {{u"123x", 10, 123}, {u"7fG", 16, 0x7F}, {u"-42", 32, (UINTN)-42}, {u"99", 8, 0}, {u"", 10, 0}};
  for (const Case &c : cases) EXPECT_EQ(WideStringToNumber((const CHAR16 *)c.text, c.base), c.value);
  CHAR16 buffer[5];
  EXPECT_EQ(std::u16string(FormatTwoDigits(7, buffer)), u"07");
  EXPECT_EQ(std::u16string(FormatTwoDigits(42, buffer)), u"42");
}
