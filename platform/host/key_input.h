// The keyboard side of the console: the keys the script or the window put into the
// machine's input queue, as the console-in handle offers them through three protocols
// that share one key buffer:
// - EFI_SIMPLE_TEXT_INPUT_PROTOCOL (UEFI 2.x section 12.3): keys without shift state;
//   partial reports (a modifier pressed alone) are dropped;
// - EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL (section 12.2): keys with shift and toggle state;
//   partial reports only after SetState turned EFI_KEY_STATE_EXPOSED on, which also marks
//   every key's toggle state with it; RegisterKeyNotify;
// - KEY_CODE_PROTOCOL, the vendor's reader: the 20-byte key record, partial reports
//   always (marked EFI_KEY_STATE_EXPOSED), key notifications.
// Each read polls: machine time moves by a CheckEvent quantum, and a read that finds no
// key lets time jump on to the next due moment (Events::IdleJump). The wait events are
// signalled while a key of their kind is waiting. Key notifications run at TPL_CALLBACK
// when the key comes in; the key also stays in the buffer for the readers.
// While the console is locked (console control's LockStdIn) every key goes to the
// password check instead: readers see none until the password is typed and Enter pressed.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>

#include "uefi/protocol/key_code.h"
#include "uefi/protocol/simple_text_in.h"
#include "uefi/protocol/simple_text_in_ex.h"

namespace host {

class Machine;
struct HostKey;

class KeyInput {
 public:
  // Keys the buffer holds; beyond it new keys are dropped, as a keyboard's buffer does.
  static constexpr size_t kBufferKeys = 256;

  explicit KeyInput(Machine &machine);
  ~KeyInput();
  KeyInput(const KeyInput &) = delete;
  KeyInput &operator=(const KeyInput &) = delete;

  // Creates the wait and notification events; false when the event service refuses.
  bool Start();

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *text_in() { return &text_in_.protocol; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *text_in_ex() { return &text_in_ex_.protocol; }
  KEY_CODE_PROTOCOL *key_code() { return &key_code_.protocol; }

  // Takes the keys waiting in the machine's input queue into the buffer (or the password
  // check) and queues their notifications. Runs on every time step and every read.
  void Pump();

  // The console-control lock. Lock with a null password is refused.
  EFI_STATUS Lock(const CHAR16 *password);
  bool locked() const { return locked_; }
  size_t buffered() const { return buffer_.size(); }

 private:
  template <typename P>
  struct Instance {
    P protocol;  // first: the entry points find the input from This
    KeyInput *owner;
  };
  struct Notify {
    bool key_code;  // registered through KEY_CODE_PROTOCOL (else text input ex)
    EFI_KEY_DATA key;
    void *function;
  };
  enum class Reader { TextIn, TextInEx, KeyCode };

  static KeyInput *FromTextIn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This);
  static KeyInput *FromTextInEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This);
  static KeyInput *FromKeyCode(KEY_CODE_PROTOCOL *This);
  static EFI_STATUS EFIAPI TextInReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ext);
  static EFI_STATUS EFIAPI TextInRead(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *key);
  static EFI_STATUS EFIAPI ExReset(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, BOOLEAN ext);
  static EFI_STATUS EFIAPI ExRead(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *key);
  static EFI_STATUS EFIAPI ExSetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *state);
  static EFI_STATUS EFIAPI ExRegister(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *key,
                                      EFI_KEY_NOTIFY_FUNCTION fn, VOID **handle);
  static EFI_STATUS EFIAPI ExUnregister(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, VOID *handle);
  static EFI_STATUS EFIAPI CodeReset(KEY_CODE_PROTOCOL *This, BOOLEAN ext);
  static EFI_STATUS EFIAPI CodeRead(KEY_CODE_PROTOCOL *This, KEY_CODE_DATA *key);
  static EFI_STATUS EFIAPI CodeSetState(KEY_CODE_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *state);
  static EFI_STATUS EFIAPI CodeRegister(KEY_CODE_PROTOCOL *This, KEY_CODE_DATA *key, KEY_CODE_NOTIFY_FUNCTION fn,
                                        VOID **handle);
  static EFI_STATUS EFIAPI CodeUnregister(KEY_CODE_PROTOCOL *This, VOID *handle);
  static VOID EFIAPI WaitNotify(EFI_EVENT event, VOID *context);
  static VOID EFIAPI KeyNotifyDispatch(EFI_EVENT event, VOID *context);

  EFI_STATUS Reset();
  EFI_STATUS Read(Reader reader, KEY_CODE_DATA *out);
  bool Ready(Reader reader);
  EFI_STATUS SetState(const EFI_KEY_TOGGLE_STATE *state);
  EFI_STATUS Register(bool key_code, const EFI_KEY_DATA *key, void *function, VOID **handle);
  EFI_STATUS Unregister(bool key_code, VOID *handle);
  KEY_CODE_DATA Record(const HostKey &key) const;
  void CheckPassword(const HostKey &key);
  void QueueNotifications(const KEY_CODE_DATA &key);

  Machine &machine_;
  Instance<EFI_SIMPLE_TEXT_INPUT_PROTOCOL> text_in_{};
  Instance<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL> text_in_ex_{};
  Instance<KEY_CODE_PROTOCOL> key_code_{};
  // The context of each wait event: which reader it stands for.
  struct WaitContext {
    KeyInput *owner;
    Reader reader;
  } wait_context_[3];
  EFI_EVENT notify_event_ = nullptr;
  std::deque<KEY_CODE_DATA> buffer_;
  std::list<std::unique_ptr<Notify>> notifies_;
  std::deque<std::pair<Notify *, KEY_CODE_DATA>> pending_notifies_;
  uint8_t locks_ = 0;      // EFI_SCROLL_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE
  bool exposed_ = false;   // EFI_KEY_STATE_EXPOSED was set
  bool locked_ = false;
  std::u16string password_, typed_;
  bool pumping_ = false;
};

}  // namespace host
