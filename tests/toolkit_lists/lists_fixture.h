// Shared fixture of the list tests: a screen, a vertical list placed on it, focusable rows,
// and helpers that let animations, flings and deferred updates run on the machine's clock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/tree_node.h"
#include "toolkit/widgets/vertical_list.h"
#include "toolkit/widgets/widget_base.h"

namespace toolkit_test {

class ListsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    gLastFocusedWidget = nullptr;
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    loop = GetEventLoop();
    focus = GetInputRouter()->FocusManager;
    screen = Root(1024, 768);
  }
  void TearDown() override {
    for (PROPERTY_RECORD *&list : lists) FreeWidgetProperties(&list);
    ToolkitTest::TearDown();
    gLastFocusedWidget = nullptr;
  }

  // A vertical list of w x h at (x, y) on the screen.
  CVerticalListContainer *MakeList(INT32 x, INT32 y, INT32 w, INT32 h) {
    CVerticalListContainer *list = new CVerticalListContainer(screen);
    list->Widget->SetX(x);
    list->Widget->SetY(y);
    list->Widget->SetWidth(w);
    list->Widget->SetHeight(h);
    list->SetWidget(nullptr);  // the visual holds it
    return list;
  }

  // A focusable, registered row of the given height under parent (a widget object).
  CWidgetBase *MakeRow(CWidget *parent, INT32 h, INT32 w = 200) {
    CWidgetBase *row = new CWidgetBase(parent);
    row->Widget->SetWidth(w);
    row->Widget->SetHeight(h);
    row->SetFocusable(1);
    row->SetState(WIDGET_STATE_NORMAL);  // enabled
    row->RefreshFocusRegistration();
    row->SetWidget(nullptr);
    return row;
  }

  // n rows of height h in the list.
  std::vector<CWidget *> Rows(CVerticalListContainer *list, int n, INT32 h) {
    std::vector<CWidget *> rows;
    for (int i = 0; i < n; i++) {
      CWidget *w = MakeRow(list->GetChildParent(), h)->Widget;
      w->SetId(i);
      rows.push_back(w);
    }
    return rows;
  }

  // A property list that lives until the test ends.
  PROPERTY_RECORD *Properties(std::vector<std::pair<UINT32, UINT32>> numbers,
                              std::vector<std::pair<UINT32, UINT8>> flags = {},
                              std::vector<std::pair<UINT32, UINT16>> ids = {}) {
    PROPERTY_RECORD *head = nullptr;
    for (auto &n : numbers)
      EXPECT_EQ(AppendWidgetProperty(&head, n.first, 4, &n.second), EFI_SUCCESS);
    for (auto &f : flags)
      EXPECT_EQ(AppendWidgetProperty(&head, f.first, 1, &f.second), EFI_SUCCESS);
    for (auto &i : ids) EXPECT_EQ(AppendWidgetProperty(&head, i.first, 2, &i.second), EFI_SUCCESS);
    lists.push_back(head);
    return head;
  }

  // Lets running animations (the 100 ms scroll, flings) reach their end.
  void Settle(UINT64 ms = 400) {
    for (UINT64 t = 0; t < ms; t += 20) {
      StallMs(20);
      GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
    }
  }

  void Flush() { GetDeferredUpdateList()->Flush(); }

  CWidget *Focused() { return focus->Focused != nullptr ? focus->Focused->Widget : nullptr; }

  CEventLoop *loop = nullptr;
  CFocusManager *focus = nullptr;
  CWidget *screen = nullptr;
  std::vector<PROPERTY_RECORD *> lists;
};

}  // namespace toolkit_test
