// A visit of the graphical setup: the screen it picks and the layout factors it scales
// the pages by, the pointer device's calls, the post manager's boxes that belong to the
// front end only while setup runs, the visits that cannot start, the reset at the end, and
// a pool that is back where it was after every visit.
#include <algorithm>
#include <cstring>
#include <map>

#include "common/pool.h"
#include "engine/boot_menu.h"
#include "engine/engine_globals.h"
#include "engine/post_manager.h"
#include "engine/post_status.h"
#include "engine/post_to_boot.h"
#include "frontend/model/frontend_state.h"
#include "frontend/pages/message_box.h"
#include "tests/frontend_session/session_fixture.h"
#include "toolkit/widgets/widget_base.h"

namespace session_test {
namespace {

struct PostOps {
  void *message_box, *init_bar, *draw_bar, *popup, *progress;
  static PostOps Of(const POST_MANAGER_PROTOCOL *p) {
    return {(void *)p->MessageBox, (void *)p->InitProgressBar, (void *)p->DrawProgressBar,
            (void *)p->SelectionPopup, (void *)p->ProgressBox};
  }
  bool operator==(const PostOps &) const = default;
};

TEST_F(SessionTest, TheScreenModeAndTheLayoutFactorsFollowTheDisplaysModes) {
  struct Case {
    std::vector<std::string> modes;
    UINT32 width, height;
    float scale_x, scale_y;
  } cases[] = {
      {{"1024x768", "800x600", "1920x1080"}, 1024, 768, 1.0f, 1.0f},
      // No 1024-wide mode: the screen stays as it is and the pages scale to it.
      {{"1920x1080", "1280x1024"}, 1920, 1080, 1.875f, 1.40625f},
      // The only 1024-wide mode is 600 high: it is chosen whatever its height.
      {{"800x600", "1024x600", "1280x1024"}, 1024, 600, 1.0f, 600.0f / 768.0f},
      // The first 1024-wide mode wins.
      {{"1280x1024", "1024x600", "1024x768"}, 1024, 600, 1.0f, 600.0f / 768.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.modes[0] + " " + c.modes[1]);
    TearDown();
    SetUp();
    Boot(c.modes);
    if (HasFatalFailure()) return;
    UINT32 width = 0, height = 0;
    float sx = 0, sy = 0;
    Probe probe([&] {
      EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = consoles->display().protocol();
      width = gop->Mode->Info->HorizontalResolution;
      height = gop->Mode->Info->VerticalResolution;
      sx = gScaleX;
      sy = gScaleY;
    });
    EXPECT_EQ(Visit(&probe), EFI_SUCCESS);
    EXPECT_EQ(probe.fired, 1);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_FLOAT_EQ(sx, c.scale_x);
    EXPECT_FLOAT_EQ(sy, c.scale_y);
    // The factors go back to the design space after the visit.
    EXPECT_EQ(gScaleX, 1.0f);
    EXPECT_EQ(gScaleY, 1.0f);
  }
}

// A graphics output of a test's own, to see every query and mode switch.
struct FakeGop {
  EFI_GRAPHICS_OUTPUT_PROTOCOL protocol{};  // first
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION current{};
  std::vector<std::pair<UINT32, UINT32>> modes;
  std::vector<UINT32> queried, set;

