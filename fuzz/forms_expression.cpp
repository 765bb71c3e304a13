// Fuzz target: the IFR expression evaluator and the value-expression evaluator. The input
// is the expression bytes of a SUPPRESS_IF in a fixed small form set: a buffer varstore
// with three questions that have values (a numeric, a checkbox, a string), strings for the
// string operators, a rule for RULE_REF, and the SUPPRESS_IF around a fourth question. The
// engine parses the set and loads its values; then the condition is evaluated as the
// question's condition, as an expression on its own, and by the value-expression
// evaluator over the same scope. Only the forms package changes from input to input; the
// machine lives for the whole run (fuzz/forms_fuzz_machine.h). A crash, a hang or pool
// left behind is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "forms/control_conditions.h"
#include "forms/expression_stack.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_expression.h"
#include "fuzz/forms_fuzz_machine.h"
#include "tools/ifr/ifr_builder.h"

namespace {

using fwtools::Bytes;

constexpr EFI_GUID kListGuid = {0x6B2E81D4, 0x3C07, 0x4F5A, {0x8E, 0x19, 0xA2, 0x44, 0x7D, 0x0C, 0xB6, 0x31}};
constexpr EFI_GUID kFormSetGuid = {0x6B2E81D4, 0x3C07, 0x4F5A, {0x8E, 0x19, 0xA2, 0x44, 0x7D, 0x0C, 0xB6, 0x32}};
constexpr EFI_GUID kStoreGuid = {0x6B2E81D4, 0x3C07, 0x4F5A, {0x8E, 0x19, 0xA2, 0x44, 0x7D, 0x0C, 0xB6, 0x33}};

constexpr uint16_t kStoreId = 1;
constexpr uint16_t kGovernedQuestion = 4;  // the question inside the SUPPRESS_IF
// Inputs past this are cut: an expression longer than a few thousand ops reaches nothing
// a shorter one does not, and its run only takes longer.
constexpr size_t kMaxExpressionBytes = 8192;

// The form set around the expression: the ops before the expression (up to and including
// the SUPPRESS_IF) and those after it, and the strings.
struct FormSetParts {
  Bytes before;
  Bytes after;
  fwtools::IfrStrings strings;
};

FormSetParts BuildParts() {
  FormSetParts parts;
  fwtools::IfrStrings &s = parts.strings;
  uint16_t title = s.Add(u"Expressions");
  uint16_t help = s.Add(u"Expressions under the fuzzer");
  uint16_t number = s.Add(u"Number");
  uint16_t flag = s.Add(u"Flag");
  uint16_t name = s.Add(u"Name");
  uint16_t governed = s.Add(u"Governed");
  // Texts for STRING_REF1, CATENATE, FIND, MID, TOKEN, SPAN, MATCH and TO_UINT.
  s.Add(u"Alpha Beta, Gamma");
  s.Add(u"0x1F");
  s.Add(u"beta");
  s.Add(u"*a?p*");

  fwtools::IfrBuilder b;
  b.FormSet(kFormSetGuid, title, help);
  b.DefaultStore(title, 0);
  b.Varstore(kStoreId, kStoreGuid, 32, "ExprStore");
  b.Rule(1).EqIdVal(1, 5).End();
  b.Form(1, title);
  b.Numeric({number, help, 1, kStoreId, 0, 0}, EFI_IFR_NUMERIC_SIZE_1, 0, 200, 1, true)
      .Default(0, EFI_IFR_TYPE_NUM_SIZE_8, 5)
      .End();
  b.CheckBox({flag, help, 2, kStoreId, 1, 0}, EFI_IFR_CHECKBOX_DEFAULT);
  b.String({name, help, 3, kStoreId, 2, 0}, 0, 8);
  b.SuppressIf();
  size_t at = b.Offset();
  b.Numeric({governed, help, kGovernedQuestion, kStoreId, 18, 0}, EFI_IFR_NUMERIC_SIZE_2, 0, 1000, 1);
  b.End();  // SUPPRESS_IF
  b.End();  // form
  b.End();  // form set
  const Bytes &ops = b.Ops();
  parts.before.assign(ops.begin(), ops.begin() + at);
  parts.after.assign(ops.begin() + at, ops.end());
  return parts;
}

class Harness {
 public:
  Harness() : parts_(BuildParts()), string_packages_(parts_.strings.Packages()) {}

