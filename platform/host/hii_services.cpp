// Installation of the simulated machine's HII services, the system font and the package
// lists of images (see hii_services.h).
#include "platform/host/hii_services.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/host/device_path_to_text_protocol.h"
#include "platform/host/hii_database.h"
#include "platform/host/host_files.h"
#include "platform/host/machine.h"
#include "platform/host/unicode_collation.h"
#include "uefi/protocol/hii_package_list.h"

namespace host {

namespace {

// The services of the machine that exists now (one machine per process at a time).
struct Slot {
  // Only compared by address, never dereferenced here, so it may still hold the address of a
  // machine that no longer exists.
  Machine *machine = nullptr;
  std::unique_ptr<HiiServices> services;
};
// The slot is a function-local static: it is built on the first call and every later call returns
// the same object.
Slot &CurrentSlot() {
  static Slot slot;
  return slot;
}

// Tolerates a null `error`, and the constant false result lets callers report and return in one
// statement.
bool Fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

}  // namespace

HiiServices::HiiServices(Machine &machine)
    : machine_(machine), database_(std::make_unique<HiiDatabase>(machine)) {
  // The flag follows the GUID each table is published under in Install: false for the first
  // collation protocol, true for collation 2.
  InitUnicodeCollation(&collation_, false);
  InitUnicodeCollation(&collation2_, true);
  InitDevicePathToText(&path_to_text_);
}

// Defined here because the header only forward-declares HiiDatabase, and destroying the unique_ptr
// needs the complete type. It does not call Uninstall, so on a living machine the protocols have
// to be taken off before the object goes.
HiiServices::~HiiServices() = default;

// These accessors hand out the database's own interface pointers. Uninstall passes them again to
// remove what Install registered, and FindHiiServices compares one with what the machine reports,
// so they must stay the same for the life of the services.
EFI_HII_DATABASE_PROTOCOL *HiiServices::database_protocol() { return database_->database_protocol(); }
EFI_HII_STRING_PROTOCOL *HiiServices::string_protocol() { return database_->string_protocol(); }
EFI_HII_FONT_PROTOCOL *HiiServices::font_protocol() { return database_->font_protocol(); }
EFI_HII_CONFIG_ROUTING_PROTOCOL *HiiServices::config_routing_protocol() {
  return database_->config_routing_protocol();
}

EFI_STATUS HiiServices::Install() {
  // A set hii_handle_ doubles as the mark that installation has begun. An error further down
  // returns at once and leaves the earlier handles in place; the caller then runs Uninstall, as
  // InstallHiiServices does.
  if (hii_handle_) return EFI_ALREADY_STARTED;
  EFI_STATUS s = machine_.protocols.InstallMultiple(
      &hii_handle_, {{&gEfiHiiDatabaseProtocolGuid, database_protocol()},
                     {&gEfiHiiStringProtocolGuid, string_protocol()},
                     {&gEfiHiiFontProtocolGuid, font_protocol()},
                     {&gEfiHiiConfigRoutingProtocolGuid, config_routing_protocol()}});
  if (EFI_ERROR(s)) return s;
  s = machine_.protocols.InstallMultiple(&collation_handle_,
                                         {{&gEfiUnicodeCollation2ProtocolGuid, &collation2_},
                                          {&gEfiUnicodeCollationProtocolGuid, &collation_}});
  if (EFI_ERROR(s)) return s;
  s = machine_.protocols.Install(&path_to_text_handle_, &gEfiDevicePathToTextProtocolGuid, &path_to_text_);
  if (EFI_ERROR(s)) return s;
  machine_.log.Write("hii", "HII database, string, font and configuration routing installed");
  return EFI_SUCCESS;
}

void HiiServices::Uninstall() {
  for (auto &a : attached_) {
    // An image's handle may have disappeared since the list was attached, so it is looked up
    // before it is used.
    if (machine_.protocols.IsHandle(a.first))
      machine_.protocols.Uninstall(a.first, &gEfiHiiPackageListProtocolGuid, a.second->data());
  }
  // Each handle is tested on its own, so this also cleans up after an Install that stopped
  // partway.
  if (path_to_text_handle_)
    machine_.protocols.Uninstall(path_to_text_handle_, &gEfiDevicePathToTextProtocolGuid, &path_to_text_);
  if (collation_handle_)
    machine_.protocols.UninstallMultiple(collation_handle_,
                                         {{&gEfiUnicodeCollation2ProtocolGuid, &collation2_},
                                          {&gEfiUnicodeCollationProtocolGuid, &collation_}});
  if (hii_handle_)
    machine_.protocols.UninstallMultiple(hii_handle_, {{&gEfiHiiDatabaseProtocolGuid, database_protocol()},
                                                       {&gEfiHiiStringProtocolGuid, string_protocol()},
                                                       {&gEfiHiiFontProtocolGuid, font_protocol()},
                                                       {&gEfiHiiConfigRoutingProtocolGuid,
                                                        config_routing_protocol()}});
  // Cleared handles make a repeated call skip the three blocks above and let Install run again.
  hii_handle_ = collation_handle_ = path_to_text_handle_ = nullptr;
}

bool HiiServices::LoadSystemFont(const std::vector<uint8_t> &package_list, std::string *error) {
  if (package_list.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER))
    return Fail(error, "system font: shorter than a package-list header");
  EFI_HII_PACKAGE_LIST_HEADER header;
  memcpy(&header, package_list.data(), sizeof(header));
  // NewPackageList gets a pointer and no size, so the length in the header is all it can go by. It
  // must equal the bytes really held before the call is made.
  if (header.PackageLength != package_list.size())
    return Fail(error, "system font: the package-list length does not match the file");
  // An aligned copy: the database reads the header in place.
  std::vector<uint64_t> aligned((package_list.size() + 7) / 8);
  // The word count is rounded up so that the tail fits: 21 bytes give (21 + 7) / 8 = 3 words, or
  // 24 bytes, with the unused end left zero.
  memcpy(aligned.data(), package_list.data(), package_list.size());
  EFI_HII_HANDLE handle = nullptr;
  EFI_STATUS s = database_->NewPackageList(
      reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(aligned.data()), nullptr, &handle);
  if (EFI_ERROR(s)) return Fail(error, "system font: refused by the HII database (see the machine log)");
  machine_.log.Write("hii", "system font registered: %zu glyphs", database_->glyph_count());
  return true;
}

