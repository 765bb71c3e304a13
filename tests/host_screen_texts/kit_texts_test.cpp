// Text the 2D kit draws reaches the screen's texts the way the toolkit paints: text on a
// widget's off-screen bitmap, the bitmap composed onto a back buffer, the back buffer's
// rectangles written to the screen with Blt.
#include <fstream>
#include <iterator>

#include "gfx/gfx.h"
#include "screen_fixture.h"

namespace {

using host::ScreenText;

const char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class KitTextsTest : public ScreenFixture {
 public:
  void SetUp() override {
    ScreenFixture::SetUp();
    std::ifstream in(kFontPath, std::ios::binary);
    font_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(font_bytes.empty()) << "the DejaVu fonts (fonts-dejavu-core) are needed";
    SkMemoryStream *stream = new SkMemoryStream(font_bytes.data(), font_bytes.size());
    face = SkTypeface::CreateFromStream(stream);
    stream->unref();
    ASSERT_NE(face, nullptr);
    text_paint.setTypeface(face);
    text_paint.setTextSize(16);
    text_paint.setAntiAlias(true);
    text_paint.setColor(SK_ColorWHITE);
    text_paint.setTextEncoding(SkPaint::kUTF16_TextEncoding);
    // The back buffer: pool-like memory of the kit's making, wrapped as the toolkit does.
    back_pixels.assign(size_t(kBackWidth) * kBackHeight, 0);
    back.setConfig(SkBitmap::kARGB_8888_Config, kBackWidth, kBackHeight);
    back.setPixels(back_pixels.data());
    back.eraseColor(SK_ColorBLACK);
  }
  void TearDown() override {
    text_paint.setTypeface(nullptr);
    SkSafeUnref(face);
    face = nullptr;
    SkGraphics::Term();
    back.reset();
    ScreenFixture::TearDown();
  }

  // A widget's surface of 80 x 30 with the text drawn through a translation, a scale and a
  // clip that cuts its right end.
  void PaintLabel(SkBitmap *label, const char16_t *text) {
    if (label->isNull()) {
      label->setConfig(SkBitmap::kARGB_8888_Config, 80, 30);
      ASSERT_TRUE(label->allocPixels());
    }
    label->eraseColor(SK_ColorTRANSPARENT);
    SkCanvas canvas(*label);
    canvas.clipRect(SkRect::MakeWH(56, 30));
    canvas.translate(4, 2);
    canvas.scale(1.25f, 1.25f);
    size_t length = 0;
    while (text[length]) length++;
    canvas.drawText(text, length * 2, 0, 14, text_paint);
  }
  host::ScreenTexts::Memory MemoryOf(const SkBitmap &b) const {
    return {b.getPixels(), uint32_t(b.width()), uint32_t(b.height()), b.rowBytes()};
  }
  // The back buffer's rectangle written to the screen at the same place.
  void Present(UINTN x, UINTN y, UINTN w, UINTN h) {
    ASSERT_EQ(Blt((EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)back.getPixels(), EfiBltBufferToVideo, x, y, x,
                  y, w, h, back.rowBytes()),
              EFI_SUCCESS);
  }

  static constexpr int kBackWidth = 400, kBackHeight = 300;
  std::vector<char> font_bytes;
  SkTypeface *face = nullptr;
  SkPaint text_paint;
  std::vector<uint32_t> back_pixels;
  SkBitmap back;
};

TEST_F(KitTextsTest, TextOnAWidgetsSurfaceReachesTheScreenThroughTheBackBuffer) {
  SkBitmap label;
  PaintLabel(&label, u"Main page");
  std::vector<ScreenText> on_label = machine->screen_texts.Texts(MemoryOf(label));
  ASSERT_EQ(on_label.size(), 1u);
  const ScreenText run = on_label[0];
  EXPECT_EQ(run.text, u"Main page");
  EXPECT_EQ(run.x, 4);               // the translation
  EXPECT_EQ(run.x + run.width, 56);  // cut by the clip
  EXPECT_GT(run.height, 16);         // scaled: more than the text size
  EXPECT_LE(run.y + run.height, 30);

  SkCanvas composer(back);
  composer.drawBitmap(label, 100, 50);
  Present(0, 0, kBackWidth, kBackHeight);
  EXPECT_EQ(Texts(),
            (std::vector<ScreenText>{{run.text, run.x + 100, run.y + 50, run.width, run.height}}));

  // The next frame: the label says something else, is composed again over its old place,
  // and only its dirty rectangle goes to the screen.
  PaintLabel(&label, u"Exit");
  composer.drawBitmap(label, 100, 50);
  Present(100, 50, 80, 30);
  std::vector<ScreenText> texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, u"Exit");
  EXPECT_EQ(texts[0].x, 104);

