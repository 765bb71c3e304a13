// EFI_USB_IO_PROTOCOL (UEFI 2.x section 17.2): one USB device interface as the USB bus
// driver presents it, with the standard descriptors of the USB 2.0 specification
// (chapter 9) in their packed wire layouts. Boot managers read the device descriptor and
// the serial-number string to match short-form USB boot options (USB class and USB WWID
// device-path nodes) against the devices present.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiUsbIoProtocolGuid = {
    0x2B2F68D6, 0x0CD2, 0x44CF, {0x8E, 0x8B, 0xBB, 0xA2, 0x0B, 0x1B, 0x5B, 0x75}};

// Descriptor types (USB 2.0 table 9-5).
#define USB_DESC_TYPE_DEVICE 0x01
#define USB_DESC_TYPE_CONFIG 0x02
// In a GET_DESCRIPTOR request the type is the high byte of Value and the index the low byte:
// string 3 is 0x0303.
#define USB_DESC_TYPE_STRING 0x03
#define USB_DESC_TYPE_INTERFACE 0x04
#define USB_DESC_TYPE_ENDPOINT 0x05

// Standard requests (USB 2.0 table 9-4) and the request type of a standard device read.
#define USB_REQ_GET_STATUS 0x00
#define USB_REQ_GET_DESCRIPTOR 0x06
#define USB_REQ_GET_CONFIG 0x08
// Bit 7 set means device to host; the zero bits below it select a standard request addressed to
// the device.
#define USB_REQ_TYPE_STANDARD_DEVICE_IN 0x80

// Interface classes used by boot managers.
#define USB_CLASS_HID 0x03
#define USB_CLASS_MASS_STORAGE 0x08
#define USB_MASS_STORE_SUBCLASS_SCSI 0x06
#define USB_MASS_STORE_PROTOCOL_BOT 0x50

// Transfer results reported in the Status argument of the transfer functions.
#define EFI_USB_NOERROR 0x00
// The nonzero results are separate bits, so test them with a mask rather than for equality.
#define EFI_USB_ERR_NOTEXECUTE 0x01
#define EFI_USB_ERR_STALL 0x02
#define EFI_USB_ERR_TIMEOUT 0x20
#define EFI_USB_ERR_SYSTEM 0x40

#pragma pack(push, 1)
// The eight-byte setup packet of a control transfer, little-endian. Reading the device descriptor
// takes RequestType 0x80, Request 0x06, Value 0x0100, Index 0 and Length 18.
typedef struct {
  UINT8 RequestType;
  UINT8 Request;
  UINT16 Value;
  UINT16 Index;
  // Size of the data stage in bytes; it should agree with the DataLength given to
  // UsbControlTransfer.
  UINT16 Length;
} EFI_USB_DEVICE_REQUEST;
static_assert(sizeof(EFI_USB_DEVICE_REQUEST) == 8);

typedef struct {
  UINT8 Length;
  UINT8 DescriptorType;
  // Binary-coded decimal: 0x0200 is USB 2.0.
  UINT16 BcdUSB;
  // Zero means the class is declared per interface, so a class match must then read
  // EFI_USB_INTERFACE_DESCRIPTOR instead.
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
  UINT8 MaxPacketSize0;
  UINT16 IdVendor;
  UINT16 IdProduct;
  UINT16 BcdDevice;
  // This and the next two fields are string indexes, not text. Zero means the device has no such
  // string; check for it before calling UsbGetStringDescriptor.
  UINT8 StrManufacturer;
  UINT8 StrProduct;
  UINT8 StrSerialNumber;
  UINT8 NumConfigurations;
} EFI_USB_DEVICE_DESCRIPTOR;
static_assert(sizeof(EFI_USB_DEVICE_DESCRIPTOR) == 18);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, IdVendor) == 8);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, StrSerialNumber) == 16);

