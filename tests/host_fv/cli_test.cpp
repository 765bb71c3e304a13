// The command-line tools as the board build runs them: fw-pewrap writes the driver's
// image, fw-fvbuild a volume of files and sections that the machine then serves.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fv_fixture.h"
#include "platform/host/pe_image.h"

using namespace fvtest;

namespace {

namespace fs = std::filesystem;

// Result of one tool run. The status is the exit code, or -1 when the tool could not be started or
// did not exit normally; the output holds standard output and standard error together.
struct ToolRun {
  int status;
  std::string output;
};

// Runs a tool of the build with the arguments, capturing what it prints.
ToolRun Tool(const std::string &tool, const std::string &args) {
  // The line goes through a shell, so arguments with spaces need quotes of their own, as in --ui
  // \"Setup Driver\". The redirection at the end brings error messages into the same pipe.
  std::string command = std::string(FW_TOOLS_DIR) + "/" + tool + " " + args + " 2>&1";
  ToolRun r{-1, ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), p)) r.output += buffer;
  // Called after the output has been read to its end. It waits for the command and returns a wait
  // status, which must be decoded before it can be compared with an exit code.
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Guid(const EFI_GUID &g) {
  return host::FvGuidText(g);
}

// Adds a temporary directory per test to the machine that VolumeTest provides, so tools can write
// files there and the volumes they build can be published.
class ToolTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "fw-fvtool-XXXXXX").string();
    // mkdtemp creates the directory and overwrites the six X characters in place, so pattern holds
    // the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir);
    VolumeTest::TearDown();
  }
  std::string Write(const std::string &name, const Bytes &data) {
    std::string path = (fs::path(dir) / name).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a tool opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
    return path;
  }
  Bytes Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir;
};

}  // namespace

TEST_F(ToolTest, PewrapWritesAValidImageNamingTheModule) {
  std::string out = dir + "/setup.efi";
  ToolRun r = Tool("fw-pewrap", "--name FwSetup --subsystem driver --out " + out);
  ASSERT_EQ(r.status, 0) << r.output;
  Bytes image = Read(out);
  host::PeImageInfo info;
  std::string error;
  ASSERT_EQ(host::ValidatePeImage(image.data(), image.size(), &info, &error), host::PeCheck::Ok)
      << error;
  EXPECT_EQ(info.module_name, "FwSetup");
  EXPECT_EQ(info.subsystem, EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER);
  // Equal bytes mean that the image depends on nothing but the name and the subsystem, with no
  // time or path of the run in it.
  EXPECT_EQ(image,
            fwtools::BuildPe32Image({"FwSetup", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER}))
      << "the tool and the library write the same bytes";
}

