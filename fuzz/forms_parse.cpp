// Fuzz target: HII package lists through the form-set parser and the value paths. Each
// input is published by a driver of its own, first as the package list it is and, when the
// HII database refuses its framing, as the IFR of a forms package in a sound list; the
// engine then parses every form set, writes the model as text, loads and submits every
// page's values and frees it all. A crash, a hang or pool left behind is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "boards/x120m/tools/engine_data.h"
#include "common/globals.h"
#include "engine/hii_strings.h"
#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "forms/page_values.h"
#include "forms/question_values.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/ifr/ifr_builder.h"
#include "tools/ifr/model/form_model_text.h"
#include "tools/ifr/model/form_template.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace {

using fwtools::Bytes;

constexpr EFI_GUID kListGuid = {0x4F1D2C3B, 0x6A59, 0x4877, {0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0, 0x0F}};
constexpr EFI_GUID kDeviceGuid = {0x4F1D2C3B, 0x6A59, 0x4877, {0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0, 0x10}};

// A machine with HII services and the board's engine template; made anew every few
// hundred inputs so that its logs do not grow without end.
class Harness {
 public:
  Harness() : section_(fwtools::BuildEngineDataSection(x120m::BoardTemplateModel())) {}

  void Start() {
    machine_ = std::make_unique<host::Machine>(host::MachineOptions{});
    std::string error;
    if (!host::InstallHiiServices(*machine_, machine_->options().board, &error)) {
      fprintf(stderr, "fuzz_forms_parse: %s\n", error.c_str());
      abort();
    }
    RunLibraryConstructors(machine_->firmware_image_handle(), machine_->system_table());
    const char language[] = "en-US";
    machine_->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(language), (void *)language);
    fwtools::UseTemplateSection(section_);
    baseline_ = machine_->pool.OutstandingBytes();
  }

  void Stop() {
    RunLibraryDestructors(machine_->firmware_image_handle(), machine_->system_table());
    machine_.reset();
    gHiiFont = nullptr;
    gHiiDatabase = nullptr;
    gHiiString = nullptr;
    gHiiConfigRouting = nullptr;
    gConfigRoutingFound = FALSE;
    ForgetCurrentLanguage();
    gFormModel = FORM_MODEL{};
    ForgetFormEngineState();
  }

  void Run(const uint8_t *data, size_t size) {
    if (++runs_ % 400 == 0) {
      Stop();
      Start();
    }
    Bytes input(data, data + size);
    // A list whose own length field disagrees with the input gets the input's length, so
    // the package walk behind it is what is tried. An input too short for the list header
    // is only tried as IFR: the database, like any UEFI one, reads the header it is given.
    bool whole_list = input.size() >= sizeof(EFI_HII_PACKAGE_LIST_HEADER);
    if (whole_list) {
      uint32_t length = uint32_t(input.size());
      memcpy(input.data() + 16, &length, 4);
    }
    std::unique_ptr<fwtools::HiiFormsDriver> driver;
    std::string error;
    if (whole_list) {
      driver = std::make_unique<fwtools::HiiFormsDriver>(machine_->system_table(), kDeviceGuid, std::vector<Bytes>{input},
                                                         fwtools::HiiFormsDriver::Storage::Memory);
    }
    if (!driver || !driver->Install(&error)) {
      if (driver) driver->Uninstall();
      Bytes forms = fwtools::HiiPackage(EFI_HII_PACKAGE_FORMS, Bytes(data, data + std::min<size_t>(size, 0xFFFF00)));
      fwtools::IfrStrings strings;
      strings.Add(u"Fuzz");
      driver = std::make_unique<fwtools::HiiFormsDriver>(
          machine_->system_table(), kDeviceGuid, std::vector<Bytes>{fwtools::FormsPackageList(kListGuid, forms, strings.Packages())},
          fwtools::HiiFormsDriver::Storage::Memory);
      if (!driver->Install(&error)) {
        driver->Uninstall();
        return;
      }
    }
    if (!EFI_ERROR(ParseAllFormSets())) {
      std::string text = fwtools::FormModelText();
      // The value paths of a few pages: each control's reload and submit goes through the
      // driver, which keeps a run short enough to fuzz.
      if (!EFI_ERROR(LoadVariableCache(nullptr))) {
        UINT32 budget = 12;
        for (UINT32 p = 1; p < GetPageCount() && budget; p++) {
          UINT32 count = 0;
          GetPageControlCount(p, &count);
          if (count > budget) continue;
          budget -= count;
          for (UINT32 c = 0; c < count; c++) {
            CONTROL_INFO *control = nullptr;
            if (!EFI_ERROR(GetPageControl(p, c, &control))) LoadControlValue(control);
          }
          SubmitPageValues(p);
          ClearVisitedPages();
        }
      }
    }
    FreeValueBuffers(&gVariableCache, GetVariableCount());
    FreeVariableCache();
    FreeFormEngineState();
    driver->Uninstall();
    machine_->log.Clear();
    machine_->status_codes.Clear();
    if (machine_->pool.OutstandingBytes() != baseline_) {
      fprintf(stderr, "fuzz_forms_parse: pool left behind:\n%s\n", machine_->pool.LeakReport().c_str());
      abort();
    }
  }

 private:
  Bytes section_;
  std::unique_ptr<host::Machine> machine_;
  size_t baseline_ = 0;
  uint64_t runs_ = 0;
};

Harness *gHarness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gHarness) {
    gHarness = new Harness();
    gHarness->Start();
  }
  gHarness->Run(data, size);
  return 0;
}
