// Keyboard and pointer input: one key per pass through the key-to-action mapping, the
// pointer state machine of the event loop, and the input router's press, release, click,
// drag, hover and leave.
#include <deque>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "uefi/protocol/simple_text_in.h"

namespace toolkit_test {
namespace {

// A key listener that logs the actions it is given.
class KeyLog : public CKeyListener {
 public:
  explicit KeyLog(Log *log) : log_(log) {}
  // The argument is the action the key was mapped to, not the key code, so the log checks the
  // mapping as well as the dispatch.
  VOID HandleKey(UINT32 Action) override { log_->push_back("action " + std::to_string(Action)); }
  VOID Reserved1() override {}
  VOID RegisterTarget(CWidget *, BOOLEAN) override {}
  VOID FocusFirst() override {}
  VOID ReorderTargets(CWidget *const *, UINT32) override {}
  VOID InsertTargetsAfter(CWidget *, CWidget *const *, UINT32) override {}
  VOID RemoveTargetsAfter(CWidget *, CWidget *const *, UINT32) override {}
  VOID ClearChain() override {}
  CWidget *GetFocusedOrFirst() override { return nullptr; }
  VOID SetFocus(CWidget *) override {}
  VOID ClearFocusIf(CWidget *) override {}
  VOID FindTarget(UINT32, CWidget **) override {}

 private:
  Log *log_;
};

// A pointer listener that logs every operation with its position.
class PointerLog : public CPointerListener {
 public:
  explicit PointerLog(Log *log) : log_(log) {}
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32) override { Note("move", X, Y); }
  VOID OnLeftDown(INT32 X, INT32 Y, UINT32) override { Note("left down", X, Y); }
  VOID OnLeftUp(INT32 X, INT32 Y, UINT32) override { Note("left up", X, Y); }
  VOID OnRightDown(INT32 X, INT32 Y, UINT32) override { Note("right down", X, Y); }
  VOID OnRightUp(INT32 X, INT32 Y, UINT32) override { Note("right up", X, Y); }
  VOID OnMiddle(INT32 X, INT32 Y, UINT32) override { Note("middle", X, Y); }
  VOID OnPointerEvent6(INT32, INT32, UINT32) override {}
  VOID OnPointerEvent7(INT32, INT32, UINT32) override {}
  VOID OnPointerEvent8(INT32, INT32, UINT32) override {}
  VOID ResetHover() override { log_->push_back("reset hover"); }

 private:
  void Note(const char *what, INT32 x, INT32 y) {
    log_->push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  Log *log_;
};

// A pointer-state provider playing a list of reports.
class ScriptedPointer : public CPointerStateProvider {
 public:
  EFI_STATUS GetPointerState(POINTER_STATE *State) override {
    // An empty script leaves State untouched and reports not ready, which is what makes
    // PollPointer return -1 and ends Drain.
    if (reports.empty()) return EFI_NOT_READY;
    *State = reports.front();
    reports.pop_front();
    return EFI_SUCCESS;
  }
  void At(INT32 x, INT32 y, bool left = false, bool right = false, bool middle = false) {
    POINTER_STATE s{};
    s.X = x;
    s.Y = y;
    s.Left = left;
    s.Right = right;
    s.Middle = middle;
    reports.push_back(s);
  }
  void Wheel(bool up) {
    // A wheel report carries X and Y of 0, so a loop that took it for a position would move the
    // cursor to the corner.
    POINTER_STATE s{};
    s.WheelUp = up;
    s.WheelDown = !up;
    reports.push_back(s);
  }
  std::deque<POINTER_STATE> reports;
};

host::HostKey Key(UINT16 scan, CHAR16 c = 0, UINT32 shift = 0) {
  host::HostKey k;
  k.scan_code = scan;
  k.unicode = c;
  k.shift_state = shift;
  return k;
}

class KeyboardTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The consoles are connected before the first GetEventLoop call because the loop looks up its
    // input protocols when it is created; the other way round it would find none.
    ConnectConsoles();
    loop = GetEventLoop();
    loop->AddKeyListener(&keys);
  }
  void TearDown() override {
    for (CKeyListener *&l : loop->KeyListeners) l = nullptr;
    ToolkitTest::TearDown();
  }
  void Type(const host::HostKey &k) { machine->input.keys.push_back(k); }
  CEventLoop *loop = nullptr;
  KeyLog keys{&log};
};

