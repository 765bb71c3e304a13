// The monitor's identification block: a 128-byte VESA E-EDID base block (structure
// version 1.4) for a digital flat panel whose native resolution is its preferred timing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/display_config.h"

namespace host {

// The block of a monitor with the native resolution, manufacturer id (three letters A-Z)
// and name (up to 13 printable characters) of `config`. The first detailed timing is the
// native mode at 60 Hz with reduced blanking (the feature byte marks it preferred); the
// other descriptors are the range limits, the name and the serial number text. The
// established timings name the classic modes at 60 Hz up to the native size. The last
// byte makes the block sum to 0 modulo 256.
std::vector<uint8_t> BuildEdidBlock(const DisplayConfig &config);

}  // namespace host
