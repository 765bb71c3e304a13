// The fan-curve graph: the conversions, the drag rules, the tooltip, saving and restoring,
// the bounds of its point arrays and the curves it draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/toolkit_charts/charts_fixture.h"

namespace toolkit_test {
namespace {

// The x axis spans 495 pixels for 0 to 100 degrees and the y axis 246 pixels for 100 down to 0
// percent, so y grows as the duty falls. Results round to the nearest whole number: 3 pixels are
// 0.61 degrees and give 1, 494 pixels are 99.8 and give 100, and 25 degrees are 123.75 pixels and
// give 124.
TEST(FanCurveConversions, MatchTheAxesOfTheChart) {
  struct Case {
    // A plain function pointer lets one table drive all three conversions, which share the INT32
    // to INT32 signature.
    const char *what;
    INT32 (*convert)(INT32);
    INT32 in, out;
  } cases[] = {
      {"left edge is 0 degrees", FanCurveTemperature, 0, 0},
      {"right edge is 100 degrees", FanCurveTemperature, 495, 100},
      {"one pixel short still rounds to 100", FanCurveTemperature, 494, 100},
      {"a fifth of the axis", FanCurveTemperature, 99, 20},
      {"half a degree rounds up", FanCurveTemperature, 3, 1},
      {"top is full duty", FanCurveDuty, 0, 100},
      {"bottom is no duty", FanCurveDuty, 246, 0},
      {"middle is half duty", FanCurveDuty, 123, 50},
      {"0 degrees at the left edge", FanCurvePixelX, 0, 0},
      {"100 degrees at the right edge", FanCurvePixelX, 100, 495},
      {"25 degrees", FanCurvePixelX, 25, 124},
  };
  for (const Case &c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.what;
}

// One degree is 4.95 pixels, so rounding to a whole pixel is off by at most half a pixel, about
// 0.1 degree. That is too little to reach the neighbouring temperature on the way back.
TEST(FanCurveConversions, EveryTemperatureSurvivesTheRoundTrip) {
  for (INT32 t = 0; t <= 100; t++) EXPECT_EQ(FanCurveTemperature(FanCurvePixelX(t)), t) << t;
}

// The curves do not lie in mode order. They start 40 bytes apart, at 16, 56, 96, 136 and 176, and
// belong to modes 0, 2, 1, 4 and 3. A lookup that computed the offset from the mode number would
// pick the wrong curve for modes 1 to 4.
TEST(FanCurveModes, PickTheirCurveOfTheBlockAndNoOther) {
  FAN_CURVE_TABLE table = {};
  struct Case {
    INT32 mode;
    size_t offset;  // -1: none
  } cases[] = {{0, 16}, {1, 96}, {2, 56}, {3, 176}, {4, 136}, {5, (size_t)-1}, {-1, (size_t)-1}, {255, (size_t)-1}};
  for (const Case &c : cases) {
    FAN_CURVE_POINTS *curve = FanCurveForMode(&table, c.mode);
    if (c.offset == (size_t)-1) {
      EXPECT_EQ(curve, nullptr) << c.mode;
    } else {
      ASSERT_NE(curve, nullptr) << c.mode;
      // Measuring the distance from the start of the block pins the layout as well as the choice,
      // so moving a field of the block fails here.
      EXPECT_EQ((size_t)((UINT8 *)curve - (UINT8 *)&table), c.offset) << c.mode;
    }
  }
}

// One handle moved (raised first, as a press does), the rules run at the flush.
struct DragCase {
  const char *what;
  INT32 mode;
  INT32 handle;
  // Chooses the axis for both the move and the check: true means that the target and the expected
  // values are y, false that they are x.
  bool vertical;
  // Chart pixels, not screen pixels. The value may lie outside the chart, to show where the rules
  // stop the handle.
  INT32 to;
  std::vector<INT32> expected;  // x or y of the five points afterwards
  // The default is the chart's bottom, 0 percent duty. Point 0 is the floor for the other handles,
  // so only a case that needs a higher floor changes it.
  INT32 first_y = 246;          // point 0's level
};

// The empty subclass only gives these tests a suite name of their own; setup and helpers come from
// ChartsTest.
class FanCurveDragTest : public ChartsTest {};

// Sideways, inner handles keep 5 degrees apart, counted in degrees and then turned into pixels:
// handle 1 at 99 is 20 degrees, so handle 2 stops at 25 degrees, pixel 124. The fixed end points
// need no such gap. Vertically, y may never increase from one point to the next, so a moved handle
// takes along the neighbours it passes, within the levels of points 0 and 4.
TEST_F(FanCurveDragTest, KeepsHandlesApartInsideTheEndsAndTheCurveMonotonic) {
  const DragCase cases[] = {
      {"handle 2 onto handle 1 stops 5 degrees after it", 3, 2, false, 99, {0, 99, 124, 297, 495}},
      {"handle 1 left of point 0 stops at point 0", 3, 1, false, -10, {0, 0, 198, 297, 495}},
      {"handle 3 beyond point 4 stops at point 4", 3, 3, false, 500, {0, 99, 198, 495, 495}},
      {"handle 1 onto handle 2 stops 5 degrees before it", 3, 1, false, 190, {0, 99 + 74, 198, 297, 495}},
      {"handle 2 onto handle 3 stops 5 degrees before it", 3, 2, false, 290, {0, 99, 272, 297, 495}},
      {"handle 3 onto handle 2 stops 5 degrees after it", 3, 3, false, 200, {0, 99, 198, 223, 495}},
      {"a free place is kept", 3, 2, false, 150, {0, 99, 150, 297, 495}},
      {"a stored curve's handles follow no rule", 0, 2, false, 99, {0, 99, 99, 297, 495}},
      {"lowering handle 2 lowers handle 1 with it", 3, 2, true, 200, {246, 200, 200, 62, 10}},
      {"raising handle 2 raises handle 3 with it", 3, 2, true, 40, {246, 185, 40, 40, 10}},
      {"handle 3 stops at the last point's level", 3, 3, true, 3, {246, 185, 123, 10, 10}},
      {"handle 2 above the last point takes handle 3 only to that level", 3, 2, true, 3,
       {246, 185, 10, 10, 10}},
      {"a handle stops at the chart's bottom", 3, 1, true, 300, {246, 245, 123, 62, 10}},
      {"a handle stops at the chart's top", 3, 1, true, -20, {246, 10, 10, 10, 10}},
      {"a handle below point 0 rises to its level", 3, 1, true, 220, {200, 200, 123, 62, 10}, 200},
      {"a stored curve's levels follow no rule", 1, 2, true, 200, {246, 185, 200, 62, 10}},
  };
  for (const DragCase &c : cases) {
    std::vector<INT32> ys = kYs;
    ys[0] = c.first_y;
    CFanCurveGraph *g = GraphWithPoints(kXs, ys);
    // The points are built in the user mode and the case's mode is set afterwards, so a stored
    // mode is tested with the same handles in place.
    g->SetMode(c.mode);
    CWidget *handle = g->PointList->Points[c.handle];
    handle->BringToFront();
    if (c.vertical) {
      handle->SetY(c.to);
    } else {
      handle->SetX(c.to);
    }
    // The target set above is the raw one; the positions are read only after this flush, when the
    // rules have corrected it.
    Flush();
    EXPECT_EQ(c.vertical ? Ys(g) : Xs(g), c.expected) << c.what;
    g->Widget->DeletingDestructor(1);
    // Runs what is still queued before the next case builds its own graph.
    Flush();
  }
}

TEST_F(FanCurveDragTest, ShowsOnlyTheInnerHandlesOfTheUserCurve) {
  CFanCurveGraph *g = GraphWithPoints(kXs, kYs);
  struct Case {
    INT32 mode;
    std::vector<int> visible;
    UINT8 editable;
  } cases[] = {{3, {0, 1, 1, 1, 0}, 1}, {0, {0, 0, 0, 0, 0}, 0}, {4, {0, 0, 0, 0, 0}, 0}, {3, {0, 1, 1, 1, 0}, 1}};
  // Mode 3 comes first and last, so the test also shows that the handles come back after modes
  // that hide them.
  for (const Case &c : cases) {
    g->SetMode(c.mode);
    std::vector<int> visible;
    for (INT32 i = 0; i < g->PointList->Count; i++) visible.push_back(g->PointList->Points[i]->GetVisible());
    EXPECT_EQ(visible, c.visible) << c.mode;
    EXPECT_EQ(g->PointList->Editable, c.editable) << c.mode;
  }
  // The handles can be dragged on both axes, outside any layout.
  CElementBase *e = (CElementBase *)g->PointList->Points[2]->GetEventHandler();
  EXPECT_EQ(e->DragFlag, 1);
  EXPECT_EQ(e->DragTracker.AxisMode, DRAG_AXIS_BOTH);
  EXPECT_EQ(g->PointList->Points[2]->GetExcludeFromLayout(), 1);
}

class FanCurveTooltipTest : public ChartsTest {
 protected:
  // Presses handle 2 with the pointer at (px, py), moves it to x and lets the rules run.
  CWidget *DragHandle2(CFanCurveGraph *g, INT32 px, INT32 py, INT32 x) {
    CWidget *handle = g->PointList->Points[2];
    // The pointer image and the event loop both hold a pointer position. They are set to the same
    // place so that the two agree.
    cursor->Widget->SetX(px);
    cursor->Widget->SetY(py);
    GetEventLoop()->PointerX = px;
    GetEventLoop()->PointerY = py;
    // The press has to come before the move: the same move without a press shows no tip, as the
    // next test checks.
    handle->GetEventHandler()->OnPointerDown(0, 0, 1, handle);
    handle->SetX(x);
    Flush();
    return handle;
  }
};

// The tip needs 116 pixels to the right of the pointer and 58 below it. On the 1024 by 768 screen,
// x 908 and y 710 are the last places that show it.
TEST_F(FanCurveTooltipTest, TellsTemperatureAndDutyUnlessThePointerIsNearTheEdge) {
  struct Case {
    const char *what;
    INT32 px, py;
    bool shown;
  } cases[] = {
      {"in the middle of the screen", 500, 300, true},
      {"116 pixels from the right edge", 1024 - 116, 300, true},
      {"115 pixels from the right edge", 1024 - 115, 300, false},
      {"58 pixels from the bottom edge", 500, 768 - 58, true},
      {"57 pixels from the bottom edge", 500, 768 - 57, false},
  };
  for (const Case &c : cases) {
    CFanCurveGraph *g = GraphWithPoints(kXs, kYs);
    // The tip is shared by all cases and no case releases the handle, so a tip left over from the
    // previous case would otherwise count as shown.
    tip->Widget->SetVisible(0);
    DragHandle2(g, c.px, c.py, 150);
    EXPECT_EQ(tip->Widget->GetVisible() != 0, c.shown) << c.what;
    if (c.shown) {
      EXPECT_EQ(tip->Widget->GetX(), c.px) << c.what;
      EXPECT_EQ(tip->Widget->GetY(), c.py + 32) << c.what;
      ASSERT_NE(tip->TipText, nullptr);
      // Handle 2 was moved to x 150, which is 30.3 degrees and rounds to 30. Its y is still 123,
      // half of 246, so the duty is 50 percent.
      EXPECT_EQ(std::u16string((const char16_t *)tip->TipText), u"Temperature: 30\u00B0C\nFan Power Duty: 50%")
          << c.what;
      EXPECT_EQ(screen->GetLastChild(), tip->Widget) << "in front: " << c.what;
    }
    g->Widget->DeletingDestructor(1);
    Flush();
  }
}

TEST_F(FanCurveTooltipTest, NoTipWithoutADragAndTheReleaseHidesItAndTellsTheOwner) {
  CFanCurveGraph *g = GraphWithPoints(kXs, kYs);
  g->SetBinding(&gChartNode);
  g->SetActivateCallback(RecordChartEvent);
  tip->Widget->SetVisible(0);
  // Moved without a press (by the program): no tip.
  CWidget *handle = g->PointList->Points[2];
  handle->BringToFront();
  handle->SetX(150);
  Flush();
  EXPECT_EQ(tip->Widget->GetVisible(), 0);

  // The handle already stands at 150, so 160 makes this a real move.
  DragHandle2(g, 500, 300, 160);
  ASSERT_EQ(tip->Widget->GetVisible(), 1);
  // Dragging alone does not mark the graph as changed; the release does.
  EXPECT_EQ(g->Modified, 0);
  handle->GetEventHandler()->OnPointerUp(0, 0, 1, handle);  // rises to the graph
  EXPECT_EQ(tip->Widget->GetVisible(), 0);
  EXPECT_EQ(tip->Widget->GetWidth(), 0);
  EXPECT_EQ(g->Modified, 1);
  // Comparing the whole list also proves that the drag itself reported nothing and that the
  // release reported once.
  EXPECT_EQ(gChartEvents, std::vector<INT32>{WIDGET_EVENT_ACTIVATE});
  g->Widget->DeletingDestructor(1);
}

class FanCurveSaveTest : public ChartsTest {};

// Values travel both ways: the property block fills the graph's fields, and SavePoints copies the
// live points and those fields into Settings. RestoreSavedPoints moves the handles back to the
// saved user curve, in mode 3 only.
TEST_F(FanCurveSaveTest, SavesRestoresAndWritesTheBlockBack) {
  FAN_CURVE_TABLE table = {};
  table.StopFlag = 1;
  table.PwmWord = 0x1234;
  table.FanType = 2.5f;
  CFanCurveGraph *g = MakeGraph(&table);
  EXPECT_EQ(g->StopFlag, 1);
  EXPECT_EQ(g->PwmWord, 0x1234u);
  EXPECT_EQ(g->FanType, 2.5f);
  for (size_t i = 0; i < kXs.size(); i++) AddPoint(g, kXs[i], kYs[i]);
  g->SetMode(3);
  Flush();
  g->Modified = 1;
  // The flag and the word now differ from the block's 1 and 0x1234, so finding them in Settings
  // proves that the save copied them.
  g->StopFlag = 0;
  g->PwmWord = 77;
  g->SavePoints();
  EXPECT_EQ(std::vector<INT32>(g->Settings.UserCurve.X, g->Settings.UserCurve.X + 5), kXs);
  EXPECT_EQ(std::vector<INT32>(g->Settings.UserCurve.Y, g->Settings.UserCurve.Y + 5), kYs);
  EXPECT_EQ(g->Settings.StopFlag, 0);
  EXPECT_EQ(g->Settings.PwmWord, 77u);
  EXPECT_EQ(g->Modified, 0);

  // Moved, then restored in mode 3; outside mode 3 a restore does nothing.
  g->PointList->Points[2]->SetX(150);
  g->PointList->Points[2]->SetY(100);
  g->SetMode(0);
  g->RestoreSavedPoints();
  EXPECT_EQ(Xs(g)[2], 150);
  g->SetMode(3);
  // Set again so that the check below shows the restore clearing it.
  g->Modified = 1;
  g->RestoreSavedPoints();
  Flush();
  EXPECT_EQ(Xs(g), kXs);
  EXPECT_EQ(Ys(g), kYs);
  EXPECT_EQ(g->Modified, 0);

  INT32 out[10] = {};
  // The output holds the five x values first and the five y values after them, so the caller must
  // provide ten INT32.
  g->GetPoints(out);
  EXPECT_EQ(std::vector<INT32>(out, out + 5), kXs);
  EXPECT_EQ(std::vector<INT32>(out + 5, out + 10), kYs);
  g->Widget->DeletingDestructor(1);
}

TEST_F(FanCurveSaveTest, AShortBlockIsNotRead) {
  FAN_CURVE_TABLE table = {};
  table.StopFlag = 1;
  table.PwmWord = 99;
  CFanCurveGraph *g = MakeGraph();
  // One byte less than the full structure is enough for the whole record to be ignored; no part of
  // it is taken over.
  g->ApplyProperties(Property(PROP_FAN_CURVE_TABLE, &table, sizeof(table) - 1));
  EXPECT_EQ(g->StopFlag, 0);
  EXPECT_EQ(g->PwmWord, 0u);
  g->Widget->DeletingDestructor(1);
}

// Whatever number of points the page adds, the five-point arrays are never overrun.
TEST_F(FanCurveSaveTest, MoreOrFewerPointsStayInsideTheArrays) {
  // Two limits apply: the list records at most 11 points, and only the first five of them take
  // part in the curve. With 14 points added, 11 are recorded and 5 are used.
  struct Case {
    int points;
    int recorded;
    int curve;  // points that take part
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {5, 5, 5}, {8, 8, 5}, {14, 11, 5}};
  for (const Case &c : cases) {
    CFanCurveGraph *g = MakeGraph();
    for (int i = 0; i < c.points; i++) AddPoint(g, i * 30, 200 - i * 10);
    EXPECT_EQ(g->PointList->Count, c.recorded) << c.points;
    g->SetMode(3);
    Flush();
    struct {
      INT32 points[10];
      INT32 guard[4];
    } out;
    // The pattern serves two checks: the guard words must keep it, and an x that still holds it
    // was not written. No coordinate used here comes near that value.
    memset(&out, 0x5A, sizeof(out));
    g->GetPoints(out.points);
    for (INT32 word : out.guard) EXPECT_EQ((UINT32)word, 0x5A5A5A5Au) << c.points;
    int written = 0;
    for (int i = 0; i < 5; i++) written += (UINT32)out.points[i] != 0x5A5A5A5Au;
    EXPECT_EQ(written, c.curve) << c.points;

    // The user curve starts at byte 176 and takes 40 bytes, so a sixth point saved there would
    // spill past byte 216. The pattern in the reserved bytes would show it.
    memset(g->Settings.Reserved216, 0xA5, sizeof(g->Settings.Reserved216));
    g->SavePoints();
    g->RestoreSavedPoints();
    for (UINT8 b : g->Settings.Reserved216) EXPECT_EQ(b, 0xA5) << c.points;
    Drawn d;
    Draw(g, &d);  // the sanitizers watch the reads
    // A line needs two points, so with none or one the surface must stay blank.
    if (c.curve >= 2) {
      EXPECT_FALSE(d.Empty()) << c.points;
    } else {
      EXPECT_TRUE(d.Empty()) << c.points;
    }
    g->Widget->DeletingDestructor(1);
    Flush();
  }
}

TEST_F(FanCurveSaveTest, ARemovedPointLeavesTheArray) {
  CFanCurveGraph *g = GraphWithPoints(kXs, kYs);
  CWidget *chart = g->GetChildParent();
  chart->RemoveChild(g->PointList->Points[4]);  // destroyed: the chart held it
  EXPECT_EQ(g->PointList->Count, 4);
  INT32 out[10] = {};
  g->GetPoints(out);
  // Point 3 keeps its index because the removed point was the last one.
  EXPECT_EQ(out[3], kXs[3]);
  // Saving with four points must work from the reduced count and not touch the destroyed fifth
  // one.
  g->SavePoints();
  g->Widget->DeletingDestructor(1);
}

class FanCurveDrawTest : public ChartsTest {};

TEST_F(FanCurveDrawTest, DrawsTheCurveOfTheMode) {
  FAN_CURVE_TABLE table = {};
  const INT32 xs[5] = {0, 100, 200, 300, 495};
  const INT32 ys[5] = {240, 200, 150, 100, 20};
  memcpy(table.Mode0Curve.X, xs, sizeof(xs));
  memcpy(table.Mode0Curve.Y, ys, sizeof(ys));
  // Only the x values are copied, so this curve keeps the zero y values of the cleared table.
  memcpy(table.Mode4Curve.X, xs, sizeof(xs));
  memcpy(table.UserCurve.X, kXs.data(), 20);
  memcpy(table.UserCurve.Y, kYs.data(), 20);
  CFanCurveGraph *g = MakeGraph(&table);
  for (size_t i = 0; i < kXs.size(); i++) AddPoint(g, kXs[i], kYs[i]);
  // At x 198 the live curve now passes y 60 and the saved one y 123, so mode 3 can be checked for
  // both colours at separate pixels.
  g->PointList->Points[2]->SetY(60);  // the live handle 2 away from the saved curve
  // The pixels are surface coordinates, the chart position plus the margin of 10: chart point
  // (200, 150) is read at (210, 160). Each lies on a point of its curve, where no slope has to be
  // worked out.
  struct Case {
    INT32 mode;
    int x, y;  // a pixel on the expected curve
    SkColor colour;
  } cases[] = {
      {0, kMargin + 200, kMargin + 150, FAN_CURVE_STORED_COLOR},
      {3, kMargin + 198, kMargin + 60, FAN_CURVE_LIVE_COLOR},
      {3, kMargin + 198, kMargin + 123, FAN_CURVE_SAVED_COLOR},
      // Curve 4 has every y at 0: its points run along the chart's top.
      {4, kMargin + 200, kMargin, FAN_CURVE_STORED_COLOR},
  };
  for (const Case &c : cases) {
    g->SetMode(c.mode);
    Drawn d;
    Draw(g, &d);
    EXPECT_EQ(d.At(c.x, c.y), c.colour) << c.mode;
  }
  // These modes have no curve in the block, and the live handles must not be drawn for them
  // either.
  for (INT32 mode : {5, 6, -1, 1000}) {
    g->SetMode(mode);
    Drawn d;
    Draw(g, &d);
    EXPECT_TRUE(d.Empty()) << mode;
  }
  g->Widget->DeletingDestructor(1);
}

// The user curve starts up the left edge, or with the stop flag along the bottom edge.
TEST_F(FanCurveDrawTest, TheStopFlagStartsTheUserCurveAlongTheBottom) {
  // This is 256, the surface row of chart y 246, where the duty is 0.
  const int bottom = kGraphHeight - kMargin;  // the corner's y
  struct Case {
    UINT8 stop;
    bool left_edge, bottom_edge;
  } cases[] = {{0, true, false}, {1, false, true}};
  for (const Case &c : cases) {
    FAN_CURVE_TABLE table = {};
    table.StopFlag = c.stop;
    memcpy(table.UserCurve.X, kXs.data(), 20);
    memcpy(table.UserCurve.Y, kYs.data(), 20);
    CFanCurveGraph *g = MakeGraph(&table);
    for (size_t i = 0; i < kXs.size(); i++) AddPoint(g, kXs[i], kYs[i]);
    g->SetMode(3);
    Drawn d;
    Draw(g, &d);
    // Point 1 stands at (99, 185): the start runs from the corner (10, 256) to (10, 195)
    // or to (109, 256).
    EXPECT_EQ(d.Alpha(kMargin, kMargin + 220) != 0, c.left_edge) << (int)c.stop;
    // The two samples lie inside one start line each: (10, 230) between y 195 and 256 on the left
    // edge, and (60, 256) between x 10 and 109 on the bottom. Each case expects one drawn and the
    // other blank.
    EXPECT_EQ(d.Alpha(kMargin + 50, bottom) != 0, c.bottom_edge) << (int)c.stop;
    g->Widget->DeletingDestructor(1);
  }
}

TEST_F(FanCurveDrawTest, ASavePendingTakesThePointsAtTheNextDraw) {
  CFanCurveGraph *g = GraphWithPoints(kXs, kYs);
  // The flag asks for a save without doing it. The next Draw copies the points into Settings and
  // clears both this flag and Modified, so drawing here changes state.
  g->PointList->SavePending = 1;
  g->Modified = 1;
  Drawn d;
  Draw(g, &d);
  EXPECT_EQ(g->PointList->SavePending, 0);
  EXPECT_EQ(std::vector<INT32>(g->Settings.UserCurve.X, g->Settings.UserCurve.X + 5), kXs);
  EXPECT_EQ(g->Modified, 0);
  g->Widget->DeletingDestructor(1);
}

}  // namespace
}  // namespace toolkit_test
