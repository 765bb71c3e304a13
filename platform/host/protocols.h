// The protocol database of the simulated machine (UEFI 2.x section 7.3): handles with
// their protocol interfaces in install order, open-protocol records, protocol-notify
// registrations (signalled during the install, with a queue of new handles for
// LocateHandle ByRegisterNotify) and controller connection through driver-binding
// protocols or host-side bus models.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "uefi/uefi.h"

namespace host {

class Events;
class Pool;
class Log;

class ProtocolDb {
 public:
  ProtocolDb(Events &events, Pool &pool, Log &log);
  ~ProtocolDb();

  // Boot services.
  EFI_STATUS Install(EFI_HANDLE *handle, const EFI_GUID *protocol, void *interface);
  EFI_STATUS Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *old_interface,
                       void *new_interface);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface);
  EFI_STATUS RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, void **registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, void *key,
                          UINTN *buffer_size, EFI_HANDLE *buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, void *key,
                                UINTN *count, EFI_HANDLE **buffer);
  EFI_STATUS LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path,
                              EFI_HANDLE *device);
  EFI_STATUS LocateProtocol(const EFI_GUID *protocol, void *registration, void **interface);
  EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface, EFI_HANDLE agent,
                  EFI_HANDLE controller, UINT32 attributes);
  EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                   EFI_HANDLE controller);
  EFI_STATUS OpenInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                             EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***guids, UINTN *count);
  EFI_STATUS Connect(EFI_HANDLE controller, EFI_HANDLE *driver_images,
                     EFI_DEVICE_PATH_PROTOCOL *remaining, BOOLEAN recursive);
  EFI_STATUS Disconnect(EFI_HANDLE controller, EFI_HANDLE driver_image, EFI_HANDLE child);

  // Installs a list of {guid, interface} pairs as one step: all or none. A device path
  // that another handle already carries refuses the whole list (EFI_ALREADY_STARTED).
  struct Pair {
    const EFI_GUID *guid;
    void *interface;
  };
  EFI_STATUS InstallMultiple(EFI_HANDLE *handle, const std::vector<Pair> &pairs);
  EFI_STATUS UninstallMultiple(EFI_HANDLE handle, const std::vector<Pair> &pairs);

  // Host conveniences (no UEFI equivalent).
  bool IsHandle(EFI_HANDLE handle) const;
  void *Find(EFI_HANDLE handle, const EFI_GUID &protocol) const;
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &protocol) const;
  std::vector<EFI_HANDLE> AllHandleList() const;
  // A simulated bus driver for one controller: runs on ConnectController of the handle
  // (returns EFI_SUCCESS when it produced or already had its children).
  using ConnectHook = std::function<EFI_STATUS(EFI_HANDLE controller,
                                               EFI_DEVICE_PATH_PROTOCOL *remaining)>;
  void SetConnectHook(EFI_HANDLE controller, ConnectHook hook);
  uint64_t HandleId(EFI_HANDLE handle) const;  // 0 when not a handle

 private:
  struct OpenRecord {
    EFI_HANDLE agent;
    EFI_HANDLE controller;
    UINT32 attributes;
    UINT32 count;
  };
  struct Interface {
    EFI_GUID guid;
    void *pointer;
    std::vector<OpenRecord> opens;
  };
  struct Handle {
    uint64_t id;
    std::list<std::unique_ptr<Interface>> interfaces;
    ConnectHook connect_hook;
    bool hook_connected = false;
  };
  struct Registration {
    EFI_GUID guid;
    EFI_EVENT event;
    std::vector<EFI_HANDLE> fresh;  // handles whose install was not yet returned by a locate
  };

  Handle *Get(EFI_HANDLE handle) const;
  Interface *FindInterface(Handle *h, const EFI_GUID &guid) const;
  EFI_STATUS InstallOne(EFI_HANDLE *handle, const EFI_GUID *protocol, void *interface,
                        bool notify);
  void NotifyInstalled(EFI_HANDLE handle, const EFI_GUID &guid);
  EFI_STATUS ReleaseOpens(Handle *h, Interface *itf);
  std::vector<EFI_HANDLE> Search(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol,
                                 void *key, EFI_STATUS *status);
  EFI_STATUS ConnectOne(EFI_HANDLE controller, EFI_HANDLE *driver_images,
                        EFI_DEVICE_PATH_PROTOCOL *remaining);
  std::vector<EFI_HANDLE> ChildrenOf(EFI_HANDLE controller) const;

  Events &events_;
  Pool &pool_;
  Log &log_;
  std::vector<std::unique_ptr<Handle>> handles_;  // creation order
  std::unordered_map<EFI_HANDLE, Handle *> by_pointer_;
  std::list<std::unique_ptr<Registration>> registrations_;
  uint64_t next_id_ = 1;
};

}  // namespace host
