// The system font builder (see system_font.h).
#include "tools/hii/system_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

namespace fwtools {

namespace {

// The baseline lies between rows 14 and 15: 15 rows for ascenders, 4 for descenders.
constexpr int kBaselineRow = 15;

// Both ends of a range are included. BuildSystemFont walks the table in order, so the ascending,
// non-overlapping ranges yield glyphs in code order with no code twice. The flag picks the
// 16-column cell and the CJK font; without it the cell has 8 columns and the Latin font is tried
// first.
const std::vector<CodeRange> kRanges = {
    {0x0020, 0x007E, false, "Basic Latin"},
    {0x00A0, 0x00FF, false, "Latin-1 Supplement"},
    {0x0100, 0x017F, false, "Latin Extended-A"},
    {0x0180, 0x024F, false, "Latin Extended-B"},
    {0x02B0, 0x02FF, false, "Spacing Modifier Letters"},
    {0x0370, 0x03FF, false, "Greek"},
    {0x0400, 0x04FF, false, "Cyrillic"},
    {0x2000, 0x206F, false, "General Punctuation"},
    {0x2070, 0x209F, false, "Superscripts and Subscripts"},
    {0x20A0, 0x20CF, false, "Currency Symbols"},
    {0x2100, 0x214F, false, "Letterlike Symbols"},
    {0x2150, 0x218F, false, "Number Forms"},
    {0x2190, 0x21FF, false, "Arrows"},
    {0x2200, 0x22FF, false, "Mathematical Operators"},
    {0x2300, 0x23FF, false, "Miscellaneous Technical"},
    {0x2500, 0x257F, false, "Box Drawing"},
    {0x2580, 0x259F, false, "Block Elements"},
    {0x25A0, 0x25FF, false, "Geometric Shapes"},
    {0x2600, 0x26FF, false, "Miscellaneous Symbols"},
    {0x2700, 0x27BF, false, "Dingbats"},
    {0x3000, 0x303F, true, "CJK Symbols and Punctuation"},
    {0x3040, 0x309F, true, "Hiragana"},
    {0x30A0, 0x30FF, true, "Katakana"},
    {0x3100, 0x312F, true, "Bopomofo"},
    {0x3130, 0x318F, true, "Hangul Compatibility Jamo"},
    {0x31F0, 0x31FF, true, "Katakana Phonetic Extensions"},
    {0x3200, 0x32FF, true, "Enclosed CJK Letters and Months"},
    {0x3300, 0x33FF, true, "CJK Compatibility"},
    {0x3400, 0x4DBF, true, "CJK Unified Ideographs Extension A"},
    {0x4E00, 0x9FFF, true, "CJK Unified Ideographs"},
    {0xAC00, 0xD7A3, true, "Hangul Syllables"},
    {0xF900, 0xFAFF, true, "CJK Compatibility Ideographs"},
    {0xFE30, 0xFE4F, true, "CJK Compatibility Forms"},
    {0xFF01, 0xFF60, true, "Fullwidth Forms"},
    {0xFF61, 0xFFDC, false, "Halfwidth Forms"},
    {0xFFE0, 0xFFE6, true, "Fullwidth Signs"},
    {0xFFFD, 0xFFFD, false, "Replacement Character"},
};

// --- Box drawing ---

// Arms of U+2500-U+257F as four digits up, right, down, left: 0 none, 1 light, 2 heavy,
// 3 double; "D" marks dashed lines and diagonals, drawn separately.
const char *const kBoxArms[128] = {
    "0101", "0202", "1010", "2020", "D", "D", "D", "D", "D", "D", "D", "D",        // 2500-250B
    "0110", "0210", "0120", "0220", "0011", "0012", "0021", "0022",                // 250C-2513
    "1100", "1200", "2100", "2200", "1001", "1002", "2001", "2002",                // 2514-251B
    "1110", "1210", "2110", "1120", "2120", "2210", "1220", "2220",                // 251C-2523
    "1011", "1012", "2011", "1021", "2021", "2012", "1022", "2022",                // 2524-252B
    "0111", "0112", "0211", "0212", "0121", "0122", "0221", "0222",                // 252C-2533
    "1101", "1102", "1201", "1202", "2101", "2102", "2201", "2202",                // 2534-253B
    "1111", "1112", "1211", "1212", "2111", "1121", "2121", "2112",                // 253C-2543
    "2211", "1122", "1221", "2212", "1222", "2122", "2221", "2222",                // 2544-254B
    "D", "D", "D", "D",                                                            // 254C-254F
    "0303", "3030", "0310", "0130", "0330", "0013", "0031", "0033",                // 2550-2557
    "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130",                // 2558-255F
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303",                // 2560-2567
    "3101", "3303", "1313", "3131", "3333",                                        // 2568-256C
    "0110", "0011", "1001", "1100",                                                // 256D-2570 arcs
    "D", "D", "D",                                                                 // 2571-2573
    "0001", "1000", "0100", "0010", "0002", "2000", "0200", "0020",                // 2574-257B
    "0201", "1020", "0102", "2010",                                                // 257C-257F
};

// Row 9 is the exact middle of 19 rows. Eight columns have no middle one, so a light vertical sits
// in column 3 and a heavy one in columns 3 and 4. Each arm must keep to these lines to meet its
// neighbour at the cell border.
constexpr int kCx = 3, kCy = 9;  // the cell's centre lines
constexpr int kW = 8, kH = EFI_GLYPH_HEIGHT;

// Parts outside the narrow cell are cut off, and an end before its start draws nothing.
void Rect(GlyphBitmap *g, int x0, int y0, int x1, int y1) {  // inclusive
  for (int y = std::max(0, y0); y <= std::min(kH - 1, y1); y++)
    for (int x = std::max(0, x0); x <= std::min(kW - 1, x1); x++) g->Set(x, y);
}

// Splits the cell into equal parts and turns on about the first two thirds of each. Three
// horizontal dashes over 8 columns start at 0, 2 and 5 and light columns 0, 2-3 and 5-6. The last
// part ends in a gap, so dashes stay apart across neighbouring cells.
void Dashed(GlyphBitmap *g, bool vertical, int thickness, int dashes) {
  int length = vertical ? kH : kW;
  for (int k = 0; k < dashes; k++) {
    int a = k * length / dashes, b = (k + 1) * length / dashes;
    // The minimum of 1 keeps a dash visible where two thirds of a short part would round down to
    // 0.
    int on_end = a + std::max(1, (b - a) * 2 / 3) - 1;
    if (vertical) Rect(g, kCx, a, kCx + thickness - 1, on_end);
    else Rect(g, a, kCy, on_end, kCy + thickness - 1);
  }
}

// Takes one step per pixel of the longer axis, so the line has no gaps. The two ends must differ,
// because steps is the divisor. For the cell's diagonals steps is 18, one per row; at row 9 the
// falling line is in column 3 and the rising one in column 4, its mirror image.
void Line(GlyphBitmap *g, int x0, int y0, int x1, int y1) {
  int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; i++) {
    int x = x0 + (x1 - x0) * i / steps, y = y0 + ((y1 - y0) * i + steps / 2) / steps;
    g->Set(x, y);
  }
}

// DrawBoxGlyph calls this for U+2580 to U+259F, and the switch and the two ranges after it cover
// each of those codes.
bool DrawBlock(char16_t code, GlyphBitmap *g) {
  // Rounds to whole rows: one eighth is (19 + 4) / 8 = 2 rows, 17 and 18, and eight eighths are
  // (152 + 4) / 8 = 19, the full cell.
  auto lower = [&](int eighths) { Rect(g, 0, kH - (kH * eighths + 4) / 8, kW - 1, kH - 1); };
  auto left = [&](int eighths) { Rect(g, 0, 0, eighths - 1, kH - 1); };
  // Comes to 10, so the upper quadrants take rows 0-9 and the lower ones rows 10-18, with neither
  // gap nor overlap.
  const int mid_y = (kH * 4 + 4) / 8;  // first row of the lower half
  auto quad = [&](bool ul, bool ur, bool ll, bool lr) {
    if (ul) Rect(g, 0, 0, 3, mid_y - 1);
    if (ur) Rect(g, 4, 0, 7, mid_y - 1);
    if (ll) Rect(g, 0, mid_y, 3, kH - 1);
    if (lr) Rect(g, 4, mid_y, 7, kH - 1);
  };
  switch (code) {
    case 0x2580: Rect(g, 0, 0, kW - 1, mid_y - 1); return true;
    case 0x2590: Rect(g, 4, 0, 7, kH - 1); return true;
    case 0x2594: Rect(g, 0, 0, kW - 1, (kH + 4) / 8 - 1); return true;
    case 0x2595: Rect(g, 7, 0, 7, kH - 1); return true;
    case 0x2591: case 0x2592: case 0x2593:
      for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
          bool light = (x % 2 == 0) && (y % 2 == 0);
          // Lights one pixel in four, a checkerboard, or three in four. The patterns repeat every
          // two columns and the cell has eight, so they run on unbroken into the cell beside it.
          bool on = code == 0x2591 ? light : code == 0x2592 ? ((x + y) % 2 == 0) : !((x % 2 == 1) && (y % 2 == 1));
          if (on) g->Set(x, y);
        }
      return true;
    case 0x2596: quad(false, false, true, false); return true;
    case 0x2597: quad(false, false, false, true); return true;
    case 0x2598: quad(true, false, false, false); return true;
    case 0x2599: quad(true, false, true, true); return true;
    case 0x259A: quad(true, false, false, true); return true;
    case 0x259B: quad(true, true, true, false); return true;
    case 0x259C: quad(true, true, false, true); return true;
    case 0x259D: quad(false, true, false, false); return true;
    case 0x259E: quad(false, true, true, false); return true;
    case 0x259F: quad(false, true, true, true); return true;
  }
  if (code >= 0x2581 && code <= 0x2588) {
    // The code's distance from 0x2580 is the height in eighths: U+2581 gives 1 and U+2588 gives 8.
    lower(code - 0x2580);
    return true;
  }
  if (code >= 0x2589 && code <= 0x258F) {
    // These codes run from wide to narrow: U+2589 gives 7 columns and U+258F gives 1.
    left(0x2590 - code);
    return true;
  }
  return false;
}

}  // namespace

