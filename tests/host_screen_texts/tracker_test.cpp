// The screen's texts followed through the graphics output's Blt and through copies between
// surfaces: where each run ends up, which drawing drops it, and the views of the machine's
// screen that the simulator reads.
#include <functional>

#include "gfx/draw_observer.h"
#include "screen_fixture.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/simple_text_out.h"

namespace {

using host::ScreenText;
using Transform = host::ScreenTexts::Transform;

// Follows text runs from buffers to the screen, using rectangles reported straight to
// machine->screen_texts in place of rendered glyphs. Draw records a run against a buffer's memory,
// Blt or ScreenTexts::Copy carries it to another surface, and Texts() reads what the screen then
// holds. The table test covers clipping, hiding, joining and scaling, with a new machine for each
// case. The remaining tests cover the text console's cells, the limit on records and the observer
// of the 2D kit. Run widths are free choices here and need not match the length of the text.
class TrackerTest : public ScreenFixture {
 public:
  // Text drawn on a buffer, as the HII font or the 2D kit would report it.
  void Draw(const Buffer &b, const std::u16string &text, host::ScreenTexts::Rect r) {
    // Only the record is made and no pixel changes, so these tests depend on the geometry alone.
    machine->screen_texts.AddText(b.memory(), text, r);
  }
  // A buffer of 100 x 40 with "Alpha" at (10, 5), 40 x 19.
  Buffer Alpha() {
    // Runs are recorded against the address of the pixels. Returning the buffer by value elides or
    // moves its vector, so the address, and with it the run, stays valid for the caller.
    Buffer b(100, 40);
    Draw(b, u"Alpha", {10, 5, 40, 19});
    return b;
  }
  // Alpha's buffer written to the screen at (200, 300).
  void AlphaOnScreen() {
    Buffer b = Alpha();
    // The run lands at (200 + 10, 300 + 5). The buffer dies when this method returns, so cases
    // that use it rely on the screen holding the run by itself.
    ASSERT_EQ(Blt(b.data(), EfiBltBufferToVideo, 0, 0, 200, 300, 100, 40), EFI_SUCCESS);
  }
};

TEST_F(TrackerTest, RunsFollowTheBltsAndCopiesToTheScreen) {
  struct Case {
    const char *what;
    std::function<void(TrackerTest &)> steps;
    std::vector<ScreenText> expected;
  };
  const ScreenText alpha_on_screen = {u"Alpha", 210, 305, 40, 19};
  const Case cases[] = {
      {"a blt brings a buffer's run to the screen at the blt's offset",
       [](TrackerTest &t) { t.AlphaOnScreen(); },
       {alpha_on_screen}},
      {"a blt of part of a buffer clips the run to the part",
       [](TrackerTest &t) {
         // The run spans columns 10 to 50 and the blt starts at column 20, so 30 columns are left
         // and land at x = 200. The text itself is not shortened. The delta is needed because the
         // 80 pixels written are less than a full row of 100.
         Buffer b = t.Alpha();
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 20, 0, 200, 300, 80, 40, b.delta()),
                   EFI_SUCCESS);
       },
       {{u"Alpha", 200, 305, 30, 19}}},
      {"a blt from a pointer inside a buffer finds the buffer by its rows",
       [](TrackerTest &t) {
         Buffer b = t.Alpha();
         // The pointer is at row 2, column 4, which moves the run from (10, 5) to (6, 3). The 20
         // rows written end at buffer row 22, while the run ends at 24, so its height falls from
         // 19 to 17.
         ASSERT_EQ(
             t.Blt(b.data() + 2 * 100 + 4, EfiBltBufferToVideo, 0, 0, 0, 0, 60, 20, b.delta()),
             EFI_SUCCESS);
       },
       {{u"Alpha", 6, 3, 40, 17}}},
      {"a buffer's memory read with another row length holds no runs",
       [](TrackerTest &t) {
         Buffer b = t.Alpha();
         // A delta of 200 bytes means rows of 50 pixels, but the buffer was recorded with rows of
         // 400 bytes, so the recorded positions do not apply.
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 50, 20, 200), EFI_SUCCESS);
       },
       {}},
      {"a fill over a run drops it",
       [](TrackerTest &t) {
         t.AlphaOnScreen();
         ASSERT_EQ(t.Fill(210, 305, 40, 19), EFI_SUCCESS);
       },
       {}},
      {"a fill over part of a run leaves it",
       [](TrackerTest &t) {
         t.AlphaOnScreen();
         // The fill ends at x = 249 and the run at 250. One uncovered column is enough to keep the
         // run, with its full rectangle.
         ASSERT_EQ(t.Fill(200, 300, 49, 30), EFI_SUCCESS);
       },
       {alpha_on_screen}},
      {"a blt over a run replaces it",
       [](TrackerTest &t) {
         t.AlphaOnScreen();
         Buffer c(100, 40);
         t.Draw(c, u"Beta", {0, 0, 30, 19});
         ASSERT_EQ(t.Blt(c.data(), EfiBltBufferToVideo, 0, 0, 200, 300, 100, 40), EFI_SUCCESS);
       },
       {{u"Beta", 200, 300, 30, 19}}},
      {"a blt of a buffer without runs over a run drops it",
       [](TrackerTest &t) {
         t.AlphaOnScreen();
         // The area from (205, 300) to (265, 330) encloses the run, which shows that a blt hides
         // what lies beneath it even when it brings no text.
         Buffer empty(60, 30);
         ASSERT_EQ(t.Blt(empty.data(), EfiBltBufferToVideo, 0, 0, 205, 300, 60, 30), EFI_SUCCESS);
       },
       {}},
      {"a copy on the screen takes the run along and leaves the original",
       [](TrackerTest &t) {
         t.AlphaOnScreen();
         ASSERT_EQ(t.Blt(nullptr, EfiBltVideoToVideo, 210, 305, 600, 50, 40, 19), EFI_SUCCESS);
       },
       {alpha_on_screen, {u"Alpha", 600, 50, 40, 19}}},
      {"scrolling up a row moves the runs up over the one scrolled away",
       [](TrackerTest &t) {
         Buffer b(100, 38);
         t.Draw(b, u"One", {0, 0, 24, 19});
         t.Draw(b, u"Two", {0, 19, 24, 19});
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 400, 100, 38), EFI_SUCCESS);
         // "Two" moves from y = 419 to 400 and covers "One". The copy leaves the original at 419
         // in place, so the fill that follows is needed to remove it.
         ASSERT_EQ(t.Blt(nullptr, EfiBltVideoToVideo, 0, 419, 0, 400, 100, 19), EFI_SUCCESS);
         ASSERT_EQ(t.Fill(0, 419, 100, 19), EFI_SUCCESS);
       },
       {{u"Two", 0, 400, 24, 19}}},
      {"the screen read into a buffer and written back brings its runs back",
       [](TrackerTest &t) {
         t.AlphaOnScreen();
         Buffer saved(100, 40);
         ASSERT_EQ(t.Blt(saved.data(), EfiBltVideoToBltBuffer, 200, 300, 0, 0, 100, 40),
                   EFI_SUCCESS);
         // Clearing the whole screen first proves that the run comes back from the saved buffer,
         // where it sits at (10, 5).
         ASSERT_EQ(t.Fill(0, 0, 1024, 768), EFI_SUCCESS);
         ASSERT_EQ(t.Blt(saved.data(), EfiBltBufferToVideo, 0, 0, 10, 20, 100, 40), EFI_SUCCESS);
       },
       {{u"Alpha", 20, 25, 40, 19}}},
      {"a mode change clears the screen",
       [](TrackerTest &t) {
         t.AlphaOnScreen();
         // Setting the mode that is already current must clear the runs as well.
         ASSERT_EQ(t.gop->SetMode(t.gop, t.gop->Mode->Mode), EFI_SUCCESS);
       },
       {}},
      {"the halves of a run that two blts bring are one run again",
       [](TrackerTest &t) {
         Buffer b = t.Alpha();
         // The first blt brings run columns 10 to 30 and the second 30 to 50. They meet at x = 230
         // on the screen and join into one run 40 wide.
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 200, 300, 30, 40, b.delta()),
                   EFI_SUCCESS);
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 30, 0, 230, 300, 70, 40, b.delta()),
                   EFI_SUCCESS);
       },
       {alpha_on_screen}},
      {"the same text drawn again at its place is one run",
       [](TrackerTest &t) {
         Buffer b = t.Alpha();
         t.Draw(b, u"Alpha", {10, 5, 40, 19});
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 200, 300, 100, 40), EFI_SUCCESS);
       },
       {alpha_on_screen}},
      {"runs keep their drawing order",
       [](TrackerTest &t) {
         Buffer b(200, 19);
         // The run further right is drawn first and must be listed first: the order is that of
         // drawing, not of position.
         t.Draw(b, u"Second", {100, 0, 48, 19});
         t.Draw(b, u"First", {0, 0, 40, 19});
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 200, 19), EFI_SUCCESS);
       },
       {{u"Second", 100, 0, 48, 19}, {u"First", 0, 0, 40, 19}}},
      {"an off-screen surface scaled onto a back buffer, the back buffer to the screen",
       [](TrackerTest &t) {
         Buffer label(60, 20), back(300, 200);
         t.Draw(label, u"Save", {2, 1, 50, 18});
         // The transform maps x to 2x + 100 and y to 2y + 50, so (2, 1) becomes (104, 52) and 50 x
         // 18 becomes 100 x 36. The next rectangle is the area covered on the back buffer, and the
         // final true makes the copy hide what is under it.
         t.machine->screen_texts.Copy(label.memory(), {0, 0, 60, 20}, back.memory(),
                                      {2, 0, 100, 0, 2, 50}, {100, 50, 120, 40}, true);
         ASSERT_EQ(t.Blt(back.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 300, 200), EFI_SUCCESS);
       },
       {{u"Save", 104, 52, 100, 36}}},
      {"a copy that does not hide leaves the run under it",
       [](TrackerTest &t) {
         Buffer label(60, 20), back(300, 200);
         t.Draw(label, u"Over", {0, 0, 32, 19});
         t.Draw(back, u"Under", {100, 50, 40, 19});
         t.machine->screen_texts.Copy(label.memory(), {0, 0, 60, 20}, back.memory(),
                                      Transform::Translate(100, 50), {100, 50, 60, 20}, false);
         ASSERT_EQ(t.Blt(back.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 300, 200), EFI_SUCCESS);
       },
       {{u"Under", 100, 50, 40, 19}, {u"Over", 100, 50, 32, 19}}},
      {"a copy clipped to where it lands",
       [](TrackerTest &t) {
         Buffer label(60, 20), back(300, 200);
         t.Draw(label, u"Wide label", {0, 0, 60, 19});
         // Moved by 270, the run would reach x = 330. The target rectangle ends at 300, so 30
         // pixels of it remain.
         t.machine->screen_texts.Copy(label.memory(), {0, 0, 60, 20}, back.memory(),
                                      Transform::Translate(270, 0), {270, 0, 30, 20}, true);
         ASSERT_EQ(t.Blt(back.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 300, 200), EFI_SUCCESS);
       },
       {{u"Wide label", 270, 0, 30, 19}}},
      {"memory freed and drawn again holds only the new runs",
       [](TrackerTest &t) {
         Buffer b = t.Alpha();
         // "New" spans columns 0 to 24 and cannot cover "Alpha" at 10 to 50, so the old run has to
         // go through Forget.
         t.machine->screen_texts.Forget(b.memory());
         t.Draw(b, u"New", {0, 0, 24, 19});
         ASSERT_EQ(t.Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 100, 40), EFI_SUCCESS);
       },
       {{u"New", 0, 0, 24, 19}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // a fresh machine for each case
    SetUp();
    c.steps(*this);
    EXPECT_EQ(Texts(), c.expected);
  }
}

