// The variable cache: windows of cached values, the language question, value-change
// notices, the disabled markers of the orders and the order edits.
#include <cstring>

#include "engine/hooks.h"
#include "engine/order_edits.h"
#include "tests/support/setup_driver.h"

using namespace setup_test;

namespace {

// Checks the cache that stands between setup's questions and the stored variables. A test writes
// variables with Put, then calls Start, which brings up the driver and with it the cache, and
// afterwards compares cache entries through Bytes and storage through Stored. Put has to come
// before Start for the cache to pick the values up. Language table, hook table and boot options
// are globals that outlive a test, so the tests that replace them put them back. The order edits
// at the end work on plain arrays and need no driver.
EFI_GUID kKollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
EFI_GUID kLegacy = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};

int gValueChanges = 0;
VOID CountValueChange() { gValueChanges++; }

CHAR8 kEn[] = "en-US", kFr[] = "fr-FR", kDe[] = "de-DE";
LANGUAGE_ENTRY gLanguages[3] = {{kEn, nullptr, nullptr, 0}, {kFr, nullptr, nullptr, 0}, {kDe, nullptr, nullptr, 0}};

// Copies the entry, so the result stays valid when a later write replaces or grows the cached
// buffer.
std::vector<uint8_t> Bytes(const VALUE_BUFFER &e) { return std::vector<uint8_t>(e.Buffer, e.Buffer + e.Size); }

}  // namespace

class VariableCacheTest : public SetupDriverTest {
 protected:
  // Starts the driver with the given NVRAM contents already in place.
  void Start() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(InstallHii());
    ASSERT_EQ(StartDriver(DriverImage{}), EFI_SUCCESS);
    ASSERT_NE(gVariableCache, nullptr);
  }
  void Put(const char16_t *name, EFI_GUID &guid, const std::vector<uint8_t> &data) {
    ASSERT_EQ(rt->SetVariable((CHAR16 *)name, &guid, 7, data.size(), (void *)data.data()), EFI_SUCCESS);
  }
  std::vector<uint8_t> Stored(const char16_t *name, EFI_GUID &guid) {
    uint8_t buffer[512];
    UINTN size = sizeof(buffer);
    // Any failure gives an empty vector, so a missing variable and one larger than 512 bytes look
    // the same to the caller.
    if (rt->GetVariable((CHAR16 *)name, &guid, nullptr, &size, buffer) != EFI_SUCCESS) return {};
    return std::vector<uint8_t>(buffer, buffer + size);
  }
};

