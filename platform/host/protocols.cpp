// The protocol database (UEFI 2.x section 7.3).
#include "platform/host/protocols.h"

#include <algorithm>
#include <cstring>

#include "platform/host/events.h"
#include "platform/host/log.h"
#include "platform/host/pool.h"

namespace host {

namespace {

// EFI_DRIVER_BINDING_PROTOCOL, as ConnectController and DisconnectController call it.
EFI_GUID kDriverBindingGuid = {0x18A031AB, 0xB443, 0x4D1A,
                               {0xA5, 0xC0, 0x0C, 0x09, 0x26, 0x1E, 0x9F, 0x71}};
struct DriverBinding;
typedef EFI_STATUS(EFIAPI *BindingSupported)(DriverBinding *, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *);
typedef EFI_STATUS(EFIAPI *BindingStart)(DriverBinding *, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *);
typedef EFI_STATUS(EFIAPI *BindingStop)(DriverBinding *, EFI_HANDLE, UINTN, EFI_HANDLE *);
struct DriverBinding {
  BindingSupported Supported;
  BindingStart Start;
  BindingStop Stop;
  UINT32 Version;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DriverBindingHandle;
};

// Device paths held by handles are trusted (the platform built them); paths passed in by
// callers are bounded: every node at least 4 bytes, at most this much in all.
constexpr size_t kMaxDevicePathBytes = 64 * 1024;

// Byte size of a device path without its end node, or SIZE_MAX when it is malformed.
size_t DevicePathSizeNoEnd(const EFI_DEVICE_PATH_PROTOCOL *path) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(path);
  size_t offset = 0;
  for (;;) {
    if (offset + 4 > kMaxDevicePathBytes) return SIZE_MAX;
    const auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(p + offset);
    size_t len = DevicePathNodeLength(node);
    if (len < 4 || offset + len > kMaxDevicePathBytes) return SIZE_MAX;
    if (IsDevicePathEnd(node)) return offset;
    offset += len;
  }
}

}  // namespace

ProtocolDb::ProtocolDb(Events &events, Pool &pool, Log &log)
    : events_(events), pool_(pool), log_(log) {
  events_.SetCloseHook([this](EFI_EVENT event) {
    registrations_.remove_if([event](const std::unique_ptr<Registration> &r) { return r->event == event; });
  });
}

ProtocolDb::~ProtocolDb() { events_.SetCloseHook(nullptr); }

ProtocolDb::Handle *ProtocolDb::Get(EFI_HANDLE handle) const {
  if (!handle) return nullptr;
  auto it = by_pointer_.find(handle);
  return it == by_pointer_.end() ? nullptr : it->second;
}

ProtocolDb::Interface *ProtocolDb::FindInterface(Handle *h, const EFI_GUID &guid) const {
  for (auto &itf : h->interfaces) {
    if (EfiGuidEqual(&itf->guid, &guid)) return itf.get();
  }
  return nullptr;
}

bool ProtocolDb::IsHandle(EFI_HANDLE handle) const { return Get(handle) != nullptr; }

uint64_t ProtocolDb::HandleId(EFI_HANDLE handle) const {
  Handle *h = Get(handle);
  return h ? h->id : 0;
}

void *ProtocolDb::Find(EFI_HANDLE handle, const EFI_GUID &protocol) const {
  Handle *h = Get(handle);
  if (!h) return nullptr;
  Interface *itf = FindInterface(h, protocol);
  return itf ? itf->pointer : nullptr;
}

std::vector<EFI_HANDLE> ProtocolDb::HandlesWith(const EFI_GUID &protocol) const {
  std::vector<EFI_HANDLE> out;
  for (auto &h : handles_) {
    if (FindInterface(h.get(), protocol)) out.push_back((EFI_HANDLE)h.get());
  }
  return out;
}

std::vector<EFI_HANDLE> ProtocolDb::AllHandleList() const {
  std::vector<EFI_HANDLE> out;
  for (auto &h : handles_) out.push_back((EFI_HANDLE)h.get());
  return out;
}

