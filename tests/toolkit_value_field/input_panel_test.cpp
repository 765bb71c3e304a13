// The input panel bridge against the board's simulated panel, and the panel's window on a
// panel stand-in: who may see the pointer, what the panel may draw where, who showed the
// panel and who hides it, and where the window sits and goes when dragged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host/consoles.h"
#include "tests/toolkit_value_field/value_field_fixture.h"
#include "toolkit/input_panel.h"
#include "toolkit/widgets/pointer_overlay_panel.h"

namespace toolkit_test {
namespace {

// The toolkit as the front end starts it: the screen, the content root with the shared
// handler, the cursor, and the board's mouse as the session's mouse.
class InputPanelTest : public ValueFieldTest {
 protected:
  // Builds the content root under the screen and the cursor beside it, then ties both to the
  // shared handler. Without consoles it returns early and leaves content and panel null, which
  // TearDown has to allow for.
  void SetUp() override {
    ValueFieldTest::SetUp();
    if (!with_consoles_) return;
    ConnectConsoles();
    root = Screen();
    content = Child(root, 0, 0, 1024, 768);
    CEventHandler *handler = GetDefaultEventHandler();
    content->SetEventHandler(handler);
    cursor = new CCursorImage(root);
    // Drops the creator's reference; the cursor stays alive through its place under the root.
    cursor->SetWidget(nullptr);
    handler->CursorElement = cursor;
    gSetupMouse = consoles->pointer().pointer_device();
    panel = &consoles->input_panel();
  }
  // The panel is stopped while its window's parent still exists. The shared handler is then
  // cleared of the cursor and widget, since it would otherwise keep pointers to widgets that
  // belong to this test.
  void TearDown() override {
    StopInputPanel();
    gSetupMouse = nullptr;
    if (content != nullptr) {
      CEventHandler *handler = GetDefaultEventHandler();
      handler->CursorElement = nullptr;
      content->SetEventHandler(nullptr);
      handler->Widget = nullptr;
    }
    ValueFieldTest::TearDown();
  }

  // Moves the board's mouse (buttons as given) and lets the pointer poll ask the bridge.
  bool Mouse(uint32_t x, uint32_t y, bool left = false) {
    host::PointerEvent e;
    e.x = (int32_t)x;
    e.y = (int32_t)y;
    e.left = left;
    // The event is only queued here. Refresh makes the mouse take it up, so it must come before
    // the question below.
    machine->input.pointer.push_back(e);
    gSetupMouse->Refresh(gSetupMouse);
    // The question also has an effect: it gives the panel its pointer source when the point is
    // inside and takes it away when it is not.
    return IsPointInInputPanel(x, y);
  }
  CWidget *WindowWidget() { return GetInputPanelWindow() != nullptr ? GetInputPanelWindow()->Widget : nullptr; }

