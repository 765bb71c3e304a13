// EDID base block (VESA E-EDID standard, release A revision 2, structure version 1.4).
#include "platform/host/edid_block.h"

#include <cmath>

#include "uefi/protocol/edid.h"

namespace host {

namespace {

struct Timing {
  uint32_t pixel_clock_10khz;
  uint32_t h_active, h_blank, h_front, h_sync;
  uint32_t v_active, v_blank, v_front, v_sync;
};

// Vertical sync width of the coordinated video timings by aspect ratio.
uint32_t VsyncLines(uint32_t w, uint32_t h) {
  if (w * 3 == h * 4) return 4;
  if (w * 9 == h * 16) return 5;
  if (w * 10 == h * 16) return 6;
  if (w * 4 == h * 5 || w * 3 == h * 5) return 7;
  return 10;
}

// A reduced-blanking timing at 60 Hz (or 30 Hz when 60 Hz would need a pixel clock beyond
// the 655.35 MHz a descriptor can hold): 160 pixels of horizontal blanking, at least
// 460 microseconds of vertical blanking.
Timing ReducedBlanking(uint32_t w, uint32_t h) {
  Timing t{};
  t.h_active = w;
  t.h_blank = 160;
  t.h_front = 48;
  t.h_sync = 32;
  t.v_active = h;
  t.v_front = 3;
  t.v_sync = VsyncLines(w, h);
  for (double refresh : {60.0, 30.0}) {
    double frame_us = 1e6 / refresh;
    double line_us = (frame_us - 460.0) / h;
    uint32_t vblank = uint32_t(std::ceil(460.0 / line_us));
    uint32_t min_vblank = t.v_front + t.v_sync + 6;
    t.v_blank = vblank < min_vblank ? min_vblank : vblank;
    double clock = double(w + t.h_blank) * double(h + t.v_blank) * refresh;
    t.pixel_clock_10khz = uint32_t(std::lround(clock / 10000.0));
    if (t.pixel_clock_10khz <= 0xFFFF) break;
  }
  return t;
}

void DetailedTiming(uint8_t *d, const Timing &t, uint32_t width_mm, uint32_t height_mm) {
  d[0] = uint8_t(t.pixel_clock_10khz);
  d[1] = uint8_t(t.pixel_clock_10khz >> 8);
  d[2] = uint8_t(t.h_active);
  d[3] = uint8_t(t.h_blank);
  d[4] = uint8_t(((t.h_active >> 8) & 0xF) << 4 | ((t.h_blank >> 8) & 0xF));
  d[5] = uint8_t(t.v_active);
  d[6] = uint8_t(t.v_blank);
  d[7] = uint8_t(((t.v_active >> 8) & 0xF) << 4 | ((t.v_blank >> 8) & 0xF));
  d[8] = uint8_t(t.h_front);
  d[9] = uint8_t(t.h_sync);
  d[10] = uint8_t((t.v_front & 0xF) << 4 | (t.v_sync & 0xF));
  d[11] = uint8_t(((t.h_front >> 8) & 3) << 6 | ((t.h_sync >> 8) & 3) << 4 | ((t.v_front >> 4) & 3) << 2 |
                  ((t.v_sync >> 4) & 3));
  d[12] = uint8_t(width_mm);
  d[13] = uint8_t(height_mm);
  d[14] = uint8_t(((width_mm >> 8) & 0xF) << 4 | ((height_mm >> 8) & 0xF));
  d[15] = 0;
  d[16] = 0;
  d[17] = 0x1A;  // digital separate sync, horizontal sync positive, vertical negative
}

// A display descriptor with a text of up to 13 characters, ended by a line feed and
// padded with blanks.
void TextDescriptor(uint8_t *d, uint8_t tag, const std::string &text) {
  d[3] = tag;
  size_t i = 0;
  for (; i < text.size() && i < 13; i++) d[5 + i] = uint8_t(text[i]);
  if (i < 13) d[5 + i++] = 0x0A;
  for (; i < 13; i++) d[5 + i] = 0x20;
}

void RangeLimits(uint8_t *d, const Timing &t) {
  d[3] = 0xFD;
  uint32_t h_total = t.h_active + t.h_blank;
  uint32_t h_khz = uint32_t(std::ceil(t.pixel_clock_10khz * 10.0 / h_total));
  uint32_t max_clock_10mhz = (t.pixel_clock_10khz + 999) / 1000;
  d[5] = 24;                                          // minimum vertical rate, Hz
  d[6] = 75;                                          // maximum vertical rate, Hz
  d[7] = 30;                                          // minimum horizontal rate, kHz
  d[8] = uint8_t(h_khz > 255 ? 255 : h_khz < 31 ? 31 : h_khz);
  d[9] = uint8_t(max_clock_10mhz > 255 ? 255 : max_clock_10mhz);
  d[10] = 0x01;                                       // range limits only
  d[11] = 0x0A;
  for (int i = 12; i < 18; i++) d[i] = 0x20;
}

// CIE 1931 coordinates as the block's 10-bit fractions.
uint32_t Fraction(double v) { return uint32_t(std::lround(v * 1024.0)) & 0x3FF; }

void Chromaticity(uint8_t *b) {
  // sRGB primaries and its D65 white point.
  uint32_t rx = Fraction(0.640), ry = Fraction(0.330), gx = Fraction(0.300), gy = Fraction(0.600);
  uint32_t bx = Fraction(0.150), by = Fraction(0.060), wx = Fraction(0.3127), wy = Fraction(0.3290);
  b[25] = uint8_t((rx & 3) << 6 | (ry & 3) << 4 | (gx & 3) << 2 | (gy & 3));
  b[26] = uint8_t((bx & 3) << 6 | (by & 3) << 4 | (wx & 3) << 2 | (wy & 3));
  b[27] = uint8_t(rx >> 2);
  b[28] = uint8_t(ry >> 2);
  b[29] = uint8_t(gx >> 2);
  b[30] = uint8_t(gy >> 2);
  b[31] = uint8_t(bx >> 2);
  b[32] = uint8_t(by >> 2);
  b[33] = uint8_t(wx >> 2);
  b[34] = uint8_t(wy >> 2);
}

}  // namespace

std::vector<uint8_t> BuildEdidBlock(const DisplayConfig &config) {
  std::vector<uint8_t> b(EDID_BLOCK_SIZE, 0);
  static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  for (int i = 0; i < 8; i++) b[i] = kHeader[i];

  // Manufacturer id: three letters of five bits each ('A' = 1), big-endian.
  const std::string &v = config.monitor_vendor;
  uint16_t id = uint16_t((v[0] - 'A' + 1) << 10 | (v[1] - 'A' + 1) << 5 | (v[2] - 'A' + 1));
  b[8] = uint8_t(id >> 8);
  b[9] = uint8_t(id);
  b[10] = 0x24;  // product code
  b[11] = 0x01;
  b[12] = 0x01;  // serial number
  b[16] = 10;    // week and year of manufacture: 2025
  b[17] = 2025 - 1990;
  b[18] = 1;  // structure version 1.4
  b[19] = 4;

  const Resolution &n = config.edid_native;
  // A pixel pitch of 0.275 mm, about a 24-inch panel at 1920 x 1080.
  uint32_t width_mm = uint32_t(n.width * 0.275), height_mm = uint32_t(n.height * 0.275);
  b[20] = 0xA5;  // digital input, 8 bits per colour, DisplayPort
  b[21] = uint8_t((width_mm + 5) / 10 > 255 ? 255 : (width_mm + 5) / 10);
  b[22] = uint8_t((height_mm + 5) / 10 > 255 ? 255 : (height_mm + 5) / 10);
  b[23] = 120;  // gamma 2.2
  // Active-off power saving, RGB 4:4:4, sRGB default colour space, the preferred timing
  // is native, continuous frequencies.
  b[EDID_FEATURE_SUPPORT_OFFSET] = 0x20 | 0x04 | EDID_FEATURE_PREFERRED_TIMING | 0x01;
  Chromaticity(b.data());

  // Established timings at 60 Hz that the panel can show.
  if (n.width >= 640 && n.height >= 480) b[35] |= 0x20;
  if (n.width >= 800 && n.height >= 600) b[35] |= 0x01;
  if (n.width >= 1024 && n.height >= 768) b[36] |= 0x08;
  for (int i = 38; i < 54; i++) b[i] = 0x01;  // no standard timings

  Timing native = ReducedBlanking(n.width, n.height);
  uint8_t *d = b.data() + EDID_FIRST_DETAILED_TIMING_OFFSET;
  DetailedTiming(d, native, width_mm, height_mm);
  RangeLimits(d + EDID_DESCRIPTOR_SIZE, native);
  TextDescriptor(d + 2 * EDID_DESCRIPTOR_SIZE, 0xFC, config.monitor_name);
  TextDescriptor(d + 3 * EDID_DESCRIPTOR_SIZE, 0xFF, "SN0001");

  b[EDID_EXTENSION_COUNT_OFFSET] = 0;
  uint8_t sum = 0;
  for (int i = 0; i < EDID_CHECKSUM_OFFSET; i++) sum = uint8_t(sum + b[i]);
  b[EDID_CHECKSUM_OFFSET] = uint8_t(0x100 - sum);
  return b;
}

}  // namespace host
