// The live refresh counts each refreshing node down and reloads it by its control's kind,
// holding back while a list is open or an edit runs; a special list that grew is expanded
// again in place; leaving setup puts the language of the entry back; the platform's byte
// is read from the cache only inside the variable.
#include <cstring>

#include "engine/variable_cache.h"
#include "forms/form_set_parser.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/node_binding.h"
#include "tests/frontend_start/start_fixture.h"

namespace start_test {
namespace {

using forms_test::kHelp;
using forms_test::kOptionOff;
using forms_test::kTitle;
using forms_test::Q;

// A control record of the given kind and refresh interval that names no op: reading it
// again from storage succeeds without touching anything.
struct FakeControl {
  // Zeroes the whole record first, so each field other than the kind and the interval reads as 0.
  // The interval is shifted into its place inside Flags, where the refresh code looks for it; the
  // default of 0 gives a control with no interval.
  explicit FakeControl(UINT16 kind, UINT32 interval = 0) {
    memset(&info, 0, sizeof(info));
    info.Kind = kind;
    info.Flags = interval << CONTROL_FLAG_REFRESH_SHIFT;
  }
  CONTROL_INFO info;
};

class LiveRefreshTest : public StartTest {};

// Runs two ticks for each control kind, with LiveCountdown starting at 2. The first tick leaves 1
// and reads nothing; the second ends the countdown, reads the value and reloads the count. Date
// and time take the interval divided by five in whole numbers, 50 giving 10 and 7 giving 1, and an
// action takes its 7 unchanged; the LiveReload values 9 and 3 given to the date and the action
// play no part. A numeric prefers its LiveReload of 3 and falls back to 40 / 10 = 4 when that is
// 0.
TEST_F(LiveRefreshTest, ANodeIsReloadedByItsControlKindWhenItsCountdownEnds) {
  struct Case {
    const char *name;
    UINT16 kind;
    UINT32 interval;
    UINT8 reload;
    UINT8 expected;
  } cases[] = {
      {"date: a fifth of the interval", CONTROL_KIND_DATE, 50, 9, 10},
      {"time: a fifth of the interval", CONTROL_KIND_TIME, 7, 0, 1},
      {"action: the interval itself", CONTROL_KIND_ACTION, 7, 3, 7},
      {"numeric: its own reload count", CONTROL_KIND_NUMERIC, 40, 3, 3},
      {"numeric without one: a tenth", CONTROL_KIND_NUMERIC, 40, 0, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeControl control(c.kind, c.interval);
    LAYOUT_NODE *group = Tree(NODE_TYPE_LIST_CONTAINER, NODE_KEY_ROW_GROUP, NODE_KIND_CONTROL, ITEM_KIND_CONTROL_ROW_GROUP,
                              &control.info);
    LAYOUT_NODE *value = Child(group, NODE_TYPE_TEXT_LABEL, NODE_KEY_EDIT_VALUE, NODE_KIND_CONTROL,
                               ITEM_KIND_CONTROL_VALUE, &control.info);
    value->Descriptor->LiveCountdown = 2;
    value->Descriptor->LiveReload = c.reload;
    BOOLEAN changed = FALSE;
    // The call is made on the group while the countdown checked is the child's, so the walk has to
    // go down from the node it is given.
    RefreshLiveControlItem(group, &changed);
    EXPECT_EQ(value->Descriptor->LiveCountdown, 1) << "one tick counts down only";
    EXPECT_FALSE(changed);
    RefreshLiveControlItem(group, &changed);
    EXPECT_EQ(value->Descriptor->LiveCountdown, c.expected);
    EXPECT_TRUE(changed) << "the value was read again";
    if (c.kind == CONTROL_KIND_ACTION) {
      EXPECT_GE(value->PendingLevel, NODE_UPDATE_TEXT);
    }
  }
}

// The two kinds of node obey different flags. The one-of is held back only by gLiveRefreshAllowed
// being 0, while the readout is also held back by gEditInProgress. With allowed 1 and editing 1
// the one-of is therefore read again and the readout is not.
TEST_F(LiveRefreshTest, QuestionsAndReadoutsHoldBackWhileTheRefreshIsNotAllowed) {
  FakeControl oneOf(CONTROL_KIND_ONE_OF, 20);
  LAYOUT_NODE *group = Tree(NODE_TYPE_LIST_CONTAINER, NODE_KEY_ROW_GROUP, NODE_KIND_CONTROL, ITEM_KIND_CONTROL_ROW_GROUP,
                            &oneOf.info);
  LAYOUT_NODE *value = Child(group, NODE_TYPE_TEXT_LABEL, NODE_KEY_ONE_OF_VALUE, NODE_KIND_CONTROL,
                             ITEM_KIND_CONTROL_VALUE, &oneOf.info);
  // A memory readout owns its record {prompt, form id, index, control}.
  UINT8 *record = (UINT8 *)AllocateZeroedPoolBuffer(16);
  LAYOUT_NODE *readout = Child(group, NODE_TYPE_TEXT_LABEL, 30783, NODE_KIND_OWNED, ITEM_KIND_MEMORY_READOUT, record);

  struct Case {
    const char *name;
    UINT8 allowed;
    UINT8 editing;
    bool questionChanged;
    bool readoutChanged;
  } cases[] = {
      {"allowed", 1, 0, true, true},
      {"a list is open", 0, 0, false, false},
      {"an edit runs", 1, 1, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gLiveRefreshAllowed = c.allowed;
    gEditInProgress = c.editing;
    // Both nodes carry state over from the case before. A countdown of 1 makes the next call the
    // one that ends it, and clearing PendingLevel keeps an earlier text update from satisfying the
    // readout check.
    for (LAYOUT_NODE *n : {value, readout}) {
      n->Descriptor->LiveCountdown = 1;
      n->Descriptor->LiveReload = 2;
      n->PendingLevel = 0;
    }
    BOOLEAN changed = FALSE;
    RefreshLiveControlItem(value, &changed);
    EXPECT_EQ(changed, c.questionChanged) << "one-of";
    // Holding back skips the reading, not the counting: the countdown goes back to 2 even when
    // nothing changed, so the node waits a full round before it is tried again.
    EXPECT_EQ(value->Descriptor->LiveCountdown, 2) << "reloaded in every case";
    // Cleared between the two calls because in the edit case the one-of has just set it, and the
    // readout is expected to leave it FALSE.
    changed = FALSE;
    RefreshLiveControlItem(readout, &changed);
    EXPECT_EQ(changed, c.readoutChanged) << "readout";
    EXPECT_EQ(readout->PendingLevel >= NODE_UPDATE_TEXT, c.readoutChanged);
    EXPECT_EQ(readout->Descriptor->LiveCountdown, 2);
  }
  // The last case ends with gEditInProgress at 1. These are globals, so they are put back to the
  // values of the first case.
  gLiveRefreshAllowed = 1;
  gEditInProgress = 0;
}

// Sets up two sibling groups and a label nested in the first, so that one call on the root must
// reach both depths and go on to the next sibling. Each count drops from 3 to 2, which also shows
// that no node is visited twice in a tick.
TEST_F(LiveRefreshTest, EveryNodeOfTheTreeIsCountedDown) {
  FakeControl a(CONTROL_KIND_NUMERIC, 10), b(CONTROL_KIND_NUMERIC, 10);
  LAYOUT_NODE *root = Tree(NODE_TYPE_LIST_CONTAINER, 1);
  LAYOUT_NODE *first = Child(root, NODE_TYPE_LIST_CONTAINER, NODE_KEY_ROW_GROUP, NODE_KIND_CONTROL, ITEM_KIND_CONTROL_ROW_GROUP, &a.info);
  LAYOUT_NODE *inner = Child(first, NODE_TYPE_TEXT_LABEL, NODE_KEY_EDIT_VALUE, NODE_KIND_CONTROL, ITEM_KIND_CONTROL_VALUE, &a.info);
  LAYOUT_NODE *second = Child(root, NODE_TYPE_LIST_CONTAINER, NODE_KEY_ROW_GROUP, NODE_KIND_CONTROL, ITEM_KIND_CONTROL_ROW_GROUP, &b.info);
  for (LAYOUT_NODE *n : {first, inner, second}) n->Descriptor->LiveCountdown = 3;
  BOOLEAN changed = FALSE;
  RefreshLiveControlItem(root, &changed);
  for (LAYOUT_NODE *n : {first, inner, second}) EXPECT_EQ(n->Descriptor->LiveCountdown, 2);
  // A page-bound node is never taken for a control.
  LAYOUT_NODE *row = Tree(NODE_TYPE_PAGE_CONTAINER, kFormRowKey, NODE_KIND_CONTROL, ITEM_KIND_FORM_ROW, &a.info);
  // The fixture's FormRow puts a PAGE_INFO behind this same pair of node kind and item kind, so
  // Data must not be read as a CONTROL_INFO here. The row still takes part in the counting: 1
  // ends, and LiveReload puts it at 5.
  row->Descriptor->LiveCountdown = 1;
  row->Descriptor->LiveReload = 5;
  RefreshLiveControlItem(row, &changed);
  EXPECT_EQ(row->Descriptor->LiveCountdown, 5);
}

// --- Special lists expanded again ----------------------------------------------------------------

constexpr EFI_GUID kBootManagerGuid = {0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
// Used both as the GUID of the template record and as the GUID of the variable store holding the
// count, which ties the list to its count question.
constexpr EFI_GUID kListEntryGuid = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
// The question ids follow on from 0x30, so kEntry is 0x31 and kAfter 0x32. RowIds prints them in
// decimal, as 48, 49 and 50.
enum : uint16_t { kCountStore = 5, kCount = 0x30, kEntry, kAfter };

// Fixture for pages whose rows depend on a count. PublishList comes first, since it parses the
// forms, loads the cache and fills in the page index; SetCount then changes the cached count, and
// the rows are built or rebuilt from that.
class RebuildTest : public StartTest {
 protected:
  // A form with the count question, a submenu template with one entry per count and a
  // checkbox after it.
  void PublishList() {
    SPECIAL_ITEM_RECORD record{};
    record.Guid = kListEntryGuid;
    record.Type = SPECIAL_ITEM_TYPE_RECORD_LIST;
    // The template model takes its GUID-keyed records as raw bytes, so the record is copied into a
    // vector of exactly its size.
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    template_model.guid_keyed = {bytes};
    UseTemplate(template_model);
    IfrBuilder b;
    b.FormSet(forms_test::kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kCountStore, kListEntryGuid, 2, "EntryCount");
    b.Varstore(forms_test::kStoreId, forms_test::kStoreGuid, 64, "TestStore");
    b.Form(1, kTitle);
    // The question is suppressed by a condition that is always true, yet its row still appears in
    // the expected lists below: a suppressed control keeps its group of nodes.
    b.SuppressIf().True().Numeric(Q(kCount, 0, kCountStore), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1).End();
    // The condition names the count question, and 0xFFFF is a value no test here sets, so it does
    // not suppress the entry for the counts used.
    b.SuppressIf().EqIdVal(kCount, 0xFFFF).Ref(Q(kEntry, 0, 0), 1).End();
    b.CheckBox(Q(kAfter, 3), 0);
    b.End();
    b.End();
    Publish({fwtools::FormsPackageList(forms_test::kListGuid, b.FormsPackage(), strings.Packages())});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ASSERT_NE(PageOfForm(1, &page), nullptr);
  }
  // Writes the count straight into the cached variable, not into storage. It needs the control and
  // the cache that PublishList makes.
  void SetCount(uint16_t count) {
    VALUE_BUFFER &entry = gVariableCache[ControlOf(kCount)->VariableIndex];
    // An entry too short for a 16-bit count gets a new pool buffer. Size is changed together with
    // Buffer, because later reads rely on the two agreeing.
    if (entry.Size < 2) {
      FreePoolBuffer(entry.Buffer);
      entry.Buffer = (UINT8 *)AllocateZeroedPoolBuffer(2);
      entry.Size = 2;
    }
    memcpy(entry.Buffer, &count, 2);
  }
  // The question ids of the rows, instances marked by a '*'.
  static std::vector<std::string> RowIds(const LAYOUT_NODE *list) {
    std::vector<std::string> out;
    for (LAYOUT_NODE *g : Kids(list)) {
      // The header is tested before any control is looked up, as it stands for no question. For
      // the other groups a missing control shows as 0 instead of stopping the listing.
      if (g->NodeKey == NODE_KEY_BACK_HEADER) {
        out.push_back("back");
        continue;
      }
      CONTROL_INFO *c = ControlOfNode(g);
      out.push_back(std::to_string(c ? c->QuestionId : 0) + (g->Descriptor->OwnsControlCopy ? "*" : ""));
    }
    return out;
  }
  fwtools::IfrStrings strings = forms_test::FixtureStrings();
  UINT32 page = 0;
};

// With a count of 4 the list holds seven nodes: the header, the count, four copies of the entry
// and the checkbox. Raising it to 6 must give nine, with the two extra entries placed before the
// checkbox and not at the end.
TEST_F(RebuildTest, AListThatGrewFromFourToSixIsExpandedInPlaceAndThePageRebuilt) {
  PublishList();
  SetCount(4);
  AdvancedPage();
  LAYOUT_NODE *list = nullptr;
  LAYOUT_NODE *row = FormRow(page, &list);
  // A back header leads the list; it is passed over and kept.
  Child(list, NODE_TYPE_LIST_CONTAINER, NODE_KEY_BACK_HEADER, NODE_KIND_OWNED, ITEM_KIND_CONTROL_ROW_GROUP);
  BuildPageControlRows(list, page);
  const std::string n = std::to_string(kCount), e = std::to_string(kEntry) + "*", a = std::to_string(kAfter);
  ASSERT_EQ(RowIds(list), (std::vector<std::string>{"back", n, e, e, e, e, a}));
  // Kept as a pointer so that the later check compares node identity; a row freed and built again
  // with the same id would not pass.
  LAYOUT_NODE *after = Kids(list).back();

  SetCount(6);
  // Cleared so that the rebuild level seen afterwards can only come from the call below.
  row->PendingLevel = 0;
  RebuildPageItems(row, GetPageInfo(page));
  EXPECT_EQ(RowIds(list), (std::vector<std::string>{"back", n, e, e, e, e, e, e, a}));
  EXPECT_EQ(Kids(list).back(), after) << "the rows after the list stay the same nodes";
  EXPECT_EQ(row->PendingLevel, NODE_UPDATE_REBUILD);
  EXPECT_EQ(gPageItemsRebuilt, 1);
  // The list is well linked both ways.
  std::vector<LAYOUT_NODE *> kids = Kids(list);
  // Kids follows only the Next links, so Previous and Parent need a check of their own. The first
  // node must have no Previous.
  for (size_t i = 0; i < kids.size(); i++) {
    EXPECT_EQ(kids[i]->Parent, list);
    EXPECT_EQ(kids[i]->Previous, i ? kids[i - 1] : nullptr);
  }

  // Shrinking works the same way.
  SetCount(1);
  // Going from 6 to 1 removes five instances and leaves the header, the count row and the checkbox
  // in place.
  RebuildPageItems(row, GetPageInfo(page));
  EXPECT_EQ(RowIds(list), (std::vector<std::string>{"back", n, e, a}));
}

// A page with a plain checkbox has nothing to expand, so the rebuild must return the very same
// nodes and ask for no update.
TEST_F(RebuildTest, APageWithoutSpecialListsIsLeftAsItWas) {
  strings = forms_test::FixtureStrings();
  Publish({forms_test::FormSetList([](IfrBuilder &b) { b.CheckBox(Q(0x40, 1), 0); })});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  ASSERT_NE(PageOfForm(1, &page), nullptr);
  AdvancedPage();
  LAYOUT_NODE *list = nullptr;
  LAYOUT_NODE *row = FormRow(page, &list);
  BuildPageControlRows(list, page);
  std::vector<LAYOUT_NODE *> before = Kids(list);
  // Set beforehand so that the 0 expected below proves the call clears the flag, not merely that
  // nothing set it.
  gPageItemsRebuilt = 1;
  RebuildPageItems(row, GetPageInfo(page));
  EXPECT_EQ(Kids(list), before);
  EXPECT_EQ(row->PendingLevel, 0);
  EXPECT_EQ(gPageItemsRebuilt, 0) << "the flag says this page was rebuilt, not an earlier one";
}

// Checks that rows find their records again after the model has moved. The groups are, by index, 0
// the header, 1 the count, 2 and 3 the entries, and 4 the checkbox.
TEST_F(RebuildTest, RowsAreBoundAgainToARebuiltModelPastOddNodesAndMissingGroups) {
  PublishList();
  SetCount(2);
  AdvancedPage();
  PAGE_INFO *model = GetPageInfo(page);
  LAYOUT_NODE *list = nullptr;
  LAYOUT_NODE *row = FormRow(page, &list);
  // A back header whose page-path button links to the page.
  LAYOUT_NODE *header = Child(list, NODE_TYPE_LIST_CONTAINER, NODE_KEY_BACK_HEADER, NODE_KIND_OWNED, ITEM_KIND_CONTROL_ROW_GROUP);
  // The link data starts zeroed, so the page record found in it later can only have been put there
  // by the binding.
  LAYOUT_NODE *path = Child(header, NODE_TYPE_PUSH_BUTTON, 30746, NODE_KIND_OWNED, ITEM_KIND_PAGE_PATH,
                            AllocateZeroedPoolBuffer(sizeof(PAGE_LINK_DATA)));
  BuildPageControlRows(list, page);
  std::vector<LAYOUT_NODE *> groups = Kids(list);
  ASSERT_EQ(groups.size(), 5u);  // header, count, two entries, checkbox
  // Something that is not a row group sits before the checkbox's group.
  LAYOUT_NODE *odd = AllocateLayoutNode(NODE_TYPE_SEPARATOR, 30789);
  odd->Parent = list;
  odd->Previous = groups[3];
  odd->Next = groups[4];
  groups[3]->Next = odd;
  groups[4]->Previous = odd;

  // The model was reassembled: every record the rows name is somewhere else now.
  FakeControl stale(CONTROL_KIND_CHECKBOX);
  row->Descriptor->Data = &stale;
  list->Descriptor->Data = &stale;
  // Only the count and checkbox groups are pointed at the stale record. The entry groups own the
  // copies their descriptors hold, so overwriting those pointers would lose the copies.
  for (LAYOUT_NODE *g : {groups[1], groups[4]}) {
    g->Descriptor->Data = &stale.info;
    for (LAYOUT_NODE *c : Kids(g))
      if (c->Descriptor->Kind == NODE_KIND_CONTROL) c->Descriptor->Data = &stale.info;
  }
  BindControlsToPageItems(0);
  EXPECT_EQ(row->Descriptor->Data, model);
  EXPECT_EQ(list->Descriptor->Data, model);
  EXPECT_EQ(((PAGE_LINK_DATA *)path->Descriptor->Data)->PageRecord, model);
  EXPECT_EQ(ControlOfNode(groups[1]), ControlOf(kCount));
  EXPECT_EQ(ControlOfNode(groups[4]), ControlOf(kAfter)) << "the odd node is passed over";
  for (LAYOUT_NODE *c : Kids(groups[4])) {
    if (c->Descriptor->Kind == NODE_KIND_CONTROL) {
      EXPECT_EQ(c->Descriptor->Data, ControlOf(kAfter));
    }
  }
  // Binding again must not swap an entry's copy for the shared template record. The pointer
  // therefore differs from the model's control while the question id stays the same.
  for (LAYOUT_NODE *g : {groups[2], groups[3]}) {
    CONTROL_INFO *copy = ControlOfNode(g);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, ControlOf(kEntry)) << "an entry keeps a copy of its own";
    EXPECT_EQ(copy->QuestionId, kEntry);
  }

  // Fewer groups than controls (the checkbox's row is gone): the walk ends.
  FreeGuiItemTree(groups[4]);
  BindControlsToPageItems(0);
  EXPECT_EQ(ControlOfNode(groups[1]), ControlOf(kCount));
  // A row whose form id is not its page's is left alone.
  row->Descriptor->FormId = 77;
  row->Descriptor->Data = &stale;
  BindControlsToPageItems(0);
  EXPECT_EQ(row->Descriptor->Data, (VOID *)&stale);
  // The stale record is a local that ends with this test, while TearDown still walks the row, so
  // the row gets its real page back.
  row->Descriptor->FormId = model->FormId;
  row->Descriptor->Data = model;
}

// --- Leaving setup and the platform's byte ---------------------------------------------------------

UINT32 gRefreshes = 0;
// Stands in for the handler that reads every page again and only counts its calls. TearDown of the
// fixture sets the handler back to null.
VOID CountRefresh(VOID) { gRefreshes++; }

// A refresh is expected only when the two languages differ. In the last case the entry language is
// a prefix of the current one, so a comparison that stopped at the shorter length would take them
// as equal and skip the refresh.
TEST_F(StartTest, LeavingSetupPutsTheLanguageOfTheEntryBack) {
  gRefreshAllPagesHandler = CountRefresh;
  struct Case {
    const char *entry;
    const char *current;
    bool refreshed;
  } cases[] = {
      {"en-US", "fr-FR", true},
      {"en-US", "en-US", false},
      {"de-DE", "de-DE-x-long-private-tag-of-many-bytes", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.current);
    gRefreshes = 0;
    // strcpy writes only up to the terminator, so both buffers are cleared in full to keep the
    // bytes of an earlier, longer tag out of the next case.
    memset(gEntryLanguage, 0, sizeof(gEntryLanguage));
    memset(gCurrentLanguage, 0, sizeof(gCurrentLanguage));
    strcpy(gEntryLanguage, c.entry);
    strcpy(gCurrentLanguage, c.current);
    FinishGraphicalSetup();
    EXPECT_STREQ(gCurrentLanguage, c.entry);
    EXPECT_EQ(gRefreshes, c.refreshed ? 1u : 0u) << "every page's texts are read again";
  }
  // The save makes the current language the one kept.
  strcpy(gCurrentLanguage, "ja-JP");
  // Copies in the opposite direction to FinishGraphicalSetup: the entry language takes the current
  // one, so leaving after a save has nothing to put back.
  KeepCurrentLanguageAsEntry();
  EXPECT_STREQ(gEntryLanguage, "ja-JP");
}

TEST_F(StartTest, ThePlatformByteIsReadOnlyInsideTheCachedSetupVariable) {
  UINT8 value = 0;
  EXPECT_FALSE(ReadCachedSetupByte(0, &value)) << "no cache yet";
  IfrBuilder b;
  b.FormSet(forms_test::kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(1, gPlatformSetupGuid, 448, "Setup");
  // This store shares only the GUID with the real one, and the next shares only the name. Both are
  // 600 bytes long, so a lookup matching on one of the two could accept byte 448, which must be
  // refused.
  b.Varstore(2, gPlatformSetupGuid, 600, "SetupX");
  b.Varstore(3, forms_test::kStoreGuid, 600, "Setup");
  b.Form(1, kTitle);
  // Offset 447 is the last byte of the 448-byte store. The question is there mainly to give the
  // test the cache index of that variable.
  b.CheckBox(Q(0x50, 447, 1), 0);
  b.End();
  b.End();
  fwtools::IfrStrings strings = forms_test::FixtureStrings();
  Publish({fwtools::FormsPackageList(forms_test::kListGuid, b.FormsPackage(), strings.Packages())});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  UINT32 index = ControlOf(0x50)->VariableIndex;
  ASSERT_GE(gVariableCache[index].Size, 448u);
  UINT8 size448[448] = {};
  size448[447] = 0x5A;
  // The cached value is exactly 448 bytes: byte 448 lies past its end.
  FreePoolBuffer(gVariableCache[index].Buffer);
  gVariableCache[index].Buffer = (UINT8 *)AllocateCopyPool(sizeof(size448), size448);
  gVariableCache[index].Size = sizeof(size448);
  // Byte 447 is the last one inside and 448 the first one outside. For 0xFFFFFFFF, a check that
  // added 1 to the offset in 32 bits would wrap to 0 and let it through.
  struct Case {
    UINT32 offset;
    BOOLEAN found;
    UINT8 value;
  } cases[] = {{447, TRUE, 0x5A}, {0, TRUE, 0}, {448, FALSE, 0}, {0xFFFFFFFF, FALSE, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    // Differs from both expected bytes, so the 0 read at offset 0 must really have been written by
    // the call.
    value = 0xEE;
    EXPECT_EQ(ReadCachedSetupByte(c.offset, &value), c.found);
    if (c.found) {
      EXPECT_EQ(value, c.value);
    }
  }
  // Offset 0 was found just above, so it is the null output pointer alone that makes this call
  // return FALSE.
  EXPECT_FALSE(ReadCachedSetupByte(0, nullptr));
}

}  // namespace
}  // namespace start_test
