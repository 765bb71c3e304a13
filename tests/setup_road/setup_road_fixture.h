// The fixture of the setup road: each test boots a copy of the board in a child process
// with a script (the boot scenarios' fixture) and looks at what the screen showed, what the
// NVRAM holds afterwards and how the boot ended. The scripts' forms commands (hii-add, ...)
// run the forms engine of this program.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "boards/x120m/forms/board_forms.h"
#include "sim/player.h"
#include "tests/support/boot_scenario.h"
#include "tools/ifr/model/sim_forms.h"

namespace setup_road {

namespace fs = std::filesystem;

inline const EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

class SetupRoadTest : public boot_scenario::BootScenarioTest {
 protected:
  SetupRoadTest() : BootScenarioTest("setup_road_") {}

  void SetUp() override {
    BootScenarioTest::SetUp();
    sim::SetFormsCommandHandlers({fwtools::AddPackageListFile, fwtools::RemovePackageListByGuid,
                                  fwtools::UpdatePackageListFromFile, fwtools::DumpFormModelNow,
                                  fwtools::EndFormsCommands});
  }

  // One run of the script; setup must give back everything it took.
  sim::BootResult Boot(const std::string &script_text) {
    sim::BootResult r = BootScenarioTest::Boot(script_text);
    EXPECT_TRUE(r.unexpected_leaks.empty()) << r.unexpected_leaks.front();
    return r;
  }
  // Every line of the script ran and held.
  void ExpectScriptRan(const sim::BootResult &r) {
    EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
    EXPECT_EQ(r.script_unfinished, "") << r.end.detail;
  }
  // Every line ran and held up to the last one, a wait that the end of the boot cut short:
  // the boot ended as `kind` says (booted, or reset by setup).
  void ExpectScriptRanUntil(const sim::BootResult &r, host::BootEnd::Kind kind) {
    EXPECT_EQ(r.end.script_status, 0) << r.end.detail;
    EXPECT_EQ(r.end.kind, kind) << r.end.detail;
    EXPECT_TRUE(r.script_unfinished.empty() || r.script_unfinished.find(": wait") != std::string::npos)
        << r.script_unfinished;
  }
  // A variable of the board's factory NVRAM.
  std::vector<uint8_t> Factory(const std::u16string &name) {
    host::BoardDescription board;
    std::string error;
    EXPECT_TRUE(host::LoadBoardDescription(dir.string(), &board, &error)) << error;
    for (const host::SeedVariable &v : board.seed_variables)
      if (v.name == name) return v.data;
    ADD_FAILURE() << "the board has no factory variable " << std::string(name.begin(), name.end());
    return {};
  }
  // The bytes of `after` that differ from `before`, as offset -> new value.
  static std::vector<std::pair<size_t, uint8_t>> Changes(const std::vector<uint8_t> &before,
                                                         const std::vector<uint8_t> &after) {
    std::vector<std::pair<size_t, uint8_t>> out;
    for (size_t i = 0; i < after.size(); i++)
      if (i >= before.size() || before[i] != after[i]) out.push_back({i, after[i]});
    return out;
  }
  // Where screenshots for a person to look at go.
  static std::string Gallery(const std::string &name) {
    fs::path out = fs::path(FW_BUILD_DIR) / "setup_screens";
    fs::create_directories(out);
    return (out / name).string();
  }
};

// The lines of a script that enter setup from the sign-on screen and wait for the
// advanced mode's Main form.
inline std::string EnterSetup() { return "wait 500\nkey DEL\nexpect-text \"System Language\"\n"; }

}  // namespace setup_road
