// Fuzz target: HII package lists through the form-set parser, the conditions and the value
// paths. Each input is published by a driver of its own, first as the package list it is
// and, when the HII database refuses its framing, as the IFR of a forms package in a sound
// list; the engine then parses every form set, the harness reads back every record of the
// model the way the model's text dump does (strings, variables, each control's storage,
// defaults and condition), the values of a few pages are loaded and submitted, and it is
// all freed. A crash, a hang or pool left behind is a finding. The machine lives for the
// whole run (fuzz/forms_fuzz_machine.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/pool.h"
#include "common/strings.h"
#include "forms/control_conditions.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/page_values.h"
#include "forms/question_values.h"
#include "fuzz/forms_fuzz_machine.h"
#include "tools/ifr/ifr_builder.h"

namespace {

using fwtools::Bytes;

constexpr EFI_GUID kListGuid = {0x4F1D2C3B, 0x6A59, 0x4877, {0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0, 0x0F}};

// How many controls of the first pages have their values loaded and submitted: each reload
// and submit goes through the driver's configuration strings, the slowest path of a run.
constexpr UINT32 kValueControlBudget = 12;
// How many conditions are evaluated. A control's condition is the walk from its outermost
// condition op down to the control, evaluating each scope on the way, and the controls of
// one scope share that walk: evaluating it again for each of them (thousands in a mutated
// form set with deep nesting) cost most of a run and reached nothing new. So each
// outermost condition is evaluated once, for the first control under it, up to this many.
constexpr UINT32 kConditionBudget = 64;

volatile UINT8 gTouched = 0;

class Harness {
 public:
  void Run(const uint8_t *data, size_t size) {
    machine_.StartInput();
    std::unique_ptr<fwtools::HiiFormsDriver> driver = Publish(data, size);
    if (driver && !EFI_ERROR(ParseAllFormSets())) {
      ReadModel();
      RunValuePaths();
    }
    fuzzforms::FormsFuzzMachine::FreeEngine(std::move(driver));
    machine_.EndInput();
  }

 private:
  // A driver with the input registered, or null when the database refuses it both ways.
  // A list whose own length field disagrees with the input gets the input's length, so the
  // package walk behind it is what is tried. An input too short for the list header is
  // only tried as IFR: the database, like any UEFI one, reads the header it is given.
  std::unique_ptr<fwtools::HiiFormsDriver> Publish(const uint8_t *data, size_t size) {
    if (size >= sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
      Bytes input(data, data + size);
      uint32_t length = uint32_t(input.size());
      memcpy(input.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &length, sizeof(length));
      if (auto driver = machine_.Publish(std::move(input))) return driver;
    }
    Bytes forms = fwtools::HiiPackage(EFI_HII_PACKAGE_FORMS, Bytes(data, data + std::min<size_t>(size, 0xFFFF00)));
    fwtools::IfrStrings strings;
    strings.Add(u"Fuzz");
    return machine_.Publish(fwtools::FormsPackageList(kListGuid, forms, strings.Packages()));
  }

  // Reads what the model's text dump reads, through the same accessors, without making
  // the text (its formatting is the tools' code, and was most of a run's time): the title
  // and prompt strings, every variable record, each control's record with its stored
  // defaults, its storage and its condition, so fuzzed IFR reaches the expression
  // evaluator.
  static void ReadModel() {
    std::vector<const UINT8 *> evaluated;
    for (UINT32 v = 0; v < GetVariableCount(); v++) {
      if (VARIABLE_INFO *info = GetVariableInfo(v)) Touch(info, sizeof(*info));
    }
    for (UINT32 p = 0; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      if (!page) continue;
      Touch(page, PAGE_INFO_SIZE(page->ControlCount));
      ReadString(page->HiiHandle, page->TitleStringId);
      if (!gFormModel.Parsed || !gFormModel.ControlArea) continue;
      for (UINT32 c = 0; c < page->ControlCount; c++)
        ReadControl((CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[c]), page->HiiHandle, &evaluated);
    }
  }

