// Keys on the console-in handle: shift and toggle state, partial reports per reader, the
// wait events, key notifications, Reset and the console-control input lock.
#include <string>
#include <vector>

#include "console_fixture.h"
#include "engine/key_action.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/key_code.h"

// The engine copies the key-code protocol's record into its KEY_RECORD as it stands.
static_assert(sizeof(KEY_RECORD) == sizeof(KEY_CODE_DATA));
// Equal sizes alone would not notice two fields that changed places, so the offsets of the fields
// are compared as well.
static_assert(offsetof(KEY_RECORD, ShiftState) == offsetof(KEY_CODE_DATA, KeyData.KeyState.KeyShiftState));
static_assert(offsetof(KEY_RECORD, ToggleState) == offsetof(KEY_CODE_DATA, KeyData.KeyState.KeyToggleState));
static_assert(offsetof(KEY_RECORD, EfiKey) == offsetof(KEY_CODE_DATA, EfiKey));

namespace {

// Builds a key as the host delivers it, with the shift state's valid bit put in for the caller.
// With scan code and character both 0 it is a partial report: a modifier pressed alone.
host::HostKey Key(UINT16 scan, CHAR16 ch, UINT32 shift = 0, UINT8 toggle = EFI_TOGGLE_STATE_VALID) {
  host::HostKey k;
  k.scan_code = scan;
  k.unicode = ch;
  k.shift_state = EFI_SHIFT_STATE_VALID | shift;
  k.toggle_state = toggle;
  return k;
}

class KeyInputTest : public ConsoleTest {
 protected:
  // The base SetUp must run first, as it connects the consoles and sets st and bs.
  void SetUp() override {
    ConsoleTest::SetUp();
    in = st->ConIn;
    ASSERT_EQ(bs->HandleProtocol(st->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, (void **)&ex), EFI_SUCCESS);
    ASSERT_EQ(bs->HandleProtocol(st->ConsoleInHandle, &gKeyCodeProtocolGuid, (void **)&code), EFI_SUCCESS);
  }
  // Only queues the key on the host side. The console takes it in later, when a read, an event
  // check or passing time lets it.
  void Press(const host::HostKey &k) { machine->input.keys.push_back(k); }

