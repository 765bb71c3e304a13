// Text the HII font renders reaches the screen's texts: through an image it allocates or
// a bitmap of the caller's, written to the screen with Blt, or drawn straight onto the
// screen.
#include <functional>

#include "screen_fixture.h"
#include "uefi/protocol/hii_database.h"

namespace {

using host::ScreenText;

// Checks the position, size and order of the text runs on the screen after the HII font has drawn.
// The table test runs short drawing steps on a machine rebuilt for each case and compares Texts()
// with the expected runs, then checks that the pool has nothing outstanding. Draw is the common
// path to StringToImage: DrawImageAt lets the font allocate the image and then writes it out with
// Blt, while DrawOnScreen passes the screen itself as the target. Two further tests check the
// painted pixels and a string taken from a package. Expected sizes follow from cells 8 pixels wide
// and 19 high, so "Setup" is 40 x 19.
class HiiFontTextsTest : public ScreenFixture {
 public:
  // The screen as the target of drawing straight to it.
  EFI_IMAGE_OUTPUT Screen() {
    // Width and Height are 16-bit fields in EFI_IMAGE_OUTPUT, hence the narrowing. Image is a
    // union, and its Screen member is the one that counts when drawing directly to the screen.
    EFI_IMAGE_OUTPUT screen{};
    screen.Width = UINT16(gop->Mode->Info->HorizontalResolution);
    screen.Height = UINT16(gop->Mode->Info->VerticalResolution);
    screen.Image.Screen = gop;
    return screen;
  }
  EFI_STATUS Draw(EFI_HII_OUT_FLAGS flags, const char16_t *text, EFI_IMAGE_OUTPUT **target, UINTN x,
                  UINTN y) {
    // The null string info selects the system font and colours. The cast only drops const, to fit
    // the protocol's parameter type.
    return font->StringToImage(font, flags, (EFI_STRING)text, nullptr, target, x, y, nullptr,
                               nullptr, nullptr);
  }
  // Draws into an image of the font's making and writes it whole to the screen at (x, y).
  void DrawImageAt(EFI_HII_OUT_FLAGS flags, const char16_t *text, UINTN x, UINTN y) {
    // A null image pointer asks the font to allocate the result, which then belongs to the caller.
    EFI_IMAGE_OUTPUT *img = nullptr;
    ASSERT_EQ(Draw(flags, text, &img, 0, 0), EFI_SUCCESS);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(Blt(img->Image.Bitmap, EfiBltBufferToVideo, 0, 0, x, y, img->Width, img->Height),
              EFI_SUCCESS);
    // The bitmap and the structure are separate allocations. The bitmap goes first because its
    // address is read from the structure.
    EXPECT_EQ(machine->boot_services()->FreePool(img->Image.Bitmap), EFI_SUCCESS);
    EXPECT_EQ(machine->boot_services()->FreePool(img), EFI_SUCCESS);
  }
  void DrawOnScreen(EFI_HII_OUT_FLAGS flags, const char16_t *text, UINTN x, UINTN y) {
    EFI_IMAGE_OUTPUT screen = Screen();
    EFI_IMAGE_OUTPUT *target = &screen;
    ASSERT_EQ(Draw(flags | EFI_HII_DIRECT_TO_SCREEN, text, &target, x, y), EFI_SUCCESS);
    // The font must draw into the caller's structure and not put an image of its own in its place.
    EXPECT_EQ(target, &screen);
  }
  uint32_t Pixel(uint32_t x, uint32_t y) const { return consoles->display().frame().at(x, y); }
};

TEST_F(HiiFontTextsTest, EachRowDrawnIsARunWhereItLandsOnTheScreen) {
  struct Case {
    const char *what;
    // The steps get the fixture as an argument and return void, which the ASSERT macros need. A
    // failed ASSERT leaves only the lambda, and the comparison after it still runs.
    std::function<void(HiiFontTextsTest &)> steps;
    std::vector<ScreenText> expected;
  };
  const Case cases[] = {
      {"an image the font allocates, written to the screen",
       [](HiiFontTextsTest &t) { t.DrawImageAt(0, u"Setup", 100, 200); },
       {{u"Setup", 100, 200, 40, 19}}},
      {"the caller's bitmap drawn at an offset, written to the screen",
       [](HiiFontTextsTest &t) {
         // The offsets add up: 16 + 300 = 316 across and 20 + 400 = 420 down.
         Buffer b(200, 60);
         EFI_IMAGE_OUTPUT image = {200, 60, {b.data()}};
         EFI_IMAGE_OUTPUT *target = &image;
         ASSERT_EQ(t.Draw(0, u"Exit", &target, 16, 20), EFI_SUCCESS);
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 300, 400, 200, 60), EFI_SUCCESS);
       },
       {{u"Exit", 316, 420, 32, 19}}},
      {"each line of a text with a line break is a run",
       [](HiiFontTextsTest &t) { t.DrawImageAt(0, u"Load\r\nSave", 0, 0); },
       {{u"Load", 0, 0, 32, 19}, {u"Save", 0, 19, 32, 19}}},
      {"wrapped rows are runs of their own",
       [](HiiFontTextsTest &t) {
         // 48 pixels hold six cells, while "Main Exit" needs nine. The row breaks after the space,
         // which stays in the first run: five cells, 40 pixels. Two rows take 38 of the 40 pixels
         // of height.
         Buffer b(48, 40);
         EFI_IMAGE_OUTPUT image = {48, 40, {b.data()}};
         EFI_IMAGE_OUTPUT *target = &image;
         ASSERT_EQ(t.Draw(EFI_HII_OUT_FLAG_WRAP, u"Main Exit", &target, 0, 0), EFI_SUCCESS);
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 48, 40), EFI_SUCCESS);
       },
       {{u"Main ", 0, 0, 40, 19}, {u"Exit", 0, 19, 32, 19}}},
      {"text drawn over text on the same bitmap replaces it",
       [](HiiFontTextsTest &t) {
         Buffer b(64, 19);
         EFI_IMAGE_OUTPUT image = {64, 19, {b.data()}};
         EFI_IMAGE_OUTPUT *target = &image;
         ASSERT_EQ(t.Draw(0, u"Old", &target, 0, 0), EFI_SUCCESS);
         // Opaque cells of the same 24 x 19 area cover the old run completely, so only the new one
         // is left.
         ASSERT_EQ(t.Draw(0, u"New", &target, 0, 0), EFI_SUCCESS);
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 64, 19), EFI_SUCCESS);
       },
       {{u"New", 0, 0, 24, 19}}},
      {"transparent text over text keeps both",
       [](HiiFontTextsTest &t) {
         Buffer b(64, 19);
         EFI_IMAGE_OUTPUT image = {64, 19, {b.data()}};
         EFI_IMAGE_OUTPUT *target = &image;
         ASSERT_EQ(t.Draw(0, u"Old", &target, 0, 0), EFI_SUCCESS);
         ASSERT_EQ(t.Draw(EFI_HII_OUT_FLAG_TRANSPARENT, u"New", &target, 0, 0), EFI_SUCCESS);
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 64, 19), EFI_SUCCESS);
       },
       {{u"Old", 0, 0, 24, 19}, {u"New", 0, 0, 24, 19}}},
      {"straight to the screen",
       [](HiiFontTextsTest &t) { t.DrawOnScreen(0, u"Boot", 500, 600); },
       {{u"Boot", 500, 600, 32, 19}}},
      {"straight to the screen, transparent, over a run it does not hide",
       [](HiiFontTextsTest &t) {
         t.DrawImageAt(0, u"Under", 500, 600);
         t.DrawOnScreen(EFI_HII_OUT_FLAG_TRANSPARENT, u"Over", 500, 600);
       },
       {{u"Under", 500, 600, 40, 19}, {u"Over", 500, 600, 32, 19}}},
      {"straight to the screen at its right edge: clean clipping leaves out the crossing cell",
       [](HiiFontTextsTest &t) {
         // Only 20 pixels remain from x = 1004. A and B end at 1012 and 1020, but C would reach
         // 1028, past 1024, so it is dropped whole and the run is 16 wide.
         t.DrawOnScreen(EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_X, u"ABC", 1024 - 20,
                        600);
       },
       {{u"AB", 1004, 600, 16, 19}}},
      {"straight to the screen at its bottom edge: the row is clipped",
       [](HiiFontTextsTest &t) { t.DrawOnScreen(EFI_HII_OUT_FLAG_CLIP, u"Low", 0, 768 - 10); },
       {{u"Low", 0, 758, 24, 10}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already called SetUp once, so that machine is taken down first. A new one
    // per case starts with an empty screen and a pool count that belongs to this case alone.
    TearDown();
    SetUp();
    c.steps(*this);
    EXPECT_EQ(Texts(), c.expected);
    // Every buffer the font allocated was given back.
    EXPECT_EQ(machine->pool.OutstandingBytes(), 0u) << machine->pool.LeakReport();
  }
}

