// Fuzz target: the option texts' colour codes and status markups, which arrive in the
// option strings of other drivers' forms. Each reader must stay inside the text (up to
// and including its terminator) and never give a length that runs past it.
//
// Input: the text, two bytes a unit; the target ends it with a terminator in a buffer of
// exactly that size, so AddressSanitizer sees any read past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/widgets/drop_down.h"
#include "toolkit/widgets/option_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t units = size / 2;
  std::vector<CHAR16> text(units + 1);
  if (units != 0) memcpy(text.data(), data, units * 2);
  text[units] = 0;
  size_t length = 0;
  while (text[length] != 0) length++;
  const CHAR16 *begin = text.data();
  const CHAR16 *end = begin + length;

  OPTION_COLOR_CODE code;
  if (ParseOptionColorCode(begin, &code) && code.Length != 0) {
    if (code.Text < begin || code.Text + code.Length > end) abort();
  }
  (VOID) IsOptionStatusMarkup(begin);
  DROPDOWN_STATUS_MARKUP markup;
  if (ParseDropDownStatusMarkup(begin, &markup) && markup.Length != 0) {
    if (markup.Text < begin || markup.Text + markup.Length > end) abort();
  }
  return 0;
}
