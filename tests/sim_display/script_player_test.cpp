// Script commands against a machine with consoles: expectations and dumps read the cell
// grid, screenshots write the frame buffer, pointer commands reach the pointer protocol.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/host/consoles.h"
#include "platform/host/machine.h"
#include "sim/player.h"
#include "sim/script.h"
#include "uefi/protocol/pointer_device.h"

namespace {

// The process ID in the name keeps test programs running side by side off each other's files.
// Within one program the name alone tells files apart, and the tests unlink what they made.
std::string TempPath(const std::string &name) {
  return std::string(testing::TempDir()) + "/simdisplay_" + std::to_string(getpid()) + "_" + name;
}

// Each test gets one machine with its consoles connected and drives it as firmware would, through
// boot services and protocols. The script player is never called directly: it acts while the
// machine's clock moves, so a test has to keep calling Stall for the script to get anywhere.
class ScriptPlayerTest : public ::testing::Test {
 protected:
  // Runs before each test, and some tests call it again to get a fresh machine, since one whose
  // boot has ended is not used for another script. Pointers a test took from the earlier machine
  // must not be used after that.
  void SetUp() override {
    consoles = nullptr;
    // Destroys the old machine before the next is built. Assigning alone would construct the new
    // one first, and two would exist for a moment.
    machine.reset();
    machine = std::make_unique<host::Machine>(host::MachineOptions{});
    std::string error;
    consoles = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles, nullptr) << error;
    out = machine->system_table()->ConOut;
  }

  // Plays `text` while a stand-in driver runs `step` once per millisecond of machine
  // time; how the boot ended.
  host::BootEnd Play(const std::string &text, const std::function<void(uint64_t ms)> &step) {
    std::string error;
    EXPECT_TRUE(sim::ParseScript(text, "test.script", &script, &error)) << error;
    // Declared outside the try block, so the player is still alive when the end of the boot is
    // thrown through the loop.
    sim::ScriptPlayer player(*machine, script, sim::ScriptPosition{});
    try {
      // The bound is 100000 steps of 1 ms, or 100 seconds of machine time. A script that never
      // ends the boot therefore reaches the failure below instead of looping forever.
      for (uint64_t ms = 0; ms < 100000; ms++) {
        // The step comes before the stall, so whatever a test draws at ms 0 is on the screen
        // before the clock first moves.
        step(ms);
        // Stall counts in microseconds, so 1000 is one millisecond. The script's work happens
        // inside this call, and the end of the boot leaves it as a BootEnded exception.
        machine->boot_services()->Stall(1000);
      }
    } catch (const host::BootEnded &e) {
      return e.end;
    }
    ADD_FAILURE() << "the script did not end the boot";
    return {};
  }

  // Writes at the current cursor position. The cast is needed because OutputString takes a pointer
  // to non-const CHAR16.
  void Write(const char16_t *text) { out->OutputString(out, (CHAR16 *)text); }

  std::unique_ptr<host::Machine> machine;
  host::Consoles *consoles = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = nullptr;
  sim::Script script;
};

TEST_F(ScriptPlayerTest, ExpectTextWaitsForTextTheDriverWritesToTheConsole) {
  // The script sets no timeout, so this relies on the default being longer than the 300 ms the
  // text takes to appear.
  host::BootEnd end = Play("expect-text \"Press DEL to run Setup\"\nexpect-no-text Booting\nquit\n", [&](uint64_t ms) {
    if (ms == 300) {
      out->SetCursorPosition(out, 10, 20);
      Write(u"Press DEL to run Setup");
    }
  });
  EXPECT_EQ(end.kind, host::BootEnd::ScriptEnd);
  EXPECT_EQ(end.script_status, 0) << end.detail;
  // Shows that the expectation really waited: the text is written only after 300 stalls of 1 ms,
  // so quit cannot have run earlier.
  EXPECT_GE(machine->clock.NowNs(), 300'000'000u);
}

