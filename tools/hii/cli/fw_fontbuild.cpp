// fw-fontbuild: renders the system font (tools/hii/system_font.h) and writes it as an
// HII package list holding one simplified font package, the form the simulated
// machine's HII database loads ([hii] system-font in the board description).
//
//   fw-fontbuild --out FILE [--guid GUID]
//                [--latin FONT.ttf] [--latin-face N] [--latin-pixels N]
//                [--cjk FONT.ttc] [--cjk-face N] [--cjk-pixels N]
//                [--preview IMAGE.png --text "UTF-8 text, \n between lines" [--scale N]]
//                [--quiet]
//
// The preview draws the text with the built glyphs (white on black, each pixel scaled)
// so the font can be looked at without starting the machine.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/fv/guid_text.h"
#include "tools/hii/string_source.h"
#include "tools/hii/system_font.h"

using namespace fwtools;

namespace {

// The system font's package-list GUID (the machine's kSystemFontPackageListGuid).
const char kDefaultGuid[] = "3F8C6A51-2B7D-4E19-A60C-5D91E247B813";

// Returns 2 so that main can tell a bad command line from a failed run, which returns 1.
int Usage() {
  fprintf(stderr,
          "usage: fw-fontbuild --out FILE [--guid GUID] [--latin FONT] [--latin-face N] "
          "[--latin-pixels N] [--cjk FONT] [--cjk-face N] [--cjk-pixels N] "
          "[--preview IMAGE.png --text TEXT [--scale N]] [--quiet]\n");
  return 2;
}

// Draws the text at one byte per font pixel first, then enlarges it row by row while writing the
// PNG. The map holds pointers into glyphs, so that vector must stay unchanged during the call. If
// a code occurs twice, emplace keeps the first glyph.
bool WritePreview(const std::string &path, const std::vector<GlyphBitmap> &glyphs,
                  const std::string &utf8, int scale) {
  std::map<char16_t, const GlyphBitmap *> by_code;
  for (const GlyphBitmap &g : glyphs) by_code.emplace(g.code, &g);
  std::string unescaped;
  for (size_t i = 0; i < utf8.size(); i++) {
    // Turns a typed backslash and n into a line break; a backslash before anything else stays as
    // it is.
    if (utf8[i] == '\\' && i + 1 < utf8.size() && utf8[i + 1] == 'n') unescaped += '\n', i++;
    else unescaped += utf8[i];
  }
  std::u16string text;
  if (!Utf8ToUcs2(unescaped, &text)) return false;
  // Starting with one line and a width of 8 keeps the image from having a zero dimension when the
  // text is empty.
  std::vector<std::u16string> lines(1);
  for (char16_t c : text) {
    if (c == u'\n') lines.emplace_back();
    else lines.back().push_back(c);
  }
  int width = 8;
  for (auto &l : lines) {
    int w = 0;
    // This width rule must match the one in the drawing loop below, because the pixel buffer is
    // sized from it. A code without a glyph counts as 8 columns and is left blank. The count test
    // comes first so that operator[] does not insert an empty entry.
    for (char16_t c : l) w += (by_code.count(c) && by_code[c]->wide) ? 16 : 8;
    width = std::max(width, w);
  }
  int height = int(lines.size()) * EFI_GLYPH_HEIGHT;
  std::vector<uint8_t> pixels(size_t(width) * height, 0);
  for (size_t li = 0; li < lines.size(); li++) {
    int x = 0;
    for (char16_t c : lines[li]) {
      auto it = by_code.find(c);
      const GlyphBitmap *g = it == by_code.end() ? nullptr : it->second;
      int w = g && g->wide ? 16 : 8;
      for (int y = 0; g && y < EFI_GLYPH_HEIGHT; y++)
        for (int gx = 0; gx < w; gx++)
          if (g->Pixel(gx, y)) pixels[size_t(li * EFI_GLYPH_HEIGHT + y) * width + x + gx] = 255;
      x += w;
    }
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a non-zero value, so the cleanup
  // for the calls below sits here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width * scale, height * scale, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(width) * scale);
  for (int y = 0; y < height * scale; y++) {
    for (int x = 0; x < width * scale; x++) {
      // From scale 4 up, the first row and column of each enlarged pixel are drawn as a grid line,
      // lighter over a set pixel (200) than over a clear one (40). At scale 4 that leaves a plain
      // 3 by 3 area per pixel. The default scale of 3 has no grid.
      bool grid = scale >= 4 && ((x % scale) == 0 || (y % scale) == 0);
      uint8_t v = pixels[size_t(y / scale) * width + x / scale];
      row[x] = grid ? (v ? 200 : 40) : v;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what is still buffered, so a late write error, such as a full disk, shows up
  // only in its result.
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  SystemFontOptions options;
  std::string out_path, guid_text = kDefaultGuid, preview, preview_text;
  int scale = 3;
  bool quiet = false;
  for (int i = 1; i < argc; i++) {
    std::string opt = argv[i];
    // The one option without a value, so it is handled before the check that a value follows.
    if (opt == "--quiet") {
      quiet = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (opt == "--out") out_path = v;
    else if (opt == "--guid") guid_text = v;
    else if (opt == "--latin") options.latin_font = v;
    else if (opt == "--latin-face") options.latin_face = atoi(v.c_str());
    else if (opt == "--latin-pixels") options.latin_pixels = atoi(v.c_str());
    else if (opt == "--cjk") options.cjk_font = v;
    else if (opt == "--cjk-face") options.cjk_face = atoi(v.c_str());
    else if (opt == "--cjk-pixels") options.cjk_pixels = atoi(v.c_str());
    else if (opt == "--preview") preview = v;
    else if (opt == "--text") preview_text = v;
    else if (opt == "--scale") scale = std::max(1, atoi(v.c_str()));
    else return Usage();
  }
  // Either output is enough: a run with only --preview builds the font and writes no package list.
  if (out_path.empty() && preview.empty()) return Usage();
  EFI_GUID guid;
  if (!ParseGuidText(guid_text, &guid)) {
    fprintf(stderr, "fw-fontbuild: \"%s\" is not a GUID\n", guid_text.c_str());
    return 1;
  }
  std::vector<GlyphBitmap> glyphs;
  SystemFontReport report;
  std::string error;
  if (!BuildSystemFont(options, &glyphs, &report, &error)) {
    fprintf(stderr, "fw-fontbuild: %s\n", error.c_str());
    return 1;
  }
  if (!out_path.empty()) {
    Bytes list = HiiPackageList(guid, {SimpleFontPackage(glyphs)});
    // The list is written under a temporary name and then renamed, so an error caught before the
    // rename leaves an earlier output file as it was.
    std::string tmp = out_path + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(list.data()), std::streamsize(list.size()));
      if (!out) {
        fprintf(stderr, "fw-fontbuild: cannot write %s\n", out_path.c_str());
        return 1;
      }
    }
    // The stream's block has ended by now, so the file is closed and flushed before it is renamed.
    if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
      fprintf(stderr, "fw-fontbuild: cannot write %s\n", out_path.c_str());
      return 1;
    }
    if (!quiet)
      printf("fw-fontbuild: %zu narrow and %zu wide glyphs (%zu drawn, %zu codes without a glyph), %zu bytes\n",
             report.narrow, report.wide, report.drawn, report.missing, list.size());
  }
  // The preview comes last, so if it fails the exit code is 1 although the package list is already
  // in place.
  if (!preview.empty() && !WritePreview(preview, glyphs, preview_text, scale)) {
    fprintf(stderr, "fw-fontbuild: cannot write the preview %s\n", preview.c_str());
    return 1;
  }
  return 0;
}
