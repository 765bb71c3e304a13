// The script's forms commands, played by the simulator a user runs: a package list comes,
// goes and comes back while the machine waits at the sign-on screen, and each dump of the
// form model shows what the engine made of it at that moment; bad input ends the run with
// the script line that gave it. A list whose forms its driver rebuilds in place keeps its
// page indexes; one removed and published anew is a new list, appended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "sim/script.h"
#include "tools/ifr/ifr_builder.h"

namespace {

using fwtools::Bytes;

constexpr EFI_GUID kExtraFormSet = {0x2E6B9A40, 0x51C3, 0x4D27, {0x8F, 0x16, 0x0A, 0x93, 0x7C, 0x44, 0xB2, 0x01}};
constexpr EFI_GUID kExtraList = {0x2E6B9A40, 0x51C3, 0x4D27, {0x8F, 0x16, 0x0A, 0x93, 0x7C, 0x44, 0xB2, 0x02}};
constexpr EFI_GUID kExtraStore = {0x2E6B9A40, 0x51C3, 0x4D27, {0x8F, 0x16, 0x0A, 0x93, 0x7C, 0x44, 0xB2, 0x03}};
constexpr const char *kExtraListText = "2E6B9A40-51C3-4D27-8F16-0A937C44B202";

// A small add-in card's form set: one page with one setting (its prompt and checkbox flags
// as given).
Bytes ExtraPackageList(const char16_t *setting = u"Card Boot ROM", uint8_t flags = 0) {
  fwtools::IfrStrings strings;
  uint16_t title = strings.Add(u"Add-in Card Settings");
  uint16_t help = strings.Add(u"The card's own settings");
  uint16_t prompt = strings.Add(setting);
  fwtools::IfrBuilder b;
  b.FormSet(kExtraFormSet, title, help).Class(0x50).SubClass(0);
  b.Varstore(1, kExtraStore, 4, "CardSetup");
  b.Form(1, title);
  b.CheckBox({prompt, help, 0x5000, 1, 0}, flags);
  b.End();
  b.End();
  return fwtools::FormsPackageList(kExtraList, b.FormsPackage(), strings.Packages());
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

class FormsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = std::string(FW_BUILD_DIR) + "/sim/fwsetup-sim";
    if (access(sim.c_str(), X_OK) != 0) GTEST_SKIP() << "the simulator is not built";
    char pattern[] = "/tmp/sim_forms_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    Bytes list = ExtraPackageList();
    WriteFile(dir + "/card.hpk", std::string(list.begin(), list.end()));
    // The same card's forms, rebuilt by its driver: the setting renamed and on by default
    // (so the forms package itself is replaced, not only the strings).
    Bytes rebuilt = ExtraPackageList(u"Card PXE ROM", EFI_IFR_CHECKBOX_DEFAULT);
    WriteFile(dir + "/card-rebuilt.hpk", std::string(rebuilt.begin(), rebuilt.end()));
  }
  void TearDown() override {
    if (!dir.empty()) system(("rm -rf '" + dir + "'").c_str());
  }

  // Plays `script` (written as run.script in the test's directory, which is also the
  // simulator's working directory); the exit code, with standard error in *err.
  int Play(const std::string &script, std::string *err) {
    WriteFile(dir + "/run.script", script);
    std::string command = "cd '" + dir + "' && '" + sim + "' --headless --script run.script --nvram board.nvram" +
                          " --log machine.log </dev/null >screen.txt 2>stderr.txt";
    int status = system(command.c_str());
    *err = ReadFile(dir + "/stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The "page N: ..." line of the card's page in a dump ("" when there is none).
  std::string CardPage(const std::string &dump) {
    std::smatch m;
    std::regex line("page [0-9]+: form 1 [^\n]*form-set [0-9]+ [^\n]*");
    std::string found;
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator(); ++it) {
      std::string text = it->str();
      if (text.find("\"Add-in Card Settings\"") != std::string::npos || text.find("list removed") != std::string::npos)
        found = text;
    }
    return found;
  }
  std::string PageNumber(const std::string &line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("^page ([0-9]+):")) ? m[1].str() : "";
  }