TEST_F(ScriptPlayerTest, ExpectationsFailOnWhatTheGridShowsOrLacks) {
  struct Case {
    const char *script;
    const char *detail;
  };
  // The position 192,146 is the grid's first cell, with cells 8 by 19 pixels: (1024 - 80 * 8) / 2
  // = 192 and (768 - 25 * 19) / 2 = 146, rounded down. The rectangle 0 0 100 100 ends well short
  // of it, so that case fails although the text is on the screen.
  const Case cases[] = {
      {"expect-timeout 50\nexpect-text Absent\nquit\n",
       "test.script:2: expect-text Absent: expected text \"Absent\" was not shown within 50 ms"},
      {"wait 10\nexpect-no-text Shown  # a comment\nquit\n",
       "test.script:2: expect-no-text Shown: text \"Shown\" is shown at 192,146"},
      {"expect-timeout 50\nexpect-text Shown in 0 0 100 100\n",
       "test.script:2: expect-text Shown in 0 0 100 100: expected text \"Shown\" in 0 0 100 100 was not shown within 50 ms"},
      {"expect-timeout 50\nclick-text Hidden right\n",
       "test.script:2: click-text Hidden right: no text \"Hidden\" to click was not shown within 50 ms"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    // Each case ends its boot, so the next needs a new machine with an empty grid and its clock
    // back at the start.
    SetUp();
    host::BootEnd end = Play(c.script, [&](uint64_t ms) {
      if (ms == 0) Write(u"Shown");
    });
    EXPECT_EQ(end.kind, host::BootEnd::ScriptEnd);
    EXPECT_EQ(end.script_status, 1);
    // The whole detail is compared: script name, line, command and reason. The command is quoted
    // without its trailing comment, as the second case shows.
    EXPECT_EQ(end.detail, c.detail);
  }
}

TEST_F(ScriptPlayerTest, DumpTextWritesTheRowsAndScreenshotThePixels) {
  std::string text_file = TempPath("rows.txt"), png_file = TempPath("screen.png");
  host::BootEnd end = Play("wait 5\ndump-text " + text_file + "\nscreenshot " + png_file + "\nquit\n", [&](uint64_t ms) {
    if (ms != 0) return;
    out->SetCursorPosition(out, 3, 1);
    Write(u"Main \u2502 Advanced");
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = consoles->display().protocol();
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL orange = {0x00, 0x80, 0xFF, 0};
    // Fills 16 by 8 pixels in the top left corner. The text grid starts at 192,146, so the block
    // and the text cannot cover each other.
    gop->Blt(gop, &orange, EfiBltVideoFill, 0, 0, 0, 0, 16, 8, 0);
  });
  ASSERT_EQ(end.script_status, 0) << end.detail;

  std::ifstream rows(text_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(rows, line);) lines.push_back(line);
  // The 25 rows of the grid and the heading after them; nothing follows the heading here.
  ASSERT_EQ(lines.size(), 26u);
  // The length 20 counts bytes, not cells: three spaces from the cursor column, "Main" and a space
  // make 8, the bar takes 3 bytes in UTF-8, and a space with "Advanced" adds 9.
  EXPECT_EQ(lines[1].substr(0, 20), "   Main \xE2\x94\x82 Advanced");
  // An empty row is written at its full width of 80 spaces, not trimmed.
  EXPECT_EQ(lines[0], std::string(80, ' '));
  EXPECT_EQ(lines[25], "-- screen texts --");

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png_file.c_str())) << image.message;
  EXPECT_EQ(image.width, 1024u);
  EXPECT_EQ(image.height, 768u);
  // Must follow the begin call, which sets the format from the file, and precede the buffer, whose
  // size is computed from it. RGB makes libpng deliver three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  // A blt pixel is stored blue, green, red, so {0x00, 0x80, 0xFF} comes back from the RGB image as
  // FF 80 00.
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{0xFF, 0x80, 0x00}));
  // The fill covers rows 0 to 7, so row 8 begins at pixel 8192, which is byte 24576.
  size_t beyond = (8 * 1024 + 0) * 3;  // the row below the orange block
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + beyond, rgb.begin() + beyond + 3), (std::vector<uint8_t>{0, 0, 0}));
  unlink(text_file.c_str());
  unlink(png_file.c_str());
}

