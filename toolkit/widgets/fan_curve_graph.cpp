// The fan-curve graph: conversions, the point list, the drag rules, the tooltip and the
// curves.
#include "toolkit/widgets/fan_curve_graph.h"

#include <string.h>

#include "common/format.h"
#include "common/pool.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widgets/text_element.h"

// --- Conversions ----------------------------------------------------------------------------

INT32 FanCurveTemperature(INT32 X) {
  // Adding 0.5 before the cast rounds a non-negative value to the nearest degree: X at half the
  // span gives 50.
  return (INT32)((float)X * 100.0f / FAN_CURVE_X_SPAN + 0.5f);
}

INT32 FanCurvePixelX(INT32 Temperature) {
  return (INT32)((float)Temperature * FAN_CURVE_X_SPAN / 100.0f + 0.5f);
}

INT32 FanCurveDuty(INT32 Y) {
  // Y grows downwards, so the top is the full duty: Y = 0 gives 100, a quarter of the span 75 and
  // the whole span 0.
  return (INT32)((FAN_CURVE_Y_SPAN - (float)Y) * 100.0f / FAN_CURVE_Y_SPAN + 0.5f);
}

// The result points into Table and lives no longer than it does. An unknown mode gives null, and
// Draw then paints no curve.
FAN_CURVE_POINTS *FanCurveForMode(FAN_CURVE_TABLE *Table, INT32 Mode) {
  if (Table == nullptr) return nullptr;
  switch (Mode) {
    case 0: return &Table->Mode0Curve;
    case 1: return &Table->Mode1Curve;
    case 2: return &Table->Mode2Curve;
    case 3: return &Table->UserCurve;
    case 4: return &Table->Mode4Curve;
    default: return nullptr;
  }
}

// The element of a point widget. The fan page's points are factory-made widgets, whose
// elements all derive from the element base.
static CElementBase *PointElement(CWidget *Point) {
  return Point != nullptr ? (CElementBase *)Point->GetEventHandler() : nullptr;
}

// --- Listener nodes -----------------------------------------------------------------------------

CFanPointListener::CFanPointListener(CFanCurveGraph *Graph, BOOLEAN VerticalAxis)
    : Graph(Graph), VerticalAxis(VerticalAxis) {}

VOID CFanPointListener::Handler() {
  // Graph is null once the graph is gone, while a listener table may still hold the node. The call
  // carries no widget, so the graph has to find out for itself which point moved.
  if (Graph == nullptr) return;
  if (VerticalAxis) {
    Graph->OnPointYChanged();
  } else {
    Graph->OnPointXChanged();
  }
}

// --- Point list ---------------------------------------------------------------------------------

CPointList::CPointList(CFanCurveGraph *Graph)
    : Graph(Graph), Chart(nullptr), Bounds(), Points(), Count(0), RefCount(1), Editable(1), SavePending(0) {}

// Points keep the positions given to them. The list acts as the chart's layout for the sake of
// Attach and Detach, which keep Points in step with the chart's children.
VOID CPointList::Layout(CWidget *Widget) {}

VOID CPointList::Attach(CWidget *Widget, CWidget *Child) {
  AddPoint(Widget, Child);
}

VOID CPointList::Detach(CWidget *Widget, CWidget *Child) {
  RemovePoint(Widget, Child);
}

VOID CPointList::AddRef() {
  RefCount++;
}

VOID CPointList::Release() {
  if (--RefCount == 0) delete this;
}

VOID CPointList::AddPoint(CWidget *NewChart, CWidget *Point) {
  if (Point == nullptr) return;
  Point->SetAcceptsPointer(1);
  Point->SetExcludeFromLayout(1);
  Point->SetId(0);
  CElementBase *Element = PointElement(Point);
  if (Element != nullptr) {
    Element->DragFlag = 1;
    Element->DragTracker.AxisMode = DRAG_AXIS_BOTH;
    if (Element->Widget != nullptr) Element->Widget->SetAcceptsPointer(1);
  }
  Chart = NewChart;
  if (Graph != nullptr) {
    // Both nodes must exist before a point is added; the graph's constructor creates them ahead of
    // the list.
    Point->AddListener(Graph->OnPointXListener, WIDGET_EVENT_X_CHANGED);
    Point->AddListener(Graph->OnPointYListener, WIDGET_EVENT_Y_CHANGED);
  }
  // A point past the capacity is prepared but not stored. IndexOf then gives -1 for it, and the
  // neighbour rules leave it alone.
  if (Count < FAN_POINT_LIST_CAPACITY) Points[Count++] = Point;
  // Hidden until SetMode picks the ones to show, so SetMode has to run after the points are added.
  Point->SetVisible(0);
}

