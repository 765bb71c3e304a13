// Frames of the toolkit's event loop on a 1920 x 1080 screen: one pass of the modal loop
// after a change (the repaint step re-renders the changed widgets, the composition step
// draws the tree into the back buffer inside the dirty rectangles and copies them to the
// graphics output). Three kinds of frame:
//   - one small widget changed;
//   - 40 scattered widgets changed (40 dirty rectangles, the most the list keeps);
//   - a full-screen widget over a blurred background changed (the whole back buffer is
//     blurred, composed and copied).
// The scene is a full-screen opaque backdrop under a grid of 16 x 12 tiles, as a setup
// page lays out its rows. Aim: every frame under 16 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/globals.h"
#include "platform/host/board.h"
#include "platform/host/consoles.h"
#include "platform/host/machine.h"
#include "toolkit/event_loop.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"

namespace {

constexpr INT32 kWidth = 1920, kHeight = 1080;
constexpr int kColumns = 16, kRows = 12;

class Scene {
 public:
  Scene() {
    host::MachineOptions options;
    std::string error;
    if (!host::ParseBoardDescription("[display]\ngop-modes = 1920x1080\n", "", &options.board,
                                     &error))
      abort();
    machine_ = std::make_unique<host::Machine>(options);
    if (!host::ConnectConsoles(*machine_, &error)) abort();
    if (RunLibraryConstructors(machine_->firmware_image_handle(), machine_->system_table()) !=
        EFI_SUCCESS)
      abort();
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = host::FindConsoles(*machine_)->display().protocol();

    root_ = CreateWidget(nullptr);
    root_->SetWidth(kWidth);
    root_->SetHeight(kHeight);
    CWidget *backdrop = Child(root_, 0, 0, kWidth, kHeight, 0xFF1E2430);
    backdrop->SetOpaque(1);
    const INT32 w = kWidth / kColumns, h = kHeight / kRows;
    for (int r = 0; r < kRows; r++) {
      for (int c = 0; c < kColumns; c++)
        tiles_[r][c] = Child(backdrop, c * w + 4, r * h + 4, w - 8, h - 8, 0xFF3A4A66);
    }
    veil_ = Child(root_, 0, 0, kWidth, kHeight, 0x40000000);
    veil_->SetBlurBackground(1);
    veil_->SetVisible(0);
    if (GetRepaintManager()->InstallRoot(root_) != EFI_SUCCESS) abort();
    CScreenSurface *surface = GetScreenSurface();
    surface->GraphicsOutput = gop;
    surface->ScreenWidth = kWidth;
    surface->ScreenHeight = kHeight;
    Frame();
  }
  ~Scene() {
    root_->DeletingDestructor(1);
    ReleaseToolkitServices();
    RunLibraryDestructors(machine_->firmware_image_handle(), machine_->system_table());
  }

  // One pass of the loop: the repaint and composition steps asked for by the changes.
  void Frame() {
    gModalSinglePass = 1;
    GetEventLoop()->RunModal();
    gModalSinglePass = 0;
  }
  CWidget *Tile(int i) { return tiles_[(i / kColumns) % kRows][i % kColumns]; }
  CWidget *veil() { return veil_; }

 private:
  static CWidget *Child(CWidget *parent, INT32 x, INT32 y, INT32 w, INT32 h, UINT32 colour) {
    CWidget *c = CreateWidget(parent);
    c->SetX(x);
    c->SetY(y);
    c->SetWidth(w);
    c->SetHeight(h);
    c->SetBackgroundColor(colour);
    return c;
  }
  std::unique_ptr<host::Machine> machine_;
  CWidget *root_ = nullptr;
  CWidget *tiles_[kRows][kColumns] = {};
  CWidget *veil_ = nullptr;
};

UINT32 Shade(int64_t n) {
  return 0xFF000000u | (UINT32)((n * 37) & 0xFF) << 16 | 0x4A66;
}

void BM_OneSmallWidgetChanged(benchmark::State &state) {
  Scene scene;
  int64_t n = 0;
  for (auto _ : state) {
    scene.Tile(70)->SetBackgroundColor(Shade(++n));
    scene.Frame();
  }
  state.SetLabel("time per frame");
}
BENCHMARK(BM_OneSmallWidgetChanged)->Unit(benchmark::kMillisecond);

void BM_FortyScatteredChanges(benchmark::State &state) {
  Scene scene;
  int64_t n = 0;
  for (auto _ : state) {
    ++n;
    // Every fourth tile of the grid, spread over the whole screen: 40 separate areas.
    for (int i = 0; i < 40; i++)
      scene.Tile(i * 4 + (i / kColumns) % 2)->SetBackgroundColor(Shade(n + i));
    scene.Frame();
  }
  state.SetLabel("time per frame");
}
BENCHMARK(BM_FortyScatteredChanges)->Unit(benchmark::kMillisecond);

void BM_FullScreenChangeOverBlur(benchmark::State &state) {
  Scene scene;
  scene.veil()->SetVisible(1);
  scene.Frame();
  int64_t n = 0;
  for (auto _ : state) {
    scene.veil()->SetBackgroundColor((UINT32)(0x20 + (++n % 0x40)) << 24);
    scene.Frame();
  }
  state.SetLabel("time per frame");
}
BENCHMARK(BM_FullScreenChangeOverBlur)->Unit(benchmark::kMillisecond);

}  // namespace
