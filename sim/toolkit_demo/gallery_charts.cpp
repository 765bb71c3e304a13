// The gallery's charts screen.
//
// A fan-curve graph of the fan page's size (515 x 266, margins 10) with five 21 x 21 point
// widgets: in curve 3, the user's own, the three inner handles are dragged with the
// pointer (press, move, release), kept 5 degrees apart and the curve monotonic. The
// buttons beside it show the stored curves 0-4, save the user curve and restore the saved
// one; the line under the graph tells the points as temperature,duty pairs. Below: a
// history line chart that a widget timer feeds a sample every 200 ms, a line chart of the
// graph's saved curve, and separators in the plain, edge and fading styles.
#include "sim/toolkit_demo/gallery.h"

#include <string.h>

#include "common/format.h"
#include "common/pool.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widgets/fan_curve_graph.h"
#include "toolkit/widgets/line_chart.h"
#include "toolkit/widgets/push_button.h"
#include "toolkit/widgets/separator.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define DIM_COLOUR 0xFFA0A8B8u
#define GRAPH_BACKGROUND 0xFF1C2230u
#define GRAPH_BORDER 0xFF5A6478u
#define HANDLE_COLOUR 0xFFFF5A5Au

#define GRAPH_X 16
#define GRAPH_Y 28
#define GRAPH_WIDTH 515
#define GRAPH_HEIGHT 266
#define GRAPH_MARGIN 10
#define HANDLE_SIZE 21

#define HISTORY_SAMPLES 500
#define HISTORY_HEIGHT 90
#define HISTORY_FULL_SCALE 100
// Two ticks of 100 ms between samples.
#define HISTORY_TICKS 2

#define POINTS_TEXT_CHARS 96

// The graph's curves in chart pixels: curve 3 is the user's (its stored copy is the saved
// curve), the others are presets.
const FAN_CURVE_POINTS kCurves[FAN_CURVE_MODE_COUNT] = {
    {{0, 149, 248, 347, 495}, {246, 209, 160, 98, 0}},   // 0
    {{0, 124, 223, 322, 495}, {246, 160, 111, 49, 0}},   // 1
    {{0, 99, 198, 371, 495}, {246, 222, 185, 123, 0}},   // 2
    {{0, 124, 247, 371, 495}, {246, 185, 123, 62, 0}},   // 3: the user curve
    {{0, 99, 198, 297, 495}, {246, 98, 49, 25, 0}},      // 4
};

const CHAR16 *const kModeNames[FAN_CURVE_MODE_COUNT] = {u"Curve 0", u"Curve 1", u"Curve 2", u"Curve 3 (user)",
                                                        u"Curve 4"};

// A repeating wave of readings for the history chart.
const UINT8 kWave[] = {40, 46, 53, 60, 66, 71, 74, 75, 74, 71, 66, 60, 53, 46, 40, 34,
                       28, 23, 19, 17, 16, 17, 19, 23, 28, 34, 90, 95, 60, 45};

// What the screen keeps (pool, the screen's Data; freed at release). The bindings are
// the addresses of its fields.
typedef struct {
  GALLERY_SCREEN *Screen;
  CFanCurveGraph *Graph;
  CLineChart *History;
  CLineChart *Curve;
  CTextElement *PointsLabel;
  CTextElement *ModeLabel;
  CHAR16 PointsText[POINTS_TEXT_CHARS];
  CHAR16 ModeText[40];
  UINT32 WaveIndex;
  UINT32 ModeBindings[FAN_CURVE_MODE_COUNT];
  UINT32 SaveBinding;
  UINT32 RestoreBinding;
  UINT32 GraphBinding;
  UINT32 HistoryBinding;
  FAN_CURVE_TABLE Table;
} CHARTS_STATE;

CHARTS_STATE *gCharts = nullptr;

// The buttons' holder: the navigation commands of the buttons move the focus along the
// screen's targets (RIGHT, DOWN and TAB to the next, LEFT and UP to the previous, round).
class CChartsKeys : public CElement {
 public:
  VOID OnCommand(UINT32 Code) override {
    INT32 Step = 0;
    if (Code == WIDGET_CMD_RIGHT || Code == WIDGET_CMD_DOWN || Code == WIDGET_CMD_TAB) Step = 1;
    if (Code == WIDGET_CMD_LEFT || Code == WIDGET_CMD_UP) Step = -1;
    GALLERY_SCREEN *Screen = gCharts != nullptr ? gCharts->Screen : nullptr;
    if (Step == 0 || Screen == nullptr || Screen->TargetCount == 0) return;
    CWidget *Focused = GetInputRouter()->FocusManager->GetFocusedWidget();
    INT32 Count = (INT32)Screen->TargetCount;
    for (INT32 i = 0; i < Count; i++) {
      if (Screen->Targets[i] != Focused) continue;
      GetEventLoop()->SetFocusWidget(Screen->Targets[(i + Step + Count) % Count]);
      return;
    }
    GetEventLoop()->SetFocusWidget(Screen->Targets[0]);
  }
};

