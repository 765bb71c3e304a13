// The line chart: the history fill and line at every scale, the inputs it must not draw
// from, the fan curve of the block's mode, short records and the timer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/toolkit_charts/charts_fixture.h"
#include "toolkit/widgets/line_chart.h"

namespace toolkit_test {
namespace {

// The fill image: opaque blue, 4 x 4, for id 1838 only.
SkBitmap gFill;
// Ids asked for through LoadFill since SetUp last cleared the list. LoadFill adds each id before
// it checks it, so a request for another image shows up here too.
std::vector<UINT16> gLoadedIds;
SkBitmap *LoadFill(const EFI_GUID *Source, UINT16 Id) {
  gLoadedIds.push_back(Id);
  if (Id != LINE_CHART_FILL_IMAGE) return nullptr;
  // The bitmap is made on the first request, when its width is still 0, and kept for the later
  // tests. It lives in a global, so the pointer handed out stays valid after a chart is gone.
  if (gFill.width() == 0) {
    gFill.setConfig(SkBitmap::kARGB_8888_Config, 4, 4);
    gFill.allocPixels();
    gFill.eraseColor(0xFF0000FF);
  }
  return &gFill;
}

constexpr SkColor kBlue = 0xFF0000FF;

class LineChartTest : public ChartsTest {
 protected:
  // The loader is global, so the old one is kept here and put back in TearDown. Without that,
  // later tests in the same process would still load their images through LoadFill.
  void SetUp() override {
    ChartsTest::SetUp();
    saved_loader_ = gWidgetImageLoader;
    gWidgetImageLoader.LoadPackaged = LoadFill;
    gLoadedIds.clear();
  }
  void TearDown() override {
    gWidgetImageLoader = saved_loader_;
    ChartsTest::TearDown();
  }

  // A history chart of `count` samples (as wide) and 20 high, with the given full scale.
  CLineChart *History(UINT32 count, UINT16 full_scale, UINT16 sample) {
    // The fixture does not keep the chart. The test that asked for it ends it with
    // chart->Widget->DeletingDestructor(1).
    CLineChart *c = new CLineChart(content);
    LINE_CHART_RECORD record = {};
    record.Mode = LINE_CHART_MODE_HISTORY;
    record.FullScale = full_scale;
    UINT32 height = 20;
    PROPERTY_RECORD *list = Property(PROP_WIDTH, &count, 4);
    Property(PROP_HEIGHT, &height, 4, list);
    Property(PROP_LINE_CHART_RECORD, &record, sizeof(record), list);
    c->ApplyProperties(list);
    c->SetWidget(nullptr);
    // The samples are written straight into the chart once the properties are applied. The loop
    // goes by the chart's own SampleCount and not by count, so it cannot write past what the chart
    // holds.
    for (UINT64 i = 0; i < c->SampleCount; i++) c->Samples[i] = sample;
    return c;
  }

  // A curve chart of 200 x 100 with insets 10 and 5 showing the block's mode.
  CLineChart *Curve(FAN_CURVE_TABLE *table, UINT16 record_length = sizeof(LINE_CHART_RECORD)) {
    CLineChart *c = new CLineChart(content);
    LINE_CHART_RECORD record = {};
    record.Mode = 1;
    UINT32 w = 200, h = 100, left = 10, bottom = 5, colour = 0xFFFF00FF;
    PROPERTY_RECORD *list = Property(PROP_WIDTH, &w, 4);
    Property(PROP_HEIGHT, &h, 4, list);
    Property(PROP_FAN_CURVE_TABLE, table, sizeof(*table), list);
    // The two margins move the curve right by 10 and down by 5, so the table's point (80, 40) is
    // looked for at (90, 45).
    Property(PROP_CHART_LEFT_MARGIN, &left, 4, list);
    Property(PROP_CHART_TOP_MARGIN, &bottom, 4, list);
    Property(PROP_LINE_CHART_RECORD, &record, record_length, list);
    Property(PROP_LINE_CHART_COLOR, &colour, 4, list);
    c->ApplyProperties(list);
    c->SetWidget(nullptr);
    return c;
  }

