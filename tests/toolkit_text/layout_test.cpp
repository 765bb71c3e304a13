// The layout box and the text element: wrap modes and their lines, the 50-line bound,
// colour escapes in both spellings, the sizing branches and the hover tip.
#include <memory>

#include "tests/toolkit_text/text_fixture.h"
#include "toolkit/widgets/widget_base.h"

namespace text_test {
namespace {

// Tests run text through Drawn, which lays it out and draws it on a Page, then check the box's
// line tables and count the page's pixels. Expected sizes are built from LineHeight and from
// widths measured with the same paint, so they follow the font and are not fixed pixel numbers.
class TextLayoutTest : public TextTest {
 protected:
  // A canvas over a white bitmap of w x h.
  struct Page {
    SkBitmap bitmap;
    std::unique_ptr<SkCanvas> canvas;
    // The pixels have to exist before they are erased and before the canvas is made over them. The
    // canvas draws into the bitmap's own pixels, so Count sees the result directly. The white
    // ground matters, since tests tell ink from paper by exact colour. A constructor cannot use
    // ASSERT_TRUE, hence the EXPECT_TRUE.
    Page(int w, int h) {
      bitmap.setConfig(SkBitmap::kARGB_8888_Config, w, h);
      EXPECT_TRUE(bitmap.allocPixels());
      bitmap.eraseColor(0xFFFFFFFF);
      canvas = std::make_unique<SkCanvas>(bitmap);
    }
    // Counts exact matches only: an edge pixel blended with the white ground belongs to no colour.
    size_t Count(uint32_t colour) const {
      size_t n = 0;
      for (int y = 0; y < bitmap.height(); y++)
        for (int x = 0; x < bitmap.width(); x++) n += *bitmap.getAddr32(x, y) == colour;
      return n;
    }
  };