TEST_F(TrackerTest, TheTextConsolesCellsCoverRunsOnlyWhileItOwnsTheScreen) {
  uint32_t ox = 0, oy = 0;
  // The origin is where the text area begins on the screen, in pixels. Cell positions below are
  // counted from it in steps of 8 x 19.
  consoles->graphics().Origin(&ox, &oy);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = machine->system_table()->ConOut;
  EFI_CONSOLE_CONTROL_PROTOCOL *control = consoles->control().protocol();
  // Runs over the first cells of row 0 and of row 2, and one outside the text area.
  Buffer b(400, 19);
  Draw(b, u"Row zero", {0, 0, 64, 19});
  ASSERT_EQ(Blt(b.data(), EfiBltBufferToVideo, 0, 0, ox, oy, 400, 19), EFI_SUCCESS);
  // Row 2 begins 2 x 19 = 38 pixels below the origin.
  ASSERT_EQ(Blt(b.data(), EfiBltBufferToVideo, 0, 0, ox, oy + 38, 400, 19), EFI_SUCCESS);
  ASSERT_EQ(Blt(b.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 100, 19, b.delta()), EFI_SUCCESS);
  // The run at the top of the screen ends at y = 19, so this keeps it clear of the text area.
  ASSERT_GT(oy, 19u);
  ASSERT_EQ(Texts().size(), 3u);

  // Graphics mode: text output goes into the grid only.
  ASSERT_EQ(control->SetMode(control, EfiConsoleControlScreenGraphics), EFI_SUCCESS);
  EXPECT_TRUE(machine->screen.graphics_mode());
  out->SetCursorPosition(out, 0, 0);
  out->OutputString(out, (CHAR16 *)u"Hello, world");
  EXPECT_EQ(Texts().size(), 3u);

  // Back in text mode every cell is drawn again: both runs in the text area go.
  ASSERT_EQ(control->SetMode(control, EfiConsoleControlScreenText), EFI_SUCCESS);
  EXPECT_FALSE(machine->screen.graphics_mode());
  EXPECT_EQ(Texts(), (std::vector<ScreenText>{{u"Row zero", 0, 0, 64, 19}}));

  // Cells written later cover the runs under them, and only those.
  ASSERT_EQ(Blt(b.data(), EfiBltBufferToVideo, 0, 0, ox, oy + 38, 400, 19), EFI_SUCCESS);
  // This run starts at column 20 of row 3 (160 / 8 and 57 / 19), away from the cells written next.
  ASSERT_EQ(Blt(b.data(), EfiBltBufferToVideo, 0, 0, ox + 160, oy + 57, 400, 19), EFI_SUCCESS);
  out->SetCursorPosition(out, 0, 2);
  // Eight characters cover 64 pixels, exactly the width of the run in row 2.
  out->OutputString(out, (CHAR16 *)u"12345678");
  EXPECT_EQ(Texts(),
            (std::vector<ScreenText>{{u"Row zero", 0, 0, 64, 19},
                                     {u"Row zero", int32_t(ox + 160), int32_t(oy + 57), 64, 19}}));
}

