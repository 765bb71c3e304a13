// Form sets of the package lists drivers registered: their pages, parents and flags, the
// root page's entries, which form sets are shown at all, malformed package lists, the
// limits, and package lists that come and go while the model exists.
#include "tests/forms_support/forms_fixture.h"

#include "forms/ifr_walk.h"
#include "uefi/protocol/post_manager.h"

namespace forms_test {
namespace {

// The post manager's timed information box, as the parser's error report uses it.
struct InfoBoxRecorder {
  // Static because InfoBox is called through a plain function pointer with no context argument.
  // The lists outlive a test, so a user has to clear them first.
  static inline std::vector<std::pair<std::u16string, std::u16string>> boxes;
  static inline std::vector<UINTN> seconds;
  static EFI_STATUS EFIAPI InfoBox(CHAR16 *Title, CHAR16 *Message, UINTN Seconds, EFI_EVENT *Event) {
    // The pair copies both texts, so they can be checked after the caller's buffers are gone.
    boxes.push_back({Title, Message});
    seconds.push_back(Seconds);
    return EFI_SUCCESS;
  }
};

// Chain writes whole form sets whose links are given as pairs, which lets a test state page
// parents as data. The other helpers read back what the parse left: page indexes and the published
// count of dynamic pages.
class FormSetsTest : public FormsTest {
 protected:
  // Forms 1 to n of one form set; `refs` lists (from form, to form) REFs.
  Bytes Chain(uint16_t forms, const std::vector<std::pair<uint16_t, uint16_t>> &refs,
              const EFI_GUID &guid = kFormSetGuid, const std::vector<EFI_GUID> &classes = {gEfiHiiPlatformSetupFormsetGuid},
              const EFI_GUID &list = kListGuid) {
    IfrBuilder b;
    b.FormSet(guid, kTitle, kHelp, classes).Class(1).SubClass(0);
    b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
    // Ids run on across the forms, with a form's REFs before its checkbox. For two forms and the
    // pair (1, 2), form 1 has REF 0x100 and checkbox 0x101, and form 2 has checkbox 0x102.
    uint16_t question = 0x100;
    for (uint16_t f = 1; f <= forms; f++) {
      b.Form(f, kPromptA);
      for (auto [from, to] : refs)
        if (from == f) b.Ref(Q(question++, 0, 0), to);
      // The form number doubles as the offset in the 64-byte store, so a chain has to stay below
      // 64 forms.
      b.CheckBox(Q(question++, f), 0);
      b.End();
    }
    b.End();
    return fwtools::FormsPackageList(list, b.FormsPackage(), FixtureStrings().Packages());
  }

  UINT32 PageIndexOf(uint16_t form) {
    UINT32 index = 0;
    EXPECT_NE(PageOfForm(form, &index), nullptr) << "form " << form;
    return index;
  }

