// The mouse: simple pointer movement and buttons, the pointer device's position, button
// codes and wheel notches, its bounds, and its busy answer.
#include <vector>

#include "console_fixture.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/simple_pointer.h"

namespace {

// Each event is a full snapshot: x and y are absolute, and a button left at its default counts as
// up. So At(90, 60) after At(90, 60, true) is the release of the left button. The wheel is a
// signed number of notches.
host::PointerEvent At(int32_t x, int32_t y, bool left = false, bool right = false, bool middle = false,
                      int32_t wheel = 0) {
  host::PointerEvent e;
  e.x = x;
  e.y = y;
  e.left = left;
  e.right = right;
  e.middle = middle;
  e.wheel = wheel;
  return e;
}

// Both protocols are looked up on one machine and read the same queue of reports, so each test
// drives just one of them.
class PointerTest : public ConsoleTest {
 protected:
  // The base SetUp runs first because it provides bs. A failed lookup here is fatal, so no test
  // body runs with a null protocol pointer.
  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_EQ(bs->LocateProtocol(&gEfiSimplePointerProtocolGuid, nullptr, (void **)&simple), EFI_SUCCESS);
    ASSERT_EQ(bs->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (void **)&device), EFI_SUCCESS);
  }
  // This only appends to the queue. A protocol sees the event when GetState or Refresh next takes
  // from it.
  void Report(const host::PointerEvent &e) { machine->input.pointer.push_back(e); }

  EFI_SIMPLE_POINTER_PROTOCOL *simple = nullptr;
  POINTER_DEVICE_PROTOCOL *device = nullptr;
};

TEST_F(PointerTest, TheSimplePointerReportsMovementSinceItsLastReportAndTheButtons) {
  EXPECT_EQ(simple->Mode->ResolutionX, 8u);
  EXPECT_TRUE(simple->Mode->LeftButton && simple->Mode->RightButton);
  EXPECT_EQ(bs->CheckEvent(simple->WaitForInput), EFI_NOT_READY);
  // The first two events merge into one state: x goes 0, 100, 90 and y goes 0, 50, 60, which gives
  // the movement 90, 60 together with the left press. The last event both releases the right
  // button and turns the wheel, and it comes out as two states, the release first and the notches
  // after it.
  Report(At(100, 50));
  Report(At(90, 60, true));
  Report(At(90, 60, false, true));
  Report(At(90, 60, false, false, false, 2));
  EXPECT_EQ(bs->CheckEvent(simple->WaitForInput), EFI_SUCCESS);
  struct Want {
    INT32 dx, dy, dz;
    BOOLEAN left, right;
  };
  // Movement adds up to the next change of the buttons; notches add up.
  const Want want[] = {{90, 60, 0, TRUE, FALSE}, {0, 0, 0, FALSE, TRUE}, {0, 0, 0, FALSE, FALSE},
                       {0, 0, 2, FALSE, FALSE}};
  for (const Want &w : want) {
    // A fresh zeroed state for each call keeps values of the previous report from passing as this
    // one's.
    EFI_SIMPLE_POINTER_STATE s{};
    ASSERT_EQ(simple->GetState(simple, &s), EFI_SUCCESS);
    EXPECT_EQ(s.RelativeMovementX, w.dx);
    EXPECT_EQ(s.RelativeMovementY, w.dy);
    EXPECT_EQ(s.RelativeMovementZ, w.dz);
    EXPECT_EQ(s.LeftButton, w.left);
    EXPECT_EQ(s.RightButton, w.right);
  }
  // Four states have drained the queue, so a fifth call has nothing to give.
  EFI_SIMPLE_POINTER_STATE s;
  EXPECT_EQ(simple->GetState(simple, &s), EFI_NOT_READY);
}

