// The post manager's graphics operations: text at a pixel position (3), back to the post
// screen (5), and the graphics progress bar (8 and 9).
#include "tests/engine_logo/logo_fixture.h"

using namespace logo_test;

namespace {

constexpr uint32_t kUntouched = 0x123456;
constexpr uint32_t kGrey = 0xC0C0C0;

}  // namespace

TEST_F(LogoTest, TextAtAPixelNeedsConsoleOutputGraphicsAndTheLogoScreen) {
  Boot();
  FillFrame(0);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *con_out = gST->ConOut;
  gST->ConOut = nullptr;
  gLogoShown = TRUE;
  EXPECT_EQ(post->DisplayTextAtPixel((CHAR16 *)u"x", 0, 0, 0, 0xFFFFFF, 0), EFI_NOT_READY);
  gST->ConOut = con_out;
  gLogoShown = FALSE;
  EXPECT_EQ(post->DisplayTextAtPixel((CHAR16 *)u"x", 0, 0, 0, 0xFFFFFF, 0), EFI_UNSUPPORTED);
  gLogoShown = TRUE;
  uint64_t generation = frame().generation;
  EXPECT_EQ(post->DisplayTextAtPixel((CHAR16 *)u"", 0, 0, 0, 0xFFFFFF, 0), EFI_SUCCESS);
  EXPECT_EQ(frame().generation, generation);  // an empty text draws nothing

  ASSERT_EQ(bs->UninstallProtocolInterface(consoles->display_handle(), &gEfiGraphicsOutputProtocolGuid,
                                           consoles->display().protocol()),
            EFI_SUCCESS);
  EXPECT_EQ(post->DisplayTextAtPixel((CHAR16 *)u"x", 0, 0, 0, 0xFFFFFF, 0), EFI_UNSUPPORTED);
}

TEST_F(LogoTest, TextAtAPixelIsOneLineOfGlyphsPlacedLikeAPicture) {
  Boot();
  FillFrame(kUntouched);
  gLogoShown = TRUE;
  gLogoCounter = 1;
  ASSERT_EQ(post->DisplayTextAtPixel((CHAR16 *)u"Setup", 0, 60, IMAGE_PLACE_BOTTOM, 0xFF8000, 0x000010), EFI_SUCCESS);
  gLogoCounter = 0;
  // Five 8-pixel cells, 19 rows, centred, 60 rows above the bottom.
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{(1920 - 40) / 2, 1080 - 19 - 60, 40, 19}));
  size_t ink = CountColour(0xFF8000, 940, 1001, 980, 1020);
  size_t paper = CountColour(0x000010, 940, 1001, 980, 1020);
  EXPECT_GT(ink, 20u);
  EXPECT_EQ(ink + paper, 40u * 19u);
  EXPECT_EQ(CountColour(kUntouched, 0, 0, 1920, 1080), 1920u * 1080u - 40u * 19u);
}

TEST_F(LogoTest, SwitchingToThePostScreenLeavesTheLogoScreen) {
  Boot();
  gLogoShown = FALSE;
  EXPECT_EQ(post->SwitchToPostScreen(), EFI_UNSUPPORTED);
  gLogoShown = TRUE;
  gPostMessagesEnabled = FALSE;
  EXPECT_EQ(post->SwitchToPostScreen(), EFI_UNSUPPORTED);
  gPostMessagesEnabled = TRUE;

  gLogoScalingMode = 0;
  gLogoCounter = 1;
  ASSERT_EQ(Show(SolidBmp(300, 100, 0xFFFFFF), 8), EFI_SUCCESS);
  gLogoCounter = 0;
  ASSERT_EQ(PublishBgrtTable(CaptureLogoToBmp(), 810, 362, TRUE), EFI_SUCCESS);
  ASSERT_EQ(post->SwitchToPostScreen(), EFI_SUCCESS);
  EXPECT_FALSE(gLogoShown);
  // The logo is gone, the table says so, and the text post screen is up.
  EXPECT_EQ(CountColour(0xFFFFFF, 810, 362, 1110, 462), 0u);
  EXPECT_EQ(gPublishedBgrt[38], 0);
  EXPECT_EQ(acpi->WithSignature("BGRT")[0]->bytes[38], 0);
  EXPECT_EQ(consoles->control().mode(), EfiConsoleControlScreenText);
  EXPECT_EQ(gPostStatus, (UINT64)POST_STATUS_LOGO_SHOWN);
  EXPECT_EQ(gPostWindow.Shown, 1);
  // Once: the logo screen is no longer shown.
  EXPECT_EQ(post->SwitchToPostScreen(), EFI_UNSUPPORTED);
}

