// PE/COFF validation: the images the tools write pass; damage to each header field the
// loader relies on is refused, as malformed or as an image this machine cannot run.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/host/pe_image.h"
#include "tools/fv/pe_writer.h"

namespace {

using fwtools::Bytes;
using fwtools::PeLayout;
using host::PeCheck;

// Builds small x64 images in memory, passes them to host::ValidatePeImage and compares the
// verdict, the error text and the extracted facts with what was built. The PeLayout that
// BuildPe32Image fills in holds file offsets of the headers and tables. Opt and Section turn it
// into the offset of one header field, and Put overwrites the bytes there, in host byte order and
// without a bounds check. One test takes images as built, one damages a single spot per case, and
// one cuts the file short.
template <typename T>
void Put(Bytes &b, size_t offset, T value) {
  memcpy(b.data() + offset, &value, sizeof(T));
}

// The result is an offset into the file, not an RVA, and fits only the image whose build filled in
// `l`.
size_t Opt(const PeLayout &l, size_t field) {
  return l.optional_header + field;
}
// Section headers are 40 bytes each and follow one another without gaps; `index` counts from 0.
size_t Section(const PeLayout &l, size_t index, size_t field) {
  return l.section_table + index * sizeof(EFI_IMAGE_SECTION_HEADER) + field;
}

// A macro, because offsetof needs a member name and a function cannot take one. The offsets are
// those of the 64-bit (PE32+) header.
#define OPT(field) offsetof(EFI_IMAGE_OPTIONAL_HEADER64, field)
#define SEC(field) offsetof(EFI_IMAGE_SECTION_HEADER, field)

}  // namespace

TEST(PeValidation, ImagesFromTheWriterAreValid) {
  struct Case {
    fwtools::PeImageSpec spec;
    // Empty for NoDebug although its spec has a name: the module name has to come from the image's
    // debug data.
    const char *module;
    // Leaving out the debug data or the relocations costs one section each, hence 2 instead of 3.
    size_t sections;
  } cases[] = {
      {{"FwSetup", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER}, "FwSetup", 3},
      {{"BootLoader", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION}, "BootLoader", 3},
      {{"Runtime", EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER}, "Runtime", 3},
      {{"NoDebug", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, IMAGE_FILE_MACHINE_X64, false, true},
       "",
       2},
      {{"NoRelocs", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, IMAGE_FILE_MACHINE_X64, true, false},
       "NoRelocs",
       2},
  };
  for (const Case &c : cases) {
    PeLayout layout;
    Bytes image = fwtools::BuildPe32Image(c.spec, &layout);
    host::PeImageInfo info;
    std::string error;
    // ASSERT, because the checks below read `info`, which is only meaningful after an Ok.
    ASSERT_EQ(host::ValidatePeImage(image.data(), image.size(), &info, &error), PeCheck::Ok)
        << c.spec.name << error;
    EXPECT_EQ(info.module_name, c.module);
    EXPECT_EQ(info.subsystem, c.spec.subsystem);
    EXPECT_EQ(info.sections.size(), c.sections);
    EXPECT_EQ(info.entry_rva, layout.entry_rva);
    EXPECT_EQ(info.size_of_image, layout.size_of_image);
    EXPECT_TRUE(info.relocations.empty()) << "padding entries only";
    // An empty module name means there is no program-database path to compare.
    if (*c.module) {
      EXPECT_EQ(info.pdb_path, std::string(c.module) + ".pdb");
    }
  }
}

