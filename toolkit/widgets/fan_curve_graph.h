// The fan-curve graph: a chart on which the user shapes a fan's duty curve by dragging
// point handles.
//
// The x axis is the temperature (0 to 100 degrees Celsius over 495 pixels), the y axis the
// fan's power duty (100 % at the top, 0 % at 246 pixels down). The fan page adds five
// point widgets (factory-made widgets on CWidgetBase) as children of the graph; they land
// in the chart widget, whose layout object (CPointList) makes them draggable handles and
// hears their moves. Points 0 and 4 are the fixed end points, never shown; handles 1 to 3
// are shown and editable in mode 3, the user's own curve. Modes 0, 1, 2 and 4 show a
// stored curve of the settings block and freeze the handles.
//
// A moved handle is kept 5 degrees from its neighbours and inside the end points, the
// curve is kept monotonic (no earlier handle has a higher duty, no later one a lower), and
// while it is dragged a hover tip beside the pointer tells its temperature and duty.
//
// The settings block (FAN_CURVE_TABLE) comes from outside (property 361) and is copied
// only when the record holds all of it; whatever count of point widgets the page adds,
// only the first five take part in the curve.
#pragma once

#include <stddef.h>

#include "toolkit/deferred_updates.h"
#include "toolkit/widgets/widget_base.h"

// --- Property ids ----------------------------------------------------------------------------
#define PROP_FAN_CURVE_TABLE 361  // a whole FAN_CURVE_TABLE (224 bytes)
#define PROP_FAN_GRAPH_VALUE1 362 // i32 kept for the fan page
#define PROP_FAN_GRAPH_VALUE2 363 // i32 kept for the fan page
#define PROP_CHART_LEFT_MARGIN 364 // i32: chart origin x (the line chart's left inset)
#define PROP_CHART_TOP_MARGIN 365  // i32: chart origin y (the line chart's bottom inset)

// --- Curves -----------------------------------------------------------------------------------
#define FAN_CURVE_POINT_COUNT 5
#define FAN_CURVE_MODE_USER 3
#define FAN_CURVE_MODE_COUNT 5
// The most point widgets the point list records.
#define FAN_POINT_LIST_CAPACITY 11
// The gap the drag rules keep between neighbouring handles, in degrees.
#define FAN_CURVE_MIN_GAP 5

// The axes in chart pixels: 0 to 100 degrees over 495 pixels, 100 % to 0 % over 246.
#define FAN_CURVE_X_SPAN 495.0f
#define FAN_CURVE_Y_SPAN 246.0f

// The hover tip beside the pointer while a handle is dragged.
#define FAN_TIP_OFFSET_Y 32
#define FAN_TIP_WIDTH 140
#define FAN_TIP_HEIGHT 25
// No tip when the pointer is this close to the right or bottom edge of the screen.
#define FAN_TIP_EDGE_X 115
#define FAN_TIP_EDGE_Y 57
#define FAN_TIP_TEXT_BYTES 200

// Curve colours.
#define FAN_CURVE_SAVED_COLOR 0xFFCCCCCCu
#define FAN_CURVE_LIVE_COLOR 0xFFFF0000u
#define FAN_CURVE_STORED_COLOR 0xFFF2B700u

#pragma pack(push, 1)
// Five x values, then five y values, in chart pixels.
typedef struct {
  INT32 X[FAN_CURVE_POINT_COUNT];
  INT32 Y[FAN_CURVE_POINT_COUNT];
} FAN_CURVE_POINTS;

// The fan settings block the fan page supplies to the graph and the line chart.
typedef struct {
  float FanType;               // kept beside the curve
  INT32 FanMode;               // 0-4: the curve the line chart shows
  UINT32 PwmWord;              // kept beside the curve; written back on save
  UINT8 Reserved12;
  UINT8 StopFlag;              // non-zero: the user curve starts along the bottom edge
  UINT8 Reserved14[2];
  FAN_CURVE_POINTS Mode0Curve;
  FAN_CURVE_POINTS Mode2Curve;
  FAN_CURVE_POINTS Mode1Curve;
  FAN_CURVE_POINTS Mode4Curve;
  FAN_CURVE_POINTS UserCurve;  // mode 3: the saved user curve
  UINT8 Reserved216[8];
} FAN_CURVE_TABLE;
#pragma pack(pop)

static_assert(sizeof(FAN_CURVE_POINTS) == 40, "five x then five y values");
static_assert(sizeof(FAN_CURVE_TABLE) == 224, "the fan settings block");
static_assert(offsetof(FAN_CURVE_TABLE, FanType) == 0, "fan type");
static_assert(offsetof(FAN_CURVE_TABLE, FanMode) == 4, "fan mode");
static_assert(offsetof(FAN_CURVE_TABLE, PwmWord) == 8, "PWM word");
static_assert(offsetof(FAN_CURVE_TABLE, StopFlag) == 13, "stop flag");
static_assert(offsetof(FAN_CURVE_TABLE, Mode0Curve) == 16, "mode 0 curve");
static_assert(offsetof(FAN_CURVE_TABLE, Mode2Curve) == 56, "mode 2 curve");
static_assert(offsetof(FAN_CURVE_TABLE, Mode1Curve) == 96, "mode 1 curve");
static_assert(offsetof(FAN_CURVE_TABLE, Mode4Curve) == 136, "mode 4 curve");
static_assert(offsetof(FAN_CURVE_TABLE, UserCurve) == 176, "user curve x values");
static_assert(offsetof(FAN_CURVE_TABLE, UserCurve.Y) == 196, "user curve y values");

