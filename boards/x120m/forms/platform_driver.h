// The board's platform driver, as the simulated machine runs it from the firmware volume:
// it publishes the board's form sets with their strings and serves their buffer and
// name/value varstores from NVRAM through EFI_HII_CONFIG_ACCESS_PROTOCOL, on two driver
// handles (the platform's own and the onboard network controller's). The network
// controller's network boot switch is interactive: its driver rebuilds the controller's
// form when it changes (see board_forms.h).
#pragma once

#include <cstddef>

#include "uefi/uefi.h"

namespace fwtools {
class HiiFormsDriver;
}

namespace x120m {

// The module name of the driver's PE image (its CodeView name), as the firmware volume and
// the simulator's native-image registry know it.
inline constexpr const char *kPlatformDriverModuleName = "X120mPlatform";

EFI_STATUS EFIAPI PlatformDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The forms drivers the entry installed on the running machine (null before it ran).
inline constexpr size_t kPlatformFormsDriver = 0;
inline constexpr size_t kNetworkFormsDriver = 1;
fwtools::HiiFormsDriver *BoardFormsDriver(size_t which);

}  // namespace x120m
