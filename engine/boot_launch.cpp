// Launching boot options. Every EFI start funnels into LaunchBootImage, which signals
// ready-to-boot, raises the hooks around the start, and if the option's path will not
// load tries a driver-health repair and then the default boot file. It passes the load
// options, starts the image and restores the screen if the image comes back. Legacy
// options are handed to the legacy BIOS instead.
#include "engine/boot_launch.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_flow.h"
#include "engine/boot_logo.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/engine_variables.h"
#include "engine/hooks.h"
#include "engine/legacy_order.h"
#include "engine/logo_display.h"
#include "engine/post_hooks.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/post_window.h"
#include "engine/text_screen.h"
#include "engine/timer_helpers.h"
#include "engine/utilities.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/disk_io.h"
#include "uefi/protocol/driver_health.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/legacy_bios.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_file_system.h"
#include "uefi/protocol/status_code.h"
#include "uefi/protocol/usb_io.h"

// Turns boot options, menu entries, firmware-volume files and file systems into device paths and
// sends them to LaunchBootImage. From there control goes to another driver's launcher, to the
// legacy BIOS, or to loading and starting an EFI image. The option launchers keep BootCurrent set
// just for the duration of the launch, and the two media searches move to the next candidate
// whenever a launch returns an error. The events in gShellStartEvents are armed shortly before
// control is handed over, so that a shell starting up can claim the screen.
EFI_EVENT gShellStartEvents[2] = {nullptr, nullptr};

namespace {

// The two protocols an EFI shell installs when it starts.
EFI_GUID kShellProtocolGuids[2] = {
    {0x47C7B223, 0xC42A, 0x11D2, {0x8E, 0x57, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}},
    {0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}},
};

#define BOOT_PROGRESS_READY_TO_BOOT 0x03051001u
#define BOOT_ERROR_OPTION_LOAD 0x03051002u
#define BOOT_ERROR_OPTION_FAILED 0x03051003u
#define BOOT_ERROR_CODE_TYPE (EFI_ERROR_CODE | EFI_ERROR_MAJOR)

// The other driver's launcher used under boot flow 7: its first member starts the boot.
typedef EFI_STATUS(EFIAPI *DELEGATED_BOOT)(VOID);
typedef struct {
  DELEGATED_BOOT Boot;
} DELEGATED_BOOT_PROTOCOL;

// A notify-signal event must have a notify function; this one satisfies that for an event used
// solely to signal its group.
VOID EFIAPI EmptyNotify(EFI_EVENT Event, VOID *Context) {
  (VOID)Event;
  (VOID)Context;
}

BOOLEAN StartsWith(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 Type, UINT8 SubType) {
  return Path && Path->Type == Type && Path->SubType == SubType;
}

// Volatile but readable at run time, so a started operating system can find out which option it
// came from.
VOID WriteBootCurrent(UINT16 Number) {
  gRT->SetVariable((CHAR16 *)u"BootCurrent", &gEfiGlobalVariableGuid,
                   EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Number), &Number);
}

VOID DeleteBootCurrent(VOID) {
  // A data size of zero deletes the variable.
  gRT->SetVariable((CHAR16 *)u"BootCurrent", &gEfiGlobalVariableGuid,
                   EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, 0, nullptr);
}

VOID CloseShellStartEvents(VOID) {
  // Slots may already be null here, for example on the first delegated launch, before anything was
  // registered.
  for (EFI_EVENT &event : gShellStartEvents) CloseEventAndClear(&event);
}

// A shell took over the screen: the logo is gone and the text console is the shell's.
VOID EFIAPI ShellStartNotify(EFI_EVENT Event, VOID *Context) {
  (VOID)Context;
  ClearBgrtDisplayedStatus();
  ClearGopScreen();
  if (gST->ConOut) gST->ConOut->ClearScreen(gST->ConOut);
  // The event that fired is closed first and the other one below, so the screen is handed over
  // once even if the shell installs both protocols.
  for (EFI_EVENT &event : gShellStartEvents) {
    if (event == Event) CloseEventAndClear(&event);
  }
  if (gST->ConOut) gST->ConOut->EnableCursor(gST->ConOut, TRUE);
  CloseShellStartEvents();
  if (gST->ConOut) gST->ConOut->SetMode(gST->ConOut, 3);
}

// Overwrites the slots without closing what they hold, so they should be empty on entry. If one
// registration fails, the other protocol is still watched.
VOID RegisterShellStartEvents(VOID) {
  for (UINTN i = 0; i < 2; i++) {
    EFI_EVENT event = nullptr;
    if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ShellStartNotify, nullptr, &event))) continue;
    VOID *registration = nullptr;
    if (EFI_ERROR(gBS->RegisterProtocolNotify(&kShellProtocolGuids[i], event, &registration))) {
      // An event that could not be tied to its protocol would never fire, so it is released and
      // its slot is left alone.
      gBS->CloseEvent(event);
      continue;
    }
    gShellStartEvents[i] = event;
  }
}

