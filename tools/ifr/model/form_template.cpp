// The form-model template of a board's own form sets (see form_template.h).
#include "tools/ifr/model/form_template.h"

#include <cstring>
#include <memory>

#include "common/debug.h"
#include "common/globals.h"
#include "engine/data_section.h"
#include "engine/hii_strings.h"
#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace fwtools {

// Builds a form template by running the product's own parser on a scratch simulated machine and
// copying out what it made. DeriveFormTemplate saves the product's globals, clears them, points
// the model at a section built from the caller's template, registers the package lists through a
// driver and parses them. CaptureTemplate then copies the result into the caller's TemplateModel
// and turns pointers into offsets. It has to run while the parsed model and the packages still
// exist, before the engine state is freed and the driver uninstalled. The globals are put back at
// the end.
const EFI_GUID kTemplateDriverGuid = {0x2E6C9B41, 0x7D35, 0x4A8E, {0x91, 0x0F, 0x5B, 0x3C, 0x8D, 0x27, 0x64, 0xA1}};

namespace {

// The globals of the product that a parse on the scratch machine changes.
struct ProductGlobals {
  // The member initialisers take the snapshot, so the object has to be made before Clear or
  // anything else changes these globals.
  EFI_HANDLE image = gImageHandle;
  EFI_SYSTEM_TABLE *st = gST;
  EFI_BOOT_SERVICES *bs = gBS;
  EFI_RUNTIME_SERVICES *rt = gRT;
  EFI_HII_FONT_PROTOCOL *font = gHiiFont;
  EFI_HII_DATABASE_PROTOCOL *database = gHiiDatabase;
  EFI_HII_STRING_PROTOCOL *string = gHiiString;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = gHiiConfigRouting;
  BOOLEAN routing_found = gConfigRoutingFound;
  FORM_MODEL model = gFormModel;
  // Only the pointers of the three caches are kept, so the caches themselves must live until
  // Restore.
  VARIABLE_CACHE *cache = gVariableCache;
  VARIABLE_CACHE *standard = gStandardDefaultCache;
  VARIABLE_CACHE *manufacturing = gManufacturingDefaultCache;

  // Empties the model and cache pointers so that the scratch parse starts afresh and does not work
  // on the tables of the caller's model.
  void Clear() {
    ForgetHiiProtocols();
    ForgetCurrentLanguage();
    gFormModel = FORM_MODEL{};
    gVariableCache = nullptr;
    gStandardDefaultCache = nullptr;
    gManufacturingDefaultCache = nullptr;
    ForgetFormEngineState();
    ForgetStatusCodeProtocol();
  }
  void Restore() const {
    gImageHandle = image;
    gST = st;
    gBS = bs;
    gRT = rt;
    gHiiFont = font;
    gHiiDatabase = database;
    gHiiString = string;
    gHiiConfigRouting = routing;
    gConfigRoutingFound = routing_found;
    // The language and the engine's inner state are not in the snapshot. They are dropped here, so
    // nothing learned on the scratch machine is carried over.
    ForgetCurrentLanguage();
    gFormModel = model;
    gVariableCache = cache;
    gStandardDefaultCache = standard;
    gManufacturingDefaultCache = manufacturing;
    ForgetFormEngineState();
    ForgetStatusCodeProtocol();
  }
};

template <typename T>
T *At(uint8_t *base, uint32_t offset) {
  return reinterpret_cast<T *>(base + offset);
}

}  // namespace

void UseTemplateSection(Bytes &section) {
  uint8_t *base = section.data();
  ENGINE_DATA_SECTION header;
  memcpy(&header, base, sizeof(header));
  // The template and the current fields get the same addresses, so until a parse changes the
  // current ones the model reads as the template.
  gFormModel.TemplateBase = gFormModel.ModelBase = base;
  gFormModel.TemplateSize = section.size();
  gFormModel.TemplatePageTable = gFormModel.PageTable = At<PAGE_TABLE>(base, header.PageTableOffset);
  gFormModel.TemplateControlArea = gFormModel.ControlArea = base + header.ControlAreaOffset;
  gFormModel.TemplateVariableTable = gFormModel.VariableTable = At<VARIABLE_TABLE>(base, header.VariableTableOffset);
  gFormModel.FormPackageLengths = base + header.FormPackageLengthsOffset;
  // The section stores no size for the lengths. It is the distance to the next table, so the
  // GUID-keyed table has to follow directly: offsets 0x400 and 0x40C give 12 bytes.
  gFormModel.FormPackageLengthsSize = header.GuidKeyedTableOffset - header.FormPackageLengthsOffset;
  gFormModel.GuidKeyedTable = At<INDEX_TABLE>(base, header.GuidKeyedTableOffset);
  gFormModel.TemplateFormSetTable = gFormModel.FormSetTable = At<FORM_SET_TABLE>(base, header.FormSetTableOffset);
  uint32_t first;
  // The first record's offset is stored 4 bytes into the form set table and counts from the
  // table's start: a table at 0x500 with the value 0x10 has its record at 0x510.
  memcpy(&first, base + header.FormSetTableOffset + 4, 4);
  gFormModel.TemplateFirstFormSet = gFormModel.FirstFormSet = At<FORM_SET_RECORD>(base, header.FormSetTableOffset + first);
}

