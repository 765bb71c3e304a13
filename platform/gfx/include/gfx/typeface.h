// Typefaces and the glyph cache of the graphics kit.
//
// A typeface is a TrueType face loaded through FreeType (TrueType driver, smooth renderer;
// the library allocates through the kit's heap). Glyphs are hinted and rendered as 8-bit
// coverage (or 1-bit without anti-aliasing). The glyph cache keeps, per typeface, text size
// and anti-aliasing, each glyph's metrics and image.
#pragma once

#include "gfx/types.h"

class SkStream;
class SkPaint;
class SkTypeface;

// Metrics of a font at a text size, in pixels, y pointing down from the baseline: ascent
// and top are negative (above the baseline), descent and bottom positive.
struct SkFontMetrics {
  SkScalar fTop;      // highest extent of any glyph
  SkScalar fAscent;   // recommended distance above the baseline
  SkScalar fDescent;  // recommended distance below the baseline
  SkScalar fBottom;   // lowest extent of any glyph
  SkScalar fLeading;  // recommended gap between lines
};

// One glyph at one size: metrics, and the image once it was rendered.
struct SkGlyph {
  SkGlyphID fID;      // glyph index in the face
  SkFixed fAdvanceX;  // 16.16 pixels
  SkFixed fAdvanceY;
  uint16_t fWidth;  // image size in pixels
  uint16_t fHeight;
  int16_t fLeft;  // image origin relative to the pen position (y down)
  int16_t fTop;
  int8_t fLsbDelta;  // hinting's change of the left and right side bearing, 26.6 pixels
  int8_t fRsbDelta;
  bool fImageDone;  // the image was rendered (fImage may still be null: no pixels)
  uint8_t *fImage;  // fWidth x fHeight coverage bytes
};

class SkGlyphCache {
 public:
  // Metrics of the glyph for a code point (the face's missing glyph when it has none).
  const SkGlyph &getUnicharMetrics(SkUnichar code);
  const SkGlyph &getGlyphIDMetrics(SkGlyphID id);
  // The glyph with its image rendered (fImage null for an empty or failed glyph).
  const SkGlyph &getGlyphIDImage(SkGlyphID id);
  SkGlyphID unicharToGlyph(SkUnichar code);
  const SkFontMetrics &getFontMetrics() const { return fMetrics; }
  SkTypeface *getTypeface() const { return fTypeface; }

  // Gives back a cache taken with SkPaint::detachCache (null is accepted).
  static void AttachCache(SkGlyphCache *cache);

 private:
  friend class SkTypeface;
  friend class SkFontHost;
  struct Entry;

  SkGlyphCache() = default;
  ~SkGlyphCache() = default;
  SkGlyph *lookup(SkGlyphID id, bool withImage);
  bool grow();
  void release();

  SkTypeface *fTypeface;
  SkGlyphCache *fNext;
  void *fSize;         // the face's size object for this text size
  uint32_t fSize26_6;  // text size in 26.6 pixels
  bool fAntiAlias;
  int fUseCount;    // detached and not yet given back
  Entry *fEntries;  // open-addressing table keyed by glyph id
  void *fBlocks;    // the glyphs themselves, in blocks that never move
  uint32_t fCapacity;
  uint32_t fCount;
  SkGlyph fMissing;  // returned when the table cannot grow
  size_t fMemoryUsed;
  SkFontMetrics fMetrics;
};

// Keeps a paint's glyph cache for a scope.
class SkAutoGlyphCache {
 public:
  explicit SkAutoGlyphCache(const SkPaint &paint);
  ~SkAutoGlyphCache();
  SkAutoGlyphCache(const SkAutoGlyphCache &) = delete;
  SkAutoGlyphCache &operator=(const SkAutoGlyphCache &) = delete;
  SkGlyphCache *getCache() const { return fCache; }
  SkGlyphCache *operator->() const { return fCache; }

 private:
  SkGlyphCache *fCache;
};

class SkTypeface : public SkRefCnt {
 public:
  // Loads face faceIndex of the TrueType data in the stream. A stream held in memory is
  // used in place (the typeface keeps a reference to it); another stream is read into a
  // copy. Null when the data is not a usable font or memory is exhausted.
  static SkTypeface *CreateFromStream(SkStream *stream, int faceIndex = 0);
  // The same through a file stream (see SkFileSystem).
  static SkTypeface *CreateFromFile(const char path[], int faceIndex = 0);

  // The typeface used by paints that have none (null: such paints draw no text).
  static void SetDefault(SkTypeface *typeface);
  static SkTypeface *RefDefault();

  uint32_t uniqueID() const { return fUniqueID; }
  int countGlyphs() const;
  // The cache for a text size and anti-aliasing, made on first use (null on failure),
  // taken for use: give it back with SkGlyphCache::AttachCache.
  SkGlyphCache *findOrCreateCache(SkScalar textSize, bool antiAlias);

  ~SkTypeface() override;

 private:
  friend class SkGlyphCache;
  friend class SkGraphics;
  friend class SkFontHost;
  SkTypeface() = default;
  void purgeCaches(bool keepInUse);

  void *fFace;        // FT_Face
  SkStream *fStream;  // kept when the face reads the stream's memory
  void *fCopy;        // owned copy of the data otherwise
  uint32_t fUniqueID;
  SkGlyphCache *fCaches;
  SkTypeface *fNextFace;  // list of live typefaces (for cache purges)
};

// Kit-wide state.
class SkGraphics {
 public:
  // Releases the default typeface, every glyph cache and the font library (the driver's
  // unload). Typefaces still referenced elsewhere must be released first.
  static void Term();
  // Bytes held by all glyph caches; above the limit, caches not in use are emptied.
  static size_t GetFontCacheUsed();
  static void SetFontCacheLimit(size_t bytes);
  static void PurgeFontCache();
};
