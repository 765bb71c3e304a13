// Form sets that come and go while setup runs: what the HII database's notifications
// leave in the queue, and what the main loop's pass makes of them in the model (new
// pages, removed pages and their slots taken back, the value buffers, "DynamicPageCount").
#include "tests/forms_support/forms_fixture.h"

#include <algorithm>
#include <utility>

#include "common/pool.h"
#include "engine/engine_entry.h"
#include "forms/driver_calls.h"
#include "forms/form_parser_state.h"
#include "forms/form_set_changes.h"
#include "toolkit/event_loop.h"

namespace forms_test {
namespace {

// The two groups differ in their last byte alone. The removal test gives one to each list, so it
// can close one list's refresh event and still signal the other's.
constexpr EFI_GUID kGroupA = {0x61D2A0F3, 0x0C1B, 0x4E77, {0x9A, 0x30, 0x11, 0x5E, 0x2C, 0x7D, 0x90, 0x01}};
constexpr EFI_GUID kGroupB = {0x61D2A0F3, 0x0C1B, 0x4E77, {0x9A, 0x30, 0x11, 0x5E, 0x2C, 0x7D, 0x90, 0x02}};

// One driver's form set: forms 1..n, form f holding a REF to form f+1 and a checkbox
// (default on) at byte f of its own varstore.
struct FormSetShape {
  EFI_GUID form_set;
  EFI_GUID list;
  EFI_GUID store;
  const char *store_name;
  // First question id of the set. Ids are handed out in build order: from 0x100, form 1 gets REF
  // 0x100 and checkbox 0x101, form 2 gets 0x102 and 0x103, and form 3, which has no REF, gets
  // checkbox 0x104.
  uint16_t question_base;
  uint16_t forms = 3;
  // Form ids start at 1, so 0 matches no form.
  uint16_t extra_on_form = 0;   // this form holds one checkbox more
  uint16_t loose_forms = 0;     // forms after the chain that no REF leads to
  // Not owned: the pointer is read while the package list is built, so the GUID must live until
  // then.
  const EFI_GUID *refresh = nullptr;  // form 1's checkbox is refreshed by this group
};

// The three sets share form ids 1 to 3 but have GUIDs, varstore names and question ranges of their
// own. A question id such as 0x101 or 0x201 therefore names one control in the whole model, while
// a form id needs its handle as well.
const FormSetShape kSetA = {{0x7A11, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xA}}, {0x7A12, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xA}},
                           {0x7A13, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xA}}, "StoreA", 0x100};
const FormSetShape kSetB = {{0x7B11, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xB}}, {0x7B12, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xB}},
                           {0x7B13, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xB}}, "StoreB", 0x200};
const FormSetShape kSetC = {{0x7C11, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xC}}, {0x7C12, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xC}},
                           {0x7C13, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 0xC}}, "StoreC", 0x300};

// Builds the complete package list for a shape. Two calls with the same shape use the same ids and
// GUIDs, which is how the tests replace a list's forms with equal ones. Changing the order in
// which questions are added changes the ids that the tests look up.
Bytes FormSet(const FormSetShape &s) {
  IfrBuilder b;
  b.FormSet(s.form_set, kTitle, kHelp).Class(1).SubClass(0);
  // The store has 16 bytes. Form f uses byte f and the extra checkbox byte 15, so the forms must
  // stay below 15 for the two not to overlap.
  b.Varstore(kStoreId, s.store, 16, s.store_name);
  uint16_t question = s.question_base;
  for (uint16_t f = 1; f <= s.forms; f++) {
    b.Form(f, kPromptA);
    // The REF has no storage, and it takes its id before the form's checkbox. The last form of the
    // chain gets none, as there is no form f+1 to lead to.
    if (f < s.forms) b.Ref(Q(question++, 0, 0), f + 1);
    if (f == 1 && s.refresh) {
      // The checkbox opens a scope here so that the refresh id lies inside the question, which is
      // why this branch needs an End of its own.
      b.CheckBox(Q(question++, f, kStoreId, EFI_IFR_FLAG_CALLBACK), EFI_IFR_CHECKBOX_DEFAULT, true).RefreshId(*s.refresh).End();
    } else {
      b.CheckBox(Q(question++, f), EFI_IFR_CHECKBOX_DEFAULT);
    }
    // The extra question takes the next id, so the ids after it move up by one: with the extra on
    // form 2 of set A, it becomes 0x104 and form 3's checkbox moves from 0x104 to 0x105.
    if (f == s.extra_on_form) b.CheckBox(Q(question++, 15), 0);
    b.End();
  }
  // Form ids go on from the chain: 3 forms and 1 loose form give a form 4, whose checkbox uses
  // byte 4 and is off by default. In set A its question id is 0x105.
  for (uint16_t f = s.forms + 1; f <= s.forms + s.loose_forms; f++) {
    b.Form(f, kPromptB);
    b.CheckBox(Q(question++, f), 0);
    b.End();
  }
  b.End();
  return fwtools::FormsPackageList(s.list, b.FormsPackage(), FixtureStrings().Packages());
}

// Another member of a refresh group, through which the test signals it.
VOID EFIAPI IgnoreSignal(EFI_EVENT, VOID *) {}

// A handle the HII database never gave out (its forms cannot be fetched).
EFI_HII_HANDLE Unknown(uintptr_t n) { return (EFI_HII_HANDLE)(0x7F0000 + 0x100 * n); }

// A page's place and links, as other pages and the root page see them.
struct PageView {
  // 0 when the form has no page, because page 0 is the root page and View doesn't search it.
  UINT32 index;
  UINT16 parent;
  std::vector<UINT16> targets;  // REF targets of its controls
  // Lets a test compare a view taken before a change with one taken after it: a moved page,
  // another parent or a REF that leads elsewhere each make the two differ.
  bool operator==(const PageView &) const = default;
};

