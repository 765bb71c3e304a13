// The post manager's small services: the post cursor, the progress bar's geometry, the
// saved attribute, and the message box over the logo screen when its screen copy cannot
// be had.
#include <vector>

#include "engine/post_window.h"
#include "tests/post_manager/override_fixture.h"

using namespace post_manager_test;

namespace {
CHAR16 *Text(const char16_t *s) { return (CHAR16 *)s; }
}  // namespace

TEST_F(PostManagerTest, TheCursorIsKeptInsideTheConsolesCurrentMode) {
  Boot();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  // The widest and the narrowest text modes of the console.
  UINTN wide = 0, narrow = 0, wide_c = 0, wide_r = 0, narrow_c = ~(UINTN)0, narrow_r = 0;
  for (UINTN mode = 0; mode < (UINTN)out->Mode->MaxMode; mode++) {
    UINTN c, r;
    if (EFI_ERROR(out->QueryMode(out, mode, &c, &r))) continue;
    if (c * r > wide_c * wide_r) wide = mode, wide_c = c, wide_r = r;
    if (c * r < narrow_c * narrow_r || narrow_c == ~(UINTN)0) narrow = mode, narrow_c = c, narrow_r = r;
  }
  ASSERT_LT(narrow_c * narrow_r, wide_c * wide_r) << "the console needs two text modes of different sizes";

  ASSERT_EQ(out->SetMode(out, wide), EFI_SUCCESS);
  EXPECT_EQ(post->SetCursorPosition(wide_c, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(post->SetCursorPosition(0, wide_r), EFI_UNSUPPORTED);
  ASSERT_EQ(post->SetCursorPosition(wide_c - 1, wide_r - 1), EFI_SUCCESS);
  UINTN column = 0, row = 0;
  ASSERT_EQ(post->GetCursorPosition(&column, &row), EFI_SUCCESS);
  EXPECT_EQ(column, wide_c - 1);
  EXPECT_EQ(row, wide_r - 1);

  // A smaller mode since: the last column and row of the new mode.
  ASSERT_EQ(out->SetMode(out, narrow), EFI_SUCCESS);
  ASSERT_EQ(post->GetCursorPosition(&column, &row), EFI_SUCCESS);
  EXPECT_EQ(column, std::min(wide_c, narrow_c) - 1);
  EXPECT_EQ(row, std::min(wide_r, narrow_r) - 1);
  EXPECT_EQ(post->GetCursorPosition(nullptr, &row), EFI_INVALID_PARAMETER);
  EXPECT_EQ(post->GetCursorPosition(&column, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(PostManagerTest, TheProgressBarIsAWholeNumberOfSteps) {
  Boot();
  EXPECT_EQ(post->DrawProgressBar(), EFI_UNSUPPORTED);  // never initialised
  struct Case {
    UINTN width, steps, step_width, bar_width;
  } cases[] = {{100, 7, 14, 98}, {100, 10, 10, 100}, {5, 7, 0, 0}, {640, 3, 213, 639}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "/" << c.steps);
    ASSERT_EQ(post->InitProgressBar(10, 20, c.width, 8, c.steps), EFI_SUCCESS);
    EXPECT_EQ(gProgressBar->StepWidth, c.step_width);
    EXPECT_EQ(gProgressBar->BarWidth, c.bar_width);
    EXPECT_EQ(gProgressBar->X, 10u);
    EXPECT_EQ(gProgressBar->Y, 20u);
    EXPECT_EQ(gProgressBar->Height, 8u);
    EXPECT_EQ(gProgressBar->DrawingEnabled, 0);
    EXPECT_EQ(gProgressBar->Initialised, 1);
    const UINT8 black[4] = {0, 0, 0, 0}, grey[4] = {192, 192, 192, 0};
    EXPECT_EQ(memcmp(gProgressBar->Background, black, 4), 0);
    EXPECT_EQ(memcmp(gProgressBar->Frame, grey, 4), 0);
    EXPECT_EQ(memcmp(gProgressBar->Bar, grey, 4), 0);
  }
}

TEST_F(PostManagerTest, TheSavedAttributeIsTheOneStored) {
  Boot();
  for (UINT8 attribute : {0x00, 0x1F, 0x4F}) {
    ASSERT_EQ(post->SetSavedAttribute(attribute), EFI_SUCCESS);
    UINT8 got = 0xEE;
    ASSERT_EQ(post->GetSavedAttribute(&got), EFI_SUCCESS);
    EXPECT_EQ(got, attribute);
  }
}

// The box over the logo needs a copy of the whole screen to put the logo back; without
// one the box does not run, the screen stays as it was and the caller learns why.
TEST_F(PostManagerTest, AMessageBoxOverTheLogoWithoutMemoryForTheScreenCopyLeavesTheScreen) {
  Boot();
  FillFrame(0x123456);
  gPostStatus = POST_STATUS_LOGO_SHOWN;
  gLogoShown = TRUE;
  std::vector<uint32_t> before = frame().pixels;
  uint64_t text_generation = TextGeneration();
  // Room for small allocations, none for a copy of a 1920 x 1080 screen.
  machine->pool.SetLimit(machine->pool.OutstandingBytes() + 64 * 1024);
  UINT8 result = 0;
  EXPECT_EQ(post->MessageBox(Text(u"Warning"), Text(u"Low battery"), 1, &result), EFI_OUT_OF_RESOURCES);
  machine->pool.SetLimit(0);
  EXPECT_EQ(result, 255);  // no button was chosen
  EXPECT_EQ(frame().pixels, before);
  EXPECT_EQ(TextGeneration(), text_generation);
}
