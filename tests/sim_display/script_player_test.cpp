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

std::string TempPath(const std::string &name) {
  return std::string(testing::TempDir()) + "/simdisplay_" + std::to_string(getpid()) + "_" + name;
}

class ScriptPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    consoles = nullptr;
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
    sim::ScriptPlayer player(*machine, script, sim::ScriptPosition{});
    try {
      for (uint64_t ms = 0; ms < 100000; ms++) {
        step(ms);
        machine->boot_services()->Stall(1000);
      }
    } catch (const host::BootEnded &e) {
      return e.end;
    }
    ADD_FAILURE() << "the script did not end the boot";
    return {};
  }

  void Write(const char16_t *text) { out->OutputString(out, (CHAR16 *)text); }

  std::unique_ptr<host::Machine> machine;
  host::Consoles *consoles = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = nullptr;
  sim::Script script;
};

TEST_F(ScriptPlayerTest, ExpectTextWaitsForTextTheDriverWritesToTheConsole) {
  host::BootEnd end = Play("expect-text \"Press DEL to run Setup\"\nexpect-no-text Booting\nquit\n", [&](uint64_t ms) {
    if (ms == 300) {
      out->SetCursorPosition(out, 10, 20);
      Write(u"Press DEL to run Setup");
    }
  });
  EXPECT_EQ(end.kind, host::BootEnd::ScriptEnd);
  EXPECT_EQ(end.script_status, 0) << end.detail;
  EXPECT_GE(machine->clock.NowNs(), 300'000'000u);
}

TEST_F(ScriptPlayerTest, ExpectationsFailOnWhatTheGridShowsOrLacks) {
  struct Case {
    const char *script;
    const char *detail;
  };
  const Case cases[] = {
      {"expect-timeout 50\nexpect-text Absent\nquit\n", "test.script:2: expected text \"Absent\" was not shown within 50 ms"},
      {"wait 10\nexpect-no-text Shown\nquit\n", "test.script:2: text \"Shown\" is shown"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    host::BootEnd end = Play(c.script, [&](uint64_t ms) {
      if (ms == 0) Write(u"Shown");
    });
    EXPECT_EQ(end.kind, host::BootEnd::ScriptEnd);
    EXPECT_EQ(end.script_status, 1);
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
    gop->Blt(gop, &orange, EfiBltVideoFill, 0, 0, 0, 0, 16, 8, 0);
  });
  ASSERT_EQ(end.script_status, 0) << end.detail;

  std::ifstream rows(text_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(rows, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[1].substr(0, 20), "   Main \xE2\x94\x82 Advanced");
  EXPECT_EQ(lines[0], std::string(80, ' '));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png_file.c_str())) << image.message;
  EXPECT_EQ(image.width, 1024u);
  EXPECT_EQ(image.height, 768u);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{0xFF, 0x80, 0x00}));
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
  Report last{0, 0, 0};
  host::BootEnd end = Play("mouse 100 200\nclick 300 400 right\nclick 5 6\nwheel -2\nwait 50\nquit\n", [&](uint64_t) {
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

TEST(ScriptCommands, PointerCommandsAndModifierKeysParse) {
  struct Case {
    const char *line;
    const char *error;  // empty: parses
  };
  const Case cases[] = {
      {"mouse 10 20", ""},
      {"mouse 10", "mouse needs a pixel X Y"},
      {"mouse 10 20 left", "mouse takes only X and Y"},
      {"mouse 70000 0", "mouse needs a pixel X Y"},
      {"click 1 2", ""},
      {"click 1 2 Middle", ""},
      {"click 1 2 side", "unknown button 'side'"},
      {"click 1 2 left twice", "click takes X, Y and a button"},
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
  EXPECT_EQ(script.commands[1].notches, -4);
  const host::HostKey &k = script.commands[2].key;  // a modifier alone: a partial report
  EXPECT_EQ(k.scan_code, 0);
  EXPECT_EQ(k.unicode, 0);
  EXPECT_EQ(k.shift_state, EFI_SHIFT_STATE_VALID | EFI_RIGHT_SHIFT_PRESSED | EFI_LEFT_CONTROL_PRESSED);
}

}  // namespace
