// The machine's clock: virtual or wall time, with listeners run after each step.
#include "platform/host/clock.h"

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
  uint64_t target = virtual_ns_ + ns;
  do {
    uint64_t slice = target - virtual_ns_;
    if (slicing_listeners_ > 0 && slice > kMaxSliceNs) slice = kMaxSliceNs;
    if (deadline_hook_) {
      uint64_t due = deadline_hook_(deadline_ctx_);
      if (due > virtual_ns_ && due - virtual_ns_ < slice) slice = due - virtual_ns_;
    }
    virtual_ns_ += slice;
    Step();
    // A timer notify or listener may itself have let time pass beyond the target.
  } while (virtual_ns_ < target);
}

uint64_t Clock::ReadTsc() {
  Advance(kPollTscNs);
  uint64_t now = NowNs();
  // ticks = ns * 3 exactly for the 3 GHz TSC; computed in two parts to avoid overflow.
  return (now / 1'000'000'000ull) * kTscHz + (now % 1'000'000'000ull) * (kTscHz / 1'000'000'000ull);
}

int Clock::AddListener(Listener listener, bool wants_slices) {
  int id = next_id_++;
  listeners_.push_back({id, std::move(listener), wants_slices});
  if (wants_slices) slicing_listeners_++;
  return id;
}

void Clock::RemoveListener(int id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->id == id) {
      if (it->wants_slices) slicing_listeners_--;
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
