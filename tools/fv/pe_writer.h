// PE32+ writer of the firmware-volume tools: a real, minimal UEFI image (MS-DOS stub, PE
// signature, COFF header, PE32+ optional header, .text, .rdata with a debug directory
// whose CodeView "RSDS" record names "<Name>.pdb", and .reloc). The entry point is
// `mov rax, EFI_UNSUPPORTED; ret`, harmless should real firmware ever run it; the
// simulated machine finds the in-process module by the PDB name instead.
#pragma once

#include <cstdint>
#include <string>

#include "tools/fv/sections.h"
#include "uefi/pe_coff.h"

namespace fwtools {

struct PeImageSpec {
  std::string name;  // module name; the CodeView record names "<name>.pdb"
  uint16_t subsystem = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
  uint16_t machine = IMAGE_FILE_MACHINE_X64;
  bool debug_directory = true;
  bool relocations = true;
};

// Where the writer put each record (file offsets), for tools and tests that look at or
// change single fields.
struct PeLayout {
  size_t nt_headers = 0;       // PE signature
  size_t file_header = 0;      // EFI_IMAGE_FILE_HEADER
  size_t optional_header = 0;  // EFI_IMAGE_OPTIONAL_HEADER64
  size_t section_table = 0;    // first EFI_IMAGE_SECTION_HEADER
  size_t section_count = 0;
  size_t text = 0;             // raw data of .text (the entry code)
  size_t debug_directory = 0;  // 0 without one
  size_t codeview = 0;         // the RSDS record
  size_t relocations = 0;      // 0 without them
  uint32_t entry_rva = 0;
  uint32_t size_of_image = 0;
};

Bytes BuildPe32Image(const PeImageSpec &spec, PeLayout *layout = nullptr);

}  // namespace fwtools
