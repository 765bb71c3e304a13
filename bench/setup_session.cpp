// The graphical setup as a user meets it, on a 1920 x 1080 screen with no 1024-wide mode
// (the pages scale from the 1024 x 768 design by 1.875 x 1.40625): the board is built as
// the simulator builds it (its firmware volume with the setup driver, the platform driver,
// fonts and images; its consoles and storage connected), then setup is entered the way DEL
// enters it, in this process.
//
// Measured, in CPU time of the process:
//   - DEL to the first frame: from the entry into the session to the end of the first
//     main-loop pass after which the advanced mode page is drawn with nothing left to draw
//     (aim: under 150 ms);
//   - a tab switch to the next tab and the repaint the loop does after it (aim: 16 ms);
//   - a one-row focus move by the DOWN key through the loop's key dispatch, and the
//     repaint (aim: 2 ms);
// and, as counters, the pool's peak while setup runs (aim: under 48 MiB) and the pool's
// growth from the first to the hundredth visit (must be 0).
//
// The end of each main-loop pass is watched through the pointer device's end-of-pass entry,
// which the loop calls once at the end of every main-loop pass (never in a modal pass): the
// watch stands in front of the device's own entry and may end the loop there.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boards/x120m/forms/platform_driver.h"
#include "common/globals.h"
#include "engine/engine_globals.h"
#include "engine/image_entry.h"
#include "engine/post_status.h"
#include "forms/form_model.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/advanced_page.h"
#include "frontend/setup_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "platform/host/pool.h"
#include "sim/boot.h"
#include "toolkit/deferred_updates.h"
#include "toolkit/event_loop.h"
#include "toolkit/focus_manager.h"
#include "toolkit/input_router.h"
#include "toolkit/widget.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/simple_text_in.h"

namespace {

constexpr UINT32 kScreenWidth = 1920;
constexpr UINT32 kScreenHeight = 1080;
constexpr double kMiB = 1024.0 * 1024.0;
// A visit whose page never gets drawn is ended after this many passes.
constexpr UINT32 kPassLimit = 100000;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Thrown out of the platform's boot right before the handshake: the drivers are in, the
// consoles and the storage connected, and nothing of the POST has run.
struct PlatformReady {};

// The built board on a machine of this process, made once and kept for the whole program
// (the driver's globals belong to one boot; every benchmark visits setup on it, as a user
// may enter setup again and again).
class BoardMachine {
 public:
  static BoardMachine &Get() {
    static BoardMachine *board = new BoardMachine();  // never freed: the driver stays resident
    return *board;
  }
  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }
  host::Machine &machine() { return *machine_; }
  EFI_BOOT_SERVICES *bs() { return machine_->boot_services(); }

 private:
  BoardMachine() {
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
    host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
    host::MachineOptions options;
    if (!host::LoadBoardDescription(std::string(FW_BENCH_BUILD_DIR) + "/boards/x120m", &options.board, &error_))
      return;
    // The wide screen only, so that setup keeps it and scales its pages.
    options.board.raw["display.gop-modes"] = {"1920x1080", "1280x1024"};
    options.board.raw["display.gop-mode"] = {"0"};
    machine_ = std::make_unique<host::Machine>(options);
    if (!machine_->Build(&error_)) {
      if (error_.empty()) error_ = "the machine could not be built";
      return;
    }
    try {
      sim::DispatchDriversAndBoot(*machine_, {}, [](host::Machine &) { throw PlatformReady{}; });
      error_ = "the platform's boot ended before the handshake";
    } catch (const PlatformReady &) {
    } catch (const host::BootEnded &ended) {
      error_ = "the platform's boot ended: " + ended.end.detail;
    }
  }

  std::unique_ptr<host::Machine> machine_;
  std::string error_;
};

// --- Watching the passes of a visit -------------------------------------------------------

// Called at the end of every main-loop pass of a visit with the pass's number (from 1);
// returns true to end the visit's main loop.
using PassWatch = std::function<bool(UINT32 Pass)>;

