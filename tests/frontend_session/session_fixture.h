// A booted setup driver on a simulated machine with its consoles, ready to enter the
// graphical setup: the display's modes are the test's, the main loop of a visit is ended
// by a probe timer that first looks at what the visit holds, and the pointer device can
// be replaced by a recording one.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/setup_entry.h"
#include "frontend/setup_session.h"
#include "platform/host/consoles.h"
#include "tests/forms_support/board_fixture.h"
#include "platform/host/pool.h"
#include "tests/support/setup_driver.h"
#include "toolkit/event_loop.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/post_manager.h"

namespace session_test {

// Ends the main loop the first time it fires, after running the test's look.
class Probe final : public CTimerCallback {
 public:
  explicit Probe(std::function<void()> look, std::function<bool()> ready = nullptr)
      : look_(std::move(look)), ready_(std::move(ready)) {}
  VOID OnTimer() override {
    // Timers also fire in the modal loop of a dialog: the look waits for the main loop.
    if (ready_ && !ready_()) return;
    fired++;
    if (fired == 1 && look_) look_();
    GetEventLoop()->MainLoopExit = 1;
  }
  int fired = 0;

 private:
  std::function<void()> look_;
  std::function<bool()> ready_;
};

// A pointer device that records which of its operations were called, in order, and
// reports a scripted position and button code.
struct RecordingPointer {
  POINTER_DEVICE_PROTOCOL protocol{};  // first: the entries find the record from This
  std::vector<int> calls;
  std::vector<std::vector<UINT32>> arguments;
  UINT32 x = 0, y = 0, code = POINTER_DEVICE_BUTTON_NONE;
  BOOLEAN busy = FALSE;

