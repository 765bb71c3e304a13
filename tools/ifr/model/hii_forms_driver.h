// A driver with HII forms, as the simulated machine runs one: it makes a driver handle with
// a device path of its own, registers its package lists with the HII database under that
// handle and installs EFI_HII_CONFIG_ACCESS_PROTOCOL on it, serving the buffer and
// name/value varstores its forms declare (UEFI 2.x section 35.5). A varstore's bytes live
// in memory or in NVRAM variables of the same GUID and name (each name of a name/value
// varstore a variable of its own). Callbacks are recorded and answered with success.
//
// The driver works only through the system table it is given, like a real driver, so the
// same object serves a test's machine, a package list the simulator was given on its
// command line and the board's platform driver.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/hii/package_writer.h"
#include "uefi/ifr.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/uefi.h"

namespace fwtools {

// What a forms package declares, read with bounded walks: its varstores, and for each
// name of a name/value varstore the width of the question that uses it.
struct FormsVarstore {
  enum Kind { Buffer, NameValue, Efi } kind = Buffer;
  uint16_t id = 0;
  EFI_GUID guid{};
  std::string name;  // buffer and EFI varstores
  uint16_t size = 0;
  uint32_t attributes = 0;
  std::map<uint16_t, uint16_t> name_widths;  // name/value: name string id -> width
};

// The varstores of a package list's forms packages; malformed ops end the walk.
std::vector<FormsVarstore> ReadFormsVarstores(const Bytes &package_list);
// The first forms package of a package list (empty when it has none).
Bytes FirstFormsPackage(const Bytes &package_list);
// The standard defaults of a buffer varstore's questions laid into a zeroed image of its
// size: ONE_OF_OPTION and CHECKBOX default flags and DEFAULT ops of store 0 with constants.
Bytes VarstoreDefaultImage(const Bytes &package_list, const FormsVarstore &store);

// The standard defaults of each name of a name/value varstore (by the name's string id),
// each as many bytes wide as its question.
std::map<uint16_t, Bytes> NameValueDefaults(const Bytes &package_list, const FormsVarstore &store);

class HiiFormsDriver {
 public:
  enum class Storage { Memory, Nvram };
  struct CallbackRecord {
    EFI_BROWSER_ACTION action;
    EFI_QUESTION_ID question;
    uint8_t type;
    uint64_t number;
  };

  // `device_guid` names the driver's vendor device path (and so its PATH= in configuration
  // strings). Memory stores start with their standard defaults.
  HiiFormsDriver(EFI_SYSTEM_TABLE *system_table, const EFI_GUID &device_guid, std::vector<Bytes> package_lists,
                 Storage storage);
  ~HiiFormsDriver();
  HiiFormsDriver(const HiiFormsDriver &) = delete;
  HiiFormsDriver &operator=(const HiiFormsDriver &) = delete;

  // Installs the device path and configuration access on a new handle, then registers the
  // package lists. False with a message when a step fails.
  bool Install(std::string *error);
  // Removes the package lists from the HII database and uninstalls the protocols.
  void Uninstall();

  EFI_HANDLE driver_handle() const { return handle_; }
  const std::vector<EFI_HII_HANDLE> &hii_handles() const { return hii_handles_; }
  const std::vector<CallbackRecord> &callbacks() const { return callbacks_; }
  size_t extract_calls() const { return extract_calls_; }
  size_t route_calls() const { return route_calls_; }
  const std::vector<std::u16string> &routed() const { return routed_; }

  // The bytes a varstore holds now (memory or NVRAM); empty when it has none.
  Bytes BufferValue(const std::string &name) const;
  Bytes NameValue(const std::u16string &name) const;
  void SetBufferValue(const std::string &name, const Bytes &bytes);
  void SetNameValue(const std::u16string &name, const Bytes &bytes);

  // EFIAPI entry points reach the object through this.
  struct Instance {
    EFI_HII_CONFIG_ACCESS_PROTOCOL protocol;
    HiiFormsDriver *owner;
  };

  EFI_STATUS Extract(const CHAR16 *request, EFI_STRING *progress, EFI_STRING *results);
  EFI_STATUS Route(const CHAR16 *configuration, EFI_STRING *progress);
  EFI_STATUS Callback(EFI_BROWSER_ACTION action, EFI_QUESTION_ID question, uint8_t type, EFI_IFR_TYPE_VALUE *value);

 private:
  struct Store {
    FormsVarstore decl;
    Bytes memory;                                   // buffer varstores in memory
    std::map<std::u16string, Bytes> names;          // name/value varstores in memory
    std::map<std::u16string, uint16_t> name_width;  // name/value: width by name
  };
  Store *FindStore(const EFI_GUID &guid, const std::u16string *name);
  bool ReadStore(const Store &s, const std::u16string *name, Bytes *out) const;
  bool WriteStore(Store &s, const std::u16string *name, const Bytes &bytes);
  void LearnNames();
  EFI_STRING PoolString(const std::u16string &text);

  EFI_SYSTEM_TABLE *st_;
  EFI_GUID device_guid_;
  std::vector<Bytes> package_lists_;
  Storage storage_;
  std::vector<Store> stores_;
  Bytes device_path_;
  Instance instance_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<EFI_HII_HANDLE> hii_handles_;
  std::vector<CallbackRecord> callbacks_;
  std::vector<std::u16string> routed_;
  size_t extract_calls_ = 0;
  size_t route_calls_ = 0;
};

}  // namespace fwtools
