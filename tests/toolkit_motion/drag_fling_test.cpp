// Drag and resize trackers and the fling scroller: following the pointer within bounds,
// the release velocity, and the arithmetic of a decelerated, page-snapped fling.
#include <cmath>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/motion/drag_tracker.h"
#include "toolkit/motion/fling_scroller.h"

namespace toolkit_test {
namespace {

class DragTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    loop = GetEventLoop();
    root = Root(1000, 1000);
    parent = Child(root, 100, 100, 600, 600);
    // The offsets add up: the target's corner lies at 150,150 in the root, so a press at 160,160
    // lands ten pixels inside it. The numbers in the tests below rest on this.
    target = Child(parent, 50, 50, 100, 100);
  }
  // Sets only the loop's coordinates; no listener hears of it. Tests use it to place the pointer
  // before a press, or to move it without adding a velocity sample.
  void PointerAt(INT32 x, INT32 y) {
    loop->PointerX = x;
    loop->PointerY = y;
  }
  // Moves the pointer the way the loop tells its listeners, after `ms` of machine time.
  void MoveTo(INT32 x, INT32 y, UINT64 ms = 10) {
    // Time passes before the listeners are told, so that each sample has a distance and a duration
    // to divide.
    StallMs(ms);
    PointerAt(x, y);
    for (CPointerListener *l : loop->PointerListeners) {
      if (l) l->OnPointerMove(x, y, 0);
    }
  }
  CEventLoop *loop = nullptr;
  CWidget *root = nullptr, *parent = nullptr, *target = nullptr;
};

TEST_F(DragTest, TheTargetFollowsThePointerOnItsAxesFromWhereItWasGrabbed) {
  struct Case {
    INT32 axis;
    INT32 x, y;
  };
  const Case cases[] = {
      {DRAG_AXIS_BOTH, 80, 70}, {DRAG_AXIS_HORIZONTAL, 80, 50}, {DRAG_AXIS_VERTICAL, 50, 70}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.axis);
    target->SetX(50);
    target->SetY(50);
    CDragTracker tracker;
    tracker.Target = target;
    tracker.AxisMode = c.axis;
    PointerAt(160, 160);  // 10 pixels into the target
    tracker.OnPress();
    ASSERT_EQ(tracker.Active, 1);
    ASSERT_GE(tracker.PointerSlot, 0);
    EXPECT_EQ(loop->PointerListeners[tracker.PointerSlot], &tracker.MoveInterface);
    MoveTo(190, 180);
    EXPECT_EQ(target->X, c.x);
    EXPECT_EQ(target->Y, c.y);
    tracker.OnRelease();
    EXPECT_EQ(tracker.Active, 0);
    for (CPointerListener *l : loop->PointerListeners) EXPECT_EQ(l, nullptr);
  }
}

