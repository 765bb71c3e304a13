// Everything a boot-service driver needs to start: base types, status codes, the system
// table with its service tables, device paths and the hardware-access functions.
// Protocol headers (uefi/protocol/...) are included where they are used.
#pragma once

#include "uefi/base.h"
#include "uefi/device_path.h"
#include "uefi/hardware.h"
#include "uefi/status.h"
#include "uefi/system_table.h"
#include "uefi/time.h"
