// Handle operations: seek and read bounds (a read fits whole or reads nothing), the
// signatures every operation checks, the load-file and block-device kinds.
#include "gfx/stream.h"
#include "tests/toolkit_files/file_access_fixture.h"

namespace filetest {
namespace {

// Adds one shortcut to the shared fixture. Each test closes the handles it opens, because TearDown
// compares the pool's outstanding count with the one taken in SetUp.
class HandlesTest : public FileAccessTest {
 public:
  // Expand turns a key such as {usb1} into the index the layer itself would count, and leaves a
  // path without keys as it is. A failed resolve is recorded but does not stop the test, so
  // callers still need ASSERT_NE before they use the handle.
  FILE_ACCESS_HANDLE *Open(const std::string &path) {
    std::string p = Expand(path);
    FILE_ACCESS_HANDLE *h = ResolveFilePath(p.c_str(), EFI_FILE_MODE_READ, 0);
    EXPECT_NE(h, nullptr) << p;
    return h;
  }
};

// One step of a sequence on a single handle: the position one step leaves is where the next one
// starts, so steps cannot be reordered or dropped alone. Reads ignore origin.
struct BoundStep {
  const char *name;
  char op;           // 's' seek, 'r' read
  UINT64 value;      // offset or length
  UINT32 origin;
  EFI_STATUS status;
  UINT64 position;   // afterwards
};

// Steps on a memory region of 0x100 bytes.
TEST_F(HandlesTest, SeeksAndReadsStayBetweenTheStartAndTheSize) {
  // The path carries this buffer's raw address, so the bytes must stay in place for as long as the
  // handle is used.
  static Bytes memory = Pattern(0x100, 21);
  char memoryPath[64];
  // Address and size are both written in hex without a prefix: the 100 here is 0x100 bytes, the
  // size of the buffer.
  snprintf(memoryPath, sizeof memoryPath, "a:%llx:100", (unsigned long long)(uintptr_t)memory.data());
  // Origins are 0 for the start, 1 for the current position and 2 for the end. The wrapping steps
  // start at 0x10: 0x10 + 0xFFFFFFFFFFFFFFF8 comes to 8 in 64 bits, which is below 0x100, so a
  // bound check that simply added the two would let them through.
  const BoundStep steps[] = {
      {"read one byte more than there is", 'r', 0x101, 0, EFI_END_OF_FILE, 0},
      {"read all", 'r', 0x100, 0, EFI_SUCCESS, 0x100},
      {"seek to the size", 's', 0x100, 0, EFI_SUCCESS, 0x100},
      {"read at the end", 'r', 1, 0, EFI_END_OF_FILE, 0x100},
      {"seek one past the size", 's', 0x101, 0, EFI_NOT_FOUND, 0x100},
      {"seek back to 0x10", 's', 0x10, 0, EFI_SUCCESS, 0x10},
      {"a length that wraps past 2^64", 'r', 0xFFFFFFFFFFFFFFF8ull, 0, EFI_END_OF_FILE, 0x10},
      {"an offset from here that wraps", 's', 0xFFFFFFFFFFFFFFF8ull, 1, EFI_NOT_FOUND, 0x10},
      {"from here", 's', 0x20, 1, EFI_SUCCESS, 0x30},
      {"from the end with an offset", 's', 1, 2, EFI_UNSUPPORTED, 0x30},
      {"from the end", 's', 0, 2, EFI_SUCCESS, 0x100},
      {"unknown origin", 's', 0, 3, EFI_NOT_FOUND, 0x100},
      {"back to the start", 's', 0, 0, EFI_SUCCESS, 0},
      {"read part", 'r', 0x40, 0, EFI_SUCCESS, 0x40},
  };
  {
    FILE_ACCESS_HANDLE *h = Open(memoryPath);
    ASSERT_NE(h, nullptr);
    for (const BoundStep &c : steps) {
      SCOPED_TRACE(c.name);
      if (c.op == 's') {
        EXPECT_EQ(SeekFileHandle(h, c.value, c.origin), c.status);
      } else {
        // The filler shows whether a refused read touched the buffer. It differs from the region's
        // bytes where refused reads start inside it: 0x15 at 0 and 0xE5 at 0x10.
        Bytes buffer(0x200, 0xEE);
        UINTN length = (UINTN)c.value;
        // A successful read advances Position, so the place to compare from is saved first.
        UINT64 before = h->Position;
        EXPECT_EQ(ReadFileHandle(h, buffer.data(), &length), c.status);
        if (c.status == EFI_SUCCESS) {
          EXPECT_EQ(length, c.value);
          EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, memory.begin() + before));
        } else {
          EXPECT_EQ(length, 0u);
          EXPECT_EQ(buffer[0], 0xEE);  // nothing was read
        }
      }
      // Checked after refused steps too: they must leave the position where the step before put
      // it.
      EXPECT_EQ(h->Position, c.position);
    }
    CloseFileHandle(h);
  }
}