// The graphics mode the post screen chose, set again when the loader would start in
// another one.
VOID RestoreRecordedResolution(VOID) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&gop)) || !gop) return;
  // A recorded size of 0 means there is no mode to go back to.
  if (!gLastScreenWidth || !gLastScreenHeight || !gop->Mode || !gop->Mode->Info) return;
  if (gop->Mode->Info->HorizontalResolution == gLastScreenWidth &&
      gop->Mode->Info->VerticalResolution == gLastScreenHeight)
    return;
  // Passed by address, so copies keep the recorded size from being changed by the call.
  UINT64 width = gLastScreenWidth, height = gLastScreenHeight;
  SetClosestGopMode(&width, &height);
}

// The handle of the first of the given protocol's handles at or after *Position, located
// afresh, with its device path; *Position moves past it. Null when none is left.
EFI_HANDLE NextHandleWithPath(EFI_GUID *Protocol, UINTN *Position, EFI_DEVICE_PATH_PROTOCOL **Path) {
  // The handle list is fetched anew on each pass because an image launched between calls can add
  // or remove handles. *Position is a plain index into that list: with three handles and position
  // 1, the second handle is returned and position becomes 2.
  for (;;) {
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, Protocol, nullptr, &count, &handles))) return nullptr;
    if (*Position >= count) {
      gBS->FreePool(handles);
      return nullptr;
    }
    // The position advances even for a handle that turns out to have no device path, which
    // guarantees that the loop ends.
    EFI_HANDLE handle = handles[(*Position)++];
    gBS->FreePool(handles);
    *Path = nullptr;
    // The path is the handle's own interface, not a copy, so callers must not free it.
    if (!EFI_ERROR(gBS->HandleProtocol(handle, &gEfiDevicePathProtocolGuid, (VOID **)Path)) && *Path) return handle;
  }
}

// --- Matching a USB stick by its short-form path ----------------------------------------

BOOLEAN UsbSerialMatches(EFI_USB_IO_PROTOCOL *Usb, const EFI_USB_DEVICE_DESCRIPTOR &Descriptor,
                         const USB_WWID_DEVICE_PATH *Node, UINTN NodeLength) {
  // NodeLength must be at least the fixed part, which UsbDeviceMatches has checked; a smaller
  // value would wrap around. With the 10-byte fixed part, a 26-byte node has room for (26 - 10) /
  // 2 = 8 characters.
  UINTN node_chars = (NodeLength - sizeof(USB_WWID_DEVICE_PATH)) / sizeof(CHAR16);
  const UINT8 *node_serial = (const UINT8 *)Node + sizeof(USB_WWID_DEVICE_PATH);
  // The node's serial may or may not carry a terminator; what counts is up to the first one.
  UINTN node_length = 0;
  while (node_length < node_chars) {
    CHAR16 c;
    // Copied bytewise, since device path nodes carry no alignment guarantee.
    memcpy(&c, node_serial + node_length * sizeof(CHAR16), sizeof(c));
    if (!c) break;
    node_length++;
  }
  CHAR16 *serial = nullptr;
  // String index 0 means the device has no serial number. Otherwise the string is read in the
  // first language the device lists.
  if (Descriptor.StrSerialNumber) {
    UINT16 *languages = nullptr;
    UINT16 table_size = 0;
    if (!EFI_ERROR(Usb->UsbGetSupportedLanguages(Usb, &languages, &table_size)) && languages &&
        table_size >= sizeof(UINT16)) {
      if (EFI_ERROR(Usb->UsbGetStringDescriptor(Usb, languages[0], Descriptor.StrSerialNumber, &serial))) serial = nullptr;
    }
  }
  BOOLEAN matches;
  // A device without a serial, or with an empty or unreadable one, matches only a node that has
  // none either.
  if (!serial || !serial[0]) {
    matches = node_length == 0;
  } else {
    UINTN device_length = 0;
    while (serial[device_length]) device_length++;
    // Lengths are compared first, so the memory comparison can't run past the node: "A1" against
    // "A12" already fails as 2 against 3.
    matches = node_length == device_length &&
              CompareMemory(serial, node_serial, device_length * sizeof(CHAR16)) == 0;
  }
  // The USB driver allocates the string and leaves freeing it to the caller.
  if (serial) gBS->FreePool(serial);
  return matches;
}