TEST_F(DragTest, BoundsClampTheTargetAndMinusOneMeansNoBound) {
  struct Case {
    INT32 value, minimum, maximum, want;
  };
  const Case cases[] = {
      {-500, TRACKER_NO_BOUND, TRACKER_NO_BOUND, -500},
      {5, 10, 20, 10},
      {25, 10, 20, 20},
      {15, 10, 20, 15},
      {15, 30, 20, 20},  // a minimum above the maximum: the maximum wins
      {-3, 0, TRACKER_NO_BOUND, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(ClampToBounds(c.value, c.minimum, c.maximum), c.want);

  CDragTracker tracker;
  tracker.Target = target;
  tracker.MinX = 0;
  tracker.MaxX = 100;
  PointerAt(160, 160);
  tracker.OnPress();
  // The pointer moved by 340, which asks for 50 + 340 = 390 and is held at 100; the next move asks
  // for 50 - 160 = -110 and is held at 0.
  MoveTo(500, 160);
  EXPECT_EQ(target->X, 100);
  MoveTo(0, 160);
  EXPECT_EQ(target->X, 0);
  tracker.OnRelease();
}

TEST_F(DragTest, InScaledFollowModeTheTargetMovesAgainstThePointer) {
  // At this height ten pixels of pointer travel move the target by ten, the other way: 50 + 10 =
  // 60.
  target->SetHeight(456);
  CDragTracker tracker;
  tracker.Target = target;
  tracker.AxisMode = DRAG_AXIS_VERTICAL;
  tracker.ScaledFollow = 1;
  PointerAt(160, 160);
  tracker.OnPress();
  MoveTo(160, 150);  // up by 10
  EXPECT_EQ(target->Y, 60);
  tracker.OnRelease();
}

TEST_F(DragTest, APressFindsNoSlotWhenAllPointerListenersAreTaken) {
  CPointerListener *taken[EVENT_LOOP_POINTER_LISTENERS];
  CDragTracker others[EVENT_LOOP_POINTER_LISTENERS];
  for (int i = 0; i < EVENT_LOOP_POINTER_LISTENERS; i++) {
    taken[i] = &others[i].MoveInterface;
    loop->PointerListeners[i] = taken[i];
  }
  CDragTracker tracker;
  tracker.Target = target;
  // A stale count is planted to show that the press clears it even when it finds no free slot.
  tracker.SampleCount = 3;
  tracker.OnPress();
  EXPECT_EQ(tracker.PointerSlot, -1);
  EXPECT_EQ(tracker.Active, 0);
  EXPECT_EQ(tracker.SampleCount, 0);
  // The slots still point into the local trackers, which go away with this scope, so they are
  // emptied first.
  for (CPointerListener *&l : loop->PointerListeners) l = nullptr;
}

TEST_F(DragTest, AReleaseFlingsOnlyAfterFiveSamplesAndMoreThanTenPixelsFromThePress) {
  struct Case {
    INT32 end_dx, end_dy;
    int moves;
    bool fling;
  };
  // Each axis is compared with the ten pixels by itself: 10,10 is about 14 pixels from the press
  // and does not fling, while 11 along one axis does. The last case goes far enough but has too
  // few moves for five samples.
  const Case cases[] = {{10, 10, 8, false}, {11, 0, 8, true}, {0, -11, 8, true}, {40, 0, 4, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.end_dx << "," << c.end_dy << " in " << c.moves);
    CDragTracker tracker;
    tracker.Target = target;
    PointerAt(160, 160);
    tracker.OnPress();
    for (int i = 1; i <= c.moves; i++)
      MoveTo(160 + c.end_dx * i / c.moves, 160 + c.end_dy * i / c.moves);
    tracker.OnRelease();
    EXPECT_EQ(tracker.ReleaseVelocityX != 0 || tracker.ReleaseVelocityY != 0, c.fling);
  }
}

TEST_F(DragTest, TheReleaseVelocityIsTheMeanOfTheLastFiveSamples) {
  CDragTracker tracker;
  tracker.Target = target;
  PointerAt(160, 160);
  tracker.OnPress();
  // 20 pixels every 10 ms: 2000 pixels per second.
  for (int i = 1; i <= 8; i++) MoveTo(160 + 20 * i, 160, 10);
  tracker.OnRelease();
  // Clock rounding explains the tolerance: a 10 ms interval read as 9 gives 20 * 1000 / 9, about
  // 2222 pixels per second.
  EXPECT_NEAR(tracker.ReleaseVelocityX, 2000, 250);
  EXPECT_EQ(tracker.ReleaseVelocityY, 0);
  EXPECT_EQ(TrackerElapsedMilliseconds(0, 0), 1u);  // no time counts as a millisecond
  UINT64 f = GetTscTicksPerSecond();
  EXPECT_EQ(TrackerElapsedMilliseconds(5, 5 + f * 3 / 2), 1500u);
  EXPECT_EQ(TrackerElapsedMilliseconds(0, f * 1000000), 1000000000u);
}

TEST_F(DragTest, TheResizeTrackerGrowsTheTargetFromItsSizeAtThePress) {
  CResizeTracker tracker;
  tracker.Target = target;
  tracker.MaxWidth = 150;
  tracker.MinHeight = 90;
  PointerAt(200, 200);
  tracker.OnPress();
  MoveTo(300, 190);
  EXPECT_EQ(target->Width, 150);
  EXPECT_EQ(target->Height, 90);
  // Sizes are counted from the press, not from the last move: 100 + 20 and 100 + 30. From the
  // clamped width of 150 the 80 pixels back would have left 70.
  MoveTo(220, 230);
  EXPECT_EQ(target->Width, 120);
  EXPECT_EQ(target->Height, 130);
  tracker.OnRelease();
  for (CPointerListener *l : loop->PointerListeners) EXPECT_EQ(l, nullptr);
}

TEST_F(DragTest, ACancelledPressReleasesTheDragTrackerItHeld) {
  GetInputRouter();  // the router holds the first pointer-listener slot
  CDragTracker tracker;
  tracker.Target = target;
  PointerAt(160, 160);
  tracker.OnPress();
  ASSERT_EQ(tracker.PointerSlot, 1);
  loop->CancelPointerPress();
  EXPECT_EQ(tracker.Active, 0);
  EXPECT_EQ(tracker.PointerSlot, -1);
}

class FlingTest : public DragTest {
 protected:
  // A release with the given velocity samples, far enough from the press.
  void Release(CFlingScroller &s, double vx, double vy) {
    PointerAt(160, 160);
    // The press comes first because it sets SampleCount to 0; a count written earlier would be
    // lost. Filling the samples by hand gives exact velocities that do not depend on the clock.
    s.Tracker.OnPress();
    for (int i = 0; i < DRAG_VELOCITY_SAMPLES; i++) {
      s.Tracker.SamplesX[i] = vx;
      s.Tracker.SamplesY[i] = vy;
    }
    s.Tracker.SampleCount = DRAG_VELOCITY_SAMPLES;
    PointerAt(300, 300);
    s.Fling();
  }
};

TEST_F(FlingTest, AFlingDeceleratesToRestOverAtLeastHalfASecond) {
  struct Case {
    INT32 axis;
    double vx, vy;
    UINT32 duration;
    INT32 end_x, end_y;
  };
  // The cases fit a deceleration of 1400 pixels per second squared: duration v / 1400 s, but at
  // least 500 ms, and distance v * v / 2800 with the fraction dropped. So 2800 takes 2000 ms and
  // covers 2800 pixels, and 140 covers 7 in a duration raised from 100 ms to 500. With two axes
  // the faster sets the duration, while each keeps its own distance: 1400 covers 700.
  const Case cases[] = {
      {DRAG_AXIS_HORIZONTAL, 700, 0, 500, 50 + 175, 50},
      {DRAG_AXIS_HORIZONTAL, 2800, 0, 2000, 50 + 2800, 50},
      {DRAG_AXIS_HORIZONTAL, -700, 0, 500, 50 - 175, 50},
      {DRAG_AXIS_BOTH, 1400, 2800, 2000, 50 + 700, 50 + 2800},
      {DRAG_AXIS_VERTICAL, 100, 140, 500, 50 + 3, 50 + 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.vx << "," << c.vy);
    target->SetX(50);
    target->SetY(50);
    CFlingScroller s(c.axis);
    s.SetTarget(target);
    Release(s, c.vx, c.vy);
    EXPECT_EQ(s.Animation.Duration, c.duration);
    EXPECT_EQ(s.EndX, c.end_x);
    EXPECT_EQ(s.EndY, c.end_y);
    EXPECT_EQ(s.Animation.Easing, EaseOutQuadratic);
    EXPECT_EQ(s.Animation.Running, 1);
    s.Step(0, 1.0);
    EXPECT_EQ(target->X, c.axis == DRAG_AXIS_VERTICAL ? 50 : c.end_x);
    EXPECT_EQ(target->Y, c.axis == DRAG_AXIS_HORIZONTAL ? 50 : c.end_y);
  }
}

TEST_F(FlingTest, NoSpeedOnTheScrollersAxisMeansNoFling) {
  CFlingScroller s(DRAG_AXIS_VERTICAL);
  s.SetTarget(target);
  Release(s, 900, 0);
  EXPECT_EQ(s.Animation.Running, 0);
  EXPECT_EQ(s.Animation.SlotIndex, -1);
}

TEST_F(FlingTest, PageSnappingRoundsTheEndToAWholePageInTheDirectionOfMotion) {
  struct Case {
    double v;  // chosen so the motion comes to rest at `rest` from 0
    INT32 rest, snapped;
  };
  // 603 * 603 / 2800 is 129, nearer to 100; 669 gives 159, nearer to 200. Negative ends round the
  // same way by size, to -200.
  const Case cases[] = {{603, 129, 100}, {669, 159, 200}, {-669, -159, -200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.v);
    target->SetX(0);
    for (UINT8 snap = 0; snap < 2; snap++) {
      CFlingScroller s(DRAG_AXIS_HORIZONTAL);
      s.SetTarget(target);
      s.PageWidth = 100;
      s.Snap = snap;
      Release(s, c.v, 0);
      EXPECT_EQ(s.EndX, snap ? c.snapped : c.rest);
    }
  }
}

TEST_F(FlingTest, TheAnimationCarriesTheTargetToItsEndWithinTheBounds) {
  target->SetX(50);
  CFlingScroller s(DRAG_AXIS_HORIZONTAL);
  s.SetTarget(target);
  s.MaxX = 200;
  Release(s, 700, 0);
  StallMs(250);
  GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
  // Half the time of a decelerated motion covers three quarters of its way.
  EXPECT_NEAR(target->X, 50 + 131, 3);
  // 550 ms in all is past the 500 ms run; its end at 50 + 175 = 225 lies beyond MaxX, so the
  // target stops at 200.
  StallMs(300);
  GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
  EXPECT_EQ(target->X, 200);
  EXPECT_EQ(s.Animation.Running, 0);
}

TEST_F(FlingTest, APressOnAMovingTargetStopsTheFlingAndStartsADrag) {
  CFlingScroller s(DRAG_AXIS_HORIZONTAL);
  s.SetTarget(target);
  Release(s, 2800, 0);
  ASSERT_EQ(s.Animation.Running, 1);
  // The pointer is placed before Stop, which begins the new drag from where the pointer is at that
  // moment.
  PointerAt(170, 170);
  s.Stop();
  EXPECT_EQ(s.Animation.Running, 0);
  EXPECT_EQ(s.Tracker.Active, 1);
  EXPECT_EQ(s.Tracker.PressX, 170);
  s.Tracker.OnRelease();
}

}  // namespace
}  // namespace toolkit_test