TEST_F(VariableCacheTest, ReadsAreZeroFilledPastTheEntryAndWritesGrowIt) {
  Put(u"UserDefaults", kKollux, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Start();
  uint8_t out[4];
  // The entry has 12 bytes, so a window of 4 at offset 10 gets bytes 10 and 11, then two zeros,
  // and the read still succeeds.
  ASSERT_EQ(AccessCacheBytes(FALSE, gVariableCache, VARIABLE_INDEX_USER_DEFAULTS, 10, 4, out), EFI_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{11, 12, 0, 0}));
  // The fill shows that the zeros expected next are really written and not left from the previous
  // read.
  memset(out, 0xEE, 4);
  ASSERT_EQ(AccessCacheBytes(FALSE, gVariableCache, VARIABLE_INDEX_USER_DEFAULTS, 12, 4, out), EFI_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  uint8_t two[2] = {0xAA, 0xBB};
  // TRUE makes this a write. It ends at 20 + 2 = 22, so the entry grows from 12 to 22 bytes and
  // the gap from 12 to 19 must read as zeros.
  ASSERT_EQ(AccessCacheBytes(TRUE, gVariableCache, VARIABLE_INDEX_USER_DEFAULTS, 20, 2, two), EFI_SUCCESS);
  std::vector<uint8_t> grown = Bytes(gVariableCache[VARIABLE_INDEX_USER_DEFAULTS]);
  ASSERT_EQ(grown.size(), 22u);
  EXPECT_EQ(std::vector<uint8_t>(grown.begin() + 12, grown.begin() + 20), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(grown[20], 0xAA);
  EXPECT_EQ(grown[21], 0xBB);

  // Refusals: beyond the table, no buffer, no width.
  EXPECT_EQ(AccessCacheBytes(FALSE, gVariableCache, GetVariableCount(), 0, 1, out), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AccessCacheBytes(FALSE, gVariableCache, 3, 0, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AccessCacheBytes(FALSE, gVariableCache, 3, 0, 0, out), EFI_INVALID_PARAMETER);
}

TEST_F(VariableCacheTest, QuestionValuesAtOffsetsAndWidthsAcrossTheEntryEnd) {
  Put(u"Timeout", gEfiGlobalVariableGuid, {5, 0});
  Start();
  struct Case {
    UINT64 offset, width;
    std::vector<uint8_t> value;
  } cases[] = {{0, 2, {10, 0}}, {1, 4, {1, 2, 3, 4}}, {6, 1, {9}}, {0, 8, {8, 7, 6, 5, 4, 3, 2, 1}}};
  // The cases share one entry and depend on their order: its size goes from 2 to 2, 5, 7 and
  // finally 8 bytes.
  for (const Case &c : cases) {
    ASSERT_EQ(SetQuestionValue(VARIABLE_INDEX_TIMEOUT, c.offset, c.width, c.value.data()), EFI_SUCCESS);
    std::vector<uint8_t> back(c.width, 0xEE);
    ASSERT_EQ(GetQuestionValue(VARIABLE_INDEX_TIMEOUT, c.offset, c.width, back.data(), 0), EFI_SUCCESS);
    EXPECT_EQ(back, c.value) << c.offset << "+" << c.width;
  }
  EXPECT_EQ(gVariableCache[VARIABLE_INDEX_TIMEOUT].Size, 8u);
  // Nothing reached storage: the cache holds the edits until they are saved.
  EXPECT_EQ(Stored(u"Timeout", gEfiGlobalVariableGuid), (std::vector<uint8_t>{5, 0}));
}

TEST_F(VariableCacheTest, TheLanguageQuestionIsAPositionInTheLanguageTable) {
  Put(u"PlatformLang", gEfiGlobalVariableGuid, {'f', 'r', '-', 'F', 'R', 0});
  Start();
  // The table is set after Start so that the test's three languages are the ones in force; "fr-FR"
  // is at position 1.
  gLanguageTable = gLanguages;
  gLanguageCount = 3;
  UINT16 position = 0xEEEE;
  ASSERT_EQ(GetQuestionValue(VARIABLE_INDEX_LANGUAGE, 0, 2, &position, 0), EFI_SUCCESS);
  EXPECT_EQ(position, 1);
  // A one-byte output gets one byte, never the whole 16-bit position.
  uint8_t narrow[2] = {0xEE, 0xEE};
  ASSERT_EQ(GetQuestionValue(VARIABLE_INDEX_LANGUAGE, 0, 1, narrow, 0), EFI_SUCCESS);
  EXPECT_EQ(narrow[0], 1);
  EXPECT_EQ(narrow[1], 0xEE);

  // Choosing a language stores its code at once, and only its code.
  UINT16 german = 2;
  // Position 2 is turned into "de-DE" with its terminator, so six bytes of text are stored and not
  // the two-byte number.
  ASSERT_EQ(SetQuestionValue(VARIABLE_INDEX_LANGUAGE, 0, 2, &german), EFI_SUCCESS);
  EXPECT_EQ(Stored(u"PlatformLang", gEfiGlobalVariableGuid), (std::vector<uint8_t>{'d', 'e', '-', 'D', 'E', 0}));
  EXPECT_EQ(Bytes(gVariableCache[VARIABLE_INDEX_LANGUAGE]), (std::vector<uint8_t>{'d', 'e', '-', 'D', 'E', 0}));

  // A position past the table is refused by the conversion: the raw value is written.
  UINT16 beyond = 3;
  // Valid positions are 0 to 2, so 3 is the first one refused. The write still succeeds and puts
  // the bytes 3 and 0 at the start of the cached text.
  ASSERT_EQ(SetQuestionValue(VARIABLE_INDEX_LANGUAGE, 0, 2, &beyond), EFI_SUCCESS);
  std::vector<uint8_t> raw = Bytes(gVariableCache[VARIABLE_INDEX_LANGUAGE]);
  EXPECT_EQ(raw[0], 3);
  EXPECT_EQ(raw[1], 0);
  gLanguageTable = nullptr;
  gLanguageCount = 0;
}

TEST_F(VariableCacheTest, ValueChangesAreNoticedExceptForTheQuietIndexes) {
  Start();
  // The hook table keeps a pointer to this array, so it is static like the table itself.
  static constexpr HOOK_MEMBER kCount[] = {HookMember(&CountValueChange)};
  static HOOK_ENTRY table[HOOK_COUNT];
  // Working on a copy leaves the engine's own table unchanged, and the hooks other than the value
  // change stay as they were.
  memcpy(table, gEngineHookTable, sizeof(table));
  for (HOOK_ENTRY &h : table) {
    if (h.Id == HOOK_VALUE_CHANGED) {
      h.Members = kCount;
      h.MemberCount = 1;
    }
  }
  gHookTable = table;
  gValueChanges = 0;
  gValueWritten = FALSE;
  UINT16 value = 7;
  SetQuestionValue(VARIABLE_INDEX_TIMEOUT, 0, 2, &value);
  EXPECT_EQ(gValueChanges, 1);
  EXPECT_TRUE(gValueWritten);
  // These indexes neither set the flag nor run the hook. The flag is cleared in each round so that
  // a failure names its index, and the hook count is checked once after the loop.
  for (UINT32 quiet : {4u, 9u, 12u, 15u, 17u, 20u, 22u, 24u, 25u}) {
    gValueWritten = FALSE;
    SetQuestionValue(quiet, 0, 2, &value);
    EXPECT_FALSE(gValueWritten) << quiet;
  }
  EXPECT_EQ(gValueChanges, 1);
  // The quiet call skips the hook even for an index that reports its changes otherwise.
  SetQuestionValueQuiet(VARIABLE_INDEX_TIMEOUT, 0, 2, &value);
  EXPECT_EQ(gValueChanges, 1);
  gHookTable = gEngineHookTable;
}

TEST_F(VariableCacheTest, OrdersNameInactiveOptionsByTheDisabledMarker) {
  Put(u"BootOrder", gEfiGlobalVariableGuid, {3, 0, 1, 0, 4, 0});
  // Legacy groups: {u32 type, u16 length, devices}; a device of 256 or more is disabled.
  std::vector<uint8_t> legacy = {2, 0, 0, 0, 6, 0, 0x05, 0x00, 0x00, 0x01,  // 5, 256
                                 1, 0, 0, 0, 4, 0, 0x02, 0x01};             // 258
  // A group's length counts its own two bytes: 6 covers the length and two devices, 4 the length
  // and one device.
  Put(u"LegacyDevOrder", kLegacy, legacy);
  Start();
  static BOOT_OPTION options[3] = {};
  options[0].OptionNumber = 1;  // inactive, not hidden
  options[1].OptionNumber = 3;
  options[1].Attributes = LOAD_OPTION_ACTIVE;
  options[2].OptionNumber = 4;  // inactive and hidden: keeps its number
  options[2].Attributes = LOAD_OPTION_HIDDEN;
  gBootOptions = options;
  gBootOptionCount = 3;
  // This number serves as the disabled marker, and shows up in the orders as the bytes FE FF.
  NextFreeBootOptionNumber = 0xFFFE;
  // The cache is loaded a second time because the options and the marker were set only after
  // Start.
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  // Option 3 is active and option 4 is hidden, so both keep their numbers; option 1 is neither and
  // becomes the marker.
  EXPECT_EQ(Bytes(gVariableCache[VARIABLE_INDEX_BOOT_ORDER]), (std::vector<uint8_t>{3, 0, 0xFE, 0xFF, 4, 0}));
  std::vector<uint8_t> fixed = Bytes(gVariableCache[VARIABLE_INDEX_LEGACY_ORDER]);
  // Device 5 is below 256 and stays, while 256 and 258 become the marker. The types and lengths of
  // both groups are untouched.
  EXPECT_EQ(fixed, (std::vector<uint8_t>{2, 0, 0, 0, 6, 0, 0x05, 0x00, 0xFE, 0xFF, 1, 0, 0, 0, 4, 0, 0xFE, 0xFF}));
  gBootOptions = nullptr;
  gBootOptionCount = 0;
}

TEST_F(VariableCacheTest, AMalformedLegacyOrderEndsTheWalkWithoutWritingOutside) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"length past the end", {2, 0, 0, 0, 40, 0, 0, 1}, {2, 0, 0, 0, 40, 0, 0, 1}},
      {"odd length", {2, 0, 0, 0, 3, 0, 0, 1, 0}, {2, 0, 0, 0, 3, 0, 0, 1, 0}},
      {"zero length", {2, 0, 0, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0, 0, 1}},
      {"header cut short", {2, 0, 0, 0, 4}, {2, 0, 0, 0, 4}},
      {"second group bad", {2, 0, 0, 0, 4, 0, 0, 1, 1, 0, 0, 0, 9, 0, 0, 1},
       {2, 0, 0, 0, 4, 0, 0xFE, 0xFF, 1, 0, 0, 0, 9, 0, 0, 1}},
  };
  // Groups before the malformed one are still converted: in the last case device 0x0100 becomes FE
  // FF, then the odd length 9 stops the walk and the rest stays as stored.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs a fresh driver. The framework has already run SetUp once and will run
    // TearDown at the end, so tearing down first keeps the two paired.
    TearDown();
    SetUp();
    Put(u"LegacyDevOrder", kLegacy, c.bytes);
    // Here the marker must be set before Start, because the load done by Start is the one being
    // checked.
    NextFreeBootOptionNumber = 0xFFFE;
    Start();
    EXPECT_EQ(Bytes(gVariableCache[VARIABLE_INDEX_LEGACY_ORDER]), c.expected);
  }
}

