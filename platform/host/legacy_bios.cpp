// The legacy BIOS protocol of the simulated compatibility support module.
#include "platform/host/legacy_bios.h"

#include <algorithm>
#include <cstring>

#include "platform/host/hardware_devices.h"
#include "platform/host/machine.h"
#include "platform/host/storage_identity.h"

namespace host {

// The legacy region: plain memory the software reads and writes through the hardware
// model (the region is kept writable; shadow-RAM locking is not modelled).
class LegacyRegion : public ByteDevice {
 public:
  // Zero-filled at the start, so a spot nobody has written reads as an empty string.
  LegacyRegion() : bytes_(LegacyBios::kRegionSize, 0) {}
  // Offsets past the region read 0xFF, while writes there are dropped.
  uint8_t ReadByte(uint64_t offset) override {
    return offset < bytes_.size() ? bytes_[offset] : 0xFF;
  }
  void WriteByte(uint64_t offset, uint8_t value) override {
    if (offset < bytes_.size()) bytes_[offset] = value;
  }
  // The result tells the caller whether the offset lies in the region; an offset outside it
  // changes nothing.
  bool Preset(uint64_t offset, uint8_t value) override {
    WriteByte(offset, value);
    return offset < bytes_.size();
  }
  // LegacyBios reads and writes these bytes directly, indexed by physical address minus
  // kRegionStart, so they show at once through the mapped device.
  std::vector<uint8_t> bytes_;
};

// The configuration is copied into config_, and Install and RefreshHandles work from that copy.
// Nothing is mapped or published until Install runs.
LegacyBios::LegacyBios(Machine &machine, const StorageConfig &config,
                       std::function<EFI_HANDLE(const std::string &)> device_handle)
    : machine_(machine),
      config_(config),
      device_handle_(std::move(device_handle)),
      region_(std::make_shared<LegacyRegion>()),
      fail_status_(config.legacy_fail_status) {
  // The entry points get back to this object through owner, so the object must stay at one address
  // while the protocol is in use.
  instance_.owner = this;
  EFI_LEGACY_BIOS_PROTOCOL &p = instance_.protocol;
  p.Int86 = &LegacyBios::Int86;
  p.FarCall86 = &LegacyBios::FarCall86;
  p.CheckPciRom = &LegacyBios::CheckPciRom;
  p.InstallPciRom = &LegacyBios::InstallPciRom;
  p.LegacyBoot = &LegacyBios::LegacyBoot;
  p.UpdateKeyboardLedStatus = &LegacyBios::UpdateKeyboardLedStatus;
  p.GetBbsInfo = &LegacyBios::GetBbsInfo;
  p.ShadowAllLegacyOproms = &LegacyBios::ShadowAllLegacyOproms;
  p.PrepareToBootEfi = &LegacyBios::PrepareToBootEfi;
  p.GetLegacyRegion = &LegacyBios::GetLegacyRegion;
  p.CopyLegacyRegion = &LegacyBios::CopyLegacyRegion;
  p.BootUnconventionalDevice = &LegacyBios::BootUnconventionalDevice;
}

LegacyBios::~LegacyBios() = default;

// The cast works only while protocol is the first member of Instance. A null This gives null,
// which callers turn into EFI_INVALID_PARAMETER.
LegacyBios *LegacyBios::From(EFI_LEGACY_BIOS_PROTOCOL *This) {
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}

// Appends the text and its NUL at string_next_ and returns the address in real-mode form. The
// segment stays 0xFA00 and only the offset grows: a first string "Disk" takes five bytes at
// FA00:0000, and the next one starts at FA00:0005.
bool LegacyBios::PlaceString(const std::string &text, UINT16 *segment, UINT16 *offset) {
  // Empty text takes no space and gets 0:0, which lies below the region, so RegionString reads it
  // back as "".
  if (text.empty()) {
    *segment = *offset = 0;
    return true;
  }
  uint64_t end = kRegionStart + kRegionSize;
  // The extra byte is the NUL. From 0xFA000 to the region's end there are 0x6000 bytes for all
  // strings together.
  if (text.size() + 1 > end - string_next_) return false;
  uint64_t at = string_next_;
  memcpy(region_->bytes_.data() + (at - kRegionStart), text.c_str(), text.size() + 1);
  string_next_ += text.size() + 1;
  *segment = (UINT16)(kStringArea >> 4);
  *offset = (UINT16)(at - kStringArea);
  return true;
}

// Two disks on one channel share an entry, so the status bits are ORed together while the identify
// data goes into a slot per device. A lone disk on channel 1, device 0 gives HDD_SECONDARY |
// HDD_MASTER_IDE, ports 0x170 and 0x376, and IRQ 15.
void LegacyBios::BuildHddInfo() {
  // All MAX_IDE_CONTROLLER entries exist even without disks; unused ones stay zero.
  hdd_.assign(MAX_IDE_CONTROLLER, HDD_INFO{});
  // The ATA disks, one IDE channel per entry: primary channel 0, secondary channel 1.
  for (const DiskConfig &d : config_.disks) {
    if (d.bus != DiskBus::Ata) continue;
    HDD_INFO &h = hdd_[d.ata_channel];
    h.Status |= d.ata_channel ? HDD_SECONDARY : HDD_PRIMARY;
    h.Status |= d.ata_device ? HDD_SLAVE_IDE : HDD_MASTER_IDE;
    h.Bus = d.location_bus, h.Device = d.location_device, h.Function = d.location_function;
    h.CommandBaseAddress = d.ata_channel ? 0x170 : 0x1F0;
    h.ControlBaseAddress = d.ata_channel ? 0x376 : 0x3F6;
    h.HddIrq = d.ata_channel ? 15 : 14;
    std::vector<uint8_t> identify = AtaIdentifyData(d);
    memcpy(&h.IdentifyDrive[d.ata_device], identify.data(), sizeof(ATAPI_IDENTIFY));
  }
}

bool LegacyBios::Install(std::string *error) {
  // bbs_, boots_ and config_.bbs share one index, which LegacyBoot and RefreshHandles rely on, so
  // they must keep the same length and order.
  bbs_.assign(config_.bbs.size(), BBS_TABLE{});
  boots_.assign(config_.bbs.size(), false);
  for (size_t i = 0; i < config_.bbs.size(); i++) {
    const BbsConfig &c = config_.bbs[i];
    BBS_TABLE &e = bbs_[i];
    e.BootPriority = c.priority;
    e.Bus = c.bus, e.Device = c.device, e.Function = c.function;
    e.Class = c.class_code, e.SubClass = c.subclass;
    e.DeviceType = c.type;
    e.AssignedDriveNumber = c.drive_number;
    // An ignored entry keeps the zero flags from its initialization.
    if (c.priority != BBS_IGNORE_ENTRY)
      e.StatusFlags = BBS_STATUS_ENABLED | (2 << BBS_STATUS_MEDIA_PRESENT_SHIFT);
    // The entry is byte-packed: its fields are set by value, never through pointers.
    UINT16 desc_segment, desc_offset, mfg_segment, mfg_offset;
    if (!PlaceString(c.description, &desc_segment, &desc_offset) ||
        !PlaceString(c.manufacturer, &mfg_segment, &mfg_offset)) {
      *error = "the BBS strings do not fit the legacy region";
      // Strings are placed before the mapping and the protocol, so this failure leaves neither
      // behind.
      return false;
    }
    e.DescStringSegment = desc_segment, e.DescStringOffset = desc_offset;
    e.MfgStringSegment = mfg_segment, e.MfgStringOffset = mfg_offset;
    boots_[i] = c.boots;
  }
  BuildHddInfo();
  // The device shares region_, so later CopyLegacyRegion calls are visible through the hardware
  // model without mapping again.
  machine_.hardware.MapMmio(kRegionStart, kRegionSize, region_);
  EFI_STATUS s =
      machine_.protocols.Install(&handle_, &gEfiLegacyBiosProtocolGuid, &instance_.protocol);
  if (EFI_ERROR(s)) {
    *error = "installing the legacy BIOS protocol failed";
    return false;
  }
  machine_.log.Write("legacy", "legacy BIOS with %zu BBS entries", bbs_.size());
  return true;
}

// The address is segment * 16 + offset, so FA00:0005 is 0xFA005. The walk ends at a NUL or at the
// region's end, whichever comes first.
std::string LegacyBios::RegionString(uint16_t segment, uint16_t offset) const {
  uint64_t at = (uint64_t)segment * 16 + offset;
  std::string out;
  while (at >= kRegionStart && at < kRegionStart + kRegionSize) {
    char c = (char)region_->bytes_[at - kRegionStart];
    if (!c) break;
    out.push_back(c);
    at++;
  }
  return out;
}

// Takes effect only after Install, which sizes and refills boots_; an index outside the table is
// ignored.
void LegacyBios::SetBoots(uint16_t bbs_index, bool boots) {
  if (bbs_index < boots_.size()) boots_[bbs_index] = boots;
}

// The vendor words carry the handle of the entry's device once its controller has been
// connected.
void LegacyBios::RefreshHandles() {
  for (size_t i = 0; i < bbs_.size(); i++) {
    const BbsConfig &c = config_.bbs[i];
    // Looked up again on each call because a disk may get its handle later. No disk name or no
    // handle leaves both words zero.
    EFI_HANDLE h = c.disk.empty() ? nullptr : device_handle_(c.disk);
    uint64_t v = (uint64_t)(uintptr_t)h;
    // The low half goes first: 0x123456789 is stored as IBV1 0x23456789 and IBV2 0x1.
    bbs_[i].IBV1 = (UINT32)v;
    bbs_[i].IBV2 = (UINT32)(v >> 32);
  }
}

// TRUE is the failure answer of this call; the registers are left as they came.
BOOLEAN EFIAPI LegacyBios::Int86(EFI_LEGACY_BIOS_PROTOCOL *, UINT8, EFI_IA32_REGISTER_SET *) {
  return TRUE;
}

BOOLEAN EFIAPI LegacyBios::FarCall86(EFI_LEGACY_BIOS_PROTOCOL *, UINT16, UINT16,
                                     EFI_IA32_REGISTER_SET *, VOID *, UINTN) {
  return TRUE;
}

EFI_STATUS EFIAPI LegacyBios::CheckPciRom(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE, VOID **,
                                          UINTN *, UINTN *) {
  return From(This) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI LegacyBios::InstallPciRom(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE, VOID **,
                                            UINTN *, UINT8 *, UINT8 *, VOID **, UINT32 *) {
  return From(This) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
}

// The boot option is checked and its device type logged, but it does not select the device: the
// priorities in bbs_ do. Callers edit that same table through the pointer from GetBbsInfo or
// PrepareToBootEfi.
EFI_STATUS EFIAPI LegacyBios::LegacyBoot(EFI_LEGACY_BIOS_PROTOCOL *This,
                                         BBS_BBS_DEVICE_PATH *BootOption, UINT32, VOID *) {
  LegacyBios *b = From(This);
  if (!b) return EFI_INVALID_PARAMETER;
  std::string wanted = "no BBS device path";
  if (BootOption) {
    // Only the fixed fields are read, and only as far as the node's own length says.
    EFI_DEVICE_PATH_PROTOCOL header;
    // Copied out rather than dereferenced, since a device path node may be unaligned.
    memcpy(&header, BootOption, sizeof(header));
    UINT16 length = DevicePathNodeLength(&header);
    if (header.Type != BBS_DEVICE_PATH || header.SubType != BBS_BBS_DP ||
        length < offsetof(BBS_BBS_DEVICE_PATH, String))
      return EFI_INVALID_PARAMETER;
    UINT16 type;
    // The device type follows the 4-byte node header.
    memcpy(&type, reinterpret_cast<const uint8_t *>(BootOption) + 4, sizeof(type));
    wanted = "BBS device type " + std::to_string(type);
  }
  std::vector<size_t> order;
  for (size_t i = 0; i < b->bbs_.size(); i++) {
    if (b->bbs_[i].BootPriority < BBS_DO_NOT_BOOT_FROM) order.push_back(i);
  }
  // Stability lets the index break ties: priorities 1, 0, 1 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [b](size_t x, size_t y) {
    return b->bbs_[x].BootPriority < b->bbs_[y].BootPriority;
  });
  // Appended after the sort so these come last, in index order. Other values from
  // BBS_DO_NOT_BOOT_FROM up are in neither pass and are not tried.
  for (size_t i = 0; i < b->bbs_.size(); i++) {
    if (b->bbs_[i].BootPriority == BBS_LOWEST_PRIORITY) order.push_back(i);
  }
  b->machine_.log.Write("legacy", "legacy boot (%s): %zu prioritized devices", wanted.c_str(),
                        order.size());
  for (size_t i : order) {
    std::string description =
        b->RegionString(b->bbs_[i].DescStringSegment, b->bbs_[i].DescStringOffset);
    bool boots = b->boots_[i];
    // Recorded before EndBoot, so the launch that ends the boot is listed too.
    b->launches_.push_back({(uint16_t)i, description, boots, b->machine_.clock.NowNs()});
    if (boots) {
      BootEnd end;
      end.kind = BootEnd::Booted;
      end.detail = "legacy boot of BBS entry " + std::to_string(i) + " \"" + description + "\"";
      // The loop has no exit of its own here: if EndBoot came back, the entry would be marked
      // failed and the next one tried.
      b->machine_.EndBoot(end);
    }
    b->bbs_[i].StatusFlags |= BBS_STATUS_FAILED;
    b->machine_.log.Write("legacy", "BBS entry %zu \"%s\" did not boot", i, description.c_str());
  }
  return b->fail_status_;
}

