// The engine's boot menus over the started driver: the entry list and "BootNowCount", the
// text BBS menu as the console shows it (frames, window, scroll marks, shortened names,
// keys), the boot-device popup's items and how its answer becomes the choice, and the
// boot of the choice.
#include <cstring>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/boot_flow.h"
#include "engine/boot_menu.h"
#include "engine/hooks.h"
#include "engine/post_manager.h"
#include "platform/host/consoles.h"
#include "resources/string_ids.h"
#include "tests/engine_boot_options/boot_fixture.h"

using namespace boottest;
using loadopt::FilePath;
using loadopt::LoadOption;

namespace {

int gNormalBootRaised = 0;
VOID CountNormalBoot(VOID) { gNormalBootRaised++; }
constexpr HOOK_MEMBER kCountNormalBoot[] = {HookMember(&CountNormalBoot)};

// What the boot-device popup was given, and what it answers.
struct PopupCall {
  int calls = 0;
  UINT16 title = 0, help = 0;
  std::vector<SELECTION_POPUP_ITEM> items;
  EFI_STATUS answer = EFI_SUCCESS;
  UINT16 picked = 0;
} gPopup;

EFI_STATUS EFIAPI FakeSelectionPopup(EFI_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId, SELECTION_POPUP_ITEM *Items,
                                     UINT16 Count, UINT16 *Selection) {
  gPopup.calls++;
  gPopup.title = TitleId;
  gPopup.help = HelpId;
  gPopup.items.assign(Items, Items + Count);
  *Selection = gPopup.picked;
  return gPopup.answer;
}

class BootMenuTest : public BootOptionsTest {
 protected:
  void SetUp() override {
    BootOptionsTest::SetUp();
    ForgetMenu();
    gNormalBootRaised = 0;
    gPopup = PopupCall{};
    // The engine's hooks, with a counter in the normal-boot list.
    hooks.assign(gEngineHookTable, gEngineHookTable + gEngineHookTableCount);
    for (HOOK_ENTRY &h : hooks)
      if (h.Id == HOOK_NORMAL_BOOT) h.Members = kCountNormalBoot, h.MemberCount = 1;
    gHookTable = hooks.data();
    gHookTableCount = hooks.size();
  }
  void TearDown() override {
    if (gBS) FreeBootNowMenu();
    ForgetMenu();
    gHookTable = gEngineHookTable;
    gHookTableCount = gEngineHookTableCount;
    if (saved_popup) gPostManager.SelectionPopup = saved_popup;
    BootOptionsTest::TearDown();
  }
  // A new machine for the next case of a table (one machine exists at a time).
  void Fresh() {
    TearDown();
    SetUp();
  }
  static void ForgetMenu() {
    gBootMenuEntries = nullptr;
    gBootMenuCount = 0;
    gBootMenuSelection = 0;
    gBootMenuEnterSetup = 0;
  }

  // The driver with its strings, the system font and the consoles.
  void StartWithConsoles() {
    Put(u"PlatformLang", gEfiGlobalVariableGuid, {'e', 'n', '-', 'U', 'S', 0});
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(LoadSystemFont());
    setup_test::DriverImage image;
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    image.package_list.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.package_list.empty());
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
    ASSERT_NE(consoles, nullptr);
  }
  // Boot0000.. with these names, active unless listed in `inactive`, in that BootOrder;
  // then the options are read and the menu list built.
  void Options(const std::vector<std::u16string> &names, const std::vector<size_t> &inactive = {}) {
    std::vector<uint16_t> order;
    for (size_t i = 0; i < names.size(); i++) {
      bool off = false;
      for (size_t n : inactive) off |= n == i;
      std::u16string file = u"\\e" + std::u16string(1, (char16_t)(u'a' + i)) + u".efi";
      PutOption((uint16_t)i, LoadOption(off ? 0 : kActive, names[i], FilePath(file)));
      order.push_back((uint16_t)i);
    }
    PutBootOrder(order);
    ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  }
  static std::vector<std::u16string> Numbered(size_t count) {
    std::vector<std::u16string> names;
    for (size_t i = 0; i < count; i++) {
      std::string n = "Device " + std::to_string(i);
      names.emplace_back(n.begin(), n.end());
    }
    return names;
  }
  void Press(UINT16 scan, CHAR16 ch = 0) {
    host::HostKey key;
    key.scan_code = scan;
    key.unicode = ch;
    machine->input.keys.push_back(key);
  }
  void PressDown(int times) {
    for (int i = 0; i < times; i++) Press(SCAN_DOWN);
  }
  void PressUp(int times) {
    for (int i = 0; i < times; i++) Press(SCAN_UP);
  }

