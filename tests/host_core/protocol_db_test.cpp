// The protocol database: installs, notifies during the install, locates and opens.
#include <cstring>

#include "fixture.h"

namespace {

// The two GUIDs differ only in their last byte, 8 against 9, so a lookup that compared less than
// the full 16 bytes would mix them up.
EFI_GUID kProtoA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
EFI_GUID kProtoB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

// Context shared between a test and LocateOnNotify. It lives on the test's stack, and the event
// keeps a pointer to it.
struct NotifySeen {
  EFI_BOOT_SERVICES *bs;
  // RegisterProtocolNotify fills this in after the event has been created. The notify reads it
  // through the pointer when it runs, so the registration must come before the first install.
  void *registration = nullptr;
  std::vector<EFI_HANDLE> located;  // what the notify found with ByRegisterNotify
  int calls = 0;
};

// Drains the registration's queue of new handles, one handle per LocateHandle call, until the call
// stops succeeding. One run can therefore collect several handles, while calls counts runs and not
// handles.
VOID EFIAPI LocateOnNotify(EFI_EVENT, VOID *context) {
  auto *s = static_cast<NotifySeen *>(context);
  s->calls++;
  for (;;) {
    EFI_HANDLE h;
    // The size is both input and output of LocateHandle, so it is set again on each pass to the
    // room for one handle.
    UINTN size = sizeof(h);
    if (s->bs->LocateHandle(ByRegisterNotify, nullptr, s->registration, &size, &h) != EFI_SUCCESS) break;
    s->located.push_back(h);
  }
}

// Device path of PciRoot(0)/Pci(a,b)/... nodes for the LocateDevicePath tests.
std::vector<uint8_t> PciPath(std::vector<std::pair<uint8_t, uint8_t>> nodes) {
  std::vector<uint8_t> out;
  // The root node is 12 bytes long: a 4-byte header, a 4-byte hardware ID and a 4-byte UID. The
  // length is stored low byte first, hence {12, 0}.
  ACPI_HID_DEVICE_PATH root{{ACPI_DEVICE_PATH, ACPI_DP, {12, 0}}, EISA_PNP_ID(0x0A03), 0};
  out.insert(out.end(), (uint8_t *)&root, (uint8_t *)&root + sizeof(root));
  for (auto &n : nodes) {
    // A pair is given as device, function, but the node stores the function first, so the two are
    // swapped here. The pair {0x3, 0x1} becomes the 6 bytes 01 01 06 00 01 03.
    PCI_DEVICE_PATH pci{{HARDWARE_DEVICE_PATH, HW_PCI_DP, {6, 0}}, n.second, n.first};
    out.insert(out.end(), (uint8_t *)&pci, (uint8_t *)&pci + sizeof(pci));
  }
  EFI_DEVICE_PATH_PROTOCOL end;
  SetDevicePathEndNode(&end);
  // The end node is a bare 4-byte header. A path with one PCI node thus takes 12 + 6 + 4 = 22
  // bytes.
  out.insert(out.end(), (uint8_t *)&end, (uint8_t *)&end + 4);
  return out;
}

}  // namespace

