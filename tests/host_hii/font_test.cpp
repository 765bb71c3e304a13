// The HII font protocol: glyphs, strings rendered into allocated and caller bitmaps
// (wrap, clip, transparency, line breaks), font information, and the system font that
// fw-fontbuild renders for the nine languages.
#include <cstring>

#include "hii_fixture.h"

namespace {

// Checks the HII font protocol against hand-drawn glyph pictures, comparing pixels, row records
// and column offsets. FontTest registers a small font on a fresh machine, and its tests go through
// Draw for strings and Shows for the resulting cells. An image pointer that starts null asks the
// protocol to allocate, and the test must then free the result; one that points at a Canvas makes
// the protocol draw into the test's own pixels. The last two tests leave the small font out and
// load the font file named by the board options instead.
const std::vector<std::string> kA = {
    "........", "...##...", "..#..#..", ".#....#.", ".#....#.", ".######.", ".#....#.", ".#....#.",
};
// Its top bar in row 1 and its left edge in column 1 are the pixels that the clipping tests probe.
const std::vector<std::string> kB = {
    "........", ".#####..", ".#....#.", ".#####..", ".#....#.", ".#####..",
};
// The empty rows place the bar in row 9. Rows shorter than the cell, or missing below the picture,
// count as off pixels in Shows.
const std::vector<std::string> kDash = {"", "", "", "", "", "", "", "", "", "..####.."};
const std::vector<std::string> kReplacement = {
    "########", "#......#", "#......#", "#......#", "#......#", "#......#", "#......#", "########",
};
const std::vector<std::string> kMiddle = {  // U+4E2D, 16 wide
    ".......##.......", ".......##.......", "################", "##.....##.....##", "##.....##.....##",
    "################", ".......##.......", ".......##.......",
};
const std::vector<std::string> kSpace = {""};

const EFI_GRAPHICS_OUTPUT_BLT_PIXEL kFg = {0x10, 0x20, 0x30, 0};
const EFI_GRAPHICS_OUTPUT_BLT_PIXEL kBg = {0xF0, 0xE0, 0xD0, 0};
// Differs from both drawing colours, so a pixel still in this colour was not touched by the call.
const EFI_GRAPHICS_OUTPUT_BLT_PIXEL kPaper = {0x55, 0x66, 0x77, 0};

// Leaves the Reserved byte out, since it carries no colour.
bool Same(EFI_GRAPHICS_OUTPUT_BLT_PIXEL a, EFI_GRAPHICS_OUTPUT_BLT_PIXEL b) {
  return a.Blue == b.Blue && a.Green == b.Green && a.Red == b.Red;
}

// Its font holds only A, B, hyphen, space, U+FFFD and U+4E2D. The absence of Z is what the
// missing-glyph cases rely on, so adding it would break them.
class FontTest : public HiiTest {
 protected:
  void SetUp() override {
    HiiTest::SetUp();
    using fwtools::GlyphFromPicture;
    MustRegister(fwtools::HiiPackageList(
        kListGuidB, {fwtools::SimpleFontPackage({GlyphFromPicture(u'A', kA), GlyphFromPicture(u'B', kB),
                                                 GlyphFromPicture(u'-', kDash), GlyphFromPicture(u' ', kSpace),
                                                 GlyphFromPicture(0xFFFD, kReplacement),
                                                 GlyphFromPicture(0x4E2D, kMiddle)})}));
    info.ForegroundColor = kFg;
    info.BackgroundColor = kBg;
  }