BOOLEAN UsbDeviceMatches(EFI_USB_IO_PROTOCOL *Usb, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_USB_DEVICE_DESCRIPTOR descriptor;
  if (EFI_ERROR(Usb->UsbGetDeviceDescriptor(Usb, &descriptor))) return FALSE;
  UINTN length = DevicePathNodeLength(Node);
  if (Node->SubType == MSG_USB_CLASS_DP) {
    // The node comes from a stored path, so its length is checked before the fixed structure is
    // copied out of it.
    if (length < sizeof(USB_CLASS_DEVICE_PATH)) return FALSE;
    USB_CLASS_DEVICE_PATH c;
    memcpy(&c, Node, sizeof(c));
    // A device whose descriptor leaves the class to its interfaces (class 0, as mass
    // storage does) is matched by its interface's class.
    UINT8 device_class = descriptor.DeviceClass;
    UINT8 sub_class = descriptor.DeviceSubClass;
    UINT8 protocol = descriptor.DeviceProtocol;
    EFI_USB_INTERFACE_DESCRIPTOR interface;
    if (device_class == 0 && !EFI_ERROR(Usb->UsbGetInterfaceDescriptor(Usb, &interface))) {
      device_class = interface.InterfaceClass;
      sub_class = interface.InterfaceSubClass;
      protocol = interface.InterfaceProtocol;
    }
    // All ones in a field accept any value. A node with vendor and product 0xFFFF and class 8 thus
    // matches any mass-storage stick whose subclass and protocol also fit.
    return (c.VendorId == 0xFFFF || c.VendorId == descriptor.IdVendor) &&
           (c.ProductId == 0xFFFF || c.ProductId == descriptor.IdProduct) &&
           (c.DeviceClass == 0xFF || c.DeviceClass == device_class) &&
           (c.DeviceSubClass == 0xFF || c.DeviceSubClass == sub_class) &&
           (c.DeviceProtocol == 0xFF || c.DeviceProtocol == protocol);
  }
  // Whatever is not a class node is read as a WWID node; LoadDefaultBootFile passes just these two
  // kinds. Here vendor and product have no wildcard.
  if (length < sizeof(USB_WWID_DEVICE_PATH)) return FALSE;
  USB_WWID_DEVICE_PATH w;
  memcpy(&w, Node, sizeof(w));
  if (w.VendorId != descriptor.IdVendor || w.ProductId != descriptor.IdProduct) return FALSE;
  return UsbSerialMatches(Usb, descriptor, (const USB_WWID_DEVICE_PATH *)Node, length);
}

// Tries the default boot file on a file system: the image stays loaded when it loads.
EFI_HANDLE LoadDefaultFileFrom(EFI_HANDLE FileSystem) {
  EFI_DEVICE_PATH_PROTOCOL *path = BuildFilePathDevicePath(FileSystem, DEFAULT_REMOVABLE_BOOT_FILE);
  if (!path) return nullptr;
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = gBS->LoadImage(TRUE, gEngineImageHandle, path, nullptr, 0, &image);
  FreeAndNullPointer((VOID **)&path);
  return EFI_ERROR(status) ? nullptr : image;
}

}  // namespace

// Goes from each matching USB device to the controllers listed in the open records of its disk I/O
// protocol, which include the partitions created on it. The first one with a file system whose
// default boot file loads is returned.
EFI_HANDLE FindUsbBootFileSystem(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiUsbIoProtocolGuid, nullptr, &count, &handles))) return nullptr;
  EFI_HANDLE found = nullptr;
  for (UINTN i = 0; i < count && !found; i++) {
    EFI_USB_IO_PROTOCOL *usb = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiUsbIoProtocolGuid, (VOID **)&usb)) || !usb) continue;
    if (!UsbDeviceMatches(usb, Node)) continue;
    VOID *disk_io = nullptr;
    // Devices that are not disks, such as a keyboard matched by a broad class node, drop out here.
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiDiskIoProtocolGuid, &disk_io))) continue;
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *opens = nullptr;
    UINTN open_count = 0;
    if (EFI_ERROR(gBS->OpenProtocolInformation(handles[i], &gEfiDiskIoProtocolGuid, &opens, &open_count))) continue;
    for (UINTN j = 0; j < open_count && !found; j++) {
      EFI_HANDLE child = opens[j].ControllerHandle;
      VOID *fs = nullptr;
      // A controller may be listed by several opens; that is harmless, since the search ends at
      // the first usable one.
      if (!child || EFI_ERROR(gBS->HandleProtocol(child, &gEfiSimpleFileSystemProtocolGuid, &fs))) continue;
      EFI_HANDLE trial = LoadDefaultFileFrom(child);
      if (trial) {
        // The trial load only proves the file is there; the launcher loads it again.
        gBS->UnloadImage(trial);
        found = child;
      }
    }
    gBS->FreePool(opens);
  }
  gBS->FreePool(handles);
  return found;
}