  WIDGET_IMAGE_LOADER saved_loader_ = {};
};

// The chart is 20 high, so a sample of 50 out of 100 fills 10 rows from the bottom: the line lies
// on row 10 and the image shows below it. At full scale the line is on row 0 and row 10 is plain
// image.
TEST_F(LineChartTest, HistoryFillsUnderItsLineAtEveryScale) {
  struct Case {
    const char *what;
    UINT16 full_scale, sample;
    bool filled;       // the image under the line, at mid height
    int line_y;        // a row the line lies on (-1: not on the chart)
  } cases[] = {
      {"samples at the full scale fill the chart, line along the top", 100, 100, true, 0},
      {"samples above the full scale are drawn at the full scale", 100, 250, true, 0},
      {"half the scale fills the lower half", 100, 50, false, 10},
      {"samples of 0 show no image", 100, 0, false, -1},
  };
  for (const Case &c : cases) {
    CLineChart *chart = History(40, c.full_scale, c.sample);
    EXPECT_EQ(chart->Widget->GetWidth(), 40) << "one sample a pixel column: " << c.what;
    Drawn d;
    Draw(chart, &d);
    // In the half scale case row 10 carries the line, so its colour is a blend and not pure blue.
    // That is why filled is false there although the image begins at that height.
    EXPECT_EQ(d.At(20, 10) == kBlue, c.filled) << c.what;
    EXPECT_EQ(d.At(20, 15), c.sample == 0 ? 0u : kBlue) << c.what;
    if (c.line_y >= 0) {
      // The translucent white line over the blue image.
      SkColor on_line = d.At(20, c.line_y);
      EXPECT_NE(on_line, kBlue) << c.what;
      // The image has no red at all, so red above 0x40 can only come from the line drawn over it.
      EXPECT_GT(SkColorGetR(on_line), 0x40u) << c.what;
    }
    if (c.sample == 0) {
      EXPECT_TRUE(d.Empty()) << c.what;
    }
    chart->Widget->DeletingDestructor(1);
  }
}

TEST_F(LineChartTest, DrawsNothingFromAZeroScaleOrNoSamples) {
  struct Case {
    const char *what;
    UINT32 count;
    UINT16 full_scale;
  } cases[] = {{"zero full scale", 40, 0}, {"no samples", 0, 100}, {"no samples and no scale", 0, 0}};
  for (const Case &c : cases) {
    CLineChart *chart = History(c.count, c.full_scale, 60);
    // The case without samples was built with a width of 0. Widening it to 40 makes sure that the
    // empty drawing comes from the missing samples and not from a missing area.
    chart->Widget->SetWidth(40);
    Drawn d;
    Draw(chart, &d);
    EXPECT_TRUE(d.Empty()) << c.what;
    // The chart must give up before it even asks for the fill image. The list is not cleared
    // between the cases, so a request in one case would fail the later ones as well.
    EXPECT_TRUE(gLoadedIds.empty()) << c.what;
    chart->Widget->DeletingDestructor(1);
  }
}

TEST_F(LineChartTest, DrawsTheCurveOfTheBlocksModeAndRefusesOthers) {
  FAN_CURVE_TABLE table = {};
  const INT32 xs[5] = {0, 40, 80, 120, 170};
  const INT32 ys[5] = {80, 60, 40, 20, 0};
  for (FAN_CURVE_POINTS *curve : {&table.Mode0Curve, &table.Mode1Curve, &table.Mode2Curve, &table.Mode4Curve}) {
    memcpy(curve->X, xs, sizeof(xs));
    memcpy(curve->Y, ys, sizeof(ys));
  }
  memcpy(table.UserCurve.X, xs, sizeof(xs));
  memcpy(table.UserCurve.Y, ys, sizeof(ys));
  // Mode 2's curve lies lower than the others: the mode picks it, not mode 1's.
  for (INT32 &y : table.Mode2Curve.Y) y += 10;
  // All the curves share x = 80 at their third point. Its height is 40, or 50 for mode 2, which
  // puts the expected pixel at (90, 45) or (90, 55).
  struct Case {
    INT32 mode;
    bool drawn;
    int x, y;  // a point of the expected curve (x + 10, y + 5)
  } cases[] = {
      {0, true, 10 + 80, 5 + 40},  {1, true, 10 + 80, 5 + 40}, {2, true, 10 + 80, 5 + 50},
      {3, true, 10 + 80, 5 + 40},  {4, true, 10 + 80, 5 + 40}, {5, false, 0, 0},
      {-1, false, 0, 0},           {0x7FFFFFFF, false, 0, 0},
  };
  for (const Case &c : cases) {
    // Modes outside 0 to 4 must leave the surface empty. The negative and the largest value would
    // reach far outside the table if the mode were used as an index unchecked.
    table.FanMode = c.mode;
    CLineChart *chart = Curve(&table);
    Drawn d;
    Draw(chart, &d);
    if (c.drawn) {
      EXPECT_EQ(d.At(c.x, c.y), 0xFFFF00FFu) << c.mode;
    } else {
      EXPECT_TRUE(d.Empty()) << c.mode;
    }
    chart->Widget->DeletingDestructor(1);
  }
}

TEST_F(LineChartTest, TheUserCurveStartsAtTheHeightOfItsSecondPoint) {
  FAN_CURVE_TABLE table = {};
  const INT32 xs[5] = {0, 40, 80, 120, 170};
  const INT32 ys[5] = {90, 60, 40, 20, 0};
  memcpy(table.UserCurve.X, xs, sizeof(xs));
  memcpy(table.UserCurve.Y, ys, sizeof(ys));
  table.FanMode = FAN_CURVE_MODE_USER;
  CLineChart *chart = Curve(&table);
  Drawn d;
  Draw(chart, &d);
  // The table passed in has 90 here; the chart's own settings take the 60 of the second point.
  EXPECT_EQ(chart->FanSettings.UserCurve.Y[0], 60);
  EXPECT_EQ(d.At(10, 5 + 60), 0xFFFF00FFu) << "the left edge rises to the second point's height";
  EXPECT_EQ(d.At(10 + 20, 5 + 60), 0xFFFF00FFu) << "flat to the second point";
  // A slope from (0, 90) to (40, 60) would pass through (20, 75), so that pixel must stay clear.
  EXPECT_EQ(d.Alpha(10 + 20, 5 + 75), 0u) << "no slope from the first point's own height";
  chart->Widget->DeletingDestructor(1);
}

// The two records are 4 bytes and 1 byte short. Their fields are set to values other than 0, so
// the zeros found in the chart show that a short record is left out as a whole, not read in part.
TEST_F(LineChartTest, ShortRecordsAreNotRead) {
  FAN_CURVE_TABLE table = {};
  table.FanMode = 2;
  CLineChart *chart = new CLineChart(content);
  LINE_CHART_RECORD record = {};
  record.Mode = 1;
  record.FullScale = 100;
  PROPERTY_RECORD *list = Property(PROP_FAN_CURVE_TABLE, &table, sizeof(table) - 4);
  Property(PROP_LINE_CHART_RECORD, &record, sizeof(record) - 1, list);
  chart->ApplyProperties(list);
  EXPECT_EQ(chart->FanSettings.FanMode, 0);
  EXPECT_EQ(chart->Record.Mode, 0);
  EXPECT_EQ(chart->Record.FullScale, 0);
  EXPECT_EQ(chart->Widget->GetDrawImage(), 1);
  chart->SetWidget(nullptr);
  chart->Widget->DeletingDestructor(1);
}

TEST_F(LineChartTest, ItsTimerTellsTheOwnerAndGoesWithTheChart) {
  CLineChart *chart = History(10, 100, 0);
  chart->SetBinding(&gChartNode);
  chart->SetActivateCallback(RecordChartEvent);
  ASSERT_TRUE(chart->StartTimer(1));
  // The timer id carries a flag bit; with it masked off, the rest is the index into
  // CallbackTimers. The next line stops the test before an index out of range is used.
  UINT32 entry = chart->TimerId & ~CALLBACK_TIMER_ID_FLAG;
  ASSERT_LT(entry, (UINT32)WIDGET_TIMER_ENTRIES);
  CWidgetTimerManager *timers = GetWidgetTimerManager();
  EXPECT_EQ(timers->CallbackTimers[entry].Active, 1);
  // The tick is made by hand, so the test does not wait for a real timer.
  timers->OnTimer();
  EXPECT_EQ(gChartEvents, std::vector<INT32>{WIDGET_EVENT_PAGE_TICK});
  chart->Widget->DeletingDestructor(1);
  EXPECT_EQ(timers->CallbackTimers[entry].Active, 0) << "a timer must not outlive its chart";
}

TEST_F(LineChartTest, HiddenStateHidesIt) {
  CLineChart *chart = History(10, 100, 0);
  chart->SetState(WIDGET_STATE_HIDDEN);
  EXPECT_EQ(chart->Widget->GetVisible(), 0);
  // Disabled is not hidden: leaving the hidden state for it makes the chart visible again.
  chart->SetState(WIDGET_STATE_DISABLED);
  EXPECT_EQ(chart->Widget->GetVisible(), 1);
  EXPECT_EQ(chart->GetChildParent(), chart->Widget);
  chart->Widget->DeletingDestructor(1);
}

}  // namespace
}  // namespace toolkit_test
