// The event loop's passes: tick callbacks, timers with their catch-up, the modal single
// pass, the main loop's extra steps, deferred updates and the widget timers.
#include "tests/toolkit_support/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// A timer object that counts its firings and can clear its own slot.
class CountingTimer : public CTimerCallback {
 public:
  VOID OnTimer() override {
    fired++;
    // Clearing Object is what empties a loop slot, so this acts as a timer that removes itself
    // while RunDueTimers is still working through its backlog.
    if (clear_slot >= 0) GetEventLoop()->Timers[clear_slot].Object = nullptr;
  }
  int fired = 0;
  int clear_slot = -1;
};

class CountingTick final : public CTickCallback {
 public:
  explicit CountingTick(Log *log) : log_(log) {}
  VOID OnTick(UINT32 Type, UINT32 Parameter) override {
    log_->push_back(std::to_string(Type) + "/" + std::to_string(Parameter));
    // The flag is raised in the middle of a pass, which lets a test see whether Run still finishes
    // the steps that come after the tick callbacks.
    if (exit_main) GetEventLoop()->MainLoopExit = 1;
  }
  bool exit_main = false;

 private:
  Log *log_;
};

class EventLoopTest : public ToolkitTest {};

TEST_F(EventLoopTest, AStarvedTimerCatchesUpOnceForEveryWholePeriodAndKeepsItsPhase) {
  CEventLoop *loop = GetEventLoop();
  CountingTimer timer;
  INT32 slot = loop->AddTimer(&timer, 100);
  ASSERT_GE(slot, 0);
  UINT64 now = GetToolkitMilliseconds();
  // With a period of 100 and 350 ms owed, three whole periods are due and 50 ms remain. LastFiring
  // moves on by 300, from now - 350 to now - 50, and not to the present time, so the remainder
  // counts towards the next firing.
  loop->Timers[slot].LastFiring = now - 350;
  loop->RunDueTimers();
  EXPECT_EQ(timer.fired, 3);
  EXPECT_EQ(loop->Timers[slot].LastFiring, now - 50);
  loop->RunDueTimers();
  EXPECT_EQ(timer.fired, 3);
  // The 50 ms left over plus these 60 make 110, which is past one period; had the phase been lost,
  // 60 ms would be too little to fire.
  StallMs(60);
  loop->RunDueTimers();
  EXPECT_EQ(timer.fired, 4);
  loop->Timers[slot].Object = nullptr;
}

TEST_F(EventLoopTest, ATimerThatClearsItsOwnSlotGetsNoFurtherCatchUpCalls) {
  CEventLoop *loop = GetEventLoop();
  CountingTimer timer;
  INT32 slot = loop->AddTimer(&timer, 100);
  timer.clear_slot = slot;
  // A backlog of 500 ms is worth five firings. The loop must look at Object again after each call,
  // because the first one sets it to null, and the count stops at 1.
  loop->Timers[slot].LastFiring = GetToolkitMilliseconds() - 500;
  loop->RunDueTimers();
  EXPECT_EQ(timer.fired, 1);
}

TEST_F(EventLoopTest, ATimerWithoutAPositivePeriodNeverFires) {
  CEventLoop *loop = GetEventLoop();
  CountingTimer zero, negative;
  INT32 a = loop->AddTimer(&zero, 0), b = loop->AddTimer(&negative, -5);
  // Both are a full second overdue, so lateness cannot be what keeps them silent. A catch-up that
  // advances by the period would make no progress with 0 and would run backwards with -5.
  loop->Timers[a].LastFiring = loop->Timers[b].LastFiring = GetToolkitMilliseconds() - 1000;
  loop->RunDueTimers();
  EXPECT_EQ(zero.fired + negative.fired, 0);
  loop->Timers[a].Object = loop->Timers[b].Object = nullptr;
}

TEST_F(EventLoopTest, TickCallbacksRunByTypeInSlotOrderAndTheEleventhFindsNoSlot) {
  CEventLoop *loop = GetEventLoop();
  std::vector<CountingTick> ticks(11, CountingTick(&log));
  // Types cycle 1, 2, 3, so type 2 falls to slots 1, 4 and 7; the parameter equals the slot, which
  // makes the order visible in the log.
  for (int i = 0; i < 10; i++) EXPECT_EQ(loop->AddTickCallback(&ticks[i], 1 + i % 3, (UINT32)i), i);
  EXPECT_EQ(loop->AddTickCallback(&ticks[10], 1, 0), -1);
  loop->RunTickCallbacks(2);
  EXPECT_EQ(log, (Log{"2/1", "2/4", "2/7"}));
  for (TICK_CALLBACK &t : loop->TickCallbacks) t.Object = nullptr;
}

