// Every path form of ResolveFilePath on the simulated machine: what each opens, of which
// kind and size, and that the bytes read are the bytes the device holds.
#include "tests/toolkit_files/file_access_fixture.h"

namespace filetest {
namespace {

// Drives ResolveFilePath with tables of path templates. Expand puts the simulated machine's device
// numbers into a template, the resolver answers with a handle or null, and the handle's size,
// fields and bytes are held against data obtained by another route. An opened handle belongs to
// the test, which gives it back through CloseFileHandle. Further tests cover refused paths, the
// default section type, ranges at the edge of memory or disk, path lengths, and a volume added
// between two look-ups.
class PathFormsTest : public FileAccessTest {};

struct OpenCase {
  const char *name;
  std::string path;                 // template: {esp}, {usb0}, {usb1}, {fv}, {lf}, {sata}
  UINT32 kind;
  // Called only after the path has opened, with the running fixture, so a row can read its
  // reference bytes from the machine itself.
  std::function<Bytes(PathFormsTest &)> expected;
};

TEST_F(PathFormsTest, EachFormOpensAndReadsTheBytesOfItsSource) {
  // Static storage lets the table's lambdas name this buffer without capturing it, and keeps the
  // address stable that is printed into the two memory paths.
  static Bytes memory = Pattern(0x180, 11);
  char memoryPath[64], memoryPathNoPrefix[64];
  snprintf(memoryPath, sizeof memoryPath, "a:0x%llx:0x100", (unsigned long long)(uintptr_t)memory.data());
  // Numbers in a path are hexadecimal even without 0x: here 80 means 0x80 bytes, so the region
  // runs from offset 0x10 up to, but not including, 0x90.
  snprintf(memoryPathNoPrefix, sizeof memoryPathNoPrefix, "A:%llX:80", (unsigned long long)(uintptr_t)(memory.data() + 0x10));
  // The inner lambda copies size and seed, since both parameters are gone by the time a row's
  // function runs. Its fixture argument is unused but gives it the signature that OpenCase asks
  // for.
  auto file = [](size_t size, uint8_t seed) { return [=](PathFormsTest &) { return Pattern(size, seed); }; };
  const OpenCase cases[] = {
      {"file-system volume by number", "fs{usb1}:\\logo.png", FILE_HANDLE_KIND_FILE_SYSTEM, file(5000, 3)},
      {"letters without case", "FS{usb1}:\\LOGO.PNG", FILE_HANDLE_KIND_FILE_SYSTEM, file(5000, 3)},
      {"sub-directory", "fs{esp}:\\EFI\\readme.txt", FILE_HANDLE_KIND_FILE_SYSTEM,
       [](PathFormsTest &) { return Bytes{'e', 's', 'p', '\n'}; }},
      {"volume label", "SPARE:\\logo.png", FILE_HANDLE_KIND_FILE_SYSTEM, file(5000, 3)},
      {"label with an underscore for its blank", "TEST_ESP:\\both.png", FILE_HANDLE_KIND_FILE_SYSTEM,
       file(700, 1)},
      {"leading part of a label that begins with b", "BACKUP_S:\\only1.png",
       FILE_HANDLE_KIND_FILE_SYSTEM, file(333, 2)},
      {"empty label: the first volume", ":\\both.png", FILE_HANDLE_KIND_FILE_SYSTEM,
       [](PathFormsTest &t) { return t.VolumeIndex("sata0") == 0 ? Pattern(700, 1) : Pattern(900, 4); }},
      {"firmware-volume file by GUID prefix", "fv{fv}:5B7E21A4", FILE_HANDLE_KIND_FIRMWARE_VOLUME,
       [](PathFormsTest &t) { return t.VolumeRead(kImageFile, 0); }},
      {"GUID prefix in registry form, lower case", "fv{fv}:/c0ffee01-1234-5678-9abc",
       FILE_HANDLE_KIND_FIRMWARE_VOLUME, [](PathFormsTest &t) { return t.VolumeRead(kFontFile, 0); }},
      {"user-interface name without case", "fv{fv}:\\setuplogo", FILE_HANDLE_KIND_FIRMWARE_VOLUME,
       [](PathFormsTest &t) { return t.VolumeRead(kImageFile, 0); }},
      {"section type after a colon", "fv{fv}:Font:19", FILE_HANDLE_KIND_FIRMWARE_VOLUME,
       [](PathFormsTest &t) { return t.VolumeRead(kFontFile, EFI_SECTION_RAW); }},
      {"user-interface section (15)", "fv{fv}:SetupLogo:15", FILE_HANDLE_KIND_FIRMWARE_VOLUME,
       [](PathFormsTest &t) { return t.VolumeRead(kImageFile, EFI_SECTION_USER_INTERFACE); }},
      {"last section type wins", "fv{fv}:Font:15:19", FILE_HANDLE_KIND_FIRMWARE_VOLUME,
       [](PathFormsTest &t) { return t.VolumeRead(kFontFile, EFI_SECTION_RAW); }},
      {"the whole volume", "fv{fv}:", FILE_HANDLE_KIND_FIRMWARE_VOLUME,
       [](PathFormsTest &t) { return t.machine->volumes.bytes(t.fv_host_index); }},
      {"memory region", memoryPath, FILE_HANDLE_KIND_MEMORY,
       [](PathFormsTest &) { return Bytes(memory.begin(), memory.begin() + 0x100); }},
      {"memory region without 0x", memoryPathNoPrefix, FILE_HANDLE_KIND_MEMORY,
       [](PathFormsTest &) { return Bytes(memory.begin() + 0x10, memory.begin() + 0x90); }},
      {"block device range", "b{sata}:0x200:0x400", FILE_HANDLE_KIND_BLOCK_DEVICE,
       [](PathFormsTest &t) {
         EFI_BLOCK_IO_PROTOCOL *io = nullptr;
         t.bs->HandleProtocol(t.storage->DiskHandle("sata0"), &gEfiBlockIoProtocolGuid, (VOID **)&io);
         // ReadBlocks works in whole blocks from a block number, so the reference starts at block
         // 0 and covers 0x600 bytes, the end of the range at 0x200 + 0x400.
         Bytes blocks(0x600);
         EXPECT_EQ(io->ReadBlocks(io, io->Media->MediaId, 0, blocks.size(), blocks.data()), EFI_SUCCESS);
         // Dropping the first 0x200 bytes leaves the 0x400 that the path names.
         return Bytes(blocks.begin() + 0x200, blocks.end());
       }},
      {"load-file device", "l{lf}:", FILE_HANDLE_KIND_LOAD_FILE,
       [](PathFormsTest &t) { return t.load_file_bytes; }},
  };
  for (const OpenCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Device numbers depend on the order in which the machine lists its handles, so they are
    // filled in at run time and not written into the table.
    std::string path = Expand(c.path);
    FILE_ACCESS_HANDLE *h = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, 0);
    // An assertion and not an expectation, because the lines below read through the handle.
    ASSERT_NE(h, nullptr) << path;
    EXPECT_EQ(h->Kind, c.kind);
    Bytes want = c.expected(*this);
    EXPECT_EQ(GetFileHandleSize(h), want.size());
    EFI_STATUS status;
    EXPECT_EQ(ReadAll(h, &status), want);
    EXPECT_EQ(status, EFI_SUCCESS);
    // PathCopy holds the text before the first colon and not the whole path: "a" for a memory
    // region, and an empty string for the path that starts with its colon.
    EXPECT_STREQ(h->PathCopy, path.substr(0, path.find(':')).c_str());
    EXPECT_EQ(CloseFileHandle(h), EFI_SUCCESS);
    // Closed, the handle and the lists of the resolution have given all their pool back.
    EXPECT_EQ(machine->pool.Outstanding().size(), pool_before);
  }
}

TEST_F(PathFormsTest, PathsThatNameNothingOpenNothing) {
  // Each row breaks a different step of the resolution, such as the missing colon, the device
  // number, the file look-up or the section type. "100" is hexadecimal too, so it is 256, one more
  // than a byte holds.
  const char *cases[] = {
      "",
      "fs{usb1}",                 // no colon
      "fs{usb1}:\\missing.png",
      "fs99:\\logo.png",          // beyond the volume list
      "fs:\\x{usb1}.txt",         // no number: a digit of the file name picks no volume
      "fv{fv}:DEADBEEF",          // no file with that GUID
      "fv{fv}:Nameless",          // a file without a user-interface name is passed over
      "fv{fv}:Font:1B",           // no section of that type
      "fv{fv}:Font:100",          // a section type is one byte
      "fv99:",
      "b99:0:10",
      "l99:",
      "q0:x",
      "file:/logo.png",
  };
  for (const char *c : cases) {
    std::string path = Expand(c);
    FILE_ACCESS_HANDLE *h = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, 0);
    EXPECT_EQ(h, nullptr) << path;
    // The expectation above does not end the test, so a handle that opened against it is still
    // closed and cannot disturb the fixture's later checks.
    if (h) CloseFileHandle(h);
  }
  // A null path is a valid call with a null answer, not a crash.
  EXPECT_EQ(ResolveFilePath(nullptr, EFI_FILE_MODE_READ, 0), nullptr);
}

