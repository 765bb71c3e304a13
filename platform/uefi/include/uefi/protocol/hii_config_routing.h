// EFI_HII_CONFIG_ROUTING_PROTOCOL (UEFI 2.x section 35.4): moves configuration strings
// between the form browser and the drivers that own the settings, and converts between
// configuration strings and the byte blocks of buffer varstores.
//
// <ConfigHdr> is GUID=<32 hex digits: the GUID's bytes in memory order>&NAME=<each UCS-2
// character as 4 hex digits>&PATH=<the driver's device path, bytes in memory order>;
// block elements are OFFSET=<hex>&WIDTH=<hex>[&VALUE=<hex, most significant byte first>].
#pragma once

#include "uefi/device_path.h"
#include "uefi/hii.h"

inline EFI_GUID gEfiHiiConfigRoutingProtocolGuid = {
    0x587E72D7, 0xCC50, 0x4F79, {0x82, 0x09, 0xCA, 0x29, 0x1F, 0xC1, 0xA1, 0x0F}};

struct EFI_HII_CONFIG_ROUTING_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_HII_EXTRACT_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                   CONST EFI_STRING Request, EFI_STRING *Progress,
                                                   EFI_STRING *Results);
typedef EFI_STATUS(EFIAPI *EFI_HII_EXPORT_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                  EFI_STRING *Results);
typedef EFI_STATUS(EFIAPI *EFI_HII_ROUTE_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                 CONST EFI_STRING Configuration,
                                                 EFI_STRING *Progress);
typedef EFI_STATUS(EFIAPI *EFI_HII_BLOCK_TO_CONFIG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                    CONST EFI_STRING ConfigRequest,
                                                    CONST UINT8 *Block, CONST UINTN BlockSize,
                                                    EFI_STRING *Config, EFI_STRING *Progress);
typedef EFI_STATUS(EFIAPI *EFI_HII_CONFIG_TO_BLOCK)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                    CONST EFI_STRING ConfigResp, UINT8 *Block,
                                                    UINTN *BlockSize, EFI_STRING *Progress);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_ALT_CFG)(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                                CONST EFI_STRING ConfigResp, CONST EFI_GUID *Guid,
                                                CONST EFI_STRING Name,
                                                CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                CONST UINT16 *AltCfgId, EFI_STRING *AltCfgResp);

struct EFI_HII_CONFIG_ROUTING_PROTOCOL {
  EFI_HII_EXTRACT_CONFIG ExtractConfig;
  EFI_HII_EXPORT_CONFIG ExportConfig;
  EFI_HII_ROUTE_CONFIG RouteConfig;
  EFI_HII_BLOCK_TO_CONFIG BlockToConfig;
  EFI_HII_CONFIG_TO_BLOCK ConfigToBlock;
  EFI_HII_GET_ALT_CFG GetAltConfig;
};
static_assert(offsetof(EFI_HII_CONFIG_ROUTING_PROTOCOL, BlockToConfig) == 24);
static_assert(sizeof(EFI_HII_CONFIG_ROUTING_PROTOCOL) == 48);
