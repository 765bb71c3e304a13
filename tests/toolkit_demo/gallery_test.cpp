// The toolkit gallery in the simulator, on the built board (its GUI fonts and images): each
// test is a user's visit to one screen. It reads the screen's texts where they stand,
// follows the focus by the status line ("Focus: ..."), presses keys and clicks, and leaves
// a screenshot of the screen in build/toolkit_gallery/ for a person to look at. ESC ends
// the gallery; the handshake then returns the demo's own status and every pool allocation
// has been given back.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::PngSize;
using gallery::GalleryTest;
using gallery::In;
using gallery::ShotPath;
using gallery::TextLine;

TEST_F(GalleryTest, TextScreenShowsWrapModesAlignmentsLanguagesAndTheHoverTip) {
  std::string shot = ShotPath("1-text");
  std::string s = "expect-text \"Focus: Caret field\"\nwait 200\ndump-text " + dump_path + "\n";
  // The escapes change colours and are not shown.
  s += "expect-text \"Colour escapes: red green blue\"\n";
  // The glow behind a text is no second copy of it.
  s += "expect-text \"Glowing text\"\n";
  // LEFT and RIGHT reach the focused field and move its caret, stopping at the text's start.
  s += "expect-text \"Caret index: 7\"\n";
  s += "key RIGHT\nwait 100\nkey RIGHT\nwait 100\nexpect-text \"Caret index: 9\"\n";
  for (int i = 0; i < 10; i++) s += "key LEFT\nwait 100\n";
  s += "expect-text \"Caret index: 0\"\n";
  s += "expect-no-text \"[0;31;40m\"\n";
  // The hover tip comes with the pointer over its field and goes when the pointer leaves.
  s += "expect-no-text \"A hover tip beside the pointer\"\n";
  s += "mouse 250 616\nwait 200\n";
  s += "expect-text \"A hover tip beside the pointer\"" + In(250, 620, 400, 60) + "\n";
  s += "screenshot " + shot + "\n";
  s += "mouse 700 300\nwait 200\n";
  s += "expect-no-text \"A hover tip beside the pointer\"\n";
  Play(s);
  ExpectScreenshot(shot);

  std::vector<TextLine> lines = DumpedLines(dump_path);
  ASSERT_FALSE(lines.empty()) << dump_path;
  Find(lines, "Glowing text");
  // The wrap modes' captions stand above their boxes, two a row.
  struct Place {
    const char *text;
    int x, y;
  };
  for (const Place &p : std::vector<Place>{{"Multi-line, word wrap", 16, 126},
                                           {"Multi-line, character wrap", 260, 126},
                                           {"One line, word break", 16, 246},
                                           {"One line, character break", 260, 246}}) {
    TextLine line = Find(lines, p.text);
    EXPECT_NEAR(line.x0, p.x, 4) << p.text;
    EXPECT_NEAR(line.y, p.y, 6) << p.text;
  }
  // The multi-line boxes (y 148 to 236) reach the sample's end; the one-line boxes (y 268
  // to 356, their first line on the row of a language line) show its first line only.
  int ends = 0;
  for (const TextLine &line : lines) {
    if (line.text.find("bank.") == std::string::npos) continue;
    EXPECT_TRUE(line.y >= 148 && line.y < 236) << line.text << " at y " << line.y;
    ends++;
  }
  EXPECT_EQ(ends, 2);
  int first_lines = 0;
  for (const TextLine &line : lines) {
    if (line.y >= 262 && line.y < 356 && line.x0 < 500) {
      EXPECT_EQ(line.text.rfind("The quick brown fox jumps", 0), 0u) << line.text;
      first_lines++;
    }
  }
  EXPECT_EQ(first_lines, 2);
  // Each alignment stands at its side of the same box (x 20 to 488).
  TextLine left = Find(lines, "Left aligned"), centred = Find(lines, "Centred"), right = Find(lines, "Right aligned");
  EXPECT_NEAR(left.x0, 20, 4);
  EXPECT_NEAR((centred.x0 + centred.x1) / 2, 254, 6);
  EXPECT_NEAR(right.x1, 488, 6);
  // One line per language of the string package, one below the other in the right column.
  int y = 0;
  for (const char *text : {"en-US: English", "fr-FR: Français", "zh-cht: 繁體中文", "chs: 简体中文", "ja-JP: 日本語",
                           "de-DE: Deutsch", "es-ES: Español", "ru-RU: Русский", "ko-KR: 한국어"}) {
    TextLine line = Find(lines, text);
    EXPECT_NEAR(line.x0, 528, 3) << text;
    EXPECT_GT(line.y, y) << text;
    y = line.y;
  }
}