  // These three belong to the machine made in SetUp; calling Start in a test would leave them
  // pointing into the old one.
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = nullptr;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *ex = nullptr;
  KEY_CODE_PROTOCOL *code = nullptr;
};

TEST_F(KeyInputTest, KeysCarryTheirShiftStateAndTheLockState) {
  struct Case {
    const char *what;
    host::HostKey key;
    EFI_KEY_TOGGLE_STATE set_state;  // 0: leave
    UINT32 shift;
    UINT8 toggle;
  };
  // The cases share one machine. The num lock case follows the caps lock one and expects num lock
  // alone, so SetState must replace the old lock state, not add to it.
  const Case cases[] = {
      {"plain", Key(0, u'a'), 0, EFI_SHIFT_STATE_VALID, EFI_TOGGLE_STATE_VALID},
      {"shift and control", Key(SCAN_F5, 0, EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_CONTROL_PRESSED), 0,
       EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_CONTROL_PRESSED, EFI_TOGGLE_STATE_VALID},
      {"caps lock from the keyboard", Key(0, u'A', 0, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE), 0,
       EFI_SHIFT_STATE_VALID, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE},
      {"num lock set by SetState", Key(0, u'7'), EFI_TOGGLE_STATE_VALID | EFI_NUM_LOCK_ACTIVE, EFI_SHIFT_STATE_VALID,
       EFI_TOGGLE_STATE_VALID | EFI_NUM_LOCK_ACTIVE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.set_state) {
      // A copy, because the case is const and SetState takes a pointer to a value it could write.
      EFI_KEY_TOGGLE_STATE s = c.set_state;
      ASSERT_EQ(ex->SetState(ex, &s), EFI_SUCCESS);
    }
    Press(c.key);
    EFI_KEY_DATA data{};
    ASSERT_EQ(ex->ReadKeyStrokeEx(ex, &data), EFI_SUCCESS);
    EXPECT_EQ(data.Key.ScanCode, c.key.scan_code);
    EXPECT_EQ(data.Key.UnicodeChar, c.key.unicode);
    EXPECT_EQ(data.KeyState.KeyShiftState, c.shift);
    EXPECT_EQ(data.KeyState.KeyToggleState, c.toggle);
    EFI_KEY_DATA none;
    // The second read shows that one key press gives exactly one stroke.
    EXPECT_EQ(ex->ReadKeyStrokeEx(ex, &none), EFI_NOT_READY);
  }
  // A state without the valid bit is refused as a whole.
  EFI_KEY_TOGGLE_STATE invalid = EFI_CAPS_LOCK_ACTIVE;  // without the valid bit
  EXPECT_EQ(ex->SetState(ex, &invalid), EFI_UNSUPPORTED);
  EXPECT_EQ(code->SetState(code, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(KeyInputTest, PartialReportsReachOnlyTheReadersThatTakeThem) {
  enum Reader { TextIn, TextInEx, KeyCode };
  struct Case {
    const char *what;
    Reader reader;
    // Whether EFI_KEY_STATE_EXPOSED is set before the keys come; it asks for partial reports to be
    // delivered.
    bool exposed;
    // What the reader returns: characters ('-' for the partial report), in order.
    std::string keys;
    bool marked;  // EFI_KEY_STATE_EXPOSED on the keys that are not partial
  };
  const Case cases[] = {
      {"simple text input never", TextIn, true, "x", false},
      {"text input ex without the exposed state", TextInEx, false, "x", false},
      {"text input ex with the exposed state", TextInEx, true, "-x", true},
      {"key code always", KeyCode, false, "-x", false},
      {"key code with the exposed state", KeyCode, true, "-x", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Written afresh for each case, so leaving out the exposed bit also turns it off after a case
    // that had it on.
    EFI_KEY_TOGGLE_STATE state = EFI_TOGGLE_STATE_VALID | (c.exposed ? EFI_KEY_STATE_EXPOSED : 0);
    // Set through one protocol but expected to act on the key-code reader too: the toggle state is
    // shared.
    ASSERT_EQ(ex->SetState(ex, &state), EFI_SUCCESS);
    Press(Key(0, 0, EFI_LEFT_SHIFT_PRESSED));  // shift alone
    Press(Key(0, u'x'));
    std::string got;
    for (;;) {
      // Large enough for all three readers, which each fill the part they know. Zeroed, so what a
      // reader leaves alone reads as 0.
      KEY_CODE_DATA k{};
      EFI_STATUS s;
      if (c.reader == TextIn) s = in->ReadKeyStroke(in, &k.KeyData.Key);
      else if (c.reader == TextInEx) s = ex->ReadKeyStrokeEx(ex, &k.KeyData);
      else s = code->ReadKeyCode(code, &k);
      // Reads until the queue is empty. A partial report that a reader passes over must be gone by
      // then, or the next case would find an extra '-'.
      if (s != EFI_SUCCESS) break;
      bool partial = k.KeyData.Key.ScanCode == 0 && k.KeyData.Key.UnicodeChar == 0;
      got += partial ? '-' : char(k.KeyData.Key.UnicodeChar);
      UINT8 toggle = k.KeyData.KeyState.KeyToggleState;
      // Simple text input returns only scan code and character, so there is no state to check.
      if (c.reader == TextIn) continue;
      if (partial) {
        // Holds even where the exposed state was not asked for: the key-code reader marks its
        // partial reports regardless.
        EXPECT_TRUE(toggle & EFI_KEY_STATE_EXPOSED);
        EXPECT_EQ(k.KeyData.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED);
      } else {
        EXPECT_EQ((toggle & EFI_KEY_STATE_EXPOSED) != 0, c.marked);
      }
    }
    EXPECT_EQ(got, c.keys);
  }
}

TEST_F(KeyInputTest, ReadsPollAndWaitEventsAreSignalledWhileTheirKindOfKeyWaits) {
  uint64_t t0 = machine->clock.NowNs();
  EFI_INPUT_KEY k;
  EXPECT_EQ(in->ReadKeyStroke(in, &k), EFI_NOT_READY);
  // A failed read costs simulated time. Without that, a loop that polls for a key would never let
  // the clock reach the moment the key comes.
  EXPECT_GE(machine->clock.NowNs() - t0, host::Clock::kPollCheckEventNs);

  EXPECT_EQ(bs->CheckEvent(in->WaitForKey), EFI_NOT_READY);
  Press(Key(0, 0, EFI_LEFT_ALT_PRESSED));  // a partial report only
  EXPECT_EQ(bs->CheckEvent(in->WaitForKey), EFI_NOT_READY);
  EXPECT_EQ(bs->CheckEvent(ex->WaitForKeyEx), EFI_NOT_READY);
  // Only the key-code reader would return a partial report, so only its event is signalled by one.
  EXPECT_EQ(bs->CheckEvent(code->WaitForKeyCode), EFI_SUCCESS);

  // A key that comes 5 ms later ends a wait for it.
  int listener = machine->clock.AddListener([&] {
    // The shift report above stays buffered, which makes the count 1. Once the new key is in, the
    // count is 2 and the listener stops, so it presses the key just once.
    if (machine->clock.NowNs() >= 5'000'000 && machine->input.keys.empty() && consoles->keys().buffered() < 2)
      Press(Key(SCAN_DOWN, 0));
  });
  // A value that WaitForEvent must overwrite with 0, the position of the event that ended the
  // wait.
  UINTN index = 99;
  EFI_EVENT events[] = {ex->WaitForKeyEx};
  ASSERT_EQ(bs->WaitForEvent(1, events, &index), EFI_SUCCESS);
  // Removed before the read below, which lowers the count under 2 and would make the listener
  // press another key.
  machine->clock.RemoveListener(listener);
  EXPECT_EQ(index, 0u);
  EXPECT_GE(machine->clock.NowNs(), 5'000'000u);
  EFI_KEY_DATA data;
  ASSERT_EQ(ex->ReadKeyStrokeEx(ex, &data), EFI_SUCCESS);
  EXPECT_EQ(data.Key.ScanCode, SCAN_DOWN);

  Press(Key(0, u'z'));
  // Checking the event does not take the key; it still waits and is there for Reset to drop.
  EXPECT_EQ(bs->CheckEvent(in->WaitForKey), EFI_SUCCESS);
  ASSERT_EQ(in->Reset(in, FALSE), EFI_SUCCESS);  // drops what waits
  EXPECT_EQ(in->ReadKeyStroke(in, &k), EFI_NOT_READY);
}

// Globals, because a key notify function is given the key and no context of its own.
struct Notified {
  std::vector<std::string> keys;
  EFI_TPL tpl = 0;
};
Notified g_notified;
EFI_BOOT_SERVICES *g_bs = nullptr;

// Scan code, character and shift bits, with the valid bit left out: F2 with left control is
// "12/0/8".
std::string Describe(const EFI_KEY_DATA &k) {
  return std::to_string(k.Key.ScanCode) + "/" + std::to_string(k.Key.UnicodeChar) + "/" +
         std::to_string(k.KeyState.KeyShiftState & ~EFI_SHIFT_STATE_VALID);
}
EFI_STATUS EFIAPI ExNotify(EFI_KEY_DATA *k) {
  // RaiseTPL returns the level that was current, and it is the way to ask for it. TPL_HIGH_LEVEL
  // is allowed from any level, and the old one is restored at once.
  EFI_TPL tpl = g_bs->RaiseTPL(TPL_HIGH_LEVEL);
  g_bs->RestoreTPL(tpl);
  g_notified.tpl = tpl;
  g_notified.keys.push_back("ex " + Describe(*k));
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI CodeNotify(KEY_CODE_DATA *k) {
  g_notified.keys.push_back("code " + Describe(k->KeyData));
  return EFI_SUCCESS;
}

TEST_F(KeyInputTest, KeyNotificationsRunAtCallbackLevelForMatchingKeysAndLeaveTheKeyToRead) {
  g_notified = {};
  g_bs = bs;
  VOID *f2 = nullptr, *shifted_q = nullptr, *partial = nullptr, *again = nullptr;
  EFI_KEY_DATA want{};
  // With the shift state left at 0 the registration matches F2 whatever modifiers are held, so the
  // press with left control below counts.
  want.Key.ScanCode = SCAN_F2;  // any shift state
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &want, &ExNotify, &f2), EFI_SUCCESS);
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &want, &ExNotify, &again), EFI_SUCCESS);
  EXPECT_EQ(again, f2);  // the same registration
  // The record is reused while the F2 registration is live, so RegisterKeyNotify must have kept a
  // copy of it.
  want = {};
  want.Key.UnicodeChar = u'Q';
  want.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED;  // exactly this
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &want, &ExNotify, &shifted_q), EFI_SUCCESS);
  KEY_CODE_DATA zero{};  // all zero: the partial reports
  ASSERT_EQ(code->RegisterKeyNotify(code, &zero, &CodeNotify, &partial), EFI_SUCCESS);

