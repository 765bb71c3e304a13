// Shared fixture of the date, time and list-container tests: a screen without a display,
// a real font (so that texts have sizes), the focus manager listening for keys, property
// lists that live until the test ends, and a recording activate callback.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/widget_base.h"

namespace toolkit_test {

// What an owner heard, in order: "event:value" with the INT32 the data points at,
// "event:record" when the data is the record under test, or "event:null".
struct Reports {
  std::vector<std::string> lines;
  const VOID *record = nullptr;
};
extern Reports gHeard;
VOID RecordReport(VOID *Binding, INT32 *Event, VOID *Data);

class DatesTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    gHeard = Reports();
    gLastFocusedWidget = nullptr;
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    focus = GetInputRouter()->FocusManager;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    VOID *data = AllocatePoolBuffer(bytes.size());
    memcpy(data, bytes.data(), bytes.size());
    const EFI_GUID key = GUI_FONT_REGULAR_GUID;
    ASSERT_EQ(AddGuiFont(&key, data, bytes.size()), EFI_SUCCESS);
    screen = CreateWidget(nullptr);
    screen->SetWidth(1024);
    screen->SetHeight(768);
    screen->SetEnabled(1);
  }
  void TearDown() override {
    screen->DeletingDestructor(1);  // the widgets go first
    FreeGuiFonts();
    for (PROPERTY_RECORD *&list : lists) FreeWidgetProperties(&list);
    ToolkitTest::TearDown();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    gLastFocusedWidget = nullptr;
  }

  // A property list of u32 records that lives until the test ends.
  PROPERTY_RECORD *Properties(std::vector<std::pair<UINT32, UINT32>> numbers,
                              std::vector<std::pair<UINT32, UINT8>> flags = {}) {
    PROPERTY_RECORD *head = nullptr;
    for (auto &n : numbers) EXPECT_EQ(AppendWidgetProperty(&head, n.first, 4, &n.second), EFI_SUCCESS);
    for (auto &f : flags) EXPECT_EQ(AppendWidgetProperty(&head, f.first, 1, &f.second), EFI_SUCCESS);
    lists.push_back(head);
    return head;
  }

  // A key as the event loop hands it out: to the focused widget, then up its parents.
  void Key(UINT32 action) { focus->HandleKey(action); }

  CWidget *Focused() { return focus->GetFocusedWidget(); }
  BOOLEAN InChain(CWidget *w) { return focus->FindEntry(w) != nullptr; }

  CFocusManager *focus = nullptr;
  CWidget *screen = nullptr;
  std::vector<PROPERTY_RECORD *> lists;
};

}  // namespace toolkit_test