TEST_F(GalleryTest, ImagesScreenNamesEverySource) {
  std::string shot = ShotPath("2-images");
  std::string s = "key F2\nwait 300\n";
  s += "expect-text \"Images: packaged images\"\n";
  for (const char *caption : {"2560 pointer", "2561 pointer over", "522", "527", "From a file path",
                              "From a firmware-volume file GUID", "From pixels", "Missing image: the placeholder"}) {
    s += std::string("expect-text \"") + caption + "\"\n";
  }
  // The text screen's lines went with it.
  s += "expect-no-text \"Multi-line, word wrap\"\n";
  s += "expect-text \"Focus: none\"\n";
  s += "screenshot " + shot + "\n";
  Play(s);
  ExpectScreenshot(shot);
}

TEST_F(GalleryTest, PressMeCountsEnterAndClicksButNotTheDisabledButton) {
  std::string shot = ShotPath("3-buttons");
  std::string s = "click-text \"F3 Buttons\"\nwait 300\n";
  s += "expect-text \"Buttons: push buttons\"\n";
  s += "expect-text \"Focus: Focused\"\n";
  for (const char *label : {"Normal", "Disabled", "Dimmed", "Hovered", "Icon left", "Icon right", "Icon above"}) {
    s += std::string("expect-text \"") + label + "\"\n";
  }
  s += "expect-text \"Presses: 0\"\n";
  // ENTER on another button does not count.
  s += "key ENTER\nwait 100\nexpect-text \"Presses: 0\"\n";
  s += "click-text \"Press me\"\nwait 200\n";
  s += "expect-text \"Focus: Press me\"\nexpect-text \"Presses: 1\"\n";
  s += "key ENTER\nwait 100\nexpect-text \"Presses: 2\"\n";
  s += "key ENTER\nwait 100\nexpect-text \"Presses: 3\"\n";
  // The disabled button takes neither the click nor the focus.
  s += "click-text \"Disabled\"\nwait 200\nexpect-text \"Focus: Press me\"\nexpect-text \"Presses: 3\"\n";
  s += "dump-text " + dump_path + "\n";
  s += "screenshot " + shot + "\n";
  Play(s);
  ExpectScreenshot(shot);
  // The icon layouts: the label right of a left icon (32 pixels and a gap from the
  // button's edge at 16), left in a button with the icon right (at 256), below an icon
  // above it (the button's top at 242).
  std::vector<TextLine> lines = DumpedLines(dump_path);
  EXPECT_GE(Find(lines, "Icon left").x0, 16 + 32);
  EXPECT_LT(Find(lines, "Icon right").x0, 256 + 12);
  EXPECT_GE(Find(lines, "Icon above").y, 242 + 32);
}

TEST_F(GalleryTest, TheFrameScalesToTheScreen) {
  // 1920 x 1080 (the board's mode 4): design pixels grow by 1.875 across and 1.40625 down.
  request.options.board.raw["display.gop-mode"] = {"4"};
  std::string shot = ShotPath("0-scaled-1920x1080");
  std::string s = "wait 300\ndump-text " + dump_path + "\nscreenshot " + shot + "\n";
  Play(s);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(PngSize(shot, &width, &height));
  EXPECT_EQ(width, 1920u);
  std::vector<TextLine> lines = DumpedLines(dump_path);
  // The status line at design (16, 704) and the languages' column at design x 528.
  TextLine status = Find(lines, "Focus: Caret field");
  EXPECT_NEAR(status.x0, 30, 3);
  EXPECT_GT(status.y, 990);
  EXPECT_NEAR(Find(lines, "en-US: English").x0, 990, 4);
  // The first row's last tab's label is centred on its tab (design x 868 to 1002).
  TextLine tab = Find(lines, "F7 Labels");
  EXPECT_NEAR((tab.x0 + tab.x1) / 2, (int)(935 * 1.875), 6);
}