TEST_F(HandlesTest, AFileOnAVolumeSeeksItsOpenFileToo) {
  FILE_ACCESS_HANDLE *h = Open("fs{usb1}:\\logo.png");
  ASSERT_NE(h, nullptr);
  Bytes want = Pattern(5000, 3), got(16);
  // Leaves 10 of the 5000 bytes, so the read of 16 below is refused whole and the read of 10 just
  // fits.
  ASSERT_EQ(SeekFileHandle(h, 4990, FILE_SEEK_FROM_START), EFI_SUCCESS);
  UINT64 position = 0;
  // The handle's own Position and that of the firmware's open file are separate values; a seek has
  // to move both.
  ASSERT_EQ(h->OpenFile->GetPosition(h->OpenFile, &position), EFI_SUCCESS);
  EXPECT_EQ(position, 4990u);
  UINTN length = 16;
  EXPECT_EQ(ReadFileHandle(h, got.data(), &length), EFI_END_OF_FILE);
  EXPECT_EQ(length, 0u);
  // The refused read set length to 0, so it is filled in again.
  length = 10;
  EXPECT_EQ(ReadFileHandle(h, got.data(), &length), EFI_SUCCESS);
  EXPECT_EQ(length, 10u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, want.begin() + 4990));
  EXPECT_EQ(h->Position, 5000u);
  CloseFileHandle(h);
}

TEST_F(HandlesTest, AFileThatShrankReportsTheBytesItRead) {
  // Another reader cuts the file to 300 bytes after the layer opened it at 5000.
  FILE_ACCESS_HANDLE *h = Open("fs{usb1}:\\logo.png");
  ASSERT_NE(h, nullptr);
  EFI_FILE_PROTOCOL *root = nullptr, *writer = nullptr;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *sfs = nullptr;
  // The writer goes straight to the firmware's file system, so the layer's handle gets no word of
  // the change.
  ASSERT_EQ(bs->HandleProtocol(storage->PartitionHandle("usb1", 1), &gEfiSimpleFileSystemProtocolGuid, (VOID **)&sfs), EFI_SUCCESS);
  ASSERT_EQ(sfs->OpenVolume(sfs, &root), EFI_SUCCESS);
  ASSERT_EQ(root->Open(root, &writer, (CHAR16 *)u"\\logo.png", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0), EFI_SUCCESS);
  // EFI_FILE_INFO holds 64-bit fields, hence the alignment, and ends in the file's name, hence the
  // room beyond the structure.
  alignas(8) uint8_t infoBuffer[256];
  UINTN size = sizeof infoBuffer;
  // SetInfo takes the whole record, so the current one is read first and only its size changed.
  ASSERT_EQ(writer->GetInfo(writer, &gEfiFileInfoGuid, &size, infoBuffer), EFI_SUCCESS);
  ((EFI_FILE_INFO *)infoBuffer)->FileSize = 300;
  ASSERT_EQ(writer->SetInfo(writer, &gEfiFileInfoGuid, size, infoBuffer), EFI_SUCCESS);
  writer->Close(writer);
  root->Close(root);

  // The stream is filled in by hand with the old size. A request for 1000 therefore passes as
  // within 5000, and the short count can come only from the volume.
  FILE_ACCESS_STREAM stream{};
  stream.Kind = FILE_STREAM_KIND_FILE;
  stream.Handle = h;
  stream.Size = 5000;
  Bytes got(1000, 0);
  EXPECT_EQ(ReadFileStream(&stream, got.data(), 1000), 300u);
  EXPECT_EQ(h->Position, 300u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 300, Pattern(5000, 3).begin()));
  CloseFileHandle(h);
}

