// The fixture of the toggle switch, progress bar and drop-down selector tests: the toolkit
// on a simulated machine with a real font (so that texts have sizes), an image loader that
// tells which image a widget shows, a recording activate callback, and pool copies of
// texts and property lists that the test gives back at its end.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/widget_base.h"

namespace choices_test {

using namespace toolkit_test;

// Packaged images are keyed by id, file images (id 0) by 10000 + the GUID's first word.
inline std::map<int, SkBitmap> &Images() {
  static std::map<int, SkBitmap> images;
  return images;
}

inline SkBitmap *LoadPackaged(const EFI_GUID *Source, UINT16 Id) {
  int key = Id != 0 ? (int)Id : 10000 + (int)(Source != nullptr ? Source->Data1 : 0);
  SkBitmap &b = Images()[key];
  if (b.width() == 0) {
    b.setConfig(SkBitmap::kARGB_8888_Config, 2, 2);
    b.allocPixels();
  }
  return &b;
}

// The key of the image the widget shows: -1 none.
inline int Shown(CWidget *w) {
  if (w->Image == nullptr) return -1;
  for (auto &[key, bitmap] : Images()) {
    if (&bitmap == w->Image) return key;
  }
  return -2;
}

// What the owner heard: "event:value" (the 32-bit value the data points at) or "event:null".
struct Report {
  std::vector<std::string> lines;
  std::vector<int> open_at_report;  // the selector's open flag when the report came
};
inline Report &Reports() {
  static Report r;
  return r;
}
inline VOID Record(VOID *Binding, INT32 *Event, VOID *Data) {
  Reports().lines.push_back(std::to_string(*Event) + ":" +
                            (Data == nullptr ? std::string("null") : std::to_string(*(UINT32 *)Data)));
}

inline UINT32 gNode[2] = {1, 2};  // a binding

class ChoicesTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    saved_loader_ = gWidgetImageLoader;
    gWidgetImageLoader.LoadPackaged = LoadPackaged;
    Reports() = Report{};
    gLastFocusedWidget = nullptr;
    GetInputRouter();  // the focus manager listens for keys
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
  }
  void TearDown() override {
    screen->DeletingDestructor(1);
    FreeGuiFonts();
    for (PROPERTY_RECORD *&list : lists_) FreeWidgetProperties(&list);
    for (VOID *p : buffers_) FreePoolBuffer(p);
    ToolkitTest::TearDown();
    gWidgetImageLoader = saved_loader_;
    Images().clear();
  }

  // A property list freed at the end of the test (widgets only point at theirs).
  PROPERTY_RECORD **NewList() {
    lists_.push_back(nullptr);
    return &lists_.back();
  }
  static void Put32(PROPERTY_RECORD **list, UINT32 id, UINT32 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 4, &value), EFI_SUCCESS);
  }
  static void Put16(PROPERTY_RECORD **list, UINT32 id, UINT16 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 2, &value), EFI_SUCCESS);
  }
  static void PutFlag(PROPERTY_RECORD **list, UINT32 id, UINT8 value) {
    ASSERT_EQ(AppendWidgetProperty(list, id, 1, &value), EFI_SUCCESS);
  }
  // A GUID whose first word is Word (files show as 10000 + Word).
  static void PutGuid(PROPERTY_RECORD **list, UINT32 id, UINT32 word) {
    EFI_GUID g = {word, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(AppendWidgetProperty(list, id, sizeof(g), &g), EFI_SUCCESS);
  }

  // A pool copy of the text of exactly its size (so that reading past its end is caught),
  // kept until the end of the test.
  CHAR16 *KeptText(const std::u16string &text) {
    CHAR16 *copy = (CHAR16 *)AllocateCopyPool((text.size() + 1) * sizeof(CHAR16), text.c_str());
    buffers_.push_back(copy);
    return copy;
  }
  // A pool value the widget takes over.
  static CHAR16 *OwnedText(const std::u16string &text) {
    return (CHAR16 *)AllocateCopyPool((text.size() + 1) * sizeof(CHAR16), text.c_str());
  }
  static CHAR16 *OwnedIndex(UINT16 index) {
    UINT16 value[4] = {index, 0, 0, 0};
    return (CHAR16 *)AllocateCopyPool(sizeof(value), value);
  }
  static CHAR16 *OwnedU32(UINT32 value) { return (CHAR16 *)AllocateCopyPool(sizeof(value), &value); }

  CWidget *screen = nullptr;

 private:
  WIDGET_IMAGE_LOADER saved_loader_{};
  std::deque<PROPERTY_RECORD *> lists_;  // NewList hands out pointers into it
  std::vector<VOID *> buffers_;
};

inline std::string Narrow(const CHAR16 *text) {
  std::string out;
  if (text == nullptr) return "(null)";
  for (; *text != 0; text++) out += (char)(*text < 128 ? *text : '?');
  return out;
}

}  // namespace choices_test
