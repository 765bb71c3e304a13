// The driver's start: what the entry installs, registers and refuses.
#include <cstring>

#include "common/pool.h"
#include "engine/boot_logo.h"
#include "engine/data_section.h"
#include "forms/form_browser.h"
#include "tests/support/setup_driver.h"
#include "uefi/protocol/post_manager.h"

using namespace setup_test;

namespace {

// A sub-type the engine does not look for, used for sections it has to pass over.
EFI_GUID kOtherFreeform = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

// Never expected to do any work: the test only needs an interface that can be told apart from the
// engine's by its address.
EFI_STATUS EFIAPI PlatformSendForm(CONST EFI_FORM_BROWSER2_PROTOCOL *, EFI_HII_HANDLE *, UINTN, EFI_GUID *,
                                   EFI_FORM_ID, CONST EFI_SCREEN_DESCRIPTOR *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_SUCCESS;
}
EFI_FORM_BROWSER2_PROTOCOL gPlatformBrowser = {PlatformSendForm, nullptr};

// LocateHandleBuffer reports an error when no handle carries the protocol, which counts as 0 here.
// On success the handle buffer belongs to the caller and is freed.
size_t CountHandles(EFI_BOOT_SERVICES *bs, EFI_GUID *guid) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (bs->LocateHandleBuffer(ByProtocol, guid, nullptr, &count, &handles) != EFI_SUCCESS) return 0;
  bs->FreePool(handles);
  return count;
}

}  // namespace

// Adds nothing to the shared fixture; it only gives these tests their own suite name.
class EngineEntryTest : public SetupDriverTest {};

TEST_F(EngineEntryTest, StartInstallsTheEngineProtocolsOnOneHandleAndLoadsTheCache) {
  ASSERT_TRUE(InstallHii());
  DriverImage image;
  image.package_list = MinimalPackageList();
  ASSERT_EQ(StartDriver(image), EFI_SUCCESS);

  POST_MANAGER_PROTOCOL *post = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (void **)&post), EFI_SUCCESS);
  EXPECT_EQ(post->GetPostStatus(), 0u);
  void *browser = nullptr, *logo = nullptr;
  // HandleProtocol asks this one handle, whereas LocateProtocol would accept an interface
  // installed anywhere.
  EXPECT_EQ(bs->HandleProtocol(gEngineProtocolHandle, &gEfiFormBrowser2ProtocolGuid, &browser), EFI_SUCCESS);
  EXPECT_EQ(browser, &gEngineFormBrowser2);
  EXPECT_EQ(bs->HandleProtocol(gEngineProtocolHandle, &gBootLogoInvalidateProtocolGuid, &logo), EFI_SUCCESS);
  EXPECT_NE(gDriverHiiHandle, nullptr);
  ASSERT_NE(gTitleRecord, nullptr);
  // String ids 3 and 4 are what the entry leaves in the title record, whatever the section
  // carried.
  EXPECT_EQ(gTitleRecord->TitleStringId, 3);
  EXPECT_EQ(gTitleRecord->VersionStringId, 4);
  ASSERT_NE(gVariableCache, nullptr);
  // The cache has one entry for each variable record of the board's model.
  EXPECT_EQ(GetVariableCount(), x120m::BoardTemplateModel().variables.size());
  // The engine-start hook ran its default member.
  UINT64 supported = 0;
  UINTN size = sizeof(supported);
  EXPECT_EQ(rt->GetVariable((CHAR16 *)u"OsIndicationsSupported", &gEfiGlobalVariableGuid, nullptr, &size, &supported),
            EFI_SUCCESS);
  // Bit 0 tells the operating system that it may ask to boot into the firmware's setup.
  EXPECT_EQ(supported, 1u);
}

// The platform's interface must be gone and not merely joined by a second one: with two installed,
// LocateProtocol could hand callers either.
TEST_F(EngineEntryTest, PlatformFormBrowserIsReplacedByTheEngines) {
  ASSERT_TRUE(InstallHii());
  EFI_HANDLE platform = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&platform, &gEfiFormBrowser2ProtocolGuid, EFI_NATIVE_INTERFACE,
                                         &gPlatformBrowser),
            EFI_SUCCESS);
  ASSERT_EQ(StartDriver(DriverImage{}), EFI_SUCCESS);
  EXPECT_EQ(CountHandles(bs, &gEfiFormBrowser2ProtocolGuid), 1u);
  void *only = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &only), EFI_SUCCESS);
  EXPECT_EQ(only, &gEngineFormBrowser2);
}

