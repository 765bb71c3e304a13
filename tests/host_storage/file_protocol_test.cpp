// The file-system protocols as the driver uses them on the board's volumes: files and
// directories of a host directory read back with their sizes, times and attributes,
// directory reads with their buffer rules, writes that reach the host directory at once,
// information records (file, volume, label) read and changed, and the refusals the UEFI
// file protocol prescribes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "tests/host_storage/storage_fixture.h"

using namespace storagetest;

namespace {

// Asks twice: size 0 must be refused with the needed size, and the second call then passes a
// buffer of exactly that length. Every use of this helper therefore tests the size rule too.
std::vector<uint8_t> Info(EFI_FILE_PROTOCOL *f, EFI_GUID *type) {
  UINTN size = 0;
  EXPECT_EQ(f->GetInfo(f, type, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<uint8_t> record(size);
  EXPECT_EQ(f->GetInfo(f, type, &size, record.data()), EFI_SUCCESS);
  return record;
}

// Copies just the fixed part in front of the name. The copy also avoids reading the structure
// through a byte buffer that may not be aligned for it.
EFI_FILE_INFO Header(const std::vector<uint8_t> &record) {
  EFI_FILE_INFO info{};
  memcpy(&info, record.data(), SIZE_OF_EFI_FILE_INFO);
  return info;
}

// The offset is where the string begins: after the fixed part in file and volume records, at 0 in
// a label record. The loop stays within the record even when the terminator is missing.
std::u16string NameIn(const std::vector<uint8_t> &record, size_t offset) {
  std::u16string name;
  for (size_t i = offset; i + 1 < record.size(); i += 2) {
    char16_t c = (char16_t)(record[i] | record[i + 1] << 8);
    if (!c) break;
    name.push_back(c);
  }
  return name;
}

// Every entry of a directory: name -> record.
std::vector<std::pair<std::u16string, EFI_FILE_INFO>> List(EFI_FILE_PROTOCOL *dir) {
  std::vector<std::pair<std::u16string, EFI_FILE_INFO>> out;
  // Position 0 restarts the listing, so the result does not depend on what was read from this
  // handle before.
  dir->SetPosition(dir, 0);
  for (;;) {
    // 512 bytes hold 255 characters and the terminator, the longest name FAT allows, so no entry
    // is too large for the buffer.
    std::vector<uint8_t> record(SIZE_OF_EFI_FILE_INFO + 512);
    UINTN size = record.size();
    EXPECT_EQ(dir->Read(dir, &size, record.data()), EFI_SUCCESS);
    // A successful read of size 0 is how a directory reports its end.
    if (size == 0) break;
    out.push_back({NameIn(record, SIZE_OF_EFI_FILE_INFO), Header(record)});
  }
  return out;
}

// Returns nullptr on an error, with the status in the optional last argument. The caller owns the
// handle and has to close it. The cast is there because the protocol takes the name as a non-const
// pointer.
EFI_FILE_PROTOCOL *Open(EFI_FILE_PROTOCOL *from, const std::u16string &name, UINT64 mode,
                        UINT64 attributes = 0, EFI_STATUS *status = nullptr) {
  EFI_FILE_PROTOCOL *f = nullptr;
  EFI_STATUS s = from->Open(from, &f, const_cast<CHAR16 *>(name.c_str()), mode, attributes);
  if (status) *status = s;
  return EFI_ERROR(s) ? nullptr : f;
}

// Creating needs both read and write in the mode; the refusal test shows that read with create
// alone is invalid.
constexpr UINT64 kRead = EFI_FILE_MODE_READ, kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE,
                 kCreate = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

class FileProtocolTest : public StorageTest {
 protected:
  // Contents, permissions and times are set before Start, because the volume is filled from the
  // host directory and takes them over from there.
  void SetUp() override {
    StorageTest::SetUp();
    loader = Loader("osloader");
    WriteFile("disks/esp/EFI/zep/osloader.efi", loader);
    WriteFile("disks/esp/EFI/BOOT/BOOTX64.EFI", Loader("bootx64"));
    WriteFile("disks/esp/notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    WriteFile("disks/esp/locked.cfg", Bytes{'x'});
    // The missing write permission turns into EFI_FILE_READ_ONLY on the volume, which several
    // tests rely on.
    chmod((fs::path(dir) / "disks/esp/locked.cfg").c_str(), 0444);
    struct timespec times[2] = {{1798276215, 0}, {1798276215, 0}};  // 2026-12-26 09:10:15 UTC
    utimensat(AT_FDCWD, (fs::path(dir) / "disks/esp/notes.txt").c_str(), times, 0);
    ASSERT_TRUE(Start(SataBoard())) << error;
    volume = storage->PartitionHandle("sata0", 1);
    ASSERT_NE(volume, nullptr);
    root = Root(volume);
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override {
    // Root goes back before the base class tears down. It is null when SetUp stopped early.
    if (root) root->Close(root);
    StorageTest::TearDown();
  }
  Bytes loader;
  EFI_HANDLE volume = nullptr;
  EFI_FILE_PROTOCOL *root = nullptr;
};

}  // namespace

TEST_F(FileProtocolTest, HostFilesReadBackWhole) {
  // The leading backslash starts at the volume's root, and the case differs from the host's names
  // on purpose.
  EFI_FILE_PROTOCOL *f = Open(root, u"\\efi\\ZEP\\OSLOADER.EFI", kRead);
  ASSERT_NE(f, nullptr);
  EFI_FILE_INFO info = Header(Info(f, &gEfiFileInfoGuid));
  EXPECT_EQ(info.FileSize, loader.size());
  EXPECT_EQ(info.Attribute & EFI_FILE_DIRECTORY, 0u);
  Bytes got(loader.size() + 100);
  UINTN size = 100;
  ASSERT_EQ(f->Read(f, &size, got.data()), EFI_SUCCESS);
  // Asks for loader.size() bytes with 100 already read, so the read has to stop at the end and
  // report the smaller count.
  UINTN rest = got.size() - 100;
  ASSERT_EQ(f->Read(f, &rest, got.data() + 100), EFI_SUCCESS);
  EXPECT_EQ(rest, loader.size() - 100);
  got.resize(loader.size());
  EXPECT_EQ(got, loader);
  UINT64 position = 0;
  EXPECT_EQ(f->GetPosition(f, &position), EFI_SUCCESS);
  EXPECT_EQ(position, loader.size());
  // At the end a read gives nothing; past the end it is an error.
  UINTN none = 10;
  EXPECT_EQ(f->Read(f, &none, got.data()), EFI_SUCCESS);
  EXPECT_EQ(none, 0u);
  // Setting a position past the end is allowed; the read there is what fails.
  EXPECT_EQ(f->SetPosition(f, loader.size() + 1), EFI_SUCCESS);
  none = 10;
  EXPECT_EQ(f->Read(f, &none, got.data()), EFI_DEVICE_ERROR);
  // The largest value is not an offset but the protocol's way to say end of file.
  EXPECT_EQ(f->SetPosition(f, MAX_UINT64), EFI_SUCCESS);
  EXPECT_EQ(f->GetPosition(f, &position), EFI_SUCCESS);
  EXPECT_EQ(position, loader.size());
  f->Close(f);

  // Relative paths from a directory, with "." and "..".
  EFI_FILE_PROTOCOL *efi = Open(root, u"EFI", kRead);
  ASSERT_NE(efi, nullptr);
  // Goes into zep, back to EFI, into BOOT and stays there for ".", so the path works only if each
  // part is resolved in turn.
  EFI_FILE_PROTOCOL *again = Open(efi, u"zep\\..\\BOOT\\.\\bootx64.efi", kRead);
  EXPECT_NE(again, nullptr);
  if (again) again->Close(again);
  efi->Close(efi);
}

TEST_F(FileProtocolTest, DirectoriesListTheirEntriesWithSizesTimesAndAttributes) {
  auto entries = List(root);
  ASSERT_EQ(entries.size(), 3u);  // sorted by the host names at the import
  EXPECT_EQ(entries[0].first, u"EFI");
  EXPECT_TRUE(entries[0].second.Attribute & EFI_FILE_DIRECTORY);
  EXPECT_EQ(entries[1].first, u"locked.cfg");
  EXPECT_TRUE(entries[1].second.Attribute & EFI_FILE_READ_ONLY);
  EXPECT_EQ(entries[2].first, u"notes.txt");
  EXPECT_EQ(entries[2].second.FileSize, 5u);
  EXPECT_EQ(entries[2].second.PhysicalSize, 512u);  // one cluster
  EFI_TIME m = entries[2].second.ModificationTime;
  // The host time ends in 15 seconds. FAT's modification time has no field for the odd second, so
  // 14 comes back.
  EXPECT_EQ(std::vector<int>({m.Year, m.Month, m.Day, m.Hour, m.Minute, m.Second}),
            std::vector<int>({2026, 12, 26, 9, 10, 14}));  // two-second resolution

  // A trailing backslash on a directory name is accepted.
  EFI_FILE_PROTOCOL *efi = Open(root, u"EFI\\", kRead);
  ASSERT_NE(efi, nullptr);
  auto sub = List(efi);
  std::vector<std::u16string> names;
  for (auto &e : sub) names.push_back(e.first);
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"BOOT", u"zep"}));

  // A buffer too small for the next record: its size, and the position stays.
  efi->SetPosition(efi, 0);
  // Room for the fixed part but not for the name, so even the shortest entry does not fit.
  UINTN size = SIZE_OF_EFI_FILE_INFO;
  std::vector<uint8_t> record(200);
  EXPECT_EQ(efi->Read(efi, &size, record.data()), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, SIZE_OF_EFI_FILE_INFO + 4u);  // "." and its terminator
  size = record.size();
  // The repeated read returns ".", the entry that did not fit before, so the refused read did not
  // use it up.
  ASSERT_EQ(efi->Read(efi, &size, record.data()), EFI_SUCCESS);
  EXPECT_EQ(NameIn(record, SIZE_OF_EFI_FILE_INFO), u".");
  UINT64 position;
  // A directory has no byte position: it can be rewound to 0, but asking for the position or
  // setting another one is unsupported.
  EXPECT_EQ(efi->GetPosition(efi, &position), EFI_UNSUPPORTED);
  EXPECT_EQ(efi->SetPosition(efi, 1), EFI_UNSUPPORTED);
  UINTN write = 1;
  EXPECT_EQ(efi->Write(efi, &write, record.data()), EFI_UNSUPPORTED);
  efi->Close(efi);
}

TEST_F(FileProtocolTest, WritesReachTheHostDirectoryAsTheyHappen) {
  EFI_FILE_PROTOCOL *shots = Open(root, u"Screenshots", kCreate, EFI_FILE_DIRECTORY);
  ASSERT_NE(shots, nullptr);
  // The directory is on the host while its handle is still open, with no flush or close in
  // between.
  EXPECT_TRUE(fs::is_directory(fs::path(dir) / "disks/esp/Screenshots"));
  EFI_FILE_PROTOCOL *shot = Open(shots, u"Setup 2026-12-26 09-00.png", kCreate);
  ASSERT_NE(shot, nullptr);
  Bytes image = Pattern(3000, 4);
  UINTN size = image.size();
  ASSERT_EQ(shot->Write(shot, &size, image.data()), EFI_SUCCESS);
  // Here too shot is still open, so the write itself must have carried the bytes over.
  EXPECT_EQ(ReadFile("disks/esp/Screenshots/Setup 2026-12-26 09-00.png"), image);

  // A rename through SetInfo moves the host file; a smaller size cuts it.
  std::vector<uint8_t> record = Info(shot, &gEfiFileInfoGuid);
  // The leading backslash makes the name count from the volume's root, so the file leaves
  // Screenshots as well as changing its name.
  std::u16string renamed = u"\\shot.png";
  // Nine characters and a terminator add 20 bytes to the fixed part. The vector is zero-filled and
  // the copy below leaves out the terminator, so the last two bytes supply it.
  std::vector<uint8_t> changed(SIZE_OF_EFI_FILE_INFO + 2 * (renamed.size() + 1), 0);
  memcpy(changed.data(), record.data(), SIZE_OF_EFI_FILE_INFO);
  EFI_FILE_INFO header = Header(record);
  // Size has to describe the new record with its other name length, or SetInfo would refuse the
  // buffer.
  header.Size = changed.size();
  header.FileSize = 1000;
  memcpy(changed.data(), &header, SIZE_OF_EFI_FILE_INFO);
  memcpy(changed.data() + SIZE_OF_EFI_FILE_INFO, renamed.c_str(), 2 * renamed.size());
  ASSERT_EQ(shot->SetInfo(shot, &gEfiFileInfoGuid, changed.size(), changed.data()), EFI_SUCCESS);
  EXPECT_FALSE(Exists("disks/esp/Screenshots/Setup 2026-12-26 09-00.png"));
  EXPECT_EQ(ReadFile("disks/esp/shot.png"), Bytes(image.begin(), image.begin() + 1000));
  // The handle follows the file to its new place, and the record gives the bare name without a
  // path.
  EXPECT_EQ(NameIn(Info(shot, &gEfiFileInfoGuid), SIZE_OF_EFI_FILE_INFO), u"shot.png");

  // Delete takes it away (and closes the handle).
  EXPECT_EQ(shot->Delete(shot), EFI_SUCCESS);
  EXPECT_FALSE(Exists("disks/esp/shot.png"));
  // This delete can succeed because the rename took the one file out of the directory.
  EXPECT_EQ(shots->Delete(shots), EFI_SUCCESS);
  EXPECT_FALSE(Exists("disks/esp/Screenshots"));
}

TEST_F(FileProtocolTest, OpensAreRefusedAsTheFileProtocolSays) {
  struct Case {
    std::u16string name;
    UINT64 mode;
    EFI_STATUS status;
  } cases[] = {
      {u"notes.txt", EFI_FILE_MODE_WRITE, EFI_INVALID_PARAMETER},
      {u"notes.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_CREATE, EFI_INVALID_PARAMETER},
      {u"missing.txt", kRead, EFI_NOT_FOUND},
      {u"notes.txt\\inner", kRead, EFI_NOT_FOUND},
      {u"locked.cfg", kReadWrite, EFI_ACCESS_DENIED},
      {u"bad:name", kCreate, EFI_INVALID_PARAMETER},
      {u"..", kRead, EFI_NOT_FOUND},
  };
  for (const Case &c : cases) {
    EFI_STATUS s;
    EFI_FILE_PROTOCOL *f = Open(root, c.name, c.mode, 0, &s);
    EXPECT_EQ(s, c.status) << std::string(c.name.begin(), c.name.end());
    if (f) f->Close(f);
  }
  EFI_FILE_PROTOCOL *f = Open(root, u"notes.txt", kRead);
  ASSERT_NE(f, nullptr);
  UINTN size = 1;
  uint8_t byte = 'x';
  EXPECT_EQ(f->Write(f, &size, &byte), EFI_ACCESS_DENIED);
  EXPECT_EQ(f->Flush(f), EFI_ACCESS_DENIED);
  // The result is a warning, which EFI_ERROR does not count as an error, so a caller has to
  // compare the status itself. The handle is gone all the same and must not be closed again.
  EXPECT_EQ(f->Delete(f), EFI_WARN_DELETE_FAILURE);  // and the handle is closed
  EXPECT_TRUE(Exists("disks/esp/notes.txt"));
  EXPECT_EQ(root->Delete(root), EFI_WARN_DELETE_FAILURE);
  // The failed delete has closed the old root handle, so TearDown needs a new one to close.
  root = Root(volume);
}

TEST_F(FileProtocolTest, InformationRecordsAreCheckedBeforeUse) {
  EFI_FILE_PROTOCOL *f = Open(root, u"notes.txt", kReadWrite);
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> record = Info(f, &gEfiFileInfoGuid);
  EFI_FILE_INFO header = Header(record);
  // Size and attribute go into the record itself, while buffer is the length passed to SetInfo;
  // the first two cases make those lengths disagree or the record too short. The fixed part takes
  // 80 bytes, so a size of 40 cannot hold it.
  struct Case {
    const char *what;
    UINT64 size;
    UINT64 attribute;
    bool terminated;
    UINTN buffer;
    EFI_STATUS status;
  } cases[] = {
      {"record longer than the buffer", record.size() + 2, header.Attribute, true, record.size(),
       EFI_BAD_BUFFER_SIZE},
      {"record shorter than its header", 40, header.Attribute, true, record.size(),
       EFI_BAD_BUFFER_SIZE},
      {"name without terminator", record.size(), header.Attribute, false, record.size(),
       EFI_INVALID_PARAMETER},
      {"unknown attribute bits", record.size(), 0x80, true, record.size(), EFI_INVALID_PARAMETER},
      {"a file made a directory", record.size(), EFI_FILE_DIRECTORY, true, record.size(),
       EFI_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    // Each case starts from the unchanged record, so one case's damage does not leak into the
    // next.
    std::vector<uint8_t> changed = record;
    EFI_FILE_INFO h = header;
    h.Size = c.size;
    h.Attribute = c.attribute;
    memcpy(changed.data(), &h, SIZE_OF_EFI_FILE_INFO);
    // Overwrites the terminator with an x, so the name runs to the end of the record without
    // stopping.
    if (!c.terminated) changed[changed.size() - 2] = 'x', changed[changed.size() - 1] = 0;
    EXPECT_EQ(f->SetInfo(f, &gEfiFileInfoGuid, c.buffer, changed.data()), c.status) << c.what;
  }
  // The file still has its five bytes after all the refused records.
  EXPECT_EQ(ReadFile("disks/esp/notes.txt").size(), 5u);
  EFI_GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  UINTN size = 0;
  // An unknown record type is reported as such, even though the zero size would otherwise mean
  // that the buffer is too small.
  EXPECT_EQ(f->GetInfo(f, &unknown, &size, nullptr), EFI_UNSUPPORTED);
  f->Close(f);
}

TEST_F(FileProtocolTest, AHandleOpenedToReadMayStillChangeAttributes) {
  EFI_FILE_PROTOCOL *f = Open(root, u"locked.cfg", kRead);
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> record = Info(f, &gEfiFileInfoGuid);
  EFI_FILE_INFO header = Header(record);
  ASSERT_TRUE(header.Attribute & EFI_FILE_READ_ONLY);
  // The same record back changes nothing; a new size through this handle is refused.
  EXPECT_EQ(f->SetInfo(f, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  EFI_FILE_INFO bigger = header;
  bigger.FileSize = 100;
  memcpy(record.data(), &bigger, SIZE_OF_EFI_FILE_INFO);
  EXPECT_EQ(f->SetInfo(f, &gEfiFileInfoGuid, record.size(), record.data()), EFI_ACCESS_DENIED);
  EFI_FILE_INFO writable = header;
  // Clears one attribute and keeps the original size; the larger size from the refused record must
  // not come along.
  writable.Attribute &= ~EFI_FILE_READ_ONLY;
  memcpy(record.data(), &writable, SIZE_OF_EFI_FILE_INFO);
  ASSERT_EQ(f->SetInfo(f, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  f->Close(f);
  // The attribute change reaches the host file, which gets its owner's write permission back.
  EXPECT_NE(
      fs::status(fs::path(dir) / "disks/esp/locked.cfg").permissions() & fs::perms::owner_write,
      fs::perms::none);
  // The same open is refused while the file is read-only, so the volume has taken the change over
  // as well.
  EFI_FILE_PROTOCOL *w = Open(root, u"locked.cfg", kReadWrite);
  EXPECT_NE(w, nullptr);
  if (w) w->Close(w);
}

TEST_F(FileProtocolTest, TheVolumeReportsAndChangesItsLabel) {
  // The file dialogs read the volume record into 66 bytes (a label of 14 characters).
  std::vector<uint8_t> record(66);
  UINTN size = record.size();
  ASSERT_EQ(root->GetInfo(root, &gEfiFileSystemInfoGuid, &size, record.data()), EFI_SUCCESS);
  EFI_FILE_SYSTEM_INFO info;
  memcpy(&info, record.data(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
  EXPECT_EQ(NameIn(record, SIZE_OF_EFI_FILE_SYSTEM_INFO), u"TEST ESP");
  // TEST ESP has eight characters, so name and terminator take 18 bytes. Size gives the record's
  // true length, not that of the 66-byte buffer.
  EXPECT_EQ(info.Size, SIZE_OF_EFI_FILE_SYSTEM_INFO + 18u);
  EXPECT_FALSE(info.ReadOnly);
  EXPECT_GT(info.VolumeSize, 90ull << 20);
  EXPECT_LT(info.FreeSpace, info.VolumeSize);
  EXPECT_EQ(info.BlockSize, 512u);

  std::u16string label = u"NEW LABEL";
  // A label record has no fixed part: the buffer is the string and its terminator, here 2 * 10 =
  // 20 bytes.
  ASSERT_EQ(root->SetInfo(root, &gEfiFileSystemVolumeLabelInfoIdGuid, 2 * (label.size() + 1),
                          const_cast<char16_t *>(label.c_str())),
            EFI_SUCCESS);
  std::vector<uint8_t> label_record = Info(root, &gEfiFileSystemVolumeLabelInfoIdGuid);
  EXPECT_EQ(NameIn(label_record, 0), u"NEW LABEL");
  // These 19 characters are more than the 11 a FAT label can hold.
  std::u16string too_long = u"A LABEL OF FOURTEEN";
  EXPECT_EQ(root->SetInfo(root, &gEfiFileSystemVolumeLabelInfoIdGuid, 2 * (too_long.size() + 1),
                          const_cast<char16_t *>(too_long.c_str())),
            EFI_INVALID_PARAMETER);
}

TEST_F(FileProtocolTest, RevisionTwoCallsCompleteTheirTokens) {
  EFI_FILE_PROTOCOL *f = Open(root, u"notes.txt", kRead);
  ASSERT_NE(f, nullptr);
  ASSERT_GE(f->Revision, EFI_FILE_PROTOCOL_REVISION2);
  EFI_EVENT event = nullptr;
  // A plain event without a notify function, so that CheckEvent can ask for its state below.
  ASSERT_EQ(machine->boot_services()->CreateEvent(0, 0, nullptr, nullptr, &event), EFI_SUCCESS);
  char text[8] = {};
  // Status begins as not ready, so a later success must come from the call. BufferSize goes in as
  // 8 and comes back as the 5 bytes read; the zeros left in text end the string for the
  // comparison.
  EFI_FILE_IO_TOKEN token{event, EFI_NOT_READY, sizeof(text), text};
  EXPECT_EQ(f->ReadEx(f, &token), EFI_SUCCESS);
  EXPECT_EQ(token.Status, EFI_SUCCESS);
  EXPECT_EQ(token.BufferSize, 5u);
  EXPECT_STREQ(text, "hello");
  // Success means that the event was signaled, the way a caller of ReadEx learns that the data has
  // arrived.
  EXPECT_EQ(machine->boot_services()->CheckEvent(event), EFI_SUCCESS);
  // A token without an event asks for a blocking call, and the refusal comes back as the return
  // value. The handle was opened for reading, so the write is denied.
  EFI_FILE_IO_TOKEN blocking{nullptr, EFI_NOT_READY, 1, text};
  EXPECT_EQ(f->WriteEx(f, &blocking), EFI_ACCESS_DENIED);
  machine->boot_services()->CloseEvent(event);
  f->Close(f);
}
