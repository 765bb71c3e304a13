// The board's mouse behind the simple pointer and pointer-device protocols.
#include "platform/host/pointer_devices.h"

#include "platform/host/machine.h"

namespace host {

// Fills both protocol tables with static functions and links each table back to this object. The
// two protocols share one pointer position and one queue of input, while the simple pointer also
// keeps the values it last reported.
PointerDevices::PointerDevices(Machine &machine, uint32_t screen_width, uint32_t screen_height)
    : machine_(machine) {
  // FromSimple and FromDevice reach the object through these owner fields, so they must be set
  // before a protocol function is called.
  simple_.owner = device_.owner = this;
  simple_.protocol.Reset = &SimpleReset;
  simple_.protocol.GetState = &SimpleGetState;
  simple_.protocol.Mode = &simple_mode_;
  simple_mode_.ResolutionX = simple_mode_.ResolutionY = kCountsPerMillimetre;
  simple_mode_.ResolutionZ = 1;
  simple_mode_.LeftButton = simple_mode_.RightButton = TRUE;

  POINTER_DEVICE_PROTOCOL &d = device_.protocol;
  d.Revision = 1;
  d.Refresh = &Refresh;
  d.SetBounds = &SetBounds;
  d.Resume = &Resume;
  d.Suspend = &Suspend;
  d.SetPosition = &SetPosition;
  d.GetPosition = &GetPosition;
  // Reserved entries get a function that answers EFI_UNSUPPORTED, so calling one does not jump
  // through an unset pointer.
  d.Reserved7 = d.Reserved10 = d.Reserved11 = d.Reserved13 = d.Reserved14 = d.Reserved15 = d.Reserved17 =
      d.Reserved18 = &Unsupported;
  d.SetSpeed = &SetSpeed;
  d.GetButtonState = &GetButtonState;
  d.Release = &Release;
  d.SetPointerType = &SetPointerType;
  d.IsBusy = &IsBusy;
  d.EndOfPass = &EndOfPass;

  // The right and bottom bounds are exclusive: a screen 1024 wide lets x run from 0 to 1023.
  bound_right_ = int32_t(screen_width);
  bound_bottom_ = int32_t(screen_height);
  x_ = machine.input.pointer_state.x;
  y_ = machine.input.pointer_state.y;
  Clamp();
  // The reported position starts equal to the real one, after clamping, so the first
  // SimpleGetState does not report a jump from the origin.
  simple_x_ = x_;
  simple_y_ = y_;
}

// The event is null when Start was not called or failed, and IsEvent skips one that the event
// service no longer knows.
PointerDevices::~PointerDevices() {
  EFI_EVENT e = simple_.protocol.WaitForInput;
  if (e && machine_.events.IsEvent(e)) machine_.events.Close(e);
}

// Creates the wait event separately from the constructor so that failure can be returned. As a
// notify-wait event it runs SimpleWaitNotify when someone checks or waits on it.
bool PointerDevices::Start() {
  return machine_.events.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, &SimpleWaitNotify, this, nullptr,
                                &simple_.protocol.WaitForInput) == EFI_SUCCESS;
}

// The cast relies on the protocol standing at the start of Instance. A null pointer gives null,
// which the callers turn into EFI_INVALID_PARAMETER.
PointerDevices *PointerDevices::FromSimple(EFI_SIMPLE_POINTER_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance<EFI_SIMPLE_POINTER_PROTOCOL> *>(This)->owner : nullptr;
}
PointerDevices *PointerDevices::FromDevice(POINTER_DEVICE_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance<POINTER_DEVICE_PROTOCOL> *>(This)->owner : nullptr;
}

// Brings the position into the half-open bounds, which needs right above left and bottom above
// top; SetBounds refuses others.
void PointerDevices::Clamp() {
  if (x_ < bound_left_) x_ = bound_left_;
  if (x_ >= bound_right_) x_ = bound_right_ - 1;
  if (y_ < bound_top_) y_ = bound_top_;
  if (y_ >= bound_bottom_) y_ = bound_bottom_ - 1;
}

// The code names one button only: left goes before right, and right before middle, when several
// are held.
uint32_t PointerDevices::ButtonsCode() const {
  if (left_) return POINTER_DEVICE_BUTTON_LEFT;
  if (right_) return POINTER_DEVICE_BUTTON_RIGHT;
  if (middle_) return POINTER_DEVICE_BUTTON_MIDDLE;
  return POINTER_DEVICE_BUTTON_NONE;
}

// True exactly when TakeReport would return true, but takes nothing.
bool PointerDevices::ReportsWaiting() const {
  return wheel_reported_ || wheel_pending_ != 0 || !machine_.input.pointer.empty();
}