TEST_F(ScriptPlayerTest, PointerCommandsReachThePointerDevice) {
  POINTER_DEVICE_PROTOCOL *device = nullptr;
  ASSERT_EQ(machine->boot_services()->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (void **)&device),
            EFI_SUCCESS);
  using Report = std::tuple<UINT32, UINT32, UINT32>;
  std::vector<Report> seen;
  // Only changes are recorded. Starting from all zeros, a device that still reads 0, 0 with code 0
  // adds no entry before the first command.
  Report last{0, 0, 0};
  // The wait before quit gives the driver 50 more polls, so the last wheel states are seen before
  // the boot ends.
  host::BootEnd end = Play("mouse 100 200\nclick 300 400 right\nclick 5 6\nwheel -2\nwait 50\nquit\n", [&](uint64_t) {
    // Refresh comes before both getters, so the position and the button code recorded together
    // belong to the same poll.
    device->Refresh(device);
    UINT32 x, y, z, code;
    device->GetPosition(device, &x, &y, &z);
    device->GetButtonState(device, &code);
    Report now{x, y, code};
    if (now != last) seen.push_back(now);
    last = now;
  });
  ASSERT_EQ(end.script_status, 0) << end.detail;
  const UINT32 kNone = POINTER_DEVICE_BUTTON_NONE, kDown = POINTER_DEVICE_WHEEL_DOWN;
  // A click shows as three states: the pointer arrives with no button, the button goes down, the
  // button comes up. Each must last at least one 1 ms poll to be seen. Two wheel notches give two
  // separate down codes with a released state between them; without it they would be recorded as
  // one. A click that names no button is a left click.
  EXPECT_EQ(seen, (std::vector<Report>{{100, 200, kNone},
                                       {300, 400, kNone},
                                       {300, 400, POINTER_DEVICE_BUTTON_RIGHT},
                                       {300, 400, kNone},
                                       {5, 6, kNone},
                                       {5, 6, POINTER_DEVICE_BUTTON_LEFT},
                                       {5, 6, kNone},
                                       {5, 6, kDown},
                                       {5, 6, kNone},
                                       {5, 6, kDown},
                                       {5, 6, kNone}}));
}

TEST_F(ScriptPlayerTest, APressHeldAcrossMovesDragsUntilTheRelease) {
  POINTER_DEVICE_PROTOCOL *device = nullptr;
  ASSERT_EQ(machine->boot_services()->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (void **)&device),
            EFI_SUCCESS);
  using Report = std::tuple<UINT32, UINT32, UINT32>;
  std::vector<Report> seen;
  Report last{0, 0, 0};
  host::BootEnd end = Play("press 10 20\nmouse 10 60\nmouse 15 90\nrelease 15 100\nmouse 30 30\nwait 50\nquit\n",
                           [&](uint64_t) {
                             device->Refresh(device);
                             UINT32 x, y, z, code;
                             device->GetPosition(device, &x, &y, &z);
                             device->GetButtonState(device, &code);
                             Report now{x, y, code};
                             if (now != last) seen.push_back(now);
                             last = now;
                           });
  ASSERT_EQ(end.script_status, 0) << end.detail;
  const UINT32 kNone = POINTER_DEVICE_BUTTON_NONE, kLeft = POINTER_DEVICE_BUTTON_LEFT;
  // The press moves the pointer first and only then puts the button down; the release moves it
  // with the button still held and then lets go. The last move shows that the button does not stay
  // down.
  EXPECT_EQ(seen, (std::vector<Report>{{10, 20, kNone},
                                       {10, 20, kLeft},
                                       {10, 60, kLeft},
                                       {15, 90, kLeft},
                                       {15, 100, kLeft},
                                       {15, 100, kNone},
                                       {30, 30, kNone}}));
}

