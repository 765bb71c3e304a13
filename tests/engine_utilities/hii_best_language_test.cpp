// Strings read into the caller's buffer in the package's best language for the platform
// language: the lookup the front end's message boxes and texts use.
#include <cstring>
#include <string>

#include "common/pool.h"
#include "engine/hii_strings.h"
#include "tests/support/setup_driver.h"

using namespace setup_test;

namespace {

// en-US has 1, 3 and 7; the bare "fr" has 1 and 3; de-DE has 1, 3 and 9.
fwtools::Bytes ThreeLanguagePackageList() {
  const char *sources[] = {
      "language en-US\n1 STR_NAME \"English\"\n3 STR_TITLE \"Setup\"\n7 STR_ONLY_EN \"Only English\"\n",
      "language fr\n1 STR_NAME \"Fran\\u00e7ais\"\n3 STR_TITLE \"Configuration\"\n",
      "language de-DE\n1 STR_NAME \"Deutsch\"\n3 STR_TITLE \"Einrichtung\"\n9 STR_ONLY_DE \"Nur Deutsch\"\n",
  };
  std::vector<fwtools::StringSource> parsed;
  for (const char *s : sources) {
    fwtools::StringSource source;
    std::string error;
    EXPECT_TRUE(fwtools::ParseStringSource(s, "test", &source, &error)) << error;
    parsed.push_back(source);
  }
  fwtools::Bytes list;
  std::string error;
  EFI_GUID guid = {0x6B1E40C3, 0x2D7A, 0x4F58, {0x91, 0x3C, 0x5A, 0x70, 0x2E, 0x84, 0xB6, 0x19}};
  EXPECT_TRUE(fwtools::CompileStringPackageList(parsed, guid, &list, &error)) << error;
  return list;
}

}  // namespace

class HiiBestLanguageTest : public SetupDriverTest {
 protected:
  void SetUp() override {
    SetupDriverTest::SetUp();
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    DriverImage image;
    image.package_list = ThreeLanguagePackageList();
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    ASSERT_NE(gDriverHiiHandle, nullptr);
  }
  // The platform language as the user's choice leaves it, read again by the next lookup.
  void UseLanguage(const char *lang) {
    ASSERT_TRUE(SetPlatformLang(lang));
    ForgetCurrentLanguage();
  }
  // Reads with a buffer large enough; the status and the text.
  EFI_STATUS Read(EFI_STRING_ID id, std::u16string *text) {
    CHAR16 buffer[64];
    UINT64 size = sizeof(buffer);
    EFI_STATUS status = GetHiiStringInBestLanguage(DRIVER_OWN_PACKAGE, id, &size, buffer);
    *text = status == EFI_SUCCESS ? std::u16string(buffer) : u"";
    return status;
  }
};

TEST_F(HiiBestLanguageTest, TheClosestListedLanguageWinsThenEnglish) {
  struct Case {
    const char *platform_lang;
    EFI_STRING_ID id;
    EFI_STATUS status;
    std::u16string expected;
  } cases[] = {
      {"de-DE", 3, EFI_SUCCESS, u"Einrichtung"},
      {"DE-de", 3, EFI_SUCCESS, u"Einrichtung"},       // tags compare without case
      {"fr-CA", 3, EFI_SUCCESS, u"Configuration"},     // cut at '-' to the listed "fr"
      {"fr-Latn-CA", 1, EFI_SUCCESS, u"Fran\u00e7ais"},  // cut twice
      {"de", 3, EFI_SUCCESS, u"Setup"},                // a shorter tag does not match de-DE
      {"xx-YY", 3, EFI_SUCCESS, u"Setup"},             // unlisted: English
      {"fr", 7, EFI_SUCCESS, u"Only English"},         // missing in the best language: English
      {"de-DE", 9, EFI_SUCCESS, u"Nur Deutsch"},
      {"fr", 9, EFI_INVALID_LANGUAGE, u""},            // only a third language has it
      {"de-DE", 200, EFI_NOT_FOUND, u""},              // no language has it
  };
  for (const Case &c : cases) {
    UseLanguage(c.platform_lang);
    std::u16string text;
    EXPECT_EQ(Read(c.id, &text), c.status) << c.platform_lang << " " << c.id;
    EXPECT_EQ(text, c.expected) << c.platform_lang << " " << c.id;
  }
}

TEST_F(HiiBestLanguageTest, SizeQueriesAndShortBuffersReportTheSizeNeeded) {
  UseLanguage("de-DE");
  const UINT64 needed = sizeof(u"Einrichtung");  // terminator included
  UINT64 size = 0;
  EXPECT_EQ(GetHiiStringInBestLanguage(DRIVER_OWN_PACKAGE, 3, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, needed);

  size = 100;  // a size without a buffer is a size query too
  EXPECT_EQ(GetHiiStringInBestLanguage(DRIVER_OWN_PACKAGE, 3, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, needed);

  CHAR16 buffer[32];
  for (UINT64 short_size : {(UINT64)1, (UINT64)2, needed - 2}) {
    memset(buffer, 0x55, sizeof(buffer));
    size = short_size;
    EXPECT_EQ(GetHiiStringInBestLanguage(DRIVER_OWN_PACKAGE, 3, &size, buffer), EFI_BUFFER_TOO_SMALL) << short_size;
    EXPECT_EQ(size, needed) << short_size;
    EXPECT_EQ(buffer[needed / 2], 0x5555) << "written past the buffer";
  }

  memset(buffer, 0x55, sizeof(buffer));
  size = needed;
  ASSERT_EQ(GetHiiStringInBestLanguage(DRIVER_OWN_PACKAGE, 3, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"Einrichtung");
  EXPECT_EQ(size, needed);
  EXPECT_EQ(buffer[needed / 2], 0x5555);
}

TEST_F(HiiBestLanguageTest, BadArgumentsAreRefused) {
  CHAR16 buffer[8];
  UINT64 size = sizeof(buffer);
  EXPECT_EQ(GetHiiStringInBestLanguage(DRIVER_OWN_PACKAGE, 3, nullptr, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetHiiStringInBestLanguage(nullptr, 3, &size, buffer), EFI_INVALID_PARAMETER);
  EFI_HII_HANDLE unknown = (EFI_HII_HANDLE)(UINTN)0x1234;
  EXPECT_EQ(GetHiiStringInBestLanguage(unknown, 3, &size, buffer), EFI_NOT_FOUND);
}
