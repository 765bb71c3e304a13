// What a node shows and which data item its widget edits, read through the binding from
// engine controls: one-of values and their repair, dates and times from their storage,
// numeric ranges, text limits, option lists, display states and the date dialog's fields.
#include "tests/frontend_binding/binding_fixture.h"

#include "forms/question_values.h"
#include "uefi/ifr.h"

namespace binding_test {
namespace {

enum : uint16_t { kOneOf = 0x30, kSwitch = 0x40 };

// A one-of question that holds a value none of its options has is set to the default (when
// an option holds it) or else to the smallest option, across its whole width, and shows
// the option it was set to.
TEST_F(NodeBindingTest, OneOfValueOutsideItsOptionsIsRepairedAcrossItsWholeWidth) {
  // The options are listed 9, 5: the smallest is not the first.
  struct Case {
    const char *what;
    uint8_t size_flag;  // EFI_IFR_NUMERIC_SIZE_*
    uint8_t type;       // option value type
    UINT16 width;
    UINT64 stored;      // little-endian at offset 8
    int default_value;  // -1: the question has no DEFAULT
    UINT64 shown_index;
    UINT64 after;       // the question's value afterwards
  } cases[] = {
      {"stored 7, no default: the smallest option", EFI_IFR_NUMERIC_SIZE_1, EFI_IFR_TYPE_NUM_SIZE_8, 1, 7, -1, 1, 5},
      {"a stored option is shown as it is", EFI_IFR_NUMERIC_SIZE_1, EFI_IFR_TYPE_NUM_SIZE_8, 1, 9, -1, 0, 9},
      {"default 9 is an option: the default", EFI_IFR_NUMERIC_SIZE_2, EFI_IFR_TYPE_NUM_SIZE_16, 2, 7, 9, 0, 9},
      {"default 3 is no option: the smallest", EFI_IFR_NUMERIC_SIZE_2, EFI_IFR_TYPE_NUM_SIZE_16, 2, 7, 3, 1, 5},
      {"4 bytes: the high bytes are rewritten too", EFI_IFR_NUMERIC_SIZE_4, EFI_IFR_TYPE_NUM_SIZE_32, 4, 0xAABB0007,
       -1, 1, 5},
      {"8 bytes: the high bytes are rewritten too", EFI_IFR_NUMERIC_SIZE_8, EFI_IFR_TYPE_NUM_SIZE_64, 8,
       0x1122334455660007ull, -1, 1, 5},
      {"4 bytes: the default is written whole", EFI_IFR_NUMERIC_SIZE_4, EFI_IFR_TYPE_NUM_SIZE_32, 4, 0xAABB0009, 9, 0,
       9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Bytes store(64, 0xEE);
    memcpy(&store[8], &c.stored, c.width);
    Load(store, [&](IfrBuilder &b) {
      b.OneOf(Q(kOneOf, 8), c.size_flag)
          .Option(forms_test::kOptionOff, 0, c.type, 9)
          .Option(forms_test::kOptionOn, 0, c.type, 5);
      if (c.default_value >= 0) b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, c.type, (uint64_t)c.default_value);
      b.End();
    });
    LAYOUT_NODE *value = ControlNode(kOneOf, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_DROP_DOWN);
    Bytes shown = Value(value->Descriptor);
    ASSERT_EQ(shown.size(), 8u) << "the display value is an 8-byte option index";
    EXPECT_EQ(Number(shown), c.shown_index);
    Bytes expected(c.width, 0);
    memcpy(expected.data(), &c.after, c.width);
    Bytes around = Cached(kOneOf, 16);
    EXPECT_EQ(Bytes(around.begin(), around.begin() + c.width), expected);
    EXPECT_EQ(around[c.width], 0xEE) << "the byte after the question is not touched";
    // Shown again, the repaired value is an option: nothing changes.
    EXPECT_EQ(Number(Value(value->Descriptor)), c.shown_index);
  }
}

// A suppressed one-of shows nothing and writes nothing, however wrong its value.
TEST_F(NodeBindingTest, SuppressedOneOfIsNeitherShownNorRepaired) {
  Bytes store(64, 0);
  store[8] = 7;
  store[0] = 1;
  Load(store, [](IfrBuilder &b) {
    b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    b.SuppressIf().EqIdVal(kSwitch, 1);
    b.OneOf(Q(kOneOf, 8), EFI_IFR_NUMERIC_SIZE_1)
        .Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 5)
        .Option(forms_test::kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 9)
        .End();
    b.End();
  });
  LAYOUT_NODE *value = ControlNode(kOneOf, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_DROP_DOWN);
  EXPECT_TRUE(Value(value->Descriptor).empty());
  EXPECT_EQ(Cached(kOneOf, 1), Bytes{7});
  Set(kSwitch, 0);
  EXPECT_EQ(Number(Value(value->Descriptor)), 0u);
  EXPECT_EQ(Cached(kOneOf, 1), Bytes{5});
}

// The value of a date or time question comes from where its storage bits put it: a
// question kept in a buffer varstore shows the varstore's bytes, not the clock.
TEST_F(NodeBindingTest, DateAndTimeShowTheirOwnStorage) {
  Bytes store(64, 0);
  const UINT16 year = 2031;
  memcpy(&store[16], &year, 2);
  store[18] = 11;  // month
  store[19] = 23;  // day
  store[20] = 4;   // hour
  store[21] = 5;   // minute
  store[22] = 6;   // second
  Load(store, [](IfrBuilder &b) {
    b.Date(Q(0x50, 16), QF_DATE_STORAGE_NORMAL);
    b.Time(Q(0x51, 20), QF_TIME_STORAGE_NORMAL);
    b.Date(Q(0x52, 0, 0), QF_DATE_STORAGE_TIME);
  });
  EFI_TIME now = {};
  ASSERT_EQ(machine->runtime_services()->GetTime(&now, nullptr), EFI_SUCCESS);
  ASSERT_NE(now.Year, year);

  auto time_of = [&](uint16_t question) {
    Bytes b = Value(ControlNode(question, ITEM_KIND_CONTROL_VALUE)->Descriptor);
    EFI_TIME t = {};
    EXPECT_EQ(b.size(), sizeof(EFI_TIME));
    memcpy(&t, b.data(), b.size() < sizeof(t) ? b.size() : sizeof(t));
    return t;
  };
  EFI_TIME date = time_of(0x50);
  EXPECT_EQ(date.Year, year);
  EXPECT_EQ(date.Month, 11);
  EXPECT_EQ(date.Day, 23);
  EFI_TIME time = time_of(0x51);
  EXPECT_EQ(time.Hour, 4);
  EXPECT_EQ(time.Minute, 5);
  EXPECT_EQ(time.Second, 6);
  EFI_TIME clock = time_of(0x52);
  EXPECT_EQ(clock.Year, now.Year) << "a date kept in the clock shows the clock";
}

// The range record of a numeric question follows its storage width and display flags.
TEST_F(NodeBindingTest, NumericRangeFollowsWidthAndDisplayFlags) {
  const uint8_t sizes[] = {EFI_IFR_NUMERIC_SIZE_1, EFI_IFR_NUMERIC_SIZE_2, EFI_IFR_NUMERIC_SIZE_4,
                           EFI_IFR_NUMERIC_SIZE_8};
  const uint8_t displays[] = {EFI_IFR_DISPLAY_INT_DEC, EFI_IFR_DISPLAY_UINT_DEC, EFI_IFR_DISPLAY_UINT_HEX, 0x30};
  Load(Bytes(64, 0), [&](IfrBuilder &b) {
    for (int s = 0; s < 4; s++)
      for (int d = 0; d < 4; d++)
        b.Numeric(Q(uint16_t(0x60 + s * 4 + d), 0), uint8_t(sizes[s] | displays[d]), 0x10, 0x70, 0x10);
  });
  const UINT32 signed_kinds[] = {DATA_ITEM_INT_RANGE8, DATA_ITEM_INT_RANGE16, DATA_ITEM_INT_RANGE32,
                                 DATA_ITEM_INT_RANGE64};
  const UINT32 unsigned_kinds[] = {DATA_ITEM_UINT_RANGE8, DATA_ITEM_UINT_RANGE16, DATA_ITEM_UINT_RANGE32,
                                   DATA_ITEM_UINT_RANGE64};
  const UINT8 bases[] = {0, 16, 32, 16};
  for (int s = 0; s < 4; s++) {
    for (int d = 0; d < 4; d++) {
      SCOPED_TRACE(::testing::Message() << "size flag " << s << ", display " << d);
      LAYOUT_NODE *node = ControlNode(uint16_t(0x60 + s * 4 + d), ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD);
      VOID *item = Item(node);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(*(UINT32 *)item, d == 0 ? signed_kinds[s] : unsigned_kinds[s]);
      UINT8 base = 0;
      UINT64 minimum = 0, maximum = 0, step = 0;
      switch (s) {
        case 0: {
          auto *r = (DATA_ITEM_UINT_RANGE8_RECORD *)item;
          base = r->DisplayBase, minimum = r->Minimum, maximum = r->Maximum, step = r->Step;
          break;
        }
        case 1: {
          auto *r = (DATA_ITEM_UINT_RANGE16_RECORD *)item;
          base = r->DisplayBase, minimum = r->Minimum, maximum = r->Maximum, step = r->Step;
          break;
        }
        case 2: {
          auto *r = (DATA_ITEM_UINT_RANGE32_RECORD *)item;
          base = r->DisplayBase, minimum = r->Minimum, maximum = r->Maximum, step = r->Step;
          break;
        }
        default: {
          auto *r = (DATA_ITEM_UINT_RANGE64_RECORD *)item;
          base = r->DisplayBase, minimum = r->Minimum, maximum = r->Maximum, step = r->Step;
          break;
        }
      }
      EXPECT_EQ(base, bases[d]);
      EXPECT_EQ(minimum, 0x10u);
      EXPECT_EQ(maximum, 0x70u);
      EXPECT_EQ(step, 0x10u);
      FreeItem(item);
    }
  }
}

// Strings and passwords get their length limits (the password's prompt too); a one-of its
// option texts; controls without an editable value get no item.
TEST_F(NodeBindingTest, TextLimitsAndOptionListsOfEditableControls) {
  Load(Bytes(64, 0), [](IfrBuilder &b) {
    b.String(Q(0x70, 0), 3, 12);
    b.Password(Q(0x71, 32), 6, 10);
    b.OneOf(Q(0x72, 60), EFI_IFR_NUMERIC_SIZE_1)
        .Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 0)
        .Option(forms_test::kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1)
        .End();
    b.CheckBox(Q(0x73, 61), 0);
  });
  struct Case {
    uint16_t question;
    UINT32 item_kind;
    UINT32 expected_kind;  // 0: no item
    UINT16 minimum, maximum;
  } cases[] = {
      {0x70, ITEM_KIND_CONTROL_VALUE, DATA_ITEM_STRING_LIMITS, 3, 12},
      {0x71, ITEM_KIND_CONTROL_VALUE, DATA_ITEM_STRING_LIMITS, 6, 10},
      {0x71, ITEM_KIND_CONTROL_PROMPT, DATA_ITEM_STRING_LIMITS, 6, 10},
      {0x70, ITEM_KIND_CONTROL_PROMPT, 0, 0, 0},
      {0x73, ITEM_KIND_CONTROL_VALUE, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "question 0x" << std::hex << c.question << " item 0x" << c.item_kind);
    VOID *item = Item(ControlNode(c.question, c.item_kind));
    if (c.expected_kind == 0) {
      EXPECT_EQ(item, nullptr);
      continue;
    }
    ASSERT_NE(item, nullptr);
    auto *limits = (DATA_ITEM_STRING_LIMITS_RECORD *)item;
    EXPECT_EQ(limits->Kind, c.expected_kind);
    EXPECT_EQ(limits->MinimumLength, c.minimum);
    EXPECT_EQ(limits->MaximumLength, c.maximum);
    FreeItem(item);
  }

