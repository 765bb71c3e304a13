// What the board's display is made of, from the [display] section of board.ini:
//
//   [display]
//   gop-modes = 1024x768 800x600 ...  graphics output modes, in mode-number order (the key
//                                     may be repeated; lists add up). Each at least
//                                     640x480 (it must hold the 80 x 25 text mode) and at
//                                     most 7680x4320.
//   gop-mode = N | WxH                the mode the graphics output starts in (default 0)
//   edid-native = WxH | none          the monitor's native resolution, as its EDID's
//                                     preferred timing names it; none: no EDID
//   monitor-name = TEXT               up to 13 printable ASCII characters
//   monitor-vendor = ABC              the EDID manufacturer id, three letters A-Z
//   text-modes = 80x25 80x50 100x31   text console modes (COLUMNSxROWS), in mode-number
//                                     order; mode 0 must be 80x25. A mode is usable when
//                                     its cells (8 x 19 pixels) fit the current graphics
//                                     mode
//   text-mode = N | CxR               the text mode the console starts in (default 0)
//
// A board without the section gets the defaults below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/board.h"

namespace host {

struct Resolution {
  uint32_t width = 0, height = 0;
  bool operator==(const Resolution &) const = default;
};

struct TextModeSize {
  uint32_t columns = 0, rows = 0;
  bool operator==(const TextModeSize &) const = default;
};

struct DisplayConfig {
  std::vector<Resolution> gop_modes = {{1024, 768}, {800, 600}, {640, 480}, {1280, 1024}, {1920, 1080}};
  uint32_t gop_mode = 0;
  bool has_edid = true;
  Resolution edid_native = {1920, 1080};
  std::string monitor_name = "ZEP Display";
  std::string monitor_vendor = "ZEP";
  std::vector<TextModeSize> text_modes = {{80, 25}, {80, 50}, {100, 31}};
  uint32_t text_mode = 0;
};

// Limits of the modes a board may list.
inline constexpr uint32_t kMaxDisplayWidth = 7680, kMaxDisplayHeight = 4320;
inline constexpr uint32_t kMinDisplayWidth = 640, kMinDisplayHeight = 480;
inline constexpr uint32_t kMaxTextColumns = 960, kMaxTextRows = 227;

// Reads the [display] keys of `board` (kept in board.raw) over the defaults. False with a
// message naming the key when a value is malformed or the modes do not go together.
bool ParseDisplayConfig(const BoardDescription &board, DisplayConfig *config, std::string *error);

// "1024x768" -> {1024, 768}; false unless both numbers are decimal and non-zero.
bool ParseResolution(const std::string &text, uint32_t *first, uint32_t *second);

}  // namespace host
