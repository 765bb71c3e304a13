// Events, task priority levels and timers under virtual time.
#include "fixture.h"

namespace {

// The context of one event's notify. It holds plain pointers, so the log and the probe must live
// as long as the event can still be signalled.
struct TplProbe {
  NotifyLog *log;
  std::string name;
  EFI_BOOT_SERVICES *bs;
};

// Records the name and the level it ran at.
VOID EFIAPI RecordWithLevel(EFI_EVENT, VOID *context) {
  auto *p = static_cast<TplProbe *>(context);
  // The level is learned from what RaiseTPL returns, the level before the raise. High level is the
  // top one, so raising to it is valid from whatever level the notify runs at, and the restore
  // undoes it at once.
  EFI_TPL now = p->bs->RaiseTPL(TPL_HIGH_LEVEL);
  p->bs->RestoreTPL(now);
  p->log->entries.push_back(p->name + "@" + std::to_string(now));
}

}  // namespace

TEST_F(MachineTest, PendingNotifiesRunHighestLevelFirstThenInOrder) {
  NotifyLog log;
  TplProbe c1{&log, "callback1", bs}, c2{&log, "callback2", bs}, n1{&log, "notify1", bs};
  EFI_EVENT e1, e2, e3;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordWithLevel, &c1, &e1), EFI_SUCCESS);
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordWithLevel, &c2, &e2), EFI_SUCCESS);
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecordWithLevel, &n1, &e3), EFI_SUCCESS);
  // At high level no notify can run, so all the signals below queue up and their order is decided
  // by the restore alone.
  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->SignalEvent(e1);
  bs->SignalEvent(e2);
  bs->SignalEvent(e3);
  bs->SignalEvent(e1);  // already pending: runs once
  EXPECT_TRUE(log.entries.empty());
  bs->RestoreTPL(old);
  // The order of signalling was callback1, callback2, notify1. Level 16 goes before level 8, and
  // within level 8 the first signalled goes first.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"notify1@16", "callback1@8", "callback2@8"}));
}

TEST_F(MachineTest, RestoreBelowTheCallersLevelIsTolerated) {
  NotifyLog log;
  TplProbe c{&log, "cb", bs};
  EFI_EVENT e;
  bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordWithLevel, &c, &e);
  EFI_TPL outer = bs->RaiseTPL(TPL_CALLBACK);
  // The event's level equals the current one, and a notify runs only once the level falls below
  // its own, so it stays pending here.
  bs->SignalEvent(e);
  bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->RestoreTPL(TPL_APPLICATION);  // drops below the caller's own level on purpose
  EXPECT_EQ(log.entries, std::vector<std::string>{"cb@8"});
  bs->RestoreTPL(outer);
}

TEST_F(MachineTest, WaitForEventIsRefusedAboveApplicationLevel) {
  EFI_EVENT timer;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
  UINTN index;
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  // The timer was never set, so a wait that was let through would have nothing to end it. The
  // refusal has to come before any waiting.
  EXPECT_EQ(bs->WaitForEvent(1, &timer, &index), EFI_UNSUPPORTED);
  bs->RestoreTPL(old);
  EFI_EVENT signal_event;
  NotifyLog log;
  NotifyContext ctx{&log, "x"};
  bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &ctx, &signal_event);
  // An event whose notify runs on signal cannot be polled, so the check is refused whatever its
  // state.
  EXPECT_EQ(bs->CheckEvent(signal_event), EFI_INVALID_PARAMETER);
}

TEST_F(MachineTest, TimersFireAtTheirVirtualTimes) {
  NotifyLog log;
  NotifyContext once{&log, "once"}, tick{&log, "tick"};
  EFI_EVENT relative, periodic;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &once, &relative), EFI_SUCCESS);
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &tick, &periodic), EFI_SUCCESS);
  uint64_t start = machine->clock.NowNs();
  // SetTimer counts in units of 100 ns, so 10000 units are 1 ms. Stall counts in microseconds.
  ASSERT_EQ(bs->SetTimer(relative, TimerRelative, 25 * 10000), EFI_SUCCESS);  // 25 ms
  ASSERT_EQ(bs->SetTimer(periodic, TimerPeriodic, 10 * 10000), EFI_SUCCESS);  // every 10 ms
  // One microsecond short of 10 ms: nothing may fire yet, and the Stall(1) that follows reaches
  // the first tick exactly.
  bs->Stall(9999);
  EXPECT_TRUE(log.entries.empty());
  bs->Stall(1);
  EXPECT_EQ(log.entries, std::vector<std::string>{"tick"});
  bs->Stall(15000);  // to 25 ms
  // The second tick falls at 20 ms and the one-shot at 25 ms, both inside the one stall, and they
  // run in order of their due times.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"tick", "tick", "once"}));
  bs->SetTimer(periodic, TimerCancel, 0);
  bs->Stall(50000);
  EXPECT_EQ(log.entries.size(), 3u);
  // The stalls add up to 10 + 15 + 50 = 75 ms, and running the notifies adds nothing to the clock.
  EXPECT_EQ(machine->clock.NowNs() - start, 75'000'000u);
}

