// The pointer reader of the setup's main loop: what one poll of the device becomes for the
// toolkit (a report only when something changed, each button code as its flag) and the
// order in which it asks the device.
#include "frontend/pointer_reader.h"
#include "tests/frontend_session/session_fixture.h"

namespace session_test {
namespace {

TEST(PointerReaderTest, EachPollReportsOnlyAChangeAndEachButtonCodeAsItsFlag) {
  RecordingPointer device;
  device.x = 10;
  device.y = 20;
  CPointerDeviceReader reader;
  reader.Attach(&device.protocol, 1024, 768);
  // Attaching takes the device's report as the last one.
  EXPECT_EQ(device.calls, (std::vector<int>{1, 6, 9}));
  EXPECT_EQ(reader.LastX, 10u);
  EXPECT_EQ(reader.LastY, 20u);
  EXPECT_EQ(reader.ScreenWidth, 1024u);

  struct Case {
    const char *what;
    UINT32 x, y, code;
    EFI_STATUS status;
    UINT8 left, right, middle, up, down;
  } cases[] = {
      {"nothing changed", 10, 20, 0, EFI_NOT_READY, 0, 0, 0, 0, 0},
      {"a move", 11, 20, 0, EFI_SUCCESS, 0, 0, 0, 0, 0},
      {"a vertical move", 11, 21, 0, EFI_SUCCESS, 0, 0, 0, 0, 0},
      {"left button", 11, 21, 6, EFI_SUCCESS, 1, 0, 0, 0, 0},
      {"left still held", 11, 21, 6, EFI_NOT_READY, 0, 0, 0, 0, 0},
      {"right button", 11, 21, 1, EFI_SUCCESS, 0, 1, 0, 0, 0},
      {"middle button", 11, 21, 4, EFI_SUCCESS, 0, 0, 1, 0, 0},
      {"wheel up", 11, 21, 7, EFI_SUCCESS, 0, 0, 0, 1, 0},
      {"wheel down", 11, 21, 10, EFI_SUCCESS, 0, 0, 0, 0, 1},
      {"an unknown code", 11, 21, 3, EFI_SUCCESS, 0, 0, 0, 0, 0},
      {"released", 11, 21, 0, EFI_SUCCESS, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    device.x = c.x;
    device.y = c.y;
    device.code = c.code;
    device.calls.clear();
    POINTER_STATE state{};
    state.X = -1;
    EXPECT_EQ(ReadPointerDeviceState(&reader, &state), c.status);
    EXPECT_EQ(device.calls, (std::vector<int>{1, 6, 9}));
    if (c.status != EFI_SUCCESS) {
      EXPECT_EQ(state.X, -1) << "a poll without a change leaves the state alone";
      continue;
    }
    EXPECT_EQ(state.X, (INT32)c.x);
    EXPECT_EQ(state.Y, (INT32)c.y);
    EXPECT_EQ(state.Left, c.left);
    EXPECT_EQ(state.Right, c.right);
    EXPECT_EQ(state.Middle, c.middle);
    EXPECT_EQ(state.WheelUp, c.up);
    EXPECT_EQ(state.WheelDown, c.down);
    EXPECT_EQ(reader.LastButtonCode, c.code);
    // The provider's own operation is the same read.
    EXPECT_EQ(reader.GetPointerState(&state), EFI_NOT_READY);
  }
}

TEST(PointerReaderTest, AReaderWithoutADeviceReportsThatItHasNone) {
  CPointerDeviceReader reader;
  reader.Attach(nullptr, 1024, 768);
  POINTER_STATE state{};
  EXPECT_EQ(ReadPointerDeviceState(&reader, &state), POINTER_READER_NO_DEVICE);
  EXPECT_EQ(reader.GetPointerState(&state), POINTER_READER_NO_DEVICE);
  EXPECT_EQ(ReadPointerDeviceState(nullptr, &state), POINTER_READER_NO_DEVICE);
}

}  // namespace
}  // namespace session_test
