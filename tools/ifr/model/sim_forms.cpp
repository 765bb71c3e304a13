// The simulator's forms options and script commands (see sim_forms.h).
#include "tools/ifr/model/sim_forms.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/globals.h"
#include "engine/variable_cache.h"
#include "forms/form_set_parser.h"
#include "platform/host/board.h"
#include "tools/ifr/model/form_model_text.h"
#include "tools/ifr/model/hii_forms_driver.h"
#include "uefi/protocol/hii_database.h"

namespace fwtools {

namespace {

// What the simulator made on the running boot (one boot per process; a later boot starts
// from nothing).
struct SimForms {
  struct Published {
    EFI_GUID list_guid;
    std::unique_ptr<HiiFormsDriver> driver;
    bool live;  // removed drivers are kept to the end of the boot, as their handles may be
  };
  std::vector<Published> drivers;
  size_t made = 0;            // drivers made this boot: each gets a device path of its own
  bool parsed_model = false;  // a dump parsed the form sets
  bool loaded_cache = false;  // and loaded the value cache
};

SimForms &State() {
  static SimForms state;
  return state;
}

std::string GuidText(const EFI_GUID &guid) { return host::GuidToString(guid); }

bool Publish(host::Machine &machine, const Bytes &list, std::string *error) {
  SimForms &state = State();
  size_t n = state.made++;
  EFI_GUID device = {0x5E7A0C31, 0x9D42, 0x4F18, {0xA6, 0x3B, 0x20, 0x71, 0xC4, 0x8E, uint8_t(n >> 8), uint8_t(n)}};
  auto driver = std::make_unique<HiiFormsDriver>(machine.system_table(), device, std::vector<Bytes>{list},
                                                 HiiFormsDriver::Storage::Memory);
  if (!driver->Install(error)) {
    driver->Uninstall();
    return false;
  }
  EFI_GUID guid;
  memcpy(&guid, list.data(), sizeof(guid));
  state.drivers.push_back({guid, std::move(driver), true});
  return true;
}

// The latest live package list the simulator published with that GUID (null: none).
SimForms::Published *LivePublished(const EFI_GUID &guid) {
  SimForms &state = State();
  for (size_t i = state.drivers.size(); i-- > 0;) {
    SimForms::Published &p = state.drivers[i];
    if (p.live && EfiGuidEqual(&p.list_guid, &guid)) return &p;
  }
  return nullptr;
}

// The HII database protocol of the machine.
EFI_HII_DATABASE_PROTOCOL *Database(host::Machine &machine) {
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  machine.boot_services()->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db));
  return db;
}

// The first live package list of the database whose header names `guid` (null: none).
EFI_HII_HANDLE FindListByGuid(host::Machine &machine, EFI_HII_DATABASE_PROTOCOL *db, const EFI_GUID &guid) {
  UINTN size = 0;
  if (db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return nullptr;
  std::vector<EFI_HII_HANDLE> handles(size / sizeof(EFI_HII_HANDLE));
  if (EFI_ERROR(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, handles.data()))) return nullptr;
  handles.resize(size / sizeof(EFI_HII_HANDLE));
  for (EFI_HII_HANDLE h : handles) {
    UINTN length = 0;
    if (db->ExportPackageLists(db, h, &length, nullptr) != EFI_BUFFER_TOO_SMALL ||
        length < sizeof(EFI_HII_PACKAGE_LIST_HEADER))
      continue;
    std::vector<uint8_t> bytes(length);
    if (EFI_ERROR(db->ExportPackageLists(db, h, &length, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(bytes.data()))) ||
        length < sizeof(EFI_HII_PACKAGE_LIST_HEADER))
      continue;
    if (memcmp(bytes.data(), &guid, sizeof(guid)) == 0) return h;
  }
  (void)machine;
  return nullptr;
}

bool WriteText(const std::string &path, const std::string &text, std::string *error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) {
    *error = "cannot write the form model to " + path;
    return false;
  }
  return true;
}

std::string StatusText(EFI_STATUS status) {
  char text[32];
  snprintf(text, sizeof(text), "0x%llX", (unsigned long long)status);
  return text;
}

// The engine runs against the machine even when no setup driver started on it.
void UseMachine(host::Machine &machine) {
  if (gST != machine.system_table()) RunLibraryConstructors(machine.firmware_image_handle(), machine.system_table());
}

// Frees the value caches the simulator loaded (with the model's variable count, so before
// the model goes).
void FreeLoadedCaches() {
  UINT32 count = GetVariableCount();
  FreeValueBuffers(&gVariableCache, count);
  FreeValueBuffers(&gStandardDefaultCache, count);
  FreeValueBuffers(&gManufacturingDefaultCache, count);
  FreeVariableCache();
}

}  // namespace

bool ReadPackageListFile(const std::string &path, Bytes *list, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the package list " + path;
    return false;
  }
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  if (!CheckPackageListFraming(bytes, &why)) {
    *error = path + ": not a package list (" + why + ")";
    return false;
  }
  *list = std::move(bytes);
  return true;
}