  UINT64 DynamicPageCount() {
    // Starts with all bits set, so a read that fails cannot pass for a count of 0.
    UINT64 count = ~0ull;
    UINTN size = sizeof(count);
    UINT32 attributes;
    EXPECT_EQ(machine->variables.Get(DYNAMIC_PAGE_COUNT_NAME, &gDynamicPageCountGuid, &attributes, &size, &count),
              EFI_SUCCESS);
    return count;
  }
};

TEST_F(FormSetsTest, PagesOfADriversFormSetHangUnderTheDynamicPageParent) {
  gFormModel.DynamicPageParent = 0;
  Publish({Chain(3, {{1, 2}, {2, 3}})});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // The root page plus one page for each of the three forms.
  ASSERT_EQ(GetPageCount(), 4u);
  PAGE_INFO *top = GetPageInfo(PageIndexOf(1));
  EXPECT_EQ(top->Flags, (UINT32)(PAGE_FLAG_DRIVER_TOP | PAGE_FLAG_UNDESCRIBED));
  EXPECT_EQ(top->TitleStringId, kTitle) << "an undescribed top page shows its form set's title";
  EXPECT_EQ(top->HiiHandle, (UINT64)(UINTN)drivers[0]->hii_handles()[0]);
  PAGE_INFO *second = GetPageInfo(PageIndexOf(2));
  // The parent is the page holding the REF that leads here, so the chain of links turns into a
  // chain of parents.
  EXPECT_EQ(second->ParentPageIndex, PageIndexOf(1));
  EXPECT_EQ(second->Flags, 0u);
  EXPECT_EQ(second->TitleStringId, kPromptA);
  EXPECT_EQ(GetPageInfo(PageIndexOf(3))->ParentPageIndex, PageIndexOf(2));
  // One form-set record for the pages, after the template's root form set.
  FORM_SET_RECORD *record = (FORM_SET_RECORD *)((UINT8 *)gFormModel.FormSetTable +
                                                gFormModel.FormSetTable->Offsets[top->FormSetIndex]);
  EXPECT_TRUE(EfiGuidEqual(&record->Guid, &kFormSetGuid));
  EXPECT_EQ(record->Class, 1);
  EXPECT_EQ(record->SubClass, 0);
  // Three pages but a count of 1: the count is of form sets put on the root, not of their forms.
  EXPECT_EQ(DynamicPageCount(), 1u);
}

TEST_F(FormSetsTest, ParentCyclesAreCutAtTheFirstForm) {
  // Form 2 is the target of both form 1 and form 3. Taking form 3 as its parent would make the two
  // pages each other's parent, and a climb towards the root would not end.
  Publish({Chain(3, {{1, 2}, {2, 3}, {3, 2}})});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  EXPECT_EQ(GetPageInfo(PageIndexOf(2))->ParentPageIndex, PageIndexOf(1));
  EXPECT_EQ(GetPageInfo(PageIndexOf(3))->ParentPageIndex, PageIndexOf(2));
}

TEST_F(FormSetsTest, OnlySetupAndDriverHealthFormSetsAreShown) {
  static const EFI_GUID kOtherClass = {0x12345678, 0x1111, 0x2222, {3, 3, 3, 3, 3, 3, 3, 3}};
  // The page totals include the root, so 1 means the form set was left out. Driver health is shown
  // without being counted, and a user credential form set is counted without the driver top flag.
  struct Case {
    const char *what;
    std::vector<EFI_GUID> classes;
    EFI_GUID guid;
    UINT32 pages;
    UINT32 flags;
    UINT64 counted;
  } cases[] = {
      {"platform setup", {gEfiHiiPlatformSetupFormsetGuid}, kFormSetGuid, 2, PAGE_FLAG_DRIVER_TOP | PAGE_FLAG_UNDESCRIBED, 1},
      {"another class", {kOtherClass}, kFormSetGuid, 1, 0, 0},
      {"no class", {}, kFormSetGuid, 1, 0, 0},
      {"driver health", {gEfiHiiDriverHealthFormsetGuid}, gEfiHiiDriverHealthFormsetGuid, 2, PAGE_FLAG_UNDESCRIBED, 0},
      {"user credential", {gEfiHiiPlatformSetupFormsetGuid}, gEfiHiiUserCredentialFormsetGuid, 2, PAGE_FLAG_UNDESCRIBED, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh machine for each case, so that form sets and variables of the case before cannot add
    // to the page total.
    StopMachine();
    StartMachine();
    Publish({Chain(1, {}, k.guid, k.classes)});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    EXPECT_EQ(GetPageCount(), k.pages);
    // With the form set left out there is no page 1 to look at.
    if (k.pages > 1) {
      EXPECT_EQ(GetPageInfo(1)->Flags, k.flags);
    }
    EXPECT_EQ(DynamicPageCount(), k.counted);
  }
}

TEST_F(FormSetsTest, MalformedPackageListsAreReportedAndLeftOut) {
  struct Case {
    const char *what;
    std::function<void(IfrBuilder &)> damage;
  } cases[] = {
      {"op length 1", [](IfrBuilder &b) { b.RawOp(EFI_IFR_CHECKBOX_OP, 1, {}); }},
      {"op length 0", [](IfrBuilder &b) { b.RawOp(EFI_IFR_TEXT_OP, 0, {}); }},
      {"op past the package end", [](IfrBuilder &b) { b.RawOp(EFI_IFR_TEXT_OP, 120, {1, 2, 3}); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    StopMachine();
    StartMachine();
    machine->status_codes.Clear();
    // The damage sits at the very end of the forms package.
    IfrBuilder b;
    b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Form(1, kPromptA).CheckBox(Q(0x10, 0), 0).End().End();
    // Added after the End of the form set, so everything before the damage is well formed and the
    // list must still be dropped as a whole.
    k.damage(b);
    Bytes bad = fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages());
    static const EFI_GUID kGoodList = {0x77, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The bad list goes first, which shows that the parse carries on to the lists behind it.
    Publish({bad, Chain(2, {{1, 2}}, kOtherFormSetGuid, {gEfiHiiPlatformSetupFormsetGuid}, kGoodList)});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    EXPECT_EQ(gFormModel.PackageListCount, 2u) << "only the sound list and the root's entry";
    // The root and the two forms of the sound list; the form that came before the damage gets no
    // page.
    EXPECT_EQ(GetPageCount(), 3u);
    EXPECT_TRUE(DebugSaid("is malformed"));
  }
}

TEST_F(FormSetsTest, AFormSetOpTooShortToBeOneIsReportedWithItsListAndOffset) {
  static const EFI_GUID kBadList = {0x6E2A0F31, 0x4C57, 0x4D0B, {0x9A, 0x18, 0x37, 0x5C, 0x02, 0xE4, 0x8B, 0x61}};
  struct Case {
    const char *what;
    // A FORM_SET needs 2 header bytes, a 16-byte GUID, two 2-byte string ids and a flags byte, 23
    // in all. A length of 20 ends before that.
    uint8_t length_byte;  // of the FORM_SET op
  } cases[] = {{"length 0", 0}, {"length 1", 1}, {"no room for its flags", 20}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    StopMachine();
    StartMachine();
    machine->status_codes.Clear();
    IfrBuilder b;
    // RawOp writes the stated length whatever the size of the body, so the op can lie about
    // itself.
    b.RawOp(EFI_IFR_FORM_SET_OP, k.length_byte, Bytes(20, 0));
    Bytes bad = fwtools::FormsPackageList(kBadList, b.FormsPackage(), FixtureStrings().Packages());
    Publish({bad, Chain(1, {})});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    EXPECT_EQ(gFormModel.PackageListCount, 2u) << "the sound list and the root's entry";
    // The forms package follows the 20-byte list header; its FORM_SET op is at its byte 4.
    EXPECT_TRUE(DebugSaid("package list 6E2A0F31-4C57-4D0B-9A18-375C02E48B61 (handle")) << "names the list";
    // The list header's 20 bytes and the package header's 4 make 24, which is 0x18.
    EXPECT_TRUE(DebugSaid("is malformed (FORM_SET op length at offset 0x18)")) << "says what and where";
  }
  // A forms package that opens with another op is no form set: nothing to report.
  StopMachine();
  StartMachine();
  machine->status_codes.Clear();
  IfrBuilder b;
  // Five body bytes make a complete SUBTITLE of 7, so the one unusual thing here is which op comes
  // first.
  b.Op(EFI_IFR_SUBTITLE_OP, Bytes(5, 0));
  Publish({fwtools::FormsPackageList(kBadList, b.FormsPackage(), FixtureStrings().Packages())});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  EXPECT_FALSE(DebugSaid("is malformed"));
}

TEST_F(FormSetsTest, ScopesNestedPastTheLimitEndTheListsParseAndJustUnderItParse) {
  // The form set and the form hold two scopes; the conditions around the checkbox the rest.
  struct Case {
    const char *what;
    uint32_t conditions;
    bool parses;
  } cases[] = {
      {"every scope the limit allows", EXPRESSION_STACK_LIMIT - 2, true},
      {"one scope past the limit", EXPRESSION_STACK_LIMIT - 1, false},
      {"far past the limit", 20000, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    StopMachine();
    StartMachine();
    machine->status_codes.Clear();
    Publish({FormSetList([&](IfrBuilder &b) {
      // Each condition opens one scope and FALSE opens none, so the loop count is the nesting
      // depth added to the form set and the form.
      for (uint32_t i = 0; i < k.conditions; i++) b.SuppressIf().False();
      b.CheckBox(Q(0x10, 0), 0);
      for (uint32_t i = 0; i < k.conditions; i++) b.End();
    })});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    // At the limit of 1024, 1022 conditions fill the stack exactly and the form set is counted.
    // One more ends the parse of the list, and the count stays 0.
    EXPECT_EQ(DynamicPageCount(), k.parses ? 1u : 0u);
    EXPECT_EQ(ControlOf(0x10) != nullptr, k.parses);
    EXPECT_EQ(DebugSaid("nests more than 1024 scopes"), !k.parses);
    // The scope stack is left empty for the next walk.
    EXPECT_EQ(ScopeStackDepth(), 0u);
  }
}

TEST_F(FormSetsTest, ShortFormMapEndsItsPackageListsParse) {
  Publish({FormSetList([](IfrBuilder &b) {
    b.CheckBox(Q(0x10, 0), 0);
    b.End();  // form 1
    // After the 2-byte header and the form id just 2 bytes remain, while one method takes 18: a
    // title id and a GUID.
    b.Op(EFI_IFR_FORM_MAP_OP, {2, 0, kPromptA, 0}, true);  // 6 bytes: no whole method
    b.CheckBox(Q(0x11, 1), 0);
  })});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // The root and form 1. Unlike a malformed op, which drops the list beforehand, this is found
  // during the walk, when form 1 already has its page.
  EXPECT_EQ(GetPageCount(), 2u) << "the form before the FORM_MAP keeps its page";
  EXPECT_EQ(DynamicPageCount(), 0u) << "the list's parse failed";
}

TEST_F(FormSetsTest, VariablesBeyondTheLimitAreReportedOnceAndKept) {
  static POST_MANAGER_PROTOCOL post = {};
  post.InfoBox = InfoBoxRecorder::InfoBox;
  InfoBoxRecorder::boxes.clear();
  InfoBoxRecorder::seconds.clear();
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(machine->boot_services()->InstallProtocolInterface(&handle, &gPostManagerProtocolGuid, EFI_NATIVE_INTERFACE, &post),
            EFI_SUCCESS);
  UINT32 before = GetVariableCount();
  // Computed from the starting count so the total does not depend on the template. With 10
  // variables at the start, 295 stores are added, and 10 + 3 + 295 makes 308, well past 300.
  UINT32 stores = 300 - before + 5;
  Publish({FormSetList([&](IfrBuilder &b) {
    for (UINT32 i = 0; i < stores; i++) {
      EFI_GUID g = kStoreGuid;
      // A GUID of its own makes each store a separate variable, although all share one name.
      g.Data1 = 0x1000 + i;
      b.Varstore(uint16_t(10 + i), g, 4, "Many");
    }
  })});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // The template's variables, the fixture's two stores, the form set's "Setup", the many.
  EXPECT_EQ(GetVariableCount(), before + 3 + stores);
  VARIABLE_INFO *last = GetVariableInfo(GetVariableCount() - 1);
  // The last variable has the GUID of the last store, so those past the limit were appended in
  // order and not dropped.
  EXPECT_EQ(last->Guid.Data1, 0x1000 + stores - 1);
  // Several variables go past the limit, but the user sees a single box.
  ASSERT_EQ(InfoBoxRecorder::boxes.size(), 1u);
  EXPECT_EQ(InfoBoxRecorder::boxes[0].first, u" Unrecoverable Error");
  EXPECT_EQ(InfoBoxRecorder::boxes[0].second, u"Reached LUX Maximum supported variables");
  EXPECT_EQ(InfoBoxRecorder::seconds[0], 20u);
  // Needs the same handle, GUID and interface pointer as the installation, or the protocol is not
  // found.
  machine->boot_services()->UninstallProtocolInterface(handle, &gPostManagerProtocolGuid, &post);
}

TEST_F(FormSetsTest, EighthRootEntryIsPrecededByTwoSpacers) {
  std::vector<Bytes> lists;
  for (uint8_t i = 0; i < 9; i++) {
    // Each list and form set gets its own GUID through the last byte, 0x80 to 0x88, so that the
    // nine count as different ones.
    EFI_GUID guid = kFormSetGuid, list = kListGuid;
    guid.Data4[7] = uint8_t(0x80 + i);
    list.Data4[7] = uint8_t(0x80 + i);
    lists.push_back(Chain(1, {}, guid, {gEfiHiiPlatformSetupFormsetGuid}, list));
  }
  Publish(lists);
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  PAGE_INFO *root = GetPageInfo(0);
  // Each entry: offset 0 (the area's first record), then its own record; the eighth gets a
  // second offset 0.
  ASSERT_EQ(root->ControlCount, 9u * 2u + 1u);
  for (UINT32 e = 0; e < 9; e++) {
    SCOPED_TRACE("entry " + std::to_string(e));
    // Up to the seventh, an entry takes two places: the seventh has its record at 13. The eighth
    // has spacers at 14 and 15 and its record at 16, and the ninth a spacer at 17 and its record
    // at 18, which fills the 19 places.
    UINT32 own = e < 7 ? 2 * e + 1 : 2 * e + 2;
    EXPECT_EQ(root->ControlOffsets[own - 1], 0u);
    if (e == 7) {
      EXPECT_EQ(root->ControlOffsets[own - 2], 0u);
    }
    // Each entry leads to its form set's top page.
    CONTROL_INFO *control = (CONTROL_INFO *)(gFormModel.ControlArea + root->ControlOffsets[own]);
    EXPECT_EQ(control->Kind, CONTROL_KIND_SUBMENU);
    // Every form set has one form, so entry e leads to page 1 + e, behind the root at 0.
    EXPECT_EQ(control->TargetPageIndex, 1 + e);
    EXPECT_EQ(control->HiiHandle, (UINT64)(UINTN)drivers[0]->hii_handles()[e]);
  }
  EXPECT_EQ(DynamicPageCount(), 9u);
}

TEST_F(FormSetsTest, PackageListAddedAndRemovedWhileTheModelExists) {
  fwtools::HiiFormsDriver &first = Publish({Chain(2, {{1, 2}})});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  UINT32 pages = GetPageCount();
  // Form 1 has its REF at 0x100 and so its checkbox at 0x101. The pointer is kept to be read again
  // after the driver has left.
  CONTROL_INFO *checkbox = ControlOf(0x101);
  ASSERT_NE(checkbox, nullptr);
  // The forms published before the parse are not changes to the model, so the count starts at 0.
  EXPECT_EQ(gFormPackageChangeCount, 0u);

  // Another driver's forms arrive: the database tells the parser, the model stays as it is.
  static const EFI_GUID kSecondList = {0x88, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 9}};
  Publish({Chain(1, {}, kOtherFormSetGuid, {gEfiHiiPlatformSetupFormsetGuid}, kSecondList)});
  // At least one, as the number of notifications for one package list is not what matters here.
  EXPECT_GE(gFormPackageChangeCount, 1u);
  EXPECT_EQ(GetPageCount(), pages);

  // The first driver's forms leave: its controls still read their ops from the model's copy.
  UINT32 seen = gFormPackageChangeCount;
  first.Uninstall();
  EXPECT_GT(gFormPackageChangeCount, seen);
  EXPECT_EQ(checkbox->QuestionOp[0], EFI_IFR_CHECKBOX_OP);
  EXPECT_EQ(GetQuestionWidth(checkbox->QuestionOp), 1);

  // The next parse shows what the database holds now.
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // The root and the second driver's single form.
  EXPECT_EQ(GetPageCount(), 2u);
  EXPECT_EQ(ControlOf(0x101), nullptr);
  // In the second list, which has no REF, 0x100 is the checkbox. Finding it while 0x101 is gone
  // shows that the new model holds the second driver's controls and none of the first's.
  EXPECT_NE(ControlOf(0x100), nullptr);
}

TEST_F(FormSetsTest, FreeFormModelGivesTheTemplateBackAndStopsListening) {
  Publish({Chain(2, {{1, 2}})});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  EXPECT_TRUE(gFormModel.Parsed);
  EXPECT_EQ(FreeFormModel(), EFI_SUCCESS);
  EXPECT_FALSE(gFormModel.Parsed);
  // The three tables must be the template's own again, by pointer, so that nothing still refers to
  // what the parse had allocated.
  EXPECT_EQ(gFormModel.PageTable, gFormModel.TemplatePageTable);
  EXPECT_EQ(gFormModel.VariableTable, gFormModel.TemplateVariableTable);
  EXPECT_EQ(gFormModel.FormSetTable, gFormModel.TemplateFormSetTable);
  EXPECT_EQ(gFormModel.PackageLists, nullptr);
  static const EFI_GUID kLater = {0x99, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 9}};
  // Published after the model is gone: a notification still registered would raise the count
  // checked below.
  Publish({Chain(1, {}, kOtherFormSetGuid, {gEfiHiiPlatformSetupFormsetGuid}, kLater)});
  EXPECT_EQ(gFormPackageChangeCount, 0u) << "the notifications ended with the model";
}

TEST_F(FormSetsTest, SendFormParsesOnlyItsHandlesAndMarksTheOthers) {
  static const EFI_GUID kSecondList = {0xAA, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 9}};
  Publish({Chain(1, {}), Chain(1, {}, kOtherFormSetGuid, {gEfiHiiPlatformSetupFormsetGuid}, kSecondList)});
  // The second list's handle is chosen, so a parse that simply took the first list would fail the
  // handle check.
  EFI_HII_HANDLE handles[] = {drivers[0]->hii_handles()[1]};
  gSendFormHandles = handles;
  gSendFormHandleCount = 1;
  gSendFormGuid = kOtherFormSetGuid;
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // Cleared before the page checks because the global points at a local array and would otherwise
  // affect later parses.
  gSendFormHandles = nullptr;
  gSendFormHandleCount = 0;
  gSendFormGuid = EFI_GUID{};
  ASSERT_EQ(GetPageCount(), 2u);
  EXPECT_EQ(GetPageInfo(1)->HiiHandle, (UINT64)(UINTN)handles[0]);
  // In an ordinary parse the top page of a platform setup form set carries both flags; the page of
  // the form set asked for has neither.
  EXPECT_EQ(GetPageInfo(1)->Flags & (PAGE_FLAG_UNDESCRIBED | PAGE_FLAG_DRIVER_TOP), 0u);
}

}  // namespace
}  // namespace forms_test
