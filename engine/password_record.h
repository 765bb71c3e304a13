// The password record: variable index 5, 81 bytes: the user password (40 bytes), the
// administrator password (40 bytes) and one further byte. A record of any other size
// counts as having no password installed.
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