  std::u16string Row(uint32_t row) { return consoles->text().RowText(row); }
  char16_t At(uint32_t column, uint32_t row) { return consoles->text().cell(column, row).ch; }
  uint8_t AttributeAt(uint32_t column, uint32_t row) { return consoles->text().cell(column, row).attribute; }
  int CountOnScreen(char16_t ch) {
    int n = 0;
    for (uint32_t r = 0; r < consoles->text().rows(); r++)
      for (char16_t c : Row(r)) n += c == ch;
    return n;
  }
  // The name shown on a row of the list window (from the entry column, trailing blanks
  // dropped, the scroll-mark column left out).
  std::u16string NameOnRow(uint32_t row) {
    std::u16string text = Row(row).substr(BOOT_MENU_ENTRY_COLUMN, BOOT_MENU_MARK_COLUMN - BOOT_MENU_ENTRY_COLUMN);
    return text.substr(0, text.find_last_not_of(u' ') + 1);
  }
  // The bottom row of the list frame: the first row below the title whose cell at the
  // frame column is the bottom-left corner.
  int ListFrameBottom() {
    for (uint32_t r = BOOT_MENU_LIST_FRAME_ROW; r < consoles->text().rows(); r++)
      if (At(BOOT_MENU_FRAME_COLUMN, r) == u'\x2514') return (int)r;
    return -1;
  }
  std::u16string Text(const CHAR16 *text) { return text ? std::u16string((const char16_t *)text) : u"<null>"; }

  void UseFakePopup() {
    saved_popup = gPostManager.SelectionPopup;
    gPostManager.SelectionPopup = FakeSelectionPopup;
  }

  host::Consoles *consoles = nullptr;
  std::vector<HOOK_ENTRY> hooks;
  POST_MGR_SELECTION_POPUP saved_popup = nullptr;
};

}  // namespace

TEST_F(BootMenuTest, TheListHoldsEveryEntryInBootOrderAndBootNowCountCountsThem) {
  StartWithConsoles();
  Options({u"Alpha", u"Beta", u"Gamma"});
  PutBootOrder({2, 0, 1});
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  EXPECT_EQ(Word(u"BootNowCount", gBootNowCountVariableGuid), 3);
  ASSERT_EQ(gBootMenuCount, 3);
  const char16_t *expected[] = {u"Gamma", u"Alpha", u"Beta"};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Text(gBootMenuEntries[i].Name), expected[i]) << i;
    EXPECT_EQ(gBootMenuEntries[i].EntryIndex, (UINT32)i);
  }
  // The list owns its names: they are not the options' own strings.
  EXPECT_NE((void *)gBootMenuEntries[1].Name, (void *)FindBootOption(0)->Name);
}

// "BootNowCount" is volatile and anyone's to write: the list never names more entries
// than exist, whatever it says, and the menus and the boot keep to the list.
TEST_F(BootMenuTest, AListNeverHoldsMoreEntriesThanExistWhateverBootNowCountSays) {
  struct Case {
    const char *what;
    Bytes stored;  // put first, non-volatile, so that the menu cannot rewrite it
  } cases[] = {
      {"BootNowCount of the wrong size: the fallback of two entries", {9, 0, 0, 0}},
      {"BootNowCount naming nine entries", {9, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    StartWithConsoles();
    Options({u"Only Device"});
    Delete(u"BootNowCount", gBootNowCountVariableGuid);
    Put(u"BootNowCount", gBootNowCountVariableGuid, c.stored, 7);
    ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
    EXPECT_EQ(Get(u"BootNowCount", gBootNowCountVariableGuid), c.stored) << "the count was rewritten after all";
    ASSERT_EQ(gBootMenuCount, 1);
    EXPECT_EQ(Text(gBootMenuEntries[0].Name), u"Only Device");

    // The text menu shows the one name in a frame of three rows; Down has nowhere to go.
    PressDown(3);
    Press(0, CHAR_CARRIAGE_RETURN);
    ShowTextBootMenu();
    EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW), u"Only Device");
    EXPECT_EQ(ListFrameBottom(), BOOT_MENU_LIST_FRAME_ROW + 2);
    EXPECT_EQ(gBootMenuSelection, 0);

    // A selection beyond the list boots nothing of its own and reads nothing past it.
    gBootMenuSelection = 5;
    BootSelectedMenuEntry();
  }
}