EFI_STATUS EFIAPI LegacyBios::UpdateKeyboardLedStatus(EFI_LEGACY_BIOS_PROTOCOL *This, UINT8 Leds) {
  LegacyBios *b = From(This);
  if (!b) return EFI_INVALID_PARAMETER;
  b->leds_ = Leds;
  return EFI_SUCCESS;
}

// Hands out pointers into the object's own vectors, not copies, so changes by the caller persist,
// and resizing bbs_ would leave the caller's pointer dangling.
EFI_STATUS EFIAPI LegacyBios::GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount,
                                         HDD_INFO **HddInfo, UINT16 *BbsCount,
                                         BBS_TABLE **BbsTable) {
  LegacyBios *b = From(This);
  if (!b || !HddCount || !HddInfo || !BbsCount || !BbsTable) return EFI_INVALID_PARAMETER;
  b->RefreshHandles();
  *HddCount = (UINT16)b->hdd_.size();
  *HddInfo = b->hdd_.data();
  *BbsCount = (UINT16)b->bbs_.size();
  *BbsTable = b->bbs_.empty() ? nullptr : b->bbs_.data();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LegacyBios::ShadowAllLegacyOproms(EFI_LEGACY_BIOS_PROTOCOL *This) {
  return From(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

// Gives the same live table as GetBbsInfo, with the handles refreshed first.
EFI_STATUS EFIAPI LegacyBios::PrepareToBootEfi(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *BbsCount,
                                               BBS_TABLE **BbsTable) {
  LegacyBios *b = From(This);
  if (!b || !BbsCount || !BbsTable) return EFI_INVALID_PARAMETER;
  b->RefreshHandles();
  *BbsCount = (UINT16)b->bbs_.size();
  *BbsTable = b->bbs_.empty() ? nullptr : b->bbs_.data();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LegacyBios::GetLegacyRegion(EFI_LEGACY_BIOS_PROTOCOL *This,
                                              UINTN LegacyMemorySize, UINTN Region, UINTN Alignment,
                                              VOID **LegacyMemoryAddress) {
  LegacyBios *b = From(This);
  if (!b || !LegacyMemoryAddress || LegacyMemorySize == 0 || Region > 3)
    return EFI_INVALID_PARAMETER;
  if (Alignment > 1 && (Alignment & (Alignment - 1))) return EFI_INVALID_PARAMETER;
  uint64_t align = Alignment > 1 ? Alignment : 1;
  // Rounds the cursor up to the alignment and advances it only on success: from 0xE0010 with
  // alignment 0x100 the block starts at 0xE0100. Blocks are never given back.
  auto take = [&](uint64_t *next, uint64_t end) {
    uint64_t at = (*next + align - 1) / align * align;
    if (at >= end || LegacyMemorySize > end - at) return false;
    *next = at + LegacyMemorySize;
    *LegacyMemoryAddress = (VOID *)(uintptr_t)at;
    return true;
  };
  if ((Region == 0 || (Region & 1)) && take(&b->e_next_, 0xF0000)) return EFI_SUCCESS;
  // Stops at kStringArea so that no block handed out overlaps the BBS strings.
  if ((Region == 0 || (Region & 2)) && take(&b->f_next_, kStringArea)) return EFI_SUCCESS;
  return EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI LegacyBios::CopyLegacyRegion(EFI_LEGACY_BIOS_PROTOCOL *This,
                                               UINTN LegacyMemorySize, VOID *LegacyMemoryAddress,
                                               VOID *LegacyMemorySourceAddress) {
  LegacyBios *b = From(This);
  if (!b || (LegacyMemorySize && !LegacyMemorySourceAddress)) return EFI_INVALID_PARAMETER;
  uint64_t at = (uint64_t)(uintptr_t)LegacyMemoryAddress;
  // Comparing the size with the room left avoids overflow in address plus size; at 0xFFFF0 at most
  // 0x10 bytes fit.
  if (at < kRegionStart || at >= kRegionStart + kRegionSize ||
      LegacyMemorySize > kRegionStart + kRegionSize - at)
    return EFI_ACCESS_DENIED;
  memcpy(b->region_->bytes_.data() + (at - kRegionStart), LegacyMemorySourceAddress,
         LegacyMemorySize);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LegacyBios::BootUnconventionalDevice(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                       UDC_ATTRIBUTES, UINTN, VOID *, VOID *) {
  return From(This) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
}

}  // namespace host
