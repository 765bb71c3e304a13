// The toolkit's demonstration scene in the simulator: a script moves the focus with the
// arrow keys, switches tiles with ENTER and a click, hovers the pointer over a tile and
// takes a screenshot; ESC ends the scene, the handshake returns and every pool allocation
// of the scene has been given back. Every part of the scene is found by its caption where
// the part is, and the handshake returns the demo's own status.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/host/board.h"
#include "platform/host/images.h"
#include "sim/boot.h"
#include "sim/script.h"
#include "sim/toolkit_demo/toolkit_demo.h"
#include "tools/fv/pe_writer.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"

namespace {

EFI_GUID kDemoFile = {0x6B1E2C3D, 0x5A4F, 0x4E3D, {0x9C, 0x2B, 0x1A, 0x09, 0xF8, 0xE7, 0xD6, 0xC5}};

std::string TempPath(const std::string &name) {
  return std::string(testing::TempDir()) + "/toolkit_demo_" + std::to_string(getpid()) + "_" + name;
}

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[(size_t)y * width + x] & 0xFFFFFF; }
};

bool ReadPng(const std::string &path, Image *image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_BGRA;
  image->width = png.width;
  image->height = png.height;
  image->pixels.resize((size_t)png.width * png.height);
  bool ok = png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

class ToolkitDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::RegisterNativeImage(TOOLKIT_DEMO_MODULE_NAME, &ToolkitDemoImageEntry);
    fwtools::PeImageSpec pe;
    pe.name = TOOLKIT_DEMO_MODULE_NAME;
    fwtools::FileSpec file;
    file.name = kDemoFile;
    file.type = EFI_FV_FILETYPE_DRIVER;
    file.data = fwtools::SectionStream({fwtools::Pe32Section(fwtools::BuildPe32Image(pe, nullptr)),
                                        fwtools::UserInterfaceSection(u"ToolkitDemo")});
    fwtools::VolumeSpec volume;
    volume.files.push_back(file);
    fv_path = TempPath("demo.fv");
    fwtools::Bytes bytes = fwtools::BuildVolume(volume);
    std::ofstream(fv_path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
    request.options.board.firmware_volumes = {fv_path};
    // The machine's system font, which the captions are drawn with.
    request.options.board.raw["hii.system-font"] = {std::string(FW_BUILD_DIR) + "/fonts/system-font.hpk"};
    shot_path = TempPath("shot.png");
  }
  void TearDown() override {
    unlink(fv_path.c_str());
    unlink(shot_path.c_str());
  }
  std::string fv_path, shot_path;
  sim::BootRequest request;
};

