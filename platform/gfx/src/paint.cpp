// Paints: settings with counted effect references, text decoding and measurement.
#include <string.h>

#include "gfx/paint.h"

// Holds drawing settings together with counted references to four effect objects, and turns text
// in UTF-8, UTF-16 or glyph-id form into glyphs, widths and bounds. Constructors null the four
// pointers first, because reset and copyFrom both release what the pointers hold before setting
// the fields. Text calls decode one unit at a time through SkNextUnichar and, where they need
// glyph data, borrow a cache from detachCache and hand it back with AttachCache.
SkPaint::SkPaint()
    : fShader(nullptr), fMaskFilter(nullptr), fColorFilter(nullptr), fTypeface(nullptr) {
  reset();
}

SkPaint::SkPaint(const SkPaint &other)
    : fShader(nullptr), fMaskFilter(nullptr), fColorFilter(nullptr), fTypeface(nullptr) {
  copyFrom(other);
}

SkPaint &SkPaint::operator=(const SkPaint &other) {
  // Self-assignment must stop here: copyFrom nulls this paint's pointers before reading other's,
  // so with one object playing both parts the effects would be lost.
  if (this != &other) copyFrom(other);
  return *this;
}

SkPaint::~SkPaint() {
  releaseEffects();
}

void SkPaint::releaseEffects() {
  SkSafeUnref(fShader);
  SkSafeUnref(fMaskFilter);
  SkSafeUnref(fColorFilter);
  SkSafeUnref(fTypeface);
  // Nulled so that a second release, such as reset followed by the destructor, does not drop the
  // same references again.
  fShader = nullptr;
  fMaskFilter = nullptr;
  fColorFilter = nullptr;
  fTypeface = nullptr;
}

void SkPaint::copyFrom(const SkPaint &other) {
  // References are taken before releaseEffects runs, so an object both paints share keeps a
  // nonzero count throughout.
  SkSafeRef(other.fShader);
  SkSafeRef(other.fMaskFilter);
  SkSafeRef(other.fColorFilter);
  SkSafeRef(other.fTypeface);
  releaseEffects();
  fShader = other.fShader;
  fMaskFilter = other.fMaskFilter;
  fColorFilter = other.fColorFilter;
  fTypeface = other.fTypeface;
  fColor = other.fColor;
  fStrokeWidth = other.fStrokeWidth;
  fMiterLimit = other.fMiterLimit;
  fTextSize = other.fTextSize;
  fFlags = other.fFlags;
  fStyle = other.fStyle;
  fCap = other.fCap;
  fJoin = other.fJoin;
  fAlign = other.fAlign;
  fEncoding = other.fEncoding;
  fMode = other.fMode;
}

void SkPaint::reset() {
  releaseEffects();
  fColor = SK_ColorBLACK;
  fStrokeWidth = 0;
  fMiterLimit = 4;
  fTextSize = 12;
  fFlags = 0;
  fStyle = kFill_Style;
  fCap = kButt_Cap;
  fJoin = kMiter_Join;
  fAlign = kLeft_Align;
  fEncoding = kUTF8_TextEncoding;
  fMode = SkXfermode::kSrcOver_Mode;
}

SkTypeface *SkPaint::resolveTypeface() const {
  // The result is borrowed in both cases: callers get no reference of their own to release.
  if (fTypeface != nullptr) return fTypeface;
  SkTypeface *fallback = SkTypeface::RefDefault();
  SkSafeUnref(fallback);  // the default is kept alive by its own reference
  return fallback;
}

// Finds the cache for this typeface, text size and anti-alias flag; null without a typeface. Each
// caller passes the result to AttachCache when done.
SkGlyphCache *SkPaint::detachCache() const {
  SkTypeface *typeface = resolveTypeface();
  return typeface != nullptr ? typeface->findOrCreateCache(fTextSize, isAntiAlias()) : nullptr;
}

