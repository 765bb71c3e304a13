// The graphics console with the platform's own font: glyphs and their widths come from
// the simplified font packages in the HII database.
#include <gtest/gtest.h>

#include "platform/host/consoles.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/hii/package_writer.h"
#include "tools/hii/simple_font.h"

namespace {

const EFI_GUID kFontList = {0x6B1E0C77, 0x2D4A, 0x4F1B, {0x8E, 0x3C, 0x51, 0x0A, 0x9D, 0x7E, 0x22, 0x14}};

const std::vector<std::string> kA = {"", "...##...", "..#..#..", ".#....#.", ".######.", ".#....#."};
const std::vector<std::string> kMiddle = {  // U+4E2D, 16 wide
    ".......##.......", "################", "##.....##.....##", "################", ".......##.......",
};

TEST(SystemFontConsole, CellsUseTheHiiFontsGlyphsAndWidths) {
  host::Machine machine{host::MachineOptions{}};
  std::string error;
  // The order here is services, then font, then consoles, so the font is already in the database
  // when the consoles connect.
  host::HiiServices *hii = host::InstallHiiServices(machine, machine.options().board, &error);
  ASSERT_NE(hii, nullptr) << error;
  fwtools::GlyphBitmap a = fwtools::GlyphFromPicture(u'A', kA), middle = fwtools::GlyphFromPicture(u'\u4E2D', kMiddle);
  ASSERT_TRUE(hii->LoadSystemFont(fwtools::HiiPackageList(kFontList, {fwtools::SimpleFontPackage({a, middle})}), &error))
      << error;
  host::Consoles *consoles = host::ConnectConsoles(machine, &error);
  ASSERT_NE(consoles, nullptr) << error;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = machine.system_table()->ConOut;
  out->EnableCursor(out, FALSE);
  // White on black makes each pixel of the frame either 0xFFFFFF or 0, which the loop below can
  // compare exactly.
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLACK));
  ASSERT_EQ(out->OutputString(out, (CHAR16 *)u"A\u4E2D"), EFI_SUCCESS);
  // A takes column 0 and the ideograph columns 1 and 2, which leaves the cursor at 3.
  EXPECT_EQ(consoles->text().cell(1, 0).kind, host::TextCell::WideLeft);
  EXPECT_EQ(out->Mode->CursorColumn, 3);
  EXPECT_EQ(out->TestString(out, (CHAR16 *)u"B"), EFI_UNSUPPORTED);  // the font has no B

  uint32_t ox, oy;
  // The text area need not start at the frame's corner, so its origin is added to each pixel
  // position.
  consoles->graphics().Origin(&ox, &oy);
  const host::FrameBuffer &f = consoles->display().frame();
  for (int y = 0; y < EFI_GLYPH_HEIGHT; y++) {
    for (int x = 0; x < 24; x++) {
      // The 24 pixels are 8 for A and 16 for the ideograph: x = 7 is the last column of A, x = 8
      // is column 0 of the wide glyph and x = 23 its column 15.
      bool on = x < 8 ? a.Pixel(x, y) : middle.Pixel(x - 8, y);
      EXPECT_EQ(f.at(ox + x, oy + y), on ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
  host::RemoveHiiServices(machine);
}

}  // namespace
