// fw-fvbuild: builds a firmware volume from files and sections named on the command line.
//
//   fw-fvbuild --out FILE [volume options] (--file GUID:TYPE [file options] [sections])...
//
// Volume options:
//   --fv-name GUID        extended header naming the volume
//   --block-size N        block size (default 0x1000)
//   --size N              volume size (default: the smallest whole number of blocks)
//   --erase-polarity 0|1  value of erased bits (default 1)
//   --attributes N        volume attributes (the erase-polarity and alignment bits are
//                         set by the tool)
// File options (apply to the file started last):
//   --align N  --checksum  --fixed  --large
//   --data FILE           contents of a file without sections (type raw)
// Sections, in order, of the file started last:
//   --pe32 FILE  --te FILE  --raw FILE  --fv FILE  --depex FILE|true
//   --freeform GUID:FILE  --ui NAME  --version BUILD:TEXT
//   --lzma ... --end        LZMA-compressed GUID-defined encapsulation
//   --compress ... --end    compression section (not compressed)
//   --guided GUID ... --end GUID-defined encapsulation needing no processing
// TYPE is a number or one of raw, freeform, security-core, pei-core, dxe-core, peim,
// driver, combined-peim-driver, application, mm, fv-image. Numbers are decimal or 0x hex.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/fv/guid_text.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"

using namespace fwtools;

namespace {

[[noreturn]] void Fail(const std::string &message) {
  throw BuildError(message);
}

Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t ParseNumber(const std::string &text, const char *what) {
  if (text.empty()) Fail(std::string("missing ") + what);
  char *end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text.c_str(), &end, 0);
  if (errno || *end != '\0' || text[0] == '-')
    Fail(std::string("bad ") + what + " \"" + text + "\"");
  return v;
}

EFI_GUID ParseGuidArg(const std::string &text) {
  EFI_GUID g;
  if (!ParseGuidText(text, &g)) Fail("bad GUID \"" + text + "\"");
  return g;
}

EFI_FV_FILETYPE ParseFileType(const std::string &text) {
  static const std::map<std::string, EFI_FV_FILETYPE> kNames = {
      {"raw", EFI_FV_FILETYPE_RAW},
      {"freeform", EFI_FV_FILETYPE_FREEFORM},
      {"security-core", EFI_FV_FILETYPE_SECURITY_CORE},
      {"pei-core", EFI_FV_FILETYPE_PEI_CORE},
      {"dxe-core", EFI_FV_FILETYPE_DXE_CORE},
      {"peim", EFI_FV_FILETYPE_PEIM},
      {"driver", EFI_FV_FILETYPE_DRIVER},
      {"combined-peim-driver", EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER},
      {"application", EFI_FV_FILETYPE_APPLICATION},
      {"mm", EFI_FV_FILETYPE_MM},
      {"fv-image", EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE}};
  auto it = kNames.find(text);
  if (it != kNames.end()) return it->second;
  uint64_t v = ParseNumber(text, "file type");
  if (v == 0 || v > 0xFF) Fail("file type " + text + " is out of range");
  return (EFI_FV_FILETYPE)v;
}

// Splits "A:B" at the first colon.
std::pair<std::string, std::string> SplitPair(const std::string &text, const char *what) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) Fail(std::string(what) + " \"" + text + "\" needs the form A:B");
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// An encapsulation being collected: its kind and the sections inside so far.
struct Group {
  enum Kind { File, Lzma, Compress, Guided } kind;
  EFI_GUID guid{};
  std::vector<Bytes> sections;
};

Bytes CloseGroup(const Group &g) {
  Bytes stream = SectionStream(g.sections);
  switch (g.kind) {
    case Group::Lzma:
      return LzmaSection(stream);
    case Group::Compress:
      return CompressionSection(stream);
    case Group::Guided:
      return GuidDefinedSection(g.guid, 0, stream);
    case Group::File:
      break;
  }
  return stream;
}

void Usage() {
  fprintf(stderr,
          "usage: fw-fvbuild --out FILE [--fv-name GUID] [--block-size N] [--size N]\n"
          "                  [--erase-polarity 0|1] [--attributes N]\n"
          "                  (--file GUID:TYPE [--align N] [--checksum] [--fixed] [--large]\n"
          "                   [--data FILE | sections...])...\n"
          "sections: --pe32 FILE --te FILE --raw FILE --fv FILE --depex FILE|true\n"
          "          --freeform GUID:FILE --ui NAME --version BUILD:TEXT\n"
          "          --lzma ... --end  --compress ... --end  --guided GUID ... --end\n");
}