TEST_F(MachineTest, ProtocolNotifyRunsDuringTheInstallAndSeesTheNewHandle) {
  NotifySeen seen{bs};
  EFI_EVENT event;
  // The event has to exist before it can be registered, and the registration has to exist before
  // the install that is meant to signal it.
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, LocateOnNotify, &seen, &event), EFI_SUCCESS);
  ASSERT_EQ(bs->RegisterProtocolNotify(&kProtoA, event, &seen.registration), EFI_SUCCESS);

  EFI_HANDLE h1 = nullptr, h2 = nullptr;
  int iface = 0;
  ASSERT_EQ(bs->InstallProtocolInterface(&h1, &kProtoA, EFI_NATIVE_INTERFACE, &iface), EFI_SUCCESS);
  // Already ran, before the install returned, and found exactly the new handle.
  EXPECT_EQ(seen.calls, 1);
  ASSERT_EQ(seen.located.size(), 1u);
  // The handle was created by the install itself, since h1 went in as null, and the notify could
  // already locate it.
  EXPECT_EQ(seen.located[0], h1);

  // A null interface (the way drivers signal moments of the boot) notifies just the same.
  ASSERT_EQ(bs->InstallProtocolInterface(&h2, &kProtoA, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  EXPECT_EQ(seen.calls, 2);
  ASSERT_EQ(seen.located.size(), 2u);
  EXPECT_EQ(seen.located[1], h2);
  // The interface given must match the installed one, and here that is null, so null is the right
  // argument and not a missing one.
  EXPECT_EQ(bs->UninstallProtocolInterface(h2, &kProtoA, nullptr), EFI_SUCCESS);
}

TEST_F(MachineTest, InstallAtCallbackLevelDefersTheNotifyUntilTheLevelDrops) {
  NotifySeen seen{bs};
  EFI_EVENT event;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, LocateOnNotify, &seen, &event), EFI_SUCCESS);
  ASSERT_EQ(bs->RegisterProtocolNotify(&kProtoA, event, &seen.registration), EFI_SUCCESS);
  // A TPL_CALLBACK notify runs only while the current level is below TPL_CALLBACK. Raising to that
  // same level is enough to hold it back, though the install itself still succeeds.
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&h, &kProtoA, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  EXPECT_EQ(seen.calls, 0);
  // The pending notify is dispatched inside RestoreTPL, so its effect can be checked on the next
  // line.
  bs->RestoreTPL(old);
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(MachineTest, ByRegisterNotifyGivesOneNewHandlePerCall) {
  EFI_EVENT event;
  NotifyLog log;
  NotifyContext ctx{&log, "n"};
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &ctx, &event), EFI_SUCCESS);
  void *reg;
  ASSERT_EQ(bs->RegisterProtocolNotify(&kProtoB, event, &reg), EFI_SUCCESS);
  EFI_HANDLE a = nullptr, b = nullptr, c = nullptr;
  int i1, i2, i3;
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);  // hold the notifies: three installs queue up
  bs->InstallProtocolInterface(&a, &kProtoB, EFI_NATIVE_INTERFACE, &i1);
  bs->InstallProtocolInterface(&b, &kProtoB, EFI_NATIVE_INTERFACE, &i2);
  bs->InstallProtocolInterface(&c, &kProtoB, EFI_NATIVE_INTERFACE, &i3);
  bs->RestoreTPL(old);
  EXPECT_EQ(log.entries.size(), 1u);  // one signal, three new handles
  // At this point b is still waiting in the registration's queue, because RecordNotify locates
  // nothing. Removing its protocol tests what happens to a queued handle that no longer qualifies.
  EXPECT_EQ(bs->UninstallProtocolInterface(b, &kProtoB, &i2), EFI_SUCCESS);

  std::vector<EFI_HANDLE> got;
  // Five rounds are more than the three handles installed, so the loop normally leaves through
  // EFI_NOT_FOUND, and the limit stops it if the queue never ran dry.
  for (int i = 0; i < 5; i++) {
    UINTN count;
    EFI_HANDLE *buffer;
    EFI_STATUS s = bs->LocateHandleBuffer(ByRegisterNotify, nullptr, reg, &count, &buffer);
    if (s == EFI_NOT_FOUND) break;
    ASSERT_EQ(s, EFI_SUCCESS);
    ASSERT_EQ(count, 1u);
    got.push_back(buffer[0]);
    // The handle buffer comes from the pool and belongs to the caller, who frees it after taking
    // the handle out.
    bs->FreePool(buffer);
  }
  // b lost the protocol before it was located, so it is skipped.
  EXPECT_EQ(got, (std::vector<EFI_HANDLE>{a, c}));

  // LocateProtocol with the registration walks the same queue.
  EFI_HANDLE d = nullptr;
  int i4;
  // The loop above emptied the queue, so d is the one handle waiting now. The first LocateProtocol
  // returns its interface and uses it up, and the second finds nothing, although a, c and d still
  // carry the protocol.
  bs->InstallProtocolInterface(&d, &kProtoB, EFI_NATIVE_INTERFACE, &i4);
  void *found = nullptr;
  EXPECT_EQ(bs->LocateProtocol(&kProtoB, reg, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &i4);
  EXPECT_EQ(bs->LocateProtocol(&kProtoB, reg, &found), EFI_NOT_FOUND);
}

