// The password record's installed state.
#include "engine/passwords.h"

#include "engine/variable_cache.h"

namespace {
bool FieldSet(const UINT8 *Field) {
  for (UINTN i = 0; i < PASSWORD_FIELD_SIZE; i++)
    if (Field[i]) return true;
  return false;
}
}  // namespace

PASSWORD_INSTALLED_STATE GetPasswordInstalledState(VOID) {
  PASSWORD_INSTALLED_STATE state = {FALSE, FALSE};
  if (!gVariableCache || GetVariableCount() <= VARIABLE_INDEX_PASSWORDS) return state;
  VALUE_BUFFER &record = gVariableCache[VARIABLE_INDEX_PASSWORDS];
  if (record.Size != PASSWORD_RECORD_SIZE || !record.Buffer) return state;
  state.User = FieldSet(record.Buffer);
  state.Administrator = FieldSet(record.Buffer + PASSWORD_FIELD_SIZE);
  return state;
}

// Placeholders while the prompts are written; replaced by the real prompts.
VOID EncodePassword(VOID *Buffer, UINT64 Size) {}
UINT8 CheckUserPasswordAtPost(VOID) { return 0; }
UINT8 CheckPasswordAtPost(VOID) { return 0; }
VOID CheckPasswordOnSetupEntry(VOID) {}
