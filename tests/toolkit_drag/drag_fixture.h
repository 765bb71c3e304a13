// Shared fixture of the drag-container tests: a screen with a recording page element (it
// logs the commands that climb out of a container), lists and grids of plain widget items,
// and a pointer that presses, moves and releases the way the event loop does.
#pragma once

#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/data_items.h"
#include "toolkit/widgets/drag_containers.h"
#include "toolkit/widgets/widget_base.h"

namespace toolkit_test {

// What the owner of a list heard: one entry per order report, the ids it could read.
struct OrderReport {
  INT32 event;
  std::vector<UINT16> ids;
};
extern std::vector<OrderReport> gReports;
extern CScrollListContainer *gReportingList;
VOID RecordOrder(VOID *Binding, INT32 *Event, VOID *Data);

class DragTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    gLastFocusedWidget = nullptr;
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    gReports.clear();
    gReportingList = nullptr;
    loop = GetEventLoop();
    focus = GetInputRouter()->FocusManager;
    screen = Root(1024, 768);
    page = Attach(screen, "page");
  }
  void TearDown() override {
    for (PROPERTY_RECORD *&list : lists) FreeWidgetProperties(&list);
    ToolkitTest::TearDown();
    gLastFocusedWidget = nullptr;
    gReportingList = nullptr;
  }

  PROPERTY_RECORD *Properties(std::vector<std::pair<UINT32, UINT32>> numbers) {
    PROPERTY_RECORD *head = nullptr;
    for (auto &n : numbers) EXPECT_EQ(AppendWidgetProperty(&head, n.first, 4, &n.second), EFI_SUCCESS);
    lists.push_back(head);
    return head;
  }

  // A list at (100, 50) of w x h with the orientation, margin and gap; it reports its
  // order to RecordOrder.
  CScrollListContainer *MakeList(UINT32 orientation, INT32 w, INT32 h, UINT32 margin, UINT32 gap,
                                 UINT32 extra = 0) {
    CScrollListContainer *list = new CScrollListContainer(screen);
    list->ApplyProperties(Properties({{PROP_X, 100},
                                      {PROP_Y, 50},
                                      {PROP_WIDTH, (UINT32)w},
                                      {PROP_HEIGHT, (UINT32)h},
                                      {PROP_ORIENTATION, orientation},
                                      {PROP_LIST_MARGIN, margin},
                                      {PROP_LIST_GAP, gap},
                                      {PROP_EXTRA_EXTENT, extra}}));
    list->SetBinding(&binding);
    list->SetActivateCallback(RecordOrder);
    list->SetWidget(nullptr);  // the visual holds it
    gReportingList = list;
    return list;
  }

  // A focusable, registered item of w x h under parent.
  CWidget *MakeItem(CWidget *parent, INT32 w, INT32 h) {
    CWidgetBase *item = new CWidgetBase(parent);
    item->Widget->SetWidth(w);
    item->Widget->SetHeight(h);
    item->SetFocusable(1);
    item->SetState(WIDGET_STATE_NORMAL);
    item->RefreshFocusRegistration();
    item->SetWidget(nullptr);
    return item->Widget;
  }

  // n items of w x h; the list's items get the ids 1..n through SetValueText.
  std::vector<CWidget *> Items(CScrollListContainer *list, int n, INT32 w, INT32 h) {
    std::vector<CWidget *> items;
    for (int i = 0; i < n; i++) items.push_back(MakeItem(list->GetChildParent(), w, h));
    std::vector<UINT16> ids;
    for (int i = 0; i < n; i++) ids.push_back((UINT16)(i + 1));
    GiveIds(list, ids);
    Flush();
    return items;
  }

  // The id record, one pool block (the list owns it from here on).
  void GiveIds(CScrollListContainer *list, const std::vector<UINT16> &ids) {
    UINTN bytes = sizeof(DRAG_LIST_ID_RECORD) + ids.size() * sizeof(UINT16);
    auto *record = (DRAG_LIST_ID_RECORD *)AllocateZeroedPoolBuffer(bytes);
    record->Kind = DATA_ITEM_OPTION_LIST;
    record->Count = (UINT8)ids.size();
    record->Ids = (UINT16 *)(record + 1);
    for (size_t i = 0; i < ids.size(); i++) record->Ids[i] = ids[i];
    list->SetValueText((CHAR16 *)record, bytes);
  }

  void PointerAt(INT32 x, INT32 y) {
    loop->PointerX = x;
    loop->PointerY = y;
  }
  // A press in the middle of the item, as the router delivers it; the raise is handled.
  void Press(CWidget *item) {
    INT32 x = item->GetScreenX() + item->Width / 2, y = item->GetScreenY() + item->Height / 2;
    PointerAt(x, y);
    item->OnPointerDown(item->Width / 2, item->Height / 2, 0, item);
    Flush();
  }
  // The pointer moves by (dx, dy) in steps of at most `step` pixels on each axis, each
  // step followed by the loop's flush of deferred updates.
  void MoveBy(INT32 dx, INT32 dy, INT32 step = 1000) {
    INT32 tx = loop->PointerX + dx, ty = loop->PointerY + dy;
    while (loop->PointerX != tx || loop->PointerY != ty) {
      INT32 sx = tx - loop->PointerX, sy = ty - loop->PointerY;
      if (sx > step) sx = step;
      if (sx < -step) sx = -step;
      if (sy > step) sy = step;
      if (sy < -step) sy = -step;
      PointerAt(loop->PointerX + sx, loop->PointerY + sy);
      StallMs(10);
      for (CPointerListener *l : loop->PointerListeners) {
        if (l) l->OnPointerMove(loop->PointerX, loop->PointerY, 0);
      }
      Flush();
    }
  }
  // The release reaches the pressed item and climbs to the container.
  void Release(CWidget *item) {
    item->OnPointerUp(0, 0, 0, item);
    Flush();
  }
  void Drag(CWidget *item, INT32 dx, INT32 dy, INT32 step = 1000) {
    Press(item);
    MoveBy(dx, dy, step);
    Release(item);
  }

  void Settle(UINT64 ms = 400) {
    for (UINT64 t = 0; t < ms; t += 20) {
      StallMs(20);
      GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
    }
  }
  void Flush() { GetDeferredUpdateList()->Flush(); }
  CWidget *Focused() { return focus->GetFocusedWidget(); }

  // The ids of the content's children in child order.
  static std::vector<UINT16> ChildIds(CWidget *content) {
    std::vector<UINT16> ids;
    for (CWidget *c = content->FirstChild; c != nullptr; c = c->NextSibling) ids.push_back((UINT16)c->Id);
    return ids;
  }

  UINT32 binding[2] = {7, 7};
  CEventLoop *loop = nullptr;
  CFocusManager *focus = nullptr;
  CWidget *screen = nullptr;
  RecordingElement *page = nullptr;
  std::vector<PROPERTY_RECORD *> lists;
};

}  // namespace toolkit_test
