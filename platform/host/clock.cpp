// The machine's clock: virtual or wall time, with listeners run after each step.
#include "platform/host/clock.h"

#include <algorithm>
#include <ctime>

namespace host {

namespace {
uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1'000'000'000ull + (uint64_t)ts.tv_nsec;
}
}  // namespace

Clock::Clock(TimeMode mode) : mode_(mode) {
  if (mode_ == TimeMode::Wall) wall_origin_ns_ = MonotonicNs();
}

uint64_t Clock::NowNs() const {
  if (mode_ == TimeMode::Virtual) return virtual_ns_;
  return MonotonicNs() - wall_origin_ns_;
}

void Clock::Step() {
  if (timer_hook_) timer_hook_(timer_ctx_);
  RunListeners();
}

void Clock::Advance(uint64_t ns) {
  if (mode_ == TimeMode::Wall) {
    if (ns >= 1'000'000) {
      // Long waits really wait; short polls only let the listeners run.
      timespec ts{(time_t)(ns / 1'000'000'000ull), (long)(ns % 1'000'000'000ull)};
      nanosleep(&ts, nullptr);
    }
    Step();
    return;
  }
  uint64_t target = ns > UINT64_MAX - virtual_ns_ ? UINT64_MAX : virtual_ns_ + ns;
  do {
    virtual_ns_ += StepLimit(target - virtual_ns_);
    Step();
    // A timer notify or listener may itself have let time pass beyond the target.
  } while (virtual_ns_ < target);
}

void Clock::IdleJump() {
  if (mode_ == TimeMode::Wall || listener_depth_ > 0) return;
  uint64_t now = virtual_ns_;
  uint64_t until = std::min(NextDueNs(), now + kMaxIdleJumpNs);
  if (until <= now) return;  // something wants to run at once: the next poll gets there
  // One step straight to the due moment: whatever the timers and listeners do there (a
  // key queued, an event signalled) is what the caller's next poll finds.
  virtual_ns_ = until;
  Step();
}

uint64_t Clock::NextDueNs() const {
  uint64_t now = virtual_ns_;
  uint64_t due = UINT64_MAX;
  if (deadline_hook_) {
    // A timer already past due is held back by the TPL: time passing does not fire it.
    uint64_t timer = deadline_hook_(deadline_ctx_);
    if (timer > now) due = timer;
  }
  // Inside a listener the listeners do not run, so their wishes cannot be met.
  if (listener_depth_ > 0) return due;
  for (const Entry &e : listeners_) {
    if (e.wants_slices) due = std::min(due, now + kMaxSliceNs);
    if (e.wake) due = std::min(due, std::max(e.wake(), now));
  }
  return due;
}

uint64_t Clock::StepLimit(uint64_t wanted) const {
  uint64_t now = virtual_ns_;
  uint64_t due = NextDueNs();
  // A listener that wants to run at once gets the next step ended soon.
  if (due == now) return std::min(wanted, kPollCheckEventNs);
  return std::min(wanted, due - now);
}

uint64_t Clock::ReadTsc() {
  Advance(kPollTscNs);
  uint64_t now = NowNs();
  // ticks = ns * 3 exactly for the 3 GHz TSC; computed in two parts to avoid overflow.
  return (now / 1'000'000'000ull) * kTscHz + (now % 1'000'000'000ull) * (kTscHz / 1'000'000'000ull);
}

int Clock::AddListener(Listener listener, bool wants_slices) {
  int id = next_id_++;
  listeners_.push_back({id, std::move(listener), wants_slices, nullptr});
  return id;
}

int Clock::AddListener(Listener listener, WakeTime next_wake) {
  int id = next_id_++;
  listeners_.push_back({id, std::move(listener), false, std::move(next_wake)});
  return id;
}

void Clock::RemoveListener(int id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->id == id) {
      listeners_.erase(it);
      return;
    }
  }
}

void Clock::RunListeners() {
  if (listener_depth_ > 0) return;
  listener_depth_++;
  // Copy: a listener may add or remove listeners.
  std::vector<Entry> snapshot = listeners_;
  struct Guard {
    int &depth;
    ~Guard() { depth--; }
  } guard{listener_depth_};
  for (Entry &e : snapshot) e.fn();
}

}  // namespace host
