// The consoles of the simulated machine, installed the way firmware brings them up once
// its drivers are dispatched, so that drivers waiting for them (protocol notifications)
// see them arrive:
//
//   display controller  PciRoot(0x0)/Pci(0x1,0x0)/AcpiAdr(0x80010300)
//                       graphics output, EDID discovered, EDID active
//   mouse               PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)
//                       simple pointer, pointer device
//   input panel         no device path; the on-screen keypad (input_panel.h)
//   console splitter    no device path; console control, then simple text output,
//                       simple text input ex, key code and simple text input (this last)
//
// The system table's console in, console out and standard error are the splitter's (one
// handle for all three) and are set before its text protocols arrive. The text console
// shows in the display's frame buffer through the graphics console, with the system font
// of the HII services (looked up as it draws, so the font may come later).
//
// The consoles live as long as the machine: Machine::screen holds them (its text_rows,
// frame, texts, graphics_mode and text_origin views are filled in here) and they go with
// it. The texts on the graphical screen are the machine's screen_texts, which the display
// keeps current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/console_control.h"
#include "platform/host/display_config.h"
#include "platform/host/glyph_source.h"
#include "platform/host/graphics_console.h"
#include "platform/host/graphics_output_device.h"
#include "platform/host/input_panel.h"
#include "platform/host/key_input.h"
#include "platform/host/pointer_devices.h"
#include "platform/host/text_console.h"

namespace host {

class Machine;

class Consoles {
 public:
  Consoles(Machine &machine, const DisplayConfig &config);
  ~Consoles();
  Consoles(const Consoles &) = delete;
  Consoles &operator=(const Consoles &) = delete;

  Machine &machine() { return machine_; }
  const DisplayConfig &config() const { return config_; }
  TextConsole &text() { return text_; }
  GraphicsConsole &graphics() { return graphics_; }
  GraphicsOutputDevice &display() { return display_; }
  KeyInput &keys() { return keys_; }
  PointerDevices &pointer() { return pointer_; }
  ConsoleControl &control() { return control_; }
  InputPanel &input_panel() { return input_panel_; }

  EFI_HANDLE console_handle() const { return console_handle_; }
  EFI_HANDLE display_handle() const { return display_handle_; }
  EFI_HANDLE pointer_handle() const { return pointer_handle_; }

  // Replaces the font (tests give a font of their own); null returns to the system font.
  void SetGlyphSource(std::unique_ptr<GlyphSource> glyphs);

  // What the screen shows: the text console's rows, and a copy of the frame buffer.
  std::vector<std::u16string> TextRows() const { return text_.Rows(); }
  bool Frame(uint32_t *width, uint32_t *height, std::vector<uint32_t> *pixels) const;

  // Installs the handles in the order above and sets the system table; false with a
  // message when a step is refused.
  bool Install(std::string *error);

 private:
  Machine &machine_;
  DisplayConfig config_;
  GraphicsOutputDevice display_;
  TextConsole text_;
  GraphicsConsole graphics_;
  KeyInput keys_;
  PointerDevices pointer_;
  ConsoleControl control_;
  InputPanel input_panel_;
  std::unique_ptr<GlyphSource> glyphs_;
  std::vector<uint8_t> display_path_, pointer_path_;
  EFI_HANDLE console_handle_ = nullptr, display_handle_ = nullptr, pointer_handle_ = nullptr;
  EFI_HANDLE input_panel_handle_ = nullptr;
  int listener_ = 0;
};

// Builds the consoles from the board's [display] section and installs them on `machine`.
// Null with a message when the section is malformed or an install fails (the machine
// then has no consoles). A second call returns the consoles the machine already has.
Consoles *ConnectConsoles(Machine &machine, std::string *error);
// The consoles of `machine`, or null before ConnectConsoles.
Consoles *FindConsoles(Machine &machine);

}  // namespace host
