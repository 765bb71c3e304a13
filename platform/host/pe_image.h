// PE/COFF validation of UEFI images (the PE/COFF specification and UEFI 2.x section 2.1.1):
// the MS-DOS header and e_lfanew, the PE signature, an x64 COFF header, a PE32+ optional
// header, the section table and every section against the file and the image size, the
// entry point, and the base-relocation and debug directories. The result describes the
// image for the loader, with the CodeView program-database name when there is one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/pe_coff.h"

namespace host {

struct PeSection {
  std::string name;
  uint32_t virtual_address = 0;
  uint32_t virtual_size = 0;  // extent in memory (SizeOfRawData when the header says 0)
  uint32_t raw_offset = 0;
  uint32_t raw_size = 0;  // bytes copied from the file (the rest is zero)
  uint32_t characteristics = 0;
};

struct PeRelocation {
  uint32_t rva;
  uint8_t type;  // EFI_IMAGE_REL_BASED_*
};

struct PeImageInfo {
  uint16_t machine = 0;
  uint16_t subsystem = 0;
  uint64_t image_base = 0;
  uint32_t size_of_image = 0;
  uint32_t size_of_headers = 0;
  uint32_t entry_rva = 0;
  std::vector<PeSection> sections;
  std::vector<PeRelocation> relocations;  // ABSOLUTE padding entries left out
  std::string pdb_path;                   // from the CodeView RSDS record, or empty
  std::string module_name;                // the PDB file name without directories and extension
};

enum class PeCheck {
  Ok,
  Malformed,    // not a valid PE/COFF image (LoadImage: EFI_LOAD_ERROR)
  Unsupported,  // a valid image this machine cannot run (wrong machine or subsystem)
};

// Validates `size` bytes at `data`. On failure *error says which field is wrong and why.
PeCheck ValidatePeImage(const uint8_t *data, size_t size, PeImageInfo *info, std::string *error);

}  // namespace host
