// What the simulator does with forms on request: publish package lists read from files
// (each as a driver handle of its own whose varstores are served from memory), remove
// package lists again, and write the form model the engine makes of everything published
// as readable text — from the command line once the drivers are in, or from a script while
// the machine runs.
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

// --- Script commands, while the machine runs -----------------------------------------------

// hii-add: publishes the package list of a file as a driver of its own.
bool AddPackageListFile(host::Machine &machine, const std::string &path, std::string *error);
// hii-remove: removes the package list whose package-list GUID is `guid` from the HII
// database: through the driver the simulator made for it, else directly. False with a
// message when no package list has that GUID.
bool RemovePackageListByGuid(host::Machine &machine, const EFI_GUID &guid, std::string *error);
// hii-update: replaces the packages of the package list `guid` with those of the package
// list in a file (which must have the same GUID), as a driver rebuilding its forms does:
// through the driver the simulator made for it, else with the HII database's
// UpdatePackageList. False with a message when the file cannot be read or has another GUID,
// or no package list has that GUID.
bool UpdatePackageListFromFile(host::Machine &machine, const EFI_GUID &guid, const std::string &path,
                               std::string *error);
// dump-form-model: writes the model's text to `path`. With no model yet (the setup has not
// parsed its form sets) the form sets are parsed, which also registers the engine's HII
// notifications, and the value cache is loaded; otherwise the engine's main-loop step runs
// first, as between two passes of the setup's loop, so queued form-set changes are merged.
bool DumpFormModelNow(host::Machine &machine, const std::string &path, std::string *error);
// The end of a boot: frees the engine state and the value cache the commands made (a
// model the setup itself built stays the setup's).
void EndFormsCommands(host::Machine &machine);

}  // namespace fwtools
