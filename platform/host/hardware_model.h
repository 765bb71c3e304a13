// The hardware model behind the access functions of uefi/hardware.h: I/O ports, MMIO
// regions, MSRs and CPUID leaves with values from the board description, and a log of
// every write. Registers with side effects (CMOS index/data, reset control, the POST-code
// port, delay reads, index/data pairs) are small device objects, not plain memory
// (platform/host/hardware_devices.h).
//
// The model maps from the start: CMOS at ports 0x70-0x73, keyboard status 0x64, POST code
// 0x80, delay port 0xEB, reset control 0xCF9 (within the PCI configuration ports
// 0xCF8-0xCFF) and the PCI Express window at 0xF8000000.
// Mappings made later take precedence over earlier ones where they overlap. An access
// that does not fall entirely inside one mapping is split into bytes, each served by its
// own mapping. Every port read first lets Clock::kPollPortNs of time pass, so software
// that busy-polls a port sees time move and timers fire.
//
// Defaults: unmapped ports and unmapped MMIO read all ones and ignore writes; unknown MSRs
// read 0 (a write stores the value); unknown CPUID leaves read 0 in all four registers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace host {

class Clock;
class Log;

// A device on a range of I/O ports or MMIO addresses. Offsets are relative to the start
// of the range it was mapped at.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint64_t Read(uint64_t offset, int width) = 0;
  virtual void Write(uint64_t offset, int width, uint64_t value) = 0;
  // A board value for the byte at `offset`: the device takes it as that register's value
  // (without the side effects of a write) and returns true, or returns false and the
  // model maps a plain latch over the port instead.
  virtual bool Preset(uint64_t offset, uint8_t value) { return false; }
};

class Cmos;
class KeyboardStatus;
class PciExpressEcam;
class PostCodePort;

class HardwareModel {
 public:
  enum class Space { Port, Mmio, Msr };
  struct Access {
    Space space;
    uint64_t address;
    int width;  // bytes
    uint64_t value;
    uint64_t time_ns;
  };

  HardwareModel(Clock &clock, Log &log);
  ~HardwareModel();
  HardwareModel(const HardwareModel &) = delete;
  HardwareModel &operator=(const HardwareModel &) = delete;

  uint64_t IoRead(uint64_t port, int width);
  void IoWrite(uint64_t port, int width, uint64_t value);
  uint64_t MmioRead(uint64_t address, int width);
  void MmioWrite(uint64_t address, int width, uint64_t value);
  uint64_t ReadMsr(uint32_t index);
  void WriteMsr(uint32_t index, uint64_t value);
  void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

  // Board values. Unmapped ports read all ones; unmapped MMIO reads all ones; unknown
  // MSRs read 0; unknown CPUID leaves read 0. SetPortValue gives a device's register its
  // value when the device takes one (IoDevice::Preset), else maps a plain latch. A CPUID
  // leaf set only for sub-leaf 0 answers every sub-leaf (a leaf without sub-leaves).
  void MapPorts(uint64_t first, uint64_t count, std::shared_ptr<IoDevice> device);
  void MapMmio(uint64_t first, uint64_t count, std::shared_ptr<IoDevice> device);
  void SetPortValue(uint64_t port, uint8_t value);                         // plain latch
  void SetMmioBytes(uint64_t address, const std::vector<uint8_t> &bytes);  // plain memory
  void SetMsr(uint32_t index, uint64_t value) { msrs_[index] = value; }
  void SetCpuid(uint32_t leaf, uint32_t subleaf, const uint32_t regs[4]);
  // Handler of the reset-control register 0xCF9 and the like: the model calls it with the
  // reset type (EfiResetCold, EfiResetWarm) when the software asks for a reset.
  void SetResetHandler(std::function<void(EFI_RESET_TYPE)> handler) { reset_ = std::move(handler); }
  void RequestReset(EFI_RESET_TYPE type);

  const std::vector<Access> &writes() const { return writes_; }
  std::vector<uint8_t> PostCodes() const;  // every value written to port 0x80, in order
  // Every reset asked for through the hardware, in order (kept whether or not a handler
  // ends the boot).
  const std::vector<EFI_RESET_TYPE> &reset_requests() const { return reset_requests_; }

  // The standard devices, for the board and tests.
  Cmos &cmos() { return *cmos_; }
  PciExpressEcam &ecam() { return *ecam_; }
  KeyboardStatus &keyboard_status() { return *keyboard_; }
  Clock &clock() { return clock_; }
  Log &log() { return log_; }

 private:
  struct Mapping {
    uint64_t first;
    uint64_t count;
    std::shared_ptr<IoDevice> device;
  };
  // The newest mapping containing `address`, or null.
  const Mapping *FindMapping(const std::vector<Mapping> &maps, uint64_t address) const;
  uint64_t ReadSpace(const std::vector<Mapping> &maps, uint64_t address, int width);
  void WriteSpace(const std::vector<Mapping> &maps, uint64_t address, int width, uint64_t value);
  void RecordWrite(Space space, uint64_t address, int width, uint64_t value);

  Clock &clock_;
  Log &log_;
  std::vector<Mapping> ports_;
  std::vector<Mapping> mmio_;
  std::map<uint32_t, uint64_t> msrs_;
  std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> cpuid_;
  std::vector<Access> writes_;
  std::function<void(EFI_RESET_TYPE)> reset_;
  std::vector<EFI_RESET_TYPE> reset_requests_;
  std::shared_ptr<Cmos> cmos_;
  std::shared_ptr<PciExpressEcam> ecam_;
  std::shared_ptr<KeyboardStatus> keyboard_;
  std::shared_ptr<PostCodePort> post_;
};

}  // namespace host