TEST_F(MachineTest, InstallRulesAndLookupErrors) {
  EFI_HANDLE h = nullptr;
  int i1, i2;
  ASSERT_EQ(bs->InstallProtocolInterface(&h, &kProtoA, EFI_NATIVE_INTERFACE, &i1), EFI_SUCCESS);
  // A second install of one protocol on one handle fails.
  EXPECT_EQ(bs->InstallProtocolInterface(&h, &kProtoA, EFI_NATIVE_INTERFACE, &i2), EFI_INVALID_PARAMETER);
  void *p = nullptr;
  // The handle exists but lacks this protocol, which gives EFI_UNSUPPORTED. A handle that no
  // longer exists gives EFI_INVALID_PARAMETER, as the end of this test shows.
  EXPECT_EQ(bs->HandleProtocol(h, &kProtoB, &p), EFI_UNSUPPORTED);
  EXPECT_EQ(bs->LocateProtocol(&kProtoB, nullptr, &p), EFI_NOT_FOUND);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(bs->UninstallProtocolInterface(h, &kProtoA, &i2), EFI_NOT_FOUND);  // wrong interface
  // The reinstall replaces i1 by i2 on the same handle, so later lookups and the uninstall have to
  // use i2.
  EXPECT_EQ(bs->ReinstallProtocolInterface(h, &kProtoA, &i1, &i2), EFI_SUCCESS);
  EXPECT_EQ(bs->HandleProtocol(h, &kProtoA, &p), EFI_SUCCESS);
  EXPECT_EQ(p, &i2);
  EXPECT_EQ(bs->UninstallProtocolInterface(h, &kProtoA, &i2), EFI_SUCCESS);
  // The handle is gone with its last protocol.
  EXPECT_EQ(bs->HandleProtocol(h, &kProtoA, &p), EFI_INVALID_PARAMETER);
}

TEST_F(MachineTest, InstallMultipleIsAllOrNothing) {
  EFI_HANDLE h = nullptr;
  int a, b;
  // The arguments are pairs of GUID and interface ended by a null GUID. Without that final nullptr
  // the callee would read past the list.
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&h, &kProtoA, &a, &kProtoB, &b, nullptr), EFI_SUCCESS);
  void *p;
  EXPECT_EQ(bs->HandleProtocol(h, &kProtoB, &p), EFI_SUCCESS);

  // The same GUID twice in one list: nothing stays installed.
  EFI_HANDLE h2 = nullptr;
  // The first pair is acceptable on its own and the second clashes with it, so the first must be
  // undone. The new handle goes with it, and h2 reads null again.
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&h2, &kProtoA, &a, &kProtoA, &b, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(h2, nullptr);
  UINTN count;
  EFI_HANDLE *buffer;
  ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, &kProtoA, nullptr, &count, &buffer), EFI_SUCCESS);
  // Only h from the first install is left; a leftover from the failed call would make this 2.
  EXPECT_EQ(count, 1u);
  bs->FreePool(buffer);

  // A device path that another handle already has means the device exists.
  std::vector<uint8_t> path = PciPath({{0x1, 0x0}});
  EFI_HANDLE d1 = nullptr, d2 = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&d1, &gEfiDevicePathProtocolGuid, path.data(), nullptr), EFI_SUCCESS);
  // The copy has the same bytes at another address, so the refusal shows that device paths are
  // compared by content and not by pointer.
  std::vector<uint8_t> same = path;
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&d2, &gEfiDevicePathProtocolGuid, same.data(), nullptr),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(h, &kProtoA, &a, &kProtoB, &b, nullptr), EFI_SUCCESS);
}

