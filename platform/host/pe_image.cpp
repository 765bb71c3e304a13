// PE/COFF image validation. The checks are those a UEFI loader relies on before it copies
// an image into memory: every header and table lies inside the file, the sections lie
// inside SizeOfImage in ascending, non-overlapping order with their file data inside
// the file, the entry point lies in a section, and the relocation and debug directories
// are inside section data with well-formed contents. Every read is bounds-checked.
#include "platform/host/pe_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Checks an x64 PE32+ image held in memory and extracts the facts a loader needs from it.
// ValidatePeImage runs one Validator over the bytes: Headers comes first and leaves the optional
// header, the section table's offset and the section count in members, Sections turns these into
// the section list, and EntryPoint, Relocations and Debug look addresses up in that list. The
// order therefore matters. The first failed check ends the run with one message, and the caller
// receives the gathered info only when all the stages pass.
constexpr uint32_t kMaxImageSize = 1u << 30;
constexpr uint16_t kMaxSections = 96;

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off by vsnprintf, not overrun.
std::string Format(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// v & (v - 1) clears the lowest set bit: 0x200 gives 0, 0x300 leaves 0x200. Zero is refused as
// well, which keeps the later modulo checks from dividing by an alignment of zero.
bool IsPowerOfTwo(uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// Borrows the image bytes and both output pointers, so they must outlive it. It is meant for one
// Run: sections and relocations are appended to info_, and a failed run leaves info_ partly
// filled.
class Validator {
 public:
  Validator(const uint8_t *data, size_t size, PeImageInfo *info, std::string *error)
      : data_(data), size_(size), info_(info), error_(error) {}

  PeCheck Run() {
    PeCheck r = Headers();
    if (r != PeCheck::Ok) return r;
    // The || chain keeps the stages in order and stops at the first failure. Only Headers can
    // answer Unsupported; a failure from here on means Malformed.
    if (!Sections() || !EntryPoint() || !Relocations() || !Debug()) return PeCheck::Malformed;
    return PeCheck::Ok;
  }

 private:
  // Subtracting instead of adding means that a huge offset or length cannot wrap past the test.
  // With 100 bytes, offset 90 and length 20, 20 is compared with 10 and refused.
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  // Copies with memcpy because file offsets need not suit T's alignment. Callers that ignore the
  // result have already proved the range with Has or an equivalent check; on false, *out is left
  // as it was.
  template <typename T>
  bool Read(uint64_t offset, T *out) const {
    if (!Has(offset, sizeof(T))) return false;
    memcpy(out, data_ + offset, sizeof(T));
    return true;
  }

  PeCheck Malformed(const std::string &message) {
    *error_ = message;
    return PeCheck::Malformed;
  }
  bool Fail(const std::string &message) {
    *error_ = message;
    return false;
  }

  PeCheck Headers() {
    EFI_IMAGE_DOS_HEADER dos;
    if (!Read(0, &dos))
      return Malformed(Format("%zu bytes are too few for an MS-DOS header", size_));
    if (dos.e_magic != EFI_IMAGE_DOS_SIGNATURE)
      return Malformed(Format("no \"MZ\" signature at offset 0 (found 0x%04X)", dos.e_magic));
    // Held in 64 bits so that the offsets added to it below cannot wrap.
    uint64_t nt = dos.e_lfanew;
    // This one test covers the 4-byte signature and the file header together, so the next two
    // reads go unchecked.
    if (nt < sizeof(dos) || !Has(nt, 4 + sizeof(EFI_IMAGE_FILE_HEADER)))
      return Malformed(
          Format("e_lfanew 0x%llx does not point at PE headers inside the %zu-byte file",
                 (unsigned long long)nt, size_));
    uint32_t signature = 0;
    Read(nt, &signature);
    if (signature != EFI_IMAGE_NT_SIGNATURE)
      return Malformed(Format("no \"PE\\0\\0\" signature at offset 0x%llx (found 0x%08X)",
                              (unsigned long long)nt, signature));
    EFI_IMAGE_FILE_HEADER fh{};
    Read(nt + 4, &fh);
    info_->machine = fh.Machine;
    // An image for another processor may be perfectly well formed, hence Unsupported and not
    // Malformed.
    if (fh.Machine != IMAGE_FILE_MACHINE_X64) {
      *error_ = Format("machine type 0x%04X is not x64 (0x8664)", fh.Machine);
      return PeCheck::Unsupported;
    }
    if (!(fh.Characteristics & EFI_IMAGE_FILE_EXECUTABLE_IMAGE))
      return Malformed("the COFF header does not mark the file as an executable image");
    uint64_t opt = nt + 4 + sizeof(fh);
    // The fixed part must be present before the magic and the fields behind it are read.
    if (fh.SizeOfOptionalHeader < EFI_IMAGE_OPTIONAL_HEADER64_FIXED_SIZE ||
        !Has(opt, fh.SizeOfOptionalHeader))
      return Malformed(
          Format("optional header of %u bytes is too small for PE32+ or runs past the file",
                 fh.SizeOfOptionalHeader));
    uint16_t magic;
    Read(opt, &magic);
    if (magic != EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC)
      return Malformed(Format("optional header magic 0x%03X is not PE32+ (0x20B)", magic));
    EFI_IMAGE_OPTIONAL_HEADER64 oh{};
    // The file's header may be shorter than the structure, when it has fewer directories, or
    // longer. Only the common part is copied; the remainder of oh stays zero.
    memcpy(&oh, data_ + opt, std::min<size_t>(sizeof(oh), fh.SizeOfOptionalHeader));
    if (oh.NumberOfRvaAndSizes > EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES ||
        EFI_IMAGE_OPTIONAL_HEADER64_FIXED_SIZE + 8ull * oh.NumberOfRvaAndSizes >
            fh.SizeOfOptionalHeader)
      return Malformed(Format("%u data directories do not fit the %u-byte optional header",
                              oh.NumberOfRvaAndSizes, fh.SizeOfOptionalHeader));
    // Bytes behind the declared directories may have been copied too, and they are not
    // directories. Clearing them makes Relocations and Debug see size 0, which they take as
    // absent.
    for (uint32_t i = oh.NumberOfRvaAndSizes; i < EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES; i++)
      oh.DataDirectory[i] = {0, 0};
    info_->subsystem = oh.Subsystem;
    if (oh.Subsystem != EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION &&
        oh.Subsystem != EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER &&
        oh.Subsystem != EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER) {
      *error_ =
          Format("subsystem %u is not a UEFI application or driver (10, 11, 12)", oh.Subsystem);
      return PeCheck::Unsupported;
    }
    if (!IsPowerOfTwo(oh.FileAlignment) || oh.FileAlignment > 0x10000 ||
        !IsPowerOfTwo(oh.SectionAlignment) || oh.SectionAlignment < oh.FileAlignment)
      return Malformed(
          Format("section alignment 0x%x and file alignment 0x%x are not powers of two with the "
                 "section alignment the larger",
                 oh.SectionAlignment, oh.FileAlignment));
    // The 1 GiB cap also ensures that an address inside the image fits in 32 bits, which
    // Relocations relies on when it narrows an RVA.
    if (oh.SizeOfImage == 0 || oh.SizeOfImage > kMaxImageSize ||
        oh.SizeOfImage % oh.SectionAlignment != 0)
      return Malformed(
          Format("SizeOfImage 0x%x is not a non-zero multiple of the section alignment up to 1 GiB",
                 oh.SizeOfImage));
    if (fh.NumberOfSections == 0 || fh.NumberOfSections > kMaxSections)
      return Malformed(
          Format("%u sections (an image has 1 to %u)", fh.NumberOfSections, kMaxSections));
    // The section table follows the optional header's declared size, not the size of the
    // structure. With PE headers at 0x80 and an optional header of 0xF0 bytes it starts at 0x188;
    // three 40-byte entries end at 0x200.
    table_ = opt + fh.SizeOfOptionalHeader;
    uint64_t table_end = table_ + (uint64_t)fh.NumberOfSections * sizeof(EFI_IMAGE_SECTION_HEADER);
    // As the table ends within SizeOfHeaders, and that within the file, Sections can read each
    // entry without testing the result.
    if (oh.SizeOfHeaders < table_end || oh.SizeOfHeaders > size_ ||
        oh.SizeOfHeaders > oh.SizeOfImage || oh.SizeOfHeaders % oh.FileAlignment != 0)
      return Malformed(Format(
          "SizeOfHeaders 0x%x does not cover the section table (ends 0x%llx) within the file "
          "and the image on a file-alignment boundary",
          oh.SizeOfHeaders, (unsigned long long)table_end));
    count_ = fh.NumberOfSections;
    oh_ = oh;
    info_->image_base = oh.ImageBase;
    info_->size_of_image = oh.SizeOfImage;
    info_->size_of_headers = oh.SizeOfHeaders;
    info_->entry_rva = oh.AddressOfEntryPoint;
    return PeCheck::Ok;
  }

  bool Sections() {
    // Starting from the end of the headers, each section must begin at or after the previous end,
    // so one comparison enforces both ascending order and no overlap. Gaps are allowed.
    uint64_t previous_end = oh_.SizeOfHeaders;
    for (uint32_t i = 0; i < count_; i++) {
      EFI_IMAGE_SECTION_HEADER sh;
      Read(table_ + (uint64_t)i * sizeof(sh), &sh);
      PeSection s;
      // A name that fills all 8 bytes has no terminator, so its length is bounded here.
      s.name.assign(reinterpret_cast<const char *>(sh.Name),
                    strnlen(reinterpret_cast<const char *>(sh.Name), 8));
      std::string what = Format("section %u (\"%s\")", i, s.name.c_str());
      s.virtual_address = sh.VirtualAddress;
      // A zero VirtualSize falls back to the file size.
      s.virtual_size = sh.VirtualSize ? sh.VirtualSize : sh.SizeOfRawData;
      s.raw_offset = sh.PointerToRawData;
      // File data is often padded to the file alignment: virtual size 0x1234 with 0x1400 raw bytes
      // counts as 0x1234. When the file holds less than the virtual size, raw_size keeps the
      // smaller number, and RvaToFile refuses the tail that has no file data.
      s.raw_size = std::min(sh.SizeOfRawData, s.virtual_size);
      s.characteristics = sh.Characteristics;
      if (sh.VirtualAddress % oh_.SectionAlignment != 0)
        return Fail(what + Format(" at RVA 0x%x is not on the 0x%x section alignment",
                                  sh.VirtualAddress, oh_.SectionAlignment));
      if (sh.VirtualAddress < previous_end)
        return Fail(
            what +
            Format(" at RVA 0x%x overlaps the headers or the section before it (ending 0x%llx)",
                   sh.VirtualAddress, (unsigned long long)previous_end));
      uint64_t end = (uint64_t)sh.VirtualAddress + s.virtual_size;
      if (end > oh_.SizeOfImage)
        return Fail(what + Format(" ends at RVA 0x%llx, past SizeOfImage 0x%x",
                                  (unsigned long long)end, oh_.SizeOfImage));
      // A section without file data, such as zero-initialized data, may carry any file pointer.
      // Otherwise the full SizeOfRawData is checked, not the clipped raw_size.
      if (sh.SizeOfRawData != 0) {
        if (sh.PointerToRawData % oh_.FileAlignment != 0)
          return Fail(what + Format(" file data at 0x%x is not on the 0x%x file alignment",
                                    sh.PointerToRawData, oh_.FileAlignment));
        if (!Has(sh.PointerToRawData, sh.SizeOfRawData))
          return Fail(what + Format(" file data 0x%x+0x%x runs past the %zu-byte file",
                                    sh.PointerToRawData, sh.SizeOfRawData, size_));
      }
      previous_end = end;
      info_->sections.push_back(s);
    }
    return true;
  }

  // An entry RVA of 0 fails too, since sections start behind the headers.
  bool EntryPoint() {
    uint32_t entry = oh_.AddressOfEntryPoint;
    for (const PeSection &s : info_->sections) {
      if (entry >= s.virtual_address && entry < (uint64_t)s.virtual_address + s.virtual_size)
        return true;
    }
    return Fail(Format("entry point RVA 0x%x is not inside any section", entry));
  }

  // File offset of `size` bytes at `rva` when they lie in one section's file data.
  bool RvaToFile(uint32_t rva, uint32_t size, uint64_t *offset) const {
    // The limit is raw_size, not virtual_size, because the bytes must exist in the file. For a
    // section at RVA 0x3000 with file offset 0x1400 and raw size 0x200, RVA 0x3010 maps to 0x1410,
    // while a range ending at 0x3208 is refused.
    for (const PeSection &s : info_->sections) {
      if (rva >= s.virtual_address &&
          (uint64_t)rva + size <= (uint64_t)s.virtual_address + s.raw_size) {
        *offset = (uint64_t)s.raw_offset + (rva - s.virtual_address);
        return true;
      }
    }
    return false;
  }

  bool Relocations() {
    const EFI_IMAGE_DATA_DIRECTORY &dir = oh_.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (dir.Size == 0) return true;
    uint64_t base;
    if (!RvaToFile(dir.VirtualAddress, dir.Size, &base))
      return Fail(
          Format("relocation directory at RVA 0x%x+0x%x is not inside a section's file data",
                 dir.VirtualAddress, dir.Size));
    // The loop advances by SizeOfBlock at its end. The check that a block is at least as large as
    // its header guarantees progress, and the check against the remaining bytes keeps at from
    // passing dir.Size.
    for (uint32_t at = 0; at < dir.Size;) {
      EFI_IMAGE_BASE_RELOCATION block;
      if (dir.Size - at < sizeof(block))
        return Fail(Format("relocation directory has %u stray bytes at its end", dir.Size - at));
      Read(base + at, &block);
      if (block.SizeOfBlock < sizeof(block) || block.SizeOfBlock % 2 != 0 ||
          block.SizeOfBlock > dir.Size - at)
        return Fail(Format(
            "relocation block at directory offset 0x%x has size 0x%x (at least 8, even, within "
            "the 0x%x-byte directory)",
            at, block.SizeOfBlock, dir.Size));
      for (uint32_t e = sizeof(block); e < block.SizeOfBlock; e += 2) {
        uint16_t entry = 0;
        Read(base + at + e, &entry);
        // The top 4 bits are the type and the low 12 the offset in the block's page: entry 0xA123
        // in a block for 0x2000 is type 10 (DIR64) at RVA 0x2123.
        uint8_t type = (uint8_t)(entry >> 12);
        uint64_t rva = (uint64_t)block.VirtualAddress + (entry & 0xFFF);
        uint32_t width;
        // Absolute entries only pad a block, so they are skipped before the range check and not
        // recorded.
        if (type == EFI_IMAGE_REL_BASED_ABSOLUTE) continue;
        if (type == EFI_IMAGE_REL_BASED_DIR64)
          width = 8;
        else if (type == EFI_IMAGE_REL_BASED_HIGHLOW)
          width = 4;
        else
          return Fail(Format("relocation type %u at RVA 0x%llx is not one an x64 image uses", type,
                             (unsigned long long)rva));
        // The whole patched field must fit, not just its first byte.
        if (rva + width > oh_.SizeOfImage)
          return Fail(
              Format("relocation at RVA 0x%llx lies outside the image", (unsigned long long)rva));
        info_->relocations.push_back({(uint32_t)rva, type});
      }
      at += block.SizeOfBlock;
    }
    return true;
  }

  bool Debug() {
    const EFI_IMAGE_DATA_DIRECTORY &dir = oh_.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_DEBUG];
    if (dir.Size == 0) return true;
    uint64_t base;
    // Whole entries inside file data are required up front, so the loop's reads need no check of
    // their own.
    if (dir.Size % sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY) != 0 ||
        !RvaToFile(dir.VirtualAddress, dir.Size, &base))
      return Fail(Format(
          "debug directory at RVA 0x%x+0x%x is not whole entries inside a section's file data",
          dir.VirtualAddress, dir.Size));
    for (uint32_t at = 0; at < dir.Size; at += sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY)) {
      EFI_IMAGE_DEBUG_DIRECTORY_ENTRY entry{};
      Read(base + at, &entry);
      if (entry.Type != EFI_IMAGE_DEBUG_TYPE_CODEVIEW) continue;
      // The entry's file offset counts only when its RVA is 0; otherwise the offset found through
      // the sections replaces it.
      uint64_t offset = entry.FileOffset;
      if (entry.RVA != 0 && !RvaToFile(entry.RVA, entry.SizeOfData, &offset))
        return Fail(Format("CodeView data at RVA 0x%x+0x%x is not inside a section's file data",
                           entry.RVA, entry.SizeOfData));
      if (!Has(offset, entry.SizeOfData))
        return Fail(Format("CodeView data at 0x%llx+0x%x runs past the file",
                           (unsigned long long)offset, entry.SizeOfData));
      uint32_t signature = 0;
      // Has proved only SizeOfData bytes, so a record under 4 bytes must be refused before the
      // signature is read.
      if (entry.SizeOfData < 4) return Fail("CodeView data is shorter than its signature");
      Read(offset, &signature);
      if (signature != CODEVIEW_SIGNATURE_RSDS) continue;
      size_t fixed = sizeof(EFI_IMAGE_DEBUG_CODEVIEW_RSDS_ENTRY);
      if (entry.SizeOfData <= fixed)
        return Fail("CodeView RSDS record has no program-database name");
      const char *name = reinterpret_cast<const char *>(data_ + offset + fixed);
      size_t length = strnlen(name, entry.SizeOfData - fixed);
      // Reaching the limit means no terminator was found inside the record; reading on would leave
      // it.
      if (length == entry.SizeOfData - fixed)
        return Fail("CodeView RSDS program-database name is not null-terminated within its record");
      info_->pdb_path.assign(name, length);
      info_->module_name = ModuleName(info_->pdb_path);
      // The first RSDS record decides the names; later entries are not examined.
      break;
    }
    return true;
  }

  // Accepts both separators, since the path may come from another system, and drops only the last
  // extension: "out\Setup.x64.pdb" gives "Setup.x64".
  static std::string ModuleName(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
  }

  const uint8_t *data_;
  size_t size_;
  PeImageInfo *info_;
  std::string *error_;
  uint64_t table_ = 0;
  uint32_t count_ = 0;
  EFI_IMAGE_OPTIONAL_HEADER64 oh_{};
};

}  // namespace

PeCheck ValidatePeImage(const uint8_t *data, size_t size, PeImageInfo *info, std::string *error) {
  // Results are gathered locally so that a failure leaves *info untouched. Both info and error may
  // be null, and *error is written only on failure.
  PeImageInfo result;
  std::string message;
  PeCheck check = data ? Validator(data, size, &result, &message).Run() : PeCheck::Malformed;
  if (!data) message = "no image data";
  if (check == PeCheck::Ok) {
    if (info) *info = std::move(result);
  } else if (error) {
    *error = message;
  }
  return check;
}

}  // namespace host
