// The boot options of the board description, and the NVRAM variables they become:
// Boot#### as EFI_LOAD_OPTION records (UEFI 2.x section 3.1.3: attributes, the length of
// the file-path list, the description, the file-path list, optional data), BootOrder, and
// for legacy options the "LegacyDevOrder" groups that the compatibility support module
// keeps for the BBS table. The board's media tool writes them into the board's NVRAM
// seed at build time, with the device-path builders the disks themselves use.
//
//   [boot-option:XXXX]             Boot#### with the hexadecimal number XXXX
//     description = TEXT
//     target = DISK:N[:FILE]       the file FILE (a \ path) on partition N of DISK; no
//                                  FILE: the partition's file system itself
//     form = full | short | usb-wwid | usb-class
//                                  full (default): the whole device path; short: the
//                                  partition's hard-drive node first; usb-wwid and
//                                  usb-class: the short USB forms naming the disk's
//                                  vendor and product (and serial number), nothing else
//     legacy = floppy|hdd|cdrom|usb|network|bev   a legacy option instead of a target: a
//                                  BBS node of that device type with the description
//     active = yes|no, hidden = yes|no   the load-option attributes (active, not hidden)
//     load-options = TEXT          optional data: TEXT as a null-terminated UCS-2 string
//   [boot]
//     order = XXXX ...             BootOrder
//
// "LegacyDevOrder" (vendor {A56074DB-65FE-45F7-BD21-2D2BDD8E9652}) gets one group per
// BBS device type of the legacy options, in option order: the type (32 bits), the
// length (2 + 2 per entry) and the BBS indexes of that type that are not ignored
// entries, in table order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/board.h"
#include "platform/host/storage_config.h"

namespace host {

constexpr uint32_t kLoadOptionActive = 0x00000001;
constexpr uint32_t kLoadOptionHidden = 0x00000008;

inline constexpr EFI_GUID kGlobalVariableGuid = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
inline constexpr EFI_GUID kLegacyDevOrderGuid = {
    0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};

struct BootOptionConfig {
  uint16_t number = 0;
  std::u16string description;
  uint32_t attributes = kLoadOptionActive;
  std::vector<uint8_t> device_path;  // the whole file-path list, end node included
  std::vector<uint8_t> optional_data;
  uint16_t legacy_type = 0;  // legacy options: the BBS device type, else 0
};

struct BootConfig {
  std::vector<BootOptionConfig> options;  // by number
  std::vector<uint16_t> order;
  bool has_order = false;
  std::vector<uint8_t> legacy_dev_order;  // empty: no legacy option
};

bool ParseBootConfig(const BoardDescription &board, const StorageConfig &storage,
                     BootConfig *config, std::string *error);

// The EFI_LOAD_OPTION record of an option.
std::vector<uint8_t> EncodeLoadOption(const BootOptionConfig &option);

// The variables of the boot configuration as NVRAM seed lines (with a comment before each
// option giving its description and device path in text form).
std::string BootSeedLines(const BootConfig &config);

}  // namespace host
