// The board's engine data section.
#include "boards/x120m/tools/engine_data.h"

#include <cstring>

#include "boards/x120m/forms/board_forms.h"
#include "engine/boot_options.h"
#include "engine/engine_variables.h"
#include "forms/condition_records.h"
#include "forms/form_model.h"

namespace x120m {

namespace {

// The board maker's own variables.
constexpr EFI_GUID kBoardVendorGuid = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
constexpr EFI_GUID kGlobalGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr EFI_GUID kKolluxGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr EFI_GUID kLegacyGuid = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
// The root page's form set.
constexpr EFI_GUID kRootFormSetGuid = {0x6B1F7A3E, 0x0C52, 0x4D19, {0x8E, 0x47, 0x2A, 0x9D, 0x31, 0x5C, 0x60, 0x7B}};

constexpr uint32_t kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr uint32_t kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr uint32_t kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;

fwtools::TemplateVariable Var(EFI_GUID guid, const char16_t *name, uint32_t attributes, uint32_t flags,
                              uint16_t size = 0) {
  fwtools::TemplateVariable v;
  v.guid = guid;
  v.name = name;
  v.attributes = attributes;
  v.flags = flags;
  v.size = size;
  return v;
}

// A variable the engine keeps at a fixed index in the cache only; it is never stored.
fwtools::TemplateVariable Slot(const char16_t *name) {
  return Var(kBoardVendorGuid, name, kNvBsRt, VARIABLE_FLAG_CACHE_ONLY | VARIABLE_FLAG_NEVER_WRITTEN);
}

}  // namespace

fwtools::TemplateModel BoardTemplateModel() {
  fwtools::TemplateModel m;
  memcpy(m.identification, "X120M-NOVA ENGINE   ", 20);
  m.root_form_set = kRootFormSetGuid;
  m.title_string_id = 3;
  m.version_string_id = 4;

  // The engine's own variables at their fixed indexes. The EngineSlotNN entries are
  // unused: they only hold their index so that the ones after them keep theirs.
  m.variables = {
      Var(kSetupGuid, u"Setup", kNvBsRt, 0, 452),                                   // 0 the platform's settings
      Var(kGlobalGuid, u"PlatformLang", kNvBsRt, 0),                                // 1 language code
      Var(kGlobalGuid, u"Timeout", kNvBsRt, 0, 2),                                  // 2 sign-on timeout
      Var(kKolluxGuid, u"UserDefaults", kNvBsRt, 0),                                // 3 user-default image
      Var(kGlobalGuid, u"PlatformLangCodes", kBsRt, VARIABLE_FLAG_NEVER_WRITTEN),   // 4 language list
      Var(kKolluxGuid, u"KOLLUXSetup", kNvBsRt, 0, 81),                             // 5 password record
      Slot(u"HddSecurity"),                                                         // 6 disk-security data
      Var(kGlobalGuid, u"BootOrder", kNvBsRt, 0),                                   // 7
      Var(kLegacyGuid, u"LegacyDevOrder", kNvBsRt, 0),                              // 8
      Slot(u"DeleteBootOption"),                                                    // 9
      Slot(u"EngineSlot10"),                                                        // 10
      Var(gBootManagerVariableGuid, u"BootManager", kBs, VARIABLE_FLAG_NEVER_WRITTEN, 2),   // 11 number of boot options
      Var(gBootNowCountVariableGuid, u"BootNowCount", kBs, VARIABLE_FLAG_NEVER_WRITTEN, 2), // 12 boot menu entries
      // 13 the number of drivers' form sets the Advanced page lists
      Var(kDriverFormSetCountGuid, u"DriverFormSetCount", kNvBsRt, VARIABLE_FLAG_CACHE_ONLY | VARIABLE_FLAG_NEVER_WRITTEN, 2),
      Slot(u"EngineSlot14"),                                                        // 14
      Slot(u"LegacyGroupDeviceCount"),                                              // 15
      Slot(u"EngineSlot16"),                                                        // 16
      Slot(u"EngineSlot17"),                                                        // 17
      Slot(u"ReloadedWord"),                                                        // 18
      Slot(u"EngineSlot19"),                                                        // 19
      Slot(u"EngineSlot20"),                                                        // 20
      Slot(u"EngineSlot21"),                                                        // 21
      Var(gDriverManagerVariableGuid, u"DriverManager", kBs, VARIABLE_FLAG_NEVER_WRITTEN, 2),  // 22 driver options
      Var(kGlobalGuid, u"DriverOrder", kNvBsRt, 0),                                 // 23
      Slot(u"EngineSlot24"),                                                        // 24
      Slot(u"DeleteDriverOption"),                                                  // 25
  };

  // The root page (page 0): its entries lead to the top-level pages.
  fwtools::TemplatePage root;
  root.head.HiiHandle = 0;
  root.head.PageIndex = 0;
  m.pages.push_back(root);

  FORM_SET_RECORD root_set{kRootFormSetGuid, 0, 0};
  m.form_sets.push_back(root_set);

  // The special lists of the board's forms, named by the GUID of the variable their
  // template questions are guarded on: the boot order positions (guarded on the number of
  // boot options), the language list (guarded on the language codes) and the list of the
  // drivers' form sets (guarded on their count).
  const std::pair<EFI_GUID, uint32_t> lists[] = {{gBootManagerVariableGuid, SPECIAL_ITEM_TYPE_BOOT_OPTION},
                                                 {kGlobalGuid, SPECIAL_ITEM_TYPE_LANGUAGE},
                                                 {kDriverFormSetCountGuid, SPECIAL_ITEM_TYPE_FORM_SET_LIST}};
  for (const auto &[guid, type] : lists) {
    SPECIAL_ITEM_RECORD record{};
    record.Guid = guid;
    record.Type = type;
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    m.guid_keyed.push_back(bytes);
  }
  return m;
}

}  // namespace x120m