// Decodes one character and moves *text past it. While input remains it moves by at least one
// byte, even on malformed text, so loops over it end. The 0 returned at the end can also be a real
// character, so callers compare pointers instead.
SkUnichar SkNextUnichar(const uint8_t **text, const uint8_t *end, SkPaint::TextEncoding encoding) {
  const uint8_t *p = *text;
  if (p >= end) return 0;
  switch (encoding) {
    case SkPaint::kUTF16_TextEncoding:
    case SkPaint::kGlyphID_TextEncoding: {
      if (end - p < 2) {
        *text = end;
        return 0xFFFD;
      }
      uint16_t unit;
      // memcpy because the text may start at an odd address; units are read in the machine's byte
      // order.
      memcpy(&unit, p, 2);
      p += 2;
      if (encoding == SkPaint::kUTF16_TextEncoding && unit >= 0xD800 && unit < 0xDC00 &&
          end - p >= 2) {
        uint16_t low;
        memcpy(&low, p, 2);
        if (low >= 0xDC00 && low < 0xE000) {
          p += 2;
          *text = p;
          // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without
          // its partner falls through and is returned unchanged.
          return 0x10000 + (((SkUnichar)unit - 0xD800) << 10) + ((SkUnichar)low - 0xDC00);
        }
      }
      *text = p;
      return unit;
    }
    case SkPaint::kUTF8_TextEncoding:
    default: {
      uint8_t c = *p++;
      int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
      // Only the lead byte is consumed on bad input, so decoding resumes at the next byte: E2 82
      // at the end of a text yields two replacement characters.
      if (extra < 0 || end - p < extra) {
        *text = p;
        return c < 0x80 ? c : 0xFFFD;
      }
      SkUnichar value = extra == 0   ? c
                        : extra == 1 ? (c & 0x1F)
                        : extra == 2 ? (c & 0x0F)
                                     : (c & 0x07);
      for (int i = 0; i < extra; i++) {
        if ((p[i] & 0xC0) != 0x80) {
          *text = p;
          return 0xFFFD;
        }
        value = (value << 6) | (p[i] & 0x3F);
      }
      *text = p + extra;
      return value;
    }
  }
}

int SkPaint::countText(const void *text, size_t byteLength) const {
  if (text == nullptr) return 0;
  const uint8_t *p = (const uint8_t *)text, *end = p + byteLength;
  int count = 0;
  while (p < end) {
    SkNextUnichar(&p, end, fEncoding);
    count++;
  }
  return count;
}

int SkPaint::textToGlyphs(const void *text, size_t byteLength, SkGlyphID glyphs[]) const {
  if (text == nullptr) return 0;
  SkGlyphCache *cache = fEncoding == kGlyphID_TextEncoding ? nullptr : detachCache();
  const uint8_t *p = (const uint8_t *)text, *end = p + byteLength;
  int count = 0;
  while (p < end) {
    SkUnichar c = SkNextUnichar(&p, end, fEncoding);
    if (glyphs != nullptr) {
      glyphs[count] = fEncoding == kGlyphID_TextEncoding ? (SkGlyphID)c
                      : cache != nullptr                 ? cache->unicharToGlyph(c)
                                                         : 0;
    }
    count++;
  }
  SkGlyphCache::AttachCache(cache);
  return count;
}

// Walks the glyphs of a text: advance sum and, on request, each advance and the union of
// the image boxes.
static SkScalar WalkText(const SkPaint &paint, const void *text, size_t byteLength,
                         SkScalar widths[], SkRect *bounds, int *count) {
  *count = 0;
  if (bounds != nullptr) bounds->setEmpty();
  if (text == nullptr || byteLength == 0) return 0;
  SkGlyphCache *cache = paint.detachCache();
  if (cache == nullptr) return 0;
  const uint8_t *p = (const uint8_t *)text, *end = p + byteLength;
  SkFixed pen = 0;
  while (p < end) {
    SkUnichar c = SkNextUnichar(&p, end, paint.getTextEncoding());
    SkGlyphID id = paint.getTextEncoding() == SkPaint::kGlyphID_TextEncoding
                       ? (SkGlyphID)c
                       : cache->unicharToGlyph(c);
    const SkGlyph &g =
        bounds != nullptr ? cache->getGlyphIDImage(id) : cache->getGlyphIDMetrics(id);
    if (bounds != nullptr && g.fWidth > 0 && g.fHeight > 0) {
      SkScalar x = SkFixedToScalar(pen);
      bounds->join(SkRect::MakeXYWH(x + g.fLeft, (SkScalar)g.fTop, g.fWidth, g.fHeight));
    }
    if (widths != nullptr) widths[*count] = SkFixedToScalar(g.fAdvanceX);
    pen += g.fAdvanceX;
    (*count)++;
  }
  SkGlyphCache::AttachCache(cache);
  return SkFixedToScalar(pen);
}

SkScalar SkPaint::measureText(const void *text, size_t byteLength, SkRect *bounds) const {
  int count;
  return WalkText(*this, text, byteLength, nullptr, bounds, &count);
}

int SkPaint::getTextWidths(const void *text, size_t byteLength, SkScalar widths[]) const {
  int count;
  // widths needs one entry for each decoded character. Without a cache the count is 0, although
  // countText would still report the characters.
  WalkText(*this, text, byteLength, widths, nullptr, &count);
  return count;
}

SkScalar SkPaint::getFontMetrics(FontMetrics *metrics) const {
  FontMetrics m = {0, 0, 0, 0, 0};
  SkGlyphCache *cache = detachCache();
  if (cache != nullptr) m = cache->getFontMetrics();
  SkGlyphCache::AttachCache(cache);
  if (metrics != nullptr) *metrics = m;
  // fAscent counts upward as negative: ascent -10, descent 3 and leading 1 make a line spacing of
  // 14.
  return m.fDescent - m.fAscent + m.fLeading;
}