const std::vector<CodeRange> &SystemFontRanges() { return kRanges; }

// Draws line and block characters by geometry instead of from a font. A code outside U+2500 to
// U+259F returns false and leaves *g untouched, which BuildSystemFont relies on when it goes on to
// a font with the same glyph. A code inside the range resets *g first, so the result is narrow and
// holds no earlier pixels.
bool DrawBoxGlyph(char16_t code, GlyphBitmap *g) {
  if (code < 0x2500 || code > 0x259F) return false;
  *g = GlyphBitmap();
  g->code = code;
  if (code >= 0x2580) return DrawBlock(code, g);
  const char *arms = kBoxArms[code - 0x2500];
  if (arms[0] == 'D') {
    switch (code) {
      case 0x2504: Dashed(g, false, 1, 3); break;
      case 0x2505: Dashed(g, false, 2, 3); break;
      case 0x2506: Dashed(g, true, 1, 3); break;
      case 0x2507: Dashed(g, true, 2, 3); break;
      case 0x2508: Dashed(g, false, 1, 4); break;
      case 0x2509: Dashed(g, false, 2, 4); break;
      case 0x250A: Dashed(g, true, 1, 4); break;
      case 0x250B: Dashed(g, true, 2, 4); break;
      case 0x254C: Dashed(g, false, 1, 2); break;
      case 0x254D: Dashed(g, false, 2, 2); break;
      case 0x254E: Dashed(g, true, 1, 2); break;
      case 0x254F: Dashed(g, true, 2, 2); break;
      case 0x2571: Line(g, kW - 1, 0, 0, kH - 1); break;
      case 0x2572: Line(g, 0, 0, kW - 1, kH - 1); break;
      case 0x2573: Line(g, kW - 1, 0, 0, kH - 1), Line(g, 0, 0, kW - 1, kH - 1); break;
    }
    return true;
  }
  // The digits choose one of three drawing methods: only double arms, double mixed with single, or
  // light and heavy. The arcs U+256D to U+2570 have the same digits as the light corners and so
  // come out square.
  int up = arms[0] - '0', right = arms[1] - '0', down = arms[2] - '0', left = arms[3] - '0';
  bool any_double = up == 3 || right == 3 || down == 3 || left == 3;
  bool all_double = (up == 0 || up == 3) && (right == 0 || right == 3) && (down == 0 || down == 3) &&
                    (left == 0 || left == 3);
  if (any_double && all_double) {
    // Double lines are the edges of a one-pixel channel along the arms; the edges close
    // into corners where arms meet.
    bool channel[kH][kW] = {};
    // Does no clipping, unlike Rect, so the coordinates must lie inside the cell and run upwards.
    auto mark = [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) channel[y][x] = true;
    };
    if (up) mark(kCx, 0, kCx, kCy);
    if (down) mark(kCx, kCy, kCx, kH - 1);
    if (left) mark(0, kCy, kCx, kCy);
    if (right) mark(kCx, kCy, kW - 1, kCy);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        // Channel pixels stay blank even where arms meet, which keeps the edges of one arm from
        // crossing another.
        if (channel[y][x]) continue;
        // Diagonal neighbours count as well, and they close the outer corners. For U+2554 (right
        // and down) the channel turns at column 3, row 9, and the outer corner pixel at column 2,
        // row 8 touches it only diagonally.
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            int ny = y + dy, nx = x + dx;
            if (ny >= 0 && ny < kH && nx >= 0 && nx < kW && channel[ny][nx]) g->Set(x, y);
          }
      }
    return true;
  }
  if (any_double) {
    // Double arms are two lines either side of the centre line; a single arm stops at
    // the near line of double arms on both sides of it, and crosses to the far line of a
    // double arm on one side (a corner).
    if (up == 3) Rect(g, kCx - 1, 0, kCx - 1, kCy), Rect(g, kCx + 1, 0, kCx + 1, kCy);
    if (down == 3) Rect(g, kCx - 1, kCy, kCx - 1, kH - 1), Rect(g, kCx + 1, kCy, kCx + 1, kH - 1);
    if (left == 3) Rect(g, 0, kCy - 1, kCx, kCy - 1), Rect(g, 0, kCy + 1, kCx, kCy + 1);
    if (right == 3) Rect(g, kCx, kCy - 1, kW - 1, kCy - 1), Rect(g, kCx, kCy + 1, kW - 1, kCy + 1);
    // Count the double arms on each axis; a single arm looks at the count of the axis it runs
    // into.
    int hd = (left == 3) + (right == 3), vd = (up == 3) + (down == 3);
    // For U+256A, double on both sides, the upper arm ends at row 8 and the lower one starts at
    // row 10, leaving row 9 open. For U+255E, double on the right only, they reach rows 10 and 8
    // and overlap into one unbroken line.
    if (up == 1) Rect(g, kCx, 0, kCx, hd == 2 ? kCy - 1 : hd == 1 ? kCy + 1 : kCy);
    if (down == 1) Rect(g, kCx, hd == 2 ? kCy + 1 : hd == 1 ? kCy - 1 : kCy, kCx, kH - 1);
    // The same rule turned by 90 degrees, with columns 2 and 4 as the two lines of the vertical
    // double arms.
    if (left == 1) Rect(g, 0, kCy, vd == 2 ? kCx - 1 : vd == 1 ? kCx + 1 : kCx, kCy);
    if (right == 1) Rect(g, vd == 2 ? kCx + 1 : vd == 1 ? kCx - 1 : kCx, kCy, kW - 1, kCy);
    return true;
  }
  // Light and heavy arms: heavy lines are two pixels thick, every arm covers the centre.
  int vw = std::max(up, down), hw = std::max(left, right);
  // Heavy lines grow right and down from the centre, so the up and left arms must be lengthened by
  // the other axis's thickness, while the down and right arms already cover it. In U+251B, without
  // this, the pixel at column 4, row 10 would be missing from the corner.
  if (up) Rect(g, kCx, 0, kCx + up - 1, kCy + std::max(hw, 1) - 1);
  if (down) Rect(g, kCx, kCy, kCx + down - 1, kH - 1);
  if (left) Rect(g, 0, kCy, kCx + std::max(vw, 1) - 1, kCy + left - 1);
  if (right) Rect(g, kCx, kCy, kW - 1, kCy + right - 1);
  return true;
}

