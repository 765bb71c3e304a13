// Disk information and USB I/O of the simulated drives.
#include "platform/host/storage_identity.h"

#include <algorithm>
#include <cstring>

#include "platform/host/pool.h"

namespace host {

namespace {

// Builds the identification records of a simulated disk from its DiskConfig and serves them
// through two firmware protocols, disk information and USB I/O. Free functions lay out the ATA,
// NVMe and SCSI records byte by byte. DiskInfoDevice picks one of them by bus when it is
// constructed and later hands out copies, while UsbDevice fills its USB descriptors once and
// answers both the descriptor calls and raw control requests from them. The protocol entry points
// are static functions that first recover their object from the protocol pointer through From.
// Answers therefore reflect the configuration at construction time and do not follow later changes
// to it.
void PutWord(std::vector<uint8_t> *b, size_t word, uint16_t v) {
  (*b)[2 * word] = (uint8_t)v;
  (*b)[2 * word + 1] = (uint8_t)(v >> 8);
}

// An ATA string: blank-padded, two characters a word with the first in the high byte.
void PutAtaString(std::vector<uint8_t> *b, size_t first_word, size_t words,
                  const std::string &text) {
  // The index is XORed with 1 to swap each pair of characters: for a serial "AB12" at word 10, 'A'
  // lands at byte 21 and 'B' at byte 20, so the word reads 0x4142. Text longer than the field is
  // cut off.
  for (size_t i = 0; i < words * 2; i++) {
    // Characters outside ASCII become blanks, one for each byte, so a two-byte UTF-8 character
    // leaves two blanks.
    char c = i < text.size() && (unsigned char)text[i] < 0x80 ? text[i] : ' ';
    (*b)[2 * first_word + (i ^ 1)] = (uint8_t)c;
  }
}

// Unlike PutAtaString this keeps the characters in plain byte order, as SCSI text fields need. The
// field has no terminator: short text is filled with blanks and long text is cut at n bytes.
void PutPadded(std::vector<uint8_t> *b, size_t at, size_t n, const std::string &text) {
  for (size_t i = 0; i < n; i++)
    (*b)[at + i] = (uint8_t)(i < text.size() && (unsigned char)text[i] < 0x80 ? text[i] : ' ');
}

}  // namespace

// The record is 256 little-endian words, and the numbers passed to PutWord are word indexes, not
// byte offsets. Words not set here stay zero.
std::vector<uint8_t> AtaIdentifyData(const DiskConfig &disk) {
  std::vector<uint8_t> b(512, 0);
  PutWord(&b, 0, 0x0040);  // an ATA device, fixed
  PutAtaString(&b, 10, 10, disk.serial);
  PutAtaString(&b, 23, 4, disk.firmware);
  PutAtaString(&b, 27, 20, disk.model);
  PutWord(&b, 47, 0x8010);
  PutWord(&b, 49, 0x0300);  // LBA and DMA
  PutWord(&b, 53, 0x0006);
  // The 28-bit sector count saturates, because cutting off the high bits would report a large disk
  // as a small one. With 0x12345678 blocks, words 60 and 61 become 0xFFFF and 0x0FFF, while words
  // 100 to 103 below carry the true size.
  uint64_t sectors28 = std::min<uint64_t>(disk.blocks, 0x0FFFFFFF);
  PutWord(&b, 60, (uint16_t)sectors28);
  PutWord(&b, 61, (uint16_t)(sectors28 >> 16));
  // SATA capabilities: 1.5, 3 and 6 Gb/s for a SATA drive; a parallel ATA drive has none.
  PutWord(&b, 76, disk.bus == DiskBus::Sata ? 0x000E : 0x0000);
  PutWord(&b, 80, 0x01F0);
  PutWord(&b, 82, 0x746B);
  PutWord(&b, 83, 0x7400);  // 48-bit addressing supported
  PutWord(&b, 84, 0x4000);
  PutWord(&b, 85, 0x7469);
  PutWord(&b, 86, 0xB400);
  PutWord(&b, 87, 0x4000);
  PutWord(&b, 88, 0x007F);
  // The full 64-bit sector count, lowest word first: 0x12345678 blocks give 0x5678 in word 100,
  // 0x1234 in word 101 and zero in the last two.
  for (int i = 0; i < 4; i++) PutWord(&b, 100 + i, (uint16_t)(disk.blocks >> (16 * i)));
  PutWord(&b, 106, 0x4000);  // one 512-byte logical sector per physical sector
  return b;
}

std::vector<uint8_t> NvmeNamespaceData(const DiskConfig &disk) {
  std::vector<uint8_t> b(4096, 0);
  for (int i = 0; i < 8; i++) {
    // The three fields are little-endian and get the same value, so the namespace reports itself
    // as fully allocated.
    b[0 + i] = b[8 + i] = b[16 + i] =
        (uint8_t)(disk.blocks >> (8 * i));                // size, capacity, utilization
    // The byte order is the reverse of the sizes above: an eui64 of 0x0011223344556677 puts 0x00
    // at byte 120 and 0x77 at byte 127.
    b[120 + i] = (uint8_t)(disk.eui64 >> (8 * (7 - i)));  // EUI-64, most significant first
  }
  // The exponent has to agree with the unit of disk.blocks, 512 bytes; changing one without the
  // other would misstate the capacity.
  b[128 + 2] = 9;  // LBA format 0: 2^9-byte blocks, no metadata
  return b;
}

std::vector<uint8_t> ScsiInquiryData(const DiskConfig &disk) {
  std::vector<uint8_t> b(36, 0);
  b[0] = 0x00;  // a direct-access block device
  // The top bit of this byte is the removable-medium flag.
  b[1] = disk.removable ? 0x80 : 0x00;
  b[2] = 0x06;
  b[3] = 0x02;
  // Counts the bytes that follow this one: 36 in total less the first five. It must change with
  // the size of the vector.
  b[4] = 31;
  PutPadded(&b, 8, 8, disk.manufacturer);
  PutPadded(&b, 16, 16, disk.model);
  PutPadded(&b, 32, 4, disk.firmware);
  return b;
}

// ---------------------------------------------------------------------------------------
// Disk information

DiskInfoDevice::DiskInfoDevice(const DiskConfig &disk) {
  // The back pointer is what lets the static entry points find this object again, see From.
  instance_.owner = this;
  EFI_DISK_INFO_PROTOCOL &p = instance_.protocol;
  p.Inquiry = &DiskInfoDevice::Inquiry;
  p.Identify = &DiskInfoDevice::Identify;
  p.SenseData = &DiskInfoDevice::SenseData;
  p.WhichIde = &DiskInfoDevice::WhichIde;
  // The interface GUID tells a caller how to read the record, so each case must pair it with the
  // matching builder. Only one of identify_ and inquiry_ is filled; the other stays empty and is
  // reported as not found.
  switch (disk.bus) {
    case DiskBus::Sata:
      p.Interface = gEfiDiskInfoAhciInterfaceGuid;
      identify_ = AtaIdentifyData(disk);
      which_ide_ = true, channel_ = disk.port,
      device_ = 0;  // the port and the port-multiplier port
      break;
    case DiskBus::Ata:
      p.Interface = gEfiDiskInfoIdeInterfaceGuid;
      identify_ = AtaIdentifyData(disk);
      which_ide_ = true, channel_ = disk.ata_channel, device_ = disk.ata_device;
      break;
    case DiskBus::Nvme:
      p.Interface = gEfiDiskInfoNvmeInterfaceGuid;
      identify_ = NvmeNamespaceData(disk);
      break;
    case DiskBus::Usb:
      p.Interface = gEfiDiskInfoUsbInterfaceGuid;
      inquiry_ = ScsiInquiryData(disk);
      break;
    // With both records left empty, Inquiry and Identify return EFI_NOT_FOUND for such a drive.
    case DiskBus::Legacy:  // the legacy BIOS's drives have no storage driver to ask
      break;
  }
}

// The cast holds only while the protocol is the first member of Instance, and for pointers that
// came from one of these objects. Null gives null, which the callers turn into
// EFI_INVALID_PARAMETER.
DiskInfoDevice *DiskInfoDevice::From(EFI_DISK_INFO_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}

// Shared by Inquiry and Identify, with *size as the buffer size on entry and the record size on
// return. The test for an empty record comes before the size test, so a missing record is not
// mistaken for one of zero bytes.
EFI_STATUS DiskInfoDevice::Copy(const std::vector<uint8_t> &record, VOID *data, UINT32 *size) {
  if (!size) return EFI_INVALID_PARAMETER;
  if (record.empty()) return EFI_NOT_FOUND;
  // Supports the usual two-step call: *size = 0 for an ATA record comes back as 512 with
  // EFI_BUFFER_TOO_SMALL, and a second call with that much room succeeds.
  if (*size < record.size()) {
    *size = (UINT32)record.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  // Tested only after the size, so that a caller may pass a null buffer while asking how much room
  // is needed.
  if (!data) return EFI_INVALID_PARAMETER;
  memcpy(data, record.data(), record.size());
  *size = (UINT32)record.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DiskInfoDevice::Inquiry(EFI_DISK_INFO_PROTOCOL *This, VOID *Data, UINT32 *Size) {
  DiskInfoDevice *d = From(This);
  return d ? Copy(d->inquiry_, Data, Size) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DiskInfoDevice::Identify(EFI_DISK_INFO_PROTOCOL *This, VOID *Data, UINT32 *Size) {
  DiskInfoDevice *d = From(This);
  return d ? Copy(d->identify_, Data, Size) : EFI_INVALID_PARAMETER;
}

// The simulated drives keep no sense data, so valid arguments get EFI_NOT_FOUND and neither *Size
// nor *Number is written.
EFI_STATUS EFIAPI DiskInfoDevice::SenseData(EFI_DISK_INFO_PROTOCOL *This, VOID *, UINT32 *Size,
                                            UINT8 *Number) {
  if (!From(This) || !Size || !Number) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI DiskInfoDevice::WhichIde(EFI_DISK_INFO_PROTOCOL *This, UINT32 *Channel,
                                           UINT32 *Device) {
  DiskInfoDevice *d = From(This);
  if (!d || !Channel || !Device) return EFI_INVALID_PARAMETER;
  // Only the SATA and ATA cases of the constructor supply a channel and device. Otherwise the
  // outputs are left untouched.
  if (!d->which_ide_) return EFI_UNSUPPORTED;
  *Channel = d->channel_;
  *Device = d->device_;
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// USB I/O

UsbDevice::UsbDevice(Pool &pool, const DiskConfig &disk) : pool_(pool) {
  // The strings are converted before the device descriptor is built, since its string indexes
  // depend on which of them are empty.
  manufacturer_ = Utf8ToUtf16(disk.manufacturer);
  product_ = Utf8ToUtf16(disk.model);
  serial_ = Utf8ToUtf16(disk.serial);
  // The three string indexes near the end must match the ids in StringFor. An empty string gets
  // index 0, which in USB means there is no string, so a host is never pointed at an id that
  // StringFor rejects.
  device_ = {sizeof(EFI_USB_DEVICE_DESCRIPTOR),
             USB_DESC_TYPE_DEVICE,
             0x0210,
             0,
             0,
             0,
             64,
             disk.usb_vendor,
             disk.usb_product,
             0x0100,
             (UINT8)(manufacturer_.empty() ? 0 : 1),
             (UINT8)(product_.empty() ? 0 : 2),
             (UINT8)(serial_.empty() ? 0 : 3),
             1};
  // The total length covers the whole chain that ConfigurationBytes emits: 9 + 9 + 2 * 7 = 32
  // bytes with the standard descriptor sizes. A descriptor added there has to be counted here too.
  config_ = {sizeof(EFI_USB_CONFIG_DESCRIPTOR),
             USB_DESC_TYPE_CONFIG,
             (UINT16)(sizeof(config_) + sizeof(interface_) + sizeof(endpoints_)),
             1,
             1,
             0,
             0x80,
             50};
  // The endpoint count of 2 is also the bound that GetEndpointDescriptor checks before indexing
  // endpoints_, so it must not exceed the size of that array.
  interface_ = {sizeof(EFI_USB_INTERFACE_DESCRIPTOR),
                USB_DESC_TYPE_INTERFACE,
                0,
                0,
                2,
                USB_CLASS_MASS_STORAGE,
                USB_MASS_STORE_SUBCLASS_SCSI,
                USB_MASS_STORE_PROTOCOL_BOT,
                0};
  // Bit 7 of the address gives the direction: 0x81 is bulk endpoint 1 towards the host, and 0x02
  // below is bulk endpoint 2 towards the device.
  endpoints_[0] = {sizeof(EFI_USB_ENDPOINT_DESCRIPTOR), USB_DESC_TYPE_ENDPOINT, 0x81, 0x02, 512, 0};
  endpoints_[1] = {sizeof(EFI_USB_ENDPOINT_DESCRIPTOR), USB_DESC_TYPE_ENDPOINT, 0x02, 0x02, 512, 0};

  instance_.owner = this;
  EFI_USB_IO_PROTOCOL &p = instance_.protocol;
  p.UsbControlTransfer = &UsbDevice::ControlTransfer;
  p.UsbBulkTransfer = &UsbDevice::BulkTransfer;
  p.UsbAsyncInterruptTransfer = &UsbDevice::AsyncInterruptTransfer;
  p.UsbSyncInterruptTransfer = &UsbDevice::SyncInterruptTransfer;
  p.UsbIsochronousTransfer = &UsbDevice::IsochronousTransfer;
  p.UsbAsyncIsochronousTransfer = &UsbDevice::AsyncIsochronousTransfer;
  p.UsbGetDeviceDescriptor = &UsbDevice::GetDeviceDescriptor;
  p.UsbGetConfigDescriptor = &UsbDevice::GetConfigDescriptor;
  p.UsbGetInterfaceDescriptor = &UsbDevice::GetInterfaceDescriptor;
  p.UsbGetEndpointDescriptor = &UsbDevice::GetEndpointDescriptor;
  p.UsbGetStringDescriptor = &UsbDevice::GetStringDescriptor;
  p.UsbGetSupportedLanguages = &UsbDevice::GetSupportedLanguages;
  p.UsbPortReset = &UsbDevice::PortReset;
}

// Works like DiskInfoDevice::From and likewise needs the protocol at the start of Instance.
UsbDevice *UsbDevice::From(EFI_USB_IO_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}

// The order is fixed by USB: configuration, then interface, then its endpoints. The structures are
// copied as raw bytes, so they must have no padding.
std::vector<uint8_t> UsbDevice::ConfigurationBytes() const {
  std::vector<uint8_t> out;
  auto add = [&out](const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    out.insert(out.end(), b, b + n);
  };
  add(&config_, sizeof(config_));
  add(&interface_, sizeof(interface_));
  add(endpoints_, sizeof(endpoints_));
  return out;
}

// Null stands for both an unknown id and an empty string, so callers need a single test.
const std::u16string *UsbDevice::StringFor(UINT8 id) const {
  if (id == 1 && !manufacturer_.empty()) return &manufacturer_;
  if (id == 2 && !product_.empty()) return &product_;
  if (id == 3 && !serial_.empty()) return &serial_;
  return nullptr;
}

// Standard device requests: GET_DESCRIPTOR (device, configuration, string) and
// GET_STATUS; anything else stalls, as a device does with a request it does not know.
EFI_STATUS EFIAPI UsbDevice::ControlTransfer(EFI_USB_IO_PROTOCOL *This,
                                             EFI_USB_DEVICE_REQUEST *Request,
                                             EFI_USB_DATA_DIRECTION Direction, UINT32, VOID *Data,
                                             UINTN DataLength, UINT32 *Status) {
  UsbDevice *d = From(This);
  // A null Data is accepted when DataLength is zero, and the copy at the end is then skipped.
  if (!d || !Request || !Status || (DataLength && !Data)) return EFI_INVALID_PARAMETER;
  std::vector<uint8_t> reply;
  bool known = false;
  // The direction encoded in the request and the one passed by the caller must agree; a mismatch
  // ends as a stall.
  if (Request->RequestType == USB_REQ_TYPE_STANDARD_DEVICE_IN && Direction == EfiUsbDataIn) {
    if (Request->Request == USB_REQ_GET_STATUS) {
      // Two zero status bytes mean bus-powered and no remote wakeup, in keeping with the
      // attributes 0x80 in the configuration descriptor.
      reply.assign(2, 0), known = true;
    } else if (Request->Request == USB_REQ_GET_DESCRIPTOR) {
      // The high byte selects the descriptor type and the low byte which one: 0x0302 asks for
      // string 2, the product name.
      uint8_t type = (uint8_t)(Request->Value >> 8), index = (uint8_t)Request->Value;
      if (type == USB_DESC_TYPE_DEVICE) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&d->device_);
        reply.assign(p, p + sizeof(d->device_)), known = true;
      } else if (type == USB_DESC_TYPE_CONFIG && index == 0) {
        reply = d->ConfigurationBytes(), known = true;
      } else if (type == USB_DESC_TYPE_STRING && index == 0) {
        // String 0 is the list of supported languages, here a single one. It is answered whatever
        // Index holds, because a host reads it before it knows a language to ask for.
        reply = {4, USB_DESC_TYPE_STRING, (uint8_t)kLanguage, (uint8_t)(kLanguage >> 8)},
        known = true;
      } else if (type == USB_DESC_TYPE_STRING && Request->Index == kLanguage &&
                 d->StringFor(index)) {
        const std::u16string &s = *d->StringFor(index);
        // The length byte counts this two-byte header as well: a string of 6 characters gives 14.
        // The text follows in little-endian UTF-16 without a terminator.
        reply.push_back((uint8_t)(2 + 2 * s.size()));
        reply.push_back(USB_DESC_TYPE_STRING);
        for (char16_t c : s) reply.push_back((uint8_t)c), reply.push_back((uint8_t)(c >> 8));
        known = true;
      }
    }
  }
  // Data is left unwritten here. The USB status tells the caller that the device refused the
  // request.
  if (!known) {
    *Status = EFI_USB_ERR_STALL;
    return EFI_DEVICE_ERROR;
  }
  // A short read is normal: a host may ask for only the first 9 bytes of the configuration, take
  // the total length from them and then request all 32. The number of bytes copied is not reported
  // back.
  size_t n = std::min<size_t>({reply.size(), DataLength, Request->Length});
  if (n) memcpy(Data, reply.data(), n);
  *Status = EFI_USB_NOERROR;
  return EFI_SUCCESS;
}

// The mass-storage transport is served as block I/O on the same handle; the raw pipes
// are not modelled.
EFI_STATUS EFIAPI UsbDevice::BulkTransfer(EFI_USB_IO_PROTOCOL *This, UINT8, VOID *, UINTN *, UINTN,
                                          UINT32 *Status) {
  if (!From(This)) return EFI_INVALID_PARAMETER;
  // Status is optional in this call, while ControlTransfer insists on it.
  if (Status) *Status = EFI_USB_ERR_NOTEXECUTE;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UsbDevice::AsyncInterruptTransfer(EFI_USB_IO_PROTOCOL *This, UINT8, BOOLEAN,
                                                    UINTN, UINTN, EFI_ASYNC_USB_TRANSFER_CALLBACK,
                                                    VOID *) {
  // There is no status argument to fill, and the callback is never called because nothing is
  // queued.
  return From(This) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI UsbDevice::SyncInterruptTransfer(EFI_USB_IO_PROTOCOL *This, UINT8, VOID *,
                                                   UINTN *, UINTN, UINT32 *Status) {
  if (!From(This)) return EFI_INVALID_PARAMETER;
  if (Status) *Status = EFI_USB_ERR_NOTEXECUTE;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UsbDevice::IsochronousTransfer(EFI_USB_IO_PROTOCOL *This, UINT8, VOID *, UINTN,
                                                 UINT32 *Status) {
  if (!From(This)) return EFI_INVALID_PARAMETER;
  if (Status) *Status = EFI_USB_ERR_NOTEXECUTE;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UsbDevice::AsyncIsochronousTransfer(EFI_USB_IO_PROTOCOL *This, UINT8, VOID *,
                                                      UINTN, EFI_ASYNC_USB_TRANSFER_CALLBACK,
                                                      VOID *) {
  return From(This) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI UsbDevice::GetDeviceDescriptor(EFI_USB_IO_PROTOCOL *This,
                                                 EFI_USB_DEVICE_DESCRIPTOR *Descriptor) {
  UsbDevice *d = From(This);
  if (!d || !Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = d->device_;
  return EFI_SUCCESS;
}

// Returns only the configuration header. The interface and endpoints behind it come from their own
// calls, or as one block from a GET_DESCRIPTOR control request.
EFI_STATUS EFIAPI UsbDevice::GetConfigDescriptor(EFI_USB_IO_PROTOCOL *This,
                                                 EFI_USB_CONFIG_DESCRIPTOR *Descriptor) {
  UsbDevice *d = From(This);
  if (!d || !Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = d->config_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbDevice::GetInterfaceDescriptor(EFI_USB_IO_PROTOCOL *This,
                                                    EFI_USB_INTERFACE_DESCRIPTOR *Descriptor) {
  UsbDevice *d = From(This);
  if (!d || !Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = d->interface_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbDevice::GetEndpointDescriptor(EFI_USB_IO_PROTOCOL *This, UINT8 Index,
                                                   EFI_USB_ENDPOINT_DESCRIPTOR *Descriptor) {
  UsbDevice *d = From(This);
  if (!d || !Descriptor) return EFI_INVALID_PARAMETER;
  // Index is a zero-based position, not an endpoint address: 0 gives endpoint 0x81, 1 gives 0x02,
  // and 2 or more is not found.
  if (Index >= d->interface_.NumEndpoints) return EFI_NOT_FOUND;
  *Descriptor = d->endpoints_[Index];
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbDevice::GetStringDescriptor(EFI_USB_IO_PROTOCOL *This, UINT16 LangID,
                                                 UINT8 StringID, CHAR16 **String) {
  UsbDevice *d = From(This);
  if (!d || !String) return EFI_INVALID_PARAMETER;
  const std::u16string *s = d->StringFor(StringID);
  // Tested before allocating, so a wrong language or a missing string costs no memory and leaves
  // *String unchanged.
  if (LangID != kLanguage || !s) return EFI_NOT_FOUND;
  void *copy = nullptr;
  // Each call allocates a fresh copy, which the caller has to free. The size is in bytes, two for
  // each character plus the terminator: 14 for a string of 6 characters.
  if (EFI_ERROR(d->pool_.Allocate(EfiBootServicesData, 2 * (s->size() + 1), &copy)))
    return EFI_OUT_OF_RESOURCES;
  memcpy(copy, s->data(), 2 * s->size());
  static_cast<CHAR16 *>(copy)[s->size()] = 0;
  *String = static_cast<CHAR16 *>(copy);
  return EFI_SUCCESS;
}

// Hands out a pointer to the device's own table, not a copy, so the caller must not free it and it
// lasts only as long as the device. TableSize is in bytes, not entries.
EFI_STATUS EFIAPI UsbDevice::GetSupportedLanguages(EFI_USB_IO_PROTOCOL *This, UINT16 **Table,
                                                   UINT16 *TableSize) {
  UsbDevice *d = From(This);
  if (!d || !Table || !TableSize) return EFI_INVALID_PARAMETER;
  *Table = d->languages_;
  *TableSize = sizeof(d->languages_);
  return EFI_SUCCESS;
}

// A reset changes nothing, since the descriptors are fixed after construction and no transfer is
// ever pending.
EFI_STATUS EFIAPI UsbDevice::PortReset(EFI_USB_IO_PROTOCOL *This) {
  return From(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

}  // namespace host
