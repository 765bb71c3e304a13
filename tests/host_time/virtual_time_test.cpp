// Virtual time while the driver idles: a poll that finds nothing ready (a key read, a
// CheckEvent, a pointer GetState) lets time jump on to the next due moment, at most a
// frame ahead; the jumps end exactly where a timer is due or a listener asked to wake;
// timers still fire in order at their due times; a poll inside a notify function does
// not jump; a Stall still lasts its whole time; and the same inputs give the same trace.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/board.h"
#include "platform/host/consoles.h"
#include "platform/host/machine.h"
#include "uefi/protocol/key_code.h"
#include "uefi/protocol/simple_pointer.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kPoll = host::Clock::kPollCheckEventNs;
constexpr uint64_t kFrame = host::Clock::kMaxIdleJumpNs;

// A machine with its consoles (keys and pointer) connected.
class VirtualTimeTest : public ::testing::Test {
 public:
  // Also called again inside a test for a fresh machine.
  void SetUp() override {
    machine.reset();
    host::MachineOptions options;
    std::string error;
    ASSERT_TRUE(host::ParseBoardDescription("[display]\ngop-modes = 800x600\ntext-modes = 80x25\n", "",
                                            &options.board, &error))
        << error;
    machine = std::make_unique<host::Machine>(options);
    ASSERT_NE(host::ConnectConsoles(*machine, &error), nullptr) << error;
    bs = machine->boot_services();
    st = machine->system_table();
    ASSERT_EQ(bs->HandleProtocol(st->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, (void **)&ex), EFI_SUCCESS);
    ASSERT_EQ(bs->HandleProtocol(st->ConsoleInHandle, &gKeyCodeProtocolGuid, (void **)&code), EFI_SUCCESS);
    ASSERT_EQ(bs->LocateProtocol(&gEfiSimplePointerProtocolGuid, nullptr, (void **)&pointer), EFI_SUCCESS);
  }
  void TearDown() override { machine.reset(); }

  uint64_t Now() const { return machine->clock.NowNs(); }
  EFI_EVENT Timer(uint64_t ns, EFI_EVENT_NOTIFY notify = nullptr, void *context = nullptr) {
    EFI_EVENT e = nullptr;
    EXPECT_EQ(bs->CreateEvent(EVT_TIMER | (notify ? EVT_NOTIFY_SIGNAL : 0), notify ? TPL_CALLBACK : 0, notify,
                              context, &e),
              EFI_SUCCESS);
    EXPECT_EQ(bs->SetTimer(e, TimerRelative, ns / 100), EFI_SUCCESS);
    return e;
  }
  // One key read that finds nothing.
  EFI_STATUS ReadKey() {
    EFI_INPUT_KEY key;
    return st->ConIn->ReadKeyStroke(st->ConIn, &key);
  }

  std::unique_ptr<host::Machine> machine;
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_SYSTEM_TABLE *st = nullptr;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *ex = nullptr;
  KEY_CODE_PROTOCOL *code = nullptr;
  EFI_SIMPLE_POINTER_PROTOCOL *pointer = nullptr;
};

