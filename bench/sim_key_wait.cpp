// Real time of a scripted boot whose script waits ten seconds of machine time while the
// driver sits in its press-key wait (the board's timeout is 10 s, so the wait ends with
// the script). Virtual time must make such a wait cheap: the driver's idle key polls
// jump on to the next due moment instead of creeping by the poll quantum. The same boot
// with a script of one millisecond is measured beside it: the difference is what the ten
// seconds of waiting cost. Each boot runs in a child process through sim::RunBoot, as the
// simulator runs its boots, and is timed from the fork to the child's end (wall clock).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "sim/boot.h"
#include "sim/script.h"

namespace {

double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// One boot of the built board playing `script_text`; the real seconds it took, or a
// negative value when the script did not finish with every line run.
double OneScriptedBoot(const std::string &script_text) {
  double start = WallSeconds();
  pid_t pid = fork();
  if (pid == 0) {
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
    host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
    sim::Script script;
    sim::BootRequest request;
    std::string error;
    if (!sim::ParseScript(script_text, "bench.script", &script, &error) ||
        !host::LoadBoardDescription(std::string(FW_BENCH_BUILD_DIR) + "/boards/x120m", &request.options.board,
                                    &error))
      _exit(2);
    request.script = &script;
    request.display = sim::DisplayMode::None;
    sim::BootResult result = sim::RunBoot(request);
    bool finished = result.end.kind == host::BootEnd::ScriptEnd && result.end.script_status == 0;
    _exit(finished ? 0 : 1);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  double seconds = WallSeconds() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void RunScript(benchmark::State &state, const std::string &script) {
  for (auto _ : state) {
    double seconds = OneScriptedBoot(script);
    if (seconds < 0) {
      state.SkipWithError("the scripted boot did not finish its script");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// The ten-second key wait.
void BM_ScriptedTenSecondKeyWait(benchmark::State &state) { RunScript(state, "wait 10000\n"); }
BENCHMARK(BM_ScriptedTenSecondKeyWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same boot without the wait: the machine's start and the driver's way to its wait.
void BM_ScriptedBootWithoutWait(benchmark::State &state) { RunScript(state, "wait 1\n"); }
BENCHMARK(BM_ScriptedBootWithoutWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