// In both cases the start must fail with the given status and leave nothing behind: no post
// manager protocol and no loaded image.
TEST_F(EngineEntryTest, FailuresOfTheStartSteps) {
  struct Case {
    const char *name;
    bool hii;
    bool data_section;
    EFI_STATUS expected;
  } cases[] = {
      {"no HII protocols", false, true, EFI_NOT_FOUND},
      {"no data section", true, false, EFI_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh machine. gtest has already called SetUp and will call TearDown at
    // the end, so running them in this order keeps the calls paired.
    TearDown();
    SetUp();
    if (c.hii) {
      ASSERT_TRUE(InstallHii());
    }
    DriverImage image;
    image.data_section = c.data_section;
    EXPECT_EQ(StartDriver(image), c.expected);
    EXPECT_EQ(CountHandles(bs, &gPostManagerProtocolGuid), 0u);
    EXPECT_FALSE(machine->images.IsImage(driver_image));  // the failed driver was unloaded
  }
}

// The strings are optional, unlike the HII protocols and the data section: the handle stays null
// and the protocols are installed all the same.
TEST_F(EngineEntryTest, WithoutItsStringPackageTheDriverStillStarts) {
  ASSERT_TRUE(InstallHii());
  ASSERT_EQ(StartDriver(DriverImage{}), EFI_SUCCESS);
  EXPECT_EQ(gDriverHiiHandle, nullptr);
  EXPECT_EQ(CountHandles(bs, &gPostManagerProtocolGuid), 1u);
}

TEST_F(EngineEntryTest, TheSectionOfItsOwnSubTypeIsFoundAfterAnother) {
  ASSERT_TRUE(InstallHii());
  DriverImage image;
  // Placed before the engine's section, so a search that took the first freeform section would
  // pick up these 64 bytes of 0x5A.
  image.sections_before.push_back(fwtools::FreeformSection(kOtherFreeform, fwtools::Bytes(64, 0x5A)));
  ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
  ASSERT_NE(gEngineDataBase, nullptr);
  EXPECT_EQ(gEngineDataSize, fwtools::BuildEngineDataSection(image.model).size());
  // Only the engine's own section stays in the pool; the other one was freed.
  EXPECT_EQ(CompareMemory(gEngineDataBase - 16, &gEngineDataSectionGuid, 16), 0);
}

// Two sections are wanted here, with an unrelated one between them, so finding the font must not
// end the search for the engine data, nor the other way round.
TEST_F(EngineEntryTest, TheBuiltInFontSectionIsKeptBesideTheEngineData) {
  ASSERT_TRUE(InstallHii());
  DriverImage image;
  image.sections_before.push_back(fwtools::FreeformSection(gBuiltInFontSectionGuid, fwtools::Bytes(300, 0x61)));
  image.sections_before.push_back(fwtools::FreeformSection(kOtherFreeform, fwtools::Bytes(64, 0x5A)));
  ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
  ASSERT_NE(gEngineDataBase, nullptr);
  ASSERT_NE(gBuiltInFontData, nullptr);
  EXPECT_EQ(gBuiltInFontSize, 300u);
  EXPECT_EQ(gBuiltInFontData[0], 0x61);
  // First and last byte are checked, so the kept data covers all 300 bytes and starts after the
  // section's headers.
  EXPECT_EQ(gBuiltInFontData[299], 0x61);
}

// A missing font section is no error: the pointer is null and the size 0, and the start succeeds.
TEST_F(EngineEntryTest, WithoutAFontSectionThereIsNoBuiltInFont) {
  ASSERT_TRUE(InstallHii());
  ASSERT_EQ(StartDriver(DriverImage{}), EFI_SUCCESS);
  EXPECT_EQ(gBuiltInFontData, nullptr);
  EXPECT_EQ(gBuiltInFontSize, 0u);
}

TEST_F(EngineEntryTest, ATitleRecordThatHoldsThreeAndFourIsLeftByteForByte) {
  ASSERT_TRUE(InstallHii());
  DriverImage image;  // the board's model already carries 3 and 4
  // Built from the same model as the driver's image, this is the reference for the comparison
  // below.
  fwtools::Bytes built = fwtools::BuildEngineDataSection(image.model);
  ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
  ASSERT_EQ(gEngineDataSize, built.size());
  // The variable records take the attributes read from storage; the title record and
  // everything before the variable table is exactly as built.
  ENGINE_DATA_SECTION header;
  memcpy(&header, built.data(), sizeof(header));
  // The comparison stops at the variable table, because the records there are updated while the
  // driver starts.
  EXPECT_EQ(memcmp(gEngineDataBase, built.data(), header.VariableTableOffset), 0);

  // With other ids the entry writes 3 and 4.
  TearDown();
  SetUp();
  ASSERT_TRUE(InstallHii());
  // Neither id is 3 or 4, so finding those values afterwards shows that the entry wrote them.
  image.model.title_string_id = 0x99;
  image.model.version_string_id = 0x98;
  ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
  EXPECT_EQ(gTitleRecord->TitleStringId, 3);
  EXPECT_EQ(gTitleRecord->VersionStringId, 4);
}

// The validator has to refuse the section before any table is used, because the engine follows
// offsets and counts found in the data itself.
TEST_F(EngineEntryTest, ADataSectionWhoseTablesLeaveTheSectionIsRefused) {
  fwtools::Bytes good = fwtools::BuildEngineDataSection(x120m::BoardTemplateModel());
  ENGINE_DATA_SECTION header;
  memcpy(&header, good.data(), sizeof(header));
  // Overwrites four bytes in a fresh copy of the good section, so each case carries exactly one
  // wrong value.
  auto patched = [&](size_t offset, uint32_t value) {
    fwtools::Bytes b = good;
    memcpy(b.data() + offset, &value, 4);
    return b;
  };
  // The values sit at the edges: a title record that starts exactly at the end, and an offset of
  // 0xFFFFFF00, to which adding 0x100 gives 0 in 32 bits. Bounds checks must not be fooled by such
  // a wrap. A variable table starts with its 32-bit count, so the first offset lies 4 bytes in.
  struct Case {
    const char *name;
    fwtools::Bytes bytes;
  } cases[] = {
      {"title record past the end", patched(offsetof(ENGINE_DATA_SECTION, TitleRecordOffset), (uint32_t)good.size())},
      {"page count too large", patched(header.PageTableOffset, 0x40000000u)},
      {"variable count too large", patched(header.VariableTableOffset, 1000)},
      {"variable offset outside", patched(header.VariableTableOffset + 4, 0xFFFFFF00u)},
      {"length list reversed", patched(offsetof(ENGINE_DATA_SECTION, GuidKeyedTableOffset), 4)},
      {"form-set table outside", patched(offsetof(ENGINE_DATA_SECTION, FormSetTableOffset), 0xFFFFFFF0u)},
      {"truncated header", fwtools::Bytes(good.begin(), good.begin() + 40)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidateEngineDataSection(c.bytes.data(), c.bytes.size()), EFI_VOLUME_CORRUPTED);
  }
  // The unpatched section passes, so the refusals above are due to the patched values and not to
  // the section itself.
  EXPECT_EQ(ValidateEngineDataSection(good.data(), good.size()), EFI_SUCCESS);
}

// No driver was started here, so the cleanup also has to cope with nothing to release, several
// times in a row. Success, warnings and errors all come back unchanged.
TEST_F(EngineEntryTest, CleanupReturnsTheStatusItIsGiven) {
  for (EFI_STATUS s : {EFI_SUCCESS, EFI_NOT_FOUND, EFI_OUT_OF_RESOURCES, EFI_WARN_BUFFER_TOO_SMALL, EFI_ABORTED})
    EXPECT_EQ(EngineDriverCleanup(s), s);
}

TEST_F(EngineEntryTest, AfterCleanupTheCacheIsReloadedOnDemand) {
  ASSERT_TRUE(InstallHii());
  ASSERT_EQ(StartDriver(DriverImage{}), EFI_SUCCESS);
  ASSERT_NE(gVariableCache, nullptr);
  EXPECT_EQ(EngineDriverCleanup(EFI_SUCCESS), EFI_SUCCESS);
  // The pointer must be null after the cleanup, since that is how a later call can tell that the
  // cache has to be loaded again.
  EXPECT_EQ(gVariableCache, nullptr);
  const char lang[] = "fr-FR";
  // Attributes 7 are non-volatile, boot-service and runtime access together. The size of 6
  // includes the terminating zero, which the string comparison below relies on.
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(lang), (void *)lang),
            EFI_SUCCESS);
  RefreshCacheEntry(VARIABLE_INDEX_LANGUAGE);
  ASSERT_NE(gVariableCache, nullptr);
  EXPECT_EQ(gVariableCache[VARIABLE_INDEX_LANGUAGE].Size, sizeof(lang));
  EXPECT_STREQ((const char *)gVariableCache[VARIABLE_INDEX_LANGUAGE].Buffer, "fr-FR");
}
