// EFI_STATUS codes (UEFI 2.x appendix D). Errors have the top bit set; warnings do not.
#pragma once

#include "uefi/base.h"

// Splits the 64-bit status space in two: EFIERR sets the top bit of a code, EFI_ERROR tests that
// bit, and EfiStatusName strips it again to index a table of names. Warnings are small positive
// numbers that EFI_ERROR lets pass, so a caller that needs plain success must compare with
// EFI_SUCCESS itself.
#define EFI_MAX_BIT 0x8000000000000000ull
// EFIERR(14), for instance, is 0x800000000000000E.
#define EFIERR(a) ((EFI_STATUS)(EFI_MAX_BIT | (a)))
// Seen as signed, a value with the top bit set is negative, so one comparison catches every error
// code; 0 and the warnings stay at or above zero.
#define EFI_ERROR(s) (((INTN)(EFI_STATUS)(s)) < 0)

#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_LOAD_ERROR EFIERR(1)
#define EFI_INVALID_PARAMETER EFIERR(2)
#define EFI_UNSUPPORTED EFIERR(3)
#define EFI_BAD_BUFFER_SIZE EFIERR(4)
#define EFI_BUFFER_TOO_SMALL EFIERR(5)
#define EFI_NOT_READY EFIERR(6)
#define EFI_DEVICE_ERROR EFIERR(7)
#define EFI_WRITE_PROTECTED EFIERR(8)
#define EFI_OUT_OF_RESOURCES EFIERR(9)
#define EFI_VOLUME_CORRUPTED EFIERR(10)
#define EFI_VOLUME_FULL EFIERR(11)
#define EFI_NO_MEDIA EFIERR(12)
#define EFI_MEDIA_CHANGED EFIERR(13)
#define EFI_NOT_FOUND EFIERR(14)
#define EFI_ACCESS_DENIED EFIERR(15)
#define EFI_NO_RESPONSE EFIERR(16)
#define EFI_NO_MAPPING EFIERR(17)
#define EFI_TIMEOUT EFIERR(18)
#define EFI_NOT_STARTED EFIERR(19)
#define EFI_ALREADY_STARTED EFIERR(20)
#define EFI_ABORTED EFIERR(21)
#define EFI_ICMP_ERROR EFIERR(22)
#define EFI_TFTP_ERROR EFIERR(23)
#define EFI_PROTOCOL_ERROR EFIERR(24)
#define EFI_INCOMPATIBLE_VERSION EFIERR(25)
#define EFI_SECURITY_VIOLATION EFIERR(26)
#define EFI_CRC_ERROR EFIERR(27)
#define EFI_END_OF_MEDIA EFIERR(28)
// The codes jump from 28 to 31 here; the name table below keeps the gap with two null entries.
#define EFI_END_OF_FILE EFIERR(31)
#define EFI_INVALID_LANGUAGE EFIERR(32)
#define EFI_COMPROMISED_DATA EFIERR(33)
#define EFI_IP_ADDRESS_CONFLICT EFIERR(34)
#define EFI_HTTP_ERROR EFIERR(35)

// Warnings reuse the low numbers of the errors: 1 is this warning, while 1 with the top bit set is
// EFI_LOAD_ERROR. Compare whole values, not masked ones.
#define EFI_WARN_UNKNOWN_GLYPH ((EFI_STATUS)1)
#define EFI_WARN_DELETE_FAILURE ((EFI_STATUS)2)
#define EFI_WARN_WRITE_FAILURE ((EFI_STATUS)3)
#define EFI_WARN_BUFFER_TOO_SMALL ((EFI_STATUS)4)
#define EFI_WARN_STALE_DATA ((EFI_STATUS)5)
#define EFI_WARN_FILE_SYSTEM ((EFI_STATUS)6)

// The text a %r conversion prints for a status; unknown codes give null so the caller can
// print the number instead.
static inline const char *EfiStatusName(EFI_STATUS Status) {
  // The position is the code without its top bit, so a new name must go in at its own number, with
  // null for any number skipped.
  static const char *const kErrors[] = {
      "Success",          "Load Error",       "Invalid Parameter", "Unsupported",
      "Bad Buffer Size",  "Buffer Too Small", "Not Ready",         "Device Error",
      "Write Protected",  "Out of Resources", "Volume Corrupt",    "Volume Full",
      "No Media",         "Media changed",    "Not Found",         "Access Denied",
      "No Response",      "No mapping",       "Time out",          "Not started",
      "Already started",  "Aborted",          "ICMP Error",        "TFTP Error",
      "Protocol Error",   "Incompatible Version", "Security Violation", "CRC Error",
      "End of Media",     nullptr,            nullptr,             "End of File",
      "Invalid Language", "Compromised Data", "IP Address Conflict", "HTTP Error"};
  static const char *const kWarnings[] = {nullptr,
                                          "Warning Unknown Glyph",
                                          "Warning Delete Failure",
                                          "Warning Write Failure",
                                          "Warning Buffer Too Small",
                                          "Warning Stale Data",
                                          "Warning File System"};
  if (Status == EFI_SUCCESS) return kErrors[0];
  if (EFI_ERROR(Status)) {
    // EFI_NOT_FOUND becomes 14 here, which picks "Not Found".
    UINTN code = Status & ~EFI_MAX_BIT;
    // The top bit alone gives code 0, which would wrongly read "Success"; it gets null, as do
    // codes from 36 up.
    if (code > 0 && code < sizeof(kErrors) / sizeof(kErrors[0])) return kErrors[code];
    return nullptr;
  }
  if (Status < sizeof(kWarnings) / sizeof(kWarnings[0])) return kWarnings[Status];
  return nullptr;
}
