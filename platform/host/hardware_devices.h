// The devices of the simulated board's hardware model: registers with side effects or
// state of their own, each mapped by HardwareModel over a range of I/O ports or MMIO
// addresses. Accesses reach a device only when they fall entirely inside its range; the
// model splits any other access into bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/host/hardware_model.h"

namespace host {

// A device whose registers are bytes: an access of any width is its bytes in
// little-endian order, as the byte lanes of an x86 port or memory access.
class ByteDevice : public IoDevice {
 public:
  uint64_t Read(uint64_t offset, int width) override;
  void Write(uint64_t offset, int width, uint64_t value) override;
  virtual uint8_t ReadByte(uint64_t offset) = 0;
  virtual void WriteByte(uint64_t offset, uint8_t value) = 0;
};

// Plain bytes: a latch port or a range of board memory. Reads give what was last written
// (or the board's value).
class PlainBytes : public ByteDevice {
 public:
  explicit PlainBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint8_t ReadByte(uint64_t offset) override;
  void WriteByte(uint64_t offset, uint8_t value) override;
  bool Preset(uint64_t offset, uint8_t value) override;
  const std::vector<uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The CMOS RAM of the real-time-clock block, 256 bytes in two banks, mapped at ports
// 0x70-0x73. Port 0x70 selects a byte of the standard bank (0-127; bit 7 of the written
// value is the NMI mask, not part of the index) and port 0x71 reads or writes it. Port
// 0x72 selects a byte of the extended bank (128-255: bit 7 is implied, so 0x04 and 0x84
// both select byte 0x84) and port 0x73 reads or writes it. The index ports read back the
// last value written to them. The bytes are plain storage, including the clock registers.
class Cmos : public ByteDevice {
 public:
  static constexpr uint64_t kFirstPort = 0x70;
  static constexpr uint64_t kPortCount = 4;

  Cmos() { ram_.fill(0); }
  uint8_t ReadByte(uint64_t offset) override;
  void WriteByte(uint64_t offset, uint8_t value) override;
  // Direct access for the board and tests, by absolute address 0-255.
  uint8_t Get(uint8_t address) const { return ram_[address]; }
  void Set(uint8_t address, uint8_t value) { ram_[address] = value; }
  bool nmi_masked() const { return (standard_index_ & 0x80) != 0; }

 private:
  std::array<uint8_t, 256> ram_;
  uint8_t standard_index_ = 0;  // as written, NMI-mask bit included
  uint8_t extended_index_ = 0;  // as written
};

// The POST-code port 0x80: every write is kept and logged (area "post"); a read gives the
// last code written (0xFF before any).
class PostCodePort : public ByteDevice {
 public:
  explicit PostCodePort(Log &log) : log_(log) {}
  uint8_t ReadByte(uint64_t offset) override { return last_; }
  void WriteByte(uint64_t offset, uint8_t value) override;
  bool Preset(uint64_t offset, uint8_t value) override;
  const std::vector<uint8_t> &codes() const { return codes_; }

 private:
  Log &log_;
  std::vector<uint8_t> codes_;
  uint8_t last_ = 0xFF;
};

// The reset-control register at port 0xCF9. A read gives the last value written (or the
// board's value). A write with bit 2 (reset CPU) set asks for a reset: bit 3 (full reset)
// set gives EfiResetCold, clear EfiResetWarm; so 0x0E is the usual cold reset and 0x06 a
// warm one. The request goes to HardwareModel::RequestReset, whose handler ends the boot.
class ResetControl : public ByteDevice {
 public:
  static constexpr uint64_t kPort = 0xCF9;
  static constexpr uint8_t kResetCpu = 0x04;
  static constexpr uint8_t kFullReset = 0x08;

  explicit ResetControl(HardwareModel &hardware) : hardware_(hardware) {}
  uint8_t ReadByte(uint64_t offset) override { return value_; }
  void WriteByte(uint64_t offset, uint8_t value) override;
  bool Preset(uint64_t offset, uint8_t value) override;

 private:
  HardwareModel &hardware_;
  uint8_t value_ = 0;
};

class PciExpressEcam;

// Ports 0xCF8-0xCFF, which the reset-control register shares with the PCI configuration
// mechanism: a 32-bit access at 0xCF8 is the configuration address register (bit 31
// enable, bus 23:16, device 15:11, function 10:8, register 7:2), 0xCFC-0xCFF are the data
// window into that function's configuration space (the ECAM's; all ones while disabled),
// and only byte accesses at 0xCF9 reach the reset-control register. Other accesses are
// not claimed (all ones, writes ignored). So a configuration address written to 0xCF8
// never resets the machine however its byte 1 looks.
class PciConfigPorts : public IoDevice {
 public:
  static constexpr uint64_t kFirstPort = 0xCF8;
  static constexpr uint64_t kPortCount = 8;

  PciConfigPorts(HardwareModel &hardware, PciExpressEcam &ecam) : reset_(hardware), ecam_(ecam) {}
  uint64_t Read(uint64_t offset, int width) override;
  void Write(uint64_t offset, int width, uint64_t value) override;
  bool Preset(uint64_t offset, uint8_t value) override;

