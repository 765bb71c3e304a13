// Speed of the toolkit's picture paths on a full 1920 x 1080 screen, side by side:
//   - the firmware's JPEG decoder against the system's libjpeg on the same baseline 4:2:0
//     file, through the logo front end and through the graphics kit's decoder, on two
//     pictures: a screen-like one (flat panels, gentle gradients; quality 85) and a
//     photographic one (smooth shading, grain and sharp edges everywhere; quality 90).
//     Each iteration decodes the file once with each decoder, alternating which goes first,
//     so both see the same machine state; "times_libjpeg" is our total time over libjpeg's
//     in the same run (the aim is 3 or less), "ours_ms" and "libjpeg_ms" the mean times;
//   - BMP conversion of a 24-bit picture;
//   - composing a translucent full-screen bitmap over the back buffer;
//   - the background blur of the whole back buffer.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
// libjpeg's own INT32 would clash with the firmware's.
#define XMD_H
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/globals.h"
#include "common/pool.h"
#include "gfx/gfx.h"
#include "toolkit/imaging/image_decoders.h"
#include "toolkit/offscreen_surface.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The pool over the host heap (no simulated machine is needed for these paths).
EFI_STATUS EFIAPI BenchAllocatePool(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  *buffer = malloc(size);
  return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI BenchFreePool(VOID *buffer) {
  free(buffer);
  return EFI_SUCCESS;
}
EFI_BOOT_SERVICES gBenchBootServices;

void InstallPool() {
  if (gBS != nullptr) return;
  gBenchBootServices.AllocatePool = BenchAllocatePool;
  gBenchBootServices.FreePool = BenchFreePool;
  gBS = &gBenchBootServices;
}

// A screen-like picture: soft gradients, panels with edges and fine texture.
std::vector<uint8_t> ScreenPicture() {
  std::vector<uint8_t> rgb((size_t)kWidth * kHeight * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      noise = noise * 1103515245 + 12345;
      int grain = (int)((noise >> 16) & 15) - 8;
      bool panel = (x / 240 + y / 180) % 3 == 0;
      int r = 20 + x * 120 / kWidth + (panel ? 60 : 0) + grain;
      int g = 30 + y * 100 / kHeight + (panel ? 40 : 0) + grain;
      int b = 80 + (x + y) * 90 / (kWidth + kHeight) + grain;
      uint8_t *p = rgb.data() + 3 * ((size_t)y * kWidth + x);
      p[0] = (uint8_t)std::clamp(r, 0, 255);
      p[1] = (uint8_t)std::clamp(g, 0, 255);
      p[2] = (uint8_t)std::clamp(b, 0, 255);
    }
  }
  return rgb;
}

// A photographic picture: smooth shading of several overlapping waves (sky, hills, light
// falling off), discs and slanted bars with sharp edges, and sensor-like grain of a few
// levels on every pixel: many non-zero coefficients in every block, as in a photograph.
std::vector<uint8_t> PhotographicPicture() {
  std::vector<uint8_t> rgb((size_t)kWidth * kHeight * 3);
  uint32_t noise = 987654321;
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      double u = (double)x / kWidth, v = (double)y / kHeight;
      double shade = 0.5 + 0.25 * std::sin(6.1 * u + 1.3) * std::cos(4.7 * v) +
                     0.15 * std::sin(17.0 * u * v + 2.0 * v);
      double r = 255 * (0.35 + 0.5 * shade * (1.0 - 0.4 * v));
      double g = 255 * (0.25 + 0.55 * shade * (0.6 + 0.4 * std::sin(3.0 * u)));
      double b = 255 * (0.55 - 0.35 * v + 0.3 * shade * u);
      // Discs on a grid, each with its own tone, and slanted bars across the lower half.
      int cx = x % 160 - 80, cy = y % 160 - 80;
      if (cx * cx + cy * cy < 50 * 50 && ((x / 160 + y / 160) % 2) == 0) {
        r = 230 - (x / 160) * 9, g = 90 + (y / 160) * 17, b = 60;
      }
      if (y > kHeight / 2 && ((x + 2 * y) / 37) % 5 == 0) r *= 0.45, g *= 0.45, b *= 0.5;
      noise = noise * 1664525u + 1013904223u;
      int grain = (int)((noise >> 24) % 13) - 6;
      uint8_t *p = rgb.data() + 3 * ((size_t)y * kWidth + x);
      p[0] = (uint8_t)std::clamp((int)r + grain, 0, 255);
      p[1] = (uint8_t)std::clamp((int)g + grain, 0, 255);
      p[2] = (uint8_t)std::clamp((int)b + grain, 0, 255);
    }
  }
  return rgb;
}

