// Pictures placed on the screen: the placement types, the override area, clipping at the
// screen's edges, decoding, the full-screen scaling and its bilinear filter, and the
// graphics modes chosen for a picture.
#include "tests/engine_logo/logo_fixture.h"
#include "tests/imaging/jpeg_fixture.h"

using namespace logo_test;

namespace {

struct PlacementCase {
  const char *name;
  UINT32 placement;
  int w, h;
  UINTN x, y;
  // Expected: where the drawn part lands, its size, and which source pixel is its corner.
  UINTN left, top, drawn_w, drawn_h, source_x, source_y;
};

// On 1920 x 1080.
const PlacementCase kPlacements[] = {
    {"at the offsets", 0, 300, 100, 10, 20, 10, 20, 300, 100, 0, 0},
    {"centred at the top", 1, 300, 100, 10, 20, 810, 20, 300, 100, 0, 0},
    {"from the right edge", 2, 300, 100, 10, 20, 1610, 20, 300, 100, 0, 0},
    {"right, centred vertically", 3, 300, 100, 10, 20, 1610, 490, 300, 100, 0, 0},
    {"right bottom corner", 4, 300, 100, 10, 20, 1610, 960, 300, 100, 0, 0},
    {"centred at the bottom", 5, 300, 100, 10, 20, 810, 960, 300, 100, 0, 0},
    {"left bottom corner", 6, 300, 100, 10, 20, 10, 960, 300, 100, 0, 0},
    {"left, centred vertically", 7, 300, 100, 10, 20, 10, 490, 300, 100, 0, 0},
    {"logo: middle at 38.2 % of the height", 8, 300, 100, 10, 20, 810, 362, 300, 100, 0, 0},
    {"logo taller than 40 %: centred", 8, 300, 500, 0, 0, 810, 290, 300, 500, 0, 0},
    {"logo wider than 40 %: centred", 8, 800, 100, 0, 0, 560, 490, 800, 100, 0, 0},
    {"unknown type: at the offsets", 9, 300, 100, 10, 20, 10, 20, 300, 100, 0, 0},
    // Clipping: a negative left or top starts the source that many pixels in; the far
    // edges are cut to the screen.
    {"left beyond the screen's left edge", 2, 300, 100, 1800, 20, 0, 20, 120, 100, 180, 0},
    {"right beyond the screen's right edge", 0, 300, 100, 1800, 20, 1800, 20, 120, 100, 0, 0},
    {"top above the screen", 4, 300, 100, 10, 1000, 1610, 0, 300, 80, 0, 20},
    {"bottom below the screen", 0, 300, 100, 0, 1030, 0, 1030, 300, 50, 0, 0},
    {"both corners clipped", 6, 300, 100, 1700, 1050, 1700, 0, 220, 30, 0, 70},
};

}  // namespace

TEST_F(LogoTest, EveryPlacementTypeLandsWhereItShouldAndIsClippedToTheScreen) {
  Boot();
  gLogoScalingMode = 0;
  for (const PlacementCase &c : kPlacements) {
    SCOPED_TRACE(c.name);
    FillFrame(0);
    gLogoCounter = 1;
    ASSERT_EQ(Show(PatternBmp(c.w, c.h), c.placement, c.x, c.y), EFI_SUCCESS);
    EXPECT_EQ(Bounds(), (std::vector<UINTN>{c.left, c.top, c.drawn_w, c.drawn_h}));
    EXPECT_EQ(gLogoCounter, 2);
    // The corners of the drawn part come from the right source pixels.
    EXPECT_EQ(Pixel(c.left, c.top), Pattern(c.source_x, c.source_y));
    EXPECT_EQ(Pixel(c.left + c.drawn_w - 1, c.top + c.drawn_h - 1),
              Pattern(c.source_x + c.drawn_w - 1, c.source_y + c.drawn_h - 1));
    // Nothing beyond them.
    if (c.left > 0) {
      EXPECT_EQ(Pixel(c.left - 1, c.top), 0u);
    }
    if (c.top + c.drawn_h < 1080) {
      EXPECT_EQ(Pixel(c.left, c.top + c.drawn_h), 0u);
    }
  }
}

