// The language table made from the platform's language variables, and the option lists
// written into the order and language questions in place of their template option.
#include "tests/engine_option_lists/option_lists_fixture.h"

#include "engine/build_year_strings.h"
#include "engine/engine_entry.h"

namespace option_lists_test {
namespace {

// The tests store language, boot or driver variables, or lay out a legacy group by hand, then run
// the engine's initialisers and option builders and read the resulting IFR and strings back. Order
// matters: the variables come first, InitPlatformLanguages or EnumerateBootOptions turns them into
// global tables, PublishQuestions supplies the controls, and a builder then replaces one control's
// template option from those tables. Options decodes the written bytes, and Text resolves a string
// id within one package. The tables, the id caches and gValueWritten are global state, which the
// fixture clears in TearDown.
TEST_F(OptionListsTest, LanguageTableFollowsThePlatformVariables) {
  struct Case {
    const char *name;
    const char *codes;          // "PlatformLangCodes" (null: absent)
    // Counts when the codes variable names no language, and then by its first code alone: ";;"
    // with "de-DE;fr-FR" gives just de-DE. With codes present it adds nothing, as the fr-FR of the
    // second row shows.
    const char *platform_lang;  // "PlatformLang" (null: absent)
    std::vector<std::string> expected;
    std::vector<std::u16string> names;
  } cases[] = {
      {"three codes in order",
       "en-US;fr-FR;de-DE",
       "de-DE",
       {"en-US", "fr-FR", "de-DE"},
       {u"English", u"Fran\u00e7ais", u"Deutsch"}},
      {"empty fields name no language",
       ";de-DE;;en-US;",
       "fr-FR",
       {"de-DE", "en-US"},
       {u"Deutsch", u"English"}},
      {"no codes: the platform language alone", nullptr, "fr-FR", {"fr-FR"}, {u"Fran\u00e7ais"}},
      {"only separators count as no codes", ";;", "de-DE;fr-FR", {"de-DE"}, {u"Deutsch"}},
      {"neither variable: English", nullptr, nullptr, {"en-US"}, {u"English"}},
      {"an empty platform language: English", "", "", {"en-US"}, {u"English"}},
      {"a code too long for the HII helpers is left out",
       "fr-FR;en-US-x-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       nullptr,
       {"fr-FR"},
       {u"Fran\u00e7ais"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables go first, so that a null in this row means absent and not the value the row
    // before left behind.
    DeleteVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid);
    DeleteVariable(u"PlatformLang", gEfiGlobalVariableGuid);
    // An empty value is a lone terminator (a variable cannot be stored without data).
    if (c.codes) PutAscii(u"PlatformLangCodes", c.codes, c.codes[0] == 0);
    if (c.platform_lang) PutAscii(u"PlatformLang", c.platform_lang);
    InitPlatformLanguages();
    ASSERT_EQ(Codes(), c.expected);
    for (size_t i = 0; i < c.expected.size(); i++) {
      const LANGUAGE_ENTRY &e = gLanguageTable[i];
      EXPECT_EQ(std::u16string((const char16_t *)e.WideCode),
                std::u16string(c.expected[i].begin(), c.expected[i].end()));
      EXPECT_EQ(std::u16string((const char16_t *)e.DisplayName), c.names[i]);
      // The name was added to the driver's package under one id, the same text in every
      // language of the table.
      for (size_t k = 0; k < c.expected.size(); k++)
        EXPECT_EQ(
            Text(gDriverHiiHandle, e.NameStringId, (const char16_t *)gLanguageTable[k].WideCode),
            c.names[i])
            << "in " << c.expected[k];
    }
  }
}

// Checks the splitter without a machine: it stops at the given size or the first NUL, whichever
// comes first, and skips empty fields. With size 8, "en-US;fr-FR" ends two characters into the
// second code and yields "fr". The last row puts the length limit between 39 and 40 characters: 39
// x's are kept, 40 y's are dropped, and the "z" after them is still found.
TEST(LanguageCodeSplit, CodesEndAtTheDataOrTheFirstNul) {
  struct Case {
    std::string data;
    size_t size;  // bytes given (may be fewer than the data)
    std::vector<std::string> codes;
  } cases[] = {
      {std::string("en-US\0fr-FR", 11), 11, {"en-US"}},
      {"en-US;fr-FR", 8, {"en-US", "fr"}},
      {"en-US;fr-FR", 0, {}},
      {";", 1, {}},
      {"a;;b;", 5, {"a", "b"}},
      {std::string(39, 'x') + ";" + std::string(40, 'y') + ";z", 82, {std::string(39, 'x'), "z"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    std::vector<std::string> seen;
    UINTN count = SplitLanguageCodes(
        c.data.data(), c.size,
        [](const CHAR8 *code, UINTN length, VOID *context) {
          // The string is made from pointer and length, so nothing here depends on a terminator
          // after the code.
          static_cast<std::vector<std::string> *>(context)->push_back(std::string(code, length));
        },
        &seen);
    EXPECT_EQ(seen, c.codes);
    // The return value counts the codes handed to the callback, not the fields: "a;;b;" gives 2.
    EXPECT_EQ(count, c.codes.size());
  }
  // Null data counts as no codes even with a size of 5, and the null callback is not reached.
  EXPECT_EQ(SplitLanguageCodes(nullptr, 5, nullptr, nullptr), 0u);
}

// A name id belongs to the language code and not to the table position, so reordering the codes
// moves the ids along with their languages and adds no new strings.
TEST_F(OptionListsTest, RebuildingTheTableKeepsTheNameIdsAndFreesTheOldOne) {
  PutAscii(u"PlatformLangCodes", "en-US;fr-FR;de-DE");
  InitPlatformLanguages();
  std::vector<EFI_STRING_ID> first;
  for (UINT64 i = 0; i < gLanguageCount; i++) first.push_back(gLanguageTable[i].NameStringId);
  // The next table holds the same three languages, so the same number of bytes must be outstanding
  // after the rebuild; a table left behind would raise it.
  size_t held = machine->pool.OutstandingBytes();

  PutAscii(u"PlatformLangCodes", "de-DE;en-US;fr-FR");
  InitPlatformLanguages();
  ASSERT_EQ(Codes(), (std::vector<std::string>{"de-DE", "en-US", "fr-FR"}));
  // The first order was en-US, fr-FR, de-DE. German was at index 2 and is now at 0, so its id is
  // first[2]; English and French move down by one.
  EXPECT_EQ(gLanguageTable[0].NameStringId, first[2]);
  EXPECT_EQ(gLanguageTable[1].NameStringId, first[0]);
  EXPECT_EQ(gLanguageTable[2].NameStringId, first[1]);
  EXPECT_EQ(machine->pool.OutstandingBytes(), held) << "the old table is freed";
  // A table that cannot be made leaves the one there.
  PutAscii(u"PlatformLangCodes", "fr-FR");
  // Lets the first allocation of the rebuild through and fails the second, so the failure comes
  // when work has already begun. The 0 passed afterwards disarms it.
  machine->pool.FailAllocationNumber(machine->pool.allocation_count() + 2);
  InitPlatformLanguages();
  machine->pool.FailAllocationNumber(0);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"de-DE", "en-US", "fr-FR"}));
}

// Three boot options and two driver options, numbered with gaps so that an option's value (its
// number) can be told from its position: the third boot option has value 3 at index 2.
class BootOrderListTest : public OptionListsTest {
 protected:
  void SetUp() override {
    OptionListsTest::SetUp();
    PutAscii(u"PlatformLangCodes", "en-US;fr-FR");
    InitPlatformLanguages();
    PutLoadOption("Boot", 0x0000, u"Windows Boot Manager");
    PutLoadOption("Boot", 0x0001, u"UEFI: ZEP Flash Disk");
    PutLoadOption("Boot", 0x0003, u"UEFI Shell");
    PutLoadOption("Driver", 0x0002, u"Network Driver");
    PutLoadOption("Driver", 0x0005, u"RAID Driver");
    // Fills the boot and driver tables and the free numbers from the variables stored above. It
    // has to run again after a later PutLoadOption, or the builders still work from the old
    // tables.
    EnumerateBootOptions();
    ASSERT_EQ(gBootOptionCount, 3u);
    ASSERT_EQ(gDriverOptionCount, 2u);
  }