typedef struct {
  UINT8 Length;
  UINT8 DescriptorType;
  // Covers the configuration with the interface and endpoint descriptors that follow it, not just
  // these 9 bytes. One interface with two endpoints, and nothing else, gives 9 + 9 + 7 + 7 = 32.
  UINT16 TotalLength;
  UINT8 NumInterfaces;
  UINT8 ConfigurationValue;
  // A string index; the number that selects this configuration is ConfigurationValue.
  UINT8 Configuration;
  UINT8 Attributes;
  // In units of 2 mA for USB 2.0: 50 stands for 100 mA.
  UINT8 MaxPower;
} EFI_USB_CONFIG_DESCRIPTOR;
static_assert(sizeof(EFI_USB_CONFIG_DESCRIPTOR) == 9);

typedef struct {
  UINT8 Length;
  UINT8 DescriptorType;
  UINT8 InterfaceNumber;
  UINT8 AlternateSetting;
  // Endpoint 0 is not counted.
  UINT8 NumEndpoints;
  UINT8 InterfaceClass;
  UINT8 InterfaceSubClass;
  UINT8 InterfaceProtocol;
  // A string index; the interface's number is InterfaceNumber.
  UINT8 Interface;
} EFI_USB_INTERFACE_DESCRIPTOR;
static_assert(sizeof(EFI_USB_INTERFACE_DESCRIPTOR) == 9);

typedef struct {
  UINT8 Length;
  UINT8 DescriptorType;
  // Bit 7 is the direction and bits 0-3 the number: 0x81 is IN endpoint 1, 0x01 OUT endpoint 1.
  UINT8 EndpointAddress;
  // Bits 0-1 give the transfer type: 0 control, 1 isochronous, 2 bulk, 3 interrupt.
  UINT8 Attributes;
  UINT16 MaxPacketSize;
  UINT8 Interval;
} EFI_USB_ENDPOINT_DESCRIPTOR;
static_assert(sizeof(EFI_USB_ENDPOINT_DESCRIPTOR) == 7);

// Length counts the two header bytes and the text has no terminator, so the string holds (Length -
// 2) / 2 characters: Length 10 means 4.
typedef struct {
  UINT8 Length;
  UINT8 DescriptorType;
  CHAR16 String[1];
} EFI_USB_STRING_DESCRIPTOR;
static_assert(offsetof(EFI_USB_STRING_DESCRIPTOR, String) == 2);
#pragma pack(pop)

typedef enum { EfiUsbDataIn, EfiUsbDataOut, EfiUsbNoData } EFI_USB_DATA_DIRECTION;
// The direction is passed by value to the bus driver, so both sides must agree on the enum's size.
static_assert(sizeof(EFI_USB_DATA_DIRECTION) == 4);

typedef EFI_STATUS(EFIAPI *EFI_ASYNC_USB_TRANSFER_CALLBACK)(VOID *Data, UINTN DataLength,
                                                            VOID *Context, UINT32 Status);

struct EFI_USB_IO_PROTOCOL;

// Timeout is in milliseconds, and 0 waits without limit. When the call returns EFI_DEVICE_ERROR,
// *Status holds the EFI_USB_ERR bits that say why.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_CONTROL_TRANSFER)(EFI_USB_IO_PROTOCOL *This,
                                                        EFI_USB_DEVICE_REQUEST *Request,
                                                        EFI_USB_DATA_DIRECTION Direction,
                                                        UINT32 Timeout, VOID *Data,
                                                        UINTN DataLength, UINT32 *Status);
// There is no direction argument: bit 7 of DeviceEndpoint decides it. *DataLength is the buffer
// size on entry and the number of bytes moved on return, so set it again before each call.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_BULK_TRANSFER)(EFI_USB_IO_PROTOCOL *This,
                                                     UINT8 DeviceEndpoint, VOID *Data,
                                                     UINTN *DataLength, UINTN Timeout,
                                                     UINT32 *Status);
