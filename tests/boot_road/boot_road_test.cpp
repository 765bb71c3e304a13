// The road from the sign-on screen to a started loader, as a user sees it: each test boots
// the board in a child process with a script and looks at what booted, what the screen
// showed and what the NVRAM holds afterwards.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/engine_globals.h"
#include "engine/image_entry.h"
#include "platform/host/images.h"
#include "platform/host/board.h"
#include "platform/host/log.h"
#include "platform/host/variables.h"
#include "sim/boot.h"
#include "sim/script.h"

namespace {

namespace fs = std::filesystem;

const EFI_GUID kGlobal = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

class BootRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
    host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
    // A copy beside the board, so that its relative paths (the system font) still hold.
    dir = fs::path(FW_BUILD_DIR) / "boards" /
          ("boot_road_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::copy(fs::path(FW_BUILD_DIR) / "boards" / "x120m", dir, fs::copy_options::recursive);
    seeds.clear();
    position = sim::ScriptPosition{};
    nvram = (dir / "test.nvram").string();
    log = (dir / "test.log").string();
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  // Appends lines to the board description of the copy; a key line given with `replace`
  // takes the place of the line it names.
  void AddToBoard(const std::string &text) { std::ofstream(dir / "board.ini", std::ios::app) << "\n" << text << "\n"; }
  void ReplaceInBoard(const std::string &line, const std::string &with) {
    std::ifstream in(dir / "board.ini");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    text.replace(at, line.size(), with);
    std::ofstream(dir / "board.ini", std::ios::trunc) << text;
  }

  sim::BootResult Boot(const std::string &script_text, std::function<void(host::Machine &)> after_drivers = {}) {
    sim::BootRequest request;
    std::string error;
    EXPECT_TRUE(host::LoadBoardDescription(dir.string(), &request.options.board, &error)) << error;
    for (auto &[name, guid, data] : seeds) {
      bool replaced = false;
      for (host::SeedVariable &v : request.options.board.seed_variables) {
        if (v.name == name && memcmp(&v.guid, &guid, sizeof(EFI_GUID)) == 0) {
          v.data = data;
          replaced = true;
        }
      }
      if (!replaced) request.options.board.seed_variables.push_back({name, guid, 7, data});
    }
    request.options.nvram_path = nvram;
    request.options.log_path = log;
    EXPECT_TRUE(sim::ParseScript(script_text, "test.script", &script, &error)) << error;
    request.script = &script;
    request.script_position = position;
    request.after_drivers = after_drivers;
    sim::BootResult r = sim::RunBootInChild(request);
    position = r.script_position;
    EXPECT_FALSE(r.crashed) << r.end.detail;
    return r;
  }
  std::string Log() {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The variable as the NVRAM file holds it after the boot, or null.
  std::unique_ptr<std::vector<uint8_t>> Stored(const std::u16string &name, const EFI_GUID &guid = kGlobal) {
    host::Log l;
    host::Variables store(l);
    std::string error;
    if (!store.Load(nvram, &error)) return nullptr;
    const host::Variables::Variable *v = store.Find(name, guid);
    return v ? std::make_unique<std::vector<uint8_t>>(v->data) : nullptr;
  }
  void NoLegacyDeviceBoots() {
    ReplaceInBoard("disk = sata0\n", "disk = sata0\nboots = no\n");
    ReplaceInBoard("disk = legacy0\n", "disk = legacy0\nboots = no\n");
  }
  std::string File(const std::string &name) { return (dir / name).string(); }

  fs::path dir;
  std::string nvram, log;
  struct Seed {
    std::u16string name;
    EFI_GUID guid;
    std::vector<uint8_t> data;
    Seed(std::u16string n, std::vector<uint8_t> d, EFI_GUID g = kGlobal) : name(std::move(n)), guid(g), data(std::move(d)) {}
  };
  std::vector<Seed> seeds;
  sim::Script script;
  sim::ScriptPosition position;
};

std::vector<uint8_t> ReadRgb(const std::string &png_path, uint32_t *width, uint32_t *height) {
  std::vector<uint8_t> pixels;
  *width = *height = 0;
  FILE *f = fopen(png_path.c_str(), "rb");
  if (!f) return pixels;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_stdio(&image, f)) {
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      *width = image.width;
      *height = image.height;
    } else {
      pixels.clear();
    }
  }
  fclose(f);
  return pixels;
}