// Fixture for changes made after the first parse. A test publishes its starting form sets, calls
// ParseAndLoad, changes the HII database and then either reads the queue or runs a loop pass and
// reads the model. Views, page lists and counts wanted for comparison must be taken before the
// pass, since it changes the model in place.
class ChangesTest : public FormsTest {
 protected:
  void TearDown() override {
    // This flag and the hooks are globals that outlive a test, so they are put back before the
    // base class tears down.
    gInsideDriverCall = FALSE;
    gEventLoopHooks = EVENT_LOOP_HOOKS{};
    FormsTest::TearDown();
  }

  fwtools::HiiFormsDriver &PublishSet(const FormSetShape &s) { return Publish({FormSet(s)}); }

  // Parses and loads the live value cache and both default caches.
  void ParseAndLoad() {
    // Parsing comes first because the caches are filled for the variable records that it finds.
    // Tests that add a form set later rely on all three caches being there already.
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_EQ(ReadAllVariables(&gStandardDefaultCache), EFI_SUCCESS);
    ASSERT_EQ(ReadAllVariables(&gManufacturingDefaultCache), EFI_SUCCESS);
  }

  // Replaces a package list's packages (the database reports a removal, then an addition).
  void Update(EFI_HII_HANDLE handle, const Bytes &list) {
    // The update keeps the list's handle, so the removal and the addition are queued under the
    // same one. That is what lets the merge match new forms to old pages.
    ASSERT_EQ(gHiiDatabase->UpdatePackageList(gHiiDatabase, handle, (const EFI_HII_PACKAGE_LIST_HEADER *)list.data()),
              EFI_SUCCESS);
  }

  // One pass of the setup's main loop with the forms engine's step as the engine installs it.
  void RunOneMainLoopPass() {
    // The tick callback ends the loop from inside, so Run returns after the pass in which the
    // callback was called.
    struct OnePass : public CTickCallback {
      VOID OnTick(UINT32, UINT32) override { GetEventLoop()->MainLoopExit = 1; }
    } pass;
    // The hooks are emptied before the install, so that no hook set earlier runs along with the
    // engine's step.
    gEventLoopHooks = EVENT_LOOP_HOOKS{};
    InstallFormEngineLoopStep();
    CEventLoop *loop = GetEventLoop();
    INT32 slot = loop->AddTickCallback(&pass, TICK_TYPE_REPAINT, 0);
    // The callback is registered for repaints, so one has to be requested for it to be called and
    // end the loop.
    loop->RepaintRequested = 1;
    loop->Run();
    // The callback object lives on this function's stack while the event loop outlives it, so the
    // slot must let go of the pointer before the return.
    loop->TickCallbacks[slot].Object = nullptr;
    gEventLoopHooks = EVENT_LOOP_HOOKS{};
  }

  // The queue from the oldest node to the newest as (handle, type); the links are checked
  // both ways against the count.
  std::vector<std::pair<EFI_HII_HANDLE, UINT64>> Queue() {
    std::vector<std::pair<EFI_HII_HANDLE, UINT64>> out;
    FORM_UPDATE_QUEUE *q = gFormUpdateQueue;
    // A queue that was never made gives the same empty result as one that was emptied; tests that
    // care about the difference look at gFormUpdateQueue itself.
    if (!q) return out;
    // The link names run against intuition: Previous leads from a node to the next newer one, and
    // Next leads to the next older one.
    for (FORM_UPDATE_NODE *n = q->Oldest; n; n = n->Previous) out.push_back({(EFI_HII_HANDLE)n->HiiHandle, n->NotifyType});
    std::vector<std::pair<EFI_HII_HANDLE, UINT64>> back;
    for (FORM_UPDATE_NODE *n = q->Newest; n; n = n->Next) back.push_back({(EFI_HII_HANDLE)n->HiiHandle, n->NotifyType});
    // The second walk went from newest to oldest, so it is turned round before the two are
    // compared. A link mended in one direction only shows up here.
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(out, back) << "the links towards older and newer nodes disagree";
    EXPECT_EQ(q->Count, out.size());
    return out;
  }

  UINT64 DynamicPageCount() {
    // Starts with all bits set, so that a read that stores nothing can't pass for a count of 0.
    UINT64 count = ~0ull;
    UINTN size = sizeof(count);
    UINT32 attributes = 0;
    EXPECT_EQ(machine->variables.Get(DYNAMIC_PAGE_COUNT_NAME, &gDynamicPageCountGuid, &attributes, &size, &count),
              EFI_SUCCESS);
    // The exact match also rules out the non-volatile and runtime attributes.
    EXPECT_EQ(attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
    return count;
  }

  // The pages of a handle in page order.
  std::vector<UINT32> PagesOf(EFI_HII_HANDLE handle) {
    // Starts at page 1, which leaves out the root page. Pages marked as removed or given up drop
    // out by themselves, because their handle no longer matches.
    std::vector<UINT32> out;
    for (UINT32 p = 1; p < GetPageCount(); p++)
      if (GetPageInfo(p)->HiiHandle == (UINT64)(UINTN)handle) out.push_back(p);
    return out;
  }

  // The page of a form of a handle: index, parent and REF targets.
  PageView View(EFI_HII_HANDLE handle, uint16_t form) {
    // The loop doesn't stop at the first match. If a form were listed twice, the later index would
    // win and the targets of both pages would pile up, so a comparison with an earlier view would
    // fail.
    PageView v{0, 0, {}};
    for (UINT32 p : PagesOf(handle)) {
      PAGE_INFO *page = GetPageInfo(p);
      if (page->FormId != form) continue;
      v.index = p;
      v.parent = page->ParentPageIndex;
      for (CONTROL_INFO *c : Controls(page))
        if (c->TargetPageIndex != CONTROL_TARGET_NONE) v.targets.push_back(c->TargetPageIndex);
    }
    return v;
  }

  // The root page's entries that lead into a handle's form sets (their target pages).
  std::vector<UINT16> RootEntriesOf(EFI_HII_HANDLE handle) {
    // Entries are returned one by one and not merged, so a form set entered twice in the root page
    // gives two elements.
    std::vector<UINT16> out;
    for (CONTROL_INFO *c : Controls(GetPageInfo(0)))
      if (c->HiiHandle == (UINT64)(UINTN)handle && c->Kind == CONTROL_KIND_SUBMENU) out.push_back(c->TargetPageIndex);
    return out;
  }

  // The fixed part of every control of the pages of other handles (template pages too).
  std::vector<Bytes> ControlsNotOf(EFI_HII_HANDLE handle) {
    // Takes byte copies, not pointers, so that a later call can show whether a merge wrote into
    // records of other lists. The root page is left out because the loop starts at page 1.
    std::vector<Bytes> out;
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      if (GetPageInfo(p)->HiiHandle == (UINT64)(UINTN)handle) continue;
      for (CONTROL_INFO *c : Controls(GetPageInfo(p))) out.emplace_back((UINT8 *)c, (UINT8 *)c + sizeof(*c));
    }
    return out;
  }

