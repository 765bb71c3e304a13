// The fixture of the gallery's scenario tests: boots the built board with the gallery in
// place of the setup driver, plays a script (ending it with ESC), and reads the texts the
// screen showed from a dump-text file. Every screen's test file includes it.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "sim/boot.h"
#include "sim/script.h"
#include "sim/toolkit_demo/toolkit_demo.h"

namespace gallery {

namespace fs = std::filesystem;

inline std::string ShotPath(const std::string &screen) {
  fs::path dir = fs::path(FW_BUILD_DIR) / "toolkit_gallery";
  fs::create_directories(dir);
  return (dir / (screen + ".png")).string();
}

inline bool PngSize(const std::string &path, uint32_t *width, uint32_t *height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  *width = png.width;
  *height = png.height;
  png_image_free(&png);
  return true;
}

// A piece of a line of text the screen shows, from a dump-text file: the runs whose top
// edges lie within 3 pixels of each other, left to right, cut where a gap of more than 12
// pixels parts two columns.
struct TextLine {
  int x0 = 0, x1 = 0, y = 0;
  std::string text;
};

class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The gallery stands in for the setup driver in the board's driver file.
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &ToolkitDemoImageEntry);
    host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
    std::string error;
    ASSERT_TRUE(host::LoadBoardDescription(std::string(FW_BUILD_DIR) + "/boards/x120m", &request.options.board,
                                           &error))
        << error;
    std::string tag = std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    request.options.nvram_path = std::string(testing::TempDir()) + "/gallery_" + tag + ".nvram";
    dump_path = std::string(testing::TempDir()) + "/gallery_" + tag + ".txt";
  }
  void TearDown() override {
    unlink(request.options.nvram_path.c_str());
    unlink(dump_path.c_str());
  }

  // Plays the script, then ESC; the gallery must end cleanly with the whole script run.
  void Play(const std::string &text) {
    sim::Script script;
    std::string error;
    std::string full = "expect-text \"" + host::Utf16ToUtf8(TOOLKIT_GALLERY_EXIT_CAPTION) + "\"\n" + text +
                       "key ESC\nwait 500\n";
    ASSERT_TRUE(sim::ParseScript(full, "gallery", &script, &error)) << error;
    request.script = &script;
    sim::BootResult result = sim::RunBootInChild(request);
    ASSERT_FALSE(result.crashed) << "signal " << result.signal;
    EXPECT_TRUE(result.script_unfinished.empty()) << result.script_unfinished;
    EXPECT_EQ(result.end.kind, host::BootEnd::Halted) << result.end.detail;
    EXPECT_TRUE(result.handshake_returned);
    EXPECT_EQ(result.handshake_status, (uint64_t)TOOLKIT_DEMO_ENDED);
    EXPECT_EQ(result.leaked_allocations, 0u);
    for (const std::string &leak : result.unexpected_leaks) ADD_FAILURE() << "not freed: " << leak;
  }

  void ExpectScreenshot(const std::string &path) {
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(PngSize(path, &width, &height)) << path;
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 768u);
  }

  // The lines of the graphical texts of a dump-text file ("X,Y WxH: text" after the
  // "-- screen texts --" line).
  static std::vector<TextLine> DumpedLines(const std::string &path) {
    struct Piece {
      int x, y, w;
      std::string text;
    };
    std::vector<Piece> pieces;
    std::ifstream in(path);
    std::string line;
    bool texts = false;
    while (std::getline(in, line)) {
      if (line.rfind("-- screen texts --", 0) == 0) {
        texts = true;
        continue;
      }
      int x, y, w, h, used = 0;
      // The text follows ": " as it is, blanks included.
      if (!texts || sscanf(line.c_str(), "%d,%d %dx%d:%n", &x, &y, &w, &h, &used) < 4 || used == 0 ||
          (size_t)used >= line.size()) {
        continue;
      }
      pieces.push_back({x, y, w, line.substr((size_t)used + 1)});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.y < b.y; });
    std::vector<std::vector<Piece>> rows;
    for (const Piece &p : pieces) {
      if (rows.empty() || p.y - rows.back().front().y > 3) rows.push_back({});
      rows.back().push_back(p);
    }
    std::vector<TextLine> lines;
    for (std::vector<Piece> &row : rows) {
      std::stable_sort(row.begin(), row.end(), [](const Piece &a, const Piece &b) { return a.x < b.x; });
      TextLine out;
      bool open = false;
      for (const Piece &p : row) {
        if (open && p.x > out.x1 + 12) {
          lines.push_back(out);
          open = false;
        }
        if (!open) {
          out = TextLine{p.x, p.x, row.front().y, ""};
          open = true;
        } else if (p.x > out.x1 + 1) {
          out.text += ' ';
        }
        out.text += p.text;
        out.x1 = std::max(out.x1, p.x + p.w);
      }
      if (open) lines.push_back(out);
    }
    return lines;
  }

  // The first line piece that holds Text; fails the test when none does.
  static TextLine Find(const std::vector<TextLine> &lines, const std::string &text) {
    for (const TextLine &line : lines) {
      if (line.text.find(text) != std::string::npos) return line;
    }
    ADD_FAILURE() << "\"" << text << "\" is not on the screen";
    return TextLine{-1000, -1000, -1000, ""};
  }

  sim::BootRequest request;
  std::string dump_path;
};

// " in X Y W H": the area argument of the script's text commands.
inline std::string In(int x, int y, int w, int h) {
  return " in " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

}  // namespace gallery