namespace {

const PACKAGE_LIST_ENTRY *EntryOf(UINT64 handle) {
  // Leaves out the last slot, which is not a list. The result points into the model's own array
  // and is null for an unknown handle.
  for (UINTN i = 0; i + 1 < gFormModel.PackageListCount; i++)
    if (gFormModel.PackageLists[i].HiiHandle == handle) return &gFormModel.PackageLists[i];
  return nullptr;
}

uint32_t PackageLength(const uint8_t *package) {
  uint32_t header;
  memcpy(&header, package, 4);
  return header & 0xFFFFFF;
}

// The title a page of a described form set keeps: its form's own (the parser gives an
// undescribed top page its form set's title instead).
uint16_t FormTitle(const PACKAGE_LIST_ENTRY &entry, uint16_t formId) {
  const uint8_t *end = entry.FormsPackage + PackageLength(entry.FormsPackage);
  // The ops begin after the 4-byte package header. A form id that is not found gives title 0.
  for (const uint8_t *p = entry.FormsPackage + 4; p < end && IfrOpFits(p, end); p = IfrNextOp(p)) {
    if (p[0] == EFI_IFR_FORM_OP && IfrU16(p, 2) == formId) return IfrU16(p, 4);
    if (p[0] == EFI_IFR_FORM_MAP_OP && IfrU16(p, 2) == formId) {
      // A form map has 4 bytes of header and form id, then methods of 18 bytes: a 2-byte title and
      // a GUID. An op of 40 bytes has (40 - 4) / 18 = 2 methods, with GUIDs at 6 and 24. The
      // standard form method's title is preferred to the first one's.
      uint32_t methods = (IfrOpLength(p) - 4u) / 18u;
      for (uint32_t m = 0; m < methods; m++) {
        EFI_GUID g;
        IfrGuid(p, 4 + 18 * m + 2, &g);
        if (EfiGuidEqual(&g, &gEfiHiiStandardFormGuid)) return IfrU16(p, 4 + 18 * m);
      }
      return IfrU16(p, 4);
    }
  }
  return 0;
}

// The result is a number stored in a pointer field and must not be followed. Null stays null. A
// target before the base gives a negative distance that wraps, and adding the base again restores
// the address.
UINT8 *AsOffset(const uint8_t *pointer, const uint8_t *base) {
  if (!pointer) return nullptr;
  return reinterpret_cast<UINT8 *>(static_cast<uintptr_t>(pointer - base));
}

// Turns the parsed model into the template's pages, variables, form sets and lengths.
bool CaptureTemplate(TemplateModel *model, std::string *error) {
  TemplatePage root = model->pages[0];
  UINT32 pages = GetPageCount();
  std::vector<TemplatePage> captured;
  // Page 0 is the root, which comes from the caller's template, so capturing starts at 1.
  for (UINT32 p = 1; p < pages; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    const PACKAGE_LIST_ENTRY *entry = EntryOf(page->HiiHandle);
    if (!entry) {
      *error = "a parsed page belongs to no package list";
      return false;
    }
    TemplatePage tp;
    memcpy(&tp.head, page, 32);
    // Handles belong to the scratch machine's HII database and mean nothing once it is gone.
    tp.head.HiiHandle = 0;
    if (page->Flags & PAGE_FLAG_UNDESCRIBED) {
      // In the engine's run these form sets are the template's: no dynamic-page marks.
      tp.head.Flags &= ~(UINT32)(PAGE_FLAG_UNDESCRIBED | PAGE_FLAG_DRIVER_TOP);
      // Parent 0 makes this a top page, which is what the loop over the root's entries looks for.
      tp.head.ParentPageIndex = 0;
      tp.head.TitleStringId = FormTitle(*entry, page->FormId);
    }
    for (UINT32 c = 0; c < page->ControlCount; c++) {
      const CONTROL_INFO *control = (const CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[c]);
      TemplateControl tc;
      tc.head = *control;
      tc.head.HiiHandle = 0;
      const uint8_t *package = entry->FormsPackage;
      tc.head.QuestionOp = AsOffset(control->QuestionOp, package);
      // Conditions are measured from the question op, usually backwards as they enclose it. A
      // control without a question op, such as a rule, is measured from the package start.
      tc.head.Condition = AsOffset(control->Condition, control->QuestionOp ? control->QuestionOp : package);
      size_t size = CONTROL_INFO_SIZE(control->DefaultWidth, control->DefaultCount);
      const uint8_t *bytes = reinterpret_cast<const uint8_t *>(control);
      // The default values lie directly behind the fixed record, and their size depends on the
      // width and count of this control.
      tc.defaults.assign(bytes + sizeof(CONTROL_INFO), bytes + size);
      tp.controls.push_back(std::move(tc));
    }
    captured.push_back(std::move(tp));
  }

  // The root page leads to every top page through the REF op the engine writes for it.
  uint32_t ordinal = 0;
  // Two counts run here. The target is i + 1 because the root will stand before the captured
  // pages, while ordinal moves on only for top pages, so their op offsets are 27, 42, 57 without
  // gaps.
  for (size_t i = 0; i < captured.size(); i++) {
    if (captured[i].head.ParentPageIndex != 0) continue;
    TemplateControl entry;
    entry.head.Kind = CONTROL_KIND_SUBMENU;
    entry.head.TargetPageIndex = uint16_t(i + 1);
    entry.head.QuestionOp = reinterpret_cast<UINT8 *>(static_cast<uintptr_t>(27 + 15 * ordinal++));
    root.controls.push_back(entry);
  }
  model->pages = {root};
  model->pages.insert(model->pages.end(), captured.begin(), captured.end());

  // The list is rebuilt in index order because controls refer to their variable by index.
  model->variables.clear();
  for (UINT32 i = 0; i < GetVariableCount(); i++) {
    VARIABLE_INFO *v = GetVariableInfo(i);
    TemplateVariable tv;
    tv.guid = v->Guid;
    // A name that fills the whole array has no terminator, so the count stops at
    // VARIABLE_NAME_CHARS.
    size_t n = 0;
    while (n < VARIABLE_NAME_CHARS && v->Name[n]) n++;
    tv.name.assign(v->Name, v->Name + n);
    tv.attributes = v->Attributes;
    tv.varstore_id = v->VarstoreId;
    tv.flags = v->Flags;
    tv.size = v->Size;
    tv.name_string_id = v->NameStringId;
    model->variables.push_back(tv);
  }

  model->form_sets.clear();
  model->form_package_lengths.clear();
  UINT32 sets = IndexTableCount(gFormModel.FormSetTable);
  for (UINT32 k = 0; k < sets; k++) {
    FORM_SET_RECORD r;
    memcpy(&r, (const uint8_t *)gFormModel.FormSetTable + gFormModel.FormSetTable->Offsets[k], sizeof(r));
    model->form_sets.push_back(r);
    // Form set 0 is the root page's and gets no length, so the length of form set k is entry k -
    // 1.
    if (k == 0) continue;
    uint32_t length = 0;
    for (UINTN i = 0; i + 1 < gFormModel.PackageListCount; i++) {
      const PACKAGE_LIST_ENTRY &e = gFormModel.PackageLists[i];
      // Class and subclass must match as well as the GUID. With no matching list the length stays
      // 0.
      if (!e.FormsPackage || e.Class != r.Class || e.SubClass != r.SubClass) continue;
      EFI_GUID g;
      // The form set op comes first in the package, so its GUID is at byte 6, after the 4-byte
      // package header and the 2-byte op header.
      memcpy(&g, e.FormsPackage + 6, sizeof(g));
      if (EfiGuidEqual(&g, &r.Guid)) {
        length = PackageLength(e.FormsPackage);
        break;
      }
    }
    model->form_package_lengths.push_back(length);
  }
  return true;
}

}  // namespace

