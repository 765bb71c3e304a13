// The line chart: properties, the history and fan-curve drawings, the timer.
#include "toolkit/widgets/line_chart.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/widget_timers.h"

// The tick only notifies the owner; it neither changes the samples nor repaints the chart.
VOID CLineChartTimer::OnTimer() {
  if (Chart != nullptr) Chart->ReportToOwner(WIDGET_EVENT_PAGE_TICK, nullptr, TRUE);
}

CLineChart::CLineChart(CWidget *Parent)
    : CWidgetBase(Parent),
      TimerCallback(this),
      Samples(nullptr),
      SampleCount(0),
      Record(),
      TimerId(0),
      FanSettings(),
      LeftInset(0),
      BottomInset(0),
      LineColor(LINE_CHART_DEFAULT_COLOR) {}

// The timer is cancelled first because the manager was given the address of TimerCallback, which
// is a member and ends with the chart.
CLineChart::~CLineChart() {
  StopTimer();
  FreeAndNullPointer(&Samples);
  SampleCount = 0;
}

VOID CLineChart::DeletingDestructor(UINT32 Flags) {
  this->~CLineChart();
  // Bit 0 of Flags asks for the object's memory to go back to the pool as well; without it only
  // the destructor runs.
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

BOOLEAN CLineChart::StartTimer(INT32 Ticks) {
  // Stopping comes before the check of Ticks, so a call with zero or a negative period still ends
  // a running timer and then returns false.
  StopTimer();
  if (Ticks <= 0) return FALSE;
  UINT32 Id = GetWidgetTimerManager()->AddCallbackTimer(&TimerCallback, Ticks);
  if (Id == WIDGET_TIMER_NONE) return FALSE;
  TimerId = Id;
  return TRUE;
}

VOID CLineChart::StopTimer() {
  // An id of 0 means no timer, which lets StartTimer and the destructor call this whether or not
  // one is running.
  if (TimerId == 0) return;
  GetWidgetTimerManager()->CancelTimer(TimerId);
  TimerId = 0;
}

// --- Properties ---------------------------------------------------------------------------------

// A new zero-filled buffer of Count + 1 samples; when it cannot be had the chart keeps no
// samples at all (a count without a buffer would be drawn from).
VOID CLineChart::SetSampleCount(UINT32 Count) {
  // The old samples are dropped, not carried over, even when the count stays the same.
  FreeAndNullPointer(&Samples);
  SampleCount = 0;
  // The count is widened before 1 is added and the size is computed in UINTN; a count of 120 gives
  // 242 bytes.
  Samples = (UINT16 *)AllocateZeroedPoolBuffer(((UINTN)Count + 1) * sizeof(UINT16));
  if (Samples != nullptr) SampleCount = Count;
}

VOID CLineChart::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  UINT32 Value = 0;
  for (const PROPERTY_RECORD *Property = List; Property != nullptr; Property = Property->Next) {
    switch (Property->Id) {
      case PROP_WIDTH:
        if (ReadPropertyU32(Property, &Value)) SetSampleCount(Value);
        break;
      case PROP_FAN_CURVE_TABLE:
        // The length is checked before the copy, so a record that is too short leaves the earlier
        // settings in place and nothing is read past its end.
        if (Property->Length >= sizeof(FAN_CURVE_TABLE)) {
          memcpy(&FanSettings, PropertyValue(Property), sizeof(FanSettings));
        }
        break;
      case PROP_CHART_LEFT_MARGIN:
        if (ReadPropertyU32(Property, &Value)) LeftInset = (INT32)Value;
        break;
      // This id fills BottomInset, which DrawFanCurve adds to each curve y and subtracts from the
      // chart height for the starting corner.
      case PROP_CHART_TOP_MARGIN:
        if (ReadPropertyU32(Property, &Value)) BottomInset = (INT32)Value;
        break;
      case PROP_LINE_CHART_RECORD:
        if (Property->Length >= sizeof(LINE_CHART_RECORD)) {
          memcpy(&Record, PropertyValue(Property), sizeof(Record));
        }
        break;
      case PROP_LINE_CHART_COLOR:
        if (ReadPropertyU32(Property, &Value)) LineColor = Value;
        break;
      default:
        break;
    }
  }
  if (Widget != nullptr) Widget->SetDrawImage(1);
}

VOID CLineChart::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (Widget != nullptr) Widget->SetVisible(NewState != WIDGET_STATE_HIDDEN ? 1 : 0);
}

CWidget *CLineChart::GetChildParent() {
  return Widget;
}

// --- Drawing ---------------------------------------------------------------------------------------

INT32 CLineChart::SampleY(UINT64 Index, INT32 Height) const {
  const UINT32 FullScale = Record.FullScale;
  // An index past the samples counts as a sample of 0 and so lies on the bottom edge.
  UINT32 Sample = Index < SampleCount && Samples != nullptr ? Samples[Index] : 0;
  if (FullScale == 0) return Height;
  if (Sample > FullScale) Sample = FullScale;
  // The y axis points down, so larger samples give smaller y values. With Height 100 and FullScale
  // 200, a sample of 50 gives 100 - 25 = 75, and 300 is clamped to 200 and gives 0. The product is
  // formed in 64 bits so that it cannot overflow before the division.
  return Height - (INT32)(((INT64)Height * (INT64)Sample) / (INT64)FullScale);
}

