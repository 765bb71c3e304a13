// The board's image package and the IMAGE_PACKAGE_PROTOCOL that serves it: the driver of
// the board that holds the graphical setup's images (pointer pictures, button states,
// numbered tiles, backgrounds), simulated. The package travels in the firmware volume as
// the raw section of the file kImagePackageFileGuid; the machine installs the protocol
// over it when it is built.
//
// Package format (all fields little-endian, every one checked when the package is read):
//   header, 16 bytes:  signature "IMPK", version u16 (1), header size u16 (16),
//                      entry count u32, total size u32 (the whole package)
//   directory:         entry count entries of 32 bytes, right after the header:
//                      source GUID (16 bytes), image id u16, set u16 (0 for a plain image,
//                      else the indexed set), index u32 (within the set, 0 for a plain
//                      image), offset u32 and size u32 of the image's bytes
//   data:              the images, each a whole PNG or BMP file, inside the package and
//                      after the directory
// Each {source, id, set, index} appears once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/protocol/image_package.h"

namespace host {

class Machine;

// The firmware file that carries the board's image package (a raw section).
inline constexpr EFI_GUID kImagePackageFileGuid = {
    0x5E0B7C1A, 0x3F42, 0x4D8E, {0x9B, 0x61, 0x2C, 0x7A, 0xE4, 0x05, 0xD3, 0x9F}};
// The toolkit's image source, the one source of the board's package.
inline constexpr EFI_GUID kToolkitImageSource = {
    0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};

inline constexpr uint32_t kImagePackageSignature = 0x4B504D49;  // "IMPK"
inline constexpr uint16_t kImagePackageVersion = 1;
inline constexpr size_t kImagePackageHeaderSize = 16;
inline constexpr size_t kImagePackageEntrySize = 32;

// One image of a package: its directory entry and where its bytes lie.
struct PackagedImage {
  EFI_GUID source{};
  uint16_t id = 0;
  uint16_t set = 0;
  uint32_t index = 0;
  const uint8_t *data = nullptr;  // inside the package's bytes
  size_t size = 0;
};

// Reads a package: false with a message naming the field and entry when anything is out
// of bounds, a signature, version or header size is wrong, an image is not a PNG or BMP
// file, or an entry repeats another's key. The images point into `data`.
bool ParseImagePackage(const uint8_t *data, size_t size, std::vector<PackagedImage> *images,
                       std::string *error);

// The image to write into a package.
struct PackageImageInput {
  EFI_GUID source{};
  uint16_t id = 0;
  uint16_t set = 0;
  uint32_t index = 0;
  std::vector<uint8_t> bytes;
};
// A package holding the images in the order given.
std::vector<uint8_t> BuildImagePackage(const std::vector<PackageImageInput> &images);

// True when `source` (what the caller handed over) names `guid`: the 16 bytes of the GUID,
// or the wide-string registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of
// either case).
bool ImageSourceNames(const void *source, const EFI_GUID &guid);

class ImagePackage {
 public:
  ImagePackage();
  ImagePackage(const ImagePackage &) = delete;
  ImagePackage &operator=(const ImagePackage &) = delete;

  // Takes the package's bytes; false with a message when they do not parse.
  bool Load(std::vector<uint8_t> bytes, std::string *error);

  IMAGE_PACKAGE_PROTOCOL *protocol() { return &instance_.protocol; }
  const std::vector<PackagedImage> &images() const { return images_; }
  const PackagedImage *Find(const void *source, uint16_t id, uint16_t set, uint32_t index) const;
  // Sources opened and not yet closed.
  int open_sources() const { return open_sources_; }

 private:
  struct Instance {
    IMAGE_PACKAGE_PROTOCOL protocol;  // first: the entry points find the package from This
    ImagePackage *owner;
  };
  static ImagePackage *From(IMAGE_PACKAGE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Reserved(IMAGE_PACKAGE_PROTOCOL *This);
  static EFI_STATUS EFIAPI OpenSource(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source);
  static EFI_STATUS EFIAPI CloseSource(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source);
  static EFI_STATUS EFIAPI GetImage(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source,
                                    UINT16 ImageId, VOID **Data, UINTN *Size);
  static EFI_STATUS EFIAPI GetIndexedImage(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source,
                                           UINT16 ImageId, UINT32 SetId, UINT32 Index,
                                           VOID **Data, UINTN *Size);
  bool HasSource(const void *source) const;

  Instance instance_;
  std::vector<uint8_t> bytes_;
  std::vector<PackagedImage> images_;
  int open_sources_ = 0;
};

// Installs the protocol over the package file of the machine's firmware volumes. A machine
// whose volumes carry no package gets no protocol (true); a damaged package is refused
// (false with a message).
bool InstallImagePackage(Machine &machine, std::string *error);
// The machine's package, or null when it has none.
ImagePackage *FindImagePackage(Machine &machine);

}  // namespace host
