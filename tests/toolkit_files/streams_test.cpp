// Streams: "file://" URLs tried on the own volume and then on every other one, the
// built-in file as a memory stream, and the bounds of stream reads and seeks.
#include "engine/data_section.h"
#include "tests/toolkit_files/file_access_fixture.h"

namespace filetest {
namespace {

class StreamsTest : public FileAccessTest {
 public:
  // The bytes a stream holds, read in one call of its size.
  Bytes ReadStream(FILE_ACCESS_STREAM *s) {
    Bytes out(s->Size);
    UINT32 got = ReadFileStream(s, out.data(), s->Size);
    // Cutting the buffer to the count that was read makes a short read fail the caller's
    // comparison, instead of passing with zeros at the end.
    out.resize(got);
    return out;
  }
};

struct UrlCase {
  const char *name;
  std::string url;        // template with {usb0}, {usb1}, {esp}
  const char *own;        // the disk the driver was loaded from, or null
  bool opens;
  const char *volume;     // the disk whose volume serves it
  Bytes content;
};

TEST_F(StreamsTest, AUrlOpensOnTheOwnVolumeFirstThenOnEveryOtherInOrder) {
  // The two copies of both.png differ in size and content, 900 bytes on usb1 against 700 on sata0,
  // so the bytes alone tell which volume answered.
  const UrlCase cases[] = {
      {"only on the second stick", "file://logo.png", nullptr, true, "usb1", Pattern(5000, 3)},
      {"in a directory", "file://EFI\\readme.txt", nullptr, true, "sata0", {'e', 's', 'p', '\n'}},
      {"the scheme without case", "FILE://logo.png", nullptr, true, "usb1", Pattern(5000, 3)},
      {"own volume comes first", "file://both.png", "usb1", true, "usb1", Pattern(900, 4)},
      {"own volume lacks it", "file://only1.png", "usb1", true, "usb0", Pattern(333, 2)},
      {"named volume", "file://fs{usb1}:\\both.png", nullptr, true, "usb1", Pattern(900, 4)},
      {"named volume lacks it: the same file elsewhere", "file://fs{usb1}:\\only1.png", nullptr, true,
       "usb0", Pattern(333, 2)},
      {"on no volume", "file://nowhere.png", nullptr, false, nullptr, {}},
      {"no URL", "file:/logo.png", nullptr, false, nullptr, {}},
      {"a volume path is no stream path", "fs{usb1}:\\logo.png", nullptr, false, nullptr, {}},
  };
  for (const UrlCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Set on every round, with null for rows that have no own volume, so that one row's choice
    // does not carry over into the next.
    SetOwnVolume(c.own ? storage->PartitionHandle(c.own, 1) : nullptr);
    std::string url = Expand(c.url);
    FILE_ACCESS_STREAM *s = OpenFileStream(url.c_str(), FILE_STREAM_READ);
    ASSERT_EQ(s != nullptr, c.opens) << url;
    // Rows that open nothing have a null volume name, which must not reach PartitionHandle below.
    if (!s) continue;
    EXPECT_EQ(s->Kind, FILE_STREAM_KIND_FILE);
    EXPECT_EQ(s->Mode, FILE_STREAM_READ);
    ASSERT_NE(s->Handle, nullptr);
    EXPECT_EQ(s->Handle->DeviceHandle, storage->PartitionHandle(c.volume, 1));
    EXPECT_EQ(s->Size, c.content.size());
    EXPECT_EQ(ReadStream(s), c.content);
    CloseFileStream(s);
  }
}

TEST_F(StreamsTest, AUrlTooLongForItsPathBufferOpensNothing) {
  // "fsN:\" and the rest are built in 512 bytes: a 507-byte file path fits, 600 do not.
  std::string url = "file://" + LongFilePath().substr(1);
  FILE_ACCESS_STREAM *s = OpenFileStreamForRead(url.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadStream(s), Pattern(20, 6));
  CloseFileStream(s);
  s = OpenFileStreamForRead(("file://" + std::string(600, 'x')).c_str());
  EXPECT_EQ(s, nullptr);
  if (s) CloseFileStream(s);
}

TEST_F(StreamsTest, TheBuiltInFileIsAMemoryStreamByItsExactName) {
  UINTN count = 0;
  const BUILT_IN_FILE *files = GetBuiltInFiles(&count);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(files[0].Name, "DroidSans.ttf");
  // Until the driver's data carries the font the name opens nothing.
  EXPECT_EQ(OpenFileStreamForRead("DroidSans.ttf"), nullptr);

  static Bytes font = Pattern(149076, 12);
  ASSERT_EQ(SetBuiltInFileData("DroidSans.ttf", font.data(), (UINT32)font.size()), EFI_SUCCESS);
  EXPECT_EQ(SetBuiltInFileData("Other.ttf", font.data(), 1), EFI_NOT_FOUND);
  // The mode is stored in the stream just as it was passed, which the check of Mode below relies
  // on.
  FILE_ACCESS_STREAM *s = OpenFileStream("DroidSans.ttf", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Kind, FILE_STREAM_KIND_MEMORY);
  EXPECT_EQ(s->Size, 149076u);
  EXPECT_EQ(s->Mode, 3);
  EXPECT_EQ(ReadStream(s), font);
  CloseFileStream(s);
  // The name is compared byte for byte: other case, a trailing blank or a scheme in front each
  // make it a different name.
  for (const char *other : {"droidsans.ttf", "DroidSans.TTF", "DroidSans.ttf ", "file://DroidSans.ttf"}) {
    s = OpenFileStreamForRead(other);
    EXPECT_EQ(s, nullptr) << other;
    if (s) CloseFileStream(s);
  }
  // Attached bytes outlive the streams that use them, so they are detached here to keep later
  // tests from finding this font.
  SetBuiltInFileData("DroidSans.ttf", nullptr, 0);
}

TEST_F(StreamsTest, TheBuiltInFileServesTheFontOfTheDriversOwnFile) {
  static Bytes font = Pattern(4000, 3);
  // The global keeps a bare pointer, so the font needs static storage, and both globals are
  // cleared at the end of the test.
  gBuiltInFontData = font.data();
  gBuiltInFontSize = font.size();
  FILE_ACCESS_STREAM *s = OpenFileStreamForRead("DroidSans.ttf");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Size, 4000u);
  EXPECT_EQ(ReadStream(s), font);
  CloseFileStream(s);
  // Bytes a caller attached win over the driver's.
  static Bytes other = Pattern(10, 9);
  // The driver's font stays set meanwhile, so reading 10 bytes back and not 4000 shows which
  // source was chosen.
  ASSERT_EQ(SetBuiltInFileData("DroidSans.ttf", other.data(), (UINT32)other.size()), EFI_SUCCESS);
  s = OpenFileStreamForRead("DroidSans.ttf");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadStream(s), other);
  CloseFileStream(s);
  SetBuiltInFileData("DroidSans.ttf", nullptr, 0);
  gBuiltInFontData = nullptr;
  gBuiltInFontSize = 0;
}

