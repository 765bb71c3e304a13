// The GUI's fonts as the board ships them: read from the board's firmware volume on the
// simulated machine, covering every string of the driver's nine languages, and the text
// the element draws reaching the simulator's view of the screen.
#include <set>

#include "platform/host/hii_packages.h"
#include "sim/screen_search.h"
#include "tests/toolkit_text/text_fixture.h"

namespace text_test {
namespace {

class GuiBoardFontsTest : public TextTest {
 protected:
  void AddBoardVolume() {
    std::vector<uint8_t> volume =
        ReadHostFile(std::string(FW_BUILD_DIR) + "/boards/x120m/firmware.fv");
    ASSERT_FALSE(volume.empty()) << "the board's firmware volume is built with the project";
    std::string error;
    ASSERT_NE(machine->volumes.AddVolume(volume, &error), nullptr) << error;
  }
};

TEST_F(GuiBoardFontsTest, TheBoardsVolumeCarriesTheThreeFontsInTheirOrder) {
  AddBoardVolume();
  ASSERT_EQ(LoadGuiFonts(), EFI_SUCCESS);
  ASSERT_EQ(gFontTable.Count, 3);
  const EFI_GUID order[] = {kRegularKey, kBoldKey, kCjkKey};
  const char *files[] = {kRegularFont, kBoldFont, kCjkFont};
  for (int i = 0; i < 3; i++) {
    FONT_ENTRY &e = gFontTable.Entries[i];
    EXPECT_EQ(memcmp(&e.FileGuid, &order[i], sizeof(EFI_GUID)), 0) << i;
    ASSERT_NE(e.Typeface, nullptr) << i;
    ASSERT_NE(e.Stream, nullptr) << i;
    // The typeface reads the file's bytes in place.
    EXPECT_EQ(e.Stream->getMemoryBase(), e.Data) << i;
    std::vector<uint8_t> host = ReadHostFile(files[i]);
    ASSERT_EQ(e.Stream->getLength(), host.size()) << i;
    EXPECT_EQ(memcmp(e.Data, host.data(), host.size()), 0) << i;
  }
  // The CJK face (a collection of several) is the first one, and it has the glyphs.
  EXPECT_NE(TypefaceForCodePoint(gFontTable.Entries[0].Typeface, 0x8BBE),
            gFontTable.Entries[0].Typeface);
  // Loading again while loaded changes nothing.
  EXPECT_EQ(LoadGuiFonts(), EFI_SUCCESS);
  EXPECT_EQ(gFontTable.Count, 3);
  FreeGuiFonts();
  EXPECT_EQ(gFontTable.Count, 0);
  EXPECT_EQ(gFontTable.Entries, nullptr);
}

TEST_F(GuiBoardFontsTest, WithoutFontFilesTheTableStaysEmpty) {
  EXPECT_EQ(LoadGuiFonts(), EFI_NOT_FOUND);
  EXPECT_EQ(gFontTable.Count, 0);
  EXPECT_EQ(FindGuiTypeface(nullptr), nullptr);
}

// Every character of every string of the driver's string packages has a glyph in one of
// the GUI's fonts (control characters, which are never drawn as glyphs, aside).
TEST_F(GuiBoardFontsTest, EveryStringOfEveryLanguageHasItsGlyphs) {
  AllFonts();
  std::vector<uint8_t> list =
      ReadHostFile(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk");
  ASSERT_FALSE(list.empty());
  std::vector<host::PackageView> packages;
  std::string error;
  ASSERT_TRUE(host::ParsePackageList(list.data(), list.size(), &packages, &error)) << error;
  std::vector<SkGlyphCache *> caches;
  for (UINT16 i = 0; i < gFontTable.Count; i++)
    caches.push_back(gFontTable.Entries[i].Typeface->findOrCreateCache(12, true));
  std::set<std::string> languages;
  std::map<std::string, std::set<uint32_t>> missing;
  size_t strings = 0;
  for (const host::PackageView &view : packages) {
    if (view.type != 0x04) continue;  // string packages
    host::HiiStringPackage package;
    ASSERT_TRUE(
        host::HiiStringPackage::Parse(list.data() + view.offset, view.length, &package, &error))
        << error;
    languages.insert(package.primary_language());
    for (size_t id = 1; id <= package.id_count(); id++) {
      const host::HiiStringEntry *entry = package.Find((uint16_t)id);
      if (entry == nullptr || !entry->present) continue;
      strings++;
      const std::u16string &t = entry->text;
      for (size_t k = 0; k < t.size(); k++) {
        uint32_t cp = t[k];
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < t.size())
          cp = 0x10000 + ((cp - 0xD800) << 10) + (t[++k] - 0xDC00);
        if (cp < 0x20 || cp == 0x7F) continue;
        bool found = false;
        for (SkGlyphCache *c : caches) found = found || c->unicharToGlyph((SkUnichar)cp) != 0;
        if (!found) missing[package.primary_language()].insert(cp);
      }
    }
  }
  for (SkGlyphCache *c : caches) SkGlyphCache::AttachCache(c);
  EXPECT_EQ(languages.size(), 9u);
  EXPECT_GT(strings, 9u);
  for (const auto &[language, points] : missing) {
    std::string list_text;
    for (uint32_t cp : points) {
      char hex[16];
      snprintf(hex, sizeof hex, " U+%04X", cp);
      list_text += hex;
    }
    ADD_FAILURE() << language << " has characters without a glyph:" << list_text;
  }
}

TEST_F(GuiBoardFontsTest, DrawnTextReachesTheSimulatorsScreen) {
  AllFonts();
  ConnectConsoles();
  CWidget *screen = Screen(1024, 768);
  CTextElement *label = NewText(screen);
  label->Widget->SetX(100);
  label->Widget->SetY(200);
  label->Widget->SetWidth(400);
  label->Widget->SetHeight(40);
  label->Widget->SetForegroundColor(0xFF000000);
  std::u16string text = u"Boot \x1b[0;31;40mPriority \u542F\u52A8";
  label->LayoutText((const CHAR16 *)text.c_str());
  // A text of one ink and one font is one run on the screen, whatever its letters.
  CTextElement *plain = NewText(screen);
  plain->Widget->SetX(100);
  plain->Widget->SetY(300);
  plain->Widget->SetWidth(400);
  plain->Widget->SetHeight(40);
  plain->Widget->SetForegroundColor(0xFF000000);
  std::u16string exit = u"Exit the setup after saving; fit the fifth item";
  plain->LayoutText((const CHAR16 *)exit.c_str());
  Pass(2);
  ASSERT_TRUE(machine->screen.texts);
  std::vector<host::ScreenText> runs = machine->screen.texts();
  bool found = false;
  for (const sim::ScreenLine &line : sim::ComposeLines(runs)) {
    if (line.text.find(u"Boot Priority \u542F\u52A8") != std::u16string::npos) {
      found = true;
      EXPECT_GE(line.rect.x, 100);
      EXPECT_GE(line.rect.y, 200);
      EXPECT_LE(line.rect.y + line.rect.height, 240 + 2);
    }
  }
  EXPECT_TRUE(found) << "the label's text is not on the screen";
  bool whole = false;
  for (const host::ScreenText &run : runs) whole = whole || run.text == exit;
  EXPECT_TRUE(whole) << "the plain label is not one run";
}

}  // namespace
}  // namespace text_test