  // A box over (0, 0, w, h) in the wrap mode, with the text set and drawn.
  std::unique_ptr<TextBox> Drawn(const std::u16string &text, UINT8 mode, float w, float h,
                                 const SkPaint &paint, Page *page) {
    // SetText and DrawLines get the same text, length and paint. Callers often pass a literal,
    // whose temporary string is gone once the box is returned, so whatever they read from the box
    // afterwards must come from its own copy.
    auto box = std::make_unique<TextBox>();
    box->Box = SkRect::MakeWH(w, h);
    box->WrapMode = mode;
    box->SetText((const CHAR16 *)text.c_str(), text.size(), &paint);
    box->DrawLines(page->canvas.get(), (const CHAR16 *)text.c_str(), text.size(), &paint);
    return box;
  }
  // The line height the expectations assume: the text size plus 4, so 22 for size 18 and 14 for
  // size 10.
  static float LineHeight(const SkPaint &p) { return p.getTextSize() * 1.0f + 4.0f; }
};

// The first flag chooses several lines or one, the second whether a line breaks at words or at
// characters.
TEST_F(TextLayoutTest, WrapModesComeFromTheTwoFlags) {
  EXPECT_EQ(TextWrapMode(1, 1), TEXT_WRAP_MULTI_WORD);
  EXPECT_EQ(TextWrapMode(1, 0), TEXT_WRAP_MULTI_CHAR);
  EXPECT_EQ(TextWrapMode(0, 1), TEXT_WRAP_SINGLE_WORD);
  EXPECT_EQ(TextWrapMode(0, 0), TEXT_WRAP_SINGLE_CHAR);
}

TEST_F(TextLayoutTest, LinesOfEachWrapMode) {
  LatinFonts();
  SkPaint p = PaintFor(18);
  // One pixel more than "alpha beta" needs, so two words fit on a line and a third does not.
  float w = (float)Width(u"alpha beta", p) + 1;
  struct Case {
    const char *what;
    std::u16string text;
    UINT8 mode;
    UINT16 lines;
    std::vector<UINT64> ends;
  } cases[] = {
      {"two letters, a line feed, two letters: two lines",
       u"ab\ncd",
       TEXT_WRAP_MULTI_WORD,
       2,
       {2, 5}},
      {"a text ending with a line feed has an empty last line",
       u"ab\n",
       TEXT_WRAP_MULTI_WORD,
       2,
       {2, 3}},
      {"words wrap; a line's closing space is not in its end",
       u"alpha beta alpha beta",
       TEXT_WRAP_MULTI_WORD,
       2,
       {10, 21}},
      {"a single line draws only what fits at a word",
       u"alpha beta gamma delta",
       TEXT_WRAP_SINGLE_WORD,
       1,
       {10}},
      {"a single line of characters", u"alpha beta gamma delta", TEXT_WRAP_SINGLE_CHAR, 1, {}},
  };
  // An end is the index just past a line's last character, leaving out the line feed or the space
  // it broke at. In "ab\ncd" the feed is at 2 and the text ends at 5, giving 2 and 5; in the
  // wrapped text the space at 10 ends the first line and the second ends at 21.
  for (const Case &c : cases) {
    Page page(400, 300);
    auto box = Drawn(c.text, c.mode, w, 300, p, &page);
    EXPECT_EQ(box->LineCount, c.lines) << c.what;
    // Bounded by both counts, so a wrong LineCount fails above without entries being read that the
    // pass did not fill. The character-wrapped case lists no ends because they depend on the font.
    for (size_t i = 0; i < c.ends.size() && i < box->LineCount; i++)
      EXPECT_EQ(box->LineEnds[i], c.ends[i]) << c.what << " line " << i;
    // The display copy is restored after the line pass.
    EXPECT_EQ(std::u16string((char16_t *)box->Display, box->DisplayLength), c.text) << c.what;
  }
  // The height counts the lines of the wrap.
  Page page(400, 300);
  auto box = Drawn(u"alpha beta alpha beta", TEXT_WRAP_MULTI_WORD, w, 300, p, &page);
  EXPECT_FLOAT_EQ(box->GetTextHeight(), 2 * LineHeight(p));
  // A box without width has no lines to measure, so its height is 0 although its text is still
  // set.
  box->Box = SkRect::MakeWH(0, 300);
  EXPECT_FLOAT_EQ(box->GetTextHeight(), 0);
}

TEST_F(TextLayoutTest, ABoxStopsAtFiftyLinesAndKeepsItsTablesIntact) {
  LatinFonts();
  SkPaint p = PaintFor(10);
  std::u16string text;
  for (int i = 0; i < 80; i++) text += u"x\n";
  Page page(100, 100);
  // Tall enough for all 80 lines: only the bound stops the pass.
  auto box = Drawn(text, TEXT_WRAP_MULTI_WORD, 100, 80 * LineHeight(p) + 100, p, &page);
  EXPECT_EQ(box->LineCount, TEXT_BOX_MAX_LINES);
  for (int i = 0; i < TEXT_BOX_MAX_LINES; i++) {
    EXPECT_EQ(box->LineStarts[i], (UINT64)(2 * i)) << i;
    EXPECT_EQ(box->LineEnds[i], (UINT64)(2 * i + 1)) << i;
  }
  // The measured height obeys the bound as well: 50 lines of 14 make 700, not the 1120 of all 80.
  EXPECT_FLOAT_EQ(box->GetTextHeight(), TEXT_BOX_MAX_LINES * LineHeight(p));
  // Exactly fifty lines ending with a line feed: no room for the empty line after them.
  std::u16string fifty;
  // The closing feed would open an empty 51st line, as it opens a second one for "ab\n" above; the
  // count must stay at the bound.
  for (int i = 0; i < 50; i++) fifty += u"y\n";
  auto full = Drawn(fifty, TEXT_WRAP_MULTI_WORD, 100, 80 * LineHeight(p), p, &page);
  EXPECT_EQ(full->LineCount, TEXT_BOX_MAX_LINES);
  EXPECT_EQ(full->LineEnds[0], 1u);
}

TEST_F(TextLayoutTest, LinesBeyondTheBoxHeightAreNotDrawn) {
  LatinFonts();
  SkPaint p = PaintFor(18);
  Page page(200, 200);
  // The box is 44 high, exactly two lines of 22, so LineCount reports the lines that fitted and
  // not the four in the text.
  auto box =
      Drawn(u"one\ntwo\nthree\nfour", TEXT_WRAP_MULTI_WORD, 200, 2 * LineHeight(p), p, &page);
  EXPECT_EQ(box->LineCount, 2);
}

TEST_F(TextLayoutTest, ColourEscapesChangeTheInkOfTheFollowingCharacters) {
  LatinFonts();
  // Large letters leave plenty of solid pixels, so the threshold of 20 does not hang on blended
  // edges.
  SkPaint p = PaintFor(40);
  p.setColor(0xFF0000FF);
  struct Case {
    const char *what;
    std::u16string text;
    uint32_t ink;    // colour the word is drawn in
    uint32_t other;  // colour that must not appear
  } cases[] = {
      {"0;31;40 selects code 31", u"\x1b[0;31;40mWWW", 0xFFFF0037, 0xFF0000FF},
      {"the spelled-out escape works the same", u"\\x1b[1;32;40mWWW", 0xFF178918, 0xFF0000FF},
      {"a single parameter leaves the colour", u"\x1b[31mWWW", 0xFF0000FF, 0xFFFF0037},
      {"an unknown code draws black", u"\x1b[0;77;40mWWW", 0xFF000000, 0xFF0000FF},
      {"the colour holds from the escape on", u"WW\x1b[0;45;40m\x1b[0;33;40mWW", 0xFFFFF100,
       0xFFF421CC},
  };
  // The second of three parameters picks the ink, as 31 gives 0xFFFF0037. With one parameter the
  // paint's blue stays, and of two escapes in a row the later one colours what follows.
  for (const Case &c : cases) {
    Page page(300, 80);
    auto box = Drawn(c.text, TEXT_WRAP_MULTI_WORD, 300, 80, p, &page);
    EXPECT_GT(page.Count(c.ink), 20u) << c.what;
    EXPECT_EQ(page.Count(c.other), 0u) << c.what;
    // The escapes are not part of the laid-out text.
    EXPECT_EQ(box->LineEnds[0], box->DisplayLength) << c.what;
  }
  // Both colours of a text that switches in the middle.
  Page page(300, 80);
  // The first two letters keep the paint's blue and code 32 turns only the later two green, so
  // both inks must be present.
  Drawn(u"WW\x1b[0;32;40mWW", TEXT_WRAP_MULTI_WORD, 300, 80, p, &page);
  EXPECT_GT(page.Count(0xFF0000FF), 20u);
  EXPECT_GT(page.Count(0xFF178918), 20u);
}

TEST_F(TextLayoutTest, EscapeColoursFollowTheTable) {
  // Codes 30 to 45 have entries; 29 and 46, just outside the range, and 0 check that anything else
  // falls back to black.
  const std::pair<UINT32, UINT32> table[] = {
      {30, 0xFF000000}, {31, 0xFFFF0037}, {32, 0xFF178918}, {33, 0xFFFFF100}, {34, 0xFF5BEBE5},
      {35, 0xFFF421CC}, {36, 0xFF08E0E0}, {37, 0xFF9E9E9E}, {38, 0xFF101010}, {39, 0xFF1010FF},
      {40, 0xFF10FF10}, {41, 0xFF10FFFF}, {42, 0xFFFF1010}, {43, 0xFFFF10F0}, {44, 0xFFFFFF10},
      {45, 0xFFFFFFFF}, {29, 0xFF000000}, {46, 0xFF000000}, {0, 0xFF000000}};
  for (auto [code, argb] : table) EXPECT_EQ(TextEscapeColor(code), argb) << code;
}

TEST_F(TextLayoutTest, AutoSizeFitsTheTextAndTheGlowAddsTwiceItsSize) {
  LatinFonts();
  CWidget *root = OwnedRoot(600, 400);
  CTextElement *plain = NewText(root);
  CTextElement *glowing = NewText(root);
  std::u16string s = u"Main settings";
  // Insets, margin and glow are set before LayoutText, because that call works out the widget's
  // size from them.
  for (CTextElement *e : {plain, glowing}) {
    e->Widget->SetAutoSize(1);
    e->HorizontalInset = 5;
    e->VerticalInset = 2;
    e->RightMargin = 3;
  }
  glowing->Widget->SetGlow(1);
  plain->LayoutText((const CHAR16 *)s.c_str());
  glowing->LayoutText((const CHAR16 *)s.c_str());
  SkPaint p = PaintFor(18);
  // Both insets are added and the right margin is taken off, so the width is the text's extent
  // plus 7. The height is 22 for the line, 4 for the insets and 4 more, 30 in all.
  EXPECT_EQ(plain->Widget->Width, 2 * 5 + Extent(s, p) - 3);
  EXPECT_EQ(plain->Widget->Height, (INT32)(LineHeight(p) + 2 * 2 + 4));
  EXPECT_EQ(glowing->Widget->Width, plain->Widget->Width + 2 * glowing->GlowSize);
  EXPECT_EQ(glowing->Widget->Height, plain->Widget->Height + 2 * glowing->GlowSize);
  EXPECT_EQ(plain->LayoutWidth, plain->Widget->Width);
  EXPECT_EQ(plain->LayoutHeight, plain->Widget->Height);
}

TEST_F(TextLayoutTest, AutoHeightWrapsInTheWidgetsWidthAndAutoWidthMeasures) {
  LatinFonts();
  CWidget *root = OwnedRoot(600, 400);
  SkPaint p = PaintFor(18);
  std::u16string s = u"alpha beta gamma";
  CTextElement *tall = NewText(root);
  tall->Widget->SetAutoHeight(1);
  // Wide enough for "alpha beta" only, so "gamma" wraps and the height becomes 2 * 22 + 4 = 48.
  tall->Widget->SetWidth(Width(u"alpha beta", p) + 1);
  tall->LayoutText((const CHAR16 *)s.c_str());
  EXPECT_EQ(tall->Widget->Height, (INT32)(2 * LineHeight(p) + 4));

  CTextElement *wide = NewText(root);
  wide->Widget->SetAutoWidth(1);
  wide->Widget->SetHeight(30);
  wide->HorizontalInset = 4;
  // The escape must add nothing to the width: only "Red text" and the two insets of 4 count.
  wide->LayoutText((const CHAR16 *)u"\x1b[0;31;40mRed text");
  EXPECT_EQ(wide->Widget->Width, 8 + Extent(u"Red text", p));
  // The measure's kerning steps make this text narrower than its drawing: the widget is
  // sized to the drawing, so its last letter is not cut off.
  EXPECT_GT(DrawnWidth(u"Red text", p), Width(u"Red text", p));
  EXPECT_EQ(wide->Widget->Height, 30);

  // Without a sizing flag the widget keeps its size.
  CTextElement *fixed = NewText(root);
  fixed->Widget->SetWidth(50);
  fixed->Widget->SetHeight(20);
  fixed->LayoutText((const CHAR16 *)s.c_str());
  EXPECT_EQ(fixed->Widget->Width, 50);
  EXPECT_EQ(fixed->Widget->Height, 20);
}

TEST_F(TextLayoutTest, TheHoverTipIsSixPixelsLargerThanItsText) {
  LatinFonts();
  CWidget *root = OwnedRoot(1024, 768);
  CHoverTip *tip = new CHoverTip(root);
  ASSERT_NE(tip->Widget, nullptr);
  // Drops the creator's reference; the widget's event handler reference keeps the tip alive for
  // the rest of the test.
  tip->SetWidget(nullptr);
  EXPECT_EQ(tip->Widget->Visible, 0);
  EXPECT_EQ(tip->Widget->BackgroundColor, 0xFFFFFFFFu);
  ASSERT_NE(tip->TextElement, nullptr);
  tip->SetText((const CHAR16 *)u"0123456789");
  CWidget *inner = tip->TextElement->Widget;
  // The 6 pixels are a border of 3 on each side, which is why the inner widget sits at (3, 3).
  // With an inner size of 300 x 20 the tip is 306 x 26.
  EXPECT_EQ(tip->Widget->Width, inner->Width + 6);
  EXPECT_EQ(tip->Widget->Height, inner->Height + 6);
  // The text wraps in 300 pixels: ten characters are one line of the 12-pixel font.
  EXPECT_EQ(inner->Width, 300);
  EXPECT_EQ(inner->Height, (INT32)(12 + 4 + 4));
  tip->Widget->SetX(40);
  tip->Widget->SetY(50);
  // The inner position is relative to the tip, so moving the tip to (40, 50) leaves it unchanged.
  EXPECT_EQ(inner->X, 3);
  EXPECT_EQ(inner->Y, 3);
  // The tip keeps its own copy of the text.
  std::u16string shown = u"first";
  tip->SetText((const CHAR16 *)shown.c_str());
  // Changing the caller's buffer after SetText shows whether the tip still refers to it.
  shown[0] = u'X';
  EXPECT_EQ(std::u16string((const char16_t *)tip->TextElement->Text), u"first");
}

TEST_F(TextLayoutTest, TheCaretStandsAfterTheCharactersBeforeIt) {
  LatinFonts();
  SkPaint p = PaintFor(18);
  p.setColor(0xFF00FF00);
  std::u16string s = u"ab";
  for (UINT16 index : {0, 1, 2}) {
    Page page(200, 60);
    auto box = std::make_unique<TextBox>();
    box->Box = SkRect::MakeWH(200, 60);
    box->WrapMode = TEXT_WRAP_MULTI_WORD;
    box->CaretShown = 1;
    box->CaretIndex = index;
    // An empty-looking text of spaces so that only the caret leaves green ink.
    std::u16string spaces = u"  ";
    box->SetText((const CHAR16 *)spaces.c_str(), 2, &p);
    box->DrawLines(page.canvas.get(), (const CHAR16 *)spaces.c_str(), 2, &p);
    // The caret belongs at the width of the characters before it: x is 0 for index 0, one space
    // for 1 and two for 2. As spaces leave no ink, any pixel in that column that is not white
    // comes from the caret.
    INT32 x = Width(spaces.substr(0, index), p);
    size_t column = 0;
    for (int y = 0; y < 60; y++) column += *page.bitmap.getAddr32(x, y) != 0xFFFFFFFF;
    EXPECT_GE(column, 10u) << "caret " << index << " at x " << x;
  }
}

}  // namespace
}  // namespace text_test