  LAYOUT_NODE *one_of = ControlNode(0x72, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_DROP_DOWN);
  auto *list = (DATA_ITEM_OPTION_LIST_RECORD *)Item(one_of);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Kind, (UINT32)DATA_ITEM_OPTION_LIST);
  ASSERT_EQ(list->Count, 2);
  EXPECT_EQ(list->Title, nullptr);
  const char16_t *texts[] = {u"Off", u"On"};
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(list->Options[i].Kind, (UINT32)DATA_ITEM_OPTION);
    EXPECT_EQ(list->Options[i].ValueKind, (UINT32)VALUE_KIND_TEXT);
    ASSERT_NE(list->Options[i].Text, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)list->Options[i].Text), texts[i]);
  }
  // Released the way a widget releases it (record and option array): nothing may stay.
  FreeItem(list);
}

// A string that fills its storage still reads as a terminated text; a password shows
// zeros whatever is stored.
TEST_F(NodeBindingTest, StringAndPasswordValues) {
  Bytes store(64, 0);
  const char16_t full[] = u"ABCD";
  memcpy(&store[0], full, 8);  // four characters in a four-character question: no terminator
  store[8] = 'x';
  memcpy(&store[32], u"secret", 12);
  Load(store, [](IfrBuilder &b) {
    b.String(Q(0x70, 0), 0, 4);
    b.Password(Q(0x71, 32), 0, 8);
  });
  LAYOUT_NODE *string = ControlNode(0x70, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD);
  VOID *value = nullptr;
  UINT32 length = 0;
  GetBindingDisplayValue(string->Descriptor, &value, &length);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::u16string((const char16_t *)value), u"ABCD") << "the text ends after its storage";
  FreePoolBuffer(value);
  Bytes secret = Value(ControlNode(0x71, ITEM_KIND_CONTROL_VALUE, NODE_TYPE_VALUE_FIELD)->Descriptor);
  EXPECT_EQ(secret, Bytes(16, 0));
}

