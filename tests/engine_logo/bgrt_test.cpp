// The BGRT: the logo on screen is copied into a BMP and handed to the OS; when the logo
// goes away the table is reinstalled with its "displayed" bit off; and the table can be
// removed.
#include "tests/engine_logo/logo_fixture.h"

using namespace logo_test;

namespace {

const host::AcpiTables::Table *OnlyBgrt(host::AcpiTables *acpi) {
  auto tables = acpi->WithSignature("BGRT");
  EXPECT_EQ(tables.size(), 1u);
  return tables.size() == 1 ? tables[0] : nullptr;
}

}  // namespace

class BgrtTest : public LogoTest {
 protected:
  // The 300 x 100 logo at the logo position of 1920 x 1080: (810, 362).
  UINT8 *DrawAndCapture() {
    gLogoScalingMode = 0;
    gLogoCounter = 1;
    EXPECT_EQ(Show(PatternBmp(300, 100), 8), EFI_SUCCESS);
    gLogoCounter = 0;
    return CaptureLogoToBmp();
  }
};

TEST_F(BgrtTest, TheCapturedLogoIsABottomUpBmpInALargeBootServicesBuffer) {
  Boot();
  UINT8 *bmp = DrawAndCapture();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp + 2), 54u + 90000u);
  EXPECT_EQ(Le32(bmp + 10), 54u);
  EXPECT_EQ(Le32(bmp + 14), 40u);
  EXPECT_EQ(Le32(bmp + 18), 300u);
  EXPECT_EQ(Le32(bmp + 22), 100u);
  EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
  EXPECT_EQ(Le32(bmp + 30), 0u);
  EXPECT_EQ(Le32(bmp + 34), 90000u);
  // The bottom row of the logo comes first, blue, green, red.
  uint32_t bottom_left = Pattern(0, 99), top_right = Pattern(299, 0);
  EXPECT_EQ(bmp[54], bottom_left & 0xFF);
  EXPECT_EQ(bmp[55], (bottom_left >> 8) & 0xFF);
  EXPECT_EQ(bmp[56], bottom_left >> 16);
  const UINT8 *last = bmp + 54 + 99 * 900 + 299 * 3;
  EXPECT_EQ(last[0] | last[1] << 8 | last[2] << 16, top_right);
  // Boot-services data of at least 4 MB, as the operating system expects to reclaim it.
  bool found = false;
  for (const host::Pool::Allocation &a : machine->pool.Outstanding()) {
    if (a.address != bmp) continue;
    found = true;
    EXPECT_GE(a.size, (size_t)LOGO_CAPTURE_MIN_BUFFER);
    EXPECT_EQ(a.type, EfiBootServicesData);
  }
  EXPECT_TRUE(found);
  FreePoolBuffer(bmp);
}

TEST_F(BgrtTest, ANarrowCaptureHasRowsPaddedToFourBytes) {
  Boot();
  gLogoScalingMode = 0;
  gLogoCounter = 1;
  ASSERT_EQ(Show(PatternBmp(3, 2), 0, 5, 7), EFI_SUCCESS);
  gLogoCounter = 0;
  UINT8 *bmp = CaptureLogoToBmp();
  ASSERT_NE(bmp, nullptr);
  // The image size field is (3 + 3 mod 4) x 3 x 2 = 36; the rows are 9 bytes and 3 zeros.
  EXPECT_EQ(Le32(bmp + 34), 36u);
  EXPECT_EQ(Le32(bmp + 2), 90u);
  for (int row = 0; row < 2; row++) {
    const UINT8 *r = bmp + 54 + row * 12;
    for (int x = 0; x < 3; x++) {
      uint32_t expected = Pattern(x, 1 - row);
      EXPECT_EQ(r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16, expected) << "row " << row << " x " << x;
    }
    EXPECT_EQ(r[9] | r[10] | r[11], 0) << "padding of row " << row;
  }
  FreePoolBuffer(bmp);
}

TEST_F(BgrtTest, NothingIsCapturedWithoutBoundsOrWithBoundsOffTheScreen) {
  Boot(Display{"1920x1080 1024x768", "0", "1920x1080"});
  EXPECT_EQ(CaptureLogoToBmp(), nullptr);  // nothing drawn yet
  gLogoScalingMode = 0;
  gLogoCounter = 1;
  ASSERT_EQ(Show(SolidBmp(300, 100, 0xFFFFFF), 0, 1500, 900), EFI_SUCCESS);
  UINT64 w = 1024, h = 768;
  ASSERT_EQ(SetClosestGopMode(&w, &h), EFI_SUCCESS);
  EXPECT_EQ(CaptureLogoToBmp(), nullptr);  // those bounds are beyond the smaller mode
}

