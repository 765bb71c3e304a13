// Device-path text in the standard forms the launch records, the log and the scripts
// compare against; broken paths are cut where they break, never read past.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/device_path_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drops the first four bytes of the record, its node header, and lets DevicePathNode build a
// header with the right type and length. That is why the records in the tables leave their header
// as {}. A PCI record of 6 bytes passes on 2 bytes of data.
template <typename T>
Bytes Node(uint8_t type, uint8_t sub, const T &record) {
  return host::DevicePathNode(type, sub, reinterpret_cast<const uint8_t *>(&record) + 4,
                              sizeof(T) - 4);
}

// For nodes whose data varies in length or is deliberately wrong, where no fixed record fits.
Bytes Raw(uint8_t type, uint8_t sub, Bytes data) {
  return host::DevicePathNode(type, sub, data.data(), data.size());
}

// Writes each unit low byte first and adds a two-byte terminator, so "SN01" becomes 10 bytes.
Bytes Ucs2(const std::u16string &s) {
  Bytes out;
  for (char16_t c : s) out.push_back((uint8_t)c), out.push_back((uint8_t)(c >> 8));
  out.push_back(0), out.push_back(0);
  return out;
}

Bytes Path(std::initializer_list<Bytes> nodes) {
  Bytes out;
  for (const Bytes &n : nodes) out.insert(out.end(), n.begin(), n.end());
  Bytes end = host::DevicePathEnd();
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

const EFI_GUID kGuid = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
// The text of kGuid, so the two must change together. The first three fields print as numbers,
// although they are stored low byte first.
const char *const kGuidText = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";

}  // namespace

TEST(DevicePathText, NodesInTheirStandardForms) {
  HARDDRIVE_DEVICE_PATH gpt{
      {}, 1, 0x800, 0x64000, {}, MBR_TYPE_EFI_PARTITION_TABLE_HEADER, SIGNATURE_TYPE_GUID};
  memcpy(gpt.Signature, &kGuid, 16);
  // The signature is stored low byte first, so 78 56 34 12 must print as 0x12345678.
  HARDDRIVE_DEVICE_PATH mbr{
      {}, 2, 0x3F, 0x1000, {0x78, 0x56, 0x34, 0x12}, MBR_TYPE_PCAT, SIGNATURE_TYPE_MBR};
  MAC_ADDR_DEVICE_PATH mac{{}, {{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}}, 1};
  // The identifier prints from its most significant byte down, which is the reverse of its order
  // in memory on a little-endian machine.
  NVME_NAMESPACE_DEVICE_PATH nvme{{}, 1, 0x0102030405060708ull};
  // In the node the interface number comes first, then vendor 0x046D and product 0xC52B, each low
  // byte first. The text puts the interface after the product.
  Bytes wwid = {0x00, 0x00, 0x6D, 0x04, 0x2B, 0xC5};
  Bytes serial = Ucs2(u"SN01");
  wwid.insert(wwid.end(), serial.begin(), serial.end());
  Bytes bbs = {BBS_TYPE_HARDDRIVE, 0, 0, 0, 'P', '0', ':', ' ', 'D', 'i', 's', 'k', 0};
  Bytes vendor(16);
  memcpy(vendor.data(), &kGuid, 16);
  Bytes vendor_data = vendor;
  vendor_data.push_back(0xAB);
  vendor_data.push_back(0xCD);
  const std::string g = kGuidText;
  // Text order can differ from record order: the PCI record holds function 2 before device 0x1F
  // but prints as Pci(0x1F,0x2). A node with an unknown subtype, or too short for its type, falls
  // back to Path(type,subtype,data) with the first two in decimal, so 0x7E shows as 126.
  struct Case {
    Bytes node;
    std::string text;
  } cases[] = {
      {Node(ACPI_DEVICE_PATH, ACPI_DP, ACPI_HID_DEVICE_PATH{{}, EISA_PNP_ID(0x0A03), 0}),
       "PciRoot(0x0)"},
      {Node(ACPI_DEVICE_PATH, ACPI_DP, ACPI_HID_DEVICE_PATH{{}, EISA_PNP_ID(0x0A08), 1}),
       "PcieRoot(0x1)"},
      {Node(ACPI_DEVICE_PATH, ACPI_DP, ACPI_HID_DEVICE_PATH{{}, EISA_PNP_ID(0x0C02), 3}),
       "Acpi(PNP0C02,0x3)"},
      {Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, PCI_DEVICE_PATH{{}, 2, 0x1F}), "Pci(0x1F,0x2)"},
      {Node(HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, MEMMAP_DEVICE_PATH{{}, 11, 0xFF000000, 0xFFFFFFFF}),
       "MemoryMapped(0xB,0xFF000000,0xFFFFFFFF)"},
      {Raw(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, vendor), "VenHw(" + g + ")"},
      {Raw(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, vendor_data), "VenHw(" + g + ",ABCD)"},
      {Raw(HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, {1, 0, 0, 0}), "Ctrl(0x1)"},
      {Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, SATA_DEVICE_PATH{{}, 0, 0xFFFF, 0}),
       "Sata(0x0,0xFFFF,0x0)"},
      {Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, USB_DEVICE_PATH{{}, 3, 0}), "USB(0x3,0x0)"},
      {Node(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP,
            USB_CLASS_DEVICE_PATH{{}, 0xFFFF, 0xFFFF, 8, 6, 0x50}),
       "UsbClass(0xFFFF,0xFFFF,0x8,0x6,0x50)"},
      {Raw(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, wwid), "UsbWwid(0x46D,0xC52B,0x0,\"SN01\")"},
      {Node(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, nvme),
       "NVMe(0x1,01-02-03-04-05-06-07-08)"},
      {Node(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, mac), "MAC(525400123456,0x1)"},
      {Raw(MESSAGING_DEVICE_PATH, MSG_URI_DP, {'h', 't', 't', 'p', ':', '/', '/', 'x'}),
       "Uri(http://x)"},
      {Node(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, gpt), "HD(1,GPT," + g + ",0x800,0x64000)"},
      {Node(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, mbr), "HD(2,MBR,0x12345678,0x3F,0x1000)"},
      {Node(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, CDROM_DEVICE_PATH{{}, 0, 0x1B8, 0x1000}),
       "CDROM(0x0,0x1B8,0x1000)"},
      {Raw(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, Ucs2(u"\\EFI\\BOOT\\BOOTX64.EFI")),
       "\\EFI\\BOOT\\BOOTX64.EFI"},
      {Raw(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, vendor), "Fv(" + g + ")"},
      {Raw(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, vendor), "FvFile(" + g + ")"},
      {Raw(BBS_DEVICE_PATH, BBS_BBS_DP, bbs), "BBS(HD,P0: Disk,0x0)"},
      {Raw(MESSAGING_DEVICE_PATH, 0x7E, {0x01, 0x02}), "Path(3,126,0102)"},
      {Raw(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0x01}), "Path(1,1,01)"},  // too short for a PCI node
  };
  for (const Case &c : cases) {
    Bytes path = Path({c.node});
    EXPECT_EQ(host::DevicePathText(path.data(), path.size()), c.text);
    // The size counts the closing End node too, though that node leaves no trace in the text.
    EXPECT_EQ(host::DevicePathSize(path.data(), path.size()), path.size());
  }
}

