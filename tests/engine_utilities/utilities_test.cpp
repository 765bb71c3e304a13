// Device paths, strings, buffers, variables and protocol signals of the engine utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/pool.h"
#include "engine/utilities.h"
#include "tests/support/driver_fixture.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"
#include "uefi/protocol/firmware_volume2.h"

namespace {

// Runs the engine's helper functions against the simulated machine of the driver fixture, whose
// boot services, runtime services and pool the tests reach as bs, rt and machine. Device paths are
// built by hand as raw bytes and compared byte for byte, so a wrong node length or a doubled end
// node shows up. Helpers that allocate hand the buffer to the caller, so the tests free those
// results, and they ask the pool whether an address is still owned where ownership is the point.
// The event tests count notifications through a context pointer, and the volume test publishes its
// volumes before it searches them.
std::vector<uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL *p) {
  UINTN size = DevicePathSize(p);
  const uint8_t *b = reinterpret_cast<const uint8_t *>(p);
  return std::vector<uint8_t>(b, b + size);
}

// Gives ten bytes: a 6-byte PCI node, its length stored low byte first as {6, 0}, then the 4-byte
// end node. The node stores the function before the device, so PciPath(2, 1) has 1 and then 2 in
// bytes 4 and 5.
std::vector<uint8_t> PciPath(uint8_t dev, uint8_t fn) {
  std::vector<uint8_t> out;
  PCI_DEVICE_PATH pci{{HARDWARE_DEVICE_PATH, HW_PCI_DP, {6, 0}}, fn, dev};
  out.insert(out.end(), (uint8_t *)&pci, (uint8_t *)&pci + 6);
  EFI_DEVICE_PATH_PROTOCOL end;
  SetDevicePathEndNode(&end);
  out.insert(out.end(), (uint8_t *)&end, (uint8_t *)&end + 4);
  return out;
}

EFI_GUID kSignalled = {0xF7AE935C, 0xE0CF, 0x42C6, {0xA6, 0x34, 0xE9, 0x2D, 0x73, 0xAE, 0xB1, 0x07}};

// The context must point to an int that outlives the event, because each notification increments
// it in place.
VOID EFIAPI CountCall(EFI_EVENT, VOID *context) { ++*static_cast<int *>(context); }

}  // namespace

class UtilitiesTest : public DriverTest {};

TEST_F(UtilitiesTest, ConcatDevicePathsKeepsOneEndNode) {
  std::vector<uint8_t> a = PciPath(1, 0);
  auto *pa = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(a.data());
  EFI_DEVICE_PATH_PROTOCOL *twice = ConcatDevicePaths(pa, pa);
  ASSERT_NE(twice, nullptr);
  // Joining must drop the first path's end node: 6 bytes of the first copy and all 10 of the
  // second make 16.
  std::vector<uint8_t> expected(a.begin(), a.begin() + 6);
  expected.insert(expected.end(), a.begin(), a.end());
  EXPECT_EQ(PathBytes(twice), expected);
  FreePoolBuffer(twice);

  // A null path counts as an empty one, and two nulls still give an allocated path, a lone 4-byte
  // end node that the caller must free.
  EFI_DEVICE_PATH_PROTOCOL *copy = ConcatDevicePaths(nullptr, pa);
  EXPECT_EQ(PathBytes(copy), a);
  FreePoolBuffer(copy);
  EFI_DEVICE_PATH_PROTOCOL *end = ConcatDevicePaths(nullptr, nullptr);
  EXPECT_TRUE(IsDevicePathEnd(end));
  EXPECT_EQ(DevicePathSize(end), 4u);
  FreePoolBuffer(end);

  // A malformed node (length 2) is never walked.
  std::vector<uint8_t> bad = a;
  // Byte 2 is the low byte of the first node's length, so the node now claims 2 bytes, less than
  // its own 4-byte header.
  bad[2] = 2;
  EXPECT_EQ(DevicePathSize(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(bad.data())), 0u);
  EXPECT_EQ(ConcatDevicePaths(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(bad.data()), pa), nullptr);
  // A path without an end node within its buffer is malformed too.
  EXPECT_EQ(DevicePathSizeWithin(pa, 6), 0u);
  // The limit is inclusive: 6 bytes of PCI node and 4 of end node fit in 10 exactly.
  EXPECT_EQ(DevicePathSizeWithin(pa, 10), 10u);
}

