// Fuzz target: the text element's measuring, wrapping and drawing over any UCS-2 text (the
// strings of other drivers' forms reach it unchecked): colour escapes, line feeds, lone
// surrogates, long words and more lines than a box holds, in every wrap mode, box width
// and caret position.
//
// Input: byte 0 the wrap mode (low two bits) and the caret switch (bit 2); byte 1 the box
// width in 4-pixel steps; byte 2 the caret index; the rest the text, two bytes a unit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image_decode_support.h"
#include "toolkit/font_table.h"
#include "toolkit/widgets/text_element.h"

namespace {

// The GUI's regular font, from the host's font directory, as the kit's default typeface.
void LoadFont() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return;
  // Kept for the whole run: the typeface reads the bytes in place.
  static std::vector<char> *keep = new std::vector<char>(std::move(bytes));
  SkMemoryStream *stream = new SkMemoryStream(keep->data(), keep->size());
  SkTypeface *face = SkTypeface::CreateFromStream(stream);
  stream->unref();
  if (face != nullptr) {
    SkTypeface::SetDefault(face);
    face->unref();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzimage::Setup();
  LoadFont();
  if (size < 3) return 0;
  const UINT8 mode = data[0] & 3;
  const BOOLEAN caret = (data[0] & 4) != 0;
  const INT32 width = (INT32)data[1] * 4;
  std::vector<CHAR16> text((size - 3) / 2 + 1, 0);
  memcpy(text.data(), data + 3, (size - 3) / 2 * 2);
  const UINTN length = (size - 3) / 2;

  SkPaint paint;
  paint.setAntiAlias(true);
  paint.setTextSize(14);
  paint.setTextEncoding(SkPaint::kUTF16_TextEncoding);
  SkTypeface *face = SkTypeface::RefDefault();
  paint.setTypeface(face);
  SkSafeUnref(face);

  const CHAR16 *start = text.data(), *end = text.data() + length;
  MeasureTextWidth(start, end, &paint);
  FitTextChars(start, end, &paint, width);
  WrapTextLine(start, end, &paint, width);

  SkBitmap bitmap;
  bitmap.setConfig(SkBitmap::kARGB_8888_Config, 256, 128);
  if (!bitmap.allocPixels()) return 0;
  bitmap.eraseColor(0);
  SkCanvas canvas(bitmap);
  TextBox box;
  box.Box = SkRect::MakeLTRB(2, 2, 2 + (SkScalar)width, 126);
  box.WrapMode = mode;
  box.VerticalMode = (UINT8)(data[0] >> 3) % 3;
  box.CaretShown = caret;
  box.CaretIndex = data[2];
  box.SetText(text.data(), length, &paint);
  box.GetTextHeight();
  box.DrawLines(&canvas, text.data(), length, &paint);
  return 0;
}
