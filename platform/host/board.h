// The board description: what the simulated machine is made of. It is a text file
// (board.ini in the board's directory) of [section] headers and `key = value` lines; '#'
// starts a comment (outside a quoted value). Every value the machine needs has a typed
// field here; each later part of the machine (displays, disks, network) adds its own
// section.
//
//   [board]            name, firmware-vendor, firmware-revision, boot-mode
//   [time]             start = YYYY-MM-DD HH:MM:SS
//   [firmware]         volume = FILE (repeatable; relative to the board directory)
//   [nvram]            seed = FILE (variables for a machine whose NVRAM file is absent)
//   [ports]            0xPORT = 0xVALUE          (port up to 0xFFFF, value a byte)
//   [mmio]             0xADDRESS = hex bytes     ("DE AD BE EF" or "DEADBEEF")
//   [msr]              0xINDEX = 0xVALUE         (32-bit index, 64-bit value)
//   [cpuid]            0xLEAF[.SUBLEAF] = eax ebx ecx edx
//
// Sections other parts of the machine read from `raw`:
//   [display]          the graphics modes and the monitor (display_config.h)
//   [storage], [disk:NAME], [disk:NAME:N], [legacy], [bbs:N], [images]
//                      the drives, their partitions and contents, the legacy BIOS's BBS
//                      table and what started images do (storage_config.h)
//   [boot-option:XXXX], [boot]
//                      the factory boot options, made into NVRAM seed lines at build
//                      time (boot_option_config.h)
//
// Numbers are decimal or 0x hexadecimal. A value is the rest of the line, trimmed, or a
// quoted string "..." in which \" is a quote and \\ a backslash (any other backslash is
// itself). Texts are UTF-8; those the firmware keeps as UCS-2 (firmware-vendor, variable
// names and utf16 values) may not go beyond U+FFFF. Known keys of [board], [time] and
// [nvram] are given once; a port, MSR or CPUID leaf once; MMIO byte ranges may not
// overlap; a volume is listed once. Unknown sections and keys are accepted and, like
// every key, kept in `raw`.
//
// The NVRAM seed file has one variable per line ('#' comments as above):
//   GUID NAME ATTRIBUTES TYPE:VALUE
// with TYPE one of hex (bytes), u8, u16, u32, u64 (little-endian numbers, comma lists
// allowed), utf16 (a terminated UCS-2 string), ascii (a terminated byte string of 7-bit
// characters). NAME runs to the next blank or is quoted; in it \uXXXX stands for that
// UCS-2 character (as the variable store's listing writes it). String values may be
// quoted. ATTRIBUTES are the UEFI variable attributes: not 0, no bits above 0xFF, runtime
// access only with boot-service access. A GUID and name pair is given once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace host {

struct SeedVariable {
  std::u16string name;
  EFI_GUID guid;
  uint32_t attributes;
  std::vector<uint8_t> data;
};

struct BoardDescription {
  std::string dir;  // where the description was read from; relative paths start here
  std::string name = "ZEP X120M-NOVA SERIES";
  std::u16string firmware_vendor = u"ZEP";
  uint32_t firmware_revision = 0x00010000;
  uint32_t boot_mode = 0;
  EFI_TIME rtc_start{2026, 1, 1, 8, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  std::vector<std::string> firmware_volumes;  // absolute paths after loading
  std::vector<SeedVariable> seed_variables;
  std::map<uint64_t, uint8_t> ports;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> mmio;
  std::map<uint32_t, uint64_t> msrs;
  std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> cpuid;
  // Every key as read ("section.key" -> values in order), for sections that later parts
  // of the machine interpret.
  std::map<std::string, std::vector<std::string>> raw;
};

// Reads DIR/board.ini (and the NVRAM seed it names; firmware volumes are only named, the
// machine reads them). False with a message naming the file and line when the
// description is malformed. ParseBoardDescription takes the text of DIR/board.ini and
// starts from the defaults above; ParseNvramSeed replaces *out. On failure the output is
// left as it was.
bool LoadBoardDescription(const std::string &dir, BoardDescription *board, std::string *error);
bool ParseBoardDescription(const std::string &text, const std::string &dir,
                           BoardDescription *board, std::string *error);
bool ParseNvramSeed(const std::string &text, const std::string &file_name,
                    std::vector<SeedVariable> *out, std::string *error);

// True when DIR is a board the machine can run: its description loads and the files the
// build adds to a board directory are there (the firmware volumes, the system font), each
// named relative to DIR. A board's source directory is a description only: false, and
// *missing (when given) says what is absent or why the description does not load.
bool IsBuiltBoard(const std::string &dir, std::string *missing = nullptr);

// Text helpers shared by the board and script readers.
// ParseGuid: XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, either case, optionally in braces.
// GuidToString: the same form in upper case, without braces (as %g prints it).
// ParseUnsigned: decimal or 0x hexadecimal digits only (no sign, no blanks); false on
// overflow of 64 bits. The UTF conversions turn malformed input into U+FFFD.
// StatusText: the status's name as %r prints it, or its number in hexadecimal.
bool ParseGuid(const std::string &text, EFI_GUID *guid);
std::string GuidToString(const EFI_GUID &guid);
std::string StatusText(EFI_STATUS status);
bool ParseUnsigned(const std::string &text, uint64_t *value);  // decimal or 0x hex
std::u16string Utf8ToUtf16(const std::string &text);
std::string Utf16ToUtf8(const std::u16string &text);

}  // namespace host