TEST_F(ToolkitDemoTest, KeysAndClicksDriveTheSceneUntilEscapeEndsIt) {
  // The default screen is 1024 x 768: tiles of 216 x 192 at x = 32, 280, 528, 776, y = 256.
  const std::string text =
      "wait 300\n"
      "key RIGHT\n"
      "wait 100\n"
      "key RIGHT\n"
      "wait 100\n"
      "key ENTER\n"
      "wait 100\n"
      "click 880 350\n"
      "wait 100\n"
      "mouse 140 350\n"
      "wait 300\n"
      "screenshot " +
      shot_path +
      "\n"
      "key ESC\n"
      "wait 1000\n";
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript(text, "demo", &script, &error)) << error;
  request.script = &script;
  sim::BootResult result = sim::RunBootInChild(request);
  ASSERT_FALSE(result.crashed) << "signal " << result.signal;
  EXPECT_EQ(result.end.kind, host::BootEnd::Halted) << result.end.detail;
  EXPECT_EQ(result.leaked_allocations, 0u);
  EXPECT_NE(result.end.detail.find("returned " + host::StatusText(TOOLKIT_DEMO_ENDED)), std::string::npos)
      << result.end.detail;

  Image shot;
  ASSERT_TRUE(ReadPng(shot_path, &shot));
  ASSERT_EQ(shot.width, 1024u);
  INT32 x[TOOLKIT_DEMO_TILES], y, w, h;
  for (UINT32 i = 0; i < TOOLKIT_DEMO_TILES; i++)
    ToolkitDemoTileRect(1024, 768, i, &x[i], &y, &w, &h);
  ASSERT_EQ(x[3], 776);
  uint32_t row = (uint32_t)(y + h / 2 + 30);
  EXPECT_EQ(shot.At(x[0] + w - 20, row), TOOLKIT_DEMO_TILE_HOVER);  // the pointer rests on it
  EXPECT_EQ(shot.At(x[1] + w / 2, row), TOOLKIT_DEMO_TILE);
  EXPECT_EQ(shot.At(x[2] + w / 2, row), TOOLKIT_DEMO_TILE_ON);  // ENTER switched it on
  EXPECT_EQ(shot.At(x[3] + w / 2, row), TOOLKIT_DEMO_TILE_ON);  // and the click this one
  // The click moved the focus from the third tile to the fourth.
  EXPECT_EQ(shot.At(x[3] + 2, row), TOOLKIT_DEMO_FOCUS);
  EXPECT_EQ(shot.At(x[2] + 2, row), TOOLKIT_DEMO_TILE_ON);
  EXPECT_EQ(shot.At(10, 700), TOOLKIT_DEMO_BACKGROUND);
  EXPECT_EQ(shot.At(10, 10), TOOLKIT_DEMO_TITLE);
  // The pointer's arrow stands where the pointer was left.
  EXPECT_EQ(shot.At(141, 356), 0xFFFFFFu);
}

TEST_F(ToolkitDemoTest, EveryPartOfTheSceneIsNamedByItsCaptionWhereThePartIs) {
  // On the default 1024 x 768 screen: the title bar is the top 64 rows, the turning square
  // stands at x = 960, the tiles (216 x 192) at y = 256, the track at y = 576 from x = 128,
  // the light below the track's start.
  auto text = [](const char16_t *caption) {
    return host::Utf16ToUtf8(caption);
  };
  struct Expectation {
    std::string caption;
    int x, y, w, h;
  };
  std::vector<Expectation> expected = {
      {text(TOOLKIT_DEMO_TITLE_CAPTION), 0, 0, 480, 64},
      {text(TOOLKIT_DEMO_ROTATION_CAPTION), 840, 0, 120, 64},
      {text(TOOLKIT_DEMO_TILES_CAPTION), 0, 200, 1024, 56},
      {text(TOOLKIT_DEMO_ANIMATION_CAPTION), 128, 540, 768, 36},
      {text(TOOLKIT_DEMO_TIMER_CAPTION), 160, 612, 700, 36},
      {text(TOOLKIT_DEMO_EXIT_CAPTION), 128, 670, 500, 40},
  };
  for (UINT32 i = 0; i < TOOLKIT_DEMO_TILES; i++) {
    INT32 x, y, w, h;
    ToolkitDemoTileRect(1024, 768, i, &x, &y, &w, &h);
    expected.push_back({"Tile " + std::to_string(i + 1), x, y, w, h});
  }
  std::string lines = "wait 300\n";
  for (const Expectation &e : expected) {
    lines += "expect-text \"" + e.caption + "\" in " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
             std::to_string(e.w) + " " + std::to_string(e.h) + "\n";
  }
  // A tile's caption stays while the tile changes its look under it.
  lines += "key ENTER\nwait 200\nmouse 140 350\nwait 200\nexpect-text \"Tile 1\" in 32 256 216 192\n";
  lines += "key ESC\nwait 1000\n";
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript(lines, "captions", &script, &error)) << error;
  request.script = &script;
  sim::BootResult result = sim::RunBootInChild(request);
  ASSERT_FALSE(result.crashed) << "signal " << result.signal;
  EXPECT_EQ(result.end.kind, host::BootEnd::Halted) << result.end.detail;
  EXPECT_TRUE(result.script_unfinished.empty()) << result.script_unfinished;
}

}  // namespace
