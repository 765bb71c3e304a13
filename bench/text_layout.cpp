// The text element on a 1920 x 1080 screen: a paragraph of 2,000 characters in a label
// as wide as a setup page's help column, at the text size the front end scales to that
// screen (18 pixels x 1080 / 768). Two costs:
//   - LayoutText: the display copy, the line count of the word wrap and the resize;
//   - Draw: the line pass and the glyphs, each drawn on its own, into the label's surface.
// Aim: a layout well under a millisecond, a draw under 16 ms (one frame).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/pool.h"
#include "platform/host/machine.h"
#include "toolkit/font_table.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/text_element.h"

namespace {

constexpr INT32 kScreenWidth = 1920, kScreenHeight = 1080;
constexpr INT32 kLabelWidth = 600;

std::u16string Paragraph() {
  const std::u16string words[] = {u"Memory ", u"frequency ", u"sets ",    u"the ",    u"speed ",
                                  u"of ",     u"the ",       u"DIMMs; ",  u"higher ", u"values ",
                                  u"need ",   u"more ",      u"voltage ", u"and ",    u"cooling. "};
  std::u16string text;
  for (size_t i = 0; text.size() < 2000; i++) text += words[i % 15];
  text.resize(2000);
  return text;
}

class Scene {
 public:
  Scene() : text_(Paragraph()) {
    host::MachineOptions options;
    machine_ = std::make_unique<host::Machine>(options);
    if (RunLibraryConstructors(machine_->firmware_image_handle(), machine_->system_table()) !=
        EFI_SUCCESS)
      abort();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) abort();
    VOID *data = AllocatePoolBuffer(bytes.size());
    memcpy(data, bytes.data(), bytes.size());
    EFI_GUID key = GUI_FONT_REGULAR_GUID;
    if (AddGuiFont(&key, data, bytes.size()) != EFI_SUCCESS) abort();

    root_ = CreateWidget(nullptr);
    root_->SetWidth(kScreenWidth);
    root_->SetHeight(kScreenHeight);
    label_ = new CTextElement(root_);
    label_->SetWidget(nullptr);
    label_->FontSize = 18 * kScreenHeight / 768;
    label_->VerticalMode = 0;
    label_->Widget->SetWidth(kLabelWidth);
    label_->Widget->SetAutoHeight(1);
    Layout();
  }
  ~Scene() {
    DestroySurfaceCanvas(&surface_);
    root_->DeletingDestructor(1);
    FreeGuiFonts();
    ReleaseToolkitServices();
    RunLibraryDestructors(machine_->firmware_image_handle(), machine_->system_table());
  }

  void Layout() { label_->LayoutText((const CHAR16 *)text_.c_str(), text_.size()); }
  void Draw() {
    if (surface_ == nullptr)
      surface_ = CreateSurfaceCanvas(label_->Widget->Width, label_->Widget->Height);
    if (surface_ == nullptr) abort();
    label_->Draw(surface_);
  }
  UINT16 Lines() const { return label_->Box.LineCount; }

 private:
  std::unique_ptr<host::Machine> machine_;
  std::u16string text_;
  CWidget *root_ = nullptr;
  CTextElement *label_ = nullptr;
  CSurfaceCanvas *surface_ = nullptr;
};

void BM_LayoutParagraph(benchmark::State &state) {
  Scene scene;
  for (auto _ : state) scene.Layout();
  state.SetLabel("2000 characters, word wrap");
}
BENCHMARK(BM_LayoutParagraph)->Unit(benchmark::kMicrosecond);

void BM_DrawParagraph(benchmark::State &state) {
  Scene scene;
  scene.Draw();
  for (auto _ : state) scene.Draw();
  state.counters["lines"] = scene.Lines();
}
BENCHMARK(BM_DrawParagraph)->Unit(benchmark::kMillisecond);

}  // namespace
