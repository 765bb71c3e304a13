// The rows of the board's largest form on a 1920 x 1080 screen, in microseconds: building
// the control rows of the form under a list node, giving them a page's geometry, making
// and setting up their widgets; and, with the rows standing, bringing the page up to date
// after one question changed (conditions evaluated again, bound widgets told), both by
// the full marking walk and by the per-row comparison that the node events use.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/forms/platform_driver.h"
#include "boards/x120m/tools/engine_data.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/option_lists.h"
#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "forms/question_values.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "platform/host/board.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/widget_base.h"
#include "tools/ifr/model/form_template.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace {

constexpr INT32 kScreenWidth = 1920;
constexpr INT32 kScreenHeight = 1080;

PROPERTY_TABLE_ROW Row(UINT32 key, UINT32 code, UINT32 value) {
  PROPERTY_TABLE_ROW r = {};
  r.NodeKey = key;
  r.PropertyCode = code;
  memcpy(r.Value, &value, sizeof(value));
  return r;
}

// The geometry a page gives its control rows (in the 1024 x 768 design's units, scaled by
// the property table): a row group spans the list, its prompt the left part and the value
// widget the right part; each node's rows end with a code-0 row, the table with key 0.
std::vector<PROPERTY_TABLE_ROW> RowGeometry() {
  std::vector<PROPERTY_TABLE_ROW> t;
  auto node = [&t](UINT32 key, std::initializer_list<std::pair<UINT32, UINT32>> props) {
    for (const auto &p : props) t.push_back(Row(key, p.first, p.second));
    t.push_back(Row(key, 0, 0));
  };
  node(NODE_KEY_ROW_GROUP, {{PROP_WIDTH, 640}, {PROP_HEIGHT, 24}});
  for (UINT32 prompt : {NODE_KEY_PROMPT, NODE_KEY_SUBMENU, NODE_KEY_SUBTITLE, NODE_KEY_TEXT_PROMPT,
                        NODE_KEY_CHECKBOX_PROMPT, NODE_KEY_ONE_OF_PROMPT})
    node(prompt, {{PROP_X, 8}, {PROP_WIDTH, 360}, {PROP_HEIGHT, 24}, {PROP_FONT_SIZE, 16}, {PROP_TEXT_COLOR, 0xFFFFFF}});
  for (UINT32 value : {NODE_KEY_CHECKBOX_VALUE, NODE_KEY_TEXT_VALUE, NODE_KEY_ONE_OF_VALUE, NODE_KEY_PASSWORD_VALUE,
                       NODE_KEY_DATE_VALUE, NODE_KEY_TIME_VALUE, NODE_KEY_EDIT_VALUE})
    node(value, {{PROP_X, 380}, {PROP_WIDTH, 240}, {PROP_HEIGHT, 24}, {PROP_FONT_SIZE, 16}, {PROP_TEXT_COLOR, 0xC0C0C0}});
  t.push_back(Row(0, 0, 0));
  return t;
}