TEST_F(GalleryTest, PagesMoveTheFocusAmongTheirButtonsAndSlideIn) {
  std::string shot = ShotPath("4-pages");
  std::string s = "key F4\n";
  // Right after the switch the first page is still on its way in from the right.
  s += "wait 100\ndump-text " + dump_path + "\n";
  s += "wait 600\n";
  std::string home_dump = dump_path + ".home";
  s += "dump-text " + home_dump + "\n";
  s += "expect-text \"Focus: Page button 1\"\n";
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Page button 2\"\n";
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Page button 3\"\n";
  // The page wraps at its end.
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Page button 1\"\n";
  s += "key UP\nwait 100\nexpect-text \"Focus: Page button 3\"\n";
  s += "click-text \"Animated button 2\"\nwait 200\nexpect-text \"Focus: Animated button 2\"\n";
  s += "key UP\nwait 100\nexpect-text \"Focus: Animated button 1\"\n";
  s += "key UP\nwait 100\nexpect-text \"Focus: Animated button 3\"\n";
  s += "click-text \"Setup button 3\"\nwait 200\nexpect-text \"Focus: Setup button 3\"\n";
  s += "expect-text \"Reported: Setup button 3\"\n";
  s += "key UP\nwait 100\nexpect-text \"Focus: Setup button 2\"\nexpect-text \"Reported: Setup button 2\"\n";
  s += "screenshot " + shot + "\n";
  Play(s);
  ExpectScreenshot(shot);
  // At home the label is centred on its button (x 36 to 316); a quarter into the slide it
  // stands far right of there, and so do the other pages' labels.
  struct Home {
    const char *text;
    int centre;
  };
  std::vector<TextLine> sliding = DumpedLines(dump_path), home = DumpedLines(home_dump);
  unlink(home_dump.c_str());
  for (const Home &h : std::vector<Home>{{"Page button 1", 176}, {"Setup button 1", 512}, {"Animated button 1", 848}}) {
    TextLine at_home = Find(home, h.text);
    EXPECT_NEAR((at_home.x0 + at_home.x1) / 2, h.centre, 8) << h.text;
    for (const TextLine &line : sliding) {
      // (The status line names the focused button too.)
      if (line.y < 650 && line.text.find(h.text) != std::string::npos) {
        EXPECT_GT(line.x0, at_home.x0 + 40) << h.text << ": already home 100 ms into the 400 ms slide";
      }
    }
  }
}

TEST_F(GalleryTest, ListRowsFollowKeysTheWheelAndClicks) {
  std::string shot = ShotPath("5-list");
  std::string top_dump = dump_path + ".top", wheel_dump = dump_path + ".wheel";
  std::string s = "key F5\nwait 300\nexpect-text \"Focus: Row 1\"\n";
  s += "expect-text \"Row 13\"\nexpect-no-text \"Row 40\"\n";
  s += "key DOWN\nwait 100\nkey DOWN\nwait 100\nexpect-text \"Focus: Row 3\"\n";
  s += "key END\nwait 300\nexpect-text \"Focus: Row 40\"\n";
  s += "expect-text \"Row 40\"" + In(16, 96, 480, 560) + "\n";
  s += "key HOME\nwait 300\nexpect-text \"Focus: Row 1\"\nexpect-no-text \"Row 40\"\n";
  // A page down scrolls by the list's height and focuses the first row starting inside.
  s += "key PGDN\nwait 400\nexpect-text \"Focus: Row 14\"\n";
  s += "key PGUP\nwait 400\nexpect-text \"Focus: Row 1\"\n";
  s += "dump-text " + top_dump + "\n";
  // The wheel walks the rows as UP and DOWN do, twenty notches towards the user.
  s += "mouse 200 300\nwait 100\nwheel -20\nwait 800\nexpect-text \"Focus: Row 21\"\n";
  s += "dump-text " + wheel_dump + "\n";
  s += "wheel 5\nwait 400\nexpect-text \"Focus: Row 16\"\n";
  s += "click-text \"Row 18\"\nwait 200\nexpect-text \"Focus: Row 18\"\n";
  s += "screenshot " + shot + "\n";
  Play(s);
  ExpectScreenshot(shot);
  // Rows are 40 pixels apart, one below the other; after the wheel the list has scrolled,
  // so the first row is gone and the focused one is in view.
  std::vector<TextLine> top = DumpedLines(top_dump), wheel = DumpedLines(wheel_dump);
  unlink(top_dump.c_str());
  unlink(wheel_dump.c_str());
  TextLine row1 = Find(top, "Row 1"), row2 = Find(top, "Row 2");
  EXPECT_NEAR(row1.y, 109, 4);
  EXPECT_NEAR(row2.y - row1.y, 44, 2);
  TextLine row21 = Find(wheel, "Row 21");
  EXPECT_TRUE(row21.y >= 96 && row21.y < 656) << row21.y;
  for (const TextLine &line : wheel) EXPECT_NE(line.text, "Row 1") << "at y " << line.y;
}

// The y of the row whose text is exactly Text, or -1000 when it is not shown.
int RowY(const std::vector<TextLine> &lines, const std::string &text) {
  for (const TextLine &line : lines) {
    if (line.text == text) return line.y;
  }
  return -1000;
}

