// The simulated machine: construction, building from the board, the end of a boot.
#include "platform/host/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/host/acpi_tables.h"
#include "platform/host/hii_services.h"
#include "platform/host/host_files.h"
#include "platform/host/image_package.h"
#include "platform/host/storage.h"
#include "uefi/pi/hob.h"

namespace host {

namespace {
Machine *g_current = nullptr;

uint64_t LogTime(void *ctx) { return static_cast<Clock *>(ctx)->NowNs(); }

// The moments of a setup visit, as the engine and its front end signal them (a protocol
// installed and at once uninstalled under the GUID).
EFI_GUID kSetupEnterSignal = {0x71202EEE, 0x5F53, 0x40D9, {0xAB, 0x3D, 0x9E, 0x0C, 0x26, 0xD9, 0x66, 0x57}};
EFI_GUID kSetupReadySignal = {0x56A12F31, 0x1AE8, 0x47E8, {0xAB, 0x28, 0x4A, 0xAF, 0x6B, 0xDA, 0xA8, 0x34}};
EFI_GUID kSetupReturnedSignal = {0x03CCB061, 0xCDA8, 0x4C45, {0x96, 0x09, 0xEC, 0xDB, 0xCF, 0xD9, 0xE2, 0x39}};

std::string Seconds(uint64_t ns) {
  char text[32];
  snprintf(text, sizeof(text), "%.3f s", (double)ns / 1e9);
  return text;
}

// The DXE core's own image handle stands in as the agent of the platform's opens.
EFI_GUID kPlatformImageGuid = {0x5C1B5D5A, 0x2E4B, 0x4E0E, {0x9A, 0x55, 0x30, 0x6E, 0x50, 0x4C, 0x41, 0x54}};

}  // namespace

uint32_t Crc32(const void *data, size_t size) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i < size; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

Machine::Machine(MachineOptions options)
    : clock(options.time_mode),
      events(clock),
      protocols(events, pool, log),
      variables(log),
      rtc(clock),
      hardware(clock, log),
      status_codes(log),
      volumes(*this),
      images(*this),
      options_(std::move(options)) {
  if (g_current) {
    fprintf(stderr, "host: a second machine was created while one exists\n");
    abort();
  }
  g_current = this;
  log.SetTimeSource(&LogTime, &clock);
  log.SetEcho(options_.echo_log);
  if (!options_.log_path.empty()) log.OpenFile(options_.log_path);
  InitTables();
  events.SetIdleHandler(&Machine::IdleThunk, this);

  // The platform's own image handle: the agent of opens the platform makes itself.
  firmware_loaded_image_.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  firmware_loaded_image_.SystemTable = &system_table_;
  firmware_loaded_image_.ImageCodeType = EfiBootServicesCode;
  firmware_loaded_image_.ImageDataType = EfiBootServicesData;
  protocols.Install(&firmware_image_, &gEfiLoadedImageProtocolGuid, &firmware_loaded_image_);
  protocols.Install(&firmware_image_, &kPlatformImageGuid, nullptr);
  protocols.Install(&status_code_handle_, &gEfiStatusCodeRuntimeProtocolGuid, status_codes.protocol());
  InstallAcpiTables(*this);
  WatchSetupVisits();

  hardware.SetResetHandler([this](EFI_RESET_TYPE type) {
    BootEnd end;
    end.kind = BootEnd::Reset;
    end.reset_type = type;
    end.detail = type == EfiResetCold ? "cold reset through the reset-control register"
                                      : "warm reset through the reset-control register";
    EndBoot(end);
  });

  if (clock.mode() == TimeMode::Virtual && options_.time_limit_ns) {
    // The watchdog wants to run just past the limit, so a long Stall or idle wait ends
    // there and not later.
    uint64_t limit = options_.time_limit_ns;
    watchdog_listener_ = clock.AddListener(
        [this] {
          if (!ending_ && clock.NowNs() > options_.time_limit_ns) {
            BootEnd end;
            end.kind = BootEnd::Hang;
            end.detail = "the boot ran past its time limit of " +
                         std::to_string(options_.time_limit_ns / 1'000'000'000ull) + " s of machine time";
            EndBoot(end);
          }
        },
        Clock::WakeTime([this, limit] {
          return limit == UINT64_MAX || clock.NowNs() > limit ? UINT64_MAX : limit + 1;
        }));
  }
  log.Write("machine", "machine created for board \"%s\"", options_.board.name.c_str());
}

Machine::~Machine() {
  RemoveAcpiTables(*this);
  RemoveStorage(*this);
  RemoveHiiServices(*this);
  if (watchdog_listener_) clock.RemoveListener(watchdog_listener_);
  g_current = nullptr;
}

Machine *Machine::current() { return g_current; }

bool Machine::Build(std::string *error) {
  const BoardDescription &board = options_.board;
  if (!LoadVariables(error)) return false;

  // Hardware values.
  for (auto &p : board.ports) hardware.SetPortValue(p.first, p.second);
  for (auto &m : board.mmio) hardware.SetMmioBytes(m.first, m.second);
  for (auto &m : board.msrs) hardware.SetMsr(m.first, m.second);
  for (auto &c : board.cpuid) hardware.SetCpuid(c.first.first, c.first.second, c.second.data());

  if (!rtc.SetStart(board.rtc_start)) {
    if (error) *error = "the board's real-time clock start time is not a valid date";
    return false;
  }

  for (const std::string &path : board.firmware_volumes) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, &bytes)) {
      if (error) *error = "cannot read firmware volume " + path;
      return false;
    }
    std::string fv_error;
    if (!volumes.AddVolume(std::move(bytes), &fv_error)) {
      if (error) *error = "firmware volume " + path + ": " + fv_error;
      return false;
    }
    log.Write("machine", "firmware volume %s published", path.c_str());
  }

  std::string hii_error;
  if (!InstallHiiServices(*this, board, &hii_error)) {
    if (error) *error = "HII services: " + hii_error;
    return false;
  }

  // The board's disks, file systems and legacy BIOS: their controllers are present from
  // here on; the platform boot manager connects them (ConnectStorage).
  std::string storage_error;
  if (!InstallStorage(*this, &storage_error)) {
    if (error) *error = "storage: " + storage_error;
    return false;
  }

  // The board's image package: the graphical setup's images, from the firmware volumes.
  if (!InstallImagePackage(*this, error)) return false;

  BuildHobList();
  return true;
}