// One host machine with the board's forms parsed and their values loaded, the driver's
// own strings registered, and the toolkit's screen (1920 x 1080, with a page layer) set up
// at the scale of that screen. The destructor takes it all down and says what the pool
// still holds.
class BoardScreen {
 public:
  BoardScreen() {
    // The board's template derived from its own form sets, as the board's image carries it.
    fwtools::TemplateModel model = x120m::BoardTemplateModel();
    std::string error;
    if (!fwtools::DeriveFormTemplate(&model, x120m::BoardTemplatePackageLists(), &error)) return;
    section_ = fwtools::BuildEngineDataSection(model);
    machine_ = std::make_unique<host::Machine>(host::MachineOptions{});
    host::InstallHiiServices(*machine_, machine_->options().board, &error);
    RunLibraryConstructors(machine_->firmware_image_handle(), machine_->system_table());
    gEngineImageHandle = machine_->firmware_image_handle();
    gEngineSystemTable = machine_->system_table();
    gEngineBootServices = machine_->boot_services();
    gEngineRuntimeServices = machine_->runtime_services();
    const char language[] = "en-US";
    machine_->variables.Set(u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(language), (void *)language);
    // The board's NVRAM as it leaves the factory, then its platform driver publishing the
    // form sets with NVRAM storage.
    std::ifstream seed_file(std::string(FW_BENCH_SOURCE_DIR) + "/boards/x120m/nvram-seed.txt", std::ios::binary);
    std::string seed_text((std::istreambuf_iterator<char>(seed_file)), std::istreambuf_iterator<char>());
    std::vector<host::SeedVariable> seed;
    if (seed_text.empty() || !host::ParseNvramSeed(seed_text, "nvram-seed.txt", &seed, &error)) return;
    for (const host::SeedVariable &v : seed)
      machine_->variables.Set((const CHAR16 *)v.name.c_str(), &v.guid, v.attributes, v.data.size(), (void *)v.data.data());
    fwtools::UseTemplateSection(section_);
    if (EFI_ERROR(x120m::PlatformDriverEntry(machine_->firmware_image_handle(), machine_->system_table())) ||
        EFI_ERROR(LocateHiiProtocols()))
      return;
    driver_installed_ = true;
    std::ifstream in(std::string(FW_BENCH_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (list.empty() || EFI_ERROR(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(),
                                                               nullptr, &gDriverHiiHandle)))
      return;
    if (EFI_ERROR(ParseAllFormSets()) || EFI_ERROR(LoadVariableCache(nullptr))) return;
    model_bytes_ = machine_->pool.OutstandingBytes();

    ResetFrontEndState();
    gScaleX = (float)kScreenWidth / 1024.0f;
    gScaleY = (float)kScreenHeight / 768.0f;
    screen_ = CreateWidget(nullptr);
    screen_->SetWidth(kScreenWidth);
    screen_->SetHeight(kScreenHeight);
    if (EFI_ERROR(GetRepaintManager()->InstallRoot(screen_))) return;
    CScreenSurface *surface = GetScreenSurface();
    surface->ScreenWidth = (UINT32)kScreenWidth;
    surface->ScreenHeight = (UINT32)kScreenHeight;
    gPageLayerWidget = CreateWidget(screen_);
    gPageLayerWidget->SetWidth(kScreenWidth);
    gPageLayerWidget->SetHeight(kScreenHeight);
    GetInputRouter();  // the focus manager listens for keys
    ok_ = true;
  }

  ~BoardScreen() {
    if (!machine_) return;
    if (screen_ != nullptr) screen_->DeletingDestructor(1);
    ReleaseToolkitServices();
    ResetFrontEndState();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    FreeOptionListCaches();
    FreePlatformLanguages();
    FreeBootOptionTables();
    CurrentLegacyGroup = nullptr;
    FreeFormEngineState();
    FreeValueBuffers(&gVariableCache, GetVariableCount());
    FreeVariableCache();
    for (size_t which : {x120m::kPlatformFormsDriver, x120m::kNetworkFormsDriver})
      if (driver_installed_ && x120m::BoardFormsDriver(which) != nullptr) x120m::BoardFormsDriver(which)->Uninstall();
    RunLibraryDestructors(machine_->firmware_image_handle(), machine_->system_table());
    if (machine_->pool.OutstandingBytes() != 0)
      fprintf(stderr, "pool still held after the benchmark:\n%s\n", machine_->pool.LeakReport().c_str());
    machine_.reset();
    ForgetHiiProtocols();
    ForgetCurrentLanguage();
    gDriverHiiHandle = nullptr;
    gEngineImageHandle = nullptr;
    gEngineSystemTable = nullptr;
    gEngineBootServices = nullptr;
    gEngineRuntimeServices = nullptr;
    gFormModel = FORM_MODEL{};
    ForgetFormEngineState();
  }

  bool ok() const { return ok_; }
  host::Machine &machine() { return *machine_; }
  // What the pool holds beyond the parsed model and the toolkit's standing services.
  size_t HeldBeyondModel() const { return machine_->pool.OutstandingBytes() - model_bytes_; }

  // The page of the form with the most controls.
  static UINT32 LargestPage() {
    UINT32 best = 0, most = 0;
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      if (page != nullptr && page->ControlCount > most) {
        most = page->ControlCount;
        best = p;
      }
    }
    return best;
  }

