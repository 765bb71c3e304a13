// Events, timers and task priority levels (UEFI 2.x section 7.1).
#include "platform/host/events.h"

#include <algorithm>

#include "platform/host/clock.h"

namespace host {

// Tracks events with their signalled state and timers, and runs notify functions in order of task
// priority. Signals and due timers go through SignalRaw, which queues a notify by level;
// DispatchAbove then drains the queues above a given level. by_serial_ owns the events, events_
// validates handles, and pending_ holds plain pointers, so Close must unqueue an event before
// destroying it. A notify function may close events, so an event pointer has to be looked up again
// after a dispatch.
struct Events::Event {
  uint64_t serial;
  UINT32 type;
  EFI_TPL notify_tpl;
  EFI_EVENT_NOTIFY notify;
  void *context;
  bool has_group = false;
  EFI_GUID group{};
  bool signaled = false;
  bool queued = false;
  enum class Timer { None, Periodic, Relative } timer = Timer::None;
  uint64_t trigger_ns = 0;
  uint64_t period_ns = 0;
};

namespace {
void TimerHook(void *ctx) { static_cast<Events *>(ctx)->OnTimeAdvanced(); }
uint64_t DeadlineHook(void *ctx) {
  std::optional<uint64_t> due = static_cast<Events *>(ctx)->NextTimerDeadline();
  return due ? *due : UINT64_MAX;
}
}  // namespace

Events::Events(Clock &clock) : clock_(clock) {
  clock_.SetTimerHook(&TimerHook, this);
  clock_.SetDeadlineHook(&DeadlineHook, this);
}

// The clock is held by reference and must outlive this object; clearing the hooks keeps it from
// calling into freed memory.
Events::~Events() {
  clock_.SetTimerHook(nullptr, nullptr);
  clock_.SetDeadlineHook(nullptr, nullptr);
}

// A handle is the event's address, searched for as a key before it is dereferenced, so one that is
// not in the table gives null without being read.
Events::Event *Events::Lookup(EFI_EVENT handle) const {
  if (!handle) return nullptr;
  auto it = events_.find(handle);
  return it == events_.end() ? nullptr : it->second;
}

bool Events::IsEvent(EFI_EVENT event) const { return Lookup(event) != nullptr; }

EFI_TPL Events::RaiseTpl(EFI_TPL new_tpl) {
  EFI_TPL old = tpl_;
  if (new_tpl > TPL_HIGH_LEVEL) new_tpl = TPL_HIGH_LEVEL;
  // Raising to a lower level is a caller bug on real firmware; the level is taken as
  // given so that the following restore behaves as the caller expects.
  tpl_ = new_tpl;
  return old;
}

void Events::RestoreTpl(EFI_TPL old_tpl) {
  if (old_tpl > TPL_HIGH_LEVEL) old_tpl = TPL_HIGH_LEVEL;
  // True on leaving TPL_HIGH_LEVEL, where OnTimeAdvanced holds timers back. Those now due are
  // signalled before the dispatch, so that their notifies are ordered by level together with the
  // ones already queued.
  bool interrupts_back = tpl_ >= TPL_HIGH_LEVEL && old_tpl < TPL_HIGH_LEVEL;
  // Dropping below the caller's own level (RaiseTPL(HIGH) then RestoreTPL(APPLICATION))
  // is tolerated: the level becomes what was asked for.
  tpl_ = old_tpl;
  if (interrupts_back) SignalDueTimers();
  DispatchAbove(old_tpl);
}

EFI_STATUS Events::Create(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify,
                          const void *context, const EFI_GUID *group, EFI_EVENT *event) {
  if (!event) return EFI_INVALID_PARAMETER;
  const UINT32 known = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;
  // Both types carry bits outside `known`, so they are rewritten to a plain signal type before the
  // mask test would refuse them.
  if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
    if (group) return EFI_INVALID_PARAMETER;
    if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) group = &gEfiEventExitBootServicesGuid;
    type = EVT_NOTIFY_SIGNAL | (type & EVT_RUNTIME);
  }
  if (type & ~known) return EFI_INVALID_PARAMETER;
  if ((type & EVT_NOTIFY_WAIT) && (type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  if (type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) {
    // The bounds are exclusive: DispatchAbove serves levels above the current one, so a notify at
    // TPL_APPLICATION would not run while the caller is at that level.
    if (!notify || notify_tpl <= TPL_APPLICATION || notify_tpl >= TPL_HIGH_LEVEL)
      return EFI_INVALID_PARAMETER;
  }
  auto e = std::make_unique<Event>();
  e->serial = next_serial_++;
  e->type = type;
  e->notify_tpl = notify_tpl;
  e->notify = notify;
  e->context = const_cast<void *>(context);
  if (group) {
    e->has_group = true;
    e->group = *group;
  }
  Event *raw = e.get();
  events_[(EFI_EVENT)raw] = raw;
  by_serial_[raw->serial] = std::move(e);
  *event = (EFI_EVENT)raw;
  return EFI_SUCCESS;
}

EFI_STATUS Events::SetTimer(EFI_EVENT handle, EFI_TIMER_DELAY type, uint64_t trigger_100ns) {
  Event *e = Lookup(handle);
  if (!e || !(e->type & EVT_TIMER)) return EFI_INVALID_PARAMETER;
  if ((unsigned)type > TimerRelative) return EFI_INVALID_PARAMETER;
  uint64_t now = clock_.NowNs();
  // The unit is 100 ns, so 10,000,000 becomes 1,000,000,000 ns, one second. A count too large to
  // multiply is cut to half the range.
  uint64_t ns = trigger_100ns > UINT64_MAX / 100 ? UINT64_MAX / 2 : trigger_100ns * 100;
  switch (type) {
    case TimerCancel:
      e->timer = Event::Timer::None;
      break;
    case TimerRelative:
      e->timer = Event::Timer::Relative;
      e->trigger_ns = now + ns;
      break;
    case TimerPeriodic:
      e->timer = Event::Timer::Periodic;
      e->period_ns = ns;
      e->trigger_ns = now + ns;
      break;
  }
  return EFI_SUCCESS;
}

void Events::SignalRaw(Event *e) {
  // Signals that arrive before the notify has run merge into one call. An event without a notify
  // just stays signalled until it is checked.
  if (e->signaled) return;
  e->signaled = true;
  if (e->type & EVT_NOTIFY_SIGNAL) QueueNotify(e);
}

void Events::SignalOne(Event *e) {
  if (!e->has_group) {
    SignalRaw(e);
    return;
  }
  // Signalling a member of a group signals every member, in creation order.
  EFI_GUID group = e->group;
  // The count rises once per signal, not once per member. Notifies are queued but not run in the
  // loop, so by_serial_ does not change under it.
  CountGroupSignal(group);
  for (auto &entry : by_serial_) {
    Event *m = entry.second.get();
    if (m->has_group && EfiGuidEqual(&m->group, &group)) SignalRaw(m);
  }
}

void Events::QueueNotify(Event *e) {
  if (e->queued) return;
  e->queued = true;
  pending_[e->notify_tpl].push_back(e);
}

void Events::DispatchAbove(EFI_TPL level) {
  // The scan restarts from the top after each notify, because that notify may have queued
  // something more urgent. With the level at 4 and events waiting at 8 and 16, the one at 16 runs
  // first.
  for (;;) {
    EFI_TPL t = TPL_HIGH_LEVEL;
    while (t > level && pending_[t].empty()) t--;
    if (t <= level) break;
    Event *e = pending_[t].front();
    pending_[t].pop_front();
    e->queued = false;
    // Signal-type events are cleared before their notify runs; wait-type events stay
    // signalled until CheckEvent or WaitForEvent consumes them.
    if (e->type & EVT_NOTIFY_SIGNAL) e->signaled = false;
    EFI_EVENT_NOTIFY fn = e->notify;
    void *ctx = e->context;
    // The notify runs at its own level, so a nested signal dispatches just what is above it. `e`
    // may be gone after the call and is not used again.
    tpl_ = t;
    fn((EFI_EVENT)e, ctx);  // may close the event
  }
  tpl_ = level;
}

EFI_STATUS Events::Signal(EFI_EVENT handle) {
  Event *e = Lookup(handle);
  if (!e) return EFI_INVALID_PARAMETER;
  SignalOne(e);
  DispatchAbove(tpl_);
  return EFI_SUCCESS;
}

void Events::CountGroupSignal(const EFI_GUID &group) {
  for (auto &entry : group_signals_) {
    if (EfiGuidEqual(&entry.first, &group)) {
      entry.second++;
      return;
    }
  }
  group_signals_.push_back({group, 1});
}

uint64_t Events::GroupSignalCount(const EFI_GUID &group) const {
  for (const auto &entry : group_signals_) {
    if (EfiGuidEqual(&entry.first, &group)) return entry.second;
  }
  return 0;
}

void Events::SignalGroup(const EFI_GUID &group) {
  CountGroupSignal(group);
  for (auto &entry : by_serial_) {
    Event *m = entry.second.get();
    if (m->has_group && EfiGuidEqual(&m->group, &group)) SignalRaw(m);
  }
  DispatchAbove(tpl_);
}

EFI_STATUS Events::Close(EFI_EVENT handle) {
  Event *e = Lookup(handle);
  if (!e) return EFI_INVALID_PARAMETER;
  if (e->queued) {
    auto &q = pending_[e->notify_tpl];
    q.erase(std::remove(q.begin(), q.end(), e), q.end());
  }
  events_.erase(handle);
  if (close_hook_) close_hook_(handle);
  by_serial_.erase(e->serial);
  return EFI_SUCCESS;
}

EFI_STATUS Events::Check(EFI_EVENT handle) { return CheckOne(handle, true); }

void Events::IdleJump() {
  if (tpl_ == TPL_APPLICATION) clock_.IdleJump();
}

EFI_STATUS Events::CheckOne(EFI_EVENT handle, bool idle) {
  Event *e = Lookup(handle);
  if (!e || (e->type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  clock_.Poll(Clock::kPollCheckEventNs);
  e = Lookup(handle);  // a timer notify during the poll may have closed it
  if (!e) return EFI_INVALID_PARAMETER;
  if (!e->signaled && (e->type & EVT_NOTIFY_WAIT)) {
    // A wait-type event's notify runs when someone checks it; it may signal the event.
    QueueNotify(e);
    // The notify runs now if its level is above the current one; otherwise it stays queued until
    // the level drops.
    DispatchAbove(tpl_);
    e = Lookup(handle);
    if (!e) return EFI_INVALID_PARAMETER;
  }
  if (e->signaled) {
    e->signaled = false;
    return EFI_SUCCESS;
  }
  if (idle) IdleJump();
  return EFI_NOT_READY;
}

EFI_STATUS Events::Wait(UINTN count, EFI_EVENT *events, UINTN *index) {
  if (count == 0 || !events || !index) return EFI_INVALID_PARAMETER;
  if (tpl_ != TPL_APPLICATION) return EFI_UNSUPPORTED;
  for (;;) {
    for (UINTN i = 0; i < count; i++) {
      // A miss must not let time jump here, or a timer could fire before the later events in the
      // list were looked at. The first ready or invalid event ends the wait with its index.
      EFI_STATUS s = CheckOne(events[i], false);
      if (s != EFI_NOT_READY) {
        *index = i;
        return s;
      }
    }
    if (idle_) idle_(idle_ctx_);
    else clock_.Advance(1'000'000);
  }
}

void Events::SignalDueTimers() {
  uint64_t now = clock_.NowNs();
  // Due timers are listed first, then signalled in order of trigger time and creation. Serials are
  // stored instead of pointers, and each is looked up and tested again before use.
  std::vector<std::pair<uint64_t, uint64_t>> due;  // trigger, serial
  for (auto &entry : by_serial_) {
    Event *e = entry.second.get();
    if (e->timer != Event::Timer::None && e->trigger_ns <= now) due.push_back({e->trigger_ns, e->serial});
  }
  std::sort(due.begin(), due.end());
  for (auto &d : due) {
    auto it = by_serial_.find(d.second);
    if (it == by_serial_.end()) continue;
    Event *e = it->second.get();
    if (e->timer == Event::Timer::None || e->trigger_ns > now) continue;
    if (e->timer == Event::Timer::Periodic) {
      // With period 10, trigger 100 and now 135, the next trigger would be 110, already past, so
      // it becomes 145. A period of 0 gives now + 1, which keeps the timer from being due again at
      // the same instant.
      e->trigger_ns += e->period_ns;
      // A periodic timer that fell behind fires once and resumes from now.
      if (e->trigger_ns <= now) e->trigger_ns = now + (e->period_ns ? e->period_ns : 1);
    } else {
      e->timer = Event::Timer::None;
    }
    SignalOne(e);
  }
}

void Events::OnTimeAdvanced() {
  // The timer interrupt is masked at TPL_HIGH_LEVEL; due timers fire at the restore.
  if (tpl_ >= TPL_HIGH_LEVEL) return;
  SignalDueTimers();
  DispatchAbove(tpl_);
}

std::optional<uint64_t> Events::NextTimerDeadline() const {
  std::optional<uint64_t> best;
  for (auto &entry : by_serial_) {
    const Event *e = entry.second.get();
    if (e->timer == Event::Timer::None) continue;
    if (!best || e->trigger_ns < *best) best = e->trigger_ns;
  }
  return best;
}

}  // namespace host