PassWatch *gWatch = nullptr;
UINT32 gPass = 0;
POINTER_DEVICE_END_OF_PASS gDeviceEndOfPass = nullptr;

EFI_STATUS EFIAPI WatchedEndOfPass(VOID *Reader) {
  EFI_STATUS status = gDeviceEndOfPass != nullptr ? gDeviceEndOfPass(Reader) : EFI_SUCCESS;
  gPass++;
  CEventLoop *loop = PeekEventLoop();
  if (loop != nullptr && ((gWatch != nullptr && (*gWatch)(gPass)) || gPass >= kPassLimit)) loop->MainLoopExit = 1;
  return status;
}

// One visit of setup entered as DEL enters it, with the watch in front of the pointer
// device's end of pass; the visit's status.
EFI_STATUS Visit(BoardMachine &board, PassWatch watch) {
  POINTER_DEVICE_PROTOCOL *device = nullptr;
  if (EFI_ERROR(board.bs()->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (VOID **)&device)) ||
      device == nullptr)
    return EFI_NOT_FOUND;
  gDeviceEndOfPass = device->EndOfPass;
  device->EndOfPass = WatchedEndOfPass;
  gWatch = &watch;
  gPass = 0;
  gPostStatus = POST_STATUS_ENTERING_SETUP;
  EFI_STATUS status = EnterGraphicalSetup();
  gWatch = nullptr;
  device->EndOfPass = gDeviceEndOfPass;
  gDeviceEndOfPass = nullptr;
  // What the machine noted during the visit is not kept from one visit to the next.
  board.machine().log.Clear();
  board.machine().status_codes.Clear();
  return status;
}

// The advanced mode page is on the screen with its start form, and the pass left nothing
// to lay out or compose.
bool AdvancedPageDrawn() {
  CEventLoop *loop = PeekEventLoop();
  if (loop == nullptr || gAdvancedPageNode == nullptr) return false;
  if (gCurrentFormRow == nullptr) return false;
  CWidget *page = NodeVisual(gAdvancedPageNode);
  CWidget *form = NodeVisual(gCurrentFormRow);
  if (page == nullptr || !page->GetVisible() || form == nullptr || !form->GetVisible()) return false;
  return !loop->RepaintRequested && !loop->DirtyRegionRequested;
}

// What the loop does after an action: the deferred updates of the pass flushed, then, in
// the passes that follow, layout and rendering of the changed widgets and the composition
// of the dirty rectangles onto the screen, until nothing is left to draw.
void RepaintAsTheLoopWould() {
  CEventLoop *loop = GetEventLoop();
  for (int round = 0; round < 8; round++) {
    GetDeferredUpdateList()->Flush();
    if (!loop->RepaintRequested && !loop->DirtyRegionRequested) return;
    if (loop->RepaintRequested) {
      loop->RepaintRequested = 0;
      loop->RunTickCallbacks(TICK_TYPE_REPAINT);
    }
    if (loop->DirtyRegionRequested) {
      loop->DirtyRegionRequested = 0;
      loop->RunTickCallbacks(TICK_TYPE_DIRTY_REGION);
    }
  }
}

UINT32 TabCount() {
  LAYOUT_NODE *strip = GetAdvancedTabStrip();
  UINT32 count = 0;
  for (LAYOUT_NODE *tab = strip != nullptr ? strip->FirstChild : nullptr; tab != nullptr; tab = tab->Next) count++;
  return count;
}

CWidget *FocusedWidget() {
  CFocusManager *focus = GetInputRouter()->FocusManager;
  return focus != nullptr ? focus->GetFocusedWidget() : nullptr;
}

// The key through the loop's own dispatch (key-to-action hook, then every key listener).
void PressKey(UINT16 ScanCode) {
  CEventLoop *loop = GetEventLoop();
  loop->KeyRecord = KEY_RECORD{};
  loop->KeyRecord.ScanCode = ScanCode;
  loop->DispatchKey();
}

bool PrepareBoard(benchmark::State &state, BoardMachine **Board) {
  BoardMachine &board = BoardMachine::Get();
  if (!board.ok()) {
    state.SkipWithError(("the board could not be started: " + board.error()).c_str());
    return false;
  }
  *Board = &board;
  return true;
}