  // Whether the cell at (x0, y0) of `img` shows `picture`: on pixels in the foreground,
  // off pixels in `off`.
  ::testing::AssertionResult Shows(const EFI_IMAGE_OUTPUT *img, size_t x0, size_t y0,
                                   const std::vector<std::string> &picture, EFI_GRAPHICS_OUTPUT_BLT_PIXEL off = kBg) {
    // The first row decides the cell width: 16 when it is longer than 8 characters, as in kMiddle,
    // else 8. A wide picture therefore needs a full first row.
    size_t width = picture[0].size() > 8 ? 16 : 8;
    for (size_t y = 0; y < EFI_GLYPH_HEIGHT; y++) {
      for (size_t x = 0; x < width; x++) {
        bool on = y < picture.size() && x < picture[y].size() && picture[y][x] == '#';
        // Pixels beyond the image are skipped, so a cut glyph can still match; a cell lying wholly
        // outside the image matches too. Tests that care about the size check Width and Height
        // separately.
        if (x0 + x >= img->Width || y0 + y >= img->Height) continue;
        EFI_GRAPHICS_OUTPUT_BLT_PIXEL p = img->Image.Bitmap[(y0 + y) * img->Width + x0 + x];
        if (!Same(p, on ? kFg : off))
          return ::testing::AssertionFailure() << "pixel (" << x0 + x << "," << y0 + y << ") should be "
                                               << (on ? "on" : "off");
      }
    }
    return ::testing::AssertionSuccess();
  }

  // A caller bitmap of width x height filled with kPaper.
  struct Canvas {
    // The image points at this storage and ptr at the image, so a Canvas has to stay where it was
    // built and outlive the drawing calls that use it.
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels;
    EFI_IMAGE_OUTPUT image{};
    EFI_IMAGE_OUTPUT *ptr = &image;
    Canvas(UINT16 w, UINT16 h) : pixels(size_t(w) * h, kPaper) {
      image.Width = w;
      image.Height = h;
      image.Image.Bitmap = pixels.data();
    }
  };

  // Copies of what StringToImage reports: one record per row, and one column offset per character
  // of the text.
  struct Rows {
    std::vector<EFI_HII_ROW_INFO> rows;
    std::vector<UINTN> columns;
  };
  // Runs StringToImage with the fixture's info and hands back its status. The row array comes from
  // the pool, so it is copied into `out` and freed here; an image allocated through `blt` is left
  // for the caller to free.
  EFI_STATUS Draw(EFI_HII_OUT_FLAGS flags, const char16_t *text, EFI_IMAGE_OUTPUT **blt, Rows *out = nullptr,
                  UINTN x = 0, UINTN y = 0) {
    EFI_HII_ROW_INFO *rows = nullptr;
    UINTN count = 0;
    // One entry more than the text has characters, for the terminator. The filler 0x1234 is no
    // offset these tests expect, so an entry that was not written shows up in a comparison.
    std::vector<UINTN> columns(std::char_traits<char16_t>::length(text) + 1, 0x1234);
    EFI_STATUS s = font->StringToImage(font, flags, (EFI_STRING)text, &info, blt, x, y, &rows, &count, columns.data());
    if (out) {
      out->rows.assign(rows, rows + count);
      // Drops the terminator's entry, so the expected lists hold one value per character: three
      // for A, B and U+4E2D.
      columns.pop_back();
      out->columns = columns;
    }
    if (rows) bs->FreePool(rows);
    return s;
  }

