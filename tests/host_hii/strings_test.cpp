// The HII string protocol over real string packages (every block form, ids that drift
// apart between languages), and the string-package compiler that makes the driver's
// package list.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hii_fixture.h"
#include "tools/hii/string_source.h"

namespace {

// en-US uses every block form; fr-FR counts its ids differently (no string 2, a string 9
// that en-US skips).
fwtools::Bytes EnglishPackage() {
  // Ids are counted, not stored: a string takes the next id in call order, so adding or removing a
  // block here moves the ids behind it and with them the 12, 313 and 314 that the tests below
  // expect.
  fwtools::StringPackageWriter w("en-US;en-GB", 1);
  w.Ucs2(u"English");                                    // 1
  w.Font(1, 19, EFI_HII_FONT_STYLE_BOLD, u"Sans");
  w.Ucs2Font(1, u"Main");                                // 2
  w.Ucs2Run({u"Setup", u"Version %s"});                  // 3, 4
  w.Ucs2RunFont(1, {u"Exit", u"Save"});                  // 5, 6
  // Takes an id of its own but reads back as the text of string 3, so looking up 7 gives "Setup".
  w.Duplicate(3);                                        // 7
  // 0xE9 is "é" in the initial state of SCSU, which is why this text needs no tag bytes and reads
  // back as "Café".
  w.Scsu("Caf\xE9");                                     // 8
  w.Extended(EFI_HII_SIBT_EXT1, 0x77, {1, 2, 3});        // no id
  w.Skip1(3);                                            // 9-11
  // A payload of 300 bytes is more than a one-byte length can count, so the reader has to use the
  // wider length field of this form to land on the block for "Twelve".
  w.Extended(EFI_HII_SIBT_EXT4, 0x78, fwtools::Bytes(300, 0xEE));
  w.Ucs2(u"Twelve");                                     // 12
  // A count of 300 does not fit in one byte either. The last id before it is 12, the skip covers
  // up to 12 + 300 = 312, and the next string is 313.
  w.Skip2(300);                                          // 13-312
  w.Ucs2(u"Last");                                       // 313
  return w.Finish();
}

// The counting here is 1, a skipped 2, six strings for 3 to 8, then 9. Nothing follows, so this
// package ends at 9 while the English one runs on to 313, and the two disagree about ids 2 and 9
// in opposite directions.
fwtools::Bytes FrenchPackage() {
  fwtools::StringPackageWriter w("fr-FR", 1);
  w.Ucs2(u"Français");  // 1
  w.Skip1(1);           // 2
  w.Ucs2Run({u"Configuration", u"Version %s", u"Quitter", u"Enregistrer", u"Configuration", u"Café"});  // 3-8
  w.Ucs2(u"Neuf");      // 9
  return w.Finish();
}

// Gives each test the two-language list under a new registration. gtest builds a new fixture
// object for every test, so the tests that change strings work on their own handle.
class StringsTest : public HiiTest {
 protected:
  void SetUp() override {
    // An overriding SetUp replaces the inherited one, so the base has to be called by hand, and
    // before the registration that builds on it.
    HiiTest::SetUp();
    // English goes in first, and the language lists expected further down ("en-US;fr-FR") follow
    // that order.
    list = MustRegister(fwtools::HiiPackageList(kListGuidA, {EnglishPackage(), FrenchPackage()}));
  }
  EFI_HII_HANDLE list = nullptr;
};

// Two failures are kept apart. An id that some other language of the list has gives
// EFI_INVALID_LANGUAGE, which tells the caller to try another language; an id that no language has
// gives EFI_NOT_FOUND. Id 9 in English is the first kind because French holds "Neuf" there, id 10
// is the second.
TEST_F(StringsTest, LookupsCountIdsPerLanguage) {
  struct Case {
    const char *language;
    EFI_STRING_ID id;
    EFI_STATUS status;
    std::u16string text;
  };
  const Case cases[] = {
      {"en-US", 1, EFI_SUCCESS, u"English"},
      {"en-US", 2, EFI_SUCCESS, u"Main"},
      {"en-US", 4, EFI_SUCCESS, u"Version %s"},
      {"en-US", 6, EFI_SUCCESS, u"Save"},
      {"en-US", 7, EFI_SUCCESS, u"Setup"},   // duplicate of 3
      {"en-US", 8, EFI_SUCCESS, u"Café"},    // SCSU without tags
      {"en-US", 12, EFI_SUCCESS, u"Twelve"}, // extended blocks take no id
      {"en-US", 313, EFI_SUCCESS, u"Last"},
      {"EN-us", 3, EFI_SUCCESS, u"Setup"},   // language tags ignore case
      {"fr-FR", 3, EFI_SUCCESS, u"Configuration"},
      {"fr-FR", 9, EFI_SUCCESS, u"Neuf"},
      {"fr-FR", 2, EFI_INVALID_LANGUAGE, u""},   // English has it, French skips it
      {"en-US", 9, EFI_INVALID_LANGUAGE, u""},   // French has it, English skips it
      {"de-DE", 1, EFI_INVALID_LANGUAGE, u""},   // no German package
      {"en-GB", 1, EFI_INVALID_LANGUAGE, u""},   // a secondary language is no package of its own
      {"en-US", 10, EFI_NOT_FOUND, u""},         // skipped everywhere
      {"en-US", 312, EFI_NOT_FOUND, u""},
      {"en-US", 314, EFI_NOT_FOUND, u""},
      {"en-US", 0, EFI_NOT_FOUND, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.id));
    // Declared inside the loop so that the text of an earlier case cannot linger: a failed lookup
    // has to leave it empty to match the table.
    std::u16string text;
    EXPECT_EQ(Get(list, c.language, c.id, &text), c.status);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(StringsTest, SizeProbeAnswersTheSizeAndRefusesBadBuffers) {
  // Sizes are in bytes and include the terminator: ten characters and a zero make 11 units, so 22
  // bytes. The case with need - 1 is therefore one byte short, not one character.
  const UINTN need = sizeof(u"Version %s");
  struct Case {
    bool buffer;
    UINTN size;
    EFI_STATUS status;
    UINTN size_after;
  };
  // A null buffer is a valid size probe only with size 0. With size 10 it is a bad parameter,
  // although 10 is also less than the 22 bytes needed, so the pointer check wins over the size
  // check and the size is left as it was.
  const Case cases[] = {
      {false, 0, EFI_BUFFER_TOO_SMALL, need},
      {true, 2, EFI_BUFFER_TOO_SMALL, need},
      {true, need - 1, EFI_BUFFER_TOO_SMALL, need},
      {true, need, EFI_SUCCESS, need},
      {true, 200, EFI_SUCCESS, need},
      {false, 10, EFI_INVALID_PARAMETER, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    // The fill value shows whether a refused call wrote anything. 100 units are 200 bytes, which
    // matches the largest size the table claims.
    std::vector<CHAR16> buf(100, 0xAAAA);
    UINTN size = c.size;
    EXPECT_EQ(str->GetString(str, "en-US", list, 4, c.buffer ? buf.data() : nullptr, &size, nullptr), c.status);
    EXPECT_EQ(size, c.size_after);
    if (c.status == EFI_SUCCESS) {
      // Building the string from a bare pointer stops at the first zero unit, so a match also
      // shows that the terminator was written over the fill.
      EXPECT_EQ(std::u16string(buf.data()), u"Version %s");
    } else {
      EXPECT_EQ(buf[0], 0xAAAA);  // nothing written
    }
  }
  UINTN size = 0;
  EXPECT_EQ(str->GetString(str, "en-US", list, 4, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(str->GetString(str, nullptr, list, 4, nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
}

// String 5 was written with font 1, which the English package declares as 19, bold, "Sans". The
// service hands that back as an allocated EFI_FONT_INFO that the caller must free.
TEST_F(StringsTest, FontOfAStringComesWithIt) {
  CHAR16 buf[32];
  UINTN size = sizeof(buf);
  EFI_FONT_INFO *info = nullptr;
  ASSERT_EQ(str->GetString(str, "en-US", list, 5, buf, &size, &info), EFI_SUCCESS);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FontSize, 19);
  EXPECT_EQ(info->FontStyle, EFI_HII_FONT_STYLE_BOLD);
  EXPECT_EQ(U16(info->FontName), u"Sans");
  bs->FreePool(info);
  // A pointer that is not null beforehand, so the null expected below can only have been written
  // by GetString.
  info = (EFI_FONT_INFO *)1;
  // The first call left the byte size of "Exit" here, which is 10. "Setup" needs 12, so without
  // this reset the second call would fail as too small.
  size = sizeof(buf);
  ASSERT_EQ(str->GetString(str, "en-US", list, 3, buf, &size, &info), EFI_SUCCESS);
  EXPECT_EQ(info, nullptr);  // a string without a font
}

TEST_F(StringsTest, SetStringChangesOneLanguage) {
  // EFI_STRING points to non-const characters, hence the casts on the literals. The last argument
  // is the font, and null gives none.
  ASSERT_EQ(str->SetString(str, list, 3, "en-US", (EFI_STRING)u"Setup Utility", nullptr), EFI_SUCCESS);
  // An id the list knows but French skips can get its French text.
  ASSERT_EQ(str->SetString(str, list, 2, "fr-FR", (EFI_STRING)u"Principal", nullptr), EFI_SUCCESS);
  struct Case {
    const char *language;
    EFI_STRING_ID id;
    std::u16string text;
  };
  // Besides the two changed strings, the table checks the same ids in the other language, and id
  // 313 to show that the strings behind a change keep their ids.
  for (const Case &c : {Case{"en-US", 3, u"Setup Utility"}, Case{"fr-FR", 3, u"Configuration"},
                        Case{"fr-FR", 2, u"Principal"}, Case{"en-US", 2, u"Main"}, Case{"en-US", 313, u"Last"}}) {
    std::u16string text;
    EXPECT_EQ(Get(list, c.language, c.id, &text), EFI_SUCCESS);
    EXPECT_EQ(text, c.text);
  }
  // 314 is one past the highest id. A language without a package gives EFI_NOT_FOUND here, whereas
  // GetString answers EFI_INVALID_LANGUAGE for it.
  EXPECT_EQ(str->SetString(str, list, 314, "en-US", (EFI_STRING)u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(str->SetString(str, list, 1, "de-DE", (EFI_STRING)u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(str->SetString(str, list, 1, "en-US", nullptr, nullptr), EFI_INVALID_PARAMETER);

  // The changed packages export in their canonical form and register again as they are.
  fwtools::Bytes exported = Export(list);
  // A package list begins with its GUID, so overwriting the first 16 bytes gives the copy an
  // identity of its own while the original stays registered.
  memcpy(exported.data(), &kListGuidB, sizeof(kListGuidB));
  EFI_HII_HANDLE copy = MustRegister(exported);
  std::u16string text;
  EXPECT_EQ(Get(copy, "fr-FR", 2, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"Principal");
  // String 7 was a duplicate of string 3, which now reads "Setup Utility". It must still give the
  // old text, so changing a string may not reach through to its duplicates.
  EXPECT_EQ(Get(copy, "en-US", 7, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"Setup");
  CHAR16 buf[16];
  UINTN size = sizeof(buf);
  EFI_FONT_INFO *info = nullptr;
  // English string 2 was not touched by the calls above, so its font has to come through the
  // change of its neighbour, the export and the new registration.
  ASSERT_EQ(str->GetString(str, "en-US", copy, 2, buf, &size, &info), EFI_SUCCESS);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(U16(info->FontName), u"Sans");
  bs->FreePool(info);
}

TEST_F(StringsTest, NewStringTakesOneIdForTheWholeList) {
  EFI_STRING_ID id = 0;
  ASSERT_EQ(str->NewString(str, list, &id, "fr-FR", nullptr, (EFI_STRING)u"Bonjour", nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 314);  // past the highest id of any language (en-US counts 313)
  std::u16string text;
  // The string was given for French only, yet the id must work in every language of the list at
  // once. English returns the French text until it is given its own.
  for (const char *lang : {"fr-FR", "en-US"}) {
    EXPECT_EQ(Get(list, lang, id, &text), EFI_SUCCESS) << lang;
    EXPECT_EQ(text, u"Bonjour");
  }
  // The engine's pattern: a new string, then its text in the other languages.
  ASSERT_EQ(str->SetString(str, list, id, "en-US", (EFI_STRING)u"Hello", nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get(list, "en-US", id, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"Hello");

  // A language without a package gets one, named by a string of its own.
  EFI_STRING_ID ja = 0;
  // This single call uses two ids. After 314 the language name takes 315 and the text itself 316,
  // and the existing languages can read the new text as well.
  ASSERT_EQ(str->NewString(str, list, &ja, "ja-JP", u"日本語", (EFI_STRING)u"設定", nullptr), EFI_SUCCESS);
  EXPECT_EQ(ja, 316);  // 315 holds the language's name
  EXPECT_EQ(Get(list, "ja-JP", 315, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"日本語");
  EXPECT_EQ(Get(list, "en-US", ja, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"設定");
  char langs[64];
  UINTN size = sizeof(langs);
  ASSERT_EQ(str->GetLanguages(str, list, langs, &size), EFI_SUCCESS);
  EXPECT_STREQ(langs, "en-US;fr-FR;ja-JP");

  EXPECT_EQ(str->NewString(str, list, nullptr, "fr-FR", nullptr, (EFI_STRING)u"x", nullptr), EFI_INVALID_PARAMETER);
  // The address of a local variable serves as a handle that the database did not hand out.
  EXPECT_EQ(str->NewString(str, (EFI_HII_HANDLE)&id, &id, "fr-FR", nullptr, (EFI_STRING)u"x", nullptr), EFI_NOT_FOUND);
}

TEST_F(StringsTest, LanguagesAndSecondaryLanguages) {
  struct Case {
    const char *primary;  // null: GetLanguages
    UINTN size;
    EFI_STATUS status;
    std::string text;
    UINTN size_after;
  };
  // Sizes count the terminator: "en-US;fr-FR" is 11 characters, so 12, and "en-GB" gives 6. A
  // language without secondary languages succeeds with an empty string of size 1, while an unknown
  // one leaves the caller's 64 alone.
  const Case cases[] = {
      {nullptr, 0, EFI_BUFFER_TOO_SMALL, "", 12},
      {nullptr, 64, EFI_SUCCESS, "en-US;fr-FR", 12},
      {"en-US", 0, EFI_BUFFER_TOO_SMALL, "", 6},
      {"en-US", 64, EFI_SUCCESS, "en-GB", 6},
      {"fr-FR", 64, EFI_SUCCESS, "", 1},
      {"de-DE", 64, EFI_INVALID_LANGUAGE, "", 64},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.primary ? c.primary : "all");
    // Zero-filled so that it reads as an empty string when a call writes nothing, which the
    // failing cases rely on.
    char buf[64] = {};
    UINTN size = c.size;
    EFI_STATUS s = c.primary ? str->GetSecondaryLanguages(str, list, c.primary, c.size ? buf : nullptr, &size)
                             : str->GetLanguages(str, list, c.size ? buf : nullptr, &size);
    EXPECT_EQ(s, c.status);
    EXPECT_EQ(size, c.size_after);
    EXPECT_EQ(std::string(buf), c.text);
  }
}

// --- The string-package compiler ---

const char kEnglish[] =
    "# Setup strings, English\n"
    "language en-US\n"
    "font 2 \"System\" 19 bold\n"
    "1 STR_LANGUAGE_NAME \"English\"\n"
    "0x0003 STR_SETUP_TITLE \"Setup \\\"Utility\\\"\"\n"
    "4 STR_VERSION_LINE \"Version %s\" \" (build\\t%d)\\r\\n\"\n"
    "   \n"
    "9 STR_ENABLED font=2 \"Enabled \\u2192 \xE2\x9C\x93\"\n"
    "700 STR_LAST \"End\"  # a comment after the text\n";
// Shares ids 1 and 3 with the English source under the same names, leaves out 4 and 9, and adds 5,
// which English lacks. That gives the compiler gaps on both sides to fill with skips.
const char kGerman[] =
    "language de-DE\n"
    "1 STR_LANGUAGE_NAME \"Deutsch\"\n"
    "3 STR_SETUP_TITLE \"Einstellungen\"\n"
    "5 STR_GERMAN_ONLY \"Größe\"\n";

// Uses EXPECT because gtest's fatal ASSERT macros need a function that returns void. After a
// failure the caller still receives whatever was parsed so far.
fwtools::StringSource Parse(const char *text, const char *file) {
  fwtools::StringSource s;
  std::string error;
  EXPECT_TRUE(fwtools::ParseStringSource(text, file, &s, &error)) << error;
  return s;
}

// Runs on the plain HiiTest fixture, since the list under test is the compiled one. Text goes from
// source to package bytes to the database and back through GetString, so the compiler and the
// driver check each other.
TEST_F(HiiTest, CompiledSourcesReadBackThroughTheStringProtocol) {
  std::vector<fwtools::StringSource> sources = {Parse(kEnglish, "en-US.txt"), Parse(kGerman, "de-DE.txt")};
  fwtools::Bytes package_list;
  std::string error;
  ASSERT_TRUE(fwtools::CompileStringPackageList(sources, kListGuidA, &package_list, &error)) << error;
  EFI_HII_HANDLE h = MustRegister(package_list);
  struct Case {
    const char *language;
    EFI_STRING_ID id;
    EFI_STATUS status;
    std::u16string text;
  };
  // Id 4 shows two quoted pieces on one line joined into one string. Id 9 mixes an escape with raw
  // UTF-8: the bytes E2 9C 93 become the single unit 0x2713.
  const Case cases[] = {
      {"en-US", 3, EFI_SUCCESS, u"Setup \"Utility\""},
      {"en-US", 4, EFI_SUCCESS, u"Version %s (build\t%d)\r\n"},
      {"en-US", 9, EFI_SUCCESS, u"Enabled \u2192 \u2713"},
      {"en-US", 700, EFI_SUCCESS, u"End"},
      {"de-DE", 3, EFI_SUCCESS, u"Einstellungen"},
      {"de-DE", 5, EFI_SUCCESS, u"Größe"},
      {"de-DE", 4, EFI_INVALID_LANGUAGE, u""},  // not translated: the engine falls back
      {"en-US", 5, EFI_INVALID_LANGUAGE, u""},
      {"en-US", 2, EFI_NOT_FOUND, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.id));
    std::u16string text;
    EXPECT_EQ(Get(h, c.language, c.id, &text), c.status);
    EXPECT_EQ(text, c.text);
  }
  CHAR16 buf[32];
  UINTN size = sizeof(buf);
  EFI_FONT_INFO *info = nullptr;
  ASSERT_EQ(str->GetString(str, "en-US", h, 9, buf, &size, &info), EFI_SUCCESS);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FontStyle, EFI_HII_FONT_STYLE_BOLD);
  bs->FreePool(info);

  // The header merges the names of all sources. STR_GERMAN_ONLY comes from the second file but has
  // id 5, so it must stand before STR_ENABLED with id 9.
  std::string header = fwtools::StringIdHeader(sources, "en-US.txt, de-DE.txt");
  EXPECT_NE(header.find("inline constexpr uint16_t STR_SETUP_TITLE = 0x0003;\n"), std::string::npos);
  EXPECT_NE(header.find("inline constexpr uint16_t STR_VERSION_LINE = 0x0004;\n"), std::string::npos);
  EXPECT_NE(header.find("inline constexpr uint16_t STR_GERMAN_ONLY = 0x0005;\n"), std::string::npos);
  EXPECT_LT(header.find("STR_GERMAN_ONLY"), header.find("STR_ENABLED"));  // in id order
}

TEST(StringSourceTest, MistakesAreReportedWithFileAndLine) {
  struct Case {
    const char *text;
    const char *message;
  };
  // Ids must fit 16 bits and 0 is not one, so 65536 is the first value refused at the top. Lines
  // count from 1. The last case carries no line number because a missing language is known only
  // once the whole file has been read.
  const Case cases[] = {
      {"1 STR_A \"a\"\n", "x.txt:1: a string comes before the language line"},
      {"language en-US\n0 STR_A \"a\"\n", "x.txt:2: \"0\" is not a string id"},
      {"language en-US\n65536 STR_A \"a\"\n", "x.txt:2: \"65536\" is not a string id"},
      {"language en-US\n1 9A \"a\"\n", "x.txt:2: \"9A\" is not a C identifier"},
      {"language en-US\n1 STR_A \"a\n", "x.txt:2: the quoted text is not closed"},
      {"language en-US\n1 STR_A \"\\q\"\n", "x.txt:2: unknown escape \\q"},
      {"language en-US\n1 STR_A \"\\u12\"\n", "x.txt:2: \\u needs four hex digits"},
      {"language en-US\n1 STR_A \"\\u0000\"\n", "x.txt:2: \\u0000 cannot be part of a string"},
      {"language en-US\n1 STR_A \"\xF0\x9F\x98\x80\"\n", "x.txt:2: text is not UTF-8"},
      {"language en-US\n1 STR_A \"a\" b\n", "x.txt:2: text after the string"},
      {"language en-US\n1 STR_A \"a\"\n1 STR_B \"b\"\n", "x.txt:3: string id 1 is given twice"},
      {"language en-US\n1 STR_A \"a\"\n2 STR_A \"b\"\n", "x.txt:3: name STR_A is given twice"},
      {"language en-US\n1 STR_A font=3 \"a\"\n", "x.txt:2: font 3 is not declared before"},
      {"language en-US\nlanguage fr-FR\n", "x.txt:2: the language is given twice"},
      {"# nothing\n", "x.txt: the file names no language"},
  };
  for (const Case &c : cases) {
    fwtools::StringSource s;
    std::string error;
    EXPECT_FALSE(fwtools::ParseStringSource(c.text, "x.txt", &s, &error)) << c.text;
    // Only the start of the message is compared, so the parser may add detail behind it. A message
    // that is too short still fails.
    EXPECT_EQ(error.substr(0, strlen(c.message)), c.message) << error;
  }
  // Across languages a name keeps its id, an id its name, and a language comes once.
  struct Pair {
    const char *a, *b, *message;
  };
  // Each source is valid by itself, so the conflict can only show when both are compiled together.
  // The third pair shows that languages are compared without regard to case.
  const Pair pairs[] = {
      {"language en-US\n3 STR_A \"a\"\n", "language fr-FR\n4 STR_A \"a\"\n", "STR_A has id 4 here but 3"},
      {"language en-US\n3 STR_A \"a\"\n", "language fr-FR\n3 STR_B \"a\"\n", "id 3 is STR_B here but STR_A"},
      {"language en-US\n", "language EN-us\n", "language EN-us is given by another file too"},
  };
  for (const Pair &p : pairs) {
    std::vector<fwtools::StringSource> sources(2);
    std::string error;
    ASSERT_TRUE(fwtools::ParseStringSource(p.a, "a.txt", &sources[0], &error));
    ASSERT_TRUE(fwtools::ParseStringSource(p.b, "b.txt", &sources[1], &error));
    fwtools::Bytes out;
    EXPECT_FALSE(fwtools::CompileStringPackageList(sources, kListGuidA, &out, &error));
    EXPECT_NE(error.find(p.message), std::string::npos) << error;
  }
}

// The command line as the build runs it.
TEST_F(HiiTest, StringCompilerCommandWritesPackageListAndHeader) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array, and the name
  // is copied only after the call.
  char dir_template[] = "/tmp/fw-strpkg-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(dir + "/en-US.txt") << kEnglish;
  std::ofstream(dir + "/de-DE.txt") << kGerman;
  std::string cmd = std::string(FW_STRPKG_TOOL) + " --guid 11111111-2222-3333-4444-555555555501 --out " + dir +
                    "/strings.hpk --header " + dir + "/strings.h " + dir + "/en-US.txt " + dir + "/de-DE.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(dir + "/strings.hpk", std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  fwtools::Bytes list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EFI_HII_HANDLE h = MustRegister(list);
  std::u16string text;
  EXPECT_EQ(Get(h, "en-US", 3, &text), EFI_SUCCESS);
  EXPECT_EQ(text, u"Setup \"Utility\"");
  std::stringstream header;
  header << std::ifstream(dir + "/strings.h").rdbuf();
  EXPECT_NE(header.str().find("STR_SETUP_TITLE = 0x0003;"), std::string::npos);
  // A broken source fails the command and names the line.
  std::ofstream(dir + "/bad.txt") << "language ko-KR\n7 STR_X \"unterminated\n";
  // Standard error goes to a file so that the test can look for the message, which must carry the
  // same file and line form that the parser reports.
  std::string bad = std::string(FW_STRPKG_TOOL) + " --guid 11111111-2222-3333-4444-555555555501 --out " + dir +
                    "/bad.hpk " + dir + "/bad.txt 2>" + dir + "/err.txt";
  EXPECT_NE(std::system(bad.c_str()), 0);
  std::stringstream err;
  err << std::ifstream(dir + "/err.txt").rdbuf();
  EXPECT_NE(err.str().find("bad.txt:2: the quoted text is not closed"), std::string::npos) << err.str();
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
