// The debug print of every subsystem. Messages are formatted with the UEFI conventions
// into a fixed buffer and reported as debug status codes; nothing reaches the screen.
#pragma once

#include "uefi/protocol/status_code.h"

// Size of the message buffer, terminator included. An over-long message is cut so that it
// ends with DEBUG_OVERFLOW_MARK: its first DEBUG_MESSAGE_BUFFER_SIZE - 1 - strlen(mark)
// characters are kept, then the mark, then the terminator in the buffer's last byte.
#define DEBUG_MESSAGE_BUFFER_SIZE 2008
#define DEBUG_OVERFLOW_MARK "... DEBUG BUFFER OVERFLOW!!!\n"

// Formats the ASCII message (format.h conventions) and reports it through the status-code
// protocol as EFI_DEBUG_CODE, value EFI_SOFTWARE_DXE_BS_DRIVER | EFI_DC_UNSPECIFIED,
// instance 0, with an EFI_DEBUG_INFO_RECORD (Header.Size counts the bytes after the
// header: the error level and the terminated text) directly followed by the text. Does
// nothing before the boot services are known or while no status-code protocol exists.
VOID PrintDebugMessage(UINTN ErrorLevel, const CHAR8 *Format, ...);

// Reports a status code through the status-code protocol (located on first use and kept;
// a failed look-up is tried again at the next report). EFI_NOT_READY without boot
// services, the look-up's status without the protocol, else the protocol's status.
EFI_STATUS ReportStatusCodeValue(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                 UINT32 Instance, EFI_STATUS_CODE_DATA *Data);

// Drops the kept status-code protocol, so the next report looks it up again through gBS.
// The library constructors and destructors call it.
VOID ForgetStatusCodeProtocol(VOID);

#define DEBUG_PRINT(Level, ...) PrintDebugMessage((Level), __VA_ARGS__)