  static void ReadControl(CONTROL_INFO *control, UINT64 pageHandle, std::vector<const UINT8 *> *evaluated) {
    Touch(control, CONTROL_INFO_SIZE(control->DefaultWidth, control->DefaultCount));
    ReadString(control->HiiHandle ? control->HiiHandle : pageHandle, control->PromptStringId);
    const UINT8 *op = control->QuestionOp;
    if (op && IfrIsQuestionOp(op[0]) && op[0] != EFI_IFR_REF_OP && op[0] != EFI_IFR_ACTION_OP) {
      UINT32 saved = gFormModel.CurrentPageIndex;
      gFormModel.CurrentPageIndex = control->PageIndex;
      GetQuestionVarOffset(op);
      gFormModel.CurrentPageIndex = saved;
      if (!GetControlValueWidth(control)) GetQuestionWidth(op);
    }
    const UINT8 *condition = control->Condition;
    if (!condition || evaluated->size() >= kConditionBudget ||
        std::find(evaluated->begin(), evaluated->end(), condition) != evaluated->end())
      return;
    evaluated->push_back(condition);
    EvaluateControlCondition(control);
  }

  static void ReadString(UINT64 handle, UINT16 id) {
    if (!handle || !id) return;
    CHAR16 *text = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)handle, id, u"en-US");
    if (text) Touch(text, (WideStringLength(text) + 1) * sizeof(CHAR16));
    FreePoolBuffer(text);
  }

  // Reads every byte, so the sanitizer sees a record that runs past its buffer.
  static void Touch(const void *bytes, size_t size) {
    const volatile UINT8 *p = (const volatile UINT8 *)bytes;
    UINT8 sum = 0;
    for (size_t i = 0; i < size; i++) sum = UINT8(sum + p[i]);
    gTouched = UINT8(gTouched + sum);
  }

  // The value paths of the first pages that fit the budget. A page's submit also walks
  // every page its REF controls lead to, so what counts is every control it reaches.
  static void RunValuePaths() {
    if (EFI_ERROR(LoadVariableCache(nullptr))) return;
    UINT32 budget = kValueControlBudget;
    for (UINT32 p = 1; p < GetPageCount() && budget; p++) {
      UINT32 count = 0;
      if (EFI_ERROR(GetPageControlCount(p, &count)) || count > budget) continue;
      UINT32 reached = ControlsReached(p, budget);
      if (reached > budget) continue;
      budget -= std::max<UINT32>(reached, 1);
      for (UINT32 c = 0; c < count; c++) {
        CONTROL_INFO *control = nullptr;
        if (!EFI_ERROR(GetPageControl(p, c, &control))) LoadControlValue(control);
      }
      SubmitPageValues(p);
      ClearVisitedPages();
    }
  }

  // The controls of the page and of every page its REF controls reach, each page once;
  // counting stops past Limit.
  static UINT32 ControlsReached(UINT32 page, UINT32 limit) {
    std::vector<bool> seen(GetPageCount());
    std::vector<UINT32> todo{page};
    seen[page] = true;
    UINT32 total = 0;
    while (!todo.empty() && total <= limit) {
      UINT32 p = todo.back();
      todo.pop_back();
      UINT32 count = 0;
      if (EFI_ERROR(GetPageControlCount(p, &count))) continue;
      total += count;
      for (UINT32 c = 0; c < count && total <= limit; c++) {
        CONTROL_INFO *control = nullptr;
        if (EFI_ERROR(GetPageControl(p, c, &control)) || !control) continue;
        UINT32 target = control->TargetPageIndex;
        if (target == CONTROL_TARGET_NONE || target >= seen.size() || seen[target]) continue;
        seen[target] = true;
        todo.push_back(target);
      }
    }
    return total;
  }

  fuzzforms::FormsFuzzMachine machine_{"fuzz_forms_parse"};
};

Harness *gHarness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gHarness) gHarness = new Harness();
  gHarness->Run(data, size);
  return 0;
}
