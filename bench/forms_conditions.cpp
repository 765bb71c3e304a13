// The page refresh of the board's forms: after one question's value changed, the condition
// of every control of every page is evaluated again (what setup does before it redraws),
// in microseconds for the whole model.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/tools/engine_data.h"
#include "common/globals.h"
#include "engine/hii_strings.h"
#include "engine/variable_cache.h"
#include "forms/control_conditions.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "forms/question_values.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/ifr/model/form_template.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace {

// One machine with the board's forms parsed and their values loaded.
class BoardForms {
 public:
  // section_ is initialised before this body runs, so UseTemplateSection receives a finished
  // section. The body then goes from the machine and its services to the language, the template
  // and the published package lists, and parses last, since the parse works on what those steps
  // set up.
  BoardForms() : section_(fwtools::BuildEngineDataSection(x120m::BoardTemplateModel())) {
    machine_ = std::make_unique<host::Machine>(host::MachineOptions{});
    std::string error;
    host::InstallHiiServices(*machine_, machine_->options().board, &error);
    RunLibraryConstructors(machine_->firmware_image_handle(), machine_->system_table());
    const char language[] = "en-US";
    machine_->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(language), (void *)language);
    fwtools::UseTemplateSection(section_);
    EFI_GUID device = {0x77, 0x66, 0x56, {1, 2, 3, 4, 5, 6, 7, 8}};
    driver_ = std::make_unique<fwtools::HiiFormsDriver>(machine_->system_table(), device, x120m::BoardFormPackageLists(),
                                                        fwtools::HiiFormsDriver::Storage::Memory);
    driver_->Install(&error);
    // The cache is loaded only after a successful parse; an error from either leaves ok_ false,
    // and the benchmark then skips.
    ok_ = !EFI_ERROR(ParseAllFormSets()) && !EFI_ERROR(LoadVariableCache(nullptr));
  }
  // Engine buffers go first, then the driver, then the libraries, while the machine whose system
  // table they were given still exists. The globals reset at the end outlive this object, so a
  // later instance would otherwise start with this one's state.
  ~BoardForms() {
    FreeValueBuffers(&gVariableCache, GetVariableCount());
    FreeVariableCache();
    FreeFormEngineState();
    driver_->Uninstall();
    driver_.reset();
    RunLibraryDestructors(machine_->firmware_image_handle(), machine_->system_table());
    machine_.reset();
    ForgetHiiProtocols();
    gFormModel = FORM_MODEL{};
    ForgetFormEngineState();
  }
  bool ok() const { return ok_; }

  // The first question of the model that some condition tests (the page refresh follows
  // its change), else the first question with storage.
  CONTROL_INFO *TestedQuestion() {
    CONTROL_INFO *first = nullptr;
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      for (UINT32 c = 0; page && c < page->ControlCount; c++) {
        CONTROL_INFO *control = nullptr;
        if (EFI_ERROR(GetPageControl(p, c, &control)) || !control || !control->QuestionOp) continue;
        // Kept only as the fallback; the scan goes on, since a later control may carry a tested
        // condition.
        if (control->VariableIndex && GetQuestionWidth(control->QuestionOp) && !first) first = control;
        const UINT8 *cond = control->Condition;
        // The low seven bits of an opcode's second byte are its length, the top bit its scope
        // flag. A suppress-if header 0A 82 is 2 bytes long, so the test opcode is read at cond + 2
        // and its question id at cond + 4.
        if (cond && cond[0] != EFI_IFR_END_OP && (cond + (cond[1] & 0x7F))[0] == EFI_IFR_EQ_ID_VAL_OP) {
          UINT16 id;
          // Copied bytewise because the id may lie at an odd address in the opcode stream.
          memcpy(&id, cond + (cond[1] & 0x7F) + 2, 2);
          // The id is looked up on the same page only; without a match the outer scan moves to the
          // next control.
          for (UINT32 q = 0; q < page->ControlCount; q++) {
            CONTROL_INFO *tested = nullptr;
            if (!EFI_ERROR(GetPageControl(p, q, &tested)) && tested && tested->QuestionOp &&
                tested->QuestionId == id && tested->VariableIndex)
              return tested;
          }
        }
      }
    }
    return first;
  }

  // Every control of every page once; the number of controls evaluated.
  size_t EvaluateAll(UINT32 *Hidden) {
    size_t n = 0;
    *Hidden = 0;
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      for (UINT32 c = 0; page && c < page->ControlCount; c++) {
        CONTROL_INFO *control = nullptr;
        if (EFI_ERROR(GetPageControl(p, c, &control)) || !control) continue;
        // Only suppressed controls count as hidden; n counts them along with the rest.
        if (EvaluateControlCondition(control) == CONDITION_SUPPRESS) (*Hidden)++;
        n++;
      }
    }
    return n;
  }

  host::Machine &machine() { return *machine_; }

 private:
  fwtools::Bytes section_;
  std::unique_ptr<host::Machine> machine_;
  // Declared after machine_, so that implicit destruction would also release the driver first.
  std::unique_ptr<fwtools::HiiFormsDriver> driver_;
  bool ok_ = false;
};

void BM_RefreshEveryPageOfTheBoard(benchmark::State &state) {
  BoardForms board;
  if (!board.ok()) {
    state.SkipWithError("the board's forms did not parse");
    return;
  }
  CONTROL_INFO *question = board.TestedQuestion();
  if (!question) {
    state.SkipWithError("no question with storage");
    return;
  }
  UINT16 offset = GetControlVarOffset(question);
  UINT16 width = GetQuestionWidth(question->QuestionOp);
  // SetQuestionValue is given the address of one UINT64, so a wider question, such as a long
  // string, is cut to its 8 bytes.
  if (width > 8) width = 8;
  UINT64 value = 0;
  size_t controls = 0;
  UINT32 hidden = 0;
  for (auto _ : state) {
    // Flips between 1 and 0, starting with 1, so each pass writes a value different from the
    // previous pass's.
    value ^= 1;
    SetQuestionValue(question->VariableIndex, offset, width, &value);
    controls = board.EvaluateAll(&hidden);
    benchmark::DoNotOptimize(hidden);
  }
  board.machine().log.Clear();
  board.machine().status_codes.Clear();
  state.counters["controls"] = double(controls);
  // The inverted rate is elapsed time divided by controls evaluated: 2000 controls in passes of
  // 100 microseconds give 50 nanoseconds each.
  state.counters["per_control"] = benchmark::Counter(double(controls) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefreshEveryPageOfTheBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