// With IsNewTransfer true this starts polling every PollingInterval milliseconds and reports
// through the callback; with false it cancels the transfer on that endpoint. Cancel before freeing
// whatever Context points to.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_ASYNC_INTERRUPT_TRANSFER)(
    EFI_USB_IO_PROTOCOL *This, UINT8 DeviceEndpoint, BOOLEAN IsNewTransfer, UINTN PollingInterval,
    UINTN DataLength, EFI_ASYNC_USB_TRANSFER_CALLBACK InterruptCallBack, VOID *Context);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_SYNC_INTERRUPT_TRANSFER)(EFI_USB_IO_PROTOCOL *This,
                                                               UINT8 DeviceEndpoint, VOID *Data,
                                                               UINTN *DataLength, UINTN Timeout,
                                                               UINT32 *Status);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_ISOCHRONOUS_TRANSFER)(EFI_USB_IO_PROTOCOL *This,
                                                            UINT8 DeviceEndpoint, VOID *Data,
                                                            UINTN DataLength, UINT32 *Status);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_ASYNC_ISOCHRONOUS_TRANSFER)(
    EFI_USB_IO_PROTOCOL *This, UINT8 DeviceEndpoint, VOID *Data, UINTN DataLength,
    EFI_ASYNC_USB_TRANSFER_CALLBACK IsochronousCallBack, VOID *Context);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_DEVICE_DESCRIPTOR)(
    EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_DESCRIPTOR *DeviceDescriptor);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_CONFIG_DESCRIPTOR)(
    EFI_USB_IO_PROTOCOL *This, EFI_USB_CONFIG_DESCRIPTOR *ConfigurationDescriptor);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_INTERFACE_DESCRIPTOR)(
    EFI_USB_IO_PROTOCOL *This, EFI_USB_INTERFACE_DESCRIPTOR *InterfaceDescriptor);
// EndpointIndex is a position from 0 to NumEndpoints - 1, not an endpoint address. Take
// EndpointAddress from the result for the transfer functions.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_ENDPOINT_DESCRIPTOR)(
    EFI_USB_IO_PROTOCOL *This, UINT8 EndpointIndex,
    EFI_USB_ENDPOINT_DESCRIPTOR *EndpointDescriptor);
// *String is a null-terminated copy in pool memory; the caller frees it (FreePool).
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_STRING_DESCRIPTOR)(EFI_USB_IO_PROTOCOL *This,
                                                             UINT16 LangID, UINT8 StringID,
                                                             CHAR16 **String);
// *LangIDTable belongs to the device; *TableSize is its size in bytes.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_SUPPORTED_LANGUAGES)(EFI_USB_IO_PROTOCOL *This,
                                                               UINT16 **LangIDTable,
                                                               UINT16 *TableSize);
// Resets the whole device, so its other interfaces are affected too.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_PORT_RESET)(EFI_USB_IO_PROTOCOL *This);

struct EFI_USB_IO_PROTOCOL {
  EFI_USB_IO_CONTROL_TRANSFER UsbControlTransfer;
  EFI_USB_IO_BULK_TRANSFER UsbBulkTransfer;
  EFI_USB_IO_ASYNC_INTERRUPT_TRANSFER UsbAsyncInterruptTransfer;
  EFI_USB_IO_SYNC_INTERRUPT_TRANSFER UsbSyncInterruptTransfer;
  EFI_USB_IO_ISOCHRONOUS_TRANSFER UsbIsochronousTransfer;
  EFI_USB_IO_ASYNC_ISOCHRONOUS_TRANSFER UsbAsyncIsochronousTransfer;
  EFI_USB_IO_GET_DEVICE_DESCRIPTOR UsbGetDeviceDescriptor;
  EFI_USB_IO_GET_CONFIG_DESCRIPTOR UsbGetConfigDescriptor;
  EFI_USB_IO_GET_INTERFACE_DESCRIPTOR UsbGetInterfaceDescriptor;
  EFI_USB_IO_GET_ENDPOINT_DESCRIPTOR UsbGetEndpointDescriptor;
  EFI_USB_IO_GET_STRING_DESCRIPTOR UsbGetStringDescriptor;
  EFI_USB_IO_GET_SUPPORTED_LANGUAGES UsbGetSupportedLanguages;
  EFI_USB_IO_PORT_RESET UsbPortReset;
};
// Six pointers of 8 bytes precede this slot. The order is the binary interface with the bus
// driver: moving an entry would make callers jump to the wrong function.
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetDeviceDescriptor) == 48);
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetStringDescriptor) == 80);
static_assert(sizeof(EFI_USB_IO_PROTOCOL) == 104);