  // Read by SetUp, so a derived fixture must change it before calling the base version.
  bool with_consoles_ = true;
  CWidget *root = nullptr;
  CWidget *content = nullptr;
  CCursorImage *cursor = nullptr;
  host::InputPanel *panel = nullptr;
};

TEST_F(InputPanelTest, OnlyTheInsideOfAShownPanelTakesThePointer) {
  // Hidden: nothing is inside.
  EXPECT_EQ(StartInputPanel(), EFI_SUCCESS);
  EXPECT_FALSE(Mouse(panel->left() + 10, panel->top() + 10));
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  ASSERT_TRUE(panel->shown());
  // All four edges are exclusive. With a left edge of 100 and a width of 300, x from 101 to 399 is
  // inside, while 100 and 400 are not.
  const uint32_t l = panel->left(), t = panel->top(), w = panel->width(), h = panel->height();
  struct Case {
    const char *what;
    uint32_t x, y;
    bool inside;
  } cases[] = {
      {"the left edge", l, t + 10, false},     {"just right of it", l + 1, t + 10, true},
      {"the top edge", l + 10, t, false},      {"just below it", l + 10, t + 1, true},
      {"the right edge", l + w, t + 10, false}, {"just left of it", l + w - 1, t + 10, true},
      {"the bottom edge", l + 10, t + h, false}, {"just above it", l + 10, t + h - 1, true},
      {"far away", 5, 5, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Mouse(c.x, c.y), c.inside) << c.what;
    // The panel holds a pointer source exactly while the pointer is its own.
    EXPECT_EQ(panel->pointer_source() != nullptr, c.inside) << c.what;
    // The nonzero start values show that a refused query still writes zeros to the coordinates and
    // does not leave them as they were.
    UINT32 x = 99, y = 99, z = 99;
    // Outside, the panel has no pointer source, so the session's mouse is passed to ask the same
    // question.
    EFI_STATUS s = PanelPointerGetPosition(panel->pointer_source() != nullptr ? panel->pointer_source() : gSetupMouse,
                                           &x, &y, &z);
    EXPECT_EQ(s, c.inside ? EFI_SUCCESS : EFI_NOT_READY) << c.what;
    EXPECT_EQ(x, c.inside ? c.x : 0u) << c.what;
    EXPECT_EQ(y, c.inside ? c.y : 0u) << c.what;
  }
}

TEST_F(InputPanelTest, WhileTheWindowIsDraggedThePanelGetsNoPointer) {
  // Toggling also starts the bridge, so no StartInputPanel call is needed first.
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  uint32_t x = panel->left() + 20, y = panel->top() + 20;
  EXPECT_TRUE(Mouse(x, y));
  // The flag is set by hand in place of a real drag. The same point that was inside a moment ago
  // now counts as outside, and the panel loses its pointer source.
  GetInputPanelWindow()->DragFlag = 1;
  EXPECT_FALSE(Mouse(x, y, true));
  EXPECT_EQ(panel->pointer_source(), nullptr);
  UINT32 px = 1, py = 1, pz = 1, buttons = 1;
  EXPECT_EQ(PanelPointerGetPosition(gSetupMouse, &px, &py, &pz), EFI_NOT_READY);
  EXPECT_EQ(px + py + pz, 0u);
  EXPECT_EQ(PanelPointerGetButtons(gSetupMouse, &buttons), EFI_NOT_READY);
  EXPECT_EQ(buttons, 0u);
  GetInputPanelWindow()->DragFlag = 0;
  EXPECT_TRUE(Mouse(x, y, true));
  EXPECT_EQ(PanelPointerGetButtons(gSetupMouse, &buttons), EFI_SUCCESS);
  EXPECT_EQ(buttons, (UINT32)POINTER_DEVICE_BUTTON_LEFT);
}

TEST_F(InputPanelTest, AClickOnAKeyOfThePanelBecomesThatKeyPress) {
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  SetInputPanelMode(INPUT_PANEL_MODE_TEXT);
  uint32_t x, y;
  ASSERT_TRUE(panel->KeyCentre(u'E', &x, &y));
  // The pointer arrives with the button up and is pressed in a second event, so the panel sees a
  // change from released to pressed over the key.
  Mouse(x, y);
  Mouse(x, y, true);
  // The pressed key was drawn into the window's picture as a block of its own.
  const UINT32 *picture = GetInputPanelWindow()->GetPicture();
  ASSERT_NE(picture, nullptr);
  // Turns screen coordinates into picture coordinates and samples 15 rows above the key's centre.
  // The values are unsigned, so the key must lie at least that far below the panel's top.
  uint32_t rx = x - panel->left(), ry = y - panel->top() - 15;
  // The window keeps its pixels opaque, so the panel's own pixel is compared with its alpha byte
  // filled in.
  EXPECT_EQ(picture[ry * panel->width() + rx], panel->picture()[ry * panel->width() + rx] | 0xFF000000u);
  // The press alone types nothing; the key arrives with the release over the same key.
  EXPECT_TRUE(machine->input.keys.empty());
  Mouse(x, y, false);
  ASSERT_EQ(machine->input.keys.size(), 1u);
  EXPECT_EQ(machine->input.keys.front().unicode, u'E');
  // A press that leaves the key before the release types nothing.
  machine->input.keys.clear();
  // The release happens at (5, 5), away from the key, so coming back with the button up must not
  // complete the press.
  Mouse(x, y, true);
  Mouse(5, 5, false);
  Mouse(x, y, false);
  EXPECT_TRUE(machine->input.keys.empty());
}

TEST_F(InputPanelTest, ThePanelDrawsOnlyInsideItsOwnPicture) {
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  CPointerOverlayPanel *window = GetInputPanelWindow();
  EFI_GRAPHICS_OUTPUT_PROTOCOL *display = panel->display();
  ASSERT_NE(display, nullptr);
  const uint32_t l = panel->left(), t = panel->top(), w = panel->width(), h = panel->height();
  // The index sums below use w as the row length of the window's picture, so the two widths must
  // agree.
  ASSERT_EQ(window->GetPictureWidth(), w);

  // A whole picture replaces the shown one.
  std::vector<uint32_t> whole((size_t)w * h, 0xFF112233);
  // The destination is given in screen coordinates, so the panel's corner (l, t) lands on pixel 0
  // of the window's picture.
  EXPECT_EQ(display->Blt(display, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)whole.data(), EfiBltBufferToVideo, 0, 0, l, t, w,
                         h, 0),
            EFI_SUCCESS);
  EXPECT_EQ(window->GetPicture()[0], 0xFF112233u);
  // A block is merged at its place; the rest stays.
  std::vector<uint32_t> block(4 * 3, 0xFF445566);
  EXPECT_EQ(display->Blt(display, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)block.data(), EfiBltBufferToVideo, 0, 0, l + 10,
                         t + 20, 4, 3, 0),
            EFI_SUCCESS);
  // The 4 by 3 block covers columns 10 to 13 and rows 20 to 22. The checks take its first and last
  // pixels, then one pixel just below it and one just to its right.
  EXPECT_EQ(window->GetPicture()[20 * w + 10], 0xFF445566u);
  EXPECT_EQ(window->GetPicture()[22 * w + 13], 0xFF445566u);
  EXPECT_EQ(window->GetPicture()[23 * w + 10], 0xFF112233u);
  EXPECT_EQ(window->GetPicture()[20 * w + 14], 0xFF112233u);
  // It can be read back.
  std::vector<uint32_t> back(4 * 3, 0);
  // For reading, the screen position goes in the source pair and the buffer position in the
  // destination pair, the reverse of drawing.
  EXPECT_EQ(display->Blt(display, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)back.data(), EfiBltVideoToBltBuffer, l + 10,
                         t + 20, 0, 0, 4, 3, 0),
            EFI_SUCCESS);
  EXPECT_EQ(back, block);

  // Blocks that reach outside are refused and change nothing.
  struct Case {
    const char *what;
    EFI_GRAPHICS_OUTPUT_BLT_OPERATION op;
    // The corner is on the screen side for both operations. The two huge sizes would pass a plain
    // sum: 8 + (2^64 - 4) wraps to 4, and 1 + (2^64 - 1) wraps to 0, both seemingly within the
    // panel.
    UINTN x, y, width, height;
  } bad[] = {
      {"left of the panel", EfiBltBufferToVideo, l - 1, t, 4, 3},
      {"above it", EfiBltBufferToVideo, l, t - 1, 4, 3},
      {"past its right edge", EfiBltBufferToVideo, l + w - 3, t, 4, 3},
      {"past its bottom", EfiBltBufferToVideo, l, t + h - 2, 4, 3},
      {"a width that wraps", EfiBltBufferToVideo, l + 8, t, ~(UINTN)0 - 3, 1},
      {"reading past the right edge", EfiBltVideoToBltBuffer, l + w - 3, t, 4, 3},
      {"reading above", EfiBltVideoToBltBuffer, l, t - 1, 4, 3},
      {"reading a height that wraps", EfiBltVideoToBltBuffer, l, t + 1, 1, ~(UINTN)0},
  };
  // Compared in full after each refusal, so even a partly drawn block would show.
  std::vector<uint32_t> before(window->GetPicture(), window->GetPicture() + (size_t)w * h);
  for (const Case &c : bad) {
    std::vector<uint32_t> buffer(16, 0xFF778899);
    bool read = c.op == EfiBltVideoToBltBuffer;
    EFI_STATUS s = display->Blt(display, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)buffer.data(), c.op, read ? c.x : 0,
                                read ? c.y : 0, read ? 0 : c.x, read ? 0 : c.y, c.width, c.height, 0);
    EXPECT_EQ(s, EFI_INVALID_PARAMETER) << c.what;
    EXPECT_EQ(std::vector<uint32_t>(window->GetPicture(), window->GetPicture() + (size_t)w * h), before) << c.what;
    if (read) {
      // A refused read must leave the caller's buffer as it was.
      EXPECT_EQ(buffer[0], 0xFF778899u) << c.what;
    }
  }
  // Other operations are accepted and ignored; no buffer hides the window.
  EXPECT_EQ(display->Blt(display, nullptr, EfiBltVideoFill, 0, 0, 0, 0, 1, 1, 0), EFI_SUCCESS);
  EXPECT_TRUE(window->Widget->GetVisible());
  EXPECT_EQ(display->Blt(display, nullptr, EfiBltBufferToVideo, 0, 0, l, t, w, h, 0), EFI_SUCCESS);
  EXPECT_FALSE(window->Widget->GetVisible());
  // A picture brings it back.
  EXPECT_EQ(display->Blt(display, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)block.data(), EfiBltBufferToVideo, 0, 0, l, t, 4,
                         3, 0),
            EFI_SUCCESS);
  EXPECT_TRUE(window->Widget->GetVisible());
}