  std::string sim, dir;
};

TEST_F(FormsCommandsTest, PackageListAddedRemovedAndAddedAgainWhileTheMachineRuns) {
  std::string err;
  int code = Play(std::string("dump-form-model before.txt\n"
                              "hii-add card.hpk\n"
                              "dump-form-model added.txt\n"
                              "hii-remove ") +
                      kExtraListText +
                      "\n"
                      "dump-form-model removed.txt\n"
                      "hii-add card.hpk\n"
                      "dump-form-model again.txt\n",
                  &err);
  ASSERT_EQ(code, 5) << err;
  EXPECT_EQ(err.find("memory not freed"), std::string::npos) << err;
  std::string before = ReadFile(dir + "/before.txt"), added = ReadFile(dir + "/added.txt"),
              removed = ReadFile(dir + "/removed.txt"), again = ReadFile(dir + "/again.txt");
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(CardPage(before), "");
  // The new page, its setting shown.
  std::string page = CardPage(added);
  ASSERT_NE(page, "") << added;
  EXPECT_NE(page.find("list #"), std::string::npos) << page;
  EXPECT_NE(added.find("CHECKBOX \"Card Boot ROM\" question 0x5000"), std::string::npos);
  // Removed: the page's slot stays, marked removed.
  std::string gone = CardPage(removed);
  EXPECT_NE(gone.find("list removed"), std::string::npos) << removed;
  EXPECT_EQ(PageNumber(gone), PageNumber(page));
  EXPECT_EQ(removed.find("Card Boot ROM"), std::string::npos);
  // Back, as a package list of its own: the removal is finished when a new list comes, so
  // the old slot is freed (a page of no list) and the card's page is appended anew.
  std::string back = CardPage(again);
  EXPECT_NE(back.find("\"Add-in Card Settings\""), std::string::npos) << again;
  EXPECT_GT(std::stoi("0" + PageNumber(back)), std::stoi("0" + PageNumber(page))) << again;
  EXPECT_NE(again.find("page " + PageNumber(page) + ": form 1 0x0001 list - "), std::string::npos) << again;
  EXPECT_NE(again.find("CHECKBOX \"Card Boot ROM\" question 0x5000"), std::string::npos);
}

TEST_F(FormsCommandsTest, FormsRebuiltInPlaceKeepTheirPageIndex) {
  std::string err;
  int code = Play(std::string("hii-add card.hpk\n"
                              "dump-form-model added.txt\n"
                              "hii-update ") +
                      kExtraListText +
                      " card-rebuilt.hpk\n"
                      "dump-form-model updated.txt\n",
                  &err);
  ASSERT_EQ(code, 5) << err;
  EXPECT_EQ(err.find("memory not freed"), std::string::npos) << err;
  std::string added = ReadFile(dir + "/added.txt"), updated = ReadFile(dir + "/updated.txt");
  std::string page = CardPage(added), rebuilt = CardPage(updated);
  ASSERT_NE(page, "") << added;
  ASSERT_NE(rebuilt, "") << updated;
  // The replaced forms package took its old slot: same page, the new text in it.
  EXPECT_EQ(PageNumber(rebuilt), PageNumber(page)) << updated;
  EXPECT_NE(updated.find("CHECKBOX \"Card PXE ROM\" question 0x5000"), std::string::npos) << updated;
  EXPECT_NE(updated.find("\"CardSetup\" offset 0x0 width 1 flags - state shown defaults mfg 0x1 std 0x1"),
            std::string::npos)
      << updated;
  EXPECT_EQ(updated.find("\"Card Boot ROM\""), std::string::npos) << updated;
  // No second page of the card was appended.
  EXPECT_EQ(updated.find("\"Add-in Card Settings\""), updated.rfind("\"Add-in Card Settings\"")) << updated;
}

