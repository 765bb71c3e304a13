// The image cache: images decoded once and shared, failed loads answered with the
// placeholder and tried again, packaged ids fetched through the provider's right
// operation, firmware-volume files and pixel images kept under their 16-byte keys, and
// copies and paths that stay inside their buffers.
#include <algorithm>
#include <functional>

#include "tests/toolkit_images/image_fixture.h"

namespace image_test {
namespace {

const EFI_GUID kBoardLogoFile = {0x7BB28B99, 0x61BB, 0x11D5, {0x9A, 0x5D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
const EFI_GUID kSourceA = {0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};
const EFI_GUID kSourceB = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

size_t OpensOf(const MemoryFiles &files, const std::string &path) {
  return (size_t)std::count(files.opens.begin(), files.opens.end(), path);
}

TEST_F(ImageCacheTest, ThePlaceholderIsDecodedFromInvalidPngOnFirstUse) {
  CImageCache *cache = GetImageCache();
  ASSERT_NE(cache->Placeholder, nullptr);
  EXPECT_EQ(cache->Placeholder->width(), 32);
  EXPECT_EQ(cache->Placeholder->height(), 32);
  EXPECT_EQ(files.opens, std::vector<std::string>{"file://invalid.png"});
  EXPECT_EQ(GetImageCache(), cache);
  EXPECT_EQ(files.opens.size(), 1u) << "the placeholder is decoded once";
}

TEST_F(ImageCacheTest, WithoutInvalidPngAFailedLoadAnswersNull) {
  files.files.clear();
  EXPECT_EQ(GetImageCache()->Placeholder, nullptr);
  EXPECT_EQ(GetImageCache()->LoadByPath("fs0:\\missing.png"), nullptr);
}

TEST_F(ImageCacheTest, APathIsDecodedOnceAndItsBitmapShared) {
  files.files["fs0:\\a.png"] = SolidPng(10, 6, 0xFF, 0, 0);
  CImageCache *cache = GetImageCache();
  SkBitmap *first = cache->LoadByPath("fs0:\\a.png");
  SkBitmap *second = cache->LoadByPath("fs0:\\a.png");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, cache->Placeholder);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->width(), 10);
  EXPECT_EQ(first->height(), 6);
  EXPECT_EQ(FirstPixel(first), 0xFFFF0000u);
  EXPECT_EQ(OpensOf(files, "fs0:\\a.png"), 1u);
}

TEST_F(ImageCacheTest, AFailedPathIsAnsweredWithThePlaceholderAndTriedAgain) {
  struct Case {
    const char *what;
    std::vector<uint8_t> first_bytes;  // empty: no file at first
  } cases[] = {
      {"missing file", {}},
      {"damaged image", {'B', 'M', 0x10, 0, 0, 0, 1, 2, 3}},
      {"PNG signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
  };
  CImageCache *cache = GetImageCache();
  int n = 0;
  for (const Case &c : cases) {
    std::string path = "fs0:\\late" + std::to_string(n++) + ".png";
    if (!c.first_bytes.empty()) files.files[path] = c.first_bytes;
    EXPECT_EQ(cache->LoadByPath(path.c_str()), cache->Placeholder) << c.what;
    files.files[path] = SolidPng(7, 7, 0, 0xFF, 0);
    SkBitmap *later = cache->LoadByPath(path.c_str());
    ASSERT_NE(later, cache->Placeholder) << c.what << ": nothing was cached for the failure";
    EXPECT_EQ(later->width(), 7) << c.what;
    EXPECT_EQ(OpensOf(files, path), 2u) << c.what;
  }
}

// A path fills the entry up to 255 bytes and is kept whole with its terminator; a longer one
// is not cut (two files would share an entry) but refused.
TEST_F(ImageCacheTest, PathsUpToTheEntrySizeAreKeptWholeAndLongerOnesRefused) {
  CImageCache *cache = GetImageCache();
  struct Case {
    size_t length;
    bool loads;
  } cases[] = {{254, true}, {255, true}, {256, false}, {400, false}};
  for (const Case &c : cases) {
    std::string path = "fs0:\\" + std::string(c.length - 9, 'p') + ".png";
    ASSERT_EQ(path.size(), c.length);
    files.files[path] = SolidPng(3, 2, 0, 0, 0xFF);
    size_t opens_before = files.opens.size();
    SkBitmap *bitmap = cache->LoadByPath(path.c_str());
    if (c.loads) {
      ASSERT_NE(bitmap, cache->Placeholder) << c.length;
      EXPECT_EQ(bitmap->width(), 3);
      ASSERT_EQ(files.opens.size(), opens_before + 1);
      EXPECT_EQ(files.opens.back(), path) << "the whole path reaches the file open";
      EXPECT_EQ(cache->LoadByPath(path.c_str()), bitmap) << "found again under its whole path";
      EXPECT_EQ(files.opens.size(), opens_before + 1);
    } else {
      EXPECT_EQ(bitmap, cache->Placeholder) << c.length;
      EXPECT_EQ(files.opens.size(), opens_before) << "a refused path opens nothing";
    }
  }
  // Two long paths that agree in their first 255 bytes do not share an image.
  std::string stem = "fs0:\\" + std::string(250, 'q');
  files.files[stem + "1.png"] = SolidPng(2, 2, 0xFF, 0, 0);
  files.files[stem + "2.png"] = SolidPng(4, 4, 0, 0xFF, 0);
  EXPECT_EQ(cache->LoadByPath((stem + "1.png").c_str()), cache->Placeholder);
  EXPECT_EQ(cache->LoadByPath((stem + "2.png").c_str()), cache->Placeholder);
}

TEST_F(ImageCacheTest, PackagedIdsReachTheProviderThroughTheirOperation) {
  struct Case {
    UINT16 id;
    const char *call;
  } cases[] = {
      {2384, "17:2384"},         {2385, "19:2385:28:0"},  {2400, "19:2400:28:15"},
      {2414, "19:2414:28:29"},   {2415, "19:2415:28:0"},  {2444, "19:2444:28:29"},
      {2445, "17:2445"},         {2560, "17:2560"},       {2561, "17:2561"},
      {522, "17:522"},
  };
  RecordingPackage package;
  for (const Case &c : cases) package.images[c.id] = SolidPng(5, 5, 0x80, 0x80, 0x80);
  InstallPackage(&package);
  CImageCache *cache = GetImageCache();
  for (const Case &c : cases) {
    package.calls.clear();
    package.sources.clear();
    SkBitmap *bitmap = cache->LoadPackaged(&kSourceA, 1, c.id);
    ASSERT_NE(bitmap, cache->Placeholder) << c.id;
    EXPECT_EQ(bitmap->width(), 5);
    EXPECT_EQ(package.calls, std::vector<std::string>{c.call});
    ASSERT_EQ(package.sources.size(), 1u);
    EXPECT_EQ(package.sources[0], &kSourceA) << "the source is handed over unchanged";
  }
}

TEST_F(ImageCacheTest, APackagedIdIsFetchedOnceWhateverItsSource) {
  RecordingPackage package;
  package.images[2560] = SolidPng(32, 32, 0xFF, 0xFF, 0xFF);
  InstallPackage(&package);
  CImageCache *cache = GetImageCache();
  SkBitmap *first = cache->LoadPackaged(&kSourceA, 1, 2560);
  EXPECT_EQ(cache->LoadPackaged(&kSourceB, 1, 2560), first);
  EXPECT_EQ(package.calls.size(), 1u);
}

TEST_F(ImageCacheTest, AFailedPackagedLoadIsAnsweredWithThePlaceholderAndTriedAgain) {
  RecordingPackage package;
  InstallPackage(&package);
  CImageCache *cache = GetImageCache();
  EXPECT_EQ(cache->LoadPackaged(&kSourceA, 1, 2561), cache->Placeholder);
  package.images[2561] = SolidPng(32, 32, 0, 0, 0);
  SkBitmap *later = cache->LoadPackaged(&kSourceA, 1, 2561);
  EXPECT_NE(later, cache->Placeholder);
  EXPECT_EQ(package.calls, (std::vector<std::string>{"17:2561", "17:2561"}));
}

// An answer that gives no bytes to decode is no image, whatever its status says; a null
// data pointer with a size must not be read.
TEST_F(ImageCacheTest, AProviderAnswerWithoutBytesIsNoImage) {
  std::vector<uint8_t> png = SolidPng(4, 4, 1, 2, 3);
  struct Case {
    const char *what;
    EFI_STATUS status;
    void *data;
    UINTN size;
  } cases[] = {
      {"null data with a size", EFI_SUCCESS, nullptr, 4096},
      {"data of size 0", EFI_SUCCESS, png.data(), 0},
      {"null data of size 0", EFI_SUCCESS, nullptr, 0},
      {"an error with data", EFI_DEVICE_ERROR, png.data(), png.size()},
  };
  RecordingPackage package;
  package.forced = true;
  InstallPackage(&package);
  CImageCache *cache = GetImageCache();
  for (const Case &c : cases) {
    package.forced_status = c.status;
    package.forced_data = c.data;
    package.forced_size = c.size;
    EXPECT_EQ(cache->LoadPackaged(&kSourceA, 1, 600), cache->Placeholder) << c.what;
  }
  // The same answer with its bytes is an image.
  package.forced_status = EFI_SUCCESS;
  package.forced_data = png.data();
  package.forced_size = png.size();
  EXPECT_NE(cache->LoadPackaged(&kSourceA, 1, 600), cache->Placeholder);
}

TEST_F(ImageCacheTest, WithoutAProviderPackagedIdsGetThePlaceholder) {
  CImageCache *cache = GetImageCache();
  EXPECT_EQ(cache->LoadPackaged(&kSourceA, 1, 2560), cache->Placeholder);
  EXPECT_EQ(cache->LoadPackaged(&kSourceA, 1, 2400), cache->Placeholder);
}

TEST_F(ImageCacheTest, IdZeroLoadsAFirmwareVolumeFileKeptUnderItsGuid) {
  std::vector<uint8_t> board_volume = ReadBuildFile("boards/x120m/firmware.fv");
  ASSERT_FALSE(board_volume.empty()) << "the board's firmware volume is built with the project";
  std::string error;
  ASSERT_NE(machine->volumes.AddVolume(board_volume, &error), nullptr) << error;
  CImageCache *cache = GetImageCache();

  SkBitmap *logo = cache->LoadPackaged(&kBoardLogoFile, 1, 0);
  ASSERT_NE(logo, cache->Placeholder);
  EXPECT_EQ(logo->width(), 640);
  EXPECT_EQ(logo->height(), 240);
  EXPECT_EQ(cache->LoadPackaged(&kBoardLogoFile, 1, 0), logo);
  EXPECT_EQ(cache->PackageTable, nullptr) << "id 0 is not a packaged id";

  // The GUID table is the one pixel images are named in: pixels under the file's GUID
  // replace the decoded file.
  std::vector<uint32_t> pixels(4, 0xFF102030);
  SkBitmap *replaced = cache->LoadFromPixels(pixels.data(), pixels.size() * 4, 2, 2, &kBoardLogoFile);
  EXPECT_EQ(cache->LoadPackaged(&kBoardLogoFile, 1, 0), replaced);
  EXPECT_EQ(FirstPixel(replaced), 0xFF102030u);

  EXPECT_EQ(cache->LoadPackaged(&kSourceB, 1, 0), cache->Placeholder) << "no such file";
}

TEST_F(ImageCacheTest, PixelsGivenTwiceUnderOneNameStandForTheLatest) {
  const EFI_GUID name = {0xA1, 0xB2, 0xC3, {1, 2, 3, 4, 5, 6, 7, 8}};
  const EFI_GUID other = {0xA1, 0xB2, 0xC3, {1, 2, 3, 4, 5, 6, 7, 9}};
  std::vector<uint32_t> first(16, 0xFF112233), second(16, 0xFF445566), third(16, 0xFF778899);
  CImageCache *cache = GetImageCache();
  SkBitmap *a = cache->LoadFromPixels(first.data(), 64, 4, 4, &name);
  ASSERT_NE(a, cache->Placeholder);
  EXPECT_EQ(FirstPixel(a), 0xFF112233u);
  SkBitmap *o = cache->LoadFromPixels(third.data(), 64, 4, 4, &other);
  SkBitmap *b = cache->LoadFromPixels(second.data(), 64, 4, 4, &name);
  ASSERT_NE(b, cache->Placeholder);
  EXPECT_EQ(FirstPixel(b), 0xFF445566u);
  EXPECT_EQ(FirstPixel(o), 0xFF778899u) << "another name keeps its own pixels";
  // A widget that took the name's first bitmap still holds a live one, now with the
  // latest pixels (the cache keeps the bitmap object and replaces its pixels).
  EXPECT_EQ(a, b);
  EXPECT_EQ(FirstPixel(a), 0xFF445566u);
  const std::vector<uint32_t> wide(64, 0xFF0000FF);
  SkBitmap *c = cache->LoadFromPixels(wide.data(), 256, 8, 8, &name);
  EXPECT_EQ(c, a);
  EXPECT_EQ(a->width(), 8);
  EXPECT_EQ(FirstPixel(a), 0xFF0000FFu);
}

TEST_F(ImageCacheTest, PixelsWithoutBytesSizeOrNameGetThePlaceholder) {
  const EFI_GUID name = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
  struct Case {
    const char *what;
    const void *pixels;
    UINTN length;
    INT32 width, height;
    const void *name;
  } cases[] = {
      {"null pixels", nullptr, 64, 4, 4, &name},
      {"length 0", pixels.data(), 0, 4, 4, &name},
      {"width 0", pixels.data(), 64, 0, 4, &name},
      {"negative height", pixels.data(), 64, 4, -1, &name},
      {"no name", pixels.data(), 64, 4, 4, nullptr},
  };
  CImageCache *cache = GetImageCache();
  for (const Case &c : cases) {
    EXPECT_EQ(cache->LoadFromPixels(c.pixels, c.length, c.width, c.height, c.name), cache->Placeholder)
        << c.what;
  }
  EXPECT_EQ(cache->GuidTable, nullptr) << "nothing was kept";
}

// The copy never writes past the bitmap (width x height x 4 bytes) nor reads past the
// caller's length; what the caller did not give stays clear. The buffers are exact-size
// heap blocks, so the sanitizer sees any byte outside them.
TEST_F(ImageCacheTest, PixelCopiesStayInsideBothBuffers) {
  const EFI_GUID name = {9, 8, 7, {6, 5, 4, 3, 2, 1, 0, 0}};
  CImageCache *cache = GetImageCache();
  struct Case {
    const char *what;
    size_t given_bytes;
    size_t expected_set_pixels;
  } cases[] = {
      {"more than the bitmap holds", 3 * 3 * 4 + 100, 9},
      {"exactly the bitmap", 3 * 3 * 4, 9},
      {"two pixels", 8, 2},
      {"a pixel and a half", 6, 1},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> *given = new std::vector<uint8_t>(c.given_bytes, 0xFF);
    SkBitmap *bitmap = cache->LoadFromPixels(given->data(), given->size(), 3, 3, &name);
    delete given;
    ASSERT_NE(bitmap, cache->Placeholder) << c.what;
    ASSERT_EQ(bitmap->width(), 3);
    size_t full = 0;
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 3; x++) full += *bitmap->getAddr32(x, y) == 0xFFFFFFFFu;
    EXPECT_EQ(full, c.expected_set_pixels) << c.what;
    EXPECT_EQ(*bitmap->getAddr32(2, 2), c.expected_set_pixels == 9 ? 0xFFFFFFFFu : 0u) << c.what;
  }
}

// Every pool allocation of a first load in turn fails once (the entry, the bitmap record,
// the hash table and its buckets): the load then answers with the placeholder and keeps
// nothing half-made, and the next load of the same image works.
TEST_F(ImageCacheTest, AnExhaustedPoolGivesThePlaceholderAndLosesNothing) {
  RecordingPackage package;
  package.images[2560] = SolidPng(8, 8, 0, 0, 0);
  InstallPackage(&package);
  files.files["fs0:\\oom.png"] = SolidPng(6, 6, 0, 0, 0);
  std::vector<uint32_t> pixels(16, 0xFF000000);
  const EFI_GUID name = {0x77, 0x88, 0x99, {1, 1, 2, 2, 3, 3, 4, 4}};
  struct Load {
    const char *what;
    std::function<SkBitmap *(CImageCache *)> load;
    int width;
  } loads[] = {
      {"path", [](CImageCache *c) { return c->LoadByPath("fs0:\\oom.png"); }, 6},
      {"packaged id", [](CImageCache *c) { return c->LoadPackaged(&kSourceA, 1, 2560); }, 8},
      {"pixels", [&](CImageCache *c) { return c->LoadFromPixels(pixels.data(), 64, 4, 4, &name); }, 4},
  };
  for (const Load &l : loads) {
    for (uint64_t k = 1; k <= 6; k++) {
      ReleaseImageCache();
      CImageCache *cache = GetImageCache();
      ASSERT_NE(cache->Placeholder, nullptr);
      machine->pool.FailAllocationNumber(machine->pool.allocation_count() + k);
      SkBitmap *first = l.load(cache);
      machine->pool.FailAllocationNumber(0);
      ASSERT_NE(first, nullptr) << l.what << ", allocation " << k;
      if (first == cache->Placeholder) {
        SkBitmap *again = l.load(cache);
        ASSERT_NE(again, cache->Placeholder) << l.what << ", allocation " << k;
        EXPECT_EQ(again->width(), l.width);
      } else {
        EXPECT_EQ(first->width(), l.width) << l.what << ", allocation " << k;
      }
    }
  }
}

}  // namespace
}  // namespace image_test