// Steps over a memory stream of 100 bytes.
struct MemoryStep {
  const char *name;
  UINT32 start;
  char op;         // 'r' read Count, 's' seek Count from Origin
  UINT32 count;
  UINT32 origin;
  UINT32 result;   // bytes read, or the status's low bits for a seek (0 success)
  UINT32 position; // afterwards
};

TEST_F(StreamsTest, MemoryStreamReadsFitWholeAndSeeksStayInside) {
  static Bytes data = Pattern(100, 13);
  ASSERT_EQ(SetBuiltInFileData("DroidSans.ttf", data.data(), 100), EFI_SUCCESS);
  // The low byte drops the error flag in the status's top bit, so the code fits the table's 32-bit
  // result column: 2 for an invalid parameter, 0 for success.
  const UINT32 kInvalid = (UINT32)(EFI_INVALID_PARAMETER & 0xFF);
  // The wrapping rows are chosen to look harmless after overflow: 10 + 0xFFFFFFF8 becomes 2 and 60
  // + 0xFFFFFFF0 becomes 44 in 32 bits, both inside the 100 bytes. A bounds check on the plain sum
  // would let them through.
  const MemoryStep steps[] = {
      {"read inside", 10, 'r', 20, 0, 20, 30},
      {"read up to the end", 90, 'r', 10, 0, 10, 100},
      {"read past the end reads nothing", 95, 'r', 6, 0, 0, 95},
      {"a count that wraps 32 bits reads nothing", 10, 'r', 0xFFFFFFF8u, 0, 0, 10},
      {"skip from the current position", 5, 's', 10, 1, 0, 15},
      {"seek from the start", 50, 's', 7, 0, 0, 7},
      {"seek to the end", 3, 's', 0, 2, 0, 100},
      {"seek to the size", 0, 's', 100, 0, 0, 100},
      {"seek beyond the size", 0, 's', 101, 0, kInvalid, 0},
      {"skip beyond the size", 60, 's', 41, 1, kInvalid, 60},
      {"skip that wraps 32 bits", 60, 's', 0xFFFFFFF0u, 1, kInvalid, 60},
      {"unknown origin", 60, 's', 0, 3, kInvalid, 60},
  };
  for (const MemoryStep &c : steps) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh stream, so its start position does not depend on the rows before it.
    FILE_ACCESS_STREAM *s = OpenFileStreamForRead("DroidSans.ttf");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SeekFileStream(s, c.start, FILE_SEEK_FROM_START), EFI_SUCCESS);
    // The filler shows whether a read that returned 0 wrote to the buffer all the same.
    Bytes buffer(128, 0xEE);
    if (c.op == 'r') {
      UINT32 got = ReadFileStream(s, buffer.data(), c.count);
      EXPECT_EQ(got, c.result);
      if (got) {
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, data.begin() + c.start));
      } else {
        EXPECT_EQ(buffer[0], 0xEE);
      }
    } else {
      EXPECT_EQ((UINT32)(SeekFileStream(s, c.count, c.origin) & 0xFF), c.result);
    }
    // A refused read or seek must leave the position where it was, which the failing rows check
    // here.
    EXPECT_EQ(s->Position, c.position);
    CloseFileStream(s);
  }
  SetBuiltInFileData("DroidSans.ttf", nullptr, 0);
}