// Advances the shared state by one report, wheel work first and then the next queued event. An
// event with wheel 2 takes five calls: its position and buttons, wheel up, plain buttons, wheel
// up, plain buttons. Only then is the next event taken.
bool PointerDevices::TakeReport() {
  if (wheel_reported_) {
    // A notch is followed by a report of the plain buttons.
    wheel_reported_ = false;
    code_ = ButtonsCode();
    return true;
  }
  if (wheel_pending_ != 0) {
    // One notch at a time, in the direction of the sign, so pending notches run towards zero from
    // either side.
    int32_t step = wheel_pending_ > 0 ? 1 : -1;
    wheel_pending_ -= step;
    z_ += step;
    code_ = step > 0 ? POINTER_DEVICE_WHEEL_UP : POINTER_DEVICE_WHEEL_DOWN;
    wheel_reported_ = true;
    return true;
  }
  std::deque<PointerEvent> &queue = machine_.input.pointer;
  if (queue.empty()) return false;
  PointerEvent e = queue.front();
  queue.pop_front();
  x_ = e.x;
  y_ = e.y;
  // Movement past the bounds is lost here, so pushing against an edge yields no relative movement
  // either.
  Clamp();
  left_ = e.left;
  right_ = e.right;
  middle_ = e.middle;
  // The notches are only stored here; the following calls turn them into wheel reports.
  wheel_pending_ += e.wheel;
  code_ = ButtonsCode();
  return true;
}

// --- Simple pointer ----------------------------------------------------------------------

EFI_STATUS EFIAPI PointerDevices::SimpleReset(EFI_SIMPLE_POINTER_PROTOCOL *This, BOOLEAN) {
  PointerDevices *p = FromSimple(This);
  if (!p) return EFI_INVALID_PARAMETER;
  // Movement not yet reported is forgotten; the pointer stays where it is.
  p->simple_x_ = p->x_;
  p->simple_y_ = p->y_;
  // Notches not yet taken from wheel_pending_ are not part of z_, so they are still reported after
  // a reset.
  p->simple_z_ = p->z_;
  p->simple_left_ = p->left_;
  p->simple_right_ = p->right_;
  return EFI_SUCCESS;
}

// Takes reports from the shared queue and returns the difference from the last reported values.
// When nothing changed it returns EFI_NOT_READY and leaves the caller's state untouched.
EFI_STATUS EFIAPI PointerDevices::SimpleGetState(EFI_SIMPLE_POINTER_PROTOCOL *This, EFI_SIMPLE_POINTER_STATE *state) {
  PointerDevices *p = FromSimple(This);
  if (!p || !state) return EFI_INVALID_PARAMETER;
  p->machine_.clock.Poll(Clock::kPollCheckEventNs);
  // Movement and wheel notches since the last call add up; a change of the buttons ends
  // the report, so a press and its release are two reports.
  while (p->TakeReport()) {
    // With a press and a release both queued, the first call stops at the press and the next one
    // at the release. Without this stop the two would cancel out and the click would be missed.
    if (p->left_ != p->simple_left_ || p->right_ != p->simple_right_) break;
  }
  if (p->x_ == p->simple_x_ && p->y_ == p->simple_y_ && p->z_ == p->simple_z_ && p->left_ == p->simple_left_ &&
      p->right_ == p->simple_right_) {
    // Nothing moved: a driver that polls the mouse is idle until something is due.
    p->machine_.events.IdleJump();
    return EFI_NOT_READY;
  }
  // Moving from x 100 to 130 gives 30. The difference also covers movement taken by Refresh or
  // made by SetPosition since the last report.
  state->RelativeMovementX = p->x_ - p->simple_x_;
  state->RelativeMovementY = p->y_ - p->simple_y_;
  state->RelativeMovementZ = p->z_ - p->simple_z_;
  state->LeftButton = p->left_;
  state->RightButton = p->right_;
  // The present values become the base for the next difference; otherwise the same movement would
  // be reported again.
  p->simple_x_ = p->x_;
  p->simple_y_ = p->y_;
  p->simple_z_ = p->z_;
  p->simple_left_ = p->left_;
  p->simple_right_ = p->right_;
  return EFI_SUCCESS;
}

// Leaves the event unsignalled while no report waits, so a waiting caller goes on waiting. The
// report itself is left for SimpleGetState to take.
VOID EFIAPI PointerDevices::SimpleWaitNotify(EFI_EVENT event, VOID *context) {
  auto *p = static_cast<PointerDevices *>(context);
  if (p->ReportsWaiting()) p->machine_.events.Signal(event);
}

// --- Pointer device ----------------------------------------------------------------------