// A short-form path starts at the partition and omits the hardware in front of it. This finds the
// partition with the same identity and puts its full path in front of the remaining nodes. The
// caller frees the result; null means no partition matched or the path was malformed.
EFI_DEVICE_PATH_PROTOCOL *ExpandHardDriveDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN path_size = DevicePathSize(Path);
  if (!path_size || !StartsWith(Path, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP) ||
      DevicePathNodeLength(Path) < sizeof(HARDDRIVE_DEVICE_PATH))
    return nullptr;
  HARDDRIVE_DEVICE_PATH wanted;
  memcpy(&wanted, Path, sizeof(wanted));
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiBlockIoProtocolGuid, nullptr, &count, &handles))) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *result = nullptr;
  for (UINTN i = 0; i < count && !result; i++) {
    EFI_BLOCK_IO_PROTOCOL *block = nullptr;
    EFI_DEVICE_PATH_PROTOCOL *device = nullptr;
    // Whole disks are skipped, because the wanted node describes a partition.
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiBlockIoProtocolGuid, (VOID **)&block)) || !block ||
        !block->Media || !block->Media->LogicalPartition)
      continue;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiDevicePathProtocolGuid, (VOID **)&device)) || !device ||
        !DevicePathSize(device))
      continue;
    // The last node before the end must be the same partition of the same disk.
    const EFI_DEVICE_PATH_PROTOCOL *last = nullptr;
    for (const EFI_DEVICE_PATH_PROTOCOL *node = device; !IsDevicePathEnd(node); node = NextDevicePathNode(node))
      last = node;
    if (!last || !StartsWith(last, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP) ||
        DevicePathNodeLength(last) < sizeof(HARDDRIVE_DEVICE_PATH))
      continue;
    HARDDRIVE_DEVICE_PATH have;
    memcpy(&have, last, sizeof(have));
    // The number alone is ambiguous, as two disks can both have a partition 1; the signature tells
    // the disks apart. Start and size are not compared.
    if (have.PartitionNumber != wanted.PartitionNumber || have.SignatureType != wanted.SignatureType ||
        CompareMemory(have.Signature, wanted.Signature, sizeof(have.Signature)) != 0)
      continue;
    // The partition node is taken from the device's path and skipped in the short one, so it
    // appears once. HD(1)/file becomes controller/disk/HD(1)/file.
    result = ConcatDevicePaths(device, NextDevicePathNode(Path));
  }
  gBS->FreePool(handles);
  return result;
}

namespace {

// True when Handle can be reached from Agent through open-protocol records: some
// by-driver or by-child-controller open on one of Agent's protocols lists Handle as its
// agent or controller, either at once or by following those agents' opens in turn.
// Each handle is visited at most once.
struct HandleWalk {
  // Grown by WalkVisited and freed by whoever started the walk.
  EFI_HANDLE *Visited;
  UINTN Count;
  UINTN Capacity;
};

// Tests and marks in one step: the first call for a handle records it and returns FALSE, later
// calls return TRUE.
BOOLEAN WalkVisited(HandleWalk *Walk, EFI_HANDLE Handle) {
  for (UINTN i = 0; i < Walk->Count; i++)
    if (Walk->Visited[i] == Handle) return TRUE;
  if (Walk->Count == Walk->Capacity) {
    // Capacity runs 16, 32, 64 and so on, so long walks reallocate rarely.
    UINTN capacity = Walk->Capacity ? Walk->Capacity * 2 : 16;
    EFI_HANDLE *grown = (EFI_HANDLE *)ReallocBuffer(Walk->Visited, Walk->Capacity * sizeof(EFI_HANDLE),
                                                    capacity * sizeof(EFI_HANDLE));
    if (!grown) return TRUE;  // out of memory: treat as seen so the walk ends
    Walk->Visited = grown;
    Walk->Capacity = capacity;
  }
  Walk->Visited[Walk->Count++] = Handle;
  return FALSE;
}

BOOLEAN HandleManagedThrough(HandleWalk *Walk, EFI_HANDLE Agent, EFI_HANDLE Target, UINTN Depth) {
  // Open records can form cycles, which the visited list breaks; the depth limit bounds stack use
  // on long chains. Depth is tested first, so a handle rejected for depth is not marked and can
  // still be reached by a shorter route.
  if (Depth > 32 || WalkVisited(Walk, Agent)) return FALSE;
  EFI_GUID **protocols = nullptr;
  UINTN protocol_count = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Agent, &protocols, &protocol_count))) return FALSE;
  BOOLEAN found = FALSE;
  for (UINTN p = 0; p < protocol_count && !found; p++) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *opens = nullptr;
    UINTN open_count = 0;
    if (EFI_ERROR(gBS->OpenProtocolInformation(Agent, protocols[p], &opens, &open_count))) continue;
    for (UINTN i = 0; i < open_count && !found; i++) {
      // Other kinds of open merely use a protocol and say nothing about who manages the device.
      if (!(opens[i].Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER))) continue;
      // A direct hit is checked before descending. The search continues through agents only, not
      // through controllers.
      if (opens[i].AgentHandle == Target || opens[i].ControllerHandle == Target) found = TRUE;
      else if (opens[i].AgentHandle) found = HandleManagedThrough(Walk, opens[i].AgentHandle, Target, Depth + 1);
    }
    gBS->FreePool(opens);
  }
  gBS->FreePool(protocols);
  return found;
}

}  // namespace

