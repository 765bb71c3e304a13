// The hook lists: how raising runs members and defaults, and the key and click maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/hooks.h"

namespace {

// Call log shared by the handlers below that return nothing. A test compares the whole vector, so
// it checks order and repetition as well as presence. It must be emptied before each raise whose
// calls are checked, because a leftover entry would fail the next comparison.
std::vector<std::string> gCalls;

VOID MemberA() { gCalls.push_back("A"); }
VOID MemberB() { gCalls.push_back("B"); }
VOID Default() { gCalls.push_back("default"); }
VOID ArgsMember(VOID *context, UINT64 value) { gCalls.push_back("args:" + std::to_string(value)); }
UINT8 ByteZero() { return 0; }
UINT8 ByteOne() { return 1; }
UINT8 ByteTwo() { return 2; }
// Both a member of kObjects and the default passed by the object raises. A result of 7 for a list
// holding both members would therefore mean that the raise stopped early or ran the default.
UINTN ObjectSeven(VOID *) { return 7; }
UINTN ObjectNine(VOID *) { return 9; }
// Overwrites both fields that KeyReader tests, so a record shared between members would turn
// KeyReader's 200 into 300. Its own 100 differs from both, so the result also shows whose code was
// kept.
UINT32 KeyChanger(KEY_RECORD *key) {
  key->UnicodeChar = u'z';
  key->ScanCode = 0x55;
  return 100;
}
UINT32 KeyReader(KEY_RECORD *key) { return key->UnicodeChar == u'a' && key->ScanCode == 0 ? 200 : 300; }

constexpr HOOK_MEMBER kNothing = HookMember(&DoNothing);
constexpr HOOK_MEMBER kAB[] = {HookMember(&MemberA), HookMember(&MemberB)};
constexpr HOOK_MEMBER kNothingOnly[] = {kNothing};
// The empty member stands first, so a raise has to get past it to reach ArgsMember.
constexpr HOOK_MEMBER kArgs[] = {kNothing, HookMember(&ArgsMember)};
// The order matters: the last value and the largest are both 2, so a result of 3 cannot come from
// keeping either one.
constexpr HOOK_MEMBER kBytes[] = {HookMember(&ByteZero), HookMember(&ByteOne), HookMember(&ByteTwo)};
constexpr HOOK_MEMBER kObjects[] = {HookMember(&ObjectSeven), HookMember(&ObjectNine)};
constexpr HOOK_MEMBER kKeys[] = {HookMember(&KeyChanger), HookMember(&KeyReader)};

// Each count is written by hand and must match the length of its array. HOOK_BEFORE_SETUP and
// HOOK_SPARE_0012 must stay out of this table, because the tests use them as ids without a row.
const HOOK_ENTRY kTestTable[] = {
    {HOOK_SHOW_POST_LOGO, HOOK_KIND_PLAIN, kAB, 2},
    {HOOK_CHECK_POST_PASSWORD, HOOK_KIND_BYTE, kBytes, 3},
    {HOOK_NORMAL_BOOT, HOOK_KIND_PLAIN, kNothingOnly, 1},
    {HOOK_MAP_KEY_TO_ACTION, HOOK_KIND_KEY, kKeys, 2},
    {HOOK_CHECK_HOTKEYS, HOOK_KIND_ARGS, kArgs, 2},
    {HOOK_SPARE_0010, HOOK_KIND_OBJECT, kObjects, 2},
    {HOOK_SPARE_0011, HOOK_KIND_OBJECT, nullptr, 0},
    {HOOK_SPARE_0027, HOOK_KIND_PLAIN, nullptr, 0},
};

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    // The pointer and the count belong together: with the old count, a search could run past the
    // end of this table or miss its last rows.
    gHookTable = kTestTable;
    gHookTableCount = sizeof(kTestTable) / sizeof(kTestTable[0]);
  }
  void TearDown() override {
    // The tables are process-wide globals. Without this step, later tests that use plain TEST
    // would still get their answers from kTestTable.
    gHookTable = gEngineHookTable;
    gHookTableCount = gEngineHookTableCount;
  }
};

}  // namespace

TEST_F(HookTest, RaisingRunsMembersOrTheDefaultAsTheTableSays) {
  struct Case {
    UINT32 id;
    std::vector<std::string> expected;
  } cases[] = {
      {HOOK_SHOW_POST_LOGO, {"A", "B"}},    // members in table order, default not run
      {HOOK_NORMAL_BOOT, {}},               // only the empty member: nothing, not the default
      {HOOK_SPARE_0027, {}},                // present without members: nothing
      {HOOK_BEFORE_SETUP, {"default"}},     // absent from this table: the default, once
  };
  for (const Case &c : cases) {
    gCalls.clear();
    RaiseHook(c.id, &Default);
    EXPECT_EQ(gCalls, c.expected) << std::hex << c.id;
  }
  gCalls.clear();
  RaiseHookWithArgs(HOOK_CHECK_HOTKEYS, nullptr, nullptr, 42);
  EXPECT_EQ(gCalls, std::vector<std::string>{"args:42"});
}

TEST_F(HookTest, ResultsCombineAsEachRaiseSays) {
  EXPECT_EQ(RaisePostPasswordHook(), 3);                              // OR of 0, 1 and 2
  EXPECT_EQ(RaiseHookWithObject(HOOK_SPARE_0010, &ObjectSeven, nullptr), 9u);  // the last member
  // A row with no members still suppresses the default: the answer is 0, not ObjectSeven's 7. Only
  // an id without a row, as in the next check, reaches the default.
  EXPECT_EQ(RaiseHookWithObject(HOOK_SPARE_0011, &ObjectSeven, nullptr), 0u);  // empty list: 0
  EXPECT_EQ(RaiseHookWithObject(HOOK_SPARE_0012, &ObjectSeven, nullptr), 7u);  // absent: default
}