// The picture as a baseline JFIF file at the quality (libjpeg's defaults: 4:2:0).
std::vector<uint8_t> EncodeBaseline(const std::vector<uint8_t> &rgb, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr error;
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = (JSAMPROW)rgb.data() + (size_t)c.next_scanline * kWidth * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

enum Picture { kScreenPicture = 0, kPhotographicPicture = 1 };

// Each picture's file, encoded on first use.
const std::vector<uint8_t> &JpegFile(int picture) {
  static std::vector<uint8_t> screen, photo;
  if (picture == kScreenPicture) {
    if (screen.empty()) screen = EncodeBaseline(ScreenPicture(), 85);
    return screen;
  }
  if (photo.empty()) photo = EncodeBaseline(PhotographicPicture(), 90);
  return photo;
}

const char *PictureName(int picture) {
  return picture == kScreenPicture ? "screen-like, quality 85" : "photographic, quality 90";
}

// libjpeg's decode of the file into 32-bit blue, green, red, alpha pixels.
void DecodeWithLibjpeg(const std::vector<uint8_t> &file, std::vector<uint8_t> &pixels) {
  jpeg_decompress_struct d;
  jpeg_error_mgr error;
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels.data() + (size_t)d.output_scanline * d.output_width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

// Our decode through the logo front end into a caller's buffer of 1920 x 1088 (rows and
// row count padded to a multiple of 16).
bool DecodeWithPixelBuffer(const std::vector<uint8_t> &file, std::vector<uint32_t> &buffer) {
  VOID *pixels = buffer.data();
  UINT32 size = (UINT32)(buffer.size() * 4), height, info, width;
  EFI_STATUS status = ConvertJpegToPixelBuffer((VOID *)file.data(), file.size(), &pixels, &size,
                                               &height, &info, &width);
  benchmark::DoNotOptimize(pixels);
  return !EFI_ERROR(status);
}

// Our decode through the graphics kit's decoder factory into a new bitmap.
bool DecodeWithKit(const std::vector<uint8_t> &file) {
  SkMemoryStream stream(file.data(), file.size());
  SkBitmap bitmap;
  bool ok = SkImageDecoder::DecodeStream(&stream, &bitmap, SkBitmap::kARGB_8888_Config,
                                         SkImageDecoder::kDecodePixels_Mode);
  benchmark::DoNotOptimize(bitmap.getPixels());
  return ok;
}

template <typename Work>
double SecondsOf(Work work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// libjpeg alone on a picture, for reference.
void BM_JpegDecode_Libjpeg(benchmark::State &state) {
  const auto &file = JpegFile((int)state.range(0));
  std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
  for (auto _ : state) {
    DecodeWithLibjpeg(file, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
  state.SetLabel(PictureName((int)state.range(0)));
}
BENCHMARK(BM_JpegDecode_Libjpeg)->Arg(kScreenPicture)->Arg(kPhotographicPicture)
    ->Unit(benchmark::kMillisecond);

// Ours against libjpeg, interleaved: the benchmark's time is ours alone (manual time).
void CompareWithLibjpeg(benchmark::State &state, bool (*ours)(const std::vector<uint8_t> &file)) {
  InstallPool();
  int picture = (int)state.range(0);
  const auto &file = JpegFile(picture);
  std::vector<uint8_t> reference((size_t)kWidth * kHeight * 4);
  double oursTotal = 0, libjpegTotal = 0;
  bool failed = false;
  bool oursFirst = true;
  for (auto _ : state) {
    double mine = 0, theirs = 0;
    if (oursFirst) {
      mine = SecondsOf([&] { failed |= !ours(file); });
      theirs = SecondsOf([&] { DecodeWithLibjpeg(file, reference); });
    } else {
      theirs = SecondsOf([&] { DecodeWithLibjpeg(file, reference); });
      mine = SecondsOf([&] { failed |= !ours(file); });
    }
    oursFirst = !oursFirst;
    benchmark::DoNotOptimize(reference.data());
    state.SetIterationTime(mine);
    oursTotal += mine;
    libjpegTotal += theirs;
  }
  if (failed) state.SkipWithError("decode failed");
  double n = (double)state.iterations();
  state.counters["times_libjpeg"] = libjpegTotal > 0 ? oursTotal / libjpegTotal : 0;
  state.counters["ours_ms"] = oursTotal / n * 1e3;
  state.counters["libjpeg_ms"] = libjpegTotal / n * 1e3;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
  state.SetLabel(PictureName(picture));
}

void BM_JpegDecode_PixelBuffer(benchmark::State &state) {
  static std::vector<uint32_t> buffer((size_t)kWidth * ((kHeight + 15) / 16 * 16));
  CompareWithLibjpeg(state, [](const std::vector<uint8_t> &file) {
    return DecodeWithPixelBuffer(file, buffer);
  });
}
BENCHMARK(BM_JpegDecode_PixelBuffer)->Arg(kScreenPicture)->Arg(kPhotographicPicture)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JpegDecode_KitDecoder(benchmark::State &state) {
  CompareWithLibjpeg(state, DecodeWithKit);
}
BENCHMARK(BM_JpegDecode_KitDecoder)->Arg(kScreenPicture)->Arg(kPhotographicPicture)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BmpDecode(benchmark::State &state) {
  InstallPool();
  std::vector<uint8_t> rgb = ScreenPicture();
  size_t rowBytes = (size_t)kWidth * 3;  // 1920 x 3 is already a multiple of 4
  std::vector<uint8_t> bmp(54 + rowBytes * kHeight, 0);
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, (uint32_t)bmp.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  bmp[26] = 1, bmp[28] = 24;
  for (int y = 0; y < kHeight; y++) {
    uint8_t *row = bmp.data() + 54 + rowBytes * (kHeight - 1 - y);
    for (int x = 0; x < kWidth; x++) {
      const uint8_t *p = rgb.data() + 3 * ((size_t)y * kWidth + x);
      row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
    }
  }
  std::vector<uint32_t> buffer((size_t)kWidth * kHeight);
  for (auto _ : state) {
    VOID *pixels = buffer.data();
    UINTN size = buffer.size() * 4, height, width;
    if (EFI_ERROR(
            ConvertBmpToPixelBuffer(bmp.data(), bmp.size(), &pixels, &size, &height, &width))) {
      state.SkipWithError("conversion failed");
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bmp.size());
}
BENCHMARK(BM_BmpDecode)->Unit(benchmark::kMillisecond);

SkBitmap FullScreenBitmap(uint32_t (*pixel)(int x, int y)) {
  SkBitmap bitmap;
  bitmap.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight);
  bitmap.allocPixels();
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) *bitmap.getAddr32(x, y) = pixel(x, y);
  }
  return bitmap;
}

void BM_ComposeFullScreenBitmap(benchmark::State &state) {
  SkBitmap backBuffer = FullScreenBitmap(
      [](int x, int y) { return 0xFF000000u | (uint32_t)(x * 7 + y) * 2654435761u >> 8; });
  // A translucent overlay (premultiplied, alpha varying across the screen).
  SkBitmap overlay = FullScreenBitmap([](int x, int y) {
    unsigned a = (unsigned)(x + y) % 256;
    return SkPreMultiplyARGB(a, 200, 120, 40);
  });
  SkCanvas canvas(backBuffer);
  for (auto _ : state) {
    canvas.drawBitmap(overlay, 0, 0);
    benchmark::DoNotOptimize(backBuffer.getPixels());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ComposeFullScreenBitmap)->Unit(benchmark::kMillisecond);

void BM_BlurBackBuffer(benchmark::State &state) {
  InstallPool();
  SkBitmap backBuffer = FullScreenBitmap(
      [](int x, int y) { return 0xFF000000u | (uint32_t)(x * 13 + y * 7) * 2654435761u >> 8; });
  for (auto _ : state) {
    if (EFI_ERROR(BlurBackBuffer(&backBuffer, 10, kWidth, kHeight)))
      state.SkipWithError("no work memory");
    benchmark::DoNotOptimize(backBuffer.getPixels());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlurBackBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