VOID CPointList::RemovePoint(CWidget *FromChart, CWidget *Point) {
  if (Point == nullptr) return;
  Point->SetAcceptsPointer(0);
  Point->SetExcludeFromLayout(0);
  CElementBase *Element = PointElement(Point);
  if (Element != nullptr) {
    Element->DragFlag = 0;
    if (Element->Widget != nullptr) {
      Element->Widget->SetAcceptsPointer(Element->ResizeFlag != 0 || Element->FlingFlag != 0 ? 1 : 0);
    }
    Element->DragTracker.AxisMode = DRAG_AXIS_BOTH;
  }
  // A removed point may be destroyed right after: the array must not keep it.
  INT32 Index = IndexOf(Point);
  if (Index < 0) return;
  // Closing the gap keeps the order, which the drag rules use to find neighbours. Removing index 1
  // of five moves 2 to 4 down to 1 to 3 and clears slot 4.
  for (INT32 i = Index; i + 1 < (INT32)Count; i++) Points[i] = Points[i + 1];
  Points[--Count] = nullptr;
}

CWidget *CPointList::PointAt(INT32 Index) const {
  // Null for -1 and for Count lets callers ask for a neighbour past either end without a range
  // test of their own.
  if (Index < 0 || Index >= (INT32)Count || Index >= FAN_POINT_LIST_CAPACITY) return nullptr;
  return Points[Index];
}

INT32 CPointList::IndexOf(const CWidget *Point) const {
  if (Point == nullptr) return -1;
  for (INT32 i = 0; i < (INT32)Count && i < FAN_POINT_LIST_CAPACITY; i++) {
    if (Points[i] == Point) return i;
  }
  return -1;
}

INT32 CPointList::CurvePointCount() const {
  // Capped so that loops over it stay inside arrays of FAN_CURVE_POINT_COUNT entries, even when
  // more points are attached.
  return Count < FAN_CURVE_POINT_COUNT ? (INT32)Count : FAN_CURVE_POINT_COUNT;
}

// --- Construction -------------------------------------------------------------------------------

CFanCurveGraph::CFanCurveGraph(CWidget *Parent)
    : CWidgetBase(Parent),
      Chart(nullptr),
      PointList(nullptr),
      OnPointXListener(nullptr),
      OnPointYListener(nullptr),
      LeftMargin(0),
      TopMargin(0),
      Value1(0),
      Value2(0),
      Settings(),
      Mode(FAN_CURVE_MODE_USER),
      StopFlag(0),
      PwmWord(0),
      FanType(0.0f),
      Modified(0) {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  OnPointXListener = new CFanPointListener(this, FALSE);
  OnPointYListener = new CFanPointListener(this, TRUE);
  Chart = CreateWidget(ContentWidget);
  if (Chart == nullptr) return;
  PointList = new CPointList(this);
  if (PointList == nullptr) return;
  Chart->SetLayout(PointList);
  // The chart holds the list from now on.
  PointList->Release();
}

CFanCurveGraph::~CFanCurveGraph() {
  // The points (children of the chart) went before the element; a node that still lives
  // in a listener table must not reach the graph any more.
  CFanPointListener *Nodes[2] = {OnPointXListener, OnPointYListener};
  for (CFanPointListener *Node : Nodes) {
    if (Node == nullptr) continue;
    Node->Graph = nullptr;
    Node->Release();
  }
  OnPointXListener = nullptr;
  OnPointYListener = nullptr;
}

