// The EFI system table of the simulated machine: every boot service and runtime service
// as an EFIAPI entry point that finds the current machine and calls its module.
#include <cstring>

#include "platform/host/machine.h"

namespace host {

namespace {

// Fills a machine's boot, runtime and system tables with free functions that mostly pass their
// arguments straight to a module of the current machine. A UEFI function pointer carries no C++
// object, so M() looks the machine up on every call and dereferences it unchecked; some machine
// must be current whenever a driver calls through a table. A few services are answered here
// instead, such as a fixed memory map and two counters. The counters are function statics, so they
// run on across machines in one process. InitTables writes the fields first and has the checksums
// made last.
Machine &M() { return *Machine::current(); }

// --- Task priority -----------------------------------------------------------------------
EFI_TPL EFIAPI BsRaiseTpl(EFI_TPL tpl) { return M().events.RaiseTpl(tpl); }
VOID EFIAPI BsRestoreTpl(EFI_TPL tpl) { M().events.RestoreTpl(tpl); }

// --- Memory ------------------------------------------------------------------------------
EFI_STATUS EFIAPI BsAllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                  EFI_PHYSICAL_ADDRESS *memory) {
  return M().pool.AllocatePages(type, memory_type, pages, memory);
}
EFI_STATUS EFIAPI BsFreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  return M().pool.FreePages(memory, pages);
}
// Answers the usual two-step use: a call with too small a size learns the size needed, and the
// next one gets the map. The map is constant and does not follow pool or page allocations. Its
// first range ends at 0x9F * 0x1000 = 0x9F000, its second at 0x100000 + 0x7FF00 * 0x1000 =
// 0x80000000, or 2 GiB.
EFI_STATUS EFIAPI BsGetMemoryMap(UINTN *map_size, EFI_MEMORY_DESCRIPTOR *map, UINTN *map_key,
                                 UINTN *descriptor_size, UINT32 *descriptor_version) {
  if (!map_size) return EFI_INVALID_PARAMETER;
  // A plain map: low memory, the board's RAM, the PCI Express window.
  static const EFI_MEMORY_DESCRIPTOR kMap[] = {
      {EfiConventionalMemory, 0x0, 0, 0x9F, 0xF},
      {EfiConventionalMemory, 0x100000, 0, 0x7FF00, 0xF},
      {EfiMemoryMappedIO, 0xF8000000, 0, 0x10000, 0x1},
  };
  UINTN need = sizeof(kMap);
  // Written ahead of the size test, so a caller that is told its buffer is too small also learns
  // the stride of the descriptors.
  if (descriptor_size) *descriptor_size = sizeof(EFI_MEMORY_DESCRIPTOR);
  if (descriptor_version) *descriptor_version = 1;
  // Three descriptors of 40 bytes need 120: a size of 0 or 119 is turned away with 120 stored, and
  // exactly 120 passes. No map key is given on this path.
  if (*map_size < need) {
    *map_size = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Checked this late so that a size query may leave these pointers null; from here on they are
  // all written.
  if (!map || !map_key || !descriptor_size || !descriptor_version) return EFI_INVALID_PARAMETER;
  // The key stored below is a constant, since the map cannot change; BsExitBootServices accepts
  // that value and no other.
  memcpy(map, kMap, need);
  *map_size = need;
  *map_key = 1;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI BsAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  return M().pool.Allocate(type, size, buffer);
}
EFI_STATUS EFIAPI BsFreePool(VOID *buffer) { return M().pool.Free(buffer); }

// --- Events ------------------------------------------------------------------------------
EFI_STATUS EFIAPI BsCreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY fn, VOID *ctx,
                                EFI_EVENT *event) {
  // A plain event has no group, so null goes in its place and both create calls share one path.
  return M().events.Create(type, tpl, fn, ctx, nullptr, event);
}
EFI_STATUS EFIAPI BsCreateEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY fn, const VOID *ctx,
                                  const EFI_GUID *group, EFI_EVENT *event) {
  return M().events.Create(type, tpl, fn, ctx, group, event);
}
// UEFI gives trigger in units of 100 ns and it is passed on unconverted: 10,000,000 means one
// second.
EFI_STATUS EFIAPI BsSetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger) {
  return M().events.SetTimer(event, type, trigger);
}
EFI_STATUS EFIAPI BsWaitForEvent(UINTN count, EFI_EVENT *events, UINTN *index) {
  return M().events.Wait(count, events, index);
}
EFI_STATUS EFIAPI BsSignalEvent(EFI_EVENT event) { return M().events.Signal(event); }
EFI_STATUS EFIAPI BsCloseEvent(EFI_EVENT event) { return M().events.Close(event); }
EFI_STATUS EFIAPI BsCheckEvent(EFI_EVENT event) { return M().events.Check(event); }

