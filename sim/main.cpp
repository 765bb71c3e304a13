// fwsetup-sim: runs the setup driver on a simulated machine built from a board
// description. Each boot runs in its own child process; a reset starts the next boot
// with the saved NVRAM.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "platform/host/test_drivers/test_drivers.h"
#include "sim/boot.h"
#include "sim/player.h"
#include "sim/script.h"
#include "sim/terminal.h"
#include "sim/toolkit_demo/toolkit_demo.h"
#include "tools/ifr/model/sim_forms.h"

#ifndef FW_DEFAULT_BOARD_DIR
// Used only when the build does not define its own value; the same holds for the NVRAM file below.
#define FW_DEFAULT_BOARD_DIR "boards/x120m"
#endif
#ifndef FW_DEFAULT_NVRAM
#define FW_DEFAULT_NVRAM "x120m.nvram"
#endif

// The toolkit's demonstration scene (sim/toolkit_demo), present when the simulator is built
// with it.
EFI_STATUS EFIAPI ToolkitDemoImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) __attribute__((weak));

namespace {

// Exit codes, one for each way a run can end.
enum ExitCode {
  kExitBooted = 0,       // an operating-system loader took over
  kExitError = 1,        // the board, the platform or the driver could not go on
  kExitUsage = 2,        // bad command line
  kExitHalted = 3,       // shutdown, or the handshake returned with nothing booted
  kExitResetLimit = 4,   // the machine was still resetting when --max-boots was reached
  kExitScriptDone = 5,   // the script ended (quit or its last command) with every check passed
  kExitScriptFailed = 6, // a script expectation failed
  kExitHang = 7,         // the boot ran past its time limit
  kExitCrashed = 8,      // a boot died of a signal
  // This and the next code follow the shell's custom of 128 plus the signal number: 128 + 2 for
  // SIGINT, 128 + 15 for SIGTERM.
  kExitInterrupted = 130,  // SIGINT (Ctrl-C)
  kExitTerminated = 143,   // SIGTERM
};

// Runs as a signal handler, so it must do no more than StopChildBoot does: store a number and call
// kill.
void StopOnSignal(int signal) { sim::StopChildBoot(signal); }

// The toolkit demonstration stands in for the setup driver: its scene's end is the run's.
int DemoEnded(uint64_t status) {
  // The scene's result arrives as the status the post-to-boot handshake returned. A status that is
  // none of the three named here gets the last wording.
  if (status == TOOLKIT_DEMO_ENDED) {
    fprintf(stderr, "fwsetup-sim: the toolkit demonstration ended\n");
    return kExitBooted;
  }
  const char *why = status == TOOLKIT_DEMO_NO_SCREEN   ? "there is no graphics output to show it on"
                    : status == TOOLKIT_DEMO_NOT_BUILT ? "the pool could not hold the scene"
                                                       : "the screen could not be started";
  fprintf(stderr, "fwsetup-sim: the toolkit demonstration could not run: %s\n", why);
  return kExitError;
}


// Takes the stream because help that was asked for goes to stdout, while a usage error prints it
// on stderr. The two %s are filled in order: board directory, then NVRAM file.
void Usage(FILE *out) {
  fprintf(out,
          "usage: fwsetup-sim [options]\n"
          "  --board DIR        board description directory (default %s)\n"
          "  --nvram FILE       NVRAM file, kept across boots and runs (default %s)\n"
          "  --headless         no window: the text console is mirrored in the terminal and\n"
          "                     keys come from it (so it is, too, when there is no display)\n"
          "  --script FILE      play a script (machine time becomes virtual)\n"
          "  --log FILE         write the machine's log\n"
          "  --verbose          also print the machine's log on stderr\n"
          "  --max-boots N      stop after N boots (default 10)\n"
          "  --demo toolkit     run the widget toolkit's gallery in place of the setup driver:\n"
          "                     one screen per widget class; F1-F6 or the tabs switch screens,\n"
          "                     ESC ends it\n"
          "  --hii-package-list FILE\n"
          "                     publish the package list in FILE as a driver of its own whose\n"
          "                     varstores are kept in memory (repeatable)\n"
          "  --dump-form-model FILE\n"
          "                     write the form model the engine makes of every published form\n"
          "                     set to FILE as text, then end the boot (halted)\n"
          "  --test-driver NAME install a stand-in for another driver of the board (repeatable):\n"
          "                     override (takes the engine's boxes and logs them),\n"
          "                     post-manager-demo (asks for boxes when the key wait begins)\n"
          "script commands: wait MS, key NAME [MOD...], type TEXT, expect-text TEXT [in X Y W H],\n"
          "  expect-no-text TEXT, click-text TEXT [BUTTON], expect-timeout MS, mouse X Y,\n"
          "  click X Y [BUTTON], press X Y [BUTTON], release X Y [BUTTON] (a drag: press, mouse\n"
          "  moves, release), wheel N, screenshot FILE, dump-text FILE, dump-nvram FILE,\n"
          "  image-outcome WHAT MATCH, image-load-failure STATUS MATCH, quit, and for forms:\n"
          "  hii-add FILE         publish the package list in FILE as a driver of its own\n"
          "  hii-remove GUID      remove the package list of that package-list GUID (through\n"
          "                       the driver the simulator made for it, else directly)\n"
          "  hii-update GUID FILE replace that package list's packages with those in FILE, as a\n"
          "                       driver rebuilds its forms\n"
          "  dump-form-model FILE write the form model as text (the first time, the form sets\n"
          "                       are parsed; later, queued form-set changes are merged first)\n"
          "exit codes: 0 booted, 1 error, 2 usage, 3 halted, 4 still resetting at --max-boots,\n"
          "            5 script finished, 6 script check failed or left undone, 7 hang, 8 crashed,\n"
          "            130 stopped by SIGINT, 143 stopped by SIGTERM\n",
          FW_DEFAULT_BOARD_DIR, FW_DEFAULT_NVRAM);
}

}  // namespace