// The screen the visit drew on, and the texts on it (the simulated machine follows every
// text drawn to the screen).
struct FrameFacts {
  UINT32 width = 0, height = 0;
  float scale_x = 0, scale_y = 0;
  size_t texts = 0;
};

FrameFacts LookAtFrame(BoardMachine &board) {
  FrameFacts f;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  if (!EFI_ERROR(board.bs()->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&gop)) &&
      gop != nullptr && gop->Mode != nullptr && gop->Mode->Info != nullptr) {
    f.width = gop->Mode->Info->HorizontalResolution;
    f.height = gop->Mode->Info->VerticalResolution;
  }
  f.scale_x = gScaleX;
  f.scale_y = gScaleY;
  f.texts = board.machine().screen_texts.Visible().size();
  return f;
}

// The frame is the advanced page at 1920 x 1080 with the design scaled to it, and shows text.
const char *FrameFault(const FrameFacts &f) {
  if (f.width != kScreenWidth || f.height != kScreenHeight) return "setup did not run at 1920 x 1080";
  if (f.scale_x != (float)kScreenWidth / 1024.0f || f.scale_y != (float)kScreenHeight / 768.0f)
    return "the pages were not scaled to the screen";
  if (f.texts == 0) return "the first frame showed no text";
  return nullptr;
}

// --- DEL to the first frame -----------------------------------------------------------------