bool HiiServices::LoadSystemFontFile(const std::string &path, std::string *error) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path, &bytes)) return Fail(error, "cannot read the system font " + path);
  // The inner message goes to a local string so that the path can be put in front of it even when
  // the caller passed a null `error`.
  std::string e;
  if (!LoadSystemFont(bytes, &e)) return Fail(error, path + ": " + e);
  return true;
}

bool HiiServices::AttachPackageList(EFI_HANDLE image, const std::vector<uint8_t> &package_list,
                                    std::string *error) {
  std::vector<PackageView> views;
  std::string e;
  if (package_list.size() > kMaxPackageListSize)
    return Fail(error, "package list larger than the database takes");
  if (!ParsePackageList(package_list.data(), package_list.size(), &views, &e))
    return Fail(error, "package list: " + e);
  EFI_HII_PACKAGE_LIST_HEADER header;
  // The framing check above has already established that a whole header is present, so this copy
  // stays inside the vector.
  memcpy(&header, package_list.data(), sizeof(header));
  if (header.PackageLength != package_list.size())
    return Fail(error, "package list: PackageLength does not match its size");
  // Held on the heap because the protocol interface is the address of this buffer. Rounded up to
  // whole 8-byte words, as in LoadSystemFont.
  auto copy = std::make_unique<std::vector<uint64_t>>((package_list.size() + 7) / 8);
  memcpy(copy->data(), package_list.data(), package_list.size());
  // Install takes the handle by address, so it gets a local copy and `image` keeps the value
  // recorded in attached_.
  EFI_HANDLE handle = image;
  EFI_STATUS s = machine_.protocols.Install(&handle, &gEfiHiiPackageListProtocolGuid, copy->data());
  if (EFI_ERROR(s)) return Fail(error, "installing the package-list protocol failed");
  machine_.log.Write("hii", "package list %s attached to an image (%zu packages)",
                     GuidToString(header.PackageListGuid).c_str(), views.size());
  // Moving the unique_ptr leaves the buffer where it is, so the installed pointer stays valid here
  // and when attached_ grows. Recorded only after a successful install, so Uninstall removes just
  // what was really attached.
  attached_.push_back({image, std::move(copy)});
  return true;
}

