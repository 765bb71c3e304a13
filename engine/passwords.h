// The password record, variable index 5: 40 bytes of user password, 40 bytes of
// administrator password and one more byte, 81 in all. Anything not exactly 81 bytes long
// is treated as "no passwords set".
#pragma once

#include "uefi/uefi.h"

#define PASSWORD_RECORD_SIZE 81
#define PASSWORD_FIELD_SIZE 40
#define PASSWORD_QUIET_BOOT_OFFSET 80

typedef struct {
  BOOLEAN User;           // the first field holds a password
  BOOLEAN Administrator;  // the second field holds one
} PASSWORD_INSTALLED_STATE;

// Which fields of the cached record are set.
PASSWORD_INSTALLED_STATE GetPasswordInstalledState(VOID);

// --- Prompts and hook members -----------------------------------------------------------

// The password encoding, in place over Size bytes: a-z upper-cased, then character j - 1
// XORed with the low 16 bits of j * K for every position. Default and member of the
// encode-password hook (Context = the buffer, Value = its size in bytes).
VOID EncodePassword(VOID *Buffer, UINT64 Size);
// Member of the post-password hook: asks for the user password at power-on when the
// platform wants it. Non-zero when a password was accepted.
UINT8 CheckUserPasswordAtPost(VOID);
// The prompt itself (the post-password hook's default).
UINT8 CheckPasswordAtPost(VOID);
// Default and member of the before-setup hook: the administrator password at setup entry.
VOID CheckPasswordOnSetupEntry(VOID);
