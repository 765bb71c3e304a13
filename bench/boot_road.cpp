// The engine's own time on the boot road: from the platform's call of the post-to-boot
// handshake to the start of the first boot option, with a timeout of 0 on the board, as
// CPU time of the process (the driver and the simulated platform under it; no waiting is
// involved, the timeout being 0). Each boot runs in a child process, as the simulator
// runs its boots, so every one starts from a freshly loaded driver.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "sim/boot.h"

namespace {

const EFI_GUID kGlobal = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// One boot of the board in a child; the seconds from the handshake call to the loader's
// start, or a negative value when the boot did not end with a started loader.
double OneBoot() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double seconds = -1;
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
    host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
    host::MachineOptions options;
    std::string error;
    if (host::LoadBoardDescription(std::string(FW_BENCH_BUILD_DIR) + "/boards/x120m", &options.board, &error)) {
      options.board.seed_variables.push_back({u"Timeout", kGlobal, 7, {0, 0}});
      host::Machine machine(options);
      double start = 0;
      try {
        if (machine.Build(&error))
          sim::DispatchDriversAndBoot(machine, {}, [&](host::Machine &) { start = CpuSeconds(); });
      } catch (const host::BootEnded &ended) {
        if (ended.end.kind == host::BootEnd::Booted && start > 0) seconds = CpuSeconds() - start;
      }
    }
    ssize_t written = write(fds[1], &seconds, sizeof(seconds));
    (void)written;
    _exit(0);
  }
  close(fds[1]);
  double seconds = -1;
  if (pid < 0 || read(fds[0], &seconds, sizeof(seconds)) != (ssize_t)sizeof(seconds)) seconds = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return seconds;
}

void BM_HandshakeToFirstLaunch(benchmark::State &state) {
  for (auto _ : state) {
    double seconds = OneBoot();
    if (seconds < 0) {
      state.SkipWithError("the board did not boot its first option");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_HandshakeToFirstLaunch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
