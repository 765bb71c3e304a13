// Page lookups and the navigation history: which page "back" returns to after a series of
// moves between the pages of a parsed form set.
#include "tests/forms_support/forms_fixture.h"

#include <string>
#include <utility>

#include "engine/page_helpers.h"

namespace forms_test {
namespace {

// Forms of the fixture form set: A to E; D holds a MODAL_TAG.
enum : uint16_t { kA = 1, kB, kC, kD, kE, kFormCount = kE };

class PageHistoryTest : public FormsTest {
 protected:
  void TearDown() override {
    FreePageHistory();
    FormsTest::TearDown();
  }

  // Publishes forms A to E and parses them.
  void PublishForms() {
    driver = &Publish({FormSetList([](IfrBuilder &b) {
      b.Subtitle(kPromptA);
      for (uint16_t form = kB; form <= kFormCount; form++) {
        b.End();
        b.Form(form, kTitle);
        if (form == kD) b.ModalTag();
        b.Subtitle(kPromptA);
      }
    })});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  }

  UINT64 Handle() const { return (UINT64)(UINTN)driver->hii_handles()[0]; }

  // The page index of a fixture form (its package list's page, not a board page).
  UINT32 Page(uint16_t form) {
    for (UINT32 p = 0; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      if (page->HiiHandle == Handle() && page->FormId == form) return p;
    }
    ADD_FAILURE() << "no page of form " << form;
    return 0;
  }

  // The history as "form/previous form" items, e.g. "2/- 3/2".
  std::string History() {
    std::string out;
    for (UINT32 i = 0; i < GetPageHistoryLength(); i++) {
      const PAGE_HISTORY_ENTRY *e = GetPageHistoryEntry(i);
      if (!out.empty()) out += " ";
      out += std::to_string(e->FormId) + "/" + (e->PreviousFormId ? std::to_string(e->PreviousFormId) : "-");
      if (e->HiiHandle != Handle()) out += "(handle?)";
      if (e->PreviousFormId && e->PreviousHiiHandle != Handle()) out += "(previous handle?)";
    }
    return out;
  }

