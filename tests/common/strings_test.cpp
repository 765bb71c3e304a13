// Decimal parsing, ASCII search, append, bounded copy and comparison, and clearing memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/pool.h"
#include "common/strings.h"

namespace {

struct DecimalCase {
  const char *text;
  EFI_STATUS status;
  UINT64 value;
  size_t end;  // characters consumed (the end pointer's offset)
};

const DecimalCase kDecimalCases[] = {
    {"0", EFI_SUCCESS, 0, 1},
    {"42", EFI_SUCCESS, 42, 2},
    {" \t 0012x", EFI_SUCCESS, 12, 7},            // blanks, tabs and leading zeros skipped
    {"000", EFI_SUCCESS, 0, 3},                   // zeros alone are a number
    {"", EFI_SUCCESS, 0, 0},                      // no digit: nothing consumed
    {"  abc", EFI_SUCCESS, 0, 0},
    {"-5", EFI_SUCCESS, 0, 0},                    // no sign is read
    {"12 34", EFI_SUCCESS, 12, 2},                // stops at the first non-digit
    {"18446744073709551615", EFI_SUCCESS, 0xFFFFFFFFFFFFFFFFull, 20},  // the largest value
    {"18446744073709551616", EFI_UNSUPPORTED, 0xFFFFFFFFFFFFFFFFull, 20},  // one more overflows
    {"99999999999999999999999;", EFI_UNSUPPORTED, 0xFFFFFFFFFFFFFFFFull, 23},
    {"0000000000000000000000000000007", EFI_SUCCESS, 7, 31},  // zeros never overflow
    {"1844674407370955161", EFI_SUCCESS, 1844674407370955161ull, 19},
};

std::u16string Widen(const char *s) {
  std::u16string out;
  for (; *s; s++) out.push_back((char16_t)(unsigned char)*s);
  return out;
}

}  // namespace

