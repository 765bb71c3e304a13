// Fuzz target: the input panel bridge's display record, which the panel (another driver)
// calls with coordinates of its choosing, against a panel that reports any rectangle. The
// bridge must copy nothing outside its window's picture or the caller's block, whatever the
// panel claims its size and place are.
//
// Input: bytes 0-7 the panel's left, top, width and height (u16 each); then records of 9
// bytes: the operation (low two bits + 1), x, y, width and height of the block (u16 each).
// Reads take x and y as the source, writes as the destination.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image_decode_support.h"
#include "toolkit/element.h"
#include "toolkit/input_panel.h"
#include "toolkit/screen_surface.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/pointer_overlay_panel.h"

namespace {

struct FakePanel {
  INPUT_PANEL_PROTOCOL protocol;
  UINT32 left, top, width, height;
};
FakePanel gFake;

EFI_STATUS EFIAPI FakeSize(INPUT_PANEL_PROTOCOL *, UINT32 *w, UINT32 *h) {
  *w = gFake.width;
  *h = gFake.height;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakePosition(INPUT_PANEL_PROTOCOL *, UINT32, UINT32 *top, UINT32 *left) {
  *top = gFake.top;
  *left = gFake.left;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakePixels(INPUT_PANEL_PROTOCOL *, UINT32 **pixels) {
  if (pixels == nullptr || *pixels == nullptr) return EFI_INVALID_PARAMETER;
  memset(*pixels, 0x5A, (size_t)gFake.width * gFake.height * 4);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeLocate(EFI_GUID *Guid, VOID *, VOID **Interface) {
  if (memcmp(Guid, &gInputPanelProtocolGuid, sizeof(EFI_GUID)) != 0) return EFI_NOT_FOUND;
  *Interface = &gFake.protocol;
  return EFI_SUCCESS;
}

uint16_t U16(const uint8_t *p) {
  return (uint16_t)(p[0] | (p[1] << 8));
}

CWidget *gContent = nullptr;

void Setup() {
  fuzzimage::Setup();
  static bool done = false;
  if (done) return;
  done = true;
  gBS->LocateProtocol = FakeLocate;
  static EFI_SYSTEM_TABLE table;
  if (gST == nullptr) gST = &table;
  gFake.protocol.GetSize = FakeSize;
  gFake.protocol.GetPosition = FakePosition;
  gFake.protocol.GetPixels = FakePixels;
  CScreenSurface *screen = GetScreenSurface();
  screen->ScreenWidth = 1024;
  screen->ScreenHeight = 768;
  gContent = CreateWidget(nullptr);
  gContent->SetWidth(1024);
  gContent->SetHeight(768);
  gContent->SetEventHandler(GetDefaultEventHandler());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup();
  if (size < 8) return 0;
  gFake.left = U16(data);
  gFake.top = U16(data + 2);
  gFake.width = U16(data + 4);
  gFake.height = U16(data + 6);
  if (StartInputPanel() != EFI_SUCCESS) return 0;
  EFI_GRAPHICS_OUTPUT_PROTOCOL display{};
  ShowInputPanel();
  for (size_t at = 8; at + 9 <= size; at += 9) {
    const EFI_GRAPHICS_OUTPUT_BLT_OPERATION op = (EFI_GRAPHICS_OUTPUT_BLT_OPERATION)((data[at] & 3) + 1);
    const UINTN x = U16(data + at + 1), y = U16(data + at + 3);
    const UINTN w = U16(data + at + 5), h = U16(data + at + 7);
    // A block's worth of buffer when it could fit the screen; one pixel otherwise (the
    // bridge must then refuse it).
    bool fits = w * h <= (UINTN)1024 * 768;
    std::vector<uint32_t> block(fits && w * h != 0 ? w * h : 1, 0xFF00FF00u);
    bool read = op == EfiBltVideoToBltBuffer;
    PanelDisplayBlt(&display, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)block.data(), op, read ? x : 0, read ? y : 0,
                    read ? 0 : x, read ? 0 : y, w, h, 0);
  }
  HideInputPanel();
  return 0;
}
