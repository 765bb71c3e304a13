// EFI_HII_FONT_PROTOCOL of the simulated machine (UEFI 2.x section 34.1): glyphs and
// rendered strings from the simplified font packages in the HII database (8 x 19 narrow
// and 16 x 19 wide glyphs; the system font is one such package, registered at start).
//
// One font exists for this protocol: the system font, the union of every simplified font
// package (the first package that has a character wins). StringInfo chooses colours; a
// requested font name, size or style other than the system font's is drawn with the
// system font. Rows are 19 pixels high with the baseline 4 pixels above a row's bottom.
// Flags: CLIP, CLIP_CLEAN_X, CLIP_CLEAN_Y, WRAP, TRANSPARENT, IGNORE_IF_NO_GLYPH,
// IGNORE_LINE_BREAK and DIRECT_TO_SCREEN as the standard describes. Drawing straight to a
// screen renders the part of the screen the rows reach into a buffer (read from the
// screen first when transparent) and copies it there with the screen's Blt.
//
// Every row drawn is reported to the machine's screen texts as a run on the image it was
// drawn in, over the background it painted (unless transparent); so text that reaches the
// screen through a Blt is found there by the simulator's scripts.
#include <algorithm>
#include <cstring>

#include "platform/host/hii_database.h"
#include "platform/host/machine.h"
#include "uefi/protocol/graphics_output.h"