void Machine::SeedFromBoard() {
  const BoardDescription &board = options_.board;
  size_t seeded = 0;
  for (const SeedVariable &v : board.seed_variables) {
    std::string why;
    if (variables.Put(v.name, v.guid, v.attributes, v.data, &why)) {
      seeded++;
    } else {
      // The factory settings are short of this one: the user is told, not only the log.
      fprintf(stderr, "fwsetup-sim: %s\n", why.c_str());
    }
  }
  log.Write("machine", "variables seeded from the board (%zu of %zu)", seeded, board.seed_variables.size());
}

void Machine::SeedVolatileFromBoard() {
  // Volatile variables of the board description are the platform's own (its language
  // list, for one): the platform sets them at every start, the NVRAM file never holds them.
  for (const SeedVariable &v : options_.board.seed_variables) {
    if (v.attributes & EFI_VARIABLE_NON_VOLATILE) continue;
    std::string why;
    if (!variables.Put(v.name, v.guid, v.attributes, v.data, &why)) fprintf(stderr, "fwsetup-sim: %s\n", why.c_str());
  }
}

bool Machine::LoadVariables(std::string *error) {
  const std::string &path = options_.nvram_path;
  if (path.empty()) {
    SeedFromBoard();
    return true;
  }
  std::string why;
  Variables::LoadReport report;
  if (variables.Load(path, &why, &report)) {
    if (report.kind == Variables::LoadReport::Missing) {
      // A machine fresh from the factory: its NVRAM file is made now.
      SeedFromBoard();
      variables.Persist();
    } else {
      SeedVolatileFromBoard();
    }
    return true;
  }
  switch (report.kind) {
    case Variables::LoadReport::Corrupt: {
      // The board still boots: from its factory settings, as with no NVRAM file. The bad
      // file stays where the message says, for whoever wants to look at it.
      std::string message = "NVRAM file " + path + " is corrupt (" + report.reason + ")";
      if (!report.kept_as.empty()) {
        message += "; it was kept as " + report.kept_as + "; the machine starts from the board's factory settings";
      } else {
        message += "; it could not be set aside, so it is left as it is and not written; the machine starts from "
                   "the board's factory settings, which are not saved";
      }
      log.Write("machine", "%s", message.c_str());
      fprintf(stderr, "fwsetup-sim: %s\n", message.c_str());
      SeedFromBoard();
      variables.Persist();
      return true;
    }
    case Variables::LoadReport::NotAFile:
    case Variables::LoadReport::Unreadable:
    default: {
      // Nothing safe can be done with it: running on would either lose the settings or
      // overwrite something that is not ours.
      std::string message = (report.kind == Variables::LoadReport::NotAFile ? "NVRAM path " : "NVRAM file ") +
                            path + " refused: " + report.reason;
      if (error) *error = message;
      log.Write("machine", "%s", message.c_str());
      return false;
    }
  }
}

