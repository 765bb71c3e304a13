// The selection popup: which items it lists, which caller's index a choice names, and how
// each way out is reported.
#include "tests/frontend_boxes/boxes_fixture.h"

namespace boxes_test {
namespace {

// String ids of the driver's package used as item names.
constexpr UINT16 kOk = 56, kCancel = 57, kYes = 58, kNo = 59;

std::vector<SELECTION_POPUP_ITEM> Items(std::initializer_list<std::pair<UINT16, UINT8>> list) {
  std::vector<SELECTION_POPUP_ITEM> items;
  for (auto [id, attribute] : list) {
    SELECTION_POPUP_ITEM item = {};
    item.StringId = id;
    item.Attribute = attribute;
    items.push_back(item);
  }
  return items;
}

class PopupTest : public BoxesTest {
 protected:
  static COptionList *List() {
    return (COptionList *)NodeWidgetBase(FindNodeById(gMessageBoxNode, MESSAGE_BOX_NODE_KEY_LIST));
  }
  static std::vector<std::u16string> ListTexts() {
    std::vector<std::u16string> texts;
    LAYOUT_NODE *node = FindNodeById(gMessageBoxNode, MESSAGE_BOX_NODE_KEY_LIST);
    if (!NodeHasDescriptor(node) || node->Descriptor->Data == nullptr) return texts;
    const LIST_ITEM_RECORD *record = (const LIST_ITEM_RECORD *)node->Descriptor->Data;
    for (UINT16 i = 0; i < record->EntryCount; i++)
      texts.push_back(record->Texts[i] != nullptr ? std::u16string((const char16_t *)record->Texts[i]) : u"");
    return texts;
  }
};

TEST_F(PopupTest, HiddenItemsAreLeftOutAndAChoiceNamesTheCallersItem) {
  // Not available (id 1), then three shown items around one hidden by its attribute.
  auto items = Items({{1, 0}, {kOk, 0}, {kCancel, 0}, {kYes, SELECTION_ITEM_ABORT_HOT_KEY}, {kNo, 0}});
  std::vector<std::u16string> shown;
  INT32 options = -1;
  script.At(2, [&] {
    shown = ListTexts();
    options = List() != nullptr ? List()->OptionCount : -1;
    List()->HandleChoice(1);  // the second shown entry
  });
  UINT16 selection = 99;
  EXPECT_EQ(ShowFrontEndSelectionPopup(nullptr, kOk, kNo, items.data(), (UINT16)items.size(), &selection), EFI_SUCCESS);
  EXPECT_FALSE(script.timed_out);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Ok", u"Cancel", u"No"}));
  EXPECT_EQ(options, 3);
  EXPECT_EQ(selection, 2);
  EXPECT_EQ(items[0].Attribute, SELECTION_ITEM_HOT_KEY_ONLY);
  EXPECT_EQ(items[3].Attribute, SELECTION_ITEM_ABORT_HOT_KEY);
  EXPECT_EQ(gBoxActive, 0);
  EXPECT_EQ(gShownPageNode, base);
}

TEST_F(PopupTest, ItemsOfTheSameNameAreChosenByTheirOwnPosition) {
  auto items = Items({{kOk, 0}, {kYes, 0}, {kYes, 0}});
  script.At(2, [&] { List()->HandleChoice(2); });
  UINT16 selection = 99;
  EXPECT_EQ(ShowFrontEndSelectionPopup(nullptr, kOk, kNo, items.data(), 3, &selection), EFI_SUCCESS);
  EXPECT_EQ(selection, 2);
}

TEST_F(PopupTest, OkTakesTheHighlightedEntryCancelAndEscChooseNothing) {
  // ESC is told apart from "Cancel" (EFI_ABORTED, the caller's "go on as usual"); an ESC
  // does not stay with the next popup, which its "Cancel" ends.
  struct Case {
    const char *way;
    EFI_STATUS expected;
    UINT16 selection;
  } cases[] = {{"ESC", EFI_ABORTED, 1},
               {"Cancel", EFI_UNSUPPORTED, 1},
               {"ESC", EFI_ABORTED, 1},
               {"Ok", EFI_SUCCESS, 3},
               {"Cancel", EFI_UNSUPPORTED, 1}};
  for (const Case &c : cases) {
    auto items = Items({{kYes, SELECTION_ITEM_HOT_KEY_ONLY}, {kOk, 0}, {kCancel, 0}, {kNo, 0}});
    script.At(2, [&] {
      List()->MoveHighlight(2, 0);  // "No", the caller's fourth item
      std::string way = c.way;
      if (way == "Ok") Press(FindNodeById(gMessageBoxNode, MESSAGE_BOX_NODE_KEY_OK));
      else if (way == "Cancel") Press(FindNodeById(gMessageBoxNode, MESSAGE_BOX_NODE_KEY_CANCEL));
      else TypeKey(SCAN_ESC);
    });
    gChosenIndex = 0;
    UINT16 selection = 99;
    EXPECT_EQ(ShowFrontEndSelectionPopup(nullptr, kOk, kNo, items.data(), 4, &selection), c.expected) << c.way;
    EXPECT_FALSE(script.timed_out) << c.way;
    EXPECT_EQ(selection, c.selection) << c.way;
    EXPECT_EQ(gShownPageNode, base) << c.way;
  }
}

TEST_F(PopupTest, NothingToShowGivesTheErrorBoxAndNoChoice) {
  auto items = Items({{1, 0}, {kOk, SELECTION_ITEM_HOT_KEY_ONLY}, {1, SELECTION_ITEM_NORMAL}});
  gChoiceConfirmed = 1;  // left over from an earlier popup
  UINT16 selection = 99;
  EXPECT_EQ(ShowFrontEndSelectionPopup(nullptr, kOk, kNo, items.data(), 3, &selection), EFI_UNSUPPORTED);
  EXPECT_EQ(items[0].Attribute, SELECTION_ITEM_HOT_KEY_ONLY);
  EXPECT_EQ(items[2].Attribute, SELECTION_ITEM_HOT_KEY_ONLY);
  EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
  EXPECT_EQ(DriverString(StringIdOf(ConfirmNode(4099))), u"ERROR");
  EXPECT_EQ(DriverString(StringIdOf(ConfirmNode(4100))), u"No Valid File Available in the Selected File System");

  EXPECT_EQ(ShowFrontEndSelectionPopup(nullptr, kOk, kNo, items.data(), 0, &selection), EFI_UNSUPPORTED);
}

TEST_F(PopupTest, MissingArgumentsAreRefusedBeforeAnythingChanges) {
  auto items = Items({{1, 0}});
  UINT16 selection = 7;
  EXPECT_EQ(ShowFrontEndSelectionPopup(nullptr, kOk, kNo, items.data(), 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShowFrontEndSelectionPopup(nullptr, kOk, kNo, nullptr, 1, &selection), EFI_INVALID_PARAMETER);
  EXPECT_EQ(selection, 7);
  EXPECT_EQ(items[0].Attribute, 0);
}

}  // namespace
}  // namespace boxes_test

namespace boxes_test {
namespace {

// The band's nodes as the popup shows them: title, legend, separator and the list with
// its buttons stack in one centred column, and the band is as high as they are, so none
// of them is cut away or drawn over another.
TEST_F(PopupTest, TheBandStacksTitleLegendListAndButtonsAndGrowsWithThem) {
  auto items = Items({{kOk, 0}, {kCancel, 0}, {kYes, 0}});
  struct Box {
    INT32 x, y, w, h;
  };
  std::vector<Box> column;
  Box band = {};
  script.At(3, [&] {
    CWidget *bandVisual = NodeVisual(FindNodeById(gMessageBoxNode, 24));
    ASSERT_NE(bandVisual, nullptr);
    band = {bandVisual->GetScreenX(), bandVisual->GetScreenY(), bandVisual->GetWidth(), bandVisual->GetHeight()};
    // Title, legend, separator, and the container of the list and the buttons.
    for (INT32 key : {16388, 16394, 16393, 16392}) {
      CWidget *v = NodeVisual(FindNodeById(gMessageBoxNode, key));
      ASSERT_NE(v, nullptr) << key;
      column.push_back({v->GetScreenX(), v->GetScreenY(), v->GetWidth(), v->GetHeight()});
    }
    TypeKey(SCAN_ESC);
  });
  UINT16 selection = 0;
  // The legend has a text of its own here, so that it takes room.
  ShowFrontEndSelectionPopup(nullptr, kOk, kNo, items.data(), 3, &selection);
  ASSERT_FALSE(script.timed_out);
  ASSERT_EQ(column.size(), 4u);
  EXPECT_EQ(band.y, 229) << band.h;
  EXPECT_EQ(band.w, 1024);
  for (size_t i = 0; i < column.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(column[i].x, 256);
    EXPECT_GT(column[i].h, 0);
    if (i > 0) {
      EXPECT_GE(column[i].y, column[i - 1].y + column[i - 1].h);
    }
    EXPECT_GE(column[i].y, band.y) << band.h;
    EXPECT_LE(column[i].y + column[i].h, band.y + band.h);
  }
}

}  // namespace
}  // namespace boxes_test
