// Unicode collation 2 and 1, device path to text, and the package list an image carries.
#include <cstring>

#include "hii_fixture.h"
#include "platform/host/device_path_text.h"
#include "tools/hii/string_source.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/hii_package_list.h"
#include "uefi/protocol/unicode_collation.h"

namespace {

// Runs string services located through the boot services on literal strings: case-blind pattern
// matching, comparison, case mapping and FAT name conversion, with both collation protocols
// located again before each of those tests. The device path test builds raw nodes with Node, joins
// them into one byte path and compares the resulting text with a literal and with the host's own
// converter. The last test compiles a string source into a package list, attaches it to an image
// handle, then takes the driver's part: it opens the list from the handle, registers it and reads
// the string back.
class CollationTest : public HiiTest {
 protected:
  void SetUp() override {
    HiiTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests use uc2 and uc1
    // without a null check.
    ASSERT_EQ(bs->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, (void **)&uc2), EFI_SUCCESS);
    ASSERT_EQ(bs->LocateProtocol(&gEfiUnicodeCollationProtocolGuid, nullptr, (void **)&uc1), EFI_SUCCESS);
  }
  bool Match(const char16_t *s, const char16_t *p) { return uc2->MetaiMatch(uc2, (CHAR16 *)s, (CHAR16 *)p); }
  EFI_UNICODE_COLLATION_PROTOCOL *uc2 = nullptr, *uc1 = nullptr;
};

