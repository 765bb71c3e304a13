// Boots of the whole board (its platform driver included) in a child process, one per
// scenario: each test gets its own copy of the built board, may change its board
// description and its seed variables, boots it with a script, and reads the machine log
// and the NVRAM file the boot left behind.
//
// A test class derives from BootScenarioTest, names the prefix of its board copies, and
// wraps Boot with whatever its scenarios set up or check around every boot.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "boards/x120m/forms/platform_driver.h"
#include "engine/image_entry.h"
#include "platform/host/board.h"
#include "platform/host/images.h"
#include "platform/host/log.h"
#include "platform/host/variables.h"
#include "sim/boot.h"
#include "sim/script.h"

namespace boot_scenario {

inline constexpr EFI_GUID kGlobalVariable = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

class BootScenarioTest : public ::testing::Test {
 protected:
  // `copy_prefix` starts the name of the test's board copy; the process id and the
  // test's name follow, so that parallel test programs never share a copy.
  explicit BootScenarioTest(std::string copy_prefix) : copy_prefix_(std::move(copy_prefix)) {}

  void SetUp() override {
    host::RegisterNativeImage(DRIVER_MODULE_NAME, &DriverImageEntry);
    host::RegisterNativeImage(x120m::kPlatformDriverModuleName, &x120m::PlatformDriverEntry);
    // A copy beside the board, so that its relative paths (the system font) still hold.
    dir = std::filesystem::path(FW_BUILD_DIR) / "boards" /
          (copy_prefix_ + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::copy(std::filesystem::path(FW_BUILD_DIR) / "boards" / "x120m", dir,
                          std::filesystem::copy_options::recursive);
    seeds_.clear();
    nvram = (dir / "test.nvram").string();
    log = (dir / "test.log").string();
  }
  // A failed test keeps its copy, log and NVRAM for a look.
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }

  // Appends lines to the board description of the copy.
  void AddToBoard(const std::string &text) {
    std::ofstream(dir / "board.ini", std::ios::app) << "\n" << text << "\n";
  }
  // Puts `with` in the place of the first occurrence of `line` in the board description.
  void ReplaceInBoard(const std::string &line, const std::string &with) {
    std::string text = Read((dir / "board.ini").string());
    size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    text.replace(at, line.size(), with);
    std::ofstream(dir / "board.ini", std::ios::trunc) << text;
  }

  // The variable is seeded with `data` in place of the board's seed of the same name and
  // GUID, or added to the seeds when the board has none.
  void Seed(const std::u16string &name, const EFI_GUID &guid, std::vector<uint8_t> data, uint32_t attributes = 7) {
    seeds_.push_back({name, guid, attributes, std::move(data), false});
  }
  // The board's seed of this name and GUID is left out: the variable starts absent.
  void Unseed(const std::u16string &name, const EFI_GUID &guid) { seeds_.push_back({name, guid, 0, {}, true}); }
  // Whether the board description of the copy seeds the variable.
  bool SeededByBoard(const std::u16string &name, const EFI_GUID &guid) {
    host::BoardDescription board;
    std::string error;
    EXPECT_TRUE(host::LoadBoardDescription(dir.string(), &board, &error)) << error;
    for (const host::SeedVariable &v : board.seed_variables)
      if (SameVariable(v, name, guid)) return true;
    return false;
  }

  // One boot of the copy with the script played from its first line; `after_drivers` runs
  // in the child once the machine's drivers are up.
  sim::BootResult Boot(const std::string &script_text, std::function<void(host::Machine &)> after_drivers = {}) {
    sim::BootRequest request;
    std::string error;
    EXPECT_TRUE(host::LoadBoardDescription(dir.string(), &request.options.board, &error)) << error;
    std::vector<host::SeedVariable> &vars = request.options.board.seed_variables;
    for (const SeedChange &c : seeds_) {
      bool replaced = false;
      for (auto it = vars.begin(); it != vars.end();) {
        if (!SameVariable(*it, c.name, c.guid)) {
          ++it;
        } else if (c.drop) {
          it = vars.erase(it);
        } else {
          it->data = c.data;
          it->attributes = c.attributes;
          replaced = true;
          ++it;
        }
      }
      if (!c.drop && !replaced) vars.push_back({c.name, c.guid, c.attributes, c.data});
    }
    request.options.nvram_path = nvram;
    request.options.log_path = log;
    EXPECT_TRUE(sim::ParseScript(script_text, "test.script", &script, &error)) << error;
    request.script = &script;
    request.after_drivers = std::move(after_drivers);
    sim::BootResult r = sim::RunBootInChild(request);
    EXPECT_FALSE(r.crashed) << r.end.detail;
    return r;
  }

  // A whole file, or "" when it cannot be read.
  static std::string Read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The machine log of the last boot.
  std::string Log() { return Read(log); }
  // A file in the test's board copy (for the scripts' dump commands).
  std::string File(const std::string &name) { return (dir / name).string(); }
  // The variable's data in the NVRAM file after the boot, or null when the file or the
  // variable is missing.
  std::unique_ptr<std::vector<uint8_t>> Stored(const std::u16string &name, const EFI_GUID &guid) {
    host::Log l;
    host::Variables store(l);
    std::string error;
    if (!store.Load(nvram, &error)) return nullptr;
    const host::Variables::Variable *v = store.Find(name, guid);
    return v ? std::make_unique<std::vector<uint8_t>>(v->data) : nullptr;
  }

  std::filesystem::path dir;
  std::string nvram, log;
  sim::Script script;

 private:
  struct SeedChange {
    std::u16string name;
    EFI_GUID guid;
    uint32_t attributes;
    std::vector<uint8_t> data;
    bool drop;
  };
  static bool SameVariable(const host::SeedVariable &v, const std::u16string &name, const EFI_GUID &guid) {
    return v.name == name && memcmp(&v.guid, &guid, sizeof(EFI_GUID)) == 0;
  }

  std::string copy_prefix_;
  std::vector<SeedChange> seeds_;
};

}  // namespace boot_scenario