// Succeeds only when the driver managing the boot device reports healthy at the end, which
// includes a driver that was healthy from the start. LoadBootImage takes success as the signal to
// load the path once more.
EFI_STATUS RepairBootDeviceDriverHealth(EFI_DEVICE_PATH_PROTOCOL *Path) {
  EFI_DEVICE_PATH_PROTOCOL *remaining = Path;
  EFI_HANDLE device = nullptr;
  // LocateDevicePath moves the pointer it is given, so a copy is passed. It yields the handle
  // closest to the path's end, normally the device holding the file.
  if (!Path || EFI_ERROR(gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &device)) || !device)
    return EFI_UNSUPPORTED;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiDriverHealthProtocolGuid, nullptr, &count, &handles)))
    return EFI_UNSUPPORTED;
  EFI_DRIVER_HEALTH_PROTOCOL *health = nullptr;
  for (UINTN i = 0; i < count && !health; i++) {
    // A fresh list for each driver: handles seen from one starting point may still lead to the
    // device from another.
    HandleWalk walk = {nullptr, 0, 0};
    if (HandleManagedThrough(&walk, handles[i], device, 0))
      gBS->HandleProtocol(handles[i], &gEfiDriverHealthProtocolGuid, (VOID **)&health);
    FreeAndNullPointer((VOID **)&walk.Visited);
  }
  gBS->FreePool(handles);
  if (!health) return EFI_UNSUPPORTED;
  VOID *browser = nullptr;
  EFI_DRIVER_HEALTH_STATUS state = EfiDriverHealthStatusHealthy;
  // Only the presence of the form browser matters; without it no repair is attempted.
  if (EFI_ERROR(health->GetHealthStatus(health, device, nullptr, &state, nullptr, nullptr)) ||
      EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &browser)))
    return EFI_UNSUPPORTED;
  // Other unhealthy states are not repaired and fail the check below unless they have cleared by
  // themselves.
  if (state == EfiDriverHealthStatusRepairRequired && EFI_ERROR(health->Repair(health, device, nullptr, nullptr)))
    return EFI_UNSUPPORTED;
  // Read again, because a repair that returned success need not have left the device healthy.
  if (EFI_ERROR(health->GetHealthStatus(health, device, nullptr, &state, nullptr, nullptr)) ||
      state != EfiDriverHealthStatusHealthy)
    return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

namespace {

// The device path only selects the legacy or the EFI preparations; the other driver's Boot takes
// no argument and finds its target itself.
EFI_STATUS LaunchDelegated(EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (StartsWith(DevicePath, BBS_DEVICE_PATH, BBS_BBS_DP)) {
    RaiseHook(HOOK_BEFORE_LEGACY_BOOT, nullptr);
    UninstallBgrt();
  } else {
    RaiseHook(HOOK_BEFORE_EFI_BOOT, CancelPostTimerEvent);
    // Events left from an earlier delegated launch are closed before RegisterShellStartEvents
    // refills the slots.
    CloseShellStartEvents();
    RestoreRecordedResolution();
    SignalProtocolGuid(&gBeforeBootSignalGuid);
    RegisterShellStartEvents();
  }
  DELEGATED_BOOT_PROTOCOL *delegated = nullptr;
  // Returned as it is when the launcher is absent or has no Boot member; the after-boot signal is
  // sent in that case too.
  EFI_STATUS status = EFI_UNSUPPORTED;
  if (!EFI_ERROR(gBS->LocateProtocol(&gDelegatedBootProtocolGuid, nullptr, (VOID **)&delegated)) && delegated &&
      delegated->Boot)
    status = delegated->Boot();
  SignalProtocolGuid(&gAfterBootSignalGuid);
  return status;
}

EFI_STATUS LaunchLegacy(EFI_DEVICE_PATH_PROTOCOL *DevicePath, UINT64 SavedPostStatus) {
  SwitchScreenToText();
  RaiseHook(HOOK_BEFORE_LEGACY_BOOT, nullptr);
  UninstallBgrt();
  EFI_STATUS status = LocateLegacyBios();
  // gLegacyBios is used only after LocateLegacyBios has succeeded.
  if (!EFI_ERROR(status)) {
    status = gLegacyBios->LegacyBoot(gLegacyBios, (BBS_BBS_DEVICE_PATH *)DevicePath, 0, nullptr);
    if (status == EFI_SECURITY_VIOLATION) ShowSecureBootViolation(status);
  }
  // Runs after a failed boot as well, so whatever the before-boot hook prepared gets its
  // counterpart.
  RaiseHook(HOOK_AFTER_LEGACY_BOOT, nullptr);
  gPostStatus = SavedPostStatus;
  SignalProtocolGuid(&gAfterBootSignalGuid);
  return status;
}

// The default boot file on the file system an option names: a USB stick found by its
// short-form path, or a path that names nothing but a whole file system.
EFI_STATUS LoadDefaultBootFile(EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HANDLE *Image) {
  EFI_HANDLE file_system = nullptr;
  if (StartsWith(Path, MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP) ||
      StartsWith(Path, MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP)) {
    file_system = FindUsbBootFileSystem(Path);
  } else {
    EFI_DEVICE_PATH_PROTOCOL *remaining = Path;
    EFI_HANDLE handle = nullptr;
    // Requires the path to end right at the file system. A path that goes on to a file leaves
    // nodes over and gives EFI_NOT_FOUND, so a missing named file is not silently replaced by the
    // default one.
    if (!EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &remaining, &handle)) && remaining &&
        IsDevicePathEnd(remaining))
      file_system = handle;
  }
  if (!file_system) return EFI_NOT_FOUND;
  EFI_DEVICE_PATH_PROTOCOL *file_path = BuildFilePathDevicePath(file_system, DEFAULT_REMOVABLE_BOOT_FILE);
  if (!file_path) return EFI_OUT_OF_RESOURCES;
  // Touching the first block wakes media that spin down; the data is not used.
  EFI_BLOCK_IO_PROTOCOL *block = nullptr;
  // A block size of 0 would make the allocation and the read meaningless.
  if (!EFI_ERROR(gBS->HandleProtocol(file_system, &gEfiBlockIoProtocolGuid, (VOID **)&block)) && block &&
      block->Media && block->Media->BlockSize) {
    VOID *sector = AllocatePoolBuffer(block->Media->BlockSize);
    if (sector) {
      // The status is ignored on purpose: if the medium really is unreadable, LoadImage below
      // reports it.
      block->ReadBlocks(block, block->Media->MediaId, 0, block->Media->BlockSize, sector);
      FreeAndNullPointer(&sector);
    }
  }
  EFI_STATUS status = gBS->LoadImage(TRUE, gEngineImageHandle, file_path, nullptr, 0, Image);
  FreeAndNullPointer((VOID **)&file_path);
  if (EFI_ERROR(status)) ShowBootImageRejected(status);
  return status;
}

