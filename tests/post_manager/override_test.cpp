// The hand-over to the outside override: every box operation reaches it with its own
// arguments and returns its status, the engine's state is handed over in a fixed order as
// the addresses of the engine's variables (so the override writes the engine's state),
// and the engine draws nothing itself.
#include <functional>
#include <vector>

#include "engine/boot_logo.h"
#include "engine/boot_options.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/logo_display.h"
#include "tests/post_manager/override_fixture.h"

using namespace post_manager_test;
using host::test_drivers::SetupUiOverrideDriver;

namespace {

// The cast drops const because the box operations take plain CHAR16 pointers; the text is still a
// literal, so nothing may write through the result.
CHAR16 *Text(const char16_t *s) { return (CHAR16 *)s; }

// A status no engine path gives, one per slot, so a test sees whose answer came back.
EFI_STATUS SlotStatus(unsigned slot) { return 0x8000000000000100ull | slot; }

// One box operation as the test drives it: the call to make, the override slot it must land in,
// and its arguments in parameter order, each widened to 64 bits. Pointers are compared by address,
// so a copied string or buffer would fail the comparison.
struct ForwardCase {
  const char *operation;
  unsigned slot;
  std::function<EFI_STATUS()> call;
  std::vector<uint64_t> args;
};

}  // namespace

TEST_F(PostManagerTest, EveryBoxOperationReachesTheOverrideWithItsArgumentsAndAnswer) {
  Boot();
  SetupUiOverrideDriver &ui = InstallOverride();
  // All 18 slots get an answer, including ones that no case below uses, so a call that lands in
  // the wrong slot still returns a status that names it: slot 5 answers 0x8000000000000105, slot 8
  // answers 0x8000000000000108.
  for (unsigned slot = 0; slot < 18; slot++) ui.SetStatus(slot, SlotStatus(slot));
  ui.result_byte = 0x5A;
  // SelectionPopup answers EFI_NOT_READY in the earlier phases, so its case needs the post screen
  // phase to be forwarded at all.
  gPostStatus = POST_STATUS_POST_SCREEN;

  const char16_t *title = u"Fan failure", *message = u"CPU fan stopped", *legend = u"F1 to go on";
  // Starts different from the 0x5A set as the override's result byte, so finding 0x5A here at the
  // end proves that the override's answer was stored.
  UINT8 result = 0;
  EFI_EVENT event = nullptr;
  SELECTION_POPUP_ITEM items[2] = {};
  UINT16 selected = 1;
  UINT16 buttons[2] = {0x21, 0x22};
  UINT64 hot_keys[1] = {0x0000000000170000ull};
  UINT64 key = 0;
  VOID *handle = nullptr;
  UINT8 fields[3 * 16] = {};
  VOID *filter = (VOID *)&SlotStatus;
  EFI_HANDLE hii = (EFI_HANDLE)0x1234;

  // The lambdas capture by reference and the expected arguments hold the addresses of the same
  // locals, so those locals must stay in scope until the loop below is done. The numbers within a
  // case differ from each other (11, 22, 333, 44, 5), so swapped arguments show up.
  std::vector<ForwardCase> cases = {
      {"MessageBox", 0, [&] { return post->MessageBox(Text(title), Text(message), 0x23, &result); },
       {Raw(title), Raw(message), 0x23, Raw(&result)}},
      {"InitProgressBar", 1, [&] { return post->InitProgressBar(11, 22, 333, 44, 5); }, {11, 22, 333, 44, 5}},
      {"DrawProgressBar", 2, [&] { return post->DrawProgressBar(); }, {}},
      {"InfoBox", 4, [&] { return post->InfoBox(Text(title), Text(message), 7, &event); },
       {Raw(title), Raw(message), 7, Raw(&event)}},
      {"SelectionPopup", 5, [&] { return post->SelectionPopup(hii, 0xABCD, 0xFEDC, items, 2, &selected); },
       {Raw(hii), 0xABCD, 0xFEDC, Raw(items), 2, Raw(&selected)}},
      {"MessageBoxEx", 6,
       [&] {
         return post->MessageBoxEx(Text(title), Text(message), Text(legend), 6, 4, buttons, 2, hot_keys, 1, &result,
                                   &key);
       },
       {Raw(title), Raw(message), Raw(legend), 6, 4, Raw(buttons), 2, Raw(hot_keys), 1, Raw(&result), Raw(&key)}},
      {"ProgressBox", 7, [&] { return post->ProgressBox(2, Text(title), Text(message), Text(legend), 50, &handle, &key); },
       {2, Raw(title), Raw(message), Raw(legend), 50, Raw(&handle), Raw(&key)}},
      {"PopupMenu", 8, [&] { return post->PopupMenu(hii, 0x4321, fields, 3, filter); },
       {Raw(hii), 0x4321, Raw(fields), 3, Raw(filter)}},
  };

  uint64_t text_generation = TextGeneration(), frame_generation = FrameGeneration();
  for (const ForwardCase &c : cases) {
    SCOPED_TRACE(c.operation);
    // Without clearing, the second case would find two records, and index 0 would still be the
    // first case's call.
    ui.ClearRecords();
    EXPECT_EQ(c.call(), SlotStatus(c.slot));
    ASSERT_EQ(ui.calls().size(), 1u);
    EXPECT_EQ(ui.calls()[0].slot, c.slot);
    EXPECT_EQ(ui.calls()[0].args, c.args);
  }
  EXPECT_EQ(result, 0x5A);  // the override's answer, not the engine's
  // Nothing drawn by the engine: neither the text console nor the frame changed.
  EXPECT_EQ(TextGeneration(), text_generation);
  EXPECT_EQ(FrameGeneration(), frame_generation);
}