void BM_DelToFirstAdvancedFrame(benchmark::State &state) {
  BoardMachine *board = nullptr;
  if (!PrepareBoard(state, &board)) return;
  bool first = true;
  FrameFacts facts;
  UINT32 passes = 0;
  for (auto _ : state) {
    double start = 0, drawn = -1;
    UINT32 pass = 0;
    start = CpuSeconds();
    EFI_STATUS status = Visit(*board, [&](UINT32 Pass) {
      if (!AdvancedPageDrawn()) return false;
      drawn = CpuSeconds();
      pass = Pass;
      facts = LookAtFrame(*board);
      return true;
    });
    if (EFI_ERROR(status) || drawn < 0) {
      state.SkipWithError("the visit did not reach a drawn advanced page");
      return;
    }
    if (const char *fault = FrameFault(facts)) {
      state.SkipWithError(fault);
      return;
    }
    state.SetIterationTime(drawn - start);
    // The first visit of this benchmark: the boot's first when the benchmark runs first,
    // with the once-per-boot console preparation and cold caches in it.
    if (first) state.counters["first_visit_ms"] = (drawn - start) * 1e3;
    first = false;
    passes = std::max(passes, pass);
  }
  state.counters["passes_to_frame"] = double(passes);
  state.counters["texts_on_screen"] = (double)facts.texts;
}
BENCHMARK(BM_DelToFirstAdvancedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// --- Tab switch and focus move --------------------------------------------------------------

// One visit; at its first frame `measure` runs (and must leave the page as it found it for
// the visit's end), then the visit ends.
void MeasureAtFirstFrame(benchmark::State &state, const std::function<void(BoardMachine &)> &measure) {
  BoardMachine *board = nullptr;
  if (!PrepareBoard(state, &board)) return;
  bool reached = false;
  EFI_STATUS status = Visit(*board, [&](UINT32) {
    if (!AdvancedPageDrawn()) return false;
    reached = true;
    if (const char *fault = FrameFault(LookAtFrame(*board))) {
      state.SkipWithError(fault);
      return true;
    }
    measure(*board);
    return true;
  });
  if ((EFI_ERROR(status) || !reached) && !state.error_occurred())
    state.SkipWithError("the visit did not reach a drawn advanced page");
}

void BM_AdvancedTabSwitch(benchmark::State &state) {
  MeasureAtFirstFrame(state, [&](BoardMachine &) {
    UINT32 tabs = TabCount();
    if (tabs < 2) {
      state.SkipWithError("the advanced page has fewer than two tabs");
      return;
    }
    // Each tab's first switch (its form's widgets are made then), timed one by one; the
    // round ends where it started.
    double longest = 0, total = 0;
    for (UINT32 i = 0; i < tabs; i++) {
      UINT32 before = gFormModel.CurrentPageIndex;
      double start = CpuSeconds();
      SelectAdjacentTab(1);
      RepaintAsTheLoopWould();
      double took = CpuSeconds() - start;
      if (gFormModel.CurrentPageIndex == before) {
        state.SkipWithError("a tab switch did not change the form shown");
        return;
      }
      longest = std::max(longest, took);
      total += took;
    }
    state.counters["tabs"] = double(tabs);
    state.counters["first_switch_max_ms"] = longest * 1e3;
    state.counters["first_switch_mean_ms"] = total / tabs * 1e3;
    // Switches between forms that were shown before: the steady case.
    for (auto _ : state) {
      UINT32 before = gFormModel.CurrentPageIndex;
      double start = CpuSeconds();
      SelectAdjacentTab(1);
      RepaintAsTheLoopWould();
      state.SetIterationTime(CpuSeconds() - start);
      if (gFormModel.CurrentPageIndex == before) {
        state.SkipWithError("a tab switch did not change the form shown");
        return;
      }
    }
  });
}
BENCHMARK(BM_AdvancedTabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OneRowFocusMove(benchmark::State &state) {
  MeasureAtFirstFrame(state, [&](BoardMachine &) {
    // Down, then up again: each a move by one row from the start form's first control.
    CWidget *top = FocusedWidget();
    if (top == nullptr) {
      state.SkipWithError("nothing has the focus on the start form");
      return;
    }
    UINT16 keys[2] = {SCAN_DOWN, SCAN_UP};
    UINT32 turn = 0;
    for (auto _ : state) {
      CWidget *before = FocusedWidget();
      double start = CpuSeconds();
      PressKey(keys[turn]);
      RepaintAsTheLoopWould();
      state.SetIterationTime(CpuSeconds() - start);
      CWidget *after = FocusedWidget();
      if (after == before || (turn == 1 && after != top)) {
        state.SkipWithError("the key did not move the focus by one row");
        return;
      }
      turn ^= 1;
    }
  });
}
BENCHMARK(BM_OneRowFocusMove)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- The pool while setup runs --------------------------------------------------------------

// Every allocation of the driver goes through the boot services' pool and page entries: a
// sample of the pool after each one gives its exact peak.
host::Pool *gSampledPool = nullptr;
size_t gPoolPeak = 0;
decltype(EFI_BOOT_SERVICES::AllocatePool) gAllocatePool = nullptr;
decltype(EFI_BOOT_SERVICES::AllocatePages) gAllocatePages = nullptr;

void SamplePool() {
  if (gSampledPool != nullptr) gPoolPeak = std::max(gPoolPeak, gSampledPool->OutstandingBytes());
}
EFI_STATUS EFIAPI SampledAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  EFI_STATUS status = gAllocatePool(Type, Size, Buffer);
  SamplePool();
  return status;
}
EFI_STATUS EFIAPI SampledAllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                       EFI_PHYSICAL_ADDRESS *Memory) {
  EFI_STATUS status = gAllocatePages(Type, MemoryType, Pages, Memory);
  SamplePool();
  return status;
}