TEST(PeValidation, DamageToEachHeaderFieldIsRefused) {
  // The damage functions capture `l` by reference, so it must be filled in before they run and
  // outlive `cases`.
  PeLayout l;
  const Bytes good =
      fwtools::BuildPe32Image({"FwSetup", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER}, &l);
  // Positions in the section table, from 0. The cases that move rdata put it at 0x2100, off the
  // alignment, and at 0x1000, where the section before it already lies.
  const size_t rdata = 1, reloc = 2;
  // Each case aims at one check and has to get past the ones before it. For example, SizeOfImage
  // 0x3800 is no multiple of the 0x1000 section alignment, while 0x3000 is one and so reaches the
  // comparison with the end of the last section.
  struct Case {
    const char *what;
    std::function<void(Bytes &)> damage;
    // Unsupported is expected for a foreign machine type or subsystem, Malformed for everything
    // else in the table.
    PeCheck expected;
    // Must occur in the error text. Many cases share the verdict Malformed, so only this tells
    // which check refused the image.
    const char *message;
  } cases[] = {
      {"MZ signature", [&](Bytes &b) { b[0] = 'X'; }, PeCheck::Malformed, "\"MZ\""},
      {"e_lfanew past the file", [&](Bytes &b) { Put<uint32_t>(b, 0x3C, 0x10000); },
       PeCheck::Malformed, "e_lfanew"},
      {"e_lfanew inside the MS-DOS header", [&](Bytes &b) { Put<uint32_t>(b, 0x3C, 0x20); },
       PeCheck::Malformed, "e_lfanew"},
      {"PE signature", [&](Bytes &b) { b[l.nt_headers + 1] = 'X'; }, PeCheck::Malformed,
       "\"PE\\0\\0\""},
      {"IA32 machine", [&](Bytes &b) { Put<uint16_t>(b, l.file_header, IMAGE_FILE_MACHINE_I386); },
       PeCheck::Unsupported, "machine type 0x014C"},
      {"ARM64 machine",
       [&](Bytes &b) { Put<uint16_t>(b, l.file_header, IMAGE_FILE_MACHINE_ARM64); },
       PeCheck::Unsupported, "is not x64"},
      {"not marked executable",
       [&](Bytes &b) {
         // 0x20 leaves bit 0x0002, the executable-image flag, clear.
         Put<uint16_t>(b, l.file_header + offsetof(EFI_IMAGE_FILE_HEADER, Characteristics), 0x20);
       },
       PeCheck::Malformed, "executable image"},
      {"optional header too small",
       [&](Bytes &b) {
         // The fixed part of a PE32+ optional header takes 112 bytes, so 100 cannot hold it.
         Put<uint16_t>(b, l.file_header + offsetof(EFI_IMAGE_FILE_HEADER, SizeOfOptionalHeader),
                       100);
       },
       PeCheck::Malformed, "optional header of 100 bytes"},
      {"PE32 magic", [&](Bytes &b) { Put<uint16_t>(b, Opt(l, OPT(Magic)), 0x10B); },
       PeCheck::Malformed, "magic 0x10B"},
      {"17 data directories",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(NumberOfRvaAndSizes)), 17); },
       PeCheck::Malformed, "data directories"},
      {"ROM subsystem", [&](Bytes &b) { Put<uint16_t>(b, Opt(l, OPT(Subsystem)), 13); },
       PeCheck::Unsupported, "subsystem 13"},
      {"Windows subsystem", [&](Bytes &b) { Put<uint16_t>(b, Opt(l, OPT(Subsystem)), 2); },
       PeCheck::Unsupported, "subsystem 2"},
      {"file alignment not a power of two",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(FileAlignment)), 0x300); }, PeCheck::Malformed,
       "alignment"},
      {"section alignment below file alignment",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(SectionAlignment)), 0x100); },
       PeCheck::Malformed, "alignment"},
      {"SizeOfImage off the alignment",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(SizeOfImage)), 0x3800); }, PeCheck::Malformed,
       "SizeOfImage 0x3800"},
      {"SizeOfImage short of the last section",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(SizeOfImage)), 0x3000); }, PeCheck::Malformed,
       "past SizeOfImage"},
      {"no sections",
       [&](Bytes &b) {
         Put<uint16_t>(b, l.file_header + offsetof(EFI_IMAGE_FILE_HEADER, NumberOfSections), 0);
       },
       PeCheck::Malformed, "0 sections"},
      {"section table past the headers",
       [&](Bytes &b) {
         // 40 headers of 40 bytes make a table of 1,600 bytes, too long for the space
         // SizeOfHeaders covers.
         Put<uint16_t>(b, l.file_header + offsetof(EFI_IMAGE_FILE_HEADER, NumberOfSections), 40);
       },
       PeCheck::Malformed, "SizeOfHeaders"},
      {"SizeOfHeaders short of the table",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(SizeOfHeaders)), 0x100); }, PeCheck::Malformed,
       "SizeOfHeaders 0x100"},
      {"section off the alignment",
       [&](Bytes &b) { Put<uint32_t>(b, Section(l, rdata, SEC(VirtualAddress)), 0x2100); },
       PeCheck::Malformed, "section alignment"},
      {"overlapping sections",
       [&](Bytes &b) { Put<uint32_t>(b, Section(l, rdata, SEC(VirtualAddress)), 0x1000); },
       PeCheck::Malformed, "overlaps"},
      {"section data past the file",
       [&](Bytes &b) { Put<uint32_t>(b, Section(l, reloc, SEC(PointerToRawData)), 0x10000); },
       PeCheck::Malformed, "runs past the"},
      {"section data off the file alignment",
       [&](Bytes &b) { Put<uint32_t>(b, Section(l, reloc, SEC(PointerToRawData)), 0x610); },
       PeCheck::Malformed, "file alignment"},
      {"entry point outside the sections",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(AddressOfEntryPoint)), 0x5000); },
       PeCheck::Malformed, "entry point RVA 0x5000"},
      {"entry point in the headers",
       [&](Bytes &b) { Put<uint32_t>(b, Opt(l, OPT(AddressOfEntryPoint)), 0); }, PeCheck::Malformed,
       "entry point"},
      {"relocation directory outside section data",
       [&](Bytes &b) {
         // A directory entry begins with its RVA, so this moves the directory and keeps its size.
         Put<uint32_t>(b, Opt(l, OPT(DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC])), 0x3800);
       },
       PeCheck::Malformed, "relocation directory"},
      {"relocation block of size zero", [&](Bytes &b) { Put<uint32_t>(b, l.relocations + 4, 0); },
       PeCheck::Malformed, "relocation block"},
      {"relocation block past its directory",
       [&](Bytes &b) { Put<uint32_t>(b, l.relocations + 4, 64); }, PeCheck::Malformed,
       "relocation block"},
      {"relocation type", [&](Bytes &b) { Put<uint16_t>(b, l.relocations + 8, 0x5000); },
       PeCheck::Malformed, "relocation type 5"},
      {"relocation outside the image",
       [&](Bytes &b) {
         // A relocation block holds its page RVA at +0, its size in bytes at +4 and 16-bit entries
         // from +8.
         Put<uint32_t>(b, l.relocations, 0x3000);
         // The top 4 bits are the type, the low 12 the offset: type 10 (a 64-bit fixup) at 0x3000
         // + 0xFFC = 0x3FFC. Its 8 bytes would end at 0x4004, so it starts inside the image and
         // ends outside.
         Put<uint16_t>(b, l.relocations + 8, 0xAFFC);
       },
       PeCheck::Malformed, "outside the image"},
      {"debug directory of partial entries",
       [&](Bytes &b) {
         // + 4 skips the RVA to reach the directory's size. A debug entry takes 28 bytes, so 27 is
         // not a whole number of entries.
         Put<uint32_t>(b, Opt(l, OPT(DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_DEBUG])) + 4, 27);
       },
       PeCheck::Malformed, "debug directory"},
      {"CodeView data outside the sections",
       [&](Bytes &b) {
         // The directory itself stays intact, so validation gets as far as the data its entry
         // points to.
         Put<uint32_t>(b, l.debug_directory + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, RVA),
                       0x9000);
       },
       PeCheck::Malformed, "CodeView data"},
      {"program-database name without terminator",
       [&](Bytes &b) {
         // The size depends on the length of the path, so it is read from the image first. One
         // byte less leaves the final null outside the recorded data, though the file still
         // contains it.
         size_t at = l.debug_directory + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, SizeOfData);
         uint32_t size;
         memcpy(&size, b.data() + at, 4);
         Put<uint32_t>(b, at, size - 1);
       },
       PeCheck::Malformed, "not null-terminated"},
  };
  for (const Case &c : cases) {
    // A fresh copy, so that damage does not carry over into the next case.
    Bytes image = good;
    c.damage(image);
    host::PeImageInfo info;
    std::string error;
    EXPECT_EQ(host::ValidatePeImage(image.data(), image.size(), &info, &error), c.expected)
        << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": got \"" << error << "\"";
  }
}

TEST(PeValidation, EveryTruncatedCopyIsMalformed) {
  const Bytes good =
      fwtools::BuildPe32Image({"FwSetup", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER});
  // Starts with an empty file and stops one byte short of the full one, which is valid. This
  // relies on the writer leaving no bytes at the end that the validator could do without.
  for (size_t n = 0; n < good.size(); n++) {
    Bytes cut(good.begin(), good.begin() + n);
    std::string error;
    // The null `info` asks for the verdict alone. ASSERT ends the loop at the first length with a
    // wrong verdict and prints it.
    ASSERT_EQ(host::ValidatePeImage(cut.data(), cut.size(), nullptr, &error), PeCheck::Malformed)
        << n;
    EXPECT_FALSE(error.empty());
  }
}
