// Letter case of UCS-2 texts.
#include "forms/text_case.h"

VOID UpperCaseWide(CHAR16 *Text, UINTN Count) {
  if (!Text) return;
  for (UINTN i = 0; i < Count && Text[i]; i++) {
    if (Text[i] >= u'a' && Text[i] <= u'z') Text[i] = (CHAR16)(Text[i] - u'a' + u'A');
  }
}