  // Passed to every Draw; SetUp sets the colours, and a test may change it freely because each
  // test gets its own fixture object.
  EFI_FONT_DISPLAY_INFO info{};
};

// The column reported for a character that was not drawn, such as a space swallowed at the edge or
// a glyph left out by clipping.
constexpr UINTN kNone = ~UINTN(0);

// Z is not in the font, so the call gives the replacement picture together with a warning status.
// The image is still allocated in that case and has to be freed like the others.
TEST_F(FontTest, GetGlyphGivesNarrowWideAndReplacementGlyphs) {
  struct Case {
    CHAR16 c;
    EFI_STATUS status;
    const std::vector<std::string> *picture;
    UINT16 width;
  };
  const Case cases[] = {
      {u'A', EFI_SUCCESS, &kA, 8},
      {0x4E2D, EFI_SUCCESS, &kMiddle, 16},
      {u'Z', EFI_WARN_UNKNOWN_GLYPH, &kReplacement, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.c));
    EFI_IMAGE_OUTPUT *img = nullptr;
    UINTN baseline = 0;
    ASSERT_EQ(font->GetGlyph(font, c.c, &info, &img, &baseline), c.status);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->Width, c.width);
    EXPECT_EQ(img->Height, EFI_GLYPH_HEIGHT);
    EXPECT_EQ(baseline, 4u);
    EXPECT_TRUE(Shows(img, 0, 0, *c.picture));
    FreeImage(img);
  }
  EFI_IMAGE_OUTPUT *img = nullptr;
  EXPECT_EQ(font->GetGlyph(font, u'A', &info, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // Any non-null value will do here: GetGlyph must refuse an image pointer that is already set,
  // and it is put back to null before the next call.
  img = (EFI_IMAGE_OUTPUT *)&info;
  EXPECT_EQ(font->GetGlyph(font, u'A', &info, &img, nullptr), EFI_INVALID_PARAMETER);
  // Without display information: the system colours.
  img = nullptr;
  ASSERT_EQ(font->GetGlyph(font, u'A', nullptr, &img, nullptr), EFI_SUCCESS);
  // Row 1, column 3 is on in kA, so it is white; the first pixel of the blank top row is black.
  EXPECT_TRUE(Same(img->Image.Bitmap[1 * 8 + 3], {0xFF, 0xFF, 0xFF, 0}));
  EXPECT_TRUE(Same(img->Image.Bitmap[0], {0, 0, 0, 0}));
  FreeImage(img);
}

// The engine's way: a first call sizes the line, the second draws into its own bitmap.
TEST_F(FontTest, SizeCallThenDrawIntoTheCallersBitmap) {
  EFI_IMAGE_OUTPUT *sized = nullptr;
  Rows rows;
  ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_WRAP, u"AB\u4E2D", &sized, &rows), EFI_SUCCESS);
  ASSERT_NE(sized, nullptr);
  // A and B take 8 pixels each and the wide glyph 16, so the line is 32 wide. Without a caller
  // bitmap there is no edge to wrap at, and the text stays on one row.
  EXPECT_EQ(sized->Width, 32);
  EXPECT_EQ(sized->Height, 19);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].StartIndex, 0u);
  // EndIndex is inclusive: three characters give 0 to 2.
  EXPECT_EQ(rows.rows[0].EndIndex, 2u);
  EXPECT_EQ(rows.rows[0].LineWidth, 32u);
  EXPECT_EQ(rows.rows[0].LineHeight, 19u);
  EXPECT_EQ(rows.columns, (std::vector<UINTN>{0, 8, 16}));

  Canvas canvas(sized->Width, sized->Height);
  ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_WRAP, u"AB\u4E2D", &canvas.ptr), EFI_SUCCESS);
  EXPECT_EQ(canvas.ptr, &canvas.image);  // the caller's image is used, not replaced
  // Compares raw pixels of four bytes, Reserved included. The canvas started out as kPaper, so
  // this also shows that the background was painted over every off pixel.
  EXPECT_EQ(memcmp(canvas.pixels.data(), sized->Image.Bitmap, canvas.pixels.size() * 4), 0);
  EXPECT_TRUE(Shows(&canvas.image, 0, 0, kA));
  EXPECT_TRUE(Shows(&canvas.image, 8, 0, kB));
  EXPECT_TRUE(Shows(&canvas.image, 16, 0, kMiddle));
  FreeImage(sized);
}