TEST_F(EventLoopTest, AModalSinglePassRunsExactlyOnePass) {
  CEventLoop *loop = GetEventLoop();
  CountingTick tick(&log);
  loop->AddTickCallback(&tick, 3, 0);
  gModalSinglePass = 1;
  for (int i = 0; i < 2; i++) {
    loop->AnimationRunning = 1;
    loop->RunModal();
  }
  gModalSinglePass = 0;
  EXPECT_EQ(log, (Log{"3/0", "3/0"}));
  EXPECT_EQ(loop->ModalExit, 1);
  loop->TickCallbacks[0].Object = nullptr;
}

// The main loop's hooks, recorded.
Log *gHookLog = nullptr;
// The node pointer is only printed as a number and never dereferenced, which is why the test can
// pass 42.
VOID RecordShowPage(VOID *PageSet, VOID *PageNode) {
  gHookLog->push_back("show " + std::to_string((uintptr_t)PageNode));
}
VOID RecordFormChanges(VOID) {
  gHookLog->push_back("forms");
}
EFI_STATUS EFIAPI RecordEndOfPass(VOID *Reader) {
  gHookLog->push_back("end of pass");
  return EFI_SUCCESS;
}

class SilentProvider : public CPointerStateProvider {
 public:
  EFI_STATUS GetPointerState(POINTER_STATE *) override { return EFI_NOT_READY; }
};

TEST_F(EventLoopTest, TheMainLoopShowsAPostedPageAppliesFormChangesAndEndsAfterThePassThatAskedIt) {
  CEventLoop *loop = GetEventLoop();
  gHookLog = &log;
  gEventLoopHooks.ShowPageNode = RecordShowPage;
  gEventLoopHooks.ApplyFormSetChanges = RecordFormChanges;
  POINTER_DEVICE_PROTOCOL device{};
  device.EndOfPass = RecordEndOfPass;
  SilentProvider provider;
  provider.Device = &device;
  loop->PointerProvider = &provider;
  CountingTick tick(&log);
  tick.exit_main = true;
  loop->AddTickCallback(&tick, 1, 0);
  gPageSwitchRequest.Pending = 1;
  gPageSwitchRequest.PageNode = (VOID *)42;
  loop->RepaintRequested = 1;
  loop->Run();
  // The tick sets MainLoopExit first, yet the page, the forms and the end-of-pass call still
  // follow: the exit flag takes effect after the whole pass.
  EXPECT_EQ(log, (Log{"1/0", "show 42", "forms", "end of pass"}));
  EXPECT_EQ(gPageSwitchRequest.Pending, 0);
  gEventLoopHooks = EVENT_LOOP_HOOKS{};
  loop->PointerProvider = nullptr;
  loop->TickCallbacks[0].Object = nullptr;
  gHookLog = nullptr;
}

// A deferred node that schedules itself again a number of times, or deletes itself.
class Repeater : public CDeferredUpdate {
 public:
  Repeater(Log *log, const char *name, int again) : log_(log), name_(name), again_(again) {}
  VOID Handler() override {
    log_->push_back(name_);
    // The count is tested before it is lowered, so 2 gives three runs: two that schedule again and
    // a last one that does not.
    if (again_-- > 0) Schedule();
    // This may destroy the node, so it stays the last statement and no member is touched after it.
    if (release_self) Release();
  }
  bool release_self = false;

 private:
  Log *log_;
  const char *name_;
  int again_;
};

TEST_F(EventLoopTest, ADeferredNodeThatSchedulesItselfAgainRunsAgainInTheSameFlush) {
  Repeater *a = NewPoolObject<Repeater>(&log, "a", 2);
  Repeater *b = NewPoolObject<Repeater>(&log, "b", 0);
  Repeater *idle = NewPoolObject<Repeater>(&log, "idle", 0);
  a->Schedule();
  b->Schedule();
  GetDeferredUpdateList()->Flush();
  // Nodes are walked from the first (the newest): b, then a, whose repeats follow.
  EXPECT_EQ(log, (Log{"b", "a", "a", "a"}));
  EXPECT_EQ(GetDeferredUpdateList()->Pending, 0);
  a->Release();
  b->Release();
  idle->Release();
  EXPECT_EQ(GetDeferredUpdateList()->First, nullptr);
}

