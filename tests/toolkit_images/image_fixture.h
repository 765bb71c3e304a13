// Fixtures of the image-cache tests: files the kit's file streams open from memory (with a
// log of every open), a packaged-image provider that records its calls, PNG files drawn by
// the board's image tool, and a test base that releases the cache and the kit's file
// access after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "boards/x120m/tools/gui_images.h"
#include "gfx/stream.h"
#include "tests/support/driver_fixture.h"
#include "toolkit/image_cache.h"
#include "toolkit/toolkit_services.h"
#include "uefi/protocol/image_package.h"

namespace image_test {

inline std::vector<uint8_t> ReadBuildFile(const std::string &relative) {
  std::ifstream in(std::string(FW_BUILD_DIR) + "/" + relative, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes((size_t)in.tellg());
  in.seekg(0);
  in.read(reinterpret_cast<char *>(bytes.data()), (std::streamsize)bytes.size());
  return in ? bytes : std::vector<uint8_t>{};
}

// A PNG of w x h pixels of one colour (straight RGBA).
inline std::vector<uint8_t> SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  x120m::RgbaImage image;
  image.width = w;
  image.height = h;
  for (int i = 0; i < w * h; i++) image.rgba.insert(image.rgba.end(), {r, g, b, a});
  return x120m::EncodePng(image);
}

// Files by exact path, served to the kit's file streams; every open is logged.
class MemoryFiles {
 public:
  MemoryFiles() { current_ = this; }
  ~MemoryFiles() {
    SkFileSystem::Install(nullptr);
    current_ = nullptr;
  }
  void Install() { SkFileSystem::Install(&kOps); }

  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> opens;

 private:
  struct Open {
    const std::vector<uint8_t> *bytes;
    size_t position;
  };
  static void *OpenFile(const char *path) {
    current_->opens.push_back(path);
    auto it = current_->files.find(path);
    if (it == current_->files.end()) return nullptr;
    return new Open{&it->second, 0};
  }
  static void CloseFile(void *file) { delete static_cast<Open *>(file); }
  static size_t ReadFile(void *file, void *buffer, size_t size) {
    Open *f = static_cast<Open *>(file);
    size_t n = std::min(size, f->bytes->size() - f->position);
    memcpy(buffer, f->bytes->data() + f->position, n);
    f->position += n;
    return n;
  }
  static bool SeekFile(void *file, int64_t offset, int origin) {
    Open *f = static_cast<Open *>(file);
    int64_t base = origin == 0 ? 0 : origin == 1 ? (int64_t)f->position : (int64_t)f->bytes->size();
    if (base + offset < 0 || base + offset > (int64_t)f->bytes->size()) return false;
    f->position = (size_t)(base + offset);
    return true;
  }
  static uint64_t SizeOf(void *file) { return static_cast<Open *>(file)->bytes->size(); }

  static inline MemoryFiles *current_ = nullptr;
  static inline const SkFileSystemOps kOps = {OpenFile, CloseFile, ReadFile, SeekFile, SizeOf};
};

// A packaged-image provider with images by id; records each call as "17:<id>" or
// "19:<id>:<set>:<index>" and answers with the status, data and size it is told.
struct RecordingPackage {
  IMAGE_PACKAGE_PROTOCOL protocol{};  // first: the calls find the recorder from This
  std::map<uint16_t, std::vector<uint8_t>> images;
  std::vector<std::string> calls;
  std::vector<const void *> sources;
  // When set, every call answers with these instead of the images.
  bool forced = false;
  EFI_STATUS forced_status = EFI_SUCCESS;
  void *forced_data = nullptr;
  UINTN forced_size = 0;

  RecordingPackage() {
    protocol.GetImage = &GetImage;
    protocol.GetIndexedImage = &GetIndexedImage;
  }

  static EFI_STATUS Answer(RecordingPackage *self, UINT16 id, VOID **data, UINTN *size) {
    if (self->forced) {
      *data = self->forced_data;
      *size = self->forced_size;
      return self->forced_status;
    }
    auto it = self->images.find(id);
    if (it == self->images.end()) return EFI_NOT_FOUND;
    *data = it->second.data();
    *size = it->second.size();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetImage(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source, UINT16 Id,
                                    VOID **Data, UINTN *Size) {
    auto *self = reinterpret_cast<RecordingPackage *>(This);
    self->calls.push_back("17:" + std::to_string(Id));
    self->sources.push_back(Source);
    return Answer(self, Id, Data, Size);
  }
  static EFI_STATUS EFIAPI GetIndexedImage(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source, UINT16 Id,
                                           UINT32 Set, UINT32 Index, VOID **Data, UINTN *Size) {
    auto *self = reinterpret_cast<RecordingPackage *>(This);
    self->calls.push_back("19:" + std::to_string(Id) + ":" + std::to_string(Set) + ":" +
                          std::to_string(Index));
    self->sources.push_back(Source);
    return Answer(self, Id, Data, Size);
  }
};

// The first pixel of a bitmap as 0xAARRGGBB (premultiplied, as the kit keeps it).
inline uint32_t FirstPixel(const SkBitmap *bitmap) {
  return bitmap && bitmap->readyToDraw() ? *bitmap->getAddr32(0, 0) : 0xDEADBEEF;
}

// A machine of the driver test with in-memory files for the kit: "file://invalid.png" holds
// the board's placeholder unless a test takes it away before the cache is first used.
class ImageCacheTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    placeholder_png = ReadBuildFile("boards/x120m/disks/nvme0/esp/invalid.png");
    ASSERT_FALSE(placeholder_png.empty()) << "the board's placeholder is built with the project";
    files.files[IMAGE_CACHE_PLACEHOLDER_PATH] = placeholder_png;
    files.Install();
    pool_baseline = machine->pool.Outstanding().size();
  }
  void TearDown() override {
    ReleaseImageCache();
    ReleaseToolkitServices();
    // The cache gives back every entry, bucket and bitmap record it took from the pool.
    EXPECT_EQ(machine->pool.Outstanding().size(), pool_baseline) << machine->pool.LeakReport();
    DriverTest::TearDown();
  }

  // Installs a provider of packaged images on a handle of its own.
  void InstallPackage(RecordingPackage *package) {
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gImagePackageProtocolGuid, EFI_NATIVE_INTERFACE,
                                           &package->protocol),
              EFI_SUCCESS);
  }

  MemoryFiles files;
  std::vector<uint8_t> placeholder_png;
  size_t pool_baseline = 0;
};

}  // namespace image_test