  // A question with storage that the condition of a control of the page tests, with the
  // value that makes that test true; else the page's first question with storage (value 0).
  static CONTROL_INFO *TestedQuestion(UINT32 Page, UINT16 *Compared, BOOLEAN *Tested) {
    *Compared = 0;
    *Tested = FALSE;
    PAGE_INFO *page = GetPageInfo(Page);
    CONTROL_INFO *first = nullptr;
    for (UINT32 c = 0; page && c < page->ControlCount; c++) {
      CONTROL_INFO *control = nullptr;
      if (EFI_ERROR(GetPageControl(Page, c, &control)) || !control) continue;
      if (!first && HasStorage(control)) first = control;
      const UINT8 *cond = control->Condition;
      if (!cond || cond[0] == EFI_IFR_END_OP) continue;
      const UINT8 *test = cond + (cond[1] & 0x7F);
      if (test[0] != EFI_IFR_EQ_ID_VAL_OP) continue;
      UINT16 id, value;
      memcpy(&id, test + 2, 2);
      memcpy(&value, test + 4, 2);
      CONTROL_INFO *tested = FindQuestion(control->HiiHandle, id);
      if (tested != nullptr && tested != control) {
        *Compared = value;
        *Tested = TRUE;
        return tested;
      }
    }
    return first;
  }

 private:
  // A question with a value of its own (the board's "Setup" store is variable index 0, so
  // the index alone does not tell).
  static BOOLEAN HasStorage(const CONTROL_INFO *Control) {
    return Control->QuestionOp && Control->QuestionId && GetQuestionWidth(Control->QuestionOp) &&
           GetVariableInfo(Control->VariableIndex) != nullptr;
  }
  // The question of that id in the package, with storage, on any page.
  static CONTROL_INFO *FindQuestion(UINT64 HiiHandle, UINT16 Id) {
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      for (UINT32 c = 0; page && c < page->ControlCount; c++) {
        CONTROL_INFO *control = nullptr;
        if (!EFI_ERROR(GetPageControl(p, c, &control)) && control && control->HiiHandle == HiiHandle &&
            control->QuestionId == Id && HasStorage(control))
          return control;
      }
    }
    return nullptr;
  }

  fwtools::Bytes section_;
  std::unique_ptr<host::Machine> machine_;
  bool driver_installed_ = false;
  CWidget *screen_ = nullptr;
  size_t model_bytes_ = 0;
  bool ok_ = false;
};

// The rows of one engine page under a list node that stands for the page's control list.
struct PageRows {
  LAYOUT_NODE *list = nullptr;
  UINT32 rows = 0;
};

PageRows BuildRows(UINT32 PageIndex, const PROPERTY_TABLE_ROW *Table) {
  PageRows r;
  r.list = AllocateLayoutNode(NODE_TYPE_VERTICAL_LIST, 1);
  if (r.list == nullptr) return r;
  r.list->Descriptor = AllocateNodeDescriptor(NODE_KIND_CONTROL, ITEM_KIND_FORM_CONTROLS, GetPageInfo(PageIndex));
  r.rows = BuildPageControlRows(r.list, PageIndex);
  ApplyPropertyTable(r.list, Table);
  CreateNodeWidgets(r.list);
  ApplyNodeWidgetStep(r.list, NODE_STEP_INIT);
  ProcessNodeUpdates(r.list);
  return r;
}

void TearDownRows(PageRows *Rows) {
  CEventLoop *loop = GetEventLoop();
  loop->ClearFocusChains();
  loop->ResetPointerTracking();
  DestroyNodeWidgets(Rows->list);
  FreeLayoutTree(Rows->list);
  Rows->list = nullptr;
}

UINT32 NodesWithWidgets(const LAYOUT_NODE *Node) {
  UINT32 n = Node->Widget != nullptr ? 1 : 0;
  for (const LAYOUT_NODE *c = Node->FirstChild; c != nullptr; c = c->Next) n += NodesWithWidgets(c);
  return n;
}

UINT32 NodesInState(const LAYOUT_NODE *Node, UINT8 State) {
  UINT32 n = NodeHasDescriptor(Node) && Node->Descriptor->DisplayState == State ? 1 : 0;
  for (const LAYOUT_NODE *c = Node->FirstChild; c != nullptr; c = c->Next) n += NodesInState(c, State);
  return n;
}

