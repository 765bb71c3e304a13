// The EDID protocols (UEFI 2.x section 12.9.2): the display identification block a
// graphics output's monitor reported (discovered), the one the graphics output uses
// (active: the discovered block, or the platform's override), and the platform's
// override service that a graphics driver consults when it starts.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiEdidDiscoveredProtocolGuid = {
    0x1C0C34F6, 0xD380, 0x41FA, {0xA0, 0x49, 0x8A, 0xD0, 0x6C, 0x1A, 0x66, 0xAA}};
inline EFI_GUID gEfiEdidActiveProtocolGuid = {
    0xBD8C1056, 0x9F36, 0x44EC, {0x92, 0xA8, 0xA6, 0x33, 0x7F, 0x81, 0x79, 0x86}};
inline EFI_GUID gEfiEdidOverrideProtocolGuid = {
    0x48ECB431, 0xFB72, 0x45C0, {0xA9, 0x22, 0xF4, 0x58, 0xFE, 0x04, 0x0B, 0xD5}};

// A block of SizeOfEdid bytes (a multiple of 128; 0 with a null Edid when the monitor gave
// none). The discovered and active protocols share this layout.
typedef struct {
  UINT32 SizeOfEdid;
  UINT8 *Edid;
} EFI_EDID_DISCOVERED_PROTOCOL;
static_assert(sizeof(EFI_EDID_DISCOVERED_PROTOCOL) == 16);
static_assert(offsetof(EFI_EDID_DISCOVERED_PROTOCOL, Edid) == 8);

typedef struct {
  UINT32 SizeOfEdid;
  UINT8 *Edid;
} EFI_EDID_ACTIVE_PROTOCOL;
static_assert(sizeof(EFI_EDID_ACTIVE_PROTOCOL) == 16);

// Attributes GetEdid returns.
#define EFI_EDID_OVERRIDE_DONT_OVERRIDE 0x01  // use the discovered block
#define EFI_EDID_OVERRIDE_ENABLE_HOT_PLUG 0x02

struct EFI_EDID_OVERRIDE_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_EDID_OVERRIDE_PROTOCOL_GET_EDID)(EFI_EDID_OVERRIDE_PROTOCOL *This,
                                                               EFI_HANDLE *ChildHandle,
                                                               UINT32 *Attributes, UINTN *EdidSize,
                                                               UINT8 **Edid);

struct EFI_EDID_OVERRIDE_PROTOCOL {
  EFI_EDID_OVERRIDE_PROTOCOL_GET_EDID GetEdid;
};

// Sizes and offsets inside a 128-byte base block (VESA E-EDID, structure version 1.4).
#define EDID_BLOCK_SIZE 128
#define EDID_FEATURE_SUPPORT_OFFSET 24          // bit 1: the first timing is the preferred one
#define EDID_FEATURE_PREFERRED_TIMING 0x02
#define EDID_FIRST_DETAILED_TIMING_OFFSET 54   // four 18-byte descriptors follow
#define EDID_DESCRIPTOR_SIZE 18
#define EDID_EXTENSION_COUNT_OFFSET 126
#define EDID_CHECKSUM_OFFSET 127