void BM_PoolPeakWhileSetupRuns(benchmark::State &state) {
  BoardMachine *board = nullptr;
  if (!PrepareBoard(state, &board)) return;
  EFI_BOOT_SERVICES *bs = board->bs();
  host::Pool &pool = board->machine().pool;
  size_t entry = 0, at_frame = 0, after_tabs = 0, after_visit = 0;
  UINT32 tabs = 0;
  // The large blocks the first frame holds, by size: what to look at when the peak is high.
  std::map<size_t, size_t> large_at_frame;
  for (auto _ : state) {
    entry = pool.OutstandingBytes();
    gSampledPool = &pool;
    gPoolPeak = entry;
    gAllocatePool = bs->AllocatePool;
    gAllocatePages = bs->AllocatePages;
    bs->AllocatePool = SampledAllocatePool;
    bs->AllocatePages = SampledAllocatePages;
    bool reached = false;
    EFI_STATUS status = Visit(*board, [&](UINT32) {
      if (!AdvancedPageDrawn()) return false;
      reached = true;
      at_frame = pool.OutstandingBytes();
      large_at_frame.clear();
      for (const host::Pool::Allocation &a : pool.Outstanding())
        if (a.size >= (size_t)kMiB) large_at_frame[a.size]++;
      // Every tab once, each form's widgets made: what a visit holds at most in pages.
      tabs = TabCount();
      for (UINT32 i = 0; i < tabs; i++) {
        SelectAdjacentTab(1);
        RepaintAsTheLoopWould();
      }
      after_tabs = pool.OutstandingBytes();
      return true;
    });
    bs->AllocatePool = gAllocatePool;
    bs->AllocatePages = gAllocatePages;
    gSampledPool = nullptr;
    after_visit = pool.OutstandingBytes();
    if (EFI_ERROR(status) || !reached) {
      state.SkipWithError("the visit did not reach a drawn advanced page");
      return;
    }
  }
  state.counters["tabs"] = double(tabs);
  state.counters["pool_at_entry_MiB"] = entry / kMiB;
  state.counters["pool_at_first_frame_MiB"] = at_frame / kMiB;
  state.counters["pool_after_every_tab_MiB"] = after_tabs / kMiB;
  state.counters["pool_peak_MiB"] = gPoolPeak / kMiB;
  state.counters["setup_peak_above_entry_MiB"] = (gPoolPeak - entry) / kMiB;
  state.counters["pool_after_visit_MiB"] = after_visit / kMiB;
  if (gPoolPeak > 48 * (size_t)kMiB) {
    printf("the pool's peak while setup runs is %.1f MiB, above 48 MiB; blocks of 1 MiB or more at the first frame:\n",
           gPoolPeak / kMiB);
    for (const auto &[size, count] : large_at_frame)
      printf("  %zu x %zu bytes (%.1f MiB)\n", count, size, (double)(count * size) / kMiB);
  }
}
BENCHMARK(BM_PoolPeakWhileSetupRuns)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Repeated visits ------------------------------------------------------------------------

// 100 visits, each entered, drawn to its first frame and left: the pool after the first
// and after the hundredth must hold the same bytes.
void BM_HundredEnterAndLeaveCycles(benchmark::State &state) {
  BoardMachine *board = nullptr;
  if (!PrepareBoard(state, &board)) return;
  host::Pool &pool = board->machine().pool;
  constexpr int kVisits = 100;
  size_t after_first = 0, after_last = 0;
  uint64_t serial_after_first = 0;
  for (auto _ : state) {
    double start = CpuSeconds();
    for (int visit = 0; visit < kVisits; visit++) {
      bool reached = false;
      EFI_STATUS status = Visit(*board, [&](UINT32) {
        reached = AdvancedPageDrawn();
        return reached;
      });
      if (EFI_ERROR(status) || !reached) {
        state.SkipWithError("a visit did not reach a drawn advanced page");
        return;
      }
      if (visit == 0) {
        after_first = pool.OutstandingBytes();
        serial_after_first = pool.allocation_count();
      }
    }
    after_last = pool.OutstandingBytes();
    state.SetIterationTime((CpuSeconds() - start) / kVisits);
  }
  long long growth = (long long)after_last - (long long)after_first;
  state.counters["visits"] = double(kVisits);
  state.counters["pool_after_first_visit_bytes"] = (double)after_first;
  state.counters["pool_growth_bytes"] = (double)growth;
  if (growth != 0) {
    printf("the pool grew by %lld bytes from the first to the hundredth visit; held since the first:\n", growth);
    for (const host::Pool::Allocation &a : pool.Outstanding())
      if (a.serial > serial_after_first)
        printf("  #%llu %s of %zu bytes\n", (unsigned long long)a.serial, a.pages ? "pages" : "pool", a.size);
  }
}
BENCHMARK(BM_HundredEnterAndLeaveCycles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