TEST_F(InputPanelTest, ToggleAndEditsKeepTrackOfWhoShowedThePanel) {
  // Toggling twice comes back to the start.
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  EXPECT_TRUE(panel->shown());
  EXPECT_TRUE(IsInputPanelShownByToggle());
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  EXPECT_FALSE(panel->shown());
  EXPECT_FALSE(IsInputPanelShownByToggle());

  // An edit that showed the panel hides it when it ends, and sets the mode by its kind.
  CValueField *hex = Number(VALUE_KIND_UINT16, 0, 0xFFFF, 1, DISPLAY_BASE_HEX, 1);
  // The click opens the edit, which brings up the panel. A hexadecimal field needs letters as well
  // as digits and so gets the text mode.
  hex->OnClick(5, 5, 0, hex->Widget);
  EXPECT_TRUE(panel->shown());
  EXPECT_EQ(panel->mode(), (uint32_t)INPUT_PANEL_MODE_TEXT);
  EXPECT_TRUE(IsInputPanelShownForEditing());
  // Return ends the edit. Because this edit showed the panel, its end also hides it and switches
  // the mode off.
  Key(hex, u'\r');
  EXPECT_FALSE(panel->shown());
  EXPECT_EQ(panel->mode(), (uint32_t)INPUT_PANEL_MODE_OFF);

  // A panel the toggle showed stays when an edit ends.
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  CValueField *dec = Number(VALUE_KIND_UINT8, 0, 99, 1, DISPLAY_BASE_UNSIGNED_DECIMAL, 1);
  dec->OnClick(5, 5, 0, dec->Widget);
  EXPECT_EQ(panel->mode(), (uint32_t)INPUT_PANEL_MODE_DECIMAL);
  // The panel was already up, so the edit changes the mode but does not count as the one that
  // showed it. That is why losing the focus below leaves it shown.
  EXPECT_FALSE(IsInputPanelShownForEditing());
  dec->OnFocusOut();
  EXPECT_TRUE(panel->shown());
  // A disabled field brings up nothing.
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  // The toggle has just hidden the panel, so only the click could bring it up again.
  dec->SetState(WIDGET_STATE_DISABLED);
  dec->OnClick(5, 5, 0, dec->Widget);
  EXPECT_FALSE(panel->shown());
}