  static FakeGop *Of(EFI_GRAPHICS_OUTPUT_PROTOCOL *This) { return reinterpret_cast<FakeGop *>(This); }
  static EFI_STATUS EFIAPI Query(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 n, UINTN *size,
                                 EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info) {
    FakeGop *g = Of(This);
    g->queried.push_back(n);
    if (n >= g->modes.size()) return EFI_INVALID_PARAMETER;
    auto *out = (EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *)AllocateZeroedPoolBuffer(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION));
    out->HorizontalResolution = g->modes[n].first;
    out->VerticalResolution = g->modes[n].second;
    *size = sizeof(*out);
    *info = out;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Set(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 n) {
    FakeGop *g = Of(This);
    g->set.push_back(n);
    g->mode.Mode = n;
    return EFI_SUCCESS;
  }
  FakeGop(std::vector<std::pair<UINT32, UINT32>> list, UINT32 start) : modes(std::move(list)) {
    protocol.QueryMode = Query;
    protocol.SetMode = Set;
    protocol.Mode = &mode;
    mode.Info = &current;
    mode.MaxMode = (UINT32)modes.size();
    mode.Mode = start;
  }
};

TEST_F(SessionTest, TheSetupModeIsTheFirst1024WideModeAndEveryQueriedRecordIsFreed) {
  Boot({}, false);
  if (HasFatalFailure()) return;
  struct Case {
    const char *what;
    std::vector<std::pair<UINT32, UINT32>> modes;
    UINT32 start;
    std::vector<UINT32> set;  // the modes switched to
    size_t queries;
  } cases[] = {
      {"1024 x 768 behind a wide mode", {{1920, 1080}, {1024, 768}, {800, 600}}, 0, {1}, 2},
      {"1024 x 600 only", {{800, 600}, {1024, 600}, {1280, 1024}}, 2, {1}, 2},
      {"no 1024 mode", {{1920, 1080}, {1280, 1024}}, 1, {}, 3},
      {"already in the mode", {{1024, 768}}, 0, {}, 1},
      {"no mode at all", {}, 0, {}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeGop gop(c.modes, c.start);
    size_t before = PoolBytes();
    SelectSetupGopMode(&gop.protocol);
    EXPECT_EQ(gop.set, c.set);
    EXPECT_EQ(gop.queried.size(), c.queries);
    for (size_t i = 0; i < gop.queried.size(); i++) EXPECT_EQ(gop.queried[i], i);
    EXPECT_EQ(PoolBytes(), before) << machine->pool.LeakReport();
  }
  SelectSetupGopMode(nullptr);
}

EFI_STATUS EFIAPI ForeignMessageBox(CHAR16 *, CHAR16 *, UINT8, UINT8 *) { return EFI_SUCCESS; }

TEST_F(SessionTest, ThePostManagersBoxesAreTheFrontEndsOnlyWhileSetupRuns) {
  Boot();
  if (HasFatalFailure()) return;
  POST_MANAGER_PROTOCOL *post = PostManager();
  ASSERT_NE(post, nullptr);
  const PostOps engine = PostOps::Of(post);
  POST_MGR_MESSAGE_BOX engine_box = post->MessageBox;
  // Another driver's entry in one slot is what the visit must put back, not the engine's.
  post->MessageBox = ForeignMessageBox;
  const PostOps before = PostOps::Of(post);
  PostOps during{};
  EFI_STATUS init_status = EFI_DEVICE_ERROR, draw_status = EFI_DEVICE_ERROR;
  UINT64 status_during = 0;
  BOOLEAN holds = FALSE;
  std::map<UINT32, UINT32> blank;  // the backdrop's properties
  UINT32 blank_kind = 0;
  INT32 blank_key = 0;
  Probe probe([&] {
    if (NodeHasDescriptor(&BlankPageNode)) blank_kind = BlankPageNode.Descriptor->Kind;
    blank_key = BlankPageNode.NodeKey;
    for (PROPERTY_RECORD *r = BlankPageNode.Properties; r != nullptr; r = r->Next) {
      UINT32 v = 0;
      if (r->Length == 4) memcpy(&v, r + 1, 4);
      blank[r->Id] = v;
    }
    during = PostOps::Of(post);
    init_status = post->InitProgressBar(10, 10, 100, 8, 4);
    draw_status = post->DrawProgressBar();
    status_during = gPostStatus;
    holds = SetupHoldsPostManagerBoxes();
  });
  EXPECT_EQ(Visit(&probe), EFI_SUCCESS);
  ASSERT_EQ(probe.fired, 1);
  EXPECT_EQ(during.message_box, (void *)ShowTextMessageBox);
  EXPECT_EQ(during.popup, (void *)ShowFrontEndSelectionPopup);
  EXPECT_EQ(during.progress, (void *)ShowFrontEndProgress);
  EXPECT_NE(during.init_bar, engine.init_bar);
  EXPECT_NE(during.draw_bar, engine.draw_bar);
  EXPECT_EQ(init_status, EFI_SUCCESS);
  EXPECT_EQ(draw_status, EFI_SUCCESS);
  EXPECT_EQ(status_during, (UINT64)POST_STATUS_IN_SETUP);
  EXPECT_TRUE(holds);
  // The black backdrop under the boot-device popup.
  EXPECT_EQ(blank_kind, (UINT32)NODE_KIND_OWNED);
  EXPECT_EQ(blank_key, BLANK_PAGE_NODE_KEY);
  EXPECT_EQ(blank, (std::map<UINT32, UINT32>{{PROP_X, 0}, {PROP_Y, 0}, {PROP_WIDTH, 1024}, {PROP_HEIGHT, 786},
                                             {PROP_BACKGROUND_COLOR, 0xFF000000u}}));
  // After the visit every slot holds what it held before it.
  EXPECT_TRUE(PostOps::Of(post) == before);
  EXPECT_FALSE(SetupHoldsPostManagerBoxes());
  post->MessageBox = engine_box;
}

TEST_F(SessionTest, WithoutAGraphicsOutputOrAPointerDeviceNothingIsShownAndNothingKept) {
  // No consoles: no graphics output.
  Boot({}, false);
  if (HasFatalFailure()) return;
  size_t before = PoolBytes();
  EXPECT_EQ(RunSetupSession(nullptr, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(PoolBytes(), before) << machine->pool.LeakReport();

  TearDown();
  SetUp();
  Boot();
  if (HasFatalFailure()) return;
  RemovePointerDevice();
  POST_MANAGER_PROTOCOL *post = PostManager();
  const PostOps engine = PostOps::Of(post);
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = consoles->display().protocol();
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL mark = {0x12, 0x34, 0x56, 0};
  ASSERT_EQ(gop->Blt(gop, &mark, EfiBltVideoFill, 0, 0, 0, 0, gop->Mode->Info->HorizontalResolution,
                     gop->Mode->Info->VerticalResolution, 0),
            EFI_SUCCESS);
  std::vector<uint32_t> frame_before, frame_after;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(consoles->Frame(&w, &h, &frame_before));
  before = PoolBytes();
  Probe probe(nullptr);
  EXPECT_EQ(Visit(&probe), EFI_NOT_FOUND);
  EXPECT_EQ(probe.fired, 0);
  ASSERT_TRUE(consoles->Frame(&w, &h, &frame_after));
  EXPECT_TRUE(frame_after == frame_before) << "the screen was drawn on";
  EXPECT_TRUE(PostOps::Of(post) == engine);
  EXPECT_EQ(GetSetupPointerDevice(), nullptr);
  EXPECT_EQ(gScaleX, 1.0f);
  EXPECT_EQ(PoolBytes(), before) << machine->pool.LeakReport();
}

TEST_F(SessionTest, ThePointerDeviceIsSetUpForTheScreenAndReleasedAtTheEnd) {
  Boot();
  if (HasFatalFailure()) return;
  RecordingPointer device;
  device.x = 300;
  device.y = 200;
  UseRecordingPointer(&device);
  BOOLEAN busy_idle = TRUE, busy_held = FALSE;
  POINTER_DEVICE_PROTOCOL *during = nullptr;
  Probe probe([&] {
    during = GetSetupPointerDevice();
    busy_idle = IsPointerDeviceBusy();
    device.busy = TRUE;
    busy_held = IsPointerDeviceBusy();
  });
  EXPECT_EQ(Visit(&probe), EFI_SUCCESS);
  ASSERT_EQ(probe.fired, 1);
  // Bounds, speed and pointer picture, then the reader's first report.
  ASSERT_GE(device.calls.size(), 6u);
  EXPECT_EQ(device.From(0, 6), (std::vector<int>{2, 8, 16, 1, 6, 9}));
  EXPECT_EQ(device.arguments[0], (std::vector<UINT32>{0, 0, 1024, 768}));
  EXPECT_EQ(device.arguments[1], (std::vector<UINT32>{SETUP_POINTER_SPEED}));
  EXPECT_EQ(device.arguments[2], (std::vector<UINT32>{POINTER_DEVICE_POINTER_ARROW}));
  EXPECT_EQ(device.calls.back(), 12);
  EXPECT_EQ(during, &device.protocol);
  EXPECT_FALSE(busy_idle);
  EXPECT_TRUE(busy_held);
  // Outside a visit there is no device to ask.
  EXPECT_EQ(GetSetupPointerDevice(), nullptr);
  size_t calls = device.calls.size();
  EXPECT_FALSE(IsPointerDeviceBusy());
  EXPECT_EQ(device.calls.size(), calls);
}

TEST_F(SessionTest, AChangeThatNeedsAResetResetsThePlatformWhenSetupIsLeft) {
  struct Case {
    const char *what;
    bool reset_required;
    const char *detail;  // null: the visit returns
  } cases[] = {
      {"a reset was asked for", true, "cold reset through the reset-control register"},
      {"nothing asked for a reset", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Boot();
    if (HasFatalFailure()) return;
    machine->hardware.SetPortValue(0xCF9, 0x08);
    Probe probe([&] { ResetRequiredFlag = c.reset_required ? 1 : 0; });
    bool reset = false;
    host::BootEnd end;
    EFI_STATUS status = EFI_DEVICE_ERROR;
    try {
      status = Visit(&probe);
    } catch (const host::BootEnded &ended) {
      reset = true;
      end = ended.end;
    }
    ASSERT_EQ(probe.fired, 1);
    EXPECT_EQ(reset, c.detail != nullptr) << end.detail;
    if (c.detail != nullptr) {
      EXPECT_EQ(end.kind, host::BootEnd::Reset);
      EXPECT_EQ(end.detail, c.detail);
    } else {
      EXPECT_EQ(status, EFI_SUCCESS);
    }
    ResetRequiredFlag = 0;
  }
}

TEST_F(SessionTest, RepeatedVisitsLeaveThePoolWhereTheFirstLeftIt) {
  // The board's own form sets: every visit parses them and builds the advanced mode.
  Boot({}, true, true);
  if (HasFatalFailure()) return;
  std::vector<size_t> after;
  for (int visit = 0; visit < 3; visit++) {
    bool advanced = false, forms = false;
    Probe probe([&] {
      advanced = gAdvancedPageNode != nullptr;
      forms = gSetupFormsLoaded;
    });
    EXPECT_EQ(Visit(&probe), EFI_SUCCESS);
    EXPECT_EQ(probe.fired, 1);
    EXPECT_TRUE(advanced && forms) << "visit " << visit << " did not reach the setup pages";
    EXPECT_FALSE(gSetupFormsLoaded) << "the engine's caches of the visit were kept";
    after.push_back(PoolBytes());
  }
  EXPECT_EQ(after[1], after[0]) << machine->pool.LeakReport();
  EXPECT_EQ(after[2], after[0]) << machine->pool.LeakReport();
  // Nothing of a visit's pages is left for the next one to find.
  EXPECT_EQ(gConfirmDialogNode, nullptr);
  EXPECT_EQ(gValueEditPopupNode, nullptr);
  EXPECT_EQ(gMessageBoxNode, nullptr);
  EXPECT_EQ(gProgressDialogNode, nullptr);
  EXPECT_EQ(gAdvancedPageNode, nullptr);
  EXPECT_FALSE(NodeHasDescriptor(&BlankPageNode));
}

TEST_F(SessionTest, TheBootMenuKeyShowsTheBootDevicePopupBeforeSetupAndEnterSetupStaysInSetup) {
  struct Case {
    const char *what;
    host::HostKey key;
    UINT8 enter_setup;  // the boot-menu choice's "Enter Setup" mark after the popup
  } cases[] = {
      // No boot option: the popup lists "Enter Setup" alone, and Enter picks it.
      {"Enter on \"Enter Setup\"", host::HostKey{0, u'\r', 0, 0}, 1},
      // ESC boots with the defaults (here nothing to boot), and setup follows.
      {"ESC", host::HostKey{SCAN_ESC, 0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Boot();
    if (HasFatalFailure()) return;
    RecordingPointer device;
    UseRecordingPointer(&device);
    machine->input.keys.push_back(c.key);
    UINT8 menu_enter_setup = 0xFF;
    UINT64 status_after_popup = 0;
    Probe probe([&] {
          menu_enter_setup = gBootMenuEnterSetup;
          status_after_popup = gPostStatus;
        },
        [] { return gPostStatus == POST_STATUS_IN_SETUP; });
    GetEventLoop()->AddTimer(&probe, 10);
    gPostStatus = POST_STATUS_BOOT_MENU;
    EXPECT_EQ(EnterGraphicalSetup(), EFI_SUCCESS);
    // A dialog's modal loop at setup start may see the probe first; the look is the first.
    ASSERT_GE(probe.fired, 1);
    EXPECT_EQ(menu_enter_setup, c.enter_setup);
    EXPECT_EQ(status_after_popup, (UINT64)POST_STATUS_IN_SETUP);
    // The pointer was held back around the boot attempt and given its speed again.
    const std::vector<int> around = {4, 12, 8, 3};
    EXPECT_NE(std::search(device.calls.begin(), device.calls.end(), around.begin(), around.end()),
              device.calls.end());
    EXPECT_EQ(gBootMenuEntries, nullptr) << "the boot menu's list was left behind";
    TearDown();
  }
}

}  // namespace
}  // namespace session_test
