// EFI_HII_DATABASE_PROTOCOL of the simulated machine (UEFI 2.x section 34.8): package
// lists of every driver, the package notifications the form browser relies on, export.
//
// Order of notifications: a package is in the database when its NEW_PACK or ADD_PACK
// notification runs (NewPackageList and UpdatePackageList add packages one by one, in
// the list's order, each followed by its notification), and still in it when its
// REMOVE_PACK notification runs (each package is removed right after its notification).
// A notify function may call back into the database (ExportPackageLists, string reads);
// the walks re-find their packages after every call, so a notify that removes or changes
// packages cannot make the database read freed records.
#include "platform/host/hii_database.h"

#include <cstring>

#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"

namespace host {

namespace {

// Works only because `protocol` is the first member of HiiInstance: the address the caller holds
// as `This` is also the address of the instance, so `owner` can be read behind the table. A copied
// table has no such neighbour, so entry points must be called with the pointer the database gave
// out.
HiiDatabase *Owner(const EFI_HII_DATABASE_PROTOCOL *This) {
  return This ? reinterpret_cast<const HiiInstance<EFI_HII_DATABASE_PROTOCOL> *>(This)->owner : nullptr;
}

// Bits RegisterPackageNotify accepts; a bit outside this mask makes a registration fail.
constexpr EFI_HII_DATABASE_NOTIFY_TYPE kAllNotifyTypes =
    EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK |
    EFI_HII_DATABASE_NOTIFY_EXPORT_PACK | EFI_HII_DATABASE_NOTIFY_ADD_PACK;

// Packs a package header into its 32-bit form: length in the low 24 bits, type in the top 8. An
// end package (type 0xDF) of 4 bytes gives 0xDF000004. The length must stay below 0x1000000, or it
// would run into the type.
uint32_t PackageWord(size_t length, uint8_t type) { return uint32_t(length) | (uint32_t(type) << 24); }

// The matching key of UpdatePackageList: the type, and the GUID of GUID packages.
bool SameKind(const HiiPackage &a, const HiiPackage &b) {
  if (a.type != b.type) return false;
  if (a.type != EFI_HII_PACKAGE_TYPE_GUID) return true;
  // Both GUIDs exist here, since MakePackage refuses a GUID package too short to hold one.
  return EfiGuidEqual(a.guid(), b.guid());
}

// The Db entry points that take part in the database share one pattern: a null `This` gives
// EFI_INVALID_PARAMETER, and the other arguments go unchecked to the method of the same name,
// which validates them.
EFI_STATUS EFIAPI DbNewPackageList(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                   CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                   CONST EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle) {
  HiiDatabase *db = Owner(This);
  return db ? db->NewPackageList(PackageList, DriverHandle, Handle) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI DbRemovePackageList(CONST EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
  HiiDatabase *db = Owner(This);
  return db ? db->RemovePackageList(Handle) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI DbUpdatePackageList(CONST EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                      CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList) {
  HiiDatabase *db = Owner(This);
  return db ? db->UpdatePackageList(Handle, PackageList) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI DbListPackageLists(CONST EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                     CONST EFI_GUID *PackageGuid, UINTN *HandleBufferLength,
                                     EFI_HII_HANDLE *Handle) {
  HiiDatabase *db = Owner(This);
  return db ? db->ListPackageLists(PackageType, PackageGuid, HandleBufferLength, Handle)
            : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI DbExportPackageLists(CONST EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                       UINTN *BufferSize, EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  HiiDatabase *db = Owner(This);
  return db ? db->ExportPackageLists(Handle, BufferSize, Buffer) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI DbRegisterPackageNotify(CONST EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                          CONST EFI_GUID *PackageGuid,
                                          CONST EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                          EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                          EFI_HANDLE *NotifyHandle) {
  HiiDatabase *db = Owner(This);
  return db ? db->RegisterPackageNotify(PackageType, PackageGuid, PackageNotifyFn, NotifyType,
                                        NotifyHandle)
            : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI DbUnregisterPackageNotify(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                            EFI_HANDLE NotificationHandle) {
  HiiDatabase *db = Owner(This);
  return db ? db->UnregisterPackageNotify(NotificationHandle) : EFI_INVALID_PARAMETER;
}
// Keyboard layouts: nothing on this machine publishes or reads them.
EFI_STATUS EFIAPI DbFindKeyboardLayouts(CONST EFI_HII_DATABASE_PROTOCOL *, UINT16 *, EFI_GUID *) {
  // The three keyboard entries leave their output arguments untouched, so a caller must look at
  // the status first.
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DbGetKeyboardLayout(CONST EFI_HII_DATABASE_PROTOCOL *, CONST EFI_GUID *, UINT16 *,
                                      EFI_HII_KEYBOARD_LAYOUT *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DbSetKeyboardLayout(CONST EFI_HII_DATABASE_PROTOCOL *, CONST EFI_GUID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DbGetPackageListHandle(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                         EFI_HII_HANDLE PackageListHandle, EFI_HANDLE *DriverHandle) {
  HiiDatabase *db = Owner(This);
  return db ? db->GetPackageListHandle(PackageListHandle, DriverHandle) : EFI_INVALID_PARAMETER;
}

}  // namespace

// Fills the table only; InitProtocols has set `owner` beforehand. Each entry needs a function,
// even an unsupported one, because drivers call through the pointers without testing them.
void InitHiiDatabaseProtocol(HiiInstance<EFI_HII_DATABASE_PROTOCOL> *instance) {
  EFI_HII_DATABASE_PROTOCOL &p = instance->protocol;
  p.NewPackageList = DbNewPackageList;
  p.RemovePackageList = DbRemovePackageList;
  p.UpdatePackageList = DbUpdatePackageList;
  p.ListPackageLists = DbListPackageLists;
  p.ExportPackageLists = DbExportPackageLists;
  p.RegisterPackageNotify = DbRegisterPackageNotify;
  p.UnregisterPackageNotify = DbUnregisterPackageNotify;
  p.FindKeyboardLayouts = DbFindKeyboardLayouts;
  p.GetKeyboardLayout = DbGetKeyboardLayout;
  p.SetKeyboardLayout = DbSetKeyboardLayout;
  p.GetPackageListHandle = DbGetPackageListHandle;
}

// The GUID follows the 4-byte package header. The result points into `bytes`, so it lasts only
// until the package is removed or its bytes change.
const EFI_GUID *HiiPackage::guid() const {
  if (type != EFI_HII_PACKAGE_TYPE_GUID || bytes.size() < sizeof(EFI_HII_GUID_PACKAGE_HDR)) return nullptr;
  return reinterpret_cast<const EFI_GUID *>(bytes.data() + sizeof(EFI_HII_PACKAGE_HEADER));
}

HiiDatabase::HiiDatabase(Machine &machine) : machine_(machine) { InitProtocols(); }

HiiDatabase::~HiiDatabase() = default;

void HiiDatabase::InitProtocols() {
  // The four instances keep the address of this object, which is why the class can't be copied: a
  // copied table would still lead to the old database.
  database_.owner = string_.owner = font_.owner = routing_.owner = this;
  InitHiiDatabaseProtocol(&database_);
  InitHiiStringProtocol(&string_);
  InitHiiFontProtocol(&font_);
  InitHiiConfigRoutingProtocol(&routing_);
}

// The copy belongs to the caller, who frees it to the pool. The size includes the terminator: "AB"
// takes (2 + 1) * 2 = 6 bytes, and c_str() supplies the final zero that memcpy takes along.
CHAR16 *HiiPoolString(Machine &machine, const std::u16string &text) {
  void *p = nullptr;
  size_t bytes = (text.size() + 1) * sizeof(CHAR16);
  if (machine.pool.Allocate(EfiBootServicesData, bytes, &p) != EFI_SUCCESS) return nullptr;
  memcpy(p, text.c_str(), bytes);
  return static_cast<CHAR16 *>(p);
}

// Compares addresses and doesn't dereference the handle, so a stale or made-up value simply yields
// null.
HiiPackageList *HiiDatabase::Find(EFI_HII_HANDLE handle) const {
  if (!handle) return nullptr;
  for (auto &l : lists_) {
    // A removed list keeps its record with `live` cleared, so its old handle is recognised here
    // and refused.
    if (l.get() == handle) return l->live ? l.get() : nullptr;
  }
  return nullptr;
}

// Returns a snapshot. The pointers stay good while notify functions register or remove lists,
// because records sit on the heap and aren't erased from lists_; a caller that runs notify
// functions has to test `live` again.
std::vector<HiiPackageList *> HiiDatabase::LiveLists() const {
  std::vector<HiiPackageList *> out;
  for (auto &l : lists_) {
    if (l->live) out.push_back(l.get());
  }
  return out;
}

// Looks up by serial rather than by index or address: an index shifts when an earlier package is
// erased and a freed address can be reused, while next_serial_ only counts up. Null means the
// package has gone.
HiiPackage *HiiDatabase::FindPackage(HiiPackageList *list, uint64_t serial) const {
  for (auto &p : list->packages) {
    if (p->serial == serial) return p.get();
  }
  return nullptr;
}

// --- Decoding ----------------------------------------------------------------------------

std::unique_ptr<HiiPackage> HiiDatabase::MakePackage(uint8_t type, const uint8_t *data, size_t size,
                                                     std::string *error) {
  // Validates one package and copies it; on failure returns null with the reason in `error`.
  // `data` starts at the package header. The serial stays 0 until AddPackage assigns one.
  auto pkg = std::make_unique<HiiPackage>();
  pkg->type = type;
  switch (type) {
    case EFI_HII_PACKAGE_TYPE_GUID:
      if (size < sizeof(EFI_HII_GUID_PACKAGE_HDR)) {
        *error = "GUID package shorter than its GUID";
        return nullptr;
      }
      break;
    case EFI_HII_PACKAGE_STRINGS: {
      auto strings = std::make_unique<HiiStringPackage>();
      if (!HiiStringPackage::Parse(data, size, strings.get(), error)) return nullptr;
      // The decoded form is kept beside the raw bytes: string operations work on the former,
      // ExportPackageLists copies the latter.
      pkg->strings = std::move(strings);
      break;
    }
    case EFI_HII_PACKAGE_SIMPLE_FONTS: {
      // The parse serves as a check only; the view is dropped and the raw bytes are kept.
      SimpleFontView view;
      if (!ParseSimpleFontPackage(data, size, &view, error)) return nullptr;
      break;
    }
    case EFI_HII_PACKAGE_DEVICE_PATH:
      if (!CheckDevicePathPackage(data, size, error)) return nullptr;
      break;
    default:
      // Forms, fonts, images, animations, keyboard layouts and system packages are kept
      // as they are; their readers bound their own walks.
      break;
  }
  // The package owns its bytes, so the driver may free or reuse its list once the call returns.
  pkg->bytes.assign(data, data + size);
  return pkg;
}

// Turns a caller's list into packages without touching the stored lists, so both callers can
// refuse bad input before changing anything. On failure `packages` may already hold the entries
// decoded so far; callers discard it.
EFI_STATUS HiiDatabase::DecodeList(const EFI_HII_PACKAGE_LIST_HEADER *list,
                                   std::vector<std::unique_ptr<HiiPackage>> *packages) {
  size_t size = list->PackageLength;
  // Bounds the length before anything past the header is read. The caller must supply at least the
  // 20 header bytes, since PackageLength itself comes from there.
  if (size < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || size > kMaxPackageListSize) {
    machine_.log.Write("hii", "package list refused: PackageLength %zu is out of range", size);
    return EFI_INVALID_PARAMETER;
  }
  const uint8_t *data = reinterpret_cast<const uint8_t *>(list);
  std::vector<PackageView> views;
  std::string error;
  if (!ParsePackageList(data, size, &views, &error)) {
    machine_.log.Write("hii", "package list refused: %s", error.c_str());
    return EFI_INVALID_PARAMETER;
  }
  for (const PackageView &v : views) {
    // Offsets count from the start of the list, header included.
    auto pkg = MakePackage(v.type, data + v.offset, v.length, &error);
    if (!pkg) {
      machine_.log.Write("hii", "package list refused: package of type 0x%02X at offset %zu: %s",
                         v.type, v.offset, error.c_str());
      return EFI_INVALID_PARAMETER;
    }
    packages->push_back(std::move(pkg));
  }
  return EFI_SUCCESS;
}

// --- Notifications -------------------------------------------------------------------------

void HiiDatabase::Dispatch(HiiPackageList *list, uint64_t package_serial,
                           EFI_HII_DATABASE_NOTIFY_TYPE type) {
  // The first lookup serves the filter below; the pointer is fetched again before each call.
  HiiPackage *pkg = FindPackage(list, package_serial);
  if (!pkg) return;
  // Collect first: a notify function may register or unregister notifications.
  std::vector<uint64_t> targets;
  for (auto &n : notifies_) {
    // `types` is a mask, so one registration can serve several events, but it covers a single
    // package type.
    if (!(n->types & type) || n->type != pkg->type) continue;
    if (n->has_guid && !EfiGuidEqual(&n->guid, pkg->guid())) continue;
    targets.push_back(n->serial);
  }
  // Notifications registered during this walk aren't called for this event, and ones unregistered
  // during it are skipped. With targets 5 and 7, if function 5 unregisters 7, the search for 7
  // leaves `n` null and the loop moves on.
  for (uint64_t serial : targets) {
    Notify *n = nullptr;
    for (auto &r : notifies_) {
      if (r->serial == serial) n = r.get();
    }
    // Reading `list->live` is valid even after a function removed the list, because its record
    // stays in lists_.
    pkg = list->live ? FindPackage(list, package_serial) : nullptr;
    if (!n || !pkg) continue;
    // The function sees the stored bytes, not a copy, and a null GUID for packages of other types.
    // It may unregister itself: `n` is not read again after the call.
    n->fn(pkg->type, pkg->guid(), reinterpret_cast<const EFI_HII_PACKAGE_HEADER *>(pkg->bytes.data()),
          static_cast<EFI_HII_HANDLE>(list), type);
  }
}

void HiiDatabase::AddPackage(HiiPackageList *list, std::unique_ptr<HiiPackage> package,
                             EFI_HII_DATABASE_NOTIFY_TYPE notify) {
  package->serial = next_serial_++;
  // Saved before the move below empties `package`; Dispatch needs it to find the package in the
  // list.
  uint64_t serial = package->serial;
  if (package->type == EFI_HII_PACKAGE_SIMPLE_FONTS) glyphs_dirty_ = true;
  list->packages.push_back(std::move(package));
  Dispatch(list, serial, notify);
}

// Searches the list only after the notifications have run, as they may have changed it. If a
// function already removed this package, the loop finds nothing and the call ends quietly.
void HiiDatabase::RemovePackage(HiiPackageList *list, uint64_t serial) {
  Dispatch(list, serial, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
  for (auto it = list->packages.begin(); it != list->packages.end(); ++it) {
    if ((*it)->serial == serial) {
      // Marked after the notifications, not before: while they ran, the font was still part of the
      // list, so an index built then would include it.
      if ((*it)->type == EFI_HII_PACKAGE_SIMPLE_FONTS) glyphs_dirty_ = true;
      list->packages.erase(it);
      return;
    }
  }
}

// --- Protocol operations -------------------------------------------------------------------

EFI_STATUS HiiDatabase::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, EFI_HANDLE driver,
                                       EFI_HII_HANDLE *handle) {
  // Nothing is stored until the list has been decoded and the duplicate check has passed, so a
  // refused call leaves the database and `*handle` as they were.
  if (!list || !handle) return EFI_INVALID_PARAMETER;
  std::vector<std::unique_ptr<HiiPackage>> packages;
  EFI_STATUS status = DecodeList(list, &packages);
  if (EFI_ERROR(status)) return status;
  // One driver publishes one list of a GUID (the same list may serve several drivers).
  for (HiiPackageList *l : LiveLists()) {
    // Both must match. A null driver counts as a value like the others, so a second list with the
    // same GUID and no driver is refused too.
    if (EfiGuidEqual(&l->guid, &list->PackageListGuid) && l->driver == driver) {
      machine_.log.Write("hii", "package list %s refused: the driver already registered it",
                         GuidToString(list->PackageListGuid).c_str());
      return EFI_INVALID_PARAMETER;
    }
  }
  // The driver's device path joins the list as a device-path package.
  bool has_path = false;
  // A list that brings its own device-path package keeps it, and the driver's path isn't added.
  for (auto &p : packages) has_path |= p->type == EFI_HII_PACKAGE_DEVICE_PATH;
  void *path = driver ? machine_.protocols.Find(driver, gEfiDevicePathProtocolGuid) : nullptr;
  if (path && !has_path) {
    size_t path_size = DevicePathSize(path);
    // A size of 0 means there is nothing to add; the list is registered without the path.
    if (path_size) {
      auto pkg = std::make_unique<HiiPackage>();
      pkg->type = EFI_HII_PACKAGE_DEVICE_PATH;
      // The length covers header and path. A path of 4 bytes gives length 8 and, with type 0x08,
      // the word 0x08000008.
      uint32_t word = PackageWord(sizeof(EFI_HII_PACKAGE_HEADER) + path_size, EFI_HII_PACKAGE_DEVICE_PATH);
      pkg->bytes.resize(sizeof(word) + path_size);
      memcpy(pkg->bytes.data(), &word, sizeof(word));
      memcpy(pkg->bytes.data() + sizeof(word), path, path_size);
      packages.push_back(std::move(pkg));
    }
  }

  auto record = std::make_unique<HiiPackageList>();
  record->guid = list->PackageListGuid;
  record->driver = driver;
  // Taken before the move; the record stays at this address when lists_ grows, which lets the
  // address serve as the handle.
  HiiPackageList *l = record.get();
  lists_.push_back(std::move(record));
  *handle = static_cast<EFI_HII_HANDLE>(l);
  machine_.log.Write("hii", "package list %s registered (%zu packages)",
                     GuidToString(l->guid).c_str(), packages.size());
  // The record is in lists_ and `*handle` is written before the first notification, so a notify
  // function can already use the list.
  for (auto &p : packages) {
    if (!l->live) break;  // a notify function removed the list again
    AddPackage(l, std::move(p), EFI_HII_DATABASE_NOTIFY_NEW_PACK);
  }
  return EFI_SUCCESS;
}

// `live` is cleared last, so the handle still works inside the REMOVE_PACK notifications.
EFI_STATUS HiiDatabase::RemovePackageList(EFI_HII_HANDLE handle) {
  HiiPackageList *l = Find(handle);
  if (!l) return EFI_NOT_FOUND;
  // Serials are copied first because RemovePackage erases from the vector being walked.
  std::vector<uint64_t> serials;
  for (auto &p : l->packages) serials.push_back(p->serial);
  for (uint64_t s : serials) {
    // A notify function may remove the same list in a nested call; the remaining serials are then
    // skipped.
    if (l->live) RemovePackage(l, s);
  }
  if (l->live) {
    // Picks up packages that notify functions added during the loop above. They are dropped
    // without a REMOVE_PACK notification, but fonts among them still make the glyph index stale.
    for (auto &p : l->packages) glyphs_dirty_ |= p->type == EFI_HII_PACKAGE_SIMPLE_FONTS;
    l->packages.clear();
    // The record is kept rather than erased, so that its address can't be given out as a new
    // handle.
    l->live = false;
    machine_.log.Write("hii", "package list %s removed", GuidToString(l->guid).c_str());
  }
  return EFI_SUCCESS;
}

// The list keeps the GUID and driver it was registered with; the GUID in the new header isn't
// used.
EFI_STATUS HiiDatabase::UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER *list) {
  if (!list) return EFI_INVALID_PARAMETER;
  HiiPackageList *l = Find(handle);
  if (!l) return EFI_NOT_FOUND;
  std::vector<std::unique_ptr<HiiPackage>> packages;
  // Decoding comes before any removal, so a malformed update leaves the old packages in place.
  EFI_STATUS status = DecodeList(list, &packages);
  if (EFI_ERROR(status)) return status;
  // Packages of the kinds the new list brings are replaced: removed first, each after
  // its REMOVE_PACK notification, then the new ones added with ADD_PACK.
  std::vector<uint64_t> replaced;
  // One new package replaces all old ones of its kind. A list of strings, strings, forms updated
  // with one string package ends up as forms, strings. The break records each old package once,
  // even if several new ones match it.
  for (auto &old : l->packages) {
    for (auto &p : packages) {
      if (SameKind(*old, *p)) {
        replaced.push_back(old->serial);
        break;
      }
    }
  }
  for (uint64_t s : replaced) {
    if (l->live) RemovePackage(l, s);
  }
  for (auto &p : packages) {
    if (!l->live) break;
    AddPackage(l, std::move(p), EFI_HII_DATABASE_NOTIFY_ADD_PACK);
  }
  machine_.log.Write("hii", "package list %s updated", GuidToString(l->guid).c_str());
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::ListPackageLists(UINT8 type, const EFI_GUID *guid, UINTN *length,
                                         EFI_HII_HANDLE *handles) {
  // A null buffer is allowed with length 0, which is how a caller asks for the needed size.
  if (!length || (*length != 0 && !handles)) return EFI_INVALID_PARAMETER;
  // A GUID must be given for GUID packages and must be absent for other types.
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HII_HANDLE> found;
  for (HiiPackageList *l : LiveLists()) {
    // With the type for all packages, a list matches even if it holds none.
    bool match = type == EFI_HII_PACKAGE_TYPE_ALL;
    for (auto &p : l->packages) {
      if (match) break;
      match = p->type == type && (!guid || EfiGuidEqual(guid, p->guid()));
    }
    if (match) found.push_back(static_cast<EFI_HII_HANDLE>(l));
  }
  // Tested before the size, so `*length` keeps its value when nothing matches.
  if (found.empty()) return EFI_NOT_FOUND;
  UINTN need = found.size() * sizeof(EFI_HII_HANDLE);
  // With three matches and 8-byte handles, a length of 16 is raised to 24 and no handle is
  // written.
  if (*length < need) {
    *length = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(handles, found.data(), need);
  *length = need;
  return EFI_SUCCESS;
}

// Must count exactly what the copy loop of ExportPackageLists writes, since the buffer check rests
// on it. Each list costs 20 bytes of header, its packages, and 4 bytes of end package: packages of
// 30 and 50 bytes give 104.
size_t HiiDatabase::ExportSize(const std::vector<HiiPackageList *> &lists) const {
  size_t total = 0;
  for (HiiPackageList *l : lists) {
    total += sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EFI_HII_PACKAGE_HEADER);
    for (auto &p : l->packages) total += p->bytes.size();
  }
  return total;
}

// A null handle exports the live lists one after another; if there are none, the call succeeds
// with size 0.
EFI_STATUS HiiDatabase::ExportPackageLists(EFI_HII_HANDLE handle, UINTN *size,
                                           EFI_HII_PACKAGE_LIST_HEADER *buffer) {
  if (!size || (*size != 0 && !buffer)) return EFI_INVALID_PARAMETER;
  std::vector<HiiPackageList *> lists;
  if (handle) {
    HiiPackageList *l = Find(handle);
    if (!l) return EFI_NOT_FOUND;
    lists.push_back(l);
  } else {
    lists = LiveLists();
  }
  size_t need = ExportSize(lists);
  // This check precedes the notifications, so a call that only asks for the size sends none.
  if (*size < need) {
    *size = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  // EXPORT_PACK notifications before the copy; an export from inside one of them does
  // not notify again.
  if (export_notify_depth_ == 0) {
    // The counter is raised around the loop because the notify functions run inside it and may
    // call this method again.
    export_notify_depth_++;
    for (HiiPackageList *l : lists) {
      // Copied per list, as a function may add or remove packages while the list is being walked.
      std::vector<uint64_t> serials;
      for (auto &p : l->packages) serials.push_back(p->serial);
      for (uint64_t s : serials) Dispatch(l, s, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK);
    }
    export_notify_depth_--;
    std::vector<HiiPackageList *> still;
    // Lists removed by a notify function drop out. Lists registered meanwhile aren't exported,
    // since `lists` was gathered before.
    for (HiiPackageList *l : lists) {
      if (l->live) still.push_back(l);
    }
    // Only a request for one particular list fails this way; an export of everything goes on with
    // what remains.
    if (handle && still.empty()) return EFI_NOT_FOUND;
    lists = still;
    // Notify functions may have grown or shrunk the lists, so the earlier size no longer holds.
    // Without this second check the copy could run past the caller's buffer.
    need = ExportSize(lists);
    if (*size < need) {
      *size = need;
      return EFI_BUFFER_TOO_SMALL;
    }
  }
  uint8_t *out = reinterpret_cast<uint8_t *>(buffer);
  // Lists follow each other without padding, so after a package of odd length the next header is
  // unaligned; hence memcpy rather than writes through a header pointer.
  for (HiiPackageList *l : lists) {
    EFI_HII_PACKAGE_LIST_HEADER header;
    header.PackageListGuid = l->guid;
    header.PackageLength = 0;
    uint8_t *start = out;
    out += sizeof(header);
    for (auto &p : l->packages) {
      memcpy(out, p->bytes.data(), p->bytes.size());
      out += p->bytes.size();
    }
    uint32_t end = PackageWord(sizeof(EFI_HII_PACKAGE_HEADER), EFI_HII_PACKAGE_END);
    memcpy(out, &end, sizeof(end));
    out += sizeof(end);
    // The length is known only now, so the header goes into the space left for it at `start`. With
    // packages of 30 and 50 bytes it is 104, and the next list begins 104 bytes further on.
    header.PackageLength = uint32_t(out - start);
    memcpy(start, &header, sizeof(header));
  }
  *size = need;
  return EFI_SUCCESS;
}

// Takes effect for later events only; packages already present cause no call.
EFI_STATUS HiiDatabase::RegisterPackageNotify(UINT8 type, const EFI_GUID *guid, EFI_HII_DATABASE_NOTIFY fn,
                                              EFI_HII_DATABASE_NOTIFY_TYPE notify_type,
                                              EFI_HANDLE *notify_handle) {
  if (!fn || !notify_handle) return EFI_INVALID_PARAMETER;
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  // At least one known event is needed. The four bits make up 0x0F, so 0x05 passes while 0 and
  // 0x10 are refused.
  if (notify_type == 0 || (notify_type & ~kAllNotifyTypes)) return EFI_INVALID_PARAMETER;
  auto n = std::make_unique<Notify>();
  // Shares the counter with packages. Dispatch tracks notifications by this number, so a new
  // record that reuses a freed address isn't mistaken for the old one.
  n->serial = next_serial_++;
  n->type = type;
  n->has_guid = guid != nullptr;
  if (guid) n->guid = *guid;
  n->fn = fn;
  n->types = notify_type;
  *notify_handle = static_cast<EFI_HANDLE>(n.get());
  // Moving the pointer leaves the record where it is, so the handle just written stays valid until
  // it is unregistered.
  notifies_.push_back(std::move(n));
  return EFI_SUCCESS;
}

// The handle is only compared, so an unknown or already unregistered one gives EFI_NOT_FOUND.
// Erasing is allowed from inside a notify function because Dispatch holds serials, not iterators,
// across its calls.
EFI_STATUS HiiDatabase::UnregisterPackageNotify(EFI_HANDLE notify_handle) {
  for (auto it = notifies_.begin(); it != notifies_.end(); ++it) {
    if (it->get() == notify_handle) {
      notifies_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Gives back the driver handle passed at registration, which may be null even with EFI_SUCCESS. On
// failure `*driver` is left alone.
EFI_STATUS HiiDatabase::GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE *driver) {
  if (!driver) return EFI_INVALID_PARAMETER;
  HiiPackageList *l = Find(handle);
  if (!l) return EFI_NOT_FOUND;
  *driver = l->driver;
  return EFI_SUCCESS;
}

}  // namespace host
