// The road from the sign-on screen to a started loader, as a user sees it: each test boots
// the board in a child process with a script and looks at what booted, what the screen
// showed, what the started loader was given and what the NVRAM holds afterwards.
//
// A script run ends when its last command has run; a boot that ends first leaves the rest
// undone and names it. So a test that wants to see the boot ends its script with a `wait`
// long enough for it, and every test checks that nothing of its script was left undone.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "boards/x120m/forms/board_forms.h"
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

// Attributes of a variable that the firmware cannot rewrite with the UEFI attributes of
// its kind (non-volatile and boot-service access, without runtime access).
constexpr uint32_t kNonVolatileBootServiceOnly = 3;

// One line of the machine log: its machine time and its text (the area stripped).
struct LogLine {
  uint64_t time_us = 0;
  std::string area, text;
};

// What a started loader was given, as the machine recorded it at the moment of the start.
struct Launch {
  uint64_t time_us = 0;
  std::string name;
  std::string boot_current;  // four hex digits, "absent", or "bytes:HEX"
  int ready_to_boot = -1;    // times the ready-to-boot group was signalled before
  std::string options;       // load options in hex, "none" when there are none
  std::string path;          // device path text
};

// Load options as a loader sees a text in them: UCS-2 with its terminator, in hex.
std::string Ucs2Hex(const std::string &text) {
  std::string hex;
  char digits[8];
  for (char c : text) snprintf(digits, sizeof(digits), "%02x00", (unsigned char)c), hex += digits;
  return hex + "0000";
}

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

  // One boot with the script played from its first line.
  sim::BootResult Boot(const std::string &script_text, std::function<void(host::Machine &)> after_drivers = {}) {
    sim::BootRequest request;
    std::string error;
    EXPECT_TRUE(host::LoadBoardDescription(dir.string(), &request.options.board, &error)) << error;
    for (const Seed &seed : seeds) {
      bool replaced = false;
      for (host::SeedVariable &v : request.options.board.seed_variables) {
        if (v.name == seed.name && memcmp(&v.guid, &seed.guid, sizeof(EFI_GUID)) == 0) {
          v.data = seed.data;
          v.attributes = seed.attributes;
          replaced = true;
        }
      }
      if (!replaced) request.options.board.seed_variables.push_back({seed.name, seed.guid, seed.attributes, seed.data});
    }
    request.options.nvram_path = nvram;
    request.options.log_path = log;
    EXPECT_TRUE(sim::ParseScript(script_text, "test.script", &script, &error)) << error;
    request.script = &script;
    request.after_drivers = after_drivers;
    sim::BootResult r = sim::RunBootInChild(request);
    EXPECT_FALSE(r.crashed) << r.end.detail;
    // A setup visit gives back what it took.
    EXPECT_TRUE(r.unexpected_leaks.empty()) << r.unexpected_leaks.front();
    return r;
  }
  std::string Log() {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The log's lines with their machine time ("[SECONDS.MICROS] AREA TEXT").
  std::vector<LogLine> LogLines() {
    std::vector<LogLine> lines;
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) {
      unsigned long long seconds = 0, micros = 0;
      int used = 0;
      if (sscanf(line.c_str(), "[%llu.%llu]%n", &seconds, &micros, &used) != 2) continue;
      std::istringstream rest(line.substr(used));
      LogLine l;
      l.time_us = seconds * 1'000'000ull + micros;
      rest >> l.area;
      std::getline(rest >> std::ws, l.text);
      lines.push_back(l);
    }
    return lines;
  }
  // Every loader the boot started, in order.
  std::vector<Launch> Launches() {
    std::vector<Launch> launches;
    for (const LogLine &l : LogLines()) {
      if (l.area != "image" || l.text.rfind("launch of ", 0) != 0) continue;
      Launch launch;
      launch.time_us = l.time_us;
      size_t colon = l.text.find(": ");
      size_t path = l.text.find(" path=");
      if (colon == std::string::npos || path == std::string::npos) {
        ADD_FAILURE() << "launch line without its fields: " << l.text;
        continue;
      }
      launch.name = l.text.substr(10, colon - 10);
      launch.path = l.text.substr(path + 6);
      std::istringstream fields(l.text.substr(colon + 2, path - colon - 2));
      std::string field;
      while (fields >> field) {
        size_t eq = field.find('=');
        std::string key = field.substr(0, eq), value = eq == std::string::npos ? "" : field.substr(eq + 1);
        if (key == "BootCurrent") launch.boot_current = value;
        else if (key == "ready-to-boot") launch.ready_to_boot = atoi(value.c_str());
        else if (key == "options") launch.options = value;
      }
      launches.push_back(launch);
    }
    return launches;
  }
  // Machine times of the log lines that contain `needle`.
  std::vector<uint64_t> TimesOf(const std::string &needle) {
    std::vector<uint64_t> times;
    for (const LogLine &l : LogLines())
      if (l.text.find(needle) != std::string::npos) times.push_back(l.time_us);
    return times;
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
  // A variable of the board's factory NVRAM.
  std::vector<uint8_t> Factory(const std::u16string &name) {
    host::BoardDescription board;
    std::string error;
    EXPECT_TRUE(host::LoadBoardDescription(dir.string(), &board, &error)) << error;
    for (const host::SeedVariable &v : board.seed_variables)
      if (v.name == name) return v.data;
    ADD_FAILURE() << "the board has no factory variable " << std::string(name.begin(), name.end());
    return {};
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
    uint32_t attributes;
    Seed(std::u16string n, std::vector<uint8_t> d, EFI_GUID g = kGlobal, uint32_t a = 7)
        : name(std::move(n)), guid(g), data(std::move(d)), attributes(a) {}
  };
  std::vector<Seed> seeds;
  sim::Script script;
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
  // The wait lasts the ten seconds stored in its place when the timeout was absent: the
  // prompt is still up just before they are over, and the loader starts right after.
  sim::BootResult r = Boot("wait 9800\nscreenshot " + File("wait.png") + "\nwait 500\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_GT(PromptPixels(File("wait.png")), 200);
  // The quiet-boot screen holds the logo and the prompt only: nothing of the text console
  // (not even its cursor) shows above the logo.
  EXPECT_EQ(LitPixels(File("wait.png"), 0, 250), 0);
  auto timeout = Stored(u"Timeout");
  ASSERT_NE(timeout, nullptr);
  EXPECT_EQ(*timeout, (std::vector<uint8_t>{10, 0}));

  // The first option's loader starts, and finds its option named as the one running,
  // ready-to-boot signalled and the option's own load options.
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(launches[0].path.find("NVMe"), std::string::npos) << launches[0].path;
  EXPECT_NE(launches[0].path.find("osloader.efi"), std::string::npos) << launches[0].path;
  EXPECT_EQ(launches[0].boot_current, "0000");
  EXPECT_EQ(launches[0].ready_to_boot, 1);
  EXPECT_EQ(launches[0].options, Ucs2Hex("boot-profile=default"));
  // BootCurrent is volatile: the NVRAM never holds it.
  EXPECT_EQ(Stored(u"BootCurrent"), nullptr);
}

// Leaving setup without saving, as a user does: ESC asks, "Ok" confirms.
const char kLeaveSetupWithoutSaving[] =
    "key ESC\nwait 100\nexpect-text \"Exit Without Saving\"\nexpect-text \"Quit without saving?\"\n"
    "click-text \"Ok\"\n";

TEST_F(BootRoadTest, DeleteDuringTheWaitAsksForSetupAndTheBootGoesOn) {
  // The key ends the ten-second wait at once: setup opens long before the wait would have
  // ended (the page must show within two seconds of the key), and the boot waits for the
  // user to leave it; then the first option boots.
  sim::BootResult r = Boot(std::string("wait 500\nkey DEL\nexpect-timeout 2000\nexpect-text \"System Date\"\n") +
                           "wait 1000\n" + kLeaveSetupWithoutSaving + "wait 3000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  std::vector<uint64_t> ok = TimesOf("click on \"Ok\"");
  ASSERT_EQ(ok.size(), 1u);
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  // Nothing started while setup was up; the boot came at once when the user left it.
  EXPECT_GE(launches[0].time_us, ok[0]);
  EXPECT_LT(launches[0].time_us, ok[0] + 1'000'000u);
  EXPECT_EQ(launches[0].boot_current, "0000");
  EXPECT_EQ(launches[0].ready_to_boot, 1);
}

TEST_F(BootRoadTest, BootNextBootsOnceAndIsGone) {
  seeds.push_back({u"BootNext", {0x02, 0x00}});
  seeds.push_back({u"Timeout", {0, 0}});
  sim::BootResult first = Boot("wait 5000\n");
  EXPECT_EQ(first.end.kind, host::BootEnd::Booted) << first.end.detail;
  EXPECT_EQ(first.script_unfinished, "");
  // Option 0002 names the USB stick by its short form: its default boot file starts.
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(launches[0].path.find("BOOTX64.EFI"), std::string::npos) << launches[0].path;
  EXPECT_NE(launches[0].path.find("USB"), std::string::npos) << launches[0].path;
  EXPECT_EQ(launches[0].boot_current, "0002");
  EXPECT_EQ(Stored(u"BootNext"), nullptr);

  seeds.clear();
  fs::remove(log);
  sim::BootResult second = Boot("wait 5000\n");
  EXPECT_EQ(second.end.kind, host::BootEnd::Booted) << second.end.detail;
  EXPECT_EQ(second.script_unfinished, "");
  launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(launches[0].path.find("NVMe"), std::string::npos) << launches[0].path;
  EXPECT_EQ(launches[0].boot_current, "0000");
}

// What the started loader finds: the option it belongs to in BootCurrent, ready-to-boot
// signalled once for every launch so far, and that option's own load options, byte for
// byte, whichever way the option came to be started. (The first option started from the
// order is the prompt test's.)
TEST_F(BootRoadTest, TheLoaderFindsItsOptionItsLoadOptionsAndReadyToBoot) {
  // Binary optional data of odd length, a zero byte inside: the count is in bytes, and the
  // data is not cut at a terminator.
  const std::vector<uint8_t> binary = {0x01, 0x00, 0xFF, 0x7F, 0x00};
  struct Expected {
    const char *path;
    const char *boot_current;
    std::string options;
  };
  struct Case {
    const char *what;
    std::string script;  // before the final wait
    std::vector<Seed> seeds;
    std::vector<Expected> launches;  // in order; the last one took over
  } cases[] = {
      {"BootNext naming a short-form hard-drive option", "", {{u"BootNext", {0x01, 0x00}}}, {{"Sata", "0001", "none"}}},
      {"BootNext naming the stick, its default file found through the short form",
       "",
       {{u"BootNext", {0x02, 0x00}}, {u"Boot0002", {}}},  // the factory option, `binary` appended
       {{"BOOTX64.EFI", "0002", "0100ff7f00"}}},
      {"the first loader returns an error and the next option starts",
       "image-outcome EFI_LOAD_ERROR NVMe\n",
       {},
       {{"NVMe", "0000", Ucs2Hex("boot-profile=default")}, {"Sata", "0001", "none"}}},
      {"BootNext's loader returns and BootOrder's first option starts",
       "image-outcome EFI_LOAD_ERROR Sata\n",
       {{u"BootNext", {0x01, 0x00}}},
       {{"Sata", "0001", "none"}, {"NVMe", "0000", Ucs2Hex("boot-profile=default")}}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    seeds = c.seeds;
    seeds.push_back({u"Timeout", {0, 0}});
    for (Seed &s : seeds)
      if (s.name == u"Boot0002") {
        s.data = Factory(u"Boot0002");
        s.data.insert(s.data.end(), binary.begin(), binary.end());
      }
    sim::BootResult r = Boot(c.script + "wait 5000\n");
    EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
    EXPECT_EQ(r.script_unfinished, "");
    std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), c.launches.size());
    for (size_t i = 0; i < launches.size(); i++) {
      SCOPED_TRACE("launch " + std::to_string(i));
      EXPECT_NE(launches[i].path.find(c.launches[i].path), std::string::npos) << launches[i].path;
      EXPECT_EQ(launches[i].boot_current, c.launches[i].boot_current);
      EXPECT_EQ(launches[i].options, c.launches[i].options);
      EXPECT_EQ(launches[i].ready_to_boot, (int)i + 1);
    }
    EXPECT_EQ(Stored(u"BootCurrent"), nullptr);
    TearDown();
  }
}

