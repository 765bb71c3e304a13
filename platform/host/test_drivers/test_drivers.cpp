// The simulator's test drivers by name.
#include "platform/host/test_drivers/test_drivers.h"

#include <memory>
#include <vector>

#include "platform/host/test_drivers/post_manager_caller.h"
#include "platform/host/test_drivers/setup_ui_override_driver.h"

namespace host::test_drivers {

namespace {

// The drivers installed in this boot's process; they live until the process ends.
std::vector<std::unique_ptr<SetupUiOverrideDriver>> &Overrides() {
  static std::vector<std::unique_ptr<SetupUiOverrideDriver>> drivers;
  return drivers;
}
// The callers must be kept because their programme runs later, when the signal arrives, long after
// InstallTestDriver has returned.
std::vector<std::unique_ptr<PostManagerCaller>> &Callers() {
  static std::vector<std::unique_ptr<PostManagerCaller>> callers;
  return callers;
}

// The steps run in this order: the post screen has to be up before the two boxes are shown on it.
std::vector<CallerStep> DemoProgramme() {
  return {
      CallerStep::SwitchToPostScreen(),
      CallerStep::MessageBox(u"Test driver", u"Shall the boot go on?", 3),
      CallerStep::InfoBox(u"Test driver", u"Answered; this closes in 3 s.", 3),
  };
}

}  // namespace

// The match is exact and case-sensitive. A new driver needs its name here, in TestDriverNames and
// in a branch of InstallTestDriver.
bool IsTestDriverName(const std::string &name) { return name == "override" || name == "post-manager-demo"; }

const char *TestDriverNames() { return "override, post-manager-demo"; }

// The error pointer must not be null, as each failing path writes through it; on success the
// string is left untouched.
bool InstallTestDriver(Machine &machine, const std::string &name, std::string *error) {
  if (name == "override") {
    auto driver = std::make_unique<SetupUiOverrideDriver>(machine);
    // A second "override" fails here while the first is active. The new object is then destroyed
    // without disturbing the first, since gActive does not point to it.
    EFI_STATUS status = driver->Install();
    if (status != EFI_SUCCESS) {
      *error = "the override test driver could not be installed (status " + std::to_string(status) + ")";
      return false;
    }
    // Moving the unique_ptr leaves the driver at its address, which the published protocol and
    // gActive rely on.
    Overrides().push_back(std::move(driver));
    return true;
  }
  if (name == "post-manager-demo") {
    auto caller = std::make_unique<PostManagerCaller>(machine, DemoProgramme());
    EFI_STATUS status = caller->RunAtKeyWait();
    if (status != EFI_SUCCESS) {
      *error = "the post-manager demo driver could not register (status " + std::to_string(status) + ")";
      return false;
    }
    Callers().push_back(std::move(caller));
    return true;
  }
  *error = "unknown test driver " + name + " (there are: " + TestDriverNames() + ")";
  return false;
}

}  // namespace host::test_drivers
