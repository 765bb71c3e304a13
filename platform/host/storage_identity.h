// What a disk's controller tells about the drive: the disk information protocol (the
// drive's IDENTIFY DEVICE words for ATA and SATA, the NVMe identify-namespace record,
// SCSI INQUIRY data for USB mass storage, and WhichIde), and the USB I/O protocol of a
// USB stick (UEFI 2.x section 17.2) with its device, configuration, interface and
// endpoint descriptors and its string descriptors in US English.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/storage_config.h"
#include "uefi/protocol/disk_info.h"
#include "uefi/protocol/usb_io.h"
#include "uefi/uefi.h"

namespace host {

// Presents a disk described by a DiskConfig to drivers through two UEFI protocols, one for its
// identification records and one for a USB device. Each class embeds its protocol table beside a
// back pointer to the object, because a UEFI caller hands back just the table pointer. protocol()
// gives out an address inside the object, so the object must outlive every handle or driver that
// keeps that pointer.
class Pool;

// The identification records of a disk, made from its description.
std::vector<uint8_t> AtaIdentifyData(const DiskConfig &disk);    // 512 bytes
std::vector<uint8_t> NvmeNamespaceData(const DiskConfig &disk);  // 4096 bytes
// 36 bytes is the standard INQUIRY data up to and including the product revision.
std::vector<uint8_t> ScsiInquiryData(const DiskConfig &disk);    // 36 bytes

class DiskInfoDevice {
 public:
  explicit DiskInfoDevice(const DiskConfig &disk);
  // A copied Instance would keep the owner pointer of its source, so copying is off. Declaring
  // this also keeps the compiler from adding a move constructor.
  DiskInfoDevice(const DiskInfoDevice &) = delete;
  DiskInfoDevice &operator=(const DiskInfoDevice &) = delete;
  EFI_DISK_INFO_PROTOCOL *protocol() { return &instance_.protocol; }

 private:
  struct Instance {
    EFI_DISK_INFO_PROTOCOL protocol;  // first: the entry points find the owner
    DiskInfoDevice *owner;
  };
  static DiskInfoDevice *From(EFI_DISK_INFO_PROTOCOL *This);
  // Takes the record as an argument, so one routine can serve more than one record. The size is a
  // pointer because the protocol uses it for the buffer size going in and the data size coming
  // out.
  static EFI_STATUS Copy(const std::vector<uint8_t> &record, VOID *data, UINT32 *size);
  static EFI_STATUS EFIAPI Inquiry(EFI_DISK_INFO_PROTOCOL *This, VOID *Data, UINT32 *Size);
  static EFI_STATUS EFIAPI Identify(EFI_DISK_INFO_PROTOCOL *This, VOID *Data, UINT32 *Size);
  static EFI_STATUS EFIAPI SenseData(EFI_DISK_INFO_PROTOCOL *This, VOID *Data, UINT32 *Size,
                                     UINT8 *Number);
  static EFI_STATUS EFIAPI WhichIde(EFI_DISK_INFO_PROTOCOL *This, UINT32 *Channel, UINT32 *Device);

  Instance instance_{};
  std::vector<uint8_t> inquiry_, identify_;
  // Needed beside the two numbers below, since channel 0, device 0 is itself a valid IDE position
  // and could not stand for having none.
  bool which_ide_ = false;
  uint32_t channel_ = 0, device_ = 0;
};

class UsbDevice {
 public:
  static constexpr uint16_t kLanguage = 0x0409;  // English (United States)

  // The pool is kept by reference and must outlive the device. UEFI callers release a returned
  // string descriptor with FreePool, so such a string has to come from pool memory.
  UsbDevice(Pool &pool, const DiskConfig &disk);
  UsbDevice(const UsbDevice &) = delete;
  UsbDevice &operator=(const UsbDevice &) = delete;
  EFI_USB_IO_PROTOCOL *protocol() { return &instance_.protocol; }
  const EFI_USB_DEVICE_DESCRIPTOR &device_descriptor() const { return device_; }

