// Fuzz target: the '|'-separated list of removable-media image paths that a special item's
// record carries in the engine data. Each path must be copied whole into its buffer of
// SPECIAL_ITEM_BOOT_PATH_CHARS characters and a terminator, or skipped; the walk must stay
// inside the list and always move on.
//
// Input: the list, two bytes a unit, in a buffer of exactly that size (no terminator), so
// AddressSanitizer sees any read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/model/node_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t units = size / 2;
  std::vector<CHAR16> list(units);
  if (units != 0) memcpy(list.data(), data, units * 2);
  UINTN cursor = 0;
  std::vector<CHAR16> path(SPECIAL_ITEM_BOOT_PATH_CHARS + 1);
  BOOLEAN fits = FALSE;
  while (NextSpecialItemPath(list.data(), units, &cursor, path.data(), &fits)) {
    if (cursor > units) abort();
    if (fits) {
      size_t length = 0;
      while (length <= SPECIAL_ITEM_BOOT_PATH_CHARS && path[length] != 0) length++;
      if (length == 0 || length > SPECIAL_ITEM_BOOT_PATH_CHARS) abort();
    }
    if (units == 0) abort();
  }
  return 0;
}
