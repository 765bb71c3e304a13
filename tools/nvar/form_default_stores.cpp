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

// Variables that forms may declare as varstores but that belong to the firmware, not to
// the forms' settings: the UEFI global variables (BootOrder, PlatformLang and the like) and
// the engine's counts of boot options, boot menu entries, driver options and drivers' form
// sets. Loading
// defaults must never replace them, so the default stores hold no entry for them.
bool IsFirmwareOwnedVarstore(const FormsVarstore &v) {
  static const EFI_GUID kOwned[] = {
      {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}},  // EFI global variables
      {0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}},  // BootManager
      {0x052E6EB0, 0xF240, 0x42C5, {0x83, 0x09, 0x45, 0x87, 0x45, 0x45, 0xC6, 0xB4}},  // BootNowCount
      {0xC0B4FB05, 0x15E5, 0x4588, {0x9F, 0xE9, 0xB3, 0xD3, 0x9C, 0x06, 0x77, 0x15}},  // DriverManager
      {0x3C6E1F52, 0x8A47, 0x4B0D, {0x9E, 0x21, 0x5D, 0x7A, 0x40, 0xC3, 0x16, 0xB8}},  // DriverFormSetCount
  };
  for (const EFI_GUID &g : kOwned)
    if (memcmp(&g, &v.guid, sizeof(EFI_GUID)) == 0) return true;
  return false;
}

}  // namespace

NvarImage BuildFormDefaultStore(const std::vector<Bytes> &package_lists, DefaultClass which) {
  NvarStoreBuilder store;
  std::vector<std::pair<EFI_GUID, std::string>> added;
  for (const Bytes &list : package_lists) {
    for (const FormsVarstore &v : ReadFormsVarstores(list)) {
      if (v.kind == FormsVarstore::NameValue) continue;  // names are variables of their own
      if (IsFirmwareOwnedVarstore(v)) continue;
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