namespace text_test {
namespace {

// The loader hook is a plain function with no access to the fixture, so the calls it records and
// the bitmap it hands out live at namespace scope and have to be cleared after each test.
std::vector<std::pair<EFI_GUID, UINT16>> gPackagedLoads;
SkBitmap gPointerBitmap;
SkBitmap *RecordPackagedLoad(const EFI_GUID *source, UINT16 id) {
  gPackagedLoads.push_back({*source, id});
  return &gPointerBitmap;
}

class CursorImageTest : public TextTest {
 protected:
  // The loader is put back so that later tests do not record into these globals. Resetting the
  // bitmap releases its pixels but leaves the object, so a pointer to it held by a widget stays
  // valid until the base class tears down.
  void TearDown() override {
    gWidgetImageLoader = saved_;
    gPackagedLoads.clear();
    gPointerBitmap.reset();
    TextTest::TearDown();
  }
  // Copied when the fixture is constructed, before a test body can replace LoadPackaged.
  WIDGET_IMAGE_LOADER saved_ = gWidgetImageLoader;
};

TEST_F(CursorImageTest, ThePointerIsPackagedImage2560DrawnStretchedIn32By32) {
  // The source is 16 x 16, so the 32 x 32 expected below cannot have been taken from the image's
  // size.
  gPointerBitmap.setConfig(SkBitmap::kARGB_8888_Config, 16, 16);
  ASSERT_TRUE(gPointerBitmap.allocPixels());
  gWidgetImageLoader.LoadPackaged = RecordPackagedLoad;
  CWidget *root = OwnedRoot(1024, 768);
  // The layout must be on the root before the cursor is created, or it would miss the attach it is
  // expected to count.
  root->SetLayout(&layout);
  CCursorImage *cursor = new CCursorImage(root);
  ASSERT_NE(cursor->Widget, nullptr);
  // One reference is the creator's, the other the widget's as its event handler.
  // SetWidget(nullptr) gives up the first, and the second keeps the pointer usable below.
  EXPECT_EQ(cursor->RefCount, 2);
  cursor->SetWidget(nullptr);
  EXPECT_EQ(cursor->Widget->Width, 32);
  EXPECT_EQ(cursor->Widget->Height, 32);
  EXPECT_EQ(cursor->Widget->DrawImage, 1);
  EXPECT_EQ(cursor->Widget->GetEventHandler(), cursor);
  EXPECT_EQ(layout.attached, 1);
  ASSERT_EQ(gPackagedLoads.size(), 1u);
  EFI_GUID source = TOOLKIT_IMAGE_SOURCE_GUID;
  EXPECT_EQ(memcmp(&gPackagedLoads[0].first, &source, sizeof source), 0);
  EXPECT_EQ(gPackagedLoads[0].second, 2560);
}

}  // namespace
}  // namespace text_test

