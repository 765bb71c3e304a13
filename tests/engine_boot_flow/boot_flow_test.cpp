// The boot-flow table, the timeout conversion and the hot keys of the press-key wait.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/boot_flow.h"
#include "engine/engine_variables.h"
#include "engine/hooks.h"
#include "engine/passwords.h"
#include "engine/post_hooks.h"
#include "engine/post_to_boot.h"
#include "platform/host/consoles.h"
#include "tests/support/setup_driver.h"
#include "uefi/protocol/post_manager.h"

using namespace setup_test;

namespace {

fwtools::Bytes DriverStrings() {
  std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
  return fwtools::Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Timeout, SecondsBecomeTenths) {
  struct Case {
    UINT16 seconds;
    UINT64 tenths;
  } cases[] = {{0, 0}, {10, 100}, {6552, 65520}, {6553, 0xFFFE}, {0xFFFE, 0xFFFE}, {0xFFFF, MAX_UINT64}};
  for (const Case &c : cases) EXPECT_EQ(TimeoutInTenths(c.seconds), c.tenths) << c.seconds;
}

class BootFlowTest : public SetupDriverTest {
 protected:
  void Boot() {
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    ASSERT_TRUE(LoadSystemFont());
    std::string error;
    DriverImage image;
    image.package_list = DriverStrings();
    ASSERT_FALSE(image.package_list.empty());
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
  }
  void SetFlow(const CHAR16 *name, const EFI_GUID &guid, UINT32 value) {
    ASSERT_EQ(rt->SetVariable((CHAR16 *)name, (EFI_GUID *)&guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(value), &value),
              EFI_SUCCESS);
  }
  UINT32 StoredFlow() {
    UINT32 v = 0xDEAD;
    UINTN size = sizeof(v);
    if (rt->GetVariable((CHAR16 *)u"BootFlow", &gBootFlowVariableGuid, nullptr, &size, &v) != EFI_SUCCESS) return 0xDEAD;
    return v;
  }
  void Press(UINT16 scan, CHAR16 ch, UINT32 shift = 0) {
    host::HostKey key;
    key.scan_code = scan;
    key.unicode = ch;
    key.shift_state = shift;
    machine->input.keys.push_back(key);
  }
  int CountOnScreen(const std::u16string &text) {
    int n = 0;
    for (uint32_t r = 0; r < consoles->text().rows(); r++) {
      std::u16string row = consoles->text().RowText(r);
      for (size_t at = row.find(text); at != std::u16string::npos; at = row.find(text, at + 1)) n++;
    }
    return n;
  }

