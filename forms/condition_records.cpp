// The special-item records of the engine data section. GetConditionCompareValue hands out
// a pointer into the section's GUID-keyed table; the record behind it is copied only when
// all of it lies inside the section, so that a table offset pointing near the section's end
// cannot make the copy read past it.
#include "forms/condition_records.h"

#include <string.h>

#include "forms/form_model.h"

namespace {

// True when Size bytes at At lie inside the engine data section. A section whose size is
// not known (0) is trusted, as every reader of the template does; a record must then at
// least lie behind the start of the GUID-keyed table that holds it.
BOOLEAN InsideEngineSection(const UINT8 *At, UINT64 Size) {
  const UINT8 *base = gFormModel.TemplateBase;
  if (!At) return FALSE;
  if (!base || gFormModel.TemplateSize == 0) {
    const UINT8 *table = (const UINT8 *)gFormModel.GuidKeyedTable;
    return table == nullptr || At >= table;
  }
  if (At < base) return FALSE;
  UINT64 offset = (UINT64)(At - base);
  return offset <= gFormModel.TemplateSize && Size <= gFormModel.TemplateSize - offset;
}

}  // namespace

BOOLEAN ReadSpecialItemRecord(const UINT8 *Bytes, SPECIAL_ITEM_RECORD *Out) {
  if (!Out) return FALSE;
  memset(Out, 0, sizeof(*Out));
  if (!InsideEngineSection(Bytes, sizeof(SPECIAL_ITEM_RECORD))) return FALSE;
  memcpy(Out, Bytes, sizeof(*Out));
  // The path list is read as a string later: it ends inside the record whatever it holds.
  Out->PathList[SPECIAL_ITEM_PATH_CHARS - 1] = 0;
  return TRUE;
}