// The display state: a condition decides when it holds (suppressed hides whatever the
// read-only flag, grayed greys), the read-only flag only without one; the favourites'
// reference rows follow the condition only.
TEST_F(NodeBindingTest, DisplayStateFromConditionsAndReadOnly) {
  Load(Bytes(64, 0), [](IfrBuilder &b) {
    b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    b.GrayOutIf().EqIdVal(kSwitch, 1).CheckBox(Q(0x20, 1, forms_test::kStoreId, EFI_IFR_FLAG_READ_ONLY), 0).End();
    b.SuppressIf().EqIdVal(kSwitch, 1).CheckBox(Q(0x21, 2, forms_test::kStoreId, EFI_IFR_FLAG_READ_ONLY), 0).End();
    b.GrayOutIf().EqIdVal(kSwitch, 2).CheckBox(Q(0x22, 3), 0).End();
    b.CheckBox(Q(0x23, 4, forms_test::kStoreId, EFI_IFR_FLAG_READ_ONLY), 0);
    b.CheckBox(Q(0x24, 5), 0);
  });
  const uint16_t questions[] = {0x20, 0x21, 0x22, 0x23, 0x24};
  struct Case {
    UINT64 switch_value;
    UINT8 states[5];
    UINT8 favourites[5];  // the same controls referred to by favourites rows
  } cases[] = {
      {0, {1, 1, 0, 1, 0}, {0, 0, 0, 0, 0}},
      {1, {1, 2, 0, 1, 0}, {1, 2, 0, 0, 0}},
      {2, {1, 1, 1, 1, 0}, {0, 0, 1, 0, 0}},
  };
  const UINT32 item_kinds[] = {ITEM_KIND_CONTROL_PROMPT, ITEM_KIND_CONTROL_HELP, ITEM_KIND_CONTROL_VALUE,
                               ITEM_KIND_CONTROL_ROW_GROUP};
  for (const Case &c : cases) {
    Set(kSwitch, c.switch_value);
    for (size_t q = 0; q < std::size(questions); q++) {
      for (UINT32 kind : item_kinds) {
        UINT8 state = 0xAA;
        ComputeBindingState(&state, ControlNode(questions[q], kind)->Descriptor);
        EXPECT_EQ(state, c.states[q]) << "switch " << c.switch_value << ", question 0x" << std::hex << questions[q]
                                      << ", item 0x" << kind;
      }
      auto *record = (FAVORITE_ITEM_FIELDS *)AllocateZeroedPoolBuffer(sizeof(FAVORITE_ITEM_FIELDS));
      record->Control = ControlOf(questions[q]);
      UINT8 state = 0xAA;
      ComputeBindingState(&state, OwnedNode(ITEM_KIND_FAVORITE, record)->Descriptor);
      EXPECT_EQ(state, c.favourites[q]) << "switch " << c.switch_value << ", favourite of question 0x" << std::hex
                                        << questions[q];
    }
  }
  UINT8 state = 0xAA;
  ComputeBindingState(&state, nullptr);
  EXPECT_EQ(state, 0);
}