bool PublishPackageLists(host::Machine &machine, const std::vector<Bytes> &lists, std::string *error) {
  for (size_t i = 0; i < lists.size(); i++) {
    if (!Publish(machine, lists[i], error)) return false;
    machine.log.Write("forms", "published package list %zu (%zu bytes) as a driver of its own", i + 1, lists[i].size());
  }
  return true;
}

bool WriteFormModelDump(host::Machine &machine, const std::string &path, std::string *error) {
  UseMachine(machine);
  EFI_STATUS status = ParseAllFormSets();
  if (EFI_ERROR(status)) {
    *error = "the forms could not be parsed (status " + StatusText(status) + ")";
    FreeFormEngineState();
    return false;
  }
  // The controls' states need the values of the questions their conditions test.
  bool load = !gVariableCache;
  if (load) LoadVariableCache(nullptr);
  std::string text = FormModelText();
  // The boot ends after the dump: the engine's parse state goes with the model.
  if (load) FreeLoadedCaches();
  FreeFormEngineState();
  if (!WriteText(path, text, error)) return false;
  machine.log.Write("forms", "form model written to %s", path.c_str());
  return true;
}

bool AddPackageListFile(host::Machine &machine, const std::string &path, std::string *error) {
  Bytes list;
  if (!ReadPackageListFile(path, &list, error)) return false;
  if (!Publish(machine, list, error)) return false;
  machine.log.Write("forms", "published %s (%zu bytes) as a driver of its own", path.c_str(), list.size());
  return true;
}

bool RemovePackageListByGuid(host::Machine &machine, const EFI_GUID &guid, std::string *error) {
  // The latest list the simulator published with that GUID goes with its driver.
  if (SimForms::Published *p = LivePublished(guid)) {
    p->driver->Uninstall();
    p->live = false;
    machine.log.Write("forms", "package list %s removed by the driver that published it", GuidText(guid).c_str());
    return true;
  }
  EFI_HII_DATABASE_PROTOCOL *db = Database(machine);
  EFI_HII_HANDLE handle = db ? FindListByGuid(machine, db, guid) : nullptr;
  if (!handle) {
    *error = "no package list " + GuidText(guid) + " is in the HII database";
    return false;
  }
  EFI_STATUS status = db->RemovePackageList(db, handle);
  if (EFI_ERROR(status)) {
    *error = "the HII database did not remove the package list " + GuidText(guid) + " (status " + StatusText(status) + ")";
    return false;
  }
  machine.log.Write("forms", "package list %s removed from the HII database", GuidText(guid).c_str());
  return true;
}

bool UpdatePackageListFromFile(host::Machine &machine, const EFI_GUID &guid, const std::string &path,
                               std::string *error) {
  Bytes list;
  if (!ReadPackageListFile(path, &list, error)) return false;
  EFI_GUID given;
  memcpy(&given, list.data(), sizeof(given));
  if (!EfiGuidEqual(&given, &guid)) {
    *error = path + " holds the package list " + GuidText(given) + ", not " + GuidText(guid);
    return false;
  }
  if (SimForms::Published *p = LivePublished(guid)) {
    EFI_STATUS status = p->driver->UpdatePackages(0, list);
    if (EFI_ERROR(status)) {
      *error = "the driver of " + GuidText(guid) + " could not update its packages (status " + StatusText(status) + ")";
      return false;
    }
    machine.log.Write("forms", "package list %s updated from %s by the driver that published it", GuidText(guid).c_str(),
                      path.c_str());
    return true;
  }
  EFI_HII_DATABASE_PROTOCOL *db = Database(machine);
  EFI_HII_HANDLE handle = db ? FindListByGuid(machine, db, guid) : nullptr;
  if (!handle) {
    *error = "no package list " + GuidText(guid) + " is in the HII database";
    return false;
  }
  EFI_STATUS status =
      db->UpdatePackageList(db, handle, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()));
  if (EFI_ERROR(status)) {
    *error = "the HII database did not update the package list " + GuidText(guid) + " (status " + StatusText(status) + ")";
    return false;
  }
  machine.log.Write("forms", "package list %s updated from %s in the HII database", GuidText(guid).c_str(), path.c_str());
  return true;
}

bool DumpFormModelNow(host::Machine &machine, const std::string &path, std::string *error) {
  SimForms &state = State();
  UseMachine(machine);
  if (!gFormModel.Parsed) {
    EFI_STATUS status = ParseAllFormSets();
    if (EFI_ERROR(status)) {
      *error = "the forms could not be parsed (status " + StatusText(status) + ")";
      FreeFormEngineState();
      return false;
    }
    state.parsed_model = true;
    if (!gVariableCache) {
      LoadVariableCache(nullptr);
      state.loaded_cache = true;
    }
  } else {
    // What the setup's main loop does between two passes: queued changes are merged.
    RunFormEngineLoopStep();
  }
  if (!WriteText(path, FormModelText(), error)) return false;
  machine.log.Write("forms", "form model written to %s", path.c_str());
  return true;
}

void EndFormsCommands(host::Machine &machine) {
  SimForms &state = State();
  if (state.parsed_model || state.loaded_cache) UseMachine(machine);
  if (state.loaded_cache) FreeLoadedCaches();
  if (state.parsed_model) FreeFormEngineState();
  state.parsed_model = state.loaded_cache = false;
  state.drivers.clear();
}

}  // namespace fwtools
