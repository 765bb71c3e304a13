// The default caches and the user defaults on a started driver: how a default-store value
// is laid over a cache entry (never over the password fields), how the user-default image
// is saved and found again, and that the board's seed holds the default stores its forms
// give.
#include <cstring>
#include <fstream>
#include <sstream>

#include <algorithm>

#include "boards/x120m/forms/board_forms.h"
#include "common/pool.h"
#include "engine/defaults.h"
#include "engine/hooks.h"
#include "platform/host/board.h"
#include "tests/support/setup_driver.h"
#include "tools/nvar/form_default_stores.h"
#include "tools/nvar/nvar_store.h"

using namespace setup_test;

namespace {

// Not const, because the runtime services take the vendor GUID through a plain pointer. It is the
// GUID of "KOLLUXSetup" and "UserDefaults" here, and also serves as the wrong GUID for "Timeout"
// where a name alone must not match.
EFI_GUID kKollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

using Value = std::vector<uint8_t>;

// The tail makes a password record in one call: Repeat(0x11, 80, {2}) is 81 bytes, 80 in the
// password area and one setting byte after it. Calls nest for mixed areas, as in Repeat(0x11, 40,
// Repeat(0, 40, {2})).
Value Repeat(uint8_t byte, size_t n, Value tail = {}) {
  Value v(n, byte);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}
Value Bytes(const VALUE_BUFFER &e) { return e.Buffer ? Value(e.Buffer, e.Buffer + e.Size) : Value{}; }
// The bytes are copied into a pool buffer that the caller owns and frees with the pool functions.
// An empty value becomes a null buffer of size 0, which Bytes() turns back into an empty value, so
// "no record" can be compared like the rest.
VALUE_BUFFER Entry(const Value &v) {
  VALUE_BUFFER e{nullptr, 0};
  if (!v.empty()) {
    e.Buffer = (UINT8 *)AllocateCopyPool(v.size(), v.data());
    e.Size = v.size();
  }
  return e;
}

int gRestoreHooks = 0;
VOID CountRestoreHook() { gRestoreHooks++; }

}  // namespace