  // The index of the variable record of a varstore name.
  UINT32 VariableNamed(const char16_t *name) {
    for (UINT32 i = 0; i < GetVariableCount(); i++)
      if (std::u16string((const char16_t *)GetVariableInfo(i)->Name) == name) return i;
    // The failure isn't fatal and the 0 returned is a valid index, so the caller goes on with the
    // first record after the error is reported.
    ADD_FAILURE() << "no variable record of that name";
    return 0;
  }

  // The refresh-event entry of a question (null when none).
  REFRESH_EVENT_ENTRY *RefreshEntryOf(uint16_t question) {
    for (UINT32 i = 0; i < gFormParser.RefreshEventCount; i++) {
      CONTROL_INFO copy;
      // The record is copied out before its fields are read, so the lookup doesn't depend on how
      // the record is aligned. The removal test also calls this once the control has been freed,
      // and so relies on a freed record keeping its question id.
      memcpy(&copy, gFormParser.RefreshEvents[i].Control, sizeof(copy));
      if (copy.QuestionId == question) return &gFormParser.RefreshEvents[i];
    }
    return nullptr;
  }
};

// --- The queue -----------------------------------------------------------------------------

TEST_F(ChangesTest, TheNotificationQueuesTheChangeAndTheModelWaitsForTheLoop) {
  PublishSet(kSetA);
  ParseAndLoad();
  UINT32 pages = GetPageCount();
  // Set A was published before the parse and is not in the queue: the parse itself brought its
  // forms in.
  EXPECT_EQ(gFormUpdateQueue, nullptr) << "the queue is made on first use";
  fwtools::HiiFormsDriver &b = PublishSet(kSetB);
  auto queued = Queue();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0], std::make_pair(b.hii_handles()[0], (UINT64)FORM_UPDATE_NEW_LIST));
  ASSERT_NE(gFormUpdateQueue->Newest->FormsPackage, nullptr) << "a new list's forms are copied with the notification";
  // The copy starts with the 4-byte package header, so the first opcode is at offset 4.
  EXPECT_EQ(gFormUpdateQueue->Newest->FormsPackage[4], EFI_IFR_FORM_SET_OP);
  EXPECT_GT(gFormUpdateQueue->Newest->PackageListSize, 20u);
  EXPECT_TRUE(gFormUpdatePending);
  // The notification alone must leave the page table as it was; the pages come with the loop's
  // pass.
  EXPECT_EQ(GetPageCount(), pages);
  // A removal carries no forms.
  EFI_HII_HANDLE handle = b.hii_handles()[0];
  // The handle was saved first because the removal's node is compared with it after the driver has
  // withdrawn its list.
  b.Uninstall();
  EXPECT_EQ(gFormUpdateQueue->Newest->NotifyType, (UINT64)FORM_UPDATE_REMOVED);
  EXPECT_EQ(gFormUpdateQueue->Newest->HiiHandle, (UINT64)(UINTN)handle);
  EXPECT_EQ(gFormUpdateQueue->Newest->FormsPackage, nullptr);
}