// Pixels that are not black in the rows [top, bottom) of a screenshot; -1 without one.
int LitPixels(const std::string &png_path, uint32_t top, uint32_t bottom) {
  uint32_t width, height;
  std::vector<uint8_t> pixels = ReadRgb(png_path, &width, &height);
  if (pixels.empty()) return -1;
  int count = 0;
  for (uint32_t y = top; y < bottom && y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      const uint8_t *p = &pixels[(y * width + x) * 3];
      if (p[0] | p[1] | p[2]) count++;
    }
  return count;
}

// Pixels of the prompt's colour in the band of the screen where the prompt goes.
int PromptPixels(const std::string &png_path) {
  uint32_t width, height;
  std::vector<uint8_t> pixels = ReadRgb(png_path, &width, &height);
  if (pixels.empty()) return -1;
  int count = 0;
  for (uint32_t y = height * 3 / 4; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      const uint8_t *p = &pixels[(y * width + x) * 3];
      if (p[0] == 152 && p[1] == 152 && p[2] == 152) count++;
    }
  return count;
}

TEST_F(BootRoadTest, ThePromptShowsAndTheFirstOptionBootsWhenTheWaitEnds) {
  sim::BootResult r = Boot("wait 9500\nscreenshot " + File("wait.png") + "\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_NE(r.end.detail.find("NVMe"), std::string::npos) << r.end.detail;
  EXPECT_NE(r.end.detail.find("osloader.efi"), std::string::npos) << r.end.detail;
  // The wait lasted the ten seconds stored in its place when the timeout was absent.
  EXPECT_GT(PromptPixels(File("wait.png")), 200);
  // The quiet-boot screen holds the logo and the prompt only: nothing of the text console
  // (not even its cursor) shows above the logo.
  EXPECT_EQ(LitPixels(File("wait.png"), 0, 250), 0);
  auto timeout = Stored(u"Timeout");
  ASSERT_NE(timeout, nullptr);
  EXPECT_EQ(*timeout, (std::vector<uint8_t>{10, 0}));
  // BootCurrent lives only while the option is launched.
  EXPECT_EQ(Stored(u"BootCurrent"), nullptr);
}

TEST_F(BootRoadTest, DeleteDuringTheWaitAsksForSetupAndTheBootGoesOn) {
  sim::BootResult r = Boot("wait 500\nkey DEL\nwait 3000\nscreenshot " + File("late.png") + "\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  // The key ended the wait at once: the boot came before the late screenshot.
  EXPECT_FALSE(fs::exists(File("late.png")));
  EXPECT_NE(Log().find("Setup was requested but the graphical setup cannot be shown"), std::string::npos);
}

TEST_F(BootRoadTest, BootNextBootsOnceAndIsGone) {
  seeds.push_back({u"BootNext", {0x02, 0x00}});
  seeds.push_back({u"Timeout", {0, 0}});
  sim::BootResult first = Boot("");
  EXPECT_EQ(first.end.kind, host::BootEnd::Booted);
  // Option 0002 names the USB stick by its short form: its default boot file starts.
  EXPECT_NE(first.end.detail.find("BOOTX64.EFI"), std::string::npos) << first.end.detail;
  EXPECT_NE(first.end.detail.find("USB"), std::string::npos) << first.end.detail;
  EXPECT_EQ(Stored(u"BootNext"), nullptr);

  seeds.clear();
  sim::BootResult second = Boot("");
  EXPECT_EQ(second.end.kind, host::BootEnd::Booted);
  EXPECT_NE(second.end.detail.find("NVMe"), std::string::npos) << second.end.detail;
}

TEST_F(BootRoadTest, AFailedLoadGoesOnToTheNextOptionAndTheRemovableMediaFile) {
  seeds.push_back({u"Timeout", {0, 0}});
  // Both loaders on the disks fail to load: option 0002 boots the stick's default file.
  sim::BootResult r = Boot("image-load-failure EFI_LOAD_ERROR osloader.efi\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_NE(r.end.detail.find("BOOTX64.EFI"), std::string::npos) << r.end.detail;
}

TEST_F(BootRoadTest, AnInactiveOptionIsNeverLaunched) {
  seeds.push_back({u"Timeout", {0, 0}});
  // Option 0000 made inactive; everything else fails: the NVMe loader must not start.
  sim::BootRequest probe;
  std::string error;
  ASSERT_TRUE(host::LoadBoardDescription(dir.string(), &probe.options.board, &error)) << error;
  for (const host::SeedVariable &v : probe.options.board.seed_variables)
    if (v.name == u"Boot0000") {
      std::vector<uint8_t> data = v.data;
      data[0] &= ~1u;
      seeds.push_back({u"Boot0000", data});
    }
  AddToBoard("[images]\nload-failure = EFI_LOAD_ERROR Sata(\nload-failure = EFI_LOAD_ERROR UsbWwid(\n"
             "load-failure = EFI_LOAD_ERROR USB(\n");
  NoLegacyDeviceBoots();
  sim::BootResult r = Boot("expect-text \"No option to boot to.\"\nquit\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
  EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
  EXPECT_EQ(Log().find("start of foreign image osloader"), std::string::npos);
}

TEST_F(BootRoadTest, NothingBootableSaysSoAndWaitsForAKey) {
  seeds.push_back({u"Timeout", {0, 0}});
  AddToBoard("[images]\nload-failure = EFI_LOAD_ERROR PciRoot\nload-failure = EFI_LOAD_ERROR HD(\n"
             "load-failure = EFI_LOAD_ERROR Usb\n");
  NoLegacyDeviceBoots();
  sim::BootResult r = Boot("expect-text \"No option to boot to.\"\nwait 2000\nquit\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
  EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
}

TEST_F(BootRoadTest, AChangeThatNeedsAResetResetsWhenSetupEnds) {
  struct Case {
    const char *port;
    const char *detail;
  } cases[] = {{"0x08", "reset-control register"}, {"0x00", "ResetSystem"}};
  for (const Case &c : cases) {
    SetUp();
    seeds.push_back({u"Timeout", {5, 0}});
    ReplaceInBoard("0xCF9 = 0x00", std::string("0xCF9 = ") + c.port);
    sim::BootResult r = Boot("wait 300\nkey DEL\n", [](host::Machine &) { ResetRequiredFlag = 1; });
    EXPECT_EQ(r.end.kind, host::BootEnd::Reset) << r.end.detail;
    EXPECT_NE(r.end.detail.find(c.detail), std::string::npos) << r.end.detail;
    EXPECT_EQ(r.end.reset_type, EfiResetCold);
  }
}

TEST_F(BootRoadTest, WithoutQuietBootTheTextPostScreenShowsTheSignOnLine) {
  const EFI_GUID kollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
  seeds.push_back(Seed(u"KOLLUXSetup", std::vector<uint8_t>(81, 0), kollux));
  sim::BootResult r = Boot("wait 1000\ndump-text " + File("post.txt") + "\nscreenshot " + File("post.png") + "\nquit\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
  // The small logo covers the first four rows of the 80 by 25 text area; the sign-on
  // line is the first row below it.
  std::ifstream in(File("post.txt"));
  std::string row, sign_on;
  int row_number = 0;
  while (std::getline(in, row) && row.find_first_not_of(' ') == std::string::npos) row_number++;
  EXPECT_EQ(row_number, 4);
  EXPECT_EQ(row.rfind("Version 2.17.1246. Copyright (C) ", 0), 0u) << row;
  // In the frame buffer: the logo's pixels lie in its 76 rows at the top of the text
  // area (which starts at y = (768 - 25 * 19) / 2), the sign-on line in the text row
  // below it, and nothing lies under that.
  const uint32_t top = (768 - 25 * 19) / 2;
  EXPECT_EQ(LitPixels(File("post.png"), 0, top), 0);
  EXPECT_GT(LitPixels(File("post.png"), top, top + 76), 2000);
  EXPECT_GT(LitPixels(File("post.png"), top + 76, top + 95), 500);
  EXPECT_EQ(LitPixels(File("post.png"), top + 95, 768), 0);
}

}  // namespace
