// Builder of the engine data section.
#include "tools/data_section/data_section_builder.h"

#include <cstring>
#include <stdexcept>

#include "engine/data_section.h"

namespace fwtools {

namespace {

// Pads with zero bytes to a multiple of alignment, counted from the start of the buffer, so
// records are aligned relative to the section data. The alignment must not be zero.
void Align(std::vector<uint8_t> &out, size_t alignment) {
  while (out.size() % alignment) out.push_back(0);
}

// Appends the object's bytes as they lie in memory, so T must be a plain record whose layout and
// byte order are already those of the output.
template <typename T>
void Put(std::vector<uint8_t> &out, const T &value) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

// Overwrites four bytes that already exist and never grows the buffer, so the slot must have been
// appended beforehand.
void PutU32At(std::vector<uint8_t> &out, size_t offset, uint32_t value) { memcpy(out.data() + offset, &value, 4); }

// Gives the current end as a 32-bit offset from the section start, which is where the next record
// goes once any padding is in place.
uint32_t Offset(const std::vector<uint8_t> &out) {
  if (out.size() > 0xFFFFFFFFu) throw std::runtime_error("engine data section too large");
  return (uint32_t)out.size();
}

}  // namespace

std::vector<uint8_t> BuildEngineDataSection(const TemplateModel &model) {
  // Room for the header is reserved up front, because its offsets are known only after the tables
  // are laid out.
  std::vector<uint8_t> out(sizeof(ENGINE_DATA_SECTION), 0);
  ENGINE_DATA_SECTION header{};
  memcpy(header.Identification, model.identification, sizeof(header.Identification));
  header.RootFormSetGuid = model.root_form_set;

  Align(out, 8);
  header.TitleRecordOffset = Offset(out);
  ENGINE_TITLE_RECORD title{};
  memcpy(title.Identification, "FWSETUP1", 8);
  title.TitleStringId = model.title_string_id;
  title.VersionStringId = model.version_string_id;
  Put(out, title);

  // The control area: every page's controls, 8-byte aligned, offsets from the area.
  Align(out, 8);
  header.ControlAreaOffset = Offset(out);
  // Controls are written before the pages that refer to them, so each page's control offsets are
  // kept here until its record is built.
  std::vector<std::vector<uint32_t>> control_offsets(model.pages.size());
  for (size_t p = 0; p < model.pages.size(); p++) {
    for (const TemplateControl &c : model.pages[p].controls) {
      Align(out, 8);
      control_offsets[p].push_back(Offset(out) - header.ControlAreaOffset);
      Put(out, c.head);
      out.insert(out.end(), c.defaults.begin(), c.defaults.end());
      // The reader derives a control's length from its width and count, so defaults of any other
      // length are refused.
      size_t expected = CONTROL_INFO_SIZE(c.head.DefaultWidth, c.head.DefaultCount) - sizeof(CONTROL_INFO);
      if (c.defaults.size() != expected) throw std::runtime_error("control defaults do not match their width and count");
    }
  }

  // Page records, then the page table; page offsets are from the section start.
  std::vector<uint32_t> page_offsets;
  for (size_t p = 0; p < model.pages.size(); p++) {
    Align(out, 8);
    page_offsets.push_back(Offset(out));
    PAGE_INFO head = model.pages[p].head;
    head.ControlCount = (uint32_t)control_offsets[p].size();
    const uint8_t *hp = reinterpret_cast<const uint8_t *>(&head);
    // Only the first 32 bytes of the head are copied; the control offsets follow directly, and
    // short records are zero-filled to the minimum size.
    out.insert(out.end(), hp, hp + 32);
    for (uint32_t o : control_offsets[p]) Put(out, o);
    size_t record = PAGE_INFO_SIZE(head.ControlCount);
    for (size_t pad = record; pad < PAGE_INFO_MIN_SIZE; pad++) out.push_back(0);
  }
  Align(out, 4);
  header.PageTableOffset = Offset(out);
  Put(out, (uint32_t)page_offsets.size());
  for (uint32_t o : page_offsets) Put(out, o);

  // The variable table: offsets from the table's start.
  Align(out, 8);
  header.VariableTableOffset = Offset(out);
  size_t vt = out.size();
  Put(out, (uint32_t)model.variables.size());
  // One zero slot per variable is reserved, then filled as each record's position becomes known.
  // With two variables the count and slots take 12 bytes, so the first record is aligned to 16 and
  // slot 0 holds 16.
  for (size_t i = 0; i < model.variables.size(); i++) Put(out, (uint32_t)0);
  for (size_t i = 0; i < model.variables.size(); i++) {
    Align(out, 8);
    PutU32At(out, vt + 4 + 4 * i, (uint32_t)(out.size() - vt));
    const TemplateVariable &v = model.variables[i];
    VARIABLE_INFO info{};
    info.Guid = v.guid;
    // Longer names are cut. The zeroed record leaves at least one zero character as terminator.
    size_t n = std::min<size_t>(v.name.size(), VARIABLE_NAME_CHARS - 1);
    memcpy(info.Name, v.name.data(), n * 2);
    info.Attributes = v.attributes;
    info.VarstoreId = v.varstore_id;
    info.Flags = v.flags;
    info.Size = v.size;
    info.NameStringId = v.name_string_id;
    Put(out, info);
  }

  // The form-package length list (8 bytes per entry), then the GUID-keyed table.
  Align(out, 8);
  header.FormPackageLengthsOffset = Offset(out);
  for (uint32_t length : model.form_package_lengths) {
    Put(out, length);
    Put(out, (uint32_t)0);
  }
  // No padding is needed here: the list began 8-byte aligned and each entry adds 8 bytes.
  header.GuidKeyedTableOffset = Offset(out);
  size_t gk = out.size();
  Put(out, (uint32_t)model.guid_keyed.size());
  for (size_t i = 0; i < model.guid_keyed.size(); i++) Put(out, (uint32_t)0);
  for (size_t i = 0; i < model.guid_keyed.size(); i++) {
    if (model.guid_keyed[i].size() < 16) throw std::runtime_error("a GUID-keyed record needs its GUID");
    Align(out, 4);
    PutU32At(out, gk + 4 + 4 * i, (uint32_t)(out.size() - gk));
    out.insert(out.end(), model.guid_keyed[i].begin(), model.guid_keyed[i].end());
  }

  // The form-set table: count, offsets (from the table), the 20-byte records. Its second
  // word is always present: it names the first record.
  Align(out, 4);
  header.FormSetTableOffset = Offset(out);
  size_t fs = out.size();
  Put(out, (uint32_t)model.form_sets.size());
  size_t slots = std::max<size_t>(1, model.form_sets.size());
  for (size_t i = 0; i < slots; i++) Put(out, (uint32_t)0);
  for (size_t i = 0; i < model.form_sets.size(); i++) {
    PutU32At(out, fs + 4 + 4 * i, (uint32_t)(out.size() - fs));
    Put(out, model.form_sets[i]);
  }
  // Without form sets the single slot still gets an offset: 4 bytes of count plus 4 of slot give
  // 8, the end of the table.
  if (model.form_sets.empty()) PutU32At(out, fs + 4, (uint32_t)(out.size() - fs));

  memcpy(out.data(), &header, sizeof(header));
  return out;
}

}  // namespace fwtools
