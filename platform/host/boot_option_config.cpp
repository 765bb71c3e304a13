// Boot options of the board description as load options and seed lines.
#include "platform/host/boot_option_config.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/host/device_path_text.h"
#include "uefi/protocol/legacy_bios.h"

namespace host {

namespace {

// Reads the boot options from the raw keys of the board description and turns them into NVRAM seed
// lines. ParseBootConfig collects the option sections and has ParseOption check and fill each one,
// with ParseTarget or a BBS node supplying the device path; it then reads the boot order and
// derives the legacy groups from the finished option list. BootSeedLines later packs each option
// with EncodeLoadOption and prints the record as hex. Parsing stops at the first problem with
// false and a message that names the section.
std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string out;
  char b[3];
  for (uint8_t v : bytes) {
    snprintf(b, sizeof(b), "%02X", v);
    out += b;
  }
  return out;
}

bool Once(const BoardDescription &board, const std::string &section, const std::string &key,
          std::string *out, std::string *error) {
  auto it = board.raw.find(section + "." + key);
  // An absent key is no error and leaves *out alone, which is how the caller's preset form "full"
  // survives.
  if (it == board.raw.end()) return true;
  if (it->second.size() != 1) {
    *error = "[" + section + "] " + key + ": given more than once";
    return false;
  }
  *out = it->second[0];
  return true;
}

bool YesNo(const std::string &section, const std::string &key, const std::string &text, bool *out,
           std::string *error) {
  if (text.empty()) return true;
  if (text != "yes" && text != "no") {
    *error = "[" + section + "] " + key + ": '" + text + "' is not yes or no";
    return false;
  }
  *out = text == "yes";
  return true;
}

bool ParseNumber4(const std::string &text, uint16_t *out) {
  if (text.size() != 4) return false;
  uint64_t v;
  // The added 0x makes ParseUnsigned read the digits as hexadecimal: "0010" is 16, not 10. Four
  // such digits reach 0xFFFF at most, so the cast loses nothing.
  if (!ParseUnsigned("0x" + text, &v)) return false;
  *out = (uint16_t)v;
  return true;
}

bool ParseTarget(const std::string &section, const std::string &target, const std::string &form,
                 const StorageConfig &storage, BootOptionConfig *option, std::string *error) {
  auto fail = [&](const std::string &why) {
    *error = "[" + section + "] " + why;
    return false;
  };
  // The target is cut at its first two colons, so later ones stay in the file name. "ssd:2:\A.EFI"
  // gives disk "ssd", number "2" and file "\A.EFI"; for a bare "ssd" colon is npos and the whole
  // text is the disk name.
  size_t colon = target.find(':');
  std::string disk_name = target.substr(0, colon);
  const DiskConfig *disk = FindDisk(storage, disk_name);
  if (!disk) return fail("target: no disk '" + disk_name + "' in [storage] disks");
  if (form == "usb-wwid" || form == "usb-class") {
    if (disk->bus != DiskBus::Usb) return fail("form: " + form + " needs a USB disk");
    // In the class node 0xFF for class, subclass and protocol matches any value, which leaves
    // vendor and product to pick the device.
    option->device_path = JoinDevicePath(
        {form == "usb-wwid" ? UsbWwidNode(*disk)
                            : UsbClassNode(disk->usb_vendor, disk->usb_product, 0xFF, 0xFF, 0xFF)});
    return true;
  }
  if (colon == std::string::npos)
    return fail("target: '" + target + "' is not DISK:PARTITION[:FILE]");
  size_t second = target.find(':', colon + 1);
  std::string number_text = target.substr(
      colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1);
  std::string file = second == std::string::npos ? "" : target.substr(second + 1);
  uint64_t number;
  const PartitionConfig *part = nullptr;
  if (ParseUnsigned(number_text, &number)) {
    for (const PartitionConfig &p : disk->partitions) {
      if (p.number == number) part = &p;
    }
  }
  if (!part) return fail("target: disk " + disk_name + " has no partition '" + number_text + "'");
  std::vector<std::vector<uint8_t>> nodes;
  if (form == "short") {
    // A hard-drive node identifies the partition by its number and a signature from the partition
    // table, so without a table there is nothing to find it by.
    if (disk->table == PartitionTable::None)
      return fail("form: a disk without a partition table has no short form");
    nodes.push_back(HardDriveNode(*disk, *part));
  } else if (form == "full") {
    nodes.push_back(DevicePathWithoutEnd(PartitionDevicePath(*disk, *part)));
  } else {
    return fail("form: '" + form + "' is not full, short, usb-wwid or usb-class");
  }
  if (!file.empty()) {
    if (file[0] != '\\') return fail("target: the file '" + file + "' does not start with \\");
    nodes.push_back(FilePathNode(Utf8ToUtf16(file)));
  }
  option->device_path = JoinDevicePath(nodes);
  return true;
}

bool ParseOption(const BoardDescription &board, const std::string &section,
                 const StorageConfig &storage, BootOptionConfig *option, std::string *error) {
  static const char *const kKnown[] = {"description", "target", "form",        "legacy",
                                       "active",      "hidden", "load-options"};
  std::string prefix = section + ".";
  for (const auto &entry : board.raw) {
    if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
    std::string key = entry.first.substr(prefix.size());
    // Unknown keys are refused before any value is read; a misspelt "activ = no" would otherwise
    // leave the option active without notice.
    if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
      *error = "[" + section + "] " + key + ": unknown key";
      return false;
    }
  }
  std::string description, target, form = "full", legacy, active, hidden, load_options;
  if (!Once(board, section, "description", &description, error) ||
      !Once(board, section, "target", &target, error) ||
      !Once(board, section, "form", &form, error) ||
      !Once(board, section, "legacy", &legacy, error) ||
      !Once(board, section, "active", &active, error) ||
      !Once(board, section, "hidden", &hidden, error) ||
      !Once(board, section, "load-options", &load_options, error))
    return false;
  if (description.empty()) {
    *error = "[" + section + "] description: missing";
    return false;
  }
  option->description = Utf8ToUtf16(description);
  bool is_active = true, is_hidden = false;
  if (!YesNo(section, "active", active, &is_active, error) ||
      !YesNo(section, "hidden", hidden, &is_hidden, error))
    return false;
  option->attributes = (is_active ? kLoadOptionActive : 0) | (is_hidden ? kLoadOptionHidden : 0);
  if (!load_options.empty()) {
    // Each character goes out low byte first, and a two-byte terminator follows: "ab" becomes 61
    // 00 62 00 00 00. An empty text adds nothing, not even the terminator.
    for (char16_t c : Utf8ToUtf16(load_options))
      option->optional_data.push_back((uint8_t)c),
          option->optional_data.push_back((uint8_t)(c >> 8));
    option->optional_data.push_back(0), option->optional_data.push_back(0);
  }
  // True when both are given or both are empty: exactly one of them has to name what is booted.
  if (!legacy.empty() == !target.empty()) {
    *error = "[" + section + "] needs either target or legacy";
    return false;
  }
  if (!legacy.empty()) {
    static const std::pair<const char *, uint16_t> kTypes[] = {
        {"floppy", BBS_FLOPPY}, {"hdd", BBS_HARDDISK},          {"cdrom", BBS_CDROM},
        {"usb", BBS_USB},       {"network", BBS_EMBED_NETWORK}, {"bev", BBS_BEV_DEVICE}};
    for (const auto &t : kTypes) {
      if (legacy == t.first) option->legacy_type = t.second;
    }
    // The types in the table are nonzero, so a 0 left here means that no name matched.
    // LegacyDevOrder relies on the same 0 to pass over target options.
    if (!option->legacy_type) {
      *error = "[" + section + "] legacy: '" + legacy +
               "' is not floppy, hdd, cdrom, usb, network or bev";
      return false;
    }
    for (char c : description) {
      if ((unsigned char)c >= 0x80) {
        *error =
            "[" + section +
            "] description: a legacy option's description is ASCII (it is its BBS node's text)";
        return false;
      }
    }
    option->device_path = JoinDevicePath({BbsNode(option->legacy_type, description)});
    return true;
  }
  return ParseTarget(section, target, form, storage, option, error);
}

