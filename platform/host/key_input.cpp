// The console's keyboard: one key buffer behind simple text input, simple text input ex
// and the vendor key-code protocol.
#include "platform/host/key_input.h"

#include <algorithm>

#include "platform/host/machine.h"

namespace host {

namespace {

// Moves keys from the machine's input queue into one buffer that three keyboard protocols read,
// and calls registered functions when matching keys arrive. Pump does the moving and runs whenever
// a reader asks for a key or a wait event is checked, so nothing advances between those calls. A
// key goes to whichever protocol reads it first, and partial reports, which carry neither scan
// code nor character, are passed on or dropped depending on the reader. Matching registrations are
// queued by Pump and called later from an event. While the input lock is on, Pump feeds keys to
// the password check instead of the buffer.
bool IsPartial(const KEY_CODE_DATA &k) { return k.KeyData.Key.ScanCode == 0 && k.KeyData.Key.UnicodeChar == 0; }

// A key matches a registration when scan code and character are equal and, where the
// registration's shift or toggle state is valid, those states are equal too. A
// registration of all zeros is therefore matched by the partial reports.
bool Matches(const EFI_KEY_DATA &registered, const EFI_KEY_DATA &key) {
  if (registered.Key.ScanCode != key.Key.ScanCode || registered.Key.UnicodeChar != key.Key.UnicodeChar) return false;
  if ((registered.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID) &&
      registered.KeyState.KeyShiftState != key.KeyState.KeyShiftState)
    return false;
  // The exposed bit tells how keys are reported, not which lock is on, so it is left out of the
  // comparison: a registration with toggle state 0x84 (valid, caps lock) matches a key recorded as
  // 0xC4.
  const uint8_t kNotExposed = uint8_t(~EFI_KEY_STATE_EXPOSED);
  if ((registered.KeyState.KeyToggleState & EFI_TOGGLE_STATE_VALID) &&
      (registered.KeyState.KeyToggleState & kNotExposed) != (key.KeyState.KeyToggleState & kNotExposed))
    return false;
  return true;
}

// Stricter than Matches: every state bit counts, valid or not, because this decides whether two
// registrations are one and the same.
bool SameRegistration(const EFI_KEY_DATA &a, const EFI_KEY_DATA &b) {
  return a.Key.ScanCode == b.Key.ScanCode && a.Key.UnicodeChar == b.Key.UnicodeChar &&
         a.KeyState.KeyShiftState == b.KeyState.KeyShiftState && a.KeyState.KeyToggleState == b.KeyState.KeyToggleState;
}

// Caps both the stored password and the typed text. Since both are cut at the same length, a
// longer password still matches when typed in full.
constexpr size_t kMaxPasswordTyped = 256;

}  // namespace

// The protocol records and wait contexts hold pointers to this object, so it has to stay at one
// address while they are in use. The events are still missing until Start succeeds.
KeyInput::KeyInput(Machine &machine) : machine_(machine) {
  text_in_.owner = text_in_ex_.owner = key_code_.owner = this;
  text_in_.protocol.Reset = &TextInReset;
  text_in_.protocol.ReadKeyStroke = &TextInRead;
  text_in_ex_.protocol.Reset = &ExReset;
  text_in_ex_.protocol.ReadKeyStrokeEx = &ExRead;
  text_in_ex_.protocol.SetState = &ExSetState;
  text_in_ex_.protocol.RegisterKeyNotify = &ExRegister;
  text_in_ex_.protocol.UnregisterKeyNotify = &ExUnregister;
  key_code_.protocol.Reset = &CodeReset;
  key_code_.protocol.ReadKeyCode = &CodeRead;
  key_code_.protocol.SetState = &CodeSetState;
  key_code_.protocol.RegisterKeyNotify = &CodeRegister;
  key_code_.protocol.UnregisterKeyNotify = &CodeUnregister;
  wait_context_[0] = {this, Reader::TextIn};
  wait_context_[1] = {this, Reader::TextInEx};
  wait_context_[2] = {this, Reader::KeyCode};
}

KeyInput::~KeyInput() {
  for (EFI_EVENT e : {text_in_.protocol.WaitForKey, text_in_ex_.protocol.WaitForKeyEx,
                      key_code_.protocol.WaitForKeyCode, notify_event_}) {
    // An event may be null if Start stopped early, or already closed by someone else, so both are
    // checked before closing.
    if (e && machine_.events.IsEvent(e)) machine_.events.Close(e);
  }
}

// Creates one wait event per protocol, each with its own context so that WaitNotify knows which
// reader is asking, and one signal event for the registered functions. On failure the events
// already made stay for the destructor to close.
bool KeyInput::Start() {
  EFI_EVENT *waits[3] = {&text_in_.protocol.WaitForKey, &text_in_ex_.protocol.WaitForKeyEx,
                         &key_code_.protocol.WaitForKeyCode};
  for (int i = 0; i < 3; i++) {
    if (machine_.events.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, &WaitNotify, &wait_context_[i], nullptr, waits[i]) !=
        EFI_SUCCESS)
      return false;
  }
  // Registered functions run at TPL_CALLBACK through this event rather than inside Pump, which can
  // itself be running from WaitNotify at TPL_NOTIFY.
  return machine_.events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &KeyNotifyDispatch, this, nullptr,
                                &notify_event_) == EFI_SUCCESS;
}