// Each case starts from the same four nodes, oldest first: handle 1 added (8), handle 2 removed
// (2), handle 1 removed, handle 1 added. Modes 1 and 3 spare the given node itself. For mode 3
// with the node at position 3, the other addition of handle 1, at position 0, goes, and three
// nodes are left.
TEST_F(ChangesTest, RemovingNodesUnlinksTheRightOnesAndKeepsTheLinks) {
  EXPECT_EQ(RemoveFormUpdateNodes(FORM_UPDATE_REMOVE_HANDLE, (UINT64)(UINTN)Unknown(1), nullptr), EFI_INVALID_PARAMETER)
      << "without a queue";
  using N = std::pair<EFI_HII_HANDLE, UINT64>;
  struct Case {
    const char *what;
    UINT32 mode;
    int given;       // position of the given node (oldest 0)
    // With 0 passed, mode 3 has nothing but the given node to tell it which handle is meant.
    bool by_handle;  // the given node's handle is passed, not 0
    std::vector<N> left;
    EFI_STATUS status;
  } cases[] = {
      {"mode 0: the given node, the oldest", FORM_UPDATE_REMOVE_NODE, 0, false,
       {{Unknown(2), 2}, {Unknown(1), 2}, {Unknown(1), 8}}, EFI_SUCCESS},
      {"mode 0: the given node, the newest", FORM_UPDATE_REMOVE_NODE, 3, false,
       {{Unknown(1), 8}, {Unknown(2), 2}, {Unknown(1), 2}}, EFI_SUCCESS},
      {"mode 1: every other node of the handle", FORM_UPDATE_REMOVE_HANDLE, 2, true, {{Unknown(2), 2}, {Unknown(1), 2}},
       EFI_SUCCESS},
      {"mode 3: the handle's nodes of the given type", FORM_UPDATE_REMOVE_HANDLE_AND_TYPE, 3, false,
       {{Unknown(2), 2}, {Unknown(1), 2}, {Unknown(1), 8}}, EFI_SUCCESS},
      {"mode 3: nothing of that type", FORM_UPDATE_REMOVE_HANDLE_AND_TYPE, 1, false,
       {{Unknown(1), 8}, {Unknown(2), 2}, {Unknown(1), 2}, {Unknown(1), 8}}, EFI_NOT_FOUND},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (N n : std::vector<N>{{Unknown(1), 8}, {Unknown(2), 2}, {Unknown(1), 2}, {Unknown(1), 8}})
      ASSERT_EQ(QueueFormPackageChange(n.first, (EFI_HII_DATABASE_NOTIFY_TYPE)n.second), EFI_SUCCESS);
    FORM_UPDATE_NODE *given = gFormUpdateQueue->Oldest;
    // Steps towards newer nodes, so position 3 is the newest of the four.
    for (int i = 0; i < k.given; i++) given = given->Previous;
    EXPECT_EQ(RemoveFormUpdateNodes(k.mode, k.by_handle ? given->HiiHandle : 0, given), k.status);
    EXPECT_EQ(Queue(), k.left);
    // The cases share one global queue, so it is freed before the next case fills it again.
    FreeFormUpdateQueue();
  }
}