// Sets up the machine and the largest page; false (with the error reported) when the
// benchmark cannot run.
bool Prepare(benchmark::State &state, BoardScreen &board, UINT32 *Page) {
  if (!board.ok()) {
    state.SkipWithError("the board's forms or the screen could not be set up");
    return false;
  }
  *Page = BoardScreen::LargestPage();
  if (*Page == 0) {
    state.SkipWithError("no page with controls");
    return false;
  }
  PAGE_INFO *info = GetPageInfo(*Page);
  state.counters["form_id"] = double(info->FormId);
  state.counters["controls"] = double(info->ControlCount);
  return true;
}

void Finish(benchmark::State &state, BoardScreen &board, size_t HeldBefore) {
  // Nothing the rows took may stay behind (the option caches are allowed to: they are
  // the engine's and stand until setup ends).
  if (board.HeldBeyondModel() > HeldBefore) {
    fprintf(stderr, "rows left %zu bytes in the pool:\n%s\n", board.HeldBeyondModel() - HeldBefore,
            board.machine().pool.LeakReport().c_str());
    state.SkipWithError("the rows' teardown left pool memory behind");
  }
  board.machine().log.Clear();
  board.machine().status_codes.Clear();
}

// Rows of the largest form onto the screen: rows built, geometry applied, widgets made,
// bound and filled. The teardown is not timed.
void BM_BuildRowsOfLargestBoardForm(benchmark::State &state) {
  BoardScreen board;
  UINT32 page = 0;
  if (!Prepare(state, board, &page)) return;
  std::vector<PROPERTY_TABLE_ROW> table = RowGeometry();
  // One build outside the timing fills the engine's option caches and the toolkit's
  // singletons, so that what stays after a teardown is what stands for all of setup.
  PageRows warm = BuildRows(page, table.data());
  UINT32 rows = warm.rows, widgets = NodesWithWidgets(warm.list);
  // The geometry reached the widgets at the screen's scale.
  CWidget *group = NodeVisual(warm.list->FirstChild);
  BOOLEAN placed = group != nullptr && group->GetWidth() == ScaleX(640) && group->GetHeight() == ScaleY(24);
  TearDownRows(&warm);
  if (!placed) {
    state.SkipWithError("the rows' geometry did not reach their widgets");
    return;
  }
  size_t held = board.HeldBeyondModel();
  // The pool allocations of one build (the host's pool keeps a record of each).
  uint64_t before = board.machine().pool.allocation_count();
  PageRows counted = BuildRows(page, table.data());
  state.counters["pool_allocations"] = double(board.machine().pool.allocation_count() - before);
  TearDownRows(&counted);
  for (auto _ : state) {
    PageRows r = BuildRows(page, table.data());
    benchmark::DoNotOptimize(r.list);
    state.PauseTiming();
    TearDownRows(&r);
    state.ResumeTiming();
  }
  state.counters["rows"] = double(rows);
  state.counters["widgets"] = double(widgets);
  Finish(state, board, held);
}
BENCHMARK(BM_BuildRowsOfLargestBoardForm)->Unit(benchmark::kMicrosecond);

// The same with the teardown timed too (widgets destroyed, nodes and what they own freed).
void BM_BuildAndTearDownRowsOfLargestBoardForm(benchmark::State &state) {
  BoardScreen board;
  UINT32 page = 0;
  if (!Prepare(state, board, &page)) return;
  std::vector<PROPERTY_TABLE_ROW> table = RowGeometry();
  PageRows warm = BuildRows(page, table.data());
  UINT32 rows = warm.rows, widgets = NodesWithWidgets(warm.list);
  TearDownRows(&warm);
  size_t held = board.HeldBeyondModel();
  for (auto _ : state) {
    PageRows r = BuildRows(page, table.data());
    TearDownRows(&r);
  }
  state.counters["rows"] = double(rows);
  state.counters["widgets"] = double(widgets);
  Finish(state, board, held);
}
BENCHMARK(BM_BuildAndTearDownRowsOfLargestBoardForm)->Unit(benchmark::kMicrosecond);