namespace text_test {
namespace {

class TextPlacementTest : public TextTest {
 protected:
  // Rows (top, bottom) and columns (left, right) with ink of an element drawn into its own
  // surface.
  struct Ink {
    // -1 means no ink was found.
    int top = -1, bottom = -1, left = -1, right = -1;
  };
  // Draws the element alone into a surface of its widget's size, so the ink's coordinates are
  // relative to the widget. The function returns a value and so cannot use ASSERT_NE; the explicit
  // check after the EXPECT_NE stops a null surface from being drawn on.
  static Ink Drawn(CTextElement *e) {
    CSurfaceCanvas *surface = CreateSurfaceCanvas(e->Widget->Width, e->Widget->Height);
    EXPECT_NE(surface, nullptr);
    Ink ink;
    if (surface == nullptr) return ink;
    e->Draw(surface);
    for (int y = 0; y < surface->Height; y++) {
      for (int x = 0; x < surface->Width; x++) {
        // Pixels below half alpha are skipped, so faint edges do not widen the ink. Rows are
        // scanned downwards, so the first hit is the top and the latest the bottom, while left and
        // right need comparing across rows.
        if ((*surface->Bitmap.getAddr32(x, y) >> 24) < 128) continue;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
        if (ink.left < 0 || x < ink.left) ink.left = x;
        if (x > ink.right) ink.right = x;
      }
    }
    DestroySurfaceCanvas(&surface);
    return ink;
  }
};

TEST_F(TextPlacementTest, VerticalAndHorizontalModesPlaceTheTextInTheWidget) {
  LatinFonts();
  CWidget *root = OwnedRoot(600, 400);
  CTextElement *e = NewText(root);
  e->Widget->SetWidth(300);
  e->Widget->SetHeight(100);
  e->Widget->SetForegroundColor(0xFF000000);
  e->MultiLine = 0;
  e->LayoutText((const CHAR16 *)u"Hxxxxxxxxx");
  // The modes are changed between draws without another LayoutText, so Draw itself must read them
  // and place the text anew.
  e->VerticalMode = 0;
  Ink top = Drawn(e);
  e->VerticalMode = 1;
  Ink centred = Drawn(e);
  e->VerticalMode = 2;
  Ink bottom = Drawn(e);
  // Without this check a drawing with no ink would pass the next one, since -1 is below 12.
  ASSERT_GE(top.top, 0);
  EXPECT_LT(top.top, 12);
  // Centred: the same free space above and below the line's box, within a few pixels.
  int middle = (centred.top + centred.bottom) / 2;
  EXPECT_NEAR(middle, 50, 6) << centred.top << " " << centred.bottom;
  EXPECT_GT(bottom.bottom, 85);
  EXPECT_LT(bottom.bottom, 100);

  // Back to the top, so that only the horizontal mode varies in the next three drawings.
  e->VerticalMode = 0;
  e->HorizontalMode = 0;
  Ink left = Drawn(e);
  e->HorizontalMode = 1;
  Ink middle_h = Drawn(e);
  e->HorizontalMode = 2;
  Ink right = Drawn(e);
  EXPECT_LT(left.left, 4);
  // The middle of the ink should be near 150, half the widget's width of 300; the tolerance allows
  // for the space around the outer letters.
  EXPECT_NEAR((middle_h.left + middle_h.right) / 2, 150, 4);
  EXPECT_GT(right.right, 292);
}

}  // namespace
}  // namespace text_test