  // A translucent veil over the page leaves the text readable; an opaque panel does not.
  SkPaint veil;
  veil.setColor(SkColorSetARGB(100, 0, 0, 0));
  composer.drawRect(SkRect::MakeWH(kBackWidth, kBackHeight), veil);
  Present(0, 0, kBackWidth, kBackHeight);
  EXPECT_EQ(Texts().size(), 1u);
  SkPaint panel;
  panel.setColor(SK_ColorBLUE);
  composer.drawRect(SkRect::MakeLTRB(90, 40, 200, 100), panel);
  Present(0, 0, kBackWidth, kBackHeight);
  EXPECT_TRUE(Texts().empty());

  // The label's memory, once freed, holds no runs any more.
  const host::ScreenTexts::Memory label_memory = MemoryOf(label);
  ASSERT_EQ(machine->screen_texts.Texts(label_memory).size(), 1u);
  label.reset();
  EXPECT_TRUE(machine->screen_texts.Texts(label_memory).empty());
}

TEST_F(KitTextsTest, ComposingCarriesTheRunsAsTheBitmapIsPlaced) {
  SkBitmap label;
  PaintLabel(&label, u"Boot");
  const ScreenText run = machine->screen_texts.Texts(MemoryOf(label)).at(0);
  struct Case {
    const char *what;
    void (*compose)(SkCanvas &, const SkBitmap &);
    ScreenText expected;
  } cases[] = {
      {"at an offset",
       [](SkCanvas &c, const SkBitmap &b) { c.drawBitmap(b, 10, 20); },
       {run.text, run.x + 10, run.y + 20, run.width, run.height}},
      {"stretched to twice its size",
       [](SkCanvas &c, const SkBitmap &b) {
         c.drawBitmapRect(b, nullptr, SkRect::MakeXYWH(10, 20, 160, 60));
       },
       {run.text, 10 + 2 * run.x, 20 + 2 * run.y, 2 * run.width, 2 * run.height}},
      {"half transparent, as a fading widget",
       [](SkCanvas &c, const SkBitmap &b) {
         SkPaint fade;
         fade.setAlpha(128);
         c.drawBitmap(b, 10, 20, &fade);
       },
       {run.text, run.x + 10, run.y + 20, run.width, run.height}},
      {"its left half only",
       [](SkCanvas &c, const SkBitmap &b) {
         SkIRect half = SkIRect::MakeWH(20, 30);
         c.drawBitmapRect(b, &half, SkRect::MakeXYWH(10, 20, 20, 30));
       },
       {run.text, run.x + 10, run.y + 20, 20 - run.x, run.height}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    back.eraseColor(SK_ColorBLACK);
    ASSERT_EQ(Fill(0, 0, 1024, 768), EFI_SUCCESS);
    SkCanvas composer(back);
    c.compose(composer, label);
    Present(0, 0, kBackWidth, kBackHeight);
    EXPECT_EQ(Texts(), (std::vector<ScreenText>{c.expected}));
  }
}

}  // namespace
