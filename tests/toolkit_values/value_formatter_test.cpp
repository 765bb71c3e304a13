// The value formatter: display texts of numbers in the three bases, texts, booleans,
// dates and times; parsing of typed texts; digit counts; the release of data items.
#include <cstring>
#include <string>

#include "common/pool.h"
#include "tests/support/driver_fixture.h"
#include "toolkit/value_formatter.h"
#include "uefi/time.h"

namespace {

// The formatter hands out pool buffers that the caller must free. The helpers copy each result
// into a C++ value and free the buffer at once, so the cases compare plain values and leave no
// allocation behind.
class ValueFormatterTest : public DriverTest {
 protected:
  // The text the formatter makes for the value (freed here), or "<null>".
  std::u16string Format(const void *value, UINT32 kind, UINT8 base) {
    // Starts as a pointer that is neither null nor valid. "<null>" in a result therefore means
    // that the formatter itself wrote null, not that it left the output alone.
    CHAR16 *text = (CHAR16 *)1;
    formatter.FormatDataItemValue(value, &text, kind, base);
    return Take(text);
  }
  // Keeps null apart from an empty text: an unknown base gives "", a kind without a display text
  // gives "<null>".
  static std::u16string Take(CHAR16 *text) {
    if (text == nullptr) return u"<null>";
    std::u16string s(text);
    FreePoolBuffer(text);
    return s;
  }
  // The 64-bit value parsed from the text (freed here); false when there is none.
  bool Parse(const char16_t *text, UINT32 kind, UINT8 base, UINT64 *out) {
    VOID *value = (VOID *)1;
    formatter.ParseDataItemText(text, &value, kind, base);
    if (value == nullptr) return false;
    // Copies eight bytes whatever the kind, so it suits kinds whose parsed value is that wide.
    // When there is no value, *out is left as it was.
    memcpy(out, value, 8);
    FreePoolBuffer(value);
    return true;
  }
  CValueFormatter formatter;
};

// The kind sets how many bytes are read and whether the sign is extended to 64 bits; the base only
// sets how the result is written. So 0xFF in a UINT8 is "255" even in the signed base, and an
// INT32 of -1 in the unsigned base prints as the full 64-bit number.
TEST_F(ValueFormatterTest, NumbersFormatByKindAndDisplayBase) {
  struct Case {
    UINT64 bytes;
    UINT32 kind;
    UINT8 base;
    std::u16string text;
  };
  const Case cases[] = {
      {0, VALUE_KIND_UINT32, DISPLAY_BASE_SIGNED_DECIMAL, u"0"},
      {0, VALUE_KIND_UINT32, DISPLAY_BASE_UNSIGNED_DECIMAL, u"0"},
      {0, VALUE_KIND_UINT32, DISPLAY_BASE_HEX, u"0"},
      {0xFF, VALUE_KIND_INT8, DISPLAY_BASE_SIGNED_DECIMAL, u"-1"},
      {0xFF, VALUE_KIND_UINT8, DISPLAY_BASE_SIGNED_DECIMAL, u"255"},
      {0x8000, VALUE_KIND_INT16, DISPLAY_BASE_SIGNED_DECIMAL, u"-32768"},
      {0xFFFFFFFF, VALUE_KIND_INT32, DISPLAY_BASE_UNSIGNED_DECIMAL, u"18446744073709551615"},
      {0xFFFFFFFFFFFFFFFFull, VALUE_KIND_UINT64, DISPLAY_BASE_UNSIGNED_DECIMAL,
       u"18446744073709551615"},
      {0xFFFFFFFFFFFFFFFFull, VALUE_KIND_UINT64, DISPLAY_BASE_HEX, u"FFFFFFFFFFFFFFFF"},
      {0x8000000000000000ull, VALUE_KIND_INT64, DISPLAY_BASE_SIGNED_DECIMAL,
       u"-9223372036854775808"},
      {0x00AB, VALUE_KIND_UINT16, DISPLAY_BASE_HEX, u"AB"},
      {1234, VALUE_KIND_UINT16, 0x30, u""},  // an unknown base gives an empty text
      // The width of the kind is read, nothing beyond it.
      {0x1234567890ull, VALUE_KIND_UINT8, DISPLAY_BASE_HEX, u"90"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Format(&c.bytes, c.kind, c.base), c.text)
        << c.kind << " " << (int)c.base << " " << c.bytes;
  }
}

TEST_F(ValueFormatterTest, TextsBooleansDatesAndTimes) {
  const char16_t text[] = u"Auto";
  EXPECT_EQ(Format(text, VALUE_KIND_TEXT, 0), u"Auto");
  EXPECT_EQ(Format(text, VALUE_KIND_OPTION, 0), u"Auto");
  EXPECT_EQ(Format(text, VALUE_KIND_PASSWORD, 0), u"Auto");
  EXPECT_EQ(Format(text, VALUE_KIND_TEXT_ALT, 0), u"Auto");
  // Any value other than 0 counts as true and is written as "1", not as the number itself.
  UINT8 flag = 2;
  EXPECT_EQ(Format(&flag, VALUE_KIND_BOOLEAN, 0), u"1");
  flag = 0;
  EXPECT_EQ(Format(&flag, VALUE_KIND_BOOLEAN, 0), u"0");
  EFI_TIME t{};
  t.Year = 2024;
  t.Month = 12;
  t.Day = 5;
  t.Hour = 7;
  t.Minute = 5;
  t.Second = 9;
  EXPECT_EQ(Format(&t, VALUE_KIND_DATE, 0), u"12/05/2024");
  EXPECT_EQ(Format(&t, VALUE_KIND_TIME, 0), u"07:05:09");
  EXPECT_EQ(Format(&t, VALUE_KIND_TIME_HM, 0), u"07:05");
  // The format of a time follows the flag, not the kind.
  CHAR16 *out = nullptr;
  formatter.FormatTimeValue(&t, &out, VALUE_KIND_TIME, TRUE);
  EXPECT_EQ(Take(out), u"07:05");
  out = (CHAR16 *)1;
  formatter.FormatTimeValue(&t, &out, VALUE_KIND_DATE, TRUE);
  EXPECT_EQ(out, (CHAR16 *)1);  // not a time kind: left untouched
  // Kinds without a display text, the data item kinds among them.
  EXPECT_EQ(Format(&t, DATA_ITEM_OPTION_LIST, 0), u"<null>");
  EXPECT_EQ(Format(&t, 117, 0), u"<null>");
}

// Decimal parsing is lenient: it skips blanks, also after the sign, stops at the first character
// that is no digit and holds at the largest 64-bit value on overflow. "x12" therefore parses as 0.
// Hexadecimal refuses the whole text for one bad character, though an empty text is still 0.
TEST_F(ValueFormatterTest, TypedTextsParseByDisplayBase) {
  struct Case {
    std::u16string text;
    UINT8 base;
    bool parses;
    UINT64 value;
  };
  const Case cases[] = {
      {u"  -42abc", DISPLAY_BASE_SIGNED_DECIMAL, true, (UINT64)-42},
      {u"", DISPLAY_BASE_SIGNED_DECIMAL, true, 0},
      {u"99999999999999999999", DISPLAY_BASE_UNSIGNED_DECIMAL, true, 0xFFFFFFFFFFFFFFFFull},
      {u"18446744073709551615", DISPLAY_BASE_UNSIGNED_DECIMAL, true, 0xFFFFFFFFFFFFFFFFull},
      {u"\t+ 0007", DISPLAY_BASE_UNSIGNED_DECIMAL, true, 7},
      {u"x12", DISPLAY_BASE_SIGNED_DECIMAL, true, 0},
      {u"ff", DISPLAY_BASE_HEX, true, 255},
      {u"FFFFFFFFFFFFFFFF", DISPLAY_BASE_HEX, true, 0xFFFFFFFFFFFFFFFFull},
      {u"1g", DISPLAY_BASE_HEX, false, 0},
      {u"", DISPLAY_BASE_HEX, true, 0},
      {u"12", 0x30, false, 0},
  };
  for (const Case &c : cases) {
    UINT64 value = 0;
    bool parsed = Parse(c.text.c_str(), VALUE_KIND_UINT64, c.base, &value);
    EXPECT_EQ(parsed, c.parses) << std::string(c.text.begin(), c.text.end());
    if (parsed) {
      EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
    }
  }
}

// Covers the two unsigned bases up to the largest 64-bit number, where a signed reading or an
// early overflow stop would change the value.
TEST_F(ValueFormatterTest, FormattedNumbersParseBackToTheirValue) {
  const UINT64 values[] = {0, 1, 255, 0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};
  for (UINT8 base : {DISPLAY_BASE_UNSIGNED_DECIMAL, DISPLAY_BASE_HEX}) {
    for (UINT64 v : values) {
      std::u16string text = Format(&v, VALUE_KIND_UINT64, base);
      // Starts at 1 so that the case of 0 passes only when the parse has written its result.
      UINT64 back = 1;
      ASSERT_TRUE(Parse(text.c_str(), VALUE_KIND_UINT64, base, &back));
      EXPECT_EQ(back, v) << (int)base;
    }
  }
}

// There are three outcomes for kinds that are not numbers: a copy in a new buffer, an output left
// untouched, or null. Since some kinds leave the output alone, a caller has to set the pointer
// before the call to recognise them.
TEST_F(ValueFormatterTest, NonNumericKindsParseAsCopiesOrNotAtAll) {
  VOID *value = nullptr;
  formatter.ParseDataItemText(u"secret", &value, VALUE_KIND_PASSWORD, 0);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::u16string((CHAR16 *)value), u"secret");
  FreePoolBuffer(value);
  for (UINT32 kind :
       {(UINT32)VALUE_KIND_BOOLEAN, (UINT32)VALUE_KIND_DATE, (UINT32)VALUE_KIND_TIME}) {
    value = (VOID *)1;
    formatter.ParseDataItemText(u"1", &value, kind, 0);
    EXPECT_EQ(value, (VOID *)1) << kind;  // left as the caller set it
  }
  for (UINT32 kind :
       {(UINT32)VALUE_KIND_TEXT_ALT, (UINT32)VALUE_KIND_TIME_HM, (UINT32)DATA_ITEM_STRING_LIMITS}) {
    value = (VOID *)1;
    formatter.ParseDataItemText(u"1", &value, kind, 0);
    EXPECT_EQ(value, nullptr) << kind;
  }
  VOID *hex = (VOID *)1;
  // Called directly, the hexadecimal parser returns FALSE and does not touch the output, while
  // ParseDataItemText gives null for a bad text such as "1g". The trailing blank is enough to
  // refuse the text.
  EXPECT_FALSE(formatter.ParseHexText(u"12 ", &hex));
  EXPECT_EQ(hex, (VOID *)1);
}