namespace host {

namespace {

constexpr int kRowHeight = EFI_GLYPH_HEIGHT;
constexpr UINTN kBaselineFromBottom = 4;
constexpr char16_t kReplacement = 0xFFFD;
const char16_t kSystemFontName[] = u"System";
constexpr UINT16 kSystemFontSize = EFI_GLYPH_HEIGHT;
// Largest bitmap the protocol allocates (bytes).
constexpr size_t kMaxBitmapBytes = 256u << 20;

const EFI_GRAPHICS_OUTPUT_BLT_PIXEL kSystemForeground = {0xFF, 0xFF, 0xFF, 0};
const EFI_GRAPHICS_OUTPUT_BLT_PIXEL kSystemBackground = {0x00, 0x00, 0x00, 0};

HiiDatabase *Owner(const EFI_HII_FONT_PROTOCOL *This) {
  return This ? reinterpret_cast<const HiiInstance<EFI_HII_FONT_PROTOCOL> *>(This)->owner : nullptr;
}

EFI_STATUS EFIAPI FontStringToImage(CONST EFI_HII_FONT_PROTOCOL *This, EFI_HII_OUT_FLAGS Flags,
                                    CONST EFI_STRING String, CONST EFI_FONT_DISPLAY_INFO *StringInfo,
                                    EFI_IMAGE_OUTPUT **Blt, UINTN BltX, UINTN BltY,
                                    EFI_HII_ROW_INFO **RowInfoArray, UINTN *RowInfoArraySize,
                                    UINTN *ColumnInfoArray) {
  HiiDatabase *db = Owner(This);
  return db ? db->StringToImage(Flags, String, StringInfo, Blt, BltX, BltY, RowInfoArray,
                                RowInfoArraySize, ColumnInfoArray)
            : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI FontStringIdToImage(CONST EFI_HII_FONT_PROTOCOL *This, EFI_HII_OUT_FLAGS Flags,
                                      EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                      CONST CHAR8 *Language, CONST EFI_FONT_DISPLAY_INFO *StringInfo,
                                      EFI_IMAGE_OUTPUT **Blt, UINTN BltX, UINTN BltY,
                                      EFI_HII_ROW_INFO **RowInfoArray, UINTN *RowInfoArraySize,
                                      UINTN *ColumnInfoArray) {
  HiiDatabase *db = Owner(This);
  return db ? db->StringIdToImage(Flags, PackageList, StringId, Language, StringInfo, Blt, BltX,
                                  BltY, RowInfoArray, RowInfoArraySize, ColumnInfoArray)
            : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI FontGetGlyph(CONST EFI_HII_FONT_PROTOCOL *This, CHAR16 Char,
                               CONST EFI_FONT_DISPLAY_INFO *StringInfo, EFI_IMAGE_OUTPUT **Blt,
                               UINTN *Baseline) {
  HiiDatabase *db = Owner(This);
  return db ? db->GetGlyph(Char, StringInfo, Blt, Baseline) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI FontGetFontInfo(CONST EFI_HII_FONT_PROTOCOL *This, EFI_FONT_HANDLE *FontHandle,
                                  CONST EFI_FONT_DISPLAY_INFO *StringInfoIn,
                                  EFI_FONT_DISPLAY_INFO **StringInfoOut, CONST EFI_STRING String) {
  HiiDatabase *db = Owner(This);
  return db ? db->GetFontInfo(FontHandle, StringInfoIn, StringInfoOut, String) : EFI_INVALID_PARAMETER;
}

void Colours(const EFI_FONT_DISPLAY_INFO *info, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *fg,
             EFI_GRAPHICS_OUTPUT_BLT_PIXEL *bg) {
  *fg = kSystemForeground;
  *bg = kSystemBackground;
  if (!info) return;
  if (!(info->FontInfoMask & EFI_FONT_INFO_SYS_FORE_COLOR)) *fg = info->ForegroundColor;
  if (!(info->FontInfoMask & EFI_FONT_INFO_SYS_BACK_COLOR)) *bg = info->BackgroundColor;
}

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029; }

// A line may be broken after these characters.
bool BreaksAfter(char16_t c) { return c == u' ' || c == 0x3000 || c == u'-' || c == 0x2010 || c == 0x200B; }
bool IsSpace(char16_t c) { return c == u' ' || c == 0x3000; }

// The pixel memory of an image, as the screen's texts name surfaces.
ScreenTexts::Memory ImageMemory(const EFI_IMAGE_OUTPUT *img) {
  return {img->Image.Bitmap, img->Width, img->Height, size_t(img->Width) * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL)};
}

// Frees an image the protocol allocated.
void FreeImage(Machine &m, EFI_IMAGE_OUTPUT *img) {
  m.screen_texts.Forget(ImageMemory(img));
  m.pool.Free(img->Image.Bitmap);
  m.pool.Free(img);
}

// Allocates an image of width x height pixels as two pool buffers (image, bitmap).
EFI_STATUS AllocateImage(Machine &m, size_t width, size_t height, EFI_IMAGE_OUTPUT **out) {
  size_t bytes = width * height * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
  if (bytes > kMaxBitmapBytes) return EFI_OUT_OF_RESOURCES;
  void *image = nullptr;
  void *bitmap = nullptr;
  if (m.pool.Allocate(EfiBootServicesData, sizeof(EFI_IMAGE_OUTPUT), &image) != EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  if (m.pool.Allocate(EfiBootServicesData, bytes, &bitmap) != EFI_SUCCESS) {
    m.pool.Free(image);
    return EFI_OUT_OF_RESOURCES;
  }
  auto *img = static_cast<EFI_IMAGE_OUTPUT *>(image);
  img->Width = UINT16(width);
  img->Height = UINT16(height);
  img->Image.Bitmap = static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL *>(bitmap);
  // Fresh memory: whatever was drawn where it lies before is gone.
  m.screen_texts.Forget(ImageMemory(img));
  *out = img;
  return EFI_SUCCESS;
}

void Fill(EFI_IMAGE_OUTPUT *img, EFI_GRAPHICS_OUTPUT_BLT_PIXEL colour) {
  size_t n = size_t(img->Width) * img->Height;
  for (size_t i = 0; i < n; i++) img->Image.Bitmap[i] = colour;
}

// Draws one glyph cell with its top-left corner at (x, y), clipped to the image. Off
// pixels get the background unless `transparent`.
void DrawGlyph(EFI_IMAGE_OUTPUT *img, const HiiDatabase::Glyph *g, int cell_width, long x, long y,
               EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, EFI_GRAPHICS_OUTPUT_BLT_PIXEL bg, bool transparent) {
  for (int gy = 0; gy < kRowHeight; gy++) {
    long py = y + gy;
    if (py < 0 || py >= img->Height) continue;
    for (int gx = 0; gx < cell_width; gx++) {
      long px = x + gx;
      if (px < 0 || px >= img->Width) continue;
      bool on = false;
      if (g) {
        const uint8_t *rows = gx < 8 ? g->rows_left : g->rows_right;
        on = rows && (rows[gy] & (0x80 >> (gx & 7)));
      }
      EFI_GRAPHICS_OUTPUT_BLT_PIXEL &dst = img->Image.Bitmap[size_t(py) * img->Width + size_t(px)];
      if (on)
        dst = fg;
      else if (!transparent)
        dst = bg;
    }
  }
}

// One character placed on a row.
struct Cell {
  size_t index;                     // in the string
  const HiiDatabase::Glyph *glyph;  // null: a blank cell (no replacement glyph either)
  int width;                        // advance: 8, 16, or 0 for a non-spacing glyph
  long x = 0;                       // from the row's start
  bool shown = true;                // false: clipped away (a word longer than the wrap width)
};

struct Row {
  size_t start = 0, end = 0;
  std::vector<Cell> cells;
  long width = 0;
};

constexpr size_t kMaxTextChars = 1u << 22;

// Characters to cells; explicit line breaks split the text into lines (each with the
// index its text starts at). Characters that are not drawn get column ~0.
bool SplitLines(HiiDatabase &db, const CHAR16 *text, EFI_HII_OUT_FLAGS flags, UINTN *columns,
                std::vector<std::vector<Cell>> *lines, std::vector<size_t> *starts) {
  size_t n = 0;
  while (text[n] != 0) {
    if (++n > kMaxTextChars) return false;
  }
  lines->assign(1, {});
  starts->assign(1, 0);
  for (size_t i = 0; i < n; i++) {
    char16_t c = text[i];
    if (columns) columns[i] = ~UINTN(0);
    if (IsLineBreak(c)) {
      if (flags & EFI_HII_IGNORE_LINE_BREAK) continue;
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
        if (columns) columns[i + 1] = ~UINTN(0);
        i++;
      }
      lines->emplace_back();
      starts->push_back(i + 1);
      continue;
    }
    const HiiDatabase::Glyph *g = db.FindGlyph(c);
    if (!g) {
      if (flags & EFI_HII_IGNORE_IF_NO_GLYPH) continue;
      g = db.FindGlyph(kReplacement);
    }
    int width = g ? g->width() : EFI_GLYPH_WIDTH;
    if (g && (g->attributes & EFI_GLYPH_NON_SPACING)) width = 0;
    lines->back().push_back({i, g, width});
  }
  // A break at the very end opens no further row.
  if (lines->size() > 1 && lines->back().empty() && starts->back() >= n) {
    lines->pop_back();
    starts->pop_back();
  }
  return true;
}

// One line to rows no wider than `limit` (-1: no limit). A row ends at the last break
// opportunity before a cell that would cross the edge; a space at the edge ends the row
// unseen. Without an opportunity, the cells past the edge are not drawn (as with
// CLIP_CLEAN_X) up to the next opportunity, where the row ends.
void WrapLine(const CHAR16 *text, const std::vector<Cell> &cells, size_t line_start, long limit,
              std::vector<Row> *rows) {
  size_t k = 0;
  do {
    Row row;
    long x = 0;
    size_t row_begin = k;
    size_t opportunity = SIZE_MAX;  // index of the first cell of a possible next row
    bool clipping = false;
    while (k < cells.size()) {
      Cell cell = cells[k];
      bool wide = cell.width > 8;
      if (limit >= 0 && cell.width > 0 && x + cell.width > limit && !clipping) {
        if (IsSpace(text[cell.index])) {
          cell.shown = false;
          cell.x = x;
          row.cells.push_back(cell);
          k++;
          break;
        }
        if (opportunity != SIZE_MAX && opportunity > row_begin) {
          row.cells.resize(opportunity - row_begin);
          k = opportunity;
          break;
        }
        clipping = true;
      }
      if (clipping && k > row_begin && (wide || BreaksAfter(text[cells[k - 1].index]))) break;
      cell.x = x;
      cell.shown = !clipping;
      row.cells.push_back(cell);
      if (!clipping) x += cell.width;
      k++;
      // A line may break after a space or hyphen, and before and after a wide glyph.
      if (BreaksAfter(text[cell.index]) || wide || (k < cells.size() && cells[k].width > 8)) opportunity = k;
    }
    row.start = row.cells.empty() ? line_start : row.cells.front().index;
    row.end = row.cells.empty() ? row.start : row.cells.back().index;
    for (const Cell &c : row.cells) {
      if (c.shown) row.width = std::max(row.width, c.x + c.width);
    }
    rows->push_back(std::move(row));
  } while (k < cells.size());
}

// What one row put on an image: the characters drawn and the box of their cells (inside
// the image).
struct DrawnRow {
  std::u16string text;
  long left = 0, top = 0, right = 0, bottom = 0;
};

// Draws the rows at (x0, y0) into `img`; the rows at least partly drawn are described in
// `info` and `drawn`, and the drawn characters get their column in `columns`.
void DrawRows(const CHAR16 *text, const std::vector<Row> &rows, EFI_HII_OUT_FLAGS flags, EFI_IMAGE_OUTPUT *img,
              UINTN x0, UINTN y0, EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, EFI_GRAPHICS_OUTPUT_BLT_PIXEL bg,
              std::vector<EFI_HII_ROW_INFO> *info, UINTN *columns, std::vector<DrawnRow> *drawn) {
  const bool transparent = (flags & EFI_HII_OUT_FLAG_TRANSPARENT) != 0;
  for (size_t r = 0; r < rows.size(); r++) {
    UINTN top = y0 + r * kRowHeight;
    if (top >= img->Height) break;
    if ((flags & EFI_HII_OUT_FLAG_CLIP_CLEAN_Y) && top + kRowHeight > img->Height) break;
    const Row &row = rows[r];
    DrawnRow d;
    d.left = long(img->Width);
    d.top = long(top);
    d.bottom = long(std::min<UINTN>(top + kRowHeight, img->Height));
    for (const Cell &c : row.cells) {
      if (!c.shown) continue;
      UINTN left = x0 + UINTN(c.x);
      if (left >= img->Width) continue;
      int draw_width = c.width ? c.width : (c.glyph ? c.glyph->width() : 0);
      if ((flags & EFI_HII_OUT_FLAG_CLIP_CLEAN_X) && left + UINTN(draw_width) > img->Width) continue;
      // A non-spacing glyph is drawn over the cell before it, foreground only.
      bool overlay = c.width == 0;
      long cell_left = long(left) - (overlay ? draw_width : 0);
      DrawGlyph(img, c.glyph, draw_width, cell_left, long(top), fg, bg, transparent || overlay);
      if (columns) columns[c.index] = UINTN(c.x);
      d.text.push_back(text[c.index]);
      d.left = std::min(d.left, std::max(0L, cell_left));
      d.right = std::max(d.right, std::min(long(img->Width), cell_left + draw_width));
    }
    info->push_back({row.start, row.end, UINTN(kRowHeight), UINTN(row.width), kBaselineFromBottom});
    if (!d.text.empty() && d.left < d.right) drawn->push_back(std::move(d));
  }
}

// Tells the screen's texts what the rows drew on the image: each row a run, over the
// background its cells painted unless drawn transparent.
void ReportRows(Machine &m, const EFI_IMAGE_OUTPUT *img, const std::vector<DrawnRow> &drawn, bool transparent) {
  const ScreenTexts::Memory memory = ImageMemory(img);
  for (const DrawnRow &d : drawn) {
    ScreenTexts::Rect rect{d.left, d.top, d.right - d.left, d.bottom - d.top};
    if (!transparent) m.screen_texts.Cover(memory, rect);
    m.screen_texts.AddText(memory, d.text, rect);
  }
}

EFI_STATUS CheckFlags(EFI_HII_OUT_FLAGS flags, const EFI_IMAGE_OUTPUT *target) {
  const bool clip = (flags & EFI_HII_OUT_FLAG_CLIP) != 0;
  if ((flags & (EFI_HII_OUT_FLAG_CLIP_CLEAN_X | EFI_HII_OUT_FLAG_CLIP_CLEAN_Y)) && !clip && !target)
    return EFI_INVALID_PARAMETER;
  if ((flags & EFI_HII_OUT_FLAG_WRAP) && (flags & EFI_HII_OUT_FLAG_CLIP_CLEAN_X)) return EFI_INVALID_PARAMETER;
  if ((flags & (EFI_HII_OUT_FLAG_TRANSPARENT | EFI_HII_DIRECT_TO_SCREEN)) && !target) return EFI_INVALID_PARAMETER;
  // Image.Screen for drawing to a screen, Image.Bitmap otherwise (the same pointer).
  if (target && !target->Image.Bitmap && target->Width && target->Height) return EFI_INVALID_PARAMETER;
  if ((flags & EFI_HII_DIRECT_TO_SCREEN) && target->Image.Screen && !target->Image.Screen->Blt)
    return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

// Draws the rows at (x0, y0) of the screen that target names (target->Width x
// target->Height): the part of the screen they reach is rendered into a buffer (the
// screen's pixels first when transparent, else the background), which the screen's Blt
// then copies into place. Edges clip and clean-clip as they would in a bitmap of the
// screen's size.
EFI_STATUS DrawToScreen(Machine &m, const CHAR16 *text, const std::vector<Row> &rows, EFI_HII_OUT_FLAGS flags,
                        const EFI_IMAGE_OUTPUT *target, UINTN x0, UINTN y0, size_t widest,
                        EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, EFI_GRAPHICS_OUTPUT_BLT_PIXEL bg,
                        std::vector<EFI_HII_ROW_INFO> *info, UINTN *columns) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *screen = target->Image.Screen;
  size_t w = x0 < target->Width ? std::min<size_t>(widest, target->Width - x0) : 0;
  size_t h = y0 < target->Height ? std::min<size_t>(rows.size() * kRowHeight, target->Height - y0) : 0;
  if (w == 0 || h == 0 || !screen) return EFI_SUCCESS;  // nothing of the text lands on the screen
  EFI_IMAGE_OUTPUT *canvas = nullptr;
  EFI_STATUS status = AllocateImage(m, w, h, &canvas);
  if (EFI_ERROR(status)) return status;
  const bool transparent = (flags & EFI_HII_OUT_FLAG_TRANSPARENT) != 0;
  if (transparent) {
    status = screen->Blt(screen, canvas->Image.Bitmap, EfiBltVideoToBltBuffer, x0, y0, 0, 0, w, h, 0);
  } else {
    Fill(canvas, bg);
  }
  if (!EFI_ERROR(status)) {
    std::vector<DrawnRow> drawn;
    DrawRows(text, rows, flags, canvas, 0, 0, fg, bg, info, columns, &drawn);
    ReportRows(m, canvas, drawn, transparent);
    status = screen->Blt(screen, canvas->Image.Bitmap, EfiBltBufferToVideo, 0, 0, x0, y0, w, h, 0);
  }
  FreeImage(m, canvas);
  return status;
}

}  // namespace

void InitHiiFontProtocol(HiiInstance<EFI_HII_FONT_PROTOCOL> *instance) {
  EFI_HII_FONT_PROTOCOL &p = instance->protocol;
  p.StringToImage = FontStringToImage;
  p.StringIdToImage = FontStringIdToImage;
  p.GetGlyph = FontGetGlyph;
  p.GetFontInfo = FontGetFontInfo;
}

// --- Glyph index -----------------------------------------------------------------------------

void HiiDatabase::RebuildGlyphIndex() {
  glyphs_.clear();
  glyph_index_.assign(0x10000, 0);
  for (HiiPackageList *l : LiveLists()) {
    for (auto &p : l->packages) {
      if (p->type != EFI_HII_PACKAGE_SIMPLE_FONTS) continue;
      SimpleFontView view;
      std::string error;
      if (!ParseSimpleFontPackage(p->bytes.data(), p->bytes.size(), &view, &error)) continue;
      for (size_t i = 0; i < view.narrow_count; i++) {
        const uint8_t *r = view.narrow + i * sizeof(EFI_NARROW_GLYPH);
        uint16_t code = uint16_t(r[0] | (r[1] << 8));
        if (glyph_index_[code]) continue;
        Glyph g;
        g.attributes = r[offsetof(EFI_NARROW_GLYPH, Attributes)];
        g.rows_left = r + offsetof(EFI_NARROW_GLYPH, GlyphCol1);
        glyphs_.push_back(g);
        glyph_index_[code] = uint32_t(glyphs_.size());
      }
      for (size_t i = 0; i < view.wide_count; i++) {
        const uint8_t *r = view.wide + i * sizeof(EFI_WIDE_GLYPH);
        uint16_t code = uint16_t(r[0] | (r[1] << 8));
        if (glyph_index_[code]) continue;
        Glyph g;
        g.attributes = r[offsetof(EFI_WIDE_GLYPH, Attributes)];
        g.rows_left = r + offsetof(EFI_WIDE_GLYPH, GlyphCol1);
        g.rows_right = r + offsetof(EFI_WIDE_GLYPH, GlyphCol2);
        glyphs_.push_back(g);
        glyph_index_[code] = uint32_t(glyphs_.size());
      }
    }
  }
  glyphs_dirty_ = false;
}

const HiiDatabase::Glyph *HiiDatabase::FindGlyph(char16_t c) {
  if (glyphs_dirty_) RebuildGlyphIndex();
  uint32_t i = glyph_index_[c];
  return i ? &glyphs_[i - 1] : nullptr;
}

size_t HiiDatabase::glyph_count() {
  if (glyphs_dirty_) RebuildGlyphIndex();
  return glyphs_.size();
}

// --- GetGlyph ----------------------------------------------------------------------------------

EFI_STATUS HiiDatabase::GetGlyph(CHAR16 c, const EFI_FONT_DISPLAY_INFO *info, EFI_IMAGE_OUTPUT **blt,
                                 UINTN *baseline) {
  if (!blt || *blt) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_SUCCESS;
  const Glyph *g = FindGlyph(c);
  if (!g) {
    g = FindGlyph(kReplacement);
    status = EFI_WARN_UNKNOWN_GLYPH;
  }
  int width = g ? g->width() : EFI_GLYPH_WIDTH;
  EFI_IMAGE_OUTPUT *img = nullptr;
  if (AllocateImage(machine_, width, kRowHeight, &img) != EFI_SUCCESS) return EFI_OUT_OF_RESOURCES;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, bg;
  Colours(info, &fg, &bg);
  Fill(img, bg);
  DrawGlyph(img, g, width, 0, 0, fg, bg, false);
  *blt = img;
  if (baseline) *baseline = kBaselineFromBottom;
  return status;
}

// --- StringToImage ------------------------------------------------------------------------------

EFI_STATUS HiiDatabase::StringToImage(EFI_HII_OUT_FLAGS flags, const CHAR16 *text,
                                      const EFI_FONT_DISPLAY_INFO *info, EFI_IMAGE_OUTPUT **blt,
                                      UINTN x0, UINTN y0, EFI_HII_ROW_INFO **rows_out,
                                      UINTN *row_count, UINTN *columns) {
  if (!text || !blt) return EFI_INVALID_PARAMETER;
  EFI_IMAGE_OUTPUT *target = *blt;
  EFI_STATUS status = CheckFlags(flags, target);
  if (EFI_ERROR(status)) return status;

  std::vector<std::vector<Cell>> lines;
  std::vector<size_t> starts;
  if (!SplitLines(*this, text, flags, columns, &lines, &starts)) return EFI_INVALID_PARAMETER;
  // Wrapping needs a width: the caller's bitmap's, from the first cell on.
  const long limit = (flags & EFI_HII_OUT_FLAG_WRAP) && target ? std::max<long>(0, long(target->Width) - long(x0)) : -1;
  std::vector<Row> rows;
  for (size_t i = 0; i < lines.size(); i++) WrapLine(text, lines[i], starts[i], limit, &rows);

  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, bg;
  Colours(info, &fg, &bg);
  const bool transparent = (flags & EFI_HII_OUT_FLAG_TRANSPARENT) != 0;
  long widest = 0;
  for (const Row &r : rows) widest = std::max(widest, r.width);
  std::vector<EFI_HII_ROW_INFO> info_rows;
  std::vector<DrawnRow> drawn;
  if (flags & EFI_HII_DIRECT_TO_SCREEN) {
    status = DrawToScreen(machine_, text, rows, flags, target, x0, y0, size_t(widest), fg, bg, &info_rows, columns);
    if (EFI_ERROR(status)) return status;
  } else {
    EFI_IMAGE_OUTPUT *img = target;
    if (!img) {  // an image just large enough, in the background colour
      if (x0 > 0xFFFF || y0 > 0xFFFF) return EFI_INVALID_PARAMETER;
      size_t w = std::min<size_t>(0xFFFF, x0 + size_t(widest));
      size_t h = std::min<size_t>(0xFFFF, y0 + rows.size() * kRowHeight);
      status = AllocateImage(machine_, w, h, &img);
      if (EFI_ERROR(status)) return status;
      Fill(img, bg);
    }
    DrawRows(text, rows, flags, img, x0, y0, fg, bg, &info_rows, columns, &drawn);
    ReportRows(machine_, img, drawn, transparent);
    *blt = img;
  }

  if (rows_out) {
    *rows_out = nullptr;
    if (!info_rows.empty()) {
      *rows_out = static_cast<EFI_HII_ROW_INFO *>(
          machine_.pool.Duplicate(info_rows.data(), info_rows.size() * sizeof(EFI_HII_ROW_INFO)));
      if (!*rows_out) {
        if (!target) {
          FreeImage(machine_, *blt);
          *blt = nullptr;
        }
        return EFI_OUT_OF_RESOURCES;
      }
    }
  }
  if (row_count) *row_count = info_rows.size();
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::StringIdToImage(EFI_HII_OUT_FLAGS flags, EFI_HII_HANDLE list, EFI_STRING_ID id,
                                        const CHAR8 *language, const EFI_FONT_DISPLAY_INFO *info,
                                        EFI_IMAGE_OUTPUT **blt, UINTN x, UINTN y,
                                        EFI_HII_ROW_INFO **rows, UINTN *row_count, UINTN *columns) {
  if (!blt) return EFI_INVALID_PARAMETER;
  std::u16string text;
  std::string lang;
  if (language) lang.assign(language, strnlen(language, 256));
  EFI_STATUS status = LookupString(list, id, language ? lang.c_str() : nullptr, &text);
  if (EFI_ERROR(status)) return status;
  return StringToImage(flags, reinterpret_cast<const CHAR16 *>(text.c_str()), info, blt, x, y, rows,
                       row_count, columns);
}

// --- GetFontInfo ---------------------------------------------------------------------------------

EFI_STATUS HiiDatabase::GetFontInfo(EFI_FONT_HANDLE *font, const EFI_FONT_DISPLAY_INFO *in,
                                    EFI_FONT_DISPLAY_INFO **out, const CHAR16 *text) {
  if (!font) return EFI_INVALID_PARAMETER;
  EFI_FONT_INFO_MASK mask = in ? in->FontInfoMask : 0;
  if ((mask & EFI_FONT_INFO_SYS_FONT && mask & EFI_FONT_INFO_ANY_FONT) ||
      (mask & EFI_FONT_INFO_SYS_SIZE && mask & EFI_FONT_INFO_ANY_SIZE) ||
      (mask & EFI_FONT_INFO_SYS_STYLE && mask & EFI_FONT_INFO_ANY_STYLE))
    return EFI_INVALID_PARAMETER;
  // The system font is the only font: a second call finds no further match.
  EFI_FONT_HANDLE system = static_cast<EFI_FONT_HANDLE>(&font_);
  if (*font != nullptr || glyph_count() == 0) {
    *font = nullptr;
    return EFI_NOT_FOUND;
  }
  bool match = true;
  if (in) {
    if (!(mask & (EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_ANY_FONT))) {
      const CHAR16 *name = in->FontInfo.FontName;
      size_t i = 0;
      for (; kSystemFontName[i] != 0 && name[i] == kSystemFontName[i]; i++) {}
      match &= kSystemFontName[i] == 0 && name[i] == 0;
    }
    if (!(mask & (EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_ANY_SIZE | EFI_FONT_INFO_RESIZE)))
      match &= in->FontInfo.FontSize == kSystemFontSize;
    if (!(mask & (EFI_FONT_INFO_SYS_STYLE | EFI_FONT_INFO_ANY_STYLE | EFI_FONT_INFO_RESTYLE)))
      match &= in->FontInfo.FontStyle == EFI_HII_FONT_STYLE_NORMAL;
  }
  for (size_t i = 0; match && text && text[i] != 0 && i < (1u << 22); i++) {
    if (!IsLineBreak(text[i])) match &= FindGlyph(text[i]) != nullptr;
  }
  if (!match) return EFI_NOT_FOUND;
  if (out) {
    size_t name_bytes = sizeof(kSystemFontName);
    void *p = nullptr;
    if (machine_.pool.Allocate(EfiBootServicesData, offsetof(EFI_FONT_DISPLAY_INFO, FontInfo.FontName) + name_bytes,
                               &p) != EFI_SUCCESS)
      return EFI_OUT_OF_RESOURCES;
    auto *d = static_cast<EFI_FONT_DISPLAY_INFO *>(p);
    Colours(in, &d->ForegroundColor, &d->BackgroundColor);
    d->FontInfoMask = mask;
    d->FontInfo.FontStyle = EFI_HII_FONT_STYLE_NORMAL;
    d->FontInfo.FontSize = kSystemFontSize;
    memcpy(d->FontInfo.FontName, kSystemFontName, name_bytes);
    *out = d;
  }
  *font = system;
  return EFI_SUCCESS;
}

}  // namespace host