// The option's own path (a short-form hard-drive path expanded first), a repair of the
// boot device, then the default boot file.
EFI_STATUS LoadBootImage(EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN ReportStatusCodes, EFI_HANDLE *Image) {
  EFI_DEVICE_PATH_PROTOCOL *expanded = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *path = DevicePath;
  if (StartsWith(DevicePath, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP)) {
    expanded = ExpandHardDriveDevicePath(DevicePath);
    // An unknown partition ends the attempt at once, without repair, default file or status code.
    if (!expanded) return EFI_NOT_FOUND;
    path = expanded;
  }
  EFI_STATUS status = gBS->LoadImage(TRUE, gEngineImageHandle, path, nullptr, 0, Image);
  if (EFI_ERROR(status)) {
    ShowBootImageRejected(status);
    // The second load happens only after the device is reported healthy, so an option is loaded
    // from its own path at most twice.
    if (!EFI_ERROR(RepairBootDeviceDriverHealth(path))) {
      status = gBS->LoadImage(TRUE, gEngineImageHandle, path, nullptr, 0, Image);
      if (EFI_ERROR(status)) ShowBootImageRejected(status);
    }
  }
  // Uses the expanded path: an option naming only HD(1) now leads to a whole file system, which
  // the default boot file can complete.
  if (EFI_ERROR(status)) status = LoadDefaultBootFile(path, Image);
  if (EFI_ERROR(status) && ReportStatusCodes)
    ReportStatusCodeValue(BOOT_ERROR_CODE_TYPE, BOOT_ERROR_OPTION_LOAD, 0, nullptr);
  // Kept until here because the repair and both fallbacks still read it through path.
  FreeAndNullPointer((VOID **)&expanded);
  return status;
}

