// The line chart: a small drawing-only chart that shows either a history of samples as a
// filled area under a polyline (the system-information pages' live readings), or a fan
// curve of five points taken from a fan settings block.
//
// History mode: the front end writes the samples into the sample buffer (one a pixel
// column, shifted by the front end itself) and asks for a repaint; each sample is drawn at
// its height within the full scale of the chart record, the area under the line filled
// with packaged image 1838 of the widget's image source, the line over it. Curve mode: the
// curve of the fan mode the settings block names, shifted by the left and bottom insets.
// A chart registered with a callback timer reports each tick to its owner as event 23.
//
// The settings block and the chart record come from outside and are copied only when the
// records hold them whole; a fan mode outside 0-4, a zero full scale and an empty sample
// buffer draw nothing, and samples above the full scale are drawn at the full scale.
#pragma once

#include <stddef.h>

#include "toolkit/event_loop.h"
#include "toolkit/widgets/fan_curve_graph.h"
#include "toolkit/widgets/widget_base.h"

// Property ids of the line chart (besides 303, the sample count, and the fan graph's 361,
// 364 and 365: the settings block, the left and the bottom inset).
#define PROP_LINE_CHART_RECORD 387  // a whole LINE_CHART_RECORD (16 bytes)
#define PROP_LINE_CHART_COLOR 389   // u32 ARGB: the curve's colour

#define LINE_CHART_MODE_HISTORY 0
#define LINE_CHART_DEFAULT_COLOR 0xFFF2B700u
#define LINE_CHART_HISTORY_LINE_COLOR 0x77FFFFFFu
// The packaged image under a history line.
#define LINE_CHART_FILL_IMAGE 1838
// The points of a curve: the corner, the left edge, five points, the right edge.
#define LINE_CHART_CURVE_POINTS (FAN_CURVE_POINT_COUNT + 3)

#pragma pack(push, 1)
typedef struct {
  UINT8 Mode;  // 0 history, any other value the fan curve
  UINT8 Reserved1[3];
  UINT16 Minimum;    // kept; the history starts at 0
  UINT16 FullScale;  // the sample value drawn at the top
  UINT8 Reserved8[8];
} LINE_CHART_RECORD;
#pragma pack(pop)

static_assert(sizeof(LINE_CHART_RECORD) == 16, "the chart record");
static_assert(offsetof(LINE_CHART_RECORD, FullScale) == 6, "full scale at bytes 6-7");

class CLineChart;

// The chart's timer: each tick reports event 23 to the chart's owner.
class CLineChartTimer : public CTimerCallback {
 public:
  explicit CLineChartTimer(CLineChart *Chart) : Chart(Chart) {}
  VOID OnTimer() override;

  CLineChart *Chart;
};

class CLineChart : public CWidgetBase {
 public:
  explicit CLineChart(CWidget *Parent);

  VOID Draw(CSurfaceCanvas *Surface) override;             // 2
  BOOLEAN PaintsNothing() override { return FALSE; }  // draws its own content
  VOID DeletingDestructor(UINT32 Flags) override;          // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;    // 41
  VOID SetState(INT32 NewState) override;                  // 48
  // The visual widget itself.
  CWidget *GetChildParent() override;                      // 53

  // Registers the chart's timer with the widget timer manager (a period of 100 ms ticks,
  // a running one is cancelled first); false when no entry is free or Ticks is not
  // positive.
  BOOLEAN StartTimer(INT32 Ticks);
  VOID StopTimer();

  // The y of the history sample at Index in a chart Height pixels high: Height - Height x
  // sample / full scale, the sample clamped to the full scale (the full scale is not 0).
  INT32 SampleY(UINT64 Index, INT32 Height) const;

  CLineChartTimer TimerCallback;
  UINT16 *Samples;  // owned, SampleCount + 1 entries
  UINT64 SampleCount;
  LINE_CHART_RECORD Record;
  UINT32 TimerId;  // 0 = none
  FAN_CURVE_TABLE FanSettings;
  INT32 LeftInset;
  INT32 BottomInset;
  UINT32 LineColor;

 protected:
  ~CLineChart() override;

 private:
  VOID SetSampleCount(UINT32 Count);
  VOID DrawHistory(SkCanvas *Canvas, INT32 W, INT32 H);
  VOID DrawFanCurve(SkCanvas *Canvas, INT32 W, INT32 H);
};