// --- Rendering ---

namespace {

// Owns one FreeType face and closes it on destruction, so it must be destroyed before its library.
// Has and Render need a successful Open first.
class Face {
 public:
  ~Face() {
    if (face_) FT_Done_Face(face_);
  }
  bool Open(FT_Library lib, const std::string &path, int index, int pixels, std::string *error) {
    if (FT_New_Face(lib, path.c_str(), index, &face_)) {
      // Keeps the destructor from closing a face that was not opened.
      face_ = nullptr;
      *error = "cannot open font " + path + " (face " + std::to_string(index) + ")";
      return false;
    }
    // A width of 0 means the same as the height. If this fails, face_ stays set and the destructor
    // closes it.
    if (FT_Set_Pixel_Sizes(face_, 0, pixels)) {
      *error = "font " + path + " has no " + std::to_string(pixels) + "-pixel size";
      return false;
    }
    return true;
  }
  // FreeType returns index 0 for a character the font does not map.
  bool Has(char16_t c) const { return FT_Get_Char_Index(face_, c) != 0; }
  // Renders `c` into a cell of `cell_width` columns, its pen at the cell's left edge and
  // the baseline under row 14; a glyph narrower than its advance is centred.
  bool Render(char16_t c, int cell_width, GlyphBitmap *g) {
    // The order matters: loading fills the face's single glyph slot and rendering turns it into a
    // 1-bit bitmap. The next load overwrites the slot, so the pixels are copied into *g before
    // returning.
    FT_UInt index = FT_Get_Char_Index(face_, c);
    if (!index || FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) ||
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO))
      return false;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    // The advance is in 1/64 pixel; adding 32 rounds to the nearest pixel, so 480 (7.5 pixels)
    // becomes 8.
    int advance = int((slot->advance.x + 32) >> 6);
    // An advance of 12 in a 16-column cell shifts the glyph by 2. A zero advance, as combining
    // marks may have, is not centred.
    int shift = advance > 0 && advance < cell_width ? (cell_width - advance) / 2 : 0;
    int left = slot->bitmap_left + shift;
    // Keep a glyph that is wider than the cell or starts left of it inside the cell.
    if (left < 0) left = 0;
    // A 7-column bitmap starting at column 3 of an 8-column cell moves back to column 1. One wider
    // than the cell starts at 0, and Set drops the columns that stick out.
    if (left + int(bm.width) > cell_width) left = std::max(0, cell_width - int(bm.width));
    // bitmap_top counts rows from the baseline up to the bitmap's top, so a glyph 12 rows high
    // above the baseline starts at row 3 and ends at row 14.
    int top = kBaselineRow - slot->bitmap_top;
    if (top < 0) top = 0;
    if (top + int(bm.rows) > kH) top = std::max(0, kH - int(bm.rows));
    for (unsigned y = 0; y < bm.rows; y++) {
      // The pitch is the byte distance between rows and can be negative; the cast keeps the
      // product signed.
      const unsigned char *row = bm.buffer + int(y) * bm.pitch;
      for (unsigned x = 0; x < bm.width; x++) {
        // Pixels are packed eight to a byte, leftmost in the high bit: x = 10 is mask 0x20 of byte
        // 1.
        if (row[x >> 3] & (0x80 >> (x & 7))) g->Set(left + int(x), top + int(y));
      }
    }
    return true;
  }

 private:
  FT_Face face_ = nullptr;
};

}  // namespace

