// A run of text that is visible on the graphical screen: what it says and the screen
// rectangle it was drawn in. The simulator's scripts find graphical pages by these.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct ScreenText {
  std::u16string text;
  int32_t x = 0, y = 0;          // top-left pixel on the screen
  int32_t width = 0, height = 0; // pixels
};

}  // namespace host
