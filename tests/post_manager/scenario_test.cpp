// What a user sees when another driver asks the post manager for a box during the key
// wait: the box on the screen, the keys that answer it, and the answer the driver gets;
// and, with the override driver installed, that the boxes go there instead.
#include <fstream>
#include <iterator>

#include "engine/boot_logo.h"
#include "engine/boot_options.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/logo_display.h"
#include "engine/popups.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "sim/png.h"
#include "tests/post_manager/scenario_fixture.h"

using namespace post_manager_test;
using host::test_drivers::CallerKey;
using host::test_drivers::SelectionItem;

namespace {

constexpr const char *kAborted = "0x8000000000000015";

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The frame buffer as a PNG written by the child, for the parent to compare.
// The sign-on screen in quiet boot is a picture on the graphics screen, where the text
// console does not show; a driver that wants to show a text box brings the text post
// screen up first (operation 5). That screen marks the logo phase again; the key wait's
// phase is put back, as the selection list needs it.
std::vector<CallerStep> OnThePostScreen(std::vector<CallerStep> steps) {
  steps.insert(steps.begin(),
               {CallerStep::SwitchToPostScreen(),
                CallerStep::Run([](PostManagerCaller &) { gPostStatus = POST_STATUS_POST_SCREEN; })});
  return steps;
}

// A progress update that leaves the message as it is.
CallerStep ProgressUpdate(uint64_t percentage) {
  CallerStep s = CallerStep::ProgressBox(PROGRESS_BOX_UPDATE, u"", u"", u"", percentage);
  s.null_title = s.null_message = s.null_legend = true;
  return s;
}

CallerStep SaveFrame(const std::string &path) {
  return CallerStep::Run([path](PostManagerCaller &c) {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    std::string error;
    if (!c.machine().screen.frame || !c.machine().screen.frame(&w, &h, &pixels) ||
        !sim::WritePng(path, w, h, pixels, &error))
      c.Log("frame not saved " + error);
  });
}

// A picture over the whole graphics screen, as a full-screen logo is: what only a copy of
// the screen can bring back once a text box was drawn over it.
CallerStep PaintLogo() {
  return CallerStep::Run([](PostManagerCaller &c) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = gScreenGop;
    if (!gop || !gop->Mode || !gop->Mode->Info) return c.Log("no graphics output to paint");
    UINT32 w = gop->Mode->Info->HorizontalResolution, h = gop->Mode->Info->VerticalResolution;
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> picture((size_t)w * h);
    for (UINT32 y = 0; y < h; y++)
      for (UINT32 x = 0; x < w; x++) picture[(size_t)y * w + x] = {UINT8(x * 7), UINT8(y * 3), UINT8(x ^ y), 0};
    gop->Blt(gop, picture.data(), EfiBltBufferToVideo, 0, 0, 0, 0, w, h, 0);
  });
}

}  // namespace

TEST_F(PostManagerBootTest, AMessageBoxIsAnsweredByItsKeys) {
  struct Case {
    const char *keys;
    const char *result;
  } cases[] = {{"key ENTER", "0x0"}, {"key RIGHT\nwait 200\nkey ENTER", "0x1"}, {"key ESC", "0x1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    Boot(std::string("expect-text CPU fan stopped\nwait 1000\n") + c.keys + "\nwait 500\n",
         OnThePostScreen({CallerStep::MessageBox(u"Fan failure", u"CPU fan stopped", POPUP_BUTTONS_YES_NO)}));
    std::vector<std::string> results = BoxResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::string("op=4 name=MessageBox status=0x0 result=") + c.result);
  }
}

TEST_F(PostManagerBootTest, ASelectionListGivesTheChosenEntry) {
  struct Case {
    const char *name;
    uint8_t first_kind;
    const char *keys;
    std::string result;
  } cases[] = {
      {"down twice", SELECTION_ITEM_NORMAL, "key DOWN\nwait 200\nkey DOWN\nwait 200\nkey ENTER", "status=0x0 selected=2"},
      {"first disabled", SELECTION_ITEM_DISABLED, "key ENTER", "status=0x0 selected=1"},
      {"escape", SELECTION_ITEM_NORMAL, "key ESC", std::string("status=") + kAborted + " selected=0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // FDD, HDD, CD/DVD ROM of the driver's own package.
    std::vector<SELECTION_POPUP_ITEM> items = {SelectionItem(0x0008, c.first_kind), SelectionItem(0x0009),
                                               SelectionItem(0x000A)};
    Boot(std::string("expect-text CD/DVD ROM\nwait 1000\n") + c.keys + "\nwait 500\n",
         OnThePostScreen({CallerStep::SelectionPopup(nullptr, 0, 0, items, 0)}));
    std::vector<std::string> results = BoxResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "op=13 name=SelectionPopup " + c.result);
  }
}

