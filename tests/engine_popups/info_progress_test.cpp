// The information box that closes itself on a timer, and the progress box from create to
// close.
#include "engine/post_status.h"
#include "popup_fixture.h"

using namespace popup_test;

namespace {

// The tests here call the box functions directly and judge them by the text grid, read through
// TakeGridShot, and by the engine's globals for the information box. The information box tests let
// time pass with Stall between snapshots, so each expectation depends on the sum of the waits
// before it. The progress box tests carry one handle from create through updates to close, passing
// its address each time because close clears it. Anything a test leaves open is met by the
// fixture's TearDown, which closes the information box and then reports pool memory still held.
constexpr UINTN kMicrosecondsPerSecond = 1000000;

class InfoBoxTest : public PopupTest {
 protected:
  // A failed assertion here leaves only Wait, not the test that called it, so the test goes on
  // with its next check.
  void Wait(UINTN microseconds) { ASSERT_EQ(bs->Stall(microseconds), EFI_SUCCESS); }
};

TEST_F(InfoBoxTest, ATimedBoxClosesItselfAndGivesTheScreenBack) {
  // Inside setup the window restores what it covered; on the post screen the box does.
  for (UINT64 status : {(UINT64)POST_STATUS_IN_SETUP, (UINT64)POST_STATUS_POST_SCREEN}) {
    SCOPED_TRACE(status);
    gPostStatus = status;
    // Every row gets known text first, so that a box which merely blanks its area on closing fails
    // the comparison with the earlier snapshot.
    for (UINT16 r = 0; r < gScreenRows; r++) DrawStringAt(0, r, u"underneath the box, row after row", 0x07);
    GridShot before = TakeGridShot();
    EFI_EVENT event = nullptr;
    ASSERT_EQ(ShowInfoBox((CHAR16 *)u"Notice", (CHAR16 *)u"Settings saved", 3, &event), EFI_SUCCESS);
    EXPECT_NE(event, nullptr);
    EXPECT_TRUE(TakeGridShot().Has(u"Settings saved"));
    // The two waits bracket the 3 second limit: at 2.9 s the box must still be up, and 0.2 s
    // later, at 3.1 s, it must be gone.
    Wait(2 * kMicrosecondsPerSecond + 900000);
    EXPECT_NE(gInfoBoxWindow, nullptr) << "closed before its time";
    EXPECT_TRUE(TakeGridShot().Has(u"Settings saved"));
    Wait(200000);
    EXPECT_EQ(gInfoBoxWindow, nullptr);
    EXPECT_EQ(gInfoBoxTimer, nullptr);
    // Only the characters are compared; the colour attributes in the snapshot play no part.
    EXPECT_EQ(TakeGridShot().rows, before.rows);
  }
}

// Zero seconds means no timer is made, and the caller may then pass null for the event. The box is
// still open when the test ends, so the closing is left to TearDown.
TEST_F(InfoBoxTest, ABoxWithoutSecondsStaysUntilTheNextOne) {
  ASSERT_EQ(ShowInfoBox((CHAR16 *)u"Notice", (CHAR16 *)u"Stays up", 0, nullptr), EFI_SUCCESS);
  Wait(10 * kMicrosecondsPerSecond);
  EXPECT_NE(gInfoBoxWindow, nullptr);
  EXPECT_EQ(gInfoBoxTimer, nullptr);
  EXPECT_TRUE(TakeGridShot().Has(u"Stays up"));
}

// The timeline, counted from the first box: its own end is due at 2 s, the second box opens at 1 s
// and is due at 4 s. The checks fall at 2.5 s, between the two ends, and at 4.1 s, after both.
TEST_F(InfoBoxTest, ASecondBoxCancelsTheTimerOfTheFirst) {
  gPostStatus = POST_STATUS_IN_SETUP;
  EFI_EVENT first = nullptr, second = nullptr;
  ASSERT_EQ(ShowInfoBox((CHAR16 *)u"Notice", (CHAR16 *)u"First box", 2, &first), EFI_SUCCESS);
  Wait(1 * kMicrosecondsPerSecond);
  ASSERT_EQ(ShowInfoBox((CHAR16 *)u"Notice", (CHAR16 *)u"Second box", 3, &second), EFI_SUCCESS);
  EXPECT_NE(second, first);
  GridShot shown = TakeGridShot();
  EXPECT_TRUE(shown.Has(u"Second box"));
  EXPECT_FALSE(shown.Has(u"First box"));
  // The first box's 2 s are over: its timer must not take the second box down.
  Wait(1 * kMicrosecondsPerSecond + 500000);
  EXPECT_NE(gInfoBoxWindow, nullptr);
  EXPECT_TRUE(TakeGridShot().Has(u"Second box"));
  // This brings the second box to 3.1 s of its own 3 s, which shows that cancelling the first
  // timer left the second one working.
  Wait(1 * kMicrosecondsPerSecond + 600000);
  EXPECT_EQ(gInfoBoxWindow, nullptr);
  EXPECT_FALSE(TakeGridShot().Has(u"Second box"));
}

class ProgressBoxTest : public PopupTest {
 protected:
  // The row of the bar and the number of blocks on it.
  static size_t Blocks(const GridShot &shot, int *row) {
    // The search runs from the top and stops at the first row holding a full block character, so
    // it relies on nothing above the bar using that character.
    for (size_t r = 0; r < shot.rows.size(); r++) {
      size_t n = shot.Count(r, u'\x2588');
      if (n) {
        *row = (int)r;
        return n;
      }
    }
    *row = -1;
    // With no block anywhere the row is -1, which callers use to tell an empty bar from one on row
    // 0.
    return 0;
  }
};

TEST_F(ProgressBoxTest, UpdatesRedrawTheBarAndTheNumber) {
  VOID *handle = nullptr;
  ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_CREATE, (CHAR16 *)u"Flash update", (CHAR16 *)u"Writing the image",
                            (CHAR16 *)u"Do not power off", 0, &handle, nullptr),
            EFI_SUCCESS);
  ASSERT_NE(handle, nullptr);
  GridShot start = TakeGridShot();
  EXPECT_TRUE(start.Has(u"Flash update"));
  EXPECT_TRUE(start.Has(u"0%"));
  size_t previous = 0;
  int bar_row = -1;
  // At 0 % the bar has no blocks, so this also leaves bar_row at -1 and the first update is free
  // to set the row.
  EXPECT_EQ(Blocks(start, &bar_row), 0u);
  for (UINTN percent = 10; percent <= 100; percent += 10) {
    SCOPED_TRACE(percent);
    POPUP_HOT_KEY key = {};
    ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, nullptr, nullptr, percent, &handle, &key);
    GridShot shot = TakeGridShot();
    // Multiples of ten below 100 are built from one digit: 30 gives '3' followed by "0%". 100
    // needs its own case, since '0' + 10 is no longer a digit.
    std::u16string number = percent == 100 ? u"100%" : std::u16string(1, (char16_t)(u'0' + percent / 10)) + u"0%";
    EXPECT_TRUE(shot.Has(number));
    int row = -1;
    size_t blocks = Blocks(shot, &row);
    // Strict growth needs a bar of at least ten cells. The widest text, "Writing the image", has
    // 17 characters, so the box is 21 wide and the bar 18 cells, or 1.8 cells for each step of 10
    // %.
    EXPECT_GT(blocks, previous) << "the bar grows with each update";
    // From the second update on, the bar must stay on the row where the first one drew it.
    if (bar_row >= 0) {
      EXPECT_EQ(row, bar_row);
    }
    bar_row = row;
    previous = blocks;
  }
  // At 100 % the bar fills the row inside the frame: the box is as wide as its widest text
  // plus 4 and the bar runs from column + 1 to column + width - 3.
  EXPECT_GT(previous, 10u);
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, &handle, nullptr), EFI_SUCCESS);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(ProgressBoxTest, AnUpdateHandsBackAKeyPressedMeanwhile) {
  VOID *handle = nullptr;
  ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_CREATE, nullptr, nullptr, nullptr, 0, &handle, nullptr), EFI_SUCCESS);
  POPUP_HOT_KEY key = {};
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, nullptr, nullptr, 20, &handle, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, 0);
  // The key goes straight into the machine's input queue, without a KeyFeeder, because an update
  // polls for a key and returns instead of waiting for one.
  machine->input.keys.push_back(Esc());
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, nullptr, nullptr, 30, &handle, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_ESC);
  // Esc() sets the valid bit and no modifier, so the state must equal that bit alone.
  EXPECT_EQ(key.ShiftState, (UINT32)EFI_SHIFT_STATE_VALID);
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, &handle, nullptr), EFI_SUCCESS);
}

