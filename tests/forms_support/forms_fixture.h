// A fresh simulated machine with HII services and the board's engine template for tests of
// the forms engine: package lists written with the IFR builder are published by a driver
// with configuration access, parsed by the product's parser and looked at through the form
// model's accessors. Every pool allocation must be freed when a test ends.
#pragma once

#include <gtest/gtest.h>

#include <functional>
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
#include "tests/support/setup_driver.h"
#include "tools/ifr/ifr_builder.h"
#include "tools/ifr/model/form_template.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace forms_test {

using fwtools::Bytes;
using fwtools::IfrBuilder;
using fwtools::IfrQuestion;

inline constexpr EFI_GUID kFormSetGuid = {0x5C0F3A19, 0x7E42, 0x4B61, {0x9D, 0x83, 0x11, 0x2A, 0x6B, 0x4C, 0x0E, 0x71}};
inline constexpr EFI_GUID kOtherFormSetGuid = {0x5C0F3A19, 0x7E42, 0x4B61, {0x9D, 0x83, 0x11, 0x2A, 0x6B, 0x4C, 0x0E, 0x72}};
inline constexpr EFI_GUID kStoreGuid = {0x0B7D21C4, 0x5F6A, 0x4E38, {0xA1, 0x9C, 0x27, 0x3E, 0x40, 0x5B, 0x6D, 0x81}};
inline constexpr EFI_GUID kNameValueGuid = {0x0B7D21C4, 0x5F6A, 0x4E38, {0xA1, 0x9C, 0x27, 0x3E, 0x40, 0x5B, 0x6D, 0x82}};
inline constexpr EFI_GUID kListGuid = {0x3A61F0D2, 0x18C4, 0x4A97, {0x8B, 0x25, 0x6E, 0x0D, 0x71, 0x94, 0x3C, 0x10}};
inline constexpr EFI_GUID kKolluxGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

// Strings every fixture package list carries.
enum : uint16_t {
  kTitle = 1, kHelp, kPromptA, kPromptB, kPromptC, kOptionOff, kOptionOn, kNameFan, kNameLed, kError,
  kConfig,  // an ACTION's configuration string
  kStringCount
};

inline fwtools::IfrStrings FixtureStrings() {
  fwtools::IfrStrings s;
  const char16_t *texts[] = {u"Test Forms", u"Help", u"Prompt A", u"Prompt B", u"Prompt C", u"Off", u"On",
                             u"FanTarget", u"LedColour", u"Values do not fit", u"CONFIG"};
  for (const char16_t *t : texts) s.Add(t);
  return s;
}

// The varstore ids of the fixture form set: a 64-byte buffer store and a name/value store.
enum : uint16_t { kStoreId = 1, kNameValueId = 2 };