void Machine::EndBoot(BootEnd end) {
  if (!ending_) {
    ending_ = true;
    static const char *kKinds[] = {"booted", "reset", "halted", "error", "script end", "hang"};
    log.Write("machine", "boot ends: %s%s%s", kKinds[end.kind], end.detail.empty() ? "" : ": ",
              end.detail.c_str());
    variables.Persist();
  }
  throw BootEnded{std::move(end)};
}

void Machine::IdleThunk(void *ctx) { static_cast<Machine *>(ctx)->Idle(); }

void Machine::WatchSetupVisits() {
  // Protocol notifications, as another driver would watch the signals; at TPL_NOTIFY so
  // that the mark is taken at once even when the signal comes from a callback.
  struct Watch {
    EFI_GUID *guid;
    EFI_EVENT_NOTIFY notify;
  } watches[] = {{&kSetupEnterSignal, &SetupEnteredNotify},
                 {&kSetupReadySignal, &SetupEnteredNotify},
                 {&kSetupReturnedSignal, &SetupReturnedNotify}};
  for (const Watch &w : watches) {
    EFI_EVENT event = nullptr;
    void *registration = nullptr;
    if (events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, w.notify, this, nullptr, &event) != EFI_SUCCESS ||
        protocols.RegisterNotify(w.guid, event, &registration) != EFI_SUCCESS)
      log.Write("pool", "the setup visits cannot be watched: their allocations are not checked");
  }
}

VOID EFIAPI Machine::SetupEnteredNotify(EFI_EVENT, VOID *context) { static_cast<Machine *>(context)->SetupEntered(); }
VOID EFIAPI Machine::SetupReturnedNotify(EFI_EVENT, VOID *context) {
  static_cast<Machine *>(context)->SetupReturned();
}

void Machine::SetupEntered() {
  if (in_setup_) return;  // the visit's first signal marks it
  in_setup_ = true;
  setup_mark_serial_ = pool.allocation_count();
  setup_entered_ns_ = clock.NowNs();
  log.Write("pool", "setup entered: allocations from #%llu on are the visit's", (unsigned long long)setup_mark_serial_ + 1);
}

void Machine::SetupReturned() {
  if (!in_setup_) return;  // setup could not be shown: no visit
  in_setup_ = false;
  size_t held = 0;
  for (const Pool::Allocation &a : pool.Outstanding()) {
    if (a.serial <= setup_mark_serial_ || images.IsImageMemory(a.address)) continue;
    char line[256];
    snprintf(line, sizeof(line),
             "%s of %zu bytes (#%llu, type %d) allocated during the setup visit entered at %s, still held when setup "
             "returned at %s",
             a.pages ? "pages" : "pool", a.size, (unsigned long long)a.serial, (int)a.type,
             Seconds(setup_entered_ns_).c_str(), Seconds(clock.NowNs()).c_str());
    held_after_setup_.push_back({a.serial, line});
    held++;
  }
  log.Write("pool", "setup returned: %zu allocations of the visit still held", held);
}

std::vector<Machine::UnexpectedLeak> Machine::UnexpectedLeaks() const {
  std::map<uint64_t, std::string> reasons;  // by serial: allocation order, each once
  for (const Images::HeldAfterUnload &h : images.held_after_unload()) reasons.emplace(h.serial, h.reason);
  for (const HeldAfterSetup &h : held_after_setup_) reasons.emplace(h.serial, h.reason);
  std::vector<UnexpectedLeak> out;
  if (reasons.empty()) return out;
  for (const Pool::Allocation &a : pool.Outstanding()) {
    auto it = reasons.find(a.serial);
    if (it != reasons.end()) out.push_back({a, it->second});
  }
  std::sort(out.begin(), out.end(),
            [](const UnexpectedLeak &x, const UnexpectedLeak &y) { return x.allocation.serial < y.allocation.serial; });
  return out;
}