TEST_F(LogoTest, LaterImagesExtendTheLogoBoundsAndNoneAreTrackedWithTheCounterAtZero) {
  Boot();
  gLogoScalingMode = 0;
  gLogoCounter = 1;
  ASSERT_EQ(Show(SolidBmp(300, 100, 0xFF0000), 8), EFI_SUCCESS);        // (810, 362)
  ASSERT_EQ(Show(SolidBmp(50, 40, 0x00FF00), 2, 10, 20), EFI_SUCCESS);  // (1860, 20)
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{810, 20, 1910 - 810, 462 - 20}));
  EXPECT_EQ(gLogoCounter, 3);
  gLogoCounter = 0;
  ASSERT_EQ(Show(SolidBmp(20, 20, 0x0000FF), 0, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{810, 20, 1100, 442}));
  EXPECT_EQ(gLogoCounter, 0);
}

TEST_F(LogoTest, TheOverrideAreaMovesAndCutsImagesButNeverReadsBeyondThem) {
  Boot();
  gLogoScalingMode = 0;
  struct Case {
    const char *name;
    UINT32 placement;
    UINT16 x, y, w, h;
    UINTN left, top, drawn_w, drawn_h;
  } cases[] = {
      {"type 0 goes to the override position", 0, 100, 50, 200, 80, 100, 50, 200, 80},
      {"type 8 is shifted from the screen centre", 8, 100, 50, 200, 80, 960 - 100 + 100, 500 + 50, 200, 80},
      {"other types place the override size", 5, 0, 0, 200, 80, 860, 1080 - 80 - 7, 200, 80},
      {"an area larger than the image draws the image only", 0, 40, 30, 900, 700, 40, 30, 300, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FillFrame(0);
    gLogoState = LOGO_STATE_BLOCK{1, 0, c.x, c.y, c.w, c.h};
    gLogoCounter = 1;
    ASSERT_EQ(Show(PatternBmp(300, 100), c.placement, 3, 7), EFI_SUCCESS);
    EXPECT_EQ(Bounds(), (std::vector<UINTN>{c.left, c.top, c.drawn_w, c.drawn_h}));
    EXPECT_EQ(Pixel(c.left, c.top), Pattern(0, 0));
  }
}

TEST_F(LogoTest, DecodingBmpAndJpegAndRefusingOtherData) {
  Boot();
  UINTN w = 0, h = 0;
  ASSERT_EQ(Show(SolidBmp(64, 32, 0x336699), 0, 5, 6, FALSE, &w, &h), EFI_SUCCESS);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 32u);
  EXPECT_EQ(Pixel(5, 6), 0x336699u);
  EXPECT_EQ(gLastScreenWidth, 1920u);
  EXPECT_EQ(gLastScreenHeight, 1080u);

  if (fixtures::ToolsPresent()) {
    std::vector<uint8_t> jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(48, 40), "-quality 95 -sample 1x1");
    ASSERT_FALSE(jpeg.empty());
    ASSERT_EQ(Show(jpeg, 0, 200, 200, FALSE, &w, &h), EFI_SUCCESS);
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 40u);
    EXPECT_NE(Pixel(200, 200), 0u);
    EXPECT_EQ(Pixel(248, 200), 0u);
  }

  // Neither "BM" nor 0xFF 0xD8.
  EXPECT_EQ(Show({'G', 'I', 'F', '8', '9', 'a', 0, 0}, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(Show({'B'}, 0), EFI_UNSUPPORTED);
  // A BMP whose pixel rows are cut off: the decoder's refusal comes back, nothing drawn.
  std::vector<uint8_t> cut = SolidBmp(100, 100, 0xFFFFFF);
  cut.resize(cut.size() / 2);
  FillFrame(0);
  EXPECT_NE(Show(cut, 0), EFI_SUCCESS);
  EXPECT_EQ(CountColour(0xFFFFFF, 0, 0, 100, 100), 0u);
}

TEST_F(LogoTest, WithoutAGraphicsOutputNothingIsDrawn) {
  Boot();
  ASSERT_EQ(bs->UninstallProtocolInterface(consoles->display_handle(), &gEfiGraphicsOutputProtocolGuid,
                                           consoles->display().protocol()),
            EFI_SUCCESS);
  EXPECT_EQ(Show(SolidBmp(10, 10, 0xFFFFFF), 0), EFI_UNSUPPORTED);
  EXPECT_EQ(gScreenGop, nullptr);
  UINT64 w = 1, h = 1;
  EXPECT_EQ(GetGopResolution(&w, &h), EFI_UNSUPPORTED);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(CaptureLogoToBmp(), nullptr);
}

TEST_F(LogoTest, APictureLargerThanTheScreenIsSkippedOrGetsTheClosestMode) {
  Boot(Display{"1024x768 1920x1080 1280x1024", "0", "1920x1080"});
  FillFrame(0);
  gLogoScalingMode = 0;
  // Without the adjust flag: not drawn, and still a success.
  EXPECT_EQ(Show(SolidBmp(1200, 900, 0xFFFFFF), 0), EFI_SUCCESS);
  EXPECT_EQ(CountColour(0xFFFFFF, 0, 0, 1024, 768), 0u);
  EXPECT_EQ(Current(), (host::Resolution{1024, 768}));
  // With it: the mode nearest to 1200 x 900 (1280 x 1024) is set and the picture drawn.
  EXPECT_EQ(Show(SolidBmp(1200, 900, 0xFFFFFF), 0, 0, 0, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Current(), (host::Resolution{1280, 1024}));
  EXPECT_EQ(gLastScreenWidth, 1280u);
  EXPECT_EQ(Pixel(1199, 899), 0xFFFFFFu);
  // Scaling mode on: the adjust flag does not change the mode.
  gLogoScalingMode = 1;
  EXPECT_EQ(Show(SolidBmp(1600, 1200, 0xFFFFFF), 0, 0, 0, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Current(), (host::Resolution{1280, 1024}));
}

TEST_F(LogoTest, FullScreenLogoIsScaledToFortyPercentWithItsAspect) {
  Boot();
  struct Case {
    const char *name;
    int w, h;
    UINT32 placement;
    UINTN left, top, drawn_w, drawn_h;
  } cases[] = {
      // 40 % of 1920 x 1080 is 768 x 432.
      {"wide: the width fills the box", 1000, 500, 8, 576, 220, 768, 384},
      {"tall: the height fills the box", 500, 1000, 8, 852, 196, 216, 432},
      {"small pictures grow", 300, 100, 8, 576, 284, 768, 256},
      {"type 1 puts its middle at 38.2 %", 1000, 500, 1, 576, 220, 768, 384},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FillFrame(0);
    gLogoCounter = 1;
    gLogoScalingMode = 1;
    UINTN w = 0, h = 0;
    ASSERT_EQ(Show(SolidBmp(c.w, c.h, 0x4080C0), c.placement, 0, 0, FALSE, &w, &h), EFI_SUCCESS);
    EXPECT_EQ(w, c.drawn_w);
    EXPECT_EQ(h, c.drawn_h);
    EXPECT_EQ(Bounds(), (std::vector<UINTN>{c.left, c.top, c.drawn_w, c.drawn_h}));
    EXPECT_EQ(CountColour(0x4080C0, 0, 0, 1920, 1080), c.drawn_w * c.drawn_h);
  }
  // Without the logo counter the scaling mode does nothing.
  FillFrame(0);
  gLogoCounter = 0;
  UINTN w = 0, h = 0;
  ASSERT_EQ(Show(SolidBmp(300, 100, 0x4080C0), 0, 0, 0, FALSE, &w, &h), EFI_SUCCESS);
  EXPECT_EQ(w, 300u);
  EXPECT_EQ(h, 100u);
}

TEST_F(LogoTest, WhenTheScaledPictureCannotBeAllocatedTheDecodedOneIsDrawn) {
  Boot();
  std::vector<uint8_t> bmp = SolidBmp(100, 50, 0x4080C0);
  gLogoCounter = 1;
  gLogoScalingMode = 1;
  // The decoded picture (100 x 50 x 4 bytes) fits under the limit; the 768 x 384 one does not.
  machine->pool.SetLimit(machine->pool.OutstandingBytes() + 100 * 50 * 4 + 4096);
  UINTN w = 0, h = 0;
  ASSERT_EQ(Show(bmp, 0, 7, 9, FALSE, &w, &h), EFI_SUCCESS);
  machine->pool.SetLimit(0);
  EXPECT_EQ(w, 100u);
  EXPECT_EQ(h, 50u);
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{7, 9, 100, 50}));
}

TEST_F(LogoTest, BilinearScalingInterpolatesInFixedPointAndLeavesTheFourthByte) {
  Boot();
  auto px = [](uint8_t b, uint8_t g, uint8_t r) { return EFI_GRAPHICS_OUTPUT_BLT_PIXEL{b, g, r, 0}; };
  // One row 0 .. 255: x steps of 128/256 across a 2-pixel source; the last column repeats.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> row = {px(0, 100, 255), px(255, 200, 0)};
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> out(4, EFI_GRAPHICS_OUTPUT_BLT_PIXEL{9, 9, 9, 0xAB});
  ScaleImageBilinear(row.data(), 2, 1, out.data(), 4, 1);
  EXPECT_EQ(out[0].Blue, 0);
  EXPECT_EQ(out[1].Blue, 127);  // (128 x 255 x 256) >> 16
  EXPECT_EQ(out[1].Green, 150);
  EXPECT_EQ(out[1].Red, 127);   // 255 - 128, floored
  EXPECT_EQ(out[2].Blue, 255);
  EXPECT_EQ(out[3].Blue, 255);
  for (const auto &p : out) EXPECT_EQ(p.Reserved, 0xAB);

  // 2 x 2 to 3 x 3 (steps of 170): the middle pixel mixes all four.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> square = {px(0, 0, 0), px(200, 0, 0), px(100, 0, 0), px(40, 0, 0)};
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> grown(9);
  ScaleImageBilinear(square.data(), 2, 2, grown.data(), 3, 3);
  // top = 0 + 170 x 200 = 34000, bottom = 25600 + 170 x (40 - 100) = 15400,
  // (34000 x 256 + (15400 - 34000) x 170) >> 16 = 84.
  EXPECT_EQ(grown[4].Blue, 84);
  EXPECT_EQ(grown[0].Blue, 0);
  EXPECT_EQ(grown[8].Blue, 40);

  // Nothing happens for an empty target or source.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> untouched(4, EFI_GRAPHICS_OUTPUT_BLT_PIXEL{1, 2, 3, 4});
  ScaleImageBilinear(row.data(), 2, 1, untouched.data(), 4, 0);
  ScaleImageBilinear(row.data(), 2, 1, untouched.data(), 0, 1);
  ScaleImageBilinear(row.data(), 0, 1, untouched.data(), 4, 1);
  EXPECT_EQ(untouched[0].Blue, 1);
}

TEST_F(LogoTest, TheClosestModeWinsAndALaterModeWinsATie) {
  Boot(Display{"1024x768 1280x1024 1152x896 1920x1080", "0", "1920x1080"});
  struct Case {
    UINT64 w, h;
    host::Resolution expected;
  } cases[] = {
      {1920, 1080, {1920, 1080}},
      {1200, 900, {1152, 896}},    // 48 + 4 against 80 + 124
      {1216, 960, {1152, 896}},    // 64 + 64 against 64 + 64: the later mode
      {100, 100, {1024, 768}},
      {9000, 9000, {1920, 1080}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SetClosestGopMode(&c.w, &c.h), EFI_SUCCESS);
    EXPECT_EQ(Current(), c.expected) << c.w << "x" << c.h;
  }
}

TEST_F(LogoTest, TheGraphicsScreenIsSavedAndRestoredInTheModeItHad) {
  Boot();
  FillFrame(0);
  // Quiet boot off: nothing is saved.
  gQuietBoot = 0;
  UINTN w = 0, h = 0;
  EXPECT_EQ(SaveGopScreen(&w, &h), nullptr);
  gQuietBoot = 1;
  ASSERT_EQ(Show(PatternBmp(300, 100), 8), EFI_SUCCESS);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *saved = SaveGopScreen(&w, &h);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(w, 1920u);
  EXPECT_EQ(h, 1080u);
  // Another mode in between; the restore goes back to the closest mode and the picture.
  UINT64 small_w = 1024, small_h = 768;
  ASSERT_EQ(SetClosestGopMode(&small_w, &small_h), EFI_SUCCESS);
  RestoreGopScreen(saved, w, h);
  EXPECT_EQ(Current(), (host::Resolution{1920, 1080}));
  EXPECT_EQ(Pixel(810, 362), Pattern(0, 0));
  EXPECT_EQ(Pixel(1109, 461), Pattern(299, 99));
  EXPECT_EQ(consoles->control().mode(), EfiConsoleControlScreenGraphics);
}