  fwtools::HiiFormsDriver *driver = nullptr;
};

TEST_F(PageHistoryTest, PageRecordsAreFoundOnlyBelowThePageCount) {
  PublishForms();
  UINT32 count = GetPageCount();
  PAGE_INFO *page = nullptr;
  EXPECT_EQ(GetPageRecord(count, &page), EFI_INVALID_PARAMETER);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(GetPageRecord(Page(kC), nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(GetPageRecord(count - 1, &page), EFI_SUCCESS);
  EXPECT_EQ(page, GetPageInfo(count - 1));
  ASSERT_EQ(GetPageRecord(Page(kC), &page), EFI_SUCCESS);
  EXPECT_EQ(page->FormId, kC);
  EXPECT_EQ(page->HiiHandle, Handle());

  // The modal flag of the form with a MODAL_TAG, and of nothing else.
  EXPECT_TRUE(PageHasFlag10(Page(kD)));
  EXPECT_FALSE(PageHasFlag10(Page(kC)));
  EXPECT_FALSE(PageHasFlag10(count));

  // Without a page table there is nothing to look in yet.
  UINT32 modal = Page(kD);
  PAGE_TABLE *table = gFormModel.PageTable;
  gFormModel.PageTable = nullptr;
  EXPECT_EQ(GetPageRecord(0, &page), EFI_NOT_READY);
  EXPECT_FALSE(PageHasFlag10(modal));
  gFormModel.PageTable = table;
}

TEST_F(PageHistoryTest, MovesBuildTheHistoryAndRevisitsCutIt) {
  PublishForms();
  struct Case {
    const char *name;
    std::vector<std::pair<uint16_t, uint16_t>> moves;  // from form, to form
    EFI_STATUS last;                                   // status of the last move
    std::string history;
  } cases[] = {
      {"one move", {{kA, kB}}, EFI_SUCCESS, "2/-"},
      {"a chain", {{kA, kB}, {kB, kC}, {kC, kD}}, EFI_SUCCESS, "2/- 3/2 4/3"},
      {"back to the first page", {{kA, kB}, {kB, kC}, {kC, kB}}, EFI_NOT_FOUND, "2/-"},
      {"back to a middle page", {{kA, kB}, {kB, kC}, {kC, kD}, {kD, kC}}, EFI_SUCCESS, "2/- 3/2"},
      {"on after a cut", {{kA, kB}, {kB, kC}, {kC, kD}, {kD, kC}, {kC, kE}}, EFI_SUCCESS, "2/- 3/2 5/3"},
      {"staying on a page", {{kA, kB}, {kB, kB}}, EFI_SUCCESS, "2/-"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FreePageHistory();
    EFI_STATUS status = EFI_DEVICE_ERROR;
    for (auto [from, to] : c.moves) status = RecordPageHistory(Page(from), Page(to));
    EXPECT_EQ(status, c.last);
    EXPECT_EQ(History(), c.history);
    EXPECT_EQ(GetPageHistoryStartPage(), Page(c.moves[0].second));
    EXPECT_EQ(GetPageHistoryEntry(GetPageHistoryLength()), nullptr);
  }
}

TEST_F(PageHistoryTest, MovesThatRecordNothing) {
  PublishForms();
  // Staying on a page before any move does not even start a history.
  EXPECT_EQ(RecordPageHistory(Page(kA), Page(kA)), EFI_SUCCESS);
  EXPECT_EQ(GetPageHistoryLength(), 0u);
  // A target past the page count is refused and recorded nowhere.
  EXPECT_EQ(RecordPageHistory(Page(kA), GetPageCount()), EFI_ABORTED);
  EXPECT_EQ(GetPageHistoryLength(), 0u);
  EXPECT_EQ(RecordPageHistory(Page(kA), Page(kB)), EFI_SUCCESS);
  EXPECT_EQ(GetPageHistoryStartPage(), Page(kB));
  EXPECT_EQ(RecordPageHistory(Page(kB), GetPageCount() + 7), EFI_ABORTED);
  EXPECT_EQ(History(), "2/-");
  EXPECT_EQ(GetPageHistoryStartPage(), Page(kB));
}

TEST_F(PageHistoryTest, BackLeadsToThePageAPageWasEnteredFrom) {
  PublishForms();
  UINT32 back = 0xDEAD, entry = 0xDEAD;
  EXPECT_EQ(FindPageHistoryEntry(Page(kB), &back, &entry), EFI_NOT_FOUND);  // no history yet

  ASSERT_EQ(RecordPageHistory(Page(kA), Page(kB)), EFI_SUCCESS);
  ASSERT_EQ(RecordPageHistory(Page(kB), Page(kC)), EFI_SUCCESS);
  ASSERT_EQ(RecordPageHistory(Page(kC), Page(kD)), EFI_SUCCESS);
  struct Case {
    uint16_t form;
    EFI_STATUS status;
    UINT32 entry;
    uint16_t back_form;  // 0: *BackPageIndex untouched
  } cases[] = {
      {kD, EFI_SUCCESS, 2, kC},
      {kC, EFI_SUCCESS, 1, kB},
      {kB, EFI_NOT_FOUND, 0, 0},       // the first entry: entered from nowhere recorded
      {kE, EFI_NOT_FOUND, 0xDEAD, 0},  // never visited
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.form);
    back = entry = 0xDEAD;
    EXPECT_EQ(FindPageHistoryEntry(Page(c.form), &back, &entry), c.status);
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(back, c.back_form ? Page(c.back_form) : 0xDEADu);
  }
  EXPECT_EQ(FindPageHistoryEntry(GetPageCount(), &back, &entry), EFI_INVALID_PARAMETER);
}

TEST_F(PageHistoryTest, BackFindsAPageListedBeforeTheStartingPage) {
  PublishForms();
  ASSERT_LT(Page(kA), Page(kD));
  // The history starts on D; A lies before it in the page table.
  ASSERT_EQ(RecordPageHistory(Page(kE), Page(kD)), EFI_SUCCESS);
  ASSERT_EQ(RecordPageHistory(Page(kD), Page(kA)), EFI_SUCCESS);
  ASSERT_EQ(RecordPageHistory(Page(kA), Page(kB)), EFI_SUCCESS);
  EXPECT_EQ(History(), "4/- 1/4 2/1");
  UINT32 back = 0, entry = 0;
  ASSERT_EQ(FindPageHistoryEntry(Page(kB), &back, &entry), EFI_SUCCESS);
  EXPECT_EQ(back, Page(kA));
  EXPECT_EQ(entry, 2u);
  ASSERT_EQ(FindPageHistoryEntry(Page(kA), &back, &entry), EFI_SUCCESS);
  EXPECT_EQ(back, Page(kD));
}

TEST_F(PageHistoryTest, HistoryKeepsItsPagesWhenItGrowsPastItsFirstRoom) {
  // The history is made for the page table of the moment, then the model grows by more
  // forms than that table had pages (and the margin) and the user walks through all of
  // them: the history must grow and keep every entry.
  PublishForms();
  ASSERT_EQ(RecordPageHistory(Page(kA), Page(kB)), EFI_SUCCESS);
  const uint16_t kFirstMany = 100;
  const uint16_t kMany = uint16_t(GetPageCount() + PAGE_HISTORY_GROWTH + 4);
  fwtools::HiiFormsDriver &more = Publish({FormSetList(
      [&](IfrBuilder &b) {
        b.Subtitle(kPromptA);
        for (uint16_t form = kFirstMany + 1; form < kFirstMany + kMany; form++) {
          b.End();
          b.Form(form, kTitle);
          b.Subtitle(kPromptA);
        }
      },
      kOtherFormSetGuid, kFirstMany)});
  UINT32 before = GetPageCount();
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(GetPageCount(), before + kMany);
  UINT64 handle = (UINT64)(UINTN)more.hii_handles()[0];
  std::vector<UINT32> walk = {Page(kB)};
  for (UINT32 p = 0; p < GetPageCount(); p++)
    if (GetPageInfo(p)->HiiHandle == handle) walk.push_back(p);
  ASSERT_EQ(walk.size(), 1u + kMany);
  for (size_t i = 1; i < walk.size(); i++) ASSERT_EQ(RecordPageHistory(walk[i - 1], walk[i]), EFI_SUCCESS) << i;

  ASSERT_EQ(GetPageHistoryLength(), walk.size());
  for (UINT32 i = 0; i < GetPageHistoryLength(); i++) {
    const PAGE_HISTORY_ENTRY *e = GetPageHistoryEntry(i);
    const PAGE_INFO *page = GetPageInfo(walk[i]);
    EXPECT_EQ(e->HiiHandle, page->HiiHandle) << i;
    EXPECT_EQ(e->FormId, page->FormId) << i;
  }
  UINT32 back = 0, entry = 0;
  ASSERT_EQ(FindPageHistoryEntry(walk.back(), &back, &entry), EFI_SUCCESS);
  EXPECT_EQ(back, walk[walk.size() - 2]);
  EXPECT_EQ(entry, walk.size() - 1);
}

TEST_F(PageHistoryTest, AHistoryThatCannotBeMadeRecordsNothing) {
  PublishForms();
  machine->pool.FailAllocationNumber(machine->pool.allocation_count() + 1);
  EXPECT_EQ(RecordPageHistory(Page(kA), Page(kB)), EFI_OUT_OF_RESOURCES);
  machine->pool.FailAllocationNumber(0);
  EXPECT_EQ(GetPageHistoryLength(), 0u);
  // The next move starts the history afresh, on its own target.
  EXPECT_EQ(RecordPageHistory(Page(kB), Page(kC)), EFI_SUCCESS);
  EXPECT_EQ(History(), "3/-");
  EXPECT_EQ(GetPageHistoryStartPage(), Page(kC));
}

TEST_F(PageHistoryTest, FreedHistoryStartsAgainOnTheNextMove) {
  PublishForms();
  ASSERT_EQ(RecordPageHistory(Page(kA), Page(kB)), EFI_SUCCESS);
  ASSERT_EQ(RecordPageHistory(Page(kB), Page(kC)), EFI_SUCCESS);
  FreePageHistory();
  EXPECT_EQ(GetPageHistoryLength(), 0u);
  UINT32 back = 0, entry = 0;
  EXPECT_EQ(FindPageHistoryEntry(Page(kC), &back, &entry), EFI_NOT_FOUND);
  ASSERT_EQ(RecordPageHistory(Page(kC), Page(kE)), EFI_SUCCESS);
  EXPECT_EQ(History(), "5/-");
  EXPECT_EQ(GetPageHistoryStartPage(), Page(kE));
}

}  // namespace
}  // namespace forms_test