// Checks the options and reads the input files before the first fork, so that most mistakes end
// the run without a boot. Then one request is used for boot after boot: a reset goes round the
// loop with the script position carried over, and any other end picks the exit code.
int main(int argc, char **argv) {
  std::string board_dir = FW_DEFAULT_BOARD_DIR;
  std::string nvram = FW_DEFAULT_NVRAM;
  std::string script_path, log_path;
  bool headless = false, verbose = false;
  uint64_t max_boots = 10;
  std::string demo;
  std::vector<std::string> package_list_files;
  std::string dump_path;
  std::vector<std::string> test_drivers;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i past it: for "--board DIR" at i = 1 it
    // returns argv[2] and leaves i at 2, so the loop goes on at 3. Whatever follows is taken as
    // the value, even if it looks like an option.
    auto value = [&](const char *name) -> const char * {
      if (i + 1 >= argc) {
        fprintf(stderr, "fwsetup-sim: %s needs a value\n", name);
        exit(kExitUsage);
      }
      return argv[++i];
    };
    if (a == "--board") board_dir = value("--board");
    else if (a == "--nvram") nvram = value("--nvram");
    else if (a == "--script") script_path = value("--script");
    else if (a == "--log") log_path = value("--log");
    else if (a == "--headless") headless = true;
    else if (a == "--verbose") verbose = true;
    else if (a == "--demo") demo = value("--demo");
    else if (a == "--hii-package-list") package_list_files.push_back(value("--hii-package-list"));
    else if (a == "--dump-form-model") dump_path = value("--dump-form-model");
    else if (a == "--test-driver") {
      std::string name = value("--test-driver");
      // Checked here because the drivers are installed only inside a boot, where a wrong name
      // would come out as a platform error instead of a usage error.
      if (!host::test_drivers::IsTestDriverName(name)) {
        fprintf(stderr, "fwsetup-sim: unknown test driver %s (there are: %s)\n", name.c_str(),
                host::test_drivers::TestDriverNames());
        return kExitUsage;
      }
      test_drivers.push_back(name);
    }
    else if (a == "--max-boots") {
      const char *v = value("--max-boots");
      // Zero is refused because the boot loop would then not run at all.
      if (!host::ParseUnsigned(v, &max_boots) || max_boots == 0 || max_boots > 1000) {
        fprintf(stderr, "fwsetup-sim: --max-boots wants a number from 1 to 1000\n");
        return kExitUsage;
      }
    } else if (a == "--help" || a == "-h") {
      // Acts as soon as it is reached, so a bad option before it still ends the run with a usage
      // error.
      Usage(stdout);
      return 0;
    } else {
      fprintf(stderr, "fwsetup-sim: unknown option %s\n", a.c_str());
      Usage(stderr);
      return kExitUsage;
    }
  }

  host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
  if (!demo.empty()) {
    if (demo != "toolkit") {
      fprintf(stderr, "fwsetup-sim: unknown demonstration %s (there is: toolkit)\n", demo.c_str());
      return kExitUsage;
    }
    // The function is declared weak, so its address is null when it was not linked in. This must
    // be tested before the address is registered as an entry point.
    if (&ToolkitDemoImageEntry == nullptr) {
      fprintf(stderr, "fwsetup-sim: this simulator was built without the toolkit demonstration\n");
      return kExitUsage;
    }
    // The scene stands in for the setup driver: the board's driver file starts it.
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &ToolkitDemoImageEntry);
  }
  host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
  // The script's forms commands run the forms engine of this program.
  sim::SetFormsCommandHandlers({fwtools::AddPackageListFile, fwtools::RemovePackageListByGuid,
                                fwtools::UpdatePackageListFromFile, fwtools::DumpFormModelNow, fwtools::EndFormsCommands});

  // Shared by all boots of the run; only its script position changes from one to the next.
  sim::BootRequest request;
  std::string error;
  std::string missing;
  // Tested before the description is loaded, so that pointing at the wrong directory gives this
  // hint and the usage code, while a description that fails to load gives the error code.
  if (!host::IsBuiltBoard(board_dir, &missing)) {
    fprintf(stderr,
            "fwsetup-sim: %s is not a built board (%s); the simulator runs the board the build makes, which holds "
            "its firmware volume and fonts: use --board %s (or leave --board out)\n",
            board_dir.c_str(), missing.c_str(), FW_DEFAULT_BOARD_DIR);
    return kExitUsage;
  }
  if (!host::CheckNvramPath(nvram, &error)) {
    fprintf(stderr, "fwsetup-sim: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!host::LoadBoardDescription(board_dir, &request.options.board, &error)) {
    fprintf(stderr, "fwsetup-sim: %s\n", error.c_str());
    return kExitError;
  }
  // The request holds only a pointer to the script, so the script lives here in main, where it
  // outlasts every boot.
  sim::Script script;
  if (!script_path.empty()) {
    if (!sim::LoadScript(script_path, &script, &error)) {
      fprintf(stderr, "fwsetup-sim: %s\n", error.c_str());
      return kExitUsage;
    }
    request.script = &script;
  }
  // Package lists from files and the form-model dump run once the drivers are in.
  std::vector<fwtools::Bytes> package_lists;
  for (const std::string &file : package_list_files) {
    fwtools::Bytes list;
    // Read once in the parent; the children get the bytes and do not open the files again after a
    // reset.
    if (!fwtools::ReadPackageListFile(file, &list, &error)) {
      fprintf(stderr, "fwsetup-sim: %s\n", error.c_str());
      return kExitUsage;
    }
    package_lists.push_back(std::move(list));
  }
  // With none of these options the hook stays empty, and the dispatch code skips it.
  if (!package_lists.empty() || !dump_path.empty() || !test_drivers.empty()) {
    // The lists are captured by value, so the hook does not depend on these variables. It runs in
    // every boot, after a reset as well, since each boot builds its machine anew.
    request.after_drivers = [package_lists, dump_path, test_drivers](host::Machine &m) {
      std::string failure;
      host::BootEnd end;
      for (const std::string &name : test_drivers) {
        if (!host::test_drivers::InstallTestDriver(m, name, &failure)) {
          end.kind = host::BootEnd::Error;
          end.detail = failure;
          // EndBoot throws, so neither the next driver nor the package lists are handled after a
          // failure.
          m.EndBoot(end);
        }
      }
      // Comes before the dump, so that the forms of the lists given on the command line are in the
      // model that is written.
      if (!fwtools::PublishPackageLists(m, package_lists, &failure)) {
        end.kind = host::BootEnd::Error;
        end.detail = failure;
        m.EndBoot(end);
      }
      // Without a dump to write, the boot goes on to the consoles and the handshake.
      if (dump_path.empty()) return;
      // A dump ends the boot either way: written, it is halted and the run exits with 3; failed,
      // it is an error and exits with 1.
      end.kind = fwtools::WriteFormModelDump(m, dump_path, &failure) ? host::BootEnd::Halted : host::BootEnd::Error;
      end.detail = end.kind == host::BootEnd::Halted ? "the form model was written to " + dump_path : failure;
      m.EndBoot(end);
    };
  }
  // A script runs on virtual time, so its waits need not pass in real time; without one the
  // machine follows the wall clock.
  request.options.time_mode = request.script ? host::TimeMode::Virtual : host::TimeMode::Wall;
  request.display = headless ? sim::DisplayMode::Headless : sim::DisplayMode::Window;
  request.options.nvram_path = nvram;
  request.options.log_path = log_path;
  request.options.echo_log = verbose;
  // Only a scripted run keeps the time limit that the options start with.
  if (request.options.time_mode == host::TimeMode::Wall) request.options.time_limit_ns = 0;

  // Every boot appends to the log; a run starts it afresh.
  if (!log_path.empty()) {
    // Mode "w" empties the file, and it also shows before the first boot whether the log can be
    // written.
    FILE *f = fopen(log_path.c_str(), "w");
    if (!f) {
      fprintf(stderr, "fwsetup-sim: cannot write the log %s\n", log_path.c_str());
      return kExitUsage;
    }
    fclose(f);
  }

  // The terminal is put back whatever becomes of a boot; SIGINT and SIGTERM end the boot's
  // child, and the run ends with the last line and its own exit code.
  sim::TerminalGuard terminal;
  // Installed once for the whole run; each child sets both signals back to the default after the
  // fork.
  signal(SIGINT, &StopOnSignal);
  signal(SIGTERM, &StopOnSignal);
  std::string unfinished;
  for (uint64_t boot = 1; boot <= max_boots; boot++) {
    sim::BootResult r = sim::RunBootInChild(request);
    // Called before anything is printed. A child that crashed or was stopped did not get to close
    // its display, and the argument tells the guard so.
    terminal.Restore(r.crashed || r.interrupted_by);
    // Must come first: an interrupted result also has the kind Error and would otherwise exit with
    // 1 instead of 130 or 143.
    if (r.interrupted_by) {
      fprintf(stderr, "fwsetup-sim: boot %llu: %s\n", (unsigned long long)boot, r.end.detail.c_str());
      return r.interrupted_by == SIGINT ? kExitInterrupted : kExitTerminated;
    }
    // Indexed by the kind of end, so the words must stay in the order of the BootEnd enumerators,
    // and a new kind needs a word here.
    static const char *kKinds[] = {"booted", "reset", "halted", "error", "script end", "hang"};
    fprintf(stderr, "fwsetup-sim: boot %llu: %s%s%s\n", (unsigned long long)boot,
            r.crashed ? "crashed" : kKinds[r.end.kind], r.end.detail.empty() ? "" : ": ", r.end.detail.c_str());
    for (const std::string &leak : r.unexpected_leaks)
      fprintf(stderr, "fwsetup-sim: boot %llu: memory not freed: %s\n", (unsigned long long)boot, leak.c_str());
    // Lets the next boot go on with the script where this one left it, instead of from the top.
    request.script_position = r.script_position;
    unfinished = r.script_unfinished;
    // A boot that ended before its script did fails the run, naming the first line left.
    if (!unfinished.empty() && r.end.kind != host::BootEnd::Reset && !r.crashed)
      fprintf(stderr, "fwsetup-sim: the boot ended before the script: %s\n", unfinished.c_str());
    // A crash is also stored as the kind Error, so it has to be told apart before the switch to
    // give 8 rather than 1.
    if (r.crashed) return kExitCrashed;
    switch (r.end.kind) {
      case host::BootEnd::Booted:
        // Reaching the operating system is not enough when script lines are left: the run then
        // counts as a failed script.
        return unfinished.empty() ? kExitBooted : kExitScriptFailed;
      case host::BootEnd::Reset:
        // Applies to the for loop, not the switch, so the boot count rises. With the default limit
        // of 10, a tenth reset leaves the loop for the message below.
        continue;
      case host::BootEnd::Halted:
        if (!unfinished.empty()) return kExitScriptFailed;
        // The status means something only if the handshake returned. A demo boot halted otherwise,
        // by a form-model dump for instance, gets the plain halted code.
        if (!demo.empty() && r.handshake_returned) return DemoEnded(r.handshake_status);
        return kExitHalted;
      case host::BootEnd::Error:
        return kExitError;
      case host::BootEnd::ScriptEnd:
        // A nonzero status stands for a failed check, so the script's end alone does not mean
        // success.
        return r.end.script_status ? kExitScriptFailed : kExitScriptDone;
      case host::BootEnd::Hang:
        return kExitHang;
    }
  }
  // Reached when the last boot allowed ended in another reset.
  fprintf(stderr, "fwsetup-sim: still resetting after %llu boots\n", (unsigned long long)max_boots);
  if (!unfinished.empty()) {
    fprintf(stderr, "fwsetup-sim: the run ended before the script: %s\n", unfinished.c_str());
    // Script lines left over outrank the reset limit, so this run exits with 6, not 4.
    return kExitScriptFailed;
  }
  return kExitResetLimit;
}