HiiServices *InstallHiiServices(Machine &machine, const BoardDescription &board, std::string *error) {
  if (HiiServices *existing = FindHiiServices(machine)) return existing;
  // Services left from an earlier machine: that machine is gone, so nothing is uninstalled.
  Slot &slot = CurrentSlot();
  // The slot is emptied before the new services are built, so if a step below fails,
  // FindHiiServices answers null.
  slot.services.reset();
  slot.machine = nullptr;
  auto services = std::make_unique<HiiServices>(machine);
  auto it = board.raw.find("hii.system-font");
  if (it != board.raw.end() && !it->second.empty()) {
    // If the key holds several values, the last one counts.
    std::string path = it->second.back();
    // With board directory "boards/a", the value "font.bin" becomes "boards/a/font.bin", while
    // "/fonts/font.bin" is used unchanged.
    if (!path.empty() && path[0] != '/' && !board.dir.empty()) path = board.dir + "/" + path;
    // The font is loaded before any protocol is installed, so a failure here only has to drop the
    // local object.
    if (!services->LoadSystemFontFile(path, error)) return nullptr;
  }
  if (EFI_ERROR(services->Install())) {
    // Must run before `services` is destroyed on return: the protocols installed so far point into
    // that object.
    services->Uninstall();
    Fail(error, "installing the HII protocols failed");
    return nullptr;
  }
  // Filled only after everything succeeded. The slot owns the services; callers get a plain
  // pointer that is valid until the slot is reset.
  slot.machine = &machine;
  slot.services = std::move(services);
  return slot.services.get();
}

HiiServices *FindHiiServices(Machine &machine) {
  Slot &slot = CurrentSlot();
  if (slot.machine != &machine || !slot.services) return nullptr;
  // A machine at the address of an earlier one: the services are its only if it carries
  // their database protocol.
  void *found = nullptr;
  if (EFI_ERROR(machine.protocols.LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &found)) ||
      found != slot.services->database_protocol())
    return nullptr;
  return slot.services.get();
}

void RemoveHiiServices(Machine &machine) {
  HiiServices *services = FindHiiServices(machine);
  if (!services) return;
  // Uninstall comes before the reset because the machine's protocol entries point into the
  // services and their package-list copies. When nothing is installed the function has already
  // returned, so a second call does nothing.
  services->Uninstall();
  Slot &slot = CurrentSlot();
  slot.services.reset();
  slot.machine = nullptr;
}

bool AttachPackageListToImage(Machine &machine, EFI_HANDLE image, const std::vector<uint8_t> &package_list,
                              std::string *error) {
  // Looked up on each call, so the list always goes to the services that `machine` carries now.
  HiiServices *services = FindHiiServices(machine);
  if (!services) return Fail(error, "the machine has no HII services");
  return services->AttachPackageList(image, package_list, error);
}

bool AttachPackageListToImage(Machine &machine, EFI_HANDLE image, const std::string &path,
                              std::string *error) {
  std::vector<uint8_t> bytes;
  // The file is read before the services are looked up, so an unreadable file is reported first
  // even on a machine without HII services.
  if (!ReadRegularFile(path, &bytes)) return Fail(error, "cannot read the package list " + path);
  std::string e;
  if (!AttachPackageListToImage(machine, image, bytes, &e)) return Fail(error, path + ": " + e);
  return true;
}

}  // namespace host
