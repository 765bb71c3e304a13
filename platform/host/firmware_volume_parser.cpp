// Firmware volume reader. Checks follow the PI rules for the firmware file system:
//  - header: signature "_FVH", revision 2, FvLength equal to the bytes held, an even
//    HeaderLength that ends exactly after the {0,0} terminator of a block map whose
//    blocks add up to FvLength, a 16-bit sum of zero, an FFS2 or FFS3 file system;
//  - extended header (when ExtHeaderOffset is set) inside the volume, past the header;
//  - files on 8-byte boundaries from the end of the (extended) header: each header sums
//    to zero with State and the file checksum taken as zero, its size stays within the
//    volume, its data checksum is the real sum (FFS_ATTRIB_CHECKSUM) or 0xAA, its data
//    sits on the boundary its attributes ask for; large files only in FFS3 volumes; the
//    space after the last file is erased;
//  - sections on 4-byte boundaries inside their file, each at least as long as its
//    header and no longer than what remains, with encapsulations extracted and their
//    streams checked the same way (to a bounded depth and a bounded extracted size).
// Every read goes through a cursor that refuses offsets outside the bytes it covers.
#include "platform/host/firmware_volume_parser.h"

#include <lzma.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Turns the bytes of a firmware volume into a ParsedVolume of files and nested sections, refusing
// the volume at the first rule it breaks. ParseFirmwareVolume runs VolumeParser, whose header,
// extended-header and file steps must go in that order because each uses what the one before
// stored. Each listed file with a section stream goes to a SectionParser, which recurses into
// encapsulations and may call LzmaAloneDecode. Both parsers write into the same ParsedVolume and
// the same error string. The results point into the caller's bytes or into buffers the volume
// owns, and FindFile and FindSection search them afterwards.
constexpr int kMaxEncapsulationDepth = 16;
// The running total is kept in the volume, so nested and sibling sections in different files all
// draw on one budget.
constexpr size_t kMaxExtractedBytes = 512u << 20;  // all extracted contents of one volume
// Caps the decoder's own working memory, such as its dictionary. The output buffer is limited
// separately by the extraction budget.
constexpr uint64_t kLzmaMemoryLimit = 512u << 20;

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
  // vsnprintf cuts longer text to 511 characters and still terminates it, so a message can lose
  // its end but never overruns the buffer.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// Bounds-checked view of a byte range.
