// Section builder of the firmware-volume tools: the leaf and encapsulation sections of
// the firmware file system (UEFI PI volume 3, "Firmware File Sections"). Each function
// returns one whole section (header and body); a section whose size does not fit the
// 24-bit size field gets the extended header (EFI_COMMON_SECTION_HEADER2). Sections
// are joined into a section stream by SectionStream, which keeps each one 4-byte
// aligned as the file system requires.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "uefi/pi/firmware_volume.h"

namespace fwtools {

using Bytes = std::vector<uint8_t>;

// Raised by the builders for input no volume can hold (a section over 4 GiB, a
// compressor failure, an alignment that is not a power of two, ...).
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Any section: the common header (or the extended one when needed) and `body`.
Bytes MakeSection(EFI_SECTION_TYPE type, const Bytes &body);

Bytes Pe32Section(const Bytes &image);
Bytes TeSection(const Bytes &image);
Bytes RawSection(const Bytes &data);
Bytes DxeDepexSection(const Bytes &expression);
Bytes FvImageSection(const Bytes &volume);
// Freeform section: the 16-byte sub-type GUID, then `data`.
Bytes FreeformSection(const EFI_GUID &sub_type, const Bytes &data);
// User-interface section: the name as null-terminated UCS-2.
Bytes UserInterfaceSection(const std::u16string &name);
// Version section: the build number, then the null-terminated UCS-2 text.
Bytes VersionSection(uint16_t build_number, const std::u16string &text);

// Compression section of type EFI_NOT_COMPRESSED holding the section stream `stream`.
Bytes CompressionSection(const Bytes &stream);
// GUID-defined section: header with DataOffset pointing just past it, then `payload`
// (already in the form the GUID defines).
Bytes GuidDefinedSection(const EFI_GUID &definition, uint16_t attributes, const Bytes &payload);
// GUID-defined section under gLzmaCustomDecompressGuid whose payload is the LZMA "alone"
// stream of the section stream `stream` (processing required).
Bytes LzmaSection(const Bytes &stream);

// Joins whole sections into one stream, padding with zero bytes so that every section
// starts on a 4-byte boundary of the stream.
Bytes SectionStream(const std::vector<Bytes> &sections);

// Dependency expressions for DXE depex sections.
Bytes DepexTrue();                                            // TRUE END
Bytes DepexRequires(const std::vector<EFI_GUID> &protocols);  // PUSH... AND... END

// LZMA "alone" stream (13-byte header with properties, dictionary size and the
// uncompressed size; no end marker), as firmware decompressors expect it.
Bytes LzmaAloneCompress(const Bytes &data);

// UTF-8 text to UCS-2 (code points above U+FFFF are refused with BuildError).
std::u16string Ucs2FromUtf8(const std::string &text);

}  // namespace fwtools