TEST_F(StreamsTest, FileStreamsReadAndSeekThroughTheirHandle) {
  FILE_ACCESS_STREAM *s = OpenFileStreamForRead("file://logo.png");
  ASSERT_NE(s, nullptr);
  Bytes want = Pattern(5000, 3), got(100);
  EXPECT_EQ(SeekFileStream(s, 4000, FILE_SEEK_FROM_START), EFI_SUCCESS);
  EXPECT_EQ(ReadFileStream(s, got.data(), 100), 100u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin() + 4000));
  // A file stream's position is kept in its handle, so this is where the 4000 sought and the 100
  // read add up.
  EXPECT_EQ(s->Handle->Position, 4100u);
  // From 4100 this leads to 4900, so the next 100 bytes are the file's last and the read after
  // them returns 0.
  EXPECT_EQ(SeekFileStream(s, 800, FILE_SEEK_FROM_CURRENT), EFI_SUCCESS);
  EXPECT_EQ(ReadFileStream(s, got.data(), 100), 100u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin() + 4900));
  EXPECT_EQ(ReadFileStream(s, got.data(), 1), 0u);  // at the end
  EXPECT_EQ(SeekFileStream(s, 0, FILE_SEEK_FROM_END), EFI_SUCCESS);
  // File streams reach the end only with a count of 0; another distance from there is unsupported.
  EXPECT_EQ(SeekFileStream(s, 1, FILE_SEEK_FROM_END), EFI_UNSUPPORTED);
  EXPECT_EQ(SeekFileStream(s, 0, 7), EFI_INVALID_PARAMETER);
  // One byte past the size is answered with EFI_NOT_FOUND here, whereas a memory stream answers
  // the same mistake with EFI_INVALID_PARAMETER.
  EXPECT_EQ(SeekFileStream(s, 5001, FILE_SEEK_FROM_START), EFI_NOT_FOUND);
  CloseFileStream(s);
}

}  // namespace
}  // namespace filetest
