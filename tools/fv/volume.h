// File and volume builder of the firmware-volume tools: FFS files (header checksum, data
// checksum or the fixed value, state bits for the volume's erase polarity, large files
// with EFI_FFS_FILE_HEADER2, data alignment through pad files) and firmware volumes
// (FFS2 file system, or FFS3 when a file needs the large header; block map, header
// checksum, the extended header with the volume name, erased fill), after UEFI PI
// volume 3, "Firmware Storage Code Definitions".
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/fv/sections.h"
#include "uefi/pi/firmware_volume.h"

namespace fwtools {

struct FileSpec {
  EFI_GUID name{};
  EFI_FV_FILETYPE type = EFI_FV_FILETYPE_FREEFORM;
  Bytes data;                   // the section stream, or the contents of a raw file
  uint32_t data_alignment = 8;  // power of two up to 16 MiB; rounded up to what FFS encodes
  bool checksum = false;        // FFS_ATTRIB_CHECKSUM: a real data checksum instead of 0xAA
  bool fixed = false;           // FFS_ATTRIB_FIXED
  bool large = false;           // EFI_FFS_FILE_HEADER2 even when the size would fit 24 bits
};

// Default volume attributes: readable, memory-mapped, read-only; the builder adds the
// erase polarity and alignment bits itself.
constexpr uint32_t kDefaultVolumeAttributes = EFI_FVB2_READ_ENABLED_CAP | EFI_FVB2_READ_STATUS |
                                              EFI_FVB2_WRITE_DISABLED_CAP | EFI_FVB2_MEMORY_MAPPED;

struct VolumeSpec {
  std::optional<EFI_GUID> name;  // extended header with this volume name
  uint32_t block_size = 0x1000;
  uint64_t size = 0;  // 0: the smallest whole number of blocks
  uint32_t attributes = kDefaultVolumeAttributes;
  bool erase_polarity = true;  // erased bytes are 0xFF
  std::vector<FileSpec> files;
};

// One FFS file in its final state (header and data valid).
Bytes BuildFfsFile(const FileSpec &file, bool erase_polarity);
// A pad file of `total_size` bytes (header included; at least the header size).
Bytes BuildPadFile(size_t total_size, bool erase_polarity);
// The file attribute bits that encode `alignment` (rounded up to an encodable value).
uint8_t FileAlignmentAttributes(uint32_t alignment);
// The data alignment those bits stand for.
uint32_t FileAlignmentFromAttributes(uint8_t attributes);

// The whole volume.
Bytes BuildVolume(const VolumeSpec &volume);

// Checksums as the volume and file headers use them.
uint16_t Checksum16(const uint8_t *data, size_t size);  // value making the u16 sum zero
uint8_t Checksum8(const uint8_t *data, size_t size);    // value making the byte sum zero

}  // namespace fwtools