VOID CFanCurveGraph::DeletingDestructor(UINT32 Flags) {
  this->~CFanCurveGraph();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// --- Properties ---------------------------------------------------------------------------------

VOID CFanCurveGraph::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  UINT32 Value = 0;
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    switch (Record->Id) {
      case PROP_FAN_CURVE_TABLE:
        // A record shorter than the block is not read at all.
        if (Record->Length < sizeof(FAN_CURVE_TABLE)) break;
        memcpy(&Settings, PropertyValue(Record), sizeof(Settings));
        // StopFlag, PwmWord and FanType are working copies; SavePoints writes the first two back
        // to Settings. The points on the chart are not moved here: RestoreSavedPoints does that.
        StopFlag = Settings.StopFlag != 0 ? 1 : 0;
        PwmWord = Settings.PwmWord;
        FanType = Settings.FanType;
        break;
      case PROP_FAN_GRAPH_VALUE1:
        if (ReadPropertyU32(Record, &Value)) Value1 = (INT32)Value;
        break;
      case PROP_FAN_GRAPH_VALUE2:
        if (ReadPropertyU32(Record, &Value)) Value2 = (INT32)Value;
        break;
      case PROP_CHART_LEFT_MARGIN:
        if (ReadPropertyU32(Record, &Value)) LeftMargin = (INT32)Value;
        break;
      case PROP_CHART_TOP_MARGIN:
        if (ReadPropertyU32(Record, &Value)) TopMargin = (INT32)Value;
        break;
      default:
        break;
    }
  }
  if (PointList == nullptr) return;
  PointList->SetLeftBound(ScaleX(MarginLeft));
  PointList->SetTopBound(ScaleY(MarginTop));
  PointList->SetRightBound(ScaleX(MarginRight));
  PointList->SetBottomBound(ScaleY(MarginBottom));
  PointList->Layout(Chart);
}

// --- Geometry and routing -------------------------------------------------------------------------

INTN CFanCurveGraph::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  if (Chart != nullptr) Chart->SetWidth(ContentWidget->GetWidth());
  return 0;
}

INTN CFanCurveGraph::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  if (Chart != nullptr) Chart->SetHeight(ContentWidget->GetHeight());
  return 0;
}

BOOLEAN CFanCurveGraph::HandleKey(UINT32 Action) {
  return FALSE;
}

VOID CFanCurveGraph::OnCommand(UINT32 Code) {
  if (Widget != nullptr) Widget->SendCommandUp(Code);
}

CWidget *CFanCurveGraph::GetChildParent() {
  return Chart;
}

// --- Operations of the fan page -------------------------------------------------------------------

VOID CFanCurveGraph::SetMode(INT32 NewMode) {
  Mode = NewMode;
  if (PointList == nullptr) return;
  // The points are all hidden first, then in user mode the inner ones are shown: 1, 2 and 3 of
  // five. The hidden ends remain as anchors that OnPointYChanged uses as limits.
  for (INT32 i = 0; i < (INT32)PointList->Count; i++) {
    CWidget *Point = PointList->PointAt(i);
    if (Point != nullptr) Point->SetVisible(0);
  }
  if (Mode == FAN_CURVE_MODE_USER) {
    for (INT32 i = 1; i + 1 < (INT32)PointList->Count; i++) {
      CWidget *Point = PointList->PointAt(i);
      if (Point != nullptr) Point->SetVisible(1);
    }
  }
  // With this at zero the listeners return at once, so moves made in another mode are not
  // corrected.
  PointList->Editable = Mode == FAN_CURVE_MODE_USER ? 1 : 0;
}

VOID CFanCurveGraph::GetPoints(INT32 *Out) {
  if (Out == nullptr || PointList == nullptr) return;
  const INT32 Count = PointList->CurvePointCount();
  for (INT32 i = 0; i < Count; i++) {
    CWidget *Point = PointList->PointAt(i);
    // Out holds the x values first and the y values from FAN_CURVE_POINT_COUNT on, so it needs
    // room for twice that many. With fewer points the other entries stay untouched.
    Out[i] = Point->GetX();
    Out[i + FAN_CURVE_POINT_COUNT] = Point->GetY();
  }
}