TEST_F(ProgressBoxTest, TheLegendIsTheBoxsOwnCopy) {
  // A writable array, not a literal, so that the test can overwrite the text after the create
  // call.
  char16_t legend[] = u"Keep the power on";
  VOID *handle = nullptr;
  ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_CREATE, (CHAR16 *)u"Update", (CHAR16 *)u"Writing the new firmware image", (CHAR16 *)legend, 0,
                            &handle, nullptr),
            EFI_SUCCESS);
  // The caller's string changes (or goes away) after the call.
  for (char16_t &c : legend)
    if (c) c = u'#';
  // The terminator was kept, so the array is still a valid string of 17 '#' characters. The update
  // passes no legend, and a box that held on to the caller's pointer could draw those instead.
  ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, nullptr, nullptr, 50, &handle, nullptr), EFI_SUCCESS);
  GridShot shot = TakeGridShot();
  EXPECT_TRUE(shot.Has(u"Keep the power on"));
  EXPECT_FALSE(shot.Has(u"#####"));
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, &handle, nullptr), EFI_SUCCESS);
  // The caller's string is still the caller's: the close did not free it (the pool would
  // have reported a free of memory it never gave out).
}

TEST_F(ProgressBoxTest, MessagesOfUpdatesShareOneString) {
  VOID *handle = nullptr;
  ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_CREATE, nullptr, (CHAR16 *)u"Step 0", nullptr, 0, &handle, nullptr),
            EFI_SUCCESS);
  std::u16string message;
  for (int step = 1; step <= 10; step++) {
    // Steps 1 to 10 give "Step B" to "Step K", so each message differs from the one before and
    // from the "Step 0" of the create call.
    message = u"Step " + std::u16string(1, (char16_t)(u'A' + step));
    ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, (CHAR16 *)message.c_str(), nullptr, step * 10, &handle,
                              nullptr),
              EFI_SUCCESS);
    EXPECT_TRUE(TakeGridShot().Has(message));
  }
  // String 0x0077 starts as "Please wait..." in the fixture and now holds the last message, "Step
  // K": the updates write over this one string.
  EXPECT_EQ(DriverString(0x0077), message);
  EXPECT_FALSE(DriverStringExists(kLastTestString + 1)) << "an update added a string to the package";
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, &handle, nullptr), EFI_SUCCESS);
}