// The curve of a mode (0 -> 16, 1 -> 96, 2 -> 56, 3 -> 176, 4 -> 136); null for a mode
// outside 0-4.
FAN_CURVE_POINTS *FanCurveForMode(FAN_CURVE_TABLE *Table, INT32 Mode);

// The conversions between chart pixels and values, in single precision, truncated towards
// zero: T(x) = x * 100 / 495 + 0.5, x(t) = t * 495 / 100 + 0.5, D(y) = (246 - y) * 100 / 246
// + 0.5.
INT32 FanCurveTemperature(INT32 X);
INT32 FanCurvePixelX(INT32 Temperature);
INT32 FanCurveDuty(INT32 Y);

class CFanCurveGraph;

// A deferred listener on the point widgets: runs the graph's x or y rule at the next flush.
class CFanPointListener : public CDeferredUpdate {
 public:
  CFanPointListener(CFanCurveGraph *Graph, BOOLEAN VerticalAxis);
  VOID Handler() override;

  // Cleared by the graph when it goes, so that a node still held by a point does nothing.
  CFanCurveGraph *Graph;
  BOOLEAN VerticalAxis;
};

// The chart's layout object: makes the chart's new children draggable handles, records up
// to eleven of them, and carries the editable and save-pending flags.
class CPointList : public CPoolAllocated, public CLayoutObject {
 public:
  // One reference; editable.
  explicit CPointList(CFanCurveGraph *Graph);

  VOID Layout(CWidget *Widget) override;  // nothing: the handles stay where they are put
  // AddPoint and RemovePoint.
  VOID Attach(CWidget *Widget, CWidget *Child) override;
  VOID Detach(CWidget *Widget, CWidget *Child) override;
  VOID AddRef() override;
  VOID Release() override;

  VOID AddPoint(CWidget *Chart, CWidget *Point);
  VOID RemovePoint(CWidget *Chart, CWidget *Point);
  VOID SetLeftBound(INT32 Value) { Bounds[0] = Value; }
  VOID SetTopBound(INT32 Value) { Bounds[1] = Value; }
  VOID SetRightBound(INT32 Value) { Bounds[2] = Value; }
  VOID SetBottomBound(INT32 Value) { Bounds[3] = Value; }

  // The recorded point at Index; null past the count.
  CWidget *PointAt(INT32 Index) const;
  // The index of Point in the array, or -1.
  INT32 IndexOf(const CWidget *Point) const;
  // The points that take part in the curve: the count, at most five.
  INT32 CurvePointCount() const;

  CFanCurveGraph *Graph;
  CWidget *Chart;
  INT32 Bounds[4];
  CWidget *Points[FAN_POINT_LIST_CAPACITY];
  UINT16 Count;
  INT32 RefCount;
  UINT8 Editable;
  UINT8 SavePending;

 protected:
  virtual ~CPointList() {}
};

class CFanCurveGraph : public CWidgetBase {
 public:
  explicit CFanCurveGraph(CWidget *Parent);

  VOID Draw(CSurfaceCanvas *Surface) override;                                // 2
  BOOLEAN PaintsNothing() override { return FALSE; }  // draws its own content
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 5
  BOOLEAN HandleKey(UINT32 Action) override;                                  // 21
  INTN OnWidthChanged() override;                                             // 26
  INTN OnHeightChanged() override;                                            // 27
  // Passes the code up the widget tree from the visual.
  VOID OnCommand(UINT32 Code) override;                                       // 33
  VOID DeletingDestructor(UINT32 Flags) override;                             // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;                       // 41
  // The chart: child nodes of the graph are made inside it.
  CWidget *GetChildParent() override;                                         // 53

  VOID SetMode(INT32 NewMode);
  // Five x values then five y values of the point widgets (the slots of missing points
  // are left as they are).
  VOID GetPoints(INT32 *Out);
  VOID SavePoints();
  VOID RestoreSavedPoints();

  VOID OnPointXChanged();
  VOID OnPointYChanged();
  VOID LowerEarlierPoints(INT32 Index, INT32 Level);
  VOID RaiseLaterPoints(INT32 Index, INT32 Level);
  VOID ShowPointTooltip(CWidget *Point);

  CWidget *Chart;
  CPointList *PointList;  // held by the chart
  CFanPointListener *OnPointXListener;
  CFanPointListener *OnPointYListener;
  INT32 LeftMargin;
  INT32 TopMargin;
  INT32 Value1;
  INT32 Value2;
  FAN_CURVE_TABLE Settings;
  INT32 Mode;
  UINT8 StopFlag;
  UINT32 PwmWord;
  float FanType;
  UINT8 Modified;

 protected:
  ~CFanCurveGraph() override;

 private:
  // True when the rules may run: editable, with a chart.
  BOOLEAN CanEdit() const;
  VOID MarkChartChanged();
  VOID HideTooltip();
  VOID DrawCurve(SkCanvas *Canvas, const INT32 *Xs, const INT32 *Ys, INT32 Count, UINT32 Color);
};
