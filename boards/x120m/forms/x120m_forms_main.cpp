// x120m-forms: the board's form sets as files.
//
//   x120m-forms --package-lists DIR   one package-list file per form set (x120m-N.hpk)
//   x120m-forms --nvram-seed          the NVRAM seed lines of the variables the forms store
//                                     into, holding their standard defaults
//   x120m-forms --default-stores      the NVRAM seed lines of "StdDefaults" and "MfgDefaults":
//                                     variable-store images of the forms' standard and
//                                     manufacturing defaults
#include <cstdio>
#include <fstream>
#include <string>

#include "boards/x120m/forms/board_forms.h"
#include "platform/host/board.h"
#include "tools/ifr/model/hii_forms_driver.h"
#include "tools/nvar/form_default_stores.h"

namespace {

std::string Hex(const fwtools::Bytes &bytes) {
  std::string out;
  char b[3];
  for (uint8_t v : bytes) {
    snprintf(b, sizeof(b), "%02X", v);
    out += b;
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc >= 2 ? argv[1] : "";
  std::vector<fwtools::Bytes> lists = x120m::BoardFormPackageLists();
  if (mode == "--package-lists" && argc == 3) {
    for (size_t i = 0; i < lists.size(); i++) {
      std::string path = std::string(argv[2]) + "/x120m-" + std::to_string(i + 1) + ".hpk";
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char *>(lists[i].data()), std::streamsize(lists[i].size()));
      if (!out) {
        fprintf(stderr, "x120m-forms: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (mode == "--nvram-seed" && argc == 2) {
    for (const fwtools::Bytes &list : lists) {
      for (const fwtools::FormsVarstore &v : fwtools::ReadFormsVarstores(list)) {
        std::string guid = host::GuidToString(v.guid);
        if (v.kind == fwtools::FormsVarstore::NameValue) {
          // Each name is a variable of its own, named by its string in the list.
          for (auto [name, bytes] : fwtools::NameValueDefaults(list, v))
            printf("%s @%u 7 hex:%s\n", guid.c_str(), name, Hex(bytes).c_str());
          continue;
        }
        uint32_t attributes = v.kind == fwtools::FormsVarstore::Efi ? v.attributes : 7;
        printf("%s %s %u hex:%s\n", guid.c_str(), v.name.c_str(), attributes,
               Hex(fwtools::VarstoreDefaultImage(list, v)).c_str());
      }
    }
    return 0;
  }
  if (mode == "--default-stores" && argc == 2) {
    for (const std::string &line : fwtools::FormDefaultStoreSeedLines(lists)) printf("%s\n", line.c_str());
    return 0;
  }
  fprintf(stderr, "usage: x120m-forms --package-lists DIR | --nvram-seed | --default-stores\n");
  return 2;
}