TEST_F(PostManagerTest, TheOverrideGetsTheEnginesVariablesInOrderAtEveryBoxCall) {
  Boot();
  SetupUiOverrideDriver &ui = InstallOverride();
  // Filled in by the start callback with the number of items recorded so far; this is how the test
  // sees that start came after the items and not between them.
  size_t hand_overs_at_start = 0;
  EFI_HANDLE start_image = nullptr;
  EFI_SYSTEM_TABLE *start_table = nullptr;
  ui.on_start = [&](EFI_HANDLE image, EFI_SYSTEM_TABLE *table) {
    hand_overs_at_start = ui.hand_overs().size();
    start_image = image;
    start_table = table;
  };
  UINT8 result;
  ASSERT_EQ(post->MessageBox(Text(u"t"), Text(u"m"), 1, &result), EFI_SUCCESS);

  // The expected hand-over, compared index by index, so the order of the rows matters as much as
  // their contents. The item numbers have gaps (1, 2, 10 and 11 do not occur), and only item 3
  // carries both an input and an output address.
  struct Expected {
    uint64_t item;
    void *input, *output;
  } expected[] = {
      {0, &gDriverHiiHandle, nullptr},
      {3, &gLanguageTable, &gLanguageCount},
      {4, nullptr, &gScreenGop},
      {5, nullptr, &gPostStatus},
      {6, nullptr, &gLogoShown},
      {7, nullptr, &gLogoState},
      {8, nullptr, &NextFreeBootOptionNumber},
      {9, nullptr, &NextFreeDriverOptionNumber},
      {12, nullptr, &gPublishedBgrt},
      {13, nullptr, &gPublishedBgrtKey},
  };
  // Fatal on a mismatch, since the loop below indexes the records by the table's length.
  ASSERT_EQ(ui.hand_overs().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ui.hand_overs()[i].item, expected[i].item);
    EXPECT_EQ(ui.hand_overs()[i].flag, 1u);
    EXPECT_EQ(ui.hand_overs()[i].input, expected[i].input);
    EXPECT_EQ(ui.hand_overs()[i].output, expected[i].output);
  }
  // Start comes after the last item, with the driver's image handle and system table.
  EXPECT_EQ(ui.start_count(), 1u);
  EXPECT_EQ(hand_overs_at_start, std::size(expected));
  EXPECT_EQ(start_image, gImageHandle);
  EXPECT_EQ(start_table, gST);

  // The next box call hands everything over again.
  EFI_EVENT event;
  ASSERT_EQ(post->InfoBox(Text(u"t"), Text(u"m"), 0, &event), EFI_SUCCESS);
  // The records were not cleared in between, so the count is the sum of both calls: 10 + 10 = 20.
  EXPECT_EQ(ui.hand_overs().size(), 2 * std::size(expected));
  EXPECT_EQ(ui.start_count(), 2u);
}

TEST_F(PostManagerTest, WritingThroughAHandedOverAddressChangesTheEnginesState) {
  Boot();
  SetupUiOverrideDriver &ui = InstallOverride();
  gPostStatus = POST_STATUS_POST_SCREEN;
  // Each write uses the width of the engine's variable behind the address: 64 bits for the post
  // status, 16 bits for the boot option number. A wider write to the latter would spill into
  // whatever lies next to it.
  ui.on_hand_over = [](const SetupUiOverrideDriver::HandOver &h) {
    if (h.item == SETUP_UI_ITEM_POST_STATUS && h.output) *(UINT64 *)h.output = POST_STATUS_IN_SETUP;
    if (h.item == SETUP_UI_ITEM_NEXT_BOOT_OPTION && h.output) *(UINT16 *)h.output = 0x0042;
  };
  UINT8 result;
  ASSERT_EQ(post->MessageBox(Text(u"t"), Text(u"m"), 1, &result), EFI_SUCCESS);
  // Reading through the protocol shows that the engine itself works with the overwritten variable.
  EXPECT_EQ(post->GetPostStatus(), (UINT64)POST_STATUS_IN_SETUP);
  EXPECT_EQ(NextFreeBootOptionNumber, 0x0042);
  // The number is a global that outlives this test, so 0x42 is not left behind in it.
  NextFreeBootOptionNumber = 0;
}

