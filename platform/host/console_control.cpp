// The console splitter's text/graphics switch and input lock.
#include "platform/host/console_control.h"

#include "platform/host/graphics_console.h"
#include "platform/host/key_input.h"

namespace host {

// Exposes console control as a C-style protocol table whose static entry points recover the object
// from This and forward to its members. The screen mode is kept here and passed on to the graphics
// console, while the lock state stays with the key input, which GetMode asks on each call.
ConsoleControl::ConsoleControl(GraphicsConsole &graphics, KeyInput &keys) : graphics_(graphics), keys_(keys) {
  instance_.owner = this;
  instance_.protocol.GetMode = &GetModeThunk;
  instance_.protocol.SetMode = &SetModeThunk;
  instance_.protocol.LockStdIn = &LockStdInThunk;
}

// Works only on the pointer protocol() hands out: a copy of the protocol structure has no owner
// field behind it.
ConsoleControl *ConsoleControl::From(EFI_CONSOLE_CONTROL_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}
EFI_STATUS EFIAPI ConsoleControl::GetModeThunk(EFI_CONSOLE_CONTROL_PROTOCOL *This,
                                               EFI_CONSOLE_CONTROL_SCREEN_MODE *mode, BOOLEAN *gop_exists,
                                               BOOLEAN *locked) {
  ConsoleControl *c = From(This);
  return c ? c->GetMode(mode, gop_exists, locked) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI ConsoleControl::SetModeThunk(EFI_CONSOLE_CONTROL_PROTOCOL *This,
                                               EFI_CONSOLE_CONTROL_SCREEN_MODE mode) {
  ConsoleControl *c = From(This);
  return c ? c->SetMode(mode) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI ConsoleControl::LockStdInThunk(EFI_CONSOLE_CONTROL_PROTOCOL *This, CHAR16 *password) {
  ConsoleControl *c = From(This);
  return c ? c->LockStdIn(password) : EFI_INVALID_PARAMETER;
}

EFI_STATUS ConsoleControl::GetMode(EFI_CONSOLE_CONTROL_SCREEN_MODE *mode, BOOLEAN *gop_exists,
                                   BOOLEAN *locked) const {
  // Each output is optional; a null pointer skips just that answer.
  if (mode) *mode = mode_;
  if (gop_exists) *gop_exists = TRUE;
  if (locked) *locked = keys_.locked() ? TRUE : FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleControl::SetMode(EFI_CONSOLE_CONTROL_SCREEN_MODE mode) {
  // The unsigned cast also turns away negative values: -1 becomes 0xFFFFFFFF. A refused mode
  // leaves the current one standing.
  if ((unsigned)mode >= (unsigned)EfiConsoleControlScreenMaxValue) return EFI_INVALID_PARAMETER;
  mode_ = mode;
  // Runs even when the mode is unchanged.
  graphics_.SetEnabled(mode == EfiConsoleControlScreenText);
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleControl::LockStdIn(const CHAR16 *password) { return keys_.Lock(password); }

}  // namespace host