// --- Protocols ---------------------------------------------------------------------------
EFI_STATUS EFIAPI BsInstallProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol,
                                             EFI_INTERFACE_TYPE type, VOID *interface) {
  if (type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  return M().protocols.Install(handle, protocol, interface);
}
EFI_STATUS EFIAPI BsReinstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol, VOID *old_i,
                                               VOID *new_i) {
  return M().protocols.Reinstall(handle, protocol, old_i, new_i);
}
EFI_STATUS EFIAPI BsUninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol, VOID *interface) {
  return M().protocols.Uninstall(handle, protocol, interface);
}
EFI_STATUS EFIAPI BsHandleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface) {
  return M().protocols.HandleProtocol(handle, protocol, interface);
}
EFI_STATUS EFIAPI BsRegisterProtocolNotify(EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  return M().protocols.RegisterNotify(protocol, event, registration);
}
EFI_STATUS EFIAPI BsLocateHandle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key,
                                 UINTN *size, EFI_HANDLE *buffer) {
  return M().protocols.LocateHandle(type, protocol, key, size, buffer);
}
EFI_STATUS EFIAPI BsLocateDevicePath(EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path,
                                     EFI_HANDLE *device) {
  return M().protocols.LocateDevicePath(protocol, path, device);
}
EFI_STATUS EFIAPI BsInstallConfigurationTable(EFI_GUID *guid, VOID *table) {
  return M().InstallConfigurationTable(guid, table);
}
EFI_STATUS EFIAPI BsOpenProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface,
                                 EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  return M().protocols.Open(handle, protocol, interface, agent, controller, attributes);
}
EFI_STATUS EFIAPI BsCloseProtocol(EFI_HANDLE handle, EFI_GUID *protocol, EFI_HANDLE agent,
                                  EFI_HANDLE controller) {
  return M().protocols.Close(handle, protocol, agent, controller);
}
EFI_STATUS EFIAPI BsOpenProtocolInformation(EFI_HANDLE handle, EFI_GUID *protocol,
                                            EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries,
                                            UINTN *count) {
  return M().protocols.OpenInformation(handle, protocol, entries, count);
}
EFI_STATUS EFIAPI BsProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***guids, UINTN *count) {
  return M().protocols.ProtocolsPerHandle(handle, guids, count);
}
EFI_STATUS EFIAPI BsLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key,
                                       UINTN *count, EFI_HANDLE **buffer) {
  return M().protocols.LocateHandleBuffer(type, protocol, key, count, buffer);
}
EFI_STATUS EFIAPI BsLocateProtocol(EFI_GUID *protocol, VOID *registration, VOID **interface) {
  return M().protocols.LocateProtocol(protocol, registration, interface);
}

// The variable argument lists are {GUID pointer, interface pointer} pairs ending with a
// null GUID pointer. A list longer than any driver passes is refused.
constexpr size_t kMaxPairs = 64;

// Gathers the whole list before calling the database, so a refused list has installed nothing. The
// pairs hold the caller's own pointers; the GUIDs are not copied here.
EFI_STATUS EFIAPI BsInstallMultipleProtocolInterfaces(EFI_HANDLE *handle, ...) {
  std::vector<ProtocolDb::Pair> pairs;
  // EFIAPI functions follow the Microsoft x64 calling convention, which may differ from the host
  // compiler's own. The ms variants of the list macros read the arguments where such a caller put
  // them; a plain va_list could look in the wrong places.
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  for (;;) {
    EFI_GUID *guid = __builtin_va_arg(args, EFI_GUID *);
    // Tested before the interface is fetched, because the closing null has no partner; reading one
    // more argument would run past the list.
    if (!guid) break;
    void *interface = __builtin_va_arg(args, void *);
    pairs.push_back({guid, interface});
    // Tested after the push: 64 pairs still leave room to read the closing null, while a 65th ends
    // the loop. This bounds the walk when the null was left out.
    if (pairs.size() > kMaxPairs) break;
  }
  __builtin_ms_va_end(args);
  if (pairs.size() > kMaxPairs) return EFI_INVALID_PARAMETER;
  return M().protocols.InstallMultiple(handle, pairs);
}