class DefaultsCacheTest : public SetupDriverTest {
 protected:
  // Called by each test rather than from SetUp, so that a test can write variables first and have
  // the driver start with them already stored.
  void Start() {
    ASSERT_TRUE(InstallHii());
    ASSERT_EQ(StartDriver(DriverImage{}), EFI_SUCCESS);
    ASSERT_NE(gVariableCache, nullptr);
  }
  std::u16string NameOf(UINT32 index) {
    VARIABLE_INFO *v = GetVariableInfo(index);
    return v ? std::u16string((const char16_t *)v->Name) : u"";
  }
  // The live entry of a variable set to the given bytes.
  void SetLive(UINT32 index, const Value &v) {
    // The old buffer goes first, since the next line overwrites the only pointer to it here. The
    // cache entry then owns the new pool copy.
    FreeAndNullPointer(&gVariableCache[index].Buffer);
    gVariableCache[index] = Entry(v);
  }
  // Asks for the size with an empty buffer, then reads into one that fits. Any first answer other
  // than "buffer too small", such as "not found", gives an empty value.
  Value Stored(const char16_t *name, EFI_GUID &guid) {
    UINTN size = 0;
    if (rt->GetVariable((CHAR16 *)name, &guid, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return {};
    Value out(size);
    rt->GetVariable((CHAR16 *)name, &guid, nullptr, &size, out.data());
    return out;
  }
};

// Each case builds a one-variable default store, merges it into a pool entry and compares the
// bytes. In the password record the first 80 bytes are off limits to the store: of an 81-byte
// store value only the last byte gets through, and of a 60-byte one nothing does.
TEST_F(DefaultsCacheTest, StoreValuesAreLaidOverTheEntryButNeverOverThePasswords) {
  Start();
  // The cases address variables by index, so the two names are pinned first; with another table
  // order they would exercise the wrong variables.
  ASSERT_EQ(NameOf(VARIABLE_INDEX_PASSWORDS), u"KOLLUXSetup");
  ASSERT_EQ(NameOf(VARIABLE_INDEX_TIMEOUT), u"Timeout");
  struct Case {
    const char *what;
    UINT32 index;
    // Worked example for the short record: the entry has 40 bytes of 0x11 and the store 81 bytes
    // ending in 2. The result keeps the 40 bytes, fills password bytes 40 to 79 with zero instead
    // of the store's 0xAA, and takes the 2 at offset 80.
    Value entry, store, expected;
  } cases[] = {
      {"the store's passwords do not replace the installed ones", VARIABLE_INDEX_PASSWORDS, Repeat(0x11, 80, {0}),
       Repeat(0xAA, 80, {2}), Repeat(0x11, 80, {2})},
      {"no record yet: the store installs no password", VARIABLE_INDEX_PASSWORDS, {}, Repeat(0xAA, 80, {2}),
       Repeat(0, 80, {2})},
      {"a short record keeps its bytes and gets no others", VARIABLE_INDEX_PASSWORDS, Repeat(0x11, 40),
       Repeat(0xAA, 80, {2}), Repeat(0x11, 40, Repeat(0, 40, {2}))},
      {"a short store value changes no password byte", VARIABLE_INDEX_PASSWORDS, Repeat(0x11, 80, {5}),
       Repeat(0xAA, 60), Repeat(0x11, 80, {5})},
      {"a larger store value replaces the entry", VARIABLE_INDEX_TIMEOUT, {1}, {7, 0}, {7, 0}},
      {"a smaller one is laid over its start", VARIABLE_INDEX_TIMEOUT, {1, 2, 3}, {9}, {9, 2, 3}},
      {"an empty entry takes the value", VARIABLE_INDEX_TIMEOUT, {}, {4, 0}, {4, 0}},
  };
  for (const Case &c : cases) {
    fwtools::NvarStoreBuilder s;
    // An unrelated variable comes first, so the lookup has to step past a record that does not
    // match.
    s.AddVariable(u"Other", gEfiGlobalVariableGuid, {0xEE});
    VARIABLE_INFO *info = GetVariableInfo(c.index);
    s.AddVariable(NameOf(c.index), info->Guid, c.store);
    fwtools::NvarImage image = s.Build();
    NVRAM_STORE_CURSOR cursor;
    // The cursor is given the image's own bytes, so the image must stay in scope until the merge
    // is done. A new cursor for each case starts the search at the beginning.
    InitNvramStoreCursor(&cursor, image.bytes.data(), image.bytes.size(), 0);
    VALUE_BUFFER entry = Entry(c.entry);
    // The entry goes in by address because the merge can change both its size and its buffer: {1}
    // under a store value of {7, 0} ends up two bytes long. What is freed below is therefore the
    // buffer the entry holds afterwards.
    MergeStoreDefault(c.index, &cursor, &entry);
    EXPECT_EQ(Bytes(entry), c.expected) << c.what;
    FreePoolBuffer(entry.Buffer);
  }

  // A variable the store does not hold keeps its entry.
  fwtools::NvarStoreBuilder s;
  s.AddVariable(u"Timeout", kKollux, {9, 9});  // the name under another GUID
  fwtools::NvarImage image = s.Build();
  NVRAM_STORE_CURSOR cursor;
  InitNvramStoreCursor(&cursor, image.bytes.data(), image.bytes.size(), 0);
  // The same length as the store's {9, 9}, so a match by name alone would show up in the bytes.
  VALUE_BUFFER entry = Entry({1, 0});
  MergeStoreDefault(VARIABLE_INDEX_TIMEOUT, &cursor, &entry);
  EXPECT_EQ(Bytes(entry), (Value{1, 0}));
  FreePoolBuffer(entry.Buffer);
}

TEST_F(DefaultsCacheTest, TheStandardDefaultsComeFromTheStoreOverTheStoredValues) {
  // Stored: a timeout of 5 and a password record with a user password. StdDefaults: a
  // timeout of 3 and a record with other passwords and quiet boot 2.
  Value record = Repeat(0x31, 80, {1});
  // Attributes 7 are non-volatile, boot service and runtime access; the value is a little-endian
  // 16-bit 5. Both variables must be written before Start() for the driver to find them.
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"Timeout", &gEfiGlobalVariableGuid, 7, 2, (void *)"\x05\x00"), EFI_SUCCESS);
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"KOLLUXSetup", &kKollux, 7, record.size(), record.data()), EFI_SUCCESS);
  fwtools::NvarStoreBuilder s;
  s.AddVariable(u"Timeout", gEfiGlobalVariableGuid, {3, 0});
  s.AddVariable(u"KOLLUXSetup", kKollux, Repeat(0x99, 80, {2}), fwtools::NvarFormat{true, true, true, true, true});
  fwtools::NvarBytes std_image = s.Build().bytes;
  // The variable's data is a whole store image, with the defaults as records inside it, not a
  // single value.
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"StdDefaults", &gDefaultStoreVariableGuid, 3, std_image.size(), std_image.data()),
            EFI_SUCCESS);
  Start();
  ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
  EXPECT_EQ(Bytes(gStandardDefaultCache[VARIABLE_INDEX_TIMEOUT]), (Value{3, 0}));
  // Shows both layers in one record: the 0x31 password bytes are the stored ones, not the store's
  // 0x99, while the last byte changed from 1 to the store's 2.
  EXPECT_EQ(Bytes(gStandardDefaultCache[VARIABLE_INDEX_PASSWORDS]), Repeat(0x31, 80, {2}));
  // Without "MfgDefaults" the manufacturing defaults are the stored values.
  EXPECT_EQ(Bytes(gManufacturingDefaultCache[VARIABLE_INDEX_TIMEOUT]), (Value{5, 0}));
  EXPECT_EQ(Bytes(gManufacturingDefaultCache[VARIABLE_INDEX_PASSWORDS]), record);
  // The orders have no defaults without the default-order variables.
  EXPECT_EQ(gStandardDefaultCache[VARIABLE_INDEX_BOOT_ORDER].Size, 0u);
  EXPECT_EQ(gManufacturingDefaultCache[VARIABLE_INDEX_BOOT_ORDER].Size, 0u);
  // The fixture does not release the default caches, so each test that loads them frees them
  // itself.
  FreeDefaultCaches();
}