// Each case lists the inclusive character range of every row and the column of every character,
// which restarts at 0 on a new row.
TEST_F(FontTest, WrapBreaksAtTheLastOpportunityBeforeTheEdge) {
  struct Case {
    const char16_t *text;
    UINT16 width;
    std::vector<std::pair<UINTN, UINTN>> rows;  // start, end
    std::vector<UINTN> columns;
  };
  const Case cases[] = {
      {u"AB\u4E2D", 16, {{0, 1}, {2, 2}}, {0, 8, 0}},                    // before a wide glyph
      {u"A B-AB", 24, {{0, 1}, {2, 3}, {4, 5}}, {0, 8, 0, 8, 0, 8}},     // after a space, after a hyphen
      {u"AB A", 16, {{0, 2}, {3, 3}}, {0, 8, kNone, 0}},                 // a space at the edge is swallowed
      {u"AAAAA B", 16, {{0, 5}, {6, 6}}, {0, 8, kNone, kNone, kNone, kNone, 0}},  // no opportunity: clipped
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // Three rows are the most that any case needs, so the height never limits the result.
    Canvas canvas(c.width, 3 * EFI_GLYPH_HEIGHT);
    Rows rows;
    ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_WRAP, c.text, &canvas.ptr, &rows), EFI_SUCCESS);
    ASSERT_EQ(rows.rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); i++) {
      EXPECT_EQ(rows.rows[i].StartIndex, c.rows[i].first) << i;
      EXPECT_EQ(rows.rows[i].EndIndex, c.rows[i].second) << i;
      // Swallowed and clipped characters still belong to the row's index range but add nothing to
      // its width: five A in 16 pixels count as two.
      EXPECT_LE(rows.rows[i].LineWidth, c.width);
    }
    EXPECT_EQ(rows.columns, c.columns);
  }
  // What the first case draws: A B on the first row, the wide glyph on the second.
  Canvas canvas(16, 2 * EFI_GLYPH_HEIGHT);
  ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_WRAP, u"AB\u4E2D", &canvas.ptr), EFI_SUCCESS);
  EXPECT_TRUE(Shows(&canvas.image, 0, 0, kA));
  EXPECT_TRUE(Shows(&canvas.image, 8, 0, kB));
  EXPECT_TRUE(Shows(&canvas.image, 0, EFI_GLYPH_HEIGHT, kMiddle));
}

// Covers images the protocol allocates itself, where the size follows from the text: the widest
// row by 19 pixels for each row, plus the offsets.
TEST_F(FontTest, LineBreaksMissingGlyphsAndOffsets) {
  struct Case {
    EFI_HII_OUT_FLAGS flags;
    const char16_t *text;
    UINTN x, y;
    UINT16 width, height;  // of the allocated image
    size_t rows;
  };
  const Case cases[] = {
      {0, u"A\r\nB\nA", 0, 0, 8, 57, 3},
      {0, u"AB\r\n", 0, 0, 16, 19, 1},  // a break at the end opens no row
      {EFI_HII_IGNORE_LINE_BREAK, u"A\r\nB\nA", 0, 0, 24, 19, 1},
      {0, u"AZB", 0, 0, 24, 19, 1},     // Z drawn as the replacement glyph
      {EFI_HII_IGNORE_IF_NO_GLYPH, u"AZB", 0, 0, 16, 19, 1},
      {0, u"AB", 5, 7, 21, 26, 1},      // the image includes the offsets
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(&c - cases));
    EFI_IMAGE_OUTPUT *img = nullptr;
    Rows rows;
    ASSERT_EQ(Draw(c.flags, c.text, &img, &rows, c.x, c.y), EFI_SUCCESS);
    EXPECT_EQ(img->Width, c.width);
    EXPECT_EQ(img->Height, c.height);
    EXPECT_EQ(rows.rows.size(), c.rows);
    FreeImage(img);
  }
  EFI_IMAGE_OUTPUT *img = nullptr;
  ASSERT_EQ(Draw(0, u"AZB", &img), EFI_SUCCESS);
  EXPECT_TRUE(Shows(img, 8, 0, kReplacement));
  FreeImage(img);
  img = nullptr;
  ASSERT_EQ(Draw(0, u"AB", &img, nullptr, 5, 7), EFI_SUCCESS);
  EXPECT_TRUE(Shows(img, 5, 7, kA));
  // The top left pixel lies in the margin made by the offsets, which is filled with the background
  // colour.
  EXPECT_TRUE(Same(img->Image.Bitmap[0], kBg));
  FreeImage(img);
}

