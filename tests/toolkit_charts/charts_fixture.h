// Shared fixture of the chart tests: a screen with the shared event handler, hover tip and
// pointer image as the setup has them, a fan-curve graph with five handles, property
// lists that live until the test ends, and drawing of one element into a small surface.
#pragma once

#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/widgets/fan_curve_graph.h"
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

namespace toolkit_test {

// What the owner heard: the event codes.
inline std::vector<INT32> gChartEvents;
inline VOID RecordChartEvent(VOID *Binding, INT32 *Event, VOID *Data) {
  gChartEvents.push_back(*Event);
}
inline UINT32 gChartNode = 7;  // a binding

// The design of the fan page: chart pixels 0..495 by 0..246 inside margins of 10.
constexpr INT32 kGraphWidth = 515;
constexpr INT32 kGraphHeight = 266;
constexpr INT32 kMargin = 10;
constexpr INT32 kHandle = 21;

class ChartsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    gChartEvents.clear();
    screen = Root(1024, 768);
    // The content widget with the shared handler, the tip and the pointer image.
    content = Child(screen, 0, 0, 1024, 768);
    CEventHandler *handler = GetDefaultEventHandler();
    content->SetEventHandler(handler);
    tip = new CHoverTip(screen);
    tip->SetWidget(nullptr);
    cursor = new CCursorImage(screen);
    cursor->SetWidget(nullptr);
    handler->HoverTipElement = tip;
    handler->CursorElement = cursor;
  }
  void TearDown() override {
    CEventHandler *handler = GetDefaultEventHandler();
    handler->HoverTipElement = nullptr;
    handler->CursorElement = nullptr;
    content->SetEventHandler(nullptr);
    handler->Widget = nullptr;
    for (PROPERTY_RECORD *&list : lists) FreeWidgetProperties(&list);
    ToolkitTest::TearDown();
  }

  // A graph of the fan page's size with its margins, the block given, at (100, 100).
  CFanCurveGraph *MakeGraph(const FAN_CURVE_TABLE *table = nullptr) {
    CFanCurveGraph *g = new CFanCurveGraph(content);
    g->Widget->SetX(100);
    g->Widget->SetY(100);
    g->Widget->SetWidth(kGraphWidth);
    g->Widget->SetHeight(kGraphHeight);
    PROPERTY_RECORD *list = nullptr;
    INT32 margin = kMargin;
    AppendWidgetProperty(&list, PROP_CHART_LEFT_MARGIN, 4, &margin);
    AppendWidgetProperty(&list, PROP_CHART_TOP_MARGIN, 4, &margin);
    if (table != nullptr) AppendWidgetProperty(&list, PROP_FAN_CURVE_TABLE, sizeof(*table), table);
    lists.push_back(list);
    g->ApplyProperties(list);
    g->SetWidget(nullptr);  // the visual holds it
    return g;
  }

  // A handle as the fan page makes it: a factory widget in the graph's chart.
  CWidget *AddPoint(CFanCurveGraph *g, INT32 x, INT32 y) {
    CWidgetBase *point = new CWidgetBase(g->GetChildParent());
    point->Widget->SetWidth(kHandle);
    point->Widget->SetHeight(kHandle);
    point->Widget->SetX(x);
    point->Widget->SetY(y);
    point->SetWidget(nullptr);
    return point->Widget;
  }

  // A graph in mode 3 with five points at the given places (point 0 and 4 fixed).
  CFanCurveGraph *GraphWithPoints(const std::vector<INT32> &xs, const std::vector<INT32> &ys) {
    CFanCurveGraph *g = MakeGraph();
    for (size_t i = 0; i < xs.size(); i++) AddPoint(g, xs[i], ys[i]);
    g->SetMode(FAN_CURVE_MODE_USER);
    Flush();
    return g;
  }

  std::vector<INT32> Xs(CFanCurveGraph *g) {
    std::vector<INT32> v;
    for (INT32 i = 0; i < g->PointList->Count; i++) v.push_back(g->PointList->Points[i]->GetX());
    return v;
  }
  std::vector<INT32> Ys(CFanCurveGraph *g) {
    std::vector<INT32> v;
    for (INT32 i = 0; i < g->PointList->Count; i++) v.push_back(g->PointList->Points[i]->GetY());
    return v;
  }

  void Flush() { GetDeferredUpdateList()->Flush(); }

  // A property list that lives until the test ends.
  PROPERTY_RECORD *Property(UINT32 id, const void *value, UINT16 length, PROPERTY_RECORD *head = nullptr) {
    bool fresh = head == nullptr;
    EXPECT_EQ(AppendWidgetProperty(&head, id, length, value), EFI_SUCCESS);
    if (fresh) lists.push_back(head);
    return head;
  }

  // The element's drawing alone, into a fresh surface of the widget's size.
  struct Drawn {
    CSurfaceCanvas *surface = nullptr;
    ~Drawn() { DestroySurfaceCanvas(&surface); }
    SkColor At(int x, int y) const { return surface->Bitmap.getColor(x, y); }
    UINT32 Alpha(int x, int y) const { return SkColorGetA(At(x, y)); }
    // True when no pixel was drawn.
    bool Empty() const {
      for (int y = 0; y < surface->Height; y++)
        for (int x = 0; x < surface->Width; x++)
          if (*surface->Bitmap.getAddr32(x, y) != 0) return false;
      return true;
    }
  };
  // A surface of w x h when given (a widget without width has no surface of its own).
  static void Draw(CElement *element, Drawn *out, INT32 w = 0, INT32 h = 0) {
    CWidget *widget = element->Widget;
    out->surface = CreateSurfaceCanvas(w > 0 ? w : widget->GetWidth(), h > 0 ? h : widget->GetHeight());
    ASSERT_NE(out->surface, nullptr);
    element->Draw(out->surface);
  }

  CWidget *screen = nullptr;
  CWidget *content = nullptr;
  CHoverTip *tip = nullptr;
  CCursorImage *cursor = nullptr;
  std::vector<PROPERTY_RECORD *> lists;
};

// The default handles: temperatures 0, 20, 40, 60, 100 and duties 0, 25, 50, 75, ~96.
inline const std::vector<INT32> kXs = {0, 99, 198, 297, 495};
inline const std::vector<INT32> kYs = {246, 185, 123, 62, 10};

}  // namespace toolkit_test
