// The board's quiet boot through the real driver: its setup prompt, drawn at a pixel
// position below the logo, is among the texts on the screen while the boot waits for a
// key, placed where the prompt shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "sim/boot.h"

namespace {

namespace fs = std::filesystem;

const char16_t kPrompt[] = u"Please press DEL or F2 to enter UEFI BIOS setting";

// Watches the screen from the moment the consoles are there. Once the prompt has shown for
// a second of the boot's time, the boot ends with a report of where it is; a boot that
// goes on without it (or loses it) ends in the loader's start or a report of that.
void WatchForThePrompt(host::Machine &m) {
  struct Watch {
    uint64_t first_seen = 0;
    bool seen = false;
  };
  auto watch = std::make_shared<Watch>();
  m.clock.AddListener([&m, watch] {
    if (!m.screen.texts) return;
    const host::ScreenText *prompt = nullptr;
    std::vector<host::ScreenText> texts = m.screen.texts();
    for (const host::ScreenText &t : texts)
      if (t.text == kPrompt) prompt = &t;
    uint64_t now = m.clock.NowNs();
    if (!prompt) {
      if (watch->seen) {
        host::BootEnd end;
        end.kind = host::BootEnd::Error;
        end.detail = "the prompt went from the screen while the boot waited";
        m.EndBoot(end);
      }
      return;
    }
    if (!watch->seen) {
      watch->seen = true;
      watch->first_seen = now;
    }
    if (now - watch->first_seen < 1'000'000'000ull) return;
    char detail[160];
    snprintf(detail, sizeof(detail), "prompt at %d,%d %dx%d, graphics mode %d, %zu texts",
             prompt->x, prompt->y, prompt->width, prompt->height, m.screen.graphics_mode() ? 1 : 0,
             texts.size());
    host::BootEnd end;
    end.kind = host::BootEnd::ScriptEnd;
    end.detail = detail;
    m.EndBoot(end);
  });
}

TEST(QuietBootTexts, ThePromptIsOnTheScreenWhileTheBootWaitsForAKey) {
  host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
  host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
  // A copy beside the board, so that its relative paths (the system font) still hold.
  fs::path dir = fs::path(FW_BUILD_DIR) / "boards" / ("screen_texts_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::copy(fs::path(FW_BUILD_DIR) / "boards" / "x120m", dir, fs::copy_options::recursive);

  sim::BootRequest request;
  std::string error;
  ASSERT_TRUE(host::LoadBoardDescription(dir.string(), &request.options.board, &error)) << error;
  request.options.nvram_path = (dir / "test.nvram").string();
  request.options.log_path = (dir / "test.log").string();
  request.after_drivers = &WatchForThePrompt;
  sim::BootResult r = sim::RunBootInChild(request);
  EXPECT_FALSE(r.crashed) << r.end.detail;
  // The board's seed asks for the quiet boot: the logo with the prompt 60 pixels above the
  // bottom of the 1024 x 768 screen, centred, one row of the system font.
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
  EXPECT_EQ(r.end.detail, "prompt at 316,689 392x19, graphics mode 1, 1 texts");
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
