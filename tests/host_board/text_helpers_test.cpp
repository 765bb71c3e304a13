// The text helpers the board and script readers share: GUIDs, numbers, UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/board.h"

namespace {

using host::GuidToString;
using host::ParseGuid;
using host::ParseUnsigned;
using host::Utf16ToUtf8;
using host::Utf8ToUtf16;

TEST(ParseGuid, ReadsTheRegistryFormInEitherCaseWithOrWithoutBraces) {
  // The text's first three groups fill the integer fields, and the remaining sixteen digits fill
  // the byte array from left to right.
  const EFI_GUID expected = {
      0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  for (const char *text :
       {"8BE4DF61-93CA-11D2-AA0D-00E098032B8C", "8be4df61-93ca-11d2-aa0d-00e098032b8c",
        "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}"}) {
    EFI_GUID guid{};
    ASSERT_TRUE(ParseGuid(text, &guid)) << text;
    EXPECT_TRUE(EfiGuidEqual(&guid, &expected)) << text;
  }
  // Writing has a single form, capitals without braces, whichever accepted spelling was read.
  EXPECT_EQ(GuidToString(expected), "8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
}

TEST(ParseGuid, RefusesAnythingElse) {
  // Each text differs from the accepted form in one respect. Some keep the right length, such as
  // the one with a moved dash, so counting characters is not enough to refuse them.
  for (const char *text : {"", "8BE4DF61-93CA-11D2-AA0D-00E098032B8",   // short
                           "8BE4DF61-93CA-11D2-AA0D-00E098032B8C0",     // long
                           "8BE4DF6193CA11D2AA0D00E098032B8C",          // no dashes
                           "8BE4DF61-93CA-11D2-AA0D00-E098032B8C",      // dash misplaced
                           "8BE4DF61-93CA-11D2-AA0D-00E098032B8G",      // not hex
                           "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C",     // one brace
                           " 8BE4DF61-93CA-11D2-AA0D-00E098032B8C"}) {  // blank
    EFI_GUID guid{};
    EXPECT_FALSE(ParseGuid(text, &guid)) << "'" << text << "'";
  }
}

TEST(ParseGuid, RoundTripsThroughGuidToString) {
  // All zeros and all ones cover the ends of each field. The third has small values that need
  // leading zeros: it must be written as 0000000A-000B-00C0-0102-030405060708, or it could not be
  // read back.
  const EFI_GUID guids[] = {
      {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x0000000A, 0x000B, 0x00C0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
  };
  for (const EFI_GUID &guid : guids) {
    EFI_GUID back{};
    ASSERT_TRUE(ParseGuid(GuidToString(guid), &back)) << GuidToString(guid);
    EXPECT_TRUE(EfiGuidEqual(&guid, &back)) << GuidToString(guid);
  }
}

TEST(ParseUnsigned, ReadsDecimalAndHexadecimalUpTo64Bits) {
  // The last case has twenty hex digits but the value 1: the limit applies to the value, not to
  // the number of digits.
  struct Case {
    const char *text;
    uint64_t value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"007", 7},  // leading zeros are decimal, not octal
      {"0x1F", 0x1F},
      {"0XfF", 0xFF},
      {"0x0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
      {"0x00000000000000000001", 1},
  };
  for (const Case &c : cases) {
    // A start value that no case expects, so a parser that reports success without storing
    // anything is caught.
    uint64_t value = 12345;
    ASSERT_TRUE(ParseUnsigned(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ParseUnsigned, RefusesMalformedAndOverflowingText) {
  // Signs, blanks, separators and trailing characters are refused rather than skipped.
  // 18446744073709551616 and 0x10000000000000000 are both 2^64, one more than 64 bits can hold.
  for (const char *text : {"", "0x", "-1", "+1", " 1", "1 ", "12a", "0x1G", "1_000", "1.5",
                           "18446744073709551616", "99999999999999999999", "0x10000000000000000"}) {
    uint64_t value = 12345;
    EXPECT_FALSE(ParseUnsigned(text, &value)) << "'" << text << "'";
    // A refused text must not disturb the caller's variable, so a default set beforehand survives.
    EXPECT_EQ(value, 12345u) << "left as it was for '" << text << "'";
  }
}

TEST(UtfConversion, RoundTripsEveryPlane) {
  // The literal with "ber" is split because b and e are hex digits and would otherwise extend the
  // \x9C escape. U+1F600 shows the pair arithmetic: less 0x10000 it leaves 0xF600, whose upper
  // bits 0x3D and lower ten bits 0x200 give D83D DE00.
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"Boot Manager", u"Boot Manager"},
      {"\xC3\x9C"
       "ber",
       u"\u00DCber"},
      {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair in UTF-16
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Case &c : cases) {
    // Both directions are checked from the same pair, so two errors that cancel each other out
    // cannot pass as a round trip.
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(UtfConversion, MalformedInputBecomesTheReplacementCharacter) {
  // Each rejected byte yields one U+FFFD and reading resumes at the next byte. E2 82 followed by z
  // therefore gives two replacements and keeps the z, and the four bytes of F5 80 80 80 give four.
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\x80z", u"a\uFFFDz"},                            // stray continuation byte
      {"a\xC3", u"a\uFFFD"},                              // truncated at the end
      {"\xE2\x82z", u"\uFFFD\uFFFDz"},                    // truncated in the middle
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  // Only one direction is checked, since the replacement loses the original bytes.
  for (const Case &c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  // A high surrogate followed by an ordinary letter is replaced by EF BF BD, the UTF-8 form of
  // U+FFFD, and the letter after it is kept.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
            "a\xEF\xBF\xBD"
            "b");
  // A low surrogate with nothing before it is replaced in the same way.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
