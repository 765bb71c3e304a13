// The boot menu and the launcher's boxes as a user meets them: each test boots the board
// in a child process with a script, presses keys at the screen it sees, and looks at what
// was launched, what the log and the NVRAM hold.
//
// The board lists five boot menu entries in BootOrder order: "OS Loader" (NVMe), "OS
// Loader (SATA)", "UEFI: ZEP Flash Disk", and the two drives of the legacy hard-disk
// group; the popup adds "Enter Setup" after them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/boot_scenario.h"

namespace {

const EFI_GUID kGlobal = boot_scenario::kGlobalVariable;

// A started loader as the machine recorded it.
struct Launch {
  std::string boot_current;
  std::string path;
};

class BootMenuRoadTest : public boot_scenario::BootScenarioTest {
 protected:
  BootMenuRoadTest() : BootScenarioTest("boot_menu_") {}

  // The legacy drives start nothing, so that a boot that fails everywhere ends at the
  // machine's key wait.
  void NoLegacyDeviceBoots() {
    ReplaceInBoard("disk = sata0\n", "disk = sata0\nboots = no\n");
    ReplaceInBoard("disk = legacy0\n", "disk = legacy0\nboots = no\n");
  }

  // One boot with the script; the factory "Timeout" of ten seconds unless `no_wait`.
  sim::BootResult Boot(const std::string &script_text, bool no_wait = false) {
    if (no_wait) Seed(u"Timeout", kGlobal, {0, 0}, 7);
    return BootScenarioTest::Boot(script_text);
  }
  bool Logged(const std::string &text) { return Log().find(text) != std::string::npos; }
  // Every loader the boot started, in order (from the machine's "launch of" lines).
  std::vector<Launch> Launches() {
    std::vector<Launch> launches;
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) {
      size_t at = line.find("launch of ");
      if (at == std::string::npos) continue;
      Launch l;
      size_t current = line.find("BootCurrent=", at);
      if (current != std::string::npos) l.boot_current = line.substr(current + 12, line.find(' ', current) - current - 12);
      size_t path = line.find(" path=", at);
      if (path != std::string::npos) l.path = line.substr(path + 6);
      launches.push_back(l);
    }
    return launches;
  }
  // A variable line of a dump-nvram file ("GUID NAME 0xATTRIBUTES hex:DATA"), or "".
  std::string DumpedVariable(const std::string &dump, const std::string &name) {
    std::ifstream in(dump);
    std::string line;
    while (std::getline(in, line))
      if (line.find(" " + name + " ") != std::string::npos) return line;
    return "";
  }
};

// F8 during the key wait opens setup with the boot-device popup first. The popup reads
// one key at a time and drops keys typed ahead of it: each key waits for the one before
// to be handled.
const char kOpenMenu[] = "wait 500\nkey F8\nwait 1000\n";
// What the popup shows: its title, the entries and "Enter Setup" after them.
const char kMenuShown[] =
    "expect-text \"Please select boot device:\"\n"
    "expect-text \"OS Loader (SATA)\"\n"
    "expect-text \"Enter Setup\"\n";
// Leaving setup without saving, as a user does: ESC asks, "Ok" confirms.
const char kLeaveSetup[] =
    "key ESC\nwait 100\nexpect-text \"Quit without saving?\"\nclick-text \"Ok\"\n";

TEST_F(BootMenuRoadTest, F8OpensTheBootDevicePopupAndTheChosenDeviceBoots) {
  // The popup is drawn over the black backdrop: its title, every entry and "Enter Setup".
  sim::BootResult r = Boot(std::string(kOpenMenu) + kMenuShown + "key DOWN\nwait 200\nkey ENTER\nwait 3000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(launches[0].path.find("Sata"), std::string::npos) << launches[0].path;
  EXPECT_EQ(launches[0].boot_current, "0001");
  EXPECT_TRUE(Logged("Boot menu: booting entry 1"));
}

// ESC boots "using defaults": the menu's first entry, which is BootOrder's first option.
TEST_F(BootMenuRoadTest, EscapeInThePopupBootsAsIfNoMenuHadBeenAsked) {
  sim::BootResult r = Boot(std::string(kOpenMenu) + kMenuShown + "key DOWN\nwait 200\nkey ESC\nwait 3000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NE(launches[0].path.find("NVMe"), std::string::npos) << launches[0].path;
  EXPECT_EQ(launches[0].boot_current, "0000");
}

TEST_F(BootMenuRoadTest, EnterSetupInThePopupBootsNothingOfTheMenu) {
  // "Enter Setup" is the sixth item: setup opens with nothing of the menu booted; once
  // the user leaves it, the boot goes on along BootOrder.
  sim::BootResult r = Boot(std::string(kOpenMenu) + "key DOWN\nwait 200\nkey DOWN\nwait 200\nkey DOWN\nwait 200\n"
                                                    "key DOWN\nwait 200\nkey DOWN\nwait 200\nkey ENTER\n"
                                                    "expect-text \"System Date\"\nwait 500\n" +
                           kLeaveSetup + "wait 3000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_FALSE(Logged("Boot menu: booting entry"));
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].boot_current, "0000");
}

// When the chosen device returns, every other entry is tried in the menu's order, and
// when none boots the boot ends in setup; the mark that the menu was used is there for
// the loaders to see.
TEST_F(BootMenuRoadTest, AChoiceThatReturnsGoesOnToTheOtherEntriesAndTheMenuIsMarkedUsed) {
  NoLegacyDeviceBoots();
  sim::BootResult r = Boot("image-outcome EFI_LOAD_ERROR PciRoot\n" + std::string(kOpenMenu) +
                           "key DOWN\nwait 200\nkey ENTER\n"
                           "expect-text \"System Date\"\n"
                           "dump-nvram " +
                           File("nvram.txt") + "\nquit\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
  EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  std::vector<Launch> launches = Launches();
  ASSERT_GE(launches.size(), 3u);
  EXPECT_EQ(launches[0].boot_current, "0001");
  EXPECT_EQ(launches[1].boot_current, "0000");
  EXPECT_EQ(launches[2].boot_current, "0002");
  std::string mark = DumpedVariable(File("nvram.txt"), "BbsPopupCalled");
  EXPECT_NE(mark.find("B540A530-6978-4DA7-91CB-7207D764D262"), std::string::npos) << mark;
  EXPECT_NE(mark.find("0x00000002 hex:AA55AA55"), std::string::npos) << mark;
}

TEST_F(BootMenuRoadTest, ARefusedBootImageShowsTheSecureBootViolationAndEnterGoesOnToTheNextDevice) {
  sim::BootResult r = Boot(
      "image-load-failure EFI_SECURITY_VIOLATION osloader.efi\n"
      "expect-text \"Secure Boot Violation\"\n"
      "expect-text \"Ok\"\n"
      "wait 2000\n"
      "expect-text \"Secure Boot Violation\"\n"
      "key ENTER\nwait 500\nexpect-text \"Secure Boot Violation\"\nkey ENTER\n"
      "wait 3000\n",
      true);
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  // Both loaders on the disks were refused; each refusal waited for its Enter, and the
  // boot went on to the stick's default file.
  std::vector<Launch> launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].boot_current, "0002");
}

}  // namespace