TEST_F(MachineTest, TenSecondWaitTakesNoRealTimeAndEndsExactly) {
  EFI_EVENT timer;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 10ull * 10'000'000ull), EFI_SUCCESS);
  uint64_t start = machine->clock.NowNs();
  UINTN index = 99;
  ASSERT_EQ(bs->WaitForEvent(1, &timer, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  uint64_t waited = machine->clock.NowNs() - start;
  // The wait may not end early, and it may overshoot by less than 1 ms of virtual time.
  EXPECT_GE(waited, 10'000'000'000ull);
  EXPECT_LT(waited, 10'001'000'000ull);
}

TEST_F(MachineTest, TimersAreHeldAtHighLevelAndFireOnTheRestore) {
  NotifyLog log;
  NotifyContext ctx{&log, "t"};
  EFI_EVENT t;
  bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &ctx, &t);
  bs->SetTimer(t, TimerRelative, 10000);
  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  // The timer was due after 1 ms and the clock goes 5 ms on, but its notify is held until the
  // level drops, and then it runs once.
  bs->Stall(5000);
  EXPECT_TRUE(log.entries.empty());
  bs->RestoreTPL(old);
  EXPECT_EQ(log.entries, std::vector<std::string>{"t"});
}

TEST_F(MachineTest, BusyPollingSeesTimersFire) {
  // A key-wait style loop polls CheckEvent without pausing; the one-shot timer must end it.
  // Each miss lets time jump on by at most a frame, so the loop still sees time pass in
  // steps, and the last jump lands on the timer's due time.
  EFI_EVENT timer;
  bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
  bs->SetTimer(timer, TimerRelative, 3 * 10'000'000ull);
  uint64_t due = machine->clock.NowNs() + 3'000'000'000ull;
  int polls = 0;
  while (bs->CheckEvent(timer) == EFI_NOT_READY) polls++;
  // With each miss jumping at most kMaxIdleJumpNs, three seconds need at least this many polls.
  // The upper limit allows two more.
  EXPECT_GE(polls, (int)(3'000'000'000ull / host::Clock::kMaxIdleJumpNs));
  EXPECT_LE(polls, (int)(3'000'000'000ull / host::Clock::kMaxIdleJumpNs) + 2);
  // The last miss lands on the due time, and the check that succeeds adds the cost of one poll.
  EXPECT_EQ(machine->clock.NowNs(), due + host::Clock::kPollCheckEventNs);
}

TEST_F(MachineTest, EventGroupsSignalEveryMember) {
  NotifyLog log;
  NotifyContext a{&log, "a"}, b{&log, "b"}, other{&log, "other"};
  EFI_EVENT ea, eb, eo;
  EFI_GUID another = {0x1BB13967, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &a, &gEfiEventReadyToBootGuid, &ea), EFI_SUCCESS);
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &b, &gEfiEventReadyToBootGuid, &eb), EFI_SUCCESS);
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &other, &another, &eo), EFI_SUCCESS);
  // Signalling one member signals the group.
  bs->SignalEvent(eb);
  // Signalling b also runs a, in the order the events were created. The event in the other group
  // stays silent.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a", "b"}));
  // A closed event leaves its group, so the next group signal adds only b, and closing it a second
  // time is refused.
  bs->CloseEvent(ea);
  machine->events.SignalGroup(gEfiEventReadyToBootGuid);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(bs->CloseEvent(ea), EFI_INVALID_PARAMETER);
}

namespace {
struct WaitCtx {
  EFI_BOOT_SERVICES *bs;
  int calls = 0;
};
// Signals its event on the third check, as a key protocol does when a key arrives.
VOID EFIAPI SignalOnThirdCheck(EFI_EVENT event, VOID *context) {
  auto *c = static_cast<WaitCtx *>(context);
  // The test is for exactly three, so a fourth check does not signal again.
  if (++c->calls == 3) c->bs->SignalEvent(event);
}
}  // namespace

TEST_F(MachineTest, WaitTypeEventNotifyRunsWhenChecked) {
  WaitCtx ctx{bs};
  EFI_EVENT e;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalOnThirdCheck, &ctx, &e), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(e), EFI_NOT_READY);
  EXPECT_EQ(bs->CheckEvent(e), EFI_NOT_READY);
  // The notify runs inside CheckEvent, so the signal it gives on the third call already counts for
  // that same call.
  EXPECT_EQ(bs->CheckEvent(e), EFI_SUCCESS);
  EXPECT_EQ(ctx.calls, 3);
  EXPECT_EQ(bs->CheckEvent(e), EFI_NOT_READY);  // consumed
}
