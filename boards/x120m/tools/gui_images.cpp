// Drawing of the board's graphical-setup images and their PNG encoding.
#include "boards/x120m/tools/gui_images.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace x120m {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// A pixel buffer that the Draw functions paint in order, later calls overwriting earlier ones, and
// then give away with Take.
class Canvas {
 public:
  Canvas(int width, int height) {
    image_.width = width;
    image_.height = height;
    // Each pixel starts with alpha 0, so whatever a shape leaves uncovered stays transparent. The
    // cast widens the product before the multiplication.
    image_.rgba.assign((size_t)width * height * 4, 0);
  }
  // Replaces the pixel, alpha included, without blending. Coordinates outside the image are
  // dropped, so callers may draw past the edges.
  void Set(int x, int y, Rgb c, uint8_t a = 255) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    uint8_t *p = &image_.rgba[((size_t)y * image_.width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = a;
  }
  // x1 and y1 are exclusive: FillRect(5, 11, 19, 13) covers 14 by 2 pixels. An empty or reversed
  // range draws nothing.
  void FillRect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) Set(x, y, c);
  }
  // Fills the shape (a test of pixel centres) and draws its one-pixel inner edge in
  // `edge`: a pixel of the shape with a 4-neighbour outside it is edge.
  void FillShape(const std::function<bool(double, double)> &inside, Rgb fill, Rgb edge) {
    auto in = [&](int x, int y) { return inside(x + 0.5, y + 0.5); };
    for (int y = 0; y < image_.height; y++) {
      for (int x = 0; x < image_.width; x++) {
        if (!in(x, y)) continue;
        // The neighbours are tested against the shape, not the canvas, so a shape that fills the
        // whole image still gets its edge along the image border.
        bool border = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
        Set(x, y, border ? edge : fill);
      }
    }
  }
  // Moves the pixels out while the canvas keeps its width and height, so nothing may be drawn
  // after this call.
  RgbaImage Take() { return std::move(image_); }

 private:
  RgbaImage image_;
};