TEST_F(KeyboardTest, OnlyTheFirstOfTheKeysTypedBetweenTwoPassesIsDispatched) {
  ASSERT_NE(loop->KeyCode, nullptr);
  Type(Key(SCAN_DOWN));
  Type(Key(SCAN_UP));
  Type(Key(0, u'\r'));
  StallMs(1);
  // A poll returns 0 for a dispatched key and -1 for none. The second poll finds nothing although
  // three keys were typed: the two behind the first are thrown away, not kept for later passes.
  EXPECT_EQ(loop->PollKeyboard(), 0);
  EXPECT_EQ(loop->KeyRecord.ScanCode, SCAN_DOWN);
  EXPECT_EQ(loop->PollKeyboard(), -1);
  Type(Key(0, u'\r'));
  StallMs(1);
  EXPECT_EQ(loop->PollKeyboard(), 0);
  EXPECT_EQ(log, (Log{"action " + std::to_string(ACTION_DOWN),
                      "action " + std::to_string(ACTION_SELECT)}));
}

TEST_F(KeyboardTest, AModifierPressedAloneDispatchesNothing) {
  // Scan code and character are both 0 here, with just the shift state set: there is a keystroke
  // report but no key to map.
  Type(Key(0, 0, EFI_LEFT_SHIFT_PRESSED));
  StallMs(1);
  EXPECT_EQ(loop->PollKeyboard(), -1);
  EXPECT_TRUE(log.empty());
}

TEST_F(KeyboardTest, TheWheelArrivesAsUpAndDownKeysAndDoesNotMoveTheCursor) {
  ScriptedPointer pointer;
  loop->PointerProvider = &pointer;
  CWidget *cursor = Root(8, 8);
  cursor->SetX(300);
  GetRepaintManager()->CursorWidget = cursor;
  // A left-over character that the wheel's key must overwrite with 0, or the record would hold a
  // scan code and a character at once.
  loop->KeyRecord.UnicodeChar = u'x';
  pointer.Wheel(false);
  pointer.Wheel(true);
  EXPECT_EQ(loop->PollPointer(), 0);
  EXPECT_EQ(loop->KeyRecord.ScanCode, SCAN_DOWN);
  EXPECT_EQ(loop->KeyRecord.UnicodeChar, 0);
  EXPECT_EQ(loop->PollPointer(), 0);
  EXPECT_EQ(loop->PollPointer(), -1);
  EXPECT_EQ(log,
            (Log{"action " + std::to_string(ACTION_DOWN), "action " + std::to_string(ACTION_UP)}));
  EXPECT_EQ(cursor->X, 300);
  GetRepaintManager()->CursorWidget = nullptr;
  loop->PointerProvider = nullptr;
}

// A console-in handle with simple text input ex only.
EFI_KEY_DATA gFakeKey;
EFI_STATUS EFIAPI FakeReadKeyEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *, EFI_KEY_DATA *Data) {
  // Hands out the stored key once: it is cleared after reading, so the next call finds neither a
  // scan code nor a character and reports not ready.
  if (gFakeKey.Key.ScanCode == 0 && gFakeKey.Key.UnicodeChar == 0) return EFI_NOT_READY;
  *Data = gFakeKey;
  gFakeKey = EFI_KEY_DATA{};
  return EFI_SUCCESS;
}

class TextInputExTest : public ToolkitTest {};