TEST_F(InputPanelTest, TheEndOfAVisitGivesThePanelBackAndForgetsTheWindow) {
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  ASSERT_NE(WindowWidget(), nullptr);
  StopInputPanel();
  EXPECT_FALSE(panel->started());
  EXPECT_FALSE(panel->shown());
  EXPECT_EQ(panel->display(), nullptr);
  EXPECT_EQ(panel->pointer_source(), nullptr);
  EXPECT_EQ(GetInputPanelWindow(), nullptr);
  EXPECT_EQ(GetInputPanel(), nullptr);
  // The panel's window was the only child of the content root, as the cursor hangs under the
  // screen root, so an empty list means the window is gone.
  EXPECT_EQ(content->GetFirstChild(), nullptr);
  // The board's panel still knows its old rectangle, but with the bridge stopped no point counts
  // as inside.
  EXPECT_FALSE(IsPointInInputPanel(panel->left() + 5, panel->top() + 5));
  // The next visit starts afresh.
  ASSERT_EQ(ToggleInputPanel(), EFI_SUCCESS);
  EXPECT_TRUE(panel->started());
  EXPECT_NE(WindowWidget(), nullptr);
}

// Clears the flag before the base SetUp runs, so no consoles are connected and the bridge finds no
// panel protocol.
class NoPanelTest : public InputPanelTest {
 protected:
  void SetUp() override {
    with_consoles_ = false;
    InputPanelTest::SetUp();
  }
};