TEST_F(HandlesTest, ABrokenSignatureIsRefusedByEveryOperation) {
  static Bytes memory = Pattern(0x40, 22);
  char path[64];
  snprintf(path, sizeof path, "a:%llx:40", (unsigned long long)(uintptr_t)memory.data());
  for (int word : {0, 1}) {
    SCOPED_TRACE(word == 0 ? "leading" : "trailing");
    FILE_ACCESS_HANDLE *h = Open(path);
    ASSERT_NE(h, nullptr);
    // The signatures are the 32-bit words directly before and directly after the handle structure.
    UINT32 *signature = word == 0 ? (UINT32 *)h - 1 : (UINT32 *)(h + 1);
    EXPECT_EQ(*signature, word == 0 ? 0x4B4D4641u : 0x444D5A56u);
    // Stored little-endian, 0x4B4D4641 lies in memory as 41 46 4D 4B, which reads "AFMK".
    EXPECT_EQ(memcmp(signature, word == 0 ? "AFMK" : "VZMD", 4), 0);
    *signature ^= 1;
    Bytes buffer(4);
    UINTN length = 4;
    // This call returns a size and no status, so a refusal shows as 0.
    EXPECT_EQ(GetFileHandleSize(h), 0u);
    EXPECT_EQ(SeekFileHandle(h, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(ReadFileHandle(h, buffer.data(), &length), EFI_INVALID_PARAMETER);
    EXPECT_EQ(CloseFileHandle(h), EFI_INVALID_PARAMETER);
    *signature ^= 1;
    // Flipping the same bit again restored the word. The refused close must not have freed the
    // handle, or this call and the real close would work on released memory.
    EXPECT_EQ(GetFileHandleSize(h), 0x40u);
    EXPECT_EQ(CloseFileHandle(h), EFI_SUCCESS);
  }
  EXPECT_EQ(CloseFileHandle(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(HandlesTest, ALoadFileHandleLearnsItsSizeFromTheDeviceAndCannotSeek) {
  FILE_ACCESS_HANDLE *h = Open("l{lf}:");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Size, 0u);  // not asked yet
  EXPECT_EQ(GetFileHandleSize(h), load_file_bytes.size());
  EXPECT_EQ(h->Size, load_file_bytes.size());
  EXPECT_EQ(SeekFileHandle(h, 0, FILE_SEEK_FROM_START), EFI_UNSUPPORTED);
  Bytes got(load_file_bytes.size());
  UINTN length = got.size();
  EXPECT_EQ(ReadFileHandle(h, got.data(), &length), EFI_SUCCESS);
  EXPECT_EQ(got, load_file_bytes);
  EXPECT_EQ(h->Position, 0u);  // the device loads the whole file each time
  // 3001 bytes asked of a 3000-byte file: the bound holds here although Position never moves.
  length = got.size() + 1;
  EXPECT_EQ(ReadFileHandle(h, got.data(), &length), EFI_END_OF_FILE);
  CloseFileHandle(h);

  // Through a stream the size is asked at once.
  std::string path = Expand("l{lf}:");
  // A second handle that has had no size query, so the read cannot lean on a size learned earlier.
  FILE_ACCESS_HANDLE *fresh = ResolveFilePath(path.c_str(), EFI_FILE_MODE_READ, 0);
  ASSERT_NE(fresh, nullptr);
  length = got.size();
  EXPECT_EQ(ReadFileHandle(fresh, got.data(), &length), EFI_SUCCESS);  // asks the size itself
  EXPECT_EQ(length, got.size());
  CloseFileHandle(fresh);
}

TEST_F(HandlesTest, AFailedBlockReadLeavesThePosition) {
  FILE_ACCESS_HANDLE *h = Open("b{usb0blk}:0:0x1000");
  ASSERT_NE(h, nullptr);
  Bytes got(0x200);
  UINTN length = 0x200;
  ASSERT_EQ(ReadFileHandle(h, got.data(), &length), EFI_SUCCESS);
  EXPECT_EQ(h->Position, 0x200u);
  // Takes the medium out under the open handle, so the next read fails at the device and not at a
  // bound check.
  ASSERT_TRUE(storage->SetMediaPresent("usb0", false));
  length = 0x200;
  EXPECT_NE(ReadFileHandle(h, got.data(), &length), EFI_SUCCESS);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(h->Position, 0x200u);
  CloseFileHandle(h);
}

TEST_F(HandlesTest, AWholeVolumeReadsFromItsMappedBytes) {
  FILE_ACCESS_HANDLE *h = Open("fv{fv}:");
  ASSERT_NE(h, nullptr);
  const Bytes &volume = machine->volumes.bytes(fv_host_index);
  // The host numbers its volumes separately from the layer: the path used the layer's index, while
  // these lookups need fv_host_index.
  EXPECT_EQ(h->VolumeBase, (UINT64)(uintptr_t)machine->volumes.mapped(fv_host_index));
  EXPECT_EQ(h->VolumeSize, volume.size());
  // The signature in a firmware volume header follows a 16-byte zero vector, a 16-byte GUID and an
  // 8-byte length: 40 bytes, or 0x28.
  ASSERT_EQ(SeekFileHandle(h, 0x28, FILE_SEEK_FROM_START), EFI_SUCCESS);
  UINT32 signature = 0;
  UINTN length = 4;
  ASSERT_EQ(ReadFileHandle(h, &signature, &length), EFI_SUCCESS);
  EXPECT_EQ(signature, 0x4856465Fu);  // "_FVH"
  CloseFileHandle(h);

  // The file is found by its user interface name, and 19 is the hex type of a raw section.
  FILE_ACCESS_HANDLE *file = Open("fv{fv}:SetupLogo:19");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Data, nullptr);  // read on the first read
  Bytes first(10);
  length = 10;
  ASSERT_EQ(ReadFileHandle(file, first.data(), &length), EFI_SUCCESS);
  EXPECT_EQ(file->DataOwned, 1);
  Bytes raw = Pattern(1500, 6);
  EXPECT_EQ(first, Bytes(raw.begin(), raw.begin() + 10));
  // Only ten bytes were asked for, yet the size is that of the whole section, 1500.
  EXPECT_EQ(GetFileHandleSize(file), raw.size());
  CloseFileHandle(file);
}

}  // namespace
}  // namespace filetest
