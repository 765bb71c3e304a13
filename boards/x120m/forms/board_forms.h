// The board's own form sets, as its platform driver publishes them: the main setup form
// set (main information, tuning, advanced settings, hardware monitor, boot, security, exit
// and the favourites tab), the instant-flash form set, the onboard network controller's
// form set with its name/value settings and the overclocking form map. Built with the IFR
// builder when the firmware is made; the engine data section's template is derived from
// the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/hii/package_writer.h"
#include "uefi/uefi.h"

namespace x120m {

// Form sets and their package lists.
inline constexpr EFI_GUID kMainFormSetGuid = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
inline constexpr EFI_GUID kInstantFlashFormSetGuid = {0x80E1202E, 0x2697, 0x4264, {0x9C, 0xC9, 0x80, 0x76, 0x2C, 0x3E, 0x58, 0x63}};
inline constexpr EFI_GUID kOverclockingFormSetGuid = {0xB04535E3, 0x3004, 0x4946, {0x9E, 0xB7, 0x14, 0x94, 0x28, 0x98, 0x30, 0x53}};
inline constexpr EFI_GUID kNetworkFormSetGuid = {0x6D2E3F41, 0x8A17, 0x4C53, {0xB2, 0x90, 0x5E, 0x61, 0x0C, 0x7A, 0x44, 0x19}};

// Variables the forms store into.
inline constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr EFI_GUID kKolluxSetupGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
inline constexpr EFI_GUID kOcmrSettingsGuid = {0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};
inline constexpr EFI_GUID kNetworkStackVarGuid = {0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};
inline constexpr EFI_GUID kSecureBootSetupGuid = kMainFormSetGuid;
inline constexpr EFI_GUID kNetworkSettingsGuid = {0x6D2E3F41, 0x8A17, 0x4C53, {0xB2, 0x90, 0x5E, 0x61, 0x0C, 0x7A, 0x44, 0x1A}};
// The device path (a vendor hardware node) of the platform driver that publishes the main
// form set and serves its varstores; configuration strings name it in their PATH.
inline constexpr EFI_GUID kPlatformDriverDeviceGuid = {0x51E3C8A6, 0x2F90, 0x4B7D, {0x9E, 0x14, 0x6A, 0x3B, 0xC0, 0x58, 0x27, 0xD4}};
// The device path of the onboard network controller's driver.
inline constexpr EFI_GUID kNetworkDriverDeviceGuid = {0x51E3C8A6, 0x2F90, 0x4B7D, {0x9E, 0x14, 0x6A, 0x3B, 0xC0, 0x58, 0x27, 0xD5}};
// The refresh-event group of the live fan duty.
inline constexpr EFI_GUID kFanDutyRefreshGroup = {0x2F8B6C10, 0x44E7, 0x4A9D, {0x83, 0x3A, 0x71, 0x05, 0xD2, 0xC8, 0x6E, 0x3B}};

// The platform's "Setup" variable: 452 bytes; the offsets other parts of the firmware read
// are fixed, the rest belong to the questions of the main form set.
inline constexpr uint16_t kSetupSize = 452;
namespace setup {
enum : uint16_t {
  BootFailureGuard = 4,     // boot-failure guard on (non-zero)
  BootFailureMode = 5,      // 2: guard reports only
  SvmMode = 8,
  SmtMode = 9,
  CoreCStates = 10,
  CorePerformanceBoost = 11,
  GlobalCState = 12,
  StorageEncryption = 13,   // 1: the firmware updater reminds of disk encryption keys
  SataMode = 16,
  FlashNoticeSeen = 18,     // 0: the updater shows its notice
  XhciHandoff = 20,
  LegacyUsb = 21,
  UsbMassStorage = 22,
  Ipv4Pxe = 25,
  Ipv6Pxe = 26,
  PxeBootWait = 27,
  SataHotPlug0 = 32,        // four ports, one byte each
  TpmSupport = 40,
  CpuFanTargetTemp = 49,
  MemoryProfile = 64,
  DramFrequency = 65,       // u16
  CpuFrequency = 68,        // u16, MHz
  CpuVoltage = 70,          // u16, mV
  DramVoltage = 72,         // u16, mV
  SocVoltage = 74,          // u16, mV
  LoadLineCalibration = 76,
  DramCasLatency = 80,      // timings, one byte each
  DramRcdDelay = 81,
  DramRpDelay = 82,
  DramRasTime = 83,
  DramRcTime = 84,
  DramWriteRecovery = 85,
  DramRefreshCycle = 86,    // u16
  ChipsetIommu = 88,
  BootLogo = 100,
  FastBoot = 101,
  BootNumLock = 102,
  FullScreenLogo = 103,
  BootPriority = 104,       // 8 device groups, one byte each
  SetupPromptTimeout = 112, // u16 seconds
  WakeDate = 116,           // u16 year, u8 month, u8 day
  WakeTime = 120,           // hour, minute, second
  AssetTag = 124,           // 20 UCS-2 characters
  SataPortsHidden = 250,    // 1: the overview lists no SATA ports
  BootFailureCount = 363,   // 11 with the report flag: the last boot failed
  BootFailureReport = 364,
  CsmMode = 0x1B2,          // 0 automatic
  CsmState = 0x1B3,         // 1 enabled, 2 disabled
  CsmBootFilter = 0x1B8,    // five CSM sub-policies
  CsmNetwork = 0x1B9,
  CsmStorage = 0x1BA,
  CsmVideo = 0x1BB,
  CsmOtherPci = 0x1BC,
  SimpleModeAtStart = 0x1C0,
  TuningMode = 0x1C1,
  AdvancedNavigation = 0x1C2,
};
static_assert(BootFailureReport < kSetupSize && AdvancedNavigation < kSetupSize);
}  // namespace setup

// Sizes of the other varstores.
inline constexpr uint16_t kWhirlSize = 54;          // three fan blocks of 18 bytes
inline constexpr uint16_t kSetupLedDataSize = 4;
inline constexpr uint16_t kOcmrSettingsSize = 16;
inline constexpr uint16_t kNetworkStackVarSize = 8;
inline constexpr uint16_t kSecureBootSetupSize = 4;
inline constexpr uint16_t kPasswordRecordSize = 81;

// Questions of the main form set under fixed ids: the language and boot-order lists (each a
// hidden count and the template the setup expands) and the exit page's two actions, which
// the platform driver answers with the browser's submit and exit requests.
// The engine's count of drivers' form sets (a variable of its own), which the Advanced
// page's list of drivers' form sets is guarded on.
inline constexpr EFI_GUID kDriverFormSetCountGuid = {
    0x3C6E1F52, 0x8A47, 0x4B0D, {0x9E, 0x21, 0x5D, 0x7A, 0x40, 0xC3, 0x16, 0xB8}};

namespace main_ids {
inline constexpr uint16_t kLanguageCodesQuestion = 0x1F00;
inline constexpr uint16_t kLanguageQuestion = 0x1F01;
inline constexpr uint16_t kBootCountQuestion = 0x1F02;
inline constexpr uint16_t kBootOrderQuestion = 0x1F03;
inline constexpr uint16_t kSaveAndExitQuestion = 0x1F04;
inline constexpr uint16_t kDiscardAndExitQuestion = 0x1F05;
inline constexpr uint16_t kDriverFormSetCountQuestion = 0x1F06;
inline constexpr uint16_t kDriverFormSetQuestion = 0x1F07;
}  // namespace main_ids

// The onboard network controller's questions (its name/value store's names): network boot
// is interactive, and its driver shows the boot protocol only while network boot is on.
namespace network {
inline constexpr uint16_t kWakeOnLanQuestion = 0x3000;
inline constexpr uint16_t kNetworkBootQuestion = 0x3003;
inline constexpr uint16_t kBootProtocolQuestion = 0x3004;
inline constexpr const char16_t *kNetworkBootName = u"NetworkBoot";
inline constexpr const char16_t *kBootProtocolName = u"BootProtocol";
// Boot protocols; 0 while network boot is off.
inline constexpr uint8_t kBootNone = 0;
inline constexpr uint8_t kBootIpv4 = 1;
inline constexpr uint8_t kBootIpv6 = 2;
inline constexpr uint8_t kBootBoth = 3;
}  // namespace network

// The package lists, in the order the platform driver registers them: the main form set,
// instant flash and overclocking (the platform driver's handle), then the network
// controller's form set (the network driver's handle).
std::vector<fwtools::Bytes> BoardFormPackageLists();
inline constexpr size_t kPlatformDriverListCount = 3;
// The package lists whose form sets are the setup's own pages (the engine data's template
// holds them): the main form set and instant flash. The overclocking and network form sets
// are drivers' form sets, which the Advanced page lists.
std::vector<fwtools::Bytes> BoardTemplatePackageLists();

// The network controller's package list as its driver publishes it: with the boot
// protocol's question while network boot is on, without it while it is off (the same
// strings either way). BoardFormPackageLists holds the form with network boot on.
fwtools::Bytes NetworkFormPackageList(bool network_boot);

}  // namespace x120m