TEST_F(MachineTest, LocateDevicePathFindsTheNearestHandleAndAdvancesThePath) {
  // The bridge path is a prefix of the device path, so both match a target below the device and
  // the longer match has to win. The third path shares just the root node with them.
  std::vector<uint8_t> bridge = PciPath({{0x1, 0x0}});
  std::vector<uint8_t> device = PciPath({{0x1, 0x0}, {0x0, 0x0}});
  std::vector<uint8_t> other = PciPath({{0x2, 0x0}});
  EFI_HANDLE hb = nullptr, hd = nullptr, ho = nullptr;
  int ib, id, io;
  bs->InstallMultipleProtocolInterfaces(&hb, &gEfiDevicePathProtocolGuid, bridge.data(), &kProtoA, &ib, nullptr);
  bs->InstallMultipleProtocolInterfaces(&hd, &gEfiDevicePathProtocolGuid, device.data(), &kProtoA, &id, nullptr);
  bs->InstallMultipleProtocolInterfaces(&ho, &gEfiDevicePathProtocolGuid, other.data(), &kProtoA, &io, nullptr);

  // A file below the device: the device's handle, the remainder starts after its nodes.
  std::vector<uint8_t> target = PciPath({{0x1, 0x0}, {0x0, 0x0}, {0x3, 0x1}});
  // LocateDevicePath moves this pointer forward within the target's bytes, so it must be a
  // separate variable that can be compared with target.data() afterwards.
  auto *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(target.data());
  EFI_HANDLE found = nullptr;
  ASSERT_EQ(bs->LocateDevicePath(&kProtoA, &path, &found), EFI_SUCCESS);
  EXPECT_EQ(found, hd);
  // The root takes 12 bytes and the two matched PCI nodes 6 each, 24 in all. Stopping at the
  // bridge would have given 18.
  EXPECT_EQ(reinterpret_cast<uint8_t *>(path) - target.data(), (ptrdiff_t)(12 + 6 + 6));
  // The remainder starts at the node for device 3, function 1, and not at the end node.
  EXPECT_EQ(path->Type, HARDWARE_DEVICE_PATH);

  // Nothing matches a path on another root.
  std::vector<uint8_t> foreign = PciPath({{0x7, 0x0}});
  // This path has the same root node as the installed ones and differs at its first PCI node. An
  // installed path counts as a match only when its nodes before the end node all agree, so a
  // shared root is not enough.
  path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(foreign.data());
  EXPECT_EQ(bs->LocateDevicePath(&kProtoA, &path, &found), EFI_NOT_FOUND);

  // A node shorter than its header is refused, not walked.
  std::vector<uint8_t> broken = target;
  // Offset 12 is the first PCI node and 2 bytes further is the low byte of its length. A length of
  // 2 is less than the 4-byte header, and stepping by such lengths would read the following bytes
  // as misplaced nodes.
  broken[12 + 2] = 2;
  path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(broken.data());
  EXPECT_EQ(bs->LocateDevicePath(&kProtoA, &path, &found), EFI_INVALID_PARAMETER);
}