TEST_F(HiiFontTextsTest, DrawingStraightToTheScreenPaintsItsPixels) {
  // The fill colour is neither black nor white, so untouched screen can be told from both the
  // glyph's bar and its opaque background.
  ASSERT_EQ(Fill(0, 0, 1024, 768), EFI_SUCCESS);
  const uint32_t paper = Pixel(0, 0);
  // Opaque: the cell's background is the system background (black), its bar white.
  DrawOnScreen(0, u"A", 100, 50);
  // The fixture's glyph sets columns 0 to 5 of its top row only. Column 0 is therefore white,
  // while column 7 and the row below show background.
  EXPECT_EQ(Pixel(100, 50), 0xFFFFFFu);
  EXPECT_EQ(Pixel(107, 50), 0u);
  EXPECT_EQ(Pixel(100, 51), 0u);
  // Transparent: the screen stays where the glyph has no pixels.
  DrawOnScreen(EFI_HII_OUT_FLAG_TRANSPARENT, u"A", 200, 50);
  EXPECT_EQ(Pixel(200, 50), 0xFFFFFFu);
  EXPECT_EQ(Pixel(207, 50), paper);
  EXPECT_EQ(Pixel(200, 51), paper);
  // Nothing lands outside the screen: drawing there is no error and draws nothing.
  DrawOnScreen(0, u"A", 2000, 50);
  // The two runs are the A at x = 100 and the A at x = 200.
  EXPECT_EQ(Texts().size(), 2u);
}