  // Resolves the ids in the package the control itself names, so the texts come out right just
  // when the builder's ids and the control's handle belong together.
  std::vector<std::u16string> Texts(const CONTROL_INFO *control) {
    std::vector<std::u16string> out;
    for (const OptionRecord &o : Options(control))
      out.push_back(Text((EFI_HII_HANDLE)(UINTN)control->HiiHandle, o.string_id));
    return out;
  }
};

TEST_F(BootOrderListTest, OneOptionPerLoadOptionThenDisabledWithTheFreeNumber) {
  PublishQuestions();
  struct Case {
    const char *name;
    uint16_t question;
    void (*build)(CONTROL_INFO *, UINT16);
    // Index of the option to mark as current. Position 3 is one past the three boot options, where
    // "Disabled" stands, yet no option is marked then, not even "Disabled".
    UINT16 position;
    std::vector<uint16_t> values;  // in table order; the free number follows
    const UINT16 *free_number;
    int current;  // index of the 0x11 option; -1 for none
  } cases[] = {
      {"boot order, position 1",
       kBootOrder,
       BuildBootOrderOptions,
       1,
       {0x0000, 0x0001, 0x0003},
       &NextFreeBootOptionNumber,
       1},
      {"boot order, position 0",
       kBootOrder,
       BuildBootOrderOptions,
       0,
       {0x0000, 0x0001, 0x0003},
       &NextFreeBootOptionNumber,
       0},
      {"boot order, past the options",
       kBootOrder,
       BuildBootOrderOptions,
       3,
       {0x0000, 0x0001, 0x0003},
       &NextFreeBootOptionNumber,
       -1},
      {"driver order, position 1",
       kDriverOrder,
       BuildDriverOrderOptions,
       1,
       {0x0002, 0x0005},
       &NextFreeDriverOptionNumber,
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> values = c.values;
    values.push_back(*c.free_number);
    CONTROL_INFO *control = Control(c.question);
    // The three boot rows build on the same control, one after the other. The size must be 4 each
    // time, which shows that a build replaces the earlier list and does not append to it.
    c.build(control, c.position);
    std::vector<OptionRecord> options = Options(control);
    ASSERT_EQ(options.size(), values.size());
    for (size_t i = 0; i < options.size(); i++) {
      EXPECT_EQ(options[i].value, values[i]) << i;
      EXPECT_EQ(options[i].flags, (int)i == c.current ? 0x11 : 0x01) << i;
    }
    EXPECT_EQ(Texts(control).back(), u"Disabled");
    // The engine's own reader walks the same list.
    EXPECT_EQ(EngineValues(control), std::vector<uint64_t>(values.begin(), values.end()));
  }
  // The "Disabled" option carries the free number as its value, so a number already in use would
  // make it indistinguishable from a real boot option.
  EXPECT_NE(NextFreeBootOptionNumber, 0x0000);
  EXPECT_NE(NextFreeBootOptionNumber, 0x0001);
  EXPECT_NE(NextFreeBootOptionNumber, 0x0003);
  EXPECT_EQ(Texts(Control(kBootOrder)),
            (std::vector<std::u16string>{u"Windows Boot Manager", u"UEFI: ZEP Flash Disk",
                                         u"UEFI Shell", u"Disabled"}));
  EXPECT_EQ(Texts(Control(kDriverOrder)),
            (std::vector<std::u16string>{u"Network Driver", u"RAID Driver", u"Disabled"}));
}

// Follows one control's string ids through a series of builds: reused after a rename, replaced
// when gValueWritten is set, kept again afterwards, and extended when an option is added. The ids
// come from a cache that outlives the single build.
TEST_F(BootOrderListTest, RebuildsReuseTheFormSetsNameIds) {
  PublishQuestions();
  CONTROL_INFO *control = Control(kBootOrder);
  BuildBootOrderOptions(control, 0);
  std::vector<OptionRecord> first = Options(control);
  ASSERT_EQ(first.size(), 4u);

  // The same form set again, one option renamed: the same ids, the new text in place.
  PutLoadOption("Boot", 0x0001, u"UEFI: Renamed Disk");
  EnumerateBootOptions();
  BuildBootOrderOptions(control, 0);
  std::vector<OptionRecord> second = Options(control);
  // Compares ids, flags and values together; the rename must show in the text behind the id and
  // nowhere in the option records.
  EXPECT_EQ(second, first);
  EXPECT_EQ(Text(handle, second[1].string_id, u"en-US"), u"UEFI: Renamed Disk");
  EXPECT_EQ(Text(handle, second[1].string_id, u"fr-FR"), u"UEFI: Renamed Disk")
      << "in every language";

  // A question value changed since the last widget build: every position gets a new id.
  gValueWritten = TRUE;
  BuildBootOrderOptions(control, 0);
  // Back to FALSE before the next build, which has to reuse the ids that the list just read has
  // taken.
  gValueWritten = FALSE;
  std::vector<OptionRecord> third = Options(control);
  ASSERT_EQ(third.size(), 4u);
  for (size_t i = 0; i < third.size(); i++) EXPECT_NE(third[i].string_id, second[i].string_id) << i;
  // ... and those are the ids kept from then on.
  BuildBootOrderOptions(control, 0);
  EXPECT_EQ(Options(control), third);

  // A fourth boot option grows the cache; the others keep their ids.
  PutLoadOption("Boot", 0x0004, u"Network Boot");
  EnumerateBootOptions();
  ASSERT_EQ(gBootOptionCount, 4u);
  BuildBootOrderOptions(control, 0);
  std::vector<OptionRecord> grown = Options(control);
  ASSERT_EQ(grown.size(), 5u);
  // Stops before index 3, because that position changes its meaning: it was "Disabled" and is now
  // "Network Boot", while "Disabled" moves to index 4.
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(grown[i].string_id, third[i].string_id) << i;
  EXPECT_EQ(Text(handle, grown[3].string_id), u"Network Boot");
  EXPECT_EQ(grown[4].value, NextFreeBootOptionNumber);
}

// Builds, ends the session and builds again, to show that a new session starts with new string
// ids.
TEST_F(BootOrderListTest, TheEndOfASetupSessionLetsTheCachesGo) {
  PublishQuestions();
  BuildBootOrderOptions(Control(kBootOrder), 0);
  BuildDriverOrderOptions(Control(kDriverOrder), 0);
  // Options returns copies of the records, so the old ids can still be compared once the cleanup
  // has let the forms go. For the same reason the controls are looked up anew after the second
  // parse.
  std::vector<OptionRecord> first = Options(Control(kBootOrder));
  EngineDriverCleanup(EFI_SUCCESS);
  // The caches went with the session's forms: the next session's lists do not take ids
  // of the one before.
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  BuildBootOrderOptions(Control(kBootOrder), 0);
  std::vector<OptionRecord> second = Options(Control(kBootOrder));
  // EnumerateBootOptions is not run again here, so the equal size also shows that the boot option
  // table outlives the cleanup.
  ASSERT_EQ(second.size(), first.size());
  EXPECT_NE(second[0].string_id, first[0].string_id);
}

TEST_F(BootOrderListTest, AnotherFormSetGetsItsOwnStrings) {
  // A second form set with a boot-order question of its own.
  PublishQuestions({forms_test::FormSetList(
      [](IfrBuilder &b) {
        // The id lies outside the fixture's own range, so that Control(0x200) finds this question
        // and not one of the first form set.
        b.OneOf(Q(0x200, 0), EFI_IFR_NUMERIC_SIZE_2);
        b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
      },
      forms_test::kOtherFormSetGuid, 1,
      EFI_GUID{0x3A61F0D2, 0x18C4, 0x4A97, {0x8B, 0x25, 0x6E, 0x0D, 0x71, 0x94, 0x3C, 0x11}})});
  CONTROL_INFO *own = Control(kBootOrder);
  CONTROL_INFO *foreign = Control(0x200);
  EFI_HII_HANDLE other = (EFI_HII_HANDLE)(UINTN)foreign->HiiHandle;
  ASSERT_NE(other, handle);
  const std::vector<std::u16string> names = {u"Windows Boot Manager", u"UEFI: ZEP Flash Disk",
                                             u"UEFI Shell", u"Disabled"};
  // Built in turn, each list names its texts in its own form set's package.
  for (int round = 0; round < 2; round++) {
    // In the second round the first form set is built after the other one, so ids kept for one
    // package must not turn up in the list of the other.
    SCOPED_TRACE(round);
    BuildBootOrderOptions(own, 0);
    BuildBootOrderOptions(foreign, 2);
    std::vector<std::u16string> own_texts, foreign_texts;
    for (const OptionRecord &o : Options(own)) own_texts.push_back(Text(handle, o.string_id));
    for (const OptionRecord &o : Options(foreign))
      foreign_texts.push_back(Text(other, o.string_id));
    EXPECT_EQ(own_texts, names);
    EXPECT_EQ(foreign_texts, names);
    EXPECT_EQ(Options(foreign)[2].flags, 0x11);
  }
}

TEST_F(BootOrderListTest, AControlThatCannotBeExtendedOrHasNoTemplateStaysAsItWas) {
  PublishQuestions();
  // The order builders take a position and the language builder does not; the lambdas give all
  // three one signature so that they run through the same checks.
  struct Builder {
    const char *name;
    void (*build)(CONTROL_INFO *);
  } builders[] = {
      {"boot order", [](CONTROL_INFO *c) { BuildBootOrderOptions(c, 0); }},
      {"driver order", [](CONTROL_INFO *c) { BuildDriverOrderOptions(c, 0); }},
      {"language", [](CONTROL_INFO *c) { BuildLanguageOptions(c); }},
  };
  struct Case {
    const char *name;
    uint16_t question;
    bool fail_allocation;
  } cases[] = {
      {"the copy cannot be allocated", kBootOrder, true},
      {"no template option", kNoTemplate, false},
  };
  for (const Case &c : cases) {
    for (const Builder &b : builders) {
      SCOPED_TRACE(std::string(c.name) + ", " + b.name);
      CONTROL_INFO *control = Control(c.question);
      CONTROL_INFO before;
      memcpy(&before, control, sizeof(before));
      // The structure holds just a pointer to the IFR, so comparing it would miss an edit made in
      // place. The first 40 bytes of the question are therefore kept as well.
      std::vector<UINT8> ifr(control->QuestionOp, control->QuestionOp + 40);
      if (c.fail_allocation)
        machine->pool.FailAllocationNumber(machine->pool.allocation_count() + 1);
      b.build(control);
      machine->pool.FailAllocationNumber(0);
      EXPECT_EQ(memcmp(&before, control, sizeof(before)), 0);
      EXPECT_EQ(std::vector<UINT8>(control->QuestionOp, control->QuestionOp + 40), ifr);
    }
  }
}

// A legacy group as EnumerateBootOptions leaves it: the option with its device records.
class LegacyGroupListTest : public OptionListsTest {
 protected:
  // Wires up the group by hand in place of an enumeration. The BbsIndex values 3 and 7 become the
  // option values, chosen to differ from the positions 0 and 1.
  void SetUp() override {
    OptionListsTest::SetUp();
    InitPlatformLanguages();
    devices[0].BbsIndex = 3;
    CopyName(&devices[0], u"P0: Disk A");
    devices[1].BbsIndex = 7;
    CopyName(&devices[1], u"Old Drive");
    group.OptionNumber = 2;
    group.LegacyGroupOffset = 0x1C;
    group.LegacyDeviceCount = 2;
    group.LegacyDevices = devices;
    // Points into the fixture object itself; the base TearDown resets the pointer before that
    // object is destroyed.
    CurrentLegacyGroup = &group;
    NextFreeBootOptionNumber = 0x0009;
    PublishQuestions();
  }
  void TearDown() override {
    // The number is a global set by hand above, so it is put back here to keep 9 from reaching
    // later tests.
    NextFreeBootOptionNumber = 0xFFFF;
    OptionListsTest::TearDown();
  }
  // The zero fill supplies the terminator, so the name must be shorter than the record's Name
  // field; the length is not checked.
  static void CopyName(LEGACY_DEVICE_RECORD *record, const std::u16string &name) {
    memset(record->Name, 0, sizeof(record->Name));
    memcpy(record->Name, name.data(), name.size() * sizeof(char16_t));
  }

  LEGACY_DEVICE_RECORD devices[2] = {};
  BOOT_OPTION group = {};
};

TEST_F(LegacyGroupListTest, DevicesOfTheGroupThenDisabledAtTheGroupsSlot) {
  CONTROL_INFO *control = Control(kLegacyGroup);
  BuildLegacyGroupOptions(control, 1);
  // The string ids are taken from the list itself, since their numbers are not fixed. The
  // comparison therefore pins the count, flags and values, and the texts are checked separately
  // below.
  EXPECT_EQ(Options(control),
            (std::vector<OptionRecord>{{Options(control)[0].string_id, 0x01, 3},
                                       {Options(control)[1].string_id, 0x11, 7},
                                       {Options(control)[2].string_id, 0x01, 0x0009}}));
  std::vector<std::u16string> texts;
  for (const OptionRecord &o : Options(control)) texts.push_back(Text(handle, o.string_id));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"P0: Disk A", u"Old Drive", u"Disabled"}));
  // The one-of addresses its slot in the group: its own offset + the group's + 6.
  EXPECT_EQ(IfrU16(control->QuestionOp, IFR_QUESTION_VARSTORE_INFO_OFFSET),
            kLegacyOffset + 0x1C + 6);

