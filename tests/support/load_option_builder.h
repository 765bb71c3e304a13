// Fixtures for the boot-option tests: EFI_LOAD_OPTION records (through the board tools'
// encoder), device-path nodes, key options (UEFI layout, keys from byte 10) and
// "LegacyDevOrder" groups.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/boot_option_config.h"
#include "platform/host/storage_config.h"

namespace loadopt {

using Bytes = std::vector<uint8_t>;

inline Bytes LoadOption(uint32_t attributes, const std::u16string &description,
                        const Bytes &file_path_list, const Bytes &optional_data = {}) {
  host::BootOptionConfig option;
  option.attributes = attributes;
  option.description = description;
  option.device_path = file_path_list;
  option.optional_data = optional_data;
  return host::EncodeLoadOption(option);
}

// One node: {type, subtype, u16 length} and its data.
inline Bytes Node(uint8_t type, uint8_t subtype, const Bytes &data = {}) {
  Bytes node = {type, subtype, (uint8_t)(data.size() + 4), (uint8_t)((data.size() + 4) >> 8)};
  node.insert(node.end(), data.begin(), data.end());
  return node;
}

inline Bytes EndNode() {
  return {0x7F, 0xFF, 4, 0};
}

// The nodes one after another, then the end node.
inline Bytes Path(const std::vector<Bytes> &nodes) {
  return host::JoinDevicePath(nodes);
}

inline Bytes FilePath(const std::u16string &name) {
  return Path({host::FilePathNode(name)});
}

inline Bytes LegacyPath(uint16_t bbs_type, const std::string &description) {
  return Path({host::BbsNode(bbs_type, description)});
}

// Little-endian fields for node data.
template <typename T>
inline void Put(Bytes *out, T value) {
  uint8_t b[sizeof(T)];
  memcpy(b, &value, sizeof(T));
  out->insert(out->end(), b, b + sizeof(T));
}

// The values one after another, each in its own width.
template <typename... T>
inline Bytes Fields(T... values) {
  Bytes out;
  (Put(&out, values), ...);
  return out;
}

inline Bytes Words(const std::vector<uint16_t> &words) {
  Bytes out;
  for (uint16_t w : words) Put(&out, w);
  return out;
}

// A Key#### record: key data, the Boot#### CRC, the option number, then {scan, char}
// per key from byte 10.
inline Bytes KeyOption(uint32_t key_data, uint32_t crc, uint16_t option,
                       const std::vector<std::pair<uint16_t, char16_t>> &keys) {
  Bytes out;
  Put(&out, key_data);
  Put(&out, crc);
  Put(&out, option);
  for (const auto &k : keys) {
    Put(&out, k.first);
    Put(&out, (uint16_t)k.second);
  }
  return out;
}

struct Group {
  uint32_t type;
  std::vector<uint16_t> entries;
};

// "LegacyDevOrder": per group the type, the length (2 + 2 per entry) and the entries.
inline Bytes LegacyDevOrder(const std::vector<Group> &groups) {
  Bytes out;
  for (const Group &g : groups) {
    Put(&out, g.type);
    Put(&out, (uint16_t)(2 + 2 * g.entries.size()));
    for (uint16_t e : g.entries) Put(&out, e);
  }
  return out;
}

// The groups of a "LegacyDevOrder" value (stops at the first group that does not fit).
inline std::vector<Group> ParseLegacyDevOrder(const Bytes &data) {
  std::vector<Group> groups;
  size_t at = 0;
  while (at + 6 <= data.size()) {
    Group g;
    uint16_t length;
    memcpy(&g.type, &data[at], 4);
    memcpy(&length, &data[at + 4], 2);
    if (length < 2 || at + 4 + length > data.size()) break;
    for (size_t k = 0; k + 2 <= (size_t)length - 2; k += 2) {
      uint16_t e;
      memcpy(&e, &data[at + 6 + k], 2);
      g.entries.push_back(e);
    }
    groups.push_back(g);
    at += 4 + length;
  }
  return groups;
}

inline bool operator==(const Group &a, const Group &b) {
  return a.type == b.type && a.entries == b.entries;
}

inline std::ostream &operator<<(std::ostream &out, const Group &g) {
  out << "{type " << g.type << ":";
  for (uint16_t e : g.entries) out << " 0x" << std::hex << e << std::dec;
  return out << "}";
}

}  // namespace loadopt