class Cursor {
 public:
  Cursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  // Does no check of its own: call Has or Read for the range first.
  const uint8_t *at(size_t offset) const { return data_ + offset; }
  // Compares by subtraction because offset + length could wrap for a huge length taken from the
  // data. With size 100, offset 96 and length 8, 8 <= 4 fails. The first test must stay first,
  // since it keeps size_ - offset from wrapping.
  bool Has(size_t offset, size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  template <typename T>
  bool Read(size_t offset, T *out) const {
    // Copying with memcpy lets a structure be read from an address that is not aligned for its
    // type. On failure *out is left as it was.
    if (!Has(offset, sizeof(T))) return false;
    memcpy(out, data_ + offset, sizeof(T));
    return true;
  }
  // The range must already be known to lie inside the view. A zero length gives true.
  bool AllEqual(size_t offset, size_t length, uint8_t value) const {
    for (size_t i = 0; i < length; i++) {
      if (data_[offset + i] != value) return false;
    }
    return true;
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

size_t AlignUp(size_t value, size_t alignment) {
  // Integer division drops the remainder after rounding up: 13 with alignment 8 gives 20 / 8 * 8 =
  // 16, while 16 stays 16. The alignment must not be zero.
  return (value + alignment - 1) / alignment * alignment;
}

uint8_t Sum8(const uint8_t *data, size_t size) {
  // The sum wraps modulo 256, which is what lets a stored checksum byte bring a total back to
  // zero.
  uint8_t sum = 0;
  for (size_t i = 0; i < size; i++) sum = (uint8_t)(sum + data[i]);
  return sum;
}

// Data alignment of a file from its attribute bits.
uint32_t FileDataAlignment(uint8_t attributes) {
  static const uint32_t kAlign[2][8] = {
      {1, 16, 128, 512, 1024, 4096, 32768, 65536},
      {1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23, 1u << 24}};
  // The second-range bit picks the row and the three-bit field, shifted down, picks the column. A
  // field value of 3 means 512 in the first row and 1 << 20 in the second.
  return kAlign[(attributes & FFS_ATTRIB_DATA_ALIGNMENT_2) ? 1 : 0]
               [(attributes & FFS_ATTRIB_DATA_ALIGNMENT) >> 3];
}

// File types whose data is a section stream; the others (raw, pad, OEM, debug and FFS
// ranges) hold data of their own.
bool TypeHasSections(EFI_FV_FILETYPE type) {
  // A type in this range commits the file's data to parse as sections, and a failure there refuses
  // the whole volume.
  return type >= EFI_FV_FILETYPE_FREEFORM && type <= EFI_FV_FILETYPE_MM_CORE_STANDALONE;
}

// Walks a section stream and descends into the encapsulations it can open. It keeps no position
// between calls, so Stream can call itself through Contents. The volume it is given receives the
// extracted buffers and the byte count.
class SectionParser {
 public:
  SectionParser(ParsedVolume *volume, std::string *error) : volume_(volume), error_(error) {}

  // Parses the stream of `size` bytes at `data` into `out`.
  bool Stream(const uint8_t *data, size_t size, int depth, std::vector<ParsedSection> *out) {
    // A file's own stream has depth 0 and each encapsulation adds one, so depth 16 is still read
    // and 17 is refused. This bounds the recursion, and with it the stack used.
    if (depth > kMaxEncapsulationDepth)
      return Fail(
          Format("encapsulated sections nest deeper than %d levels", kMaxEncapsulationDepth));
    Cursor c(data, size);
    size_t pos = 0;
    for (;;) {
      // Alignment counts from the start of this stream, not from the volume or the memory address.
      // A section of 0x1D bytes at 0 puts the next one at 0x20.
      pos = AlignUp(pos, 4);
      // Rounding up can step past the end when the last section has no padding after it, hence >=
      // rather than ==. An empty stream succeeds with no sections.
      if (pos >= size) return true;
      EFI_COMMON_SECTION_HEADER h;
      if (!c.Read(pos, &h))
        return Fail(
            Format("%zu stray bytes at offset 0x%zx after the last section", size - pos, pos));
      size_t header = sizeof(h);
      uint64_t section_size = FfsSize24(h.Size);
      // The largest 24-bit value is a marker: the real size is in the longer header, which is read
      // again from the same position.
      if (section_size == FFS_MAX_SIZE24) {
        EFI_COMMON_SECTION_HEADER2 h2;
        if (!c.Read(pos, &h2))
          return Fail(Format("section at offset 0x%zx is cut off inside its extended header", pos));
        header = sizeof(h2);
        section_size = h2.ExtendedSize;
      }
      // Without this a size of zero would leave pos in place and loop forever, and a size below
      // the header would make the data size wrap.
      if (section_size < header)
        return Fail(
            Format("section of type 0x%02X at offset 0x%zx has size 0x%llx, smaller than its "
                   "%zu-byte header",
                   h.Type, pos, (unsigned long long)section_size, header));
      if (!c.Has(pos, section_size))
        return Fail(
            Format("section of type 0x%02X at offset 0x%zx has size 0x%llx and runs past the end "
                   "of its file (0x%zx bytes left)",
                   h.Type, pos, (unsigned long long)section_size, size - pos));
      ParsedSection s;
      s.type = h.Type;
      // Borrowed, not copied: it points into the volume's bytes or into an extracted buffer.
      s.start = c.at(pos);
      s.size = section_size;
      s.header_size = header;
      // Runs before the push so that the section's children are complete when it is moved into the
      // list.
      if (!Contents(&s, pos, depth)) return false;
      out->push_back(std::move(s));
      pos += section_size;
    }
  }

 private:
  bool Fail(const std::string &message) {
    *error_ = message;
    return false;
  }

  // Checks the type-specific part of a section and extracts encapsulations.
  bool Contents(ParsedSection *s, size_t pos, int depth) {
    // Covers only what follows the section header, so the offsets below count from there.
    Cursor body(s->data(), s->data_size());
    switch (s->type) {
      case EFI_SECTION_FREEFORM_SUBTYPE_GUID:
        if (body.size() < sizeof(EFI_GUID))
          return Fail(
              Format("freeform section at offset 0x%zx is too short for its sub-type GUID", pos));
        return true;
      case EFI_SECTION_USER_INTERFACE:
        return Ucs2Text(body, 0, "user-interface", pos);
      case EFI_SECTION_VERSION:
        // This must come before Ucs2Text, which subtracts the 2 bytes of the build number from the
        // body size and would wrap on a shorter body.
        if (body.size() < 2)
          return Fail(Format("version section at offset 0x%zx has no build number", pos));
        return Ucs2Text(body, 2, "version", pos);
      case EFI_SECTION_COMPRESSION:
        return Compression(s, body, pos, depth);
      case EFI_SECTION_GUID_DEFINED:
        return GuidDefined(s, body, pos, depth);
      default:
        // Other section types carry no structure that is checked here; they are kept as plain
        // bytes.
        return true;
    }
  }

  // A null-terminated UCS-2 string filling the body from `from`.
  bool Ucs2Text(const Cursor &body, size_t from, const char *what, size_t pos) {
    // `from` must not exceed the body size. The terminator alone (n = 2) is a valid empty string,
    // and only the last character is tested for null.
    size_t n = body.size() - from;
    if (n < 2 || n % 2 != 0 || body.at(from)[n - 2] != 0 || body.at(from)[n - 1] != 0)
      return Fail(Format("%s section at offset 0x%zx does not hold a null-terminated UCS-2 string",
                         what, pos));
    return true;
  }

  bool Compression(ParsedSection *s, const Cursor &body, size_t pos, int depth) {
    uint32_t length;
    uint8_t type;
    // Four bytes of length and one of type. Reading the byte at 4 proves the body holds at least
    // 5, so the subtraction below cannot wrap.
    if (!body.Read(0, &length) || !body.Read(4, &type))
      return Fail(Format("compression section at offset 0x%zx is too short for its header", pos));
    const uint8_t *stream = body.at(5);
    size_t stream_size = body.size() - 5;
    if (type == EFI_NOT_COMPRESSED) {
      if (length != stream_size)
        return Fail(Format(
            "uncompressed compression section at offset 0x%zx states 0x%x bytes but holds 0x%zx",
            pos, length, stream_size));
      // Stored contents are parsed in place, so they cost nothing from the extraction budget.
      return Stream(stream, stream_size, depth + 1, &s->children);
    }
    if (type == EFI_STANDARD_COMPRESSION) {
      // The standard EFI compression is not implemented here: the section can be
      // read as a whole but not searched into.
      s->opaque = true;
      return true;
    }
    return Fail(Format("compression section at offset 0x%zx has unknown compression type 0x%02X",
                       pos, type));
  }

  bool GuidDefined(ParsedSection *s, const Cursor &body, size_t pos, int depth) {
    EFI_GUID guid;
    uint16_t data_offset, attributes;
    if (!body.Read(0, &guid) || !body.Read(16, &data_offset) || !body.Read(18, &attributes))
      return Fail(Format("GUID-defined section at offset 0x%zx is too short for its header", pos));
    // The data offset counts from the start of the section, header included. The 20 bytes are the
    // GUID (16) and two 16-bit fields, so with a 4-byte header the lowest value is 24. An offset
    // equal to the section size is allowed and gives an empty payload.
    if (data_offset < s->header_size + 20 || data_offset > s->size)
      return Fail(
          Format("GUID-defined section at offset 0x%zx has data offset 0x%x outside 0x%zx..0x%zx",
                 pos, data_offset, s->header_size + 20, s->size));
    const uint8_t *payload = s->start + data_offset;
    size_t payload_size = s->size - data_offset;
    if (EfiGuidEqual(&guid, &gLzmaCustomDecompressGuid)) {
      // Keeps the subtraction that forms the decoder's limit from wrapping, and stops once the
      // budget is used up.
      if (volume_->extracted_bytes >= kMaxExtractedBytes)
        return Fail(Format("compressed sections of the volume extract to more than %zu MiB",
                           kMaxExtractedBytes >> 20));
      // The vector sits behind a pointer so that its bytes stay put when the volume's list of
      // buffers grows. Sections found inside hold pointers into it.
      auto buffer = std::make_unique<std::vector<uint8_t>>();
      std::string why;
      if (!LzmaAloneDecode(payload, payload_size, kMaxExtractedBytes - volume_->extracted_bytes,
                           buffer.get(), &why))
        return Fail(Format("LZMA section at offset 0x%zx: %s", pos, why.c_str()));
      volume_->extracted_bytes += buffer->size();
      // Taken before the move below, which leaves `buffer` null.
      const uint8_t *data = buffer->data();
      size_t size = buffer->size();
      // The volume takes ownership before the contents are parsed, because the child sections must
      // not outlive these bytes.
      volume_->extracted.push_back(std::move(buffer));
      return Prefixed(Stream(data, size, depth + 1, &s->children),
                      "inside the LZMA section at offset", pos);
    }
    // No processing is required, so the payload can be read as it stands. Any bytes between the
    // fixed fields and the data offset are not examined.
    if (!(attributes & EFI_GUIDED_SECTION_PROCESSING_REQUIRED))
      return Prefixed(Stream(payload, payload_size, depth + 1, &s->children),
                      "inside the GUID-defined section at offset", pos);
    s->opaque = true;  // a processing this platform does not know
    return true;
  }

  bool Prefixed(bool ok, const char *where, size_t pos) {
    // Adds context as the recursion unwinds. Wording already in the message is not added again, so
    // of several nested LZMA sections only the innermost offset is named, while a GUID-defined
    // section around an LZMA one still adds its own.
    if (!ok && error_->find(where) == std::string::npos)
      *error_ = Format("%s 0x%zx: ", where, pos) + *error_;
    return ok;
  }

  ParsedVolume *volume_;
  std::string *error_;
};

// Checks one volume from front to back. Build a new one for each volume, since the steps leave
// their results in the members and in the ParsedVolume.
class VolumeParser {
 public:
  VolumeParser(const uint8_t *data, size_t size, ParsedVolume *out, std::string *error)
      : c_(data, size), v_(out), error_(error) {}

  bool Parse() {
    v_->base = c_.at(0);
    // The && chain stops at the first failure, so a later step can rely on the checks of the
    // earlier ones.
    return Header() && ExtendedHeader() && Files();
  }

 private:
  bool Fail(const std::string &message) {
    *error_ = message;
    return false;
  }

  bool Header() {
    EFI_FIRMWARE_VOLUME_HEADER h;
    if (!c_.Read(0, &h))
      return Fail(Format("%zu bytes are too few for a firmware volume header (%zu bytes)",
                         c_.size(), sizeof(h)));
    if (h.Signature != EFI_FVH_SIGNATURE)
      return Fail(
          Format("no volume signature \"_FVH\" at offset 0x28 (found 0x%08X)", h.Signature));
    // Tested apart from the inequality below only to give truncation its own message. Once both
    // pass, the cursor's bounds are the volume's bounds.
    if (h.FvLength > c_.size())
      return Fail(
          Format("volume is truncated: its header gives 0x%llx bytes, only 0x%zx are present",
                 (unsigned long long)h.FvLength, c_.size()));
    if (h.FvLength != c_.size())
      return Fail(Format("volume length 0x%llx in the header differs from the 0x%zx bytes given",
                         (unsigned long long)h.FvLength, c_.size()));
    if (h.Revision != EFI_FVH_REVISION)
      return Fail(Format("volume header revision %u is not %u", h.Revision, EFI_FVH_REVISION));
    // Room for one real block map entry and the terminator: 56 + 2 * 8 = 72 bytes.
    size_t min_header =
        offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);
    if (h.HeaderLength < min_header || h.HeaderLength % 2 != 0 || h.HeaderLength > h.FvLength)
      return Fail(Format(
          "volume header length 0x%x is not an even size between 0x%zx and the volume length",
          h.HeaderLength, min_header));
    // Has to be stored before BlockMap runs, which compares its total with this length.
    v_->length = h.FvLength;
    v_->attributes = h.Attributes;
    v_->erase_polarity = (h.Attributes & EFI_FVB2_ERASE_POLARITY) != 0;
    v_->file_system = h.FileSystemGuid;
    v_->header_length = h.HeaderLength;
    if (!BlockMap(h.HeaderLength)) return false;

    uint16_t sum = 0;
    // Adds little-endian 16-bit words modulo 65536, the stored checksum among them. The even
    // length checked above keeps i + 1 inside the header.
    for (size_t i = 0; i < h.HeaderLength; i += 2)
      sum = (uint16_t)(sum + (c_.at(i)[0] | (c_.at(i)[1] << 8)));
    if (sum != 0)
      return Fail(
          Format("volume header checksum is wrong (the header sums to 0x%04X, not 0)", sum));

    bool ffs3 = EfiGuidEqual(&h.FileSystemGuid, &gEfiFirmwareFileSystem3Guid);
    if (!ffs3 && !EfiGuidEqual(&h.FileSystemGuid, &gEfiFirmwareFileSystem2Guid))
      return Fail("volume file system " + FvGuidText(h.FileSystemGuid) +
                  " is neither FFS2 nor FFS3");
    ffs3_ = ffs3;
    ext_offset_ = h.ExtHeaderOffset;
    return true;
  }

  bool BlockMap(size_t header_length) {
    uint64_t total = 0;
    // For a volume of 0x40000 bytes, one entry of 0x40 blocks of 0x1000 bytes at offset 56 gives
    // the full total. The terminator at 64 then ends at 72, which must be the header length.
    for (size_t at = offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap);;
         at += sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
      EFI_FV_BLOCK_MAP_ENTRY e;
      if (at + sizeof(e) > header_length || !c_.Read(at, &e))
        return Fail("volume block map has no {0,0} terminator inside the header");
      if (e.NumBlocks == 0 && e.Length == 0) {
        if (at + sizeof(e) != header_length)
          return Fail(Format("volume block map ends at 0x%zx but the header length is 0x%zx",
                             at + sizeof(e), header_length));
        break;
      }
      // Only a pair of zeros ends the map; an entry with a single zero would cover nothing and is
      // refused.
      if (e.NumBlocks == 0 || e.Length == 0)
        return Fail(Format("volume block map entry at 0x%zx has %u blocks of %u bytes", at,
                           e.NumBlocks, e.Length));
      // The cast makes the product 64 bits wide; two 32-bit factors cannot overflow it.
      total += (uint64_t)e.NumBlocks * e.Length;
      // Leaving as soon as the total is too large keeps it from wrapping over many entries. The
      // comparison after the loop then reports the mismatch.
      if (total > v_->length) break;
      v_->blocks.push_back(e);
    }
    if (total != v_->length)
      return Fail(Format("volume block map covers 0x%llx bytes but the volume length is 0x%llx",
                         (unsigned long long)total, (unsigned long long)v_->length));
    return true;
  }

  bool ExtendedHeader() {
    // The starting point when there is no extended header; otherwise it is replaced below.
    files_start_ = AlignUp(v_->header_length, 8);
    if (ext_offset_ == 0) return true;
    EFI_FIRMWARE_VOLUME_EXT_HEADER ext;
    if (ext_offset_ < v_->header_length || !c_.Read(ext_offset_, &ext))
      return Fail(
          Format("volume extended header offset 0x%zx is not inside the volume after its header",
                 ext_offset_));
    // The lower bound covers the fields just read, the upper one keeps the stated size inside the
    // volume, so files_start_ falls after the whole extended header.
    if (ext.ExtHeaderSize < sizeof(ext) || !c_.Has(ext_offset_, ext.ExtHeaderSize))
      return Fail(Format("volume extended header size 0x%x at offset 0x%zx does not fit the volume",
                         ext.ExtHeaderSize, ext_offset_));
    v_->has_name = true;
    v_->name = ext.FvName;
    // An extended header of 0x14 bytes at 0x60 ends at 0x74, so the first file is looked for at
    // 0x78.
    files_start_ = AlignUp(ext_offset_ + ext.ExtHeaderSize, 8);
    return true;
  }

  bool Files() {
    const uint8_t erased = v_->erase_polarity ? 0xFF : 0x00;
    size_t length = v_->length;
    // The attribute field holds a power of two: a value of 16 gives 1 << 16 = 0x10000.
    uint32_t volume_alignment =
        1u << ((v_->attributes & EFI_FVB2_ALIGNMENT) >> EFI_FVB2_ALIGNMENT_SHIFT);
    bool weak = (v_->attributes & EFI_FVB2_WEAK_ALIGNMENT) != 0;
    size_t index = 0;
    // The index also counts files that are not listed, so the number in a message is the position
    // in the volume, not in v_->files.
    for (size_t pos = files_start_;; index++) {
      pos = AlignUp(pos, 8);
      if (pos >= length) return true;
      size_t left = length - pos;
      // Free space starts where a whole header's worth of bytes is erased, or where too little is
      // left for a header. The size test must come first because AllEqual does not check its
      // range.
      if (left < sizeof(EFI_FFS_FILE_HEADER) ||
          c_.AllEqual(pos, sizeof(EFI_FFS_FILE_HEADER), erased)) {
        for (size_t i = pos; i < length; i++) {
          if (*c_.at(i) != erased)
            return Fail(Format(
                "byte 0x%02X at offset 0x%zx of the free space after the last file is not erased",
                *c_.at(i), i));
        }
        return true;
      }
      ParsedFile f;
      size_t size = 0;
      FileKind kind = File(pos, index, &f, &size);
      if (kind == FileKind::Bad) return false;
      // File has made sure that size is at least one header, so every pass moves forward. This
      // comes before the skip below so that unlisted files are stepped over too.
      pos += size;
      if (kind == FileKind::Unlisted) continue;
      // A volume's data can only be as aligned as the volume itself, so a stricter file is refused
      // unless the volume declares weak alignment.
      if (!weak && f.data_alignment > volume_alignment)
        return Fail(Format("file %s asks for 0x%x data alignment, more than the volume's 0x%x",
                           FvGuidText(f.name).c_str(), f.data_alignment, volume_alignment));
      // Names are unique among listed files only, so a deleted file may share its name with its
      // replacement. FindFile relies on this to have a single match.
      for (const ParsedFile &other : v_->files) {
        if (EfiGuidEqual(&other.name, &f.name))
          return Fail(Format("file %s appears twice (offsets 0x%zx and 0x%zx)",
                             FvGuidText(f.name).c_str(), other.offset, f.offset));
      }
      v_->files.push_back(std::move(f));
    }
  }

  // Pad files, deleted files and files whose data is not yet valid are walked over.
  enum class FileKind { Bad, Unlisted, Listed };

  FileKind Bad(const std::string &message) {
    Fail(message);
    return FileKind::Bad;
  }

  // Validates the file at `pos` and, when it is listed, describes it in *f.
  FileKind File(size_t pos, size_t index, ParsedFile *f, size_t *size_out) {
    EFI_FFS_FILE_HEADER2 h{};
    // Reads just the short header, whose fields lead the longer one, because a small file at the
    // end of the volume may not have room for the longer one.
    if (!c_.Read(pos, reinterpret_cast<EFI_FFS_FILE_HEADER *>(&h)))
      return Bad("file header cut off");
    std::string where =
        Format("file %zu (%s) at offset 0x%zx", index, FvGuidText(h.Name).c_str(), pos);
    size_t header = sizeof(EFI_FFS_FILE_HEADER);
    uint64_t size = FfsSize24(h.Size);
    if (h.Attributes & FFS_ATTRIB_LARGE_FILE) {
      // The extended size below is used only after the volume is known to be FFS3.
      if (!ffs3_) return Bad(where + ": a large file in an FFS2 volume (large files need FFS3)");
      if (!c_.Read(pos, &h))
        return Bad(where + ": large-file header runs past the end of the volume");
      header = sizeof(EFI_FFS_FILE_HEADER2);
      size = h.ExtendedSize;
    }
    // Where erased bits are ones, state bits are set by clearing them, so the byte is inverted
    // first. A stored 0xF8 becomes 0x07, whose highest bit, 0x04, means the data is valid.
    uint8_t state = v_->erase_polarity ? (uint8_t)~h.State : h.State;
    // The highest state bit set is the file's state.
    uint8_t top = 0;
    for (uint8_t bit = EFI_FILE_HEADER_INVALID; bit; bit >>= 1) {
      if (state & bit) {
        top = bit;
        break;
      }
    }
    if (top == 0 || top == EFI_FILE_HEADER_CONSTRUCTION || top == EFI_FILE_HEADER_INVALID)
      return Bad(where + Format(": the header is not valid (state 0x%02X)", h.State));

    // Takes the two excluded bytes back out of the sum instead of altering a copy of the header.
    // For a large file the sum also covers the extended size.
    uint8_t sum = (uint8_t)(Sum8(c_.at(pos), header) - h.State - h.IntegrityCheck.File);
    if (sum != 0)
      return Bad(where + Format(": header checksum 0x%02X is wrong (the header sums to 0x%02X)",
                                h.IntegrityCheck.Header, sum));
    // Guarantees progress for the caller's loop and keeps size - header from wrapping.
    if (size < header)
      return Bad(where + Format(": size 0x%llx is smaller than its %zu-byte header",
                                (unsigned long long)size, header));
    if (!c_.Has(pos, size))
      return Bad(where + Format(": size 0x%llx runs past the end of the volume (0x%zx bytes left)",
                                (unsigned long long)size, c_.size() - pos));
    *size_out = size;
    // The size is already set, so the caller can step over the file. Its data is not checked, as
    // it may be incomplete. A file marked for update goes on and is treated as live.
    if (top == EFI_FILE_HEADER_VALID || top == EFI_FILE_DELETED) return FileKind::Unlisted;

    const uint8_t *data = c_.at(pos + header);
    size_t data_size = size - header;
    if (h.Attributes & FFS_ATTRIB_CHECKSUM) {
      // Data and stored checksum must cancel out modulo 256: data summing to 0x30 needs 0xD0. The
      // file header is not part of this sum.
      if ((uint8_t)(Sum8(data, data_size) + h.IntegrityCheck.File) != 0)
        return Bad(where +
                   Format(": data checksum 0x%02X does not match the data", h.IntegrityCheck.File));
    } else if (h.IntegrityCheck.File != FFS_FIXED_CHECKSUM) {
      return Bad(where +
                 Format(": data checksum 0x%02X is not the fixed 0xAA of a file without one",
                        h.IntegrityCheck.File));
    }
    if (h.Type == 0) return Bad(where + ": file type 0x00 is not a file type");
    uint32_t alignment = FileDataAlignment(h.Attributes);
    // The boundary applies to the data, counted from the start of the volume. With a 24-byte
    // header and 16-byte alignment, a file at 0x68 fits because its data starts at 0x80.
    if ((pos + header) % alignment != 0)
      return Bad(where +
                 Format(": data at 0x%zx is not on its 0x%x boundary", pos + header, alignment));
    // Placed after the checks, so a pad file must still have a valid checksum and alignment.
    if (h.Type == EFI_FV_FILETYPE_FFS_PAD) return FileKind::Unlisted;

    f->name = h.Name;
    f->type = h.Type;
    f->attributes = h.Attributes;
    f->offset = pos;
    f->header_size = header;
    f->size = size;
    f->data_alignment = alignment;
    f->data = data;
    f->data_size = data_size;
    f->has_sections = TypeHasSections(h.Type);
    if (f->has_sections) {
      SectionParser sections(v_, error_);
      // The section parser leaves its message in the shared string, and the file's position is put
      // in front of it here.
      if (!sections.Stream(data, data_size, 0, &f->sections)) return Bad(where + ": " + *error_);
    }
    return FileKind::Listed;
  }

  Cursor c_;
  ParsedVolume *v_;
  std::string *error_;
  bool ffs3_ = false;
  // Zero means the volume has no extended header.
  size_t ext_offset_ = 0;
  size_t files_start_ = 0;
};

}  // namespace