  // Built again (the page is rebuilt), the offset is not moved twice; another group
  // moves it from the question's own offset.
  BuildLegacyGroupOptions(control, 0);
  EXPECT_EQ(IfrU16(control->QuestionOp, IFR_QUESTION_VARSTORE_INFO_OFFSET),
            kLegacyOffset + 0x1C + 6);
  // The new target is 4 + 0x40 + 6 = 0x4A. Adding to the offset already moved would give 0x26 +
  // 0x40 + 6 = 0x6C, so the builder has to start from the question's original offset.
  group.LegacyGroupOffset = 0x40;
  BuildLegacyGroupOptions(control, 0);
  EXPECT_EQ(IfrU16(control->QuestionOp, IFR_QUESTION_VARSTORE_INFO_OFFSET),
            kLegacyOffset + 0x40 + 6);
  EXPECT_EQ(Options(control)[0].flags, 0x11);
}

TEST_F(LegacyGroupListTest, AGroupOffsetBeyondSixteenBitsChangesNothing) {
  CONTROL_INFO *control = Control(kLegacyGroup);
  CONTROL_INFO before;
  memcpy(&before, control, sizeof(before));
  // With the question's own 4 and the 6 added, 0xFFFA comes to 0x10004, just past the 16-bit
  // field. 0x1000000 has zero low bits, so cutting it to 16 bits first would give a plausible
  // offset of 10; the range has to be checked on the full value.
  for (UINT64 offset : {UINT64(0xFFFA), UINT64(0x1000000)}) {
    SCOPED_TRACE(offset);
    group.LegacyGroupOffset = offset;
    BuildLegacyGroupOptions(control, 0);
    EXPECT_EQ(memcmp(&before, control, sizeof(before)), 0);
  }
  // Without a current group nothing is built either.
  CurrentLegacyGroup = nullptr;
  BuildLegacyGroupOptions(control, 0);
  EXPECT_EQ(memcmp(&before, control, sizeof(before)), 0);
}