EFI_STATUS StartBootImage(EFI_HANDLE Image, BOOLEAN ReportStatusCodes) {
  RaiseHook(HOOK_BEFORE_EFI_BOOT, CancelPostTimerEvent);
  RestoreRecordedResolution();
  SignalProtocolGuid(&gBeforeBootSignalGuid);
  // Armed last, so that it is the started image, not the hooks or the signal before it, that is
  // most likely to trigger it.
  RegisterShellStartEvents();
  // Returns only if the image exits or can't be started; an operating system that takes over does
  // not come back.
  EFI_STATUS status = gBS->StartImage(Image, nullptr, nullptr);
  // From here on a shell protocol appearing must no longer clear the engine's own screen.
  CloseShellStartEvents();
  RaiseHook(HOOK_AFTER_EFI_BOOT, nullptr);
  SignalProtocolGuid(&gAfterBootSignalGuid);
  ClearGopScreen();
  if (EFI_ERROR(status)) {
    if (ReportStatusCodes) ReportStatusCodeValue(BOOT_ERROR_CODE_TYPE, BOOT_ERROR_OPTION_FAILED, 0, nullptr);
    // Blank screen, post-message cursor parked on the bottom row so the next message
    // lands there.
    if (gScreenBuffer) memset(gScreenBuffer, 0, sizeof(*gScreenBuffer));
    UINTN rows = 0;
    if (gST->ConOut) {
      gST->ConOut->EnableCursor(gST->ConOut, FALSE);
      // White on black is set before clearing, because ClearScreen fills with the current
      // background colour.
      gST->ConOut->SetAttribute(gST->ConOut, 0x0F);
      gST->ConOut->ClearScreen(gST->ConOut);
      UINTN columns = 0;
      // A failed query may leave rows undefined, so it is reset to the "unknown" value 0.
      if (gST->ConOut->Mode && EFI_ERROR(gST->ConOut->QueryMode(gST->ConOut, gST->ConOut->Mode->Mode, &columns, &rows)))
        rows = 0;
    }
    gPostWindow.CursorColumn = 0;
    // With 25 rows the cursor goes to row 24. Unknown rows give row 0 instead of wrapping below
    // zero.
    gPostWindow.CursorRow = rows ? rows - 1 : 0;
  } else {
    // The screen was cleared above, so the logo must no longer be reported as displayed.
    ClearBgrtDisplayedStatus();
  }
  return status;
}

}  // namespace

// Returns to the caller only when the boot did not take over the machine. The path and load
// options stay the caller's property.
EFI_STATUS LaunchBootImage(EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *LoadOptions, UINT32 LoadOptionsSize,
                           BOOLEAN ReportStatusCodes) {
  if (!DevicePath || !DevicePathSize(DevicePath)) return EFI_INVALID_PARAMETER;
  UINT64 saved_post_status = gPostStatus;
  gPostStatus = POST_STATUS_BOOTING;

  EFI_EVENT ready = nullptr;
  // Joining the ready-to-boot event group and signalling this one event notifies every member of
  // the group. The event has no further use and is closed right away. If it can't be created,
  // nothing is launched.
  EFI_STATUS status =
      gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, EmptyNotify, nullptr, &gEfiEventReadyToBootGuid, &ready);
  if (EFI_ERROR(status)) {
    gPostStatus = saved_post_status;
    return status;
  }
  gBS->SignalEvent(ready);
  gBS->CloseEvent(ready);
  ReportStatusCodeValue(EFI_PROGRESS_CODE, BOOT_PROGRESS_READY_TO_BOOT, 0, nullptr);

  // Checked after the ready-to-boot signal, so a delegated boot is announced in the same way as
  // the others.
  if (ReadStoredBootFlow() == BOOT_FLOW_DELEGATED) return LaunchDelegated(DevicePath);

  ResetPostMessageWindow(100, 31);
  if (StartsWith(DevicePath, BBS_DEVICE_PATH, BBS_BBS_DP)) return LaunchLegacy(DevicePath, saved_post_status);

  // Raising the TPL is the way to learn the current one. Images must be loaded and started at
  // application level, so it is lowered here and raised again before returning.
  EFI_TPL found_tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(TPL_APPLICATION);
  EFI_HANDLE image = nullptr;
  status = LoadBootImage(DevicePath, ReportStatusCodes, &image);
  if (!EFI_ERROR(status)) {
    if (gST->ConOut) gST->ConOut->EnableCursor(gST->ConOut, FALSE);
    EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, (VOID **)&loaded)) && loaded) {
      // The image gets the pointer, not a copy, so the options must stay valid while it runs. A
      // null pointer forces the size to 0 to keep the pair consistent.
      loaded->LoadOptions = LoadOptions;
      loaded->LoadOptionsSize = LoadOptions ? LoadOptionsSize : 0;
    }
    status = StartBootImage(image, ReportStatusCodes);
  }
  // Reached after a failed load as well as after a returning image, so the earlier status comes
  // back either way.
  gPostStatus = saved_post_status;
  if (found_tpl > TPL_APPLICATION) gBS->RaiseTPL(found_tpl);
  return status;
}

EFI_STATUS LaunchBootOption(UINT16 OptionNumber, const UINT16 *OrderList, UINTN Count) {
  BOOT_OPTION *option = FindBootOption(OptionNumber);
  if (!option) return EFI_NOT_FOUND;
  WriteBootCurrent(OptionNumber);
  // The order list matters only for the legacy priorities; under delegated boot these are left
  // alone.
  if (ReadStoredBootFlow() != BOOT_FLOW_DELEGATED) SetBbsPrioritiesForBoot(option, OrderList, Count);
  EFI_STATUS status = LaunchBootImage(option->DevicePath, option->OptionalData, (UINT32)option->OptionalDataSize, TRUE);
  // Removed once the boot has come back, so a stale number does not describe a later launch.
  DeleteBootCurrent();
  return status;
}

