// The hexadecimal text forms of configuration strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/driver_fixture.h"
#include "engine/utilities.h"
#include "common/pool.h"

namespace {

// Takes ints so that the tables can use plain literals. Each one is narrowed to a byte, so values
// must lie between 0 and 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

}  // namespace

class ConfigHexTest : public DriverTest {};

TEST_F(ConfigHexTest, ValueDigitsBecomeALittleEndianNumber) {
  // The digits read as one number, stored lowest byte first, and an odd count rounds up to a whole
  // byte: "123" is 0x123, stored as 23 01 in two bytes.
  struct Case {
    const char16_t *text;
    std::vector<uint8_t> bytes;
    UINTN digits;
  } cases[] = {
      {u"1234", Bytes({0x34, 0x12}), 4},
      {u"123", Bytes({0x23, 0x01}), 3},
      {u"abCD&x", Bytes({0xCD, 0xAB}), 4},  // ends at the first other character
      {u"0", Bytes({0x00}), 1},
      {u"FFFFFFFFFFFFFFFF", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 16},
      {u"&rest", Bytes({}), 0},
  };
  for (const Case &c : cases) {
    uint8_t buffer[16];
    memset(buffer, 0xEE, sizeof(buffer));
    // Size goes in as the capacity and comes back as the bytes used. Digits starts at 99 so that
    // the empty case has to write its 0.
    UINTN size = sizeof(buffer), digits = 99;
    ASSERT_EQ(ConfigHexToValue(buffer, &size, c.text, &digits), EFI_SUCCESS);
    EXPECT_EQ(digits, c.digits);
    ASSERT_EQ(size, c.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.bytes);
  }
}

TEST_F(ConfigHexTest, TooSmallBufferReportsTheNeededSize) {
  uint8_t buffer[1];
  UINTN size = 1, digits;
  EXPECT_EQ(ConfigHexToValue(buffer, &size, u"123", &digits), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2u);
  // The failed call left 2 in size, so the capacity must be set back to 1. Eight digits then need
  // 4 bytes.
  size = 1;
  EXPECT_EQ(ConfigHexToBytes(buffer, &size, u"00410042", &digits), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);
}

TEST_F(ConfigHexTest, FourDigitGroupsDecodeToCharacters) {
  struct Case {
    const char16_t *text;
    std::u16string expected;
  } cases[] = {
      {u"00410042", u"AB"},
      {u"00610062", u"ab"},
      {u"00610062&", u"ab"},
      {u"4F60597D", u"\u4F60\u597D"},
      {u"4f60597d", u"\u4F60\u597D"},  // lower case is the same
  };
  for (const Case &c : cases) {
    char16_t out[8] = {};
    // One zeroed character is held back from the capacity, so the text is terminated whatever the
    // decoder writes.
    UINTN size = sizeof(out) - 2, digits;
    ASSERT_EQ(ConfigHexToBytes(reinterpret_cast<uint8_t *>(out), &size, c.text, &digits), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
}

TEST_F(ConfigHexTest, EncodersWriteTheirDigitOrders) {
  const uint8_t bytes[] = {0x12, 0xAB};
  CHAR16 text[8];
  ASSERT_EQ(BufferToConfigHex(text, bytes, 2), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"12ab");  // stored order, lower case

  UINTN length = 0;
  // The two bytes are taken as the little-endian value 0xAB12 and written as 4 digits. The length
  // of 5 counts characters, including the terminator.
  BytesToConfigHex(text, &length, bytes, 2, 4);
  EXPECT_EQ(std::u16string(text), u"AB12");  // the value, most significant first
  EXPECT_EQ(length, 5u);

  CHAR16 *alloc = nullptr;
  UINTN size = 0;
  uint32_t number = 0x00C0FFEE;
  // Four bytes are encoded as a number: 8 digits plus a terminator make 9 characters, and the size
  // of 18 is in bytes.
  ASSERT_EQ(StringToConfigHexAlloc(&alloc, &size, &number, 4), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(alloc), u"00C0FFEE");
  EXPECT_EQ(size, 18u);
  FreePoolBuffer(alloc);

  const char16_t name[] = u"Setup";  // 12 bytes with its terminator: a string
  // The terminator of the name is not encoded: 5 characters of 4 digits take 40 bytes, plus 2 for
  // the terminator of the result. The earlier buffer had to be freed first because this call
  // overwrites alloc.
  ASSERT_EQ(StringToConfigHexAlloc(&alloc, &size, name, sizeof(name)), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(alloc), u"00530065007400750070");
  EXPECT_EQ(size, 5u * 8 + 2);
  FreePoolBuffer(alloc);

  // "Ab" needs 8 digits and a terminator, which is 18 bytes.
  UINTN bsize = 4;
  EXPECT_EQ(StringToConfigHex(text, &bsize, u"Ab"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(bsize, 18u);
  CHAR16 wide[16];
  bsize = sizeof(wide);
  ASSERT_EQ(StringToConfigHex(wide, &bsize, u"Ab"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(wide), u"00410062");
}

TEST_F(ConfigHexTest, EncodingThenDecodingGivesTheTextBack) {
  const char16_t *texts[] = {u"PlatformLang", u"x", u"\u00E9t\u00E9", u"\uAC00\uD7A3"};
  for (const char16_t *t : texts) {
    // The longest text has 12 characters, so it needs 49 of these 64 units. A longer sample must
    // also fit in back, which holds 31 characters and a terminator.
    CHAR16 hex[64];
    UINTN size = sizeof(hex);
    ASSERT_EQ(StringToConfigHex(hex, &size, t), EFI_SUCCESS);
    char16_t back[32] = {};
    UINTN bsize = sizeof(back) - 2, digits;
    ASSERT_EQ(ConfigHexToBytes(reinterpret_cast<uint8_t *>(back), &bsize, hex, &digits), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(back), std::u16string(t));
  }
}
