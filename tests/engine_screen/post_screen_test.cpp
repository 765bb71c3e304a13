// The post screen: prepared once the consoles arrive, with its message window.
#include <cstring>

#include "engine/hooks.h"
#include "platform/host/consoles.h"
#include "tests/imaging/bmp_fixture.h"
#include "tests/support/setup_driver.h"
#include "uefi/protocol/post_manager.h"

using namespace setup_test;

namespace {

int gLogoHookRuns = 0;
VOID CountLogoHook() { gLogoHookRuns++; }

}  // namespace

class PostScreenTest : public SetupDriverTest {
 protected:
  // Starts the driver, then lets the consoles arrive as the platform does.
  void Boot() {
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    ASSERT_TRUE(LoadSystemFont());
    std::string error;
    DriverImage image;
    image.package_list = MinimalVersionedPackage();
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
    ASSERT_NE(bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (void **)&post), EFI_NOT_FOUND);
  }
  static fwtools::Bytes MinimalVersionedPackage() {
    fwtools::StringSource source;
    std::string error;
    EXPECT_TRUE(fwtools::ParseStringSource("language en-US\n1 STR_LANGUAGE \"English\"\n3 STR_TITLE \"Setup\"\n"
                                           "4 STR_VERSION \"Version %x.%02x.%04x. Copyright (C) %04x\"\n",
                                           "en", &source, &error))
        << error;
    fwtools::Bytes list;
    EFI_GUID guid = {0x0A3F5C7E, 0x9B21, 0x4D84, {0x8E, 0x6F, 0x1C, 0x2D, 0x3B, 0x4A, 0x59, 0x68}};
    EXPECT_TRUE(fwtools::CompileStringPackageList({source}, guid, &list, &error)) << error;
    return list;
  }
  std::u16string Row(uint32_t r) { return consoles->text().RowText(r); }

  host::Consoles *consoles = nullptr;
  POST_MANAGER_PROTOCOL *post = nullptr;
};

TEST_F(PostScreenTest, ConsolesArriveAndTheTextPostScreenIsUpWithoutTheSignOnLine) {
  Boot();
  EXPECT_EQ(gConsoleBits & CONSOLE_BITS_POST, (UINT32)CONSOLE_BITS_POST);
  EXPECT_TRUE(gPostScreenDone);
  // An 80 by 25 console: the screen takes its size.
  EXPECT_EQ(gScreenColumns, 80);
  EXPECT_EQ(gScreenRows, 25);
  // The sign-on line is made from the version string but not shown: without a logo file
  // and without post messages the text screen is empty.
  ASSERT_NE(gSignOnText, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)gSignOnText), u"Version 2.17.1246. Copyright (C) 2019");
  for (uint32_t r = 0; r < consoles->text().rows(); r++)
    EXPECT_EQ(Row(r).find_first_not_of(u' '), std::u16string::npos) << "row " << r;
  EXPECT_EQ(gPostWindow.TopRow, 0u);
  EXPECT_EQ(gPostWindow.CursorRow, 0u) << "the first post message takes the top row";
  EXPECT_NE(gKeyCheckTimer, nullptr);
  EXPECT_EQ(gPostStatus, (UINT64)POST_STATUS_LOGO_SHOWN);
}

TEST_F(PostScreenTest, TheTextPostScreenShowsItsLogoAndBelowItThePostMessagesOnly) {
  // The small logo: 40 pixels high, so it covers the first three text rows (19 pixels each).
  const EFI_GUID kTextLogo = {0x63819805, 0x67BB, 0x46EF, {0xAA, 0x8D, 0x15, 0x24, 0xA1, 0x9A, 0x01, 0xE4}};
  fixtures::BmpSpec spec;
  spec.width = 64;
  spec.height = 40;
  fwtools::FileSpec file;
  file.name = kTextLogo;
  file.type = EFI_FV_FILETYPE_FREEFORM;
  fwtools::Bytes white = fixtures::MakeBmp(spec, std::vector<uint32_t>(64 * 40, 0xFFFFFF));
  file.data = fwtools::SectionStream({fwtools::RawSection(white)});
  fwtools::VolumeSpec volume;
  volume.name = EFI_GUID{0x0A3F5C7E, 0x9B21, 0x4D84, {0x8E, 0x6F, 0x1C, 0x2D, 0x3B, 0x4A, 0x59, 0x69}};
  volume.files.push_back(file);
  std::string error;
  ASSERT_NE(machine->volumes.AddVolume(fwtools::BuildVolume(volume), &error), nullptr) << error;
  ASSERT_TRUE(InstallHii());
  ASSERT_TRUE(SetPlatformLang("en-US"));
  ASSERT_TRUE(LoadSystemFont());
  DriverImage image;
  image.package_list = MinimalVersionedPackage();
  ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
  ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
  consoles = host::FindConsoles(*machine);
  ASSERT_EQ(bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (void **)&post), EFI_SUCCESS);
  ASSERT_EQ(post->DisplayPostMessage((CHAR16 *)u"first line"), EFI_SUCCESS);
  ASSERT_EQ(post->DisplayPostMessage((CHAR16 *)u"second line"), EFI_SUCCESS);

  // The logo's rows hold no text; the messages follow in order; nothing else is written.
  std::vector<std::u16string> expected(consoles->text().rows(), u"");
  expected[3] = u"first line";
  expected[4] = u"second line";
  for (uint32_t r = 0; r < consoles->text().rows(); r++) {
    std::u16string row = Row(r);
    row.erase(row.find_last_not_of(u' ') + 1);
    EXPECT_EQ(row, expected[r]) << "row " << r;
  }
  // The logo occupies the text area's upper-left corner.
  host::FrameBuffer &frame = consoles->display().frame();
  uint32_t left = (frame.width - 80 * 8) / 2, top = (frame.height - 25 * 19) / 2;
  EXPECT_EQ(frame.at(left, top) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(frame.at(left + 63, top + 39) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PostScreenTest, PostMessagesWithAndWithoutLineBreaks) {
  Boot();
  ASSERT_EQ(post->DisplayPostMessage((CHAR16 *)u"first"), EFI_SUCCESS);
  ASSERT_EQ(post->DisplayPostMessage((CHAR16 *)u"second"), EFI_SUCCESS);
  EXPECT_EQ(Row(0).substr(0, 5), u"first");
  EXPECT_EQ(Row(1).substr(0, 6), u"second");
  ASSERT_EQ(post->DisplayPostMessageEx((CHAR16 *)u"one ", 1), EFI_SUCCESS);
  ASSERT_EQ(post->DisplayPostMessageEx((CHAR16 *)u"line", 1), EFI_SUCCESS);
  EXPECT_EQ(Row(2).substr(0, 8), u"one line");
  EXPECT_EQ(post->DisplayPostMessageEx((CHAR16 *)u"x", 2), EFI_UNSUPPORTED);
  // A lone CR goes back to the start of the row and overwrites it.
  ASSERT_EQ(post->DisplayPostMessage((CHAR16 *)u"\r\nabcdef\rXY"), EFI_SUCCESS);
  EXPECT_EQ(Row(3).substr(0, 6), u"XYcdef");
  gPostMessagesEnabled = FALSE;
  EXPECT_EQ(post->DisplayPostMessage((CHAR16 *)u"during setup"), EFI_UNSUPPORTED);
}

TEST_F(PostScreenTest, TheWindowScrollsWhenItIsFull) {
  Boot();
  for (int i = 0; i < 40; i++) {
    std::u16string line = u"line " + std::u16string(1, (char16_t)(u'A' + i % 26));
    ASSERT_EQ(post->DisplayPostMessage((CHAR16 *)line.c_str()), EFI_SUCCESS);
  }
  // The last line sits on the window's last row; earlier ones moved up.
  EXPECT_EQ(Row(gPostWindow.BottomRow).substr(0, 6), u"line N");  // the 40th line: 'A' + 39 % 26
  EXPECT_EQ(Row(gPostWindow.BottomRow - 1).substr(0, 6), u"line M");
}

TEST_F(PostScreenTest, MessagesPrintedBeforeTheLogoMoveBelowIt) {
  Boot();
  // As before the post screen existed: an empty grid and a window not shown yet.
  InitScreenBuffer();
  ResetPostMessageWindow(80, 24);
  PrintPostMessage(u"early one", TRUE);
  PrintPostMessage(u"early two", TRUE);
  EXPECT_EQ(gPostWindow.CursorRow, 2u);
  PlacePostWindowBelowLogo(6);
  EXPECT_EQ(gPostWindow.TopRow, 6u);
  EXPECT_EQ(gPostWindow.CursorRow, 8u);
  EXPECT_EQ(std::u16string((char16_t *)&gScreenBuffer->Characters[6 * 80], 9), u"early one");
  EXPECT_EQ(std::u16string((char16_t *)&gScreenBuffer->Characters[7 * 80], 9), u"early two");
  EXPECT_EQ(gScreenBuffer->Characters[0], u' ');
  EXPECT_EQ(Row(6).substr(0, 9), u"early one");  // and flushed to the console
}

TEST_F(PostScreenTest, QuietBootRaisesTheLogoHookInsteadOfTheTextScreen) {
  // The password record's 81st byte turns quiet boot on.
  std::vector<uint8_t> record(81, 0);
  record[80] = 1;
  EFI_GUID kollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"KOLLUXSetup", &kollux, 7, record.size(), record.data()), EFI_SUCCESS);
  static constexpr HOOK_MEMBER kCount[] = {HookMember(&CountLogoHook)};
  static HOOK_ENTRY table[HOOK_COUNT];
  memcpy(table, gEngineHookTable, sizeof(table));
  table[0].Members = kCount;
  table[0].MemberCount = 1;
  gHookTable = table;
  gLogoHookRuns = 0;
  Boot();
  gHookTable = gEngineHookTable;
  EXPECT_EQ(gQuietBoot, 1);
  EXPECT_EQ(gLogoHookRuns, 1);
  EXPECT_EQ(gPostStatus, (UINT64)POST_STATUS_QUIET_LOGO);
  EXPECT_EQ(Row(0).find(u"Version"), std::u16string::npos);  // no text post screen
}
