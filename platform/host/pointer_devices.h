// The board's mouse: the pointer reports the script or the window put into the machine's
// input queue, offered through EFI_SIMPLE_POINTER_PROTOCOL (UEFI 2.x section 12.5) and the
// pointer driver's POINTER_DEVICE_PROTOCOL, which share one stream of reports.
//
// The device keeps an absolute position inside its bounds (the starting screen, or what
// SetBounds set), the buttons and the wheel. Each Refresh of the pointer device takes the
// next report: a queued event, or one notch of a wheel turn (a notch is reported once,
// followed by a report of the plain buttons, so two notches are two changes). GetState
// of the simple pointer takes reports up to the next change of its buttons and reports
// the movement and notches since its last report, in counts of one pixel (resolution 8
// counts per millimetre). Refresh and GetState poll: machine time moves by a CheckEvent
// quantum; a GetState that has nothing to report lets time jump on to the next due
// moment (Events::IdleJump). Refresh always reports, so it never idles.
#pragma once

#include <cstdint>

#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/simple_pointer.h"

namespace host {

class Machine;

class PointerDevices {
 public:
  static constexpr uint64_t kCountsPerMillimetre = 8;

  PointerDevices(Machine &machine, uint32_t screen_width, uint32_t screen_height);
  ~PointerDevices();
  PointerDevices(const PointerDevices &) = delete;
  PointerDevices &operator=(const PointerDevices &) = delete;

  bool Start();  // creates the simple pointer's wait event

  EFI_SIMPLE_POINTER_PROTOCOL *simple_pointer() { return &simple_.protocol; }
  POINTER_DEVICE_PROTOCOL *pointer_device() { return &device_.protocol; }

  // The state after the last report taken.
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  int32_t wheel() const { return z_; }
  bool left() const { return left_; }
  bool right() const { return right_; }
  bool middle() const { return middle_; }
  uint32_t speed() const { return speed_; }
  uint32_t pointer_type() const { return pointer_type_; }
  bool suspended() const { return suspended_; }
  bool released() const { return released_; }

  // Takes the next report; false when none was waiting (the state is unchanged).
  bool TakeReport();
  bool ReportsWaiting() const;

 private:
  template <typename P>
  struct Instance {
    P protocol;  // first: the entry points find the device from This
    PointerDevices *owner;
  };
  static PointerDevices *FromSimple(EFI_SIMPLE_POINTER_PROTOCOL *This);
  static PointerDevices *FromDevice(POINTER_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI SimpleReset(EFI_SIMPLE_POINTER_PROTOCOL *This, BOOLEAN ext);
  static EFI_STATUS EFIAPI SimpleGetState(EFI_SIMPLE_POINTER_PROTOCOL *This, EFI_SIMPLE_POINTER_STATE *state);
  static VOID EFIAPI SimpleWaitNotify(EFI_EVENT event, VOID *context);
  static EFI_STATUS EFIAPI Refresh(POINTER_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetBounds(POINTER_DEVICE_PROTOCOL *This, UINT32 left, UINT32 top, UINT32 right,
                                     UINT32 bottom);
  static EFI_STATUS EFIAPI Resume(POINTER_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Suspend(POINTER_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 x, UINT32 y);
  static EFI_STATUS EFIAPI GetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 *x, UINT32 *y, UINT32 *z);
  static EFI_STATUS EFIAPI SetSpeed(POINTER_DEVICE_PROTOCOL *This, UINT32 speed);
  static EFI_STATUS EFIAPI GetButtonState(POINTER_DEVICE_PROTOCOL *This, UINT32 *code);
  static EFI_STATUS EFIAPI Release(POINTER_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetPointerType(POINTER_DEVICE_PROTOCOL *This, UINT32 type);
  static BOOLEAN EFIAPI IsBusy(POINTER_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI EndOfPass(VOID *reader);
  static EFI_STATUS EFIAPI Unsupported(POINTER_DEVICE_PROTOCOL *This);

  void Clamp();
  uint32_t ButtonsCode() const;

  Machine &machine_;
  Instance<EFI_SIMPLE_POINTER_PROTOCOL> simple_{};
  Instance<POINTER_DEVICE_PROTOCOL> device_{};
  EFI_SIMPLE_POINTER_MODE simple_mode_{};
  int32_t x_ = 0, y_ = 0, z_ = 0;
  bool left_ = false, right_ = false, middle_ = false;
  int32_t bound_left_ = 0, bound_top_ = 0, bound_right_ = 0, bound_bottom_ = 0;  // right, bottom exclusive
  int32_t wheel_pending_ = 0;   // notches still to report
  uint32_t code_ = POINTER_DEVICE_BUTTON_NONE;  // what GetButtonState reports
  bool wheel_reported_ = false;  // the last report was a notch
  // What the simple pointer reported last.
  int32_t simple_x_ = 0, simple_y_ = 0, simple_z_ = 0;
  bool simple_left_ = false, simple_right_ = false;
  uint32_t speed_ = 3, pointer_type_ = POINTER_DEVICE_POINTER_ARROW;
  bool suspended_ = false, released_ = false;
};

}  // namespace host
