// EFI_CONSOLE_CONTROL_PROTOCOL: the console splitter's switch between the text screen and
// the graphics screen, and the input lock. In text mode the text console is drawn on the
// display; in graphics mode the display belongs to whoever draws with the graphics output
// and text output is kept but not shown. LockStdIn withholds every key from the console's
// readers until the password has been typed, followed by Enter.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiConsoleControlProtocolGuid = {
    0xF42F7782, 0x012E, 0x4C12, {0x99, 0x56, 0x49, 0xF9, 0x43, 0x04, 0xF7, 0x21}};

typedef enum {
  EfiConsoleControlScreenText,
  EfiConsoleControlScreenGraphics,
  EfiConsoleControlScreenMaxValue
} EFI_CONSOLE_CONTROL_SCREEN_MODE;

struct EFI_CONSOLE_CONTROL_PROTOCOL;

// Any output pointer may be null.
typedef EFI_STATUS(EFIAPI *EFI_CONSOLE_CONTROL_PROTOCOL_GET_MODE)(EFI_CONSOLE_CONTROL_PROTOCOL *This,
                                                                 EFI_CONSOLE_CONTROL_SCREEN_MODE *Mode,
                                                                 BOOLEAN *GopUgaExists OPTIONAL,
                                                                 BOOLEAN *StdInLocked OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_CONSOLE_CONTROL_PROTOCOL_SET_MODE)(EFI_CONSOLE_CONTROL_PROTOCOL *This,
                                                                 EFI_CONSOLE_CONTROL_SCREEN_MODE Mode);
typedef EFI_STATUS(EFIAPI *EFI_CONSOLE_CONTROL_PROTOCOL_LOCK_STD_IN)(EFI_CONSOLE_CONTROL_PROTOCOL *This,
                                                                    CHAR16 *Password);

struct EFI_CONSOLE_CONTROL_PROTOCOL {
  EFI_CONSOLE_CONTROL_PROTOCOL_GET_MODE GetMode;
  EFI_CONSOLE_CONTROL_PROTOCOL_SET_MODE SetMode;
  EFI_CONSOLE_CONTROL_PROTOCOL_LOCK_STD_IN LockStdIn;
};
static_assert(sizeof(EFI_CONSOLE_CONTROL_PROTOCOL) == 24);
