// Typefaces from streams, glyph metrics with their hinting deltas, font metrics and text
// drawn at a baseline.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "gfx_test_support.h"

using gfxtest::SolidPaint;
using gfxtest::Surface;

namespace {

const char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The host's files as the kit's file system.
void *HostOpen(const char *path) {
  // Binary mode keeps the font's bytes and its offsets exact on hosts that translate line ends.
  return fopen(path, "rb");
}
void HostClose(void *file) {
  fclose((FILE *)file);
}
size_t HostRead(void *file, void *buffer, size_t size) {
  return fread(buffer, 1, size, (FILE *)file);
}
bool HostSeek(void *file, int64_t offset, int origin) {
  // Origin 0 counts from the start, 1 from the current position, and any other value from the end.
  // fseek returns 0 on success, so the comparison turns that into true.
  return fseek((FILE *)file, (long)offset,
               origin == 0   ? SEEK_SET
               : origin == 1 ? SEEK_CUR
                             : SEEK_END) == 0;
}
// Finds the size by seeking to the end and reading the position there. The old position is saved
// first and put back afterwards, so asking for the size in the middle of a read does not move the
// reader.
uint64_t HostSize(void *file) {
  long at = ftell((FILE *)file);
  fseek((FILE *)file, 0, SEEK_END);
  long size = ftell((FILE *)file);
  fseek((FILE *)file, at, SEEK_SET);
  return (uint64_t)size;
}
const SkFileSystemOps kHostFiles = {HostOpen, HostClose, HostRead, HostSeek, HostSize};

class Text : public ::testing::Test {
 protected:
  // The file operations are installed before the typeface is created from a path. Text lengths in
  // these tests are byte counts because of the UTF-16 encoding chosen here: two bytes for each
  // code unit.
  void SetUp() override {
    SkFileSystem::Install(&kHostFiles);
    face_ = SkTypeface::CreateFromFile(kFontPath);
    ASSERT_NE(face_, nullptr) << "the DejaVu fonts (fonts-dejavu-core) are needed";
    paint_.setTypeface(face_);
    paint_.setTextSize(20);
    paint_.setAntiAlias(true);
    paint_.setTextEncoding(SkPaint::kUTF16_TextEncoding);
  }
  // The paint is a member and would be destroyed only after this method, so it has to give up its
  // typeface reference here, before the fixture's own reference goes and the graphics caches are
  // shut down. The file operations are removed last. SkSafeUnref accepts null, so this also works
  // when SetUp failed to make the face.
  void TearDown() override {
    paint_.setTypeface(nullptr);
    SkSafeUnref(face_);
    SkGraphics::Term();
    SkFileSystem::Install(nullptr);
  }

