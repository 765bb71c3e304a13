// x120m-engine-data: writes the board's engine data section (the data after the
// freeform section's sub-type GUID) to a file.
#include <cstdio>
#include <exception>
#include <fstream>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/tools/engine_data.h"
#include "tools/ifr/model/form_template.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: x120m-engine-data OUT\n");
    return 2;
  }
  try {
    // The engine's own part, then the template of the board's form sets as the engine's
    // parser makes it.
    fwtools::TemplateModel model = x120m::BoardTemplateModel();
    std::string error;
    if (!fwtools::DeriveFormTemplate(&model, x120m::BoardTemplatePackageLists(), &error)) {
      fprintf(stderr, "x120m-engine-data: %s\n", error.c_str());
      return 1;
    }
    std::vector<uint8_t> bytes = fwtools::BuildEngineDataSection(model);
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
