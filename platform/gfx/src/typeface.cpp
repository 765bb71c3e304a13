// The font host of the kit: TrueType faces through FreeType (memory callbacks on the kit
// heap) and the glyph caches. Each cache serves one text size and anti-aliasing setting of
// one face with its own FreeType size object; glyphs are hinted, their metrics kept as
// the renderer reports them (advance, side-bearing deltas, image box) and their images
// rendered on first use.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include <math.h>
#include <string.h>

#include "gfx/paint.h"
#include "gfx/stream.h"
#include "gfx/typeface.h"
#include "typeface_internal.h"

// Hash table entry: the glyph (null for a free entry). Glyphs live in blocks that never
// move, so references handed out stay valid while the cache lives.
struct SkGlyphCache::Entry {
  SkGlyph *fGlyph;
};

namespace {
// Zeroed storage for 64 glyphs, linked newest first from fBlocks. The hash table holds pointers
// into it, so growing the table moves no glyph.
struct GlyphBlock {
  GlyphBlock *fNext;
  int fUsed;
  SkGlyph fGlyphs[64];
};
}  // namespace

namespace {

void *FontAlloc(FT_Memory, long size) {
  return size > 0 ? sk_malloc((size_t)size) : nullptr;
}
void FontFree(FT_Memory, void *block) {
  sk_free(block);
}
void *FontRealloc(FT_Memory, long, long newSize, void *block) {
  return newSize > 0 ? sk_realloc(block, (size_t)newSize) : nullptr;
}

// The library keeps a pointer to this record, so it has to live as long as gFontLibrary.
FT_MemoryRec_ gFontMemory = {nullptr, FontAlloc, FontFree, FontRealloc};
FT_Library gFontLibrary = nullptr;
SkTypeface *gFaces = nullptr;  // every live typeface
SkTypeface *gDefaultTypeface = nullptr;
uint32_t gNextTypefaceID = 1;
// Bytes held by the caches of all faces: cache objects, hash tables, glyph blocks and images.
// release takes a cache's fMemoryUsed off in one go, so whatever is added here must be added there
// too.
size_t gFontCacheUsed = 0;
// A soft limit: caches may outgrow it while in use, because it is tested when one is given back in
// AttachCache.
size_t gFontCacheLimit = 2 * 1024 * 1024;

// The modules the firmware's font engine has: the TrueType driver with the SFNT tables,
// the smooth (8-bit) and mono renderers, the auto-hinter that hints in place of the
// bytecode interpreter, and the glyph-name tables. Everything else the host's library
// brings is removed, so fonts the firmware could not load do not load here either.
FT_Library FontLibrary() {
  if (gFontLibrary != nullptr) return gFontLibrary;
  FT_Library library;
  if (FT_New_Library(&gFontMemory, &library) != 0) return nullptr;
  FT_Add_Default_Modules(library);
  const char *const kOtherModules[] = {"cff",      "type1",   "t1cid", "type42", "pfr",
                                       "winfonts", "pcf",     "bdf",   "psaux",  "pshinter",
                                       "gxvalid",  "otvalid", "sdf",   "bsdf",   "svg"};
  for (const char *name : kOtherModules) {
    // A module that this library was built without gives null and is passed over.
    FT_Module module = FT_Get_Module(library, name);
    if (module != nullptr) FT_Remove_Module(library, module);
  }
  gFontLibrary = library;
  return library;
}

FT_Face Face(void *face) {
  return (FT_Face)face;
}

// Outlines only (no embedded bitmaps), hinted by the auto-hinter (which also reports the
// side-bearing deltas that text layout uses).
int32_t LoadFlags(bool antiAlias) {
  // The load target has to match the render mode that lookup uses, since the hinter fits outlines
  // differently for 1-bit and 8-bit output.
  return FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT |
         (antiAlias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
}

int8_t ClampDelta(FT_Pos v) {
  // Deltas are in 1/64 pixel, so int8_t covers about two pixels either way. Without the clamp a
  // larger value would wrap and change sign.
  return (int8_t)(v > 127 ? 127 : v < -128 ? -128 : v);
}

// Copies a rendered FreeType bitmap into a new 8-bit image (1-bit bitmaps widened).
uint8_t *CopyBitmap(const FT_Bitmap &bitmap) {
  unsigned w = bitmap.width, h = bitmap.rows;
  // Null stands for an empty bitmap, such as that of a space, as well as for failure. The cap
  // keeps one image within 16 MB.
  if (w == 0 || h == 0 || w > 4096 || h > 4096) return nullptr;
  uint8_t *image = (uint8_t *)sk_malloc((size_t)w * h);
  if (image == nullptr) return nullptr;
  for (unsigned y = 0; y < h; y++) {
    // Rows are reached through the pitch, which may include padding; the copy is packed at w bytes
    // a row.
    const uint8_t *src = bitmap.buffer + (ptrdiff_t)y * bitmap.pitch;
    uint8_t *dst = image + (size_t)y * w;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      // Bits run from the most significant down: pixel 10 is in byte 1 under the mask 0x80 >> 2 =
      // 0x20.
      for (unsigned x = 0; x < w; x++) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      memcpy(dst, src, w);
    } else {
      memset(dst, 0, w);
    }
  }
  return image;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Typefaces

SkTypeface *SkTypeface::CreateFromStream(SkStream *stream, int faceIndex) {
  if (stream == nullptr || faceIndex < 0) return nullptr;
  FT_Library library = FontLibrary();
  if (library == nullptr) return nullptr;
  size_t length = stream->getLength();
  if (length == 0 || length > 0x7FFFFFFF) return nullptr;
  // FreeType keeps reading the font bytes while the face lives and does not copy them. A stream
  // with a memory base is therefore referenced by the typeface; any other stream is read whole
  // into a block that the typeface owns.
  const void *base = stream->getMemoryBase();
  void *copy = nullptr;
  if (base == nullptr) {
    copy = sk_malloc(length);
    if (copy == nullptr) return nullptr;
    if (!stream->rewind() || !stream->readFully(copy, length)) {
      sk_free(copy);
      return nullptr;
    }
    base = copy;
  }
  FT_Face face;
  if (FT_New_Memory_Face(library, (const FT_Byte *)base, (FT_Long)length, faceIndex, &face) != 0) {
    sk_free(copy);
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    sk_free(copy);
    return nullptr;
  }
  // The result is ignored: a font without a Unicode charmap still loads, and its glyphs can be
  // reached by ID.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  SkTypeface *typeface = new SkTypeface();
  if (typeface == nullptr) {
    FT_Done_Face(face);
    sk_free(copy);
    return nullptr;
  }
  typeface->fFace = face;
  typeface->fCopy = copy;
  // Exactly one of fCopy and fStream is set, whichever keeps the font bytes alive.
  typeface->fStream = copy == nullptr ? SkSafeRef(stream) : nullptr;
  typeface->fUniqueID = gNextTypefaceID++;
  typeface->fCaches = nullptr;
  // The list holds no reference; the destructor unlinks the face.
  typeface->fNextFace = gFaces;
  gFaces = typeface;
  return typeface;
}

SkTypeface *SkTypeface::CreateFromFile(const char path[], int faceIndex) {
  SkFILEStream *stream = new SkFILEStream(path);
  if (stream == nullptr) return nullptr;
  SkTypeface *typeface = stream->isValid() ? CreateFromStream(stream, faceIndex) : nullptr;
  // Drops the reference from new on success and failure alike. A typeface that needs the stream
  // holds its own.
  stream->unref();
  return typeface;
}

SkTypeface::~SkTypeface() {
  // The order matters: the caches' FreeType sizes belong to the face and must go before
  // FT_Done_Face, and the font bytes may go only after it. Caches still in use are freed too, so
  // none may be held past this point.
  purgeCaches(false);
  for (SkTypeface **link = &gFaces; *link != nullptr; link = &(*link)->fNextFace) {
    if (*link == this) {
      *link = fNextFace;
      break;
    }
  }
  if (gDefaultTypeface == this) gDefaultTypeface = nullptr;
  FT_Done_Face(Face(fFace));
  sk_free(fCopy);
  SkSafeUnref(fStream);
}

void SkTypeface::SetDefault(SkTypeface *typeface) {
  // The new reference is taken before the old one is dropped, so setting the current default again
  // cannot destroy it.
  SkSafeRef(typeface);
  SkTypeface *old = gDefaultTypeface;
  gDefaultTypeface = typeface;
  SkSafeUnref(old);
}

SkTypeface *SkTypeface::RefDefault() {
  return SkSafeRef(gDefaultTypeface);
}

int SkTypeface::countGlyphs() const {
  return (int)Face(fFace)->num_glyphs;
}

void SkTypeface::purgeCaches(bool keepInUse) {
  // link is the address of the pointer that leads to the current cache, so the head and inner
  // nodes are unlinked alike. With keepInUse, a cache with a use count stays, because its holder
  // still has pointers into it.
  SkGlyphCache **link = &fCaches;
  while (*link != nullptr) {
    SkGlyphCache *cache = *link;
    if (keepInUse && cache->fUseCount > 0) {
      link = &cache->fNext;
      continue;
    }
    *link = cache->fNext;
    cache->release();
    sk_free(cache);
  }
}

SkGlyphCache *SkTypeface::findOrCreateCache(SkScalar textSize, bool antiAlias) {
  // Rounds to steps of 1/64 pixel: 12.3 gives 787.7 and so 787. Text sizes that round alike share
  // a cache. The negated test below also turns a NaN into the minimum before the integer cast.
  double size = textSize * 64.0 + 0.5;
  if (!(size >= 64)) size = 64;  // at least one pixel
  if (size > 64.0 * 2048) size = 64.0 * 2048;
  uint32_t size26_6 = (uint32_t)size;
  for (SkGlyphCache *cache = fCaches; cache != nullptr; cache = cache->fNext) {
    if (cache->fSize26_6 == size26_6 && cache->fAntiAlias == antiAlias) {
      // Every cache returned from here carries one use that AttachCache must give back, or purging
      // with keepInUse will never free it.
      cache->fUseCount++;
      return cache;
    }
  }
  FT_Face face = Face(fFace);
  FT_Size ftSize;
  if (FT_New_Size(face, &ftSize) != 0) return nullptr;
  // FT_Set_Char_Size changes the face's active size, so the new one has to be active first. At 72
  // dpi a point is a pixel.
  FT_Activate_Size(ftSize);
  if (FT_Set_Char_Size(face, 0, (FT_F26Dot6)size26_6, 72, 72) != 0) {
    FT_Done_Size(ftSize);
    return nullptr;
  }
  void *memory = sk_calloc(sizeof(SkGlyphCache));
  if (memory == nullptr) {
    FT_Done_Size(ftSize);
    return nullptr;
  }
  SkGlyphCache *cache = new (memory) SkGlyphCache();
  cache->fTypeface = this;
  cache->fSize = ftSize;
  cache->fSize26_6 = size26_6;
  cache->fAntiAlias = antiAlias;
  cache->fUseCount = 1;
  cache->fEntries = nullptr;
  cache->fBlocks = nullptr;
  cache->fCapacity = 0;
  cache->fCount = 0;
  cache->fMemoryUsed = sizeof(SkGlyphCache);
  memset(&cache->fMissing, 0, sizeof(cache->fMissing));
  cache->fMissing.fImageDone = true;
  const FT_Size_Metrics &m = ftSize->metrics;
  // FreeType measures up from the baseline and the kit down, so signs flip: an ascender of 768
  // gives -12, a descender of -192 gives 3. With a height of 1024 the leading is (1024 - 768 -
  // 192) / 64 = 1.
  cache->fMetrics.fAscent = -(SkScalar)m.ascender / 64;
  cache->fMetrics.fDescent = -(SkScalar)m.descender / 64;
  cache->fMetrics.fLeading = (SkScalar)(m.height - m.ascender + m.descender) / 64;
  if (cache->fMetrics.fLeading < 0) cache->fMetrics.fLeading = 0;
  // y_scale is a 16.16 factor from font units to 1/64 pixels, hence the two divisions.
  double scale = (double)m.y_scale / 65536.0 / 64.0;  // font units to pixels
  cache->fMetrics.fTop = -(SkScalar)(face->bbox.yMax * scale);
  cache->fMetrics.fBottom = -(SkScalar)(face->bbox.yMin * scale);
  cache->fNext = fCaches;
  fCaches = cache;
  gFontCacheUsed += cache->fMemoryUsed;
  return cache;
}

// ---------------------------------------------------------------------------------------
// Glyph caches

void SkGlyphCache::release() {
  // Images are separate allocations found through the table, so they go before it. The glyphs
  // themselves go with their blocks.
  for (uint32_t i = 0; i < fCapacity; i++) {
    if (fEntries[i].fGlyph != nullptr) sk_free(fEntries[i].fGlyph->fImage);
  }
  sk_free(fEntries);
  fEntries = nullptr;
  fCapacity = fCount = 0;
  GlyphBlock *block = (GlyphBlock *)fBlocks;
  while (block != nullptr) {
    GlyphBlock *next = block->fNext;
    sk_free(block);
    block = next;
  }
  fBlocks = nullptr;
  FT_Done_Size((FT_Size)fSize);
  // Subtracts no more than the total, so the unsigned counter stops at 0 instead of wrapping.
  gFontCacheUsed -= fMemoryUsed < gFontCacheUsed ? fMemoryUsed : gFontCacheUsed;
  fMemoryUsed = 0;
}

bool SkGlyphCache::grow() {
  // The capacity stays a power of two, because capacity - 1 serves as the slot mask. The new table
  // is built aside, so a failure leaves the old one whole.
  uint32_t capacity = fCapacity == 0 ? 64 : fCapacity * 2;
  if (capacity > (1u << 20)) return false;
  Entry *entries = (Entry *)sk_calloc(sizeof(Entry) * capacity);
  if (entries == nullptr) return false;
  for (uint32_t i = 0; i < fCapacity; i++) {
    SkGlyph *glyph = fEntries[i].fGlyph;
    if (glyph == nullptr) continue;
    // Open addressing: the multiplied ID picks a slot, and a collision moves to the next one,
    // wrapping at the end. With 64 slots, ID 1 starts at 49 and ID 2 at 34. lookup must use the
    // same formula, or it would miss glyphs placed here.
    uint32_t slot = (glyph->fID * 2654435761u) & (capacity - 1);
    while (entries[slot].fGlyph != nullptr) slot = (slot + 1) & (capacity - 1);
    entries[slot].fGlyph = glyph;
  }
  sk_free(fEntries);
  gFontCacheUsed += sizeof(Entry) * (capacity - fCapacity);
  fMemoryUsed += sizeof(Entry) * (capacity - fCapacity);
  fEntries = entries;
  fCapacity = capacity;
  return true;
}

SkGlyph *SkGlyphCache::lookup(SkGlyphID id, bool withImage) {
  FT_Face face = Face(fTypeface->fFace);
  SkGlyph *glyph = nullptr;
  uint32_t slot = 0;
  if (fCapacity > 0) {
    slot = (id * 2654435761u) & (fCapacity - 1);
    // A free slot proves the ID absent, since entries are never removed singly. The search ends
    // because the load limit below keeps some slots free.
    while (fEntries[slot].fGlyph != nullptr) {
      if (fEntries[slot].fGlyph->fID == id) {
        glyph = fEntries[slot].fGlyph;
        break;
      }
      slot = (slot + 1) & (fCapacity - 1);
    }
  }
  if (glyph == nullptr) {
    GlyphBlock *block = (GlyphBlock *)fBlocks;
    if (block == nullptr || block->fUsed == 64) {
      block = (GlyphBlock *)sk_calloc(sizeof(GlyphBlock));
      if (block != nullptr) {
        block->fNext = (GlyphBlock *)fBlocks;
        fBlocks = block;
        fMemoryUsed += sizeof(GlyphBlock);
        gFontCacheUsed += sizeof(GlyphBlock);
      }
    }
    // The table grows before it would be more than three quarters full: with 64 slots, the 49th
    // glyph doubles it. Capacity 0 meets the test too, so the first glyph creates the table. When
    // memory is short the shared, empty fMissing is returned and the ID is not recorded, so a
    // later call tries again.
    if (block == nullptr || ((fCount + 1) * 4 > fCapacity * 3 && !grow())) {
      memset(&fMissing, 0, sizeof(fMissing));
      fMissing.fImageDone = true;
      return &fMissing;
    }
    // Computed anew, because grow may have changed the capacity and moved the entries.
    slot = (id * 2654435761u) & (fCapacity - 1);
    while (fEntries[slot].fGlyph != nullptr) slot = (slot + 1) & (fCapacity - 1);
    glyph = &block->fGlyphs[block->fUsed++];
    memset(glyph, 0, sizeof(*glyph));
    glyph->fID = id;
    fEntries[slot].fGlyph = glyph;
    fCount++;
    // Another cache of this face may have activated its own size since; without this the glyph
    // would load at that size.
    FT_Activate_Size((FT_Size)fSize);
    if (FT_Load_Glyph(face, id, LoadFlags(fAntiAlias)) == 0) {
      FT_GlyphSlot g = face->glyph;
      // From 1/64 pixel to 16.16 is a factor of 1024: an advance of 640, ten pixels, becomes
      // 655360 = 10 x 65536. The vertical part also flips from y up to y down.
      glyph->fAdvanceX = (SkFixed)(g->advance.x * 1024);
      glyph->fAdvanceY = -(SkFixed)(g->advance.y * 1024);
      glyph->fLsbDelta = ClampDelta(g->lsb_delta);
      glyph->fRsbDelta = ClampDelta(g->rsb_delta);
      if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&g->outline, &box);
        // The renderer's box: whole pixels around the outline.
        FT_Pos left = box.xMin >> 6, right = (box.xMax + 63) >> 6;
        // Rounds outward: yMin -70 gives -2 and yMax 500 gives 563 >> 6 = 8, so the height is 10.
        // An empty or oversized box leaves the zeros from memset.
        FT_Pos bottom = box.yMin >> 6, top = (box.yMax + 63) >> 6;
        if (right > left && top > bottom && right - left < 4096 && top - bottom < 4096) {
          glyph->fLeft = (int16_t)left;
          glyph->fTop = (int16_t)-top;
          glyph->fWidth = (uint16_t)(right - left);
          glyph->fHeight = (uint16_t)(top - bottom);
        }
      }
    } else {
      glyph->fImageDone = true;  // nothing to draw for a glyph that does not load
    }
  }
  if (withImage && !glyph->fImageDone) {
    // Set before the attempt, so a glyph that fails to render is not tried again on each call.
    glyph->fImageDone = true;
    FT_Activate_Size((FT_Size)fSize);
    // Loaded again, because the face has a single glyph slot and other glyphs may have passed
    // through it since the metrics were taken.
    if (FT_Load_Glyph(face, id, LoadFlags(fAntiAlias)) == 0 &&
        FT_Render_Glyph(face->glyph, fAntiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) ==
            0) {
      FT_GlyphSlot g = face->glyph;
      glyph->fImage = CopyBitmap(g->bitmap);
      if (glyph->fImage != nullptr) {
        // The rendered bitmap's own box replaces the one from the outline, so that fWidth and
        // fHeight describe the image bytes exactly.
        glyph->fLeft = (int16_t)g->bitmap_left;
        glyph->fTop = (int16_t)-g->bitmap_top;
        glyph->fWidth = (uint16_t)g->bitmap.width;
        glyph->fHeight = (uint16_t)g->bitmap.rows;
        size_t bytes = (size_t)glyph->fWidth * glyph->fHeight;
        fMemoryUsed += bytes;
        gFontCacheUsed += bytes;
      }
    }
  }
  return glyph;
}

