// The boot and driver option tables.
#include "engine/boot_options.h"

BOOT_OPTION *gBootOptions = nullptr;
UINTN gBootOptionCount = 0;
BOOT_OPTION *gDriverOptions = nullptr;
UINTN gDriverOptionCount = 0;
UINT16 NextFreeBootOptionNumber = 0xFFFF;
UINT16 NextFreeDriverOptionNumber = 0xFFFF;

namespace {
BOOT_OPTION *FindIn(BOOT_OPTION *table, UINTN count, UINT16 number) {
  for (UINTN i = 0; table && i < count; i++) {
    if (table[i].OptionNumber == number) return &table[i];
  }
  return nullptr;
}
}  // namespace

BOOT_OPTION *FindBootOption(UINT16 OptionNumber) { return FindIn(gBootOptions, gBootOptionCount, OptionNumber); }
BOOT_OPTION *FindDriverOption(UINT16 OptionNumber) {
  return FindIn(gDriverOptions, gDriverOptionCount, OptionNumber);
}