VOID CFanCurveGraph::SavePoints() {
  if (PointList != nullptr) {
    const INT32 Count = PointList->CurvePointCount();
    for (INT32 i = 0; i < Count; i++) {
      CWidget *Point = PointList->PointAt(i);
      // Pixel positions are stored, not degrees or duty, so Draw can pass the saved and the live
      // curve through the same code.
      Settings.UserCurve.X[i] = Point->GetX();
      Settings.UserCurve.Y[i] = Point->GetY();
    }
  }
  Settings.StopFlag = StopFlag;
  Settings.PwmWord = PwmWord;
  if (Mode == FAN_CURVE_MODE_USER) Modified = 0;
}

VOID CFanCurveGraph::RestoreSavedPoints() {
  if (Mode != FAN_CURVE_MODE_USER || PointList == nullptr) return;
  const INT32 Count = PointList->CurvePointCount();
  for (INT32 i = 0; i < Count; i++) {
    CWidget *Point = PointList->PointAt(i);
    Point->SetX(Settings.UserCurve.X[i]);
    Point->SetY(Settings.UserCurve.Y[i]);
  }
  SavePoints();
}

// --- Drag rules ------------------------------------------------------------------------------------

BOOLEAN CFanCurveGraph::CanEdit() const {
  // The point list learns its chart when a point is added, so this is also false before the first
  // one. The callers rely on it before they use PointList and its chart.
  return PointList != nullptr && PointList->Editable != 0 && PointList->Chart != nullptr;
}

VOID CFanCurveGraph::MarkChartChanged() {
  if (Chart == nullptr) return;
  for (CWidget *Owner = Chart; Owner != nullptr; Owner = Owner->GetParent()) {
    if (Owner->GetEventHandler() != nullptr) {
      GetRepaintManager()->Invalidate(Owner);
      return;
    }
  }
}

VOID CFanCurveGraph::OnPointXChanged() {
  if (!CanEdit()) return;
  // The event does not name the point, so the chart's last child is taken as the one that moved. A
  // change in the order of the children during a drag would apply the rules to another point.
  CWidget *Moved = PointList->Chart->GetLastChild();
  const INT32 Index = PointList->IndexOf(Moved);
  // IndexOf gives -1 for a null child, so the first test also guards the second. The x of a hidden
  // point is not limited.
  if (Index < 0 || !Moved->GetVisible()) return;
  CWidget *Previous = PointList->PointAt(Index - 1);
  CWidget *Next = PointList->PointAt(Index + 1);
  // Every rule needs both neighbours; a graph with fewer points has no rule there.
  if (Previous != nullptr && Next != nullptr) {
    const INT32 X = Moved->GetX();
    BOOLEAN HasTarget = FALSE;
    INT32 Target = 0;
    switch (Index) {
      // The first inner point may go down to the x of point 0, with no gap. Towards point 2 its
      // right edge counts: with point 2 at 50 degrees, an edge that reaches 50 sends the point
      // back to 50 - FAN_CURVE_MIN_GAP.
      case 1:
        if (X < Previous->GetX()) {
          Target = FanCurveTemperature(Previous->GetX());
          HasTarget = TRUE;
        } else if (FanCurveTemperature(X + Moved->GetWidth()) >= FanCurveTemperature(Next->GetX())) {
          Target = FanCurveTemperature(Next->GetX()) - FAN_CURVE_MIN_GAP;
          HasTarget = TRUE;
        }
        break;
      case 2:
        if (FanCurveTemperature(X) <= FanCurveTemperature(Previous->GetX() + Previous->GetWidth())) {
          Target = FanCurveTemperature(Previous->GetX()) + FAN_CURVE_MIN_GAP;
          HasTarget = TRUE;
        } else if (FanCurveTemperature(X + Moved->GetWidth()) >= FanCurveTemperature(Next->GetX())) {
          Target = FanCurveTemperature(Next->GetX()) - FAN_CURVE_MIN_GAP;
          HasTarget = TRUE;
        }
        break;
      // The mirror of point 1: a gap towards point 2, and none towards the next point, whose x it
      // may reach.
      case 3:
        if (FanCurveTemperature(X) <= FanCurveTemperature(Previous->GetX() + Previous->GetWidth())) {
          Target = FanCurveTemperature(Previous->GetX()) + FAN_CURVE_MIN_GAP;
          HasTarget = TRUE;
        } else if (X > Next->GetX()) {
          Target = FanCurveTemperature(Next->GetX());
          HasTarget = TRUE;
        }
        break;
      default:
        break;
    }
    if (HasTarget) {
      // The target is a whole degree, so a corrected point lands on the pixel of that degree.
      // Testing Pixel first lets a repeated call on a point already in place end without another
      // SetX.
      const INT32 Pixel = FanCurvePixelX(Target);
      if (Pixel != X) Moved->SetX(Pixel);
    }
  }
  MarkChartChanged();
  ShowPointTooltip(PointList->Chart->GetLastChild());
}

