// Device paths as text, in the standard UEFI text forms (UEFI 2.x section 10.6):
// "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,...)/\EFI\BOOT\BOOTX64.EFI",
// "Fv(GUID)/FvFile(GUID)", and so on; a node this helper does not know is written as
// Path(type,subtype,hex data). Used by the machine's log, the launch records of images
// and the script's expectations. Every walk is bounded by the bytes the caller names,
// and each node must be 4 bytes or longer and fit what remains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/device_path.h"

namespace host {

// Most bytes a walk over a device path passed by pointer alone will read.
constexpr size_t kMaxDevicePathSize = 64 * 1024;

// Size of the path (end node included) within `limit` bytes; 0 when it is malformed.
size_t DevicePathSize(const void *path, size_t limit = kMaxDevicePathSize);

// Text of the path; false when it is malformed (the text then holds the nodes before
// the fault followed by "<malformed>").
bool DevicePathToText(const void *path, size_t limit, std::string *text);
// Text of a path, "<malformed>" marking where a broken one stops; "" for a null path.
std::string DevicePathText(const void *path, size_t limit = kMaxDevicePathSize);
// Text of one node of `length` bytes (header included).
std::string DevicePathNodeText(const uint8_t *node, size_t length);

// Building blocks for host code that makes device paths.
std::vector<uint8_t> DevicePathNode(uint8_t type, uint8_t sub_type, const void *data, size_t size);
std::vector<uint8_t> DevicePathEnd();
// `a` without its end node followed by `b` (whole, with its end node).
std::vector<uint8_t> AppendDevicePath(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

}  // namespace host