TEST_F(CollationTest, MetaiMatchPatterns) {
  struct Case {
    const char16_t *string, *pattern;
    bool match;
  };
  // '?' needs exactly one character: in "boot.efi" it would take the '.', leaving the pattern's
  // '.' to face 'e'. The last string has no 'c', so a matcher that tried each split of the a's
  // among the stars would run for very long before failing.
  const Case cases[] = {
      {u"BOOTX64.EFI", u"*.efi", true},
      {u"bootx64.efi", u"BOOT*.EFI", true},
      {u"boot.efi", u"boot?.efi", false},
      {u"boot1.efi", u"boot?.efi", true},
      {u"", u"*", true},
      {u"", u"?", false},
      {u"abc", u"a*b*c*", true},
      {u"abc", u"a*c*b", false},
      {u"aXbXc", u"*x*x*", true},
      {u"report7.txt", u"report[0-9].txt", true},
      {u"reportA.txt", u"report[0-9].txt", false},
      {u"reportb.txt", u"report[a-cX].txt", true},
      {u"reportX.txt", u"report[a-cx].txt", true},  // classes ignore case too
      {u"report-.txt", u"report[a-].txt", true},    // a '-' before ']' is itself
      {u"report[", u"report[", false},              // a class without ']' matches nothing
      {u"ГРУППА", u"гр*па", true},                  // Cyrillic folds
      {u"Éte", u"éTE", true},
      {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*a*c", false},  // no blow-up on backtracking
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
    EXPECT_EQ(Match(c.string, c.pattern), c.match);
  }
}

TEST_F(CollationTest, CaseFoldingComparisonAndFatNames) {
  EXPECT_EQ(uc2->StriColl(uc2, (CHAR16 *)u"Setup", (CHAR16 *)u"SETUP"), 0);
  // Only the sign counts. "abc" sorts below "ABD" at the third letter; "abcd" sorts above "ABC"
  // because it goes on where the other ends.
  EXPECT_LT(uc2->StriColl(uc2, (CHAR16 *)u"abc", (CHAR16 *)u"ABD"), 0);
  EXPECT_GT(uc2->StriColl(uc2, (CHAR16 *)u"abcd", (CHAR16 *)u"ABC"), 0);
  EXPECT_EQ(uc2->StriColl(uc2, (CHAR16 *)u"Łódź ÿ Ёж", (CHAR16 *)u"ŁÓDŹ Ÿ ЁЖ"), 0);
  EXPECT_NE(uc2->StriColl(uc2, (CHAR16 *)u"straße", (CHAR16 *)u"STRASSE"), 0);  // one character to one

  std::u16string text = u"Hello Größe Ärger Łódź Привет Ёж ΑΒΓ Ｆｕｌｌ";
  // Both mappings work in place on the string's own buffer, so the length must not change: ß stays
  // ß in upper case, since SS would need one more unit.
  uc2->StrLwr(uc2, (CHAR16 *)text.data());
  EXPECT_EQ(text, u"hello größe ärger łódź привет ёж αβγ ｆｕｌｌ");
  uc2->StrUpr(uc2, (CHAR16 *)text.data());
  EXPECT_EQ(text, u"HELLO GRÖßE ÄRGER ŁÓDŹ ПРИВЕТ ЁЖ ΑΒΓ ＦＵＬＬ");

  // FAT names: upper case, '_' for what FAT cannot hold, no terminator written.
  char fat[12];
  // The space fill shows which bytes were written: "boot~1.efi" has 10 characters against a limit
  // of 11, so byte 10 must still be a space.
  memset(fat, ' ', sizeof(fat));
  EXPECT_FALSE(uc1->StrToFat(uc1, (CHAR16 *)u"boot~1.efi", 11, fat));
  EXPECT_EQ(std::string(fat, 11), "BOOT~1.EFI ");
  memset(fat, ' ', sizeof(fat));
  // True reports that something was replaced: '+', the space, ö and ß each become '_'. The limit
  // of 8 cuts off the final 'e', and byte 8 stays a space.
  EXPECT_TRUE(uc1->StrToFat(uc1, (CHAR16 *)u"a+b Größe", 8, fat));
  EXPECT_EQ(std::string(fat, 9), "A_B_GR__ ");
  CHAR16 back[16];
  // A NUL inside the given size ends the name, so the X's are not copied; in the next call the
  // size of 3 ends it although the source goes on.
  uc1->FatToStr(uc1, 8, (CHAR8 *)"EFI\0XXXX", back);
  EXPECT_EQ(U16(back), u"EFI");
  uc1->FatToStr(uc1, 3, (CHAR8 *)"BOOTX64", back);
  EXPECT_EQ(U16(back), u"BOO");

  EXPECT_STREQ(uc2->SupportedLanguages, "en");
  EXPECT_STREQ(uc1->SupportedLanguages, "eng");
}

// The length byte counts the 4-byte header too, so 2 data bytes give 6. The high length byte is
// fixed at 0, which limits the data to 251 bytes.
std::vector<uint8_t> Node(uint8_t type, uint8_t sub, std::vector<uint8_t> data) {
  std::vector<uint8_t> n = {type, sub, uint8_t(4 + data.size()), 0};
  n.insert(n.end(), data.begin(), data.end());
  return n;
}

TEST_F(HiiTest, DevicePathToTextUsesTheStandardForms) {
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *dp = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gEfiDevicePathToTextProtocolGuid, nullptr, (void **)&dp), EFI_SUCCESS);
  // The first four bytes are the little-endian HID 0x0A0341D0, the packed form of PNP0A03, and the
  // rest is UID 0; together they print as PciRoot(0x0).
  const std::vector<uint8_t> root = Node(ACPI_DEVICE_PATH, ACPI_DP, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
  // The node stores the function before the device, but the text puts the device first: {0x00,
  // 0x1F} becomes Pci(0x1F,0x0).
  const std::vector<uint8_t> pci = Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0x00, 0x1F});
  const std::vector<uint8_t> sata = Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, {1, 0, 0xFF, 0xFF, 0, 0});
  const std::vector<uint8_t> usb = Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, {3, 0});
  const std::vector<uint8_t> file =
      Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'\\', 0, 'A', 0, '.', 0, 'E', 0, 'F', 0, 'I', 0, 0, 0});
  const std::vector<uint8_t> end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  struct Case {
    std::vector<std::vector<uint8_t>> nodes;
    std::u16string text;
  };
  // A path of nothing but the end node gives an allocated empty string, which is different from
  // the null returned for a malformed path.
  const Case cases[] = {
      {{root, pci, sata, file, end}, u"PciRoot(0x0)/Pci(0x1F,0x0)/Sata(0x1,0xFFFF,0x0)/\\A.EFI"},
      {{root, Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0x00, 0x14}), usb, end}, u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"},
      {{end}, u""},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> path;
    for (const auto &n : c.nodes) path.insert(path.end(), n.begin(), n.end());
    CHAR16 *text = dp->ConvertDevicePathToText((EFI_DEVICE_PATH_PROTOCOL *)path.data(), FALSE, FALSE);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(U16(text), c.text);
    // The host converter is bounded by a size, while the protocol gets only a pointer and must
    // find the end by the end node.
    EXPECT_EQ(U16(text), host::Utf8ToUtf16(host::DevicePathText(path.data(), path.size())));
    bs->FreePool(text);
  }
  CHAR16 *text = dp->ConvertDeviceNodeToText((EFI_DEVICE_PATH_PROTOCOL *)sata.data(), TRUE, TRUE);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(U16(text), u"Sata(0x1,0xFFFF,0x0)");
  bs->FreePool(text);
  // A node shorter than its header makes the path malformed: no text.
  std::vector<uint8_t> bad = pci;
  // Length 2 is below the 4-byte header and no end node follows, so the converter has to stop here
  // rather than step on past the buffer.
  bad.insert(bad.end(), {1, 1, 2, 0});
  EXPECT_EQ(dp->ConvertDevicePathToText((EFI_DEVICE_PATH_PROTOCOL *)bad.data(), FALSE, FALSE), nullptr);
  EXPECT_EQ(dp->ConvertDevicePathToText(nullptr, FALSE, FALSE), nullptr);
  EXPECT_EQ(dp->ConvertDeviceNodeToText(nullptr, FALSE, FALSE), nullptr);
}