VOID CFanCurveGraph::OnPointYChanged() {
  if (!CanEdit()) return;
  CWidget *Moved = PointList->Chart->GetLastChild();
  if (Moved == nullptr) return;
  CWidget *ChartWidget = PointList->Chart;
  // Y grows downwards, so the lowest place has the greatest y. A chart at y 0, 300 high, with a
  // handle of 10 allows 0 to 290.
  const INT32 Lowest = ChartWidget->GetY() + ChartWidget->GetHeight() - Moved->GetHeight();
  const INT32 Highest = ChartWidget->GetY();
  if (Moved->GetY() > Lowest) {
    Moved->SetY(Lowest);
  } else if (Moved->GetY() < Highest) {
    Moved->SetY(Highest);
  }
  const INT32 Index = PointList->IndexOf(Moved);
  if (Index >= 0) {
    const INT32 Count = PointList->CurvePointCount();
    if (Index > 0) {
      INT32 Level = Moved->GetY();
      CWidget *First = PointList->PointAt(0);
      // The duty must not fall below that of the hidden first point: with First at y = 250, a drag
      // to 270 is set back to 250. The corrected level is what the earlier points are then held
      // to.
      if (First != nullptr && !First->GetVisible() && First->GetY() < Level) {
        Moved->SetY(First->GetY());
        Level = First->GetY();
      }
      LowerEarlierPoints(Index, Level);
    }
    if (Index + 1 < Count) {
      INT32 Level = Moved->GetY();
      CWidget *Last = PointList->PointAt(Count - 1);
      // The limit at the other end: with Last at y = 20, a drag up to 5 is set back to 20.
      if (Last != nullptr && !Last->GetVisible() && Level < Last->GetY()) {
        // The level follows the point, as on the other side: later handles are then
        // raised no higher than the last point either.
        Moved->SetY(Last->GetY());
        Level = Last->GetY();
      }
      RaiseLaterPoints(Index + 1, Level);
    }
  }
  MarkChartChanged();
  ShowPointTooltip(PointList->Chart->GetLastChild());
}

// Keeps the duty from falling as the temperature rises. With points 1 and 2 at y = 200 and 150 and
// point 3 dragged down to 180, point 2 goes to 180 and point 1 ends the walk, since 200 is already
// low enough. A hidden point ends it too, so the first anchor is not moved.
VOID CFanCurveGraph::LowerEarlierPoints(INT32 Index, INT32 Level) {
  if (PointList == nullptr) return;
  for (INT32 i = Index - 1; i >= 0; i--) {
    CWidget *Point = PointList->PointAt(i);
    if (Point == nullptr || !Point->GetVisible()) return;
    if (Point->GetY() >= Level) return;
    Point->SetY(Level);
  }
}

// The same rule upwards: with point 1 dragged up to y = 100, a point 2 at 150 goes to 100, and a
// point 3 at 90 ends the walk because it is higher already.
VOID CFanCurveGraph::RaiseLaterPoints(INT32 Index, INT32 Level) {
  if (PointList == nullptr) return;
  const INT32 Count = PointList->CurvePointCount();
  for (INT32 i = Index; i >= 0 && i < Count; i++) {
    CWidget *Point = PointList->PointAt(i);
    if (Point == nullptr || !Point->GetVisible()) return;
    if (Point->GetY() <= Level) return;
    Point->SetY(Level);
  }
}

