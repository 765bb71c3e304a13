// The status-code protocol of the simulated machine: every report is recorded; debug
// reports carry the driver's formatted message, which goes to the machine's log.
//
// A debug report is an EFI_DEBUG_CODE whose data has the type
// gEfiStatusCodeDataTypeDebugGuid: after the data header (HeaderSize bytes) come Size
// bytes holding the u32 error level and the terminated ASCII text. The text is read within
// those Size bytes only; one without a terminator ends at the last byte. Every line of it
// goes to the log area "debug". Other reports are logged (area "status") as
// "status code type 0x... value 0x... instance N".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/protocol/status_code.h"

namespace host {

class Log;

class StatusCodes {
 public:
  struct Report {
    EFI_STATUS_CODE_TYPE type;
    EFI_STATUS_CODE_VALUE value;
    UINT32 instance;
    std::string debug_text;  // debug reports only, as sent
    UINT32 error_level = 0;
    bool is_debug = false;
  };

  explicit StatusCodes(Log &log);
  EFI_STATUS_CODE_PROTOCOL *protocol() { return &protocol_; }
  EFI_STATUS ReportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value,
                              UINT32 instance, const EFI_GUID *caller,
                              const EFI_STATUS_CODE_DATA *data);
  const std::vector<Report> &reports() const { return reports_; }
  bool HasValue(EFI_STATUS_CODE_VALUE value) const;
  // The text of every debug report in order, without its line end.
  std::vector<std::string> DebugLines() const;
  void Clear() { reports_.clear(); }

 private:
  // The protocol's entry: reaches the current machine's instance.
  static EFI_STATUS EFIAPI ReportThunk(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value,
                                       UINT32 instance, EFI_GUID *caller,
                                       EFI_STATUS_CODE_DATA *data);
  bool DecodeDebug(const EFI_STATUS_CODE_DATA *data, Report *report);

  EFI_STATUS_CODE_PROTOCOL protocol_;
  std::vector<Report> reports_;
  Log &log_;
};

}  // namespace host
