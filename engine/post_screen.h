// Console arrival and the post screen. Protocol notifications tell the engine when GOP,
// console control, text in/out and pointer protocols show up; with all four consoles
// present it sets up the post screen: its size, the quiet-boot logo or the text screen,
// the POST password prompt, the key-check timer, the message window and the version line.
#pragma once

#include "uefi/protocol/console_control.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/uefi.h"

#define CONSOLE_BIT_GOP 0x01
#define CONSOLE_BIT_CONSOLE_CONTROL 0x02
#define CONSOLE_BIT_TEXT_IN 0x04
#define CONSOLE_BIT_TEXT_OUT 0x08
#define CONSOLE_BIT_POINTER 0x10
#define CONSOLE_BITS_POST (CONSOLE_BIT_GOP | CONSOLE_BIT_CONSOLE_CONTROL | CONSOLE_BIT_TEXT_IN | CONSOLE_BIT_TEXT_OUT)

// One watched console protocol.
typedef struct {
  EFI_HANDLE Handle;
  EFI_EVENT Event;
  UINT32 Bit;
  EFI_GUID *Guid;
  BOOLEAN NeedsDevicePath;
  VOID *Registration;
  VOID *Interface;
  VOID **PublishedAt;  // where the interface is also published, or null
} CONSOLE_PROTOCOL_RECORD;

extern UINT32 gConsoleBits;
extern BOOLEAN gPostScreenDone;
extern UINT8 gQuietBoot;
extern EFI_CONSOLE_CONTROL_PROTOCOL *gConsoleControl;
extern EFI_GRAPHICS_OUTPUT_PROTOCOL *gScreenGop;
extern EFI_EVENT gKeyCheckTimer;
extern BOOLEAN gLogoShown;
// The sign-on line, made once the screen size is settled (not shown on the post screen).
extern CHAR16 *gSignOnText;

EFI_STATUS RegisterConsoleNotifications(VOID);
VOID EFIAPI ConsoleArrivalNotify(EFI_EVENT Event, VOID *Context);
VOID EFIAPI GopArrivalNotify(EFI_EVENT Event, VOID *Context);
VOID LocateConsoleGop(VOID);
VOID InitPostScreen(VOID);
VOID FinishConsoleArrival(VOID);
EFI_STATUS SelectTextModeForScreen(VOID);
VOID ClearGopScreen(VOID);
VOID ShowBootLogo(VOID);
VOID StartKeyCheckTimer(VOID);
EFI_STATUS PrintPostMessage(const CHAR16 *Text, BOOLEAN NewLine);
VOID ScrollPostWindow(VOID);
VOID RepackPostWindowRows(UINTN NewColumns);
VOID PlacePostWindowBelowLogo(UINTN LogoRows);
VOID FillVersionString(VOID);
EFI_STATUS FormatVersionFromPlatform(CHAR16 **Text);
// Closes the notification events (a failed start gives its registrations back).
VOID CloseConsoleNotifications(VOID);

// A platform protocol that hands out version strings: its fourth function returns ASCII
// text for a code, and code 18 yields the firmware version "M.mm.bbbb.yyyy".
inline EFI_GUID gVersionTextProtocolGuid = {
    0x17843A87, 0x5EC9, 0x4AD4, {0xBE, 0x5E, 0xE9, 0xEE, 0xEA, 0x70, 0x65, 0x25}};
typedef EFI_STATUS(EFIAPI *VERSION_TEXT_OPERATION)(UINTN Code, CHAR8 **Text);
typedef struct {
  VERSION_TEXT_OPERATION Operations[4];
} VERSION_TEXT_PROTOCOL;