const SkGlyph &SkGlyphCache::getGlyphIDMetrics(SkGlyphID id) {
  return *lookup(id, false);
}

const SkGlyph &SkGlyphCache::getGlyphIDImage(SkGlyphID id) {
  return *lookup(id, true);
}

SkGlyphID SkGlyphCache::unicharToGlyph(SkUnichar code) {
  if (code < 0) return 0;
  FT_UInt index = FT_Get_Char_Index(Face(fTypeface->fFace), (FT_ULong)code);
  // Glyph 0 is the font's missing-glyph shape. FreeType gives it for unmapped characters, and
  // indices beyond 16 bits fall back to it instead of being cut to another glyph.
  return (SkGlyphID)(index > 0xFFFF ? 0 : index);
}

const SkGlyph &SkGlyphCache::getUnicharMetrics(SkUnichar code) {
  return getGlyphIDMetrics(unicharToGlyph(code));
}

void SkGlyphCache::AttachCache(SkGlyphCache *cache) {
  if (cache == nullptr) return;
  // The cache stays in its face's list for the next findOrCreateCache. Over the limit, every
  // unused cache is freed, perhaps this one as well, so the caller must not touch it or its glyphs
  // afterwards.
  if (cache->fUseCount > 0) cache->fUseCount--;
  if (gFontCacheUsed > gFontCacheLimit) {
    for (SkTypeface *face = gFaces; face != nullptr; face = face->fNextFace)
      face->purgeCaches(true);
  }
}

