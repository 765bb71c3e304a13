// Speed of the toolkit's picture paths on a full 1920 x 1080 screen, side by side:
//   - the firmware's JPEG decoder against the system's libjpeg on the same baseline 4:2:0
//     picture (the "times_libjpeg" counter is our time over libjpeg's; the aim is 3 or less),
//     through the logo front end and through the graphics kit's decoder;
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

// The picture as a baseline JFIF file (quality 85, 4:2:0), encoded once.
const std::vector<uint8_t> &BaselineJpeg() {
  static std::vector<uint8_t> file = [] {
    std::vector<uint8_t> rgb = ScreenPicture();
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
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = rgb.data() + (size_t)c.next_scanline * kWidth * 3;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
  }();
  return file;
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

double SecondsOf(void (*work)()) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// libjpeg's mean time of a decode (after a few to warm up), measured once for the ratios.
double LibjpegSeconds() {
  static double mean = [] {
    static std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
    for (int i = 0; i < 3; i++) DecodeWithLibjpeg(BaselineJpeg(), pixels);
    double total = 0;
    for (int i = 0; i < 20; i++)
      total += SecondsOf([] { DecodeWithLibjpeg(BaselineJpeg(), pixels); });
    return total / 20;
  }();
  return mean;
}

void BM_JpegDecode_Libjpeg(benchmark::State &state) {
  const auto &file = BaselineJpeg();
  std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
  for (auto _ : state) {
    DecodeWithLibjpeg(file, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
}
BENCHMARK(BM_JpegDecode_Libjpeg)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_PixelBuffer(benchmark::State &state) {
  InstallPool();
  const auto &file = BaselineJpeg();
  // Rows and row count padded to a multiple of 16: 1920 x 1088.
  std::vector<uint32_t> buffer((size_t)kWidth * ((kHeight + 15) / 16 * 16));
  double ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    VOID *pixels = buffer.data();
    UINT32 size = (UINT32)(buffer.size() * 4), height, info, width;
    EFI_STATUS status = ConvertJpegToPixelBuffer((VOID *)file.data(), file.size(), &pixels, &size,
                                                 &height, &info, &width);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (EFI_ERROR(status)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
  state.counters["times_libjpeg"] = ours / (double)state.iterations() / LibjpegSeconds();
}
BENCHMARK(BM_JpegDecode_PixelBuffer)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_KitDecoder(benchmark::State &state) {
  InstallPool();
  const auto &file = BaselineJpeg();
  double ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    SkMemoryStream stream(file.data(), file.size());
    SkBitmap bitmap;
    if (!SkImageDecoder::DecodeStream(&stream, &bitmap, SkBitmap::kARGB_8888_Config,
                                      SkImageDecoder::kDecodePixels_Mode)) {
      state.SkipWithError("decode failed");
    }
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(bitmap.getPixels());
  }
  state.counters["times_libjpeg"] = ours / (double)state.iterations() / LibjpegSeconds();
}
BENCHMARK(BM_JpegDecode_KitDecoder)->Unit(benchmark::kMillisecond);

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
