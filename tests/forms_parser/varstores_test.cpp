// Variable records of varstore ops: shared with the engine's own variables where the same
// storage is declared, one record per name of a name/value varstore, bindings per package
// list.
#include "tests/forms_support/forms_fixture.h"

#include "forms/question_values.h"

namespace forms_test {
namespace {

// Builds small form sets with varstore ops, publishes them as HII package lists, parses them and
// checks which variable record each control's VariableIndex leads to. A record can be one the
// engine already had, one made per name of a name/value varstore, or one made for a single package
// list. The tests share the fixture's model, so anything to be compared with the state before
// parsing has to be read before ParseAllFormSets runs.
class VarstoresTest : public FormsTest {
 protected:
  // Linear search from index from, inclusive, that returns the first match or MAX_UINT32. Only the
  // name is compared, not the GUID, so a record of the same name under another GUID would match as
  // well.
  UINT32 IndexOfName(const std::u16string &name, UINT32 from = 0) {
    for (UINT32 i = from; i < GetVariableCount(); i++)
      if (std::u16string(GetVariableInfo(i)->Name) == name) return i;
    return MAX_UINT32;
  }
};

TEST_F(VarstoresTest, VarstoreOfAnEngineVariableReusesItsRecord) {
  static const EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
  // The count and both indices are taken before parsing; otherwise a duplicate record made by the
  // parser could not be told from a reused one.
  UINT32 before = GetVariableCount();
  UINT32 setupIndex = IndexOfName(u"Setup");
  UINT32 passwordIndex = IndexOfName(u"KOLLUXSetup");
  ASSERT_NE(setupIndex, MAX_UINT32);
  ASSERT_NE(passwordIndex, MAX_UINT32);
  IfrBuilder b;
  b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(7, kSetupGuid, 452, "Setup");
  b.VarstoreEfi(8, kKolluxGuid, 7, 81, "KOLLUXSetup");
  // The last argument of Q is the varstore id: question 0x10 lies at offset 20 of store 7,
  // question 0x11 at offset 0 of store 8.
  b.Form(1, kTitle).CheckBox(Q(0x10, 20, 7), 0).Password(Q(0x11, 0, 8), 0, 20).End().End();
  Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  EXPECT_EQ(ControlOf(0x10)->VariableIndex, setupIndex);
  EXPECT_EQ(ControlOf(0x11)->VariableIndex, passwordIndex);
  VARIABLE_INFO *password = GetVariableInfo(passwordIndex);
  EXPECT_EQ(password->Flags, (UINT32)VARIABLE_FLAG_EFI_VARSTORE);
  EXPECT_EQ(password->VarstoreId, 8u);
  EXPECT_EQ(password->HiiHandle, (UINT64)(UINTN)drivers[0]->hii_handles()[0]);
  EXPECT_EQ(GetVariableInfo(setupIndex)->VarstoreId, 7u);
  // Only the form set's own default variable ("Setup" of its GUID) is new.
  EXPECT_EQ(GetVariableCount(), before + 1);
  // Indices start at 0, so the old count is the index of the first record added.
  EXPECT_TRUE(EfiGuidEqual(&GetVariableInfo(before)->Guid, &kFormSetGuid));
  EXPECT_EQ(IsPasswordStorageQuestion(ControlOf(0x11)), 1);
}

TEST_F(VarstoresTest, EveryNameOfANameValueVarstoreIsAVariableOfItsOwn) {
  fwtools::IfrStrings strings = FixtureStrings();
  // The name has to be added before Packages() is called on this same object, or the published
  // list would lack the string that question 0x23 refers to.
  UINT16 longName = strings.Add(u"AnExtremelyLongNameOfANameValueSettingThatRunsOn");
  IfrBuilder b;
  b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.VarstoreNameValue(kNameValueId, kNameValueGuid);
  b.Form(1, kTitle);
  // For a name/value store the second argument of Q is the string id of the name, not a byte
  // offset. Questions 0x20 and 0x22 both pass kNameFan and so must meet in one record.
  b.Numeric(Q(0x20, kNameFan, kNameValueId), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1);
  b.CheckBox(Q(0x21, kNameLed, kNameValueId), 0);
  b.Numeric(Q(0x22, kNameFan, kNameValueId), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1);
  b.String(Q(0x23, longName, kNameValueId), 0, 8);
  b.End().End();
  Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), strings.Packages())});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  UINT32 fan = ControlOf(0x20)->VariableIndex;
  UINT32 led = ControlOf(0x21)->VariableIndex;
  EXPECT_NE(fan, led);
  EXPECT_EQ(ControlOf(0x22)->VariableIndex, fan) << "the same name shares its record";
  VARIABLE_INFO *v = GetVariableInfo(fan);
  EXPECT_EQ(std::u16string(v->Name), u"FanTarget");
  // The size follows the question: 2 bytes for a numeric of EFI_IFR_NUMERIC_SIZE_2, 1 for the
  // checkbox below.
  EXPECT_EQ(v->Size, 2);
  EXPECT_EQ(v->Flags, (UINT32)VARIABLE_FLAG_NAME_VALUE);
  EXPECT_EQ(GetVariableInfo(led)->Size, 1);
  EXPECT_EQ(GetVariableInfo(led)->NameStringId, kNameLed);
  // A name longer than the record's field keeps its first 39 characters.
  VARIABLE_INFO *cut = GetVariableInfo(ControlOf(0x23)->VariableIndex);
  EXPECT_EQ(std::u16string(cut->Name), std::u16string(u"AnExtremelyLongNameOfANameValueSettingThatRunsOn").substr(0, 39));
  // A name/value question's offset is 0, whatever its VarStoreInfo says.
  EXPECT_EQ(GetControlVarOffset(ControlOf(0x21)), 0);
  EXPECT_EQ(GetQuestionVarOffset(ControlOf(0x21)->QuestionOp), kNameLed) << "outside its package list's page";
}

TEST_F(VarstoresTest, BindingsBelongToTheirPackageList) {
  static const EFI_GUID kSecondList = {0xBB, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 9}};
  auto list = [](const EFI_GUID &form_set, const EFI_GUID &list_guid) {
    // Question 0x30 uses the declared buffer store; 0x31 names store id 9, which has no varstore
    // op.
    return FormSetList([](IfrBuilder &b) { b.CheckBox(Q(0x30, 3), 0).CheckBox(Q(0x31, 0, 9), 0); }, form_set, 1,
                       list_guid);
  };
  Publish({list(kFormSetGuid, kListGuid), list(kOtherFormSetGuid, kSecondList)});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  std::vector<UINT32> stores, unbound;
  // Page 0 is the root page, so form pages start at 1. Controls keep their order in the form: c[0]
  // is question 0x30 and c[1] is 0x31.
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    std::vector<CONTROL_INFO *> c = Controls(GetPageInfo(p));
    stores.push_back(c[0]->VariableIndex);
    unbound.push_back(c[1]->VariableIndex);
  }
  ASSERT_EQ(stores.size(), 2u);
  // The second list declares the same buffer store, but the first list's record is not its.
  EXPECT_NE(stores[0], stores[1]);
  EXPECT_EQ(std::u16string(GetVariableInfo(stores[1])->Name), u"TestStore");
  EXPECT_EQ(unbound, (std::vector<UINT32>{0, 0})) << "a varstore id without a varstore op binds nothing";
}

}  // namespace
}  // namespace forms_test
