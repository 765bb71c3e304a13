// The kit's draw observer: what each drawing reports about the pixels it drew into (runs of
// text with their device rectangles, drawings that hide what was under them, copies of
// one surface onto another, memory that stops holding a surface), and that nothing is
// reported without an observer.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/draw_observer.h"
#include "gfx_test_support.h"

using gfxtest::SolidPaint;
using gfxtest::Surface;

namespace {

// Draws on small in-memory surfaces and compares the callbacks that the drawing code makes with
// what was expected. A Recorder fills the one observer slot, turns each callback into an Event and
// keeps them in order; a test then filters them by kind or counts the whole list. Surfaces are
// built before the Recorder, so nothing their own setup reports gets into the list, and a new pair
// per table row keeps the cases apart. The fixture supplies a real font face and a black UTF-16
// paint for the text.
const char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The Recorder fills this by position, so adding or moving a field means changing all four of its
// initialisers. Fields that do not belong to a kind stay null or empty.
struct Event {
  enum Kind { Text, Cover, Copy, Forget } kind;
  const void *pixels;   // the surface drawn on
  const void *source;   // Copy: the surface drawn from
  std::u16string text;  // Text
  SkIRect bounds;       // Text, Cover: the rectangle; Copy: the area
  SkIRect part;         // Copy
  SkMatrix toDevice;    // Copy
  bool hides = false;   // Copy
};

// It hands out its own address as context, so it must stay where it is while installed. Recorders
// cannot be nested either, because the destructor sets the observer to null instead of putting an
// earlier one back.
class Recorder {
 public:
  Recorder() {
    observer_.context = this;
    observer_.text = [](void *c, const gfx::DrawSurface &s, const uint16_t *chars, size_t n,
                        const SkIRect &b) {
      Event e{Event::Text, s.pixels, nullptr, std::u16string(chars, chars + n), b, {}, {}, false};
      static_cast<Recorder *>(c)->events.push_back(e);
    };
    observer_.cover = [](void *c, const gfx::DrawSurface &s, const SkIRect &b) {
      static_cast<Recorder *>(c)->events.push_back(
          {Event::Cover, s.pixels, nullptr, u"", b, {}, {}, false});
    };
    observer_.copy = [](void *c, const gfx::DrawSurface &from, const SkIRect &part,
                        const gfx::DrawSurface &to, const SkMatrix &m, const SkIRect &area,
                        bool hides) {
      // The order turns round here: the destination comes first as pixels and the origin second as
      // source, then the device area before the source part.
      static_cast<Recorder *>(c)->events.push_back(
          {Event::Copy, to.pixels, from.pixels, u"", area, part, m, hides});
    };
    observer_.forget = [](void *c, const gfx::DrawSurface &s) {
      static_cast<Recorder *>(c)->events.push_back(
          {Event::Forget, s.pixels, nullptr, u"", {}, {}, {}, false});
    };
    gfx::SetDrawObserver(&observer_);
  }
  // gfx was given the address of a member, so it has to be unregistered here, before the members
  // are destroyed.
  ~Recorder() { gfx::SetDrawObserver(nullptr); }

  std::vector<Event> Of(Event::Kind kind) const {
    std::vector<Event> out;
    for (const Event &e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  std::vector<Event> events;

 private:
  gfx::DrawObserver observer_{};
};

class DrawObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(kFontPath, std::ios::binary);
    // An unreadable file gives an empty range and no error here, so the next line is what notices
    // it. A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
    // where face_ is then null and SkSafeUnref accepts that.
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes_.empty()) << "the DejaVu fonts (fonts-dejavu-core) are needed";
    SkMemoryStream *stream = new SkMemoryStream(bytes_.data(), bytes_.size());
    face_ = SkTypeface::CreateFromStream(stream);
    stream->unref();
    ASSERT_NE(face_, nullptr);
    paint_.setTypeface(face_);
    paint_.setTextSize(20);
    paint_.setAntiAlias(true);
    paint_.setColor(SK_ColorBLACK);
    // Lengths passed with this encoding are in bytes: the four letters of "Main" go in as 8.
    paint_.setTextEncoding(SkPaint::kUTF16_TextEncoding);
  }
  void TearDown() override {
    // The paint is a member and outlives this method, so its reference to the face is dropped by
    // hand before SkGraphics::Term() runs.
    paint_.setTypeface(nullptr);
    SkSafeUnref(face_);
    SkGraphics::Term();
  }