  // Five reports, of which three match: F2, the Q with left shift and the shift alone. The Q
  // without shift fails the exact shift state, and nothing is registered for F3.
  Press(Key(SCAN_F2, 0, EFI_LEFT_CONTROL_PRESSED));
  Press(Key(0, u'Q'));
  Press(Key(0, u'Q', EFI_LEFT_SHIFT_PRESSED));
  Press(Key(0, 0, EFI_RIGHT_SHIFT_PRESSED));
  Press(Key(SCAN_F3, 0));
  bs->Stall(1);  // the keys come in as time passes
  // In the order the keys were pressed, across both protocols; 81 is 'Q'.
  EXPECT_EQ(g_notified.keys, (std::vector<std::string>{"ex 12/0/8", "ex 0/81/2", "code 0/0/1"}));
  EXPECT_EQ(g_notified.tpl, (EFI_TPL)TPL_CALLBACK);
  KEY_CODE_DATA k;
  int readable = 0;
  while (code->ReadKeyCode(code, &k) == EFI_SUCCESS) readable++;
  // All five are still there, the three that were notified included. The key-code reader is used
  // because it also returns the partial report.
  EXPECT_EQ(readable, 5);

  EXPECT_EQ(ex->UnregisterKeyNotify(ex, f2), EFI_SUCCESS);
  // Registering F2 twice gave one registration, so a single unregister removes it and the second
  // finds nothing.
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, f2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, partial), EFI_INVALID_PARAMETER);  // a key-code registration
  g_notified.keys.clear();
  Press(Key(SCAN_F2, 0));
  bs->Stall(1);
  EXPECT_TRUE(g_notified.keys.empty());
  EXPECT_EQ(ex->RegisterKeyNotify(ex, nullptr, &ExNotify, &f2), EFI_INVALID_PARAMETER);
}

