// The value field on a simulated machine: fields made as the factory makes them, bound to
// a range or length item, fed keys as the event loop hands them (the key record first,
// then the action), with a recording owner.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/value_field.h"

namespace toolkit_test {

// What the owner heard, in order.
struct Report {
  INT32 event;
  UINT64 number;        // event 9 of a number field: the parsed value
  std::u16string text;  // event 9 of a text field, or the character of a typed key
};
extern std::vector<Report> gFieldReports;
// The owner's answer to a typed password character (0: keep the character as typed).
extern CHAR16 gOwnerAnswer;
extern CHAR16 gOwnerRejects;  // a character the owner answers with 0
// Event 9 carries the edit text (text and password fields) rather than a number.
extern bool gReportsAreText;
VOID RecordFieldEvent(VOID *Binding, INT32 *Event, VOID *Data);

class ValueFieldTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    gFieldReports.clear();
    gOwnerAnswer = 0;
    gOwnerRejects = 0;
    gValueFieldRangeError = nullptr;
    gEditTriggerFlags = 0;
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
    gValueFieldRangeError = nullptr;
    ToolkitTest::TearDown();
  }

  // A field of the kind bound to the item (the field owns it) with the recording owner,
  // showing the initial value (Value: the value's bytes; null for none).
  CValueField *Make(UINT32 kind, VOID *item, UINT32 item_kind, const VOID *value, size_t value_bytes,
                    UINT32 *binding = nullptr) {
    CValueField *f = new CValueField(screen);
    EXPECT_NE(f->Widget, nullptr);
    f->SetWidget(nullptr);
    f->Widget->SetWidth(200);
    f->Widget->SetHeight(32);
    f->Widget->SetFocusable(1);
    f->SetBinding(binding != nullptr ? binding : node_);
    f->SetDataItemKind(item_kind);
    f->BindDataItem(item);
    f->SetActivateCallback(RecordFieldEvent);
    f->SetValueKind(kind);
    if (value != nullptr) f->SetValueText((CHAR16 *)AllocateCopyPool(value_bytes, value), value_bytes);
    return f;
  }

  // A numeric range item of the kind's width (the bounds given as 64-bit numbers).
  static VOID *RangeItem(UINT32 kind, INT64 min, INT64 max, UINT32 step, UINT8 base);
  static VOID *LimitsItem(UINT16 min, UINT16 max);
  static UINT32 ItemKindFor(UINT32 kind);
  static size_t WidthOf(UINT32 kind);

  // A number field of the kind with the range and the initial value.
  CValueField *Number(UINT32 kind, INT64 min, INT64 max, UINT32 step, UINT8 base, INT64 initial) {
    gReportsAreText = false;
    return Make(kind, RangeItem(kind, min, max, step, base), ItemKindFor(kind), &initial, WidthOf(kind));
  }
  // A text or password field with the lengths and initial text.
  CValueField *Text(UINT32 kind, UINT16 min, UINT16 max, const char16_t *initial, UINT32 *binding = nullptr) {
    gReportsAreText = true;
    size_t bytes = (std::char_traits<char16_t>::length(initial) + 1) * 2;
    return Make(kind, LimitsItem(min, max), DATA_ITEM_STRING_LIMITS, initial, bytes, binding);
  }

  // One key as the loop delivers it: the key record, then the action; the result is
  // whether the field consumed it. "\b" Backspace, "\r" Enter, "+" and "-" the steps.
  static BOOLEAN Key(CValueField *f, char16_t c) {
    UINT32 action;
    if (c >= u'0' && c <= u'9') action = ACTION_NUMERIC;
    else if (c == u'\b') action = ACTION_BACKSPACE;
    else if (c == u'\r') action = ACTION_SELECT;
    else if (c == u'+') action = ACTION_PLUS;
    else if (c == u'-') action = ACTION_MINUS;
    else if (c == u' ') action = ACTION_SPACE;
    else action = ACTION_ALPHA;
    KEY_RECORD &k = GetEventLoop()->KeyRecord;
    k = KEY_RECORD{};
    k.UnicodeChar = c;
    return f->HandleKey(action);
  }
  static void Type(CValueField *f, const std::u16string &keys) {
    for (char16_t c : keys) Key(f, c);
  }
  // Erases the whole edit.
  static void Clear(CValueField *f) {
    while (f->Length > 0) Key(f, u'\b');
  }
  static std::u16string Shown(CValueField *f) { return std::u16string((const char16_t *)f->ShownText()); }
  static std::u16string Committed(CValueField *f) {
    return f->CommittedText == nullptr ? u"" : std::u16string((const char16_t *)f->CommittedText);
  }
  static std::u16string Edit(CValueField *f) {
    return f->EditBuffer == nullptr ? u"" : std::u16string((const char16_t *)f->EditBuffer);
  }

  CWidget *screen = nullptr;
  UINT32 node_[2] = {7, 0x10001};
};

inline std::string Narrow(const std::u16string &s) {
  return std::string(s.begin(), s.end());
}

}  // namespace toolkit_test
