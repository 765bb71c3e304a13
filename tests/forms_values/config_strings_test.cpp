// The configuration strings the engine sends to drivers and reads back.
#include "tests/forms_support/forms_fixture.h"

#include "common/pool.h"
#include "forms/config_strings.h"
#include "forms/varstore_access.h"

namespace forms_test {
namespace {

class ConfigStringsTest : public FormsTest {
 protected:
  // A null string reads as empty, so a missing string fails the comparison instead of crashing the
  // test.
  std::u16string Text(const CHAR16 *s) { return s ? std::u16string(s) : std::u16string(); }
};

TEST_F(ConfigStringsTest, HeaderNamesGuidNameAndDriverPathInLowerCaseDigits) {
  EFI_HANDLE driver = nullptr;
  // A vendor hardware node and the end node: 24 bytes of path.
  UINT8 path[24] = {1, 4, 20, 0, 0xAB, 0xCD};
  // The first node's length field says 20, so the end node starts at byte 20. Its last byte,
  // path[23], is already 0 from the initialiser.
  path[20] = 0x7F;
  path[21] = 0xFF;
  path[22] = 4;
  ASSERT_EQ(machine->boot_services()->InstallProtocolInterface(&driver, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                                               path),
            EFI_SUCCESS);
  EFI_GUID guid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xA0}};
  UINTN size = 0;
  EXPECT_EQ(FormatConfigRequestHeader(nullptr, &size, &guid, u"Ab", driver), EFI_BUFFER_TOO_SMALL);
  // The size is in bytes and comes to 212. Each path byte and each byte of the two-character name
  // needs two digits of two bytes. The 100 covers the field names, the 32 GUID digits and the
  // terminator, 50 characters.
  EXPECT_EQ(size, 4 * (24 + 2 * 2) + 100u);
  std::vector<CHAR16> buffer(size / 2);
  ASSERT_EQ(FormatConfigRequestHeader(buffer.data(), &size, &guid, u"Ab", driver), EFI_SUCCESS);
  // The GUID is printed byte by byte as it lies in memory, so 0x01020304 reads 04030201. Name
  // characters take four digits with the high ones first.
  EXPECT_EQ(Text(buffer.data()), u"GUID=0403020106050807090a0b0c0d0e0fa0&NAME=00410062&PATH="
                                 u"01041400abcd" u"0000000000000000000000000000" u"7fff0400");
  ASSERT_EQ(FormatConfigRequestHeader(buffer.data(), &size, &guid, nullptr, driver), EFI_SUCCESS);
  EXPECT_EQ(Text(buffer.data()).find(u"&NAME="), std::u16string::npos) << "no name, no NAME field";
  // The path is a local array, so the protocol has to go before it does.
  machine->boot_services()->UninstallProtocolInterface(driver, &gEfiDevicePathProtocolGuid, path);
}

TEST_F(ConfigStringsTest, AnswerFieldsMustAllBeThereInOrder) {
  // In name/value mode a name=value pair takes the place of OFFSET, WIDTH and VALUE, but the three
  // header fields keep their order.
  struct Case {
    const char16_t *answer;
    BOOLEAN name_value;
    EFI_STATUS expected;
  } cases[] = {
      {u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=2&VALUE=1234", FALSE, EFI_SUCCESS},
      {u"GUID=00&NAME=00&PATH=00&WIDTH=2&OFFSET=0&VALUE=1234", FALSE, EFI_NOT_FOUND},
      {u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=2", FALSE, EFI_NOT_FOUND},
      {u"NAME=00&GUID=00&PATH=00&OFFSET=0&WIDTH=2&VALUE=1", FALSE, EFI_NOT_FOUND},
      {u"GUID=00&NAME=00&PATH=00&Fan=12", TRUE, EFI_SUCCESS},
      {u"GUID=00&PATH=00&NAME=00&Fan=12", TRUE, EFI_NOT_FOUND},
  };
  for (const Case &k : cases)
    EXPECT_EQ(CheckConfigAnswerFields((const CHAR16 *)k.answer, k.name_value), k.expected)
        << std::string(k.answer, k.answer + std::char_traits<char16_t>::length(k.answer));
}

TEST_F(ConfigStringsTest, ValueDigitsBecomeBytesLastDigitsFirst) {
  // Digits are paired from the right, so an odd count leaves a single digit for the last byte:
  // "abc" gives BC and then 0A. An ampersand ends the value.
  struct Case {
    const char16_t *digits;
    std::vector<UINT8> bytes;
  } cases[] = {
      {u"0102", {0x02, 0x01}},
      {u"1234&", {0x34, 0x12}},
      {u"abc", {0xBC, 0x0A}},
      {u"&", {}},
  };
  for (const Case &k : cases) {
    VALUE_BUFFER value = {};
    ASSERT_EQ(GetConfigValueBytes(&value, (const CHAR16 *)k.digits), EFI_SUCCESS);
    EXPECT_EQ(std::vector<UINT8>(value.Buffer, value.Buffer + value.Size), k.bytes);
    FreePoolBuffer(value.Buffer);
  }
  // A wide name/value answer is a text of four digits a character.
  VALUE_BUFFER text = {};
  ASSERT_EQ(GetConfigNameValueBytes(&text, (const CHAR16 *)u"00610062", 16), EFI_SUCCESS);
  // Two characters need four bytes. The check comes first because the next line reads that many.
  ASSERT_GE(text.Size, 4u);
  EXPECT_EQ(std::u16string((const char16_t *)text.Buffer, 2), u"ab");
  FreePoolBuffer(text.Buffer);
}

}  // namespace
}  // namespace forms_test