TEST(DevicePathText, WholePathsJoinNodesAndInstances) {
  Bytes path =
      Path({Node(ACPI_DEVICE_PATH, ACPI_DP, ACPI_HID_DEVICE_PATH{{}, EISA_PNP_ID(0x0A03), 0}),
            Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, PCI_DEVICE_PATH{{}, 0, 1}),
            Raw(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, {}),
            Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, USB_DEVICE_PATH{{}, 1, 0})});
  // An End node that only closes an instance prints as a comma, and the nodes within an instance
  // are joined by slashes.
  EXPECT_EQ(host::DevicePathText(path.data(), path.size()),
            "PciRoot(0x0)/Pci(0x1,0x0),USB(0x1,0x0)");
  EXPECT_EQ(host::DevicePathText(nullptr), "");
}

TEST(DevicePathText, BrokenPathsStopWhereTheyBreak) {
  Bytes pci = Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, PCI_DEVICE_PATH{{}, 0, 1});
  // Built without Path, so there is no End node and the walk runs out of bytes right after the PCI
  // node.
  Bytes no_end = pci;
  Bytes short_node = pci;
  short_node.insert(short_node.end(), {0x01, 0x01, 0x03, 0x00});  // a node of length 3
  Bytes long_node = pci;
  long_node.insert(long_node.end(), {0x01, 0x01, 0x40, 0x00, 0, 0});  // longer than what remains
  // A length of 3 cannot even cover the four-byte header, and 0x40 claims 64 bytes where 6 are
  // left. In each case the good node is still printed, the marker follows, and the size is 0.
  for (const Bytes *p : {&no_end, &short_node, &long_node}) {
    std::string text;
    EXPECT_FALSE(host::DevicePathToText(p->data(), p->size(), &text));
    EXPECT_EQ(text, "Pci(0x1,0x0)/<malformed>");
    EXPECT_EQ(host::DevicePathSize(p->data(), p->size()), 0u);
  }
}