// Other firmware leaves the default orders and the default stores under GUIDs of its own:
// written here from their published values (not from the engine's constants), each must
// reach the standard defaults.
TEST_F(DefaultsCacheTest, TheDefaultOrdersAndStoresAreFoundUnderTheirPublishedGuids) {
  EFI_GUID boot = {0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
  EFI_GUID driver = {0xDE788BED, 0xB6E2, 0x4290, {0xBD, 0xC8, 0x2A, 0xBB, 0x65, 0xD6, 0x21, 0x78}};
  EFI_GUID stores = {0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};
  // Orders are lists of little-endian 16-bit option numbers: these four bytes are options 2 and 1,
  // and the driver order below is option 7 alone.
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"DefaultBootOrder", &boot, 3, 4, (void *)"\x02\x00\x01\x00"), EFI_SUCCESS);
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"DefaultDriverOrder", &driver, 3, 2, (void *)"\x07\x00"), EFI_SUCCESS);
  fwtools::NvarStoreBuilder s;
  s.AddVariable(u"Timeout", gEfiGlobalVariableGuid, {9, 0});
  fwtools::NvarBytes image = s.Build().bytes;
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"StdDefaults", &stores, 3, image.size(), image.data()), EFI_SUCCESS);
  Start();
  ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
  EXPECT_EQ(Bytes(gStandardDefaultCache[VARIABLE_INDEX_BOOT_ORDER]), (Value{2, 0, 1, 0}));
  EXPECT_EQ(Bytes(gStandardDefaultCache[VARIABLE_INDEX_DRIVER_ORDER]), (Value{7, 0}));
  EXPECT_EQ(Bytes(gStandardDefaultCache[VARIABLE_INDEX_TIMEOUT]), (Value{9, 0}));
  FreeDefaultCaches();
}