TEST_F(NoPanelTest, WithoutAPanelEveryEntryDoesNothing) {
  EXPECT_EQ(StartInputPanel(), EFI_NOT_FOUND);
  EXPECT_EQ(ToggleInputPanel(), EFI_NOT_FOUND);
  EXPECT_FALSE(IsPointInInputPanel(10, 10));
  HideInputPanel();
  ShowInputPanel();
  EXPECT_EQ(PanelDisplayBlt(nullptr, nullptr, EfiBltBufferToVideo, 0, 0, 0, 0, 1, 1, 0), EFI_NOT_FOUND);
  UINT32 x = 1, y = 1, z = 1;
  // A null pointer device is told apart from a pointer that is merely outside, which gives
  // EFI_NOT_READY.
  EXPECT_EQ(PanelPointerGetPosition(nullptr, &x, &y, &z), EFI_UNSUPPORTED);
  // A field still takes its click and its keys.
  CValueField *f = Number(VALUE_KIND_UINT8, 0, 99, 1, DISPLAY_BASE_UNSIGNED_DECIMAL, 1);
  // Editing must not depend on the panel: the click fails to show one, and the field still accepts
  // digits and commits on return.
  f->OnClick(1, 1, 0, f->Widget);
  Clear(f);
  Type(f, u"42\r");
  EXPECT_EQ(Narrow(Committed(f)), "42");
}

// --- The window on a stand-in panel --------------------------------------------------------------

struct StandIn {
  INPUT_PANEL_PROTOCOL protocol;
  UINT32 left, top, width, height;
  UINT32 told_left, told_top;
  int told;
};
StandIn gStandIn;