// Clamps the point to the rectangle shrunk by r on each side, then accepts it if it lies within r
// of the clamped point. Away from the corners at least one of the two distances is zero. With a
// corner at 0,0 and r = 4, centre (0.5, 0.5) clamps to (4, 4) and 24.5 > 16 leaves it out, while
// (1.5, 1.5) gives 12.5 and is in.
bool InRoundedRect(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
  double cx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
  double cy = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Even-odd test of a point against a polygon.
bool InPolygon(double x, double y, const std::vector<std::pair<double, double>> &points) {
  bool in = false;
  // j trails i by one and starts at the last point, which closes the outline without repeating the
  // first point.
  for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    double xi = points[i].first, yi = points[i].second, xj = points[j].first, yj = points[j].second;
    // The first test picks edges that cross the point's height; it also rules out horizontal
    // edges, so the division never sees a zero. Each crossing to the right of the point flips the
    // result.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Digits of three by five cells, a row per entry, the high bit on the left.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Centres the number on the given point, with one cell between digits. For 30 with cell 4 the text
// is 12 + 4 + 12 = 28 wide and 20 high, so around (24, 24) it starts at (10, 14). The number must
// not be negative, because each character is used as an index into kDigits.
void DrawNumber(Canvas &canvas, int number, int centre_x, int centre_y, int cell, Rgb colour) {
  std::string text = std::to_string(number);
  int digit_width = 3 * cell, gap = cell;
  int width = (int)text.size() * digit_width + ((int)text.size() - 1) * gap;
  int x = centre_x - width / 2, y = centre_y - 5 * cell / 2;
  for (char c : text) {
    const uint8_t *rows = kDigits[c - '0'];
    for (int row = 0; row < 5; row++)
      for (int col = 0; col < 3; col++)
        if (rows[row] & (4 >> col))
          canvas.FillRect(x + col * cell, y + row * cell, x + (col + 1) * cell, y + (row + 1) * cell, colour);
    x += digit_width + gap;
  }
}

const Rgb kWhite = {0xFF, 0xFF, 0xFF};
const Rgb kBlack = {0x00, 0x00, 0x00};

RgbaImage DrawArrow(const GuiImageSpec &spec) {
  Canvas canvas(spec.width, spec.height);
  // Fixed pixel coordinates that do not scale with the spec; they fit the catalogue's 32 by 32
  // pointer.
  const std::vector<std::pair<double, double>> arrow = {
      {1, 1}, {1, 25}, {7, 19.5}, {11, 29}, {15, 27.5}, {11, 18.5}, {19, 18.5}};
  canvas.FillShape([&](double x, double y) { return InPolygon(x, y, arrow); }, kWhite, kBlack);
  return canvas.Take();
}

RgbaImage DrawHand(const GuiImageSpec &spec) {
  Canvas canvas(spec.width, spec.height);
  // The parts are joined into one test, so FillShape outlines only their union and draws no edge
  // where they overlap.
  auto hand = [](double x, double y) {
    return InRoundedRect(x, y, 9, 1, 15, 19, 3) ||      // the pointing finger
           InRoundedRect(x, y, 14, 10, 19, 19, 2.5) ||  // the folded fingers
           InRoundedRect(x, y, 18, 11, 23, 20, 2.5) || InRoundedRect(x, y, 22, 12, 27, 21, 2.5) ||
           InRoundedRect(x, y, 3, 15, 11, 22, 3) ||     // the thumb
           InRoundedRect(x, y, 7, 16, 27, 31, 4);       // the palm
  };
  canvas.FillShape(hand, kWhite, kBlack);
  return canvas.Take();
}

RgbaImage DrawFoldButton(const GuiImageSpec &spec, bool expand) {
  static const Rgb kLooks[3] = {{0x3A, 0x3F, 0x47}, {0x58, 0x60, 0x6B}, {0xC8, 0x1E, 0x2D}};
  Canvas canvas(spec.width, spec.height);
  double w = spec.width, h = spec.height;
  canvas.FillShape([&](double x, double y) { return InRoundedRect(x, y, 0, 0, w, h, 4); },
                   kLooks[spec.variant % 3], {0x9A, 0xA0, 0xA8});
  int mid_x = spec.width / 2, mid_y = spec.height / 2;
  // A two-pixel bar makes the minus sign; the expand button adds the upright that turns it into a
  // plus. At 24 by 24 the bar covers x 5 to 18 and y 11 to 12.
  canvas.FillRect(5, mid_y - 1, spec.width - 5, mid_y + 1, kWhite);
  if (expand) canvas.FillRect(mid_x - 1, 5, mid_x + 1, spec.height - 5, kWhite);
  return canvas.Take();
}

RgbaImage DrawTile(const GuiImageSpec &spec) {
  static const Rgb kRows[2] = {{0x2B, 0x5F, 0x9E}, {0x9E, 0x4A, 0x2B}};
  Canvas canvas(spec.width, spec.height);
  double w = spec.width, h = spec.height;
  canvas.FillShape([&](double x, double y) { return InRoundedRect(x, y, 0, 0, w, h, 6); },
                   kRows[spec.variant % 2], {0xE0, 0xE4, 0xEA});
  // The index counts from 0, so both rows show 1 to 30 and differ only in their fill colour.
  DrawNumber(canvas, (int)spec.index + 1, spec.width / 2, spec.height / 2, 4, kWhite);
  return canvas.Take();
}

RgbaImage DrawBackground(const GuiImageSpec &spec) {
  static const Rgb kTop[2] = {{0x16, 0x1A, 0x21}, {0x22, 0x26, 0x2D}};
  static const Rgb kBottom[2] = {{0x05, 0x07, 0x0A}, {0x0C, 0x0E, 0x12}};
  Canvas canvas(spec.width, spec.height);
  Rgb top = kTop[spec.variant % 2], bottom = kBottom[spec.variant % 2];
  for (int y = 0; y < spec.height; y++) {
    // t runs from 0 in the first row to exactly 1 in the last; a one-row image takes the top
    // colour instead of dividing by zero.
    double t = spec.height > 1 ? (double)y / (spec.height - 1) : 0;
    Rgb c = {(uint8_t)std::lround(top.r + (bottom.r - top.r) * t),
             (uint8_t)std::lround(top.g + (bottom.g - top.g) * t),
             (uint8_t)std::lround(top.b + (bottom.b - top.b) * t)};
    canvas.FillRect(0, y, spec.width, y + 1, c);
  }
  // The header's lower edge of the overview page, in the board's red.
  if (spec.variant == 1) canvas.FillRect(0, 89, spec.width, 91, {0xC8, 0x1E, 0x2D});
  return canvas.Take();
}

// Opaque amber at the top fading to a translucent dark amber at the bottom: stretched
// under a chart's line, the area is brightest at the highest samples.
RgbaImage DrawChartFill(const GuiImageSpec &spec) {
  Canvas canvas(spec.width, spec.height);
  const Rgb top = {0xF2, 0xB7, 0x00}, bottom = {0x5A, 0x3C, 0x00};
  for (int y = 0; y < spec.height; y++) {
    double t = spec.height > 1 ? (double)y / (spec.height - 1) : 0;
    Rgb c = {(uint8_t)std::lround(top.r + (bottom.r - top.r) * t),
             (uint8_t)std::lround(top.g + (bottom.g - top.g) * t),
             (uint8_t)std::lround(top.b + (bottom.b - top.b) * t)};
    // Alpha falls from 255 to 96; in a 64-row image, row 32 gets 174. The colours are not
    // multiplied by it, as RgbaImage holds straight alpha.
    uint8_t a = (uint8_t)std::lround(0xFF + (0x60 - 0xFF) * t);
    for (int x = 0; x < spec.width; x++) canvas.Set(x, y, c, a);
  }
  return canvas.Take();
}

void PutBigEndian32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
}

// The length field counts the data alone, while the CRC covers type and data. The type's position
// is kept as an offset because the inserts may move the buffer.
void AppendChunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
  PutBigEndian32(out, (uint32_t)data.size());
  size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + type_at, (uInt)(4 + data.size()));
  PutBigEndian32(out, (uint32_t)crc);
}

}  // namespace

