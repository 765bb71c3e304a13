// The language table as the started driver makes it when the consoles arrive, and the
// build year written into the title line in those languages.
#include <fstream>
#include <iterator>

#include "common/pool.h"
#include "engine/build_year_strings.h"
#include "engine/option_lists.h"
#include "platform/host/consoles.h"
#include "tests/support/setup_driver.h"

namespace {

using setup_test::DriverImage;

class PostScreenLanguagesTest : public setup_test::SetupDriverTest {
 protected:
  void TearDown() override {
    // The table goes back while boot services still exist, so this must run before the base class
    // tears the machine down.
    if (gBS) FreePlatformLanguages();
    SetupDriverTest::TearDown();
  }
  void Boot(const char *codes) {
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    // The codes are stored before the driver starts and the consoles connect, because the language
    // table is built from them at that point. The size counts the closing NUL: "fr-FR;en-US" is 11
    // characters, stored as 12 bytes.
    ASSERT_EQ(rt->SetVariable((CHAR16 *)u"PlatformLangCodes", &gEfiGlobalVariableGuid, 7,
                              strlen(codes) + 1, (void *)codes),
              EFI_SUCCESS);
    ASSERT_TRUE(LoadSystemFont());
    DriverImage image;
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    image.package_list.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
  }
  static std::u16string Text(EFI_STRING_ID id, const char16_t *language) {
    CHAR16 *s = GetHiiStringWithFallback(gDriverHiiHandle, id, (const CHAR16 *)language);
    std::u16string out = s ? std::u16string((const char16_t *)s) : u"<none>";
    FreePoolBuffer(s);
    return out;
  }
};

TEST_F(PostScreenLanguagesTest, TheConsolesArrivalMakesTheTableAndTheTitleGetsTheYear) {
  Boot("fr-FR;en-US");
  // Entries keep the order of the variable, so fr-FR comes first although the platform language is
  // en-US.
  ASSERT_EQ(gLanguageCount, 2u);
  EXPECT_STREQ(gLanguageTable[0].Code, "fr-FR");
  EXPECT_STREQ(gLanguageTable[1].Code, "en-US");
  EXPECT_EQ(Text(gLanguageTable[0].NameStringId, u"en-US"), u"Fran\u00e7ais");

  FillBuildYearStrings();
  EXPECT_EQ(Text(3, u"en-US"), u"UEFI BIOS Setup Utility - Copyright (C) 2019");
  EXPECT_EQ(Text(4, u"en-US"), u"Version 2.17.1246. Copyright (C) 2019");
  // Only the year is checked here, leaving the French wording free to change.
  std::u16string french = Text(3, u"fr-FR");
  EXPECT_NE(french.find(u"2019"), std::u16string::npos)
      << std::string(french.begin(), french.end());
}

}  // namespace
