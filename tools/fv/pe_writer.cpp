// Minimal PE32+ image in the published PE/COFF format. Layout (file alignment 0x200,
// section alignment 0x1000):
//   0x000 MS-DOS header and stub, e_lfanew = 0x80
//   0x080 "PE\0\0", COFF file header, PE32+ optional header with 16 data directories
//   ....  section table (.text, .rdata, .reloc)
//   0x200 .text   (RVA 0x1000): the entry code
//   ....  .rdata  (RVA 0x2000): debug directory entry, CodeView RSDS record
//   ....  .reloc  (RVA 0x3000): one base-relocation block of padding entries
#include "tools/fv/pe_writer.h"

#include <cstring>

namespace fwtools {

namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kNtOffset = 0x80;

// mov rax, 0x8000000000000003 (EFI_UNSUPPORTED); ret
constexpr uint8_t kEntryCode[] = {0x48, 0xB8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xC3};

// 16-bit real-mode stub: print the message with DOS function 9, exit with code 1.
constexpr uint8_t kDosStub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
constexpr char kDosMessage[] = "This is a UEFI image.\r\n$";

uint32_t AlignUp(uint32_t v, uint32_t a) {
  return (v + a - 1) / a * a;
}

struct SectionPlan {
  const char *name;
  Bytes data;
  uint32_t characteristics;
  uint32_t rva = 0;
  uint32_t file_offset = 0;
};

// A stable GUID for the CodeView record, derived from the module name (FNV-1a), so that
// the same name always gives the same image bytes.
EFI_GUID NameGuid(const std::string &name) {
  uint8_t bytes[16];
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < 16; i++) {
    for (char c : name) h = (h ^ (uint8_t)c) * 0x100000001B3ull;
    h = (h ^ (uint64_t)i) * 0x100000001B3ull;
    bytes[i] = (uint8_t)(h >> 56);
  }
  EFI_GUID g;
  memcpy(&g, bytes, sizeof(g));
  return g;
}

template <typename T>
void Put(Bytes *out, size_t offset, const T &value) {
  memcpy(out->data() + offset, &value, sizeof(T));
}

}  // namespace