TEST_F(KeyInputTest, LockStdInWithholdsEveryKeyUntilThePasswordIsTyped) {
  EFI_CONSOLE_CONTROL_PROTOCOL *cc = consoles->control().protocol();
  EXPECT_EQ(cc->LockStdIn(cc, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(cc->LockStdIn(cc, (CHAR16 *)u"abc"), EFI_SUCCESS);
  BOOLEAN locked = FALSE;
  // GetMode takes null for the results the caller does not want.
  ASSERT_EQ(cc->GetMode(cc, nullptr, nullptr, &locked), EFI_SUCCESS);
  EXPECT_TRUE(locked);

  auto type = [&](const std::u16string &text) {
    for (char16_t c : text) Press(Key(0, c));
  };
  // Enter ends a wrong attempt and starts a new one; if the x were kept, the next line would make
  // "xabc" and never match.
  type(u"x\r");       // not the password
  type(u"abd\bc");    // corrected with backspace, not yet entered
  EFI_INPUT_KEY k;
  KEY_CODE_DATA data;
  // The reads give the console the chance to take the typed keys in; it checks them against the
  // password and hands none to a reader.
  EXPECT_EQ(in->ReadKeyStroke(in, &k), EFI_NOT_READY);
  EXPECT_EQ(code->ReadKeyCode(code, &data), EFI_NOT_READY);
  // The lock holds back the wait event as well, so a waiting program does not learn that keys are
  // being typed.
  EXPECT_EQ(bs->CheckEvent(code->WaitForKeyCode), EFI_NOT_READY);
  ASSERT_EQ(cc->GetMode(cc, nullptr, nullptr, &locked), EFI_SUCCESS);
  EXPECT_TRUE(locked);

  type(u"\rk");  // Enter unlocks; what follows is delivered, nothing before it
  ASSERT_EQ(in->ReadKeyStroke(in, &k), EFI_SUCCESS);
  EXPECT_EQ(k.UnicodeChar, u'k');
  // Only the k was delivered: neither the password nor the Enter that completed it is left in the
  // queue.
  EXPECT_EQ(in->ReadKeyStroke(in, &k), EFI_NOT_READY);
  ASSERT_EQ(cc->GetMode(cc, nullptr, nullptr, &locked), EFI_SUCCESS);
  EXPECT_FALSE(locked);
}

}  // namespace