// Each block draws twice into one canvas, and the order matters: the first call must leave certain
// pixels as kPaper, and the second paints them.
TEST_F(FontTest, TransparencyAndClippingInTheCallersBitmap) {
  {  // Transparent: off pixels keep what the bitmap had.
    Canvas canvas(8, 19);
    ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_TRANSPARENT, u"A", &canvas.ptr), EFI_SUCCESS);
    EXPECT_TRUE(Shows(&canvas.image, 0, 0, kA, kPaper));
    ASSERT_EQ(Draw(0, u"A", &canvas.ptr), EFI_SUCCESS);
    EXPECT_TRUE(Shows(&canvas.image, 0, 0, kA, kBg));
  }
  {  // Clean X: a glyph that does not fit whole is left out; otherwise it is cut.
    // B would cover columns 8 to 15 of a bitmap 12 wide, so only its first four columns fit.
    Canvas canvas(12, 19);
    Rows rows;
    ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_X, u"AB", &canvas.ptr, &rows), EFI_SUCCESS);
    EXPECT_EQ(rows.columns, (std::vector<UINTN>{0, kNone}));
    // Row 1, column 9 is column 1 of B's cell, an on pixel that stays paper as long as B is left
    // out.
    EXPECT_TRUE(Same(canvas.pixels[1 * 12 + 9], kPaper));
    ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_CLIP, u"AB", &canvas.ptr, &rows), EFI_SUCCESS);
    EXPECT_EQ(rows.columns, (std::vector<UINTN>{0, 8}));
    EXPECT_TRUE(Same(canvas.pixels[1 * 12 + 9], kFg));  // B's left column
  }
  {  // Clean Y: a row that does not fit whole is left out.
    Canvas canvas(8, 30);
    Rows rows;
    ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_Y, u"A\nB", &canvas.ptr, &rows), EFI_SUCCESS);
    EXPECT_EQ(rows.rows.size(), 1u);
    EXPECT_TRUE(Same(canvas.pixels[(19 + 1) * 8 + 1], kPaper));
    ASSERT_EQ(Draw(EFI_HII_OUT_FLAG_CLIP, u"A\nB", &canvas.ptr, &rows), EFI_SUCCESS);
    EXPECT_EQ(rows.rows.size(), 2u);
    EXPECT_TRUE(Same(canvas.pixels[(19 + 1) * 8 + 1], kFg));  // B's top bar
  }
}

