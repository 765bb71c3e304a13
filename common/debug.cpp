// The debug print: formats into a fixed buffer and hands the text to the status-code
// protocol as a debug record (PI volume 3, "Status code data": a data header followed by
// the record's own bytes). The protocol is looked up on first use and kept.
#include "common/debug.h"

#include <string.h>

#include "common/format.h"
#include "common/globals.h"

namespace {

EFI_STATUS_CODE_PROTOCOL *mStatusCode = nullptr;

// The record handed to the protocol: header, error level, then the terminated text.
struct DEBUG_MESSAGE_RECORD {
  EFI_DEBUG_INFO_RECORD Info;
  CHAR8 Text[DEBUG_MESSAGE_BUFFER_SIZE];
};
static_assert(offsetof(DEBUG_MESSAGE_RECORD, Text) == sizeof(EFI_DEBUG_INFO_RECORD));
static_assert(sizeof(DEBUG_MESSAGE_RECORD) == 24 + DEBUG_MESSAGE_BUFFER_SIZE);
// Header.Size is 16 bits wide.
static_assert(sizeof(UINT32) + DEBUG_MESSAGE_BUFFER_SIZE <= MAX_UINT16);

constexpr UINTN kOverflowMarkLength = sizeof(DEBUG_OVERFLOW_MARK) - 1;
static_assert(kOverflowMarkLength < DEBUG_MESSAGE_BUFFER_SIZE);

EFI_STATUS LocateStatusCode(EFI_STATUS_CODE_PROTOCOL **Protocol) {
  if (mStatusCode == nullptr) {
    if (gBS == nullptr) return EFI_NOT_READY;
    VOID *Interface = nullptr;
    EFI_STATUS Status =
        gBS->LocateProtocol(&gEfiStatusCodeRuntimeProtocolGuid, nullptr, &Interface);
    if (EFI_ERROR(Status)) return Status;
    if (Interface == nullptr) return EFI_NOT_FOUND;
    mStatusCode = (EFI_STATUS_CODE_PROTOCOL *)Interface;
  }
  *Protocol = mStatusCode;
  return EFI_SUCCESS;
}

}  // namespace

VOID ForgetStatusCodeProtocol(VOID) {
  mStatusCode = nullptr;
}

EFI_STATUS ReportStatusCodeValue(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                 UINT32 Instance, EFI_STATUS_CODE_DATA *Data) {
  EFI_STATUS_CODE_PROTOCOL *Protocol = nullptr;
  EFI_STATUS Status = LocateStatusCode(&Protocol);
  if (EFI_ERROR(Status)) return Status;
  return Protocol->ReportStatusCode(Type, Value, Instance, nullptr, Data);
}

VOID PrintDebugMessage(UINTN ErrorLevel, const CHAR8 *Format, ...) {
  EFI_STATUS_CODE_PROTOCOL *Protocol = nullptr;
  if (Format == nullptr || EFI_ERROR(LocateStatusCode(&Protocol))) return;

  DEBUG_MESSAGE_RECORD Record;
  va_list Args;
  va_start(Args, Format);
  UINTN Needed = MeasureAsciiFormatV(Format, Args);
  UINTN Length = FormatAsciiStringV(Record.Text, sizeof(Record.Text), Format, Args);
  va_end(Args);
  if (Needed > Length) {
    // Cut: the mark takes the last characters before the terminator.
    Length = sizeof(Record.Text) - 1;
    memcpy(Record.Text + Length - kOverflowMarkLength, DEBUG_OVERFLOW_MARK, kOverflowMarkLength);
    Record.Text[Length] = 0;
  }

  Record.Info.Header.HeaderSize = (UINT16)sizeof(EFI_STATUS_CODE_DATA);
  Record.Info.Header.Size = (UINT16)(sizeof(Record.Info.ErrorLevel) + Length + 1);
  Record.Info.Header.Type = gEfiStatusCodeDataTypeDebugGuid;
  Record.Info.ErrorLevel = (UINT32)ErrorLevel;
  Protocol->ReportStatusCode(EFI_DEBUG_CODE, EFI_SOFTWARE_DXE_BS_DRIVER | EFI_DC_UNSPECIFIED, 0,
                             nullptr, &Record.Info.Header);
}
