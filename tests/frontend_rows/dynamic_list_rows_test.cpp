// Special controls: a template question guarded by a test on a count variable that the
// engine data names with a special-item record expands into one row per entry: boot order
// positions numbered after the hidden options are left out, legacy groups named by their
// device type, and nothing at all for a template whose scope never closes.
#include <cstring>

#include "engine/variable_cache.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "tests/frontend_rows/rows_fixture.h"
#include "tests/support/load_option_builder.h"

namespace rows_test {
namespace {

using forms_test::kHelp;
using forms_test::kOptionOff;
using forms_test::kTitle;
using forms_test::Q;

// The vendor GUID of the engine's cache-only count variables.
constexpr EFI_GUID kEngineSlotGuid = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
// The engine's counts of boot options and of boot menu entries.
constexpr EFI_GUID kBootManagerGuid = {0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
constexpr EFI_GUID kBootNowCountGuid = {0x052E6EB0, 0xF240, 0x42C5, {0x83, 0x09, 0x45, 0x87, 0x45, 0x45, 0xC6, 0xB4}};

enum : uint16_t { kCountStore = 5, kOrderStore = 6, kDeleteStore = 7 };
enum : uint16_t { kCount = 0x30, kOrder, kDelete, kGroup };
constexpr uint16_t kDynamicList = 0xFFFF;

class SpecialRowsTest : public RowsTest {
 protected:
  // The engine data gets one special-item record for the count variable's GUID.
  void UseRecord(uint32_t type, uint8_t flags = 0, const EFI_GUID &guid = kEngineSlotGuid) {
    SPECIAL_ITEM_RECORD record{};
    record.Guid = guid;
    record.Flags = flags;
    record.Type = type;
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    template_model.guid_keyed = {bytes};
    UseTemplate(template_model);
  }

  void PutVariable(const char16_t *name, const Bytes &data) {
    ASSERT_EQ(machine->variables.Set((const CHAR16 *)name, &gEfiGlobalVariableGuid,
                                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                         EFI_VARIABLE_RUNTIME_ACCESS,
                                     data.size(), (void *)data.data()),
              EFI_SUCCESS);
  }

  // Boot#### options 0..n-1 in that order; `hidden` carry the hidden attribute.
  void PutBootOptions(const std::vector<Bytes> &options) {
    std::vector<uint16_t> order;
    for (size_t i = 0; i < options.size(); i++) {
      char16_t name[9];
      for (int d = 0; d < 4; d++) name[4 + d] = u"0123456789ABCDEF"[(i >> (12 - 4 * d)) & 0xF];
      memcpy(name, u"Boot", 8);
      name[8] = 0;
      PutVariable(name, options[i]);
      order.push_back((uint16_t)i);
    }
    PutVariable(u"BootOrder", loadopt::Words(order));
    ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
    ASSERT_EQ(gBootOptionCount, options.size());
  }

  // A form set whose form holds the count question (in the engine's count variable
  // `count_name`) and what `body` adds; published, parsed and cached.
  void PublishForms(const char *count_name, const std::function<void(IfrBuilder &)> &body,
                    const EFI_GUID &count_guid = kEngineSlotGuid) {
    IfrBuilder b;
    b.FormSet(forms_test::kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kCountStore, count_guid, 2, count_name);
    b.VarstoreEfi(kOrderStore, gEfiGlobalVariableGuid, 7, 32, "BootOrder");
    b.Varstore(forms_test::kStoreId, forms_test::kStoreGuid, 64, "TestStore");
    b.Form(1, kTitle);
    b.SuppressIf().True().Numeric(Q(kCount, 0, kCountStore), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1).End();
    body(b);
    b.End();
    b.End();
    driver = &Publish({fwtools::FormsPackageList(forms_test::kListGuid, b.FormsPackage(), strings.Packages())});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_NE(PageOfForm(1, &page), nullptr);
  }

  // Sets the count variable's first word in the cache, as the engine does before setup.
  void SetCount(uint16_t count) {
    UINT32 index = ControlOf(kCount)->VariableIndex;
    VALUE_BUFFER &entry = gVariableCache[index];
    if (entry.Size < 2) {
      FreePoolBuffer(entry.Buffer);
      entry.Buffer = (UINT8 *)AllocateZeroedPoolBuffer(2);
      entry.Size = 2;
    }
    memcpy(entry.Buffer, &count, 2);
  }

  // The row groups made from instances of a template (their data is a copy).
  std::vector<LAYOUT_NODE *> InstanceRows(LAYOUT_NODE *root) {
    std::vector<LAYOUT_NODE *> out;
    for (LAYOUT_NODE *g : Children(root))
      if (g->Descriptor->OwnsControlCopy) out.push_back(g);
    return out;
  }

  std::vector<std::u16string> Prompts(const std::vector<LAYOUT_NODE *> &rows) {
    std::vector<std::u16string> out;
    for (LAYOUT_NODE *g : rows) out.push_back(PromptText(ControlOfNode(g)));
    return out;
  }

  // A submenu template on the count variable: one REF per entry.
  void PublishSubmenuTemplate(const char *count_name, uint16_t prompt, const EFI_GUID &count_guid = kEngineSlotGuid) {
    PublishForms(
        count_name, [&](IfrBuilder &b) { b.SuppressIf().EqIdVal(kCount, kDynamicList).Ref(Q(kGroup, 0, 0, 0, prompt), 1).End(); },
        count_guid);
  }

  fwtools::IfrStrings strings = forms_test::FixtureStrings();
  fwtools::HiiFormsDriver *driver = nullptr;
  UINT32 page = 0;
};

// A boot-order template: one one-of per order position.
void BootOrderTemplate(IfrBuilder &b, uint16_t question, uint16_t prompt) {
  b.SuppressIf().EqIdVal(kCount, kDynamicList);
  b.OneOf(Q(question, 0, kOrderStore, 0, prompt), EFI_IFR_NUMERIC_SIZE_2);
  b.Option(kOptionOff, 0x10, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
  b.End();
}

TEST_F(SpecialRowsTest, BootOrderPositionsSkipHiddenOptionsAndNumberOnward) {
  UseRecord(SPECIAL_ITEM_TYPE_BOOT_OPTION, 0, kBootManagerGuid);
  std::vector<Bytes> options;
  for (int i = 0; i < 5; i++)
    options.push_back(loadopt::LoadOption(LOAD_OPTION_ACTIVE | (i == 1 ? LOAD_OPTION_HIDDEN : 0),
                                          u"Disk " + std::u16string(1, char16_t(u'A' + i)),
                                          loadopt::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI")));
  PutBootOptions(options);
  uint16_t prompt = strings.Add(u"Boot Option #%d");
  uint16_t remove = strings.Add(u"Delete #%d");
  PublishForms("BootManager", [&](IfrBuilder &b) {
    b.Varstore(kDeleteStore, kEngineSlotGuid, 32, "DeleteBootOption");
    BootOrderTemplate(b, kOrder, prompt);
    // The delete-option list offers every option, hidden or not.
    b.SuppressIf().EqIdVal(kCount, kDynamicList);
    b.OneOf(Q(kDelete, 0, kDeleteStore, 0, remove), EFI_IFR_NUMERIC_SIZE_2);
    b.Option(kOptionOff, 0x10, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
    b.End();
  }, kBootManagerGuid);
  ASSERT_EQ(ControlOf(kCount)->VariableIndex, (UINT32)VARIABLE_INDEX_BOOT_COUNT);
  ASSERT_EQ(ControlOf(kOrder)->VariableIndex, (UINT32)VARIABLE_INDEX_BOOT_ORDER);
  ASSERT_EQ(ControlOf(kDelete)->VariableIndex, (UINT32)VARIABLE_INDEX_DELETE_BOOT);
  SetCount(5);

  struct Case {
    UINT8 hide;
    std::vector<std::u16string> prompts;
  } cases[] = {
      {1, {u"Boot Option #1", u"Boot Option #2", u"Boot Option #3", u"Boot Option #4"}},
      {0, {u"Boot Option #1", u"Boot Option #2", u"Boot Option #3", u"Boot Option #4", u"Boot Option #5"}},
  };
  const std::vector<std::u16string> deletes = {u"Delete #1", u"Delete #2", u"Delete #3", u"Delete #4",
                                               u"Delete #5"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hide ? "hiding on" : "hiding off");
    gHideNamelessEntries = c.hide;
    gValueWritten = TRUE;
    LAYOUT_NODE *root = Root();
    UINT32 made = BuildPageControlRows(root, page);
    EXPECT_EQ(gValueWritten, FALSE) << "building ends the option caches' change mark";
    std::vector<LAYOUT_NODE *> all = InstanceRows(root), rows, removes;
    for (LAYOUT_NODE *g : all) (ControlOfNode(g)->QuestionId == kOrder ? rows : removes).push_back(g);
    EXPECT_EQ(made, all.size() + 1) << "the count question keeps its own row";
    EXPECT_EQ(Prompts(rows), c.prompts);
    EXPECT_EQ(Prompts(removes), deletes);
    for (size_t k = 0; k < rows.size(); k++) {
      SCOPED_TRACE(k);
      CONTROL_INFO *copy = ControlOfNode(rows[k]);
      ASSERT_NE(copy, ControlOf(kOrder));
      // Each position tests its own number and edits its own word of the order.
      EXPECT_EQ(GetConditionCompareValue(copy, nullptr), k);
      EXPECT_EQ(GetQuestionVarOffset(copy->QuestionOp), 2 * k);
      // The template in the model is left as it was.
      EXPECT_EQ(GetConditionCompareValue(ControlOf(kOrder), nullptr), kDynamicList);
      // Its value is a drop-down of the boot options, then "Disabled".
      std::vector<LAYOUT_NODE *> parts = Children(rows[k]);
      ASSERT_EQ(parts.size(), 2u);
      EXPECT_EQ(parts[0]->NodeKey, NODE_KEY_ONE_OF_PROMPT);
      EXPECT_EQ(parts[0]->Descriptor->Data, copy);
      EXPECT_EQ(parts[1]->NodeType, (UINT32)NODE_TYPE_DROP_DOWN);
      EXPECT_EQ(parts[1]->Descriptor->Data, copy);
      std::vector<std::u16string> texts = OptionTexts(parts[1]);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.front(), u"Disk A");
      EXPECT_EQ(texts.back(), u"Disabled");
    }
  }
}

TEST_F(SpecialRowsTest, InstancePromptsAreFormattedOnlyWhenTheyAskForTheNumberAlone) {
  UseRecord(SPECIAL_ITEM_TYPE_BOOT_OPTION, 0, kBootManagerGuid);
  PutBootOptions({loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Disk", loadopt::FilePath(u"\\a.efi")),
                  loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Net", loadopt::FilePath(u"\\b.efi"))});
  struct Case {
    const char16_t *prompt;
    std::vector<std::u16string> shown;
  } cases[] = {
      {u"Boot Option #%d", {u"Boot Option #1", u"Boot Option #2"}},
      {u"Slot %02x of 100%%", {u"Slot 01 of 100%", u"Slot 02 of 100%"}},
      // Asking for a string, or for more than the one number, would read what is not there.
      {u"Entry %s #%d", {u"Entry %s #%d", u"Entry %s #%d"}},
      {u"%d of %d", {u"%d of %d", u"%d of %d"}},
      {u"%*d", {u"%*d", u"%*d"}},
      {u"Fixed", {u"Fixed", u"Fixed"}},
  };
  std::vector<uint16_t> ids;
  for (const Case &c : cases) ids.push_back(strings.Add(c.prompt));
  PublishForms("BootManager", [&](IfrBuilder &b) {
    for (size_t i = 0; i < ids.size(); i++) BootOrderTemplate(b, (uint16_t)(kOrder + 0x10 + i), ids[i]);
  }, kBootManagerGuid);
  SetCount(2);
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  std::vector<std::u16string> prompts = Prompts(InstanceRows(root));
  ASSERT_EQ(prompts.size(), 2 * sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    SCOPED_TRACE(Narrow(cases[i].prompt));
    EXPECT_EQ(std::vector<std::u16string>(prompts.begin() + 2 * i, prompts.begin() + 2 * i + 2), cases[i].shown);
  }
}

TEST_F(SpecialRowsTest, LegacyGroupsAreNamedByTheirDeviceType) {
  UseRecord(SPECIAL_ITEM_TYPE_LEGACY_GROUP);
  struct Case {
    uint16_t bbs_type;
    const char16_t *description;
    const char16_t *title;
  } cases[] = {
      {1, u"Floppy", u"Floppy Drive BBS Priorities"},
      {2, u"SATA", u"Hard Drive BBS Priorities"},
      {2, u"USB", u"USB Device BBS Priorities"},
      {2, u"USB Disk", u"Hard Drive BBS Priorities"},  // only exactly "USB"
      {3, u"Optical", u"CD/DVD ROM Drive BBS Priorities"},
      {4, u"Card", u"PCMCIA Device BBS Priorities"},
      {5, u"Stick", u"USB Device BBS Priorities"},
      {6, u"LAN", u"Network Device BBS Priorities"},
      {0x80, u"ROM", u"BEV Device BBS Priorities"},
      {0x42, u"Odd", u"Unknown Device BBS Priorities"},
  };
  std::vector<Bytes> options;
  // A hidden group first: with hiding on it is not counted.
  options.push_back(loadopt::LoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, u"Hidden",
                                        loadopt::LegacyPath(6, "Hidden")));
  // An EFI option between them is no group.
  options.push_back(loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Shell", loadopt::FilePath(u"\\Shell.efi")));
  for (const Case &c : cases)
    options.push_back(loadopt::LoadOption(LOAD_OPTION_ACTIVE, c.description,
                                          loadopt::LegacyPath(c.bbs_type, Narrow(c.description))));
  PutBootOptions(options);
  PublishSubmenuTemplate("EngineSlot13", strings.Add(u"Group"));
  SetCount((uint16_t)(sizeof(cases) / sizeof(cases[0])));
  gHideNamelessEntries = 1;
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  std::vector<LAYOUT_NODE *> rows = InstanceRows(root);
  ASSERT_EQ(rows.size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(Narrow(cases[i].description));
    EXPECT_EQ(PromptText(ControlOfNode(rows[i])), cases[i].title);
    // A submenu row: a push button and no value.
    std::vector<LAYOUT_NODE *> parts = Children(rows[i]);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->NodeType, (UINT32)NODE_TYPE_PUSH_BUTTON);
    EXPECT_EQ(parts[0]->NodeKey, NODE_KEY_SUBMENU);
  }
}

TEST_F(SpecialRowsTest, BootMenuEntriesAreNamedAndTheDisabledOnesLeftOut) {
  UseRecord(SPECIAL_ITEM_TYPE_BOOT_OPTION, SPECIAL_ITEM_FLAG_NOTIFY_DRIVER, kBootNowCountGuid);
  PutBootOptions({loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Disk A", loadopt::FilePath(u"\\a.efi")),
                  loadopt::LoadOption(0, u"Disk B", loadopt::FilePath(u"\\b.efi")),
                  loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Disk C", loadopt::FilePath(u"\\c.efi"))});
  PublishSubmenuTemplate("BootNowCount", strings.Add(u"Entry"), kBootNowCountGuid);
  ASSERT_EQ(ControlOf(kCount)->VariableIndex, (UINT32)VARIABLE_INDEX_BOOT_MENU_COUNT);
  SetCount(3);
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  std::vector<LAYOUT_NODE *> rows = InstanceRows(root);
  // The inactive option's entry comes last in the boot order and is left out.
  EXPECT_EQ(Prompts(rows), (std::vector<std::u16string>{u"Disk A", u"Disk C"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(GetConditionCompareValue(ControlOfNode(rows[0]), nullptr), 0u);
  EXPECT_EQ(GetConditionCompareValue(ControlOfNode(rows[1]), nullptr), 1u);
  // The record asks for the driver to be told before the list is built.
  bool told = false;
  for (const auto &call : driver->callbacks())
    if (call.question == kGroup && call.number == 0xFFFE) told = true;
  EXPECT_TRUE(told);
}

TEST_F(SpecialRowsTest, TheLanguageListIsOneRowWhateverItsCodesHold) {
  // The record names the language list's variable (its first word, "en", is no count).
  SPECIAL_ITEM_RECORD record{};
  record.Guid = gEfiGlobalVariableGuid;
  record.Type = SPECIAL_ITEM_TYPE_LANGUAGE;
  std::vector<uint8_t> bytes(sizeof(record));
  memcpy(bytes.data(), &record, sizeof(record));
  template_model.guid_keyed = {bytes};
  UseTemplate(template_model);
  const char codes[] = "en-US;fr-FR";
  ASSERT_EQ(machine->variables.Set(u"PlatformLangCodes", &gEfiGlobalVariableGuid,
                                   EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(codes),
                                   (void *)codes),
            EFI_SUCCESS);
  InitPlatformLanguages();
  ASSERT_EQ(gLanguageCount, 2u);
  uint16_t prompt = strings.Add(u"Language");
  PublishForms(
      "PlatformLangCodes",
      [&](IfrBuilder &b) {
        b.SuppressIf().EqIdVal(kCount, kDynamicList);
        b.OneOf(Q(kOrder, 40, forms_test::kStoreId, 0, prompt), EFI_IFR_NUMERIC_SIZE_2);
        b.Option(kOptionOff, 0x10, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
        b.End();
      },
      gEfiGlobalVariableGuid);
  ASSERT_EQ(ControlOf(kCount)->VariableIndex, 4u);
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  std::vector<LAYOUT_NODE *> rows = InstanceRows(root);
  ASSERT_EQ(rows.size(), 1u);
  std::vector<LAYOUT_NODE *> parts = Children(rows[0]);
  ASSERT_EQ(parts.size(), 2u);
  std::vector<std::u16string> texts = OptionTexts(parts[1]);
  ASSERT_EQ(texts.size(), 2u) << "one option per language";
  EXPECT_EQ(texts[0], u"English");
}

TEST_F(SpecialRowsTest, FormSetListRowsLeadToTheDriversFormSets) {
  UseRecord(SPECIAL_ITEM_TYPE_FORM_SET_LIST);
  // Two drivers' form sets with titles of their own, published before ours.
  struct Driver {
    const char16_t *title;
    const char16_t *help;
    EFI_GUID guid;
  } drivers_sets[] = {
      {u"Network Stack", u"Network options", {0x1D0C7A11, 0x2B3C, 0x4D5E, {1, 2, 3, 4, 5, 6, 7, 1}}},
      {u"RAID Setup", u"RAID options", {0x1D0C7A11, 0x2B3C, 0x4D5E, {1, 2, 3, 4, 5, 6, 7, 2}}},
  };
  for (const Driver &d : drivers_sets) {
    fwtools::IfrStrings s;
    uint16_t title = s.Add(d.title), help = s.Add(d.help);
    IfrBuilder b;
    b.FormSet(d.guid, title, help).Class(1).SubClass(0);
    b.Form(0x50, title).End();  // not the form the template is on
    b.End();
    EFI_GUID list = d.guid;
    list.Data1 ^= 0xFF;
    Publish({fwtools::FormsPackageList(list, b.FormsPackage(), s.Packages())});
  }
  PublishSubmenuTemplate("EngineSlot13", strings.Add(u"Form set"));
  SetCount(3);
  std::vector<UINT32> tops;
  for (UINT32 p = 0; p < GetPageCount(); p++)
    if ((GetPageInfo(p)->Flags & PAGE_FLAG_DRIVER_TOP) && GetPageInfo(p)->HiiHandle) tops.push_back(p);
  ASSERT_EQ(tops.size(), 3u) << "the two drivers' and our own";
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  std::vector<LAYOUT_NODE *> rows = InstanceRows(root);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::u16string> titles;
  for (UINT32 p : tops) {
    EFI_STRING_ID title = 0, help = 0;
    ASSERT_EQ(GetFormSetTitleHelp((EFI_HII_HANDLE)(UINTN)GetPageInfo(p)->HiiHandle, &title, &help), EFI_SUCCESS);
    titles.push_back(Text((EFI_HII_HANDLE)(UINTN)GetPageInfo(p)->HiiHandle, title));
  }
  EXPECT_EQ(Prompts(rows), titles);
  for (size_t k = 0; k < rows.size(); k++) {
    CONTROL_INFO *copy = ControlOfNode(rows[k]);
    EXPECT_EQ(copy->TargetPageIndex, tops[k]) << k;
    // The help goes with the title, as a string of the row's own package.
    EXPECT_NE(Text((EFI_HII_HANDLE)(UINTN)copy->HiiHandle, copy->HelpStringId), u"") << k;
  }
}

TEST_F(SpecialRowsTest, RecordListRowsTakeTheirEntrysStrings) {
  UseRecord(SPECIAL_ITEM_TYPE_RECORD_LIST);
  uint16_t first = strings.Add(u"First entry"), second = strings.Add(u"Second entry");
  PublishSubmenuTemplate("EngineSlot13", strings.Add(u"Entry"));
  UINT64 handle = ControlOf(kGroup)->HiiHandle;
  // The list in variable index 4: a count of 3 but room for two entries only.
  std::vector<uint8_t> list(SPECIAL_RECORD_LIST_HEADER_BYTES + 2 * sizeof(SPECIAL_RECORD_LIST_ENTRY), 0);
  UINT32 count = 3;
  memcpy(list.data(), &count, 4);
  SPECIAL_RECORD_LIST_ENTRY entries[2] = {{first, second, 0, handle}, {second, first, 0, handle}};
  memcpy(list.data() + SPECIAL_RECORD_LIST_HEADER_BYTES, entries, sizeof(entries));
  PutVariable(u"PlatformLangCodes", list);
  SetCount(3);
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  std::vector<LAYOUT_NODE *> rows = InstanceRows(root);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Prompts(rows), (std::vector<std::u16string>{u"First entry", u"Second entry", u"Entry"}))
      << "an entry the variable has no room for leaves the template's prompt";
  EXPECT_EQ(ControlOfNode(rows[0])->HelpStringId, second);
  EXPECT_EQ(ControlOfNode(rows[1])->HelpStringId, first);
}

TEST_F(SpecialRowsTest, TemplateWhoseScopeRunsPastThePackageMakesNoInstance) {
  UseRecord(SPECIAL_ITEM_TYPE_BOOT_OPTION, 0, kBootManagerGuid);
  PutBootOptions({loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Disk", loadopt::FilePath(u"\\a.efi"))});
  uint16_t prompt = strings.Add(u"Boot Option #%d");
  PublishForms("BootManager", [&](IfrBuilder &b) { BootOrderTemplate(b, kOrder, prompt); }, kBootManagerGuid);
  SetCount(1);
  {
    LAYOUT_NODE *root = Root();
    BuildPageControlRows(root, page);
    ASSERT_EQ(InstanceRows(root).size(), 1u) << "the closed template expands";
  }
  // No END after the template's question closes anything any more: its scope now runs to
  // the end of the package (the model's own copy of it).
  UINT8 *op = ControlOf(kOrder)->QuestionOp;
  const UINT8 *end = FindFormsPackageEnd(op);
  ASSERT_NE(end, nullptr);
  for (UINT8 *p = (UINT8 *)IfrNextOp(op); IfrOpFits(p, end); p = (UINT8 *)IfrNextOp(p))
    if (p[0] == EFI_IFR_END_OP) p[0] = EFI_IFR_TRUE_OP;
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  EXPECT_TRUE(InstanceRows(root).empty());
  EXPECT_EQ(Children(root).size(), 1u) << "the count question's row only";
}

TEST_F(SpecialRowsTest, BindingMovesInstancesIntoTheFollowingRowGroups) {
  UseRecord(SPECIAL_ITEM_TYPE_BOOT_OPTION, 0, kBootManagerGuid);
  PutBootOptions({loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Disk", loadopt::FilePath(u"\\a.efi")),
                  loadopt::LoadOption(LOAD_OPTION_ACTIVE, u"Net", loadopt::FilePath(u"\\b.efi"))});
  uint16_t prompt = strings.Add(u"Boot Option #%d");
  PublishForms("BootManager", [&](IfrBuilder &b) { BootOrderTemplate(b, kOrder, prompt); }, kBootManagerGuid);
  SetCount(2);
  LAYOUT_NODE *root = Root();
  BuildPageControlRows(root, page);
  std::vector<LAYOUT_NODE *> rows = InstanceRows(root);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<CONTROL_INFO *> before = {ControlOfNode(rows[0]), ControlOfNode(rows[1])};

  // Binding again (the model was rebuilt): the groups after the cursor take new copies,
  // and their prompt and value nodes follow, so none is left pointing at a freed copy.
  SPECIAL_ITEM_RECORD record{};
  record.Type = SPECIAL_ITEM_TYPE_BOOT_OPTION;
  LAYOUT_NODE *cursor = Children(root)[0];  // the count question's row
  BuildGuiItemsForControl(&cursor, ControlOf(kOrder), &record, FALSE);
  EXPECT_EQ(cursor, rows[1]);
  for (size_t k = 0; k < rows.size(); k++) {
    SCOPED_TRACE(k);
    CONTROL_INFO *copy = ControlOfNode(rows[k]);
    EXPECT_NE(copy, before[k]);
    EXPECT_EQ(rows[k]->Descriptor->OwnsControlCopy, 1);
    for (LAYOUT_NODE *part : Children(rows[k])) {
      EXPECT_EQ(part->Descriptor->Data, copy);
    }
    EXPECT_EQ(GetConditionCompareValue(copy, nullptr), k);
  }
  EXPECT_EQ(Children(root).size(), 3u) << "binding makes no rows";
}

TEST_F(SpecialRowsTest, SpecialItemRecordsAreReadOnlyInsideTheEngineData) {
  UseRecord(SPECIAL_ITEM_TYPE_BOOT_OPTION, SPECIAL_ITEM_FLAG_REMOVABLE_MEDIA, kBootManagerGuid);
  const UINT8 *base = gFormModel.TemplateBase;
  UINT64 size = gFormModel.TemplateSize;
  ASSERT_NE(base, nullptr);
  ASSERT_GT(size, sizeof(SPECIAL_ITEM_RECORD));
  // The table's record itself.
  const UINT8 *table = (const UINT8 *)gFormModel.GuidKeyedTable;
  UINT32 count = 0, offset = 0;
  memcpy(&count, table, 4);
  memcpy(&offset, table + 4, 4);
  ASSERT_EQ(count, 1u);
  const UINT8 *record = table + offset;
  SPECIAL_ITEM_RECORD out;
  ASSERT_TRUE(ReadSpecialItemRecord(record, &out));
  // (fields of the packed record are copied out before they are compared)
  UINT32 type = out.Type;
  UINT8 flags = out.Flags;
  EXPECT_EQ(type, (UINT32)SPECIAL_ITEM_TYPE_BOOT_OPTION);
  EXPECT_EQ(flags, SPECIAL_ITEM_FLAG_REMOVABLE_MEDIA);
  EXPECT_EQ(memcmp(&out.Guid, &kBootManagerGuid, sizeof(EFI_GUID)), 0);
  struct Case {
    const char *name;
    const UINT8 *at;
    bool read;
  } cases[] = {
      {"last whole record", base + size - sizeof(SPECIAL_ITEM_RECORD), true},
      {"one byte past the end", base + size - sizeof(SPECIAL_ITEM_RECORD) + 1, false},
      {"at the end", base + size, false},
      {"before the section", base - 1, false},
      {"null", nullptr, false},
  };
  for (const Case &c : cases) {
    memset(&out, 0x5A, sizeof(out));
    EXPECT_EQ(ReadSpecialItemRecord(c.at, &out), c.read) << c.name;
    if (c.read) {
      // Whatever the bytes hold, the path list ends inside the record.
      CHAR16 last = 1;
      memcpy(&last, (const UINT8 *)&out + offsetof(SPECIAL_ITEM_RECORD, PathList) + 2 * (SPECIAL_ITEM_PATH_CHARS - 1), 2);
      EXPECT_EQ(last, 0) << c.name;
    } else {
      UINT32 refused = out.Type;
      EXPECT_EQ(refused, 0u) << c.name << ": a refused record reads as empty";
    }
  }
}

}  // namespace
}  // namespace rows_test
