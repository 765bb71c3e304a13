// PNG output of frame-buffer pixels (32-bit B,G,R,reserved in memory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

bool WritePng(const std::string &path, uint32_t width, uint32_t height,
              const std::vector<uint32_t> &pixels, std::string *error);

}  // namespace sim
