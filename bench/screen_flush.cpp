// The text screen's flush on a 100 by 31 console: after a one-cell change and after a full
// redraw, timed, with the console calls each flush makes as counters.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/globals.h"
#include "engine/hii_strings.h"
#include "engine/text_screen.h"
#include "platform/host/consoles.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"

namespace {

// A simulated machine with a 100 by 31 text console that has already been flushed once. The
// destructor body frees the screen buffers while gBS is still set, then clears the globals; the
// machine member is destroyed only after that.
struct ScreenBench {
  std::unique_ptr<host::Machine> machine;
  host::Consoles *consoles = nullptr;

  ScreenBench() {
    host::MachineOptions options;
    machine = std::make_unique<host::Machine>(options);
    std::string error;
    host::InstallHiiServices(*machine, machine->options().board, &error);
    host::FindHiiServices(*machine)->LoadSystemFontFile(std::string(FW_BENCH_BUILD_DIR) + "/fonts/system-font.hpk",
                                                        &error);
    host::ConnectConsoles(*machine, &error);
    consoles = host::FindConsoles(*machine);
    RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table());
    LocateHiiProtocols();
    AllocScreenBuffers();
    // The 100 by 31 text mode.
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
    // The mode is found by its size, not by a fixed number; c and r are read only when QueryMode
    // succeeds.
    for (INT32 m = 0; m < out->Mode->MaxMode; m++) {
      UINTN c, r;
      if (out->QueryMode(out, m, &c, &r) == EFI_SUCCESS && c == 100 && r == 31) out->SetMode(out, m);
    }
    gScreenColumns = 100;
    gScreenRows = 31;
    // Flushing a known picture here keeps the first full draw out of the timed loops.
    Fill(u'a', 0x07);
    MarkAllScreenRowsDirty();
    FlushScreenBuffer();
  }
  ~ScreenBench() {
    FreeScreenBuffers();
    gBS = nullptr;
    gST = nullptr;
    gHiiFont = nullptr;
    gGlyphWidths = nullptr;
  }
  void Fill(CHAR16 c, UINT8 attribute) {
    // 3100 is 100 columns by 31 rows, so i / 100 is the row: with 0x07, even rows get 0x07 and odd
    // rows 0x08.
    for (UINTN i = 0; i < 3100; i++) {
      gScreenBuffer->Characters[i] = c;
      gScreenBuffer->Attributes[i] = (UINT8)(attribute + (i / 100) % 2);
    }
  }
};

void BM_FlushOneCellChanged(benchmark::State &state) {
  ScreenBench bench;
  uint64_t calls = 0, flushes = 0;
  CHAR16 next = u'x';
  for (auto _ : state) {
    // Row 15, column 50, index 1550. Alternating x and y makes the cell differ from the last flush
    // on every pass.
    gScreenBuffer->Characters[15 * 100 + 50] = next;
    next = next == u'x' ? u'y' : u'x';
    MarkAllScreenRowsDirty();
    // Emptied before each flush, so the size read afterwards counts that flush's calls alone.
    bench.consoles->text().ClearCalls();
    FlushScreenBuffer();
    calls += bench.consoles->text().calls().size();
    flushes++;
  }
  state.counters["console_calls_per_flush"] = (double)calls / (double)flushes;
}
BENCHMARK(BM_FlushOneCellChanged);

void BM_FlushFullRedraw(benchmark::State &state) {
  ScreenBench bench;
  uint64_t calls = 0, flushes = 0;
  bool flip = false;
  for (auto _ : state) {
    // Character and attribute both change in every cell on each pass, starting with c on 0x70 and
    // 0x71; the refill is part of the measured time.
    bench.Fill(flip ? u'b' : u'c', flip ? 0x1F : 0x70);
    flip = !flip;
    MarkAllScreenRowsDirty();
    bench.consoles->text().ClearCalls();
    FlushScreenBuffer();
    calls += bench.consoles->text().calls().size();
    flushes++;
  }
  state.counters["console_calls_per_flush"] = (double)calls / (double)flushes;
}
BENCHMARK(BM_FlushFullRedraw);

}  // namespace