TEST_F(PathFormsTest, TheCallersDefaultSectionTypeAppliesWhenThePathNamesNone) {
  std::string path = Expand("fv{fv}:Font");
  // The path stops after the file name, so the third argument decides the section. The table test
  // passes 0 there and gets what VolumeRead returns for type 0.
  FILE_ACCESS_HANDLE *h = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, EFI_SECTION_RAW);
  ASSERT_NE(h, nullptr);
  // The handle records the section type that was finally chosen, here the caller's.
  EXPECT_EQ(h->SectionType, EFI_SECTION_RAW);
  EXPECT_EQ(ReadAll(h), VolumeRead(kFontFile, EFI_SECTION_RAW));
  CloseFileHandle(h);
}

TEST_F(PathFormsTest, AFileSystemPathKeepsTheVolumeAndFileInformation) {
  std::string path = Expand("fs{usb1}:\\logo.png");
  FILE_ACCESS_HANDLE *h = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, 0);
  ASSERT_NE(h, nullptr);
  // The handle names the partition that carries the file system, not the disk beneath it.
  EXPECT_EQ(h->DeviceHandle, storage->PartitionHandle("usb1", 1));
  ASSERT_NE(h->FileSystemInfo, nullptr);
  // The firmware's 16-bit characters are viewed as char16_t so that the label can be compared with
  // a u"" literal.
  EXPECT_EQ(std::u16string((const char16_t *)h->FileSystemInfo->VolumeLabel), u"SPARE");
  ASSERT_NE(h->FileInfo, nullptr);
  EXPECT_EQ(h->FileInfo->FileSize, 5000u);
  CloseFileHandle(h);
}

