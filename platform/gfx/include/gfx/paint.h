// Paints of the graphics kit: how a drawing looks (colour and alpha, fill or stroke,
// anti-aliasing, effects, text settings).
//
// A paint holds counted references to its effects and typeface: the setters take their own
// reference and return the argument, so a creator writes
//   SkMaskFilter *blur = SkBlurMaskFilter::Create(3, SkBlurMaskFilter::kOuter_BlurStyle);
//   paint.setMaskFilter(blur);
//   SkSafeUnref(blur);
#pragma once

#include "gfx/effects.h"
#include "gfx/typeface.h"
#include "gfx/types.h"

class SkPaint {
 public:
  enum Flags {
    kAntiAlias_Flag = 0x01,
    kFilterBitmap_Flag = 0x02,  // bilinear filtering when bitmaps are scaled or turned
    kDither_Flag = 0x04,        // kept for callers; 32-bit targets need no dithering
  };
  enum Style {
    kFill_Style,
    kStroke_Style,
    kStrokeAndFill_Style,
  };
  enum Cap {
    kButt_Cap,
    kRound_Cap,
    kSquare_Cap,
  };
  enum Join {
    kMiter_Join,
    kRound_Join,
    kBevel_Join,
  };
  enum Align {
    kLeft_Align,
    kCenter_Align,
    kRight_Align,
  };
  enum TextEncoding {
    kUTF8_TextEncoding,
    kUTF16_TextEncoding,
    kGlyphID_TextEncoding,
  };
  typedef SkFontMetrics FontMetrics;

  // Defaults: black, opaque, fill, no anti-aliasing, stroke width 0 (hairline), miter limit
  // 4, butt caps, miter joins, text size 12, left aligned, UTF-8, source-over.
  SkPaint();
  SkPaint(const SkPaint &other);
  SkPaint &operator=(const SkPaint &other);
  ~SkPaint();
  void reset();

  uint32_t getFlags() const { return fFlags; }
  void setFlags(uint32_t flags) { fFlags = flags; }
  bool isAntiAlias() const { return (fFlags & kAntiAlias_Flag) != 0; }
  void setAntiAlias(bool on) { setFlag(kAntiAlias_Flag, on); }
  bool isFilterBitmap() const { return (fFlags & kFilterBitmap_Flag) != 0; }
  void setFilterBitmap(bool on) { setFlag(kFilterBitmap_Flag, on); }
  bool isDither() const { return (fFlags & kDither_Flag) != 0; }
  void setDither(bool on) { setFlag(kDither_Flag, on); }

  Style getStyle() const { return fStyle; }
  void setStyle(Style style) { fStyle = style; }
  SkColor getColor() const { return fColor; }
  void setColor(SkColor color) { fColor = color; }
  uint8_t getAlpha() const { return (uint8_t)SkColorGetA(fColor); }
  void setAlpha(unsigned alpha) { fColor = SkColorSetA(fColor, alpha); }
  void setARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
    fColor = SkColorSetARGB(a, r, g, b);
  }

  // Stroke width in local units; 0 draws hairlines one device pixel wide.
  SkScalar getStrokeWidth() const { return fStrokeWidth; }
  void setStrokeWidth(SkScalar width) {
    if (width >= 0) fStrokeWidth = width;
  }
  // A miter join longer than limit x half the stroke width becomes a bevel.
  SkScalar getStrokeMiter() const { return fMiterLimit; }
  void setStrokeMiter(SkScalar limit) {
    if (limit >= 0) fMiterLimit = limit;
  }
  Cap getStrokeCap() const { return fCap; }
  void setStrokeCap(Cap cap) { fCap = cap; }
  Join getStrokeJoin() const { return fJoin; }
  void setStrokeJoin(Join join) { fJoin = join; }

  SkShader *getShader() const { return fShader; }
  SkShader *setShader(SkShader *shader) { return SkRefCnt_SafeAssign(fShader, shader); }
  SkMaskFilter *getMaskFilter() const { return fMaskFilter; }
  SkMaskFilter *setMaskFilter(SkMaskFilter *filter) {
    return SkRefCnt_SafeAssign(fMaskFilter, filter);
  }
  SkColorFilter *getColorFilter() const { return fColorFilter; }
  SkColorFilter *setColorFilter(SkColorFilter *filter) {
    return SkRefCnt_SafeAssign(fColorFilter, filter);
  }
  SkXfermode::Mode getXfermodeMode() const { return fMode; }
  void setXfermodeMode(SkXfermode::Mode mode) {
    if ((unsigned)mode < SkXfermode::kModeCount) fMode = mode;
  }

  SkTypeface *getTypeface() const { return fTypeface; }
  SkTypeface *setTypeface(SkTypeface *typeface) { return SkRefCnt_SafeAssign(fTypeface, typeface); }
  SkScalar getTextSize() const { return fTextSize; }
  void setTextSize(SkScalar size) {
    if (size >= 0) fTextSize = size;
  }
  Align getTextAlign() const { return fAlign; }
  void setTextAlign(Align align) { fAlign = align; }
  TextEncoding getTextEncoding() const { return fEncoding; }
  void setTextEncoding(TextEncoding encoding) { fEncoding = encoding; }

  // Fills the metrics of the paint's typeface at its text size (zeros without a typeface)
  // and returns the line spacing (descent - ascent + leading).
  SkScalar getFontMetrics(FontMetrics *metrics) const;
  SkScalar getFontSpacing() const { return getFontMetrics(nullptr); }
  // Number of characters (code points or glyph ids) in the text.
  int countText(const void *text, size_t byteLength) const;
  // Glyph ids of the text (glyphs may be null to count only); returns the count.
  int textToGlyphs(const void *text, size_t byteLength, SkGlyphID glyphs[]) const;
  // Sum of the glyph advances; with bounds, also the union of the glyph images' boxes
  // relative to the start of the baseline.
  SkScalar measureText(const void *text, size_t byteLength, SkRect *bounds = nullptr) const;
  // Each character's advance into widths (may be null); returns the count.
  int getTextWidths(const void *text, size_t byteLength, SkScalar widths[]) const;

  // The glyph cache for this paint's typeface, text size and anti-aliasing; give it back
  // with SkGlyphCache::AttachCache. Null without a typeface.
  SkGlyphCache *detachCache() const;
  // The typeface drawing uses: the paint's, else the default.
  SkTypeface *resolveTypeface() const;

 private:
  void setFlag(uint32_t flag, bool on) { fFlags = on ? (fFlags | flag) : (fFlags & ~flag); }
  void copyFrom(const SkPaint &other);
  void releaseEffects();

  SkShader *fShader;
  SkMaskFilter *fMaskFilter;
  SkColorFilter *fColorFilter;
  SkTypeface *fTypeface;
  SkColor fColor;
  SkScalar fStrokeWidth;
  SkScalar fMiterLimit;
  SkScalar fTextSize;
  uint32_t fFlags;
  Style fStyle;
  Cap fCap;
  Join fJoin;
  Align fAlign;
  TextEncoding fEncoding;
  SkXfermode::Mode fMode;
};

// Decodes one code point from text in the encoding and advances *text; end bounds the
// read (an incomplete or invalid sequence gives U+FFFD and moves on by one unit).
SkUnichar SkNextUnichar(const uint8_t **text, const uint8_t *end, SkPaint::TextEncoding encoding);