TEST_F(OptionListsTest, LanguageOptionsAreTheTablesNamesInTheDriversPackage) {
  PutAscii(u"PlatformLangCodes", "en-US;fr-FR;de-DE");
  InitPlatformLanguages();
  PublishQuestions();
  CONTROL_INFO *control = Control(kLanguage);
  // The prompt and help are read before the build, because it changes both the ids and the package
  // they are looked up in.
  UINT16 prompt = IfrU16(control->QuestionOp, IFR_QUESTION_PROMPT_OFFSET);
  std::u16string prompt_text = Text(handle, prompt);
  std::u16string help_text = Text(handle, control->HelpStringId);
  BuildLanguageOptions(control);

  // The options use the table's name ids directly, with the table index as value. The builder
  // takes no position, so no option is marked as current.
  EXPECT_EQ(Options(control),
            (std::vector<OptionRecord>{{gLanguageTable[0].NameStringId, 0x01, 0},
                                       {gLanguageTable[1].NameStringId, 0x01, 1},
                                       {gLanguageTable[2].NameStringId, 0x01, 2}}));
  // The control reads its texts from the driver's package now, where its prompt and help
  // were copied.
  EXPECT_EQ((EFI_HII_HANDLE)(UINTN)control->HiiHandle, gDriverHiiHandle);
  UINT16 moved_prompt = IfrU16(control->QuestionOp, IFR_QUESTION_PROMPT_OFFSET);
  EXPECT_EQ(Text(gDriverHiiHandle, moved_prompt), prompt_text);
  // The prompt id is held twice, in the IFR and in the control, and both must name the copy.
  EXPECT_EQ(control->PromptStringId, moved_prompt);
  EXPECT_EQ(Text(gDriverHiiHandle, control->HelpStringId), help_text);
  std::vector<std::u16string> texts;
  for (const OptionRecord &o : Options(control))
    texts.push_back(Text(gDriverHiiHandle, o.string_id, u"en-US"));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"English", u"Fran\u00e7ais", u"Deutsch"}));
  EXPECT_EQ(EngineValues(control), (std::vector<uint64_t>{0, 1, 2}));
  // A rebuild does not copy the copies.
  BuildLanguageOptions(control);
  // Copying again would show up as a different prompt id, and appending as more than three
  // options.
  EXPECT_EQ(IfrU16(control->QuestionOp, IFR_QUESTION_PROMPT_OFFSET), moved_prompt);
  EXPECT_EQ(Options(control).size(), 3u);
}