// The count includes the minus sign: -1 gives 2, and the lowest 64-bit number gives 19 digits and
// a sign, 20 in all. Zero counts as 0 although its text is "0", so a caller that needs room for it
// has to provide the one place itself.
TEST_F(ValueFormatterTest, DigitCountsFollowTheTextOfEachBase) {
  struct Case {
    UINT64 bytes;
    UINT32 kind;
    UINT8 base;
    UINT16 digits;
  };
  const Case cases[] = {
      {0, VALUE_KIND_UINT32, DISPLAY_BASE_SIGNED_DECIMAL, 0},
      {0, VALUE_KIND_UINT32, DISPLAY_BASE_HEX, 0},
      {0xFF, VALUE_KIND_INT8, DISPLAY_BASE_SIGNED_DECIMAL, 2},
      {0xFF, VALUE_KIND_UINT8, DISPLAY_BASE_SIGNED_DECIMAL, 3},
      {1000, VALUE_KIND_UINT16, DISPLAY_BASE_UNSIGNED_DECIMAL, 4},
      {0x1000, VALUE_KIND_UINT16, DISPLAY_BASE_HEX, 4},
      {0x8000000000000000ull, VALUE_KIND_INT64, DISPLAY_BASE_SIGNED_DECIMAL, 20},
      {1000, VALUE_KIND_UINT16, 0x30, 0},
      {1000, VALUE_KIND_TEXT, DISPLAY_BASE_UNSIGNED_DECIMAL, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatter.CountValueDigits(&c.bytes, c.base, c.kind), c.digits) << c.bytes;
  UINT64 number = 77;
  // A kind that is not a number gives 1 and leaves the output alone, so 77 survives.
  EXPECT_EQ(formatter.ReadDataItemNumber(u"x", &number, VALUE_KIND_TEXT), 1u);
  EXPECT_EQ(number, 77u);
  CHAR16 buffer[VALUE_NUMBER_TEXT_UNITS];
  // The lowest value has no positive counterpart in 64 bits, which makes it the edge case for
  // writing the sign and the digits separately.
  formatter.FormatSignedDecimal((INT64)0x8000000000000000ull, buffer);
  EXPECT_EQ(std::u16string(buffer), u"-9223372036854775808");
}

// Counts the live pool allocations against a starting number. Three are made for the first list,
// and releasing it frees the record and the option array, so exactly one remains.
TEST_F(ValueFormatterTest, ReleasingDataItemsFreesTheRecordsAndTheOptionArrayOnly) {
  size_t before = machine->pool.Outstanding().size();
  auto *list = (DATA_ITEM_OPTION_LIST_RECORD *)AllocateZeroedPoolBuffer(
      sizeof(DATA_ITEM_OPTION_LIST_RECORD));
  list->Kind = DATA_ITEM_OPTION_LIST;
  list->Count = 2;
  list->Options =
      (DATA_ITEM_OPTION_RECORD *)AllocateZeroedPoolBuffer(2 * sizeof(DATA_ITEM_OPTION_RECORD));
  CHAR16 *title = (CHAR16 *)AllocateCopyPool(sizeof(u"Title"), u"Title");
  list->Title = title;
  formatter.ReleaseDataItem(list, DATA_ITEM_OPTION_LIST);
  EXPECT_EQ(machine->pool.Outstanding().size(), before + 1);  // the title is the owner's
  FreePoolBuffer(title);

  auto *empty = (DATA_ITEM_OPTION_LIST_RECORD *)AllocateZeroedPoolBuffer(
      sizeof(DATA_ITEM_OPTION_LIST_RECORD));
  empty->Options =
      (DATA_ITEM_OPTION_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_OPTION_RECORD));
  // The pointer is saved first because the release frees the record that holds it, and the array
  // still has to be freed by hand.
  DATA_ITEM_OPTION_RECORD *kept = empty->Options;
  // The kind comes from the argument; the Kind member of this record was never set.
  formatter.ReleaseDataItem(empty, DATA_ITEM_OPTION_LIST);  // count 0: only the record
  EXPECT_EQ(machine->pool.Outstanding().size(), before + 1);
  FreePoolBuffer(kept);

  for (UINT32 kind : {(UINT32)DATA_ITEM_STRING_LIMITS, (UINT32)DATA_ITEM_INT_RANGE8,
                      (UINT32)DATA_ITEM_UINT_RANGE64}) {
    formatter.ReleaseDataItem(AllocateZeroedPoolBuffer(32), kind);
  }
  VOID *not_an_item = AllocateZeroedPoolBuffer(8);
  // A value kind is not a data item kind, so the buffer is left alone and is the one allocation
  // still counted below. That count also covers the loop above and the null item, which is
  // accepted without effect.
  formatter.ReleaseDataItem(not_an_item, VALUE_KIND_UINT8);
  formatter.ReleaseDataItem(nullptr, DATA_ITEM_OPTION_LIST);
  EXPECT_EQ(machine->pool.Outstanding().size(), before + 1);
  FreePoolBuffer(not_an_item);
  EXPECT_EQ(machine->pool.Outstanding().size(), before);
}

}  // namespace