TEST_F(BootMenuTest, TheTextMenuFramesItsEntriesAndMarksWhatLiesOutsideTheWindow) {
  struct Case {
    size_t entries;
    int shown;
    bool mark_below;
  } cases[] = {{3, 3, false}, {8, 8, false}, {9, 8, true}, {12, 8, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries");
    Fresh();
    StartWithConsoles();
    Options(Numbered(c.entries));
    ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
    Press(0, CHAR_CARRIAGE_RETURN);
    ShowTextBootMenu();

    EXPECT_NE(Row(BOOT_MENU_TITLE_ROW).find(u"BBS MENU"), std::u16string::npos);
    EXPECT_EQ(AttributeAt(BOOT_MENU_TITLE_COLUMN, BOOT_MENU_TITLE_ROW), 0x0F);
    // The title frame and the list frame share a row, joined at both ends.
    EXPECT_EQ(At(BOOT_MENU_FRAME_COLUMN, BOOT_MENU_TITLE_ROW - 1), u'\x250C');
    EXPECT_EQ(At(BOOT_MENU_FRAME_COLUMN, BOOT_MENU_LIST_FRAME_ROW), u'\x251C');
    EXPECT_EQ(At(BOOT_MENU_FRAME_COLUMN + BOOT_MENU_FRAME_WIDTH - 1, BOOT_MENU_LIST_FRAME_ROW), u'\x2524');
    EXPECT_EQ(ListFrameBottom(), BOOT_MENU_LIST_FRAME_ROW + c.shown + 1);
    for (int i = 0; i < c.shown; i++) {
      std::string n = "Device " + std::to_string(i);
      EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW + i), std::u16string(n.begin(), n.end())) << i;
    }
    // The first entry is highlighted, the others are not.
    EXPECT_EQ(AttributeAt(BOOT_MENU_ENTRY_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW), 0x0F);
    EXPECT_EQ(AttributeAt(BOOT_MENU_ENTRY_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW + 1), 0x07);
    EXPECT_EQ(CountOnScreen(u'\x25BC'), c.mark_below ? 1 : 0);
    if (c.mark_below) {
      EXPECT_EQ(At(BOOT_MENU_MARK_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW + c.shown - 1), u'\x25BC');
    }
    EXPECT_EQ(CountOnScreen(u'\x25B2'), 0);
  }
}

TEST_F(BootMenuTest, MovingPastTheWindowScrollsItByOneAndTheMarksFollow) {
  StartWithConsoles();
  Options(Numbered(12));
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  // Seven moves of the highlight, then the eighth scrolls.
  PressDown(8);
  Press(0, CHAR_CARRIAGE_RETURN);
  ShowTextBootMenu();
  EXPECT_EQ(gBootMenuSelection, 8);
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW), u"Device 1");
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW + 7), u"Device 8");
  EXPECT_EQ(AttributeAt(BOOT_MENU_ENTRY_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW + 7), 0x0F);
  EXPECT_EQ(AttributeAt(BOOT_MENU_ENTRY_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW + 6), 0x07);
  EXPECT_EQ(At(BOOT_MENU_MARK_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW), u'\x25B2');
  EXPECT_EQ(At(BOOT_MENU_MARK_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW + 7), u'\x25BC');

  // To the last entry: nothing is left below; back to the top: nothing above.
  FreeBootNowMenu();
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  PressDown(20);
  Press(0, CHAR_CARRIAGE_RETURN);
  ShowTextBootMenu();
  EXPECT_EQ(gBootMenuSelection, 11);
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW + 7), u"Device 11");
  EXPECT_EQ(CountOnScreen(u'\x25BC'), 0);
  EXPECT_EQ(At(BOOT_MENU_MARK_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW), u'\x25B2');

  FreeBootNowMenu();
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  PressDown(8);
  PressUp(8);
  Press(0, CHAR_CARRIAGE_RETURN);
  ShowTextBootMenu();
  EXPECT_EQ(gBootMenuSelection, 0);
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW), u"Device 0");
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW + 7), u"Device 7");
  EXPECT_EQ(CountOnScreen(u'\x25B2'), 0);
  EXPECT_EQ(At(BOOT_MENU_MARK_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW + 7), u'\x25BC');
}