TEST_F(ToolTest, FvbuildBuildsFilesWithNestedSections) {
  ASSERT_EQ(Tool("fw-pewrap", "--name FvTestDriver --out " + dir + "/d.efi").status, 0);
  std::string engine = Write("engine.bin", Pattern(500, 1));
  std::string font = Write("font.bin", Pattern(3000, 2));
  std::string logo = Write("logo.bin", Pattern(64, 3));
  std::string out = dir + "/fv.bin";
  // Section options attach to the latest --file, or to the innermost open encapsulation until its
  // --end. The engine data and the font thus lie inside the LZMA section, while --ui comes after
  // --end and is a direct section of the driver file. The raw file takes its content from --data,
  // without sections.
  ToolRun r =
      Tool("fw-fvbuild",
           "--out " + out + " --fv-name " + Guid(kVolumeName) + " --file " + Guid(kDriverFile) +
               ":driver --pe32 " + dir + "/d.efi --lzma --freeform " + Guid(kEngineData) + ":" +
               engine + " --raw " + font + " --end --ui \"Setup Driver\" --file " +
               Guid(kFontFile) + ":freeform --align 4096 --checksum --compress --raw " + logo +
               " --end --file " + Guid(kRawFile) + ":raw --data " + logo);
  ASSERT_EQ(r.status, 0) << r.output;
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(Read(out));
  ASSERT_NE(fv, nullptr);

  void *buffer = nullptr;
  UINTN size = 0;
  UINT32 auth;
  ASSERT_EQ(fv->ReadSection(fv, &kDriverFile, EFI_SECTION_FREEFORM_SUBTYPE_GUID, 0, &buffer, &size,
                            &auth),
            EFI_SUCCESS);
  // The section's content begins with its 16-byte subtype GUID, followed by the 500 bytes of
  // engine.bin: 16 + 500 = 516.
  ASSERT_EQ(size, 516u);
  EXPECT_EQ(memcmp(buffer, &kEngineData, 16), 0);
  EXPECT_EQ(Bytes(static_cast<uint8_t *>(buffer) + 16, static_cast<uint8_t *>(buffer) + size),
            Pattern(500, 1));
  bs->FreePool(buffer);
  // A null buffer asks ReadSection to allocate one. The freed pointer left in place would be taken
  // for a buffer supplied by the caller.
  buffer = nullptr;
  ASSERT_EQ(fv->ReadSection(fv, &kDriverFile, EFI_SECTION_USER_INTERFACE, 0, &buffer, &size, &auth),
            EFI_SUCCESS);
  EXPECT_EQ(std::u16string(static_cast<char16_t *>(buffer)), u"Setup Driver");
  bs->FreePool(buffer);
  buffer = nullptr;
  // The raw section sits inside the compression section, and the read by type and instance 0 still
  // reaches it.
  ASSERT_EQ(fv->ReadSection(fv, &kFontFile, EFI_SECTION_RAW, 0, &buffer, &size, &auth),
            EFI_SUCCESS);
  EXPECT_EQ(Bytes(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size),
            Pattern(64, 3));
  bs->FreePool(buffer);

  const host::ParsedVolume &pv = machine->volumes.parsed(0);
  // Files keep the order of the command line: 0 is the driver, 1 the font file, 2 the raw file.
  ASSERT_EQ(pv.files.size(), 3u);
  EXPECT_EQ(pv.files[1].data_alignment, 4096u);
  EXPECT_TRUE(pv.files[1].attributes & FFS_ATTRIB_CHECKSUM);
  EXPECT_EQ(pv.files[2].type, EFI_FV_FILETYPE_RAW);
  // A raw file has no section headers, so its data is exactly the 64 bytes of logo.bin.
  EXPECT_EQ(Bytes(pv.files[2].data, pv.files[2].data + pv.files[2].data_size), Pattern(64, 3));
}

TEST_F(ToolTest, BadCommandLinesAreRefusedWithAReason) {
  std::string data = Write("x.bin", Pattern(8, 1));
  std::string f = " --file " + Guid(kRawFile) + ":freeform";
  // Each case pairs a command line with a fragment of the expected message. In the size case, one
  // 0x40-byte block gives 64 bytes, less than the 72 bytes of a volume header with one block-map
  // entry and its terminator.
  struct Case {
    std::string args;
    const char *message;
  } cases[] = {
      {"--out " + dir + "/a" + f + " --end", "--end without an open encapsulation"},
      {"--out " + dir + "/a" + f + " --lzma --raw " + data, "not closed with --end"},
      {"--out " + dir + "/a --raw " + data, "comes before the first --file"},
      {"--out " + dir + "/a --file nonsense:raw", "bad GUID"},
      {"--out " + dir + "/a --file " + Guid(kRawFile) + ":bogus", "bad file type"},
      {"--out " + dir + "/a" + f + " --raw " + dir + "/missing", "cannot read"},
      {"--out " + dir + "/a --block-size 0x40 --size 0x40" + f + " --raw " + data,
       "exceed the volume size"},
      {f, "--out FILE is required"},
      {"--frobnicate", "unknown option --frobnicate"},
  };
  for (const Case &c : cases) {
    ToolRun r = Tool("fw-fvbuild", c.args);
    // The exit code must be exactly 1; a crash would show up as another value.
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
  }
  // The image writer follows the same convention: exit code 1 and a message naming the bad
  // argument.
  ToolRun r = Tool("fw-pewrap", "--name X --subsystem bogus --out " + dir + "/x.efi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("bad subsystem"), std::string::npos) << r.output;
}
