// Strings of the engine: lookups in the user's language with fallbacks, writes into a
// package, on-screen widths and the colour escapes of the text screen.
#include <cstring>

#include "common/pool.h"
#include "tests/support/setup_driver.h"

using namespace setup_test;

namespace {

// Three languages; fr-FR lacks string 7, ja-JP has only 1 and 9 (its ids drift: it skips
// the others).
fwtools::Bytes DriftedPackageList() {
  const char *sources[] = {
      ("language en-US\n1 STR_NAME \"English\"\n3 STR_TITLE \"Setup\"\n7 STR_ONLY_EN \"Only English\"\n"
       "9 STR_WIDE \"Boot\"\n"),
      "language fr-FR\n1 STR_NAME \"Fran\\u00e7ais\"\n3 STR_TITLE \"Configuration\"\n9 STR_WIDE \"D\\u00e9marrage\"\n",
      "language ja-JP\n1 STR_NAME \"\\u65e5\\u672c\\u8a9e\"\n9 STR_WIDE \"\\u8d77\\u52d5\"\n",
  };
  std::vector<fwtools::StringSource> parsed;
  for (const char *s : sources) {
    fwtools::StringSource source;
    std::string error;
    // EXPECT is used because ASSERT can only return from a function without a result. A source
    // that fails to parse is reported and still added to the list.
    EXPECT_TRUE(fwtools::ParseStringSource(s, "test", &source, &error)) << error;
    parsed.push_back(source);
  }
  fwtools::Bytes list;
  std::string error;
  EFI_GUID guid = {0x51E8A0D2, 0x3C4B, 0x4A6D, {0x9E, 0x8F, 0x70, 0x61, 0x52, 0x43, 0x34, 0x25}};
  EXPECT_TRUE(fwtools::CompileStringPackageList(parsed, guid, &list, &error)) << error;
  return list;
}

// Takes ownership: the text is copied out before the pool buffer is freed, so pass only strings
// that the caller must free. Null becomes "<null>", which lets a case table state that no string
// is expected.
std::u16string Take(CHAR16 *s) {
  std::u16string out = s ? std::u16string(s) : u"<null>";
  if (s) FreePoolBuffer(s);
  return out;
}

}  // namespace

class HiiStringsTest : public SetupDriverTest {
 protected:
  // The HII services and the language variable are set up before the driver starts, so both are
  // there when it first needs them. A failed ASSERT here ends only this helper, not the test that
  // called it.
  void Start(const char *platform_lang) {
    ASSERT_TRUE(InstallHii());
    // The size is strlen plus 1, so the terminator is stored with the language tag.
    ASSERT_EQ(rt->SetVariable((CHAR16 *)u"PlatformLang", &gEfiGlobalVariableGuid, 7, strlen(platform_lang) + 1,
                              (void *)platform_lang),
              EFI_SUCCESS);
    DriverImage image;
    image.package_list = DriftedPackageList();
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    ASSERT_NE(gDriverHiiHandle, nullptr);
  }
};

TEST_F(HiiStringsTest, LookupsFallBackToTheDefaultLanguageAndEnglish) {
  Start("fr-FR");
  // The platform language is French throughout, yet id 3 asked for in ja-JP gives "Setup", not
  // "Configuration". A failed lookup in a named language therefore falls back to the package's
  // default and does not try the platform language.
  struct Case {
    EFI_STRING_ID id;
    const char16_t *language;
    std::u16string expected;
  } cases[] = {
      {3, nullptr, u"Configuration"},   // PlatformLang
      {7, nullptr, u"Only English"},    // missing in French: the package's default, English
      {9, u"ja-JP", u"\u8d77\u52d5"},   // a language given by the caller
      {3, u"ja-JP", u"Setup"},          // missing in Japanese
      {3, u"xx-YY", u"Setup"},          // a language the package does not have
      {200, nullptr, u"<null>"},        // no language has it
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Take(GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, c.id, c.language)), c.expected) << c.id;
  }
  EXPECT_EQ(GetHiiStringWithFallback(nullptr, 3, nullptr), nullptr);  // a null handle finds nothing
}

TEST_F(HiiStringsTest, PlatformLanguageIsKeptForTheRestOfTheBoot) {
  Start("fr-FR");
  // This lookup must come before the variable changes, so that fr-FR has already been read. The
  // same lookup afterwards then shows that the kept copy is used, not the new value.
  EXPECT_EQ(Take(GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, 3, nullptr)), u"Configuration");
  const char en[] = "en-US";
  rt->SetVariable((CHAR16 *)u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(en), (void *)en);
  EXPECT_EQ(Take(GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, 3, nullptr)), u"Configuration");
  EXPECT_STREQ(gCurrentLanguage, "fr-FR");
}

TEST_F(HiiStringsTest, AnOverLongPlatformLanguageKeepsThirtyNineCharacters) {
  std::string lang(60, 'q');
  Start(lang.c_str());
  // No package language matches the cut tag, so English answers. The lookup also makes sure the
  // language has been read before its length is checked: 60 characters come down to 39 plus a
  // terminator.
  EXPECT_EQ(Take(GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, 3, nullptr)), u"Setup");
  EXPECT_EQ(strlen(gCurrentLanguage), 39u);
}

