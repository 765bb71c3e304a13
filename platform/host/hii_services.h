// The HII services of the simulated machine, as one unit the machine installs: the HII
// database, string, font and configuration-routing protocols (one handle), Unicode
// collation 2 and 1 (one handle) and device path to text (one handle); the system font;
// and the package lists that images carry as EFI_HII_PACKAGE_LIST_PROTOCOL.
//
// One set of services exists per machine. InstallHiiServices creates it and keeps it
// until RemoveHiiServices, until services are installed on the next machine, or until
// the process ends; the machine's owner should call RemoveHiiServices while the machine
// still exists (from ~Machine, before its members go), so nothing outlives it.
//
// The system font is a package list holding one simplified font package, as fw-fontbuild
// writes it. It is read from the file the board description names:
//   [hii]
//   system-font = FILE        (relative to the board's directory)
// and registered in the HII database like any driver's fonts. Without the key the
// machine has no glyphs (GetGlyph answers EFI_WARN_UNKNOWN_GLYPH with a blank cell).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/board.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_font.h"
#include "uefi/protocol/hii_string.h"
#include "uefi/protocol/unicode_collation.h"

namespace host {

class Machine;
class HiiDatabase;

// The package-list GUID fw-fontbuild gives the system font.
inline constexpr EFI_GUID kSystemFontPackageListGuid = {
    0x3F8C6A51, 0x2B7D, 0x4E19, {0xA6, 0x0C, 0x5D, 0x91, 0xE2, 0x47, 0xB8, 0x13}};

class HiiServices {
 public:
  explicit HiiServices(Machine &machine);
  ~HiiServices();
  HiiServices(const HiiServices &) = delete;
  HiiServices &operator=(const HiiServices &) = delete;

  Machine &machine() { return machine_; }
  HiiDatabase &database() { return *database_; }
  EFI_HII_DATABASE_PROTOCOL *database_protocol();
  EFI_HII_STRING_PROTOCOL *string_protocol();
  EFI_HII_FONT_PROTOCOL *font_protocol();
  EFI_HII_CONFIG_ROUTING_PROTOCOL *config_routing_protocol();
  EFI_UNICODE_COLLATION_PROTOCOL *collation_protocol() { return &collation_; }
  EFI_UNICODE_COLLATION_PROTOCOL *collation2_protocol() { return &collation2_; }
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *device_path_to_text_protocol() { return &path_to_text_; }

  // Installs the protocols on their handles (once); Uninstall takes them and the attached
  // package lists off again (only while the machine lives).
  EFI_STATUS Install();
  void Uninstall();

  // Registers a system font package list (fw-fontbuild's output); false with a message
  // when the HII database refuses it. Several fonts (each with its own package-list GUID)
  // add up: a character takes its glyph from the first font that has one.
  bool LoadSystemFont(const std::vector<uint8_t> &package_list, std::string *error);
  bool LoadSystemFontFile(const std::string &path, std::string *error);

  // Installs EFI_HII_PACKAGE_LIST_PROTOCOL on `image` with a copy of `package_list` (its
  // framing is checked first: header, package lengths, END). The copy lives as long as
  // the services.
  bool AttachPackageList(EFI_HANDLE image, const std::vector<uint8_t> &package_list,
                         std::string *error);

 private:
  Machine &machine_;
  std::unique_ptr<HiiDatabase> database_;
  EFI_UNICODE_COLLATION_PROTOCOL collation_{};
  EFI_UNICODE_COLLATION_PROTOCOL collation2_{};
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL path_to_text_{};
  EFI_HANDLE hii_handle_ = nullptr;
  EFI_HANDLE collation_handle_ = nullptr;
  EFI_HANDLE path_to_text_handle_ = nullptr;
  // Package lists attached to images: the handle and an 8-byte aligned copy.
  std::vector<std::pair<EFI_HANDLE, std::unique_ptr<std::vector<uint64_t>>>> attached_;
};

// Creates and installs the HII services of `machine`, with the system font the board
// names ([hii] system-font). Null with a message when the font cannot be read or is
// refused; the services are then not installed. A second call for the same machine
// returns the services it already has.
HiiServices *InstallHiiServices(Machine &machine, const BoardDescription &board, std::string *error);
// The services installed on `machine`, or null.
HiiServices *FindHiiServices(Machine &machine);
// Uninstalls the services of `machine` (which must still exist) and frees them.
void RemoveHiiServices(Machine &machine);

// Attaches a package list file (as fw-strpkg writes it) to a loaded image's handle as
// EFI_HII_PACKAGE_LIST_PROTOCOL, the way firmware publishes an image's HII resources.
// False with a message when there are no HII services, the file cannot be read or its
// framing is bad, or the install fails.
bool AttachPackageListToImage(Machine &machine, EFI_HANDLE image, const std::string &path,
                              std::string *error);
bool AttachPackageListToImage(Machine &machine, EFI_HANDLE image,
                              const std::vector<uint8_t> &package_list, std::string *error);

}  // namespace host