TEST(DecimalParsing, AsciiAndWideTextsGiveTheSameNumbers) {
  for (const DecimalCase &c : kDecimalCases) {
    UINT64 value = 12345;
    const CHAR8 *end = nullptr;
    EXPECT_EQ(ParseAsciiDecimal(c.text, &end, &value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ((size_t)(end - c.text), c.end) << c.text;

    std::u16string wide = Widen(c.text);
    UINT64 wide_value = 12345;
    const CHAR16 *wide_end = nullptr;
    EXPECT_EQ(ParseWideDecimal(wide.c_str(), &wide_end, &wide_value), c.status) << c.text;
    EXPECT_EQ(wide_value, c.value) << c.text;
    EXPECT_EQ((size_t)(wide_end - wide.c_str()), c.end) << c.text;
  }
}

TEST(DecimalParsing, EndPointerIsOptional) {
  UINT64 value = 0;
  EXPECT_EQ(ParseAsciiDecimal("77", nullptr, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(ParseWideDecimal(u"78", nullptr, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 78u);
}

TEST(DecimalParsing, NullArgumentsAndOverlongTextsAreRefusedWithoutStoring) {
  UINT64 value = 5;
  const CHAR8 *end = "untouched";
  EXPECT_EQ(ParseAsciiDecimal(nullptr, &end, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseAsciiDecimal("1", &end, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseWideDecimal(nullptr, nullptr, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseWideDecimal(u"1", nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(value, 5u);

  // Exactly the limit is read; one character more is refused.
  std::string at_limit(DECIMAL_TEXT_MAX_CHARS, '0');
  at_limit.back() = '9';
  EXPECT_EQ(ParseAsciiDecimal(at_limit.c_str(), &end, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(end, at_limit.c_str() + DECIMAL_TEXT_MAX_CHARS);
  std::string over = at_limit + "1";
  value = 5;
  end = "untouched";
  EXPECT_EQ(ParseAsciiDecimal(over.c_str(), &end, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(value, 5u);
  EXPECT_STREQ(end, "untouched");

  std::u16string wide_limit(DECIMAL_TEXT_MAX_CHARS, u'1');
  EXPECT_EQ(ParseWideDecimal(wide_limit.c_str(), nullptr, &value), EFI_UNSUPPORTED);
  std::u16string wide_over(DECIMAL_TEXT_MAX_CHARS + 1, u' ');
  value = 5;
  EXPECT_EQ(ParseWideDecimal(wide_over.c_str(), nullptr, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(value, 5u);
}

TEST(AsciiStrings, SubstringSearchFindsTheFirstOccurrence) {
  const char *text = "abcabcd";
  struct Case {
    const char *pattern;
    int offset;  // -1: not found
  } cases[] = {
      {"abc", 0}, {"bca", 1}, {"abcd", 3}, {"d", 6}, {"", 0}, {"abcde", -1}, {"x", -1}, {"abcabcdX", -1},
  };
  for (const Case &c : cases) {
    CHAR8 *found = FindAsciiSubstring(text, c.pattern);
    if (c.offset < 0) {
      EXPECT_EQ(found, nullptr) << c.pattern;
    } else {
      EXPECT_EQ(found, text + c.offset) << c.pattern;
    }
  }
  const char *empty = "";
  EXPECT_EQ(FindAsciiSubstring(empty, ""), empty);
  EXPECT_EQ(FindAsciiSubstring(nullptr, "a"), nullptr);
  EXPECT_EQ(FindAsciiSubstring("a", nullptr), nullptr);
}

TEST(AsciiStrings, AppendNeverWritesPastTheDestination) {
  struct Case {
    const char *start;
    const char *source;
    size_t size;
    const char *expected;
  } cases[] = {
      {"ab", "cd", 8, "abcd"},
      {"ab", "cdefgh", 5, "abcd"},   // cut to the room left, terminated
      {"abcd", "x", 5, "abcd"},      // full already
      {"", "xyz", 4, "xyz"},
      {"", "xyz", 1, ""},
  };
  for (const Case &c : cases) {
    char buffer[16];
    memset(buffer, '#', sizeof(buffer));
    strcpy(buffer, c.start);
    EXPECT_EQ(AppendAsciiString(buffer, c.size, c.source), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.start << "+" << c.source;
    for (size_t i = c.size; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], '#') << "byte " << i << " past the size";
  }
  // A destination without a terminator inside its size is left as it is.
  char unterminated[4] = {'w', 'x', 'y', 'z'};
  AppendAsciiString(unterminated, sizeof(unterminated), "q");
  EXPECT_EQ(std::string(unterminated, 4), "wxyz");
}

TEST(AsciiStrings, BoundedCopyZeroFillsAndOmitsTheTerminatorWhenFull) {
  struct Case {
    const char *source;
    size_t count;
    std::vector<char> expected;  // the Count bytes written
  } cases[] = {
      {"ab", 5, {'a', 'b', 0, 0, 0}},
      {"abcde", 5, {'a', 'b', 'c', 'd', 'e'}},  // fills the bytes: no terminator
      {"abcdefg", 3, {'a', 'b', 'c'}},
      {"", 2, {0, 0}},
      {"xyz", 0, {}},
  };
  for (const Case &c : cases) {
    char buffer[8];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(CopyAsciiStringN(buffer, c.source, c.count), buffer);
    EXPECT_EQ(std::vector<char>(buffer, buffer + c.count), c.expected) << c.source;
    EXPECT_EQ(buffer[c.count], '#') << c.source << ": written past the count";
  }
  char buffer[3] = {'#', '#', '#'};
  CopyAsciiStringN(buffer, nullptr, 2);
  EXPECT_EQ(std::vector<char>(buffer, buffer + 3), (std::vector<char>{0, 0, '#'}));
}

TEST(AsciiStrings, BoundedCompareStopsAtTheCountOrATerminator) {
  struct Case {
    const char *a;
    const char *b;
    size_t count;
    int sign;
  } cases[] = {
      {"abc", "abd", 2, 0},     // differ only after the count
      {"abc", "abd", 3, -1},
      {"abd", "abc", 3, 1},
      {"ab", "abc", 5, -1},     // a shorter string is smaller
      {"abc", "abc", 10, 0},    // equal strings: the terminator ends it before the count
      {"abc", "xyz", 0, 0},
      {"", "", 4, 0},
  };
  for (const Case &c : cases) {
    INTN result = CompareAsciiStringN(c.a, c.b, c.count);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b << " " << c.count;
  }
  // The difference of the bytes taken as unsigned values.
  EXPECT_EQ(CompareAsciiStringN("\xF0", "\x10", 1), 0xF0 - 0x10);
  EXPECT_EQ(CompareAsciiStringN("a", "a\xFF", 2), -0xFF);
  EXPECT_EQ(CompareAsciiStringN(nullptr, "", 3), 0);
  EXPECT_LT(CompareAsciiStringN(nullptr, "a", 3), 0);
}

TEST(MemoryHelpers, ClearMemZeroesExactlyTheLengthAndReturnsTheBuffer) {
  unsigned char buffer[8];
  memset(buffer, 0xA5, sizeof(buffer));
  EXPECT_EQ(ClearMem(buffer + 1, 5), buffer + 1);
  const unsigned char expected[8] = {0xA5, 0, 0, 0, 0, 0, 0xA5, 0xA5};
  EXPECT_EQ(memcmp(buffer, expected, sizeof(buffer)), 0);
  EXPECT_EQ(ClearMem(nullptr, 4), nullptr);
  EXPECT_EQ(ClearMem(buffer, 0), buffer);
  EXPECT_EQ(buffer[0], 0xA5);
}