TEST_F(DefaultsCacheTest, UserDefaultsAreSavedAndRestored) {
  Start();
  // Static like the table below, because gHookTable and the table entry keep pointers to them;
  // they stay valid even if an assertion leaves the test before the engine's table is put back.
  static constexpr HOOK_MEMBER kCount[] = {HookMember(&CountRestoreHook)};
  static HOOK_ENTRY table[HOOK_COUNT];
  // Starts from a copy of the engine's table, so every hook but the one replaced below behaves as
  // usual.
  memcpy(table, gEngineHookTable, sizeof(table));
  for (HOOK_ENTRY &h : table)
    if (h.Id == HOOK_AFTER_RESTORE_USER_DEFAULTS) h.Members = kCount, h.MemberCount = 1;
  gHookTable = table;
  // Both are globals that outlive a test; cleared here, the checks for 1 at the end see only this
  // test's save and restore.
  gRestoreHooks = 0;
  gSettingsChangedFlag = 0;

  SetLive(VARIABLE_INDEX_TIMEOUT, {30, 0});
  SetLive(VARIABLE_INDEX_BOOT_ORDER, {1, 0, 2, 0});
  ASSERT_EQ(SaveUserDefaults(), EFI_SUCCESS);
  Value image = Stored(u"UserDefaults", kKollux);
  ASSERT_GE(image.size(), 4u);
  // Saving updates the live entry along with the stored variable. That matters because a restore
  // works from the live entry, as the next test uses by setting only that.
  EXPECT_EQ(Bytes(gVariableCache[VARIABLE_INDEX_USER_DEFAULTS]), image);
  // One record per variable but the user-default image itself, the language list, the
  // orders and the option counts; each names its variable by index, GUID and name.
  UINT32 count;
  // The image is a 32-bit record count followed by the records, each a USER_DEFAULT_RECORD header
  // with DataSize bytes of value right behind it.
  memcpy(&count, image.data(), 4);
  std::vector<UINT32> indexes;
  bool timeout_seen = false;
  for (size_t at = 4, r = 0; r < count; r++) {
    ASSERT_LE(at + sizeof(USER_DEFAULT_RECORD), image.size());
    USER_DEFAULT_RECORD rec;
    // Copied out rather than cast: nothing pads the values, so after one of odd length the next
    // header is not aligned.
    memcpy(&rec, &image[at], sizeof(rec));
    indexes.push_back(rec.VariableIndex);
    if (rec.VariableIndex == VARIABLE_INDEX_TIMEOUT) {
      timeout_seen = true;
      EXPECT_EQ(std::u16string((const char16_t *)rec.Name), u"Timeout");
      EXPECT_EQ(memcmp(&rec.Guid, &gEfiGlobalVariableGuid, 16), 0);
      EXPECT_EQ(Value(&image[at + sizeof(rec)], &image[at + sizeof(rec)] + rec.DataSize), (Value{30, 0}));
    }
    at += sizeof(rec) + rec.DataSize;
    if (r + 1 == count) {
      // The last record must end exactly where the image does, so neither the count nor a DataSize
      // can disagree with the image's length.
      EXPECT_EQ(at, image.size());
    }
  }
  EXPECT_TRUE(timeout_seen);
  for (UINT32 skipped : {3u, 4u, 7u, 8u, 11u, 12u})
    EXPECT_EQ(std::count(indexes.begin(), indexes.end(), skipped), 0) << skipped;
  // The six skipped indexes account for the whole difference, so a further variable left out of
  // the image would fail here.
  EXPECT_EQ(count, GetVariableCount() - 6);

  // Both values now differ from the saved ones, so the restore has something to change: the
  // timeout must return to 30, while the boot order must stay at the single option 2 and not go
  // back to 1, 2.
  SetLive(VARIABLE_INDEX_TIMEOUT, {5, 0});
  SetLive(VARIABLE_INDEX_BOOT_ORDER, {2, 0});
  ASSERT_EQ(RestoreUserDefaults(), EFI_SUCCESS);
  EXPECT_EQ(Bytes(gVariableCache[VARIABLE_INDEX_TIMEOUT]), (Value{30, 0}));
  EXPECT_EQ(Bytes(gVariableCache[VARIABLE_INDEX_BOOT_ORDER]), (Value{2, 0}));  // orders are not user defaults
  EXPECT_EQ(gRestoreHooks, 1);
  EXPECT_EQ(gSettingsChangedFlag, 1);
  // The table pointer is global, so the engine's own goes back for the tests that follow.
  gHookTable = gEngineHookTable;
}

// Feeds hand-made images to the restore through the live user-default entry. A record is used when
// its index fits or a search finds its variable; otherwise it is passed over, and the restore
// still reports success.
TEST_F(DefaultsCacheTest, UserDefaultRecordsFindMovedVariablesAndBadOnesAreSkipped) {
  Start();
  // The few bytes this test is about: a hand-made image.
  auto record = [](UINT32 index, const char16_t *name, const EFI_GUID &guid, Value data, UINT16 declared = 0xFFFF) {
    USER_DEFAULT_RECORD r = {};
    r.VariableIndex = index;
    r.DataSize = declared == 0xFFFF ? UINT16(data.size()) : declared;
    r.Guid = guid;
    // Stops one character short of the array, so the zeroed record always keeps a terminator after
    // the name.
    for (size_t i = 0; name[i] && i + 1 < VARIABLE_NAME_CHARS; i++) r.Name[i] = name[i];
    Value out((uint8_t *)&r, (uint8_t *)&r + sizeof(r));
    out.insert(out.end(), data.begin(), data.end());
    return out;
  };
  struct Case {
    const char *what;
    std::vector<Value> records;
    // The size that must agree is not the live value's: a live {5} accepts the two-byte {44, 1}
    // and grows, while a live {5, 0} refuses the three-byte {44, 0, 0}.
    Value live_timeout, expected_timeout;
  } cases[] = {
      {"a record whose variable moved is found by GUID, name and size",
       {record(20, u"Timeout", gEfiGlobalVariableGuid, {44, 0})}, {5, 0}, {44, 0}},
      {"a record of another GUID has no target", {record(2, u"Timeout", kKollux, {44, 0})}, {5, 0}, {5, 0}},
      {"a record of another size has no target", {record(20, u"Timeout", gEfiGlobalVariableGuid, {44, 0, 0})},
       {5, 0}, {5, 0}},
      {"a live value shorter than the record grows to it",
       {record(20, u"Timeout", gEfiGlobalVariableGuid, {44, 1})}, {5}, {44, 1}},
      {"a record cut off by the image's end is not read",
       {record(20, u"Nothing", gEfiGlobalVariableGuid, {1}), record(2, u"Timeout", gEfiGlobalVariableGuid, {44}, 2)},
       {5, 0}, {5, 0}},
      {"a record after a skipped one still counts",
       {record(2, u"Nothing", gEfiGlobalVariableGuid, {1, 2}), record(2, u"Timeout", gEfiGlobalVariableGuid, {45, 0})},
       {5, 0}, {45, 0}},
  };
  for (const Case &c : cases) {
    // The cut-off case counts 7 records where the image has 2, and its last header declares 2
    // bytes with 1 left. The reader must stop at the image's end and not trust the count.
    UINT32 count = UINT32(c.records.size()) + (strstr(c.what, "cut off") ? 5 : 0);  // more than the image holds
    Value image((uint8_t *)&count, (uint8_t *)&count + 4);
    for (const Value &r : c.records) image.insert(image.end(), r.begin(), r.end());
    SetLive(VARIABLE_INDEX_USER_DEFAULTS, image);
    SetLive(VARIABLE_INDEX_TIMEOUT, c.live_timeout);
    EXPECT_EQ(RestoreUserDefaults(), EFI_SUCCESS) << c.what;
    EXPECT_EQ(Bytes(gVariableCache[VARIABLE_INDEX_TIMEOUT]), c.expected_timeout) << c.what;
  }
}