TEST_F(BgrtTest, ThePublishedTableHasItsFixedFieldsAndSumsToZero) {
  Boot();
  UINT8 *bmp = DrawAndCapture();
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(PublishBgrtTable(bmp, 810, 362, TRUE), EFI_SUCCESS);
  const host::AcpiTables::Table *table = OnlyBgrt(acpi);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->key, gPublishedBgrtKey);
  const std::vector<uint8_t> &t = table->bytes;
  ASSERT_EQ(t.size(), 56u);
  EXPECT_TRUE(table->checksum_ok);
  EXPECT_EQ(ByteSum(t), 0);
  EXPECT_EQ(std::string(t.begin(), t.begin() + 4), "BGRT");
  EXPECT_EQ(Le32(&t[4]), 56u);
  EXPECT_EQ(t[8], 1);
  EXPECT_EQ(std::string(t.begin() + 10, t.begin() + 16), "FJELLO");
  EXPECT_EQ(std::vector<uint8_t>(t.begin() + 16, t.begin() + 24), (std::vector<uint8_t>{'K', ' ', 'O', ' ', 'L', ' ', 0, 0}));
  EXPECT_EQ(Le32(&t[24]), 0x01072009u);
  EXPECT_EQ(std::string(t.begin() + 28, t.begin() + 32), "KOL ");
  EXPECT_EQ(Le32(&t[32]), 0x00010013u);
  EXPECT_EQ(t[36] | t[37] << 8, 1);
  EXPECT_EQ(t[38], 1);  // displayed
  EXPECT_EQ(t[39], 0);  // a bitmap
  uint64_t address;
  memcpy(&address, &t[40], 8);
  EXPECT_EQ(address, (uint64_t)(uintptr_t)bmp);
  EXPECT_EQ(Le32(&t[48]), 810u);
  EXPECT_EQ(Le32(&t[52]), 362u);
  // The engine's copy is what was installed.
  EXPECT_EQ(PublishedTable(), t);

  // Not displayed when the caller says so; a second publication replaces the first, so the
  // operating system never sees two tables.
  UINT8 *again = DrawAndCapture();
  ASSERT_EQ(PublishBgrtTable(again, 810, 362, FALSE), EFI_SUCCESS);
  table = OnlyBgrt(acpi);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->bytes[38], 0);
  EXPECT_EQ(ByteSum(table->bytes), 0);
  memcpy(&address, &table->bytes[40], 8);
  EXPECT_EQ(address, (uint64_t)(uintptr_t)again);
}

TEST_F(BgrtTest, ClearingTheDisplayedStatusTwiceKeepsTheTableSummingToZero) {
  Boot();
  UINT8 *bmp = DrawAndCapture();
  ASSERT_EQ(PublishBgrtTable(bmp, 810, 362, TRUE), EFI_SUCCESS);
  UINTN first_key = gPublishedBgrtKey;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ClearBgrtDisplayedStatus();
    const host::AcpiTables::Table *table = OnlyBgrt(acpi);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->bytes[38], 0);
    EXPECT_TRUE(table->checksum_ok);
    EXPECT_EQ(table->key, gPublishedBgrtKey);
    EXPECT_EQ(PublishedTable(), table->bytes);
  }
  EXPECT_NE(gPublishedBgrtKey, first_key);
  // The invalidation protocol's operation does the same.
  EXPECT_EQ(gBootLogoInvalidate.InvalidateBootLogo(), EFI_SUCCESS);
  EXPECT_EQ(OnlyBgrt(acpi)->bytes[38], 0);
  EXPECT_EQ(ByteSum(OnlyBgrt(acpi)->bytes), 0);
}

TEST_F(BgrtTest, ARefusedUninstallLeavesTheInstalledTableAndARefusedReinstallDropsIt) {
  Boot();
  ASSERT_EQ(PublishBgrtTable(DrawAndCapture(), 810, 362, TRUE), EFI_SUCCESS);
  uint64_t installs = acpi->install_calls();
  acpi->FailNextUninstall(EFI_DEVICE_ERROR);
  ClearBgrtDisplayedStatus();
  EXPECT_EQ(acpi->install_calls(), installs);  // nothing reinstalled
  EXPECT_EQ(OnlyBgrt(acpi)->bytes[38], 1);
  EXPECT_EQ(gPublishedBgrt[38], 0);
  EXPECT_EQ(ByteSum(PublishedTable()), 0);

  // The table is out when its reinstall fails: the engine forgets it and frees the picture.
  acpi->FailNextInstall(EFI_OUT_OF_RESOURCES);
  ClearBgrtDisplayedStatus();
  EXPECT_TRUE(acpi->WithSignature("BGRT").empty());
  EXPECT_EQ(gPublishedBgrt, nullptr);
  EXPECT_EQ(gPublishedBgrtKey, 0u);
}