TEST_F(VirtualTimeTest, EveryIdlePollJumpsToTheNextDueMomentAtMostAFrameAhead) {
  struct Case {
    const char *what;
    std::function<EFI_STATUS(VirtualTimeTest &)> poll;
  };
  const Case cases[] = {
      {"ReadKeyStroke", [](VirtualTimeTest &t) { return t.ReadKey(); }},
      {"ReadKeyStrokeEx",
       [](VirtualTimeTest &t) {
         EFI_KEY_DATA k;
         return t.ex->ReadKeyStrokeEx(t.ex, &k);
       }},
      {"ReadKeyCode",
       [](VirtualTimeTest &t) {
         KEY_CODE_DATA k;
         return t.code->ReadKeyCode(t.code, &k);
       }},
      {"CheckEvent of the key wait", [](VirtualTimeTest &t) { return t.bs->CheckEvent(t.st->ConIn->WaitForKey); }},
      {"simple pointer GetState",
       [](VirtualTimeTest &t) {
         EFI_SIMPLE_POINTER_STATE s;
         return t.pointer->GetState(t.pointer, &s);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing due: one frame (after the poll's own quantum).
    uint64_t t0 = Now();
    EXPECT_EQ(c.poll(*this), EFI_NOT_READY);
    EXPECT_EQ(Now() - t0, kPoll + kFrame);
    // A timer due sooner than a frame: the jump ends on it.
    EFI_EVENT timer = Timer(5 * kMs);
    uint64_t due = Now() + 5 * kMs;
    EXPECT_EQ(c.poll(*this), EFI_NOT_READY);
    EXPECT_EQ(Now(), due);
    bs->CloseEvent(timer);
  }
}

VOID EFIAPI SetFlag(EFI_EVENT, VOID *context) { *static_cast<bool *>(context) = true; }

TEST_F(VirtualTimeTest, ATenSecondTimerEndsAKeyWaitInFewStepsAtItsDueTime) {
  // The engine's press-key wait: a timer's notify sets a flag, the loop polls the keys.
  int steps = 0;
  int listener = machine->clock.AddListener([&] { steps++; });
  bool expired = false;
  Timer(10'000 * kMs, SetFlag, &expired);
  uint64_t due = Now() + 10'000 * kMs;
  int polls = 0;
  while (!expired) {
    ASSERT_EQ(ReadKey(), EFI_NOT_READY);
    polls++;
  }
  machine->clock.RemoveListener(listener);
  // Each poll takes its quantum and jumps a frame: some six hundred polls, not the half
  // a million of 20-microsecond polls; the last jump lands on the due time.
  EXPECT_GE(polls, (int)(10'000 * kMs / (kFrame + kPoll)));
  EXPECT_LE(polls, (int)(10'000 * kMs / kFrame) + 1);
  EXPECT_LE(steps, 2 * polls);
  EXPECT_EQ(Now(), due);
}

struct Fired {
  std::vector<std::string> *order;
  std::vector<uint64_t> *times;
  host::Clock *clock;
  std::string name;
};
VOID EFIAPI RecordFiring(EFI_EVENT, VOID *context) {
  auto *f = static_cast<Fired *>(context);
  f->order->push_back(f->name);
  f->times->push_back(f->clock->NowNs());
}

TEST_F(VirtualTimeTest, TimersFireInOrderAtTheirDueTimesWhileTheDriverIdles) {
  // The same waits twice on fresh machines: the same trace (virtual time is repeatable).
  std::vector<std::string> first_order;
  std::vector<uint64_t> first_times;
  for (int run = 0; run < 2; run++) {
    if (run) SetUp();
    std::vector<std::string> order;
    std::vector<uint64_t> times;
    // Created out of due order; "same-late" and "late" are due at one moment and fire in
    // creation order.
    const struct {
      const char *name;
      uint64_t ns;
    } timers[] = {{"late", 7'000 * kMs}, {"soon", 3 * kMs}, {"middle", 2'500 * kMs}, {"same-late", 7'000 * kMs}};
    std::vector<std::unique_ptr<Fired>> contexts;
    uint64_t start = Now();
    for (const auto &t : timers) {
      contexts.push_back(std::make_unique<Fired>(Fired{&order, &times, &machine->clock, t.name}));
      Timer(t.ns, RecordFiring, contexts.back().get());
    }
    while (order.size() < 4) ASSERT_EQ(ReadKey(), EFI_NOT_READY);
    EXPECT_EQ(order, (std::vector<std::string>{"soon", "middle", "late", "same-late"}));
    EXPECT_EQ(times, (std::vector<uint64_t>{start + 3 * kMs, start + 2'500 * kMs, start + 7'000 * kMs,
                                            start + 7'000 * kMs}));
    if (run == 0) {
      first_order = order;
      first_times = times;
    } else {
      EXPECT_EQ(order, first_order);
      EXPECT_EQ(times, first_times);
    }
  }
}

TEST_F(VirtualTimeTest, AListenersWakeIsMetExactlyByIdlePollsWaitsAndStalls) {
  // A script's "wait 250" then a key: the listener runs at 250 ms of machine time, not a
  // frame later, whether the driver reads keys, waits for the key event or stalls.
  struct Case {
    const char *what;
    std::function<void(VirtualTimeTest &)> idle;  // idles until the key came (or for 1 s)
  };
  const Case cases[] = {
      {"a key-read loop",
       [](VirtualTimeTest &t) {
         while (t.ReadKey() == EFI_NOT_READY) {
         }
       }},
      {"WaitForEvent on the key",
       [](VirtualTimeTest &t) {
         UINTN index;
         EXPECT_EQ(t.bs->WaitForEvent(1, &t.st->ConIn->WaitForKey, &index), EFI_SUCCESS);
       }},
      {"a one-second Stall", [](VirtualTimeTest &t) { EXPECT_EQ(t.bs->Stall(1'000'000), EFI_SUCCESS); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    uint64_t wake = Now() + 250 * kMs;
    uint64_t ran_at = 0;
    int runs = 0;
    int listener = machine->clock.AddListener(
        [&] {
          runs++;
          if (!ran_at && Now() >= wake) {
            ran_at = Now();
            machine->input.keys.push_back(host::HostKey{0, u'a', EFI_SHIFT_STATE_VALID, EFI_TOGGLE_STATE_VALID});
          }
        },
        host::Clock::WakeTime([&] { return ran_at ? UINT64_MAX : wake; }));
    uint64_t start = Now();
    c.idle(*this);
    machine->clock.RemoveListener(listener);
    EXPECT_EQ(ran_at, wake);
    EXPECT_LT(runs, 100);
    if (std::string(c.what) == "a one-second Stall") EXPECT_EQ(Now(), start + 1'000 * kMs);  // the whole Stall
    else EXPECT_LE(Now(), wake + 2 * kPoll);  // the key is found at once
  }
}

TEST_F(VirtualTimeTest, AListenerThatWantsToRunAtOnceShortensTheNextStep) {
  // During a Stall, a listener whose wake is now (input it queued was taken) runs after
  // one poll quantum, not at the end of the Stall; the Stall still lasts its time.
  std::vector<uint64_t> runs;
  int listener = machine->clock.AddListener([&] { runs.push_back(Now()); },
                                            host::Clock::WakeTime([&] { return runs.size() < 3 ? 0 : UINT64_MAX; }));
  uint64_t start = Now();
  EXPECT_EQ(bs->Stall(100'000), EFI_SUCCESS);
  machine->clock.RemoveListener(listener);
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[0], start + kPoll);
  EXPECT_EQ(runs[1], start + 2 * kPoll);
  EXPECT_EQ(runs[2], start + 3 * kPoll);
  EXPECT_EQ(runs.back(), start + 100 * kMs);
  EXPECT_EQ(runs.size(), 4u);
}

VOID EFIAPI PollKeysInNotify(EFI_EVENT, VOID *context) {
  auto *t = static_cast<VirtualTimeTest *>(context);
  uint64_t before = t->machine->clock.NowNs();
  EFI_INPUT_KEY key;
  t->st->ConIn->ReadKeyStroke(t->st->ConIn, &key);
  // Inside a notify the machine is not idle: the read costs its quantum only.
  EXPECT_EQ(t->machine->clock.NowNs() - before, kPoll);
}

TEST_F(VirtualTimeTest, APollInsideANotifyFunctionDoesNotJump) {
  EFI_EVENT e;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PollKeysInNotify, this, &e), EFI_SUCCESS);
  ASSERT_EQ(bs->SignalEvent(e), EFI_SUCCESS);
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  uint64_t before = Now();
  EXPECT_EQ(ReadKey(), EFI_NOT_READY);
  EXPECT_EQ(Now() - before, kPoll);
  bs->RestoreTPL(old);
  bs->CloseEvent(e);
}

TEST_F(VirtualTimeTest, ASlicingListenerKeepsIdleJumpsToItsSlice) {
  // A listener that asks for slices (the older form) sees time in millisecond steps.
  int listener = machine->clock.AddListener([] {}, true);
  uint64_t before = Now();
  EXPECT_EQ(ReadKey(), EFI_NOT_READY);
  EXPECT_EQ(Now() - before, kPoll + host::Clock::kMaxSliceNs);
  machine->clock.RemoveListener(listener);
}

}  // namespace
