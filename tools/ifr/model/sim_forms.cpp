// The simulator's forms options (see sim_forms.h).
#include "tools/ifr/model/sim_forms.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/globals.h"
#include "forms/form_set_parser.h"
#include "tools/ifr/model/form_model_text.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace fwtools {

namespace {

// The drivers of the running boot (one boot per process; a later boot replaces them).
std::vector<std::unique_ptr<HiiFormsDriver>> &Published() {
  static std::vector<std::unique_ptr<HiiFormsDriver>> drivers;
  return drivers;
}

uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool ReadPackageListFile(const std::string &path, Bytes *list, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the package list " + path;
    return false;
  }
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || U32(bytes.data() + 16) != bytes.size()) {
    *error = path + ": not a package list (its header's length is not the file's)";
    return false;
  }
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  bool ended = false;
  while (at + 4 <= bytes.size()) {
    size_t length = U32(bytes.data() + at) & 0xFFFFFF;
    if (length < 4 || length > bytes.size() - at) {
      *error = path + ": a package at offset " + std::to_string(at) + " runs past the list";
      return false;
    }
    if (bytes[at + 3] == EFI_HII_PACKAGE_END) {
      ended = true;
      break;
    }
    at += length;
  }
  if (!ended) {
    *error = path + ": the package list has no END package";
    return false;
  }
  *list = std::move(bytes);
  return true;
}

bool PublishPackageLists(host::Machine &machine, const std::vector<Bytes> &lists, std::string *error) {
  Published().clear();
  for (size_t i = 0; i < lists.size(); i++) {
    // Each file's driver has a device path of its own.
    EFI_GUID device = {0x5E7A0C31, 0x9D42, 0x4F18, {0xA6, 0x3B, 0x20, 0x71, 0xC4, 0x8E, uint8_t(i >> 8), uint8_t(i)}};
    auto driver = std::make_unique<HiiFormsDriver>(machine.system_table(), device, std::vector<Bytes>{lists[i]},
                                                   HiiFormsDriver::Storage::Memory);
    if (!driver->Install(error)) return false;
    machine.log.Write("forms", "published package list %zu (%zu bytes) as a driver of its own", i + 1, lists[i].size());
    Published().push_back(std::move(driver));
  }
  return true;
}

bool WriteFormModelDump(host::Machine &machine, const std::string &path, std::string *error) {
  // The setup driver's library constructors keep the tables; without a started driver
  // the engine still runs against this machine.
  if (gST != machine.system_table()) RunLibraryConstructors(machine.firmware_image_handle(), machine.system_table());
  EFI_STATUS status = ParseAllFormSets();
  if (EFI_ERROR(status)) {
    *error = "the forms could not be parsed (status 0x" + std::to_string(status) + ")";
    FreeFormEngineState();
    return false;
  }
  std::string text = FormModelText();
  // The boot ends after the dump: the engine's parse state goes with the model.
  FreeFormEngineState();
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    *error = "cannot write the form model to " + path;
    return false;
  }
  machine.log.Write("forms", "form model written to %s", path.c_str());
  return true;
}

}  // namespace fwtools
