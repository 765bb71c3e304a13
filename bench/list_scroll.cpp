// A vertical list of 40 text rows on a 1920 x 1080 screen, as the setup pages show their
// items: laying it out and drawing it the first time, and scrolling it by one row (the
// content moves, the rows that come into view are composed, the scrollbar follows). One
// frame is one pass of the modal loop: the repaint step, the composition of the dirty
// rectangles into the back buffer and their copy to the graphics output.
// Aim: a one-row scroll under 2 ms.
#include <benchmark/benchmark.h>

#include <string.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/pool.h"
#include "platform/host/board.h"
#include "platform/host/consoles.h"
#include "platform/host/machine.h"
#include "toolkit/deferred_updates.h"
#include "toolkit/event_loop.h"
#include "toolkit/font_table.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/vertical_list.h"

namespace {

constexpr INT32 kWidth = 1920, kHeight = 1080;
constexpr int kRowCount = 40;
constexpr INT32 kListX = 360, kListY = 120, kListWidth = 1200, kListHeight = 840;
constexpr INT32 kRowHeight = 42;

class ListScene {
 public:
  ListScene() {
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
    LoadFont();
    gScaleX = (float)kWidth / 1024.0f;
    gScaleY = (float)kHeight / 768.0f;
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = host::FindConsoles(*machine_)->display().protocol();
    root_ = CreateWidget(nullptr);
    root_->SetWidth(kWidth);
    root_->SetHeight(kHeight);
    backdrop_ = CreateWidget(root_);
    backdrop_->SetWidth(kWidth);
    backdrop_->SetHeight(kHeight);
    backdrop_->SetBackgroundColor(0xFF1E2430);
    backdrop_->SetOpaque(1);
    if (GetRepaintManager()->InstallRoot(root_) != EFI_SUCCESS) abort();
    CScreenSurface *surface = GetScreenSurface();
    surface->GraphicsOutput = gop;
    surface->ScreenWidth = kWidth;
    surface->ScreenHeight = kHeight;
    Frame();
  }
  ~ListScene() {
    root_->DeletingDestructor(1);
    FreeGuiFonts();
    ReleaseToolkitServices();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    RunLibraryDestructors(machine_->firmware_image_handle(), machine_->system_table());
  }

  // The list with its rows, each a row widget holding a label, laid out.
  void BuildList() {
    list_ = new CVerticalListContainer(backdrop_);
    list_->Widget->SetX(kListX);
    list_->Widget->SetY(kListY);
    list_->Widget->SetWidth(kListWidth);
    list_->Widget->SetHeight(kListHeight);
    list_->SetWidget(nullptr);
    labels_.resize(kRowCount);
    for (int i = 0; i < kRowCount; i++) {
      CWidgetBase *row = new CWidgetBase(list_->GetChildParent());
      row->Widget->SetWidth(kListWidth - 20);
      row->Widget->SetHeight(kRowHeight);
      row->Widget->SetBackgroundColor(i % 2 ? 0xFF2A3448 : 0xFF303C52);
      row->SetWidget(nullptr);
      CTextElement *label = new CTextElement(row->Widget);
      label->FontSize = 24;
      label->Widget->SetX(16);
      label->Widget->SetForegroundColor(0xFFFFFFFF);
      label->SetWidget(nullptr);
      labels_[i] = u"Setup item " + std::u16string(1, (char16_t)(u'A' + i % 26)) + u" - value " +
                   std::u16string(1, (char16_t)(u'0' + i % 10));
      label->LayoutText((const CHAR16 *)labels_[i].c_str(), 0);
    }
    GetDeferredUpdateList()->Flush();
  }
  void RemoveList() {
    if (list_ == nullptr) return;
    backdrop_->RemoveChild(list_->Widget);
    list_ = nullptr;
    GetDeferredUpdateList()->Flush();
  }

  // One pass of the loop.
  void Frame() {
    gModalSinglePass = 1;
    GetEventLoop()->RunModal();
    gModalSinglePass = 0;
  }
  CVerticalListContainer *list() { return list_; }

 private:
  static void LoadFont() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty()) return;  // the labels then lay out without glyphs
    VOID *data = AllocatePoolBuffer(bytes.size());
    if (data == nullptr) abort();
    memcpy(data, bytes.data(), bytes.size());
    const EFI_GUID key = GUI_FONT_REGULAR_GUID;
    if (AddGuiFont(&key, data, bytes.size()) != EFI_SUCCESS) abort();
  }

  std::unique_ptr<host::Machine> machine_;
  CWidget *root_ = nullptr;
  CWidget *backdrop_ = nullptr;
  CVerticalListContainer *list_ = nullptr;
  std::vector<std::u16string> labels_;
};

void BM_LayOutAndDrawFortyRows(benchmark::State &state) {
  ListScene scene;
  for (auto _ : state) {
    scene.BuildList();
    scene.Frame();
    state.PauseTiming();
    scene.RemoveList();
    scene.Frame();
    state.ResumeTiming();
  }
  state.SetLabel("build, lay out and draw the list");
}
BENCHMARK(BM_LayOutAndDrawFortyRows)->Unit(benchmark::kMillisecond);

void BM_ScrollByOneRow(benchmark::State &state) {
  ListScene scene;
  scene.BuildList();
  scene.Frame();
  scene.Frame();
  CWidget *content = scene.list()->Content;
  const INT32 lowest = kListHeight - content->Height;
  INT32 direction = -1;
  for (auto _ : state) {
    INT32 next = content->Y + direction * kRowHeight;
    if (next < lowest || next > 0) {
      direction = -direction;
      next = content->Y + direction * kRowHeight;
    }
    content->SetY(next);
    scene.Frame();
  }
  state.SetLabel("time per one-row scroll frame");
}
BENCHMARK(BM_ScrollByOneRow)->Unit(benchmark::kMillisecond);

}  // namespace