TEST_F(HiiStringsTest, SetHiiStringWritesOrAddsInALanguageOfThePackage) {
  Start("en-US");
  // Id 0 asks for a new string, and the id given to it is returned. A nonzero id replaces that
  // string in the named language and comes back unchanged; 0xFFFF reports failure.
  EFI_STRING_ID id = SetHiiString(DRIVER_OWN_PACKAGE, 0, u"en-US", u"Brand new");
  ASSERT_NE(id, 0xFFFF);
  EXPECT_EQ(Take(GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, id, u"en-US")), u"Brand new");
  EXPECT_EQ(SetHiiString(DRIVER_OWN_PACKAGE, 3, u"fr-FR", u"R\u00e9glages"), 3);
  EXPECT_EQ(Take(GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, 3, u"fr-FR")), u"R\u00e9glages");
  EXPECT_EQ(SetHiiString(DRIVER_OWN_PACKAGE, 3, u"de-DE", u"Einstellungen"), 0xFFFF);  // not a package language
  EXPECT_EQ(SetHiiString(DRIVER_OWN_PACKAGE, 3, u"en-US", nullptr), 0xFFFF);
}

TEST_F(HiiStringsTest, DisplayWidthsCountNineteenUnitsPerNarrowCell) {
  Start("en-US");
  host::HiiServices *hii = host::FindHiiServices(*machine);
  ASSERT_NE(hii, nullptr);
  std::string error;
  std::string font = std::string(FW_BUILD_DIR) + "/fonts/system-font.hpk";
  // Widths depend on the glyphs, so the font has to be loaded before anything is measured. It is
  // read from the build directory and must have been built beforehand.
  ASSERT_TRUE(hii->LoadSystemFontFile(font, &error)) << error;
  struct Case {
    const char16_t *text;
    UINTN width;
  } cases[] = {
      {u"Password", 8 * 19},          // eight 8-pixel glyphs: 8 cells
      {u"", 0},
      {u"\u4e2d\u6587", 4 * 19},      // two wide glyphs: 4 cells
      {u"A\u4e2d", 3 * 19},
      {u"\xE000\xE001", 2 * 19},      // no glyph: measured as blanks
  };
  for (const Case &c : cases) EXPECT_EQ(GetStringDisplayWidth(c.text), c.width);
  EXPECT_EQ(GetStringDisplayWidth(nullptr), 0u);
}

TEST(AnsiColourSequence, FieldsAndLengths) {
  // The result is the index of the closing m, or 0 when there is no sequence: in ESC[37m the m is
  // at index 4. A lone number goes to last, not first, and an empty final field gives 255.
  struct Case {
    const char16_t *text;
    UINTN result, first, second, last;
  } cases[] = {
      {u"\x1b[1;34;47mX", 9, 1, 34, 47},
      {u"\x1b[37m", 4, 99, 99, 37},
      {u"\x1b[m", 2, 99, 99, 99},
      {u"\x1b[1;m", 4, 1, 99, 255},
      {u"\x1b[11;22;333333m", 0, 99, 99, 99},  // the m at position 11 is too far
      {u"x[1m", 0, 99, 99, 99},
      {u"\x1b[1;2", 0, 99, 99, 99},
  };
  for (const Case &c : cases) {
    // Reset for each case, so that 99 afterwards means the parser left that field alone. The
    // outputs are compared only when a sequence was found.
    UINTN first = 99, second = 99, last = 99;
    EXPECT_EQ(ParseAnsiColourSequence(c.text, &first, &second, &last), c.result);
    if (c.result) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(second, c.second);
      EXPECT_EQ(last, c.last);
    }
  }
}

TEST_F(HiiStringsTest, TextRendersIntoABitmapOfTheSizeAsked) {
  Start("en-US");
  host::HiiServices *hii = host::FindHiiServices(*machine);
  std::string error;
  std::string font = std::string(FW_BUILD_DIR) + "/fonts/system-font.hpk";
  ASSERT_TRUE(hii->LoadSystemFontFile(font, &error)) << error;
  // The pixel fields run blue, green, red, reserved, so {128, 0, 0, 0} is a dark blue.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL white = {255, 255, 255, 0}, blue = {128, 0, 0, 0};
  UINTN width = 0, height = 0;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *bitmap = nullptr;
  ASSERT_EQ(GetHiiGlyphInfo(u"DEL", white, blue, &width, &bitmap, &height), EFI_SUCCESS);
  EXPECT_EQ(width, 3u * 8);
  EXPECT_EQ(height, 19u);
  ASSERT_NE(bitmap, nullptr);
  // Both colours are there: glyph pixels and background.
  bool fg = false, bg = false;
  // A bitmap of one flat colour would pass the size checks, so both colours are looked for. White
  // also has Blue 255, so testing for 128 with no red finds background pixels only.
  for (UINTN i = 0; i < width * height; i++) {
    if (bitmap[i].Red == 255) fg = true;
    if (bitmap[i].Blue == 128 && bitmap[i].Red == 0) bg = true;
  }
  EXPECT_TRUE(fg);
  EXPECT_TRUE(bg);
  // The call allocated the bitmap from the pool, and the caller has to free it.
  FreePoolBuffer(bitmap);
}