TEST(OrderEdits, OnePositionChangedKeepsAPermutation) {
  const UINT16 P = 0xFFFF;
  struct Case {
    std::vector<UINT16> order;
    size_t position;
    UINT16 value;
    std::vector<UINT16> expected;
  } cases[] = {
      {{1, 2, 3, P, P}, 0, P, {2, 3, P, P, P}},   // removing an option closes its slot
      {{1, 2, P, P}, 2, 1, {2, 1, P, P}},         // an option moves into a disabled slot
      {{1, 2, 3}, 0, 3, {3, 2, 1}},               // two options trade places
      {{1, 2, P}, 2, 5, {1, 2, 5}},               // an option not in the order fills a slot
      {{1, 2, 3}, 1, 2, {1, 2, 3}},               // the same value: nothing changes
  };
  for (const Case &c : cases) {
    std::vector<UINT16> order = c.order;
    // The edit works in place and keeps the length. With {1, 2, P, P}, putting 1 into slot 2
    // closes its old slot, so 2 moves to the front and 1 follows it. With {1, 2, 3}, putting 3
    // into slot 0 sends the displaced 1 to slot 2, so no option is lost or doubled.
    ApplyOrderEdit(order.data(), order.size(), c.position, c.value, P);
    EXPECT_EQ(order, c.expected);
  }
}