// Checks the pruning by itself, before anything is applied. L and M are lists the model holds; N
// and O are handles it doesn't know. For N queued as new, removed and added (1, 2, 8), the removal
// voids the first node and then falls away too, since the model has nothing of N to remove, which
// leaves the addition.
TEST_F(ChangesTest, PruningDropsChangesThatCancelOrRepeatEachOther) {
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  fwtools::HiiFormsDriver &c = PublishSet(kSetC);
  ParseAndLoad();
  // Both real lists are published before the parse, so their handles are known to the model and a
  // removal of them has to be kept.
  EFI_HII_HANDLE L = a.hii_handles()[0], M = c.hii_handles()[0], N = Unknown(1), O = Unknown(2);
  using Nodes = std::vector<std::pair<EFI_HII_HANDLE, UINT64>>;
  struct Case {
    const char *what;
    Nodes queued;
    // Stands for a removal that an earlier pass applied and whose page slots can still be taken
    // back.
    EFI_HII_HANDLE pending;  // a removal already applied (null: none)
    Nodes left;
  } cases[] = {
      {"a list added and removed before the loop ran leaves no trace", {{N, 1}, {N, 2}}, nullptr, {}},
      {"forms added to a list and the list removed before the loop ran", {{N, 8}, {N, 2}}, nullptr, {}},
      {"replacing a listed list's forms keeps the removal and the addition", {{L, 2}, {L, 8}}, nullptr, {{L, 2}, {L, 8}}},
      {"a repeated addition counts once", {{L, 8}, {L, 8}}, nullptr, {{L, 8}}},
      {"a repeated removal counts once", {{L, 2}, {L, 2}}, nullptr, {{L, 2}}},
      {"a removal voids what came before it", {{L, 8}, {L, 2}}, nullptr, {{L, 2}}},
      {"removing a list the model never had", {{N, 2}}, nullptr, {}},
      {"forms added to a list the model does not hold become its pages", {{N, 8}}, nullptr, {{N, 8}}},
      {"a new list replaced before the loop ran comes in with its newest forms", {{N, 1}, {N, 2}, {N, 8}}, nullptr,
       {{N, 8}}},
      {"other lists keep their changes", {{L, 2}, {O, 1}, {L, 8}, {N, 1}, {N, 2}}, nullptr, {{L, 2}, {O, 1}, {L, 8}}},
      {"after an applied removal only the list's forms are left to merge", {{L, 2}, {L, 8}}, L, {{L, 8}}},
      {"an applied removal of another list drops nothing", {{L, 8}, {M, 8}}, M, {{L, 8}, {M, 8}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (auto [handle, type] : k.queued)
      ASSERT_EQ(QueueFormPackageChange(handle, (EFI_HII_DATABASE_NOTIFY_TYPE)type), EFI_SUCCESS);
    // Both fields are set for every case, also to FALSE and 0, so a case doesn't inherit the
    // pending removal of the one before it.
    gFormParser.RemovalPending = k.pending != nullptr;
    gFormParser.RemovedHandle = (UINT64)(UINTN)k.pending;
    EXPECT_EQ(ProcessFormUpdateNotifications(), EFI_SUCCESS);
    EXPECT_EQ(Queue(), k.left);
    FreeFormUpdateQueue();
  }
}

// --- Applying the queue ------------------------------------------------------------------

TEST_F(ChangesTest, APackageListAddedWhileSetupRunsBecomesNewPagesWithTheirValues) {
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  ParseAndLoad();
  // The old count is also the index that the first new page must get.
  UINT32 pages = GetPageCount();
  UINT32 variables = GetVariableCount();
  PageView a1 = View(a.hii_handles()[0], 1);
  ASSERT_EQ(DynamicPageCount(), 1u);

  fwtools::HiiFormsDriver &b = PublishSet(kSetB);
  EFI_HII_HANDLE handle = b.hii_handles()[0];
  RunOneMainLoopPass();
  EXPECT_EQ(Queue().size(), 0u);
  EXPECT_FALSE(gFormUpdatePending);

  // Its three forms follow the pages that were there; nothing else moved.
  ASSERT_EQ(GetPageCount(), pages + 3);
  EXPECT_EQ(PagesOf(handle), (std::vector<UINT32>{pages, pages + 1, pages + 2}));
  EXPECT_EQ(View(a.hii_handles()[0], 1), a1);
  PageView b1 = View(handle, 1), b2 = View(handle, 2), b3 = View(handle, 3);
  EXPECT_EQ(b1.targets, std::vector<UINT16>{(UINT16)b2.index});
  EXPECT_EQ(b2.targets, std::vector<UINT16>{(UINT16)b3.index});
  EXPECT_EQ(b3.parent, b2.index);
  EXPECT_EQ(RootEntriesOf(handle), std::vector<UINT16>{(UINT16)b1.index});
  EXPECT_EQ(DynamicPageCount(), 2u);
  // The count is kept twice, in the variable and in this global, and the two must agree.
  EXPECT_EQ(gDynamicPageCounter, 2u);
  // The list has its entry; the root page's synthetic entry stays the last one.
  ASSERT_EQ(gFormModel.PackageListCount, 3u);
  EXPECT_EQ(gFormModel.PackageLists[1].HiiHandle, (UINT64)(UINTN)handle);
  EXPECT_EQ(gFormModel.PackageLists[2].FormsPackage, gFormParser.SyntheticPackage);
  // The last form handle is the new list's, while the last package list is the synthetic one, so
  // the ends of the two tables don't correspond.
  EXPECT_EQ(gFormModel.FormHandles[gFormModel.FormHandleCount - 1], (EFI_HANDLE)handle);
  EXPECT_EQ(ControlOf(0x201)->QuestionOp[0], EFI_IFR_CHECKBOX_OP);

  // The new varstore's value is in the live cache and stands as both defaults.
  ASSERT_EQ(GetVariableCount(), variables + 2) << "the form set's own Setup variable and its varstore";
  UINT32 store = VariableNamed(u"StoreB");
  // The new record must come after the existing ones, so that it doesn't take an index already in
  // use.
  EXPECT_GE(store, variables);
  for (VARIABLE_CACHE *cache : {gVariableCache, gStandardDefaultCache, gManufacturingDefaultCache}) {
    ASSERT_EQ(cache[store].Size, 16u);
    // Form 1's checkbox is at byte 1 of the store. Byte 0 belongs to no question and stays 0.
    EXPECT_EQ(cache[store].Buffer[1], 1) << "form 1's checkbox defaults to on";
    EXPECT_EQ(cache[store].Buffer[0], 0);
  }
}

TEST_F(ChangesTest, ARemovedPackageListLeavesItsPagesMarkedAndItsRefreshEventsClosed) {
  // Works on copies, because the set constants are shared by the other tests.
  FormSetShape shapeA = kSetA, shapeB = kSetB;
  shapeA.refresh = &kGroupA;
  shapeB.refresh = &kGroupB;
  fwtools::HiiFormsDriver &a = PublishSet(shapeA);
  fwtools::HiiFormsDriver &b = PublishSet(shapeB);
  ParseAndLoad();
  EFI_HII_HANDLE handle = b.hii_handles()[0];
  // The page indexes are noted now, because after the removal the pages no longer carry the handle
  // and can't be found by it.
  std::vector<UINT32> removed = PagesOf(handle);
  ASSERT_EQ(removed.size(), 3u);
  ASSERT_NE(RefreshEntryOf(0x201), nullptr);
  ASSERT_NE(RefreshEntryOf(0x101), nullptr);
  ASSERT_EQ(DynamicPageCount(), 2u);
  UINT32 pages = GetPageCount();

  b.Uninstall();
  RunOneMainLoopPass();
  EXPECT_EQ(GetPageCount(), pages) << "the pages keep their slots";
  for (UINT32 p : removed) {
    // Removal has two stages. First the page gets this mark, with which its slot can still go back
    // to its form; later the handle becomes 0 and the slot is given up.
    EXPECT_EQ(GetPageInfo(p)->HiiHandle, (UINT64)PAGE_HANDLE_REMOVED);
    for (CONTROL_INFO *c : Controls(GetPageInfo(p))) {
      EXPECT_EQ(c->HiiHandle, 0u) << "its controls are free";
      EXPECT_EQ(c->QuestionOp, nullptr) << "their ops left with the package copy";
    }
  }
  EXPECT_EQ(PagesOf(a.hii_handles()[0]).size(), 3u);
  EXPECT_EQ(ControlOf(0x101)->HiiHandle, (UINT64)(UINTN)a.hii_handles()[0]);
  EXPECT_EQ(DynamicPageCount(), 1u);
  // These two fields carry the removal over to a later pass, where forms added again under this
  // handle can take the marked slots.
  EXPECT_TRUE(gFormParser.RemovalPending);
  EXPECT_EQ(gFormParser.RemovedHandle, (UINT64)(UINTN)handle);
  // The list's entry keeps its handle, nothing else.
  PACKAGE_LIST_ENTRY &entry = gFormModel.PackageLists[1];
  EXPECT_EQ(entry.HiiHandle, (UINT64)(UINTN)handle);
  EXPECT_EQ(entry.FormsPackage, nullptr);
  EXPECT_EQ(entry.Parsed, 0);
  EXPECT_EQ(entry.ExportedSize, 0u);
  EXPECT_EQ(entry.Class, 0);

  // Its refresh event is closed: signalling the group marks nothing. The other list's
  // event still works.
  EXPECT_EQ(RefreshEntryOf(0x201)->Event, nullptr);
  // Lists are told apart by their event group: closing the events of one must leave this one open.
  ASSERT_NE(RefreshEntryOf(0x101)->Event, nullptr);
  EFI_BOOT_SERVICES *bs = machine->boot_services();
  // Group B comes first on purpose. RefreshPending must still be false after it; had A been
  // signalled first, the flag would be set already and B's closed event would prove nothing.
  for (const EFI_GUID *group : {&kGroupB, &kGroupA}) {
    EFI_EVENT signal = nullptr;
    ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreSignal, nullptr, group, &signal), EFI_SUCCESS);
    // Signalling one event of a group signals its other members, so the test reaches the engine's
    // event without having hold of it.
    ASSERT_EQ(bs->SignalEvent(signal), EFI_SUCCESS);
    bs->CloseEvent(signal);
    EXPECT_EQ(gFormParser.RefreshPending, group == &kGroupA);
  }

  // The next driver call (or pass) gives the slots up for good.
  EXPECT_EQ(ResizeValueBuffersIfGrown(), EFI_SUCCESS);
  EXPECT_FALSE(gFormParser.RemovalPending);
  for (UINT32 p : removed) EXPECT_EQ(GetPageInfo(p)->HiiHandle, 0u);
}