TEST_F(BootMenuTest, LongNamesAreShortenedToTwentyFiveCharactersAndAnEllipsis) {
  StartWithConsoles();
  std::u16string forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  ASSERT_EQ(forty.size(), 40u);
  std::u16string twenty_eight = u"ABCDEFGHIJKLMNOPQRSTUVWXYZab";
  std::u16string twenty_nine = twenty_eight + u"c";
  Options({forty, twenty_eight, twenty_nine});
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  Press(0, CHAR_CARRIAGE_RETURN);
  ShowTextBootMenu();
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW), forty.substr(0, 25) + u"...");
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW + 1), twenty_eight);
  EXPECT_EQ(NameOnRow(BOOT_MENU_FIRST_ENTRY_ROW + 2), twenty_nine.substr(0, 25) + u"...");
}

TEST_F(BootMenuTest, EscapeLeavesTheFirstEntryChosenAndAsksForTheNormalBoot) {
  StartWithConsoles();
  Options(Numbered(4));
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  PressDown(2);
  Press(SCAN_ESC);
  gBootMenuSelection = 3;
  ShowTextBootMenu();
  EXPECT_EQ(gBootMenuSelection, 0);
  EXPECT_EQ(gNormalBootRaised, 1);

  // Enter takes the highlighted entry and asks for nothing else.
  gNormalBootRaised = 0;
  PressDown(2);
  Press(0, CHAR_CARRIAGE_RETURN);
  ShowTextBootMenu();
  EXPECT_EQ(gBootMenuSelection, 2);
  EXPECT_EQ(gNormalBootRaised, 0);
}

TEST(CopyWideStringPadded, CopiesAtMostTheCountAndFillsTheRestWithZeros) {
  struct Case {
    const char16_t *source;
    size_t count;
    std::u16string expected;  // count characters, then the untouched guard
  } cases[] = {
      {u"abc", 5, std::u16string(u"abc\0\0", 5)},
      {u"abcdef", 4, u"abcd"},
      {u"", 3, std::u16string(3, u'\0')},
      {nullptr, 2, std::u16string(2, u'\0')},
  };
  for (const Case &c : cases) {
    CHAR16 target[8];
    for (CHAR16 &t : target) t = u'#';
    CopyWideStringPadded(target, (const CHAR16 *)c.source, c.count);
    EXPECT_EQ(std::u16string((const char16_t *)target, c.count), c.expected);
    EXPECT_EQ(target[c.count], u'#') << "written past the count";
  }
}

TEST_F(BootMenuTest, ThePopupListsEnabledEntriesHidesDisabledOnesAndEndsWithEnterSetup) {
  StartWithConsoles();
  UseFakePopup();
  Options({u"Alpha", u"Beta", u"Gamma"}, {1});
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  UINT32 flow = 6;
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"BootFlow", &gBootFlowVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 4, &flow),
            EFI_SUCCESS);
  EXPECT_EQ(ShowBootDevicePopup(), EFI_SUCCESS);
  ASSERT_EQ(gPopup.calls, 1);
  EXPECT_EQ(gPopup.title, STR_SELECT_BOOT_DEVICE);
  EXPECT_EQ(gPopup.help, STR_BOOT_MENU_HELP);
  ASSERT_EQ(gPopup.items.size(), 4u);
  // Inactive options come last in BootOrder: Beta is the third entry, kept hidden.
  EXPECT_EQ(Text(gBootMenuEntries[2].Name), u"Beta");
  EXPECT_EQ(gPopup.items[2].StringId, 1);
  EXPECT_EQ(gPopup.items[3].StringId, STR_ENTER_SETUP);
  const char16_t *names[] = {u"Alpha", u"Gamma"};
  for (int i : {0, 1}) {
    CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, gPopup.items[i].StringId, nullptr);
    EXPECT_EQ(Text(text), names[i]);
    FreePoolBuffer(text);
  }
  for (const SELECTION_POPUP_ITEM &item : gPopup.items) {
    EXPECT_EQ(item.Attribute, SELECTION_ITEM_NORMAL);
    EXPECT_EQ(item.Callback, nullptr);
    EXPECT_EQ(item.HotKeyScanCode, 0);
  }
  // The boot flow that brought the menu up is done.
  EXPECT_EQ(Get(u"BootFlow", gBootFlowVariableGuid), (Bytes{0, 0, 0, 0}));
}

