// The graphics console: cells drawn into the frame buffer at the centred text area, with
// the font's pixels in the cell's colours, the cursor underline, and the console-control
// switch between the text screen and the graphics screen.
#include "console_fixture.h"
#include "uefi/protocol/console_control.h"

namespace {

using host::GraphicsConsole;

class GraphicsConsoleTest : public ConsoleTest {
 protected:
  uint32_t Pixel(uint32_t x, uint32_t y) const { return consoles->display().frame().at(x, y); }

  // The top-left pixel of a cell.
  void CellOrigin(uint32_t column, uint32_t row, uint32_t *x, uint32_t *y) const {
    uint32_t ox, oy;
    consoles->graphics().Origin(&ox, &oy);
    *x = ox + column * GraphicsConsole::kCellWidth;
    *y = oy + row * GraphicsConsole::kCellHeight;
  }

  // Empty when the cell shows `c` in `attribute` (a wide character over 16 pixels),
  // without the cursor; else where it differs.
  std::string CellShows(uint32_t column, uint32_t row, char16_t c, uint8_t attribute, bool wide = false) const {
    uint32_t x0, y0;
    CellOrigin(column, row, &x0, &y0);
    uint32_t fg = GraphicsConsole::Colour(attribute & 0x0F), bg = GraphicsConsole::Colour((attribute >> 4) & 7);
    for (uint32_t y = 0; y < GraphicsConsole::kCellHeight; y++) {
      for (uint32_t x = 0; x < (wide ? 16u : 8u); x++) {
        uint8_t bits = c == u' ' ? 0 : TestGlyphs::Row(c, int(y), x >= 8);
        uint32_t want = (bits >> (7 - x % 8)) & 1 ? fg : bg;
        if (Pixel(x0 + x, y0 + y) != want)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " of the cell";
      }
    }
    return "";
  }
};

TEST_F(GraphicsConsoleTest, CellsAreDrawnWithTheFontInTheirColoursInTheCentredTextArea) {
  uint32_t ox, oy;
  consoles->graphics().Origin(&ox, &oy);
  EXPECT_EQ(ox, (1024u - 80 * 8) / 2);
  EXPECT_EQ(oy, (768u - 25 * 19) / 2);
  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  Put(3, 2, u"A\u4E2D");
  EXPECT_EQ(CellShows(3, 2, u'A', 0x1E), "");
  EXPECT_EQ(CellShows(4, 2, u'\u4E2D', 0x1E, true), "");
  EXPECT_EQ(CellShows(6, 2, u' ', EFI_LIGHTGRAY), "");
  EXPECT_EQ(Pixel(ox - 1, oy), 0u);  // outside the text area: black

  // A scroll moves every cell up a row on the screen too.
  Put(79, 24, u"Z");
  EXPECT_EQ(CellShows(3, 1, u'A', 0x1E), "");
  EXPECT_EQ(CellShows(79, 23, u'Z', 0x1E), "");
  EXPECT_EQ(CellShows(3, 2, u' ', EFI_LIGHTGRAY), "");
}

TEST_F(GraphicsConsoleTest, TheVisibleCursorIsAnUnderlineThatFollowsIt) {
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLACK));
  out->EnableCursor(out, TRUE);
  ASSERT_EQ(out->SetCursorPosition(out, 5, 5), EFI_SUCCESS);
  uint32_t x, y;
  CellOrigin(5, 5, &x, &y);
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(Pixel(x + i, y + 18), GraphicsConsole::Colour(EFI_LIGHTGRAY)) << i;  // the cell's own colour
    EXPECT_EQ(Pixel(x + i, y + 16), 0u) << i;
  }
  ASSERT_EQ(out->SetCursorPosition(out, 6, 5), EFI_SUCCESS);
  EXPECT_EQ(CellShows(5, 5, u' ', EFI_LIGHTGRAY), "");  // the old place is clean again
  out->EnableCursor(out, FALSE);
  EXPECT_EQ(CellShows(6, 5, u' ', EFI_LIGHTGRAY), "");
}

TEST_F(GraphicsConsoleTest, InGraphicsModeTextIsKeptButNotDrawnUntilTextModeComesBack) {
  EFI_CONSOLE_CONTROL_PROTOCOL *cc = consoles->control().protocol();
  out->EnableCursor(out, FALSE);
  ASSERT_EQ(cc->SetMode(cc, EfiConsoleControlScreenGraphics), EFI_SUCCESS);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL red = {0, 0, 0xFF, 0};
  ASSERT_EQ(gop->Blt(gop, &red, EfiBltVideoFill, 0, 0, 0, 0, 1024, 768, 0), EFI_SUCCESS);
  Put(0, 0, u"Hidden");
  EXPECT_EQ(Row(0).substr(0, 6), u"Hidden");
  uint32_t x, y;
  CellOrigin(0, 0, &x, &y);
  EXPECT_EQ(Pixel(x, y), 0xFF0000u);

  EFI_CONSOLE_CONTROL_SCREEN_MODE mode;
  BOOLEAN gop_exists = FALSE, locked = TRUE;
  ASSERT_EQ(cc->GetMode(cc, &mode, &gop_exists, &locked), EFI_SUCCESS);
  EXPECT_EQ(mode, EfiConsoleControlScreenGraphics);
  EXPECT_TRUE(gop_exists);
  EXPECT_FALSE(locked);
  EXPECT_EQ(cc->SetMode(cc, EfiConsoleControlScreenMaxValue), EFI_INVALID_PARAMETER);

  ASSERT_EQ(cc->SetMode(cc, EfiConsoleControlScreenText), EFI_SUCCESS);
  EXPECT_EQ(CellShows(0, 0, u'H', EFI_LIGHTGRAY), "");
  EXPECT_EQ(CellShows(10, 10, u' ', EFI_LIGHTGRAY), "");
  EXPECT_EQ(Pixel(0, 0), 0xFF0000u);  // outside the text area the picture stays
}

TEST_F(GraphicsConsoleTest, ATextModeChangeClearsTheWholeScreenAndRecentresTheTextArea) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL white = {0xFF, 0xFF, 0xFF, 0};
  ASSERT_EQ(gop->Blt(gop, &white, EfiBltVideoFill, 0, 0, 0, 0, 1024, 768, 0), EFI_SUCCESS);
  ASSERT_EQ(out->SetMode(out, 2), EFI_SUCCESS);  // 100 x 31
  EXPECT_EQ(Pixel(0, 0), 0u);
  EXPECT_EQ(Pixel(1023, 767), 0u);
  uint32_t ox, oy;
  consoles->graphics().Origin(&ox, &oy);
  EXPECT_EQ(ox, (1024u - 800) / 2);
  EXPECT_EQ(oy, (768u - 31 * 19) / 2);
  out->EnableCursor(out, FALSE);
  Put(99, 0, u"q");
  EXPECT_EQ(CellShows(99, 0, u'q', EFI_LIGHTGRAY), "");
}

}  // namespace