// The date dialog's fields: 16-bit ranges by field, the day by the edited month, the year
// by the one setup range; their values are the edited date's fields.
TEST_F(NodeBindingTest, DateDialogFieldRangesAndValues) {
  struct Case {
    UINT32 item_kind;
    UINT16 year;
    UINT8 month;
    INT16 low, high;
  } cases[] = {
      {0x10020, 2026, 1, SETUP_YEAR_FIRST, SETUP_YEAR_LAST},
      {0x10021, 2026, 1, 1, 12},
      {0x10022, 2000, 2, 1, 29},
      {0x10022, 2100, 2, 1, 28},
      {0x10022, 2024, 2, 1, 29},
      {0x10022, 2023, 4, 1, 30},
      {0x10022, 2023, 12, 1, 31},
      {0x10022, 2023, 0, 1, 31},  // a month out of range does not reach the calendar
      {0x10023, 2026, 1, 0, 23},
      {0x10024, 2026, 1, 0, 59},
      {0x10025, 2026, 1, 0, 59},
      {0x1003B, 2026, 1, 0, 223},
      {0x1003C, 2026, 1, 0, 255},
      {0x10047, 2026, 1, 0, 223},
      {0x1004A, 2026, 1, 0, 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "item 0x" << std::hex << c.item_kind << std::dec << " " << c.year << "-"
                                      << int(c.month));
    gEditedDateTime = {};
    gEditedDateTime.Year = c.year;
    gEditedDateTime.Month = c.month;
    LAYOUT_NODE *node = OwnedNode(c.item_kind, nullptr, NODE_TYPE_VALUE_FIELD);
    node->DataItemKind = NODE_DATA_ITEM_FIELD_RANGE;
    auto *range = (DATA_ITEM_INT_RANGE16_RECORD *)Item(node);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->Kind, (UINT32)DATA_ITEM_INT_RANGE16);
    EXPECT_EQ(range->Minimum, c.low);
    EXPECT_EQ(range->Maximum, c.high);
    EXPECT_EQ(range->Step, 1);
    EXPECT_EQ(range->DisplayBase, 0);
    FreeItem(range);
  }

  gEditedDateTime = {};
  gEditedDateTime.Year = 2044;
  gEditedDateTime.Month = 3;
  gEditedDateTime.Day = 17;
  gEditedDateTime.Hour = 21;
  gEditedDateTime.Minute = 42;
  gEditedDateTime.Second = 58;
  const UINT16 fields[] = {2044, 3, 17, 21, 42, 58};
  for (UINT32 i = 0; i < 6; i++) {
    Bytes b = Value(OwnedNode(0x10020 + i, nullptr, NODE_TYPE_VALUE_FIELD)->Descriptor);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(Number(b), fields[i]) << "field " << i;
  }
}

