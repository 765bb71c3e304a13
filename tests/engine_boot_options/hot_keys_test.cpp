// Hot-key boot options: which Key#### variables become entries (their option's CRC must
// still match), what an entry holds, the key poll's matcher, and "BootOptionSupport".
#include <cstring>

#include "tests/engine_boot_options/boot_fixture.h"
#include "uefi/protocol/simple_text_in_ex.h"

using namespace boottest;
using loadopt::KeyOption;

namespace {

// The number of keys sits in bits 30 and 31 of the packed key data, so 2u << 30 announces two
// keys. The modifiers are single bits lower down in the same word.
constexpr uint32_t kOneKey = 1u << 30;
constexpr uint32_t kTwoKeys = 2u << 30;
constexpr uint32_t kControl = 1u << 9;
constexpr uint32_t kShift = 1u << 8;
constexpr uint32_t kAlt = 1u << 10;
constexpr UINT16 kScanF5 = 0x0F;

}  // namespace

class HotKeysTest : public BootOptionsTest {
 protected:
  void SetUp() override {
    BootOptionsTest::SetUp();
    // Keeps the exact bytes stored as Boot0003. A key record carries the CRC of the whole option,
    // description included, so the tests compute it from this copy.
    boot3 = loadopt::LoadOption(kActive, u"Three", loadopt::FilePath(u"\\three.efi"));
    PutOption(3, boot3);
    Start();
  }
  uint32_t Crc(const Bytes &data) {
    UINT32 crc = 0;
    EXPECT_EQ(bs->CalculateCrc32((void *)data.data(), data.size(), &crc), EFI_SUCCESS);
    return crc;
  }
  Bytes boot3;
};

TEST_F(HotKeysTest, AValidKeyOptionBecomesAnEntryWithBothSidesOfEachModifier) {
  struct Case {
    const char *what;
    Bytes record;
    UINT16 scan;
    CHAR16 character;
    // The valid bit plus the left and right bit of each modifier: control gives 0x80000000 | 0x8 |
    // 0x4 = 0x8000000C, and shift with alt gives 0x80000000 | 0x3 | 0x30 = 0x80000033.
    UINT32 shift;
  } cases[] = {
      {"control+b", KeyOption(kOneKey | kControl, Crc(boot3), 3, {{0, u'b'}}), 0, u'b', 0x8000000C},
      // The keys' codes are ORed together.
      {"two keys", KeyOption(kTwoKeys | kShift | kAlt, Crc(boot3), 3, {{kScanF5, 0}, {0, u'a'}}),
       kScanF5, u'a', 0x80000033},
      {"modifier only", KeyOption(kControl, Crc(boot3), 3, {}), 0, 0, 0x8000000C},
  };
  for (const Case &c : cases) {
    Put(u"Key0001", gEfiGlobalVariableGuid, c.record);
    LoadHotKeyBootOptions();
    // The cases reuse Key0001, so a count of 1 also shows that a reload replaces the old list
    // instead of adding to it. It must be an ASSERT because entry 0 is read next.
    ASSERT_EQ(gHotKeyCount, 1u) << c.what;
    const HOT_KEY_ENTRY &e = gHotKeyList[0];
    EXPECT_EQ(e.ScanCode, c.scan) << c.what;
    EXPECT_EQ(e.Character, c.character) << c.what;
    EXPECT_EQ(e.ShiftState, c.shift) << c.what;
    EXPECT_EQ(e.BootOptionNumber, 3) << c.what;
    EXPECT_EQ(e.BootOptionCrc, Crc(boot3)) << c.what;
  }
}

