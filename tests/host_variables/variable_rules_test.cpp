// The runtime variable services as UEFI defines them: writes, deletion, attribute rules,
// size probes, storage limits and enumeration order.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/log.h"
#include "platform/host/variables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Set and Read fall back to this GUID when a test names none. The dump test spells both GUIDs out
// as text, so changing a value here also means changing the string expected there.
constexpr EFI_GUID kVendorA = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr EFI_GUID kVendorB = {
    0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};

// In UEFI these three bits are 1, 2 and 4, and the tests mix the names with bare sums: 7 is NV |
// BS | RT, 3 is NV | BS, 6 is BS | RT and 2 is BS alone.
constexpr UINT32 NV = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 RT = EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 APPEND = EFI_VARIABLE_APPEND_WRITE;
constexpr UINT32 AUTH = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS;
constexpr UINT32 TIME_AUTH = EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
constexpr UINT32 HW_ERROR = EFI_VARIABLE_HARDWARE_ERROR_RECORD;

// A variable as Get reports it. APPEND is a request for one write and not part of the stored
// attributes, so an append to a variable with 7 is still expected to read back 7.
struct Stored {
  UINT32 attributes;
  Bytes data;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own log and
// store. Only a table that loops over write cases inside one test has to clear the store itself.
class VariableStoreTest : public ::testing::Test {
 protected:
  // The size comes from the vector, so an empty Bytes becomes a write of size 0, which is a
  // deletion unless APPEND is set. Tests that need a null pointer or a size that disagrees with
  // the data call vars.Set directly.
  EFI_STATUS Set(const std::u16string &name, UINT32 attributes, const Bytes &data,
                 const EFI_GUID &guid = kVendorA) {
    return vars.Set(name.c_str(), &guid, attributes, data.size(), data.data());
  }
  // What GetVariable gives for a name, read with a size probe first.
  std::optional<Stored> Read(const std::u16string &name, const EFI_GUID &guid = kVendorA) {
    UINTN size = 0;
    UINT32 attributes = 0;
    // Size 0 with a null buffer asks for the length. For a stored value of five bytes this gives
    // EFI_BUFFER_TOO_SMALL and size 5, and the second call then reads into a vector of exactly
    // five bytes.
    EFI_STATUS s = vars.Get(name.c_str(), &guid, &attributes, &size, nullptr);
    // Absence is an ordinary answer here and not a test failure, because many cases expect the
    // variable to be gone.
    if (s == EFI_NOT_FOUND) return std::nullopt;
    Bytes data(size);
    if (s == EFI_BUFFER_TOO_SMALL)
      s = vars.Get(name.c_str(), &guid, &attributes, &size, data.data());
    // EXPECT is needed because the ASSERT macros return without a value and so do not compile in a
    // function that returns something. An unexpected status from the probe skips the second call
    // and is reported here too.
    EXPECT_EQ(s, EFI_SUCCESS);
    return Stored{attributes, data};
  }
  // Every name/GUID pair in GetNextVariableName order, grown the way a driver grows its
  // buffer: start from an empty name, enlarge on EFI_BUFFER_TOO_SMALL.
  std::vector<std::pair<std::u16string, EFI_GUID>> Enumerate() {
    std::vector<std::pair<std::u16string, EFI_GUID>> out;
    // A single zero character is the empty name that starts an enumeration. If the first variable
    // is "Timeout", the first call is refused with size 16, the buffer grows to 8 characters and
    // the same step is repeated.
    std::vector<CHAR16> buffer(1, 0);
    EFI_GUID guid{};
    // The bound counts calls, refused ones included, so a store that kept returning names would
    // end in a reported failure and not in a hang.
    for (int guard = 0; guard < 1000; guard++) {
      // The size is in bytes and goes both ways: a successful call replaces it with the length of
      // the name returned. It is therefore set from the real buffer before each call.
      UINTN size = buffer.size() * sizeof(CHAR16);
      EFI_STATUS s = vars.GetNextName(&size, buffer.data(), &guid);
      if (s == EFI_BUFFER_TOO_SMALL) {
        // A refusal that asked for no more room than was offered would repeat without progress
        // until the guard runs out.
        EXPECT_GT(size, buffer.size() * sizeof(CHAR16));
        buffer.resize(size / sizeof(CHAR16));  // keeps the previous name in front
        continue;
      }
      if (s == EFI_NOT_FOUND) return out;
      EXPECT_EQ(s, EFI_SUCCESS);
      if (s != EFI_SUCCESS) return out;
      // The string is copied up to its terminator, since the buffer may be longer than this name.
      // Buffer and guid are left as they are because together they tell the next call where to
      // continue.
      out.emplace_back(std::u16string(buffer.data()), guid);
    }
    ADD_FAILURE() << "enumeration does not end";
    return out;
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (auto &[name, guid] : Enumerate()) names.push_back(name);
    return names;
  }

