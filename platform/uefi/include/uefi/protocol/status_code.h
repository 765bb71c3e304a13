// EFI_STATUS_CODE_PROTOCOL (UEFI PI specification, volume 2, section 14.2 and volume 3,
// chapter 6): progress, error and debug reports of the boot. The debug print of every
// subsystem reaches the platform through it.
#pragma once

#include "uefi/system_table.h"

inline EFI_GUID gEfiStatusCodeRuntimeProtocolGuid = {
    0xD2B2B828, 0x0826, 0x48A7, {0xB3, 0xDF, 0x98, 0x3C, 0x00, 0x60, 0x24, 0xF0}};
inline EFI_GUID gEfiStatusCodeDataTypeDebugGuid = {
    0x9A4E9246, 0xD553, 0x11D5, {0x87, 0xE2, 0x00, 0x06, 0x29, 0x45, 0xC3, 0xB9}};
inline EFI_GUID gEfiStatusCodeDataTypeStringGuid = {
    0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};

typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

#define EFI_STATUS_CODE_TYPE_MASK 0x000000FFu
#define EFI_STATUS_CODE_SEVERITY_MASK 0xFF000000u
#define EFI_PROGRESS_CODE 0x00000001u
#define EFI_ERROR_CODE 0x00000002u
#define EFI_DEBUG_CODE 0x00000003u
#define EFI_ERROR_MINOR 0x40000000u
#define EFI_ERROR_MAJOR 0x80000000u
#define EFI_ERROR_UNRECOVERED 0x90000000u

#define EFI_SOFTWARE 0x03000000u
#define EFI_SOFTWARE_DXE_BS_DRIVER (EFI_SOFTWARE | 0x00050000u)
#define EFI_DC_UNSPECIFIED 0x0u

typedef struct {
  UINT16 HeaderSize;
  UINT16 Size;
  EFI_GUID Type;
} EFI_STATUS_CODE_DATA;
static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20);

// Debug records: the data header, the error level, then the formatted ASCII text
// (terminated) of the message.
typedef struct {
  EFI_STATUS_CODE_DATA Header;
  UINT32 ErrorLevel;
} EFI_DEBUG_INFO_RECORD;
static_assert(sizeof(EFI_DEBUG_INFO_RECORD) == 24);

// Debug print levels.
#define DEBUG_INIT 0x00000001u
#define DEBUG_WARN 0x00000002u
#define DEBUG_LOAD 0x00000004u
#define DEBUG_FS 0x00000008u
#define DEBUG_INFO 0x00000040u
#define DEBUG_VERBOSE 0x00400000u
#define DEBUG_ERROR 0x80000000u

typedef EFI_STATUS(EFIAPI *EFI_REPORT_STATUS_CODE)(EFI_STATUS_CODE_TYPE Type,
                                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                                   EFI_GUID *CallerId, EFI_STATUS_CODE_DATA *Data);

typedef struct {
  EFI_REPORT_STATUS_CODE ReportStatusCode;
} EFI_STATUS_CODE_PROTOCOL;