// Fills *glyphs with a glyph for each code of kRanges that can be drawn or rendered. Failing to
// start FreeType or open a font returns false with *error set; a character without a glyph is only
// counted as missing. The report may be null, while glyphs and error must not be.
bool BuildSystemFont(const SystemFontOptions &options, std::vector<GlyphBitmap> *glyphs,
                     SystemFontReport *report, std::string *error) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    *error = "FreeType does not start";
    return false;
  }
  bool ok = true;
  {
    // The inner block makes both faces close before FT_Done_FreeType below releases the library
    // they belong to.
    Face latin, cjk;
    // The second font is not opened when the first fails, so *error keeps the first message.
    ok = latin.Open(lib, options.latin_font, options.latin_face, options.latin_pixels, error) &&
         cjk.Open(lib, options.cjk_font, options.cjk_face, options.cjk_pixels, error);
    SystemFontReport r;
    glyphs->clear();
    for (const CodeRange &range : kRanges) {
      // Testing ok here skips the work when a font did not open.
      for (uint32_t c = range.first; ok && c <= range.last; c++) {
        GlyphBitmap g;
        g.code = char16_t(c);
        g.wide = range.wide;
        // Comes before the fonts so that lines and blocks join across cells whatever the fonts
        // contain.
        if (DrawBoxGlyph(char16_t(c), &g)) {
          r.drawn++;
        } else {
          Face *first = range.wide ? &cjk : &latin;
          Face *second = range.wide ? &latin : &cjk;
          // In practice only narrow cells fall back: a character the Latin font lacks may come
          // from the CJK font, rendered into 8 columns.
          Face *face = first->Has(char16_t(c)) ? first : second->Has(char16_t(c)) ? second : nullptr;
          // A wide cell only takes a glyph of the CJK font.
          if (range.wide && face != &cjk) face = nullptr;
          if (!face || !face->Render(char16_t(c), g.width(), &g)) {
            r.missing++;
            continue;
          }
        }
        (g.wide ? r.wide : r.narrow)++;
        // Reached by drawn and rendered glyphs alike, so a drawn one counts in both drawn and
        // narrow.
        glyphs->push_back(g);
      }
    }
    if (report) *report = r;
  }
  FT_Done_FreeType(lib);
  return ok;
}

}  // namespace fwtools
