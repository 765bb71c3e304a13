// The 2D kit's file streams read through the installed file-access layer.
#include "gfx/stream.h"
#include "tests/toolkit_files/file_access_fixture.h"

namespace filetest {
namespace {

// Reads files through SkFILEStream after InstallToolkitFileSystem has put its operations table
// into SkFileSystem. That table is program-wide state, so TearDown takes it out before the base
// fixture dismantles the machine, and no later test meets it by accident. The tests check that a
// second install leaves the same table in place, that several path forms give the expected bytes,
// and that nothing opens while the table is null.
class KitStreamTest : public FileAccessTest {
 public:
  void TearDown() override {
    SkFileSystem::Install(nullptr);
    FileAccessTest::TearDown();
  }
};

TEST_F(KitStreamTest, InstallingTwiceKeepsOneTable) {
  InstallToolkitFileSystem();
  const SkFileSystemOps *ops = SkFileSystem::Get();
  ASSERT_NE(ops, nullptr);
  InstallToolkitFileSystem();
  EXPECT_EQ(SkFileSystem::Get(), ops);
}

struct KitCase {
  const char *name;
  std::string path;
  bool valid;
  std::function<Bytes(KitStreamTest &)> content;
};

TEST_F(KitStreamTest, AKitFileStreamReadsUrlsVolumePathsAndFirmwareVolumeFiles) {
  InstallToolkitFileSystem();
  const KitCase cases[] = {
      {"URL", "file://logo.png", true, [](KitStreamTest &) { return Pattern(5000, 3); }},
      {"volume path", "fs{usb0}:\\only1.png", true, [](KitStreamTest &) { return Pattern(333, 2); }},
      {"volume label", "SPARE:\\both.png", true, [](KitStreamTest &) { return Pattern(900, 4); }},
      {"firmware-volume file, raw section by default", "fv{fv}:SetupLogo", true,
       [](KitStreamTest &t) { return t.VolumeRead(kImageFile, EFI_SECTION_RAW); }},
      {"missing file", "file://nowhere.png", false, nullptr},
      {"no path form", "nowhere.png", false, nullptr},
  };
  for (const KitCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Expand(c.path);
    SkFILEStream stream(path.c_str());
    ASSERT_EQ(stream.isValid(), c.valid) << path;
    // Rows that must not open carry a null content function, and calling an empty std::function
    // throws, so the loop leaves here first.
    if (!c.valid) continue;
    Bytes want = c.content(*this);
    ASSERT_EQ(stream.getLength(), want.size());
    // Read in uneven pieces, as a decoder does.
    Bytes got;
    uint8_t piece[97];
    // Only n bytes are appended, as the last piece is usually short: 5000 bytes are 51 pieces of
    // 97 and one of 53.
    for (size_t n; (n = stream.read(piece, sizeof piece)) > 0;) got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, want);
    ASSERT_TRUE(stream.rewind());
    EXPECT_EQ(stream.skip(10), 10u);
    uint8_t byte = 0;
    ASSERT_EQ(stream.read(&byte, 1), 1u);
    EXPECT_EQ(byte, want[10]);
    // Ten bytes skipped and one read leave the position at 11, so for the 5000-byte logo this skip
    // reports 4989.
    EXPECT_EQ(stream.skip(want.size()), want.size() - 11);  // up to the end only
    EXPECT_EQ(stream.read(&byte, 1), 0u);
  }
}

TEST_F(KitStreamTest, WithoutTheLayerInstalledNoFileOpens) {
  SkFileSystem::Install(nullptr);
  SkFILEStream stream("file://logo.png");
  EXPECT_FALSE(stream.isValid());
}

}  // namespace
}  // namespace filetest
