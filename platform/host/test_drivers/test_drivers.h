// The test drivers by name, for the simulator's --test-driver option: each installs a
// stand-in for another driver of the board once the firmware volumes' drivers are in.
//   override            the setup-UI override: takes every box and password prompt of the
//                       setup engine, logging each call (log area "override")
//   post-manager-demo   a driver that, when the press-key wait begins, brings the text
//                       post screen up and asks through the post manager: a Yes/No
//                       message box, then an information box that closes after 3 s
//                       (results in log area "caller")
#pragma once

#include <string>

#include "platform/host/machine.h"

namespace host::test_drivers {

// True when `name` is a test driver's name.
bool IsTestDriverName(const std::string &name);
// The names, for a usage text.
const char *TestDriverNames();
// Installs the named driver on the machine for the rest of its boot; false with a message
// when it cannot be installed.
bool InstallTestDriver(Machine &machine, const std::string &name, std::string *error);

}  // namespace host::test_drivers