// An update or close without a live box is unsupported, while a create with nowhere to store the
// handle is an invalid parameter.
TEST_F(ProgressBoxTest, HandlesThatAreNotLiveBoxesAreRefused) {
  VOID *handle = nullptr;
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, nullptr, nullptr, 10, &handle, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_CREATE, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_CREATE, nullptr, nullptr, nullptr, 0, &handle, nullptr), EFI_SUCCESS);
  // Close sets handle to null, so a stale value can only be tried through a copy taken beforehand.
  VOID *kept = handle;
  ASSERT_EQ(ShowProgressBox(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, &handle, nullptr), EFI_SUCCESS);
  // A copy of the closed box's handle is no box any more.
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, nullptr, nullptr, 10, &kept, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, &kept, nullptr), EFI_UNSUPPORTED);
  // Readable memory that was never handed out as a box, so the refusal cannot come from a null
  // check.
  UINT8 stranger[64] = {};
  VOID *fake = stranger;
  EXPECT_EQ(ShowProgressBox(PROGRESS_BOX_UPDATE, nullptr, nullptr, nullptr, 10, &fake, nullptr), EFI_UNSUPPORTED);
  // Unknown actions do nothing.
  EXPECT_EQ(ShowProgressBox(9, nullptr, nullptr, nullptr, 0, &fake, nullptr), EFI_SUCCESS);
}

}  // namespace