  // Members are built in the order they are declared, and vars takes the log in its initializer,
  // so the log has to stand first. It is also destroyed last.
  host::Log log;
  host::Variables vars{log};
};

// --- SetVariable

struct SetCase {
  const char *what;
  std::optional<Stored> before;  // "Var" under kVendorA before the write
  UINT32 attributes;
  Bytes data;
  EFI_STATUS expected;
  std::optional<Stored> after;  // "Var" afterwards; nullopt: absent
};

TEST_F(VariableStoreTest, SetVariableFollowsTheAttributeAndDeletionRules) {
  const Stored v7{NV | BS | RT, {1, 2}};
  // An empty pair of braces means different things by column: in before and after it is an absent
  // variable, in data it is zero bytes. The bare numbers in the after column are the attribute
  // sums, such as 3 for NV | BS.
  const SetCase cases[] = {
      {"create non-volatile, both access", {}, NV | BS | RT, {9}, EFI_SUCCESS, Stored{7, {9}}},
      {"create non-volatile boot-service", {}, NV | BS, {9}, EFI_SUCCESS, Stored{3, {9}}},
      {"create volatile boot-service", {}, BS, {9}, EFI_SUCCESS, Stored{2, {9}}},
      {"create volatile runtime", {}, BS | RT, {9}, EFI_SUCCESS, Stored{6, {9}}},
      {"runtime without boot-service", {}, RT, {9}, EFI_INVALID_PARAMETER, {}},
      {"non-volatile runtime without boot-service", {}, NV | RT, {9}, EFI_INVALID_PARAMETER, {}},
      {"non-volatile without access", {}, NV, {9}, EFI_INVALID_PARAMETER, {}},
      {"authenticated write", {}, NV | BS | RT | AUTH, {9}, EFI_UNSUPPORTED, {}},
      {"time-based authenticated write", {}, NV | BS | RT | TIME_AUTH, {9}, EFI_UNSUPPORTED, {}},
      {"hardware error record", {}, NV | BS | RT | HW_ERROR, {9}, EFI_UNSUPPORTED, {}},
      {"undefined attribute bit", {}, NV | BS | 0x100, {9}, EFI_INVALID_PARAMETER, {}},
      {"rewrite with the same data size", v7, NV | BS | RT, {5, 6}, EFI_SUCCESS, Stored{7, {5, 6}}},
      {"rewrite with a new size", v7, NV | BS | RT, {5, 6, 7}, EFI_SUCCESS, Stored{7, {5, 6, 7}}},
      {"rewrite with other attributes", v7, NV | BS, {5}, EFI_INVALID_PARAMETER, v7},
      {"rewrite as volatile", v7, BS | RT, {5}, EFI_INVALID_PARAMETER, v7},
      {"delete by size 0", v7, NV | BS | RT, {}, EFI_SUCCESS, {}},
      {"delete by attributes 0", v7, 0, {5}, EFI_SUCCESS, {}},
      {"delete by size 0 with other attributes", v7, BS, {}, EFI_SUCCESS, {}},
      {"delete a missing variable by size 0", {}, NV | BS | RT, {}, EFI_NOT_FOUND, {}},
      {"delete a missing variable by attributes 0", {}, 0, {5}, EFI_NOT_FOUND, {}},
      {"append", v7, NV | BS | RT | APPEND, {3, 4}, EFI_SUCCESS, Stored{7, {1, 2, 3, 4}}},
      {"append with other attributes", v7, NV | BS | APPEND, {3}, EFI_INVALID_PARAMETER, v7},
      {"append of nothing", v7, NV | BS | RT | APPEND, {}, EFI_SUCCESS, v7},
      {"append to a missing variable creates it",
       {},
       BS | APPEND,
       {3},
       EFI_SUCCESS,
       Stored{2, {3}}},
  };
  for (const SetCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Every row uses the same name, so a value left by the row before would turn a creation into a
    // rewrite and a missing variable into an existing one.
    vars.Clear();
    if (c.before) {
      ASSERT_EQ(Set(u"Var", c.before->attributes, c.before->data), EFI_SUCCESS);
    }
    EXPECT_EQ(Set(u"Var", c.attributes, c.data), c.expected);
    // The state is read back after refused writes as well. "rewrite with other attributes", for
    // example, must still give attributes 7 and the bytes 1, 2.
    std::optional<Stored> now = Read(u"Var");
    // This has to stop the test on a mismatch, because the comparison below reads c.after once it
    // knows that now holds a value.
    ASSERT_EQ(now.has_value(), c.after.has_value());
    if (now) {
      EXPECT_EQ(now->attributes, c.after->attributes);
      EXPECT_EQ(now->data, c.after->data);
    }
  }
}

// Each call spoils one argument and keeps the others valid, so the refusal can be put down to that
// argument.
TEST_F(VariableStoreTest, SetVariableRefusesBadArguments) {
  const uint8_t byte = 1;
  const CHAR16 empty[] = {0};
  EXPECT_EQ(vars.Set(nullptr, &kVendorA, 7, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vars.Set(u"Var", nullptr, 7, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vars.Set(empty, &kVendorA, 7, 1, &byte), EFI_INVALID_PARAMETER);
  // Null data is refused here because the size is 1. With size 0 the same attributes would ask for
  // a deletion.
  EXPECT_EQ(vars.Set(u"Var", &kVendorA, 7, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(vars.all().empty());
}

TEST_F(VariableStoreTest, NameAndGuidTogetherIdentifyAVariable) {
  ASSERT_EQ(Set(u"Var", 7, {1}, kVendorA), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Var", 3, {2}, kVendorB), EFI_SUCCESS);  // other attributes: another variable
  ASSERT_EQ(Set(u"var", 2, {3}, kVendorA), EFI_SUCCESS);  // names compare case-sensitively
  EXPECT_EQ(Read(u"Var", kVendorA)->data, Bytes{1});
  EXPECT_EQ(Read(u"Var", kVendorB)->data, Bytes{2});
  EXPECT_EQ(Read(u"var", kVendorA)->data, Bytes{3});
  // Deleting under one GUID must leave the variable of the same name under the other in place,
  // which the two reads below check.
  ASSERT_EQ(Set(u"Var", 7, {}, kVendorA), EFI_SUCCESS);
  EXPECT_FALSE(Read(u"Var", kVendorA));
  EXPECT_TRUE(Read(u"Var", kVendorB));
}

TEST_F(VariableStoreTest, ChangesAreCountedAndLogged) {
  ASSERT_EQ(Set(u"BootOrder", 7, {1, 0}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"BootOrder", 7, {1, 0}), EFI_SUCCESS);  // same data: nothing changes
  ASSERT_EQ(Set(u"BootOrder", 7, {}), EFI_SUCCESS);
  // The count follows changes and not calls: the creation adds one, the identical rewrite adds
  // none and the deletion adds one, so three successful calls give 2.
  EXPECT_EQ(vars.write_count(), 2u);
  EXPECT_TRUE(log.Contains("BootOrder"));
  EXPECT_TRUE(log.Contains("deleted"));
}

// --- GetVariable

struct GetCase {
  const char *what;
  const char16_t *name;
  const EFI_GUID *guid;
  UINTN size;        // given
  bool with_buffer;  // a buffer of 16 bytes, else null
  EFI_STATUS expected;
  // Found variables report their real length, both on success and when the buffer is too small.
  // The other refusals must leave the size as it was given.
  UINTN size_after;
};

TEST_F(VariableStoreTest, GetVariableProbesAndCopiesByTheSizeRule) {
  // Five raw bytes without a terminator, so the sizes 4, 5 and 16 in the table lie just below, at
  // and well above the length.
  const Bytes lang = {'e', 'n', '-', 'U', 'S'};
  ASSERT_EQ(Set(u"PlatformLang", 7, lang), EFI_SUCCESS);
  const GetCase cases[] = {
      {"probe with size 0 and no buffer", u"PlatformLang", &kVendorA, 0, false,
       EFI_BUFFER_TOO_SMALL, 5},
      {"buffer one byte short", u"PlatformLang", &kVendorA, 4, true, EFI_BUFFER_TOO_SMALL, 5},
      {"exact buffer", u"PlatformLang", &kVendorA, 5, true, EFI_SUCCESS, 5},
      {"larger buffer gets the real size", u"PlatformLang", &kVendorA, 16, true, EFI_SUCCESS, 5},
      {"no buffer with a size", u"PlatformLang", &kVendorA, 3, false, EFI_INVALID_PARAMETER, 3},
      {"no buffer with a large size", u"PlatformLang", &kVendorA, 16, false, EFI_INVALID_PARAMETER,
       16},
      {"other GUID", u"PlatformLang", &kVendorB, 16, true, EFI_NOT_FOUND, 16},
      {"unknown name", u"Lang", &kVendorA, 16, true, EFI_NOT_FOUND, 16},
      {"empty name", u"", &kVendorA, 16, true, EFI_NOT_FOUND, 16},
      {"null name", nullptr, &kVendorA, 16, true, EFI_INVALID_PARAMETER, 16},
      {"null GUID", u"PlatformLang", nullptr, 16, true, EFI_INVALID_PARAMETER, 16},
  };
  for (const GetCase &c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t buffer[16];
    // The filler does not occur in the value, so any byte that Get writes shows up in the checks
    // below.
    memset(buffer, 0xEE, sizeof(buffer));
    UINTN size = c.size;
    UINT32 attributes = 0;
    EFI_STATUS s = vars.Get(c.name, c.guid, &attributes, &size, c.with_buffer ? buffer : nullptr);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(size, c.size_after);
    // The attributes must be filled in along with EFI_BUFFER_TOO_SMALL, so a caller learns them
    // from the size probe alone.
    if (s == EFI_SUCCESS || s == EFI_BUFFER_TOO_SMALL) {
      EXPECT_EQ(attributes, 7u);
    }
    if (s == EFI_SUCCESS) {
      EXPECT_EQ(Bytes(buffer, buffer + 5), lang);
      EXPECT_EQ(buffer[5], 0xEE);  // nothing written past the data
    } else if (c.with_buffer) {
      EXPECT_EQ(buffer[0], 0xEE);
    }
  }
  UINTN size = 16;
  uint8_t buffer[16];
  // The size pointer is required, while the attributes pointer may be null: the next call leaves
  // it out and succeeds.
  EXPECT_EQ(vars.Get(u"PlatformLang", &kVendorA, nullptr, nullptr, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vars.Get(u"PlatformLang", &kVendorA, nullptr, &size, buffer), EFI_SUCCESS);
}

// --- limits and QueryVariableInfo

TEST_F(VariableStoreTest, OneVariableMayTakeTheMaximumSizeWithItsName) {
  // The limit covers the data and the name with its terminator together. For a one-character name
  // that is 2 x 2 = 4 bytes, so the data may take the maximum less 4.
  const uint64_t name_bytes = 2 * sizeof(CHAR16);  // u"V" and its terminator
  Bytes fits(host::Variables::kMaxVariableSize - name_bytes, 0x5A);
  EXPECT_EQ(Set(u"V", 7, fits), EFI_SUCCESS);
  Bytes too_big(fits.size() + 1, 0x5A);
  // "W" is as long as "V", so this write passes the limit by exactly one byte.
  EXPECT_EQ(Set(u"W", 7, too_big), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(Read(u"W"));
  // "V" already sits at the limit, so one more byte is enough to pass it. The limit has to be
  // checked against the combined size, as the appended data alone is tiny, and the read below
  // confirms that the old value kept its length.
  EXPECT_EQ(vars.Set(u"V", &kVendorA, NV | BS | RT | APPEND, 1, too_big.data()),
            EFI_INVALID_PARAMETER);  // growing past the limit by appending
  EXPECT_EQ(Read(u"V")->data.size(), fits.size());
}

TEST_F(VariableStoreTest, EachStorageClassRunsOutOnItsOwn) {
  // Four of these take 240000 of 262144 bytes, leaving at most 22144 before names and records are
  // counted. That is why the remaining space is expected to be below 60000 further down.
  const Bytes big(60000, 0xA5);
  const char16_t *names[] = {u"Big0", u"Big1", u"Big2", u"Big3", u"Big4"};
  int stored = 0;
  EFI_STATUS last = EFI_SUCCESS;
  for (const char16_t *name : names) {
    last = Set(name, NV | BS, big);
    // Stopping at the first refusal keeps its status in last and leaves stored at the number of
    // writes that went in.
    if (last != EFI_SUCCESS) break;
    stored++;
  }
  EXPECT_EQ(stored, 4);  // 4 x (60000 + name + record) fit in 256 KiB, a fifth does not
  EXPECT_EQ(last, EFI_OUT_OF_RESOURCES);
  EXPECT_FALSE(Read(u"Big4"));

  UINT64 max_storage = 0, remaining = 0, max_variable = 0;
  ASSERT_EQ(vars.QueryInfo(NV | BS, &max_storage, &remaining, &max_variable), EFI_SUCCESS);
  EXPECT_EQ(max_storage, host::Variables::kStorageSize);
  EXPECT_EQ(max_variable, host::Variables::kMaxVariableSize);
  EXPECT_LT(remaining, 60000u);
  // The argument picks the class: true asks for the space used by non-volatile variables, matching
  // the NV bit in the query above.
  EXPECT_EQ(remaining, max_storage - vars.UsedStorage(true));

  // The volatile class is untouched; a rewrite of the same size fits in its own room; a
  // deletion frees room.
  EXPECT_EQ(Set(u"Big4", BS, big), EFI_SUCCESS);
  // The bytes differ from the stored ones, so this is a real change and not the identical rewrite
  // that changes nothing. Less than 60000 bytes are free at this point, so counting the old and
  // the new value together would fail it.
  EXPECT_EQ(Set(u"Big0", NV | BS, Bytes(60000, 0x11)), EFI_SUCCESS);
  EXPECT_EQ(Set(u"Big1", NV | BS, {}), EFI_SUCCESS);
  EXPECT_EQ(Set(u"Big5", NV | BS, big), EFI_SUCCESS);
}

TEST_F(VariableStoreTest, QueryVariableInfoChecksItsAttributes) {
  struct Case {
    UINT32 attributes;
    EFI_STATUS expected;
  } cases[] = {
      {NV | BS | RT, EFI_SUCCESS},
      {NV | BS, EFI_SUCCESS},
      {BS, EFI_SUCCESS},
      {BS | RT, EFI_SUCCESS},
      {0, EFI_INVALID_PARAMETER},
      {RT, EFI_INVALID_PARAMETER},
      {NV, EFI_INVALID_PARAMETER},
      {NV | BS | RT | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, EFI_UNSUPPORTED},
      {NV | BS | RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD, EFI_UNSUPPORTED},
      {NV | BS | 0x200, EFI_INVALID_PARAMETER},
  };
  // One volatile variable makes the used space of the two classes differ. A query that looked at
  // the wrong class would then give a different remaining size.
  ASSERT_EQ(Set(u"Small", BS, Bytes(100, 1)), EFI_SUCCESS);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attributes);
    UINT64 max_storage = 0, remaining = 0, max_variable = 0;
    EXPECT_EQ(vars.QueryInfo(c.attributes, &max_storage, &remaining, &max_variable), c.expected);
    if (c.expected == EFI_SUCCESS) {
      bool non_volatile = c.attributes & NV;
      EXPECT_EQ(remaining, host::Variables::kStorageSize - vars.UsedStorage(non_volatile));
    }
  }
  UINT64 a, b;
  // Each of the three results is required, so each is left out once while the attributes stay
  // valid.
  EXPECT_EQ(vars.QueryInfo(7, nullptr, &a, &b), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vars.QueryInfo(7, &a, nullptr, &b), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vars.QueryInfo(7, &a, &b, nullptr), EFI_INVALID_PARAMETER);
}

// --- GetNextVariableName

TEST_F(VariableStoreTest, EnumerationKeepsTheOrderOfFirstCreation) {
  // The order after the first three creations is Boot0000, BootFlow, A. The deletion leaves
  // Boot0000, A, and the last two creations then add DynamicPageCount and BootFlow behind them.
  ASSERT_EQ(Set(u"Boot0000", 7, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"BootFlow", 2, {1}, kVendorB), EFI_SUCCESS);
  ASSERT_EQ(Set(u"A", 3, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Boot0000", 7, {2, 2}), EFI_SUCCESS);        // rewrite: keeps its place
  ASSERT_EQ(Set(u"A", 3 | APPEND, {3}), EFI_SUCCESS);         // append: keeps its place
  ASSERT_EQ(Set(u"BootFlow", 2, {}, kVendorB), EFI_SUCCESS);  // delete
  ASSERT_EQ(Set(u"DynamicPageCount", 6, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"BootFlow", 2, {4}, kVendorB), EFI_SUCCESS);  // created again: at the end
  auto all = Enumerate();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].first, u"Boot0000");
  EXPECT_EQ(all[1].first, u"A");
  EXPECT_EQ(all[2].first, u"DynamicPageCount");
  EXPECT_EQ(all[3].first, u"BootFlow");
  // EFI_GUID is a plain C structure without a comparison operator, so its 16 bytes are compared
  // directly.
  EXPECT_EQ(memcmp(&all[3].second, &kVendorB, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(memcmp(&all[0].second, &kVendorA, sizeof(EFI_GUID)), 0);
}

TEST_F(VariableStoreTest, EnumerationReportsTheNeededSizeInBytes) {
  ASSERT_EQ(Set(u"Timeout", 7, {10, 0}), EFI_SUCCESS);
  CHAR16 name[32] = {0};
  // An empty name starts from the beginning whatever the GUID is. Using one other than the
  // variable's own lets the check below see whether a refused call wrote to it.
  EFI_GUID guid = kVendorB;
  UINTN size = sizeof(CHAR16);  // room for the empty name only
  EXPECT_EQ(vars.GetNextName(&size, name, &guid), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(u"Timeout"));  // 8 characters with the terminator: 16 bytes
  EXPECT_EQ(name[0], 0);                // nothing written on the refusal
  EXPECT_EQ(memcmp(&guid, &kVendorB, sizeof(guid)), 0);
  // 15 bytes is one short of the 16 needed, which catches a check that rounds or counts characters
  // without the terminator.
  size = sizeof(u"Timeout") - 1;
  EXPECT_EQ(vars.GetNextName(&size, name, &guid), EFI_BUFFER_TOO_SMALL);
  // The refused call also uses size for its answer, so it is set again to the whole buffer of 64
  // bytes.
  size = sizeof(name);
  ASSERT_EQ(vars.GetNextName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Timeout");
  EXPECT_EQ(size, sizeof(u"Timeout"));
  // The name and GUID now hold the one variable in the store, so the call continues after it and
  // finds the end.
  size = sizeof(name);
  EXPECT_EQ(vars.GetNextName(&size, name, &guid), EFI_NOT_FOUND);
}

TEST_F(VariableStoreTest, EnumerationRefusesAStartThatIsNotAVariable) {
  ASSERT_EQ(Set(u"Timeout", 7, {10, 0}), EFI_SUCCESS);
  struct Case {
    const char *what;
    std::u16string name;
    EFI_GUID guid;
    // Size in bytes as told to GetNextName, while the real buffer is 64 bytes. With 14, the seven
    // letters of "Timeout" fill the size and the terminator lies outside it; with 0 there is no
    // room even for the empty name.
    UINTN size;
    EFI_STATUS expected;
  } cases[] = {
      {"unknown name", u"Nothing", kVendorA, 64, EFI_INVALID_PARAMETER},
      {"known name, other GUID", u"Timeout", kVendorB, 64, EFI_INVALID_PARAMETER},
      {"name not terminated within the size", u"Timeout", kVendorA, 14, EFI_INVALID_PARAMETER},
      {"size 0", u"", kVendorA, 0, EFI_INVALID_PARAMETER},
      {"last variable", u"Timeout", kVendorA, 64, EFI_NOT_FOUND},
      {"empty name starts", u"", kVendorB, 64, EFI_SUCCESS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The vector starts as zeros and is longer than each name in the table, so the copied name is
    // terminated in memory and the case with size 14 depends on the size alone.
    std::vector<CHAR16> buffer(32, 0);
    std::copy(c.name.begin(), c.name.end(), buffer.begin());
    EFI_GUID guid = c.guid;
    UINTN size = c.size;
    EXPECT_EQ(vars.GetNextName(&size, buffer.data(), &guid), c.expected);
  }
  UINTN size = 64;
  CHAR16 name[32] = {0};
  EFI_GUID guid{};
  EXPECT_EQ(vars.GetNextName(nullptr, name, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vars.GetNextName(&size, nullptr, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vars.GetNextName(&size, name, nullptr), EFI_INVALID_PARAMETER);
}

// An empty store gives the same status as the end of an enumeration, so a caller's loop needs no
// special case for it.
TEST_F(VariableStoreTest, EmptyStoreEnumeratesNothing) {
  CHAR16 name[4] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof(name);
  EXPECT_EQ(vars.GetNextName(&size, name, &guid), EFI_NOT_FOUND);
}

TEST_F(VariableStoreTest, ResetDropsVolatileVariablesAndKeepsTheOrder) {
  ASSERT_EQ(Set(u"Setup", 7, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"BootFlow", 2, {7}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"KOLLUXSetup", 3, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"DynamicPageCount", 6, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"BootOrder", 7, {0, 0}), EFI_SUCCESS);
  // The variables with attributes 2 and 6 lack the NV bit and go, while those with 7 and 3 stay.
  // The dropped ones stood between the others, so the check also shows that closing the gaps does
  // not reorder the rest.
  vars.DropVolatile();
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Setup", u"KOLLUXSetup", u"BootOrder"}));
}

TEST_F(VariableStoreTest, DumpListsEveryVariableInSeedFormat) {
  ASSERT_EQ(Set(u"Boot Order", 7, {0x01, 0xAB}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Flag", 2, {0x00}, kVendorB), EFI_SUCCESS);
  EXPECT_EQ(vars.Dump(),
            "8BE4DF61-93CA-11D2-AA0D-00E098032B8C Boot\\u0020Order 0x00000007 hex:01AB\n"
            "4034591C-48EA-4CDC-864F-E7CB61CFD0F2 Flag 0x00000002 hex:00\n");
}

}  // namespace