// Entry counts menu positions, and InOrder goes to FindBootMenuEntry to resolve them. The hook
// fires even when there is nothing to boot.
EFI_STATUS BootFromMenuEntry(UINTN Entry, BOOLEAN InOrder) {
  RaiseHook(HOOK_BEFORE_BOOT_MENU_LAUNCH, nullptr);
  if (!gBootOptionCount) return EFI_NOT_FOUND;
  UINTN position = 0;
  BOOT_OPTION *option = FindBootMenuEntry(Entry, InOrder, &position);
  if (!option) return EFI_OUT_OF_RESOURCES;
  // A legacy entry stands for a device in the BBS table, so that device is put first before
  // launching; failing this, some other device might start.
  if (IsLegacyBootOption(option) && EFI_ERROR(PrioritizeSingleBbsEntry(option, position))) return EFI_UNSUPPORTED;
  WriteBootCurrent(option->OptionNumber);
  EFI_HANDLE marker = nullptr;
  // The handle starts as null, so a new one is created. Its protocol has no interface: its mere
  // presence tells other drivers during the launch that the boot came from the menu.
  EFI_STATUS installed =
      gBS->InstallProtocolInterface(&marker, &gBootMenuLaunchProtocolGuid, EFI_NATIVE_INTERFACE, nullptr);
  EFI_STATUS status = LaunchBootImage(option->DevicePath, option->OptionalData, (UINT32)option->OptionalDataSize, TRUE);
  // Uninstalled only if it was installed, since otherwise marker names no handle.
  if (!EFI_ERROR(installed)) gBS->UninstallProtocolInterface(marker, &gBootMenuLaunchProtocolGuid, nullptr);
  DeleteBootCurrent();
  return status;
}

// Tries the file in one firmware volume after another. The result is that of the last launch, or
// EFI_UNSUPPORTED when no volume has a device path.
EFI_STATUS BootFromFirmwareVolumeFile(const EFI_GUID *FileGuid) {
  if (!FileGuid) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_UNSUPPORTED;
  UINTN position = 0;
  EFI_DEVICE_PATH_PROTOCOL *volume_path = nullptr;
  while (NextHandleWithPath(&gEfiFirmwareVolume2ProtocolGuid, &position, &volume_path)) {
    // Two slots make a minimal path: the file node, then an end node of which only the header is
    // used. Clearing first leaves no stray bytes.
    MEDIA_FW_VOL_FILEPATH_DEVICE_PATH node[2];
    memset(node, 0, sizeof(node));
    node[0].Header.Type = MEDIA_DEVICE_PATH;
    node[0].Header.SubType = MEDIA_PIWG_FW_FILE_DP;
    SetDevicePathNodeLength(&node[0].Header, sizeof(node[0]));
    node[0].FvFileName = *FileGuid;
    SetDevicePathEndNode(&node[1].Header);
    EFI_DEVICE_PATH_PROTOCOL *path = ConcatDevicePaths(volume_path, &node[0].Header);
    if (!path) return EFI_OUT_OF_RESOURCES;
    status = LaunchBootImage(path, nullptr, 0, FALSE);
    FreeAndNullPointer((VOID **)&path);
    // An image that ran and returned success ends the search; an error moves on to the next
    // volume.
    if (!EFI_ERROR(status)) break;
  }
  return status;
}

// Works like the firmware-volume search, but over file systems and with a file name. No check for
// removable media is made: whichever file systems have a device path are tried in handle order
// until a launch succeeds.
EFI_STATUS BootFromRemovableMedia(const CHAR16 *FileName) {
  if (!FileName) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_UNSUPPORTED;
  UINTN position = 0;
  EFI_DEVICE_PATH_PROTOCOL *fs_path = nullptr;
  EFI_HANDLE handle;
  while ((handle = NextHandleWithPath(&gEfiSimpleFileSystemProtocolGuid, &position, &fs_path)) != nullptr) {
    EFI_DEVICE_PATH_PROTOCOL *path = BuildFilePathDevicePath(handle, FileName);
    // Running out of memory ends the search, as later candidates would need the same allocation.
    if (!path) return EFI_OUT_OF_RESOURCES;
    status = LaunchBootImage(path, nullptr, 0, FALSE);
    FreeAndNullPointer((VOID **)&path);
    if (!EFI_ERROR(status)) break;
  }
  return status;
}

VOID SwitchScreenToText(VOID) {
  if (!gConsoleControl) return;
  EFI_CONSOLE_CONTROL_SCREEN_MODE mode = EfiConsoleControlScreenText;
  // If the mode can't be read, nothing is switched. The logo status is cleared only on a real
  // change from graphics to text, since that is what takes the picture off the screen.
  if (!EFI_ERROR(gConsoleControl->GetMode(gConsoleControl, &mode, nullptr, nullptr)) &&
      mode == EfiConsoleControlScreenGraphics) {
    gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
    ClearBgrtDisplayedStatus();
  }
}