  void Run(const uint8_t *data, size_t size) {
    size = std::min(size, kMaxExpressionBytes);
    Bytes ops = parts_.before;
    ops.insert(ops.end(), data, data + size);
    ops.insert(ops.end(), parts_.after.begin(), parts_.after.end());
    machine_.StartInput();
    std::unique_ptr<fwtools::HiiFormsDriver> driver =
        machine_.Publish(fwtools::FormsPackageList(kListGuid, fwtools::HiiPackage(EFI_HII_PACKAGE_FORMS, ops), string_packages_));
    if (driver && !EFI_ERROR(ParseAllFormSets())) {
      // The questions' values come from the variable cache; without it they read as 0.
      LoadVariableCache(nullptr);
      Evaluate((UINT64)(UINTN)driver->hii_handles()[0]);
    }
    fuzzforms::FormsFuzzMachine::FreeEngine(std::move(driver));
    machine_.EndInput();
  }

 private:
  // Evaluates the SUPPRESS_IF of the model's copy of the forms package three ways.
  void Evaluate(UINT64 handle) {
    CONTROL_INFO *governed = FindControl(kGovernedQuestion);
    if (governed && governed->Condition) EvaluateControlCondition(governed);
    const UINT8 *suppressIf = ModelSuppressIf(handle);
    if (!suppressIf) return;
    // A record of the governed question (its own, when the parser made one) whose
    // condition is the SUPPRESS_IF, whatever the parser made of the bytes in between.
    CONTROL_INFO record;
    memset(&record, 0, sizeof(record));
    if (governed) memcpy(&record, governed, sizeof(record));
    record.HiiHandle = handle;
    record.QuestionId = kGovernedQuestion;
    record.Condition = (UINT8 *)suppressIf;
    EXPR_VALUE result;
    UINTN length = 0;
    EvaluateIfrExpression(&record, &result, &length);
    EvaluateConditionScope(suppressIf, &record, &result);
  }

  // The first control of the question on any page.
  static CONTROL_INFO *FindControl(UINT16 question) {
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      UINT32 position = 0;
      CONTROL_INFO *control = nullptr;
      if (!EFI_ERROR(FindPageControlByQuestionId(p, question, &position)) &&
          !EFI_ERROR(GetPageControl(p, position, &control)))
        return control;
    }
    return nullptr;
  }

  // The SUPPRESS_IF in the model's copy of the list's forms package (after its 4-byte
  // header and the ops before it), or null when the model holds no such copy.
  const UINT8 *ModelSuppressIf(UINT64 handle) const {
    const UINT8 *package = nullptr;
    for (UINTN i = 0; i + 1 < gFormModel.PackageListCount; i++)
      if (gFormModel.PackageLists[i].HiiHandle == handle) package = gFormModel.PackageLists[i].FormsPackage;
    if (!package) return nullptr;
    uint32_t header;
    memcpy(&header, package, sizeof(header));
    size_t offset = sizeof(header) + parts_.before.size() - 2;
    if ((header & 0xFFFFFF) < offset + 2 || package[offset] != EFI_IFR_SUPPRESS_IF_OP) return nullptr;
    return package + offset;
  }

  FormSetParts parts_;
  std::vector<Bytes> string_packages_;
  fuzzforms::FormsFuzzMachine machine_{"fuzz_forms_expression"};
};

Harness *gHarness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gHarness) gHarness = new Harness();
  gHarness->Run(data, size);
  return 0;
}