 private:
  bool DataWindow(uint64_t offset, int width, uint64_t *ecam_offset) const;

  ResetControl reset_;
  PciExpressEcam &ecam_;
  uint32_t address_ = 0;
};

// The keyboard controller's status port 0x64. It reads 0x1C: output buffer empty (bit 0
// clear, so no key data waits at port 0x60), input buffer empty (bit 1 clear, commands are
// accepted), system flag set (bit 2, self-test passed), last write was a command (bit 3),
// keyboard not inhibited (bit 4); no auxiliary data, time-out or parity error. Commands
// written to port 0x64 are accepted and have no effect. The board may preset the status.
class KeyboardStatus : public ByteDevice {
 public:
  static constexpr uint64_t kPort = 0x64;
  static constexpr uint8_t kDefaultStatus = 0x1C;
  static constexpr uint8_t kOutputBufferFull = 0x01;

  uint8_t ReadByte(uint64_t offset) override { return status_; }
  void WriteByte(uint64_t offset, uint8_t value) override {}
  bool Preset(uint64_t offset, uint8_t value) override;
  void set_status(uint8_t status) { status_ = status; }

 private:
  uint8_t status_ = kDefaultStatus;
};

// The delay port 0xEB: software reads it to wait about a microsecond. Reads give 0xFF (no
// device answers); the wait is the time every port read takes on this machine
// (Clock::kPollPortNs, spent by HardwareModel::IoRead). Writes are ignored.
class DelayPort : public ByteDevice {
 public:
  static constexpr uint64_t kPort = 0xEB;
  uint8_t ReadByte(uint64_t offset) override { return 0xFF; }
  void WriteByte(uint64_t offset, uint8_t value) override {}
};

// An index/data register pair (the SMN pair of the root complex, indirect data-fabric
// access): a 32-bit index register at offset 0 and a 32-bit data register at offset 4.
// A data read gives the value of the register the index selects (the board's value, else
// what was last written there, else `unset_value`); a data write stores it.
class IndexDataPair : public ByteDevice {
 public:
  static constexpr uint64_t kSize = 8;
  explicit IndexDataPair(uint32_t unset_value = 0) : unset_(unset_value) {}
  uint8_t ReadByte(uint64_t offset) override;
  void WriteByte(uint64_t offset, uint8_t value) override;
  void SetValue(uint32_t index, uint32_t value) { values_[index] = value; }
  uint32_t Value(uint32_t index) const;
  uint32_t index() const { return index_; }

 private:
  uint32_t index_ = 0;
  uint32_t unset_;
  std::map<uint32_t, uint32_t> values_;
};

// The PCI Express configuration window (ECAM) at 0xF8000000: 256 MiB, function (bus, dev,
// fn) at bus << 20 | dev << 15 | fn << 12, 4 KiB of configuration space each. Functions
// the board did not configure read all ones and ignore writes; configured ones are plain
// storage (writes are kept) except where a register device is mapped into them.
class PciExpressEcam : public IoDevice {
 public:
  static constexpr uint64_t kBase = 0xF8000000ull;
  static constexpr uint64_t kSize = 256ull << 20;
  static constexpr uint64_t kFunctionSize = 4096;

  static constexpr uint64_t Offset(unsigned bus, unsigned dev, unsigned fn, unsigned reg) {
    return ((uint64_t)bus << 20) | ((uint64_t)dev << 15) | ((uint64_t)fn << 12) | reg;
  }

  uint64_t Read(uint64_t offset, int width) override;
  void Write(uint64_t offset, int width, uint64_t value) override;

  // Configures a function: vendor and device id, revision, class code (0xBBSSPP: base
  // class, sub-class, programming interface) and header type; the rest of its space is 0.
  // A function configured again starts over.
  void AddFunction(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t vendor_id, uint16_t device_id,
                   uint32_t class_code, uint8_t revision = 0, uint8_t header_type = 0);
  // Sets bytes of a configured function's space; false when the function is absent or the
  // bytes run past its 4 KiB.
  bool SetConfig(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg,
                 const std::vector<uint8_t> &bytes);
  // Maps a register device over [reg, reg + count) of a configured function; accesses that
  // fall entirely inside it go to the device with offsets relative to reg.
  bool MapRegisters(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint16_t count,
                    std::shared_ptr<IoDevice> device);
  bool HasFunction(uint8_t bus, uint8_t dev, uint8_t fn) const;

 private:
  struct Overlay {
    uint16_t first;
    uint16_t count;
    std::shared_ptr<IoDevice> device;
  };
  struct Function {
    std::array<uint8_t, kFunctionSize> config;
    std::vector<Overlay> overlays;
  };
  static uint32_t Key(uint64_t offset) { return (uint32_t)(offset >> 12) & 0xFFFF; }
  Function *Find(uint64_t offset);
  uint8_t ReadByte(uint64_t offset);
  void WriteByte(uint64_t offset, uint8_t value);
  static const Overlay *FindOverlay(const Function &f, uint64_t reg, int width);

  std::map<uint32_t, Function> functions_;  // key: bus << 8 | dev << 3 | fn
};

}  // namespace host