TEST_F(HotKeysTest, StaleOrMalformedKeyOptionsAreIgnored) {
  // The good record from which the bad ones differ in one respect. The fixed part is 4 bytes of
  // key data, 4 of CRC and 2 of option number, so cutting it to 9 bytes leaves it one short.
  Bytes valid = KeyOption(kOneKey | kControl, Crc(boot3), 3, {{0, u'b'}});
  struct Case {
    const char *what;
    Bytes record;
  } cases[] = {
      {"made for another version of Boot0003",
       KeyOption(kOneKey | kControl, Crc(boot3) ^ 1, 3, {{0, u'b'}})},
      {"for an option that does not exist", KeyOption(kOneKey, 0, 7, {{0, u'b'}})},
      {"shorter than the keys it announces", KeyOption(kTwoKeys, Crc(boot3), 3, {{0, u'b'}})},
      {"shorter than its fixed part", Bytes(valid.begin(), valid.begin() + 9)},
  };
  for (const Case &c : cases) {
    Put(u"Key0001", gEfiGlobalVariableGuid, c.record);
    LoadHotKeyBootOptions();
    EXPECT_EQ(gHotKeyCount, 0u) << c.what;
  }
  // Boot0003 rewritten after the key was made for it.
  Put(u"Key0001", gEfiGlobalVariableGuid, valid);
  LoadHotKeyBootOptions();
  ASSERT_EQ(gHotKeyCount, 1u);
  // Just the description changes; number and path stay the same. That is enough to alter the CRC
  // and drop the entry that loaded a moment ago.
  PutOption(3, loadopt::LoadOption(kActive, u"Three again", loadopt::FilePath(u"\\three.efi")));
  LoadHotKeyBootOptions();
  EXPECT_EQ(gHotKeyCount, 0u);
}

TEST_F(HotKeysTest, EnumerationRebuildsTheListFromEveryKeyVariable) {
  Put(u"Key0001", gEfiGlobalVariableGuid,
      KeyOption(kOneKey | kControl, Crc(boot3), 3, {{0, u'b'}}));
  // Lower-case letters in the prefix and in the hex digits are accepted, while Key001 fails for
  // having three digits.
  Put(u"key00a0", gEfiGlobalVariableGuid, KeyOption(kOneKey, Crc(boot3), 3, {{kScanF5, 0}}));
  Put(u"Key001", gEfiGlobalVariableGuid,
      KeyOption(kOneKey, Crc(boot3), 3, {{0, u'x'}}));  // not a key name
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  ASSERT_EQ(gHotKeyCount, 2u);
  EXPECT_EQ(gHotKeyCapacity, 2u);

  // The key poll's matcher: scan code and character equal, the shift state satisfied.
  struct Case {
    UINT16 scan;
    CHAR16 character;
    UINT32 shift;
    // Index into gHotKeyList, which relies on Key0001 being entry 0 and key00a0 entry 1. Either
    // control key satisfies an entry that holds both control bits, but a modifier the entry lacks,
    // such as alt with F5, prevents the match.
    int entry;  // -1: none
  } cases[] = {
      {0, u'b', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, 0},
      {0, u'b', EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED, 0},
      {0, u'b', EFI_SHIFT_STATE_VALID, -1},
      {0, u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, -1},
      {kScanF5, 0, EFI_SHIFT_STATE_VALID, 1},
      {kScanF5, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_ALT_PRESSED, -1},
  };
  for (const Case &c : cases) {
    const HOT_KEY_ENTRY *found = FindHotKeyForKey(c.scan, c.character, c.shift);
    EXPECT_EQ(found, c.entry < 0 ? nullptr : &gHotKeyList[c.entry])
        << c.scan << " " << (int)c.character << " " << c.shift;
  }
}

TEST_F(HotKeysTest, LoadingSetsTheKeyBitOfBootOptionSupport) {
  // Removed first so that the value and attributes read below come from this load alone. A newly
  // made variable gets attributes 6: boot and runtime access, not non-volatile.
  Delete(u"BootOptionSupport", gEfiGlobalVariableGuid);
  LoadHotKeyBootOptions();
  uint32_t attributes = 0;
  EXPECT_EQ(Get(u"BootOptionSupport", gEfiGlobalVariableGuid, &attributes), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(attributes, 6u);

  // Other bits and the stored attributes are kept.
  Delete(u"BootOptionSupport", gEfiGlobalVariableGuid);
  // Attributes 7 add non-volatile to the default 6, and 0x10 is a bit other than the key bit. The
  // load must yield 0x10 | 1 = 0x11 and leave the 7 alone.
  Put(u"BootOptionSupport", gEfiGlobalVariableGuid, {0x10, 0, 0, 0}, 7);
  LoadHotKeyBootOptions();
  EXPECT_EQ(Get(u"BootOptionSupport", gEfiGlobalVariableGuid, &attributes), (Bytes{0x11, 0, 0, 0}));
  EXPECT_EQ(attributes, 7u);
}