// The simulator's way to give the driver its strings: the package list on the image
// handle, which the driver registers itself.
TEST_F(HiiTest, PackageListAttachedToAnImageRegistersFromThere) {
  fwtools::StringSource en;
  std::string error;
  // The source fixes the string's id at 3, the id the lookup below asks for.
  ASSERT_TRUE(fwtools::ParseStringSource("language en-US\n3 STR_SETUP_TITLE \"Setup\"\n", "en.txt", &en, &error));
  fwtools::Bytes list;
  ASSERT_TRUE(fwtools::CompileStringPackageList({en}, kListGuidA, &list, &error)) << error;
  // A null handle makes the install create a new one; the vendor GUID with its null interface only
  // brings the handle into being.
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&image, (EFI_GUID *)&kVendorGuid, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  ASSERT_TRUE(host::AttachPackageListToImage(*machine, image, list, &error)) << error;

  EFI_HII_PACKAGE_LIST_HEADER *attached = nullptr;
  ASSERT_EQ(bs->OpenProtocol(image, &gEfiHiiPackageListProtocolGuid, (void **)&attached, image, nullptr,
                             EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_SUCCESS);
  ASSERT_EQ(attached->PackageLength, list.size());
  EFI_HII_HANDLE h = nullptr;
  ASSERT_EQ(db->NewPackageList(db, attached, nullptr, &h), EFI_SUCCESS);
  std::u16string text;
  EXPECT_EQ(Get(h, "en-US", 3, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"Setup");

  fwtools::Bytes broken = list;
  // The list header keeps its old length, now 4 more than the bytes present.
  broken.resize(broken.size() - 4);  // no END package
  EFI_HANDLE other = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&other, (EFI_GUID *)&kListGuidB, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(host::AttachPackageListToImage(*machine, other, broken, &error));
  // This overload takes a file name; the error text shows that reading failed, not the check of
  // the contents.
  EXPECT_FALSE(host::AttachPackageListToImage(*machine, other, std::string("/nonexistent/strings.hpk"), &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