// --- Entry points ------------------------------------------------------------------------

KeyInput *KeyInput::FromTextIn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance<EFI_SIMPLE_TEXT_INPUT_PROTOCOL> *>(This)->owner : nullptr;
}
KeyInput *KeyInput::FromTextInEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL> *>(This)->owner : nullptr;
}
KeyInput *KeyInput::FromKeyCode(KEY_CODE_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance<KEY_CODE_PROTOCOL> *>(This)->owner : nullptr;
}

EFI_STATUS EFIAPI KeyInput::TextInReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN) {
  KeyInput *k = FromTextIn(This);
  return k ? k->Reset() : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI KeyInput::TextInRead(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *key) {
  KeyInput *k = FromTextIn(This);
  if (!k || !key) return EFI_INVALID_PARAMETER;
  KEY_CODE_DATA data;
  EFI_STATUS s = k->Read(Reader::TextIn, &data);
  // Simple text input carries scan code and character alone, so the shift and toggle state are
  // lost here. The caller's key is left untouched unless a key was read.
  if (s == EFI_SUCCESS) *key = data.KeyData.Key;
  return s;
}
EFI_STATUS EFIAPI KeyInput::ExReset(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, BOOLEAN) {
  KeyInput *k = FromTextInEx(This);
  return k ? k->Reset() : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI KeyInput::ExRead(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *key) {
  KeyInput *k = FromTextInEx(This);
  if (!k || !key) return EFI_INVALID_PARAMETER;
  KEY_CODE_DATA data;
  EFI_STATUS s = k->Read(Reader::TextInEx, &data);
  if (s == EFI_SUCCESS) *key = data.KeyData;
  return s;
}
EFI_STATUS EFIAPI KeyInput::ExSetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *state) {
  KeyInput *k = FromTextInEx(This);
  return k ? k->SetState(state) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI KeyInput::ExRegister(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *key,
                                       EFI_KEY_NOTIFY_FUNCTION fn, VOID **handle) {
  KeyInput *k = FromTextInEx(This);
  return k ? k->Register(false, key, reinterpret_cast<void *>(fn), handle) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI KeyInput::ExUnregister(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, VOID *handle) {
  KeyInput *k = FromTextInEx(This);
  return k ? k->Unregister(false, handle) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI KeyInput::CodeReset(KEY_CODE_PROTOCOL *This, BOOLEAN) {
  KeyInput *k = FromKeyCode(This);
  return k ? k->Reset() : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI KeyInput::CodeRead(KEY_CODE_PROTOCOL *This, KEY_CODE_DATA *key) {
  KeyInput *k = FromKeyCode(This);
  if (!k || !key) return EFI_INVALID_PARAMETER;
  return k->Read(Reader::KeyCode, key);
}
EFI_STATUS EFIAPI KeyInput::CodeSetState(KEY_CODE_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *state) {
  KeyInput *k = FromKeyCode(This);
  return k ? k->SetState(state) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI KeyInput::CodeRegister(KEY_CODE_PROTOCOL *This, KEY_CODE_DATA *key, KEY_CODE_NOTIFY_FUNCTION fn,
                                         VOID **handle) {
  KeyInput *k = FromKeyCode(This);
  if (!k) return EFI_INVALID_PARAMETER;
  // A null key is passed on as null so that Register rejects it. Just the KeyData part takes part
  // in matching.
  return k->Register(true, key ? &key->KeyData : nullptr, reinterpret_cast<void *>(fn), handle);
}
EFI_STATUS EFIAPI KeyInput::CodeUnregister(KEY_CODE_PROTOCOL *This, VOID *handle) {
  KeyInput *k = FromKeyCode(This);
  return k ? k->Unregister(true, handle) : EFI_INVALID_PARAMETER;
}

// Runs when the event is checked or waited on while unsignaled. It signals for a key this reader
// would accept, so a waiter is not woken by a partial report that its read would then drop.
VOID EFIAPI KeyInput::WaitNotify(EFI_EVENT event, VOID *context) {
  auto *c = static_cast<WaitContext *>(context);
  if (c->owner->Ready(c->reader)) c->owner->machine_.events.Signal(event);
}

VOID EFIAPI KeyInput::KeyNotifyDispatch(EFI_EVENT, VOID *context) {
  auto *self = static_cast<KeyInput *>(context);
  while (!self->pending_notifies_.empty()) {
    // The entry is copied and removed before the call, because the function may unregister itself,
    // which frees the Notify and edits this list. After the call neither the Notify nor an old
    // list position is used.
    auto [notify, key] = self->pending_notifies_.front();
    self->pending_notifies_.pop_front();
    // The function may unregister itself or others; the pending list follows.
    if (notify->key_code)
      reinterpret_cast<KEY_CODE_NOTIFY_FUNCTION>(notify->function)(&key);
    else
      reinterpret_cast<EFI_KEY_NOTIFY_FUNCTION>(notify->function)(&key.KeyData);
  }
}

// --- The buffer --------------------------------------------------------------------------

KEY_CODE_DATA KeyInput::Record(const HostKey &key) const {
  KEY_CODE_DATA r{};
  r.KeyData.Key.ScanCode = key.scan_code;
  r.KeyData.Key.UnicodeChar = key.unicode;
  r.KeyData.KeyState.KeyShiftState = key.shift_state;
  // The key's own lock bits count if it marks them valid, and they are added to those set through
  // SetState: locks_ 0x04 with a key state of 0x82 gives 0x86.
  uint8_t device_locks = (key.toggle_state & EFI_TOGGLE_STATE_VALID)
                             ? uint8_t(key.toggle_state & (EFI_SCROLL_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE))
                             : 0;
  r.KeyData.KeyState.KeyToggleState = uint8_t(EFI_TOGGLE_STATE_VALID | locks_ | device_locks);
  if (IsPartial(r)) r.KeyData.KeyState.KeyToggleState |= EFI_KEY_STATE_EXPOSED;
  return r;
}

void KeyInput::Pump() {
  // Signalling or logging below could lead back to a read; the flag makes that inner call return
  // at once. The guard clears it on every way out.
  if (pumping_) return;
  pumping_ = true;
  struct Guard {
    bool &flag;
    ~Guard() { flag = false; }
  } guard{pumping_};
  bool notified = false;
  std::deque<HostKey> &queue = machine_.input.keys;
  while (!queue.empty()) {
    HostKey key = queue.front();
    queue.pop_front();
    // Tested for each key, since the Enter that completes the password unlocks in mid-queue: keys
    // behind it go to the buffer as usual.
    if (locked_) {
      CheckPassword(key);
      continue;
    }
    // When the buffer is full the newest key is lost and the older ones are kept; a dropped key
    // also triggers no registered function.
    if (buffer_.size() >= kBufferKeys) {
      machine_.log.Write("console", "key buffer full: key scan 0x%x char 0x%x dropped", key.scan_code, key.unicode);
      continue;
    }
    KEY_CODE_DATA record = Record(key);
    buffer_.push_back(record);
    size_t before = pending_notifies_.size();
    QueueNotifications(record);
    notified |= pending_notifies_.size() != before;
  }
  // One signal covers all matches of this pass, as KeyNotifyDispatch empties the whole pending
  // list.
  if (notified && notify_event_) machine_.events.Signal(notify_event_);
}

void KeyInput::QueueNotifications(const KEY_CODE_DATA &key) {
  for (auto &n : notifies_) {
    // Every matching registration gets its own copy of the key, and the key stays in the buffer
    // for the readers as well.
    if (Matches(n->key, key.KeyData)) pending_notifies_.push_back({n.get(), key});
  }
}

bool KeyInput::Ready(Reader reader) {
  Pump();
  if (locked_) return false;
  // Looks past the front of the buffer, because a full key may stand behind partial reports that
  // this reader would drop. The rule must stay the same as in Read, or a signaled event could be
  // followed by a read that finds nothing.
  for (const KEY_CODE_DATA &k : buffer_) {
    if (!IsPartial(k) || reader == Reader::KeyCode || (reader == Reader::TextInEx && exposed_)) return true;
  }
  return false;
}

EFI_STATUS KeyInput::Read(Reader reader, KEY_CODE_DATA *out) {
  machine_.clock.Poll(Clock::kPollCheckEventNs);
  Pump();
  // A locked console looks the same as one without keys. Keys buffered before the lock are neither
  // returned nor removed here.
  if (locked_) {
    machine_.events.IdleJump();
    return EFI_NOT_READY;
  }
  while (!buffer_.empty()) {
    KEY_CODE_DATA k = buffer_.front();
    // The buffer is shared, so a key taken here, even a partial one that is then dropped, is gone
    // for the other two protocols.
    buffer_.pop_front();
    bool partial = IsPartial(k);
    // Readers that do not take partial reports drop them.
    if (partial && (reader == Reader::TextIn || (reader == Reader::TextInEx && !exposed_))) continue;
    // Once exposure has been asked for through SetState, every key returned carries the bit, not
    // just the partial ones.
    if (exposed_) k.KeyData.KeyState.KeyToggleState |= EFI_KEY_STATE_EXPOSED;
    *out = k;
    return EFI_SUCCESS;
  }
  // Nothing to read: a driver that polls for keys is idle until something is due.
  machine_.events.IdleJump();
  return EFI_NOT_READY;
}

EFI_STATUS KeyInput::Reset() {
  buffer_.clear();
  // The machine's queue is emptied too, or the next Pump would bring back keys typed before the
  // reset. Lock, toggle state and registrations are kept.
  machine_.input.keys.clear();
  return EFI_SUCCESS;
}

EFI_STATUS KeyInput::SetState(const EFI_KEY_TOGGLE_STATE *state) {
  if (!state) return EFI_INVALID_PARAMETER;
  if (!(*state & EFI_TOGGLE_STATE_VALID)) return EFI_UNSUPPORTED;
  // Replaces the earlier locks instead of adding to them: 0xC4 sets caps lock and exposure, and a
  // later 0x80 clears both. Keys already in the buffer keep the lock bits they were recorded with.
  locks_ = uint8_t(*state & (EFI_SCROLL_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE));
  exposed_ = (*state & EFI_KEY_STATE_EXPOSED) != 0;
  return EFI_SUCCESS;
}

// Registering the same key and function again through the same protocol returns the existing
// handle, so a single Unregister removes it. The handle is the address of the Notify, which stays
// valid as the list grows because each one is allocated on its own.
EFI_STATUS KeyInput::Register(bool key_code, const EFI_KEY_DATA *key, void *function, VOID **handle) {
  if (!key || !function || !handle) return EFI_INVALID_PARAMETER;
  for (auto &n : notifies_) {
    if (n->key_code == key_code && n->function == function && SameRegistration(n->key, *key)) {
      *handle = n.get();
      return EFI_SUCCESS;
    }
  }
  auto n = std::make_unique<Notify>();
  n->key_code = key_code;
  n->key = *key;
  n->function = function;
  *handle = n.get();
  notifies_.push_back(std::move(n));
  return EFI_SUCCESS;
}

EFI_STATUS KeyInput::Unregister(bool key_code, VOID *handle) {
  for (auto it = notifies_.begin(); it != notifies_.end(); ++it) {
    // The handle is compared but not dereferenced, so an unknown value just ends in
    // EFI_INVALID_PARAMETER. A handle from one protocol is not accepted by the other.
    if (it->get() != handle || (*it)->key_code != key_code) continue;
    Notify *gone = it->get();
    // Pending entries point to the Notify, so they are removed before it is freed; otherwise the
    // dispatcher would call through a dangling pointer.
    pending_notifies_.erase(std::remove_if(pending_notifies_.begin(), pending_notifies_.end(),
                                           [gone](const auto &p) { return p.first == gone; }),
                            pending_notifies_.end());
    notifies_.erase(it);
    return EFI_SUCCESS;
  }
  return EFI_INVALID_PARAMETER;
}

// --- The input lock ----------------------------------------------------------------------

EFI_STATUS KeyInput::Lock(const CHAR16 *password) {
  if (!password) return EFI_INVALID_PARAMETER;
  password_.clear();
  for (const CHAR16 *p = password; *p && password_.size() < kMaxPasswordTyped; p++) password_ += char16_t(*p);
  // Half-typed text from an earlier lock is discarded, so the new password is compared with fresh
  // input alone.
  typed_.clear();
  locked_ = true;
  machine_.log.Write("console", "console input locked");
  return EFI_SUCCESS;
}

void KeyInput::CheckPassword(const HostKey &key) {
  // Enter compares the whole text and clears it whether or not it matched, so each attempt starts
  // empty. Typing a, x, Backspace, b, Enter compares "ab".
  if (key.unicode == CHAR_CARRIAGE_RETURN) {
    if (typed_ == password_) {
      locked_ = false;
      machine_.log.Write("console", "console input unlocked by its password");
    }
    typed_.clear();
  } else if (key.unicode == CHAR_BACKSPACE) {
    if (!typed_.empty()) typed_.pop_back();
  } else if (key.unicode && typed_.size() < kMaxPasswordTyped) {
    typed_ += key.unicode;
  }
}

}  // namespace host
