// EFI_DEVICE_PATH_TO_TEXT_PROTOCOL of the simulated machine, over the machine's own
// device-path text converter (device_path_text.h).
#pragma once

#include "uefi/protocol/device_path_to_text.h"

namespace host {

void InitDevicePathToText(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *protocol);

}  // namespace host