void Machine::Idle() {
  if (clock.mode() == TimeMode::Virtual) {
    // Straight on to the next timer or listener wake (at most a frame); when something is
    // due at once, the wait's next round of checks lets the time pass.
    clock.IdleJump();
    return;
  }
  // Wall time: a short sleep, or up to the next timer when that is sooner.
  uint64_t now = clock.NowNs();
  uint64_t step = 1'000'000;
  std::optional<uint64_t> deadline = events.NextTimerDeadline();
  if (deadline) step = *deadline > now ? std::min(step, *deadline - now) : 1000;
  clock.Advance(step ? step : 1000);
}

EFI_STATUS Machine::InstallConfigurationTable(const EFI_GUID *guid, void *table) {
  if (!guid) return EFI_INVALID_PARAMETER;
  auto it = config_tables_.begin();
  for (; it != config_tables_.end(); ++it) {
    if (EfiGuidEqual(&it->VendorGuid, guid)) break;
  }
  if (it == config_tables_.end()) {
    if (!table) return EFI_NOT_FOUND;
    config_tables_.push_back({*guid, table});
  } else if (!table) {
    config_tables_.erase(it);
  } else {
    it->VendorTable = table;
  }
  system_table_.ConfigurationTable = config_tables_.empty() ? nullptr : config_tables_.data();
  system_table_.NumberOfTableEntries = config_tables_.size();
  UpdateTableCrcs();
  // Installing a table signals the event group named by its GUID.
  events.SignalGroup(*guid);
  return EFI_SUCCESS;
}

void *Machine::FindConfigurationTable(const EFI_GUID &guid) const {
  for (const EFI_CONFIGURATION_TABLE &t : config_tables_) {
    if (EfiGuidEqual(&t.VendorGuid, &guid)) return t.VendorTable;
  }
  return nullptr;
}

void Machine::BuildHobList() {
  std::vector<uint8_t> bytes;
  auto append = [&bytes](const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  EFI_HOB_HANDOFF_INFO_TABLE phit{};
  phit.Header.HobType = EFI_HOB_TYPE_HANDOFF;
  phit.Header.HobLength = sizeof(phit);
  phit.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  phit.BootMode = options_.board.boot_mode;
  phit.EfiMemoryTop = 0x80000000ull;
  phit.EfiMemoryBottom = 0x10000000ull;
  phit.EfiFreeMemoryTop = 0x7F000000ull;
  phit.EfiFreeMemoryBottom = 0x10100000ull;
  append(&phit, sizeof(phit));
  for (auto &c : capsule_hobs_) {
    EFI_HOB_UEFI_CAPSULE hob{};
    hob.Header.HobType = EFI_HOB_TYPE_UEFI_CAPSULE;
    hob.Header.HobLength = sizeof(hob);
    hob.BaseAddress = c.first;
    hob.Length = c.second;
    append(&hob, sizeof(hob));
  }
  EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  append(&end, sizeof(end));
  hob_list_.assign((bytes.size() + 7) / 8, 0);
  memcpy(hob_list_.data(), bytes.data(), bytes.size());
  auto *installed = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(hob_list_.data());
  installed->EfiEndOfHobList = (uint64_t)(uintptr_t)((uint8_t *)hob_list_.data() + bytes.size() - sizeof(end));
  InstallConfigurationTable(&gEfiHobListGuid, hob_list_.data());
}

void Machine::UpdateTableCrcs() {
  system_table_.Hdr.CRC32 = 0;
  system_table_.Hdr.CRC32 = Crc32(&system_table_, system_table_.Hdr.HeaderSize);
  boot_services_.Hdr.CRC32 = 0;
  boot_services_.Hdr.CRC32 = Crc32(&boot_services_, boot_services_.Hdr.HeaderSize);
  runtime_services_.Hdr.CRC32 = 0;
  runtime_services_.Hdr.CRC32 = Crc32(&runtime_services_, runtime_services_.Hdr.HeaderSize);
}

}  // namespace host
