// Choosing the display of a boot.
#include "sim/display.h"

namespace sim {

// Picks the display for a boot: none, a window, or the terminal, which also serves as the fallback
// when no window opens, with the reason logged.
std::unique_ptr<Display> StartDisplay(host::Machine &machine, DisplayMode mode) {
  if (mode == DisplayMode::None) return nullptr;
  if (mode == DisplayMode::Window) {
    std::string why;
    if (std::unique_ptr<Display> window = StartWindow(machine, &why)) return window;
    machine.log.Write("display", "no window (%s): the text console goes to the terminal", why.c_str());
  }
  return StartTerminal(machine);
}

#ifndef FW_HAVE_SDL2
std::unique_ptr<Display> StartWindow(host::Machine &, std::string *why) {
  *why = "this build has no SDL2";
  // Null makes StartDisplay fall back to the terminal.
  return nullptr;
}
#endif

}  // namespace sim
