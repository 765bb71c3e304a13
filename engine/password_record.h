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
