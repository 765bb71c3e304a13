// The form-set parser over a synthetic form set of many questions and over the board's own
// forms: time per question, and how the cost grows with the number of questions (the
// complexity fit, and the time of twice the questions against the time of once).
//
// The parser's own time: the simulated machine's pool keeps a ledger of every block (an
// ordered map, a fill pattern, leak reports), which costs far more per allocation than a
// firmware pool and would take nearly half of a parse. So the parses are timed over a lean
// pool: the boot services' AllocatePool hands out host-heap blocks behind a small tag and
// no ledger, about what a firmware pool's free list costs. What the ledger would add is
// measured apart (BM_PoolLedgerShare: the same parse over each pool, interleaved).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/tools/engine_data.h"
#include "common/globals.h"
#include "engine/hii_strings.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/ifr/ifr_builder.h"
#include "tools/ifr/model/form_template.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace {

using fwtools::Bytes;

constexpr EFI_GUID kFormSet = {0x1B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF0}};
constexpr EFI_GUID kStore = {0x1B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF1}};
constexpr EFI_GUID kList = {0x1B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF2}};

// `questions` questions over forms of 250 each: one-ofs with options and defaults,
// numerics, checkboxes and strings, every fourth inside a condition.
Bytes SyntheticList(uint32_t questions) {
  fwtools::IfrBuilder b;
  b.FormSet(kFormSet, 1, 2).Class(1).SubClass(0);
  b.Varstore(1, kStore, 0xFFFF, "Synthetic");
  uint32_t forms = (questions + 249) / 250;
  uint16_t id = 1;
  for (uint32_t f = 0; f < forms; f++) {
    b.Form(uint16_t(100 + f), 3);
    if (f + 1 < forms) b.Ref({4, 2, uint16_t(0x8000 + f), 0, 0, 0}, uint16_t(101 + f));
    for (uint32_t q = 0; q < 250 && id <= questions; q++, id++) {
      fwtools::IfrQuestion question{5, 2, id, 1, uint16_t((id * 2) % 0xFFF0), 0};
      if (q % 4 == 0) b.SuppressIf().EqIdVal(uint16_t(id - 1), 1);
      switch (q % 4) {
        case 0:
          b.OneOf(question, EFI_IFR_NUMERIC_SIZE_1)
              .Option(6, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 0)
              .Option(7, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1)
              .End();
          break;
        case 1:
          b.Numeric(question, EFI_IFR_NUMERIC_SIZE_2, 0, 1000, 1, true)
              .Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_16, 500)
              .End();
          break;
        case 2: b.CheckBox(question, EFI_IFR_CHECKBOX_DEFAULT); break;
        default: b.String(question, 0, 8); break;
      }
      if (q % 4 == 0) b.End();
    }
    b.End();
  }
  b.End();
  fwtools::IfrStrings strings;
  for (const char16_t *t : {u"Synthetic", u"Help", u"Form", u"Next", u"Question", u"Off", u"On"}) strings.Add(t);
  return fwtools::FormsPackageList(kList, b.FormsPackage(), strings.Packages());
}

// The lean pool. Its FreePool passes the machine's own blocks to the machine's FreePool
// (the machine's services hand the driver pool copies, and blocks handed out before the
// switch stay the machine's; the machine's ledger then holds only those few, so asking it
// is cheap) and gives back its own, which carry a tag in front.
namespace lean_pool {

constexpr uint64_t kTag = 0x6C65616E706F6F6CULL;  // "leanpool"
host::Pool *gMachinePool = nullptr;
EFI_FREE_POOL gMachineFree = nullptr;

EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t *block = (uint64_t *)malloc(size + 16);  // 16 bytes keep the 16-byte alignment
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  block[0] = kTag;
  block[1] = size;
  *buffer = block + 2;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Free(VOID *buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (gMachinePool->Owns(buffer)) return gMachineFree(buffer);
  uint64_t *block = (uint64_t *)buffer - 2;
  if (block[0] != kTag) return EFI_INVALID_PARAMETER;
  block[0] = 0;
  free(block);
  return EFI_SUCCESS;
}

}  // namespace lean_pool