SkAutoGlyphCache::SkAutoGlyphCache(const SkPaint &paint) : fCache(paint.detachCache()) {}

SkAutoGlyphCache::~SkAutoGlyphCache() {
  // Ends the use when the scope closes; glyph references taken from the cache should not outlive
  // this object.
  SkGlyphCache::AttachCache(fCache);
}

// ---------------------------------------------------------------------------------------
// Kit-wide state

size_t SkGraphics::GetFontCacheUsed() {
  return gFontCacheUsed;
}

void SkGraphics::SetFontCacheLimit(size_t bytes) {
  // Purges nothing by itself: a lower limit takes effect at the next AttachCache.
  gFontCacheLimit = bytes;
}

void SkGraphics::PurgeFontCache() {
  for (SkTypeface *face = gFaces; face != nullptr; face = face->fNextFace) face->purgeCaches(true);
}

void SkGraphics::Term() {
  // Dropping the default first may destroy the last face. The library is closed only when no face
  // is left, since live faces still depend on it; FontLibrary makes a new one if fonts are needed
  // again.
  SkTypeface::SetDefault(nullptr);
  PurgeFontCache();
  if (gFaces == nullptr && gFontLibrary != nullptr) {
    FT_Done_Library(gFontLibrary);
    gFontLibrary = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Glyphs under a general matrix

// Kit-internal access to the FreeType objects behind typefaces and caches.
class SkFontHost {
 public:
  static bool RenderTransformed(SkTypeface *typeface, SkScalar textSize, bool antiAlias,
                                SkGlyphID id, const SkMatrix &m, double originX, double originY,
                                SkMask *out) {
    SkGlyphCache *cache = typeface->findOrCreateCache(textSize, antiAlias);
    if (cache == nullptr) return false;
    FT_Face face = Face(typeface->fFace);
    // Needed because a cache found in the list is returned without its size being activated.
    FT_Activate_Size((FT_Size)cache->fSize);
    // Text space is y down like the device; FreeType's glyph space is y up.
    double a = m[SkMatrix::kMScaleX], b = m[SkMatrix::kMSkewX], c = m[SkMatrix::kMSkewY],
           d = m[SkMatrix::kMScaleY];
    // Keeps the 16.16 conversions and integer casts below in range. A NaN fails these comparisons
    // and is refused too.
    bool ok = fabs(a) < 256 && fabs(b) < 256 && fabs(c) < 256 && fabs(d) < 256 &&
              fabs(originX) < 1e6 && fabs(originY) < 1e6;
    if (ok) {
      FT_Matrix fm;
      // Flipping y on both the input and the output side negates the two mixed terms and leaves
      // the diagonal ones as they are.
      fm.xx = (FT_Fixed)(a * 65536.0);
      fm.xy = (FT_Fixed)(-b * 65536.0);
      fm.yx = (FT_Fixed)(-c * 65536.0);
      fm.yy = (FT_Fixed)(d * 65536.0);
      // FreeType gets only the fraction of the origin, and the whole pixels are added back to the
      // bounds: originX 10.25 gives ix 10 and a delta of 16.
      double ix = floor(originX), iy = floor(originY);
      FT_Vector delta;
      delta.x = (FT_Pos)((originX - ix) * 64.0);
      delta.y = (FT_Pos)(-(originY - iy) * 64.0);
      FT_Set_Transform(face, &fm, &delta);
      // Hinting fits outlines to the upright pixel grid, which the transform would then distort,
      // so it is off here.
      ok = FT_Load_Glyph(face, id, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
           FT_Render_Glyph(face->glyph, antiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) ==
               0;
      // The transform stays with the face and would alter the glyphs that lookup loads later, so
      // it is cleared after a failure as well.
      FT_Set_Transform(face, nullptr, nullptr);
      if (ok) {
        FT_GlyphSlot g = face->glyph;
        uint8_t *image = CopyBitmap(g->bitmap);
        ok = image != nullptr;
        if (ok) {
          SkIRect bounds = SkIRect::MakeXYWH((int)ix + g->bitmap_left, (int)iy - g->bitmap_top,
                                             (int)g->bitmap.width, (int)g->bitmap.rows);
          // Masks keep rows of a multiple of 4 bytes.
          ok = out->allocImage(bounds);
          if (ok) {
            for (int y = 0; y < bounds.height(); y++) {
              // Copied row by row, because the image is packed while the mask's rows may be
              // padded.
              memcpy(out->fImage + (size_t)y * out->fRowBytes, image + (size_t)y * bounds.width(),
                     (size_t)bounds.width());
            }
          }
          sk_free(image);
        }
      }
    }
    // Reached whether or not rendering worked, so the use taken by findOrCreateCache is given
    // back.
    SkGlyphCache::AttachCache(cache);
    return ok;
  }
};

bool SkRenderTransformedGlyph(SkTypeface *typeface, SkScalar textSize, bool antiAlias, SkGlyphID id,
                              const SkMatrix &matrix, double originX, double originY, SkMask *out) {
  // Emptied first, so that a failure further on leaves no stale image or bounds in the mask.
  out->fImage = nullptr;
  out->fBounds.setEmpty();
  return SkFontHost::RenderTransformed(typeface, textSize, antiAlias, id, matrix, originX, originY,
                                       out);
}