// The count is unsigned, so one step below zero would wrap to a huge value. The cases give 3 to 2,
// 1 to 0 and 0 to 0.
TEST_F(ChangesTest, DynamicPageCountFollowsRemovalsButNeverGoesBelowZero) {
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  ParseAndLoad();
  struct Case {
    UINT64 before;
    UINT64 after;
  } cases[] = {{3, 2}, {1, 0}, {0, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.before);
    WriteDynamicPageCounter(k.before);
    // The same handle is removed in each round, although its pages are marked after the first. The
    // count still goes down, so it follows the calls and not the pages found.
    EXPECT_EQ(RemoveFormSetPages(a.hii_handles()[0]), EFI_SUCCESS);
    EXPECT_EQ(gDynamicPageCounter, k.after);
    EXPECT_EQ(DynamicPageCount(), k.after);
  }
}

// Replaces a list with equal forms, the case in which nothing should move. Set C lies behind A, so
// appended or shifted pages would show in the views. The root entries, the size of the control
// area and the bytes of other lists' controls are compared too, since reused records could damage
// those unseen.
TEST_F(ChangesTest, ReplacedFormsTakeTheirPageIndexesBackSoLinksStayValid) {
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  fwtools::HiiFormsDriver &c = PublishSet(kSetC);  // its pages follow A's
  ParseAndLoad();
  EFI_HII_HANDLE handle = a.hii_handles()[0];
  PageView a1 = View(handle, 1), a2 = View(handle, 2), a3 = View(handle, 3);
  PageView c1 = View(c.hii_handles()[0], 1);
  std::vector<UINT16> root = RootEntriesOf(handle);
  UINT32 pages = GetPageCount();
  UINT32 rootControls = GetPageInfo(0)->ControlCount;
  UINT32 area = gFormParser.ControlArea.Used;
  std::vector<Bytes> others = ControlsNotOf(handle);

  Update(handle, FormSet(kSetA));
  EXPECT_EQ(Queue().size(), 2u) << "a removal and an addition";
  RunOneMainLoopPass();
  EXPECT_EQ(Queue().size(), 0u);
  EXPECT_EQ(GetPageCount(), pages);
  EXPECT_EQ(View(handle, 1), a1);
  EXPECT_EQ(View(handle, 2), a2);
  EXPECT_EQ(View(handle, 3), a3);
  EXPECT_EQ(View(c.hii_handles()[0], 1), c1);
  EXPECT_EQ(RootEntriesOf(handle), root) << "the form set keeps its one root entry";
  EXPECT_EQ(GetPageInfo(0)->ControlCount, rootControls);
  EXPECT_EQ(gFormParser.ControlArea.Used, area) << "the freed control records were taken again";
  EXPECT_EQ(ControlsNotOf(handle), others) << "no live record (template pages have handle 0) was taken";
  EXPECT_EQ(ControlOf(0x101)->QuestionOp[0], EFI_IFR_CHECKBOX_OP) << "controls read the new package copy";
  EXPECT_EQ(ControlOf(0x101)->HiiHandle, (UINT64)(UINTN)handle);
  // Goes from 2 to 1 with the removal and back to 2 with the merge.
  EXPECT_EQ(DynamicPageCount(), 2u) << "one list removed, one merged";
  EXPECT_FALSE(gFormParser.RemovalPending);
  // A slot may be in use or given up after the pass, but none may be left between the two stages.
  for (UINT32 p = 1; p < GetPageCount(); p++) EXPECT_NE(GetPageInfo(p)->HiiHandle, (UINT64)PAGE_HANDLE_REMOVED);
}

TEST_F(ChangesTest, AFormReAddedWithOneControlMoreIsAppendedAndTheLinksFollowIt) {
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  fwtools::HiiFormsDriver &c = PublishSet(kSetC);
  ParseAndLoad();
  EFI_HII_HANDLE handle = a.hii_handles()[0];
  PageView a1 = View(handle, 1), a2 = View(handle, 2), a3 = View(handle, 3);
  PageView c1 = View(c.hii_handles()[0], 1);
  UINT32 pages = GetPageCount();

  FormSetShape grown = kSetA;
  // The middle form is the one that grows, so both kinds of link are put to the test: form 1's REF
  // into it, and form 3's parent link back to it.
  grown.extra_on_form = 2;
  Update(handle, FormSet(grown));
  RunOneMainLoopPass();
  ASSERT_EQ(GetPageCount(), pages + 1);
  PageView n1 = View(handle, 1), n2 = View(handle, 2), n3 = View(handle, 3);
  EXPECT_EQ(n2.index, pages) << "form 2 is appended at the end";
  EXPECT_EQ(GetPageInfo(n2.index)->ControlCount, GetPageInfo(a2.index)->ControlCount + 1);
  // The old slot has room for one control fewer than the new form needs, so it can't be taken
  // back.
  EXPECT_EQ(GetPageInfo(a2.index)->HiiHandle, 0u) << "its old slot is given up";
  EXPECT_EQ(n1.index, a1.index);
  EXPECT_EQ(n3.index, a3.index);
  EXPECT_EQ(n1.targets, std::vector<UINT16>{(UINT16)n2.index}) << "form 1's REF follows form 2";
  EXPECT_EQ(n2.targets, std::vector<UINT16>{(UINT16)n3.index});
  EXPECT_EQ(n2.parent, n1.index);
  EXPECT_EQ(n3.parent, n2.index) << "form 3 hangs under form 2's new page";
  EXPECT_EQ(View(c.hii_handles()[0], 1), c1);
  // Each control stores the index of its own page, which must be the new one after the move.
  for (CONTROL_INFO *control : Controls(GetPageInfo(n2.index))) EXPECT_EQ(control->PageIndex, n2.index);
}

