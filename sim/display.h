// The simulator's screen and keyboard for one boot: a window (SDL2) that shows the frame
// buffer and takes keyboard and mouse, or, headless, the text console mirrored in the
// terminal with keys from the terminal. Either is pumped from a clock listener, at most
// about 60 times a second of real time.
#pragma once

#include <memory>

#include "platform/host/machine.h"

namespace sim {

enum class DisplayMode {
  None,      // nothing shown, no keys (tests)
  Window,    // a window when SDL2 and a display are there, else the terminal
  Headless,  // the terminal
};

class Display {
 public:
  virtual ~Display() = default;
};

// Starts the display of one boot; null for DisplayMode::None. It finds the consoles once
// they are connected.
std::unique_ptr<Display> StartDisplay(host::Machine &machine, DisplayMode mode);

// The window, when this build has SDL2; null with the reason when no window can be
// opened (no display, no SDL2).
std::unique_ptr<Display> StartWindow(host::Machine &machine, std::string *why);
// The terminal mirror and keyboard.
std::unique_ptr<Display> StartTerminal(host::Machine &machine);

}  // namespace sim