bool DeriveFormTemplate(TemplateModel *model, const std::vector<Bytes> &package_lists, std::string *error) {
  std::string ignored;
  // Callers may pass no error string. A local one takes its place, so the code below can write
  // without testing.
  if (!error) error = &ignored;
  if (host::Machine::current()) {
    *error = "the form template is made on a machine of its own; another one exists";
    return false;
  }
  if (model->pages.size() != 1) {
    *error = "the template to extend must hold the root page only";
    return false;
  }
  ProductGlobals saved;
  saved.Clear();
  bool ok = false;
  {
    // The block ends the machine's life before the final Restore, so its teardown still runs with
    // the scratch globals.
    host::MachineOptions options;
    auto machine = std::make_unique<host::Machine>(options);
    if (!host::InstallHiiServices(*machine, machine->options().board, error)) {
      saved.Restore();
      return false;
    }
    RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table());
    // Names of name/value varstores are read in the platform language.
    const char language[] = "en-US";
    machine->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid,
                           EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                           sizeof(language), (void *)language);
    // The model points into this buffer during the parse, so it must stay alive and unmoved until
    // the capture is done.
    Bytes section = BuildEngineDataSection(*model);
    UseTemplateSection(section);
    HiiFormsDriver driver(machine->system_table(), kTemplateDriverGuid, package_lists, HiiFormsDriver::Storage::Memory);
    if (driver.Install(error)) {
      EFI_STATUS status = ParseAllFormSets();
      if (EFI_ERROR(status)) *error = "the forms could not be parsed (status " + std::to_string(status) + ")";
      else ok = CaptureTemplate(model, error);
      // Frees what the parse made, also when it failed, and only after the capture has read it.
      FreeFormEngineState();
    }
    // Reached after a failed Install too, as are the library destructors, while the machine they
    // need still exists.
    driver.Uninstall();
    RunLibraryDestructors(machine->firmware_image_handle(), machine->system_table());
  }
  saved.Restore();
  return ok;
}

}  // namespace fwtools
