// The start-page-found flag: set only when a boot-flow row found the page setup opens on,
// so the front end can tell a chosen start page from the default one.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/boot_flow.h"
#include "engine/post_to_boot.h"
#include "forms/form_model.h"

namespace {

// Offsets of the hand-made model: a page table of three pages, then the pages, then a
// form-set table of two records.
struct SmallModel {
  static constexpr UINT32 kPages = 3;
  std::vector<uint64_t> storage = std::vector<uint64_t>(64, 0);

  uint8_t *Base() { return reinterpret_cast<uint8_t *>(storage.data()); }

  void Build() {
    auto *table = reinterpret_cast<PAGE_TABLE *>(Base());
    table->Count = kPages;
    const UINT16 form_sets[kPages] = {0, 0, 1};
    const UINT16 forms[kPages] = {0, 0x2714, 0x2714};  // the same form id in both form sets
    for (UINT32 i = 0; i < kPages; i++) {
      UINT32 offset = 16 + i * 40;
      table->Offsets[i] = offset;
      auto *page = reinterpret_cast<PAGE_INFO *>(Base() + offset);
      page->FormSetIndex = form_sets[i];
      page->FormId = forms[i];
      page->PageIndex = (UINT16)i;
    }
    auto *sets = reinterpret_cast<FORM_SET_TABLE *>(Base() + 136);
    sets->Count = 2;
    sets->Offsets[0] = 16;
    sets->Offsets[1] = 40;
    reinterpret_cast<FORM_SET_RECORD *>(Base() + 136 + 16)->Class = 0x40;
    reinterpret_cast<FORM_SET_RECORD *>(Base() + 136 + 40)->Class = 1;
    gFormModel.PageTable = table;
    gFormModel.ModelBase = Base();
    gFormModel.FormSetTable = sets;
  }
};

}  // namespace

class StartPageFlagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gFormModel;
    memset(&gFormModel, 0, sizeof(gFormModel));
    model_.Build();
    gStartPageFound = 0;
    gStartPageIndex = 0;
    gEnterSetup = 0;
  }
  void TearDown() override {
    gFormModel = saved_;
    gStartPageFound = 0;
    gStartPageIndex = 0;
    gEnterSetup = 0;
  }
  FORM_MODEL saved_;
  SmallModel model_;
};

TEST_F(StartPageFlagTest, OnlyAMatchingRowSetsTheFlag) {
  BOOT_FLOW_ENTRY row = {};
  row.Class = 1;
  row.FormId = 0x7777;  // no such page
  SelectStartPageByIds(&row);
  EXPECT_EQ(gStartPageFound, 0u);
  EXPECT_EQ(gEnterSetup, 0);

  row.FormId = 0x2714;  // page 1 has the form id but its form set has class 0x40
  SelectStartPageByIds(&row);
  EXPECT_EQ(gStartPageFound, 1u);
  EXPECT_EQ(gEnterSetup, 1);
  EXPECT_EQ(gStartPageIndex, 2u);

  // A later row without a page leaves the choice as it was.
  row.FormId = 0x7777;
  SelectStartPageByIds(&row);
  EXPECT_EQ(gStartPageFound, 1u);
  EXPECT_EQ(gStartPageIndex, 2u);
}
