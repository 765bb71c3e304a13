// What the simulator does with forms on request: publish package lists read from files
// (each as a driver handle of its own whose varstores are served from memory), and write
// the form model the engine makes of everything published as readable text.
#pragma once

#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "tools/hii/package_writer.h"

namespace fwtools {

// Reads a package-list file; false with a message when it cannot be read or is not framed
// as a package list (header length, package lengths, END).
bool ReadPackageListFile(const std::string &path, Bytes *list, std::string *error);

// Publishes each package list as a driver of its own on the running machine.
bool PublishPackageLists(host::Machine &machine, const std::vector<Bytes> &lists, std::string *error);

// Parses every form set of the machine's HII database with the driver's engine (the setup
// driver has started, so its data section's template is in place) and writes the model's
// text to `path`. False with a message when the parse or the write fails.
bool WriteFormModelDump(host::Machine &machine, const std::string &path, std::string *error);

}  // namespace fwtools
