// JPEG fixtures: pictures encoded by the system's cjpeg and decoded for reference by
// djpeg (the system's JPEG tools), segment surgery on the files (drop, merge,
// cut), and a small writer of hand-shaped one-block scans for the decoder's refusals.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top-down, R, G, B
  const uint8_t *at(int x, int y) const { return rgb.data() + 3 * ((size_t)y * width + x); }
};

// A picture with smooth gradients, a few hard edges and moderate colours.
inline RgbImage TestPicture(int width, int height) {
  RgbImage image{width, height, std::vector<uint8_t>((size_t)width * height * 3)};
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      uint8_t *p = image.rgb.data() + 3 * ((size_t)y * width + x);
      int r = 40 + 160 * x / (width > 1 ? width - 1 : 1);
      int g = 60 + 140 * y / (height > 1 ? height - 1 : 1);
      int b = 120 + 60 * ((x / 12 + y / 12) % 2);
      if ((x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) <
          height * height / 9) {
        r = 220, g = 190, b = 70;
      }
      p[0] = (uint8_t)r, p[1] = (uint8_t)g, p[2] = (uint8_t)b;
    }
  }
  return image;
}

inline std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// A scratch directory for the tools' files, removed with the object.
class ToolDirectory {
 public:
  ToolDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fw-jpeg-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    char *made = mkdtemp(buffer.data());
    if (made != nullptr) path_ = made;
  }
  ~ToolDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool Run(const std::string &command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// The picture encoded by cjpeg with the options (for example "-sample 1x1 -restart 2B").
inline std::vector<uint8_t> EncodeWithCjpeg(const RgbImage &image, const std::string &options) {
  ToolDirectory dir;
  std::string header =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  std::vector<uint8_t> ppm(header.begin(), header.end());
  ppm.insert(ppm.end(), image.rgb.begin(), image.rgb.end());
  WriteFile(dir.file("in.ppm"), ppm);
  if (!Run("cjpeg " + options + " -outfile " + dir.file("out.jpg") + " " + dir.file("in.ppm")))
    return {};
  return ReadFile(dir.file("out.jpg"));
}

// djpeg's decoding of the file, chroma replicated (not interpolated) as the firmware does.
inline RgbImage DecodeWithDjpeg(const std::vector<uint8_t> &jpeg) {
  ToolDirectory dir;
  WriteFile(dir.file("in.jpg"), jpeg);
  RgbImage image;
  if (!Run("djpeg -nosmooth -ppm -outfile " + dir.file("out.ppm") + " " + dir.file("in.jpg")))
    return image;
  std::vector<uint8_t> ppm = ReadFile(dir.file("out.ppm"));
  // "P6\n<w> <h>\n255\n" then the samples.
  size_t at = 2;  // after "P6"
  int fields[3] = {};
  for (int i = 0; i < 3 && at < ppm.size(); i++) {
    while (at < ppm.size() && (ppm[at] < '0' || ppm[at] > '9')) at++;
    while (at < ppm.size() && ppm[at] >= '0' && ppm[at] <= '9')
      fields[i] = fields[i] * 10 + (ppm[at++] - '0');
  }
  at++;
  image.width = fields[0];
  image.height = fields[1];
  if (at + (size_t)image.width * image.height * 3 <= ppm.size()) {
    image.rgb.assign(ppm.begin() + (ptrdiff_t)at,
                     ppm.begin() + (ptrdiff_t)(at + (size_t)image.width * image.height * 3));
  }
  return image;
}

inline bool ToolsPresent() {
  return Run("command -v cjpeg >/dev/null") && Run("command -v djpeg >/dev/null");
}

// ---------------------------------------------------------------------------------------
// Segment surgery

struct JpegSegment {
  uint8_t marker;
  size_t offset;  // of the 0xFF
  size_t size;    // marker and segment bytes
};

// The segments before the entropy data: SOI, every marker segment, SOS (with its header).
inline std::vector<JpegSegment> Segments(const std::vector<uint8_t> &jpeg) {
  std::vector<JpegSegment> list;
  size_t at = 0;
  while (at + 1 < jpeg.size() && jpeg[at] == 0xFF) {
    uint8_t marker = jpeg[at + 1];
    if (marker == 0xD8) {
      list.push_back({marker, at, 2});
      at += 2;
      continue;
    }
    if (at + 3 >= jpeg.size()) break;
    size_t length = (size_t)jpeg[at + 2] << 8 | jpeg[at + 3];
    list.push_back({marker, at, 2 + length});
    at += 2 + length;
    if (marker == 0xDA) break;
  }
  return list;
}

inline size_t EntropyStart(const std::vector<uint8_t> &jpeg) {
  auto list = Segments(jpeg);
  return list.empty() ? 0 : list.back().offset + list.back().size;
}

// The file without its segments of the marker.
inline std::vector<uint8_t> WithoutSegments(const std::vector<uint8_t> &jpeg, uint8_t marker) {
  std::vector<uint8_t> out;
  size_t end = 0;
  for (const JpegSegment &s : Segments(jpeg)) {
    if (s.marker != marker)
      out.insert(out.end(), jpeg.begin() + (ptrdiff_t)s.offset,
                 jpeg.begin() + (ptrdiff_t)(s.offset + s.size));
    end = s.offset + s.size;
  }
  out.insert(out.end(), jpeg.begin() + (ptrdiff_t)end, jpeg.end());
  return out;
}

// The file with all segments of the marker merged into one, where the first of them was.
inline std::vector<uint8_t> WithMergedSegments(const std::vector<uint8_t> &jpeg, uint8_t marker) {
  std::vector<uint8_t> payload;
  for (const JpegSegment &s : Segments(jpeg)) {
    if (s.marker == marker)
      payload.insert(payload.end(), jpeg.begin() + (ptrdiff_t)(s.offset + 4),
                     jpeg.begin() + (ptrdiff_t)(s.offset + s.size));
  }
  std::vector<uint8_t> out;
  bool placed = false;
  size_t end = 0;
  for (const JpegSegment &s : Segments(jpeg)) {
    end = s.offset + s.size;
    if (s.marker != marker) {
      out.insert(out.end(), jpeg.begin() + (ptrdiff_t)s.offset, jpeg.begin() + (ptrdiff_t)end);
    } else if (!placed) {
      size_t length = payload.size() + 2;
      out.insert(out.end(), {0xFF, marker, (uint8_t)(length >> 8), (uint8_t)length});
      out.insert(out.end(), payload.begin(), payload.end());
      placed = true;
    }
  }
  out.insert(out.end(), jpeg.begin() + (ptrdiff_t)end, jpeg.end());
  return out;
}

// The file with a segment inserted after SOI.
inline std::vector<uint8_t> WithSegmentAfterStart(const std::vector<uint8_t> &jpeg, uint8_t marker,
                                                  const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  size_t length = payload.size() + 2;
  out.insert(out.end(), {0xFF, marker, (uint8_t)(length >> 8), (uint8_t)length});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// ---------------------------------------------------------------------------------------
// A one-block 8 x 8 4:4:4 JPEG with hand-chosen Huffman tables and scan bits.

class BitWriter {
 public:
  void put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; i--) {
      current_ = (uint8_t)(current_ << 1 | ((bits >> i) & 1));
      if (++used_ == 8) flushByte();
    }
  }
  std::vector<uint8_t> finish() {
    while (used_ != 0) put(1, 1);  // pad with ones
    return bytes_;
  }

 private:
  void flushByte() {
    bytes_.push_back(current_);
    if (current_ == 0xFF) bytes_.push_back(0x00);
    current_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// Tables: DC, one symbol 0 with code "0"; AC: the symbols given, all codes of length
// 2 upward in order (two per length). The scan holds the same bits for Y, Cb and Cr: DC
// code "0", then the AC codes of the symbol list (each with one value bit "1" when its
// size nibble is 1), which the caller ends with EOB or not.
inline std::vector<uint8_t> HandMadeJpeg(const std::vector<uint8_t> &acSymbols,
                                         const std::vector<uint8_t> &scanSymbols) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  out.insert(out.end(), {0xFF, 0xE0, 0, (uint8_t)(jfif.size() + 2)});
  out.insert(out.end(), jfif.begin(), jfif.end());
  for (uint8_t id = 0; id < 2; id++) {
    out.insert(out.end(), {0xFF, 0xDB, 0, 67, id});
    for (int i = 0; i < 64; i++) out.push_back(1);
  }
  out.insert(out.end(), {0xFF, 0xC0, 0, 17, 8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
  // Code lengths: AC symbols two per length from 2 bits.
  std::vector<uint8_t> counts(16, 0);
  for (size_t i = 0; i < acSymbols.size(); i++) counts[1 + i / 2]++;
  for (uint8_t table : {0x00, 0x01, 0x10, 0x11}) {
    bool ac = table & 0x10;
    std::vector<uint8_t> body = {table};
    if (ac) {
      body.insert(body.end(), counts.begin(), counts.end());
      body.insert(body.end(), acSymbols.begin(), acSymbols.end());
    } else {
      std::vector<uint8_t> dc(16, 0);
      dc[0] = 1;
      body.insert(body.end(), dc.begin(), dc.end());
      body.push_back(0);
    }
    out.insert(out.end(),
               {0xFF, 0xC4, (uint8_t)((body.size() + 2) >> 8), (uint8_t)(body.size() + 2)});
    out.insert(out.end(), body.begin(), body.end());
  }
  out.insert(out.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
  BitWriter bits;
  for (int component = 0; component < 3; component++) {
    bits.put(0, 1);  // DC: difference 0
    for (uint8_t symbol : scanSymbols) {
      size_t index = 0;
      while (index < acSymbols.size() && acSymbols[index] != symbol) index++;
      // Canonical codes: length 2 + index / 2.
      uint32_t code = 0, length = 2;
      uint32_t next = 0;
      for (size_t i = 0; i <= index; i++) {
        uint32_t l = 2 + (uint32_t)i / 2;
        while (length < l) {
          next <<= 1;
          length++;
        }
        code = next++;
      }
      bits.put(code, (int)length);
      if ((symbol & 0x0F) == 1) bits.put(1, 1);
    }
  }
  std::vector<uint8_t> scan = bits.finish();
  out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace fixtures
