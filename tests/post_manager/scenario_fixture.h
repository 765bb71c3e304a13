// Boots of the board in a child process with the post-manager test drivers: a caller that
// runs a programme of post-manager operations when the press-key wait begins, and, when
// a test wants it, the override driver. The key wait lasts for ever, so the script's end
// ends the boot; the parent reads the drivers' log lines back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/test_drivers/post_manager_caller.h"
#include "platform/host/test_drivers/setup_ui_override_driver.h"
#include "tests/support/boot_scenario.h"

namespace post_manager_test {

namespace fs = std::filesystem;
using boot_scenario::kGlobalVariable;
using host::test_drivers::CallerStep;
using host::test_drivers::PostManagerCaller;
using host::test_drivers::SetupUiOverrideDriver;

// The drivers of one boot; they live in the child, for the rest of its boot.
struct BootDrivers {
  std::unique_ptr<SetupUiOverrideDriver> override_driver;
  std::unique_ptr<PostManagerCaller> caller;
};
inline BootDrivers &ChildDrivers() {
  static BootDrivers drivers;
  return drivers;
}

class PostManagerBootTest : public boot_scenario::BootScenarioTest {
 protected:
  PostManagerBootTest() : BootScenarioTest("post_manager_") {}

  void SetUp() override {
    BootScenarioTest::SetUp();
    // An endless key wait: the boot lasts as long as the script.
    Seed(u"Timeout", kGlobalVariable, {0xFF, 0xFF}, 7);
  }

  // One boot: the caller runs `programme` when the key wait begins; with `with_override`
  // the override driver is installed first and `setup_override` configures it.
  sim::BootResult Boot(const std::string &script_text, std::vector<CallerStep> programme, bool with_override = false,
                       std::function<void(SetupUiOverrideDriver &)> setup_override = {}) {
    fs::remove(log);
    fs::remove(nvram);
    sim::BootResult r =
        BootScenarioTest::Boot(script_text, [programme, with_override, setup_override](host::Machine &m) {
          BootDrivers &d = ChildDrivers();
          if (with_override) {
            d.override_driver = std::make_unique<SetupUiOverrideDriver>(m);
            if (setup_override) setup_override(*d.override_driver);
            d.override_driver->Install();
          }
          d.caller = std::make_unique<PostManagerCaller>(m, programme);
          d.caller->RunAtKeyWait();
        });
    EXPECT_EQ(r.script_unfinished, "");
    return r;
  }

  // The log's texts of one area, in order.
  std::vector<std::string> Lines(const std::string &area) {
    std::ifstream in(log);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      size_t close = line.find("] ");
      if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
      // "[TIME] AREA TEXT", the area padded with blanks.
      std::string rest = line.substr(close + 2);
      size_t after = rest.find_first_of(' ');
      if (after == std::string::npos || rest.substr(0, after) != area) continue;
      size_t text = rest.find_first_not_of(' ', after);
      lines.push_back(text == std::string::npos ? "" : rest.substr(text));
    }
    return lines;
  }
  // The caller's result lines of its operations ("op=..."), in order.
  std::vector<std::string> Results() {
    std::vector<std::string> results;
    for (const std::string &l : Lines("caller"))
      if (l.rfind("op=", 0) == 0) results.push_back(l);
    return results;
  }

  // The results after the switch to the post screen that OnThePostScreen puts first.
  std::vector<std::string> BoxResults() {
    std::vector<std::string> results = Results();
    EXPECT_FALSE(results.empty());
    if (results.empty()) return results;
    EXPECT_EQ(results[0], "op=5 name=SwitchToPostScreen status=0x0");
    results.erase(results.begin());
    return results;
  }
};

inline std::string Hex(uint64_t v) {
  char text[24];
  snprintf(text, sizeof(text), "0x%llx", (unsigned long long)v);
  return text;
}

}  // namespace post_manager_test