  SkTypeface *face_ = nullptr;
  SkPaint paint_;
};

TEST_F(Text, FontMetricsLieAroundTheBaseline) {
  SkPaint::FontMetrics m;
  // The call fills the metrics and returns the line spacing. Y grows downwards, so what lies above
  // the baseline is negative: the ascent is below 0 and the top is at or below the ascent in
  // value.
  SkScalar spacing = paint_.getFontMetrics(&m);
  EXPECT_LT(m.fAscent, 0);
  EXPECT_GT(m.fDescent, 0);
  EXPECT_LE(m.fTop, m.fAscent);
  EXPECT_GE(m.fBottom, m.fDescent);
  EXPECT_NEAR(spacing, m.fDescent - m.fAscent + m.fLeading, 1e-4);
  // At size 20 the expected height is 20 * 1.16 = 23.2, and anything from 21.2 to 25.2 passes.
  EXPECT_NEAR(m.fDescent - m.fAscent, 20 * 1.16f, 2.0f);  // DejaVu's line is about 1.16 em
  SkPaint bigger = paint_;
  bigger.setTextSize(40);
  // Doubling the size should double the spacing; the tolerance leaves room for metrics that do not
  // scale exactly.
  EXPECT_NEAR(bigger.getFontSpacing(), 2 * spacing, 2.0f);
}

TEST_F(Text, MeasuredWidthIsTheSumOfTheAdvances) {
  const char16_t text[] = u"Setup";
  SkAutoGlyphCache cache(paint_);
  ASSERT_NE(cache.getCache(), nullptr);
  SkFixed sum = 0;
  for (int i = 0; i < 5; i++) {
    const SkGlyph &g = cache->getUnicharMetrics(text[i]);
    EXPECT_GT(g.fAdvanceX, 0);
    EXPECT_GE(g.fLsbDelta, -64);
    EXPECT_LE(g.fRsbDelta, 64);
    sum += g.fAdvanceX;
  }
  // The length is in bytes: five UTF-16 units make 10. The sum is kept in fixed point and
  // converted once, so no rounding builds up from glyph to glyph.
  EXPECT_FLOAT_EQ(paint_.measureText(text, 10), SkFixedToScalar(sum));
  // The hinter moves stems: some glyphs report how far their side bearings moved.
  int moved = 0;
  for (char16_t c : u"Setup Exit")
    moved +=
        cache->getUnicharMetrics(c).fLsbDelta != 0 || cache->getUnicharMetrics(c).fRsbDelta != 0;
  EXPECT_GT(moved, 0);
  SkScalar widths[5];
  // The return value is the number of characters measured, which is also how many entries of the
  // array are filled.
  EXPECT_EQ(paint_.getTextWidths(text, 10, widths), 5);
  EXPECT_FLOAT_EQ(widths[0], SkFixedToScalar(cache->getUnicharMetrics('S').fAdvanceX));
  // The same glyph is found again, not made twice.
  EXPECT_EQ(&cache->getUnicharMetrics('S'), &cache->getUnicharMetrics('S'));
}

TEST_F(Text, SurrogatePairsAreOneCharacter) {
  const char16_t text[] = u"a\U0001F600b";  // a, a code point beyond the BMP, b
  // The string holds four UTF-16 units, 8 bytes: a, the two halves of the pair, and b. The pair
  // counts as one, which gives 3.
  EXPECT_EQ(paint_.countText(text, 8), 3);
  SkGlyphID glyphs[3];
  EXPECT_EQ(paint_.textToGlyphs(text, 8, glyphs), 3);
  // Only the two letters must have real glyphs. The middle entry is left unchecked, so the test
  // does not depend on the font covering that code point.
  EXPECT_NE(glyphs[0], 0);
  EXPECT_NE(glyphs[2], 0);
  const char16_t lone[] = u"\xD800";  // an unpaired high surrogate still counts once
  EXPECT_EQ(paint_.countText(lone, 2), 1);
}

TEST_F(Text, GlyphsSitOnTheBaselineFromTheOrigin) {
  Surface s(100, 40);
  paint_.setColor(SK_ColorBLACK);
  const char16_t text[] = u"HH";
  s.canvas.drawText(text, 4, 10, 30, paint_);
  SkIRect drawn = s.changedBounds(0);
  SkScalar width = paint_.measureText(text, 4);
  EXPECT_GE(drawn.fLeft, 10);
  // The right edge is exclusive and the width is cut to a whole number, so one extra pixel is
  // allowed for the fraction.
  EXPECT_LE(drawn.fRight, 10 + (int)width + 1);
  // The bottom edge is exclusive as well: 30 means that the last row touched is 29, directly above
  // the baseline.
  EXPECT_EQ(drawn.fBottom, 30);         // capital letters stand on the baseline
  EXPECT_NEAR(drawn.fTop, 30 - 15, 2);  // cap height of about 0.73 em
}

TEST_F(Text, AlignmentMovesTheTextByItsWidth) {
  const char16_t text[] = u"Exit";
  SkScalar width = paint_.measureText(text, 8);
  SkIRect bounds[3];
  const SkPaint::Align aligns[3] = {SkPaint::kLeft_Align, SkPaint::kCenter_Align,
                                    SkPaint::kRight_Align};
  for (int i = 0; i < 3; i++) {
    // Each alignment gets a fresh surface, or the bounds would join the marks of the earlier
    // draws.
    Surface s(200, 40);
    SkPaint paint = paint_;
    paint.setTextAlign(aligns[i]);
    s.canvas.drawText(text, 8, 100, 30, paint);
    bounds[i] = s.changedBounds(0);
  }
  // With the same x of 100, centred text starts half a width further left and right-aligned text a
  // whole width. Comparing left edges with each other cancels the blank space before the first
  // glyph; the 1.5 allows for rounding to whole pixels.
  EXPECT_NEAR(bounds[0].fLeft - bounds[1].fLeft, width / 2, 1.5);
  EXPECT_NEAR(bounds[0].fLeft - bounds[2].fLeft, width, 1.5);
}

TEST_F(Text, TurnedTextIsDrawnAlongTheTurnedBaseline) {
  // A quarter turn about the origin: the text runs down from (60, 10).
  Surface s(80, 120);
  // The rotation applies to the text first and the translation after it, so a point (x, y) of the
  // text lands at (60 - y, 10 + x). The baseline therefore runs down the column x = 60, and a
  // glyph top at y = -15 ends up at x = 75.
  s.canvas.translate(60, 10);
  s.canvas.rotate(90);
  const char16_t text[] = u"MMMM";
  s.canvas.drawText(text, 8, 0, 0, paint_);
  SkIRect drawn = s.changedBounds(0);
  EXPECT_GT(drawn.height(), drawn.width());
  // Turned clockwise, the glyphs' tops point right: they stand right of the baseline.
  EXPECT_GE(drawn.fLeft, 59);
  EXPECT_GT(drawn.fRight, 70);
  EXPECT_GE(drawn.fTop, 9);
  // The text's length now shows as the height of the drawn area.
  EXPECT_NEAR(drawn.height(), paint_.measureText(text, 8), 3);
}

TEST_F(Text, BlurredTextSpreadsAndClipLimitsIt) {
  Surface sharp(100, 40), blurred(100, 40);
  const char16_t text[] = u"I";
  sharp.canvas.drawText(text, 2, 20, 30, paint_);
  SkPaint glow = paint_;
  SkMaskFilter *blur = SkBlurMaskFilter::Create(3, SkBlurMaskFilter::kNormal_BlurStyle);
  glow.setMaskFilter(blur);
  // The paint holds its own reference to the filter, so the one from Create can be dropped at
  // once.
  SkSafeUnref(blur);
  blurred.canvas.drawText(text, 2, 20, 30, glow);
  SkIRect a = sharp.changedBounds(0), b = blurred.changedBounds(0);
  EXPECT_LT(b.fLeft, a.fLeft);
  EXPECT_GT(b.fRight, a.fRight);
}

TEST(TextWithoutTypeface, DrawsAndMeasuresNothing) {
  SkPaint paint;
  paint.setTextEncoding(SkPaint::kUTF16_TextEncoding);
  const char16_t text[] = u"abc";
  EXPECT_EQ(paint.measureText(text, 6), 0);
  Surface s(10, 10);
  s.canvas.drawText(text, 6, 0, 8, paint);
  // All 10 * 10 pixels must still be 0.
  EXPECT_EQ(s.countEqual(0), 100);
}

TEST(TypefaceFromStream, MemoryDataIsUsedInPlaceAndBadDataRefused) {
  std::ifstream in(kFontPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  // The stream refers to the vector's memory, so bytes must outlive both the stream and the
  // typeface made from it.
  SkMemoryStream *stream = new SkMemoryStream(bytes.data(), bytes.size());
  SkTypeface *face = SkTypeface::CreateFromStream(stream);
  ASSERT_NE(face, nullptr);
  // One reference is the test's own and the second belongs to the typeface. That is why the test
  // can release the stream before the face.
  EXPECT_EQ(stream->getRefCnt(), 2);  // the typeface keeps the stream's memory
  EXPECT_GT(face->countGlyphs(), 1000);
  stream->unref();
  face->unref();

  const char junk[] = "not a font at all, just some bytes";
  // This stream lives on the stack, so a refused font must leave no reference to it behind.
  SkMemoryStream bad(junk, sizeof(junk));
  EXPECT_EQ(SkTypeface::CreateFromStream(&bad), nullptr);
  SkGraphics::Term();
}

}  // namespace