// The run ends when the last command has run; a boot that ends first leaves the first line
// that did not run (or whose check still waited) for the simulator to fail the run with.
TEST_F(ScriptPlayerTest, ABootThatEndsBeforeTheScriptNamesTheFirstLineLeft) {
  struct Case {
    const char *script;
    const char *unfinished;  // empty: nothing left
  };
  const Case cases[] = {
      {"expect-text \"THIS NEVER APPEARS\"\n", "test.script:1: expect-text \"THIS NEVER APPEARS\": was still waiting for its text"},
      {"wait 500\nkey ENTER\n", "test.script:2: key ENTER: did not run"},
      {"wait 50\nwait 500\nexpect-text Booting\n", "test.script:3: expect-text Booting: did not run"},
      {"key a\nwait 5000\n", ""},  // the boot cut the last wait short: it counts as run
      {"# only a comment\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    std::string error;
    ASSERT_TRUE(sim::ParseScript(c.script, "test.script", &script, &error)) << error;
    sim::ScriptPlayer player(*machine, script, sim::ScriptPosition{});
    host::BootEnd end;
    // A value neither outcome expects, so a case in which nothing is thrown fails the checks on
    // the kind.
    end.kind = host::BootEnd::Halted;
    try {
      for (uint64_t ms = 0; ms < 100; ms++) machine->boot_services()->Stall(1000);
      host::BootEnd booted;
      booted.kind = host::BootEnd::Booted;
      // EndBoot leaves by throwing, and the handler below picks up the Booted end. The player
      // outlives the try block, so it can still be asked what was left.
      machine->EndBoot(booted);
    } catch (const host::BootEnded &e) {
      end = e.end;
    }
    if (*c.script == '#') {
      // A script with no command is done at once.
      EXPECT_EQ(end.kind, host::BootEnd::ScriptEnd);
      EXPECT_EQ(end.script_status, 0);
      continue;
    }
    EXPECT_EQ(end.kind, host::BootEnd::Booted) << end.detail;
    EXPECT_EQ(player.Unfinished(), c.unfinished);
  }
}

TEST_F(ScriptPlayerTest, TheRunEndsWhenTheLastCommandHasRunWithoutQuit) {
  host::BootEnd end = Play("wait 250\n", [](uint64_t) {});
  EXPECT_EQ(end.kind, host::BootEnd::ScriptEnd);
  EXPECT_EQ(end.script_status, 0);
  EXPECT_EQ(end.detail, "the script finished");
  // At once, not a minute later (the script starts at the first tick of the clock).
  EXPECT_GE(machine->clock.NowNs() / 1'000'000, 250u);
  // One tick to start and 250 ms of waiting come to about 251, which leaves one millisecond to
  // spare.
  EXPECT_LE(machine->clock.NowNs() / 1'000'000, 252u);
}

// click-text clicks the middle of the text where the grid shows it; expect-text in a
// rectangle holds only for a text inside it.
TEST_F(ScriptPlayerTest, ClickTextAndRectanglesFindTextWhereTheScreenShowsIt) {
  POINTER_DEVICE_PROTOCOL *device = nullptr;
  ASSERT_EQ(machine->boot_services()->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (void **)&device),
            EFI_SUCCESS);
  // The 80 by 25 grid stands in the middle of the 1024 by 768 screen: its first cell at
  // (192, 146). "Exit" at column 10, row 2 spans x 272-303, y 184-202.
  UINT32 clicked_x = 0, clicked_y = 0;
  // The rectangle is exactly the text's box, so its edges count as inside. The run ends with its
  // last command, so the closing wait gives the driver polls in which to see the button down.
  host::BootEnd end = Play(
      "expect-text Exit in 272 184 32 19\nclick-text \"Exit\" left\nwait 5\n", [&](uint64_t ms) {
        if (ms == 20) {
          out->SetCursorPosition(out, 10, 2);
          Write(u"Exit");
        }
        device->Refresh(device);
        UINT32 code, z;
        device->GetButtonState(device, &code);
        // The position is taken only while the left button is down, so zeros at the end would mean
        // that no click arrived.
        if (code == POINTER_DEVICE_BUTTON_LEFT) device->GetPosition(device, &clicked_x, &clicked_y, &z);
      });
  EXPECT_EQ(end.script_status, 0) << end.detail;
  // The middle of the box: 272 + 32 / 2 = 288 across, and 184 + 19 / 2 = 193 down, with the half
  // pixel dropped.
  EXPECT_EQ(clicked_x, 288u);
  EXPECT_EQ(clicked_y, 193u);

  // The device pointer above belongs to the machine destroyed here, so the second script's step
  // must not touch it.
  SetUp();
  end = Play("expect-timeout 30\nexpect-text Exit in 272 184 31 19\n", [&](uint64_t ms) {
    // The text is there from the start, so only the rectangle's width, 31 for a text 32 pixels
    // wide, can make the expectation fail.
    if (ms == 0) {
      out->SetCursorPosition(out, 10, 2);
      Write(u"Exit");
    }
  });
  EXPECT_EQ(end.script_status, 1) << "a rectangle one pixel too narrow must not hold the text";
}