// The memory and block-device forms keep their ranges inside what exists.
struct RangeCase {
  const char *name;
  std::string path;
  bool opens;
  uint64_t size;
};

TEST_F(PathFormsTest, RangesThatWouldWrapOrLeaveTheDeviceAreRefused) {
  EFI_BLOCK_IO_PROTOCOL *io = nullptr;
  ASSERT_EQ(bs->HandleProtocol(storage->DiskHandle("sata0"), &gEfiBlockIoProtocolGuid, (VOID **)&io), EFI_SUCCESS);
  // LastBlock is the number of the last block, counted from 0, so the size needs one more block: a
  // LastBlock of 99 means 100 blocks.
  uint64_t disk = (uint64_t)io->Media->BlockSize * (io->Media->LastBlock + 1);
  char beyond[64], rest[64], tooLong[64], exact[64];
  snprintf(beyond, sizeof beyond, "b{sata}:%llx:", (unsigned long long)(disk + 1));
  snprintf(rest, sizeof rest, "b{sata}:%llx:0", (unsigned long long)(disk - 0x1000));
  // Offset 0x1000 plus disk - 0xFFF ends at disk + 1, one byte too far. The next path asks for one
  // byte less and ends exactly at the disk's size.
  snprintf(tooLong, sizeof tooLong, "b{sata}:1000:%llx", (unsigned long long)(disk - 0xFFF));
  snprintf(exact, sizeof exact, "b{sata}:1000:%llx", (unsigned long long)(disk - 0x1000));
  // A length of 0 means up to the end. From 0xFFFFFFFFFFFFFF00 that is 0x100 bytes, while from
  // address 0 it would be 2^64, which 64 bits cannot hold, so the size stays at the largest value.
  const RangeCase cases[] = {
      {"region to the top of memory", "a:0xFFFFFFFFFFFFFF00:0", true, 0x100},
      {"region from 0 to the top: the largest size", "a:0:0", true, 0xFFFFFFFFFFFFFFFFull},
      {"region across the top of memory", "a:0xFFFFFFFFFFFFFF00:0x101", false, 0},
      {"region ending exactly at the top", "a:0xFFFFFFFFFFFFFF00:0x100", true, 0x100},
      {"address of more than 64 bits", "a:0x10000000000000000:1", false, 0},
      {"device offset beyond its end", beyond, false, 0},
      {"rest of the device", rest, true, 0x1000},
      {"range beyond the device", tooLong, false, 0},
      {"range up to the device's end", exact, true, disk - 0x1000},
  };
  for (const RangeCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Expand(c.path);
    FILE_ACCESS_HANDLE *h = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, 0);
    EXPECT_EQ(h != nullptr, c.opens) << path;
    if (h) {
      // Only the size is compared. The memory rows name addresses this test does not own, so their
      // bytes must not be read.
      EXPECT_EQ(GetFileHandleSize(h), c.size);
      CloseFileHandle(h);
    }
  }
}