// Looks up the condition that guards a question: the boot order is suppressed when the timeout
// equals 4, and the plain question stands outside that scope.
TEST_F(OptionListsTest, ConditionVariableOfTheSpecialQuestions) {
  template_model.guid_keyed.clear();
  // The template record starts with the store's GUID, followed by four filler bytes; the lookup is
  // later expected to return a record that starts with the same GUID.
  std::vector<uint8_t> record(sizeof(EFI_GUID) + 4, 'S');
  memcpy(record.data(), &forms_test::kStoreGuid, sizeof(EFI_GUID));
  template_model.guid_keyed.push_back(record);
  UseTemplate(template_model);
  handle = Publish({forms_test::FormSetList([](IfrBuilder &b) {
             b.OneOf(Q(kTimeout, 0), EFI_IFR_NUMERIC_SIZE_1);
             b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 0).End();
             b.SuppressIf().EqIdVal(kTimeout, 4);
             b.OneOf(Q(kBootOrder, 2), EFI_IFR_NUMERIC_SIZE_2);
             b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
             // Closes the suppress-if, so the question after it has no condition.
             b.End();
             b.OneOf(Q(kPlainOneOf, 4), EFI_IFR_NUMERIC_SIZE_2);
             b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
           })}).hii_handles()[0];
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);

  // A value no lookup should leave behind, so that a result which was not written is noticed.
  UINT32 variable = 0xDEAD;
  const UINT8 *record_out = nullptr;
  const UINT8 *op = FindControlConditionVariable(Control(kBootOrder), &variable, &record_out);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op[0], EFI_IFR_EQ_ID_VAL_OP);
  // In this opcode the question id sits at offset 2 and the compared value at offset 4, so this
  // reads the 4 of the condition.
  EXPECT_EQ(IfrU16(op, 4), 4);
  // The index is that of the timeout question, which the condition reads, and not of the boot
  // order it guards.
  EXPECT_EQ(variable, Control(kTimeout)->VariableIndex);
  ASSERT_NE(record_out, nullptr);
  EXPECT_EQ(memcmp(record_out, &forms_test::kStoreGuid, sizeof(EFI_GUID)), 0);

  variable = 0xDEAD;
  EXPECT_EQ(FindControlConditionVariable(Control(kPlainOneOf), &variable, nullptr), nullptr);
  // Finding no condition still writes the index, as 0. The record pointer is optional and may be
  // null.
  EXPECT_EQ(variable, 0u);
  EXPECT_EQ(FindControlConditionVariable(nullptr, &variable, nullptr), nullptr);
}

