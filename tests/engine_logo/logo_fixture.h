// A simulated machine with a display of chosen modes and monitor, the consoles connected,
// the system font, the ACPI table protocol and the engine's screen state ready, for the
// engine's graphics side of POST: placement, scaling, the logo table, the progress bar
// and the quiet-boot logo screen. Pictures are BMP files made by the test BMP writer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/boot_logo.h"
#include "engine/logo_display.h"
#include "engine/post_logo.h"
#include "platform/host/acpi_tables.h"
#include "platform/host/consoles.h"
#include "tests/imaging/bmp_fixture.h"
#include "tests/support/setup_driver.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"
#include "uefi/protocol/post_manager.h"

namespace logo_test {

inline constexpr EFI_GUID kKolluxSetupGuid = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

// The display: graphics modes in order, the mode the machine starts in, the monitor's
// native resolution ("none": no EDID).
struct Display {
  std::string modes = "1920x1080 1024x768";
  std::string start = "0";
  std::string native = "1920x1080";
};

// A picture of w x h whose colour at (x, y) is Colour(x, y) (0x00RRGGBB).
inline uint32_t Pattern(int x, int y) { return fixtures::PatternColor(x, y) | 0x000101; }
inline std::vector<uint8_t> PatternBmp(int w, int h) {
  std::vector<uint32_t> pixels((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels[(size_t)y * w + x] = Pattern(x, y);
  fixtures::BmpSpec spec;
  spec.width = w;
  spec.height = h;
  return fixtures::MakeBmp(spec, pixels);
}
inline std::vector<uint8_t> SolidBmp(int w, int h, uint32_t colour) {
  fixtures::BmpSpec spec;
  spec.width = w;
  spec.height = h;
  return fixtures::MakeBmp(spec, std::vector<uint32_t>((size_t)w * h, colour));
}

// The engine's logo globals as a fresh boot has them.
inline void ForgetLogoState() {
  gLogoCounter = 0;
  gLogoBounds = LOGO_BOUNDS{0, 0, 0, 0};
  gLogoScalingMode = 1;
  gLogoState = LOGO_STATE_BLOCK{0, 0, 0, 0, 0, 0};
  gLastScreenWidth = gLastScreenHeight = 0;
  gPublishedBgrt = nullptr;
  gPublishedBgrtKey = 0;
  gPostLogoImageWidth = gPostLogoImageHeight = 0;
}

class LogoTest : public setup_test::SetupDriverTest {
 protected:
  void SetUp() override {
    ForgetLogoState();
    SetupDriverTest::SetUp();
  }
  void TearDown() override {
    if (machine && booted) {
      // What the engine keeps for the rest of a boot goes, then nothing may be left.
      UninstallBgrt();
      if (gProgressBar) {
        FreeAndNullPointer(&gProgressBar->Background);
        FreeAndNullPointer(&gProgressBar->Frame);
        FreeAndNullPointer(&gProgressBar->Bar);
        FreeAndNullPointer(&gProgressBar);
      }
      FreeScreenBuffers();
      FreeGlyphWidthTable();
      if (check_pool) {
        EXPECT_EQ(machine->pool.OutstandingBytes(), 0u) << machine->pool.LeakReport();
      }
    }
    ForgetLogoState();
    SetupDriverTest::TearDown();
  }

  // A new machine with the display, consoles in graphics mode and the engine's view of it.
  void Boot(const Display &display = Display()) {
    machine.reset();
    setup_test::ForgetDriverState();
    ForgetLogoState();
    host::MachineOptions options;
    options.board.raw["display.gop-modes"] = {display.modes};
    options.board.raw["display.gop-mode"] = {display.start};
    options.board.raw["display.edid-native"] = {display.native};
    machine = std::make_unique<host::Machine>(options);
    bs = machine->boot_services();
    rt = machine->runtime_services();
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(LoadSystemFont());
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
    acpi = host::FindAcpiTables(*machine);
    ASSERT_NE(acpi, nullptr);
    ASSERT_EQ(RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table()), EFI_SUCCESS);
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    gScreenColumns = (UINT16)consoles->text().columns();
    gScreenRows = (UINT16)consoles->text().rows();
    gConsoleControl = consoles->control().protocol();
    gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenGraphics);
    gProgressBar = (PROGRESS_BAR_RECORD *)AllocateZeroedPoolBuffer(sizeof(PROGRESS_BAR_RECORD));
    ASSERT_NE(gProgressBar, nullptr);
    LocateConsoleGop();
    ASSERT_NE(gScreenGop, nullptr);
    post = &gPostManager;
    booted = true;
  }

  host::FrameBuffer &frame() { return consoles->display().frame(); }
  uint32_t Pixel(uint32_t x, uint32_t y) { return frame().at(x, y) & 0x00FFFFFF; }
  void FillFrame(uint32_t colour) {
    std::fill(frame().pixels.begin(), frame().pixels.end(), colour);
  }
  // How many pixels of the rectangle have the colour.
  size_t CountColour(uint32_t colour, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    size_t n = 0;
    for (uint32_t y = top; y < bottom; y++)
      for (uint32_t x = left; x < right; x++) n += Pixel(x, y) == colour;
    return n;
  }
  host::Resolution Current() { return consoles->display().current(); }

  EFI_STATUS Show(const std::vector<uint8_t> &image, UINT32 placement, UINTN x = 0, UINTN y = 0,
                     BOOLEAN adjust = FALSE, UINTN *w = nullptr, UINTN *h = nullptr) {
    std::vector<uint8_t> copy = image;  // the decoders take a non-const buffer
    return DisplayImageOnGop(copy.data(), copy.size(), placement, x, y, adjust, w, h);
  }

  // The logo bounds as (left, top, width, height).
  std::vector<UINTN> Bounds() {
    UINTN x, y, w, h;
    TrackLogoBounds(&x, &y, &w, &h, FALSE);
    return {x, y, w, h};
  }

  void SetQuietBootByte(uint8_t value) {
    std::vector<uint8_t> record(81, 0);
    record[80] = value;
    ASSERT_EQ(rt->SetVariable((CHAR16 *)u"KOLLUXSetup", (EFI_GUID *)&kKolluxSetupGuid, 7, record.size(), record.data()),
              EFI_SUCCESS);
  }

  // A firmware volume holding raw-section files.
  void PublishRawFiles(const std::vector<std::pair<EFI_GUID, std::vector<uint8_t>>> &files) {
    fwtools::VolumeSpec volume;
    volume.name = EFI_GUID{0x5E0D1C3B, 0x2A49, 0x4F86, {0x97, 0x1B, 0x6C, 0x3A, 0x52, 0x8E, 0x0F, 0xD4}};
    for (const auto &f : files) {
      fwtools::FileSpec file;
      file.name = f.first;
      file.type = EFI_FV_FILETYPE_FREEFORM;
      file.data = fwtools::SectionStream({fwtools::RawSection(f.second)});
      volume.files.push_back(file);
    }
    std::string error;
    ASSERT_NE(machine->volumes.AddVolume(fwtools::BuildVolume(volume), &error), nullptr) << error;
  }

  std::vector<uint8_t> PublishedTable() {
    return gPublishedBgrt ? std::vector<uint8_t>(gPublishedBgrt, gPublishedBgrt + 56) : std::vector<uint8_t>();
  }

  host::Consoles *consoles = nullptr;
  host::AcpiTables *acpi = nullptr;
  POST_MANAGER_PROTOCOL *post = nullptr;
  bool booted = false;
  bool check_pool = true;
};

inline uint8_t ByteSum(const std::vector<uint8_t> &bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  return sum;
}
inline uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace logo_test