TEST_F(PathFormsTest, AFilePathLongerThanItsBufferIsRefused) {
  std::string volume = "fs" + std::to_string(VolumeIndex("usb1")) + ":";
  // Pins the helper's length, because the limits tried below only make sense next to a path that
  // is known to fit.
  ASSERT_EQ(LongFilePath().size(), 507u);
  FILE_ACCESS_HANDLE *h = ResolveFilePath((volume + LongFilePath()).c_str(), EFI_FILE_MODE_READ, 0);
  ASSERT_NE(h, nullptr);  // a long path that fits opens
  EXPECT_EQ(ReadAll(h), Pattern(20, 6));
  CloseFileHandle(h);
  // 511 characters fit the widened buffer with its terminator; 512 do not.
  for (size_t length : {511u, 512u, 2000u}) {
    // The backslash counts towards the length, so 511 stands for one backslash and 510 letters.
    // The volume prefix is not part of the count.
    std::string path = volume + "\\" + std::string(length - 1, 'd');
    h = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, 0);
    EXPECT_EQ(h, nullptr) << length;
    if (h) CloseFileHandle(h);
  }
}

TEST_F(PathFormsTest, AVolumeThatArrivesAfterALookUpIsSeenByTheNext) {
  std::string path = Expand("fs{usb0}:\\only1.png");
  // This handle is deliberately left open while the machine changes, so that its read at the end
  // can show that the new volume did not disturb it.
  FILE_ACCESS_HANDLE *first = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, 0);
  ASSERT_NE(first, nullptr);
  // A second firmware volume published between two opens is found by the next one.
  fwtools::VolumeSpec v;
  v.files.push_back({kNamelessFile, EFI_FV_FILETYPE_FREEFORM,
                     fwtools::SectionStream({fwtools::RawSection(Pattern(10, 1))})});
  std::string why;
  // AddVolume answers null when it fails and leaves the reason in why, which the assertion below
  // prints.
  EFI_HANDLE second = machine->volumes.AddVolume(fwtools::BuildVolume(v), &why);
  ASSERT_NE(second, nullptr) << why;
  // The number after "fv" is a position in the list of handles that carry the protocol, so it is
  // looked up after the volume has joined. Nothing follows the colon, which opens the whole
  // volume.
  std::string fvPath = "fv" + std::to_string(IndexOf(gEfiFirmwareVolume2ProtocolGuid, second)) + ":";
  FILE_ACCESS_HANDLE *whole = ResolveFilePath(fvPath.c_str(), EFI_FILE_MODE_READ, 0);
  ASSERT_NE(whole, nullptr);
  // Comparing device handles proves that the new volume was opened, and not the one that was there
  // from the start.
  EXPECT_EQ(whole->DeviceHandle, second);
  // The handle opened before still reads its own file.
  EXPECT_EQ(ReadAll(first), Pattern(333, 2));
  CloseFileHandle(whole);
  CloseFileHandle(first);
}

}  // namespace
}  // namespace filetest