EFI_STATUS EFIAPI StandInSize(INPUT_PANEL_PROTOCOL *, UINT32 *w, UINT32 *h) {
  *w = gStandIn.width;
  *h = gStandIn.height;
  return EFI_SUCCESS;
}
// The protocol passes top before left. Both are UINT32, so swapping them would compile and
// silently exchange the coordinates.
EFI_STATUS EFIAPI StandInPosition(INPUT_PANEL_PROTOCOL *, UINT32, UINT32 *top, UINT32 *left) {
  *top = gStandIn.top;
  *left = gStandIn.left;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI StandInMove(INPUT_PANEL_PROTOCOL *, UINT32, UINT32 top, UINT32 left) {
  gStandIn.told_top = top;
  gStandIn.told_left = left;
  gStandIn.told++;
  return EFI_SUCCESS;
}
// Fills memory the caller provides, which must hold width * height pixels. Their alpha byte is 0,
// so an opaque result proves the window filled it in.
EFI_STATUS EFIAPI StandInPixels(INPUT_PANEL_PROTOCOL *, UINT32 **pixels) {
  for (UINT32 i = 0; i < gStandIn.width * gStandIn.height; i++) (*pixels)[i] = 0x00ABCDEF;
  return EFI_SUCCESS;
}

// Tests the window alone, without the bridge or the board's consoles. Each test calls Place and
// then Update, since the window learns the panel's rectangle only from the protocol.
class PanelWindowTest : public ValueFieldTest {
 protected:
  void SetUp() override {
    ValueFieldTest::SetUp();
    gStandIn = StandIn{};
    gStandIn.protocol.GetSize = StandInSize;
    gStandIn.protocol.GetPosition = StandInPosition;
    gStandIn.protocol.SetPosition = StandInMove;
    gStandIn.protocol.GetPixels = StandInPixels;
    GetScreenSurface()->ScreenWidth = 1024;
    GetScreenSurface()->ScreenHeight = 768;
    window = new CPointerOverlayPanel(screen);
    window->SetWidget(nullptr);
    // Must be set before the first Update, which reads size, position and pixels through it.
    window->Overlay = &gStandIn.protocol;
  }
  void Place(UINT32 x, UINT32 y, UINT32 w, UINT32 h) {
    gStandIn.left = x;
    gStandIn.top = y;
    gStandIn.width = w;
    gStandIn.height = h;
  }
  CPointerOverlayPanel *window = nullptr;
};

TEST_F(PanelWindowTest, TheWindowFramesThePanelsRectangle) {
  Place(200, 400, 300, 0);
  // TRUE with no data makes the window fetch the pixels through the protocol; FALSE further down
  // hands them in directly.
  window->Update(TRUE, nullptr, 0);
  EXPECT_EQ(window->TitleHeight, 15);  // no height yet
  Place(200, 400, 300, 100);
  window->Update(TRUE, nullptr, 0);
  EXPECT_EQ(window->TitleHeight, 20);
  // The frame adds 2 pixels left, right and below, and the title above: x is 200 - 2, y is 400 -
  // 20, the width 300 + 2 * 2 and the height 20 + 100 + 2.
  EXPECT_EQ(window->Widget->GetX(), 198);
  EXPECT_EQ(window->Widget->GetY(), 380);
  EXPECT_EQ(window->Widget->GetWidth(), 304);
  EXPECT_EQ(window->Widget->GetHeight(), 122);
  CWidget *picture = window->ImageElement;
  // Window corner plus border and title must lead back to the panel's own rectangle, or clicks
  // would miss the keys drawn there.
  EXPECT_EQ(picture->GetScreenX(), 200);
  EXPECT_EQ(picture->GetScreenY(), 400);
  EXPECT_EQ(picture->GetWidth(), 300);
  EXPECT_EQ(picture->GetHeight(), 100);
  EXPECT_EQ(window->GetChildParent(), picture);
  // The rendered picture is shown opaque.
  ASSERT_NE(window->GetPicture(), nullptr);
  EXPECT_EQ(window->GetPicture()[0], 0xFFABCDEFu);
  EXPECT_TRUE(picture->GetDrawImage());
  // A panel that claims more than the screen is not believed.
  Place(0, 0, 0xFFFFFFF0u, 0xFFFFFFF0u);
  window->Update(TRUE, nullptr, 0);
  // The impossible size is recorded as zero, while the picture from the last good update keeps its
  // width of 300.
  EXPECT_EQ(window->PanelWidth, 0u);
  EXPECT_EQ(window->GetPictureWidth(), 300u);
  // Pixels of the wrong size are not shown.
  Place(200, 400, 300, 100);
  std::vector<UINT32> small(10, 0xFF000001);
  // The buffer holds 40 bytes where a 300 by 100 picture needs 120000, so the earlier picture has
  // to stay.
  window->Update(FALSE, small.data(), small.size() * 4);
  EXPECT_EQ(window->GetPicture()[0], 0xFFABCDEFu);
}

TEST_F(PanelWindowTest, AReleasedWindowIsPulledBackOntoTheScreenAndThePanelTold) {
  Place(200, 400, 300, 100);
  // Fixes the window at 304 by 122, the size the expected positions are worked out from.
  window->Update(TRUE, nullptr, 0);
  struct Case {
    const char *what;
    INT32 x, y;
    UINT32 screen_w, screen_h;
    // The far edge is pulled back to the screen's: x 770 becomes 1024 - 304 = 720, and y 700
    // becomes 768 - 122 = 646.
    INT32 want_x, want_y;
  } cases[] = {
      {"left edge at -30", -30, 100, 1024, 768, 0, 100},
      {"right edge 50 past", 1024 - 304 + 50, 100, 1024, 768, 1024 - 304, 100},
      {"above the top", 10, -5, 1024, 768, 10, 0},
      {"below the bottom", 10, 700, 1024, 768, 10, 768 - 122},
      {"inside", 10, 20, 1024, 768, 10, 20},
      {"unknown screen", -30, -40, 0, 768, -30, -40},
  };
  for (const Case &c : cases) {
    // A zero width alone turns the correction off for both axes, so the last case keeps y at -40
    // although the height is known.
    GetScreenSurface()->ScreenWidth = c.screen_w;
    GetScreenSurface()->ScreenHeight = c.screen_h;
    gStandIn.told = 0;
    window->Widget->SetX(c.x);
    window->Widget->SetY(c.y);
    window->OnPointerUp(0, 0, 0, window->Widget);
    EXPECT_EQ(window->Widget->GetX(), c.want_x) << c.what;
    EXPECT_EQ(window->Widget->GetY(), c.want_y) << c.what;
    // The panel is told once per release, even when the window did not have to move.
    EXPECT_EQ(gStandIn.told, 1) << c.what;
    // The unknown-screen case puts the panel's corner at (-28, -20), which the unsigned parameters
    // cannot carry as such, so only the call count is checked there.
    if (c.want_x >= -2 && c.want_y >= -20) {
      EXPECT_EQ((INT32)gStandIn.told_left, c.want_x + 2) << c.what;
      EXPECT_EQ((INT32)gStandIn.told_top, c.want_y + 20) << c.what;
    }
    EXPECT_EQ(window->DragFlag, 0) << c.what;
  }
}

TEST_F(PanelWindowTest, OnlyAPressOnTheFrameStartsADrag) {
  Place(200, 400, 300, 100);
  window->Update(TRUE, nullptr, 0);
  // From the picture onto the frame: a press there drags.
  window->OnPointerMove(0, 0, 0, window->ImageElement);
  EXPECT_EQ(window->OnFrame, 0);
  // Leaving the picture is taken as stepping onto the frame, so OnFrame becomes 1 without a move
  // over the frame itself. The press that follows depends on that flag.
  window->OnPointerLeave(0, 0, 0, window->ImageElement);
  EXPECT_EQ(window->OnFrame, 1);
  window->OnPointerDown(0, 0, 0, window->Widget);
  EXPECT_EQ(window->DragFlag, 1);
  window->OnPointerUp(0, 0, 0, window->Widget);
  EXPECT_EQ(window->DragFlag, 0);
  // On the picture: no drag.
  window->OnPointerMove(0, 0, 0, window->ImageElement);
  // The move before it has cleared OnFrame again, so this press belongs to the panel's keys and
  // must not move the window.
  window->OnPointerDown(0, 0, 0, window->ImageElement);
  EXPECT_EQ(window->DragFlag, 0);
  window->OnPointerUp(0, 0, 0, window->ImageElement);
  // Leaving the frame clears the flag.
  window->OnPointerMove(0, 0, 0, window->Widget);
  EXPECT_EQ(window->OnFrame, 1);
  window->OnPointerLeave(0, 0, 0, window->Widget);
  EXPECT_EQ(window->OnFrame, 0);
}

}  // namespace
}  // namespace toolkit_test