// Walks the list as the install call does, but takes the handle by value, since there is no new
// handle to give back. An overlong list is refused before any interface is removed.
EFI_STATUS EFIAPI BsUninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...) {
  std::vector<ProtocolDb::Pair> pairs;
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  for (;;) {
    EFI_GUID *guid = __builtin_va_arg(args, EFI_GUID *);
    if (!guid) break;
    void *interface = __builtin_va_arg(args, void *);
    pairs.push_back({guid, interface});
    if (pairs.size() > kMaxPairs) break;
  }
  __builtin_ms_va_end(args);
  if (pairs.size() > kMaxPairs) return EFI_INVALID_PARAMETER;
  return M().protocols.UninstallMultiple(handle, pairs);
}

EFI_STATUS EFIAPI BsConnectController(EFI_HANDLE controller, EFI_HANDLE *drivers,
                                      EFI_DEVICE_PATH_PROTOCOL *remaining, BOOLEAN recursive) {
  return M().protocols.Connect(controller, drivers, remaining, recursive);
}
EFI_STATUS EFIAPI BsDisconnectController(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  return M().protocols.Disconnect(controller, driver, child);
}

// --- Images ------------------------------------------------------------------------------
EFI_STATUS EFIAPI BsLoadImage(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path,
                              VOID *source, UINTN size, EFI_HANDLE *image) {
  return M().images.Load(boot_policy, parent, path, source, size, image);
}
EFI_STATUS EFIAPI BsStartImage(EFI_HANDLE image, UINTN *exit_size, CHAR16 **exit_data) {
  return M().images.Start(image, exit_size, exit_data);
}
EFI_STATUS EFIAPI BsExit(EFI_HANDLE image, EFI_STATUS status, UINTN size, CHAR16 *data) {
  return M().images.Exit(image, status, size, data);
}
EFI_STATUS EFIAPI BsUnloadImage(EFI_HANDLE image) { return M().images.Unload(image); }
EFI_STATUS EFIAPI BsExitBootServices(EFI_HANDLE image, UINTN map_key) {
  // Matches the constant key from BsGetMemoryMap, so a caller normally has to fetch the map first.
  // The image handle is not looked at.
  if (map_key != 1) return EFI_INVALID_PARAMETER;
  // Logged first, so the entry stands ahead of anything the group's event handlers write.
  M().log.Write("machine", "ExitBootServices");
  M().events.SignalGroup(gEfiEventExitBootServicesGuid);
  return EFI_SUCCESS;
}