TEST_F(UtilitiesTest, FilePathNodeFollowsTheDevicesPath) {
  std::vector<uint8_t> dev = PciPath(2, 1);
  EFI_HANDLE handle = nullptr;
  // The null handle makes the call create a new one. The protocol database keeps the pointer to
  // the path, so dev has to stay alive while the handle is used.
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, dev.data()),
            EFI_SUCCESS);
  EFI_DEVICE_PATH_PROTOCOL *path = BuildFilePathDevicePath(handle, u"\\EFI\\BOOT\\BOOTX64.EFI");
  ASSERT_NE(path, nullptr);
  auto *node = NextDevicePathNode(path);
  EXPECT_EQ(node->Type, MEDIA_DEVICE_PATH);
  EXPECT_EQ(node->SubType, MEDIA_FILEPATH_DP);
  // The node length counts the text's terminator: 4 header bytes and 22 characters of 2 bytes make
  // 48.
  EXPECT_EQ(DevicePathNodeLength(node), 4u + sizeof(u"\\EFI\\BOOT\\BOOTX64.EFI"));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(reinterpret_cast<uint8_t *>(node) + 4)),
            u"\\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_TRUE(IsDevicePathEnd(NextDevicePathNode(node)));
  FreePoolBuffer(path);
}

TEST_F(UtilitiesTest, WideStringHelpers) {
  CHAR16 buffer[16] = u"Boot";
  // The size is that of the whole destination in bytes, not characters, and not the room that is
  // left.
  EXPECT_EQ(ConcatWideString(buffer, sizeof(buffer), u"0001"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"Boot0001");
  // The size bounds the append: a text that would not fit with its terminator leaves the
  // destination as it was, and one that fits exactly is taken.
  CHAR16 small[9] = u"Boot";
  // Nine characters are 18 bytes. Four present, five added and the terminator need 20, so the text
  // is refused; with "0001" the sum is exactly 18.
  EXPECT_EQ(ConcatWideString(small, sizeof(small), u"00012"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(small), u"Boot");
  EXPECT_EQ(ConcatWideString(small, sizeof(small), u"0001"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(small), u"Boot0001");
  CHAR16 unterminated[4] = {u'a', u'b', u'c', u'd'};
  // With no terminator inside the given size there is no end to append at, so even an empty text
  // is refused.
  EXPECT_EQ(ConcatWideString(unterminated, sizeof(unterminated), u""), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConcatWideString(nullptr, 16, u"x"), EFI_INVALID_PARAMETER);
  // The strings first differ in their eighth character, so a count of 7 finds them equal and a
  // count of 8 does not.
  EXPECT_EQ(CompareWideStringN(u"Boot0001", u"Boot0002", 7), 0);
  EXPECT_LT(CompareWideStringN(u"Boot0001", u"Boot0002", 8), 0);
  // A count longer than both strings is fine, since the comparison ends at the shared terminator.
  EXPECT_EQ(CompareWideStringN(u"ab", u"ab", 10), 0);
  const CHAR16 *text = u"en-US;fr-FR";
  EXPECT_EQ(FindWideSubstring(text, u"fr"), text + 6);
  EXPECT_EQ(FindWideSubstring(text, u""), text);
  EXPECT_EQ(FindWideSubstring(text, u"de"), nullptr);

  CHAR16 *secret = static_cast<CHAR16 *>(AllocateCopyPool(sizeof(u"hunter2"), u"hunter2"));
  // The helper nulls the pointer it is given, so the address is kept here to ask the pool about
  // it; it is never read through.
  CHAR16 *seen = secret;
  WipeAndFreeString(&secret);
  EXPECT_EQ(secret, nullptr);
  EXPECT_FALSE(machine->pool.Owns(seen));
  WipeAndFreeString(&secret);  // null: nothing
}

TEST_F(UtilitiesTest, ReallocBufferKeepsTheLeadingBytes) {
  uint8_t *buffer = static_cast<uint8_t *>(AllocateZeroedPoolBuffer(16));
  // The values 1 to 16 are all nonzero, so kept bytes can't be confused with the zero fill checked
  // below.
  for (int i = 0; i < 16; i++) buffer[i] = (uint8_t)(i + 1);
  uint8_t *smaller = static_cast<uint8_t *>(ReallocBuffer(buffer, 16, 8));
  ASSERT_NE(smaller, nullptr);
  for (int i = 0; i < 8; i++) EXPECT_EQ(smaller[i], i + 1);
  // The old size limits the copy: 8 bytes are carried over and bytes 8 to 11 are zeroed. Old
  // pointers are not used or freed after a successful call.
  uint8_t *bigger = static_cast<uint8_t *>(ReallocBuffer(smaller, 8, 12));
  for (int i = 0; i < 8; i++) EXPECT_EQ(bigger[i], i + 1);
  for (int i = 8; i < 12; i++) EXPECT_EQ(bigger[i], 0);
  // A failed allocation leaves the old buffer alive and returns null.
  machine->pool.FailAllocationNumber(machine->pool.allocation_count() + 1);
  EXPECT_EQ(ReallocBuffer(bigger, 12, 64), nullptr);
  EXPECT_TRUE(machine->pool.Owns(bigger));
  FreePoolBuffer(bigger);
}

TEST_F(UtilitiesTest, ReadVariableAllocAddsATerminatorByte) {
  const char lang[] = {'e', 'n', '-', 'U', 'S'};  // stored without a terminator
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"PlatformLang", &gEfiGlobalVariableGuid, 7, sizeof(lang), (void *)lang),
            EFI_SUCCESS);
  UINT32 attributes = 0;
  UINTN size = 0;
  // The size is that of the stored data, 5, and leaves out the added zero byte that makes the
  // string comparison below possible.
  char *value = static_cast<char *>(ReadVariableAlloc(u"PlatformLang", &gEfiGlobalVariableGuid, &attributes, &size));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(attributes, 7u);
  EXPECT_STREQ(value, "en-US");
  FreePoolBuffer(value);
  // A missing variable also resets the size, which still held 5 from the read before.
  EXPECT_EQ(ReadVariableAlloc(u"Missing", &gEfiGlobalVariableGuid, nullptr, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(UtilitiesTest, SignalProtocolGuidRunsEveryListenerAndLeavesNothingInstalled) {
  int calls = 0;
  EFI_EVENT e1, e2;
  void *r1, *r2;
  bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountCall, &calls, &e1);
  bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountCall, &calls, &e2);
  // A registered event is signalled when an interface of that protocol is installed, so one
  // installation reaches both listeners and adds 2 to the count.
  bs->RegisterProtocolNotify(&kSignalled, e1, &r1);
  bs->RegisterProtocolNotify(&kSignalled, e2, &r2);
  EXPECT_EQ(SignalProtocolGuid(&kSignalled), EFI_SUCCESS);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(NotifyProtocolListeners(&kSignalled), EFI_SUCCESS);
  EXPECT_EQ(calls, 4);
  void *iface;
  // Not finding the protocol shows that both calls took their temporary interface away again.
  EXPECT_EQ(bs->LocateProtocol(&kSignalled, nullptr, &iface), EFI_NOT_FOUND);
}

TEST_F(UtilitiesTest, SetFlagCallbackSetsItsByte) {
  UINT8 flag = 0;
  EFI_EVENT timer;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SetFlagCallback, &flag, &timer), EFI_SUCCESS);
  // Timer units are 100 ns, so 5 * 10000 is 5 ms. Stall counts microseconds: after 4000 the timer
  // is still pending, and 1000 more reach its due time.
  bs->SetTimer(timer, TimerRelative, 5 * 10000);
  bs->Stall(4000);
  EXPECT_EQ(flag, 0);
  bs->Stall(1000);
  EXPECT_EQ(flag, 1);
  bs->CloseEvent(timer);
}