RgbaImage DrawGuiImage(const GuiImageSpec &spec) {
  switch (spec.kind) {
    case GuiImageKind::ArrowPointer: return DrawArrow(spec);
    case GuiImageKind::HandPointer: return DrawHand(spec);
    case GuiImageKind::ExpandButton: return DrawFoldButton(spec, true);
    case GuiImageKind::CollapseButton: return DrawFoldButton(spec, false);
    case GuiImageKind::NumberedTile: return DrawTile(spec);
    case GuiImageKind::Background: return DrawBackground(spec);
    case GuiImageKind::ChartFill: return DrawChartFill(spec);
  }
  // Reached only for a kind outside the enumeration; the result is a 0 by 0 image.
  return RgbaImage{};
}

RgbaImage DrawPlaceholderImage() {
  Canvas canvas(32, 32);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      canvas.Set(x, y, ((x / 8) + (y / 8)) % 2 ? Rgb{0x30, 0x30, 0x30} : Rgb{0xFF, 0x00, 0xFF});
  // Both diagonals are two pixels wide; where one would start at x = -1, Set drops the pixel.
  for (int i = 0; i < 32; i++) {
    for (int d = -1; d <= 0; d++) {
      canvas.Set(i + d, i, kWhite);
      canvas.Set(31 - i + d, i, kWhite);
    }
  }
  return canvas.Take();
}

// Returns an empty vector when compression fails, which callers can test for. PNG wants a filter
// byte before each row, so a 32 by 32 image packs 32 * 129 = 4128 bytes.
std::vector<uint8_t> EncodePng(const RgbaImage &image) {
  std::vector<uint8_t> raw;
  size_t row_bytes = (size_t)image.width * 4;
  raw.reserve((row_bytes + 1) * image.height);
  for (int y = 0; y < image.height; y++) {
    raw.push_back(0);  // filter: none
    const uint8_t *row = image.rgba.data() + (size_t)y * row_bytes;
    raw.insert(raw.end(), row, row + row_bytes);
  }
  // Goes in as the buffer's capacity and comes back from compress2 as the bytes used, hence the
  // resize afterwards.
  uLongf packed_size = compressBound((uLong)raw.size());
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), (uLong)raw.size(), 9) != Z_OK) return {};
  packed.resize(packed_size);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian32(header, (uint32_t)image.width);
  PutBigEndian32(header, (uint32_t)image.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
  AppendChunk(out, "IHDR", header);
  AppendChunk(out, "IDAT", packed);
  AppendChunk(out, "IEND", {});
  return out;
}

}  // namespace x120m