TEST_F(MachineTest, OpenProtocolRecordsAgentsAndRefusesASecondDriver) {
  // Agents and controllers must be real handles of the database, so the two drivers and the child
  // each get a protocol just to exist.
  EFI_HANDLE controller = nullptr, driver1 = nullptr, driver2 = nullptr, child = nullptr;
  int c, d1, d2, ch;
  bs->InstallProtocolInterface(&controller, &kProtoA, EFI_NATIVE_INTERFACE, &c);
  bs->InstallProtocolInterface(&driver1, &kProtoB, EFI_NATIVE_INTERFACE, &d1);
  bs->InstallProtocolInterface(&driver2, &kProtoB, EFI_NATIVE_INTERFACE, &d2);
  bs->InstallProtocolInterface(&child, &kProtoB, EFI_NATIVE_INTERFACE, &ch);
  void *p;
  // Opening BY_DRIVER claims the protocol for one agent. The same driver asking again learns that
  // it already has it, while another driver is denied.
  ASSERT_EQ(bs->OpenProtocol(controller, &kProtoA, &p, driver1, controller, EFI_OPEN_PROTOCOL_BY_DRIVER), EFI_SUCCESS);
  EXPECT_EQ(bs->OpenProtocol(controller, &kProtoA, &p, driver1, controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(bs->OpenProtocol(controller, &kProtoA, &p, driver2, controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_ACCESS_DENIED);
  ASSERT_EQ(bs->OpenProtocol(controller, &kProtoA, &p, driver1, child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
            EFI_SUCCESS);
  // Two opens with the same agent, controller and attributes share one record and raise its count
  // to 2.
  ASSERT_EQ(bs->OpenProtocol(controller, &kProtoA, &p, driver2, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  ASSERT_EQ(bs->OpenProtocol(controller, &kProtoA, &p, driver2, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  // GET_PROTOCOL has to hand back the interface, so a null output pointer is refused, and the
  // refused call does not add to the open count.
  EXPECT_EQ(bs->OpenProtocol(controller, &kProtoA, nullptr, driver2, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_INVALID_PARAMETER);

  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries;
  UINTN count;
  ASSERT_EQ(bs->OpenProtocolInformation(controller, &kProtoA, &entries, &count), EFI_SUCCESS);
  // Three records remain: driver1 by driver, driver1 for the child, and driver2's repeated get.
  // The refused opens left none.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(entries[0].AgentHandle, driver1);
  EXPECT_EQ(entries[0].Attributes, EFI_OPEN_PROTOCOL_BY_DRIVER);
  EXPECT_EQ(entries[1].ControllerHandle, child);
  EXPECT_EQ(entries[1].Attributes, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  EXPECT_EQ(entries[2].OpenCount, 2u);
  bs->FreePool(entries);

  // A close is matched by agent and controller together. This one ends driver1's claim on the
  // controller, while its record for the child has a different controller handle.
  EXPECT_EQ(bs->CloseProtocol(controller, &kProtoA, driver1, controller), EFI_SUCCESS);
  EXPECT_EQ(bs->CloseProtocol(controller, &kProtoA, driver1, controller), EFI_NOT_FOUND);
  // With the driver claim closed, driver2 can take over; the child and get records do not stand in
  // its way.
  EXPECT_EQ(bs->OpenProtocol(controller, &kProtoA, &p, driver2, controller, EFI_OPEN_PROTOCOL_BY_DRIVER), EFI_SUCCESS);

  EFI_GUID **guids;
  ASSERT_EQ(bs->ProtocolsPerHandle(controller, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_TRUE(EfiGuidEqual(guids[0], &kProtoA));
  // One free releases the array of pointers; the GUIDs they point to are not freed by the caller.
  bs->FreePool(guids);
}

TEST_F(MachineTest, HandleOrderIsStableAcrossLocates) {
  std::vector<EFI_HANDLE> installed;
  // Sized before the loop so that the element addresses handed out as interfaces do not move.
  std::vector<int> ifaces(8);
  for (int i = 0; i < 8; i++) {
    EFI_HANDLE h = nullptr;
    bs->InstallProtocolInterface(&h, &kProtoB, EFI_NATIVE_INTERFACE, &ifaces[i]);
    installed.push_back(h);
  }
  for (int round = 0; round < 3; round++) {
    UINTN size = 0;
    // A size of 0 asks how much room is needed. The call reports 8 handles' worth in size, and the
    // second call passes that value back with a buffer to match.
    EXPECT_EQ(bs->LocateHandle(ByProtocol, &kProtoB, nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 8 * sizeof(EFI_HANDLE));
    std::vector<EFI_HANDLE> got(8);
    ASSERT_EQ(bs->LocateHandle(ByProtocol, &kProtoB, nullptr, &size, got.data()), EFI_SUCCESS);
    // Handles come back in the order they were installed, in each of the three rounds.
    EXPECT_EQ(got, installed);
  }
}