TEST_F(GalleryTest, ListContentFollowsADragFlingsOnAndFollowsTheThumb) {
  std::string before = dump_path + ".before", dragged = dump_path + ".dragged", flung = dump_path + ".flung",
              thumbed = dump_path + ".thumbed";
  std::string s = "key F5\nwait 300\nexpect-text \"Focus: Row 1\"\n";
  s += "dump-text " + before + "\n";
  // A slow drag 300 pixels up (100 pixels a second, too slow to fling on more than a few
  // pixels): the content follows the pointer and stays about where it is let go.
  s += "press 200 500\nwait 100\n";
  for (int y = 490; y >= 200; y -= 10) s += "mouse 200 " + std::to_string(y) + "\nwait 100\n";
  s += "release 200 200\nwait 800\n";
  s += "dump-text " + dragged + "\n";
  // A quick flick 150 pixels up: the content goes on moving after the release.
  s += "press 200 500\nwait 20\n";
  for (int y = 470; y >= 350; y -= 30) s += "mouse 200 " + std::to_string(y) + "\nwait 20\n";
  s += "release 200 350\nwait 1500\n";
  s += "dump-text " + flung + "\n";
  // Back to the top, then the thumb at the right edge dragged to the bottom: the last row.
  s += "key HOME\nwait 400\nexpect-text \"Focus: Row 1\"\n";
  s += "press 487 110\nwait 50\nmouse 487 400\nwait 50\nmouse 487 650\nwait 100\nrelease 487 650\nwait 800\n";
  s += "dump-text " + thumbed + "\n";
  Play(s);
  std::vector<TextLine> b = DumpedLines(before), d = DumpedLines(dragged), f = DumpedLines(flung),
                        t = DumpedLines(thumbed);
  for (const std::string &path : {before, dragged, flung, thumbed}) unlink(path.c_str());
  const int row10_before = RowY(b, "Row 10");
  ASSERT_GT(row10_before, 0);
  const int row10_dragged = RowY(d, "Row 10");
  ASSERT_GT(row10_dragged, 0) << "Row 10 should still be in view after the drag";
  EXPECT_NEAR(row10_before - row10_dragged, 300, 8) << "the content follows the pointer";
  EXPECT_EQ(RowY(d, "Row 1"), -1000);
  // After the flick the content has moved further than the pointer did.
  const int row20_dragged = RowY(d, "Row 20"), row20_flung = RowY(f, "Row 20");
  if (row20_dragged > 0 && row20_flung > 0) {
    EXPECT_GT(row20_dragged - row20_flung, 150 + 20) << "the fling carries the content on";
  } else {
    EXPECT_EQ(row20_flung, -1000) << "Row 20 scrolled out of view";
  }
  EXPECT_GT(RowY(t, "Row 40"), 96) << "the thumb at the bottom shows the last row";
  EXPECT_LT(RowY(t, "Row 40"), 656);
  EXPECT_EQ(RowY(t, "Row 1"), -1000);
}

TEST_F(GalleryTest, TreeNodesUnfoldFoldAndWalkAcrossLevels) {
  std::string shot = ShotPath("6-tree");
  std::string open_dump = dump_path + ".open";
  std::string s = "key F6\nwait 300\nexpect-text \"Focus: Storage\"\n";
  s += "expect-text \"Devices\"\nexpect-text \"Fans\"\nexpect-no-text \"SATA port 0\"\n";
  s += "key RIGHT\nwait 200\nexpect-text \"SATA port 0\"\nexpect-text \"M.2 slot\"\n";
  s += "key LEFT\nwait 200\nexpect-no-text \"SATA port 0\"\n";
  // Expand all unfolds every level; DOWN then walks every node in tree order.
  s += "click-text \"Expand all\"\nwait 300\nexpect-text \"USB port 2\"\n";
  s += "dump-text " + open_dump + "\n";
  s += "click-text \"Storage\"\nwait 200\nexpect-text \"Focus: Storage\"\n";
  for (const char *node : {"SATA port 0", "SATA port 1", "M.2 slot", "Devices", "USB", "USB port 1", "USB port 2",
                           "Network adapter", "Fans"}) {
    s += std::string("key DOWN\nwait 100\nexpect-text \"Focus: ") + node + "\"\n";
  }
  s += "key UP\nwait 100\nexpect-text \"Focus: Network adapter\"\n";
  s += "screenshot " + shot + "\n";
  s += "click-text \"Collapse all\"\nwait 300\nexpect-no-text \"USB port 2\"\nexpect-no-text \"SATA port 0\"\n";
  Play(s);
  ExpectScreenshot(shot);
  // Each level is indented by 20 pixels under its parent.
  std::vector<TextLine> open = DumpedLines(open_dump);
  unlink(open_dump.c_str());
  TextLine devices = Find(open, "Devices"), usb = Find(open, "USB"), port = Find(open, "USB port 1");
  EXPECT_NEAR(usb.x0 - devices.x0, 20, 2);
  EXPECT_NEAR(port.x0 - usb.x0, 20, 2);
}

}  // namespace
