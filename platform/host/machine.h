// One simulated machine: everything one boot of the board owns (pool, handles and
// protocols, events and timers, the clock, variables, the real-time clock, hardware,
// firmware volumes, images, status codes) and the UEFI system table that the driver is
// given. One machine exists per process at a time; Machine::current() finds it from the
// EFIAPI entry points of the services.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/board.h"
#include "platform/host/clock.h"
#include "platform/host/events.h"
#include "platform/host/firmware_volumes.h"
#include "platform/host/hardware_model.h"
#include "platform/host/images.h"
#include "platform/host/input.h"
#include "platform/host/log.h"
#include "platform/host/pool.h"
#include "platform/host/protocols.h"
#include "platform/host/rtc.h"
#include "platform/host/screen_text.h"
#include "platform/host/screen_texts.h"
#include "platform/host/status_codes.h"
#include "platform/host/variables.h"

namespace host {

// How a boot ended.
struct BootEnd {
  enum Kind {
    Booted,      // an operating-system loader took over
    Reset,       // ResetSystem or the reset-control register
    Halted,      // shutdown, or the driver gave the machine back with nothing to do
    Error,       // the platform could not go on (bad board, driver failed to start, ...)
    ScriptEnd,   // a script finished (quit) or failed an expectation
    Hang,        // the machine idled past its idle limit with nothing able to happen
  } kind = Halted;
  EFI_RESET_TYPE reset_type = EfiResetCold;
  int script_status = 0;  // ScriptEnd: 0 passed, else failed
  std::string detail;
};

// Thrown by Machine::EndBoot and caught where the boot was started; it unwinds through
// the driver's frames back to the runner, so a reset never returns into the driver.
struct BootEnded {
  BootEnd end;
};

struct MachineOptions {
  TimeMode time_mode = TimeMode::Virtual;
  BoardDescription board;
  std::string nvram_path;  // empty: the store lives only in memory
  std::string log_path;
  bool echo_log = false;
  // Virtual time one boot may last; past it the boot ends as a hang (a driver that waits
  // for ever on a machine where nothing can happen).
  uint64_t time_limit_ns = 3600ull * 1'000'000'000ull;
};

class Machine {
 public:
  explicit Machine(MachineOptions options);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  static Machine *current();

  // Builds the platform from the board description: variables (the NVRAM file, else the
  // board's seed), hardware values, firmware volumes, the HOB list and the status-code
  // protocol. False with a message when the board cannot be built, or when the NVRAM
  // path is no regular file or cannot be read. A corrupt NVRAM file is set aside (see
  // Variables::Load) and the machine starts from the board's factory seed; standard error
  // says so, as it says of each seed variable the store cannot hold.
  bool Build(std::string *error);

  EFI_SYSTEM_TABLE *system_table() { return &system_table_; }
  EFI_BOOT_SERVICES *boot_services() { return &boot_services_; }
  EFI_RUNTIME_SERVICES *runtime_services() { return &runtime_services_; }
  const MachineOptions &options() const { return options_; }
  EFI_HANDLE firmware_image_handle() const { return firmware_image_; }

  // Ends the boot: variables are saved, then BootEnded is thrown.
  [[noreturn]] void EndBoot(BootEnd end);

  // Nothing WaitForEvent waits for is ready: lets time pass. Virtual time jumps to the
  // next timer or listener wake (Clock::IdleJump); wall time sleeps briefly. Listeners
  // (the script, the window) run on every step.
  void Idle();

  // Memory that must have been freed and was not, for the end of a boot (the whole ledger
  // of what is still held goes to the log; these lines are for the terminal):
  // - allocations an image made while its code ran (its entry point or unload function)
  //   and still held when it was unloaded (UnloadImage, an application that returned, a
  //   driver whose entry failed);
  // - allocations made during a visit of setup, from the moment setup was entered to the
  //   moment it returned, and still held then (image memory aside).
  // Setup is entered when the setup-enter signal {71202EEE-5F53-40D9-AB3D-9E0C26D96657}
  // or the setup-ready signal {56A12F31-1AE8-47E8-AB28-4AAF6BDAA834} is raised (whichever
  // comes first in a visit) and returns at the setup-returned signal
  // {03CCB061-CDA8-4C45-9609-ECDBCFD9E239}; each is a protocol installed and uninstalled
  // at once. Only allocations still held now are listed, in allocation order, each once,
  // with a one-line reason.
  struct UnexpectedLeak {
    Pool::Allocation allocation;
    std::string reason;
  };
  std::vector<UnexpectedLeak> UnexpectedLeaks() const;

