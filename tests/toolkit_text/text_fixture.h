// Tests of the toolkit's text on a simulated machine: the GUI's real fonts added to the
// font table from the host's font files, widgets owned by the test and destroyed before
// the fonts go, and an oracle of the measuring rule computed from the glyph cache.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pool.h"
#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/text_element.h"

namespace text_test {

constexpr const char *kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char *kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

inline const EFI_GUID kRegularKey = GUI_FONT_REGULAR_GUID;
inline const EFI_GUID kBoldKey = GUI_FONT_BOLD_GUID;
inline const EFI_GUID kCjkKey = GUI_FONT_CJK_GUID;

inline std::vector<uint8_t> ReadHostFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TextTest : public toolkit_test::ToolkitTest {
 protected:
  void TearDown() override {
    for (CWidget *w : owned_) w->DeletingDestructor(1);
    owned_.clear();
    FreeGuiFonts();
    toolkit_test::ToolkitTest::TearDown();
  }

  // The font file at path in the table under key (the table owns the pool copy).
  void AddFont(const EFI_GUID &key, const char *path) {
    std::vector<uint8_t> bytes = ReadHostFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    VOID *data = AllocatePoolBuffer(bytes.size());
    ASSERT_NE(data, nullptr);
    memcpy(data, bytes.data(), bytes.size());
    ASSERT_EQ(AddGuiFont(&key, data, bytes.size()), EFI_SUCCESS) << path;
  }
  void LatinFonts() { AddFont(kRegularKey, kRegularFont); }
  void AllFonts() {
    AddFont(kRegularKey, kRegularFont);
    AddFont(kBoldKey, kBoldFont);
    AddFont(kCjkKey, kCjkFont);
  }

  static SkPaint PaintFor(float size, const EFI_GUID *key = nullptr) {
    SkPaint p;
    p.setAntiAlias(true);
    p.setTextEncoding(SkPaint::kUTF16_TextEncoding);
    p.setTypeface(FindGuiTypeface(key));
    p.setTextSize(size);
    return p;
  }

  // A root the test owns, destroyed before the fonts.
  CWidget *OwnedRoot(INT32 w, INT32 h) {
    CWidget *root = CreateWidget(nullptr);
    root->SetWidth(w);
    root->SetHeight(h);
    owned_.push_back(root);
    return root;
  }

  // A text element under parent with the creator's reference dropped.
  static CTextElement *NewText(CWidget *parent) {
    CTextElement *e = new CTextElement(parent);
    EXPECT_NE(e, nullptr);
    EXPECT_NE(e->Widget, nullptr);
    e->SetWidget(nullptr);
    return e;
  }

  static INT32 Width(const std::u16string &s, const SkPaint &p) {
    const CHAR16 *t = (const CHAR16 *)s.c_str();
    return MeasureTextWidth(t, t + s.size(), &p);
  }

  // What the characters drawn one after the other take: their whole-pixel advances.
  static INT32 DrawnWidth(const std::u16string &s, const SkPaint &p) {
    SkTypeface *face = p.getTypeface();
    if (face == nullptr) return 0;
    SkGlyphCache *cache = face->findOrCreateCache(p.getTextSize(), p.isAntiAlias());
    INT32 sum = 0;
    for (char16_t c : s) sum += (INT32)(cache->getUnicharMetrics(c).fAdvanceX / 65536);
    SkGlyphCache::AttachCache(cache);
    return sum;
  }
  // The room a text is given: its measure, or its drawn width when that is more.
  static INT32 Extent(const std::u16string &s, const SkPaint &p) {
    return std::max(Width(s, p), DrawnWidth(s, p));
  }

  // The measuring rule computed independently: advances plus the whole-pixel correction
  // floor((lsb - previous rsb + 32) / 64), in 16.16.
  static int64_t OracleSum(SkTypeface *face, float size, const std::u16string &s) {
    SkGlyphCache *cache = face->findOrCreateCache(size, true);
    int64_t sum = 0;
    int previous = 0;
    for (char16_t ch : s) {
      const SkGlyph &g = cache->getUnicharMetrics(ch);
      int delta = g.fLsbDelta - previous + 32;
      sum += g.fAdvanceX + (int64_t)std::floor(delta / 64.0) * 65536;
      previous = g.fRsbDelta;
    }
    SkGlyphCache::AttachCache(cache);
    return sum;
  }

 private:
  std::vector<CWidget *> owned_;
};

}  // namespace text_test
