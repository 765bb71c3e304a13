// EFI_CONSOLE_CONTROL_PROTOCOL of the console splitter: the screen belongs to the text
// console (text mode: the graphics console draws the cells) or to whoever draws with the
// graphics output (graphics mode: text output goes on into the cell grid but is not
// drawn; back in text mode every cell is drawn again). LockStdIn locks the keyboard
// (see KeyInput::Lock).
#pragma once

#include "uefi/protocol/console_control.h"

namespace host {

class GraphicsConsole;
class KeyInput;

class ConsoleControl {
 public:
  ConsoleControl(GraphicsConsole &graphics, KeyInput &keys);
  ConsoleControl(const ConsoleControl &) = delete;
  ConsoleControl &operator=(const ConsoleControl &) = delete;

  EFI_CONSOLE_CONTROL_PROTOCOL *protocol() { return &instance_.protocol; }
  EFI_CONSOLE_CONTROL_SCREEN_MODE mode() const { return mode_; }

  EFI_STATUS GetMode(EFI_CONSOLE_CONTROL_SCREEN_MODE *mode, BOOLEAN *gop_exists, BOOLEAN *locked) const;
  EFI_STATUS SetMode(EFI_CONSOLE_CONTROL_SCREEN_MODE mode);
  EFI_STATUS LockStdIn(const CHAR16 *password);

 private:
  struct Instance {
    EFI_CONSOLE_CONTROL_PROTOCOL protocol;  // first: the entry points find the object from This
    ConsoleControl *owner;
  };
  static ConsoleControl *From(EFI_CONSOLE_CONTROL_PROTOCOL *This);
  static EFI_STATUS EFIAPI GetModeThunk(EFI_CONSOLE_CONTROL_PROTOCOL *This, EFI_CONSOLE_CONTROL_SCREEN_MODE *mode,
                                        BOOLEAN *gop_exists, BOOLEAN *locked);
  static EFI_STATUS EFIAPI SetModeThunk(EFI_CONSOLE_CONTROL_PROTOCOL *This, EFI_CONSOLE_CONTROL_SCREEN_MODE mode);
  static EFI_STATUS EFIAPI LockStdInThunk(EFI_CONSOLE_CONTROL_PROTOCOL *This, CHAR16 *password);

  GraphicsConsole &graphics_;
  KeyInput &keys_;
  Instance instance_{};
  EFI_CONSOLE_CONTROL_SCREEN_MODE mode_ = EfiConsoleControlScreenText;
};

}  // namespace host