TEST_F(FormsCommandsTest, BadInputEndsTheRunNamingItsLine) {
  WriteFile(dir + "/garbage.hpk", "this is no package list at all, only text");
  Bytes cut = ExtraPackageList();
  cut.resize(cut.size() - 6);  // the header still claims the whole length
  WriteFile(dir + "/cut.hpk", std::string(cut.begin(), cut.end()));
  struct Case {
    const char *command;
    const char *message;
  } cases[] = {
      {"hii-add missing.hpk", "run.script:2: hii-add missing.hpk: hii-add: cannot read the package list missing.hpk"},
      {"hii-add garbage.hpk", "run.script:2: hii-add garbage.hpk: hii-add: garbage.hpk: not a package list"},
      {"hii-add cut.hpk", "run.script:2: hii-add cut.hpk: hii-add: cut.hpk: not a package list"},
      {"hii-remove 01234567-89AB-CDEF-0123-456789ABCDEF",
       "run.script:2: hii-remove 01234567-89AB-CDEF-0123-456789ABCDEF: hii-remove: no package list "
       "01234567-89AB-CDEF-0123-456789ABCDEF is in the HII database"},
      {"hii-update 01234567-89AB-CDEF-0123-456789ABCDEF card.hpk",
       "run.script:2: hii-update 01234567-89AB-CDEF-0123-456789ABCDEF card.hpk: hii-update: card.hpk holds the "
       "package list 2E6B9A40-51C3-4D27-8F16-0A937C44B202, not 01234567-89AB-CDEF-0123-456789ABCDEF"},
      {"hii-update 2E6B9A40-51C3-4D27-8F16-0A937C44B202 card.hpk",
       "run.script:2: hii-update 2E6B9A40-51C3-4D27-8F16-0A937C44B202 card.hpk: hii-update: no package list "
       "2E6B9A40-51C3-4D27-8F16-0A937C44B202 is in the HII database"},
      {"dump-form-model no/such/dir/model.txt",
       "run.script:2: dump-form-model no/such/dir/model.txt: dump-form-model: cannot write the form model"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    std::string err;
    EXPECT_EQ(Play(std::string("wait 10\n") + c.command + "\nwait 10\n", &err), 1) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(FormsCommandScript, ParsesTheFormsCommandsAndRefusesMistakesWithTheirLine) {
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript(std::string("hii-add lists/card.hpk\nhii-remove {") + kExtraListText +
                                   "}\ndump-form-model model.txt\nhii-update " + kExtraListText + "  new card.hpk\n",
                               "s", &script, &error))
      << error;
  ASSERT_EQ(script.commands.size(), 4u);
  EXPECT_EQ(script.commands[3].kind, sim::Command::HiiUpdate);
  EXPECT_EQ(memcmp(&script.commands[3].guid, &kExtraList, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(script.commands[3].path, "new card.hpk");
  EXPECT_EQ(script.commands[0].kind, sim::Command::HiiAdd);
  EXPECT_EQ(script.commands[0].path, "lists/card.hpk");
  EXPECT_EQ(script.commands[1].kind, sim::Command::HiiRemove);
  EXPECT_EQ(memcmp(&script.commands[1].guid, &kExtraList, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(script.commands[2].kind, sim::Command::DumpFormModel);
  EXPECT_EQ(script.commands[2].path, "model.txt");
  struct Bad {
    const char *text;
    const char *message;
  } bad[] = {
      {"hii-add\n", "s:1: hii-add needs a file name"},
      {"\ndump-form-model\n", "s:2: dump-form-model needs a file name"},
      {"hii-remove\n", "s:1: hii-remove needs a package-list GUID"},
      {"hii-remove 2E6B9A40-51C3-4D27-8F16\n", "s:1: hii-remove needs a package-list GUID"},
      {"hii-remove card.hpk\n", "s:1: hii-remove needs a package-list GUID"},
      {"hii-update card.hpk\n", "s:1: hii-update needs a package-list GUID"},
      {"hii-update 2E6B9A40-51C3-4D27-8F16-0A937C44B202\n", "s:1: hii-update needs a file name after the GUID"},
  };
  for (const Bad &b : bad) {
    EXPECT_FALSE(sim::ParseScript(b.text, "s", &script, &error)) << b.text;
    EXPECT_EQ(error.rfind(b.message, 0), 0u) << error;
  }
}

}  // namespace
