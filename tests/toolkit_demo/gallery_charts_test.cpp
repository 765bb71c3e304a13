// The gallery's charts screen in the simulator: the user drags the fan curve's handles with
// the pointer and reads the points under the graph, switches the shown curve with the keys
// and the pointer, saves and restores the user curve.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::GalleryTest;
using gallery::In;
using gallery::ShotPath;
using gallery::TextLine;

// Handle 2 of the user curve stands at chart (247, 123): the graph's chart starts at
// screen (16, 124), so its centre is at (273, 257).
const char kHandle2[] = "273 257";

TEST_F(GalleryTest, ChartsScreenDragsTheFanCurveAndTellsItsPoints) {
  std::string shot = ShotPath("11-charts");
  std::string s = "key F11\nwait 300\n";
  s += "expect-text \"Points: 0,0 25,25 50,50 75,75 100,100\"\n";
  s += "expect-text \"Showing: Curve 3 (user)\"\n";
  // Up 57 pixels and right 50: 60 degrees at 73 % duty.
  s += std::string("press ") + kHandle2 + "\nwait 100\nmouse 300 230\nwait 100\nmouse 323 200\nwait 100\n";
  s += "release 323 200\nwait 200\n";
  s += "expect-text \"Points: 0,0 25,25 60,73 75,75 100,100\"\n";
  // Further right than handle 3: it stops 5 degrees before it.
  s += "press 323 200\nwait 100\nmouse 380 200\nwait 100\nmouse 420 200\nwait 100\nrelease 420 200\nwait 200\n";
  s += "expect-text \"Points: 0,0 25,25 70,73 75,75 100,100\"\n";
  s += "dump-text " + dump_path + "\n";
  s += "screenshot " + shot + "\n";
  // Saved, dragged down again, restored.
  s += "click-text \"Save\"\nwait 200\n";
  s += "press 373 200\nwait 100\nmouse 373 240\nwait 100\nrelease 373 240\nwait 200\n";
  s += "expect-text \"Points: 0,0 25,25 70,57 75,75 100,100\"\n";
  s += "click-text \"Restore\"\nwait 200\n";
  s += "expect-text \"Points: 0,0 25,25 70,73 75,75 100,100\"\n";
  // A stored curve by the pointer, the user curve back by the keys.
  s += "click-text \"Curve 0\"\nwait 200\n";
  s += "expect-text \"Showing: Curve 0\"\nexpect-text \"Points: 0,0 30,15 50,35 70,60 100,100\"\n";
  s += "expect-text \"Focus: Curve 0\"\n";
  s += "key RIGHT\nwait 100\nexpect-text \"Focus: Curve 1\"\nkey DOWN\nwait 100\nkey TAB\nwait 100\n";
  s += "expect-text \"Focus: Curve 3 (user)\"\nkey ENTER\nwait 200\n";
  s += "expect-text \"Showing: Curve 3 (user)\"\nexpect-text \"Points: 0,0 25,25 70,73 75,75 100,100\"\n";
  s += "key LEFT\nwait 100\nexpect-text \"Focus: Curve 2\"\n";
  Play(s);
  ExpectScreenshot(shot);

  std::vector<TextLine> lines = DumpedLines(dump_path);
  TextLine points = Find(lines, "Points:");
  EXPECT_NEAR(points.x0, 16, 4);
  EXPECT_NEAR(points.y, 96 + 300, 8) << "under the graph";
  Find(lines, "History line chart");
  Find(lines, "Separators:");
}

}  // namespace
