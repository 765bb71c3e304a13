// The board's image package and its IMAGE_PACKAGE_PROTOCOL on the simulated machine.
#include "platform/host/image_package.h"

#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "platform/host/firmware_volume_parser.h"
#include "platform/host/little_endian.h"
#include "platform/host/machine.h"

namespace host {

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Looks at the leading bytes only, each time after checking that size covers them; the rest of the
// image is not examined.
bool IsPngOrBmp(const uint8_t *data, size_t size) {
  if (size >= sizeof(kPngSignature) && memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0) return true;
  return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

// Reads field by field from little-endian bytes, so p needs no alignment, only 16 readable bytes.
EFI_GUID ReadGuid(const uint8_t *p) {
  EFI_GUID g;
  g.Data1 = Get32(p);
  g.Data2 = Get16(p + 4);
  g.Data3 = Get16(p + 6);
  memcpy(g.Data4, p + 8, 8);
  return g;
}

void PutGuid(uint8_t *p, const EFI_GUID &g) {
  Put32(p, g.Data1);
  Put16(p + 4, g.Data2);
  Put16(p + 6, g.Data3);
  memcpy(p + 8, g.Data4, 8);
}

// The -1 also covers the terminating zero, which is how ImageSourceNames stops at the end of a
// text that is too short.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Owns the packages, keyed by the machine's address; InstallImagePackage adds and erases the
// entries.
std::map<Machine *, std::unique_ptr<ImagePackage>> &Registry() {
  static std::map<Machine *, std::unique_ptr<ImagePackage>> registry;
  return registry;
}

}  // namespace

// The images point into data instead of copying it, so data must outlive them. The result is all
// or nothing: any bad entry empties the list. error may be null, images may not.
bool ParseImagePackage(const uint8_t *data, size_t size, std::vector<PackagedImage> *images,
                       std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error) *error = why;
    images->clear();
    return false;
  };
  images->clear();
  if (data == nullptr || size < kImagePackageHeaderSize) return fail("package shorter than its header");
  if (Get32(data) != kImagePackageSignature) return fail("package signature is not IMPK");
  if (Get16(data + 4) != kImagePackageVersion) return fail("package version is not 1");
  uint64_t header_size = Get16(data + 6);
  uint64_t count = Get32(data + 8);
  uint64_t total = Get32(data + 12);
  if (header_size != kImagePackageHeaderSize) return fail("package header size is not 16");
  if (total != size) {
    return fail("package total size " + std::to_string(total) + " is not its " + std::to_string(size) + " bytes");
  }
  uint64_t data_start = header_size + count * kImagePackageEntrySize;  // count < 2^32: no overflow
  if (data_start > total) return fail("package directory of " + std::to_string(count) + " entries passes its end");

  std::map<std::tuple<std::string, uint16_t, uint16_t, uint32_t>, size_t> seen;
  for (uint64_t i = 0; i < count; i++) {
    const uint8_t *e = data + header_size + i * kImagePackageEntrySize;
    PackagedImage image;
    image.source = ReadGuid(e);
    image.id = Get16(e + 16);
    image.set = Get16(e + 18);
    image.index = Get32(e + 20);
    uint64_t offset = Get32(e + 24);
    uint64_t length = Get32(e + 28);
    std::string where = "package entry " + std::to_string(i) + " (id " + std::to_string(image.id) + ")";
    // GetImage asks for set 0 and index 0, so a plain image with another index could not be
    // reached through it.
    if (image.set == 0 && image.index != 0) return fail(where + ": a plain image with an index");
    if (length == 0) return fail(where + ": no bytes");
    // offset is checked against total before the subtraction, which therefore cannot wrap. With
    // total 100 and offset 90, a length of 10 passes and 11 is refused.
    if (offset < data_start || offset > total || length > total - offset) {
      return fail(where + ": bytes outside the package's data");
    }
    image.data = data + offset;
    image.size = (size_t)length;
    if (!IsPngOrBmp(image.data, image.size)) return fail(where + ": not a PNG or BMP file");
    // The GUID's 16 raw bytes serve as an ordered key; the explicit length keeps zero bytes from
    // ending the string early.
    auto key = std::make_tuple(std::string((const char *)e, 16), image.id, image.set, image.index);
    // Find returns the first match, so a second entry with the same key could never be reached.
    if (!seen.emplace(key, (size_t)i).second) return fail(where + ": repeats an earlier entry");
    images->push_back(image);
  }
  return true;
}