void ProtocolDb::NotifyInstalled(EFI_HANDLE handle, const EFI_GUID &guid) {
  // Collect first: a notify function may register or close while we signal.
  std::vector<EFI_EVENT> to_signal;
  for (auto &r : registrations_) {
    if (EfiGuidEqual(&r->guid, &guid)) {
      r->fresh.push_back(handle);
      to_signal.push_back(r->event);
    }
  }
  for (EFI_EVENT e : to_signal) {
    if (events_.IsEvent(e)) events_.Signal(e);
  }
}

EFI_STATUS ProtocolDb::InstallOne(EFI_HANDLE *handle, const EFI_GUID *protocol, void *interface,
                                  bool notify) {
  if (!handle || !protocol) return EFI_INVALID_PARAMETER;
  Handle *h = nullptr;
  if (*handle) {
    h = Get(*handle);
    if (!h) return EFI_INVALID_PARAMETER;
    if (FindInterface(h, *protocol)) return EFI_INVALID_PARAMETER;
  } else {
    auto owned = std::make_unique<Handle>();
    owned->id = next_id_++;
    h = owned.get();
    handles_.push_back(std::move(owned));
    by_pointer_[(EFI_HANDLE)h] = h;
    *handle = (EFI_HANDLE)h;
  }
  auto itf = std::make_unique<Interface>();
  itf->guid = *protocol;
  itf->pointer = interface;
  h->interfaces.push_back(std::move(itf));
  if (notify) NotifyInstalled(*handle, *protocol);
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::Install(EFI_HANDLE *handle, const EFI_GUID *protocol, void *interface) {
  return InstallOne(handle, protocol, interface, true);
}

EFI_STATUS ProtocolDb::ReleaseOpens(Handle *h, Interface *itf) {
  // Drivers that opened the protocol BY_DRIVER are asked to stop first.
  std::vector<EFI_HANDLE> agents;
  for (const OpenRecord &o : itf->opens) {
    if (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) agents.push_back(o.agent);
  }
  for (EFI_HANDLE agent : agents) Disconnect((EFI_HANDLE)h, agent, nullptr);
  for (const OpenRecord &o : itf->opens) {
    if (o.attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE))
      return EFI_ACCESS_DENIED;
  }
  itf->opens.clear();
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *interface) {
  if (!protocol) return EFI_INVALID_PARAMETER;
  Handle *h = Get(handle);
  if (!h) return EFI_INVALID_PARAMETER;
  Interface *itf = FindInterface(h, *protocol);
  if (!itf || itf->pointer != interface) return EFI_NOT_FOUND;
  EFI_STATUS s = ReleaseOpens(h, itf);
  if (EFI_ERROR(s)) {
    Connect(handle, nullptr, nullptr, TRUE);
    return s;
  }
  h->interfaces.remove_if([itf](const std::unique_ptr<Interface> &p) { return p.get() == itf; });
  if (h->interfaces.empty()) {
    by_pointer_.erase(handle);
    for (auto &r : registrations_) {
      r->fresh.erase(std::remove(r->fresh.begin(), r->fresh.end(), handle), r->fresh.end());
    }
    handles_.erase(std::remove_if(handles_.begin(), handles_.end(),
                                  [h](const std::unique_ptr<Handle> &p) { return p.get() == h; }),
                   handles_.end());
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *old_interface,
                                 void *new_interface) {
  if (!protocol) return EFI_INVALID_PARAMETER;
  Handle *h = Get(handle);
  if (!h) return EFI_INVALID_PARAMETER;
  Interface *itf = FindInterface(h, *protocol);
  if (!itf || itf->pointer != old_interface) return EFI_NOT_FOUND;
  EFI_STATUS s = ReleaseOpens(h, itf);
  if (EFI_ERROR(s)) {
    Connect(handle, nullptr, nullptr, TRUE);
    return s;
  }
  itf->pointer = new_interface;
  NotifyInstalled(handle, *protocol);
  // Drivers that were stopped get the chance to manage the controller again.
  Connect(handle, nullptr, nullptr, TRUE);
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface) {
  return Open(handle, protocol, interface, nullptr, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS ProtocolDb::RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, void **registration) {
  if (!protocol || !registration || !events_.IsEvent(event)) return EFI_INVALID_PARAMETER;
  auto r = std::make_unique<Registration>();
  r->guid = *protocol;
  r->event = event;
  *registration = r.get();
  registrations_.push_back(std::move(r));
  return EFI_SUCCESS;
}

std::vector<EFI_HANDLE> ProtocolDb::Search(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol,
                                           void *key, EFI_STATUS *status) {
  std::vector<EFI_HANDLE> out;
  *status = EFI_SUCCESS;
  switch (type) {
    case AllHandles:
      out = AllHandleList();
      break;
    case ByProtocol:
      if (!protocol) {
        *status = EFI_INVALID_PARAMETER;
        return out;
      }
      out = HandlesWith(*protocol);
      break;
    case ByRegisterNotify: {
      Registration *r = nullptr;
      for (auto &p : registrations_) {
        if (p.get() == key) r = p.get();
      }
      if (!r) {
        *status = EFI_INVALID_PARAMETER;
        return out;
      }
      // One new handle per call, skipping handles that lost the protocol meanwhile.
      while (!r->fresh.empty()) {
        EFI_HANDLE next = r->fresh.front();
        r->fresh.erase(r->fresh.begin());
        Handle *candidate = Get(next);
        if (candidate && FindInterface(candidate, r->guid)) {
          out.push_back(next);
          break;
        }
      }
      break;
    }
    default:
      *status = EFI_INVALID_PARAMETER;
      return out;
  }
  if (out.empty()) *status = EFI_NOT_FOUND;
  return out;
}

EFI_STATUS ProtocolDb::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, void *key,
                                    UINTN *buffer_size, EFI_HANDLE *buffer) {
  if (!buffer_size) return EFI_INVALID_PARAMETER;
  if (*buffer_size > 0 && !buffer) return EFI_INVALID_PARAMETER;
  if (type == ByRegisterNotify && !key) return EFI_INVALID_PARAMETER;
  // A ByRegisterNotify search consumes its handle only when it is returned.
  if (type == ByRegisterNotify && *buffer_size < sizeof(EFI_HANDLE)) {
    for (auto &p : registrations_) {
      if (p.get() == key) {
        if (p->fresh.empty()) return EFI_NOT_FOUND;
        *buffer_size = sizeof(EFI_HANDLE);
        return EFI_BUFFER_TOO_SMALL;
      }
    }
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS status;
  std::vector<EFI_HANDLE> found = Search(type, protocol, key, &status);
  if (EFI_ERROR(status)) return status;
  UINTN need = found.size() * sizeof(EFI_HANDLE);
  if (*buffer_size < need) {
    *buffer_size = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  *buffer_size = need;
  memcpy(buffer, found.data(), need);
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol,
                                          void *key, UINTN *count, EFI_HANDLE **buffer) {
  if (!count || !buffer) return EFI_INVALID_PARAMETER;
  *count = 0;
  *buffer = nullptr;
  if (type == ByRegisterNotify && !key) return EFI_INVALID_PARAMETER;
  EFI_STATUS status;
  std::vector<EFI_HANDLE> found = Search(type, protocol, key, &status);
  if (EFI_ERROR(status)) return status;
  void *copy = pool_.Duplicate(found.data(), found.size() * sizeof(EFI_HANDLE));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  *buffer = static_cast<EFI_HANDLE *>(copy);
  *count = found.size();
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path,
                                        EFI_HANDLE *device) {
  if (!protocol || !path || !*path || !device) return EFI_INVALID_PARAMETER;
  size_t source_size = DevicePathSizeNoEnd(*path);
  if (source_size == SIZE_MAX) return EFI_INVALID_PARAMETER;
  const uint8_t *source = reinterpret_cast<const uint8_t *>(*path);
  size_t best = SIZE_MAX;
  EFI_HANDLE best_handle = nullptr;
  for (EFI_HANDLE h : HandlesWith(*protocol)) {
    auto *dp = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Find(h, gEfiDevicePathProtocolGuid));
    if (!dp) continue;
    size_t size = DevicePathSizeNoEnd(dp);
    if (size == SIZE_MAX || size > source_size) continue;
    if (memcmp(source, dp, size) != 0) continue;
    // The handle's path must end where a node of the caller's path ends.
    if (best == SIZE_MAX || size > best) {
      best = size;
      best_handle = h;
    }
  }
  if (!best_handle) return EFI_NOT_FOUND;
  *device = best_handle;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<uint8_t *>(source + best));
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::LocateProtocol(const EFI_GUID *protocol, void *registration, void **interface) {
  if (!interface || !protocol) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  if (registration) {
    EFI_STATUS status;
    std::vector<EFI_HANDLE> found = Search(ByRegisterNotify, protocol, registration, &status);
    if (EFI_ERROR(status)) return EFI_NOT_FOUND;
    *interface = Find(found[0], *protocol);
    return EFI_SUCCESS;
  }
  for (auto &h : handles_) {
    Interface *itf = FindInterface(h.get(), *protocol);
    if (itf) {
      *interface = itf->pointer;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS ProtocolDb::Open(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface,
                            EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  if (!protocol) return EFI_INVALID_PARAMETER;
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && !interface) return EFI_INVALID_PARAMETER;
  if (interface && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *interface = nullptr;
  Handle *h = Get(handle);
  if (!h) return EFI_INVALID_PARAMETER;
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      if (!IsHandle(agent) || !IsHandle(controller) || handle == controller) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(agent) || !IsHandle(controller)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(agent)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  Interface *itf = FindInterface(h, *protocol);
  if (!itf) return EFI_UNSUPPORTED;

  bool exclusive_wanted = attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE;
  bool by_driver_wanted = attributes & EFI_OPEN_PROTOCOL_BY_DRIVER;
  if (exclusive_wanted || by_driver_wanted) {
    for (const OpenRecord &o : itf->opens) {
      bool same_agent = o.agent == agent;
      if ((o.attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0)
        return same_agent ? EFI_ALREADY_STARTED : EFI_ACCESS_DENIED;
      if ((o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && !exclusive_wanted)
        return same_agent ? EFI_ALREADY_STARTED : EFI_ACCESS_DENIED;
    }
    if (exclusive_wanted) {
      // An exclusive open asks the drivers that hold the protocol to let go.
      std::vector<EFI_HANDLE> holders;
      for (const OpenRecord &o : itf->opens) {
        if (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) holders.push_back(o.agent);
      }
      for (EFI_HANDLE a : holders) Disconnect(handle, a, nullptr);
      itf = FindInterface(h, *protocol);
      if (!itf) return EFI_UNSUPPORTED;
      for (const OpenRecord &o : itf->opens) {
        if (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) return EFI_ACCESS_DENIED;
      }
    }
  }
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    bool merged = false;
    for (OpenRecord &o : itf->opens) {
      if (o.agent == agent && o.controller == controller && o.attributes == attributes) {
        o.count++;
        merged = true;
      }
    }
    if (!merged) itf->opens.push_back({agent, controller, attributes, 1});
    *interface = itf->pointer;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::Close(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                             EFI_HANDLE controller) {
  if (!protocol) return EFI_INVALID_PARAMETER;
  Handle *h = Get(handle);
  if (!h || !IsHandle(agent)) return EFI_INVALID_PARAMETER;
  if (controller && !IsHandle(controller)) return EFI_INVALID_PARAMETER;
  Interface *itf = FindInterface(h, *protocol);
  if (!itf) return EFI_NOT_FOUND;
  size_t before = itf->opens.size();
  itf->opens.erase(std::remove_if(itf->opens.begin(), itf->opens.end(),
                                  [&](const OpenRecord &o) {
                                    return o.agent == agent && o.controller == controller;
                                  }),
                   itf->opens.end());
  return itf->opens.size() == before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::OpenInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                       EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  if (!protocol || !entries || !count) return EFI_INVALID_PARAMETER;
  Handle *h = Get(handle);
  if (!h) return EFI_NOT_FOUND;
  Interface *itf = FindInterface(h, *protocol);
  if (!itf) return EFI_NOT_FOUND;
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> out;
  for (const OpenRecord &o : itf->opens) out.push_back({o.agent, o.controller, o.attributes, o.count});
  size_t bytes = std::max<size_t>(1, out.size()) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY);
  void *copy = nullptr;
  if (pool_.Allocate(EfiBootServicesData, bytes, &copy) != EFI_SUCCESS) return EFI_OUT_OF_RESOURCES;
  if (!out.empty()) memcpy(copy, out.data(), out.size() * sizeof(out[0]));
  *entries = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *>(copy);
  *count = out.size();
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***guids, UINTN *count) {
  if (!guids || !count) return EFI_INVALID_PARAMETER;
  Handle *h = Get(handle);
  if (!h) return EFI_INVALID_PARAMETER;
  std::vector<EFI_GUID *> out;
  for (auto &itf : h->interfaces) out.push_back(&itf->guid);
  if (out.empty()) return EFI_INVALID_PARAMETER;
  void *copy = pool_.Duplicate(out.data(), out.size() * sizeof(EFI_GUID *));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  *guids = static_cast<EFI_GUID **>(copy);
  *count = out.size();
  return EFI_SUCCESS;
}

void ProtocolDb::SetConnectHook(EFI_HANDLE controller, ConnectHook hook) {
  Handle *h = Get(controller);
  if (h) {
    h->connect_hook = std::move(hook);
    h->hook_connected = false;
  }
}

std::vector<EFI_HANDLE> ProtocolDb::ChildrenOf(EFI_HANDLE controller) const {
  std::vector<EFI_HANDLE> out;
  Handle *h = Get(controller);
  if (!h) return out;
  for (auto &itf : h->interfaces) {
    for (const OpenRecord &o : itf->opens) {
      if ((o.attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) && o.controller &&
          std::find(out.begin(), out.end(), o.controller) == out.end())
        out.push_back(o.controller);
    }
  }
  return out;
}

EFI_STATUS ProtocolDb::ConnectOne(EFI_HANDLE controller, EFI_HANDLE *driver_images,
                                  EFI_DEVICE_PATH_PROTOCOL *remaining) {
  bool started = false;
  Handle *h = Get(controller);
  if (h && h->connect_hook) {
    EFI_STATUS s = h->connect_hook(controller, remaining);
    if (!EFI_ERROR(s)) started = true;
  }
  // Driver-binding protocols, highest version first; only the given images when a list
  // is passed.
  std::vector<DriverBinding *> bindings;
  for (EFI_HANDLE bh : HandlesWith(kDriverBindingGuid)) {
    auto *b = static_cast<DriverBinding *>(Find(bh, kDriverBindingGuid));
    if (!b) continue;
    if (driver_images) {
      bool listed = false;
      for (EFI_HANDLE *p = driver_images; *p; p++) listed |= (*p == b->ImageHandle || *p == bh);
      if (!listed) continue;
    }
    bindings.push_back(b);
  }
  std::stable_sort(bindings.begin(), bindings.end(),
                   [](DriverBinding *a, DriverBinding *b) { return a->Version > b->Version; });
  for (DriverBinding *b : bindings) {
    if (!IsHandle(controller)) break;
    if (b->Supported(b, controller, remaining) != EFI_SUCCESS) continue;
    EFI_STATUS s = b->Start(b, controller, remaining);
    log_.Write("connect", "driver binding of image handle %llu on controller %llu: %s",
               (unsigned long long)HandleId(b->ImageHandle), (unsigned long long)HandleId(controller),
               EfiStatusName(s) ? EfiStatusName(s) : "error");
    if (!EFI_ERROR(s)) started = true;
  }
  return started ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS ProtocolDb::Connect(EFI_HANDLE controller, EFI_HANDLE *driver_images,
                               EFI_DEVICE_PATH_PROTOCOL *remaining, BOOLEAN recursive) {
  if (!IsHandle(controller)) return EFI_INVALID_PARAMETER;
  EFI_STATUS s = ConnectOne(controller, driver_images, remaining);
  if (recursive) {
    for (EFI_HANDLE child : ChildrenOf(controller)) {
      if (IsHandle(child)) Connect(child, nullptr, nullptr, TRUE);
    }
  }
  return s;
}

EFI_STATUS ProtocolDb::Disconnect(EFI_HANDLE controller, EFI_HANDLE driver_image, EFI_HANDLE child) {
  Handle *h = Get(controller);
  if (!h) return EFI_INVALID_PARAMETER;
  if (driver_image && !IsHandle(driver_image)) return EFI_INVALID_PARAMETER;
  if (child && !IsHandle(child)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> agents;
  for (auto &itf : h->interfaces) {
    for (const OpenRecord &o : itf->opens) {
      if ((o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) && (!driver_image || o.agent == driver_image) &&
          std::find(agents.begin(), agents.end(), o.agent) == agents.end())
        agents.push_back(o.agent);
    }
  }
  for (EFI_HANDLE agent : agents) {
    auto *b = static_cast<DriverBinding *>(Find(agent, kDriverBindingGuid));
    if (!b) continue;
    std::vector<EFI_HANDLE> children = ChildrenOf(controller);
    if (child) children = {child};
    b->Stop(b, controller, children.size(), children.empty() ? nullptr : children.data());
    if (!child) b->Stop(b, controller, 0, nullptr);
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDb::InstallMultiple(EFI_HANDLE *handle, const std::vector<Pair> &pairs) {
  if (!handle) return EFI_INVALID_PARAMETER;
  // A device path already carried by another handle means the device exists already.
  for (const Pair &p : pairs) {
    if (!p.guid) return EFI_INVALID_PARAMETER;
    if (EfiGuidEqual(p.guid, &gEfiDevicePathProtocolGuid) && p.interface) {
      auto *dp = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(p.interface);
      size_t size = DevicePathSizeNoEnd(dp);
      if (size == SIZE_MAX) return EFI_INVALID_PARAMETER;
      for (EFI_HANDLE other : HandlesWith(gEfiDevicePathProtocolGuid)) {
        auto *odp = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Find(other, gEfiDevicePathProtocolGuid));
        if (odp && DevicePathSizeNoEnd(odp) == size && memcmp(odp, dp, size) == 0)
          return EFI_ALREADY_STARTED;
      }
    }
  }
  EFI_TPL old = events_.RaiseTpl(TPL_NOTIFY);
  EFI_HANDLE original = *handle;
  size_t done = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (; done < pairs.size(); done++) {
    status = InstallOne(handle, pairs[done].guid, pairs[done].interface, true);
    if (EFI_ERROR(status)) break;
  }
  if (EFI_ERROR(status)) {
    for (size_t i = done; i-- > 0;) Uninstall(*handle, pairs[i].guid, pairs[i].interface);
    *handle = original;
  }
  events_.RestoreTpl(old);
  return status;
}

EFI_STATUS ProtocolDb::UninstallMultiple(EFI_HANDLE handle, const std::vector<Pair> &pairs) {
  size_t done = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (; done < pairs.size(); done++) {
    status = Uninstall(handle, pairs[done].guid, pairs[done].interface);
    if (EFI_ERROR(status)) break;
  }
  if (EFI_ERROR(status)) {
    // Put back what was taken off, so the handle is as it was.
    EFI_HANDLE h = IsHandle(handle) ? handle : nullptr;
    for (size_t i = done; i-- > 0;) InstallOne(&h, pairs[i].guid, pairs[i].interface, true);
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

}  // namespace host