TEST_F(LogoTest, AProgressBarOfSevenStepsInAHundredPixelsIsNinetyEightWide) {
  Boot();
  EXPECT_EQ(post->DrawProgressBar(), EFI_UNSUPPORTED);  // never started
  EXPECT_EQ(post->InitProgressBar(100, 200, 100, 10, 0), EFI_INVALID_PARAMETER);
  ASSERT_EQ(post->InitProgressBar(100, 200, 100, 10, 7), EFI_SUCCESS);
  EXPECT_EQ(gProgressBar->StepWidth, 14u);
  EXPECT_EQ(gProgressBar->BarWidth, 98u);
  EXPECT_EQ(gProgressBar->X, 100u);
  EXPECT_EQ(gProgressBar->Y, 200u);
  EXPECT_EQ(gProgressBar->Height, 10u);
  EXPECT_EQ(gProgressBar->Initialised, 1);
  EXPECT_EQ(gProgressBar->DrawingEnabled, 0);
  const UINT8 black[4] = {0, 0, 0, 0}, grey[4] = {192, 192, 192, 0};
  EXPECT_EQ(memcmp(gProgressBar->Background, black, 4), 0);
  EXPECT_EQ(memcmp(gProgressBar->Frame, grey, 4), 0);
  EXPECT_EQ(memcmp(gProgressBar->Bar, grey, 4), 0);
  // Started again: the colour records are replaced, not piled up.
  size_t outstanding = machine->pool.OutstandingBytes();
  ASSERT_EQ(post->InitProgressBar(100, 200, 100, 10, 7), EFI_SUCCESS);
  EXPECT_EQ(machine->pool.OutstandingBytes(), outstanding);
}

TEST_F(LogoTest, TheProgressBarDrawsStepByStepOnceTheLogoScreenAllowsIt) {
  Boot();
  gQuietBoot = 1;
  FillFrame(kUntouched);
  ASSERT_EQ(post->InitProgressBar(100, 200, 100, 10, 7), EFI_SUCCESS);
  // Before the logo screen is up the steps count but nothing is drawn.
  ASSERT_EQ(post->DrawProgressBar(), EFI_SUCCESS);
  EXPECT_EQ(CountColour(kUntouched, 0, 0, 1920, 1080), 1920u * 1080u);
  // Enabled: drawn at once with the next step (28 pixels).
  EnablePostProgressBar();
  EXPECT_EQ(gProgressBar->Position, 28u);
  for (uint32_t x = 100; x < 198; x++) {
    EXPECT_EQ(Pixel(x, 200), kGrey) << x;  // top frame
    EXPECT_EQ(Pixel(x, 209), kGrey) << x;  // bottom frame
  }
  EXPECT_EQ(Pixel(100, 205), kGrey);  // left frame
  EXPECT_EQ(Pixel(197, 205), kGrey);  // right frame
  EXPECT_EQ(CountColour(kGrey, 102, 202, 128, 208), 26u * 6u);  // filled part
  EXPECT_EQ(CountColour(0, 128, 202, 196, 208), 68u * 6u);      // background
  EXPECT_EQ(Pixel(198, 205), kUntouched);
  EXPECT_EQ(Pixel(100, 210), kUntouched);
  // Up to the full width, then past it nothing more is drawn.
  for (int i = 0; i < 5; i++) ASSERT_EQ(post->DrawProgressBar(), EFI_SUCCESS);
  EXPECT_EQ(gProgressBar->Position, 98u);
  EXPECT_EQ(CountColour(kGrey, 100, 200, 198, 210), 98u * 10u);
  FillFrame(kUntouched);
  ASSERT_EQ(post->DrawProgressBar(), EFI_SUCCESS);
  EXPECT_EQ(CountColour(kUntouched, 0, 0, 1920, 1080), 1920u * 1080u);
}

TEST_F(LogoTest, ProgressBarFillsStayOnTheScreenAndNeedQuietBoot) {
  Boot();
  FillFrame(kUntouched);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL white = {255, 255, 255, 0};
  gQuietBoot = 0;
  FillGopRect(0, 0, 10, 10, &white);
  EXPECT_EQ(Pixel(0, 0), kUntouched);
  gQuietBoot = 1;
  // A bar reaching past the right and bottom edges is cut there.
  FillGopRect(1900, 1070, 100, 100, &white);
  EXPECT_EQ(CountColour(0xFFFFFF, 0, 0, 1920, 1080), 20u * 10u);
  FillGopRect(1920, 0, 10, 10, &white);
  EXPECT_EQ(CountColour(0xFFFFFF, 0, 0, 1920, 1080), 20u * 10u);
}

TEST_F(LogoTest, ABarStartedBeforeTheConsolesIsDrawnWhenTheQuietBootScreenComesUp) {
  // The driver as the platform starts it, quiet boot on, the consoles not there yet.
  ASSERT_TRUE(InstallHii());
  ASSERT_TRUE(LoadSystemFont());
  std::string error;
  SetQuietBootByte(1);
  setup_test::DriverImage image;
  image.package_list = setup_test::MinimalPackageList();
  ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
  POST_MANAGER_PROTOCOL *installed = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (void **)&installed), EFI_SUCCESS);
  ASSERT_EQ(installed->InitProgressBar(100, 700, 700, 12, 10), EFI_SUCCESS);
  EXPECT_EQ(gProgressBar->DrawingEnabled, 0);
  ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
  consoles = host::FindConsoles(*machine);
  EXPECT_EQ(gQuietBoot, 1);
  EXPECT_EQ(gProgressBar->DrawingEnabled, 1);
  // The first step (70 of 700 pixels) is on the 1024 x 768 screen the board starts in.
  ASSERT_EQ(Current(), (host::Resolution{1024, 768}));
  EXPECT_EQ(gProgressBar->Position, 70u);
  EXPECT_EQ(Pixel(100, 700), kGrey);
  EXPECT_EQ(Pixel(799, 711), kGrey);
  EXPECT_EQ(CountColour(kGrey, 102, 702, 170, 710), 68u * 8u);
  EXPECT_EQ(CountColour(0, 170, 702, 798, 710), 628u * 8u);
}