int Run(int argc, char **argv) {
  VolumeSpec volume;
  std::string out_path;
  std::vector<Group> groups;  // groups[0] is the current file's top-level stream
  bool file_has_data = false;

  auto finish_file = [&]() {
    if (groups.empty()) return;
    if (groups.size() > 1) Fail("an encapsulation is not closed with --end");
    if (!file_has_data) volume.files.back().data = SectionStream(groups[0].sections);
    groups.clear();
  };
  auto current = [&](const std::string &option) -> Group & {
    if (groups.empty()) Fail(option + " comes before the first --file");
    if (file_has_data) Fail(option + ": the file already has --data contents");
    return groups.back();
  };

  for (int i = 1; i < argc; i++) {
    std::string opt = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(opt + " needs a value");
      return argv[++i];
    };
    if (opt == "--help" || opt == "-h") {
      Usage();
      return 0;
    } else if (opt == "--out") {
      out_path = value();
    } else if (opt == "--fv-name") {
      volume.name = ParseGuidArg(value());
    } else if (opt == "--block-size") {
      volume.block_size = (uint32_t)ParseNumber(value(), "block size");
    } else if (opt == "--size") {
      volume.size = ParseNumber(value(), "volume size");
    } else if (opt == "--erase-polarity") {
      volume.erase_polarity = ParseNumber(value(), "erase polarity") != 0;
    } else if (opt == "--attributes") {
      volume.attributes = (uint32_t)ParseNumber(value(), "attributes");
    } else if (opt == "--file") {
      finish_file();
      auto [guid, type] = SplitPair(value(), "--file");
      FileSpec f;
      f.name = ParseGuidArg(guid);
      f.type = ParseFileType(type);
      volume.files.push_back(f);
      groups.push_back({Group::File, {}, {}});
      file_has_data = false;
    } else if (opt == "--align" || opt == "--checksum" || opt == "--fixed" || opt == "--large") {
      if (volume.files.empty() || groups.empty()) Fail(opt + " comes before the first --file");
      FileSpec &f = volume.files.back();
      if (opt == "--align") f.data_alignment = (uint32_t)ParseNumber(value(), "alignment");
      if (opt == "--checksum") f.checksum = true;
      if (opt == "--fixed") f.fixed = true;
      if (opt == "--large") f.large = true;
    } else if (opt == "--data") {
      if (groups.empty()) Fail("--data comes before the first --file");
      if (groups.size() > 1 || !groups[0].sections.empty()) Fail("--data cannot follow sections");
      volume.files.back().data = ReadFile(value());
      file_has_data = true;
    } else if (opt == "--pe32") {
      current(opt).sections.push_back(Pe32Section(ReadFile(value())));
    } else if (opt == "--te") {
      current(opt).sections.push_back(TeSection(ReadFile(value())));
    } else if (opt == "--raw") {
      current(opt).sections.push_back(RawSection(ReadFile(value())));
    } else if (opt == "--fv") {
      current(opt).sections.push_back(FvImageSection(ReadFile(value())));
    } else if (opt == "--depex") {
      std::string v = value();
      current(opt).sections.push_back(DxeDepexSection(v == "true" ? DepexTrue() : ReadFile(v)));
    } else if (opt == "--freeform") {
      auto [guid, path] = SplitPair(value(), "--freeform");
      current(opt).sections.push_back(FreeformSection(ParseGuidArg(guid), ReadFile(path)));
    } else if (opt == "--ui") {
      current(opt).sections.push_back(UserInterfaceSection(Ucs2FromUtf8(value())));
    } else if (opt == "--version") {
      auto [build, text] = SplitPair(value(), "--version");
      uint64_t n = ParseNumber(build, "build number");
      if (n > 0xFFFF) Fail("build number " + build + " is over 65535");
      current(opt).sections.push_back(VersionSection((uint16_t)n, Ucs2FromUtf8(text)));
    } else if (opt == "--lzma" || opt == "--compress" || opt == "--guided") {
      current(opt);
      Group g{opt == "--lzma"       ? Group::Lzma
              : opt == "--compress" ? Group::Compress
                                    : Group::Guided,
              {},
              {}};
      if (g.kind == Group::Guided) g.guid = ParseGuidArg(value());
      groups.push_back(g);
    } else if (opt == "--end") {
      if (groups.size() < 2) Fail("--end without an open encapsulation");
      Bytes section = CloseGroup(groups.back());
      groups.pop_back();
      groups.back().sections.push_back(section);
    } else {
      Usage();
      Fail("unknown option " + opt);
    }
  }
  finish_file();
  if (out_path.empty()) Fail("--out FILE is required");

  Bytes bytes = BuildVolume(volume);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size()))
    Fail("cannot write " + out_path);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const BuildError &e) {
    fprintf(stderr, "fw-fvbuild: %s\n", e.what());
    return 1;
  }
}