TEST_F(TextInputExTest, WithoutTheKeyCodeProtocolKeysComeFromSimpleTextInputEx) {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL fake{};
  fake.ReadKeyStrokeEx = FakeReadKeyEx;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gEfiSimpleTextInputExProtocolGuid,
                                         EFI_NATIVE_INTERFACE, &fake),
            EFI_SUCCESS);
  EFI_HANDLE saved = st->ConsoleInHandle;
  // The handle is swapped only while the loop is being created, since that is when it looks for a
  // key source; later polls use the pointer it kept.
  st->ConsoleInHandle = handle;
  CEventLoop *loop = GetEventLoop();
  st->ConsoleInHandle = saved;
  EXPECT_EQ(loop->KeyCode, nullptr);
  ASSERT_EQ(loop->TextInputEx, &fake);
  // Simple text input ex supplies no such field, so the marker must survive the copy of the key.
  loop->KeyRecord.EfiKey = 0x12345678;
  // Tab together with a shift state maps to the previous-item action, so the shift state must
  // reach the record before the mapping is done.
  gFakeKey.Key.UnicodeChar = u'\t';
  gFakeKey.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED;
  gFakeKey.KeyState.KeyToggleState = 0x81;
  KeyLog keys(&log);
  loop->AddKeyListener(&keys);
  EXPECT_EQ(loop->PollKeyboard(), 0);
  EXPECT_EQ(loop->KeyRecord.UnicodeChar, u'\t');
  EXPECT_EQ(loop->KeyRecord.ShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED);
  EXPECT_EQ(loop->KeyRecord.ToggleState, 0x81);
  EXPECT_EQ(loop->KeyRecord.EfiKey, 0x12345678u);  // bytes 12 to 19 keep what they held
  EXPECT_EQ(log, (Log{"action " + std::to_string(ACTION_PREVIOUS_ITEM)}));
  EXPECT_EQ(loop->PollKeyboard(), -1);
  loop->KeyListeners[0] = nullptr;
  bs->UninstallProtocolInterface(handle, &gEfiSimpleTextInputExProtocolGuid, &fake);
}

TEST_F(TextInputExTest, AMachineWithoutKeyboardOrPointerIsToleratedByTheLoop) {
  CEventLoop *loop = GetEventLoop();
  EXPECT_EQ(loop->KeyCode, nullptr);
  EXPECT_EQ(loop->TextInputEx, nullptr);
  EXPECT_EQ(loop->SimplePointer, nullptr);
  EXPECT_EQ(loop->ResolutionX, 0u);
  EXPECT_EQ(loop->PollKeyboard(), -1);
  EXPECT_EQ(loop->PollPointer(), -1);
  Pass(3);
}

TEST_F(TextInputExTest, TheSimplePointersResolutionsAreCopiedAtConstruction) {
  std::string error;
  ASSERT_NE(host::ConnectConsoles(*machine, &error), nullptr) << error;
  CEventLoop *loop = GetEventLoop();
  EXPECT_NE(loop->SimplePointer, nullptr);
  EXPECT_EQ(loop->ResolutionX, host::PointerDevices::kCountsPerMillimetre);
  EXPECT_EQ(loop->ResolutionY, host::PointerDevices::kCountsPerMillimetre);
  EXPECT_NE(loop->KeyCode, nullptr);
}

class PointerStateTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    loop = GetEventLoop();
    loop->PointerProvider = &pointer;
    loop->AddPointerListener(&listener);
  }
  void TearDown() override {
    loop->PointerProvider = nullptr;
    for (CPointerListener *&l : loop->PointerListeners) l = nullptr;
    ToolkitTest::TearDown();
  }
  void Drain() {
    while (loop->PollPointer() == 0) {
    }
  }
  CEventLoop *loop = nullptr;
  ScriptedPointer pointer;
  PointerLog listener{&log};
};