// Returns a pointer into `files`, valid while that list is unchanged, or null when no listed file
// has the name.
const ParsedFile *ParsedVolume::FindFile(const EFI_GUID &wanted) const {
  for (const ParsedFile &f : files) {
    if (EfiGuidEqual(&f.name, &wanted)) return &f;
  }
  return nullptr;
}

bool ParseFirmwareVolume(const uint8_t *data, size_t size, ParsedVolume *out, std::string *error) {
  // A local string lets the parsers write messages unconditionally although `error` may be null.
  // The caller's string is touched only on failure, and *out is then emptied so that no partial
  // result is seen. On success *out points into `data`, which must outlive it.
  std::string message;
  *out = ParsedVolume{};
  VolumeParser parser(data, size, out, &message);
  if (parser.Parse()) return true;
  *out = ParsedVolume{};
  if (error) *error = message;
  return false;
}

namespace {
// Searches depth first, testing a section before its children. The counter is shared through the
// pointer across the whole recursion: for raw A, an encapsulation holding raw B, then raw C,
// instance 1 of the raw type skips A and returns B.
const ParsedSection *Find(const std::vector<ParsedSection> &sections, EFI_SECTION_TYPE type,
                          size_t *instance) {
  for (const ParsedSection &s : sections) {
    if (type == EFI_SECTION_ALL || s.type == type) {
      if (*instance == 0) return &s;
      --*instance;
    }
    if (const ParsedSection *inner = Find(s.children, type, instance)) return inner;
  }
  return nullptr;
}
}  // namespace