TEST_F(PointerTest, ThePointerDeviceGivesPositionsAndOneButtonCodePerReport) {
  Report(At(10, 20));
  Report(At(10, 20, true));
  Report(At(10, 20));
  Report(At(15, 25, false, true));
  Report(At(15, 25, false, false, true));
  Report(At(15, 25, false, false, false, 2));
  Report(At(15, 25, false, false, false, -1));
  struct Want {
    UINT32 x, y, code;
  };
  // Seven reports take thirteen refreshes, and the fourteenth finds nothing new. The event with
  // wheel 2 yields NONE, UP, NONE, UP, NONE, and the one with -1 yields NONE, DOWN, NONE. The NONE
  // after each notch is what lets a reader tell two notches in the same direction apart.
  const Want want[] = {
      {10, 20, POINTER_DEVICE_BUTTON_NONE}, {10, 20, POINTER_DEVICE_BUTTON_LEFT}, {10, 20, POINTER_DEVICE_BUTTON_NONE},
      {15, 25, POINTER_DEVICE_BUTTON_RIGHT}, {15, 25, POINTER_DEVICE_BUTTON_MIDDLE},
      {15, 25, POINTER_DEVICE_BUTTON_NONE},  // the wheel event: its notches follow, each one report
      {15, 25, POINTER_DEVICE_WHEEL_UP},    {15, 25, POINTER_DEVICE_BUTTON_NONE}, {15, 25, POINTER_DEVICE_WHEEL_UP},
      {15, 25, POINTER_DEVICE_BUTTON_NONE}, {15, 25, POINTER_DEVICE_BUTTON_NONE}, {15, 25, POINTER_DEVICE_WHEEL_DOWN},
      {15, 25, POINTER_DEVICE_BUTTON_NONE}, {15, 25, POINTER_DEVICE_BUTTON_NONE},  // nothing more
  };
  int i = 0;
  for (const Want &w : want) {
    // The trace carries the index into the table, since many rows are alike and a failure could
    // not be placed otherwise.
    SCOPED_TRACE(i++);
    // Refresh moves the device on by one step; the two getters then read the state it left and
    // take nothing from the queue themselves.
    ASSERT_EQ(device->Refresh(device), EFI_SUCCESS);
    UINT32 x = 0, y = 0, z = 0, code = 99;
    ASSERT_EQ(device->GetPosition(device, &x, &y, &z), EFI_SUCCESS);
    ASSERT_EQ(device->GetButtonState(device, &code), EFI_SUCCESS);
    EXPECT_EQ(x, w.x);
    EXPECT_EQ(y, w.y);
    EXPECT_EQ(code, w.code);
  }
  UINT32 x, y, z;
  device->GetPosition(device, &x, &y, &z);
  EXPECT_EQ(z, 1u);  // two notches up, one down
  EXPECT_FALSE(device->IsBusy(device));
}

TEST_F(PointerTest, ThePointerStaysInsideItsBounds) {
  Report(At(5000, 5000));
  device->Refresh(device);
  UINT32 x, y, z;
  device->GetPosition(device, &x, &y, &z);
  EXPECT_EQ(x, 1023u);  // the screen it started on
  EXPECT_EQ(y, 767u);
  // The upper bounds are exclusive, so 640 by 480 allows at most 639, 479. The position already
  // held is pulled inside at once, with no Refresh in between.
  EXPECT_EQ(device->SetBounds(device, 0, 0, 640, 480), EFI_SUCCESS);
  device->GetPosition(device, &x, &y, &z);
  EXPECT_EQ(x, 639u);
  EXPECT_EQ(y, 479u);
  // Equal left and right edges leave no width, so the call is refused and the earlier bounds stay
  // in force. The next report shows it: y = 300 is kept, though the refused bounds end at 200.
  EXPECT_EQ(device->SetBounds(device, 100, 100, 100, 200), EFI_INVALID_PARAMETER);
  Report(At(-20, 300));
  device->Refresh(device);
  device->GetPosition(device, &x, &y, &z);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(y, 300u);
}

TEST_F(PointerTest, TheDeviceIsBusyWhileAButtonIsHeldOrReportsWaitAndHoldsReportsWhenSuspended) {
  EXPECT_FALSE(device->IsBusy(device));
  Report(At(1, 1, true));
  EXPECT_TRUE(device->IsBusy(device));  // waiting
  // While suspended, Refresh leaves the waiting press in the queue, so the code stays NONE. After
  // Resume the same press is delivered, not lost.
  ASSERT_EQ(device->Suspend(device), EFI_SUCCESS);
  device->Refresh(device);
  UINT32 code = 99;
  device->GetButtonState(device, &code);
  EXPECT_EQ(code, (UINT32)POINTER_DEVICE_BUTTON_NONE);
  ASSERT_EQ(device->Resume(device), EFI_SUCCESS);
  device->Refresh(device);
  device->GetButtonState(device, &code);
  EXPECT_EQ(code, (UINT32)POINTER_DEVICE_BUTTON_LEFT);
  EXPECT_TRUE(device->IsBusy(device));  // held
  // The device is idle only when both conditions end: this report releases the button, and the
  // Refresh empties the queue.
  Report(At(1, 1));
  device->Refresh(device);
  EXPECT_FALSE(device->IsBusy(device));
  EXPECT_EQ(device->Reserved7(device), EFI_UNSUPPORTED);
  EXPECT_EQ(device->SetSpeed(device, 3), EFI_SUCCESS);
  EXPECT_EQ(device->SetSpeed(device, 9), EFI_INVALID_PARAMETER);
  EXPECT_EQ(device->EndOfPass(nullptr), EFI_SUCCESS);
}

}  // namespace
