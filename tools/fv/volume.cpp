// FFS files and firmware volumes. A file header sums to zero over its bytes with State
// and the file checksum taken as zero; the data checksum is either a real 8-bit sum or
// the fixed 0xAA; State holds the header-construction, header-valid and data-valid
// bits, inverted when erased flash reads 0xFF. Files start on 8-byte boundaries; a file
// whose data must sit on a larger boundary is preceded by a pad file.
#include "tools/fv/volume.h"

#include <cstring>

namespace fwtools {

namespace {

// Data alignments that the three FFS_ATTRIB_DATA_ALIGNMENT bits encode, without and
// with FFS_ATTRIB_DATA_ALIGNMENT_2.
constexpr uint32_t kAlignments[2][8] = {
    {1, 16, 128, 512, 1024, 4 * 1024, 32 * 1024, 64 * 1024},
    {128 * 1024, 256 * 1024, 512 * 1024, 1024 * 1024, 2 * 1024 * 1024, 4 * 1024 * 1024,
     8 * 1024 * 1024, 16 * 1024 * 1024}};

constexpr uint8_t kFileStateValid =
    EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;

size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool IsPowerOfTwo(uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

uint32_t Log2(uint64_t v) {
  uint32_t n = 0;
  while (v > 1) v >>= 1, n++;
  return n;
}

bool NeedsLargeHeader(const FileSpec &file) {
  return file.large || file.data.size() + sizeof(EFI_FFS_FILE_HEADER) > FFS_MAX_SIZE24;
}

size_t FileHeaderSize(const FileSpec &file) {
  return NeedsLargeHeader(file) ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
}

// Writes the header of a file of `total` bytes into `out` (header_size bytes).
void WriteFileHeader(uint8_t *out, size_t header_size, const EFI_GUID &name, EFI_FV_FILETYPE type,
                     uint8_t attributes, uint64_t total, uint8_t file_checksum,
                     bool erase_polarity) {
  EFI_FFS_FILE_HEADER2 h{};
  h.Name = name;
  h.Type = type;
  h.Attributes = attributes;
  if (header_size == sizeof(EFI_FFS_FILE_HEADER2)) {
    h.Attributes |= FFS_ATTRIB_LARGE_FILE;
    h.ExtendedSize = total;
  } else {
    FfsSetSize24(h.Size, (uint32_t)total);
  }
  memcpy(out, &h, header_size);
  // The header checksum is taken with State and IntegrityCheck.File as zero.
  out[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck)] = Checksum8(out, header_size);
  out[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1] = file_checksum;
  out[offsetof(EFI_FFS_FILE_HEADER, State)] =
      erase_polarity ? (uint8_t)~kFileStateValid : kFileStateValid;
}

}  // namespace

uint16_t Checksum16(const uint8_t *data, size_t size) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum = (uint16_t)(sum + (data[i] | (data[i + 1] << 8)));
  return (uint16_t)(0x10000 - sum);
}

uint8_t Checksum8(const uint8_t *data, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; i++) sum = (uint8_t)(sum + data[i]);
  return (uint8_t)(0x100 - sum);
}

uint8_t FileAlignmentAttributes(uint32_t alignment) {
  if (!IsPowerOfTwo(alignment))
    throw BuildError("file alignment " + std::to_string(alignment) + " is not a power of two");
  if (alignment <= 8) return 0;
  for (int set = 0; set < 2; set++) {
    for (uint8_t i = 0; i < 8; i++) {
      if (kAlignments[set][i] >= alignment)
        return (uint8_t)((i << 3) | (set ? FFS_ATTRIB_DATA_ALIGNMENT_2 : 0));
    }
  }
  throw BuildError("file alignment " + std::to_string(alignment) + " is over 16 MiB");
}

uint32_t FileAlignmentFromAttributes(uint8_t attributes) {
  int set = (attributes & FFS_ATTRIB_DATA_ALIGNMENT_2) ? 1 : 0;
  return kAlignments[set][(attributes & FFS_ATTRIB_DATA_ALIGNMENT) >> 3];
}

Bytes BuildFfsFile(const FileSpec &file, bool erase_polarity) {
  size_t header = FileHeaderSize(file);
  uint64_t total = header + file.data.size();
  uint8_t attributes = FileAlignmentAttributes(file.data_alignment);
  if (file.fixed) attributes |= FFS_ATTRIB_FIXED;
  uint8_t file_checksum = FFS_FIXED_CHECKSUM;
  if (file.checksum) {
    attributes |= FFS_ATTRIB_CHECKSUM;
    file_checksum = Checksum8(file.data.data(), file.data.size());
  }
  Bytes out(total);
  WriteFileHeader(out.data(), header, file.name, file.type, attributes, total, file_checksum,
                  erase_polarity);
  if (!file.data.empty()) memcpy(out.data() + header, file.data.data(), file.data.size());
  return out;
}

