// x120m-boot-media: the board's boot media and boot options, made at build time from
// board.ini with the same storage description and device-path builders the simulated
// machine uses.
//
//   x120m-boot-media --board SOURCE/board.ini --static-seed SOURCE/nvram-seed.txt --out DIR
//
// Into DIR (the build's board directory) it writes:
//   - every directory that a partition's `content = dir:PATH` names, with the PE32+
//     OS-loader applications its `files = PATH=MODULE ...` key lists (each a foreign
//     image named MODULE, placed at the \ path PATH), then DIR/disks/.stamp;
//   - DIR/nvram-seed.txt: the static seed lines followed by the generated Boot####,
//     BootOrder and LegacyDevOrder lines.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/board.h"
#include "platform/host/boot_option_config.h"
#include "platform/host/storage_config.h"
#include "tools/fv/pe_writer.h"

namespace fs = std::filesystem;

namespace {

bool ReadText(const std::string &path, std::string *text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

bool WriteBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)out;
}

// The files a partition lists: PATH=MODULE words.
bool WriteLoaders(const host::BoardDescription &board, const host::DiskConfig &disk,
                  const host::PartitionConfig &part, std::string *error) {
  std::error_code ec;
  fs::create_directories(part.content_path, ec);
  if (ec) {
    *error = "cannot create " + part.content_path + ": " + ec.message();
    return false;
  }
  auto it = board.raw.find("disk:" + disk.name + ":" + std::to_string(part.number) + ".files");
  if (it == board.raw.end()) return true;
  for (const std::string &value : it->second) {
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
      size_t eq = word.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == word.size() || word[0] != '\\') {
        *error = "[disk:" + disk.name + ":" + std::to_string(part.number) + "] files: '" + word +
                 "' is not \\PATH=MODULE";
        return false;
      }
      std::string path = word.substr(1, eq - 1), module = word.substr(eq + 1);
      for (char &c : path) c = c == '\\' ? '/' : c;
      fs::path target = fs::path(part.content_path) / path;
      fs::create_directories(target.parent_path(), ec);
      fwtools::Bytes image = fwtools::BuildPe32Image({module, EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION});
      if (ec || !WriteBytes(target, std::string(image.begin(), image.end()))) {
        *error = "cannot write " + target.string();
        return false;
      }
    }
  }
  return true;
}

int Run(int argc, char **argv) {
  std::string board_file, static_seed, out_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--board")
      board_file = argv[i + 1];
    else if (opt == "--static-seed")
      static_seed = argv[i + 1];
    else if (opt == "--out")
      out_dir = argv[i + 1];
  }
  if (board_file.empty() || static_seed.empty() || out_dir.empty()) {
    fprintf(stderr,
            "usage: x120m-boot-media --board board.ini --static-seed nvram-seed.txt --out DIR\n");
    return 2;
  }
  std::string text, seed, error;
  if (!ReadText(board_file, &text) || !ReadText(static_seed, &seed)) {
    fprintf(stderr, "x120m-boot-media: cannot read %s or %s\n", board_file.c_str(),
            static_seed.c_str());
    return 1;
  }
  // Paths in the description are taken relative to the output directory, where the
  // machine reads the board. The description names the seed this tool writes there, so
  // on a fresh build the static lines stand in for it until the full seed is written.
  std::error_code ec;
  fs::create_directories(fs::path(out_dir) / "disks", ec);
  if (!fs::exists(fs::path(out_dir) / "nvram-seed.txt") &&
      !WriteBytes(fs::path(out_dir) / "nvram-seed.txt", seed)) {
    fprintf(stderr, "x120m-boot-media: cannot write into %s\n", out_dir.c_str());
    return 1;
  }
  host::BoardDescription board;
  host::StorageConfig storage;
  host::BootConfig boot;
  if (!host::ParseBoardDescription(text, out_dir, &board, &error) ||
      !host::ParseStorageConfig(board, &storage, &error) ||
      !host::ParseBootConfig(board, storage, &boot, &error)) {
    fprintf(stderr, "x120m-boot-media: %s\n", error.c_str());
    return 1;
  }
  for (const host::DiskConfig &disk : storage.disks) {
    for (const host::PartitionConfig &part : disk.partitions) {
      if (part.content != host::PartitionContent::Directory) continue;
      if (!WriteLoaders(board, disk, part, &error)) {
        fprintf(stderr, "x120m-boot-media: %s\n", error.c_str());
        return 1;
      }
    }
  }
  std::string lines = seed;
  if (!lines.empty() && lines.back() != '\n') lines += "\n";
  lines += "# Generated by x120m-boot-media from board.ini: the boot options and their order.\n";
  lines += host::BootSeedLines(boot);
  std::vector<host::SeedVariable> check;
  if (!host::ParseNvramSeed(lines, "nvram-seed.txt", &check, &error)) {
    fprintf(stderr, "x120m-boot-media: the generated seed does not read back: %s\n", error.c_str());
    return 1;
  }
  if (!WriteBytes(fs::path(out_dir) / "nvram-seed.txt", lines) ||
      !WriteBytes(fs::path(out_dir) / "disks" / ".stamp", "")) {
    fprintf(stderr, "x120m-boot-media: cannot write into %s\n", out_dir.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception &e) {
    fprintf(stderr, "x120m-boot-media: %s\n", e.what());
    return 1;
  }
}