TEST_F(UtilitiesTest, RawFileOfTheFirstVolumeThatHoldsIt) {
  EFI_GUID logo = {0x7BB28B99, 0x61BB, 0x11D5, {0x9A, 0x5D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
  // Every volume made here holds a file of the same name, so only the data tells which volume
  // answered the search.
  auto volume_with = [&](const std::vector<uint8_t> &data) {
    fwtools::FileSpec file;
    file.name = logo;
    file.type = EFI_FV_FILETYPE_FREEFORM;
    file.data = fwtools::SectionStream({fwtools::RawSection(data)});
    fwtools::VolumeSpec v;
    v.files.push_back(file);
    std::string error;
    EFI_HANDLE h = machine->volumes.AddVolume(fwtools::BuildVolume(v), &error);
    EXPECT_NE(h, nullptr) << error;
  };
  // The volume without files comes first, so the search has to go on past a volume that lacks the
  // file.
  fwtools::VolumeSpec empty;
  std::string error;
  ASSERT_NE(machine->volumes.AddVolume(fwtools::BuildVolume(empty), &error), nullptr) << error;
  volume_with({1, 2, 3});
  volume_with({9, 9});
  UINTN count;
  EFI_HANDLE *handles;
  ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
  VOID *buffer = nullptr;
  UINTN size = 0;
  ASSERT_EQ(FindFileInFirmwareVolumes(&logo, &buffer, &size, count, handles), EFI_SUCCESS);
  // The result is the raw section's content without its header, and the first match wins over the
  // later {9, 9}.
  EXPECT_EQ(std::vector<uint8_t>((uint8_t *)buffer, (uint8_t *)buffer + size), (std::vector<uint8_t>{1, 2, 3}));
  FreePoolBuffer(buffer);
  // The handle array belongs to the search: it is freed whatever the outcome.
  EFI_GUID missing = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // The handles have to be located again because the first search already freed its array.
  ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
  EXPECT_EQ(FindFileInFirmwareVolumes(&missing, &buffer, &size, count, handles), EFI_NOT_FOUND);
  EXPECT_FALSE(machine->pool.Owns(handles));
}
