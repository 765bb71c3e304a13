// The millisecond clock and animations as the animation service steps them: progress,
// the end of a run, reversing, repeating, pauses, cues and the service's table.
#include <cmath>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/motion/animation.h"
#include "uefi/hardware.h"

namespace toolkit_test {
namespace {

// An animation that logs what the service tells it, with the progress it reports.
class LoggedAnimation : public CAnimation {
 public:
  // The log is borrowed and may be null as long as no cue, finish or restart reaches the
  // animation: only those three handlers use it, OnProgress does not.
  explicit LoggedAnimation(Log *log) : log_(log) {}
  VOID OnProgress(CAnimation *r) override {
    progress.push_back(r->Progress);
    CAnimation::OnProgress(r);
  }
  VOID OnFinished(CAnimation *r) override {
    // Logging has to come first: once the object is freed below, log_ can no longer be read.
    log_->push_back("finished");
    if (free_on_finish) {
      // The object was built in pool memory by NewPoolObject, so the destructor is called by hand
      // and the buffer freed separately. No member may be touched afterwards.
      this->~LoggedAnimation();
      FreePoolBuffer(this);
    }
  }
  VOID OnRestarted(CAnimation *) override { log_->push_back("restarted"); }
  VOID OnCue(CAnimation *, UINT32 cue) override { log_->push_back("cue " + std::to_string(cue)); }
  std::vector<double> progress;
  bool free_on_finish = false;