TEST_F(HiiFontTextsTest, AStringOfAPackageDrawnStraightToTheScreen) {
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  ASSERT_EQ(
      machine->boot_services()->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (void **)&db),
      EFI_SUCCESS);
  fwtools::StringPackageWriter en("en-US");
  // This is the package's first string, and the draw below asks for it as id 1.
  en.Ucs2(u"Hello");
  const EFI_GUID list = {
      0x5D6E1A27, 0x3B48, 0x4C0F, {0x9E, 0x71, 0x2A, 0x8B, 0x46, 0xC3, 0x0D, 0x95}};
  fwtools::Bytes package = fwtools::HiiPackageList(list, {en.Finish()});
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(
      db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(package.data()),
                         nullptr, &handle),
      EFI_SUCCESS);
  EFI_IMAGE_OUTPUT screen = Screen();
  EFI_IMAGE_OUTPUT *target = &screen;
  // The handle, string id and language together select the text. Five cells from (8, 19) give a
  // run 40 wide.
  ASSERT_EQ(font->StringIdToImage(font, EFI_HII_DIRECT_TO_SCREEN, handle, 1, "en-US", nullptr,
                                  &target, 8, 19, nullptr, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Texts(), (std::vector<ScreenText>{{u"Hello", 8, 19, 40, 19}}));
}

}  // namespace
