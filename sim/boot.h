// One boot of the simulated machine, run in a child process: the machine is built from
// the board, the DXE drivers of its firmware volumes are dispatched (the setup driver
// among them), and the platform boot manager's part is played: it calls the post-manager
// handshake. What ended the boot comes back to the parent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "sim/display.h"
#include "sim/script.h"

namespace sim {

struct BootRequest {
  host::MachineOptions options;
  const Script *script = nullptr;  // null: no script
  ScriptPosition script_position;
  DisplayMode display = DisplayMode::None;
  // Runs once the firmware volumes' drivers are dispatched, before the consoles connect
  // (publishing package lists given on the command line, writing the form model); it may
  // end the boot.
  std::function<void(host::Machine &)> after_drivers;
};

struct BootResult {
  host::BootEnd end;
  ScriptPosition script_position;
  size_t leaked_allocations = 0;
  size_t leaked_bytes = 0;
  bool crashed = false;
  int signal = 0;
  // A script's first line that did not run or did not hold when the boot ended (empty:
  // none, or no script).
  std::string script_unfinished;
  // Memory that must have been freed and was not (one line each), for the terminal; every
  // allocation still held is in the log.
  std::vector<std::string> unexpected_leaks;
  // The run was told to stop (SIGINT, SIGTERM): the signal, the child ended.
  int interrupted_by = 0;
  // Halted because the handshake returned: the status it returned.
  uint64_t handshake_status = 0;
  bool handshake_returned = false;
};

// Ends the boot that runs in a child process, if any (the simulator's SIGINT and SIGTERM
// handlers call it; async-signal-safe).
void StopChildBoot(int signal);

// Runs the boot in this process (the caller forks). Never throws.
BootResult RunBoot(const BootRequest &request);

// Forks, runs the boot in the child and returns what it reported.
BootResult RunBootInChild(const BootRequest &request);

// The platform's part once the machine is built: dispatch the drivers, connect the
// consoles (their arrival notifications reach the drivers), then call the handshake.
// Ends with BootEnded (thrown).
// `before_handshake` runs right before the handshake is called (a benchmark starts its
// clock there).
void DispatchDriversAndBoot(host::Machine &machine,
                            const std::function<void(host::Machine &)> &after_drivers = {},
                            const std::function<void(host::Machine &)> &before_handshake = {});

}  // namespace sim