// Owned items whose values are plain reads: fixed texts, no value, list records.
TEST_F(NodeBindingTest, OwnedItemValues) {
  struct Case {
    UINT32 item_kind;
    const char16_t *text;  // null: no value at all
  } cases[] = {
      {0x10080, u"Setup"},
      {0x10081, u"Boot "},
      {0x10082, u"Boot Order"},
      {0x10083, u"BBS Priorities"},
      {0x10017, nullptr},
      {0x1001E, u""},
      {0x10029, u""},
  };
  for (const Case &c : cases) {
    Bytes b = Value(OwnedNode(c.item_kind, nullptr)->Descriptor);
    if (c.text == nullptr) {
      EXPECT_TRUE(b.empty()) << std::hex << c.item_kind;
      continue;
    }
    std::u16string expected = c.text;
    ASSERT_EQ(b.size(), 2 * expected.size() + 2) << std::hex << c.item_kind << ": the terminator is counted";
    EXPECT_EQ(std::u16string((const char16_t *)b.data(), expected.size()), expected);
  }

  // A selection list asks its callback to fill the record and shows the selected entry.
  static int calls;
  calls = 0;
  auto *list = (LIST_ITEM_RECORD *)AllocateZeroedPoolBuffer(sizeof(LIST_ITEM_RECORD));
  list->Callback = [](NODE_DESCRIPTOR *d, INT32 *word, UINT32 item_kind, INT32 *) {
    EXPECT_EQ(*word, LIST_RECORD_FILL);
    EXPECT_EQ(item_kind, 0x1002Au);
    ((LIST_ITEM_RECORD *)d->Data)->Selected = 3;
    calls++;
  };
  LAYOUT_NODE *node = OwnedNode(0x1002A, list, NODE_TYPE_OPTION_LIST);
  Bytes b = Value(node->Descriptor);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(b.size(), 8u);
  EXPECT_EQ(Number(b), 3u);

  // Its option list: one entry per text, copies, none for a null entry.
  static CHAR16 first[] = u"First";
  static CHAR16 *texts[] = {first, nullptr};
  list->Texts = texts;
  list->EntryCount = 2;
  node->DataItemKind = DATA_ITEM_OPTION_LIST;
  auto *items = (DATA_ITEM_OPTION_LIST_RECORD *)Item(node);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(items->Count, 2);
  ASSERT_NE(items->Options[0].Text, nullptr);
  EXPECT_NE(items->Options[0].Text, first) << "a copy";
  EXPECT_EQ(std::u16string((const char16_t *)items->Options[0].Text), u"First");
  EXPECT_EQ(items->Options[1].Text, nullptr);
  FreeItem(items);
  list->Texts = nullptr;
}

