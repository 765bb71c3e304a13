// The simulated machine: construction, building from the board, the end of a boot.
#include "platform/host/machine.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/acpi_tables.h"
#include "platform/host/hii_services.h"
#include "platform/host/storage.h"
#include "uefi/pi/hob.h"

namespace host {

namespace {
Machine *g_current = nullptr;

uint64_t LogTime(void *ctx) { return static_cast<Clock *>(ctx)->NowNs(); }

// The DXE core's own image handle stands in as the agent of the platform's opens.
EFI_GUID kPlatformImageGuid = {0x5C1B5D5A, 0x2E4B, 0x4E0E, {0x9A, 0x55, 0x30, 0x6E, 0x50, 0x4C, 0x41, 0x54}};

bool ReadFile(const std::string &path, std::vector<uint8_t> *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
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

  hardware.SetResetHandler([this](EFI_RESET_TYPE type) {
    BootEnd end;
    end.kind = BootEnd::Reset;
    end.reset_type = type;
    end.detail = type == EfiResetCold ? "cold reset through the reset-control register"
                                      : "warm reset through the reset-control register";
    EndBoot(end);
  });

  if (clock.mode() == TimeMode::Virtual && options_.time_limit_ns) {
    watchdog_listener_ = clock.AddListener([this] {
      if (!ending_ && clock.NowNs() > options_.time_limit_ns) {
        BootEnd end;
        end.kind = BootEnd::Hang;
        end.detail = "the boot ran past its time limit of " +
                     std::to_string(options_.time_limit_ns / 1'000'000'000ull) + " s of machine time";
        EndBoot(end);
      }
    });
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
  std::string err;

  // Variables: the NVRAM file when there is one, else the board's seed.
  bool seeded = false;
  if (!options_.nvram_path.empty()) {
    variables.SetPath(options_.nvram_path);
    std::ifstream probe(options_.nvram_path, std::ios::binary);
    if (!probe) {
      for (const SeedVariable &v : board.seed_variables) variables.Put(v.name, v.guid, v.attributes, v.data);
      variables.Persist();
      seeded = true;
    } else if (!variables.Load(options_.nvram_path, &err)) {
      // The store's message says what was wrong and where the file went; the boot goes
      // on with an empty store.
      log.Write("machine", "%s", err.c_str());
      fprintf(stderr, "fwsetup-sim: %s\n", err.c_str());
      variables.SetPath(options_.nvram_path);
    }
  } else {
    for (const SeedVariable &v : board.seed_variables) variables.Put(v.name, v.guid, v.attributes, v.data);
    seeded = true;
  }
  if (seeded) log.Write("machine", "variables seeded from the board (%zu)", board.seed_variables.size());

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
    if (!ReadFile(path, &bytes)) {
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

  BuildHobList();
  return true;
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

void Machine::Idle(uint64_t max_step_ns) {
  uint64_t now = clock.NowNs();
  uint64_t step = max_step_ns;
  std::optional<uint64_t> deadline = events.NextTimerDeadline();
  if (deadline) step = *deadline > now ? std::min(step, *deadline - now) : 1000;
  if (clock.mode() == TimeMode::Wall) step = std::min<uint64_t>(step, 1'000'000);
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