// --- Tooltip -------------------------------------------------------------------------------------

VOID CFanCurveGraph::ShowPointTooltip(CWidget *Point) {
  CElementBase *Element = PointElement(Point);
  // A point moved by code and not by a drag shows no tip.
  if (Element == nullptr || Element->DragTracker.Active == 0) return;
  CEventHandler *Handler = GetDefaultEventHandler();
  CElement *Cursor = Handler->CursorElement;
  CHoverTip *Tip = (CHoverTip *)Handler->HoverTipElement;
  if (Cursor == nullptr || Cursor->Widget == nullptr || Tip == nullptr || Tip->Widget == nullptr ||
      Handler->Widget == nullptr) {
    return;
  }
  const INT32 X = Cursor->Widget->GetScreenX();
  const INT32 Y = Cursor->Widget->GetScreenY();
  if (X + FAN_TIP_EDGE_X >= Handler->Widget->GetWidth() || Y + FAN_TIP_EDGE_Y >= Handler->Widget->GetHeight()) {
    return;
  }
  CWidget *TipWidget = Tip->Widget;
  TipWidget->SetX(X);
  TipWidget->SetY(Y + FAN_TIP_OFFSET_Y);
  TipWidget->SetWidth(FAN_TIP_WIDTH);
  TipWidget->SetHeight(FAN_TIP_HEIGHT);
  TipWidget->SetVisible(1);
  TipWidget->BringToFront();
  CHAR16 *Text = (CHAR16 *)AllocateZeroedPoolBuffer(FAN_TIP_TEXT_BYTES);
  if (Text == nullptr) return;
  // A point at half of the x span and a quarter of the y span reads 50 degrees and a duty of 75;
  // the doubled percent sign prints one.
  FormatWideString(Text, FAN_TIP_TEXT_BYTES, u"Temperature: %d\u00B0C\nFan Power Duty: %d%%",
                   FanCurveTemperature(Point->GetX()), FanCurveDuty(Point->GetY()));
  Tip->SetText(Text);
  FreePoolBuffer(Text);
}

VOID CFanCurveGraph::HideTooltip() {
  CHoverTip *Tip = (CHoverTip *)GetDefaultEventHandler()->HoverTipElement;
  if (Tip == nullptr || Tip->Widget == nullptr) return;
  CWidget *TipWidget = Tip->Widget;
  TipWidget->SetX(0);
  TipWidget->SetY(0);
  TipWidget->SetWidth(0);
  TipWidget->SetHeight(0);
  TipWidget->SetVisible(0);
  TipWidget->SendToBack();
  GetRepaintManager()->Invalidate(TipWidget);
}

VOID CFanCurveGraph::OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  MarkChartChanged();
  HideTooltip();
  // Set before the report, so that the owner finds it when it is told. SavePoints clears it in
  // user mode.
  Modified = 1;
  // The owner hears that a point was moved (event 9 with no data).
  ReportToOwner(WIDGET_EVENT_ACTIVATE, nullptr, TRUE);
}

// --- Drawing -------------------------------------------------------------------------------------

// A polyline of 2-pixel stroke in widget coordinates.
static VOID DrawPolyline(SkCanvas *Canvas, const SkPoint *Points, INT32 Count, UINT32 Color) {
  if (Count < 2) return;
  SkPaint Paint;
  Paint.setStyle(SkPaint::kStroke_Style);
  Paint.setStrokeWidth(2.0f);
  Paint.setColor(Color);
  Canvas->drawPoints(SkCanvas::kPolygon_PointMode, (size_t)Count, Points, Paint);
}

