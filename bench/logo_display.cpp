// The quiet-boot logo's hot paths: bilinear scaling of a logo to the full-screen size, and
// decoding and drawing a full-screen BMP on the simulated machine's 1920 x 1080 display.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "common/globals.h"
#include "engine/logo_display.h"
#include "engine/post_screen.h"
#include "platform/host/consoles.h"
#include "platform/host/machine.h"
#include "tests/imaging/bmp_fixture.h"

namespace {

struct DisplayBench {
  std::unique_ptr<host::Machine> machine;

  DisplayBench() {
    host::MachineOptions options;
    options.board.raw["display.gop-modes"] = {"1920x1080"};
    machine = std::make_unique<host::Machine>(options);
    std::string error;
    host::ConnectConsoles(*machine, &error);
    RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table());
    LocateConsoleGop();
    gLogoCounter = 0;
  }
  ~DisplayBench() {
    gScreenGop = nullptr;
    gBS = nullptr;
    gST = nullptr;
  }
};

std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Picture(UINTN w, UINTN h) {
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels(w * h);
  for (UINTN y = 0; y < h; y++)
    for (UINTN x = 0; x < w; x++) {
      uint32_t c = fixtures::PatternColor((int)x, (int)y);
      pixels[y * w + x] = {(UINT8)c, (UINT8)(c >> 8), (UINT8)(c >> 16), 0};
    }
  return pixels;
}

// A 1000 x 500 logo to 768 x 384 (40 % of 1920 x 1080), and a full-screen picture down to
// the same box.
void BM_ScaleImageBilinear(benchmark::State &state) {
  const UINTN sw = (UINTN)state.range(0), sh = (UINTN)state.range(1);
  const UINTN tw = (UINTN)state.range(2), th = (UINTN)state.range(3);
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> source = Picture(sw, sh), target(tw * th);
  for (auto _ : state) {
    ScaleImageBilinear(source.data(), sw, sh, target.data(), tw, th);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tw * th));
}
BENCHMARK(BM_ScaleImageBilinear)->Args({1000, 500, 768, 384})->Args({1920, 1080, 768, 432})->Args({640, 240, 768, 288});

// A 1920 x 1080 24-bit BMP decoded and drawn at the logo position, as a board whose logo
// fills the screen shows it.
void BM_DisplayFullScreenLogo(benchmark::State &state) {
  DisplayBench bench;
  fixtures::BmpSpec spec;
  spec.width = 1920;
  spec.height = 1080;
  std::vector<uint32_t> pixels((size_t)spec.width * spec.height);
  for (int y = 0; y < spec.height; y++)
    for (int x = 0; x < spec.width; x++) pixels[(size_t)y * spec.width + x] = fixtures::PatternColor(x, y);
  std::vector<uint8_t> bmp = fixtures::MakeBmp(spec, pixels);
  gLogoScalingMode = (UINT8)state.range(0);
  gLogoCounter = (UINT8)state.range(0);
  for (auto _ : state) {
    if (gLogoCounter) gLogoCounter = 1;
    EFI_STATUS status = DisplayImageOnGop(bmp.data(), bmp.size(), IMAGE_PLACE_LOGO, 0, 0, FALSE, nullptr, nullptr);
    if (EFI_ERROR(status)) state.SkipWithError("DisplayImageOnGop failed");
  }
  gLogoCounter = 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}
// 0: drawn as it is; 1: the full-screen logo, scaled to 40 % first.
BENCHMARK(BM_DisplayFullScreenLogo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