// `instance` counts from zero over the whole tree. Opaque sections can match themselves, but have
// no children to search.
const ParsedSection *FindSection(const std::vector<ParsedSection> &sections, EFI_SECTION_TYPE type,
                                 size_t instance) {
  return Find(sections, type, &instance);
}

std::string FvGuidText(const EFI_GUID &g) {
  return Format("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
}

// Decodes a whole stream in one call into a buffer sized from the stream's own header. On failure
// *out may hold partial data and must not be used.
bool LzmaAloneDecode(const uint8_t *data, size_t size, size_t limit, std::vector<uint8_t> *out,
                     std::string *error) {
  constexpr size_t kHeader = 13;
  if (size < kHeader) {
    *error = Format("stream of %zu bytes is shorter than its 13-byte header", size);
    return false;
  }
  // The byte packs three settings as (pb * 5 + lp) * 9 + lc, so the highest valid value is 224.
  // The common 0x5D is 93 = (2 * 5 + 0) * 9 + 3.
  if (data[0] >= 9 * 5 * 5) {
    *error = Format("properties byte 0x%02X is not valid", data[0]);
    return false;
  }
  uint64_t length = 0;
  // The little-endian length follows the properties byte and the 4-byte dictionary size.
  for (int i = 0; i < 8; i++) length |= (uint64_t)data[5 + i] << (8 * i);
  // All ones means an unknown length, which cannot be used to size the buffer.
  if (length == MAX_UINT64) {
    *error = "stream does not state its uncompressed size";
    return false;
  }
  // Must precede the allocation below, as the length comes straight from the data.
  if (length > limit) {
    *error = Format("stream claims 0x%llx uncompressed bytes, more than the 0x%zx allowed",
                    (unsigned long long)length, limit);
    return false;
  }
  out->assign(length, 0);
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&strm, kLzmaMemoryLimit) != LZMA_OK) {
    *error = "the LZMA decoder cannot start";
    return false;
  }
  // Input starts at the 13-byte header, which this decoder reads itself.
  strm.next_in = data;
  strm.avail_in = size;
  strm.next_out = out->data();
  strm.avail_out = out->size();
  lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  size_t produced = out->size() - strm.avail_out;
  // Released before the result is examined, so that each return below leaves nothing allocated by
  // the decoder.
  lzma_end(&strm);
  if (ret == LZMA_MEMLIMIT_ERROR) {
    *error = "the stream's dictionary needs more memory than allowed";
    return false;
  }
  // Both conditions count: the decoder must reach the end of the stream and have written exactly
  // the stated length.
  if (ret != LZMA_STREAM_END || produced != length) {
    *error =
        Format("stream is corrupt or truncated (decoder result %d after 0x%zx of 0x%llx bytes)",
               (int)ret, produced, (unsigned long long)length);
    return false;
  }
  return true;
}

}  // namespace host
