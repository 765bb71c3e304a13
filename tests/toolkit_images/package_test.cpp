// The board's image package and the simulated IMAGE_PACKAGE_PROTOCOL over it: every image
// the board declares decodes through the cache at its size; the protocol answers only for
// the source, id, set and index an image was stored under; a damaged package is refused
// field by field.
#include "platform/host/image_package.h"
#include "tests/toolkit_images/image_fixture.h"

namespace image_test {
namespace {

// Runs the board's built firmware volume through the image path, then tests the package parser on
// its own. The BoardPackageTest cases share one setup, which adds the volume to the machine and
// installs the image package. They then fetch images either through the cache, which decodes them
// to bitmaps, or straight from the protocol, which hands back a status, a data pointer and a size.
// The format test needs no machine: it builds a two-image package in memory, damages a fresh copy
// for each case and expects the parser to refuse it.
class BoardPackageTest : public ImageCacheTest {
 protected:
  // The volume must be in the machine before the package is installed and looked up. A failed
  // ASSERT here makes gtest skip the test body, so the tests use package without a null check. The
  // base SetUp takes the pool baseline before the install, so pool memory the install still held
  // at teardown would fail the leak check.
  void SetUp() override {
    ImageCacheTest::SetUp();
    std::vector<uint8_t> board_volume = ReadBuildFile("boards/x120m/firmware.fv");
    ASSERT_FALSE(board_volume.empty()) << "the board's firmware volume is built with the project";
    std::string error;
    ASSERT_NE(machine->volumes.AddVolume(board_volume, &error), nullptr) << error;
    ASSERT_TRUE(host::InstallImagePackage(*machine, &error)) << error;
    package = host::FindImagePackage(*machine);
    ASSERT_NE(package, nullptr) << "the board's volume carries the image package";
  }
  host::ImagePackage *package = nullptr;
};

TEST_F(BoardPackageTest, EveryImageTheBoardDeclaresDecodesAtItsSize) {
  std::vector<x120m::GuiImageSpec> catalogue = x120m::GuiImageCatalogue();
  // The loop walks only the catalogue, so a surplus image in the package would go unnoticed
  // without this count.
  EXPECT_EQ(package->images().size(), catalogue.size());
  CImageCache *cache = GetImageCache();
  for (const x120m::GuiImageSpec &spec : catalogue) {
    SkBitmap *bitmap = cache->LoadPackaged(&host::kToolkitImageSource, 1, spec.id);
    // A failed load yields the placeholder, not null. It is 32 by 32, so for an image of that size
    // the checks below could not tell the two apart.
    ASSERT_NE(bitmap, cache->Placeholder) << "image " << spec.id;
    EXPECT_EQ(bitmap->width(), spec.width) << "image " << spec.id;
    EXPECT_EQ(bitmap->height(), spec.height) << "image " << spec.id;
  }
}

TEST_F(BoardPackageTest, ThePointerIsOpaqueInsideAndClearAroundIt) {
  SkBitmap *arrow = GetImageCache()->LoadPackaged(&host::kToolkitImageSource, 1, 2560);
  // Checked first because column 28, read below, exists only in a bitmap at least 29 pixels wide.
  ASSERT_EQ(arrow->width(), 32);
  EXPECT_EQ(SkColorGetA(arrow->getColor(3, 8)), 0xFFu) << "inside the arrow";
  EXPECT_EQ(SkColorGetA(arrow->getColor(28, 3)), 0u) << "beside the arrow";
}

TEST_F(BoardPackageTest, TheProtocolAnswersOnlyForAnImagesOwnKey) {
  IMAGE_PACKAGE_PROTOCOL *p = package->protocol();
  const char16_t text_source[] = u"{cc5840d2-D8EA-459E-BAF4-349AC710EBBE}";
  const char16_t wrong_text[] = u"{CC5840D2-D8EA-459E-BAF4-349AC710EBBF}";
  const EFI_GUID other = {0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBF}};
  // Each row changes one part of a key that otherwise matches. The GUID text starts in lower case,
  // so matching must ignore case, and the wrong source differs only in its last digit. Set 0x1001C
  // cut to 16 bits would be 0x1C, which is 28, and would wrongly find the first tile; it must be
  // refused instead. The tile ids have gaps: index 29 belongs to 2444, not to 2385 + 29 = 2414.
  struct Case {
    const char *what;
    const void *source;
    int op;  // 17 or 19
    UINT16 id;
    UINT32 set, index;
    EFI_STATUS expected;
  } cases[] = {
      {"pointer by GUID", &host::kToolkitImageSource, 17, 2560, 0, 0, EFI_SUCCESS},
      {"pointer by GUID text", text_source, 17, 2560, 0, 0, EFI_SUCCESS},
      {"another source", &other, 17, 2560, 0, 0, EFI_NOT_FOUND},
      {"another source text", wrong_text, 17, 2560, 0, 0, EFI_NOT_FOUND},
      {"no source", nullptr, 17, 2560, 0, 0, EFI_INVALID_PARAMETER},
      {"unknown id", &host::kToolkitImageSource, 17, 9999, 0, 0, EFI_NOT_FOUND},
      {"first tile", &host::kToolkitImageSource, 19, 2385, 28, 0, EFI_SUCCESS},
      {"last tile", &host::kToolkitImageSource, 19, 2444, 28, 29, EFI_SUCCESS},
      {"tile at another index", &host::kToolkitImageSource, 19, 2444, 28, 28, EFI_NOT_FOUND},
      {"tile of another set", &host::kToolkitImageSource, 19, 2444, 27, 29, EFI_NOT_FOUND},
      {"tile asked for alone", &host::kToolkitImageSource, 17, 2385, 0, 0, EFI_NOT_FOUND},
      {"set beyond 16 bits", &host::kToolkitImageSource, 19, 2385, 0x1001C, 0, EFI_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    VOID *data = nullptr;
    UINTN size = 0;
    // Only operation 19 passes set and index on; the zeros in the rows for 17 are fillers.
    EFI_STATUS status = c.op == 17 ? p->GetImage(p, c.source, c.id, &data, &size)
                                   : p->GetIndexedImage(p, c.source, c.id, c.set, c.index, &data, &size);
    EXPECT_EQ(status, c.expected) << c.what;
    if (c.expected == EFI_SUCCESS) {
      EXPECT_NE(data, nullptr) << c.what;
      // A PNG signature alone takes 8 bytes, so a real image must be longer.
      EXPECT_GT(size, 8u) << c.what;
    }
  }
  VOID *data = nullptr;
  EXPECT_EQ(p->GetImage(p, &host::kToolkitImageSource, 2560, &data, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->Reserved0(p), EFI_UNSUPPORTED);
}

// The refused calls come first on purpose: after a close with nothing open and an open of an
// unknown source, one good open must bring the count to exactly 1, so neither refusal may have
// changed it.
TEST_F(BoardPackageTest, SourcesAreOpenedAndClosedInPairs) {
  IMAGE_PACKAGE_PROTOCOL *p = package->protocol();
  const EFI_GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(p->CloseSource(p, &host::kToolkitImageSource), EFI_NOT_READY);
  EXPECT_EQ(p->OpenSource(p, &other), EFI_NOT_FOUND);
  EXPECT_EQ(p->OpenSource(p, &host::kToolkitImageSource), EFI_SUCCESS);
  EXPECT_EQ(package->open_sources(), 1);
  EXPECT_EQ(p->CloseSource(p, &host::kToolkitImageSource), EFI_SUCCESS);
  EXPECT_EQ(package->open_sources(), 0);
}

// --- The package format ---------------------------------------------------------------------

std::vector<uint8_t> TwoImagePackage() {
  // The damage cases rely on this layout: the plain image is entry 0, the tile is entry 1, and the
  // tile's 6 bytes end the package. The tile's id is the lower one, yet it stays second, so
  // entries keep the order of the input.
  host::PackageImageInput a, b;
  a.source = b.source = host::kToolkitImageSource;
  a.id = 2560;
  a.bytes = SolidPng(2, 2, 1, 2, 3);
  b.id = 2385;
  b.set = 28;
  b.index = 0;
  b.bytes = {'B', 'M', 0, 0, 0, 0};
  return host::BuildImagePackage({a, b});
}

// Writes the lowest byte first, as the package stores its numbers: 7 becomes 07 00 00 00. The
// caller must leave room for four bytes at the offset.
void Put32At(std::vector<uint8_t> &bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(v >> (8 * i));
}

TEST(ImagePackageFormat, ADamagedPackageIsRefusedFieldByField) {
  const size_t kEntry0 = host::kImagePackageHeaderSize, kEntry1 = kEntry0 + host::kImagePackageEntrySize;
  const size_t kDataStart = kEntry1 + host::kImagePackageEntrySize;
  // Offset 8 of the header holds the entry count. Within an entry, the image's offset is at 24 and
  // its size at 28, so an entry takes at least 32 bytes and 0x08000000 entries reach 2^32, a
  // product that 32-bit arithmetic would wrap. The tile has 6 bytes at the very end, so a size of
  // 7 runs one byte over, and the byte 6 from the end is the 'B' of its "BM".
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
  } cases[] = {
      {"shorter than its header", [](std::vector<uint8_t> &b) { b.resize(15); }},
      {"wrong signature", [](std::vector<uint8_t> &b) { b[0] = 'X'; }},
      {"version 2", [](std::vector<uint8_t> &b) { b[4] = 2; }},
      {"header size 20", [](std::vector<uint8_t> &b) { b[6] = 20; }},
      {"total size one short", [](std::vector<uint8_t> &b) { b.pop_back(); }},
      {"total size one long", [](std::vector<uint8_t> &b) { b.push_back(0); }},
      {"directory past the end", [](std::vector<uint8_t> &b) { Put32At(b, 8, 0x08000000); }},
      {"directory of 2^32 - 1 entries", [](std::vector<uint8_t> &b) { Put32At(b, 8, 0xFFFFFFFF); }},
      {"image inside the directory", [=](std::vector<uint8_t> &b) { Put32At(b, kEntry0 + 24, (uint32_t)kDataStart - 4); }},
      {"image past the end", [=](std::vector<uint8_t> &b) { Put32At(b, kEntry1 + 28, 7); }},
      {"image offset beyond the package", [=](std::vector<uint8_t> &b) { Put32At(b, kEntry1 + 24, 0xFFFFFFF0); }},
      {"offset and size wrapping", [=](std::vector<uint8_t> &b) {
         // Added in 32 bits, the start of the data plus 0xFFFFFFFF gives the start minus 1, which
         // would pass a plain check against the package's end.
         Put32At(b, kEntry1 + 24, (uint32_t)kDataStart);
         Put32At(b, kEntry1 + 28, 0xFFFFFFFF);
       }},
      {"image of no bytes", [=](std::vector<uint8_t> &b) { Put32At(b, kEntry1 + 28, 0); }},
      {"image that is no PNG or BMP", [=](std::vector<uint8_t> &b) { b[b.size() - 6] = 'X'; }},
      {"plain image with an index", [=](std::vector<uint8_t> &b) { b[kEntry0 + 20] = 1; }},
      {"repeated key", [=](std::vector<uint8_t> &b) {
         // The first 24 bytes of an entry are its key; entry 1 keeps its own offset and size, so
         // only the repetition is wrong.
         std::copy(b.begin() + kEntry0, b.begin() + kEntry0 + 24, b.begin() + kEntry1);
       }},
  };
  std::vector<host::PackagedImage> images;
  std::string error;
  std::vector<uint8_t> good = TwoImagePackage();
  // The undamaged package must parse first, or the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(host::ParseImagePackage(good.data(), good.size(), &images, &error)) << error;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].id, 2385);
  EXPECT_EQ(images[1].set, 28);
  EXPECT_EQ(images[1].size, 6u);
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    // An exact-size copy, so that the sanitizer sees any read past the package.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    error.clear();
    // The list still holds the two good images when the first case runs, so finding it empty shows
    // that a refusal clears the output.
    EXPECT_FALSE(host::ParseImagePackage(exact.data(), exact.size(), &images, &error)) << c.what;
    EXPECT_TRUE(images.empty()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace image_test