TEST_F(TrackerTest, BuffersThatAreNeverReportedFreedDoNotPileUp) {
  host::ScreenTexts &texts = machine->screen_texts;
  // Keeping all the buffers alive gives each its own pixel address. A freed address could be used
  // again and would not add a record.
  std::vector<Buffer> buffers;
  buffers.reserve(host::ScreenTexts::kMaxRecords + 100);
  for (size_t i = 0; i < host::ScreenTexts::kMaxRecords + 100; i++) {
    buffers.emplace_back(4, 1);
    Draw(buffers.back(), u"x", {0, 0, 4, 1});
  }
  EXPECT_LE(texts.record_count(), host::ScreenTexts::kMaxRecords);
  // The ones used last are kept, and so is the screen.
  EXPECT_EQ(texts.Texts(buffers.back().memory()).size(), 1u);
  // The first buffer has gone unused the longest, so its record is among those dropped to stay
  // within the limit.
  EXPECT_EQ(texts.Texts(buffers.front().memory()).size(), 0u);
  ASSERT_EQ(Blt(buffers.back().data(), EfiBltBufferToVideo, 0, 0, 7, 9, 4, 1), EFI_SUCCESS);
  EXPECT_EQ(Texts(), (std::vector<ScreenText>{{u"x", 7, 9, 4, 1}}));
}

// The observer is global to the process, so this test does without the fixture, whose machine
// would already have installed one.
TEST(ScreenTextsObserver, TheMachinesGraphicsOutputListensToTheKitWhileItLives) {
  ASSERT_EQ(gfx::GetDrawObserver(), nullptr);
  // The second round shows that an observer can be installed again after the first machine has
  // removed its own.
  for (int round = 0; round < 2; round++) {
    auto machine = std::make_unique<host::Machine>(host::MachineOptions{});
    EXPECT_EQ(gfx::GetDrawObserver(), nullptr);  // no graphics output yet
    std::string error;
    ASSERT_NE(host::ConnectConsoles(*machine, &error), nullptr) << error;
    EXPECT_TRUE(machine->screen_texts.kit_observer_installed());
    EXPECT_TRUE(machine->screen.texts().empty());
    machine.reset();
    EXPECT_EQ(gfx::GetDrawObserver(), nullptr);
  }
}

}  // namespace