TEST_F(PointerStateTest, ButtonChangesBecomePressesReleasesAndMoves) {
  struct Case {
    const char *name;
    void (*reports)(ScriptedPointer &);
    Log expected;
  };
  const Case cases[] = {
      {"click",
       [](ScriptedPointer &p) {
         p.At(5, 6, true);
         // A release is reported as up and then a move at the same point, while a press produces
         // no move of its own.
         p.At(5, 6);
       },
       {"left down 5,6", "left up 5,6", "move 5,6"}},
      {"drag",
       [](ScriptedPointer &p) {
         p.At(1, 1, true);
         p.At(2, 2, true);
         p.At(3, 3);
       },
       {"left down 1,1", "move 2,2", "left up 3,3", "move 3,3"}},
      {"left then right",
       [](ScriptedPointer &p) {
         p.At(1, 1, true);
         // One report can change two buttons: the new press is told before the old release, and no
         // move follows.
         p.At(1, 1, false, true);
       },
       {"left down 1,1", "right down 1,1", "left up 1,1"}},
      {"left held then middle alone",
       [](ScriptedPointer &p) {
         p.At(4, 4, true);
         p.At(4, 4, false, false, true);
       },
       {"left down 4,4", "middle 4,4", "left up 4,4"}},
      {"right then nothing",
       [](ScriptedPointer &p) {
         p.At(9, 9, false, true);
         p.At(9, 9);
       },
       {"right down 9,9", "right up 9,9", "move 9,9"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // The third and fourth cases end with a button still down, and the next case would begin with
    // a false release.
    loop->LeftHeld = loop->RightHeld = loop->MiddleHeld = 0;
    c.reports(pointer);
    Drain();
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(PointerStateTest, TheCursorWidgetFollowsThePointer) {
  CWidget *cursor = Root(8, 8);
  GetRepaintManager()->CursorWidget = cursor;
  pointer.At(123, 45);
  Drain();
  EXPECT_EQ(cursor->X, 123);
  EXPECT_EQ(cursor->Y, 45);
  GetRepaintManager()->CursorWidget = nullptr;
}

class RouterTest : public PointerStateTest {
 protected:
  void SetUp() override {
    PointerStateTest::SetUp();
    loop->PointerListeners[0] = nullptr;  // only the router is told from here on
    router = GetInputRouter();
    screen = Root(400, 300);
    Attach(screen, "screen");
    router->PushHitTestRoot(screen);
    // Local positions in the expected logs are the pointer position less the widget's corner:
    // 20,30 is 10,20 in a and -180,20 in b.
    a = Child(screen, 10, 10, 100, 100);
    b = Child(screen, 200, 10, 100, 100);
    a->SetAcceptsPointer(1);
    b->SetAcceptsPointer(1);
    Attach(a, "a");
    Attach(b, "b");
    loop->RegisterFocusTarget(a, TRUE);
    loop->RegisterFocusTarget(b, TRUE);
  }
  CInputRouter *router = nullptr;
  CWidget *screen = nullptr, *a = nullptr, *b = nullptr;
};

TEST_F(RouterTest, APressAndReleaseInPlaceIsAClickThatMovesTheFocusFirst) {
  // The focus starts on b so that the click has to move it. b also hears of a release outside it,
  // and the focus changes after the Up but before the Click, so a click handler already finds its
  // widget focused.
  loop->SetFocusWidget(b);
  log.clear();
  pointer.At(20, 30, true);
  pointer.At(20, 30);
  Drain();
  EXPECT_EQ(log, (Log{"a:Down@10,20", "b:UpElsewhere@-180,20", "a:Up@10,20", "b:FocusOut",
                      "a:FocusIn", "a:Click@10,20", "a:Move@10,20"}));
}

TEST_F(RouterTest, AReleaseCountsAsAClickOnlyWithinTwentyPixelsAndWithoutAMoveInBetween) {
  struct Case {
    const char *name;
    void (*reports)(ScriptedPointer &);
    bool click;
  };
  const Case cases[] = {
      {"20 pixels away",
       [](ScriptedPointer &p) {
         p.At(20, 20, true);
         // 20 on both axes, about 28 in a straight line, still counts: each axis is compared by
         // itself.
         p.At(40, 40);
       },
       true},
      {"21 pixels away",
       [](ScriptedPointer &p) {
         p.At(20, 20, true);
         p.At(41, 20);
       },
       false},
      {"a move between",
       [](ScriptedPointer &p) {
         p.At(20, 20, true);
         // Returning to the press point does not help; a single move of one pixel has already
         // ruled the click out.
         p.At(21, 21, true);
         p.At(20, 20);
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.reports(pointer);
    Drain();
    bool clicked = false;
    for (const std::string &e : log) clicked = clicked || e.rfind("a:Click", 0) == 0;
    EXPECT_EQ(clicked, c.click);
    EXPECT_EQ(router->Captured, nullptr);
  }
}

TEST_F(RouterTest, AReleaseWithoutARecordedPressIsNoClickEvenAtTheCorner) {
  router->Captured = a;  // a capture without a press point
  // -1 marks that no press is recorded. The release at 0,0 is within 20 pixels of -1,-1, so
  // distance alone would make it a click; the marker has to be tested separately.
  router->PressX = router->PressY = -1;
  router->OnLeftUp(0, 0, 0);
  EXPECT_EQ(log, (Log{"a:Up@-10,-10"}));
}

TEST_F(RouterTest, TheCapturedWidgetGetsTheDragAndHoverMovesWithThePointer) {
  pointer.At(20, 20);
  pointer.At(210, 20);
  pointer.At(220, 20, true);
  // The pointer is now over a, but b captured the press at 220,20 and gets the drag and the
  // release, with positions outside itself. It loses the hover at once, and a hears nothing until
  // the button is up.
  pointer.At(30, 30, true);
  pointer.At(30, 30);
  pointer.At(350, 250);
  Drain();
  EXPECT_EQ(log, (Log{"a:Move@10,10", "a:Leave@200,10", "b:Move@10,10", "b:Down@20,10",
                      "b:Leave@-170,20", "b:Drag@-170,20", "b:Up@-170,20", "a:Move@20,20",
                      "a:Leave@340,240", "screen:Move@350,250"}));
}

TEST_F(RouterTest, AfterARightClickMovesProduceHoverEventsAgain) {
  pointer.At(20, 20, false, true);
  // The right button's release must leave no capture behind, otherwise the move to 25,25 would go
  // out as a drag and not as hover.
  pointer.At(20, 20);
  pointer.At(25, 25);
  Drain();
  EXPECT_EQ(router->Captured, nullptr);
  EXPECT_EQ(log.back(), "a:Move@15,15");
}

TEST_F(RouterTest, CancellingAPressReleasesTheCaptureWithoutAClickAndDropsTheTrackers) {
  PointerLog tracker(&log);
  loop->PointerListeners[2] = &tracker;
  pointer.At(20, 20, true);
  Drain();
  log.clear();
  // The release is sent at 0,0, exactly 20 pixels from the press on both axes and so still within
  // click range; the recorded press point has to be out of the way while it is delivered and
  // restored afterwards.
  loop->CancelPointerPress();
  EXPECT_EQ(log, (Log{"a:Up@-10,-10", "left up 0,0"}));
  EXPECT_EQ(loop->PointerListeners[2], nullptr);
  EXPECT_EQ(router->Captured, nullptr);
  EXPECT_EQ(router->PressX, 20);  // the router's press point is put back
}

TEST_F(RouterTest, TheRootStackHoldsTwoSavedRoots) {
  EXPECT_EQ(router->PushHitTestRoot(a), EFI_SUCCESS);  // screen was pushed in SetUp
  // The push fails because there is no place left to save a, yet b becomes the current root all
  // the same. a is lost: the next pop goes straight back to screen.
  EXPECT_EQ(router->PushHitTestRoot(b), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(router->HitTestRoot, b);
  EXPECT_EQ(router->PopHitTestRoot(), EFI_SUCCESS);
  EXPECT_EQ(router->HitTestRoot, screen);
  // The first push, in SetUp, saved an empty root, which this pop brings back; with nothing saved
  // the third pop fails.
  EXPECT_EQ(router->PopHitTestRoot(), EFI_SUCCESS);
  EXPECT_EQ(router->HitTestRoot, nullptr);
  EXPECT_EQ(router->PopHitTestRoot(), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace toolkit_test