// A refused call must also leave the image pointer as it was, whether null or the caller's.
TEST_F(FontTest, InvalidFlagCombinationsAreRefused) {
  Canvas canvas(8, 19);
  struct Case {
    EFI_HII_OUT_FLAGS flags;
    bool with_image;
  };
  const Case cases[] = {
      {EFI_HII_OUT_FLAG_TRANSPARENT, false},
      {EFI_HII_OUT_FLAG_WRAP | EFI_HII_OUT_FLAG_CLIP_CLEAN_X, true},
      {EFI_HII_OUT_FLAG_CLIP_CLEAN_Y, false},
      {EFI_HII_DIRECT_TO_SCREEN, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    EFI_IMAGE_OUTPUT *img = c.with_image ? &canvas.image : nullptr;
    EXPECT_EQ(Draw(c.flags, u"A", &img), EFI_INVALID_PARAMETER);
    EXPECT_EQ(img, c.with_image ? &canvas.image : nullptr);
  }
  EFI_IMAGE_OUTPUT *img = nullptr;
  // The text and the address of the image pointer are both required, while the row and column
  // outputs may be null.
  EXPECT_EQ(font->StringToImage(font, 0, nullptr, &info, &img, 0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(font->StringToImage(font, 0, (EFI_STRING)u"A", &info, nullptr, 0, 0, nullptr, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
}

// The two languages hold the same id with the letters swapped, so the picture tells which string
// was drawn.
TEST_F(FontTest, StringIdToImageDrawsAStringOfAPackage) {
  fwtools::StringPackageWriter en("en-US");
  en.Ucs2(u"AB");
  fwtools::StringPackageWriter fr("fr-FR");
  fr.Ucs2(u"BA");
  EFI_HII_HANDLE h = MustRegister(fwtools::HiiPackageList(kListGuidA, {en.Finish(), fr.Finish()}));
  EFI_IMAGE_OUTPUT *img = nullptr;
  ASSERT_EQ(font->StringIdToImage(font, 0, h, 1, "fr-FR", &info, &img, 0, 0, nullptr, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(Shows(img, 0, 0, kB));
  EXPECT_TRUE(Shows(img, 8, 0, kA));
  FreeImage(img);
  img = nullptr;
  // No language: the platform's, else English.
  ASSERT_EQ(font->StringIdToImage(font, 0, h, 1, nullptr, &info, &img, 0, 0, nullptr, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(Shows(img, 0, 0, kA));
  FreeImage(img);
  img = nullptr;
  // Each package has a single string, with id 1, so id 2 does not exist and nothing is allocated.
  EXPECT_EQ(font->StringIdToImage(font, 0, h, 2, "en-US", &info, &img, 0, 0, nullptr, nullptr, nullptr), EFI_NOT_FOUND);
}

// GetFontInfo walks the fonts through the handle: a null handle starts the search, a found font
// sets it, and the end of the list resets it to null.
TEST_F(FontTest, FontInfoDescribesTheSystemFont) {
  EFI_FONT_HANDLE handle = nullptr;
  EFI_FONT_DISPLAY_INFO *out = nullptr;
  ASSERT_EQ(font->GetFontInfo(font, &handle, nullptr, &out, (EFI_STRING)u"AB\u4E2D"), EFI_SUCCESS);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(out->FontInfo.FontSize, EFI_GLYPH_HEIGHT);
  EXPECT_EQ(U16(out->FontInfo.FontName), u"System");
  // The description is a pool buffer that the caller owns; TearDown would report it if it stayed.
  bs->FreePool(out);
  EXPECT_EQ(font->GetFontInfo(font, &handle, nullptr, &out, nullptr), EFI_NOT_FOUND);  // the only font
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(font->GetFontInfo(font, &handle, nullptr, nullptr, (EFI_STRING)u"AZ"), EFI_NOT_FOUND);  // no Z
  // The two bits ask for the system font and for any font at once, which is refused.
  info.FontInfoMask = EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_ANY_FONT;
  EXPECT_EQ(font->GetFontInfo(font, &handle, &info, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// The system font the board names, as fw-fontbuild renders it.
TEST_F(HiiTest, SystemFontCoversTheNineLanguages) {
  host::MachineOptions options;
  options.board.raw["hii.system-font"] = {FW_SYSTEM_FONT_FILE};
  // Replaces the machine that SetUp started without a system font, and refreshes the protocol
  // pointers used below.
  Start(options);
  struct Case {
    const char16_t *text;
    UINT16 width;
  };
  const Case cases[] = {
      {u"Setup Exit 0123456789 %:/()[]", 8},
      {u"Français Élément", 8},
      {u"Größe Übersicht", 8},
      {u"Español Año ¿¡", 8},
      {u"Русский Настройка", 8},
      {u"\u2500\u2502\u250C\u2510\u2514\u2518\u2550\u2551\u2554\u2557\u255A\u255D\u2591\u2588\u2191\u2193", 8},
      {u"繁體中文設定", 16},
      {u"简体中文设置", 16},
      {u"日本語のセットアップ", 16},
      {u"한국어 설정", 16},
      {u"\uFF01\uFF1A\u3001\u3002", 16},
  };
  for (const Case &c : cases) {
    for (const char16_t *p = c.text; *p; p++) {
      // A space has no on pixels and would fail the check for an empty glyph.
      if (*p == u' ') continue;
      SCOPED_TRACE(int(*p));
      EFI_IMAGE_OUTPUT *img = nullptr;
      // A glyph missing from the font would come back as a warning with the replacement picture,
      // so insisting on EFI_SUCCESS proves real coverage.
      ASSERT_EQ(font->GetGlyph(font, *p, nullptr, &img, nullptr), EFI_SUCCESS);
      EXPECT_EQ(img->Width, c.width);
      bool any = false;
      // Without display information the glyph is white on black, so a non-zero Red marks an on
      // pixel.
      for (size_t i = 0; i < size_t(img->Width) * img->Height; i++) any |= img->Image.Bitmap[i].Red != 0;
      EXPECT_TRUE(any) << "an empty glyph";
      FreeImage(img);
    }
  }
  // The font is one package list of the machine's system-font GUID.
  EFI_HII_HANDLE lists[2];
  UINTN length = sizeof(lists);
  ASSERT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_SIMPLE_FONTS, nullptr, &length, lists), EFI_SUCCESS);
  ASSERT_EQ(length, sizeof(EFI_HII_HANDLE));
  fwtools::Bytes exported = Export(lists[0]);
  // An exported list begins with its header, whose first field is the GUID.
  EXPECT_TRUE(EfiGuidEqual((const EFI_GUID *)exported.data(), &host::kSystemFontPackageListGuid));

  // Box drawing fills the cell so that lines join: the vertical line reaches the top and
  // bottom rows, the horizontal one both sides.
  EFI_IMAGE_OUTPUT *img = nullptr;
  ASSERT_EQ(font->GetGlyph(font, 0x253C, nullptr, &img, nullptr), EFI_SUCCESS);
  auto on = [&](int x, int y) { return img->Image.Bitmap[y * img->Width + x].Red != 0; };
  bool top = false, bottom = false, left = false, right = false;
  for (int x = 0; x < 8; x++) top |= on(x, 0), bottom |= on(x, 18);
  for (int y = 0; y < 19; y++) left |= on(0, y), right |= on(7, y);
  EXPECT_TRUE(top && bottom && left && right);
  FreeImage(img);
}

// A plain test with its own machines, since the fixture's Start insists that the installation
// succeeds and this one also needs it to fail.
TEST(SystemFontBoardTest, TheBoardNamesTheFontRelativeToItsDirectory) {
  std::string file = FW_SYSTEM_FONT_FILE;
  host::MachineOptions options;
  // Splits the path at its last slash, so the file is found only if its bare name is joined to the
  // board's directory.
  options.board.dir = file.substr(0, file.rfind('/'));
  options.board.raw["hii.system-font"] = {file.substr(file.rfind('/') + 1)};
  {
    host::Machine machine(options);
    std::string error;
    host::HiiServices *services = host::InstallHiiServices(machine, machine.options().board, &error);
    ASSERT_NE(services, nullptr) << error;
    EXPECT_EQ(host::FindHiiServices(machine), services);
    EXPECT_EQ(host::InstallHiiServices(machine, machine.options().board, &error), services);  // once per machine
    EXPECT_TRUE(machine.log.Contains("system font registered"));
    host::RemoveHiiServices(machine);
    EXPECT_EQ(host::FindHiiServices(machine), nullptr);
    void *db = nullptr;
    EXPECT_EQ(machine.protocols.LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &db), EFI_NOT_FOUND);
  }
  // With an unreadable font the installation gives null and an error text, and leaves no database
  // protocol behind.
  options.board.raw["hii.system-font"] = {"no-such-font.hpk"};
  host::Machine machine(options);
  std::string error;
  EXPECT_EQ(host::InstallHiiServices(machine, machine.options().board, &error), nullptr);
  EXPECT_NE(error.find("cannot read the system font"), std::string::npos) << error;
  void *db = nullptr;
  EXPECT_EQ(machine.protocols.LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &db), EFI_NOT_FOUND);
}

}  // namespace