 private:
  struct Instance {
    EFI_USB_IO_PROTOCOL protocol;  // first: the entry points find the owner
    UsbDevice *owner;
  };
  static UsbDevice *From(EFI_USB_IO_PROTOCOL *This);
  // By the USB standard a configuration is read as one run of descriptors: 9 bytes of
  // configuration, 9 of interface and 7 for each endpoint, so one interface with two endpoints
  // makes 9 + 9 + 14 = 32.
  std::vector<uint8_t> ConfigurationBytes() const;
  // The pointer return leaves null for an id without a string. USB keeps string index 0 for the
  // language table, so text ids start at 1.
  const std::u16string *StringFor(UINT8 id) const;

  static EFI_STATUS EFIAPI ControlTransfer(EFI_USB_IO_PROTOCOL *This,
                                           EFI_USB_DEVICE_REQUEST *Request,
                                           EFI_USB_DATA_DIRECTION Direction, UINT32 Timeout,
                                           VOID *Data, UINTN DataLength, UINT32 *Status);
  static EFI_STATUS EFIAPI BulkTransfer(EFI_USB_IO_PROTOCOL *This, UINT8 Endpoint, VOID *Data,
                                        UINTN *DataLength, UINTN Timeout, UINT32 *Status);
  static EFI_STATUS EFIAPI AsyncInterruptTransfer(EFI_USB_IO_PROTOCOL *This, UINT8 Endpoint,
                                                  BOOLEAN IsNewTransfer, UINTN PollingInterval,
                                                  UINTN DataLength,
                                                  EFI_ASYNC_USB_TRANSFER_CALLBACK Callback,
                                                  VOID *Context);
  static EFI_STATUS EFIAPI SyncInterruptTransfer(EFI_USB_IO_PROTOCOL *This, UINT8 Endpoint,
                                                 VOID *Data, UINTN *DataLength, UINTN Timeout,
                                                 UINT32 *Status);
  static EFI_STATUS EFIAPI IsochronousTransfer(EFI_USB_IO_PROTOCOL *This, UINT8 Endpoint,
                                               VOID *Data, UINTN DataLength, UINT32 *Status);
  static EFI_STATUS EFIAPI AsyncIsochronousTransfer(EFI_USB_IO_PROTOCOL *This, UINT8 Endpoint,
                                                    VOID *Data, UINTN DataLength,
                                                    EFI_ASYNC_USB_TRANSFER_CALLBACK Callback,
                                                    VOID *Context);
  static EFI_STATUS EFIAPI GetDeviceDescriptor(EFI_USB_IO_PROTOCOL *This,
                                               EFI_USB_DEVICE_DESCRIPTOR *Descriptor);
  static EFI_STATUS EFIAPI GetConfigDescriptor(EFI_USB_IO_PROTOCOL *This,
                                               EFI_USB_CONFIG_DESCRIPTOR *Descriptor);
  static EFI_STATUS EFIAPI GetInterfaceDescriptor(EFI_USB_IO_PROTOCOL *This,
                                                  EFI_USB_INTERFACE_DESCRIPTOR *Descriptor);
  // Index counts the interface's endpoints from 0, while the transfer calls take an endpoint
  // address whose bit 7 gives the direction.
  static EFI_STATUS EFIAPI GetEndpointDescriptor(EFI_USB_IO_PROTOCOL *This, UINT8 Index,
                                                 EFI_USB_ENDPOINT_DESCRIPTOR *Descriptor);
  static EFI_STATUS EFIAPI GetStringDescriptor(EFI_USB_IO_PROTOCOL *This, UINT16 LangID,
                                               UINT8 StringID, CHAR16 **String);
  static EFI_STATUS EFIAPI GetSupportedLanguages(EFI_USB_IO_PROTOCOL *This, UINT16 **Table,
                                                 UINT16 *TableSize);
  static EFI_STATUS EFIAPI PortReset(EFI_USB_IO_PROTOCOL *This);

  Pool &pool_;
  Instance instance_{};
  EFI_USB_DEVICE_DESCRIPTOR device_{};
  EFI_USB_CONFIG_DESCRIPTOR config_{};
  EFI_USB_INTERFACE_DESCRIPTOR interface_{};
  EFI_USB_ENDPOINT_DESCRIPTOR endpoints_[2]{};
  std::u16string manufacturer_, product_, serial_;
  // Kept as an array because the protocol returns the table by address; one 16-bit code gives a
  // table size of 2 bytes.
  UINT16 languages_[1] = {kLanguage};
};

}  // namespace host
