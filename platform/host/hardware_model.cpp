// The hardware model: dispatch of port, MMIO, MSR and CPUID accesses to the board's
// devices and values, the write log and reset requests.
#include "platform/host/hardware_model.h"

#include <iterator>

#include "platform/host/clock.h"
#include "platform/host/hardware_devices.h"
#include "platform/host/log.h"

namespace host {

namespace {

// A width of 8 or more is handled apart because shifting a 64-bit value by 64 bits is undefined;
// below that, width 2 gives (1 << 16) - 1 = 0xFFFF.
uint64_t AllOnes(int width) {
  return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
}

const char *SpaceName(HardwareModel::Space space) {
  switch (space) {
    case HardwareModel::Space::Port:
      return "io";
    case HardwareModel::Space::Mmio:
      return "mmio";
    case HardwareModel::Space::Msr:
      return "msr";
  }
  return "?";
}

const char *ResetName(EFI_RESET_TYPE type) {
  switch (type) {
    case EfiResetCold:
      return "cold";
    case EfiResetWarm:
      return "warm";
    case EfiResetShutdown:
      return "shutdown";
    case EfiResetPlatformSpecific:
      return "platform-specific";
  }
  return "unknown";
}

}  // namespace

// The mappings share ownership of the devices kept as members, so cmos(), ecam() and
// keyboard_status() reach the same objects that port and MMIO accesses do. These mappings come
// first in their lists, so a board mapping made later can cover them.
HardwareModel::HardwareModel(Clock &clock, Log &log)
    : clock_(clock),
      log_(log),
      cmos_(std::make_shared<Cmos>()),
      ecam_(std::make_shared<PciExpressEcam>()),
      keyboard_(std::make_shared<KeyboardStatus>()),
      post_(std::make_shared<PostCodePort>(log)) {
  MapPorts(Cmos::kFirstPort, Cmos::kPortCount, cmos_);
  MapPorts(KeyboardStatus::kPort, 1, keyboard_);
  MapPorts(0x80, 1, post_);
  MapPorts(DelayPort::kPort, 1, std::make_shared<DelayPort>());
  MapPorts(PciConfigPorts::kFirstPort, PciConfigPorts::kPortCount,
           std::make_shared<PciConfigPorts>(*this, *ecam_));
  MapMmio(PciExpressEcam::kBase, PciExpressEcam::kSize, ecam_);
}

HardwareModel::~HardwareModel() = default;

// An empty range or null device is dropped silently, which lets the lookups use a mapping's device
// without checking it.
void HardwareModel::MapPorts(uint64_t first, uint64_t count, std::shared_ptr<IoDevice> device) {
  if (count == 0 || !device) return;
  ports_.push_back({first, count, std::move(device)});
}

void HardwareModel::MapMmio(uint64_t first, uint64_t count, std::shared_ptr<IoDevice> device) {
  if (count == 0 || !device) return;
  mmio_.push_back({first, count, std::move(device)});
}

// When the device refuses the value, the one-port latch covers just this port; the older mapping
// still answers for its other ports.
void HardwareModel::SetPortValue(uint64_t port, uint8_t value) {
  if (const Mapping *m = FindMapping(ports_, port)) {
    if (m->device->Preset(port - m->first, value)) return;
  }
  MapPorts(port, 1, std::make_shared<PlainBytes>(std::vector<uint8_t>{value}));
}

// The mapping is exactly as long as the data, so an empty vector maps nothing.
void HardwareModel::SetMmioBytes(uint64_t address, const std::vector<uint8_t> &bytes) {
  MapMmio(address, bytes.size(), std::make_shared<PlainBytes>(bytes));
}

// Adding a second sub-leaf to a leaf also ends the fallback in Cpuid that answers its other
// sub-leaves from sub-leaf 0.
void HardwareModel::SetCpuid(uint32_t leaf, uint32_t subleaf, const uint32_t regs[4]) {
  cpuid_[{leaf, subleaf}] = {regs[0], regs[1], regs[2], regs[3]};
}

const HardwareModel::Mapping *HardwareModel::FindMapping(const std::vector<Mapping> &maps,
                                                         uint64_t address) const {
  // New mappings are appended, so walking backwards finds the newest first.
  for (auto it = maps.rbegin(); it != maps.rend(); ++it) {
    // Comparing the distance from the start avoids computing first + count, which could wrap at
    // the top of the address space.
    if (address >= it->first && address - it->first < it->count) return &*it;
  }
  return nullptr;
}

// An access goes whole to the newest mapping it touches when that mapping holds all of
// it; otherwise each byte goes to its own mapping (or reads all ones).
uint64_t HardwareModel::ReadSpace(const std::vector<Mapping> &maps, uint64_t address, int width) {
  for (auto it = maps.rbegin(); it != maps.rend(); ++it) {
    uint64_t end = it->first + it->count;
    if (address + width <= it->first || address >= end) continue;
    if (address >= it->first && address + width <= end) {
      return it->device->Read(address - it->first, width) & AllOnes(width);
    }
    // Going on to older mappings here could give one of them the whole access and bypass the newer
    // mapping's bytes.
    break;  // straddles this mapping's edge
  }
  uint64_t value = 0;
  // Bytes are joined in little-endian order. A 2-byte read at 0xCFF takes bits 0-7 from the PCI
  // configuration ports and, with 0xD00 unmapped, 0xFF in bits 8-15.
  for (int i = 0; i < width; i++) {
    const Mapping *m = FindMapping(maps, address + i);
    uint64_t byte = m ? m->device->Read(address + i - m->first, 1) & 0xFF : 0xFF;
    value |= byte << (8 * i);
  }
  return value;
}

// Follows the same choice of mapping as ReadSpace, so both must change together. A split 2-byte
// write of 0x1234 sends 0x34 to the first address and 0x12 to the next.
void HardwareModel::WriteSpace(const std::vector<Mapping> &maps, uint64_t address, int width,
                               uint64_t value) {
  for (auto it = maps.rbegin(); it != maps.rend(); ++it) {
    uint64_t end = it->first + it->count;
    if (address + width <= it->first || address >= end) continue;
    if (address >= it->first && address + width <= end) {
      it->device->Write(address - it->first, width, value);
      return;
    }
    break;
  }
  for (int i = 0; i < width; i++) {
    if (const Mapping *m = FindMapping(maps, address + i)) {
      m->device->Write(address + i - m->first, 1, (value >> (8 * i)) & 0xFF);
    }
  }
}

// The write is logged before the device sees it: a write that resets the machine never
// returns here.
void HardwareModel::RecordWrite(Space space, uint64_t address, int width, uint64_t value) {
  writes_.push_back({space, address, width, value, clock_.NowNs()});
  log_.Write("hw", "%s write 0x%llX = 0x%llX (%d)", SpaceName(space), (unsigned long long)address,
             (unsigned long long)value, width);
}

uint64_t HardwareModel::IoRead(uint64_t port, int width) {
  // Time passes once per access, whatever its width, and before the device is read, so the value
  // can reflect timers that just fired.
  clock_.Poll(Clock::kPollPortNs);
  return ReadSpace(ports_, port, width);
}

void HardwareModel::IoWrite(uint64_t port, int width, uint64_t value) {
  // Trimming first makes the log and the device see the same value: 0x1FF written with width 1
  // becomes 0xFF.
  value &= AllOnes(width);
  RecordWrite(Space::Port, port, width, value);
  WriteSpace(ports_, port, width, value);
}

uint64_t HardwareModel::MmioRead(uint64_t address, int width) {
  // Unlike IoRead, this does not poll the clock itself.
  return ReadSpace(mmio_, address, width);
}

void HardwareModel::MmioWrite(uint64_t address, int width, uint64_t value) {
  value &= AllOnes(width);
  RecordWrite(Space::Mmio, address, width, value);
  WriteSpace(mmio_, address, width, value);
}

uint64_t HardwareModel::ReadMsr(uint32_t index) {
  // Using find keeps a read of an unknown MSR from creating an entry.
  auto it = msrs_.find(index);
  return it == msrs_.end() ? 0 : it->second;
}

void HardwareModel::WriteMsr(uint32_t index, uint64_t value) {
  // MSR writes are logged as 8 bytes wide; board values set through SetMsr bypass the log.
  RecordWrite(Space::Msr, index, 8, value);
  msrs_[index] = value;
}

void HardwareModel::Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
  auto it = cpuid_.find({leaf, subleaf});
  if (it == cpuid_.end() && subleaf != 0) {
    // A leaf the board gave only for sub-leaf 0 has no sub-leaves: ECX is ignored.
    auto first = cpuid_.lower_bound({leaf, 0});
    if (first != cpuid_.end() && first->first == std::make_pair(leaf, 0u)) {
      // Keys sort by leaf, then sub-leaf, so any further sub-leaf of this leaf comes right after
      // sub-leaf 0. With only {7, 0} set, a query for {7, 3} gets its values; with {4, 0} and {4,
      // 1} set, {4, 2} reads zeros.
      auto next = std::next(first);
      if (next == cpuid_.end() || next->first.first != leaf) it = first;
    }
  }
  for (int i = 0; i < 4; i++) regs[i] = it == cpuid_.end() ? 0 : it->second[i];
}

void HardwareModel::RequestReset(EFI_RESET_TYPE type) {
  // Recorded before the handler runs, since the handler may not return. With no handler set, the
  // request is just kept and logged, and execution continues.
  reset_requests_.push_back(type);
  log_.Write("hw", "%s reset requested through the hardware", ResetName(type));
  if (reset_) reset_(type);
}

std::vector<uint8_t> HardwareModel::PostCodes() const {
  return post_->codes();
}

}  // namespace host
