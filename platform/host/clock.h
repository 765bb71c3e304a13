// The machine's clock. In tests and scripted runs time is virtual: it moves only when the
// driver waits or polls (Stall, WaitForEvent, CheckEvent, key reads, port reads, the TSC),
// so a 10-second time-out takes no real time and every run is repeatable. In an
// interactive run it follows the host's monotonic clock.
//
// Virtual time and idling. A poll that finds nothing ready (an idle poll: a key read, a
// CheckEvent or a pointer GetState with nothing waiting, or a WaitForEvent with nothing
// signalled) does not creep by its quantum: time jumps to the next moment something is
// due, the next armed timer or the next wake a listener asked for, but at most
// kMaxIdleJumpNs. The cap is one display frame: a driver loop that polls the keyboard
// while it keeps its own millisecond clock from the TSC (the toolkit's event loop, its
// animations and timers) still sees time pass in frame-sized steps, never in one leap
// over what it was waiting for. A ten-second key wait so takes some six hundred polls
// instead of half a million. Time steps, idle or not, end exactly at each timer's due
// time and at each listener's wake, so timers fire in order and a listener runs at the
// moment it asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace host {

enum class TimeMode { Virtual, Wall };

class Clock {
 public:
  // TSC rate of the simulated CPU.
  static constexpr uint64_t kTscHz = 3'000'000'000ull;

  // How far one poll of each kind moves virtual time.
  static constexpr uint64_t kPollCheckEventNs = 20'000;   // CheckEvent, ReadKeyStroke
  static constexpr uint64_t kPollPortNs = 1'000;          // one I/O port read
  static constexpr uint64_t kPollTscNs = 100;             // one TSC read
  // A long virtual step stops at each timer's due time, and, while a listener wants to
  // watch time pass (a script), is taken in slices of at most this much: timers and the
  // script see time pass during a long Stall the way timer interrupts do on hardware.
  static constexpr uint64_t kMaxSliceNs = 1'000'000;
  // The longest jump of one idle poll: one frame of a 60 Hz display (16 ms).
  static constexpr uint64_t kMaxIdleJumpNs = 16'000'000;

  explicit Clock(TimeMode mode = TimeMode::Virtual);

  TimeMode mode() const { return mode_; }
  uint64_t NowNs() const;

  // Moves time forward (virtual) or lets it pass (wall: sleeps), then runs the listeners.
  void Advance(uint64_t ns);
  // A poll: moves virtual time by the poll's quantum and runs the listeners.
  void Poll(uint64_t ns) { Advance(ns); }
  // After a poll that found nothing ready (it has already taken its quantum): virtual
  // time jumps in one step to the next due moment (NextDueNs), at most kMaxIdleJumpNs
  // ahead; nothing happens when something is due now. No jump in wall time, nor inside a
  // listener (where listeners cannot run). The caller decides what counts as idle: the
  // event service allows it only at TPL_APPLICATION, since a poll inside a notify
  // function is no idle machine.
  void IdleJump();
  // The earliest future moment something is due: an armed timer, a listener's wake, the
  // next slice of a slicing listener. A listener that wants to run at once gives the
  // current time. UINT64_MAX: nothing is due.
  uint64_t NextDueNs() const;

  uint64_t ReadTsc();

  // The timer hook runs after every time step, nested steps included (the event service
  // fires due timers; it keeps the UEFI priority rules itself).
  void SetTimerHook(void (*hook)(void *ctx), void *ctx) { timer_hook_ = hook, timer_ctx_ = ctx; }
  // Tells the clock when the next timer is due (UINT64_MAX: none), so slices end there.
  void SetDeadlineHook(uint64_t (*hook)(void *ctx), void *ctx) { deadline_hook_ = hook, deadline_ctx_ = ctx; }

  // Listeners run after every time step, in registration order (the simulator plays its
  // script and pumps its window). A listener may advance time itself; nested runs of the
  // listeners are suppressed.
  using Listener = std::function<void()>;
  // A listener's wish: the absolute virtual time (ns) at which it next wants to run, read
  // before every step (so it may change after every run). A time at or before now means
  // "at the next step", which then lasts at most kPollCheckEventNs; UINT64_MAX: nothing
  // wanted. It must not add or remove listeners or move time.
  using WakeTime = std::function<uint64_t()>;
  // A listener without a wish of its own (it runs whenever time moves) or, with
  // `wants_slices`, one that sees a long step in kMaxSliceNs slices.
  int AddListener(Listener listener, bool wants_slices = false);
  // A listener with a wake time: steps end at its wake, and an idle poll jumps to it.
  int AddListener(Listener listener, WakeTime next_wake);
  void RemoveListener(int id);
  void RunListeners();

 private:
  TimeMode mode_;
  uint64_t virtual_ns_ = 0;
  uint64_t wall_origin_ns_ = 0;
  struct Entry {
    int id;
    Listener fn;
    bool wants_slices;
    WakeTime wake;  // empty: no wish
  };
  std::vector<Entry> listeners_;
  int next_id_ = 1;
  int listener_depth_ = 0;
  void Step();
  // How far the next virtual step may go from now: to the next due moment.
  uint64_t StepLimit(uint64_t wanted) const;
  void (*timer_hook_)(void *) = nullptr;
  void *timer_ctx_ = nullptr;
  uint64_t (*deadline_hook_)(void *) = nullptr;
  void *deadline_ctx_ = nullptr;
};

}  // namespace host
