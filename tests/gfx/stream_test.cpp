// Memory and file streams, including the special read forms (length and skip).
#include <cstdio>
#include <string>

#include "gfx_test_support.h"

namespace {

// Checks reading, skipping, seeking and rewinding on memory streams, then the same contract on
// file streams. The file streams reach their data through a table of callbacks over an in-memory
// fake, which the test installs before opening a stream and removes at the end.
TEST(MemoryStream, ReadSkipLengthAndRewind) {
  const char data[] = "0123456789";
  SkMemoryStream s(data, 10);
  // A null buffer with size 0 asks for the total length and moves nothing.
  EXPECT_EQ(s.read(nullptr, 0), 10u);
  char out[4] = {};
  EXPECT_EQ(s.read(out, 3), 3u);
  EXPECT_EQ(std::string(out, 3), "012");
  EXPECT_EQ(s.skip(2), 2u);
  // peek gives the position: 3 bytes read plus 2 skipped.
  EXPECT_EQ(s.peek(), 5u);
  EXPECT_EQ(s.read(out, 4), 4u);
  EXPECT_EQ(std::string(out, 4), "5678");
  EXPECT_EQ(s.read(out, 4), 1u);  // only one byte left
  EXPECT_EQ(s.read(out, 4), 0u);
  EXPECT_EQ(s.getLength(), 10u);  // the length does not depend on the position
  EXPECT_TRUE(s.rewind());
  EXPECT_FALSE(s.seek(11));
  EXPECT_TRUE(s.readFully(out, 2));
  EXPECT_EQ(out[1], '1');
}

TEST(MemoryStream, CopiedDataOutlivesTheSource) {
  std::string source = "abc";
  SkMemoryStream s(source.data(), source.size(), true);
  // The stream was told to copy, so changing the source must not show.
  source = "xyz";
  char out[3];
  EXPECT_EQ(s.read(out, 3), 3u);
  EXPECT_EQ(std::string(out, 3), "abc");
}

struct FakeFile {
  std::string data;
  size_t at = 0;
};
// The caller owns the new handle until FakeClose deletes it.
void *FakeOpen(const char *path) {
  return std::string(path) == "file://logo.bmp" ? new FakeFile{"BM-data", 0} : nullptr;
}
void FakeClose(void *f) {
  delete (FakeFile *)f;
}
size_t FakeRead(void *f, void *buffer, size_t size) {
  FakeFile *file = (FakeFile *)f;
  // FakeSeek keeps the position within the data, so this subtraction cannot wrap; at the end it
  // gives 0.
  size_t n = std::min(size, file->data.size() - file->at);
  memcpy(buffer, file->data.data() + file->at, n);
  file->at += n;
  return n;
}
bool FakeSeek(void *f, int64_t offset, int origin) {
  FakeFile *file = (FakeFile *)f;
  // Origin 0 counts from the start, 1 from the current position, and other values from the end.
  int64_t base = origin == 0 ? 0 : origin == 1 ? (int64_t)file->at : (int64_t)file->data.size();
  // The end itself is a valid position.
  if (base + offset < 0 || base + offset > (int64_t)file->data.size()) return false;
  file->at = (size_t)(base + offset);
  return true;
}
uint64_t FakeSize(void *f) {
  return ((FakeFile *)f)->data.size();
}
const SkFileSystemOps kFakeFiles = {FakeOpen, FakeClose, FakeRead, FakeSeek, FakeSize};

TEST(FileStream, ReadsThroughTheInstalledFileSystem) {
  SkFileSystem::Install(&kFakeFiles);
  SkFILEStream s("file://logo.bmp");
  ASSERT_TRUE(s.isValid());
  EXPECT_EQ(s.getLength(), 7u);
  char out[8] = {};
  EXPECT_EQ(s.skip(3), 3u);
  // Seven bytes less three skipped leave four, although eight are asked for.
  EXPECT_EQ(s.read(out, 8), 4u);
  EXPECT_EQ(std::string(out, 4), "data");
  EXPECT_TRUE(s.rewind());
  EXPECT_EQ(s.read(out, 2), 2u);
  EXPECT_EQ(std::string(out, 2), "BM");
  SkFILEStream missing("file://none.png");
  EXPECT_FALSE(missing.isValid());
  EXPECT_EQ(missing.read(out, 2), 0u);
  // With no file system installed, even the path that worked before cannot be opened.
  SkFileSystem::Install(nullptr);
  SkFILEStream without("file://logo.bmp");
  EXPECT_FALSE(without.isValid());
}

}  // namespace
