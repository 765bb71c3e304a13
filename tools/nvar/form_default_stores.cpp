// The board's default stores from its forms (see form_default_stores.h).
#include "tools/nvar/form_default_stores.h"

#include <cstdio>
#include <cstring>

#include "platform/host/board.h"
#include "uefi/ifr.h"

namespace fwtools {

namespace {

std::string Hex(const Bytes &bytes) {
  std::string out;
  char b[3];
  for (uint8_t v : bytes) {
    snprintf(b, sizeof(b), "%02X", v);
    out += b;
  }
  return out;
}

}  // namespace

NvarImage BuildFormDefaultStore(const std::vector<Bytes> &package_lists, DefaultClass which) {
  NvarStoreBuilder store;
  std::vector<std::pair<EFI_GUID, std::string>> added;
  for (const Bytes &list : package_lists) {
    for (const FormsVarstore &v : ReadFormsVarstores(list)) {
      if (v.kind == FormsVarstore::NameValue) continue;  // names are variables of their own
      // A varstore that several form sets declare is one variable: the first declaration
      // gives its defaults, as the first record of a name is the one a lookup finds.
      bool seen = false;
      for (const auto &[guid, name] : added) seen |= name == v.name && memcmp(&guid, &v.guid, sizeof(EFI_GUID)) == 0;
      if (seen) continue;
      added.push_back({v.guid, v.name});
      store.AddVariable(std::u16string(v.name.begin(), v.name.end()), v.guid, VarstoreDefaultImage(list, v, which));
    }
  }
  return store.Build();
}

std::vector<std::string> FormDefaultStoreSeedLines(const std::vector<Bytes> &package_lists) {
  std::string guid = host::GuidToString(kDefaultStoreVariableGuid);
  std::vector<std::string> lines;
  const std::pair<const char *, DefaultClass> stores[] = {{"StdDefaults", DefaultClass::Standard},
                                                          {"MfgDefaults", DefaultClass::Manufacturing}};
  for (auto [name, which] : stores)
    lines.push_back(guid + " " + name + " " + std::to_string(kDefaultStoreAttributes) + " hex:" +
                    Hex(BuildFormDefaultStore(package_lists, which).bytes));
  return lines;
}

}  // namespace fwtools