  std::vector<char> bytes_;
  SkTypeface *face_ = nullptr;
  SkPaint paint_;
};

TEST_F(DrawObserverTest, TextIsReportedWithItsBoxMappedByTheMatrixAndClipped) {
  const char16_t text[] = u"Main";
  const SkScalar advance = paint_.measureText(text, 8);
  SkPaint::FontMetrics metrics;
  paint_.getFontMetrics(&metrics);
  struct Case {
    const char *what;
    SkScalar tx, ty, scale;
    SkIRect clip;  // device; empty: none
  } cases[] = {
      {"at the origin", 0, 0, 1, {}},
      {"translated", 17, 9, 1, {}},
      {"translated and scaled", 5, 3, 2, {}},
      {"clipped on the right", 0, 0, 1, {0, 0, 30, 200}},
      {"scaled and clipped from above", 4, 0, 1.5f, {0, 25, 300, 200}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Surface s(300, 200);
    Recorder recorder;
    // Set while the matrix is still the identity, so the rectangle counts in device pixels. After
    // the scaling below it would be scaled as well.
    if (!c.clip.isEmpty()) s.canvas.clipRect(SkRect::Make(c.clip));
    s.canvas.translate(c.tx, c.ty);
    // Device position is translation plus scale times position: with 5, 3 and scale 2 the pen at
    // (10, 30) lands at (25, 63).
    s.canvas.scale(c.scale, c.scale);
    s.canvas.drawText(text, 8, 10, 30, paint_);
    std::vector<Event> texts = recorder.Of(Event::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"Main");
    EXPECT_EQ(texts[0].pixels, s.bitmap.getPixels());
    // The box from the pen start along the advance, from ascent to descent, in device
    // pixels rounded outwards.
    SkIRect want = SkIRect::MakeLTRB((int)floorf(c.tx + 10 * c.scale),
                                     (int)floorf(c.ty + (30 + metrics.fAscent) * c.scale),
                                     (int)ceilf(c.tx + (10 + advance) * c.scale),
                                     (int)ceilf(c.ty + (30 + metrics.fDescent) * c.scale));
    if (!c.clip.isEmpty()) {
      ASSERT_TRUE(want.intersect(c.clip));
    }
    EXPECT_EQ(texts[0].bounds, want);
    // Every pixel the text changed lies inside the reported box.
    SkIRect ink = s.changedBounds(0);
    // intersect() cuts the rectangle down in place, so an unchanged result proves the ink lay
    // within the box. Text that drew nothing fails at the assertion, since an empty rectangle
    // meets nothing.
    SkIRect inside = ink;
    ASSERT_TRUE(inside.intersect(texts[0].bounds));
    EXPECT_EQ(inside, ink);
    // Text is no cover: drawing it reports nothing else.
    EXPECT_EQ(recorder.events.size(), 1u);
  }
}

TEST_F(DrawObserverTest, TextIsDecodedFromEachEncodingAndOnlyVisibleTextIsReported) {
  struct Case {
    const char *what;
    SkPaint::TextEncoding encoding;
    // A std::string with a given length, because the UTF-16 and glyph rows contain zero bytes
    // where a plain literal would end. The UTF-8 literals are split since a hex escape swallows
    // the hex digits after it: \x9F and "e" joined would read as \x9Fe.
    std::string bytes;
    SkColor colour;
    SkXfermode::Mode mode;
    const char16_t *expected;  // null: no report
  } cases[] = {
      {"UTF-8 with accents", SkPaint::kUTF8_TextEncoding,
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       SK_ColorBLACK, SkXfermode::kSrcOver_Mode, u"Grüße"},
      {"UTF-8 beyond the BMP", SkPaint::kUTF8_TextEncoding,
       "a\xF0\x9F\x98\x80"
       "b",
       SK_ColorBLACK, SkXfermode::kSrcOver_Mode, u"a\U0001F600b"},
      {"UTF-16", SkPaint::kUTF16_TextEncoding, std::string("E\0x\0i\0t\0", 8), SK_ColorBLACK,
       SkXfermode::kSrcOver_Mode, u"Exit"},
      {"glyph ids name no characters", SkPaint::kGlyphID_TextEncoding,
       std::string("\x24\0\x25\0", 4), SK_ColorBLACK, SkXfermode::kSrcOver_Mode, nullptr},
      {"fully transparent text", SkPaint::kUTF8_TextEncoding, "Hidden", SkColorSetARGB(0, 0, 0, 0),
       SkXfermode::kSrcOver_Mode, nullptr},
      {"faint text is still text", SkPaint::kUTF8_TextEncoding, "Faint",
       SkColorSetARGB(40, 0, 0, 0), SkXfermode::kSrcOver_Mode, u"Faint"},
      {"text that erases", SkPaint::kUTF8_TextEncoding, "Erase", SK_ColorBLACK,
       SkXfermode::kClear_Mode, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Surface s(300, 60);
    Recorder recorder;
    SkPaint paint = paint_;
    paint.setTextEncoding(c.encoding);
    paint.setColor(c.colour);
    paint.setXfermodeMode(c.mode);
    s.canvas.drawText(c.bytes.data(), c.bytes.size(), 5, 40, paint);
    std::vector<Event> texts = recorder.Of(Event::Text);
    if (c.expected == nullptr) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      // Compared as UTF-16 units: the four bytes F0 9F 98 80 are U+1F600 and must arrive as the
      // surrogate pair D83D DE00, which makes that text four units long.
      EXPECT_EQ(texts[0].text, c.expected);
    }
  }
  {  // A blurred copy of a text (a glow behind it) shows no readable characters.
    Surface s(300, 60);
    Recorder recorder;
    SkPaint glow = paint_;
    SkMaskFilter *blur = SkBlurMaskFilter::Create(2, SkBlurMaskFilter::kNormal_BlurStyle);
    ASSERT_NE(blur, nullptr);
    glow.setMaskFilter(blur);
    blur->unref();
    s.canvas.drawText(u"Glow", 8, 5, 40, glow);
    EXPECT_TRUE(recorder.Of(Event::Text).empty());
    s.canvas.drawText(u"Glow", 8, 5, 40, paint_);
    EXPECT_EQ(recorder.Of(Event::Text).size(), 1u);
  }
  {  // Text that lies wholly outside the clip shows nowhere.
    Surface s(300, 60);
    Recorder recorder;
    s.canvas.clipRect(SkRect::MakeLTRB(0, 0, 300, 10));
    s.canvas.drawText(u"Low", 6, 5, 50, paint_);
    // Looks at the whole list, so a report of any other kind fails as well. The baseline at 50
    // puts 20-pixel letters far below the clip, which ends at 10.
    EXPECT_TRUE(recorder.events.empty());
  }
}

TEST_F(DrawObserverTest, DrawingsThatHideThePixelsUnderThemReportTheirBounds) {
  auto fill = [](SkColor colour, SkXfermode::Mode mode = SkXfermode::kSrcOver_Mode) {
    SkPaint p = SolidPaint(colour);
    p.setXfermodeMode(mode);
    return p;
  };
  // Shape and paint decide together. Alpha 128 lets the background through with source-over, while
  // the same colour in source mode replaces it and counts as a cover. A circle reports its whole
  // bounding box, 50 minus and plus 20, although the corners stay untouched.
  struct Case {
    const char *what;
    void (*draw)(SkCanvas &, const SkPaint &);
    SkPaint paint;
    SkIRect expected;  // empty: no report
  } cases[] = {
      {"an opaque rectangle",
       [](SkCanvas &c, const SkPaint &p) { c.drawRect(SkRect::MakeLTRB(10, 20, 50, 40), p); },
       fill(SK_ColorRED),
       {10, 20, 50, 40}},
      {"a translucent rectangle",
       [](SkCanvas &c, const SkPaint &p) { c.drawRect(SkRect::MakeLTRB(10, 20, 50, 40), p); },
       fill(SkColorSetARGB(128, 255, 0, 0)),
       {}},
      {"a translucent rectangle that replaces",
       [](SkCanvas &c, const SkPaint &p) { c.drawRect(SkRect::MakeLTRB(10, 20, 50, 40), p); },
       fill(SkColorSetARGB(128, 255, 0, 0), SkXfermode::kSrc_Mode),
       {10, 20, 50, 40}},
      {"an opaque rectangle drawn under",
       [](SkCanvas &c, const SkPaint &p) { c.drawRect(SkRect::MakeLTRB(10, 20, 50, 40), p); },
       fill(SK_ColorRED, SkXfermode::kDstOver_Mode),
       {}},
      {"a circle: its bounds",
       [](SkCanvas &c, const SkPaint &p) { c.drawCircle(50, 50, 20, p); },
       fill(SK_ColorBLUE),
       {30, 30, 70, 70}},
      {"a translated rectangle clipped by the device",
       [](SkCanvas &c, const SkPaint &p) {
         c.translate(80, 80);
         c.drawRect(SkRect::MakeWH(40, 40), p);
       },
       fill(SK_ColorRED),
       {80, 80, 100, 100}},
      {"the clip filled with a colour",
       [](SkCanvas &c, const SkPaint &p) {
         c.clipRect(SkRect::MakeLTRB(5, 6, 25, 26));
         c.drawPaint(p);
       },
       fill(SK_ColorGREEN),
       {5, 6, 25, 26}},
      {"clear",
       [](SkCanvas &c, const SkPaint &) { c.clear(SK_ColorTRANSPARENT); },
       SkPaint(),
       {0, 0, 100, 100}},
      {"a frame around a text hides nothing",
       [](SkCanvas &c, const SkPaint &p) { c.drawRect(SkRect::MakeLTRB(10, 20, 50, 40), p); },
       gfxtest::StrokePaint(SK_ColorRED, 2),
       {}},
      {"a line hides nothing",
       [](SkCanvas &c, const SkPaint &p) { c.drawLine(0, 0, 90, 90, p); },
       gfxtest::StrokePaint(SK_ColorRED, 8),
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Surface s(100, 100);
    Recorder recorder;
    c.draw(s.canvas, c.paint);
    std::vector<Event> covers = recorder.Of(Event::Cover);
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(covers.empty());
    } else {
      ASSERT_EQ(covers.size(), 1u);
      EXPECT_EQ(covers[0].bounds, c.expected);
      EXPECT_EQ(covers[0].pixels, s.bitmap.getPixels());
    }
  }
}

TEST_F(DrawObserverTest, ABitmapDrawnOnAnotherIsReportedAsACopyThroughItsMatrix) {
  struct Case {
    const char *what;
    void (*draw)(SkCanvas &, const SkBitmap &, const SkPaint *);
    unsigned alpha;
    SkIRect part, area;
    SkPoint probe, probe_at;  // a source pixel and where toDevice puts it
    bool hides;
  } cases[] = {
      {"at an offset",
       [](SkCanvas &c, const SkBitmap &b, const SkPaint *p) { c.drawBitmap(b, 30, 40, p); },
       255,
       {0, 0, 40, 20},
       {30, 40, 70, 60},
       {0, 0},
       {30, 40},
       true},
      {"translucent: nothing under it is hidden",
       [](SkCanvas &c, const SkBitmap &b, const SkPaint *p) { c.drawBitmap(b, 30, 40, p); },
       128,
       {0, 0, 40, 20},
       {30, 40, 70, 60},
       {0, 0},
       {30, 40},
       false},
      {"a part stretched to twice its size",
       [](SkCanvas &c, const SkBitmap &b, const SkPaint *p) {
         // The 20 x 10 part doubles in size. toDevice works on coordinates of the whole bitmap, so
         // x maps to (x - 10) * 2 and the part's corner (10, 5) goes to (0, 0).
         SkIRect src = SkIRect::MakeLTRB(10, 5, 30, 15);
         c.drawBitmapRect(b, &src, SkRect::MakeLTRB(0, 0, 40, 20), p);
       },
       255,
       {10, 5, 30, 15},
       {0, 0, 40, 20},
       {10, 5},
       {0, 0},
       true},
      {"under a canvas translation and clip",
       [](SkCanvas &c, const SkBitmap &b, const SkPaint *p) {
         // The clip is set before the translation and stays at x 0..60, so of the columns 50..90
         // only 50..60 are drawn. The area shrinks to that, yet part still names the whole 40 x 20
         // bitmap.
         c.clipRect(SkRect::MakeLTRB(0, 0, 60, 100));
         c.translate(50, 10);
         c.drawBitmap(b, 0, 0, p);
       },
       255,
       {0, 0, 40, 20},
       {50, 10, 60, 30},
       {4, 2},
       {54, 12},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Surface from(40, 20, SK_ColorWHITE), to(100, 100);
    Recorder recorder;
    SkPaint paint;
    paint.setAlpha(c.alpha);
    c.draw(to.canvas, from.bitmap, &paint);
    std::vector<Event> copies = recorder.Of(Event::Copy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].source, from.bitmap.getPixels());
    EXPECT_EQ(copies[0].pixels, to.bitmap.getPixels());
    EXPECT_EQ(copies[0].part, c.part);
    EXPECT_EQ(copies[0].bounds, c.area);
    EXPECT_EQ(copies[0].hides, c.hides);
    SkPoint mapped;
    copies[0].toDevice.mapXY(c.probe.fX, c.probe.fY, &mapped);
    EXPECT_FLOAT_EQ(mapped.fX, c.probe_at.fX);
    EXPECT_FLOAT_EQ(mapped.fY, c.probe_at.fY);
    // A copy that hides what it lands on says so through its flag, not through a second report as
    // a cover.
    EXPECT_TRUE(recorder.Of(Event::Cover).empty());
  }
}

TEST_F(DrawObserverTest, BitmapMemoryReportsItsBirthErasesCopiesAndEnd) {
  // Installed before any bitmap exists, unlike in the drawing tests, because the report made on
  // allocation is itself under test.
  Recorder recorder;
  const void *pixels = nullptr;
  {
    SkBitmap a;
    a.setConfig(SkBitmap::kARGB_8888_Config, 8, 4);
    ASSERT_TRUE(a.allocPixels());
    pixels = a.getPixels();
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, Event::Forget);  // fresh memory holds nothing drawn
    EXPECT_EQ(recorder.events[0].pixels, pixels);

    a.eraseColor(SK_ColorBLUE);
    ASSERT_EQ(recorder.Of(Event::Cover).size(), 1u);
    EXPECT_EQ(recorder.Of(Event::Cover)[0].bounds, SkIRect::MakeWH(8, 4));

    SkBitmap copy;
    ASSERT_TRUE(a.deepCopyTo(&copy));
    std::vector<Event> copies = recorder.Of(Event::Copy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].source, pixels);
    EXPECT_EQ(copies[0].pixels, copy.getPixels());
    EXPECT_TRUE(copies[0].toDevice.isIdentity());
    EXPECT_TRUE(copies[0].hides);

    // Code that writes the pixels itself says which ones it replaced (within the bitmap).
    recorder.events.clear();
    // Cut to the 8 x 4 bitmap: left -5 becomes 0 and bottom 50 becomes 4.
    gfx::ReportPixelsReplaced(a, SkIRect::MakeLTRB(-5, 2, 6, 50));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, Event::Cover);
    EXPECT_EQ(recorder.events[0].bounds, SkIRect::MakeLTRB(0, 2, 6, 4));

    SkBitmap shared(a);  // a second reference: the memory lives on
    recorder.events.clear();
    // shared still refers to these pixels, so this reports nothing; copy is the sole owner of its
    // memory, and its reset gives the one Forget.
    a.reset();
    copy.reset();
    EXPECT_EQ(recorder.Of(Event::Forget).size(), 1u);  // the deep copy's memory only
    // Emptied inside the scope, so what is found after the brace comes from the destructors alone.
    recorder.events.clear();
  }
  // The last reference went with the scope.
  ASSERT_EQ(recorder.Of(Event::Forget).size(), 1u);
  EXPECT_EQ(recorder.Of(Event::Forget)[0].pixels, pixels);
}

TEST_F(DrawObserverTest, WithoutAnObserverDrawingGoesOnAsBefore) {
  // Fails if an earlier test left its Recorder installed.
  ASSERT_EQ(gfx::GetDrawObserver(), nullptr);
  Surface s(60, 30);
  s.canvas.drawRect(SkRect::MakeWH(10, 10), SolidPaint(SK_ColorRED));
  s.canvas.drawText(u"Ok", 4, 20, 25, paint_);
  EXPECT_EQ(s.at(5, 5), SkPreMultiplyColor(SK_ColorRED));
  // The text starts at x 20, right of the 10 x 10 square, so its pixels widen the changed area.
  EXPECT_NE(s.changedBounds(0), SkIRect::MakeWH(10, 10));  // the text drew too
}

}  // namespace
