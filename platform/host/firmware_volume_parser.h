// Reader of firmware-volume bytes (UEFI PI volume 3): validates a whole volume (header,
// block map, checksum, extended header, every file header, checksum, state and size,
// every section stream with its encapsulations) and describes it as a tree that the
// firmware-volume protocols serve from. Any inconsistency refuses the volume with a
// message naming the record and its offset; nothing is read outside the bytes given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uefi/pi/firmware_volume.h"

namespace host {

struct ParsedSection {
  EFI_SECTION_TYPE type = 0;
  const uint8_t *start = nullptr;  // first byte of the section header
  size_t size = 0;                 // whole section, header included
  size_t header_size = 0;          // common header: 4, or 8 with the extended size
  // Sections inside an encapsulation (compression or GUID-defined), extracted.
  std::vector<ParsedSection> children;
  // An encapsulation whose contents this platform cannot extract (standard compression,
  // a GUID-defined section needing an unknown processing); it can be read itself but
  // not searched into.
  bool opaque = false;

  // What ReadSection returns: everything after the common header.
  const uint8_t *data() const { return start + header_size; }
  size_t data_size() const { return size - header_size; }
};

struct ParsedFile {
  EFI_GUID name{};
  EFI_FV_FILETYPE type = 0;
  EFI_FFS_FILE_ATTRIBUTES attributes = 0;
  size_t offset = 0;       // of the header, in the volume
  size_t header_size = 0;  // 24, or 32 for a large file
  size_t size = 0;         // header and data
  uint32_t data_alignment = 1;
  const uint8_t *data = nullptr;
  size_t data_size = 0;
  bool has_sections = false;  // the data is a section stream
  std::vector<ParsedSection> sections;
};

struct ParsedVolume {
  const uint8_t *base = nullptr;
  uint64_t length = 0;
  uint32_t attributes = 0;
  bool erase_polarity = true;
  EFI_GUID file_system{};
  bool has_name = false;
  EFI_GUID name{};
  size_t header_length = 0;
  std::vector<EFI_FV_BLOCK_MAP_ENTRY> blocks;
  // Valid files in volume order (pad files, deleted files and files whose data is not
  // yet valid are walked over but not listed).
  std::vector<ParsedFile> files;
  // Contents extracted from compressed sections; the section tree points into them.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> extracted;
  size_t extracted_bytes = 0;

  const ParsedFile *FindFile(const EFI_GUID &name) const;
};

// Validates `size` bytes at `data` as one firmware volume; the bytes must stay alive and
// unchanged while `out` is used. False with a message in *error when malformed.
bool ParseFirmwareVolume(const uint8_t *data, size_t size, ParsedVolume *out, std::string *error);

// Depth-first, left-to-right search (an encapsulation is visited before its contents)
// for instance `instance` of the sections of `type` (EFI_SECTION_ALL: any type).
const ParsedSection *FindSection(const std::vector<ParsedSection> &sections, EFI_SECTION_TYPE type,
                                 size_t instance);

// Text form of a GUID for messages.
std::string FvGuidText(const EFI_GUID &guid);

// Decodes an LZMA "alone" stream (13-byte header with a known uncompressed size) of at
// most `limit` output bytes. False with a message when malformed.
bool LzmaAloneDecode(const uint8_t *data, size_t size, size_t limit, std::vector<uint8_t> *out,
                     std::string *error);

}  // namespace host
