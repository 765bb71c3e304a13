// fw-pewrap: writes the minimal PE32+ image that stands for a module of this process.
//
//   fw-pewrap --name NAME [--subsystem driver|application|runtime-driver|N]
//             [--machine x64|N] [--no-debug] [--no-relocations] --out FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/fv/pe_writer.h"

using namespace fwtools;

namespace {

// Errors travel as BuildError up to main, which prints the message and returns 1.
[[noreturn]] void Fail(const std::string &message) {
  throw BuildError(message);
}

// Base 0 lets the prefix choose the radix: "10" is 10, "0x10" is 16 and "010" is 8. Empty text,
// trailing characters and results above 0xFFFF are rejected.
uint16_t ParseU16(const std::string &text, const char *what) {
  char *end = nullptr;
  unsigned long v = strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || v > 0xFFFF)
    Fail(std::string("bad ") + what + " \"" + text + "\"");
  return (uint16_t)v;
}

int Run(int argc, char **argv) {
  PeImageSpec spec;
  std::string out_path;
  for (int i = 1; i < argc; i++) {
    std::string opt = argv[i];
    // Takes the next argument and advances the loop's own index, so the value is not then read as
    // an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(opt + " needs a value");
      return argv[++i];
    };
    if (opt == "--name") {
      spec.name = value();
    } else if (opt == "--subsystem") {
      std::string v = value();
      if (v == "application")
        spec.subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
      else if (v == "driver")
        spec.subsystem = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
      else if (v == "runtime-driver")
        spec.subsystem = EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER;
      else
        spec.subsystem = ParseU16(v, "subsystem");
    } else if (opt == "--machine") {
      std::string v = value();
      spec.machine = v == "x64" ? (uint16_t)IMAGE_FILE_MACHINE_X64 : ParseU16(v, "machine");
    } else if (opt == "--no-debug") {
      spec.debug_directory = false;
    } else if (opt == "--no-relocations") {
      spec.relocations = false;
    } else if (opt == "--out") {
      out_path = value();
    } else {
      // Help and unknown options both print the usage text, but help returns 0 at once, before
      // --out is required.
      fprintf(stderr,
              "usage: fw-pewrap --name NAME [--subsystem driver|application|runtime-driver|N]\n"
              "                 [--machine x64|N] [--no-debug] [--no-relocations] --out FILE\n");
      if (opt == "--help" || opt == "-h") return 0;
      Fail("unknown option " + opt);
    }
  }
  if (out_path.empty()) Fail("--out FILE is required");
  // The image is built before the output is opened, since opening truncates: a failed build, such
  // as one with no module name, leaves an existing file untouched.
  Bytes image = BuildPe32Image(spec);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char *>(image.data()), (std::streamsize)image.size()))
    Fail("cannot write " + out_path);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const BuildError &e) {
    fprintf(stderr, "fw-pewrap: %s\n", e.what());
    return 1;
  }
}
