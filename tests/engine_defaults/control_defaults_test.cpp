// The controls' defaults in the default caches: what the form model's controls carry goes
// into the standard and manufacturing caches over the stored values, the default stores
// go over both, and a form set that arrives while setup runs brings its defaults along.
#include <cstring>

#include "engine/defaults.h"
#include "forms/form_set_changes.h"
#include "tests/forms_support/forms_fixture.h"
#include "tools/nvar/nvar_store.h"

using namespace forms_test;

namespace {

constexpr EFI_GUID kListC = {0x3A61F0D2, 0x18C4, 0x4A97, {0x8B, 0x25, 0x6E, 0x0D, 0x71, 0x94, 0x3C, 0x1C}};
constexpr EFI_GUID kFormSetC = {0x5C0F3A19, 0x7E42, 0x4B61, {0x9D, 0x83, 0x11, 0x2A, 0x6B, 0x4C, 0x0E, 0x7C}};

constexpr EFI_GUID kStoreC = {0x0B7D21C4, 0x5F6A, 0x4E38, {0xA1, 0x9C, 0x27, 0x3E, 0x40, 0x5B, 0x6D, 0x8C}};

// A one-of at offset 3 (standard 1, manufacturing 2) and a checkbox at offset 5 that is on
// by manufacturing default only, in a 64-byte varstore of the given name.
Bytes DefaultsList(uint16_t first_question, const char *store_name = "TestStore", const EFI_GUID &store_guid = kStoreGuid,
                   const EFI_GUID &form_set = kFormSetGuid, const EFI_GUID &list = kListGuid) {
  IfrBuilder b;
  b.FormSet(form_set, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(kStoreId, store_guid, 64, store_name);
  b.Form(1, kTitle);
  b.OneOf(Q(first_question, 3), EFI_IFR_NUMERIC_SIZE_1);
  b.Option(kOptionOff, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  b.Option(kOptionOn, EFI_IFR_OPTION_DEFAULT_MFG, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  b.End();
  b.CheckBox(Q(first_question + 1, 5), EFI_IFR_CHECKBOX_DEFAULT_MFG);
  b.End();  // form
  b.End();  // form set
  fwtools::IfrStrings strings = FixtureStrings();
  return fwtools::FormsPackageList(list, b.FormsPackage(), strings.Packages());
}

UINT32 VariableNamed(const char16_t *name, UINT32 from = 0) {
  for (UINT32 i = from; i < GetVariableCount(); i++)
    if (std::u16string((const char16_t *)GetVariableInfo(i)->Name) == name) return i;
  return MAX_UINT32;
}

uint8_t At(VARIABLE_CACHE *cache, UINT32 index, size_t offset) {
  return cache && cache[index].Buffer && offset < cache[index].Size ? cache[index].Buffer[offset] : 0xEE;
}

}  // namespace

class ControlDefaultsTest : public FormsTest {
 protected:
  void TearDown() override {
    FreeFormUpdateQueue();
    FreeDefaultCaches();
    FormsTest::TearDown();
  }
};

TEST_F(ControlDefaultsTest, TheControlsDefaultsAndTheStoresMakeTheTwoDefaultCaches) {
  Publish({DefaultsList(0x100)});
  // "MfgDefaults" holds the store's first four bytes with 7 at offset 3.
  fwtools::NvarStoreBuilder mfg;
  mfg.AddVariable(u"TestStore", kStoreGuid, {0, 0, 0, 7});
  fwtools::NvarBytes image = mfg.Build().bytes;
  ASSERT_EQ(machine->variables.Set(u"MfgDefaults", &gDefaultStoreVariableGuid, 3, image.size(), image.data()),
            EFI_SUCCESS);
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  UINT32 store = VariableNamed(u"TestStore");
  ASSERT_NE(store, MAX_UINT32);
  // The live value is what the driver stores: its own defaults are 0 for the checkbox.
  gVariableCache[store].Buffer[3] = 9;

  ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
  EXPECT_EQ(At(gStandardDefaultCache, store, 3), 1);
  EXPECT_EQ(At(gStandardDefaultCache, store, 5), 0);
  EXPECT_EQ(At(gManufacturingDefaultCache, store, 3), 7) << "the store goes over the control's default";
  EXPECT_EQ(At(gManufacturingDefaultCache, store, 5), 1);
  EXPECT_EQ(gStandardDefaultCache[store].Size, 64u);
  EXPECT_EQ(gManufacturingDefaultCache[store].Size, 64u);
  EXPECT_EQ(At(gVariableCache, store, 3), 9) << "loading defaults leaves the live values alone";
}

TEST_F(ControlDefaultsTest, AFormSetAddedWhileSetupRunsBringsItsDefaults) {
  Publish({DefaultsList(0x100)});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
  UINT32 previous = GetVariableCount();
  UINT32 old_store = VariableNamed(u"TestStore");
  ASSERT_NE(old_store, MAX_UINT32);
  gVariableCache[old_store].Buffer[3] = 9;

  Publish({DefaultsList(0x200, "StoreC", kStoreC, kFormSetC, kListC)}, fwtools::HiiFormsDriver::Storage::Nvram);
  ApplyFormUpdateQueue();
  UINT32 store = VariableNamed(u"StoreC", previous);
  ASSERT_NE(store, MAX_UINT32) << "the new form set's varstore is a variable of its own";
  EXPECT_EQ(At(gStandardDefaultCache, store, 3), 1);
  EXPECT_EQ(At(gManufacturingDefaultCache, store, 3), 2);
  EXPECT_EQ(At(gManufacturingDefaultCache, store, 5), 1);
  // A variable that came with the form set starts at its standard defaults; a variable the
  // model had keeps its live value.
  EXPECT_EQ(At(gVariableCache, store, 3), 1);
  EXPECT_EQ(At(gVariableCache, old_store, 3), 9);
}