// Needs no driver: it builds the default stores from the board's forms again and compares them
// with the checked-in seed, so a change to the forms' defaults fails until the seed follows.
TEST(BoardDefaultStores, TheSeedHoldsTheDefaultStoresOfTheBoardsForms) {
  std::ifstream in(std::string(FW_SOURCE_DIR) + "/boards/x120m/nvram-seed.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<host::SeedVariable> seed;
  std::string error;
  ASSERT_TRUE(host::ParseNvramSeed(text.str(), "nvram-seed.txt", &seed, &error)) << error;
  std::vector<fwtools::Bytes> lists = x120m::BoardFormPackageLists();
  std::string built;
  // The generated lines go through the same parser as the seed file, so names, GUIDs and data are
  // compared and not the text's layout.
  for (const std::string &line : fwtools::FormDefaultStoreSeedLines(lists)) built += line + "\n";
  std::vector<host::SeedVariable> expected;
  ASSERT_TRUE(host::ParseNvramSeed(built, "x120m-forms --default-stores", &expected, &error)) << error;
  // Without this an empty result would pass, as the loop below would have nothing to check.
  ASSERT_EQ(expected.size(), 2u);
  for (const host::SeedVariable &want : expected) {
    const host::SeedVariable *have = nullptr;
    for (const host::SeedVariable &v : seed)
      if (v.name == want.name && memcmp(&v.guid, &want.guid, 16) == 0) have = &v;
    ASSERT_NE(have, nullptr) << std::string(want.name.begin(), want.name.end());
    EXPECT_EQ(have->attributes, 3u);
    EXPECT_TRUE(have->data == want.data) << std::string(want.name.begin(), want.name.end())
                                         << ": regenerate with x120m-forms --default-stores";
  }

  // The standard store's "Setup" is the seed's own factory "Setup": the same defaults.
  const host::SeedVariable *setup = nullptr, *standard = nullptr;
  for (const host::SeedVariable &v : seed) {
    if (v.name == u"Setup" && memcmp(&v.guid, &x120m::kSetupGuid, 16) == 0) setup = &v;
    if (v.name == u"StdDefaults") standard = &v;
  }
  ASSERT_NE(setup, nullptr);
  ASSERT_NE(standard, nullptr);
  NVRAM_STORE_CURSOR cursor;
  InitNvramStoreCursor(&cursor, standard->data.data(), standard->data.size(), 0);
  // Eight spare bytes let a store value somewhat longer than the seed's still be read and fail the
  // comparison. The size goes in as the room available and comes back as the value's length, to
  // which the buffer is then cut.
  Value value(setup->data.size() + 8);
  UINT64 size = value.size();
  ASSERT_EQ(FindNvramVariable((const CHAR16 *)u"Setup", &x120m::kSetupGuid, &size, value.data(), &cursor), EFI_SUCCESS);
  value.resize(size);
  EXPECT_TRUE(value == setup->data);
}