VOID CLineChart::DrawHistory(SkCanvas *Canvas, INT32 W, INT32 H) {
  // No samples or no scale: nothing to draw from.
  if (Samples == nullptr || SampleCount == 0 || Record.FullScale == 0) return;
  const SkScalar Bottom = (SkScalar)H;
  SkPath Area;
  Area.moveTo(0, Bottom);
  // The sample index is used directly as x, so the history is not stretched to the width W.
  for (UINT64 i = 0; i < SampleCount; i++) Area.lineTo((SkScalar)i, (SkScalar)SampleY(i, H));
  Area.lineTo((SkScalar)(SampleCount - 1), Bottom);
  Area.lineTo(0, Bottom);
  Area.close();

  const EFI_GUID *Source = ImageSlots[WIDGET_IMAGE_SLOT_NORMAL].Source;
  // Without a loader, an image source or a usable image the fill is left out, and the line below
  // is still drawn.
  SkBitmap *Fill = gWidgetImageLoader.LoadPackaged != nullptr && Source != nullptr
                       ? gWidgetImageLoader.LoadPackaged(Source, LINE_CHART_FILL_IMAGE)
                       : nullptr;
  if (Fill != nullptr && Fill->width() > 0 && Fill->height() > 0) {
    Canvas->save();
    // The image is stretched over the whole chart, and the clip lets only the part under the line
    // show. The restore removes the clip before the line is stroked, or half of its width would be
    // cut away.
    Canvas->clipPath(Area);
    Canvas->drawBitmapRect(*Fill, nullptr, SkRect::MakeLTRB(0, 0, (SkScalar)W, Bottom));
    Canvas->restore();
  }

  // The line: one point a sample, drawn as one polyline in pieces of a bounded size.
  SkPaint Paint;
  Paint.setStyle(SkPaint::kStroke_Style);
  Paint.setColor(LINE_CHART_HISTORY_LINE_COLOR);
  const UINT64 Piece = 256;
  // The loop bound Count <= Piece lets a piece take up to 257 points, exactly the size of this
  // array.
  SkPoint Points[Piece + 1];
  for (UINT64 Start = 0; Start < SampleCount; Start += Piece) {
    UINT64 Count = 0;
    // Each piece after the first starts at the previous piece's last point, so the line
    // has no gaps.
    for (UINT64 i = Start == 0 ? 0 : Start - 1; i < SampleCount && Count <= Piece; i++) {
      Points[Count++].set((SkScalar)i, (SkScalar)SampleY(i, H));
    }
    Canvas->drawPoints(SkCanvas::kPolygon_PointMode, (size_t)Count, Points, Paint);
  }
}

VOID CLineChart::DrawFanCurve(SkCanvas *Canvas, INT32 W, INT32 H) {
  FAN_CURVE_POINTS *Curve = FanCurveForMode(&FanSettings, FanSettings.FanMode);
  // A mode outside 0-4 names no curve of the block.
  if (Curve == nullptr) return;
  // The user curve's first point takes the height of its second, so it starts flat. The write goes
  // through Curve, not into a local copy.
  if (FanSettings.FanMode == FAN_CURVE_MODE_USER) Curve->Y[0] = Curve->Y[1];
  const SkScalar L = (SkScalar)LeftInset;
  const SkScalar B = (SkScalar)BottomInset;
  SkPoint Points[LINE_CHART_CURVE_POINTS];
  INT32 n = 0;
  Points[n++].set(L, (SkScalar)H - B);
  Points[n++].set(L, (SkScalar)Curve->Y[0] + B);
  for (INT32 i = 0; i < FAN_CURVE_POINT_COUNT; i++) {
    // The curve values are used as pixels without scaling: X 20 and Y 40 with insets 10 and 5 give
    // the point (30, 45).
    Points[n++].set((SkScalar)Curve->X[i] + L, (SkScalar)Curve->Y[i] + B);
  }
  // The last height is carried on level to the right inset. This is the last of
  // FAN_CURVE_POINT_COUNT + 3 points, which fills the array.
  Points[n++].set((SkScalar)W - L, (SkScalar)Curve->Y[FAN_CURVE_POINT_COUNT - 1] + B);
  SkPaint Paint;
  Paint.setStyle(SkPaint::kStroke_Style);
  Paint.setColor(LineColor);
  Canvas->drawPoints(SkCanvas::kPolygon_PointMode, (size_t)n, Points, Paint);
}

VOID CLineChart::Draw(CSurfaceCanvas *Surface) {
  // The base draws first, so that the chart lies over whatever it paints.
  CWidgetBase::Draw(Surface);
  if (Surface == nullptr || !Surface->HasPixels() || Widget == nullptr) return;
  const INT32 W = Widget->GetWidth();
  const INT32 H = Widget->GetHeight();
  if (Record.Mode == LINE_CHART_MODE_HISTORY) {
    DrawHistory(&Surface->Canvas, W, H);
  } else {
    DrawFanCurve(&Surface->Canvas, W, H);
  }
}
