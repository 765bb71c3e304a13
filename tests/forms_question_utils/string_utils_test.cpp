// Widths of a control's strings in character cells and one text set in every language
// of the engine's language list.
#include "tests/forms_support/forms_fixture.h"

#include "common/pool.h"
#include "engine/language_table.h"
#include "forms/question_conditions.h"

namespace forms_test {
namespace {

class StringUtilsTest : public FormsTest {
 protected:
  void TearDown() override {
    gLanguageTable = nullptr;
    gLanguageCount = 0;
    FreeGlyphWidthTable();
    FormsTest::TearDown();
  }

  // Publishes a form set whose strings are the fixture's and `extra` (ids from
  // kStringCount on), in the given languages (the texts are the same in each).
  EFI_HII_HANDLE PublishStrings(const std::vector<std::u16string> &extra,
                                const std::vector<std::string> &languages = {"en-US"}) {
    fwtools::IfrStrings strings(languages);
    const char16_t *fixture[] = {u"Test Forms", u"Help", u"Prompt A", u"Prompt B", u"Prompt C", u"Off", u"On",
                                 u"FanTarget", u"LedColour", u"Values do not fit", u"CONFIG"};
    for (const char16_t *t : fixture) strings.Add(t);
    for (const std::u16string &t : extra) strings.Add(t);
    IfrBuilder b;
    b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Form(1, kTitle).Subtitle(kPromptA).End();
    b.End();
    fwtools::HiiFormsDriver &d = Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), strings.Packages())});
    EXPECT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    return d.hii_handles()[0];
  }

  void LoadFont() {
    host::HiiServices *hii = host::FindHiiServices(*machine);
    ASSERT_NE(hii, nullptr);
    std::string error;
    ASSERT_TRUE(hii->LoadSystemFontFile(std::string(FW_BUILD_DIR) + "/fonts/system-font.hpk", &error)) << error;
  }

  // Makes the engine's language list.
  void UseLanguages(const std::vector<const char16_t *> &codes) {
    languages.assign(codes.size(), LANGUAGE_ENTRY{});
    for (size_t i = 0; i < codes.size(); i++) languages[i].WideCode = (CHAR16 *)codes[i];
    gLanguageTable = languages.data();
    gLanguageCount = languages.size();
  }

  std::u16string Text(EFI_HII_HANDLE handle, EFI_STRING_ID id, const char16_t *language) {
    CHAR16 *s = GetHiiStringWithFallback(handle, id, language);
    std::u16string out = s ? std::u16string((const char16_t *)s) : u"<none>";
    if (s) FreePoolBuffer(s);
    return out;
  }

  std::vector<LANGUAGE_ENTRY> languages;
};

TEST_F(StringUtilsTest, WidthsInCellsOfWholeTextsAndOfTheirWidestLine) {
  std::vector<std::u16string> texts = {
      u"Short\r\nA second, longer line",   // 21 cells on its second line
      u"The first line is long\r\nshort",  // 22 on its first
      u"a\r\nmiddle line\r\nb",            // 11 in the middle
      u"Ends with a break\r\n",            // 17
      u"",
  };
  EFI_HII_HANDLE handle = PublishStrings(texts);
  LoadFont();
  const EFI_STRING_ID first = kStringCount;
  struct Case {
    EFI_STRING_ID id;
    UINTN widest_line;
  } lines[] = {
      {first, 21}, {EFI_STRING_ID(first + 1), 22}, {EFI_STRING_ID(first + 2), 11}, {EFI_STRING_ID(first + 3), 17},
      {EFI_STRING_ID(first + 4), 0},
      {kPromptA, 8},   // one line
      {0xFFFF, 0},
      {300, 0},        // no such string
  };
  for (const Case &c : lines) EXPECT_EQ(GetStringIdMaxLineWidth(handle, c.id), c.widest_line) << c.id;

  struct WholeCase {
    EFI_STRING_ID id;
    UINTN cells;
  } whole[] = {{kPromptA, 8}, {kOptionOff, 3}, {EFI_STRING_ID(first + 4), 0}, {0xFFFF, 0}, {300, 0}};
  for (const WholeCase &c : whole) EXPECT_EQ(GetStringIdDisplayWidth(handle, c.id), c.cells) << c.id;
}

TEST_F(StringUtilsTest, OneTextIsSetUnderOneIdInEveryLanguage) {
  EFI_HII_HANDLE handle = PublishStrings({}, {"en-US", "fr-FR", "de-DE"});
  struct Case {
    const char *name;
    std::vector<const char16_t *> languages;
    EFI_STRING_ID id;
    bool creates;                              // a new id is expected
    std::vector<const char16_t *> written;     // languages that then hold the text
  } cases[] = {
      {"a new string", {u"en-US", u"fr-FR", u"de-DE"}, 0, true, {u"en-US", u"fr-FR", u"de-DE"}},
      {"a new string after a refusing language", {u"xx-YY", u"fr-FR", u"de-DE"}, 0, true, {u"fr-FR", u"de-DE"}},
      {"an existing string", {u"en-US", u"fr-FR", u"de-DE"}, kPromptB, false, {u"en-US", u"fr-FR", u"de-DE"}},
      {"an existing string, one language refusing", {u"fr-FR", u"xx-YY", u"de-DE"}, kPromptC, false,
       {u"fr-FR", u"de-DE"}},
  };
  int n = 0;
  EFI_STRING_ID next_new = kStringCount;  // the package's ids are taken one past the highest
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text = u"Text " + std::u16string(1, char16_t(u'A' + n++));
    UseLanguages(c.languages);
    EFI_STRING_ID id = SetHiiStringAllLanguages(handle, c.id, (const CHAR16 *)text.c_str());
    if (c.creates) {
      // Created once: the first free id is the one, and no further id came into being.
      EXPECT_EQ(id, next_new++);
      EXPECT_EQ(Text(handle, EFI_STRING_ID(id + 1), u"en-US"), u"<none>");
      EXPECT_EQ(Text(handle, EFI_STRING_ID(id + 1), u"de-DE"), u"<none>");
    } else {
      EXPECT_EQ(id, c.id);
    }
    for (const char16_t *language : c.written) EXPECT_EQ(Text(handle, id, language), text);
  }
}

TEST_F(StringUtilsTest, LanguagesThatAllRefuseLeaveTheIdAsGiven) {
  EFI_HII_HANDLE handle = PublishStrings({}, {"en-US"});
  UseLanguages({u"xx-YY", u"zz-ZZ"});
  EXPECT_EQ(SetHiiStringAllLanguages(handle, 0, (const CHAR16 *)u"Nothing"), 0);
  EXPECT_EQ(SetHiiStringAllLanguages(handle, kPromptA, (const CHAR16 *)u"Nothing"), kPromptA);
  EXPECT_EQ(Text(handle, kPromptA, u"en-US"), u"Prompt A");
  UseLanguages({u"en-US"});
  EXPECT_EQ(SetHiiStringAllLanguages(handle, kPromptA, nullptr), kPromptA);
  EXPECT_EQ(Text(handle, kPromptA, u"en-US"), u"Prompt A");
  UseLanguages({});
  EXPECT_EQ(SetHiiStringAllLanguages(handle, 0, (const CHAR16 *)u"Nothing"), 0);
}

}  // namespace
}  // namespace forms_test