TEST_F(BgrtTest, UninstallingFreesTheTableAndItsPicture) {
  Boot();
  size_t before = machine->pool.OutstandingBytes();
  ASSERT_EQ(PublishBgrtTable(DrawAndCapture(), 810, 362, TRUE), EFI_SUCCESS);
  EXPECT_GT(machine->pool.OutstandingBytes(), before + LOGO_CAPTURE_MIN_BUFFER - 1);
  // Refused: everything stays.
  acpi->FailNextUninstall(EFI_NOT_FOUND);
  UninstallBgrt();
  EXPECT_NE(gPublishedBgrt, nullptr);
  UninstallBgrt();
  EXPECT_EQ(gPublishedBgrt, nullptr);
  EXPECT_TRUE(acpi->tables().empty());
  EXPECT_EQ(machine->pool.OutstandingBytes(), before);
  // Nothing published: both are harmless.
  UninstallBgrt();
  ClearBgrtDisplayedStatus();
}

TEST_F(BgrtTest, WithoutTheAcpiTableProtocolNothingIsPublished) {
  Boot();
  host::RemoveAcpiTables(*machine);
  UINT8 *bmp = DrawAndCapture();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(PublishBgrtTable(bmp, 810, 362, TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(gPublishedBgrt, nullptr);
  FreePoolBuffer(bmp);
}

TEST_F(BgrtTest, TheTableIsBuiltForAnyPictureAddressAndRefusesOffsetsBeyond32Bits) {
  Boot();
  UINT8 *table = nullptr;
  UINTN size = 0;
  ASSERT_EQ(BuildBgrtTable(&table, &size, 0x123456789ABCull, 7, 9, FALSE), EFI_SUCCESS);
  std::vector<uint8_t> bytes(table, table + size);
  FreePoolBuffer(table);
  EXPECT_EQ(size, 56u);
  EXPECT_EQ(ByteSum(bytes), 0);
  EXPECT_EQ(bytes[38], 0);
  EXPECT_EQ(Le32(&bytes[48]), 7u);
  EXPECT_EQ(BuildBgrtTable(&table, &size, 0, 0x100000000ull, 0, FALSE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildBgrtTable(nullptr, &size, 0, 0, 0, FALSE), EFI_INVALID_PARAMETER);
}

TEST_F(BgrtTest, TheMachinesAcpiTableProtocolRefusesWhatAPlatformWould) {
  Boot();
  EFI_ACPI_TABLE_PROTOCOL *protocol = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gEfiAcpiTableProtocolGuid, nullptr, (void **)&protocol), EFI_SUCCESS);
  UINT8 *table = nullptr;
  UINTN size = 0, key = 0;
  ASSERT_EQ(BuildBgrtTable(&table, &size, 0, 1, 2, TRUE), EFI_SUCCESS);
  std::vector<uint8_t> bytes(table, table + size);
  FreePoolBuffer(table);
  struct Case {
    const char *name;
    void *buffer;
    UINTN size;
    UINTN *key;
  } refused[] = {
      {"no buffer", nullptr, 56, &key},
      {"no key", bytes.data(), 56, nullptr},
      {"shorter than a header", bytes.data(), 20, &key},
      {"size and length field disagree", bytes.data(), 48, &key},
  };
  for (const Case &c : refused)
    EXPECT_EQ(protocol->InstallAcpiTable(protocol, c.buffer, c.size, c.key), EFI_INVALID_PARAMETER) << c.name;
  EXPECT_TRUE(acpi->tables().empty());
  // The copy is kept as given; keys are not reused.
  ASSERT_EQ(protocol->InstallAcpiTable(protocol, bytes.data(), 56, &key), EFI_SUCCESS);
  bytes[38] = 0xEE;
  EXPECT_EQ(acpi->Find(key)->bytes[38], 1);
  EXPECT_EQ(protocol->UninstallAcpiTable(protocol, key), EFI_SUCCESS);
  EXPECT_EQ(protocol->UninstallAcpiTable(protocol, key), EFI_NOT_FOUND);
  UINTN next = 0;
  ASSERT_EQ(protocol->InstallAcpiTable(protocol, bytes.data(), 56, &next), EFI_SUCCESS);
  EXPECT_NE(next, key);
  EXPECT_FALSE(acpi->Find(next)->checksum_ok);  // the changed byte is not fixed up
}