// The user curve of Count points (point 0 does not take part): the bottom-left corner,
// the start (along the bottom edge with the stop flag, else up the left edge), point 1
// twice, points 2 to Count - 1, then the right edge at the last point's height.
VOID CFanCurveGraph::DrawCurve(SkCanvas *Canvas, const INT32 *Xs, const INT32 *Ys, INT32 Count, UINT32 Color) {
  // Two points are needed because Xs[1] is read. The upper limit fits the array: three points
  // before the loop, Count - 1 in it and one after make Count + 3.
  if (Count < 2 || Count > FAN_CURVE_POINT_COUNT) return;
  const SkScalar Left = (SkScalar)LeftMargin;
  const SkScalar Top = (SkScalar)TopMargin;
  const SkScalar Bottom = (SkScalar)(ContentWidget->GetHeight() - TopMargin);
  SkPoint Points[FAN_CURVE_POINT_COUNT + 3];
  INT32 n = 0;
  Points[n++].set(Left, Bottom);
  // With point 1 at (60, 200) and both margins 10, the stop flag gives a run along the bottom to x
  // = 70 and a vertical rise to y = 210. Without it the line climbs the left edge to (10, 210) and
  // runs level to (70, 210).
  if (StopFlag != 0) {
    Points[n++].set(Left + (SkScalar)Xs[1], Bottom);
  } else {
    Points[n++].set(Left, Top + (SkScalar)Ys[1]);
  }
  Points[n++].set(Left + (SkScalar)Xs[1], Top + (SkScalar)Ys[1]);
  for (INT32 i = 1; i < Count; i++) Points[n++].set(Left + (SkScalar)Xs[i], Top + (SkScalar)Ys[i]);
  Points[n++].set((SkScalar)(Widget->GetWidth() - LeftMargin), Top + (SkScalar)Ys[Count - 1]);
  DrawPolyline(Canvas, Points, n, Color);
}

VOID CFanCurveGraph::Draw(CSurfaceCanvas *Surface) {
  CWidgetBase::Draw(Surface);
  // A pending save is carried out once, before the curves are drawn, so in user mode the saved
  // curve painted below already matches the points.
  if (PointList != nullptr && PointList->SavePending != 0) {
    PointList->SavePending = 0;
    SavePoints();
  }
  if (Surface == nullptr || !Surface->HasPixels() || Widget == nullptr || ContentWidget == nullptr ||
      PointList == nullptr) {
    return;
  }
  const INT32 Count = PointList->CurvePointCount();
  if (Count == 0) return;
  SkCanvas *Canvas = &Surface->Canvas;
  if (Mode == FAN_CURVE_MODE_USER) {
    // The saved curve goes first and the live one over it, so the saved one shows where a drag has
    // moved away from it.
    DrawCurve(Canvas, Settings.UserCurve.X, Settings.UserCurve.Y, Count, FAN_CURVE_SAVED_COLOR);
    INT32 Xs[FAN_CURVE_POINT_COUNT];
    INT32 Ys[FAN_CURVE_POINT_COUNT];
    for (INT32 i = 0; i < Count; i++) {
      CWidget *Point = PointList->PointAt(i);
      Xs[i] = Point->GetX();
      Ys[i] = Point->GetY();
    }
    DrawCurve(Canvas, Xs, Ys, Count, FAN_CURVE_LIVE_COLOR);
    return;
  }
  // A stored curve: the corner, up the left edge to point 0, points 0 to 4, the right edge.
  const FAN_CURVE_POINTS *Curve = FanCurveForMode(&Settings, Mode);
  if (Curve == nullptr) return;
  const SkScalar Left = (SkScalar)LeftMargin;
  const SkScalar Top = (SkScalar)TopMargin;
  SkPoint Points[FAN_CURVE_POINT_COUNT + 3];
  INT32 n = 0;
  Points[n++].set(Left, (SkScalar)(ContentWidget->GetHeight() - TopMargin));
  // Unlike the user curve, a stored one takes in point 0 and ignores the stop flag. Its shape does
  // not depend on the chart's points, though a chart without any returns before this.
  Points[n++].set(Left, Top + (SkScalar)Curve->Y[0]);
  for (INT32 i = 0; i < FAN_CURVE_POINT_COUNT; i++) {
    Points[n++].set(Left + (SkScalar)Curve->X[i], Top + (SkScalar)Curve->Y[i]);
  }
  Points[n++].set((SkScalar)(Widget->GetWidth() - LeftMargin), Top + (SkScalar)Curve->Y[FAN_CURVE_POINT_COUNT - 1]);
  DrawPolyline(Canvas, Points, n, FAN_CURVE_STORED_COLOR);
}
