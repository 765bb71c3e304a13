// x120m-engine-data: writes the board's engine data section (the data after the
// freeform section's sub-type GUID) to a file.
#include <cstdio>
#include <exception>
#include <fstream>

#include "boards/x120m/tools/engine_data.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: x120m-engine-data OUT\n");
    return 2;
  }
  try {
    std::vector<uint8_t> bytes = fwtools::BuildEngineDataSection(x120m::BoardTemplateModel());
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    if (!out) {
      fprintf(stderr, "x120m-engine-data: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception &e) {
    fprintf(stderr, "x120m-engine-data: %s\n", e.what());
    return 1;
  }
  return 0;
}