// --- Miscellaneous -----------------------------------------------------------------------
EFI_STATUS EFIAPI BsGetNextMonotonicCount(UINT64 *count) {
  // Starts at 0 and steps by one. The null check comes before the increment, so a failed call uses
  // up no number.
  static uint64_t next = 0;
  if (!count) return EFI_INVALID_PARAMETER;
  *count = next++;
  return EFI_SUCCESS;
}
// Moves the simulated clock instead of sleeping. The factor 1000 turns microseconds into
// nanoseconds, so 50 becomes 50,000; the cast makes the product 64 bits wide.
EFI_STATUS EFIAPI BsStall(UINTN microseconds) {
  M().clock.Advance((uint64_t)microseconds * 1000ull);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI BsSetWatchdogTimer(UINTN timeout, UINT64 code, UINTN size, CHAR16 *data) {
  // Codes up to 0xFFFF belong to the firmware in UEFI, so arming with one is refused: 300 seconds
  // with code 0 fails, with code 0x10000 it passes. Timeout 0 passes with any code, which lets a
  // loader turn the watchdog off with code 0.
  if (code <= 0xFFFF && timeout != 0) return EFI_INVALID_PARAMETER;
  M().log.Write("machine", "watchdog %s", timeout ? "armed" : "disabled");
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI BsCalculateCrc32(VOID *data, UINTN size, UINT32 *crc) {
  if (!data || size == 0 || !crc) return EFI_INVALID_PARAMETER;
  *crc = Crc32(data, size);
  return EFI_SUCCESS;
}
VOID EFIAPI BsCopyMem(VOID *dst, VOID *src, UINTN length) {
  // UEFI lets the two buffers overlap, hence memmove. The length test allows null pointers with
  // length 0, which the C library call itself does not permit.
  if (length) memmove(dst, src, length);
}
VOID EFIAPI BsSetMem(VOID *buffer, UINTN size, UINT8 value) {
  if (size) memset(buffer, value, size);
}

// --- Runtime services --------------------------------------------------------------------
EFI_STATUS EFIAPI RtGetTime(EFI_TIME *time, EFI_TIME_CAPABILITIES *caps) { return M().rtc.GetTime(time, caps); }
EFI_STATUS EFIAPI RtSetTime(EFI_TIME *time) { return M().rtc.SetTime(time); }
EFI_STATUS EFIAPI RtGetWakeupTime(BOOLEAN *enabled, BOOLEAN *pending, EFI_TIME *time) {
  return M().rtc.GetWakeupTime(enabled, pending, time);
}
EFI_STATUS EFIAPI RtSetWakeupTime(BOOLEAN enable, EFI_TIME *time) { return M().rtc.SetWakeupTime(enable, time); }
EFI_STATUS EFIAPI RtSetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtConvertPointer(UINTN, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetVariable(CHAR16 *name, EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data) {
  return M().variables.Get(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI RtGetNextVariableName(UINTN *size, CHAR16 *name, EFI_GUID *guid) {
  return M().variables.GetNextName(size, name, guid);
}
EFI_STATUS EFIAPI RtSetVariable(CHAR16 *name, EFI_GUID *guid, UINT32 attributes, UINTN size, VOID *data) {
  return M().variables.Set(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI RtGetNextHighMonotonicCount(UINT32 *count) {
  // Starts at 1 and is separate from the 64-bit count above; neither call moves the other.
  static uint32_t next = 1;
  if (!count) return EFI_INVALID_PARAMETER;
  *count = next++;
  return EFI_SUCCESS;
}
// Ends the boot with a BootEnd made from the type alone; the caller's status and data are not
// recorded. Shutdown counts as halted, any other value as a reset.
VOID EFIAPI RtResetSystem(EFI_RESET_TYPE type, EFI_STATUS status, UINTN size, VOID *data) {
  BootEnd end;
  end.kind = type == EfiResetShutdown ? BootEnd::Halted : BootEnd::Reset;
  end.reset_type = type;
  // Indexed by the reset type, so the order must follow EFI_RESET_TYPE: cold 0, warm 1, shutdown
  // 2, platform-specific 3.
  static const char *kNames[] = {"cold", "warm", "shutdown", "platform-specific"};
  // The unsigned cast turns a negative value into a large one, so a single comparison guards both
  // ends of the array; type 1 gives ResetSystem(warm), type 7 ResetSystem(unknown).
  end.detail = std::string("ResetSystem(") + ((unsigned)type < 4 ? kNames[type] : "unknown") + ")";
  M().EndBoot(end);
}
EFI_STATUS EFIAPI RtUpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtQueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI RtQueryVariableInfo(UINT32 attributes, UINT64 *max_storage, UINT64 *remaining,
                                      UINT64 *max_variable) {
  return M().variables.QueryInfo(attributes, max_storage, remaining, max_variable);
}

}  // namespace

// Binds the tables inside this Machine. The system table stores the addresses of the other two and
// of the vendor string, so the Machine must stay where it is once a driver holds the table.
void Machine::InitTables() {
  EFI_BOOT_SERVICES &bs = boot_services_;
  // The CRC field starts at 0, the value UEFI requires it to have while the checksum is computed.
  bs.Hdr = {EFI_BOOT_SERVICES_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION, sizeof(EFI_BOOT_SERVICES), 0, 0};
  bs.RaiseTPL = BsRaiseTpl;
  bs.RestoreTPL = BsRestoreTpl;
  bs.AllocatePages = BsAllocatePages;
  bs.FreePages = BsFreePages;
  bs.GetMemoryMap = BsGetMemoryMap;
  bs.AllocatePool = BsAllocatePool;
  bs.FreePool = BsFreePool;
  bs.CreateEvent = BsCreateEvent;
  bs.SetTimer = BsSetTimer;
  bs.WaitForEvent = BsWaitForEvent;
  bs.SignalEvent = BsSignalEvent;
  bs.CloseEvent = BsCloseEvent;
  bs.CheckEvent = BsCheckEvent;
  bs.InstallProtocolInterface = BsInstallProtocolInterface;
  bs.ReinstallProtocolInterface = BsReinstallProtocolInterface;
  bs.UninstallProtocolInterface = BsUninstallProtocolInterface;
  bs.HandleProtocol = BsHandleProtocol;
  // A reserved slot that UEFI keeps null; it holds the place so that the services after it keep
  // their offsets.
  bs.Reserved = nullptr;
  bs.RegisterProtocolNotify = BsRegisterProtocolNotify;
  bs.LocateHandle = BsLocateHandle;
  bs.LocateDevicePath = BsLocateDevicePath;
  bs.InstallConfigurationTable = BsInstallConfigurationTable;
  bs.LoadImage = BsLoadImage;
  bs.StartImage = BsStartImage;
  bs.Exit = BsExit;
  bs.UnloadImage = BsUnloadImage;
  bs.ExitBootServices = BsExitBootServices;
  bs.GetNextMonotonicCount = BsGetNextMonotonicCount;
  bs.Stall = BsStall;
  bs.SetWatchdogTimer = BsSetWatchdogTimer;
  bs.ConnectController = BsConnectController;
  bs.DisconnectController = BsDisconnectController;
  bs.OpenProtocol = BsOpenProtocol;
  bs.CloseProtocol = BsCloseProtocol;
  bs.OpenProtocolInformation = BsOpenProtocolInformation;
  bs.ProtocolsPerHandle = BsProtocolsPerHandle;
  bs.LocateHandleBuffer = BsLocateHandleBuffer;
  bs.LocateProtocol = BsLocateProtocol;
  bs.InstallMultipleProtocolInterfaces = BsInstallMultipleProtocolInterfaces;
  bs.UninstallMultipleProtocolInterfaces = BsUninstallMultipleProtocolInterfaces;
  bs.CalculateCrc32 = BsCalculateCrc32;
  bs.CopyMem = BsCopyMem;
  bs.SetMem = BsSetMem;
  bs.CreateEventEx = BsCreateEventEx;

  EFI_RUNTIME_SERVICES &rt = runtime_services_;
  rt.Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION, sizeof(EFI_RUNTIME_SERVICES), 0, 0};
  rt.GetTime = RtGetTime;
  rt.SetTime = RtSetTime;
  rt.GetWakeupTime = RtGetWakeupTime;
  rt.SetWakeupTime = RtSetWakeupTime;
  rt.SetVirtualAddressMap = RtSetVirtualAddressMap;
  rt.ConvertPointer = RtConvertPointer;
  rt.GetVariable = RtGetVariable;
  rt.GetNextVariableName = RtGetNextVariableName;
  rt.SetVariable = RtSetVariable;
  rt.GetNextHighMonotonicCount = RtGetNextHighMonotonicCount;
  rt.ResetSystem = RtResetSystem;
  rt.UpdateCapsule = RtUpdateCapsule;
  rt.QueryCapsuleCapabilities = RtQueryCapsuleCapabilities;
  rt.QueryVariableInfo = RtQueryVariableInfo;

  // Copied into the machine before its address is taken below. Changing the member later could
  // move the text and leave FirmwareVendor pointing at freed memory.
  firmware_vendor_ = options_.board.firmware_vendor;
  EFI_SYSTEM_TABLE &st = system_table_;
  st.Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION, sizeof(EFI_SYSTEM_TABLE), 0, 0};
  st.FirmwareVendor = firmware_vendor_.data();
  st.FirmwareRevision = options_.board.firmware_revision;
  st.RuntimeServices = &rt;
  st.BootServices = &bs;
  // Must come last, because the header CRC covers the pointers set above. Code that later changes
  // a table field has to refresh the CRCs as well.
  UpdateTableCrcs();
}

}  // namespace host