// Groups follow the first option of each type, and a type shared by several options gets one
// group. It needs the complete option list; with no legacy option the result is empty and
// BootSeedLines leaves the variable out.
std::vector<uint8_t> LegacyDevOrder(const BootConfig &config, const StorageConfig &storage) {
  std::vector<uint8_t> out;
  std::vector<uint16_t> types;
  for (const BootOptionConfig &o : config.options) {
    if (o.legacy_type && std::find(types.begin(), types.end(), o.legacy_type) == types.end())
      types.push_back(o.legacy_type);
  }
  for (uint16_t type : types) {
    std::vector<uint16_t> entries;
    for (const BbsConfig &e : storage.bbs) {
      if (e.type == type && e.priority != BBS_IGNORE_ENTRY) entries.push_back(e.index);
    }
    uint32_t t = type;
    // The length counts its own two bytes and the entries, but not the four type bytes. Hard disks
    // (type 2) with indexes 1 and 3 give 02 00 00 00 06 00 01 00 03 00. A type without a usable
    // entry still gets a group, of length 2.
    uint16_t length = (uint16_t)(2 + 2 * entries.size());
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(t >> (8 * i)));
    out.push_back((uint8_t)length), out.push_back((uint8_t)(length >> 8));
    for (uint16_t e : entries) out.push_back((uint8_t)e), out.push_back((uint8_t)(e >> 8));
  }
  return out;
}

}  // namespace

