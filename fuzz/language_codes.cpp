// Fuzz target: "PlatformLangCodes" values through the engine's split into language codes.
// The input is the variable's data, copied into a buffer of exactly its size so that any
// read past it is seen. Every code handed out must lie inside the data before its end or
// first NUL, be 1 to 39 characters long and hold neither ';' nor NUL; the count returned
// must be the number of codes handed out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/option_lists.h"

namespace {

struct Check {
  const CHAR8 *begin;
  const CHAR8 *end;  // the first NUL or the end of the data
  size_t seen;
};

VOID Visit(const CHAR8 *Code, UINTN Length, VOID *Context) {
  Check *check = static_cast<Check *>(Context);
  if (Length == 0 || Length > 39) __builtin_trap();
  if (Code < check->begin || Code + Length > check->end) __builtin_trap();
  for (UINTN i = 0; i < Length; i++)
    if (Code[i] == ';' || Code[i] == 0) __builtin_trap();
  check->seen++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<CHAR8> list(data, data + size);
  const CHAR8 *begin = list.empty() ? nullptr : list.data();
  const CHAR8 *nul = begin ? static_cast<const CHAR8 *>(memchr(begin, 0, size)) : nullptr;
  Check check{begin, nul ? nul : begin + size, 0};
  UINTN count = SplitLanguageCodes(begin, size, Visit, &check);
  if (count != check.seen) __builtin_trap();
  return 0;
}
