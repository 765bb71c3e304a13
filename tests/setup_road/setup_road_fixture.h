// The fixture of the setup road: each test boots a copy of the board in a child process
// with a script (a script spans the resets it causes) and looks at what the screen showed,
// what the NVRAM holds afterwards and how the boot ended.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "platform/host/log.h"
#include "platform/host/variables.h"
#include "sim/boot.h"
#include "sim/player.h"
#include "sim/script.h"
#include "tools/ifr/model/sim_forms.h"

namespace setup_road {

namespace fs = std::filesystem;

inline const EFI_GUID kGlobal = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
inline const EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

class SetupRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
    host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
    // The script's forms commands (hii-add, ...) run the forms engine of this program.
    sim::SetFormsCommandHandlers({fwtools::AddPackageListFile, fwtools::RemovePackageListByGuid,
                                  fwtools::UpdatePackageListFromFile, fwtools::DumpFormModelNow,
                                  fwtools::EndFormsCommands});
    dir = fs::path(FW_BUILD_DIR) / "boards" /
          ("setup_road_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::copy(fs::path(FW_BUILD_DIR) / "boards" / "x120m", dir, fs::copy_options::recursive);
    nvram = (dir / "test.nvram").string();
    log = (dir / "test.log").string();
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  void ReplaceInBoard(const std::string &line, const std::string &with) {
    std::ifstream in(dir / "board.ini");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    text.replace(at, line.size(), with);
    std::ofstream(dir / "board.ini", std::ios::trunc) << text;
  }

  // One run of the script from its first line; the boots it resets into follow on.
  sim::BootResult Boot(const std::string &script_text) {
    sim::BootRequest request;
    std::string error;
    EXPECT_TRUE(host::LoadBoardDescription(dir.string(), &request.options.board, &error)) << error;
    request.options.nvram_path = nvram;
    request.options.log_path = log;
    EXPECT_TRUE(sim::ParseScript(script_text, "test.script", &script, &error)) << error;
    request.script = &script;
    sim::BootResult r = sim::RunBootInChild(request);
    EXPECT_FALSE(r.crashed) << r.end.detail;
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
  std::string Log() {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  size_t Count(const std::string &needle) {
    std::string text = Log();
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
  }
  // The variable as the NVRAM file holds it after the run, or null.
  std::unique_ptr<std::vector<uint8_t>> Stored(const std::u16string &name, const EFI_GUID &guid = kGlobal) {
    host::Log l;
    host::Variables store(l);
    std::string error;
    if (!store.Load(nvram, &error)) return nullptr;
    const host::Variables::Variable *v = store.Find(name, guid);
    return v ? std::make_unique<std::vector<uint8_t>>(v->data) : nullptr;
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
  std::string File(const std::string &name) { return (dir / name).string(); }
  // Where screenshots for a person to look at go.
  static std::string Gallery(const std::string &name) {
    fs::path out = fs::path(FW_BUILD_DIR) / "setup_screens";
    fs::create_directories(out);
    return (out / name).string();
  }

  fs::path dir;
  std::string nvram, log;
  sim::Script script;
};

// The lines of a script that enter setup from the sign-on screen and wait for the
// advanced mode's Main form.
inline std::string EnterSetup() { return "wait 500\nkey DEL\nexpect-text \"System Language\"\n"; }

}  // namespace setup_road