TEST_F(BootRoadTest, AFailedLoadGoesOnToTheNextOptionAndTheRemovableMediaFile) {
  seeds.push_back({u"Timeout", {0, 0}});
  // Both loaders on the disks fail to load: option 0002 boots the stick's default file.
  sim::BootResult r = Boot("image-load-failure EFI_LOAD_ERROR osloader.efi\nwait 5000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_EQ(TimesOf("refused as scripted").size(), 2u);
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(launches[0].path.find("BOOTX64.EFI"), std::string::npos) << launches[0].path;
  EXPECT_NE(launches[0].path.find("USB"), std::string::npos) << launches[0].path;
  EXPECT_EQ(launches[0].boot_current, "0002");
  EXPECT_EQ(launches[0].options, "none");
  // Every launch attempt signals ready-to-boot, the two that failed to load as well.
  EXPECT_EQ(launches[0].ready_to_boot, 3);
}

// Only the leading run of active options in BootOrder is tried: the first entry whose
// option is inactive or missing ends it, and nothing after it is loaded. The firmware puts
// the inactive options last when it rewrites BootOrder; a BootOrder that it cannot rewrite
// (stored without runtime access) keeps them where they are.
TEST_F(BootRoadTest, OnlyTheLeadingRunOfActiveOptionsIsTried) {
  struct Case {
    const char *what;
    std::vector<uint8_t> boot_order;  // empty: the factory order, rewritten by the firmware
    uint16_t inactive;                // 0xFFFF: none
    const char *never_loaded;         // no load may name a path with this (any case)
  } cases[] = {
      {"an inactive first option goes to the end of the order", {}, 0x0000, "nvme("},
      {"an inactive option in the middle ends the run", {0, 0, 1, 0, 2, 0, 3, 0}, 0x0001, "usb"},
      {"a missing option in the middle ends the run", {0, 0, 7, 0, 2, 0, 3, 0}, 0xFFFF, "usb"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    seeds.push_back({u"Timeout", {0, 0}});
    if (!c.boot_order.empty()) seeds.push_back({u"BootOrder", c.boot_order, kGlobal, kNonVolatileBootServiceOnly});
    if (c.inactive != 0xFFFF) {
      char name[16];
      snprintf(name, sizeof(name), "Boot%04X", c.inactive);
      std::u16string option(name, name + strlen(name));
      std::vector<uint8_t> data = Factory(option);
      ASSERT_FALSE(data.empty());
      data[0] &= ~1u;
      seeds.push_back({option, data});
    }
    // Whatever is tried fails, so that an option tried wrongly would be seen being loaded.
    AddToBoard("[images]\nload-failure = EFI_LOAD_ERROR PciRoot\nload-failure = EFI_LOAD_ERROR HD(\n"
               "load-failure = EFI_LOAD_ERROR UsbWwid(\nload-failure = EFI_LOAD_ERROR Usb\n");
    NoLegacyDeviceBoots();
    // Nothing boots: the run ends in setup. The user leaves it, the run is tried once
    // more and ends in setup again.
    sim::BootResult r = Boot(std::string("expect-text \"System Date\"\n") + kLeaveSetupWithoutSaving +
                             "wait 1000\nexpect-text \"System Date\"\nquit\n");
    EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
    EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
    EXPECT_EQ(r.script_unfinished, "");
    EXPECT_TRUE(Launches().empty());
    std::vector<uint64_t> ok = TimesOf("click on \"Ok\"");
    ASSERT_EQ(ok.size(), 1u);
    size_t before = 0, after = 0;
    bool booting = false;  // the drivers' own loads come before the handshake
    for (const LogLine &l : LogLines()) {
      if (l.text.find("calling the post-to-boot handshake") != std::string::npos) booting = true;
      if (!booting || l.area != "image" || (l.text.rfind("load of ", 0) != 0 && l.text.rfind("loaded ", 0) != 0)) continue;
      (l.time_us < ok[0] ? before : after)++;
      std::string lower = l.text;
      for (char &ch : lower) ch = (char)tolower((unsigned char)ch);
      EXPECT_EQ(lower.find(c.never_loaded), std::string::npos) << l.text;
    }
    // The run itself was tried, its first option at least, and the same again after setup.
    EXPECT_GT(before, 0u);
    EXPECT_EQ(after, before);
    if (!c.boot_order.empty()) {
      EXPECT_FALSE(TimesOf("NVMe(").empty());
    }
    TearDown();
  }
}

// The password record as the board stores it: the user's field, the administrator's
// field (each 20 characters in upper case, scrambled with the board's key; all zero: no
// password) and the quiet-boot byte.
std::vector<uint8_t> PasswordRecord(const std::u16string &user, const std::u16string &administrator) {
  constexpr uint16_t kBoardKey = 0x6B2D;
  std::vector<uint8_t> record;
  for (const std::u16string *text : {&user, &administrator})
    for (size_t j = 1; j <= 20; j++) {
      uint16_t c = j - 1 < text->size() ? uint16_t((*text)[j - 1]) : 0;
      if (c >= 'a' && c <= 'z') c = uint16_t(c - 32);
      if (!text->empty()) c ^= uint16_t(j * kBoardKey);
      record.push_back(uint8_t(c));
      record.push_back(uint8_t(c >> 8));
    }
  record.push_back(1);
  return record;
}
const EFI_GUID kKollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

// When every option fails, the boot ends in setup for whoever may use it; a user who
// signed in at the user level (which has no setup) is told instead and the boot waits for
// a key. Either way nothing is tried while the user is asked, and the run is tried again
// once the user is done.
TEST_F(BootRoadTest, NothingBootableSaysSoAndWaitsForAKey) {
  struct Case {
    const char *what;
    bool user_level;
    std::string script;  // from the point where the run has failed once
  } cases[] = {
      {"no passwords: setup opens, and leaving it boots again", false,
       std::string("expect-text \"System Date\"\nexpect-no-text \"No option to boot to.\"\nwait 2000\ndump-nvram ") +
           "WAITING\n" + kLeaveSetupWithoutSaving + "wait 1000\nexpect-text \"System Date\"\nquit\n"},
      {"the user level: the message, and a key boots again", true,
       "expect-text \"No option to boot to.\"\nwait 2000\ndump-nvram WAITING\nkey ENTER\nwait 1000\nquit\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    seeds.push_back({u"Timeout", {0, 0}});
    std::string sign_in;
    if (c.user_level) {
      seeds.push_back({u"KOLLUXSetup", PasswordRecord(u"USER", u"ADMIN"), kKollux});
      sign_in = "expect-text \"Enter Password\"\ntype user\nkey ENTER\n";
    }
    AddToBoard("[images]\nload-failure = EFI_LOAD_ERROR PciRoot\nload-failure = EFI_LOAD_ERROR HD(\n"
               "load-failure = EFI_LOAD_ERROR Usb\n");
    NoLegacyDeviceBoots();
    std::string script = c.script;
    script.replace(script.find("WAITING"), 7, File("waiting.txt"));
    sim::BootResult r = Boot(sign_in + script);
    EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
    EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
    EXPECT_EQ(r.script_unfinished, "");
    EXPECT_TRUE(Launches().empty());
    // While the user is asked nothing is tried; the answer (the last key or click) starts
    // the run again.
    std::vector<uint64_t> tries = TimesOf("refused as scripted");
    std::vector<uint64_t> answer = TimesOf(c.user_level ? "key scan" : "click on \"Ok\"");
    ASSERT_FALSE(answer.empty());
    uint64_t at = answer.back();
    ASSERT_FALSE(tries.empty());
    size_t before = 0, during = 0, after = 0;
    for (uint64_t t : tries) (t < at - 2'000'000 ? before : t < at ? during : after)++;
    EXPECT_GT(before, 0u);
    EXPECT_EQ(during, 0u) << "loads were tried while the user was asked";
    EXPECT_EQ(after, before);
    // BootCurrent went with the launches that failed.
    std::ifstream in(File("waiting.txt"));
    std::string line;
    size_t lines = 0;
    for (; std::getline(in, line); lines++) EXPECT_EQ(line.find(" BootCurrent "), std::string::npos) << line;
    EXPECT_GT(lines, 0u);
    TearDown();
  }
}

// On the quiet-boot logo the console's text is not drawn: with nothing to boot the
// message must still reach the user (here one at the user level, who is not taken to
// setup), not wait for a key behind the logo; for everyone else setup opens over it.
TEST_F(BootRoadTest, OnTheQuietBootScreenNothingBootableStillShowsItsMessage) {
  struct Case {
    const char *what;
    bool user_level;
    std::string script;
  } cases[] = {
      {"the user level: the message", true, "expect-text \"No option to boot to.\"\n"},
      {"no passwords: setup", false,
       std::string("expect-text \"System Date\"\nexpect-no-text \"No option to boot to.\"\n") +
           kLeaveSetupWithoutSaving + "wait 1000\nexpect-text \"System Date\"\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    seeds.push_back({u"Timeout", {0, 0}});
    // The board's record asks for the quiet-boot logo; so does the one with the passwords.
    std::string sign_in;
    if (c.user_level) {
      seeds.push_back({u"KOLLUXSetup", PasswordRecord(u"USER", u"ADMIN"), kKollux});
      sign_in = "expect-text \"Enter Password\"\ntype user\nkey ENTER\n";
    }
    // A BootOrder naming only an option that does not exist: the run of options is empty.
    seeds.push_back({u"BootOrder", {7, 0}, kGlobal, kNonVolatileBootServiceOnly});
    AddToBoard("[images]\nload-failure = EFI_LOAD_ERROR PciRoot\nload-failure = EFI_LOAD_ERROR HD(\n"
               "load-failure = EFI_LOAD_ERROR UsbWwid(\nload-failure = EFI_LOAD_ERROR Usb\n");
    NoLegacyDeviceBoots();
    sim::BootResult r = Boot(sign_in + c.script);
    EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
    EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
    EXPECT_EQ(r.script_unfinished, "");
    EXPECT_TRUE(Launches().empty());
    TearDown();
  }
}

// A change that needs a reset, made and saved in setup as a user does, resets the
// platform when setup ends: through the reset-control register when the board left it
// set up for a full reset, else through the runtime services' cold reset. The same change
// left without saving neither resets nor reaches the NVRAM, and the boot goes on.
TEST_F(BootRoadTest, ASavedChangeThatNeedsAResetResetsWhenSetupEnds) {
  const char kChange[] =
      "wait 500\nkey DEL\nexpect-text \"System Date\"\n"
      "click-text \"OC Tweaker\"\nwait 300\n"
      "click-text \"CPU Load-Line Calibration\"\nwait 100\nkey ENTER\nwait 300\n"
      "click-text \"Level 2\"\nwait 300\nexpect-text \"Level 2\"\n";
  const char kSaveAndExit[] =
      "key F10\nwait 100\nexpect-text \"Save & Exit Setup\"\nexpect-text \"Save configuration and exit?\"\n"
      "click-text \"Ok\"\nwait 3000\n";
  struct Case {
    const char *what;
    const char *reset_control;  // the register as the board leaves it
    std::string leave;
    const char *reset;  // how the machine reset; null: it booted
    uint8_t stored;     // the setting in the NVRAM afterwards
  } cases[] = {
      {"saved, the register set up for a full reset", "0x08", kSaveAndExit,
       "cold reset through the reset-control register", 2},
      {"saved, the register without a full reset", "0x00", kSaveAndExit, "ResetSystem(cold)", 2},
      {"left without saving", "0x08", std::string(kLeaveSetupWithoutSaving) + "wait 3000\n", nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ReplaceInBoard("0xCF9 = 0x00", std::string("0xCF9 = ") + c.reset_control);
    sim::BootResult r = Boot(kChange + c.leave);
    EXPECT_EQ(r.script_unfinished, "");
    if (c.reset) {
      EXPECT_EQ(r.end.kind, host::BootEnd::Reset) << r.end.detail;
      EXPECT_EQ(r.end.reset_type, EfiResetCold);
      EXPECT_EQ(r.end.detail, c.reset);
      EXPECT_TRUE(Launches().empty());
    } else {
      EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
      EXPECT_EQ(Launches().size(), 1u);
    }
    auto stored = Stored(u"Setup", x120m::kSetupGuid);
    ASSERT_NE(stored, nullptr);
    ASSERT_GT(stored->size(), (size_t)x120m::setup::LoadLineCalibration);
    EXPECT_EQ((*stored)[x120m::setup::LoadLineCalibration], c.stored);
    TearDown();
  }
}

TEST_F(BootRoadTest, WithoutQuietBootTheTextPostScreenShowsTheSmallLogoAlone) {
  const EFI_GUID kollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
  seeds.push_back(Seed(u"KOLLUXSetup", std::vector<uint8_t>(81, 0), kollux));
  sim::BootResult r = Boot("wait 1000\ndump-text " + File("post.txt") + "\nscreenshot " + File("post.png") + "\nquit\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  // The ten-second wait was still running: this is the post screen, not what a boot left.
  EXPECT_TRUE(Launches().empty());
  // The text post screen holds the small logo and the post messages below it; the sign-on
  // line is not shown there, and this boot has no post message: every cell is blank.
  std::ifstream in(File("post.txt"));
  std::string row;
  int rows = 0;
  while (std::getline(in, row) && row != "-- screen texts --") {
    rows++;
    EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << "row " << rows << ": " << row;
  }
  EXPECT_EQ(rows, 25);
  // In the frame buffer: the logo's pixels lie in its 76 rows at the top of the text
  // area (which starts at y = (768 - 25 * 19) / 2), and nothing lies outside them (no
  // text, no cursor).
  const uint32_t top = (768 - 25 * 19) / 2;
  EXPECT_EQ(LitPixels(File("post.png"), 0, top), 0);
  EXPECT_GT(LitPixels(File("post.png"), top, top + 76), 2000);
  EXPECT_EQ(LitPixels(File("post.png"), top + 76, 768), 0);
}

}  // namespace