// The rows of every page of the board, one page after the other (each torn down before
// the next, untimed): what visiting all of setup's forms costs in rows.
void BM_BuildRowsOfEveryBoardForm(benchmark::State &state) {
  BoardScreen board;
  UINT32 largest = 0;
  if (!Prepare(state, board, &largest)) return;
  state.counters.erase("form_id");  // those of the largest form; every form is built here
  state.counters.erase("controls");
  std::vector<PROPERTY_TABLE_ROW> table = RowGeometry();
  UINT32 rows = 0, widgets = 0;
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    PageRows warm = BuildRows(p, table.data());
    rows += warm.rows;
    widgets += NodesWithWidgets(warm.list);
    TearDownRows(&warm);
  }
  size_t held = board.HeldBeyondModel();
  for (auto _ : state) {
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PageRows r = BuildRows(p, table.data());
      benchmark::DoNotOptimize(r.list);
      state.PauseTiming();
      TearDownRows(&r);
      state.ResumeTiming();
    }
  }
  state.counters["pages"] = double(GetPageCount() - 1);
  state.counters["rows"] = double(rows);
  state.counters["widgets"] = double(widgets);
  Finish(state, board, held);
}
BENCHMARK(BM_BuildRowsOfEveryBoardForm)->Unit(benchmark::kMicrosecond);

// The refresh of a standing page after one question changed. Mode 0: every node marked by
// its kind and the levels applied; mode 1: each row's value compared with the one it
// shows, and only the changed ones raised.
void RefreshAfterOneChange(benchmark::State &state, int Mode) {
  BoardScreen board;
  UINT32 page = 0;
  if (!Prepare(state, board, &page)) return;
  UINT16 compared = 0;
  BOOLEAN tested = FALSE;
  CONTROL_INFO *question = BoardScreen::TestedQuestion(page, &compared, &tested);
  if (question == nullptr) {
    state.SkipWithError("no question with storage");
    return;
  }
  std::vector<PROPERTY_TABLE_ROW> table = RowGeometry();
  PageRows r = BuildRows(page, table.data());
  UINT32 widgets = NodesWithWidgets(r.list);
  UINT16 offset = GetControlVarOffset(question);
  UINT16 width = GetQuestionWidth(question->QuestionOp);
  if (width > 8) width = 8;
  // Alternates between the value the condition tests for and another one, so that every
  // change turns that condition over.
  UINT64 values[2] = {compared, (UINT64)(compared ^ 1)};
  UINT32 turn = 0;
  auto change = [&]() {
    SetQuestionValue(question->VariableIndex, offset, width, &values[turn]);
    turn ^= 1;
    if (Mode == 0) MarkNodesForRefresh(r.list);
    else RefreshPageNodeValues(r.list);
    ProcessNodeUpdates(r.list);
  };
  // Both values shown once, so that every node's kept value and widget text exist; the
  // rows must show the condition turned over between them.
  change();
  UINT32 grayed[2] = {NodesInState(r.list, DISPLAY_STATE_GRAYED), 0};
  change();
  grayed[1] = NodesInState(r.list, DISPLAY_STATE_GRAYED);
  if (tested && grayed[0] == grayed[1]) state.SkipWithError("the change did not reach the rows");
  size_t held = board.HeldBeyondModel();
  uint64_t before = board.machine().pool.allocation_count();
  change();
  change();
  state.counters["pool_allocations"] = double(board.machine().pool.allocation_count() - before) / 2;
  for (auto _ : state) change();
  // Back to the value shown when the pool was measured: the kept texts have that length
  // again, and nothing may have grown from one change to the next.
  if (turn != 0) change();
  state.counters["rows"] = double(r.rows);
  state.counters["widgets"] = double(widgets);
  state.counters["question"] = double(question->QuestionId);
  state.counters["question_on_page"] = double(question->PageIndex == page ? 1 : 0);
  state.counters["tested_by_condition"] = double(tested ? 1 : 0);
  state.counters["grayed_nodes"] = double(grayed[0] > grayed[1] ? grayed[0] : grayed[1]);
  Finish(state, board, held);
  TearDownRows(&r);
}

void BM_RefreshPageAfterOneChange(benchmark::State &state) { RefreshAfterOneChange(state, 0); }
BENCHMARK(BM_RefreshPageAfterOneChange)->Unit(benchmark::kMicrosecond);

void BM_RefreshPageValuesAfterOneChange(benchmark::State &state) { RefreshAfterOneChange(state, 1); }
BENCHMARK(BM_RefreshPageValuesAfterOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace
