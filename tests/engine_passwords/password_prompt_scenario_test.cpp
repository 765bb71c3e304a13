// The password prompts as a user meets them: the board boots in a child process with a
// script and a seeded password record, and the test looks at the screen, the boot's end,
// the log and the variable store.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/boot_scenario.h"

namespace {

const EFI_GUID kKollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr uint16_t kBoardKey = 0x6B2D;

// A field of the record: the text encoded as the password question stores it.
std::vector<uint8_t> EncodedField(const std::u16string &text) {
  std::vector<uint8_t> field(40, 0);
  for (size_t j = 1; j <= 20; j++) {
    uint16_t c = j - 1 < text.size() ? uint16_t(text[j - 1]) : 0;
    if (c >= 'a' && c <= 'z') c = uint16_t(c - 32);
    c ^= uint16_t(j * kBoardKey);
    field[2 * (j - 1)] = uint8_t(c);
    field[2 * (j - 1) + 1] = uint8_t(c >> 8);
  }
  return field;
}

// The 81-byte record: user field, administrator field (empty: not installed), quiet boot.
std::vector<uint8_t> Record(const std::u16string &user, const std::u16string &administrator) {
  std::vector<uint8_t> record;
  std::vector<uint8_t> u = user.empty() ? std::vector<uint8_t>(40, 0) : EncodedField(user);
  std::vector<uint8_t> a = administrator.empty() ? std::vector<uint8_t>(40, 0) : EncodedField(administrator);
  record.insert(record.end(), u.begin(), u.end());
  record.insert(record.end(), a.begin(), a.end());
  record.push_back(1);
  return record;
}

// Leaving setup without saving, as a user does: ESC asks, "Ok" confirms.
const std::string kLeaveSetup = "wait 500\nkey ESC\nwait 100\nexpect-text \"Quit without saving?\"\nclick-text \"Ok\"\n";

class PasswordPromptTest : public boot_scenario::BootScenarioTest {
 protected:
  PasswordPromptTest() : BootScenarioTest("passwords_") {}

  // One boot with the password record seeded in place of the factory one.
  sim::BootResult Boot(const std::vector<uint8_t> &record, const std::string &script_text) {
    EXPECT_TRUE(SeededByBoard(u"KOLLUXSetup", kKollux)) << "the board seeds no password record";
    Seed(u"KOLLUXSetup", kKollux, record, 7);
    sim::BootResult r = BootScenarioTest::Boot(script_text);
    // The engine keeps its table of glyph widths (65536 bytes) from its first use to its
    // clean-up; a prompt at setup entry is that first use when nothing was measured at
    // power-on. Nothing else may stay behind.
    for (const std::string &leak : r.unexpected_leaks)
      EXPECT_EQ(leak.rfind("pool of 65536 bytes", 0), 0u) << leak;
    return r;
  }
  // "SystemAccess" in a dump of the live variable store: "ATTRIBUTES hex:VALUE", or
  // "absent".
  std::string SystemAccessIn(const std::string &dump_file) {
    std::istringstream in(Read(dump_file));
    std::string line;
    while (std::getline(in, line)) {
      size_t at = line.find(" SystemAccess ");
      if (at != std::string::npos) return line.substr(at + 14);
    }
    return "absent";
  }
  bool Booted() { return Log().find("launch of ") != std::string::npos; }
};

// The power-on prompt comes while the consoles are being connected; the simulator's view
// of the screen is there already, so the script sees the prompt and its message.
TEST_F(PasswordPromptTest, AWrongUserPasswordIsRefusedAndTheRightOneBootsAsAdministrator) {
  // Only a user password exists: typed right (in lower case, stored in upper case) it
  // gives the administrator level, as no administrator password could ask for more.
  sim::BootResult r = Boot(Record(u"USER", u""),
                           "expect-text Enter Password\n"
                           "type wrong\nkey ENTER\n"
                           "expect-text Invalid Password\n"
                           "expect-no-text wrong\n"  // typed text shows only as asterisks
                           "key ENTER\n"  // the message waits for Enter
                           "wait 200\nexpect-no-text Invalid Password\n"
                           "type user\nkey ENTER\n"
                           "wait 1000\n"
                           "dump-nvram " + File("after.txt") + "\n"
                           "wait 12000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_NE(Log().find("status code type 0x00000001 value 0x03051006"), std::string::npos);
  EXPECT_EQ(Log().find("type 0x80000002 value 0x03051001"), std::string::npos);  // not every try failed
  EXPECT_EQ(SystemAccessIn(File("after.txt")), "0x00000002 hex:00");
  // Nothing typed reaches the log.
  EXPECT_EQ(Log().find("wrong"), std::string::npos);
}

TEST_F(PasswordPromptTest, TheUserPasswordWithAnAdministratorPasswordGivesTheUserLevelAndNoSetup) {
  sim::BootResult r = Boot(Record(u"USER", u"ADMIN"),
                           "wait 100\n"
                           "type User\nkey ENTER\n"
                           "wait 500\n"
                           "dump-nvram " + File("after.txt") + "\n"
                           "key DEL\n"
                           "wait 5000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_EQ(SystemAccessIn(File("after.txt")), "0x00000002 hex:01");
  // DEL asked for setup, but the user level does not enter it: setup's entry progress
  // code is never reported.
  EXPECT_EQ(Log().find("status code type 0x00000001 value 0x03050007"), std::string::npos);
  // SystemAccess lives for the boot only.
  const EFI_GUID system_access = {0xE770BB69, 0xBCB4, 0x4D04, {0x9E, 0x97, 0x23, 0xFF, 0x94, 0x56, 0xFE, 0xAC}};
  EXPECT_FALSE(Stored(u"SystemAccess", system_access));
  EXPECT_TRUE(Stored(u"KOLLUXSetup", kKollux));
}

TEST_F(PasswordPromptTest, ThreeWrongPasswordsHaltTheMachineUntilItIsReset) {
  sim::BootResult r = Boot(Record(u"USER", u""),
                           "wait 100\n"
                           "type one\nkey ENTER\nwait 300\nkey ENTER\n"
                           "wait 300\ntype two\nkey ENTER\nwait 300\nkey ENTER\n"
                           "wait 300\nkey ESC\n"  // Escape does not cancel the prompt, nor spend a try
                           "type three\nkey ENTER\n"
                           "wait 2000\n"
                           // Keys, the right password among them, change nothing now.
                           "type user\nkey ENTER\nkey DEL\n"
                           "wait 30000\n"
                           "dump-nvram " + File("after.txt") + "\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
  EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_FALSE(Booted());
  EXPECT_NE(Log().find("status code type 0x80000002 value 0x03051001"), std::string::npos);
  EXPECT_NE(Log().find("Every password try failed"), std::string::npos);
  EXPECT_EQ(SystemAccessIn(File("after.txt")), "absent");
}

TEST_F(PasswordPromptTest, EnteringSetupAsksForTheAdministratorPassword) {
  // No user password: power-on asks nothing; DEL during the wait asks at setup entry.
  sim::BootResult r = Boot(Record(u"", u"ADMIN"),
                           "expect-no-text Enter Password\n"
                           "wait 500\n"
                           "key DEL\n"
                           "expect-text Enter Password\n"
                           "type admim\nkey ENTER\n"
                           "expect-text Invalid Password\nkey ENTER\n"
                           "expect-no-text System Date\n"  // no setup before the right password
                           "type admin\nkey ENTER\n"
                           "expect-text System Date\n" + kLeaveSetup +
                           "wait 3000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_NE(Log().find("status code type 0x00000001 value 0x03050007"), std::string::npos);
  // Nothing typed reaches the log.
  EXPECT_EQ(Log().find("admim"), std::string::npos);
}

TEST_F(PasswordPromptTest, ARecordOfTheWrongSizeOpensSetupForTheUserLevelOnly) {
  // A damaged record (its administrator half lost) asks nothing, but grants no more than
  // the user level at setup entry.
  std::vector<uint8_t> damaged = EncodedField(u"USER");
  sim::BootResult r = Boot(damaged,
                           "wait 500\n"
                           "key DEL\n"
                           "expect-no-text Enter Password\n"
                           "expect-text System Date\n" + kLeaveSetup +
                           "wait 3000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_NE(Log().find("Password record of the wrong size: setup opens at the user level"), std::string::npos);
}

}  // namespace