TEST_F(PostManagerTest, PublishingTheContextReportsTheLocateOrTheLastItemsStatus) {
  Boot();
  // No override yet: the locate's failure, and nothing is remembered.
  EXPECT_EQ(PublishSetupContext(), EFI_NOT_FOUND);
  EXPECT_EQ(LocateSetupUiOverride(), nullptr);

  // Installed later: found at the next need.
  SetupUiOverrideDriver &ui = InstallOverride();
  // The two numbers are of different kinds: 14 is the slot that receives the hand-overs, while 13
  // in the next line is an item number whose own status takes precedence over the slot's.
  ui.SetStatus(14, EFI_ABORTED);                 // every item refused ...
  ui.SetHandOverStatus(13, EFI_DEVICE_ERROR);    // ... the last one differently
  EXPECT_EQ(PublishSetupContext(), EFI_DEVICE_ERROR);
  EXPECT_EQ(LocateSetupUiOverride(), ui.protocol());
  // All ten items arrive although each one is refused, so a refusal does not end the hand-over.
  EXPECT_EQ(ui.hand_overs().size(), 10u);
  ui.SetHandOverStatus(13, EFI_SUCCESS);
  // The other nine items are still refused with EFI_ABORTED here; success comes from the last item
  // alone, not from a combination of all the statuses.
  EXPECT_EQ(PublishSetupContext(), EFI_SUCCESS);

  // A refusing override still takes the boxes: absence alone selects the engine's path.
  ui.SetHandOverStatus(13, EFI_DEVICE_ERROR);
  ui.SetStatus(0, SlotStatus(0));
  UINT8 result;
  EXPECT_EQ(post->MessageBox(Text(u"t"), Text(u"m"), 1, &result), SlotStatus(0));
}

TEST_F(PostManagerTest, BoxOperationsWithoutConsoleOutputAreNotReadyAndReachNoOverride) {
  Boot();
  SetupUiOverrideDriver &ui = InstallOverride();
  // With the phase at the post screen, SelectionPopup has no other reason to answer EFI_NOT_READY
  // than the missing console.
  gPostStatus = POST_STATUS_POST_SCREEN;
  gPostMessagesEnabled = TRUE;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *con_out = gST->ConOut;
  gST->ConOut = nullptr;
  UINT8 result = 0;
  EFI_EVENT event = nullptr;
  SELECTION_POPUP_ITEM items[1] = {};
  UINT16 selected = 0;
  VOID *handle = nullptr;
  UINT8 fields[16] = {};
  struct {
    const char *operation;
    std::function<EFI_STATUS()> call;
  } cases[] = {
      {"MessageBox", [&] { return post->MessageBox(Text(u"t"), Text(u"m"), 1, &result); }},
      {"InfoBox", [&] { return post->InfoBox(Text(u"t"), Text(u"m"), 1, &event); }},
      {"SelectionPopup", [&] { return post->SelectionPopup(nullptr, 1, 2, items, 1, &selected); }},
      {"MessageBoxEx",
       [&] { return post->MessageBoxEx(Text(u"t"), Text(u"m"), nullptr, 0, 1, nullptr, 0, nullptr, 0, &result, nullptr); }},
      {"ProgressBox", [&] { return post->ProgressBox(1, Text(u"t"), Text(u"m"), nullptr, 0, &handle, nullptr); }},
      {"PopupMenu", [&] { return post->PopupMenu((EFI_HANDLE)1, 1, fields, 1, nullptr); }},
      {"DisplayPostMessage", [&] { return post->DisplayPostMessage(Text(u"m")); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.operation);
    // A non-fatal check on purpose of order: a fatal one would leave the test at once and skip
    // putting ConOut back below.
    EXPECT_EQ(c.call(), EFI_NOT_READY);
  }
  gST->ConOut = con_out;
  // The override is installed and would have recorded a forwarded call, so an empty list shows
  // that the console check comes before the forwarding.
  EXPECT_TRUE(ui.calls().empty());
}

TEST_F(PostManagerTest, TheSelectionPopupWaitsForThePostScreen) {
  Boot();
  SetupUiOverrideDriver &ui = InstallOverride();
  ui.SetStatus(5, SlotStatus(5));
  SELECTION_POPUP_ITEM items[1] = {};
  UINT16 selected = 0;
  for (UINT64 phase : {POST_STATUS_STARTED, POST_STATUS_LOGO_SHOWN, POST_STATUS_QUIET_LOGO}) {
    gPostStatus = phase;
    // Slot 5 already has its own status, so a call that slipped through would return
    // 0x8000000000000105 instead of EFI_NOT_READY.
    EXPECT_EQ(post->SelectionPopup(nullptr, 1, 2, items, 1, &selected), EFI_NOT_READY) << phase;
  }
  EXPECT_TRUE(ui.calls().empty());
  // The later phases accept the popup too, so the rule is not tied to the post screen phase alone.
  for (UINT64 phase : {POST_STATUS_POST_SCREEN, POST_STATUS_IN_SETUP, POST_STATUS_BOOTING}) {
    gPostStatus = phase;
    EXPECT_EQ(post->SelectionPopup(nullptr, 1, 2, items, 1, &selected), SlotStatus(5)) << phase;
  }
}