// A package list of one form set around `body`, which writes the ops of form 1 (more forms
// may follow by closing form 1 with End() and opening others inside `body`).
inline Bytes FormSetList(const std::function<void(IfrBuilder &)> &body, const EFI_GUID &guid = kFormSetGuid,
                         uint16_t first_form = 1, const EFI_GUID &list_guid = kListGuid) {
  IfrBuilder b;
  b.FormSet(guid, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
  b.VarstoreNameValue(kNameValueId, kNameValueGuid);
  b.Form(first_form, kTitle);
  body(b);
  b.End();  // form
  b.End();  // form set
  fwtools::IfrStrings strings = FixtureStrings();
  return fwtools::FormsPackageList(list_guid, b.FormsPackage(), strings.Packages());
}

inline IfrQuestion Q(uint16_t id, uint16_t offset, uint16_t store = kStoreId, uint8_t flags = 0,
                     uint16_t prompt = kPromptA) {
  return IfrQuestion{prompt, kHelp, id, store, offset, flags};
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_test::ForgetDriverState();
    ForgetFormEngineState();
    StartMachine();
  }

  void TearDown() override {
    StopMachine();
    setup_test::ForgetDriverState();
    ForgetFormEngineState();
  }

  void StartMachine() {
    // Nothing of an earlier machine may be reached through the driver's globals.
    setup_test::ForgetDriverState();
    ForgetFormEngineState();
    host::MachineOptions options;
    machine = std::make_unique<host::Machine>(options);
    std::string error;
    ASSERT_NE(host::InstallHiiServices(*machine, machine->options().board, &error), nullptr) << error;
    ASSERT_EQ(RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table()), EFI_SUCCESS);
    const char language[] = "en-US";
    machine->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid,
                           EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                           sizeof(language), (void *)language);
    UseTemplate(template_model);
  }

  // Frees everything the forms engine and the variable cache hold, then checks the pool.
  void StopMachine() {
    if (!machine) return;
    FreeFormEngineState();
    FreeValueBuffers(&gVariableCache, GetVariableCount());
    FreeValueBuffers(&gStandardDefaultCache, GetVariableCount());
    FreeValueBuffers(&gManufacturingDefaultCache, GetVariableCount());
    FreeVariableCache();
    for (auto &d : drivers) d->Uninstall();
    drivers.clear();
    RunLibraryDestructors(machine->firmware_image_handle(), machine->system_table());
    EXPECT_EQ(machine->pool.OutstandingBytes(), 0u) << machine->pool.LeakReport();
    machine.reset();
  }

  // Makes `model` the engine data section's template.
  void UseTemplate(const fwtools::TemplateModel &model) {
    section = fwtools::BuildEngineDataSection(model);
    FORM_MODEL blank{};
    gFormModel = blank;
    fwtools::UseTemplateSection(section);
  }

  fwtools::HiiFormsDriver &Publish(const std::vector<Bytes> &lists,
                                   fwtools::HiiFormsDriver::Storage storage = fwtools::HiiFormsDriver::Storage::Memory) {
    EFI_GUID device = {0x44D1E2A0, 0x1B7C, 0x4F10, {0x8A, 0x55, 0x60, 0x1D, 0x2E, 0x7F, 0x00, uint8_t(drivers.size())}};
    drivers.push_back(std::make_unique<fwtools::HiiFormsDriver>(machine->system_table(), device, lists, storage));
    std::string error;
    EXPECT_TRUE(drivers.back()->Install(&error)) << error;
    return *drivers.back();
  }

  // The first page of a form id (null when none).
  PAGE_INFO *PageOfForm(uint16_t form_id, UINT32 *index = nullptr) {
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      if (page->FormId == form_id) {
        if (index) *index = p;
        return page;
      }
    }
    return nullptr;
  }

  std::vector<CONTROL_INFO *> Controls(const PAGE_INFO *page) {
    std::vector<CONTROL_INFO *> out;
    for (UINT32 c = 0; page && c < page->ControlCount; c++)
      out.push_back((CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[c]));
    return out;
  }

  // The first control of any page with that question id (null when none).
  CONTROL_INFO *ControlOf(uint16_t question) {
    for (UINT32 p = 1; p < GetPageCount(); p++)
      for (CONTROL_INFO *c : Controls(GetPageInfo(p)))
        if (c->QuestionOp && c->QuestionId == question) return c;
    return nullptr;
  }

  // True when a debug message of the driver contains `fragment`.
  bool DebugSaid(const std::string &fragment) {
    for (const std::string &line : machine->status_codes.DebugLines())
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }

  const UINT8 *MfgDefault(const CONTROL_INFO *c) { return c->Defaults; }
  const UINT8 *StdDefault(const CONTROL_INFO *c) { return c->Defaults + c->DefaultWidth; }

  fwtools::TemplateModel template_model = x120m::BoardTemplateModel();
  Bytes section;
  std::unique_ptr<host::Machine> machine;
  std::vector<std::unique_ptr<fwtools::HiiFormsDriver>> drivers;
};

}  // namespace forms_test