TEST_F(PostManagerBootTest, ATimedInformationBoxGoesAwayByItself) {
  Boot("expect-text Saving the settings\nwait 1500\nexpect-text Saving the settings\nwait 2000\n"
       "expect-no-text Saving the settings\n",
       OnThePostScreen({CallerStep::InfoBox(u"Notice", u"Saving the settings", 3)}));
  std::vector<std::string> results = BoxResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], "op=11 name=InfoBox status=0x0 event=set");
}

TEST_F(PostManagerBootTest, AProgressBoxAdvancesAndCloses) {
  Boot("expect-text Writing block\nexpect-text 50%\nexpect-text 100%\nwait 3000\n",
       OnThePostScreen({CallerStep::ProgressBox(PROGRESS_BOX_CREATE, u"Flash update", u"Writing block", u"", 0),
        CallerStep::Pause(1'000'000),
        ProgressUpdate(50),
        CallerStep::Pause(1'000'000),
        ProgressUpdate(100),
        CallerStep::Pause(1'000'000),
        CallerStep::ProgressBox(PROGRESS_BOX_CLOSE, u"", u"", u"", 0)}));
  std::vector<std::string> results = BoxResults();
  // The box lives in the caller's handle from create to close.
  EXPECT_EQ(results, (std::vector<std::string>{"op=15 name=ProgressBox status=0x0 handle=set key=0x0,0x0,0x0",
                                               "op=15 name=ProgressBox status=0x0 handle=set key=0x0,0x0,0x0",
                                               "op=15 name=ProgressBox status=0x0 handle=set key=0x0,0x0,0x0",
                                               "op=15 name=ProgressBox status=0x0 handle=null key=0x0,0x0,0x0"}));
}

// The extended box with caller-named hot keys ends only on one of them and hands it back.
TEST_F(PostManagerBootTest, AnExtendedBoxEndsOnlyOnItsHotKeys) {
  constexpr uint16_t kScanF10 = 0x14, kScanEsc = 0x17;
  Boot("expect-text Save and leave?\nwait 1000\nkey ENTER\nwait 200\nkey x\nwait 200\nkey F10\nwait 500\n",
       OnThePostScreen({CallerStep::MessageBoxEx(u"Setup", u"Save and leave?", u"F10 save  ESC back", 1,
                                                 POPUP_BUTTONS_NONE, {}, {{kScanF10, 0, 0}, {kScanEsc, 0, 0}})}));
  std::vector<std::string> results = BoxResults();
  ASSERT_EQ(results.size(), 1u);
  // The key as read (its shift state marked valid); the result byte stays as it was.
  EXPECT_EQ(results[0], "op=14 name=MessageBoxEx status=0x0 result=0xee key=0x14,0x0,0x80000000");
}

// The popup menu's fields: a digits-only field takes no letters, and Enter on the last
// field gives the texts back in the caller's buffers.
TEST_F(PostManagerBootTest, APopupMenuGivesTheTypedTextsBack) {
  CallerStep menu = CallerStep::Run([](PostManagerCaller &c) {
    struct Field {
      UINT16 prompt;
      UINT8 max, type, masked, unused[3];
      CHAR16 *text;
    };
    CHAR16 first[5] = {0}, second[9] = {u'a', u'b', 0};
    Field fields[2] = {{0x0008, 4, 1, 0, {}, first}, {0x0009, 8, 0, 0, {}, second}};
    EFI_STATUS status = c.post_manager()->PopupMenu((EFI_HANDLE)gDriverHiiHandle, 0x000A, fields, 2, nullptr);
    c.Log("op=17 name=PopupMenu status=" + Hex(status) + " text0=" + host::test_drivers::Ucs2ToUtf8(first) +
          " text1=" + host::test_drivers::Ucs2ToUtf8(second));
  });
  // One key at a time, as a person types.
  std::string typing;
  for (char c : std::string("1x2y\ncd\n")) typing += c == '\n' ? "key ENTER\nwait 200\n" : std::string("key ") + c + "\nwait 200\n";
  Boot("expect-text CD/DVD ROM\nwait 1000\n" + typing + "wait 500\n",
       OnThePostScreen({menu}));
  std::vector<std::string> results = BoxResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], "op=17 name=PopupMenu status=0x0 text0=12 text1=abcd");
}

// Over the logo the box saves the whole screen and puts it back: once the box is closed
// the logo screen is exactly as it was, although the box was drawn on it.
TEST_F(PostManagerBootTest, AMessageBoxOverTheLogoLeavesTheLogoScreenAsItWas) {
  std::string before = (dir / "before.png").string(), during = (dir / "during.png").string(),
              after = (dir / "after.png").string();
  Boot("expect-text Low battery\nscreenshot " + during + "\nkey ENTER\nwait 500\n",
       OnThePostScreen({CallerStep::Run([](PostManagerCaller &) { gPostStatus = POST_STATUS_LOGO_SHOWN; }),
                        PaintLogo(), SaveFrame(before), CallerStep::MessageBox(u"Warning", u"Low battery", POPUP_BUTTONS_OK),
                        SaveFrame(after),
                        CallerStep::Run([](PostManagerCaller &) { gPostStatus = POST_STATUS_POST_SCREEN; })}));
  std::vector<std::string> results = BoxResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], "op=4 name=MessageBox status=0x0 result=0x0");
  std::string before_png = FileBytes(before);
  ASSERT_FALSE(before_png.empty());
  EXPECT_TRUE(FileBytes(during) != before_png);  // the box was on the screen
  EXPECT_TRUE(FileBytes(after) == before_png);
}

