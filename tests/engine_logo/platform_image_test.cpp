// The platform's picture of boot flow 0xB: asked from the platform image protocol, drawn
// at the offsets it gives when it is a BMP, and handed back in every case.
#include "engine/boot_flow.h"
#include "engine/engine_variables.h"
#include "tests/engine_logo/logo_fixture.h"
#include "uefi/protocol/platform_image.h"

using namespace logo_test;

namespace {

// Another driver's platform image protocol: the picture it gives and what it was asked.
struct FakePlatformImage {
  // Braces fill the protocol in member order, Done before GetImage.
  PLATFORM_IMAGE_PROTOCOL protocol{Done, GetImage};
  std::vector<uint8_t> image;
  UINTN x = 0, y = 0;
  EFI_STATUS get_status = EFI_SUCCESS;
  EFI_STATUS done_status = EFI_SUCCESS;
  std::vector<std::string> calls;

  static FakePlatformImage *Of(PLATFORM_IMAGE_PROTOCOL *This) { return reinterpret_cast<FakePlatformImage *>(This); }
  // Lends the vector's own storage instead of a copy, so image must stay unchanged until the
  // caller is finished with it. With an error in get_status the call is still recorded, but none
  // of the four outputs is written.
  static EFI_STATUS EFIAPI GetImage(PLATFORM_IMAGE_PROTOCOL *This, UINTN *X, UINTN *Y, UINT8 **Image, UINTN *Size) {
    FakePlatformImage *self = Of(This);
    self->calls.push_back("get");
    if (EFI_ERROR(self->get_status)) return self->get_status;
    *X = self->x;
    *Y = self->y;
    *Image = self->image.data();
    *Size = self->image.size();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Done(PLATFORM_IMAGE_PROTOCOL *This) {
    Of(This)->calls.push_back("done");
    return Of(This)->done_status;
  }
};
// Of casts the protocol pointer straight to the whole object, so a member placed before protocol
// would make both callbacks work on wrong memory.
static_assert(offsetof(FakePlatformImage, protocol) == 0);

class PlatformImageTest : public LogoTest {
 protected:
  // Registers the fake's own protocol by address: each test must call Uninstall before its fake
  // goes out of scope, which in the loops is the end of every pass.
  void Install(FakePlatformImage &fake) {
    ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gPlatformImageProtocolGuid, EFI_NATIVE_INTERFACE, &fake.protocol),
              EFI_SUCCESS);
  }
  void Uninstall(FakePlatformImage &fake) {
    ASSERT_EQ(bs->UninstallProtocolInterface(handle, &gPlatformImageProtocolGuid, &fake.protocol), EFI_SUCCESS);
    // The handle disappears with its last protocol, and a null one makes the next Install create a
    // new handle.
    handle = nullptr;
  }
  EFI_HANDLE handle = nullptr;
};

}  // namespace

TEST_F(PlatformImageTest, TheBitmapLandsAtItsOffsetsClippedToTheScreen) {
  Boot();
  struct Case {
    const char *what;
    UINTN x, y;
    int w, h;
    // For the second case 1920 - 1900 leaves 20 of 30 columns and 1080 - 1070 leaves 10 of 20
    // rows.
    UINTN drawn_w, drawn_h;  // on 1920 x 1080
  } cases[] = {
      {"inside the screen", 100, 50, 30, 20, 30, 20},
      {"over the right and bottom edges", 1900, 1070, 30, 20, 20, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FillFrame(0);
    FakePlatformImage fake;
    fake.image = PatternBmp(c.w, c.h);
    fake.x = c.x;
    fake.y = c.y;
    fake.done_status = EFI_WARN_STALE_DATA;  // whatever the platform answers is the result
    Install(fake);
    EXPECT_EQ(ShowPlatformImage(nullptr), EFI_WARN_STALE_DATA);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"get", "done"}));
    EXPECT_EQ(Pixel(c.x, c.y), Pattern(0, 0));
    // The last drawn pixel shows that the picture is cut, not shrunk: in the second case screen
    // pixel (1919, 1079) must be source pixel (19, 9).
    EXPECT_EQ(Pixel(c.x + c.drawn_w - 1, c.y + c.drawn_h - 1), Pattern(c.drawn_w - 1, c.drawn_h - 1));
    // Counts the black left by FillFrame, so it relies on the pattern having no black pixel in the
    // drawn part.
    EXPECT_EQ(CountColour(0, 0, 0, 1920, 1080), 1920u * 1080u - c.drawn_w * c.drawn_h) << "nothing else is drawn";
    Uninstall(fake);
  }
}

TEST_F(PlatformImageTest, WhatIsNotADrawableBitmapIsHandedBackUndrawn) {
  Boot();
  std::vector<uint8_t> cut = PatternBmp(40, 40);
  cut.resize(cut.size() / 2);  // rows past the end of the data
  struct Case {
    const char *what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}},
      {"a damaged bitmap", cut},
      {"a single byte", {'B'}},
      {"nothing", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FillFrame(0);
    FakePlatformImage fake;
    // For the empty case GetImage still succeeds, with size 0 and a data pointer that may be null.
    fake.image = c.image;
    fake.x = 10;
    fake.y = 10;
    Install(fake);
    // Success here is the default done_status coming back, not a sign that anything was drawn.
    EXPECT_EQ(ShowPlatformImage(nullptr), EFI_SUCCESS);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"get", "done"}));
    EXPECT_EQ(CountColour(0, 0, 0, 1920, 1080), 1920u * 1080u);
    Uninstall(fake);
  }
}

TEST_F(PlatformImageTest, WithoutTheProtocolOrAPictureTheFailureIsTheAnswer) {
  Boot();
  // Nothing is installed yet, so this is the answer to a missing protocol; the next call gets the
  // error of GetImage itself.
  EXPECT_EQ(ShowPlatformImage(nullptr), EFI_NOT_FOUND);
  FakePlatformImage fake;
  fake.get_status = EFI_NOT_READY;
  Install(fake);
  EXPECT_EQ(ShowPlatformImage(nullptr), EFI_NOT_READY);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"get"})) << "nothing was given, nothing is handed back";
  Uninstall(fake);
}

TEST_F(PlatformImageTest, BootFlow0xBShowsThePictureAndPassesOnThePlatformsAnswer) {
  Boot();
  FillFrame(0);
  FakePlatformImage fake;
  fake.image = SolidBmp(8, 8, 0x00C08040);
  fake.x = 200;
  fake.y = 300;
  Install(fake);
  UINT32 flow = 0xB;
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"BootFlow", &gBootFlowVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(flow),
                            &flow),
            EFI_SUCCESS);
  EXPECT_EQ(RunBootFlowAction(), EFI_SUCCESS);
  // The right and bottom limits are exclusive: 200 to 208 by 300 to 308 holds exactly the 8 x 8
  // picture.
  EXPECT_EQ(CountColour(0x00C08040, 200, 300, 208, 308), 64u);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"get", "done"}));
  Uninstall(fake);
}