  host::Consoles *consoles = nullptr;
};

TEST_F(BootFlowTest, EachRowAnswersTheHandshakeAsTheTableSays) {
  Boot();
  struct Case {
    UINT32 flow;
    EFI_STATUS run;    // RunBootFlowAction
    EFI_STATUS apply;  // ApplyBootFlowAtBoot
    UINT8 enter_setup_after_run;
    UINT32 pending_after_run;
  } cases[] = {
      {3, EFI_SUCCESS, EFI_SUCCESS, 1, 0},                // no row: nothing happens
      {0, EFI_SUCCESS, EFI_UNSUPPORTED, 1, 0},
      {1, EFI_UNSUPPORTED, EFI_NOT_STARTED, 1, 0},        // a page and no success flag: the boot is held
      {5, EFI_NOT_STARTED, EFI_NOT_STARTED, 0, 0},        // stop: the request is cancelled, retry at boot
      {7, EFI_NOT_STARTED, EFI_UNSUPPORTED, 0, 7},        // the delegated boot
      {BOOT_FLOW_HOT_KEY, EFI_NOT_FOUND, EFI_UNSUPPORTED, 1, 0},  // no hot key was remembered
  };
  for (const Case &c : cases) {
    gEnterSetup = 1;
    gPendingBootFlow = 0;
    SetFlow(u"BootFlow", gBootFlowVariableGuid, c.flow);
    EXPECT_EQ(RunBootFlowAction(), c.run) << std::hex << c.flow;
    EXPECT_EQ(gEnterSetup, c.enter_setup_after_run) << std::hex << c.flow;
    EXPECT_EQ(gPendingBootFlow, c.pending_after_run) << std::hex << c.flow;
    EXPECT_EQ(ApplyBootFlowAtBoot(), c.apply) << std::hex << c.flow;
  }
}

TEST_F(BootFlowTest, TheTpmFlowWinsOverTheStoredOneWhenItIsSet) {
  Boot();
  SetFlow(u"BootFlow", gBootFlowVariableGuid, BOOT_FLOW_BOOT_MENU);
  SetFlow(u"TPMBootFlow", gTpmBootFlowVariableGuid, 0);
  EXPECT_EQ(ReadEffectiveBootFlow(), (UINT32)BOOT_FLOW_BOOT_MENU);
  gEnterSetup = 0;
  EXPECT_EQ(RunBootFlowAction(), EFI_SUCCESS);
  EXPECT_EQ(gPostStatus, (UINT64)POST_STATUS_BOOT_MENU);  // the boot menu was asked for
  EXPECT_EQ(gEnterSetup, 1);

  SetFlow(u"TPMBootFlow", gTpmBootFlowVariableGuid, 2);
  EXPECT_EQ(ReadEffectiveBootFlow(), 2u);
}

TEST_F(BootFlowTest, ThePasswordsDecideWhetherTheBootMenuMayOpen) {
  struct Case {
    bool user, administrator;
    UINT32 access_level;
    bool opens;
  } cases[] = {
      {false, false, ACCESS_LEVEL_UNDECIDED, true},
      {true, false, ACCESS_LEVEL_UNDECIDED, false},  // only the first password: never
      {true, true, ACCESS_LEVEL_USER, false},
      {true, true, ACCESS_LEVEL_ADMINISTRATOR, true},
      {false, true, ACCESS_LEVEL_USER, true},
  };
  Boot();
  for (const Case &c : cases) {
    UINT8 record[PASSWORD_RECORD_SIZE] = {};
    if (c.user) record[0] = 0x41;
    if (c.administrator) record[PASSWORD_FIELD_SIZE] = 0x42;
    ASSERT_EQ(SetQuestionValueQuiet(VARIABLE_INDEX_PASSWORDS, 0, sizeof(record), record), EFI_SUCCESS);
    gAccessLevel = c.access_level;
    gEnterSetup = 0;
    gPostStatus = POST_STATUS_POST_SCREEN;
    EXPECT_EQ(RequestBootMenu(nullptr), EFI_SUCCESS);
    EXPECT_EQ(gEnterSetup == 1, c.opens) << c.user << c.administrator << c.access_level;
    EXPECT_EQ(gPostStatus == POST_STATUS_BOOT_MENU, c.opens);
  }
}

TEST_F(BootFlowTest, OnlyTheFirstKeyOfAPassCounts) {
  Boot();
  gEnterSetup = 0;
  gPendingBootFlow = 0;
  Press(SCAN_DELETE, 0);
  Press(SCAN_F8, 0);
  PollPostHotKeys(nullptr, 0);
  EXPECT_EQ(gEnterSetup, 1);
  EXPECT_EQ(gPendingBootFlow, 0u);  // F8 was typed in the same pass and dropped
  EXPECT_EQ(consoles->keys().buffered(), 0u);
}

TEST_F(BootFlowTest, KeysOfThePressKeyWait) {
  Boot();
  struct Case {
    UINT16 scan;
    CHAR16 ch;
    UINT32 shift;
    UINT8 enter_setup;
    UINT32 pending;
  } cases[] = {
      {SCAN_DELETE, 0, 0, 1, 0},
      {SCAN_F2, 0, 0, 1, 0},
      {0, u'.', 0, 1, 0},
      {SCAN_F8, 0, 0, 0, BOOT_FLOW_BOOT_MENU},
      {SCAN_DELETE, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, 0, 0},  // with a modifier: ignored
      {SCAN_F8, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_ALT_PRESSED, 0, 0},
      {0, u'a', 0, 0, 0},
      {SCAN_F2, 0, EFI_SHIFT_STATE_VALID, 1, 0},  // the valid bit alone is no modifier
  };
  for (const Case &c : cases) {
    gEnterSetup = 0;
    gPendingBootFlow = 0;
    Press(c.scan, c.ch, c.shift);
    PollPostHotKeys(nullptr, 0);
    EXPECT_EQ(gEnterSetup, c.enter_setup) << c.scan << " " << (int)c.ch << " " << std::hex << c.shift;
    EXPECT_EQ(gPendingBootFlow, c.pending) << c.scan << " " << (int)c.ch << " " << std::hex << c.shift;
  }
  // Once setup is asked for, further keys stay where they are for whoever reads next.
  gEnterSetup = 1;
  Press(SCAN_F8, 0);
  PollPostHotKeys(nullptr, 0);
  EXPECT_EQ(gPendingBootFlow, 0u);
  consoles->keys().Pump();
  EXPECT_EQ(consoles->keys().buffered(), 1u);
}

TEST_F(BootFlowTest, PressingF8TwiceAnnouncesTheBootMenuOnce) {
  Boot();
  for (int i = 0; i < 2; i++) {
    gPendingBootFlow = 0;
    gEnterSetup = 0;
    Press(SCAN_F8, 0);
    PollPostHotKeys(nullptr, 0);
    EXPECT_EQ(gPendingBootFlow, (UINT32)BOOT_FLOW_BOOT_MENU);
  }
  EXPECT_EQ(CountOnScreen(u"Entering Boot Menu..."), 1);
}

TEST_F(BootFlowTest, OtherDriversAskForTheRequestThroughTheQueryInterface) {
  Boot();
  BOOT_FLOW_QUERY_PROTOCOL *query = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gBootFlowQueryProtocolGuid, nullptr, (void **)&query), EFI_SUCCESS);
  UINT8 setup = 0xEE;
  UINT32 flow = 0xEEEE;
  gEnterSetup = 0;
  gPendingBootFlow = 0;
  EXPECT_EQ(query->QueryBootFlowRequest(&setup, &flow), EFI_NOT_READY);
  EXPECT_EQ(setup, 0);
  EXPECT_EQ(flow, 0u);
  Press(SCAN_F2, 0);  // the query polls the keys itself
  EXPECT_EQ(query->QueryBootFlowRequest(&setup, &flow), EFI_SUCCESS);
  EXPECT_EQ(setup, 1);
}

