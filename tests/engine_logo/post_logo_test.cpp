// The quiet-boot logo screen: the board's logo from the firmware volumes, the badges of
// other drivers, the setup prompt, the boot graphics table, and the large-screen picture.
#include <fstream>
#include <iterator>

#include "tests/engine_logo/logo_fixture.h"
#include "uefi/protocol/oem_badging.h"

using namespace logo_test;

namespace {

constexpr uint32_t kPromptInk = 0x989898;

// A badging provider handing out its pictures one per call.
struct Badge {
  std::vector<uint8_t> image;
  UINT32 placement;
  UINTN x, y;
};
struct TestBadging {
  EFI_OEM_BADGING_PROTOCOL protocol;  // first: GetImage finds the object from This
  std::vector<Badge> badges;
  int calls = 0;
};

EFI_STATUS EFIAPI GetBadge(EFI_OEM_BADGING_PROTOCOL *This, UINT32 *Instance, UINT32 *Format, UINT8 **ImageData,
                           UINTN *ImageSize, UINT32 *Attribute, UINTN *CoordinateX, UINTN *CoordinateY) {
  TestBadging *self = reinterpret_cast<TestBadging *>(This);
  self->calls++;
  if (*Instance >= self->badges.size()) return EFI_NOT_FOUND;
  const Badge &b = self->badges[*Instance];
  VOID *copy = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, b.image.size(), &copy))) return EFI_OUT_OF_RESOURCES;
  memcpy(copy, b.image.data(), b.image.size());
  *Format = BADGING_FORMAT_BMP;
  *ImageData = (UINT8 *)copy;
  *ImageSize = b.image.size();
  *Attribute = b.placement;
  *CoordinateX = b.x;
  *CoordinateY = b.y;
  ++*Instance;
  return EFI_SUCCESS;
}

std::vector<uint8_t> ReadBuildFile(const std::string &relative) {
  std::ifstream in(std::string(FW_BUILD_DIR) + "/" + relative, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

class PostLogoTest : public LogoTest {
 protected:
  void InstallBadging(TestBadging *badging) {
    badging->protocol.GetImage = &GetBadge;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gEfiOemBadgingProtocolGuid, EFI_NATIVE_INTERFACE, badging),
              EFI_SUCCESS);
  }
  // Ink of the prompt in the band 60 to 79 rows above the bottom.
  size_t PromptInk() {
    host::Resolution r = Current();
    return CountColour(kPromptInk, 0, r.height - 79, r.width, r.height - 60);
  }
  size_t PromptInkAnywhere() {
    host::Resolution r = Current();
    return CountColour(kPromptInk, 0, 0, r.width, r.height);
  }
};

TEST_F(PostLogoTest, TheBoardsLogoIsCentredAtTheLogoPositionWithThePromptBelow) {
  std::vector<uint8_t> board_volume = ReadBuildFile("boards/x120m/firmware.fv");
  ASSERT_FALSE(board_volume.empty()) << "the board's firmware volume is built with the project";
  Boot();
  std::string error;
  ASSERT_NE(machine->volumes.AddVolume(board_volume, &error), nullptr) << error;
  SetQuietBootByte(1);
  ShowPostScreen();
  // The board's logo is 640 x 240: on 1920 x 1080 its middle sits at 38.2 % of the height.
  EXPECT_TRUE(gLogoShown);
  EXPECT_EQ(gPostLogoImageWidth, 640u);
  EXPECT_EQ(gPostLogoImageHeight, 240u);
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{640, 412 - 120, 640, 240}));
  EXPECT_GT(CountColour(0xE4E4E4, 640, 292, 1280, 532), 100u);  // the board name's ink
  EXPECT_EQ(gLogoCounter, 0);
  EXPECT_EQ(gLogoScalingMode, 0);
  EXPECT_GT(PromptInk(), 100u);
  // Quiet boot without the full-screen logo publishes no table.
  EXPECT_TRUE(acpi->WithSignature("BGRT").empty());
  EXPECT_EQ(Current(), (host::Resolution{1920, 1080}));
}

TEST_F(PostLogoTest, TheFullScreenLogoGetsTheMonitorsModeItsScaleAndTheTable) {
  Boot(Display{"1920x1080 1024x768", "1", "1920x1080"});
  PublishRawFiles({{gQuietBootLogoFileGuid, SolidBmp(640, 240, 0x2080F0)}});
  SetQuietBootByte(2);
  ShowPostScreen();
  EXPECT_EQ(Current(), (host::Resolution{1920, 1080}));
  EXPECT_EQ(gLogoScalingMode, 1);
  // 640 x 240 fits 768 x 288 in the 40 % box; placement 1 puts its middle at 38.2 %.
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{576, 412 - 144, 768, 288}));
  EXPECT_EQ(CountColour(0x2080F0, 0, 0, 1920, 1080), 768u * 288u);
  auto tables = acpi->WithSignature("BGRT");
  ASSERT_EQ(tables.size(), 1u);
  const std::vector<uint8_t> &t = tables[0]->bytes;
  EXPECT_EQ(Le32(&t[48]), 576u);
  EXPECT_EQ(Le32(&t[52]), 268u);
  EXPECT_EQ(t[38], 0);  // the keep-logo flag is clear
  EXPECT_TRUE(tables[0]->checksum_ok);
  EXPECT_GT(PromptInk(), 100u);
}

