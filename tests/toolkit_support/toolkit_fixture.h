// Tests of the toolkit core on a simulated machine: the pool and the clock of the machine,
// optionally its consoles (graphics output, keys, pointer), a screen-sized root widget
// installed in the repaint manager, and recording elements and listeners that log what
// reaches them. Every test ends by destroying its widgets and releasing the toolkit's
// services, so the next test starts with fresh singletons.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/consoles.h"
#include "tests/support/driver_fixture.h"
#include "toolkit/animation_service.h"
#include "toolkit/clock.h"
#include "toolkit/deferred_updates.h"
#include "toolkit/element.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/pool_object.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "toolkit/widget_timers.h"

namespace toolkit_test {

using Log = std::vector<std::string>;

// An element that logs the operations that reach it as "name:Operation" (pointer events
// with their coordinates) and consumes the keys it is told to.
class RecordingElement : public CElement {
 public:
  RecordingElement(Log *log, const char *name) : log_(log), name_(name) {}

  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 F, CWidget *T) override { Note("Down", X, Y); }
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 F, CWidget *T) override { Note("Up", X, Y); }
  VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 F, CWidget *T) override {
    Note("UpElsewhere", X, Y);
  }
  VOID OnClick(INT32 X, INT32 Y, UINT32 F, CWidget *T) override { Note("Click", X, Y); }
  VOID OnMiddleButton(INT32 X, INT32 Y, UINT32 F, CWidget *T) override { Note("Middle", X, Y); }
  VOID OnPointerDrag(INT32 X, INT32 Y, UINT32 F, CWidget *T) override { Note("Drag", X, Y); }
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 F, CWidget *T) override { Note("Move", X, Y); }
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 F, CWidget *T) override { Note("Leave", X, Y); }
  BOOLEAN HandleKey(UINT32 Action) override {
    Add("Key" + std::to_string(Action));
    for (UINT32 a : consumed) {
      if (a == Action) return TRUE;
    }
    return FALSE;
  }
  VOID OnFocusIn() override { Add("FocusIn"); }
  VOID OnFocusOut() override { Add("FocusOut"); }
  VOID OnTimer(INT32 Parameter) override { Add("Timer" + std::to_string(Parameter)); }
  VOID OnCommand(UINT32 Code) override { Add("Command" + std::to_string(Code)); }
  VOID OnHighlightChanged() override { Add("Highlight"); }
  VOID Draw(CSurfaceCanvas *Surface) override {
    draws++;
    if (draw_colour != 0) {
      SkPaint paint;
      paint.setColor(draw_colour);
      Surface->Canvas.drawRect(SkRect::MakeLTRB(0, 0, 4, 4), paint);
    }
  }

  std::vector<UINT32> consumed;
  int draws = 0;
  SkColor draw_colour = 0;  // a 4 x 4 square at the surface's origin when set

 private:
  void Add(const std::string &what) {
    if (log_) log_->push_back(name_ + ":" + what);
  }
  void Note(const char *what, INT32 x, INT32 y) {
    Add(std::string(what) + "@" + std::to_string(x) + "," + std::to_string(y));
  }
  Log *log_;
  std::string name_;
};

// A widget listener that counts its notifications and its references.
class CountingListener final : public CWidgetListener {
 public:
  VOID AddRef() override { refs++; }
  VOID Release() override { refs--; }
  VOID Schedule() override { notified++; }
  int refs = 0;
  int notified = 0;
};

// A layout object that counts its calls.
class CountingLayout : public CLayoutObject {
 public:
  VOID Layout(CWidget *) override { layouts++; }
  VOID Attach(CWidget *, CWidget *) override { attached++; }
  VOID Detach(CWidget *, CWidget *child) override {
    detached++;
    last_detached_id = child->Id;  // the child must still exist here
  }
  VOID AddRef() override { refs++; }
  VOID Release() override { refs--; }
  int layouts = 0, attached = 0, detached = 0, refs = 0;
  INT32 last_detached_id = -1;
};

class ToolkitTest : public DriverTest {
 protected:
  void TearDown() override {
    for (CWidget *w : roots_) w->DeletingDestructor(1);
    roots_.clear();
    ReleaseToolkitServices();
    consoles = nullptr;
    DriverTest::TearDown();
  }

  // The machine's consoles: graphics output (1024 x 768), keys and pointer.
  void ConnectConsoles() {
    std::string error;
    consoles = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles, nullptr) << error;
    gop = consoles->display().protocol();
  }

  // A root widget (owned by the test) of the given size at (0, 0).
  CWidget *Root(INT32 width, INT32 height) {
    CWidget *root = CreateWidget(nullptr);
    root->SetWidth(width);
    root->SetHeight(height);
    roots_.push_back(root);
    return root;
  }

  // A root installed in the repaint manager as the screen, composed into a back buffer
  // that goes to the machine's graphics output when the consoles are connected.
  CWidget *Screen(INT32 width = 1024, INT32 height = 768) {
    CWidget *root = Root(width, height);
    EXPECT_EQ(GetRepaintManager()->InstallRoot(root), EFI_SUCCESS);
    CScreenSurface *surface = GetScreenSurface();
    surface->GraphicsOutput = gop;
    surface->ScreenWidth = (UINT32)width;
    surface->ScreenHeight = (UINT32)height;
    return root;
  }

  // A widget under parent at (x, y) of w x h.
  static CWidget *Child(CWidget *parent, INT32 x, INT32 y, INT32 w, INT32 h) {
    CWidget *c = CreateWidget(parent);
    c->SetX(x);
    c->SetY(y);
    c->SetWidth(w);
    c->SetHeight(h);
    return c;
  }

  // A recording element attached to the widget (the creator's reference dropped).
  RecordingElement *Attach(CWidget *widget, const char *name) {
    RecordingElement *e = NewPoolObject<RecordingElement>(&log, name);
    widget->SetEventHandler(e);
    e->SetWidget(nullptr);
    return e;
  }

  // One pass of the modal loop.
  void Pass(int count = 1) {
    gModalSinglePass = 1;
    for (int i = 0; i < count; i++) GetEventLoop()->RunModal();
    gModalSinglePass = 0;
  }

  void StallMs(UINT64 ms) { bs->Stall(ms * 1000); }

  // The frame buffer's pixel (B, G, R, reserved as 0x00RRGGBB).
  uint32_t ScreenPixel(uint32_t x, uint32_t y) {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!machine->screen.frame || !machine->screen.frame(&w, &h, &pixels) || x >= w || y >= h)
      return 0xDEADBEEF;
    return pixels[(size_t)y * w + x] & 0x00FFFFFF;
  }

  // The back buffer's pixel (premultiplied ARGB).
  static uint32_t BackPixel(int x, int y) {
    return *GetRepaintManager()->BackBuffer.getAddr32(x, y);
  }

  Log log;
  // A layout probe that outlives the widgets of a test (they release it when destroyed).
  CountingLayout layout;
  host::Consoles *consoles = nullptr;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;

 private:
  std::vector<CWidget *> roots_;
};

}  // namespace toolkit_test