 private:
  Log *log_;
};

class AnimationTest : public ToolkitTest {
 protected:
  // Lets the time pass and steps the service once.
  void After(UINT64 ms) {
    StallMs(ms);
    // The tick goes straight to the service, without a pass of the event loop, so each call makes
    // one step at a known time.
    GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
  }
};

TEST_F(AnimationTest, TheClockTurnsCounterTicksIntoMillisecondsWithoutOverflow) {
  UINT64 f = GetTscTicksPerSecond();
  // The simulated counter runs at 3 GHz; the measurement over a 1 ms Stall is that close.
  EXPECT_NEAR((double)f, 3e9, 3e9 * 1e-3);
  EXPECT_EQ(GetTscTicksPerSecond(), f);  // measured once
  struct Case {
    UINT64 ticks;
  };
  // The last two values times 1000 do not fit in 64 bits, so a plain multiply before the divide
  // would wrap.
  const Case cases[] = {{0}, {1}, {f - 1}, {f}, {f + f / 2}, {1ull << 62}, {~0ull}};
  for (const Case &c : cases) {
    unsigned __int128 exact = (unsigned __int128)c.ticks * 1000 / f;
    UINT64 got = TscToMilliseconds(c.ticks);
    // The subtraction is unsigned: a result above the exact value would wrap to a huge number and
    // fail here too.
    EXPECT_LE((UINT64)exact - got, 1u) << c.ticks;  // at most the precision the shift gives up
    EXPECT_LE(got, (UINT64)exact) << c.ticks;
  }
  EXPECT_EQ(TscToMilliseconds(f), 1000u);
  EXPECT_EQ(TscToMilliseconds(f - 1), 999u);
}

TEST_F(AnimationTest, ProgressRunsToTheEndWhereTheRunFinishesOnce) {
  LoggedAnimation a(&log);
  a.Duration = 400;
  StartAnimation(&a);
  EXPECT_EQ(GetEventLoop()->AnimationRunning, 1);
  After(100);
  ASSERT_EQ(a.progress.size(), 1u);
  EXPECT_NEAR(a.progress[0], 0.25, 0.005);
  After(
      310);  // past 400 ms (the measured counter rate makes a Stall's milliseconds a trifle short)
  EXPECT_EQ(a.progress.back(), 1.0);
  EXPECT_EQ(log, (Log{"finished"}));
  EXPECT_EQ(a.Running, 0);
  EXPECT_EQ(GetAnimationService()->Animating, 0);
  // The flag is cleared by hand so that the next tick shows whether the service sets it again;
  // with no animation running it must stay 0.
  GetEventLoop()->AnimationRunning = 0;
  After(100);
  EXPECT_EQ(a.progress.size(), 2u);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(GetEventLoop()->AnimationRunning, 0);  // nothing runs: the loop stops ticking
}

TEST_F(AnimationTest, AReversedAnimationRunsFromOneToZero) {
  LoggedAnimation a(&log);
  a.Duration = 200;
  a.Reversed = 1;
  StartAnimation(&a);
  After(50);
  EXPECT_NEAR(a.progress.back(), 0.75, 0.01);
  After(200);
  EXPECT_EQ(a.progress.back(), 0.0);
}

TEST_F(AnimationTest, AnAutoReverseAnimationAlternatesAndKeepsTheServiceTicking) {
  LoggedAnimation a(&log);
  a.Duration = 100;
  a.AutoReverse = 1;
  StartAnimation(&a);
  After(110);
  EXPECT_EQ(a.progress.back(), 1.0);
  EXPECT_EQ(a.Reversed, 1);
  EXPECT_EQ(GetAnimationService()->Animating, 1);
  After(50);
  // The new run counts from the step that ended the last one: 50 of 100 ms down from 1 is 0.5.
  // Carrying over the 10 ms overshoot would give 0.4.
  EXPECT_NEAR(a.progress.back(), 0.5, 0.02);
  After(60);
  EXPECT_EQ(a.progress.back(), 0.0);
  EXPECT_EQ(a.Reversed, 0);
  EXPECT_EQ(log, (Log{"finished", "restarted", "finished", "restarted"}));
  EXPECT_EQ(a.Running, 1);
}

TEST_F(AnimationTest, ARepeatingAnimationStartsOverAtTheEnd) {
  LoggedAnimation a(&log);
  a.Duration = 100;
  a.Repeat = 1;
  StartAnimation(&a);
  After(105);
  After(30);
  // This is 30 of 100 ms; the 5 ms by which the first run overshot are dropped, or it would be
  // 0.35.
  EXPECT_NEAR(a.progress.back(), 0.3, 0.02);
  EXPECT_EQ(log, (Log{"finished"}));
  EXPECT_EQ(a.Running, 1);
}

TEST_F(AnimationTest, AStoppedAnimationResumesWhereItStopped) {
  LoggedAnimation a(&log);
  a.Duration = 400;
  StartAnimation(&a);
  After(100);
  a.Running = 0;
  After(0);  // the pause is noted
  // This wait is five times the Duration; were it counted, the run would be over after the resume.
  After(2000);
  EXPECT_EQ(a.progress.size(), 1u);
  // The first step after the resume stands where the animation stopped.
  a.Running = 1;
  After(0);
  EXPECT_NEAR(a.progress.back(), 0.25, 0.01);
  After(100);
  EXPECT_NEAR(a.progress.back(), 0.5, 0.01);
  EXPECT_TRUE(log.empty());
}

TEST_F(AnimationTest, ACueFiresOnceOnTheFirstStepAtOrPastItsTime) {
  LoggedAnimation a(&log);
  a.Duration = 1000;
  a.Cues[2] = 200;
  StartAnimation(&a);
  After(150);
  EXPECT_TRUE(log.empty());
  After(60);
  EXPECT_EQ(log, (Log{"cue 2"}));
  // The fired cue's entry is cleared, which keeps the later steps of the run from firing it again.
  EXPECT_EQ(a.Cues[2], ANIMATION_NO_CUE);
  After(60);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(AnimationTest, RestartingARunningAnimationKeepsItsSlotAndBeginsAgain) {
  LoggedAnimation a(&log);
  a.Duration = 400;
  StartAnimation(&a);
  INT32 slot = a.SlotIndex;
  EXPECT_GE(slot, 0);
  After(300);
  StartAnimation(&a);
  EXPECT_EQ(a.SlotIndex, slot);
  After(0);
  // Without a new start time progress would still stand near 300 / 400 = 0.75.
  EXPECT_NEAR(a.progress.back(), 0.0, 0.005);
}

TEST_F(AnimationTest,
       WithEverySlotTakenAnAnimationIsNotSteppedAndItsDestructorLeavesTheTableAlone) {
  std::vector<LoggedAnimation *> all;
  for (int i = 0; i < ANIMATION_SLOTS; i++) {
    // A null log will do: the long Duration and the lack of cues keep these animations from
    // logging.
    all.push_back(new LoggedAnimation(nullptr));
    all.back()->Duration = 100000;
    StartAnimation(all.back());
  }
  LoggedAnimation extra(&log);
  extra.Duration = 100;
  StartAnimation(&extra);
  EXPECT_EQ(extra.SlotIndex, -1);
  After(10);
  EXPECT_TRUE(extra.progress.empty());
  EXPECT_EQ(all[399]->progress.size(), 1u);
  for (LoggedAnimation *a : all) delete a;
  for (CAnimation *slot : GetAnimationService()->Slots) EXPECT_EQ(slot, nullptr);
}

TEST_F(AnimationTest, AnAnimationFreedByItsOwnFinishHandlerEndsItsStepSafely) {
  // There is no matching free in this test: the finish handler releases the object during the
  // tick, and the pointer must not be used after it.
  LoggedAnimation *a = NewPoolObject<LoggedAnimation>(&log);
  a->Duration = 10;
  a->free_on_finish = true;
  StartAnimation(a);
  After(20);
  EXPECT_EQ(log, (Log{"finished"}));
  for (CAnimation *slot : GetAnimationService()->Slots) EXPECT_EQ(slot, nullptr);
}

// A target that records the eased steps.
class StepTarget : public CAnimationTarget {
 public:
  VOID Start(UINT32 id) override { starts++; }
  VOID End(UINT32 id) override { ends++; }
  VOID Step(UINT32 id, double p) override { steps.push_back(p); }
  int starts = 0, ends = 0;
  std::vector<double> steps;
};

TEST_F(AnimationTest, TheRecordPassesEasedProgressToItsTarget) {
  struct Case {
    ANIMATION_EASING easing;
    double at_half;
  };
  // Half way, the three curves give 0.5, 1 - 0.5 * 0.5 = 0.75 and 0.5 * 0.5 * 0.5 = 0.125.
  const Case cases[] = {{EaseLinear, 0.5}, {EaseOutQuadratic, 0.75}, {EaseCubic, 0.125}};
  for (const Case &c : cases) {
    CAnimation a(c.easing);
    StepTarget target;
    a.Target = &target;
    a.Duration = 1000;
    StartAnimation(&a);
    EXPECT_EQ(target.starts, 1);
    // Moving the start back 500 ms stands for waiting that long: the next tick finds 500 / 1000 of
    // the run done.
    a.StartTime = GetToolkitMilliseconds() - 500;
    a.Progress = 0.5;
    EXPECT_DOUBLE_EQ(c.easing(&a), c.at_half);
    GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
    ASSERT_EQ(target.steps.size(), 1u);
    EXPECT_NEAR(target.steps[0], c.at_half, 0.01);
    a.StartTime -= 1000;
    GetAnimationService()->OnTick(TICK_TYPE_ANIMATION, 0);
    EXPECT_EQ(target.steps.back(), 1.0);
    EXPECT_EQ(target.ends, 1);
  }
}

TEST_F(AnimationTest, TheEventLoopStepsAnimationsWhileAnyRuns) {
  LoggedAnimation a(&log);
  a.Duration = 50;
  StartAnimation(&a);
  // Twenty passes of 5 ms are 100 ms, twice the run. About ten of them fall within it, and the
  // check below allows for one fewer.
  for (int i = 0; i < 20; i++) {
    StallMs(5);
    Pass();
  }
  EXPECT_EQ(log, (Log{"finished"}));
  EXPECT_GE(a.progress.size(), 9u);
  for (size_t i = 1; i < a.progress.size(); i++) EXPECT_GE(a.progress[i], a.progress[i - 1]);
}

}  // namespace
}  // namespace toolkit_test