  static RecordingPointer *Of(POINTER_DEVICE_PROTOCOL *This) { return reinterpret_cast<RecordingPointer *>(This); }
  void Record(int op, std::vector<UINT32> args = {}) {
    calls.push_back(op);
    arguments.push_back(std::move(args));
  }
  static EFI_STATUS EFIAPI Refresh(POINTER_DEVICE_PROTOCOL *This) { return Of(This)->Record(1), EFI_SUCCESS; }
  static EFI_STATUS EFIAPI SetBounds(POINTER_DEVICE_PROTOCOL *This, UINT32 l, UINT32 t, UINT32 r, UINT32 b) {
    return Of(This)->Record(2, {l, t, r, b}), EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Resume(POINTER_DEVICE_PROTOCOL *This) { return Of(This)->Record(3), EFI_SUCCESS; }
  static EFI_STATUS EFIAPI Suspend(POINTER_DEVICE_PROTOCOL *This) { return Of(This)->Record(4), EFI_SUCCESS; }
  static EFI_STATUS EFIAPI SetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 x, UINT32 y) {
    return Of(This)->Record(5, {x, y}), EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetPosition(POINTER_DEVICE_PROTOCOL *This, UINT32 *x, UINT32 *y, UINT32 *z) {
    RecordingPointer *p = Of(This);
    p->Record(6);
    *x = p->x;
    *y = p->y;
    *z = 0;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetSpeed(POINTER_DEVICE_PROTOCOL *This, UINT32 v) { return Of(This)->Record(8, {v}), EFI_SUCCESS; }
  static EFI_STATUS EFIAPI GetButtons(POINTER_DEVICE_PROTOCOL *This, UINT32 *code) {
    Of(This)->Record(9);
    *code = Of(This)->code;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Release(POINTER_DEVICE_PROTOCOL *This) { return Of(This)->Record(12), EFI_SUCCESS; }
  static EFI_STATUS EFIAPI SetType(POINTER_DEVICE_PROTOCOL *This, UINT32 v) { return Of(This)->Record(16, {v}), EFI_SUCCESS; }
  static BOOLEAN EFIAPI IsBusy(POINTER_DEVICE_PROTOCOL *This) { return Of(This)->Record(19), Of(This)->busy; }
  static EFI_STATUS EFIAPI EndOfPass(VOID *) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI Unused(POINTER_DEVICE_PROTOCOL *This) { return Of(This)->Record(-1), EFI_UNSUPPORTED; }

  RecordingPointer() {
    POINTER_DEVICE_PROTOCOL &d = protocol;
    d.Refresh = Refresh;
    d.SetBounds = SetBounds;
    d.Resume = Resume;
    d.Suspend = Suspend;
    d.SetPosition = SetPosition;
    d.GetPosition = GetPosition;
    d.Reserved7 = d.Reserved10 = d.Reserved11 = d.Reserved13 = d.Reserved14 = d.Reserved15 = d.Reserved17 =
        d.Reserved18 = Unused;
    d.SetSpeed = SetSpeed;
    d.GetButtonState = GetButtons;
    d.Release = Release;
    d.SetPointerType = SetType;
    d.IsBusy = IsBusy;
    d.EndOfPass = EndOfPass;
  }
  // The calls from the first of `op` on (empty when it was never called).
  std::vector<int> From(size_t start, size_t count) const {
    std::vector<int> out;
    for (size_t i = start; i < calls.size() && out.size() < count; i++) out.push_back(calls[i]);
    return out;
  }
};

class SessionTest : public setup_test::SetupDriverTest {
 protected:
  // The machine anew with the display's modes (empty: the board's defaults), the driver
  // started, the consoles connected.
  void Boot(const std::vector<std::string> &modes = {}, bool with_consoles = true, bool board_forms = false) {
    if (!modes.empty()) {
      machine.reset();
      setup_test::ForgetDriverState();
      host::MachineOptions options;
      options.board.raw["display.gop-modes"] = modes;
      machine = std::make_unique<host::Machine>(options);
      bs = machine->boot_services();
      rt = machine->runtime_services();
    }
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    ASSERT_TRUE(LoadSystemFont());
    setup_test::DriverImage image;
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    image.package_list = fwtools::Bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(image.package_list.empty());
    if (board_forms) {
      forms_test::StartBoard(*machine);
      if (HasFatalFailure()) return;
    }
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    if (!with_consoles) return;
    std::string error;
    consoles = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles, nullptr) << error;
  }

  POST_MANAGER_PROTOCOL *PostManager() {
    POST_MANAGER_PROTOCOL *post = nullptr;
    EXPECT_EQ(bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (void **)&post), EFI_SUCCESS);
    return post;
  }

  // Takes the board's pointer device away (its handle keeps the simple pointer).
  void RemovePointerDevice() {
    ASSERT_EQ(bs->UninstallProtocolInterface(consoles->pointer_handle(), &gPointerDeviceProtocolGuid,
                                             consoles->pointer().pointer_device()),
              EFI_SUCCESS);
  }
  // Puts the recording device in the board's device's place.
  void UseRecordingPointer(RecordingPointer *device) {
    RemovePointerDevice();
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gPointerDeviceProtocolGuid, EFI_NATIVE_INTERFACE,
                                           &device->protocol),
              EFI_SUCCESS);
    recording_handle = handle;
  }
  void TearDown() override {
    if (recording_handle != nullptr && machine)
      bs->UninstallProtocolInterface(recording_handle, &gPointerDeviceProtocolGuid,
                                     machine->protocols.Find(recording_handle, gPointerDeviceProtocolGuid));
    recording_handle = nullptr;
    SetupDriverTest::TearDown();
  }

  // One visit whose main loop the probe ends; the visit's status.
  EFI_STATUS Visit(Probe *probe) {
    GetEventLoop()->AddTimer(probe, 10);
    gPostStatus = POST_STATUS_ENTERING_SETUP_VALUE;
    return EnterGraphicalSetup();
  }
  static constexpr UINT64 POST_STATUS_ENTERING_SETUP_VALUE = 4;

  size_t PoolBytes() const { return machine->pool.OutstandingBytes(); }

  host::Consoles *consoles = nullptr;
  EFI_HANDLE recording_handle = nullptr;
};

}  // namespace session_test
