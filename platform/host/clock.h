// The machine's clock. In tests and scripted runs time is virtual: it moves only when the
// driver waits or polls (Stall, WaitForEvent, CheckEvent, key reads, port reads, the TSC),
// so a 10-second time-out takes no real time and every run is repeatable. In an
// interactive run it follows the host's monotonic clock.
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

  explicit Clock(TimeMode mode = TimeMode::Virtual);

  TimeMode mode() const { return mode_; }
  uint64_t NowNs() const;

  // Moves time forward (virtual) or lets it pass (wall: sleeps), then runs the listeners.
  void Advance(uint64_t ns);
  // A poll: moves virtual time by the poll's quantum and runs the listeners.
  void Poll(uint64_t ns) { Advance(ns); }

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
  int AddListener(Listener listener, bool wants_slices = false);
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
  };
  int slicing_listeners_ = 0;
  std::vector<Entry> listeners_;
  int next_id_ = 1;
  int listener_depth_ = 0;
  void Step();
  void (*timer_hook_)(void *) = nullptr;
  void *timer_ctx_ = nullptr;
  uint64_t (*deadline_hook_)(void *) = nullptr;
  void *deadline_ctx_ = nullptr;
};

}  // namespace host