// "Points: t,d t,d ..." from the graph's five points.
VOID ShowPoints(CHARTS_STATE *State) {
  INT32 Points[2 * FAN_CURVE_POINT_COUNT] = {};
  State->Graph->GetPoints(Points);
  UINTN At = FormatWideString(State->PointsText, sizeof(State->PointsText), u"Points:");
  for (UINT32 i = 0; i < FAN_CURVE_POINT_COUNT; i++) {
    At += FormatWideString(State->PointsText + At, sizeof(State->PointsText) - At * sizeof(CHAR16), u" %d,%d",
                           FanCurveTemperature(Points[i]), FanCurveDuty(Points[i + FAN_CURVE_POINT_COUNT]));
  }
  if (State->PointsLabel != nullptr) State->PointsLabel->LayoutText(State->PointsText);
}

VOID ShowMode(CHARTS_STATE *State) {
  const INT32 Mode = State->Graph->Mode;
  const CHAR16 *Name = Mode >= 0 && Mode < FAN_CURVE_MODE_COUNT ? kModeNames[Mode] : u"none";
  FormatWideString(State->ModeText, sizeof(State->ModeText), u"Showing: %s", Name);
  if (State->ModeLabel != nullptr) State->ModeLabel->LayoutText(State->ModeText);
}

// Puts the handles on a curve of the block (the saved one for curve 3).
VOID PlacePoints(CHARTS_STATE *State, const FAN_CURVE_POINTS *Curve) {
  CPointList *List = State->Graph->PointList;
  if (List == nullptr) return;
  for (INT32 i = 0; i < List->CurvePointCount(); i++) {
    CWidget *Point = List->PointAt(i);
    Point->SetX(Curve->X[i]);
    Point->SetY(Curve->Y[i]);
  }
}

// The line chart of the saved curve follows the graph's block, at half the graph's size.
VOID RefreshCurveChart(CHARTS_STATE *State) {
  if (State->Curve == nullptr) return;
  FAN_CURVE_TABLE *Settings = &State->Curve->FanSettings;
  memcpy(Settings, &State->Graph->Settings, sizeof(FAN_CURVE_TABLE));
  Settings->FanMode = FAN_CURVE_MODE_USER;
  for (UINT32 i = 0; i < FAN_CURVE_POINT_COUNT; i++) {
    Settings->UserCurve.X[i] /= 2;
    Settings->UserCurve.Y[i] /= 2;
  }
  GetRepaintManager()->Invalidate(State->Curve->Widget);
}

VOID OnChartsEvent(VOID *Binding, INT32 *EventCode, VOID *Data) {
  CHARTS_STATE *State = gCharts;
  if (State == nullptr || EventCode == nullptr) return;
  if (Binding == &State->HistoryBinding && *EventCode == WIDGET_EVENT_PAGE_TICK) {
    // The front end's part: shift the samples left and add the newest at the right.
    CLineChart *History = State->History;
    if (History == nullptr || History->Samples == nullptr || History->SampleCount == 0) return;
    memmove(History->Samples, History->Samples + 1, (UINTN)(History->SampleCount - 1) * sizeof(UINT16));
    History->Samples[History->SampleCount - 1] = kWave[State->WaveIndex++ % ARRAY_SIZE(kWave)];
    GetRepaintManager()->Invalidate(History->Widget);
    return;
  }
  if (*EventCode != WIDGET_EVENT_ACTIVATE) return;
  CFanCurveGraph *Graph = State->Graph;
  if (Binding == &State->GraphBinding) {
    // A handle was released: the points changed.
    ShowPoints(State);
    return;
  }
  for (INT32 Mode = 0; Mode < FAN_CURVE_MODE_COUNT; Mode++) {
    if (Binding != &State->ModeBindings[Mode]) continue;
    Graph->SetMode(Mode);
    PlacePoints(State, Mode == FAN_CURVE_MODE_USER ? &Graph->Settings.UserCurve : FanCurveForMode(&Graph->Settings, Mode));
    GetDeferredUpdateList()->Flush();
    GetRepaintManager()->Invalidate(Graph->Widget);
    ShowMode(State);
    ShowPoints(State);
    return;
  }
  if (Binding == &State->SaveBinding) {
    Graph->SavePoints();
    RefreshCurveChart(State);
    GetRepaintManager()->Invalidate(Graph->Widget);
  } else if (Binding == &State->RestoreBinding) {
    Graph->RestoreSavedPoints();
    GetDeferredUpdateList()->Flush();
    GetRepaintManager()->Invalidate(Graph->Widget);
    ShowPoints(State);
  }
}

