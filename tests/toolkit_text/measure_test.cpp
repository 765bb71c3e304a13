// Measuring and line breaking: the 16.16 sums with their kerning step, the fitting and
// wrapping rules, surrogate pairs and the fallback to the font that has a glyph.
#include "tests/toolkit_text/text_fixture.h"

namespace text_test {
namespace {

// These tests load real font files into the global font table, then compare measuring, fitting,
// wrapping and font lookup with sums taken from the glyph cache. A test must add its fonts before
// it builds a paint, because PaintFor looks the typeface up in the table at that moment. The
// expected widths come from OracleSum, which adds 16.16 advances and whole-pixel corrections, so
// they follow the installed fonts and are not fixed numbers. The later tests cover the table
// itself: key lookup, its capacity, refused data, and a paint that outlives the table's entries.
class TextMeasureTest : public TextTest {};

TEST_F(TextMeasureTest, WidthsFollowTheAdvanceSumsWithTheirWholePixelCorrection) {
  LatinFonts();
  SkTypeface *face = FindGuiTypeface(nullptr);
  ASSERT_NE(face, nullptr);
  for (float size : {12.0f, 18.0f, 23.0f}) {
    for (std::u16string s : {u"AVATAR WAVE", u"Hello, world", u"fifty iiiiii llll", u"Tp.Ty,Yo"}) {
      SkPaint p = PaintFor(size);
      // The fraction is dropped once, after the whole sum: two advances of 10.5 pixels (688128
      // each) give 21, not 20. A previous rsb of 40 and an lsb of -10 add floor(-18 / 64) = -1
      // pixel.
      int64_t sum = OracleSum(face, size, s);
      EXPECT_EQ(Width(s, p), (INT32)(sum / 65536)) << "size " << size;
    }
  }
  SkPaint p = PaintFor(18);
  EXPECT_EQ(Width(u"", p), 0);
}

TEST_F(TextMeasureTest, FittingIncludesTheCharacterThatReachesTheWidth) {
  LatinFonts();
  SkPaint p = PaintFor(18);
  std::u16string s = u"abcdefgh";
  const CHAR16 *t = (const CHAR16 *)s.c_str();
  INT32 abc = Width(u"abc", p);
  INT32 ab = Width(u"ab", p);
  // If "c" added no width, the width of "abc" would already be reached at "b" and the first case
  // could not expect 3.
  ASSERT_LT(ab, abc);
  struct Case {
    INT32 width;
    UINTN expected;
  } cases[] = {
      {abc, 3},              // the sum reaches the width at "c": "c" is included
      {abc - 1, 3},          // and passes it there
      {ab, 2},      {1, 1},  // the first character always goes
      {10000, 8},            // everything fits
  };
  for (const Case &c : cases)
    EXPECT_EQ(FitTextChars(t, t + s.size(), &p, c.width), c.expected) << c.width;
}

TEST_F(TextMeasureTest, WrappingBreaksAtWordsKeepsSpacesAndStopsAtLineFeeds) {
  LatinFonts();
  SkPaint p = PaintFor(18);
  struct Case {
    const char *what;
    std::u16string text;
    INT32 width;
    // Counts the CHAR16 units of the line, with its trailing spaces or line feed. "hello world"
    // gives 6, five letters and the space, so the next line starts at "w".
    UINTN expected;
  } cases[] = {
      {"the second word moves to the next line", u"hello world", Width(u"hello wo", p), 6},
      {"a break at a space keeps the following spaces", u"ab   cd", Width(u"ab", p), 5},
      {"a word longer than the box breaks before the overflowing character", u"abcdefgh",
       Width(u"abc", p), 3},
      {"a first character wider than the box still makes a line", u"Wide", 1, 1},
      {"a line feed ends the line and stays in it", u"ab\ncd", 10000, 3},
      {"a line feed also bounds a line that overflows later", u"a\nbbbbbbbbbbbb",
       Width(u"a", p) + 1, 2},
      {"the whole text when it fits", u"short text", 10000, 10},
  };
  for (const Case &c : cases) {
    const CHAR16 *t = (const CHAR16 *)c.text.c_str();
    EXPECT_EQ(WrapTextLine(t, t + c.text.size(), &p, c.width), c.expected) << c.what;
  }
}

TEST_F(TextMeasureTest, ASurrogatePairIsOneCharacter) {
  AllFonts();
  SkPaint p = PaintFor(18);
  // U+20000 (a CJK extension B character) as a pair, twice.
  std::u16string pairs = u"\U00020000\U00020000";
  ASSERT_EQ(pairs.size(), 4u);
  const CHAR16 *t = (const CHAR16 *)pairs.c_str();
  // One pixel admits only the first character, yet the result is 2 because it counts CHAR16 units.
  // A result of 1 would cut the pair in half.
  EXPECT_EQ(FitTextChars(t, t + 4, &p, 1), 2u);
  EXPECT_EQ(WrapTextLine(t, t + 4, &p, 1), 2u);
  // One glyph for the pair, not two for its halves.
  std::u16string high = pairs.substr(0, 1), low = pairs.substr(1, 1);
  // Widths are truncated to whole pixels, so doubling matches only while the pair's advance has no
  // fraction: 18.5 would give 36 against 37.
  EXPECT_EQ(Width(pairs.substr(0, 2), p) * 2, Width(pairs, p));
  EXPECT_NE(Width(pairs.substr(0, 2), p), Width(high, p) + Width(low, p));
}

TEST_F(TextMeasureTest, ACjkCharacterMeasuredWithTheLatinFontGetsTheCjkFontsAdvance) {
  AllFonts();
  SkTypeface *cjk = FindGuiTypeface(&kCjkKey);
  // An unknown key yields the first entry, so without this check a missing CJK font would make the
  // comparisons below compare the Latin font with itself.
  ASSERT_NE(cjk, FindGuiTypeface(&kRegularKey));
  SkPaint latin = PaintFor(18, &kRegularKey);
  std::u16string zhong = u"\u4E2D\u6587";
  EXPECT_EQ(Width(zhong, latin), (INT32)(OracleSum(cjk, 18, zhong) / 65536));
  EXPECT_GT(Width(zhong, latin), 0);
  EXPECT_EQ(TypefaceForCodePoint(FindGuiTypeface(&kRegularKey), 0x4E2D), cjk);
  EXPECT_EQ(TypefaceForCodePoint(FindGuiTypeface(&kRegularKey), 'A'),
            FindGuiTypeface(&kRegularKey));
  // Latin text keeps the Latin font.
  SkTypeface *regular = FindGuiTypeface(&kRegularKey);
  EXPECT_EQ(Width(u"Setup", latin), (INT32)(OracleSum(regular, 18, u"Setup") / 65536));
}

TEST_F(TextMeasureTest, WithoutTheCjkFontTheCharacterIsTheLatinFontsMissingGlyph) {
  LatinFonts();
  SkTypeface *regular = FindGuiTypeface(nullptr);
  SkPaint latin = PaintFor(18);
  EXPECT_EQ(Width(u"\u4E2D", latin), (INT32)(OracleSum(regular, 18, u"\u4E2D") / 65536));
  // When no entry has the glyph, the lookup returns the typeface it was asked about, not null.
  EXPECT_EQ(TypefaceForCodePoint(regular, 0x4E2D), regular);
}

TEST_F(TextMeasureTest, KeysChooseTheirEntryAndUnknownKeysTheFirst) {
  AllFonts();
  EXPECT_EQ(gFontTable.Count, 3);
  EFI_GUID unknown = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(FindGuiTypeface(&kBoldKey), gFontTable.Entries[1].Typeface);
  EXPECT_EQ(FindGuiTypeface(&kCjkKey), gFontTable.Entries[2].Typeface);
  EXPECT_EQ(FindGuiTypeface(&unknown), gFontTable.Entries[0].Typeface);
  EXPECT_EQ(FindGuiTypeface(nullptr), gFontTable.Entries[0].Typeface);
  // A fourth font does not fit.
  VOID *data = AllocatePoolBuffer(16);
  // Sixteen arbitrary bytes are no font either, so this status shows that the full table is
  // noticed first. A refused buffer stays with the caller, which frees it.
  EXPECT_EQ(AddGuiFont(&unknown, data, 16), EFI_OUT_OF_RESOURCES);
  FreePoolBuffer(data);
  // TearDown calls this again, so freeing an empty table has to be harmless.
  FreeGuiFonts();
  EXPECT_EQ(gFontTable.Count, 0);
  EXPECT_EQ(FindGuiTypeface(nullptr), nullptr);
}

TEST_F(TextMeasureTest, DataThatIsNoFontIsRefused) {
  VOID *data = AllocateZeroedPoolBuffer(256);
  EXPECT_EQ(AddGuiFont(&kRegularKey, data, 256), EFI_UNSUPPORTED);
  FreePoolBuffer(data);
  EXPECT_EQ(gFontTable.Count, 0);
}

}  // namespace
}  // namespace text_test

namespace text_test {
namespace {

class GuiFontLifetimeTest : public TextTest {};

TEST_F(GuiFontLifetimeTest, APaintStillHoldingAFontAfterTheTableLetGoStillMeasures) {
  LatinFonts();
  INT32 before;
  {
    // The paint keeps its own reference to the typeface, so FreeGuiFonts gives up only the table's
    // share. The block ends the paint before TearDown runs.
    SkPaint held = PaintFor(18);
    before = Width(u"Exit setup", held);
    FreeGuiFonts();
    EXPECT_EQ(gFontTable.Count, 0);
    // The typeface and the bytes it reads live on with the paint.
    EXPECT_EQ(Width(u"Exit setup", held), before);
  }
  EXPECT_GT(before, 0);
}

}  // namespace
}  // namespace text_test
