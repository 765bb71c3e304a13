// Device-path text forms after UEFI 2.x section 10.6.1: numbers in hexadecimal with 0x,
// partition numbers in decimal, GUIDs in registry form, file-path nodes as their
// string. A node shorter than its type's fixed fields is written in the generic
// Path(type,subtype,data) form rather than read past its end.
#include "platform/host/device_path_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Turns binary UEFI device paths into readable text, measures them and builds new ones. Text of
// one node starts in DevicePathNodeText, which wraps the bytes after the header in a NodeData,
// asks MinimumData whether they suffice, and hands them to KnownNode or, failing that, to Generic.
// Whole-path walks step from node to node by the 16-bit length in each header and stop at the end
// node or at the first length that cannot be right. MinimumData and KnownNode must agree, because
// KnownNode reads single bytes without a bounds check. No state is kept between calls.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
  // Output beyond 255 characters is cut off by vsnprintf, so only short pieces go through here;
  // hex data, file names and URIs of open length are appended to the result as strings instead.
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// Bounded reader over one node's data (after the 4-byte header).
class NodeData {
 public:
  NodeData(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  // Unchecked, unlike Get: the caller must already know that the offset lies inside the data,
  // which for the known nodes is what MinimumData establishes.
  const uint8_t *at(size_t offset) const { return data_ + offset; }
  template <typename T>
  T Get(size_t offset) const {
    T v{};
    // Testing the offset first keeps size_ - offset from wrapping below zero. A value that does
    // not fit reads as zero, and memcpy is used because node fields need not be aligned: the
    // 64-bit start of a hard-drive node sits at data offset 4.
    if (offset <= size_ && sizeof(T) <= size_ - offset) memcpy(&v, data_ + offset, sizeof(T));
    return v;
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

std::string GuidText(const NodeData &d, size_t offset) {
  // The first three GUID fields are read as integers in the host's byte order, so their digits
  // appear reversed against the raw bytes, while the eight Data4 bytes are printed in memory
  // order.
  EFI_GUID g = d.Get<EFI_GUID>(offset);
  return Format("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
}

std::string Hex(const uint8_t *data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; i++) out += Format("%02X", data[i]);
  return out;
}

std::string Generic(uint8_t type, uint8_t sub_type, const NodeData &d) {
  std::string out = Format("Path(%u,%u", type, sub_type);
  // A node with no data gets no trailing comma: type 1, subtype 9 gives Path(1,9), and with the
  // bytes AB 01 it gives Path(1,9,AB01).
  if (d.size()) out += "," + Hex(d.at(0), d.size());
  return out + ")";
}

// Vendor nodes: the GUID, then any vendor data in hex.
std::string Vendor(const char *name, const NodeData &d) {
  std::string out = std::string(name) + "(" + GuidText(d, 0);
  // The subtraction relies on at least 16 bytes being present, which MinimumData demands for all
  // three vendor nodes; a shorter node would make it wrap.
  if (d.size() > 16) out += "," + Hex(d.at(16), d.size() - 16);
  return out + ")";
}

// UCS-2 text of at most `bytes` bytes, to its null terminator.
std::string Ucs2(const uint8_t *data, size_t bytes) {
  std::string out;
  // Stepping while i + 1 is in range ignores an odd last byte, so text without a terminator still
  // ends inside the node.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t c = (uint16_t)(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    // Each unit becomes one to three UTF-8 bytes by size. For example 0x00E9 takes the two-byte
    // branch and gives C3 A9, and 0x20AC takes the three-byte branch and gives E2 82 AC.
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Ascii(const uint8_t *data, size_t bytes) {
  // strnlen stops at the terminator or at the end of the data, so an unterminated description is
  // taken whole without reading on.
  return std::string(reinterpret_cast<const char *>(data),
                     strnlen(reinterpret_cast<const char *>(data), bytes));
}

std::string Acpi(const NodeData &d) {
  uint32_t hid = d.Get<uint32_t>(0), uid = d.Get<uint32_t>(4);
  // The low half 0x41D0 is the packed EISA form of the letters PNP, and the high half is the
  // device number. 0x0A0341D0 therefore selects case 0x0A03 and prints as PciRoot, while
  // 0x0C0F41D0 with uid 1 reaches the default and prints Acpi(PNP0C0F,0x1).
  if ((hid & 0xFFFF) == 0x41D0) {
    switch (hid >> 16) {
      case 0x0A03:
        return Format("PciRoot(0x%X)", uid);
      case 0x0A08:
        return Format("PcieRoot(0x%X)", uid);
      case 0x0604:
        return Format("Floppy(0x%X)", uid);
      case 0x0301:
        return Format("Keyboard(0x%X)", uid);
      case 0x0501:
        return Format("Serial(0x%X)", uid);
      case 0x0401:
        return Format("ParallelPort(0x%X)", uid);
      default:
        return Format("Acpi(PNP%04X,0x%X)", hid >> 16, uid);
    }
  }
  return Format("Acpi(0x%08X,0x%X)", hid, uid);
}

std::string HardDrive(const NodeData &d) {
  uint32_t number = d.Get<uint32_t>(0);
  uint64_t start = d.Get<uint64_t>(4), size = d.Get<uint64_t>(12);
  // The signature type is the last of the 38 required bytes. It decides how the 16-byte signature
  // at offset 20 is read: four bytes as an MBR number, all sixteen as a GUID, or not at all for
  // other types.
  uint8_t sig_type = *d.at(37);
  std::string sig;
  if (sig_type == SIGNATURE_TYPE_MBR)
    sig = Format("MBR,0x%08X", d.Get<uint32_t>(20));
  else if (sig_type == SIGNATURE_TYPE_GUID)
    sig = "GPT," + GuidText(d, 20);
  else
    sig = Format("%u,0", sig_type);
  return Format("HD(%u,", number) + sig +
         Format(",0x%llX,0x%llX)", (unsigned long long)start, (unsigned long long)size);
}

std::string Bbs(const NodeData &d) {
  static const char *const kTypes[] = {nullptr,  "Floppy", "HD",     "CDROM",
                                       "PCMCIA", "USB",    "Network"};
  uint16_t type = d.Get<uint16_t>(0), flags = d.Get<uint16_t>(2);
  // Entry 0 of the table is null and types from 7 up have no entry, so both fall back to
  // hexadecimal: type 2 gives HD, type 0 gives 0x0 and type 0x80 gives 0x80.
  std::string name = type < 7 && kTypes[type] ? kTypes[type] : Format("0x%X", type);
  return "BBS(" + name + "," + Ascii(d.at(4), d.size() - 4) + Format(",0x%X)", flags);
}

// Minimum data bytes (after the header) each known node needs; -1 for unknown nodes.
int MinimumData(uint8_t type, uint8_t sub) {
  // Each figure must cover the highest byte KnownNode reads for that node. A node added there
  // needs an entry here too, or it will be written in the generic form and its case never reached.
  switch (type) {
    case HARDWARE_DEVICE_PATH:
      switch (sub) {
        case HW_PCI_DP:
          return 2;
        case HW_MEMMAP_DP:
          return 20;
        case HW_VENDOR_DP:
          return 16;
        case HW_CONTROLLER_DP:
          return 4;
      }
      break;
    case ACPI_DEVICE_PATH:
      switch (sub) {
        case ACPI_DP:
          return 8;
        case ACPI_ADR_DP:
          return 4;
      }
      break;
    case MESSAGING_DEVICE_PATH:
      switch (sub) {
        case MSG_ATAPI_DP:
          return 4;
        case MSG_SCSI_DP:
          return 4;
        case MSG_USB_DP:
          return 2;
        case MSG_USB_CLASS_DP:
          return 7;
        case MSG_USB_WWID_DP:
          // Covers the three 16-bit numbers only; the serial text after them may be empty.
          return 6;
        case MSG_DEVICE_LOGICAL_UNIT_DP:
          return 1;
        case MSG_SATA_DP:
          return 6;
        case MSG_MAC_ADDR_DP:
          // The address field is 32 bytes whatever the real address length, and the interface type
          // follows it at offset 32.
          return 33;
        case MSG_VENDOR_DP:
          return 16;
        case MSG_NVME_NAMESPACE_DP:
          return 12;
        case MSG_URI_DP:
          return 0;
      }
      break;
    case MEDIA_DEVICE_PATH:
      switch (sub) {
        case MEDIA_HARDDRIVE_DP:
          return 38;
        case MEDIA_CDROM_DP:
          return 20;
        case MEDIA_VENDOR_DP:
          return 16;
        case MEDIA_FILEPATH_DP:
          return 0;
        case MEDIA_PROTOCOL_DP:
          return 16;
        case MEDIA_PIWG_FW_FILE_DP:
          return 16;
        case MEDIA_PIWG_FW_VOL_DP:
          return 16;
        case MEDIA_RELATIVE_OFFSET_RANGE_DP:
          return 20;
      }
      break;
    case BBS_DEVICE_PATH:
      // Covers the type and flags; the description after them may be missing and then prints as
      // empty text.
      if (sub == BBS_BBS_DP) return 4;
      break;
  }
  return -1;
}

std::string KnownNode(uint8_t type, uint8_t sub, const NodeData &d) {
  switch (type) {
    case HARDWARE_DEVICE_PATH:
      switch (sub) {
        case HW_PCI_DP:
          // The function number is stored before the device number but printed after it: data
          // bytes 00 1F give Pci(0x1F,0x0).
          return Format("Pci(0x%X,0x%X)", *d.at(1), *d.at(0));
        case HW_MEMMAP_DP:
          return Format("MemoryMapped(0x%X,0x%llX,0x%llX)", d.Get<uint32_t>(0),
                        (unsigned long long)d.Get<uint64_t>(4),
                        (unsigned long long)d.Get<uint64_t>(12));
        case HW_VENDOR_DP:
          return Vendor("VenHw", d);
        case HW_CONTROLLER_DP:
          return Format("Ctrl(0x%X)", d.Get<uint32_t>(0));
      }
      break;
    case ACPI_DEVICE_PATH:
      if (sub == ACPI_DP) return Acpi(d);
      if (sub == ACPI_ADR_DP) {
        std::string out = "AcpiAdr(";
        // The node holds one or more 32-bit ids. A remainder of fewer than four bytes is dropped,
        // so 10 bytes of data print two ids.
        for (size_t i = 0; i + 4 <= d.size(); i += 4)
          out += Format(i ? ",0x%X" : "0x%X", d.Get<uint32_t>(i));
        return out + ")";
      }
      break;
    case MESSAGING_DEVICE_PATH:
      switch (sub) {
        case MSG_ATAPI_DP:
          return Format("Ata(%s,%s,0x%X)", *d.at(0) ? "Secondary" : "Primary",
                        *d.at(1) ? "Slave" : "Master", d.Get<uint16_t>(2));
        case MSG_SCSI_DP:
          return Format("Scsi(0x%X,0x%X)", d.Get<uint16_t>(0), d.Get<uint16_t>(2));
        case MSG_USB_DP:
          return Format("USB(0x%X,0x%X)", *d.at(0), *d.at(1));
        case MSG_USB_CLASS_DP:
          return Format("UsbClass(0x%X,0x%X,0x%X,0x%X,0x%X)", d.Get<uint16_t>(0),
                        d.Get<uint16_t>(2), *d.at(4), *d.at(5), *d.at(6));
        case MSG_USB_WWID_DP:
          // The interface number comes first in the data but is printed third, after the vendor
          // and product numbers.
          return Format("UsbWwid(0x%X,0x%X,0x%X,\"", d.Get<uint16_t>(2), d.Get<uint16_t>(4),
                        d.Get<uint16_t>(0)) +
                 Ucs2(d.at(6), d.size() - 6) + "\")";
        case MSG_DEVICE_LOGICAL_UNIT_DP:
          return Format("Unit(0x%X)", *d.at(0));
        case MSG_SATA_DP:
          return Format("Sata(0x%X,0x%X,0x%X)", d.Get<uint16_t>(0), d.Get<uint16_t>(2),
                        d.Get<uint16_t>(4));
        case MSG_MAC_ADDR_DP: {
          uint8_t if_type = *d.at(32);
          // Interface types 0 and 1 use 6-byte addresses; for others the whole 32-byte field is
          // printed, since the real length is not stored in the node.
          size_t n = if_type <= 1 ? 6 : 32;
          return "MAC(" + Hex(d.at(0), n) + Format(",0x%X)", if_type);
        }
        case MSG_VENDOR_DP:
          return Vendor("VenMsg", d);
        case MSG_NVME_NAMESPACE_DP: {
          std::string eui;
          // Bytes 4 to 11 are printed from the last to the first, so stored bytes 01 02 ... 08
          // read 08-07-...-01.
          for (int i = 7; i >= 0; i--) eui += Format(i == 7 ? "%02X" : "-%02X", *d.at(4 + i));
          return Format("NVMe(0x%X,", d.Get<uint32_t>(0)) + eui + ")";
        }
        case MSG_URI_DP:
          // The URI has no terminator, so its length comes from the node size; an empty one gives
          // Uri().
          return "Uri(" + std::string(reinterpret_cast<const char *>(d.at(0)), d.size()) + ")";
      }
      break;
    case MEDIA_DEVICE_PATH:
      switch (sub) {
        case MEDIA_HARDDRIVE_DP:
          return HardDrive(d);
        case MEDIA_CDROM_DP:
          return Format("CDROM(0x%X,0x%llX,0x%llX)", d.Get<uint32_t>(0),
                        (unsigned long long)d.Get<uint64_t>(4),
                        (unsigned long long)d.Get<uint64_t>(12));
        case MEDIA_VENDOR_DP:
          return Vendor("VenMedia", d);
        case MEDIA_FILEPATH_DP:
          // A file path is written bare, without a name or parentheses around it.
          return Ucs2(d.at(0), d.size());
        case MEDIA_PROTOCOL_DP:
          return "Media(" + GuidText(d, 0) + ")";
        case MEDIA_PIWG_FW_FILE_DP:
          return "FvFile(" + GuidText(d, 0) + ")";
        case MEDIA_PIWG_FW_VOL_DP:
          return "Fv(" + GuidText(d, 0) + ")";
        case MEDIA_RELATIVE_OFFSET_RANGE_DP:
          // The first four data bytes are skipped; the start and end offsets follow at 4 and 12.
          return Format("Offset(0x%llX,0x%llX)", (unsigned long long)d.Get<uint64_t>(4),
                        (unsigned long long)d.Get<uint64_t>(12));
      }
      break;
    case BBS_DEVICE_PATH:
      if (sub == BBS_BBS_DP) return Bbs(d);
      break;
  }
  return Generic(type, sub, d);
}

}  // namespace

std::string DevicePathNodeText(const uint8_t *node, size_t length) {
  if (!node || length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return "<malformed>";
  NodeData d(node + 4, length - 4);
  int need = MinimumData(node[0], node[1]);
  // The negative case has to be tested before the cast, as -1 turned into size_t would be a huge
  // number.
  if (need < 0 || d.size() < (size_t)need) return Generic(node[0], node[1], d);
  return KnownNode(node[0], node[1], d);
}

size_t DevicePathSize(const void *path, size_t limit) {
  if (!path) return 0;
  const uint8_t *p = static_cast<const uint8_t *>(path);
  for (size_t at = 0;;) {
    // Each accepted length is at most limit - at, so at never passes limit and this subtraction
    // cannot wrap.
    if (limit - at < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return 0;
    size_t length = p[at + 2] | (p[at + 3] << 8);
    // Refusing lengths below 4 also guarantees progress: a zero length would otherwise repeat the
    // same node forever.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > limit - at) return 0;
    // Only the end of the entire path stops the walk. An end-of-instance node is stepped over like
    // any other, so the size of a multi-instance path covers all its instances.
    if (p[at] == END_DEVICE_PATH_TYPE && p[at + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE)
      return at + length;
    at += length;
  }
}

bool DevicePathToText(const void *path, size_t limit, std::string *text) {
  text->clear();
  // A null path counts as valid and gives empty text, whereas DevicePathSize returns 0 for it, the
  // same as for a malformed path.
  if (!path) return true;
  const uint8_t *p = static_cast<const uint8_t *>(path);
  bool first = true;
  for (size_t at = 0;;) {
    // Leaving the loop by break means the path is broken. A good PciRoot node followed by a node
    // claiming more bytes than remain gives PciRoot(0x0)/<malformed>.
    if (limit - at < sizeof(EFI_DEVICE_PATH_PROTOCOL)) break;
    size_t length = p[at + 2] | (p[at + 3] << 8);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > limit - at) break;
    if (p[at] == END_DEVICE_PATH_TYPE) {
      if (p[at + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) return true;
      *text += ",";  // end of one instance, another follows
      // The next instance starts afresh, so no slash follows the comma.
      first = true;
    } else {
      if (!first) *text += "/";
      *text += DevicePathNodeText(p + at, length);
      first = false;
    }
    at += length;
  }
  *text += first ? "<malformed>" : "/<malformed>";
  return false;
}

std::string DevicePathText(const void *path, size_t limit) {
  std::string text;
  // The result can be ignored because a broken path already shows its marker in the text.
  DevicePathToText(path, limit, &text);
  return text;
}

std::vector<uint8_t> DevicePathNode(uint8_t type, uint8_t sub_type, const void *data, size_t size) {
  // The length field stores data plus header in 16 bits, low byte first, so data may be at most
  // 65531 bytes. Six bytes of data give a node of 10 and the length bytes 0A 00.
  std::vector<uint8_t> node(4 + size);
  node[0] = type;
  node[1] = sub_type;
  node[2] = (uint8_t)(node.size() & 0xFF);
  node[3] = (uint8_t)(node.size() >> 8);
  // The check lets callers pass null data with size 0, as DevicePathEnd does.
  if (size) memcpy(node.data() + 4, data, size);
  return node;
}

std::vector<uint8_t> DevicePathEnd() {
  return DevicePathNode(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, nullptr, 0);
}

std::vector<uint8_t> AppendDevicePath(const std::vector<uint8_t> &a,
                                      const std::vector<uint8_t> &b) {
  // The walk finds where the path really ends, so bytes behind the end node of `a` are not carried
  // over.
  size_t a_size = DevicePathSize(a.data(), a.size());
  // The end node is taken to be 4 bytes long. A 22-byte path keeps its first 18 bytes; an empty or
  // malformed `a` measures 0 and contributes nothing, leaving just `b`, which is copied without
  // being checked.
  std::vector<uint8_t> out(a.begin(), a.begin() + (a_size >= 4 ? a_size - 4 : 0));
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace host