TEST_F(PostLogoTest, BadgesFollowTheLogoEachAtItsPlaceAndTheFirstMayAdjustTheMode) {
  Boot(Display{"1024x768 1920x1080", "0", "1920x1080"});
  TestBadging badging;
  // No logo file: the first badge is the first picture, larger than 1024 x 768, and sets
  // the closest mode; the second is placed at the right top corner of that mode.
  badging.badges = {{SolidBmp(1900, 1000, 0x0000C0), IMAGE_PLACE_LEFT_BOTTOM, 0, 0},
                    {SolidBmp(50, 30, 0x00C000), IMAGE_PLACE_RIGHT_TOP, 10, 20}};
  InstallBadging(&badging);
  gLogoShown = TRUE;
  gLogoScalingMode = 0;  // without a logo file the scaling mode stays as it was
  ShowPostScreen();
  EXPECT_EQ(badging.calls, 3);  // two pictures, then the refusal
  EXPECT_EQ(Current(), (host::Resolution{1920, 1080}));
  EXPECT_EQ(Pixel(0, 1079), 0x0000C0u);
  EXPECT_EQ(Pixel(1920 - 50 - 10, 20), 0x00C000u);
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{0, 20, 1910, 1060}));
  EXPECT_EQ(gLogoCounter, 0);
  EXPECT_GT(PromptInk(), 100u);
}

TEST_F(PostLogoTest, AFailedDrawSkipsThePromptAndTheTable) {
  Boot();
  PublishRawFiles({{gQuietBootLogoFileGuid, SolidBmp(300, 100, 0xFFFFFF)}});
  SetQuietBootByte(2);
  TestBadging badging;
  badging.badges = {{{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, 0, 0, 0}};
  InstallBadging(&badging);
  ShowPostScreen();
  EXPECT_FALSE(gLogoShown);
  EXPECT_EQ(PromptInkAnywhere(), 0u);
  EXPECT_TRUE(acpi->WithSignature("BGRT").empty());
  EXPECT_EQ(CountColour(0xFFFFFF, 0, 0, 1920, 1080), 768u * 256u);  // the logo itself was drawn
}

TEST_F(PostLogoTest, ImagesTheCallerKeepsAreNotFreed) {
  Boot();
  check_pool = false;  // the kept pictures belong to whoever set the flag
  PublishRawFiles({{gQuietBootLogoFileGuid, SolidBmp(300, 100, 0xFFFFFF)}});
  SetQuietBootByte(1);
  gLogoState.Flag = 1;
  gLogoState.Width = 300;
  gLogoState.Height = 100;
  size_t before = machine->pool.OutstandingBytes();
  ShowPostScreen();
  // The logo file's contents stay.
  EXPECT_GE(machine->pool.OutstandingBytes(), before + SolidBmp(300, 100, 0).size());
  EXPECT_TRUE(gLogoShown);
}

TEST_F(PostLogoTest, OnALargeScreenThePromptMakesWayForTheLargeScreenPicture) {
  Boot(Display{"3840x2160 1920x1080", "0", "3840x2160"});
  PublishRawFiles({{gQuietBootLogoFileGuid, SolidBmp(300, 100, 0xFFFFFF)},
                   {gUhdLogoFileGuid, SolidBmp(400, 100, 0x00FF00)}});
  SetQuietBootByte(1);
  ShowPostScreen();
  EXPECT_TRUE(gLogoShown);
  EXPECT_EQ(PromptInkAnywhere(), 0u);
  gLogoScalingMode = 1;
  ShowUhdLogoImage();
  // Placement 5 at (0, 0): centred at the bottom edge, drawn unscaled.
  EXPECT_EQ(Pixel(1720, 2060), 0x00FF00u);
  EXPECT_EQ(CountColour(0x00FF00, 0, 0, 3840, 2160), 400u * 100u);
  EXPECT_EQ(Bounds(), (std::vector<UINTN>{1720, 2060, 400, 100}));
  EXPECT_EQ(gLogoCounter, 0);
  EXPECT_EQ(gLogoScalingMode, 0);
}

TEST_F(PostLogoTest, BelowTheLargeScreenSizeTheLargeScreenPictureIsNotDrawn) {
  Boot();
  PublishRawFiles({{gUhdLogoFileGuid, SolidBmp(400, 100, 0x00FF00)}});
  ShowUhdLogoImage();
  EXPECT_EQ(CountColour(0x00FF00, 0, 0, 1920, 1080), 0u);
}