// The image bytes follow the directory back to back in input order, so each offset is a running
// sum: images of 10 and 5 bytes start at data_start and data_start + 10. Nothing is validated
// here; ParseImagePackage, for one, refuses the entry an empty image gets.
std::vector<uint8_t> BuildImagePackage(const std::vector<PackageImageInput> &images) {
  size_t data_start = kImagePackageHeaderSize + images.size() * kImagePackageEntrySize;
  size_t total = data_start;
  for (const PackageImageInput &image : images) total += image.bytes.size();
  std::vector<uint8_t> out(total, 0);
  Put32(out.data(), kImagePackageSignature);
  Put16(out.data() + 4, kImagePackageVersion);
  Put16(out.data() + 6, (uint16_t)kImagePackageHeaderSize);
  Put32(out.data() + 8, (uint32_t)images.size());
  Put32(out.data() + 12, (uint32_t)total);
  size_t offset = data_start;
  for (size_t i = 0; i < images.size(); i++) {
    const PackageImageInput &image = images[i];
    uint8_t *e = out.data() + kImagePackageHeaderSize + i * kImagePackageEntrySize;
    PutGuid(e, image.source);
    Put16(e + 16, image.id);
    Put16(e + 18, image.set);
    Put32(e + 20, image.index);
    Put32(e + 24, (uint32_t)offset);
    Put32(e + 28, (uint32_t)image.bytes.size());
    if (!image.bytes.empty()) memcpy(out.data() + offset, image.bytes.data(), image.bytes.size());
    offset += image.bytes.size();
  }
  return out;
}

// The source is either a GUID in memory or its text in braces, told apart by the first 16-bit
// character. The first form needs 16 readable bytes, the second a terminated string; hex digits
// match in either case.
bool ImageSourceNames(const void *source, const EFI_GUID &guid) {
  if (source == nullptr) return false;
  const char16_t *text = static_cast<const char16_t *>(source);
  if (text[0] != u'{') return memcmp(source, &guid, sizeof(EFI_GUID)) == 0;
  // The registry form, read a character at a time so that a mismatch stops the reading.
  uint8_t bytes[16];
  PutGuid(bytes, guid);
  // Printed order of the 16 bytes: Data1, Data2, Data3 most significant byte first, then
  // Data4 in memory order.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  size_t pos = 1;
  for (int b = 0; b < 16; b++) {
    // Hyphens stand before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
    if (b == 4 || b == 6 || b == 8 || b == 10) {
      if (text[pos] != u'-') return false;
      pos++;
    }
    int high = HexValue(text[pos]);
    if (high < 0) return false;
    // Read only once the first digit has proved valid, so a text ending at text[pos] is not read
    // past its terminator.
    int low = HexValue(text[pos + 1]);
    // For Data1 0x12345678 the stored bytes are 78 56 34 12; the first printed pair, 12, is
    // compared with bytes[3].
    if (low < 0 || (uint8_t)(high << 4 | low) != bytes[order[b]]) return false;
    pos += 2;
  }
  return text[pos] == u'}' && text[pos + 1] == 0;
}

ImagePackage::ImagePackage() {
  IMAGE_PACKAGE_RESERVED *slots = reinterpret_cast<IMAGE_PACKAGE_RESERVED *>(&instance_.protocol);
  // Every slot gets a callable function first; the four real methods must be set afterwards or
  // this loop would overwrite them. The protocol structure has to span at least 16 pointers.
  for (size_t i = 0; i < 16; i++) slots[i] = &ImagePackage::Reserved;
  instance_.protocol.OpenSource = &ImagePackage::OpenSource;
  instance_.protocol.GetImage = &ImagePackage::GetImage;
  instance_.protocol.CloseSource = &ImagePackage::CloseSource;
  instance_.protocol.GetIndexedImage = &ImagePackage::GetIndexedImage;
  instance_.owner = this;
}

// Parsing comes before any member changes, so a failed load keeps the earlier package. A
// successful one releases the old buffer, and with it the data behind pointers GetIndexedImage
// gave out before.
bool ImagePackage::Load(std::vector<uint8_t> bytes, std::string *error) {
  std::vector<PackagedImage> images;
  if (!ParseImagePackage(bytes.data(), bytes.size(), &images, error)) return false;
  bytes_ = std::move(bytes);
  // The vector's buffer moved with it: the images point into it still.
  images_ = std::move(images);
  return true;
}