// What fails the run for another reason than a check: a file that cannot be written is an
// error (exit 1), not a failed check.
TEST_F(ScriptPlayerTest, AFileThatCannotBeWrittenIsAnError) {
  for (const char *verb : {"dump-text", "dump-nvram", "screenshot"}) {
    SCOPED_TRACE(verb);
    SetUp();
    // A missing directory makes the write fail even for root, which file permissions would not.
    // The script has no quit, because the failure itself ends the boot.
    host::BootEnd end = Play(std::string(verb) + " /nonexistent-dir/out\n", [](uint64_t) {});
    EXPECT_EQ(end.kind, host::BootEnd::Error);
    EXPECT_NE(end.detail.find("test.script:1: "), std::string::npos) << end.detail;
  }
}

// A screenshot taken before the consoles are connected waits for them.
TEST(ScriptPlayerNoConsoles, AScreenshotWaitsForTheConsoles) {
  // Built without the fixture, whose SetUp would already have connected the consoles.
  host::Machine machine{host::MachineOptions{}};
  std::string png_file = TempPath("early.png");
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript("screenshot " + png_file + "\n", "s", &script, &error)) << error;
  sim::ScriptPlayer player(machine, script, sim::ScriptPosition{});
  host::BootEnd end;
  try {
    for (uint64_t ms = 0; ms < 1000; ms++) {
      if (ms == 200) {
        ASSERT_NE(host::ConnectConsoles(machine, &error), nullptr) << error;
      }
      machine.boot_services()->Stall(1000);
    }
  } catch (const host::BootEnded &e) {
    end = e.end;
  }
  EXPECT_EQ(end.kind, host::BootEnd::ScriptEnd);
  EXPECT_EQ(end.script_status, 0) << end.detail;
  // The consoles come after 200 stalls of 1 ms, so an earlier end would mean the screenshot had
  // not waited.
  EXPECT_GE(machine.clock.NowNs(), 200'000'000u);
  std::ifstream png(png_file);
  EXPECT_TRUE(png.good());
  unlink(png_file.c_str());
}

