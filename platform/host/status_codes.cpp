// The status-code protocol: records every report and writes debug messages to the log.
#include "platform/host/status_codes.h"

#include <cstring>

#include "platform/host/log.h"
#include "platform/host/machine.h"

namespace host {

// Records the status codes reported to a machine and writes them to its log. A call enters through
// the static thunk, which finds the current machine and hands the report to that machine's
// instance; there the type and data decide between decoding a debug message and logging plain
// numbers. Both ways end in `reports_`, from which the query methods answer until Clear empties
// it.
StatusCodes::StatusCodes(Log &log) : log_(log) {
  protocol_.ReportStatusCode = &ReportThunk;
}

EFI_STATUS EFIAPI StatusCodes::ReportThunk(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value,
                                           UINT32 instance, EFI_GUID *caller,
                                           EFI_STATUS_CODE_DATA *data) {
  Machine *machine = Machine::current();
  if (!machine) return EFI_NOT_READY;
  return machine->status_codes.ReportStatusCode(type, value, instance, caller, data);
}

// Reads the text of a debug record, bounded by the sizes its header gives. False when the
// data is not a debug record at all.
bool StatusCodes::DecodeDebug(const EFI_STATUS_CODE_DATA *data, Report *report) {
  EFI_STATUS_CODE_DATA header;
  memcpy(&header, data, sizeof(header));
  if (!EfiGuidEqual(&header.Type, &gEfiStatusCodeDataTypeDebugGuid)) return false;
  // A malformed record still counts as a debug report, with empty text and error level 0, so the
  // caller does not log it as a plain status code.
  if (header.HeaderSize < sizeof(EFI_STATUS_CODE_DATA) || header.Size < sizeof(UINT32)) {
    log_.Write("debug", "malformed debug record (header size %u, size %u)", header.HeaderSize,
               header.Size);
    report->is_debug = true;
    return true;
  }
  const uint8_t *payload = reinterpret_cast<const uint8_t *>(data) + header.HeaderSize;
  memcpy(&report->error_level, payload, sizeof(UINT32));
  const char *text = reinterpret_cast<const char *>(payload + sizeof(UINT32));
  // With Size 10 the text has 6 bytes of room: "hello" and its terminator give length 5, six
  // letters without a terminator give length 6.
  size_t room = header.Size - sizeof(UINT32);
  const void *end = memchr(text, 0, room);
  size_t length = end ? (size_t)(static_cast<const char *>(end) - text) : room;
  report->debug_text.assign(text, length);
  report->is_debug = true;
  return true;
}

EFI_STATUS StatusCodes::ReportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value,
                                         UINT32 instance, const EFI_GUID *caller,
                                         const EFI_STATUS_CODE_DATA *data) {
  Report report;
  report.type = type;
  report.value = value;
  report.instance = instance;
  bool debug =
      (type & EFI_STATUS_CODE_TYPE_MASK) == EFI_DEBUG_CODE && data && DecodeDebug(data, &report);
  if (debug) {
    // One log line per line of the message.
    size_t start = 0;
    const std::string &text = report.debug_text;
    // "a\nb\n" logs "a" and "b": after the second newline `start` equals the size, so no empty
    // third line follows. An empty line in the middle is logged.
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      size_t stop = nl == std::string::npos ? text.size() : nl;
      log_.WriteRaw("debug", text.substr(start, stop - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  } else {
    log_.Write("status", "status code type 0x%08X value 0x%08X instance %u", type, value, instance);
  }
  reports_.push_back(std::move(report));
  return EFI_SUCCESS;
}

bool StatusCodes::HasValue(EFI_STATUS_CODE_VALUE value) const {
  for (const Report &r : reports_) {
    if (r.value == value) return true;
  }
  return false;
}

std::vector<std::string> StatusCodes::DebugLines() const {
  std::vector<std::string> lines;
  for (const Report &r : reports_) {
    if (!r.is_debug) continue;
    // Works on a copy, so the stored report keeps its line end. Newlines inside the text stay, and
    // a message of two lines is one entry here.
    std::string text = r.debug_text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace host