const PackagedImage *ImagePackage::Find(const void *source, uint16_t id, uint16_t set,
                                        uint32_t index) const {
  for (const PackagedImage &image : images_) {
    // The numbers are compared first, so the source is read only for entries that could match.
    if (image.id == id && image.set == set && image.index == index && ImageSourceNames(source, image.source))
      return &image;
  }
  return nullptr;
}

bool ImagePackage::HasSource(const void *source) const {
  for (const PackagedImage &image : images_) {
    if (ImageSourceNames(source, image.source)) return true;
  }
  return false;
}

// Works only for the protocol inside an Instance, at whose start it must lie; a copy of the
// protocol structure has no owner behind it.
ImagePackage *ImagePackage::From(IMAGE_PACKAGE_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}

EFI_STATUS EFIAPI ImagePackage::Reserved(IMAGE_PACKAGE_PROTOCOL *) {
  return EFI_UNSUPPORTED;
}

// One counter serves all sources: it balances opens against closes but does not record which
// source is open. GetIndexedImage does not consult it.
EFI_STATUS EFIAPI ImagePackage::OpenSource(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source) {
  ImagePackage *self = From(This);
  if (!self || !Source) return EFI_INVALID_PARAMETER;
  if (!self->HasSource(Source)) return EFI_NOT_FOUND;
  self->open_sources_++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ImagePackage::CloseSource(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source) {
  ImagePackage *self = From(This);
  if (!self || !Source) return EFI_INVALID_PARAMETER;
  if (!self->HasSource(Source)) return EFI_NOT_FOUND;
  // A close without an open is refused, so the count cannot drop below zero.
  if (self->open_sources_ == 0) return EFI_NOT_READY;
  self->open_sources_--;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ImagePackage::GetImage(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source, UINT16 ImageId,
                                         VOID **Data, UINTN *Size) {
  return GetIndexedImage(This, Source, ImageId, 0, 0, Data, Size);
}

EFI_STATUS EFIAPI ImagePackage::GetIndexedImage(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source,
                                                UINT16 ImageId, UINT32 SetId, UINT32 Index, VOID **Data,
                                                UINTN *Size) {
  ImagePackage *self = From(This);
  // The package stores 16-bit set numbers. Without the limit, the cast below would turn SetId
  // 0x10000 into 0 and find a plain image.
  if (!self || !Source || !Data || !Size || SetId > 0xFFFF) return EFI_INVALID_PARAMETER;
  const PackagedImage *image = self->Find(Source, ImageId, (uint16_t)SetId, Index);
  // When nothing matches, Data and Size stay untouched. Otherwise the caller gets a pointer into
  // the package's own buffer, which it must neither free nor change.
  if (!image) return EFI_NOT_FOUND;
  *Data = const_cast<uint8_t *>(image->data);
  *Size = image->size;
  return EFI_SUCCESS;
}

// A package is optional: finding none is logged and counts as success, while a malformed one or a
// failed protocol install returns false.
bool InstallImagePackage(Machine &machine, std::string *error) {
  Registry().erase(&machine);  // a machine built again at the same address starts afresh
  const ParsedSection *section = nullptr;
  // The first volume whose file has a raw section wins; a file without one lets the search go on.
  for (size_t i = 0; i < machine.volumes.count() && !section; i++) {
    const ParsedFile *file = machine.volumes.parsed(i).FindFile(kImagePackageFileGuid);
    if (file) section = FindSection(file->sections, EFI_SECTION_RAW, 0);
  }
  if (!section) {
    machine.log.Write("image-package", "no image package in the firmware volumes");
    return true;
  }
  auto package = std::make_unique<ImagePackage>();
  std::string why;
  // The section is copied, so the package does not depend on the volume's bytes afterwards.
  if (!package->Load(std::vector<uint8_t>(section->data(), section->data() + section->data_size()), &why)) {
    if (error) *error = "image package: " + why;
    return false;
  }
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = machine.protocols.Install(&handle, &gImagePackageProtocolGuid, package->protocol());
  if (EFI_ERROR(status)) {
    if (error) *error = "image package: protocol install failed";
    return false;
  }
  machine.log.Write("image-package", "image package of %zu images installed", package->images().size());
  // Moving the pointer leaves the object where it is, so the protocol address installed above
  // stays valid. On the failure paths before this, the package is destroyed unregistered.
  Registry()[&machine] = std::move(package);
  return true;
}

// The registry keeps ownership. The result is null when the machine has had no successful install,
// or when its last one found no package.
ImagePackage *FindImagePackage(Machine &machine) {
  auto it = Registry().find(&machine);
  return it == Registry().end() ? nullptr : it->second.get();
}

}  // namespace host