TEST_F(HookTest, EveryKeyMemberSeesTheKeyAsItWasRead) {
  // Zeroing the record gives ScanCode the 0 that KeyReader requires for its 200.
  KEY_RECORD key{};
  key.UnicodeChar = u'a';
  // The first member changed its copy; the second still reads 'a', and its code counts.
  EXPECT_EQ(MapKeyToAction(key), 200u);
}

TEST(EngineHookTable, ListsEveryHookOnceInOrder) {
  // The count and the search below work together: each id in the range must have a row, and a
  // count equal to the number of ids leaves no room for a second one.
  ASSERT_EQ(gEngineHookTableCount, (UINTN)HOOK_COUNT);
  for (UINT32 id = HOOK_FIRST; id <= HOOK_LAST; id++) {
    const HOOK_ENTRY *h = nullptr;
    for (UINTN i = 0; i < gEngineHookTableCount; i++)
      if (gEngineHookTable[i].Id == id) h = &gEngineHookTable[i];
    EXPECT_NE(h, nullptr) << std::hex << id;
  }
  // A null result means the id has no row, while a row with MemberCount 0 means the hook is known
  // but has no members. Raising treats the two differently, so they must stay distinct.
  EXPECT_EQ(FindHookOverrides(0xFFFF0028), nullptr);
  EXPECT_EQ(FindHookOverrides(HOOK_SPARE_0027)->MemberCount, 0);
}

TEST(KeyMapping, DefaultTableAndShiftStates) {
  // Letters match by exact case before the general letter action applies: 'k' scrolls up, while
  // 'K' is ACTION_ALPHA.
  struct Case {
    UINT16 scan;
    CHAR16 ch;
    UINT32 shift;
    UINT32 action;
  } cases[] = {
      {0, 0x09, 0, ACTION_NEXT_ITEM},
      {0, 0x09, 0x80000002, ACTION_PREVIOUS_ITEM},  // left shift meets the wanted pair
      {0, 0x09, 0x80000001, ACTION_PREVIOUS_ITEM},  // right shift too
      {0, 0x09, 0x80000008, ACTION_NONE},           // Ctrl+Tab matches neither row
      {0, 0x0D, 0x80000000, ACTION_SELECT},         // the valid bit alone is no modifier
      {0, u'K', 0, ACTION_ALPHA},
      {0, u'k', 0, ACTION_SCROLL_UP},
      {0, u'm', 0, ACTION_SCROLL_DOWN},
      {0, u'7', 0, ACTION_NUMERIC},
      {0, u' ', 0, ACTION_SPACE},
      {0, u'+', 0, ACTION_PLUS},
      {0, u'-', 0, ACTION_MINUS},
      {0, 0x08, 0, ACTION_BACKSPACE},
      {SCAN_ESC, 0, 0, ACTION_ABORT},
      {SCAN_LEFT, 0, 0, ACTION_LEFT},
      {SCAN_PAGE_DOWN, 0, 0, ACTION_PAGE_DOWN},
      {SCAN_END, 0, 0, ACTION_END},
      {SCAN_F1, 0, 0, ACTION_NONE},
      {0, u'#', 0, ACTION_NONE},
  };
  for (const Case &c : cases) {
    KEY_RECORD key{};
    key.ScanCode = c.scan;
    key.UnicodeChar = c.ch;
    key.ShiftState = c.shift;
    EXPECT_EQ(MapKeyToAction(key), c.action) << c.scan << " " << (int)c.ch << " " << std::hex << c.shift;
  }
  // The first argument is the state read and the second the state wanted. Wanted bits 0x3 name
  // both shift keys, and 0x2 alone meets them; a wanted state of 0 refuses a held shift.
  EXPECT_TRUE(MatchKeyShiftState(0x80000002, 0x80000003));
  EXPECT_FALSE(MatchKeyShiftState(0x80000002, 0));
  EXPECT_TRUE(MatchKeyShiftState(0x80000030 | 0x1, 0x80000031 | 0x2));  // alt pair and shift pair
}

TEST(ClickMapping, ClickKindsBecomeActions) {
  struct Case {
    UINT32 kind;
    UINT32 action;
  } cases[] = {{1, ACTION_ABORT}, {2, ACTION_CLICK}, {4, ACTION_SELECT}, {6, ACTION_DRAG},
               {9, ACTION_POINTER_9}, {3, ACTION_NONE}, {0, ACTION_NONE}};
  for (const Case &c : cases) {
    ACTION_RECORD click{};
    click.Kind = ACTION_KIND_CLICK;
    click.Data.Click.ClickKind = c.kind;
    EXPECT_EQ(MapClickToAction(&click), c.action) << c.kind;
  }
  EXPECT_EQ(MapClickToAction(nullptr), (UINT32)ACTION_NONE);
}

TEST(ControlColors, DefaultsWhereAPointerIsGiven) {
  UINT8 c[15];
  // The filler differs from each expected colour, so a byte that was not written shows up. Byte 1
  // must keep 0xEE because its pointer is passed as null.
  memset(c, 0xEE, sizeof(c));
  EXPECT_EQ(GetControlColors(&c[0], nullptr, &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11],
                             &c[12], &c[13], &c[14]),
            EFI_SUCCESS);
  const UINT8 expected[15] = {0x70, 0xEE, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01, 0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};
  EXPECT_EQ(memcmp(c, expected, 15), 0);
}
