// The board's compatibility support module as the boot manager sees it: the legacy BIOS
// protocol with the BBS table of the board description, the IDE drive information of
// its ATA disks, and the legacy region (0xC0000-0xFFFFF) as memory of the hardware model,
// where the BBS entries' strings live; software reads them with MmioRead8 at
// segment * 16 + offset.
//
// LegacyBoot takes the BBS priorities as the caller left them: the entries with a
// priority below BBS_DO_NOT_BOOT_FROM in priority order (0 first, the index breaking
// ties), then those at BBS_LOWEST_PRIORITY. Each attempt is recorded; a device that boots
// (the board's default) ends the boot as an operating system taking over, one that
// fails gets its failed flag and the next is tried. When none boots, LegacyBoot returns
// the board's fail status (EFI_DEVICE_ERROR unless the board says otherwise).
// GetLegacyRegion hands out physical addresses in the E and F segments, CopyLegacyRegion
// copies into the region; the real-mode thunks (Int86, FarCall86) and option ROMs are not
// modelled and report failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/storage_config.h"
#include "uefi/protocol/legacy_bios.h"
#include "uefi/uefi.h"

namespace host {

class Machine;
class LegacyRegion;

class LegacyBios {
 public:
  static constexpr uint64_t kRegionStart = 0xC0000;
  static constexpr uint64_t kRegionSize = 0x40000;
  static constexpr uint64_t kStringArea = 0xFA000;  // where the BBS strings are placed

  struct Launch {
    uint16_t bbs_index;
    std::string description;
    bool booted;  // false: the device failed and the next was tried
    uint64_t time_ns;
  };

  // `device_handle` gives the EFI handle of a disk by name (null while it has none).
  LegacyBios(Machine &machine, const StorageConfig &config,
             std::function<EFI_HANDLE(const std::string &disk)> device_handle);
  ~LegacyBios();
  LegacyBios(const LegacyBios &) = delete;
  LegacyBios &operator=(const LegacyBios &) = delete;

  // Maps the legacy region into the hardware model, writes the strings and installs the
  // protocol on a handle of its own.
  bool Install(std::string *error);

  EFI_LEGACY_BIOS_PROTOCOL *protocol() { return &instance_.protocol; }
  EFI_HANDLE handle() const { return handle_; }
  std::vector<BBS_TABLE> &bbs_table() { return bbs_; }
  const std::vector<Launch> &launches() const { return launches_; }
  // The NUL-terminated ASCII string at segment:offset of the region ("" outside it).
  std::string RegionString(uint16_t segment, uint16_t offset) const;
  void SetBoots(uint16_t bbs_index, bool boots);
  void SetFailStatus(EFI_STATUS status) { fail_status_ = status; }
  uint8_t keyboard_leds() const { return leds_; }

 private:
  struct Instance {
    EFI_LEGACY_BIOS_PROTOCOL protocol;  // first: the entry points find the owner
    LegacyBios *owner;
  };
  static LegacyBios *From(EFI_LEGACY_BIOS_PROTOCOL *This);
  void RefreshHandles();
  bool PlaceString(const std::string &text, UINT16 *segment, UINT16 *offset);
  void BuildHddInfo();

  static BOOLEAN EFIAPI Int86(EFI_LEGACY_BIOS_PROTOCOL *This, UINT8 BiosInt,
                              EFI_IA32_REGISTER_SET *Regs);
  static BOOLEAN EFIAPI FarCall86(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 Segment, UINT16 Offset,
                                  EFI_IA32_REGISTER_SET *Regs, VOID *Stack, UINTN StackSize);
  static EFI_STATUS EFIAPI CheckPciRom(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle,
                                       VOID **RomImage, UINTN *RomSize, UINTN *Flags);
  static EFI_STATUS EFIAPI InstallPciRom(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle,
                                         VOID **RomImage, UINTN *Flags, UINT8 *DiskStart,
                                         UINT8 *DiskEnd, VOID **RomShadowAddress,
                                         UINT32 *ShadowedRomSize);
  static EFI_STATUS EFIAPI LegacyBoot(EFI_LEGACY_BIOS_PROTOCOL *This,
                                      BBS_BBS_DEVICE_PATH *BootOption, UINT32 LoadOptionsSize,
                                      VOID *LoadOptions);
  static EFI_STATUS EFIAPI UpdateKeyboardLedStatus(EFI_LEGACY_BIOS_PROTOCOL *This, UINT8 Leds);
  static EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount,
                                      HDD_INFO **HddInfo, UINT16 *BbsCount, BBS_TABLE **BbsTable);
  static EFI_STATUS EFIAPI ShadowAllLegacyOproms(EFI_LEGACY_BIOS_PROTOCOL *This);
  static EFI_STATUS EFIAPI PrepareToBootEfi(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *BbsCount,
                                            BBS_TABLE **BbsTable);
  static EFI_STATUS EFIAPI GetLegacyRegion(EFI_LEGACY_BIOS_PROTOCOL *This, UINTN LegacyMemorySize,
                                           UINTN Region, UINTN Alignment,
                                           VOID **LegacyMemoryAddress);
  static EFI_STATUS EFIAPI CopyLegacyRegion(EFI_LEGACY_BIOS_PROTOCOL *This, UINTN LegacyMemorySize,
                                            VOID *LegacyMemoryAddress,
                                            VOID *LegacyMemorySourceAddress);
  static EFI_STATUS EFIAPI BootUnconventionalDevice(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                    UDC_ATTRIBUTES Attributes, UINTN BbsEntry,
                                                    VOID *BeerData, VOID *ServiceAreaData);

  Machine &machine_;
  StorageConfig config_;
  std::function<EFI_HANDLE(const std::string &)> device_handle_;
  std::shared_ptr<LegacyRegion> region_;
  Instance instance_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<BBS_TABLE> bbs_;
  std::vector<bool> boots_;
  std::vector<HDD_INFO> hdd_;
  std::vector<Launch> launches_;
  EFI_STATUS fail_status_;
  uint64_t string_next_ = kStringArea;
  uint64_t e_next_ = 0xE0000, f_next_ = 0xF0000;
  uint8_t leds_ = 0;
};

}  // namespace host