namespace {

// Another driver listening for one of the handshake's signals: the arrivals it heard.
struct SignalListener {
  const char *what;
  EFI_GUID guid;
  int heard = 0;
  EFI_EVENT event = nullptr;
  VOID *registration = nullptr;
};

VOID EFIAPI CountSignal(EFI_EVENT, VOID *Context) { static_cast<SignalListener *>(Context)->heard++; }

// A user at the keyboard while setup runs: one key of the list every 0.3 s of machine
// time, each after the screen had time to answer the one before.
struct TimedKeys {
  host::InputQueues *input;
  std::vector<host::HostKey> keys;
  size_t next = 0;
};
VOID EFIAPI PressNextKey(EFI_EVENT, VOID *Context) {
  TimedKeys *t = static_cast<TimedKeys *>(Context);
  if (t->next < t->keys.size()) t->input->keys.push_back(t->keys[t->next++]);
}

}  // namespace

TEST_F(BootFlowTest, OtherDriversHearSetupReturnUnderItsOwnSignal) {
  Boot();
  // The handshake's signals as other drivers know them.
  SignalListener listeners[] = {
      {"boot flow settled", {0xFEF8E123, 0x4A35, 0x404C, {0x94, 0x95, 0xDC, 0xCE, 0x76, 0x37, 0x11, 0xEF}}},
      {"key wait begins", {0x1CBFC9B6, 0x7F1E, 0x4E9E, {0x80, 0x1F, 0xFB, 0xCE, 0x4D, 0x92, 0xA7, 0x6D}}},
      {"key wait ended", {0xCAD40D6E, 0xC871, 0x4398, {0x91, 0x0D, 0x2D, 0x74, 0xEE, 0x94, 0x71, 0x1A}}},
      {"setup returned", {0x03CCB061, 0xCDA8, 0x4C45, {0x96, 0x09, 0xEC, 0xDB, 0xCF, 0xD9, 0xE2, 0x39}}},
      {"first launch returned", {0xC48D651C, 0x9D0E, 0x4CE7, {0xAD, 0x39, 0xED, 0xD1, 0xAB, 0x83, 0x6B, 0x30}}},
  };
  for (SignalListener &l : listeners) {
    ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, &l, &l.event), EFI_SUCCESS);
    ASSERT_EQ(bs->RegisterProtocolNotify(&l.guid, l.event, &l.registration), EFI_SUCCESS);
  }
  // A call while the handshake runs only enters setup; the user leaves it without saving
  // (ESC, then ENTER on the dialog's "Ok"), and when setup returns, its listeners hear it,
  // and nobody else does.
  TimedKeys user{&machine->input, {}};
  host::HostKey escape, enter;
  escape.scan_code = SCAN_ESC;
  enter.unicode = u'\r';
  user.keys = {escape, enter};
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PressNextKey, &user, &timer), EFI_SUCCESS);
  ASSERT_EQ(bs->SetTimer(timer, TimerPeriodic, 3'000'000), EFI_SUCCESS);
  POST_MANAGER_PROTOCOL *post = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (void **)&post), EFI_SUCCESS);
  gHandshakeDepth = 1;
  EFI_STATUS status = post->RunPostToBoot();
  bs->CloseEvent(timer);
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(user.next, user.keys.size());
  EXPECT_EQ(gHandshakeDepth, 1u);
  for (SignalListener &l : listeners) {
    EXPECT_EQ(l.heard, std::strcmp(l.what, "setup returned") == 0 ? 1 : 0) << l.what;
    bs->CloseEvent(l.event);
  }
  gHandshakeDepth = 0;
}
