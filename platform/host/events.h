// Events, timers and task priority levels of the simulated machine, with the UEFI rules
// (UEFI 2.x section 7.1): notify functions run when the TPL drops below theirs, in TPL
// order and first-in first-out within a level; timers fire as time moves (an interrupt
// at TPL_HIGH_LEVEL that is held back while the caller is at TPL_HIGH_LEVEL); event
// groups signal all of their members; WaitForEvent is refused above TPL_APPLICATION.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "uefi/uefi.h"

namespace host {

class Clock;

class Events {
 public:
  explicit Events(Clock &clock);
  ~Events();

  EFI_TPL RaiseTpl(EFI_TPL new_tpl);
  void RestoreTpl(EFI_TPL old_tpl);
  EFI_TPL current_tpl() const { return tpl_; }

  EFI_STATUS Create(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, const void *context,
                    const EFI_GUID *group, EFI_EVENT *event);
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, uint64_t trigger_100ns);
  EFI_STATUS Wait(UINTN count, EFI_EVENT *events, UINTN *index);
  EFI_STATUS Signal(EFI_EVENT event);
  EFI_STATUS Close(EFI_EVENT event);
  EFI_STATUS Check(EFI_EVENT event);

  // Signals every event of a group (ready-to-boot, a configuration-table GUID, ...).
  void SignalGroup(const EFI_GUID &group);
  // How often a group was signalled so far (SignalGroup, or SignalEvent or a timer on one
  // of its members): what a started image can tell was done before it (ready-to-boot).
  uint64_t GroupSignalCount(const EFI_GUID &group) const;
  bool IsEvent(EFI_EVENT event) const;
  size_t open_event_count() const { return events_.size(); }

  // After a poll of an event or an input that found nothing ready: at TPL_APPLICATION the
  // machine is idle and time jumps on to the next due moment (Clock::IdleJump); above it
  // (a notify function polling) time moves only by the poll's own quantum.
  void IdleJump();

  // Fires the timers that are due at the clock's current time and runs the notifies the
  // current TPL allows. Called by the clock after every step.
  void OnTimeAdvanced();
  // Time of the earliest armed timer, when there is one.
  std::optional<uint64_t> NextTimerDeadline() const;

  // Hook for an idle wait (the machine decides how time passes while nothing is ready).
  void SetIdleHandler(void (*idle)(void *ctx), void *ctx) { idle_ = idle, idle_ctx_ = ctx; }
  // Called when an event is closed (the protocol database drops its registrations).
  void SetCloseHook(std::function<void(EFI_EVENT)> hook) { close_hook_ = std::move(hook); }

 private:
  struct Event;
  Event *Lookup(EFI_EVENT handle) const;
  void SignalOne(Event *event);
  void SignalRaw(Event *event);
  void QueueNotify(Event *event);
  void DispatchAbove(EFI_TPL level);
  void SignalDueTimers();
  // CheckEvent; `idle`: a miss lets time jump on (IdleJump).
  EFI_STATUS CheckOne(EFI_EVENT event, bool idle);
  void CountGroupSignal(const EFI_GUID &group);

  Clock &clock_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::unordered_map<EFI_EVENT, Event *> events_;
  std::map<uint64_t, std::unique_ptr<Event>> by_serial_;  // creation order
  std::deque<Event *> pending_[TPL_HIGH_LEVEL + 1];
  uint64_t next_serial_ = 1;
  std::vector<std::pair<EFI_GUID, uint64_t>> group_signals_;  // group, times signalled
  std::function<void(EFI_EVENT)> close_hook_;
  void (*idle_)(void *) = nullptr;
  void *idle_ctx_ = nullptr;
};

}  // namespace host