TEST_F(OptionListsTest, BuildYearGoesIntoTheTitleAndVersionLines) {
  struct YearCase {
    const char *text;
    UINT16 number;
  } years[] = {
      {"2019", 0x2019}, {"1998", 0x1998}, {"20", 0x2000}, {"2a19", 0x2019 & 0xF0FF}, {nullptr, 0}};
  // The year is packed one decimal digit per hex digit, so that a "%04x" placeholder prints 0x2019
  // as 2019. Missing digits are zeros on the right ("20" gives 0x2000), and a character that is no
  // digit counts as 0 ("2a19" gives 0x2019).
  for (const YearCase &y : years)
    EXPECT_EQ(BuildYearNumber(y.text), y.number) << (y.text ? y.text : "null");

  PutAscii(u"PlatformLangCodes", "en-US;de-DE");
  InitPlatformLanguages();
  FillBuildYearStrings();
  FillBuildYearStrings();  // a second run finds the numbers already in place
  struct Case {
    const char16_t *language;
    EFI_STRING_ID id;
    std::u16string expected;
  } cases[] = {
      {u"en-US", 3, u"UEFI BIOS Setup Utility - Copyright (C) 2019"},
      {u"en-US", 4, u"Version 2.17.1246. Copyright (C) 2019"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Text(gDriverHiiHandle, c.id, c.language), c.expected) << c.id;
  // The German wording is left open; the lines must hold the year and no unfilled placeholder.
  for (EFI_STRING_ID id : {EFI_STRING_ID(3), EFI_STRING_ID(4)}) {
    std::u16string german = Text(gDriverHiiHandle, id, u"de-DE");
    EXPECT_NE(german.find(u"2019"), std::u16string::npos) << id;
    EXPECT_EQ(german.find(u'%'), std::u16string::npos) << id;
  }
  // A language outside the table keeps its placeholders.
  EXPECT_NE(Text(gDriverHiiHandle, 3, u"fr-FR").find(u"%04x"), std::u16string::npos);
}

}  // namespace
}  // namespace option_lists_test