  // Configuration tables (the system table's array is kept current).
  EFI_STATUS InstallConfigurationTable(const EFI_GUID *guid, void *table);
  void *FindConfigurationTable(const EFI_GUID &guid) const;

  // The HOB list: hand-off block with the board's boot mode, capsule blocks, end.
  void BuildHobList();
  void AddCapsuleHob(uint64_t base, uint64_t length) { capsule_hobs_.push_back({base, length}); }
  const std::vector<uint64_t> &hob_storage() const { return hob_list_; }

  // Recomputes the CRC-32 of the three table headers after a change.
  void UpdateTableCrcs();

  // What the screen shows, for the simulator's script and window; the consoles fill these
  // in as they arrive. text_rows: the text console's cell grid, one string per row.
  // frame: the frame buffer (width, height, 32-bit B,G,R,reserved pixels).
  struct ScreenView {
    std::function<std::vector<std::u16string>()> text_rows;
    std::function<bool(uint32_t *width, uint32_t *height, std::vector<uint32_t> *pixels)> frame;
    // texts: the runs of text visible on the graphical screen (drawn at pixel positions, by
    // the HII font or by the 2D kit), in drawing order; unset until a graphics output exists.
    std::function<std::vector<ScreenText>()> texts;
    // graphics_mode: true while the screen belongs to graphics drawing rather than to the
    // text console (console control's mode).
    std::function<bool()> graphics_mode;
    // text_origin: the pixel where the graphics console draws the grid's top-left cell.
    std::function<void(int32_t *x, int32_t *y)> text_origin;
  };

  Log log;
  Clock clock;
  Pool pool;
  Events events;
  ProtocolDb protocols;
  Variables variables;
  Rtc rtc;
  HardwareModel hardware;
  StatusCodes status_codes;
  FirmwareVolumes volumes;
  Images images;
  InputQueues input;
  ScreenTexts screen_texts;
  ScreenView screen;

 private:
  void InitTables();
  static void IdleThunk(void *ctx);
  // The variable store at the start of a boot: the NVRAM file, or the board's seed when
  // there is none or it is corrupt (set aside, with a message on standard error). False
  // with a message for a path that is no regular file or cannot be read.
  bool LoadVariables(std::string *error);
  void SeedFromBoard();
  void SeedVolatileFromBoard();
  // The setup-visit ledger: a mark when setup is entered, a comparison when it returns.
  void WatchSetupVisits();
  void SetupEntered();
  void SetupReturned();
  static VOID EFIAPI SetupEnteredNotify(EFI_EVENT event, VOID *context);
  static VOID EFIAPI SetupReturnedNotify(EFI_EVENT event, VOID *context);

  MachineOptions options_;
  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  std::u16string firmware_vendor_;
  std::vector<EFI_CONFIGURATION_TABLE> config_tables_;
  std::vector<uint64_t> hob_list_;  // 8-byte aligned storage
  std::vector<std::pair<uint64_t, uint64_t>> capsule_hobs_;
  EFI_HANDLE firmware_image_ = nullptr;   // the agent the platform itself uses
  EFI_HANDLE status_code_handle_ = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL firmware_loaded_image_{};
  int watchdog_listener_ = 0;
  bool ending_ = false;
  bool in_setup_ = false;
  uint64_t setup_mark_serial_ = 0;  // the last allocation before setup was entered
  uint64_t setup_entered_ns_ = 0;
  struct HeldAfterSetup {
    uint64_t serial;
    std::string reason;
  };
  std::vector<HeldAfterSetup> held_after_setup_;
};

// CRC-32 (IEEE 802.3, reflected, as UEFI's CalculateCrc32).
uint32_t Crc32(const void *data, size_t size);

}  // namespace host