EFI_STATUS EFIAPI PointerDevices::Refresh(POINTER_DEVICE_PROTOCOL *This) {
  PointerDevices *p = FromDevice(This);
  if (!p) return EFI_INVALID_PARAMETER;
  p->machine_.clock.Poll(Clock::kPollCheckEventNs);
  // One call takes at most one report, so a caller has to refresh repeatedly to work through the
  // queue. While suspended, Refresh leaves the queue alone.
  if (!p->suspended_) p->TakeReport();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDevices::SetBounds(POINTER_DEVICE_PROTOCOL *This, UINT32 left, UINT32 top, UINT32 right,
                                            UINT32 bottom) {
  PointerDevices *p = FromDevice(This);
  // Refuses empty rectangles and values that do not fit the signed fields. Left and top need no
  // limit of their own, being below right and bottom.
  if (!p || right <= left || bottom <= top || right > INT32_MAX || bottom > INT32_MAX) return EFI_INVALID_PARAMETER;
  p->bound_left_ = int32_t(left);
  p->bound_top_ = int32_t(top);
  p->bound_right_ = int32_t(right);
  p->bound_bottom_ = int32_t(bottom);
  // A pointer outside the new rectangle moves at once: with bounds 0, 0, 800, 600 the position
  // 900, 700 becomes 799, 599.
  p->Clamp();
  return EFI_SUCCESS;
}

// Undoes both Suspend and Release. Events that are still queued are then taken by the next Refresh
// calls.
EFI_STATUS EFIAPI PointerDevices::Resume(POINTER_DEVICE_PROTOCOL *This) {
  PointerDevices *p = FromDevice(This);
  if (!p) return EFI_INVALID_PARAMETER;
  p->suspended_ = false;
  p->released_ = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDevices::Suspend(POINTER_DEVICE_PROTOCOL *This) {
  PointerDevices *p = FromDevice(This);
  if (!p) return EFI_INVALID_PARAMETER;
  // Only the flag changes: position, button code and queued events are kept.
  p->suspended_ = true;
  return EFI_SUCCESS;
}

// Moves the pointer without making a report, so the button code stays as it was. A position
// outside the bounds is clamped, not refused.
EFI_STATUS EFIAPI PointerDevices::SetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 x, UINT32 y) {
  PointerDevices *p = FromDevice(This);
  if (!p || x > INT32_MAX || y > INT32_MAX) return EFI_INVALID_PARAMETER;
  p->x_ = int32_t(x);
  p->y_ = int32_t(y);
  p->Clamp();
  return EFI_SUCCESS;
}

// Returns the position as of the last report taken, without reading the queue. The wheel total can
// be negative and is passed as unsigned, so -1 arrives as 0xFFFFFFFF.
EFI_STATUS EFIAPI PointerDevices::GetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 *x, UINT32 *y, UINT32 *z) {
  PointerDevices *p = FromDevice(This);
  if (!p || !x || !y || !z) return EFI_INVALID_PARAMETER;
  *x = uint32_t(p->x_);
  *y = uint32_t(p->y_);
  *z = uint32_t(p->z_);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDevices::SetSpeed(POINTER_DEVICE_PROTOCOL *This, UINT32 speed) {
  PointerDevices *p = FromDevice(This);
  // A speed outside 1 to 5 is refused and the earlier one stays.
  if (!p || speed < 1 || speed > 5) return EFI_INVALID_PARAMETER;
  p->speed_ = speed;
  return EFI_SUCCESS;
}

// Returns the code stored by the last report taken, so repeated calls give the same answer until
// another report is taken.
EFI_STATUS EFIAPI PointerDevices::GetButtonState(POINTER_DEVICE_PROTOCOL *This, UINT32 *code) {
  PointerDevices *p = FromDevice(This);
  if (!p || !code) return EFI_INVALID_PARAMETER;
  *code = p->code_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDevices::Release(POINTER_DEVICE_PROTOCOL *This) {
  PointerDevices *p = FromDevice(This);
  if (!p) return EFI_INVALID_PARAMETER;
  // Stays set until Resume clears it.
  p->released_ = true;
  return EFI_SUCCESS;
}

// Any type value is accepted and stored as given.
EFI_STATUS EFIAPI PointerDevices::SetPointerType(POINTER_DEVICE_PROTOCOL *This, UINT32 type) {
  PointerDevices *p = FromDevice(This);
  if (!p) return EFI_INVALID_PARAMETER;
  p->pointer_type_ = type;
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI PointerDevices::IsBusy(POINTER_DEVICE_PROTOCOL *This) {
  PointerDevices *p = FromDevice(This);
  // The result is a BOOLEAN and cannot carry an error, so a null protocol counts as not busy.
  if (!p) return FALSE;
  // Busy while a button is held or reports wait: the user is pointing at something.
  return (p->left_ || p->right_ || p->middle_ || p->ReportsWaiting()) ? TRUE : FALSE;
}

// The argument is not looked at, so any pointer, null included, succeeds.
EFI_STATUS EFIAPI PointerDevices::EndOfPass(VOID *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI PointerDevices::Unsupported(POINTER_DEVICE_PROTOCOL *) { return EFI_UNSUPPORTED; }

}  // namespace host
