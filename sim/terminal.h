// The headless console: the text console mirrored in the terminal and keys read from it.
//
// While the screen is in graphics mode the terminal shows the texts of the graphical
// screen instead, each roughly where it stands, so a user without a display sees the
// sign-on prompt and the setup pages.
//
// On a terminal the mirror redraws the rows that changed with ANSI sequences, in the
// console's colours, on the alternate screen; when standard output is not a terminal it
// writes each changed row that is not blank as a plain line. Keys come from standard input
// when it is a terminal, which is put into raw mode (no echo, no line editing; Ctrl-C
// still interrupts) for the boot. Escape sequences of arrows, Home, End, Insert, Delete,
// Page Up/Down and F1-F12 (xterm, VT220 and Linux console forms, with xterm's modifier
// parameter) become UEFI scan codes; DEL and BS are Backspace, CR and LF Enter, Ctrl with
// a letter that letter with the control shift state, ESC followed by a character that
// character with Alt; a lone ESC is the Escape key once nothing follows it for 50 ms.
//
// The terminal's settings are restored on every way out: at the end of the boot, when a
// signal ends the process (the handlers TerminalGuard installs), and by the parent after
// each boot (so a crashed boot cannot leave the terminal raw).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/input.h"
#include "platform/host/screen_text.h"

namespace host {
class TextConsole;
}

namespace sim {

// Terminal bytes to keys.
class TerminalKeyDecoder {
 public:
  // Decodes what it can; an incomplete escape sequence or UTF-8 character waits for more.
  void Feed(const char *data, size_t size, std::vector<host::HostKey> *keys);
  // Nothing more came: what waits is decoded as it stands (a lone ESC is the Escape key).
  void Flush(std::vector<host::HostKey> *keys);
  bool pending() const { return !pending_.empty(); }

 private:
  // Decodes one key from the start of pending_; the bytes it took, or 0 when incomplete.
  size_t DecodeOne(bool final, host::HostKey *key);
  std::string pending_;
};

// The console's grid as terminal output.
class TerminalMirror {
 public:
  explicit TerminalMirror(bool ansi) : ansi_(ansi) {}
  // What brings the terminal up to the grid: changed rows only.
  std::string Update(const host::TextConsole &text);
  // What brings the terminal up to the graphical screen's texts, each placed in a grid of
  // COLUMNS by ROWS cells where it stands on a screen of the given size.
  std::string UpdateTexts(const std::vector<host::ScreenText> &texts, uint32_t screen_width, uint32_t screen_height,
                          uint32_t columns, uint32_t rows);
  std::string Begin() const;  // ANSI: alternate screen, cleared, cursor hidden
  std::string End() const;    // ANSI: colours reset, cursor shown, main screen back

 private:
  std::string UpdateGrid(uint32_t columns, uint32_t rows, const std::vector<std::u16string> &chars,
                         const std::vector<std::string> &attributes, bool cursor_visible, int32_t cursor_column,
                         int32_t cursor_row);

  bool ansi_;
  uint32_t columns_ = 0, rows_ = 0;
  std::vector<std::u16string> chars_;
  std::vector<std::string> attributes_;
  int32_t cursor_column_ = -1, cursor_row_ = -1;
  bool cursor_visible_ = false;
};

// The parent's hold on the terminal: saves its settings (when standard input is a
// terminal), restores them when a signal ends the process, and on Restore.
class TerminalGuard {
 public:
  TerminalGuard();
  ~TerminalGuard();
  // After a boot: the settings as they were, and, after a crash, the main screen back.
  void Restore(bool crashed);
};

}  // namespace sim
