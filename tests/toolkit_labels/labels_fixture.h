// Shared fixture of the label tests: a screen with a real font (so texts have sizes), a
// recording activate callback, property lists and option-list records that live until
// the test ends.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/option_list.h"
#include "toolkit/widgets/text_label.h"

namespace toolkit_test {

// What the owner heard: "event:value" (the u32 the data points at) or "event:null".
inline std::vector<std::string> gLabelReports;
inline VOID RecordLabelReport(VOID *Binding, INT32 *Event, VOID *Data) {
  gLabelReports.push_back(std::to_string(*Event) + ":" +
                          (Data == nullptr ? std::string("null") : std::to_string(*(UINT32 *)Data)));
}
inline UINT32 gLabelNode[2] = {1, 2};  // a binding

class LabelsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    gLabelReports.clear();
    gLastFocusedWidget = nullptr;
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    gBoxActive = 0;
    gChoiceConfirmed = 0;
    gChosenIndex = 0;
    GetInputRouter();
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
    ToolkitTest::TearDown();
    gLastFocusedWidget = nullptr;
    gBoxActive = 0;
    gChoiceConfirmed = 0;
  }

  // A property list kept until the end of the test.
  struct Props {
    std::vector<std::pair<UINT32, UINT32>> numbers;
    std::vector<std::pair<UINT32, UINT8>> flags;
    std::vector<std::pair<UINT32, UINT16>> shorts;
  };
  PROPERTY_RECORD *Properties(const Props &p) {
    PROPERTY_RECORD *head = nullptr;
    for (auto &n : p.numbers) EXPECT_EQ(AppendWidgetProperty(&head, n.first, 4, &n.second), EFI_SUCCESS);
    for (auto &f : p.flags) EXPECT_EQ(AppendWidgetProperty(&head, f.first, 1, &f.second), EFI_SUCCESS);
    for (auto &s : p.shorts) EXPECT_EQ(AppendWidgetProperty(&head, s.first, 2, &s.second), EFI_SUCCESS);
    lists_.push_back(head);
    return head;
  }

  // A pool copy of a text (widgets take ownership of their value text).
  static CHAR16 *PoolText(const std::u16string &text) {
    return (CHAR16 *)AllocateCopyPool((text.size() + 1) * sizeof(CHAR16), text.c_str());
  }

  // An option-list record over texts held in exactly sized buffers (so a read past a
  // text's terminator is caught); a null entry is an option without text.
  DATA_ITEM_OPTION_LIST_RECORD *Options(const std::vector<const char16_t *> &texts) {
    auto record = std::make_unique<Record>();
    for (const char16_t *t : texts) {
      if (t == nullptr) {
        record->texts.emplace_back(nullptr);
        continue;
      }
      size_t n = std::char_traits<char16_t>::length(t);
      std::unique_ptr<char16_t[]> copy(new char16_t[n + 1]);
      memcpy(copy.get(), t, (n + 1) * sizeof(char16_t));
      record->texts.push_back(std::move(copy));
    }
    record->options.resize(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
      record->options[i].Kind = DATA_ITEM_OPTION;
      record->options[i].ValueKind = VALUE_KIND_TEXT;
      record->options[i].Text = (CHAR16 *)record->texts[i].get();
    }
    record->list.Kind = DATA_ITEM_OPTION_LIST;
    record->list.Count = (UINT8)texts.size();
    record->list.Options = record->options.empty() ? nullptr : record->options.data();
    records_.push_back(std::move(record));
    return &records_.back()->list;
  }

  // N options "Option 1" ... "Option N".
  DATA_ITEM_OPTION_LIST_RECORD *Numbered(int n) {
    names_.emplace_back();
    for (int i = 1; i <= n; i++) {
      std::string digits = std::to_string(i);
      names_.back().push_back(u"Option " + std::u16string(digits.begin(), digits.end()));
    }
    std::vector<const char16_t *> texts;
    for (auto &s : names_.back()) texts.push_back(s.c_str());
    return Options(texts);
  }

  // An option list as the factory makes it (creator's reference dropped), focusable,
  // bound, with the recording callback, 300 wide at (100, 50).
  COptionList *MakeList(DATA_ITEM_OPTION_LIST_RECORD *options, PROPERTY_RECORD *props = nullptr) {
    COptionList *list = new COptionList(screen);
    EXPECT_NE(list->Widget, nullptr);
    list->SetWidget(nullptr);
    list->Widget->SetX(100);
    list->Widget->SetY(50);
    list->Widget->SetWidth(300);
    list->SetFocusable(1);
    list->SetBinding(gLabelNode);
    list->SetActivateCallback(RecordLabelReport);
    if (props != nullptr) list->ApplyProperties(props);
    if (options != nullptr) list->BindDataItem(options);
    return list;
  }

  // A value of kind VALUE_KIND_OPTION selecting index.
  static VOID SelectValue(COptionList *list, UINT16 index) {
    CHAR16 *value = (CHAR16 *)AllocateZeroedPoolBuffer(2 * sizeof(CHAR16));
    value[0] = index;
    list->SetValueKind(VALUE_KIND_OPTION);
    list->SetValueText(value, 1);
  }

  // Lets the 100 ms scroll animation reach its end.
  void Settle(UINT64 ms = 400) {
    for (UINT64 t = 0; t < ms; t += 20) {
      StallMs(20);
      GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
    }
  }

  static std::u16string Shown(CTextLabel *label) {
    if (label->TextElement == nullptr || label->TextElement->Text == nullptr) return u"";
    return std::u16string((const char16_t *)label->TextElement->Text, (size_t)label->TextElement->TextLength);
  }

  CWidget *screen = nullptr;

 private:
  struct Record {
    DATA_ITEM_OPTION_LIST_RECORD list{};
    std::vector<DATA_ITEM_OPTION_RECORD> options;
    std::vector<std::unique_ptr<char16_t[]>> texts;
  };
  std::vector<PROPERTY_RECORD *> lists_;
  std::vector<std::unique_ptr<Record>> records_;
  std::vector<std::vector<std::u16string>> names_;
};

}  // namespace toolkit_test