// The fields of the edit box and the address pages: the text buffer the page keeps (its
// copy always ends, its limit leaves room for the terminator) and the kept octet.
TEST_F(NodeBindingTest, EditFieldsAndAddressOctets) {
  static CHAR16 buffer[8];
  memcpy(buffer, u"12345678", sizeof(buffer));  // a full buffer without its terminator
  auto *field = (OWNED_ITEM_RECORD *)AllocateZeroedPoolBuffer(sizeof(OWNED_ITEM_RECORD));
  field->Value = (UINT64)(UINTN)buffer;
  field->ValueSize = sizeof(buffer);
  LAYOUT_NODE *node = OwnedNode(0x1001F, field, NODE_TYPE_VALUE_FIELD);
  node->DataItemKind = DATA_ITEM_STRING_LIMITS;
  auto *limits = (DATA_ITEM_STRING_LIMITS_RECORD *)Item(node);
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->Kind, (UINT32)DATA_ITEM_STRING_LIMITS);
  EXPECT_EQ(limits->MinimumLength, 0);
  EXPECT_EQ(limits->MaximumLength, 7);
  FreeItem(limits);
  VOID *value = nullptr;
  UINT32 length = 0;
  GetBindingDisplayValue(node->Descriptor, &value, &length);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(length, sizeof(buffer));
  EXPECT_NE(value, (VOID *)buffer) << "a copy";
  EXPECT_EQ(std::u16string((const char16_t *)value), u"12345678");
  FreePoolBuffer(value);

  struct Case {
    UINT32 item_kind;
    UINT64 kept;
  } cases[] = {{0x1003B, 192}, {0x10040, 255}, {0x1004A, 7}};
  for (const Case &c : cases) {
    auto *octet = (OWNED_ITEM_RECORD *)AllocateZeroedPoolBuffer(sizeof(OWNED_ITEM_RECORD));
    octet->Value = c.kept;
    Bytes b = Value(OwnedNode(c.item_kind, octet, NODE_TYPE_VALUE_FIELD)->Descriptor);
    ASSERT_EQ(b.size(), 2u) << std::hex << c.item_kind;
    EXPECT_EQ(Number(b), c.kept);
  }
}

}  // namespace
}  // namespace binding_test