TEST_F(BootMenuTest, ThePopupsAnswerBecomesTheChoice) {
  struct Case {
    const char *what;
    EFI_STATUS answer;
    UINT16 picked;
    UINT16 selection;
    UINT8 enter_setup;
    int normal_boot;
  } cases[] = {
      {"the second device", EFI_SUCCESS, 1, 1, 0, 0},
      {"Enter Setup", EFI_SUCCESS, 3, 0, 1, 0},
      {"Escape", EFI_ABORTED, 2, 0, 0, 1},
      {"a failure", EFI_DEVICE_ERROR, 2, 0, 0, 0},
      {"an index beyond the items", EFI_SUCCESS, 40, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    StartWithConsoles();
    UseFakePopup();
    Options({u"Alpha", u"Beta", u"Gamma"});
    ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
    gBootMenuSelection = 2;
    gPopup.answer = c.answer;
    gPopup.picked = c.picked;
    ShowBootDevicePopup();
    EXPECT_EQ(gBootMenuSelection, c.selection);
    EXPECT_EQ(gBootMenuEnterSetup, c.enter_setup);
    EXPECT_EQ(gNormalBootRaised, c.normal_boot);
  }
}

TEST_F(BootMenuTest, BootingTheChoiceMarksThatTheMenuWasUsed) {
  StartWithConsoles();
  Options({u"Alpha"});
  ASSERT_EQ(InitBootNowMenu(), EFI_SUCCESS);
  EXPECT_FALSE(Exists(u"BbsPopupCalled", gBbsPopupCalledGuid));
  // The option's loader does not exist: the boot returns, and the mark stays.
  gBootMenuEnterSetup = 1;
  MarkBbsPopupAndBoot();
  uint32_t attributes = 0;
  EXPECT_EQ(Get(u"BbsPopupCalled", gBbsPopupCalledGuid, &attributes), (Bytes{0xAA, 0x55, 0xAA, 0x55}));
  EXPECT_EQ(attributes, (uint32_t)EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

// A row of the boot-flow table may carry a message: RunBootFlowAction shows it on a
// cleared text screen, and with seconds a timer takes it away again.
TEST_F(BootMenuTest, ABootFlowRowsMessageShowsForItsSecondsAndThenGoes) {
  StartWithConsoles();
  BOOT_FLOW_ENTRY *row = FindBootFlowEntry(BOOT_FLOW_NONE);
  ASSERT_NE(row, nullptr);
  BOOT_FLOW_ENTRY saved = *row;
  auto shown = [&] {
    for (uint32_t r = 0; r < consoles->text().rows(); r++)
      if (Row(r).find(u"Entering Boot Menu...") != std::u16string::npos) return true;
    return false;
  };
  struct Case {
    UINT16 seconds;
    UINT64 still_shown_after_us;  // of machine time
    UINT64 gone_after_us;         // 0: stays until closed otherwise
  } cases[] = {{3, 2'900'000, 200'000}, {0, 10'000'000, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " seconds");
    row->MessageStringId = STR_ENTERING_BOOT_MENU;
    row->MessageSeconds = c.seconds;
    gEnterSetup = 0;
    EXPECT_EQ(RunBootFlowAction(), EFI_SUCCESS);  // the row's own answer is unchanged
    EXPECT_TRUE(shown());
    EXPECT_NE(gBootFlowMessagePopup, nullptr);
    EXPECT_EQ(gBootFlowMessageTimer != nullptr, c.seconds != 0);
    bs->Stall(c.still_shown_after_us);
    EXPECT_TRUE(shown());
    if (c.gone_after_us) {
      bs->Stall(c.gone_after_us);
    } else {
      BootFlowTimeoutCallback(nullptr, nullptr);
    }
    EXPECT_FALSE(shown());
    EXPECT_EQ(gBootFlowMessagePopup, nullptr);
    EXPECT_EQ(gBootFlowMessageTimer, nullptr);
  }
  *row = saved;
}