Bytes BuildPadFile(size_t total_size, bool erase_polarity) {
  if (total_size < sizeof(EFI_FFS_FILE_HEADER))
    throw BuildError("pad file smaller than its header");
  EFI_GUID name;
  memset(&name, 0xFF, sizeof(name));  // a pad file's name is not meaningful
  size_t header =
      total_size > FFS_MAX_SIZE24 ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
  Bytes out(total_size, erase_polarity ? 0xFF : 0x00);
  WriteFileHeader(out.data(), header, name, EFI_FV_FILETYPE_FFS_PAD, 0, total_size,
                  FFS_FIXED_CHECKSUM, erase_polarity);
  return out;
}

Bytes BuildVolume(const VolumeSpec &spec) {
  if (!IsPowerOfTwo(spec.block_size) || spec.block_size < 8)
    throw BuildError("block size " + std::to_string(spec.block_size) +
                     " is not a power of two of at least 8");
  const uint8_t erased = spec.erase_polarity ? 0xFF : 0x00;
  const size_t header_length = sizeof(EFI_FIRMWARE_VOLUME_HEADER) + sizeof(EFI_FV_BLOCK_MAP_ENTRY);

  bool large = false;
  uint32_t alignment = 8;
  for (const FileSpec &f : spec.files) {
    large = large || NeedsLargeHeader(f);
    alignment =
        std::max(alignment, FileAlignmentFromAttributes(FileAlignmentAttributes(f.data_alignment)));
  }

  // Header and block map, filled in once the length is known.
  Bytes out(header_length, 0);
  size_t ext_offset = 0;
  if (spec.name) {
    // The extended header sits in the data of a leading pad file, so a reader that walks
    // files from the end of the header and one that starts after the extended header see
    // the same files.
    size_t pad_total =
        AlignUp(sizeof(EFI_FFS_FILE_HEADER) + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER), 8);
    Bytes pad = BuildPadFile(pad_total, spec.erase_polarity);
    EFI_FIRMWARE_VOLUME_EXT_HEADER ext{*spec.name, sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER)};
    memcpy(pad.data() + sizeof(EFI_FFS_FILE_HEADER), &ext, sizeof(ext));
    ext_offset = out.size() + sizeof(EFI_FFS_FILE_HEADER);
    out.insert(out.end(), pad.begin(), pad.end());
  }

  for (const FileSpec &f : spec.files) {
    out.resize(AlignUp(out.size(), 8), erased);
    size_t header = FileHeaderSize(f);
    uint32_t data_align = FileAlignmentFromAttributes(FileAlignmentAttributes(f.data_alignment));
    if (data_align > 8) {
      // The data must start on its boundary: a pad file fills the gap when the file
      // cannot start right here.
      size_t data_at = AlignUp(out.size() + header, data_align);
      while (data_at - header != out.size() &&
             data_at - header - out.size() < sizeof(EFI_FFS_FILE_HEADER))
        data_at += data_align;
      if (data_at - header != out.size()) {
        large = large || data_at - header - out.size() > FFS_MAX_SIZE24;
        Bytes pad = BuildPadFile(data_at - header - out.size(), spec.erase_polarity);
        out.insert(out.end(), pad.begin(), pad.end());
      }
    }
    Bytes file = BuildFfsFile(f, spec.erase_polarity);
    out.insert(out.end(), file.begin(), file.end());
  }

  uint64_t length =
      spec.size ? spec.size : AlignUp(std::max<size_t>(out.size(), 1), spec.block_size);
  if (length % spec.block_size != 0)
    throw BuildError("volume size " + std::to_string(length) +
                     " is not a multiple of the block size");
  if (length < out.size())
    throw BuildError("volume contents (" + std::to_string(out.size()) +
                     " bytes) exceed the volume size " + std::to_string(length));
  if (length / spec.block_size > MAX_UINT32) throw BuildError("volume has too many blocks");
  out.resize(length, erased);

  EFI_FIRMWARE_VOLUME_HEADER h{};
  h.FileSystemGuid = large ? gEfiFirmwareFileSystem3Guid : gEfiFirmwareFileSystem2Guid;
  h.FvLength = length;
  h.Signature = EFI_FVH_SIGNATURE;
  h.Attributes = (spec.attributes & ~(EFI_FVB2_ERASE_POLARITY | EFI_FVB2_ALIGNMENT)) |
                 (spec.erase_polarity ? EFI_FVB2_ERASE_POLARITY : 0) |
                 (Log2(alignment) << EFI_FVB2_ALIGNMENT_SHIFT);
  h.HeaderLength = (uint16_t)header_length;
  h.ExtHeaderOffset = (uint16_t)ext_offset;
  h.Revision = EFI_FVH_REVISION;
  h.BlockMap[0].NumBlocks = (uint32_t)(length / spec.block_size);
  h.BlockMap[0].Length = spec.block_size;
  memcpy(out.data(), &h, sizeof(h));
  memset(out.data() + sizeof(h), 0, sizeof(EFI_FV_BLOCK_MAP_ENTRY));  // map terminator
  uint16_t checksum = Checksum16(out.data(), header_length);
  memcpy(out.data() + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum), &checksum, sizeof(checksum));
  return out;
}

}  // namespace fwtools