// One machine with HII services and a template, kept while the benchmarks run; its pool is
// the lean one unless the machine's own is asked for.
class Bench {
 public:
  explicit Bench(const fwtools::TemplateModel &model) : section_(fwtools::BuildEngineDataSection(model)) {
    machine_ = std::make_unique<host::Machine>(host::MachineOptions{});
    std::string error;
    host::InstallHiiServices(*machine_, machine_->options().board, &error);
    RunLibraryConstructors(machine_->firmware_image_handle(), machine_->system_table());
    const char language[] = "en-US";
    machine_->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(language), (void *)language);
    fwtools::UseTemplateSection(section_);
    EFI_BOOT_SERVICES *bs = machine_->boot_services();
    machine_allocate_ = bs->AllocatePool;
    machine_free_ = bs->FreePool;
    lean_pool::gMachinePool = &machine_->pool;
    lean_pool::gMachineFree = machine_free_;
    bs->FreePool = lean_pool::Free;
    UseMachinePool(false);
  }
  ~Bench() {
    FreeFormEngineState();
    for (auto &d : drivers_) d->Uninstall();
    drivers_.clear();
    RunLibraryDestructors(machine_->firmware_image_handle(), machine_->system_table());
    machine_->boot_services()->AllocatePool = machine_allocate_;
    machine_->boot_services()->FreePool = machine_free_;
    machine_.reset();
    ForgetHiiProtocols();
    gFormModel = FORM_MODEL{};
    ForgetFormEngineState();
  }
  void Publish(const std::vector<Bytes> &lists) {
    EFI_GUID device = {0x77, 0x66, 0x55, {1, 2, 3, 4, 5, 6, 7, uint8_t(drivers_.size())}};
    drivers_.push_back(std::make_unique<fwtools::HiiFormsDriver>(machine_->system_table(), device, lists,
                                                                 fwtools::HiiFormsDriver::Storage::Memory));
    std::string error;
    drivers_.back()->Install(&error);
  }
  void Unpublish() {
    for (auto &d : drivers_) d->Uninstall();
    drivers_.clear();
  }
  // Blocks from now on come from the machine's ledgered pool (true) or the lean one.
  void UseMachinePool(bool machine) {
    machine_->boot_services()->AllocatePool = machine ? machine_allocate_ : lean_pool::Allocate;
  }
  // One whole parse and release of the model; the log the parse leaves is dropped.
  void ParseOnce() {
    ParseAllFormSets();
    FreeFormModel();
    machine_->log.Clear();
    machine_->status_codes.Clear();
  }

 private:
  Bytes section_;
  std::unique_ptr<host::Machine> machine_;
  EFI_ALLOCATE_POOL machine_allocate_ = nullptr;
  EFI_FREE_POOL machine_free_ = nullptr;
  std::vector<std::unique_ptr<fwtools::HiiFormsDriver>> drivers_;
};

void BM_ParseSyntheticQuestions(benchmark::State &state) {
  uint32_t questions = uint32_t(state.range(0));
  Bench bench(x120m::BoardTemplateModel());
  bench.Publish({SyntheticList(questions)});
  for (auto _ : state) bench.ParseOnce();
  state.SetComplexityN(questions);
  state.counters["per_question"] =
      benchmark::Counter(double(questions) * double(state.iterations()), benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseSyntheticQuestions)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Twice the questions against once, measured side by side: the ratio of the two times.
void BM_TwiceTheQuestions(benchmark::State &state) {
  Bench bench(x120m::BoardTemplateModel());
  Bytes once = SyntheticList(10000), twice = SyntheticList(20000);
  double t1 = 0, t2 = 0;
  for (auto _ : state) {
    bench.Publish({once});
    auto a = std::chrono::steady_clock::now();
    bench.ParseOnce();
    auto b = std::chrono::steady_clock::now();
    bench.Unpublish();
    bench.Publish({twice});
    auto c = std::chrono::steady_clock::now();
    bench.ParseOnce();
    auto d = std::chrono::steady_clock::now();
    bench.Unpublish();
    t1 += std::chrono::duration<double>(b - a).count();
    t2 += std::chrono::duration<double>(d - c).count();
  }
  state.counters["time_20000_over_10000"] = t1 > 0 ? t2 / t1 : 0;
}
BENCHMARK(BM_TwiceTheQuestions)->Unit(benchmark::kMillisecond);

// What the machine's pool ledger adds to a parse of 10000 questions: the same parse over
// the machine's pool and over the lean pool, alternating which goes first. The time shown
// is the parse over the machine's pool; "ledger_share" is the part of it the ledger takes.
void BM_PoolLedgerShare(benchmark::State &state) {
  Bench bench(x120m::BoardTemplateModel());
  bench.Publish({SyntheticList(10000)});
  double ledger = 0, lean = 0;
  bool ledgerFirst = true;
  auto timed = [&](bool machine) {
    bench.UseMachinePool(machine);
    auto start = std::chrono::steady_clock::now();
    bench.ParseOnce();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    double withLedger, without;
    if (ledgerFirst) {
      withLedger = timed(true);
      without = timed(false);
    } else {
      without = timed(false);
      withLedger = timed(true);
    }
    ledgerFirst = !ledgerFirst;
    state.SetIterationTime(withLedger);
    ledger += withLedger;
    lean += without;
  }
  bench.UseMachinePool(false);
  double n = double(state.iterations());
  state.counters["ledger_ms"] = ledger / n * 1e3;
  state.counters["lean_ms"] = lean / n * 1e3;
  state.counters["ledger_share"] = ledger > 0 ? (ledger - lean) / ledger : 0;
}
BENCHMARK(BM_PoolLedgerShare)->UseManualTime()->Unit(benchmark::kMillisecond);

// The board's forms parsed from their IFR, and taken over from their template.
void BM_ParseBoardForms(benchmark::State &state) {
  bool templated = state.range(0) != 0;
  fwtools::TemplateModel model = x120m::BoardTemplateModel();
  if (templated) {
    std::string error;
    if (!fwtools::DeriveFormTemplate(&model, x120m::BoardTemplatePackageLists(), &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  Bench bench(model);
  bench.Publish(x120m::BoardFormPackageLists());
  for (auto _ : state) bench.ParseOnce();
  state.SetLabel(templated ? "template taken over" : "parsed from IFR");
}
BENCHMARK(BM_ParseBoardForms)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