TEST(ScriptCommands, CommentsTextArgumentsAndRectanglesParse) {
  struct Case {
    const char *line;
    const char *error;  // empty: parses
  };
  // Quotes keep a # from starting a comment. After a quoted text, three numbers behind "in" are
  // not taken as a rectangle and count as stray text, while four words with one that is no number
  // are a bad rectangle. A lone "right" is read as the button, which leaves click-text without a
  // text.
  const Case cases[] = {
      {"wait 10   # let the logo come up", ""},
      {"key \"#\"", ""},
      {"type \"a # b\"", ""},
      {"expect-text Boot Menu in 0 0 1024 768", ""},
      {"expect-text \"Boot Menu\" in 0 0 1024 768", ""},
      {"expect-text \"Boot Menu\" in 0 0 0 10", "the rectangle after in is empty"},
      {"expect-text \"Boot Menu\" in 0 0 10", "text after the closing quote"},
      {"expect-text \"Boot Menu\" in 0 0 a 10", "in needs a pixel rectangle"},
      {"click-text Save", ""},
      {"click-text Save right", ""},
      {"click-text right", "missing text"},
      {"click-text \"Save\" twice", "text after the closing quote"},
      {"expect-no-text \"\"", "missing text"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    sim::Script script;
    std::string error;
    bool ok = sim::ParseScript(c.line, "s", &script, &error);
    if (*c.error == 0) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript("key \"#\"\ntype \"a # b\"  # typed\nexpect-text Boot Menu in 1 2 3 4\n"
                               "click-text \"Load right\"\nclick-text Save middle\n",
                               "s", &script, &error))
      << error;
  ASSERT_EQ(script.commands.size(), 5u);
  EXPECT_EQ(script.commands[0].key.unicode, u'#');
  EXPECT_EQ(script.commands[1].text, u"a # b");
  // Without quotes the text may hold spaces and runs up to the "in" that starts the rectangle.
  EXPECT_EQ(script.commands[2].text, u"Boot Menu");
  EXPECT_TRUE(script.commands[2].in_rect);
  EXPECT_EQ(script.commands[2].rect_x, 1);
  EXPECT_EQ(script.commands[2].rect_height, 4);
  EXPECT_EQ(script.commands[3].text, u"Load right");  // quoted: all of it is the text
  EXPECT_EQ(script.commands[3].button, sim::Command::Left);
  // Without quotes a closing button word is taken off the text, unlike "Load right" above.
  EXPECT_EQ(script.commands[4].text, u"Save");
  EXPECT_EQ(script.commands[4].button, sim::Command::Middle);
}

TEST(ScriptCommands, PointerCommandsAndModifierKeysParse) {
  struct Case {
    const char *line;
    const char *error;  // empty: parses
  };
  // Button names are accepted in either case, as "Middle" shows. A wheel command of 0 notches is
  // refused, and so is a coordinate as large as 70000.
  const Case cases[] = {
      {"mouse 10 20", ""},
      {"mouse 10", "mouse needs a pixel X Y"},
      {"mouse 10 20 left", "mouse takes only X and Y"},
      {"mouse 70000 0", "mouse needs a pixel X Y"},
      {"click 1 2", ""},
      {"click 1 2 Middle", ""},
      {"click 1 2 side", "unknown button 'side'"},
      {"click 1 2 left twice", "click takes X, Y and a button"},
      {"press 1 2", ""},
      {"release 1 2 right", ""},
      {"press 1", "press needs a pixel X Y"},
      {"release 1 2 left now", "release takes X, Y and a button"},
      {"wheel 3", ""},
      {"wheel -3", ""},
      {"wheel 0", "wheel needs a number of notches"},
      {"wheel up", "wheel needs a number of notches"},
      {"key shift", ""},
      {"key ctrl alt", ""},
      {"key sideways", "unknown key 'sideways'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    sim::Script script;
    std::string error;
    bool ok = sim::ParseScript(c.line, "s", &script, &error);
    if (*c.error == 0) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript("click 7 8 right\nwheel -4\nkey rshift ctrl\n", "s", &script, &error)) << error;
  EXPECT_EQ(script.commands[0].kind, sim::Command::Click);
  EXPECT_EQ(script.commands[0].button, sim::Command::Right);
  EXPECT_EQ(script.commands[0].x, 7);
  // The sign is kept, as it gives the direction: the pointer test above sees negative notches as
  // wheel down.
  EXPECT_EQ(script.commands[1].notches, -4);
  const host::HostKey &k = script.commands[2].key;  // a modifier alone: a partial report
  EXPECT_EQ(k.scan_code, 0);
  EXPECT_EQ(k.unicode, 0);
  // Plain "ctrl" means the left key, while "rshift" names the right one. The valid bit is set
  // along with them, since UEFI consumers ignore the shift state without it.
  EXPECT_EQ(k.shift_state, EFI_SHIFT_STATE_VALID | EFI_RIGHT_SHIFT_PRESSED | EFI_LEFT_CONTROL_PRESSED);
}

}  // namespace