bool ParseBootConfig(const BoardDescription &board, const StorageConfig &storage,
                     BootConfig *config, std::string *error) {
  // The result is built here and moved to *config at the very end, so a failed parse leaves the
  // caller's configuration as it was.
  BootConfig out;
  std::map<uint16_t, std::string> sections;
  for (const auto &entry : board.raw) {
    const std::string prefix = "boot-option:";
    if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
    // A section turns up here once for each of its keys; the map folds these into one entry and
    // puts the options in number order.
    std::string section = entry.first.substr(0, entry.first.rfind('.'));
    uint16_t number;
    if (!ParseNumber4(section.substr(prefix.size()), &number)) {
      *error = "[" + section + "] is not a boot option of four hexadecimal digits";
      return false;
    }
    sections[number] = section;
  }
  for (const auto &s : sections) {
    BootOptionConfig option;
    option.number = s.first;
    if (!ParseOption(board, s.second, storage, &option, error)) return false;
    out.options.push_back(std::move(option));
  }
  std::string order;
  if (!Once(board, "boot", "order", &order, error)) return false;
  for (const auto &entry : board.raw) {
    if (entry.first.compare(0, 5, "boot.") == 0 && entry.first != "boot.order") {
      *error = "[boot] " + entry.first.substr(5) + ": unknown key";
      return false;
    }
  }
  if (board.raw.count("boot.order")) {
    out.has_order = true;
    std::string word;
    // The extra round at i == order.size() ends the last word as a blank would. "0001  0003"
    // yields 1 and 3, the empty word between the two blanks being skipped.
    for (size_t i = 0; i <= order.size(); i++) {
      if (i == order.size() || order[i] == ' ') {
        if (!word.empty()) {
          uint16_t n;
          if (!ParseNumber4(word, &n)) {
            *error = "[boot] order: '" + word + "' is not four hexadecimal digits";
            return false;
          }
          out.order.push_back(n);
        }
        word.clear();
      } else {
        word.push_back(order[i]);
      }
    }
  }
  out.legacy_dev_order = LegacyDevOrder(out, storage);
  *config = std::move(out);
  return true;
}

// Fields are packed without padding, low byte first. The path's length stands ahead of the
// description, the path itself after the description's terminator, so a one-character description
// puts the path at offset 4 + 2 + 2 + 2 = 10. Optional data has no length field: it is whatever
// remains, and must stay last.
std::vector<uint8_t> EncodeLoadOption(const BootOptionConfig &option) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(option.attributes >> (8 * i)));
  uint16_t length = (uint16_t)option.device_path.size();
  out.push_back((uint8_t)length), out.push_back((uint8_t)(length >> 8));
  for (char16_t c : option.description) out.push_back((uint8_t)c), out.push_back((uint8_t)(c >> 8));
  out.push_back(0), out.push_back(0);
  out.insert(out.end(), option.device_path.begin(), option.device_path.end());
  out.insert(out.end(), option.optional_data.begin(), option.optional_data.end());
  return out;
}

std::string BootSeedLines(const BootConfig &config) {
  const std::string global = GuidToString(kGlobalVariableGuid);
  std::string out;
  char name[16];
  for (const BootOptionConfig &o : config.options) {
    snprintf(name, sizeof(name), "Boot%04X", o.number);
    out += std::string("# ") + name + " \"" + Utf16ToUtf8(o.description) + "\"" +
           ((o.attributes & kLoadOptionActive) ? "" : " (inactive)") + ": " +
           DevicePathText(o.device_path.data(), o.device_path.size()) + "\n";
    // Attributes 7 are non-volatile (1), boot-service access (2) and runtime access (4).
    out += global + " " + name + " 7 hex:" + Hex(EncodeLoadOption(o)) + "\n";
  }
  if (config.has_order) {
    std::string list;
    for (uint16_t n : config.order) {
      snprintf(name, sizeof(name), "0x%04X", n);
      list += (list.empty() ? "" : ",") + std::string(name);
    }
    // An empty order cannot be a seed value (a variable holds at least one byte).
    if (!list.empty()) out += global + " BootOrder 7 u16:" + list + "\n";
  }
  if (!config.legacy_dev_order.empty()) {
    out += "# LegacyDevOrder: the BBS entries of each legacy option's device type\n";
    out += GuidToString(kLegacyDevOrderGuid) +
           " LegacyDevOrder 7 hex:" + Hex(config.legacy_dev_order) + "\n";
  }
  return out;
}

}  // namespace host