Bytes BuildPe32Image(const PeImageSpec &spec, PeLayout *layout) {
  if (spec.name.empty()) throw BuildError("a PE image needs a module name");
  PeLayout l;

  std::vector<SectionPlan> sections;
  sections.push_back({".text", Bytes(std::begin(kEntryCode), std::end(kEntryCode)),
                      EFI_IMAGE_SCN_CNT_CODE | EFI_IMAGE_SCN_MEM_EXECUTE | EFI_IMAGE_SCN_MEM_READ});
  std::string pdb = spec.name + ".pdb";
  if (spec.debug_directory) {
    Bytes rdata(sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY) +
                sizeof(EFI_IMAGE_DEBUG_CODEVIEW_RSDS_ENTRY) + pdb.size() + 1);
    EFI_IMAGE_DEBUG_CODEVIEW_RSDS_ENTRY cv{CODEVIEW_SIGNATURE_RSDS, NameGuid(spec.name), 1};
    Put(&rdata, sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY), cv);
    memcpy(rdata.data() + sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY) + sizeof(cv), pdb.data(),
           pdb.size());
    sections.push_back(
        {".rdata", rdata, EFI_IMAGE_SCN_CNT_INITIALIZED_DATA | EFI_IMAGE_SCN_MEM_READ});
  }
  if (spec.relocations) {
    // One block for the code page holding two padding entries: nothing in the image
    // needs fixing up, but the directory is present as linkers emit it.
    Bytes reloc(sizeof(EFI_IMAGE_BASE_RELOCATION) + 4, 0);
    EFI_IMAGE_BASE_RELOCATION block{kSectionAlignment, (uint32_t)reloc.size()};
    Put(&reloc, 0, block);
    sections.push_back({".reloc", reloc,
                        EFI_IMAGE_SCN_CNT_INITIALIZED_DATA | EFI_IMAGE_SCN_MEM_DISCARDABLE |
                            EFI_IMAGE_SCN_MEM_READ});
  }

  l.nt_headers = kNtOffset;
  l.file_header = kNtOffset + 4;
  l.optional_header = l.file_header + sizeof(EFI_IMAGE_FILE_HEADER);
  l.section_table = l.optional_header + sizeof(EFI_IMAGE_OPTIONAL_HEADER64);
  l.section_count = sections.size();
  uint32_t headers =
      AlignUp((uint32_t)(l.section_table + sections.size() * sizeof(EFI_IMAGE_SECTION_HEADER)),
              kFileAlignment);

  uint32_t rva = kSectionAlignment, file = headers;
  uint32_t code_size = 0, data_size = 0;
  for (SectionPlan &s : sections) {
    s.rva = rva;
    s.file_offset = file;
    uint32_t raw = AlignUp((uint32_t)s.data.size(), kFileAlignment);
    (s.characteristics & EFI_IMAGE_SCN_CNT_CODE ? code_size : data_size) += raw;
    rva += AlignUp((uint32_t)s.data.size(), kSectionAlignment);
    file += raw;
  }
  Bytes out(file, 0);

  EFI_IMAGE_DOS_HEADER dos{};
  dos.e_magic = EFI_IMAGE_DOS_SIGNATURE;
  dos.e_cblp = 0x90;
  dos.e_cp = 3;
  dos.e_cparhdr = 4;
  dos.e_maxalloc = 0xFFFF;
  dos.e_sp = 0xB8;
  dos.e_lfarlc = 0x40;
  dos.e_lfanew = kNtOffset;
  Put(&out, 0, dos);
  memcpy(out.data() + sizeof(dos), kDosStub, sizeof(kDosStub));
  memcpy(out.data() + sizeof(dos) + sizeof(kDosStub), kDosMessage, sizeof(kDosMessage) - 1);

  const SectionPlan *debug = nullptr, *reloc = nullptr;
  for (const SectionPlan &s : sections) {
    if (!strcmp(s.name, ".rdata")) debug = &s;
    if (!strcmp(s.name, ".reloc")) reloc = &s;
  }

  EFI_IMAGE_NT_HEADERS64 nt{};
  nt.Signature = EFI_IMAGE_NT_SIGNATURE;
  nt.FileHeader.Machine = spec.machine;
  nt.FileHeader.NumberOfSections = (uint16_t)sections.size();
  nt.FileHeader.SizeOfOptionalHeader = sizeof(EFI_IMAGE_OPTIONAL_HEADER64);
  nt.FileHeader.Characteristics =
      EFI_IMAGE_FILE_EXECUTABLE_IMAGE | EFI_IMAGE_FILE_LINE_NUMS_STRIPPED |
      EFI_IMAGE_FILE_LARGE_ADDRESS_AWARE | (spec.relocations ? 0 : EFI_IMAGE_FILE_RELOCS_STRIPPED);
  EFI_IMAGE_OPTIONAL_HEADER64 &o = nt.OptionalHeader;
  o.Magic = EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  o.MajorLinkerVersion = 1;
  o.SizeOfCode = code_size;
  o.SizeOfInitializedData = data_size;
  o.AddressOfEntryPoint = sections[0].rva;
  o.BaseOfCode = sections[0].rva;
  o.ImageBase = 0;
  o.SectionAlignment = kSectionAlignment;
  o.FileAlignment = kFileAlignment;
  o.SizeOfImage = rva;
  o.SizeOfHeaders = headers;
  o.Subsystem = spec.subsystem;
  o.NumberOfRvaAndSizes = EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES;
  if (debug)
    o.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_DEBUG] = {debug->rva,
                                                        sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY)};
  if (reloc)
    o.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC] = {reloc->rva,
                                                            (uint32_t)reloc->data.size()};
  Put(&out, kNtOffset, nt);

  for (size_t i = 0; i < sections.size(); i++) {
    const SectionPlan &s = sections[i];
    EFI_IMAGE_SECTION_HEADER sh{};
    memcpy(sh.Name, s.name, strlen(s.name));
    sh.VirtualSize = (uint32_t)s.data.size();
    sh.VirtualAddress = s.rva;
    sh.SizeOfRawData = AlignUp((uint32_t)s.data.size(), kFileAlignment);
    sh.PointerToRawData = s.file_offset;
    sh.Characteristics = s.characteristics;
    Put(&out, l.section_table + i * sizeof(sh), sh);
    memcpy(out.data() + s.file_offset, s.data.data(), s.data.size());
  }
  if (debug) {
    EFI_IMAGE_DEBUG_DIRECTORY_ENTRY entry{};
    entry.Type = EFI_IMAGE_DEBUG_TYPE_CODEVIEW;
    entry.SizeOfData = (uint32_t)(sizeof(EFI_IMAGE_DEBUG_CODEVIEW_RSDS_ENTRY) + pdb.size() + 1);
    entry.RVA = debug->rva + sizeof(entry);
    entry.FileOffset = debug->file_offset + sizeof(entry);
    Put(&out, debug->file_offset, entry);
    l.debug_directory = debug->file_offset;
    l.codeview = entry.FileOffset;
  }
  if (reloc) l.relocations = reloc->file_offset;
  l.text = sections[0].file_offset;
  l.entry_rva = o.AddressOfEntryPoint;
  l.size_of_image = o.SizeOfImage;
  if (layout) *layout = l;
  return out;
}

}  // namespace fwtools
