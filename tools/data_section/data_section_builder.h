// Builder of the engine data section: the header, the title record, the template page,
// control and variable tables, the form-package length list, the GUID-keyed table and the
// form-set table, in the record layouts of the form model. The output is the section data
// that follows the freeform section's sub-type GUID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/form_model.h"

namespace fwtools {

struct TemplateVariable {
  EFI_GUID guid{};
  std::u16string name;  // at most 39 characters are kept with the terminator
  uint32_t attributes = 7;
  uint32_t varstore_id = 0;
  uint32_t flags = 0;
  uint16_t size = 0;
  uint16_t name_string_id = 0;  // of a name/value record
};

struct TemplateControl {
  CONTROL_INFO head{};                // QuestionOp and Condition hold offsets in the template
  std::vector<uint8_t> defaults;      // 2w + (w + 2) k bytes after the head
};

struct TemplatePage {
  PAGE_INFO head{};                   // ControlCount and offsets are filled by the builder
  std::vector<TemplateControl> controls;
};

struct TemplateModel {
  uint8_t identification[20] = {};
  EFI_GUID root_form_set{};
  uint16_t title_string_id = 0;
  uint16_t version_string_id = 0;
  std::vector<TemplatePage> pages;
  std::vector<TemplateVariable> variables;
  std::vector<FORM_SET_RECORD> form_sets;
  std::vector<uint32_t> form_package_lengths;  // one per form-set record from the second on
  std::vector<std::vector<uint8_t>> guid_keyed;  // each begins with a 16-byte GUID
};

std::vector<uint8_t> BuildEngineDataSection(const TemplateModel &model);

}  // namespace fwtools