VOID ReleaseCharts(GALLERY *G) {
  GALLERY_SCREEN *Screen = gCharts != nullptr ? gCharts->Screen : nullptr;
  if (Screen != nullptr) FreeAndNullPointer(&Screen->Data);
  gCharts = nullptr;
}

// Applies a kept property list of the geometry (design pixels) and what else Extra adds.
BOOLEAN Configure(CWidgetBase *Widget, INT32 X, INT32 Y, INT32 Width, INT32 Height, PROPERTY_RECORD *Extra,
                  EFI_STATUS Status) {
  PROPERTY_RECORD *List = nullptr;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)Width, &Status);
  GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)Height, &Status);
  if (EFI_ERROR(Status)) {
    FreeWidgetProperties(&List);
    FreeWidgetProperties(&Extra);
    return FALSE;
  }
  // The extra records follow the geometry (a line chart's 303 is its sample count too).
  PROPERTY_RECORD **Link = &List;
  while (*Link != nullptr) Link = &(*Link)->Next;
  *Link = Extra;
  if (!GalleryKeepProperties(List)) return FALSE;
  Widget->ApplyProperties(List);
  return TRUE;
}

// The graph with its five handles on the user curve, in curve 3.
EFI_STATUS AddGraph(CHARTS_STATE *State, CWidget *Panel) {
  CFanCurveGraph *Graph = new CFanCurveGraph(Panel);
  if (Graph == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Graph->Widget == nullptr || Graph->GetChildParent() == nullptr) {
    Graph->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  for (INT32 Mode = 0; Mode < FAN_CURVE_MODE_COUNT; Mode++) *FanCurveForMode(&State->Table, Mode) = kCurves[Mode];
  State->Table.FanMode = FAN_CURVE_MODE_USER;
  PROPERTY_RECORD *Extra = nullptr;
  EFI_STATUS Status = AppendWidgetProperty(&Extra, PROP_FAN_CURVE_TABLE, sizeof(State->Table), &State->Table);
  GalleryAppendU32(&Extra, PROP_CHART_LEFT_MARGIN, GRAPH_MARGIN, &Status);
  GalleryAppendU32(&Extra, PROP_CHART_TOP_MARGIN, GRAPH_MARGIN, &Status);
  GalleryAppendU32(&Extra, PROP_BACKGROUND_COLOR, GRAPH_BACKGROUND, &Status);
  if (!Configure(Graph, GRAPH_X, GRAPH_Y, GRAPH_WIDTH, GRAPH_HEIGHT, Extra, Status)) {
    Graph->SetWidget(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  Graph->FrameBorderColor = GRAPH_BORDER;
  Graph->Widget->SetAuxFlag3(1);
  State->Graph = Graph;
  for (UINT32 i = 0; i < FAN_CURVE_POINT_COUNT; i++) {
    CWidgetBase *Point = new CWidgetBase(Graph->GetChildParent());
    if (Point == nullptr) return EFI_OUT_OF_RESOURCES;
    if (Point->Widget == nullptr) {
      Point->DeletingDestructor(1);
      return EFI_OUT_OF_RESOURCES;
    }
    // A round red handle.
    Point->FrameFillColor = HANDLE_COLOUR;
    Point->FrameCornerRadius = HANDLE_SIZE / 2;
    Point->FrameInset = 0;
    Point->Widget->SetAuxFlag4(1);
    Point->Widget->SetWidth(HANDLE_SIZE);
    Point->Widget->SetHeight(HANDLE_SIZE);
    Point->SetWidget(nullptr);
  }
  PlacePoints(State, &State->Table.UserCurve);
  Graph->SetMode(FAN_CURVE_MODE_USER);
  GetDeferredUpdateList()->Flush();
  Graph->SetBinding(&State->GraphBinding);
  Graph->SetActivateCallback(OnChartsEvent);
  Graph->SetWidget(nullptr);
  return EFI_SUCCESS;
}

// A button of the screen in the holder (at X, Y of the panel) that reports to
// OnChartsEvent with Binding.
#define BUTTONS_X 556
#define BUTTONS_Y 24
BOOLEAN AddButton(GALLERY_SCREEN *Screen, CWidget *Holder, INT32 X, INT32 Y, INT32 Width, const CHAR16 *Text,
                  UINT32 *Binding) {
  CPushButton *Button =
      GalleryAddButton(Holder, Screen, X - BUTTONS_X, Y - BUTTONS_Y, Width, 36, Text, Text, BUTTON_LAYOUT_TEXT, 0);
  if (Button == nullptr) return FALSE;
  Button->SetBinding(Binding);
  Button->SetActivateCallback(OnChartsEvent);
  return TRUE;
}

EFI_STATUS AddLineCharts(CHARTS_STATE *State, CWidget *Panel) {
  // The history: 300 samples of 0-100, one a pixel column, a new one every 200 ms.
  CLineChart *History = new CLineChart(Panel);
  if (History == nullptr) return EFI_OUT_OF_RESOURCES;
  if (History->Widget == nullptr) {
    History->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  LINE_CHART_RECORD Record = {};
  Record.Mode = LINE_CHART_MODE_HISTORY;
  Record.FullScale = HISTORY_FULL_SCALE;
  PROPERTY_RECORD *Extra = nullptr;
  EFI_STATUS Status = AppendWidgetProperty(&Extra, PROP_LINE_CHART_RECORD, sizeof(Record), &Record);
  GalleryAppendU32(&Extra, PROP_BACKGROUND_COLOR, GRAPH_BACKGROUND, &Status);
  if (!Configure(History, 16, 360, HISTORY_SAMPLES, HISTORY_HEIGHT, Extra, Status)) {
    History->SetWidget(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT64 i = 0; i < History->SampleCount; i++) History->Samples[i] = kWave[(i / 10) % ARRAY_SIZE(kWave)];
  History->SetBinding(&State->HistoryBinding);
  History->SetActivateCallback(OnChartsEvent);
  History->StartTimer(HISTORY_TICKS);
  State->History = History;
  History->SetWidget(nullptr);

  // The saved user curve of the graph, at half size.
  CLineChart *Curve = new CLineChart(Panel);
  if (Curve == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Curve->Widget == nullptr) {
    Curve->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  LINE_CHART_RECORD CurveRecord = {};
  CurveRecord.Mode = 1;
  CurveRecord.FullScale = 100;
  Extra = nullptr;
  Status = AppendWidgetProperty(&Extra, PROP_LINE_CHART_RECORD, sizeof(CurveRecord), &CurveRecord);
  if (!EFI_ERROR(Status)) Status = AppendWidgetProperty(&Extra, PROP_FAN_CURVE_TABLE, sizeof(State->Table), &State->Table);
  GalleryAppendU32(&Extra, PROP_CHART_LEFT_MARGIN, 10, &Status);
  GalleryAppendU32(&Extra, PROP_CHART_TOP_MARGIN, 10, &Status);
  GalleryAppendU32(&Extra, PROP_LINE_CHART_COLOR, 0xFFF2B700u, &Status);
  GalleryAppendU32(&Extra, PROP_BACKGROUND_COLOR, GRAPH_BACKGROUND, &Status);
  if (!Configure(Curve, 560, 288, 270, 140, Extra, Status)) {
    Curve->SetWidget(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  State->Curve = Curve;
  RefreshCurveChart(State);
  Curve->SetWidget(nullptr);
  return EFI_SUCCESS;
}

// A line element of a style on a strip of the panel.
BOOLEAN AddLine(CWidget *Panel, INT32 X, INT32 Y, INT32 Width, INT32 Height, INT32 Style, UINT32 Colour) {
  CSeparatorElement *Line = new CSeparatorElement(Panel);
  if (Line == nullptr) return FALSE;
  if (Line->Widget == nullptr) {
    Line->DeletingDestructor(1);
    return FALSE;
  }
  Line->Style = Style;
  Line->Widget->SetX(GalleryX(X));
  Line->Widget->SetY(GalleryY(Y));
  Line->Widget->SetWidth(GalleryX(Width));
  Line->Widget->SetHeight(Height);
  Line->Widget->SetForegroundColor(Colour);
  Line->SetWidget(nullptr);
  return TRUE;
}

EFI_STATUS AddSeparators(CWidget *Panel) {
  CSeparator *Plain = new CSeparator(Panel);
  if (Plain == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Plain->Widget == nullptr) {
    Plain->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  PROPERTY_RECORD *Extra = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&Extra, PROP_TEXT_COLOR, 0xFFF2B700u, &Status);
  if (!Configure(Plain, 16, 470, 500, 20, Extra, Status)) {
    Plain->SetWidget(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  Plain->SetWidget(nullptr);
  // A separator without a text colour is white.
  CSeparator *White = new CSeparator(Panel);
  if (White == nullptr) return EFI_OUT_OF_RESOURCES;
  if (White->Widget == nullptr) {
    White->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  if (!Configure(White, 16, 490, 500, 20, nullptr, EFI_SUCCESS)) {
    White->SetWidget(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  White->SetWidget(nullptr);
  if (!AddLine(Panel, 16, 520, 500, 6, SEPARATOR_STYLE_EDGE, TEXT_COLOUR) ||
      !AddLine(Panel, 16, 536, 500, 3, SEPARATOR_STYLE_FADE_LEFT, TEXT_COLOUR) ||
      !AddLine(Panel, 16, 550, 500, 3, SEPARATOR_STYLE_FADE_RIGHT, TEXT_COLOUR) ||
      !AddLine(Panel, 16, 564, 500, 3, SEPARATOR_STYLE_FADE_BOTH, TEXT_COLOUR)) {
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BuildChartsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  CWidget *Panel = Screen->Panel;
  CHARTS_STATE *State = (CHARTS_STATE *)AllocateZeroedPoolBuffer(sizeof(CHARTS_STATE));
  if (State == nullptr) return EFI_OUT_OF_RESOURCES;
  Screen->Data = State;
  Screen->OnRelease = ReleaseCharts;
  gCharts = State;
  State->Screen = Screen;
  if (GalleryAddLabel(Panel, 16, 0, 540, 24, u"Fan-curve graph: drag the red handles with the pointer", TEXT_COLOUR,
                      18) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = AddGraph(State, Panel);
  if (EFI_ERROR(Status)) return Status;
  if (GalleryAddLabel(Panel, 560, 0, 440, 24, u"Buttons: show a curve, save or restore the user curve",
                      TEXT_COLOUR, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CChartsKeys *Keys = new CChartsKeys();
  if (Keys == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *Holder = GalleryAddWidget(Panel, BUTTONS_X, BUTTONS_Y, 452, 136, 0, Keys);
  if (Holder == nullptr) return EFI_OUT_OF_RESOURCES;
  for (INT32 Mode = 0; Mode < FAN_CURVE_MODE_COUNT; Mode++) {
    if (!AddButton(Screen, Holder, 560 + (Mode % 2) * 220, 28 + (Mode / 2) * 44, 200, kModeNames[Mode],
                   &State->ModeBindings[Mode])) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (!AddButton(Screen, Holder, 780, 116, 96, u"Save", &State->SaveBinding) ||
      !AddButton(Screen, Holder, 884, 116, 96, u"Restore", &State->RestoreBinding)) {
    return EFI_OUT_OF_RESOURCES;
  }
  State->ModeLabel = GalleryAddLabel(Panel, 560, 170, 440, 24, State->ModeText, DIM_COLOUR, 16);
  State->PointsLabel = GalleryAddLabel(Panel, 16, 300, 530, 24, State->PointsText, TEXT_COLOUR, 18);
  if (State->ModeLabel == nullptr || State->PointsLabel == nullptr ||
      GalleryAddLabel(Panel, 560, 196, 440, 60,
                      u"Handles stay 5 degrees apart and the curve never falls.",
                      DIM_COLOUR, 14) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShowMode(State);
  ShowPoints(State);
  if (GalleryAddLabel(Panel, 16, 334, 500, 24, u"History line chart (a sample every 200 ms)", TEXT_COLOUR, 16) ==
          nullptr ||
      GalleryAddLabel(Panel, 560, 262, 440, 24, u"Fan-curve line chart: the saved user curve", TEXT_COLOUR, 16) ==
          nullptr ||
      GalleryAddLabel(Panel, 16, 452, 500, 18, u"Separators: plain, white, edge, fading left, right, both",
                      DIM_COLOUR, 14) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = AddLineCharts(State, Panel);
  if (EFI_ERROR(Status)) return Status;
  return AddSeparators(Panel);
}