TEST_F(EventLoopTest, ADeferredNodeMayDropItsLastReferenceInItsOwnHandler) {
  Repeater *keeper = NewPoolObject<Repeater>(&log, "keeper", 0);
  // Made after keeper, this node stands ahead of it in the list, so the flush has to get from a
  // destroyed node to the next one.
  Repeater *gone = NewPoolObject<Repeater>(&log, "gone", 0);
  gone->release_self = true;
  gone->Schedule();
  keeper->Schedule();
  GetDeferredUpdateList()->Flush();
  EXPECT_EQ(log, (Log{"gone", "keeper"}));
  EXPECT_EQ(GetDeferredUpdateList()->First, keeper);
  keeper->Release();
}

TEST_F(EventLoopTest, AWidgetListenerNodeTurnsABurstOfChangesIntoOneHandlerCall) {
  CWidget *w = Root(10, 10);
  Repeater *node = NewPoolObject<Repeater>(&log, "changed", 0);
  w->AddListener(node, WIDGET_EVENT_CHANGED);
  for (int i = 0; i < 5; i++) w->OnChanged();
  GetDeferredUpdateList()->Flush();
  EXPECT_EQ(log, (Log{"changed"}));
  w->RemoveListener(node);
  node->Release();
}

class WidgetTimersTest : public ToolkitTest {};

TEST_F(WidgetTimersTest,
       ACallbackTimerOfThreeTicksFiresEveryThreeHundredMillisecondsUntilCancelled) {
  CWidgetTimerManager *timers = GetWidgetTimerManager();
  ASSERT_GE(timers->LoopTimerIndex, 0);
  CountingTimer callback;
  UINT32 id = timers->AddCallbackTimer(&callback, 3);
  EXPECT_EQ(id, CALLBACK_TIMER_ID_FLAG);
  // Called directly, OnTimer counts as one tick of 100 ms without any waiting; nine ticks with a
  // period of three give three firings.
  for (int i = 0; i < 9; i++) timers->OnTimer();
  EXPECT_EQ(callback.fired, 3);
  timers->CancelTimer(id);
  for (int i = 0; i < 9; i++) timers->OnTimer();
  EXPECT_EQ(callback.fired, 3);
}

TEST_F(WidgetTimersTest, TheLoopDrivesTheTimersInStepsOfAHundredMilliseconds) {
  CWidgetTimerManager *timers = GetWidgetTimerManager();
  CWidget *w = Root(10, 10);
  Attach(w, "page");
  // A page's refresh timer, filled in directly the way the front end does it.
  WIDGET_TIMER_ENTRY &entry = timers->WidgetTimers[0];
  entry.Widget = w;
  entry.Period = entry.Countdown = 10;
  entry.Parameter = 7;
  entry.Active = 1;
  CEventLoop *loop = GetEventLoop();
  // The countdown starts at 10 steps and is reloaded from Period, so the 25 steps fire at the 10th
  // and 20th, and five are left over.
  for (int i = 0; i < 25; i++) {
    StallMs(100);
    loop->RunDueTimers();
  }
  EXPECT_EQ(log, (Log{"page:Timer7", "page:Timer7"}));
  entry.Active = 0;
}

TEST_F(WidgetTimersTest, TheIdOfATimerThatCouldNotBeMadeCancelsNothing) {
  CWidgetTimerManager *timers = GetWidgetTimerManager();
  CountingTimer callback;
  for (int i = 0; i < WIDGET_TIMER_ENTRIES; i++)
    ASSERT_NE(timers->AddCallbackTimer(&callback, 1), WIDGET_TIMER_NONE);
  UINT32 none = timers->AddCallbackTimer(&callback, 1);
  EXPECT_EQ(none, WIDGET_TIMER_NONE);
  // With the widget table full of active entries as well, a failed id taken for an index into
  // either table would clear an entry and be noticed.
  for (WIDGET_TIMER_ENTRY &e : timers->WidgetTimers) e.Active = 1;
  timers->CancelTimer(none);
  for (int i = 0; i < WIDGET_TIMER_ENTRIES; i++) {
    EXPECT_TRUE(timers->CallbackTimers[i].Active) << i;
    EXPECT_TRUE(timers->WidgetTimers[i].Active) << i;
  }
  // An id with the flag addresses the callback table, here entry 63, while a plain number such as
  // 5 addresses the widget table.
  timers->CancelTimer(CALLBACK_TIMER_ID_FLAG + 63);
  EXPECT_FALSE(timers->CallbackTimers[63].Active);
  timers->CancelTimer(5);
  EXPECT_FALSE(timers->WidgetTimers[5].Active);
  for (WIDGET_TIMER_ENTRY &e : timers->WidgetTimers) e.Active = 0;
}

}  // namespace
}  // namespace toolkit_test