// A new form 4 arrives once with the old forms reported as removed and once without. In the second
// case the model still holds forms 1 to 3 when they arrive again, so the merge has to recognise
// them and not append them: 4 pages must result, not 7.
TEST_F(ChangesTest, AnExtendedListIsMergedWithItsNewForm) {
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  fwtools::HiiFormsDriver &c = PublishSet(kSetC);
  ParseAndLoad();
  EFI_HII_HANDLE handle = a.hii_handles()[0];
  PageView a1 = View(handle, 1), a2 = View(handle, 2), a3 = View(handle, 3);
  PageView c1 = View(c.hii_handles()[0], 1);
  UINT32 pages = GetPageCount();
  FormSetShape extended = kSetA;
  extended.loose_forms = 1;

  struct Case {
    const char *what;
    bool removal_reported;  // the database reported the old forms' removal as well
  } cases[] = {{"forms replaced", true}, {"forms only added", false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Update(handle, FormSet(extended));
    if (!k.removal_reported) {
      // Only the addition is left for the list: the model still holds its old forms.
      ASSERT_EQ(RemoveFormUpdateNodes(FORM_UPDATE_REMOVE_NODE, 0, gFormUpdateQueue->Oldest), EFI_SUCCESS);
      ASSERT_EQ(Queue(), (std::vector<std::pair<EFI_HII_HANDLE, UINT64>>{{handle, FORM_UPDATE_ADDED}}));
    }
    RunOneMainLoopPass();
    EXPECT_EQ(GetPageCount(), pages + 1);
    EXPECT_EQ(View(handle, 1), a1);
    EXPECT_EQ(View(handle, 4).index, pages) << "the new form is appended";
    EXPECT_EQ(View(handle, 2), a2);
    EXPECT_EQ(View(handle, 3), a3);
    EXPECT_EQ(PagesOf(handle).size(), 4u) << "no form is listed twice";
    EXPECT_EQ(View(c.hii_handles()[0], 1), c1);
    EXPECT_EQ(DynamicPageCount(), 2u);
    // Back to three forms for the next case: form 4's page is given up.
    Update(handle, FormSet(kSetA));
    RunOneMainLoopPass();
    ASSERT_EQ(PagesOf(handle).size(), 3u);
    EXPECT_EQ(GetPageInfo(pages)->HiiHandle, 0u);
    // Read again because form 4's old slot stays in the table with handle 0. The next case expects
    // its form 4 at the end of the table, not in that slot.
    pages = GetPageCount();
  }
}

TEST_F(ChangesTest, FormsReplacedWhileAnotherListsRemovalIsPendingKeepTheirPages) {
  // B's pages come first and its forms have the same form ids as A's.
  fwtools::HiiFormsDriver &b = PublishSet(kSetB);
  // Published second, so B's pages have the lower indexes and a search by form id alone would come
  // to them first.
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  ParseAndLoad();
  EFI_HII_HANDLE handle = a.hii_handles()[0];
  PageView a1 = View(handle, 1), a2 = View(handle, 2), a3 = View(handle, 3);
  std::vector<UINT32> removed = PagesOf(b.hii_handles()[0]);
  UINT32 pages = GetPageCount();
  b.Uninstall();
  // A's forms are replaced; only the addition is left for it.
  Update(handle, FormSet(kSetA));
  // The queue holds B's removal, A's removal and A's addition, oldest first. Next leads from the
  // newest node to the one before it, so A's removal is taken out.
  ASSERT_EQ(RemoveFormUpdateNodes(FORM_UPDATE_REMOVE_NODE, 0, gFormUpdateQueue->Newest->Next), EFI_SUCCESS);
  RunOneMainLoopPass();
  EXPECT_EQ(GetPageCount(), pages);
  EXPECT_EQ(View(handle, 1), a1);
  EXPECT_EQ(View(handle, 2), a2);
  EXPECT_EQ(View(handle, 3), a3);
  // B's slots must have been given up, not handed to A's forms with the same ids 1 to 3.
  for (UINT32 p : removed) EXPECT_EQ(GetPageInfo(p)->HiiHandle, 0u);
}

// Calls the removal and the merge directly, without the queue, so that the slots of both lists are
// marked at the same time and each form id occurs twice among them.
TEST_F(ChangesTest, RemovedSlotsOfTwoFormSetsWithTheSameFormIdsGoToTheirOwnForms) {
  fwtools::HiiFormsDriver &b = PublishSet(kSetB);
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  ParseAndLoad();
  EFI_HII_HANDLE handle = a.hii_handles()[0];
  PageView a1 = View(handle, 1), a2 = View(handle, 2), a3 = View(handle, 3);
  std::vector<UINT32> removed = PagesOf(b.hii_handles()[0]);
  UINT32 pages = GetPageCount();
  ASSERT_EQ(RemoveFormSetPages(b.hii_handles()[0]), EFI_SUCCESS);
  ASSERT_EQ(RemoveFormSetPages(handle), EFI_SUCCESS);
  // Removing pages directly skips the queue's handling, so the pending removal is recorded by
  // hand. The handle tells the merge whose slots are being taken back.
  gFormParser.RemovalPending = TRUE;
  gFormParser.RemovedHandle = (UINT64)(UINTN)handle;
  PACKAGE_LIST_ENTRY *entry = &gFormModel.PackageLists[1];
  ASSERT_EQ(entry->HiiHandle, (UINT64)(UINTN)handle);
  UINTN size = 0;
  // The removal cleared the entry's package, so the forms are fetched again before the merge reads
  // them.
  entry->FormsPackage = GetFormPackages(handle, &size);
  ASSERT_EQ(MergeFormModel(entry), EFI_SUCCESS);
  EXPECT_EQ(GetPageCount(), pages);
  EXPECT_EQ(View(handle, 1), a1);
  EXPECT_EQ(View(handle, 2), a2);
  EXPECT_EQ(View(handle, 3), a3);
  // B's slots keep their mark: the merge neither gives them to A's forms nor gives them up.
  for (UINT32 p : removed) EXPECT_EQ(GetPageInfo(p)->HiiHandle, (UINT64)PAGE_HANDLE_REMOVED);
}

TEST_F(ChangesTest, TheQueueWaitsWhileADriverCallIsInProgress) {
  PublishSet(kSetA);
  ParseAndLoad();
  UINT32 pages = GetPageCount();
  fwtools::HiiFormsDriver &b = PublishSet(kSetB);
  // A driver call may be working on the model, so the step has to leave the queue and the pages
  // alone. The pending flag stays set, and the next step after the call does the work.
  gInsideDriverCall = TRUE;
  RunFormEngineLoopStep();
  EXPECT_EQ(Queue().size(), 1u);
  EXPECT_TRUE(gFormUpdatePending);
  EXPECT_EQ(GetPageCount(), pages);
  gInsideDriverCall = FALSE;
  RunFormEngineLoopStep();
  EXPECT_EQ(Queue().size(), 0u);
  EXPECT_FALSE(gFormUpdatePending);
  EXPECT_EQ(PagesOf(b.hii_handles()[0]).size(), 3u);
}

TEST_F(ChangesTest, ChangesWhoseFormsCannotBeFetchedChangeNothing) {
  PublishSet(kSetA);
  ParseAndLoad();
  UINT32 pages = GetPageCount();
  UINTN lists = gFormModel.PackageListCount;
  for (UINT64 type : {(UINT64)FORM_UPDATE_NEW_LIST, (UINT64)FORM_UPDATE_ADDED}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(QueueFormPackageChange(Unknown(3), (EFI_HII_DATABASE_NOTIFY_TYPE)type), EFI_SUCCESS);
    EXPECT_EQ(gFormUpdateQueue->Newest->FormsPackage, nullptr);
    RunFormEngineLoopStep();
    // The change is dropped and not kept for another try, so a handle without forms can't hold up
    // the queue.
    EXPECT_EQ(Queue().size(), 0u);
    EXPECT_EQ(GetPageCount(), pages);
    // No entry may be left behind for the list that failed, nor may the dynamic count move.
    EXPECT_EQ(gFormModel.PackageListCount, lists);
    EXPECT_EQ(DynamicPageCount(), 1u);
  }
}

// Each case makes one recorded table size or address disagree with the model. The split must
// refuse before it keeps any working table, so that the assembled model stays usable.
TEST_F(ChangesTest, AModelWhoseTablesDoNotFitTheirBlocksIsNotSplit) {
  fwtools::HiiFormsDriver &a = PublishSet(kSetA);
  ParseAndLoad();
  UINT32 pages = GetPageCount();
  // A full copy, from which the sizes are restored after each case; otherwise the damage would add
  // up.
  const ASSEMBLED_TABLE_SIZES sound = gAssembledTableSizes;
  struct Case {
    const char *what;
    void (*damage)(ASSEMBLED_TABLE_SIZES &);
  } cases[] = {
      {"page table shorter than its last page", [](ASSEMBLED_TABLE_SIZES &s) { s.PageTableSize -= 8; }},
      {"page table of another block", [](ASSEMBLED_TABLE_SIZES &s) { s.PageTable = nullptr; }},
      {"variable table shorter than its records", [](ASSEMBLED_TABLE_SIZES &s) { s.VariableTableSize -= 1; }},
      {"form-set table shorter than its index", [](ASSEMBLED_TABLE_SIZES &s) { s.FormSetTableSize = 4; }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    k.damage(gAssembledTableSizes);
    EXPECT_EQ(SplitFormModel(), EFI_INVALID_PARAMETER);
    EXPECT_FALSE(gFormParser.Building);
    EXPECT_EQ(gFormParser.PageIndex.Data, nullptr) << "nothing half split is kept";
    gAssembledTableSizes = sound;
    EXPECT_EQ(GetPageCount(), pages);
  }
  // The sound tables split and merge.
  PACKAGE_LIST_ENTRY *entry = &gFormModel.PackageLists[0];
  ASSERT_EQ(RemoveFormSetPages(a.hii_handles()[0]), EFI_SUCCESS);
  gFormParser.RemovalPending = TRUE;
  // The entry keeps its handle through the removal, so it can still be read here.
  gFormParser.RemovedHandle = entry->HiiHandle;
  UINTN size = 0;
  entry->FormsPackage = GetFormPackages(a.hii_handles()[0], &size);
  ASSERT_NE(entry->FormsPackage, nullptr);
  EXPECT_EQ(MergeFormModel(entry), EFI_SUCCESS);
  // The forms went back into their own slots, so the table didn't grow.
  EXPECT_EQ(GetPageCount(), pages);
  EXPECT_EQ(PagesOf(a.hii_handles()[0]).size(), 3u);
}

}  // namespace
}  // namespace forms_test