// With the override installed every box goes to it unchanged and the engine draws none;
// the override gets the engine's variables, by address, before each box.
TEST_F(PostManagerBootTest, WithTheOverrideTheBoxesGoThereAndTheEngineDrawsNone) {
  std::vector<SELECTION_POPUP_ITEM> items = {SelectionItem(0x0008), SelectionItem(0x0009)};
  std::vector<CallerStep> programme = {
      CallerStep::MessageBox(u"Fan failure", u"CPU fan stopped", 3),
      CallerStep::GetPostStatus(),
      CallerStep::Run([](PostManagerCaller &) {
        ChildDrivers().override_driver->on_hand_over = nullptr;
        gPostStatus = POST_STATUS_POST_SCREEN;
      }),
      CallerStep::InfoBox(u"Notice", u"Saving the settings", 3),
      CallerStep::SelectionPopup(nullptr, 0x0005, 0x0006, items, 1),
      CallerStep::MessageBoxEx(u"Update", u"Flash the image?", u"F10 to go on", 3, 0, {}, {{0x14, 0, 0}}),
      CallerStep::ProgressBox(1, u"Flash update", u"Writing block", u"", 0),
      CallerStep::InitProgressBar(10, 20, 100, 8, 7),
      CallerStep::DrawProgressBar(),
  };
  Boot("wait 1000\nexpect-no-text CPU fan stopped\nexpect-no-text Saving the settings\nexpect-no-text HDD\n"
       "expect-no-text Flash the image?\nexpect-no-text Writing block\n",
       programme, true, [](SetupUiOverrideDriver &ui) {
         ui.result_byte = 1;
         ui.SetStatus(6, 0x8000000000000123ull);
         // The override puts the engine into setup through the status it was handed.
         ui.on_hand_over = [](const SetupUiOverrideDriver::HandOver &h) {
           if (h.item == SETUP_UI_ITEM_POST_STATUS && h.output) *(UINT64 *)h.output = POST_STATUS_IN_SETUP;
         };
       });

  std::vector<std::string> results = Results();
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results[0], "op=4 name=MessageBox status=0x0 result=0x1");
  EXPECT_EQ(results[1], "op=10 name=GetPostStatus value=0x5");
  EXPECT_EQ(results[4], "op=14 name=MessageBoxEx status=0x8000000000000123 result=0x1 key=0x0,0x0,0x0");

  std::vector<std::string> calls, hand_overs;
  for (const std::string &l : Lines("override")) {
    if (l.rfind("call ", 0) == 0) calls.push_back(l.substr(0, l.find(" args=")) + l.substr(l.find(" texts=")));
    if (l.rfind("hand-over ", 0) == 0) hand_overs.push_back(l);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "call slot=0 name=MessageBox texts=[Fan failure|CPU fan stopped] status=0x0",
                       "call slot=4 name=InfoBox texts=[Notice|Saving the settings] status=0x0",
                       "call slot=5 name=SelectionPopup texts=[] status=0x0",
                       "call slot=6 name=MessageBoxEx texts=[Update|Flash the image?|F10 to go on] "
                       "status=0x8000000000000123",
                       "call slot=7 name=ProgressBox texts=[Flash update|Writing block|] status=0x0",
                       "call slot=1 name=InitProgressBar texts=[] status=0x0",
                       "call slot=2 name=DrawProgressBar texts=[] status=0x0",
                   }));
  // Ten items before each of the five boxes, the engine's own variables (the child is a
  // fork of this process: the same addresses).
  auto item = [](int id, const void *input, const void *output) {
    return "hand-over item=" + std::to_string(id) + " flag=1 input=" + Hex((uintptr_t)input) +
           " output=" + Hex((uintptr_t)output);
  };
  std::vector<std::string> one_box = {
      item(0, &gDriverHiiHandle, nullptr),       item(3, &gLanguageTable, &gLanguageCount),
      item(4, nullptr, &gScreenGop),             item(5, nullptr, &gPostStatus),
      item(6, nullptr, &gLogoShown),             item(7, nullptr, &gLogoState),
      item(8, nullptr, &NextFreeBootOptionNumber), item(9, nullptr, &NextFreeDriverOptionNumber),
      item(12, nullptr, &gPublishedBgrt),        item(13, nullptr, &gPublishedBgrtKey),
  };
  ASSERT_EQ(hand_overs.size(), 5 * one_box.size());
  for (size_t i = 0; i < hand_overs.size(); i++) EXPECT_EQ(hand_overs[i], one_box[i % one_box.size()]) << i;
  size_t starts = 0;
  for (const std::string &l : Lines("override")) starts += l.rfind("start ", 0) == 0;
  EXPECT_EQ(starts, 5u);
}
