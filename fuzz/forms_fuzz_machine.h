// The simulated machine the forms fuzz targets share. It is built once per process; what
// an input touches is made anew for it: the HII services (the database keeps a record of
// every list it was ever given, so a database that lived across inputs would grow and slow
// each lookup), the variable store and the form model's template tables. Every input so
// starts from the same state and frees what it allocated: the fuzzer's own leak check stays
// quiet unless memory is really lost, and pool the engine leaves behind is a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boards/x120m/tools/engine_data.h"
#include "common/globals.h"
#include "engine/hii_strings.h"
#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/ifr/model/form_template.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace fuzzforms {

// The device path GUID of the driver that publishes each input.
inline constexpr EFI_GUID kDeviceGuid = {0x4F1D2C3B, 0x6A59, 0x4877, {0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0, 0x10}};

class FormsFuzzMachine {
 public:
  // `name` prefixes the messages of a finding.
  explicit FormsFuzzMachine(const char *name)
      : name_(name), template_(fwtools::BuildEngineDataSection(x120m::BoardTemplateModel())), section_(template_) {
    host::MachineOptions options;
    // Virtual time adds up over millions of inputs; a wait that never ends is the fuzzer's
    // timeout to find, not the boot watchdog's.
    options.time_limit_ns = 0;
    machine_ = std::make_unique<host::Machine>(options);
    RunLibraryConstructors(machine_->firmware_image_handle(), machine_->system_table());
  }

  host::Machine &machine() { return *machine_; }

  // The state an input starts from: fresh HII services, a store with only the platform
  // language, the template tables as built.
  void StartInput() {
    baseline_ = machine_->pool.OutstandingBytes();
    std::string error;
    if (!host::InstallHiiServices(*machine_, machine_->options().board, &error)) Fail("no HII services:", error);
    const char language[] = "en-US";
    machine_->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(language), (void *)language);
    if (memcmp(section_.data(), template_.data(), template_.size()) != 0)
      memcpy(section_.data(), template_.data(), template_.size());
    gFormModel = FORM_MODEL{};
    fwtools::UseTemplateSection(section_);
  }

  // A driver with `list` registered (its varstores in memory), or null when the HII
  // database refuses the list.
  std::unique_ptr<fwtools::HiiFormsDriver> Publish(fwtools::Bytes list) {
    auto driver = std::make_unique<fwtools::HiiFormsDriver>(machine_->system_table(), kDeviceGuid,
                                                            std::vector<fwtools::Bytes>{std::move(list)},
                                                            fwtools::HiiFormsDriver::Storage::Memory);
    std::string error;
    if (driver->Install(&error)) return driver;
    driver->Uninstall();
    return nullptr;
  }

  // Frees what the engine made of the input, then the driver.
  static void FreeEngine(std::unique_ptr<fwtools::HiiFormsDriver> driver) {
    FreeValueBuffers(&gVariableCache, GetVariableCount());
    FreeVariableCache();
    FreeFormEngineState();
    if (driver) driver->Uninstall();
  }

  // Takes the HII services and the variables away again, with every pointer the engine
  // kept into the services; pool left behind by the input is a finding.
  void EndInput() {
    host::RemoveHiiServices(*machine_);
    ForgetHiiProtocols();
    ForgetCurrentLanguage();
    ForgetFormEngineState();
    machine_->variables.Clear();
    machine_->log.Clear();
    machine_->status_codes.Clear();
    if (machine_->pool.OutstandingBytes() != baseline_) Fail("pool left behind:", machine_->pool.LeakReport());
  }

  [[noreturn]] void Fail(const char *what, const std::string &detail) const {
    fprintf(stderr, "%s: %s\n%s\n", name_, what, detail.c_str());
    abort();
  }

 private:
  const char *name_;
  fwtools::Bytes template_;  // the engine data section as built
  fwtools::Bytes section_;   // the copy the model works on
  std::unique_ptr<host::Machine> machine_;
  size_t baseline_ = 0;
};

}  // namespace fuzzforms
