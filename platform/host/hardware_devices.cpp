// The devices of the hardware model: CMOS, POST code, reset control, keyboard status,
// delay port, index/data pairs, the PCI Express configuration window and plain bytes.
#include "platform/host/hardware_devices.h"

#include <algorithm>

#include "platform/host/log.h"

namespace host {

// Builds the value from ByteReads in ascending offset order: 0x34 at the offset and 0x12 after it
// give 0x1234 for width 2. The cast to 64 bits comes before the shift because the last byte of an
// 8-byte read moves up by 56.
uint64_t ByteDevice::Read(uint64_t offset, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; i++) value |= (uint64_t)ReadByte(offset + i) << (8 * i);
  return value;
}

void ByteDevice::Write(uint64_t offset, int width, uint64_t value) {
  for (int i = 0; i < width; i++) WriteByte(offset + i, (uint8_t)(value >> (8 * i)));
}

// --- plain bytes

uint8_t PlainBytes::ReadByte(uint64_t offset) {
  // The bound is checked per byte, so a wide read running past the end gets real low bytes and
  // 0xFF in the rest.
  return offset < bytes_.size() ? bytes_[offset] : 0xFF;
}

void PlainBytes::WriteByte(uint64_t offset, uint8_t value) {
  if (offset < bytes_.size()) bytes_[offset] = value;
}

// Unlike WriteByte, which drops an offset past the end silently, this reports it to the caller.
bool PlainBytes::Preset(uint64_t offset, uint8_t value) {
  if (offset >= bytes_.size()) return false;
  bytes_[offset] = value;
  return true;
}

// --- CMOS

uint8_t Cmos::ReadByte(uint64_t offset) {
  switch (offset) {
    case 0:
      return standard_index_;
    case 1:
      // An index written as 0x8F reaches byte 0x0F; the stored index keeps bit 7 for read-back and
      // nmi_masked().
      return ram_[standard_index_ & 0x7F];
    case 2:
      return extended_index_;
    case 3:
      return ram_[0x80 | (extended_index_ & 0x7F)];
    default:
      return 0xFF;
  }
}

// ByteDevice::Write delivers bytes in ascending order, so a 16-bit write of 0x5A0F at offset 0
// first selects byte 0x0F and then stores 0x5A there.
void Cmos::WriteByte(uint64_t offset, uint8_t value) {
  switch (offset) {
    case 0:
      standard_index_ = value;
      break;
    case 1:
      ram_[standard_index_ & 0x7F] = value;
      break;
    case 2:
      extended_index_ = value;
      break;
    case 3:
      ram_[0x80 | (extended_index_ & 0x7F)] = value;
      break;
    default:
      break;
  }
}

// --- POST code

void PostCodePort::WriteByte(uint64_t offset, uint8_t value) {
  codes_.push_back(value);
  last_ = value;
  log_.Write("post", "POST code 0x%02X", value);
}

bool PostCodePort::Preset(uint64_t offset, uint8_t value) {
  // Changes only what a read returns; a preset value is neither logged nor added to codes().
  last_ = value;
  return true;
}

// --- reset control

void ResetControl::WriteByte(uint64_t offset, uint8_t value) {
  // Stored before the request, so the register already holds the new value when the reset handler
  // runs.
  value_ = value;
  if (value & kResetCpu) hardware_.RequestReset((value & kFullReset) ? EfiResetCold : EfiResetWarm);
}

bool ResetControl::Preset(uint64_t offset, uint8_t value) {
  // Sets the read-back value only: a preset with the reset bit set requests no reset.
  value_ = value;
  return true;
}

// --- ports 0xCF8-0xCFF

namespace {
uint64_t Unclaimed(int width) {
  // Width 8 is a separate case because shifting a 64-bit value by 64 is undefined; width 2 gives
  // 0xFFFF.
  return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
}
}  // namespace

// The ECAM offset a data-port access reaches, when the address register enables one.
bool PciConfigPorts::DataWindow(uint64_t offset, int width, uint64_t *ecam_offset) const {
  // The access must lie wholly within offsets 4-7, and the enable bit must be set; otherwise
  // *ecam_offset stays unset and callers must not use it.
  if (offset < 4 || offset + width > 8 || !(address_ & 0x80000000u)) return false;
  // Address 0x8000FA44 selects bus 0, device 31, function 2, register 0x44. The register's low two
  // bits are masked off, as the byte lane comes from the port: offset 6 adds 2, giving ECAM offset
  // 0xFA046.
  unsigned bus = (address_ >> 16) & 0xFF, dev = (address_ >> 11) & 0x1F, fn = (address_ >> 8) & 7;
  *ecam_offset = PciExpressEcam::Offset(bus, dev, fn, address_ & 0xFC) + (offset - 4);
  return true;
}

uint64_t PciConfigPorts::Read(uint64_t offset, int width) {
  if (offset == 1 && width == 1) return reset_.ReadByte(0);
  if (offset == 0 && width == 4) return address_;
  uint64_t at;
  if (DataWindow(offset, width, &at)) return ecam_.Read(at, width);
  return Unclaimed(width);
}

void PciConfigPorts::Write(uint64_t offset, int width, uint64_t value) {
  uint64_t at;
  if (offset == 1 && width == 1) {
    reset_.WriteByte(0, (uint8_t)value);
  } else if (offset == 0 && width == 4) {
    address_ = (uint32_t)value;
  } else if (DataWindow(offset, width, &at)) {
    ecam_.Write(at, width, value);
  }
}

bool PciConfigPorts::Preset(uint64_t offset, uint8_t value) {
  // Only the reset-control byte can be preset; the address register refuses.
  return offset == 1 && reset_.Preset(0, value);
}

// --- keyboard status

bool KeyboardStatus::Preset(uint64_t offset, uint8_t value) {
  status_ = value;
  return true;
}

// --- index/data pair

uint32_t IndexDataPair::Value(uint32_t index) const {
  // Uses find rather than operator[], so reading an index that was never set adds no entry.
  auto it = values_.find(index);
  return it == values_.end() ? unset_ : it->second;
}

uint8_t IndexDataPair::ReadByte(uint64_t offset) {
  if (offset < 4) return (uint8_t)(index_ >> (8 * offset));
  if (offset < 8) return (uint8_t)(Value(index_) >> (8 * (offset - 4)));
  return 0xFF;
}

void IndexDataPair::WriteByte(uint64_t offset, uint8_t value) {
  // Index bytes are replaced one at a time, lowest first, so an 8-byte write at offset 0 completes
  // the index before its upper half is stored as data.
  if (offset < 4) {
    unsigned shift = 8 * (unsigned)offset;
    index_ = (index_ & ~(0xFFu << shift)) | ((uint32_t)value << shift);
  } else if (offset < 8) {
    unsigned shift = 8 * (unsigned)(offset - 4);
    // Merges one byte into the selected register: 0xAA written at offset 5 turns 0x11223344 into
    // 0x1122AA44.
    values_[index_] = (Value(index_) & ~(0xFFu << shift)) | ((uint32_t)value << shift);
  }
}

// --- PCI Express configuration window

void PciExpressEcam::AddFunction(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t vendor_id,
                                 uint16_t device_id, uint32_t class_code, uint8_t revision,
                                 uint8_t header_type) {
  // The masks keep an oversized device or function number from spilling into the neighbouring key
  // bits. An existing entry is reused, hence the clearing of its bytes and mapped devices below.
  Function &f = functions_[Key(Offset(bus, dev & 0x1F, fn & 7, 0))];
  f.config.fill(0);
  f.overlays.clear();
  f.config[0x00] = (uint8_t)vendor_id;
  f.config[0x01] = (uint8_t)(vendor_id >> 8);
  f.config[0x02] = (uint8_t)device_id;
  f.config[0x03] = (uint8_t)(device_id >> 8);
  f.config[0x08] = revision;
  // Class code 0x010802 is stored as 0x02, 0x08, 0x01 from here up.
  f.config[0x09] = (uint8_t)class_code;          // programming interface
  f.config[0x0A] = (uint8_t)(class_code >> 8);   // sub-class
  f.config[0x0B] = (uint8_t)(class_code >> 16);  // base class
  f.config[0x0E] = header_type;
}

bool PciExpressEcam::HasFunction(uint8_t bus, uint8_t dev, uint8_t fn) const {
  // The range checks matter because device 32 on bus 0 would otherwise produce the key of bus 1,
  // device 0.
  return dev < 32 && fn < 8 && functions_.count(Key(Offset(bus, dev, fn, 0))) != 0;
}

bool PciExpressEcam::SetConfig(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg,
                               const std::vector<uint8_t> &bytes) {
  // HasFunction runs first so that operator[] below cannot create a function.
  if (!HasFunction(bus, dev, fn) || (uint64_t)reg + bytes.size() > kFunctionSize) return false;
  Function &f = functions_[Key(Offset(bus, dev, fn, 0))];
  // Writes the plain storage even where a register device is mapped; accesses there still go to
  // the device.
  std::copy(bytes.begin(), bytes.end(), f.config.begin() + reg);
  return true;
}

bool PciExpressEcam::MapRegisters(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg,
                                  uint16_t count, std::shared_ptr<IoDevice> device) {
  if (!HasFunction(bus, dev, fn) || count == 0 || (uint64_t)reg + count > kFunctionSize) {
    return false;
  }
  functions_[Key(Offset(bus, dev, fn, 0))].overlays.push_back({reg, count, std::move(device)});
  return true;
}

PciExpressEcam::Function *PciExpressEcam::Find(uint64_t offset) {
  auto it = functions_.find(Key(offset));
  return it == functions_.end() ? nullptr : &it->second;
}

// The newest register device covering all of [reg, reg + width), if any.
const PciExpressEcam::Overlay *PciExpressEcam::FindOverlay(const Function &f, uint64_t reg,
                                                           int width) {
  // Devices are appended as they are mapped, so searching backwards lets a later mapping hide an
  // earlier one.
  for (auto it = f.overlays.rbegin(); it != f.overlays.rend(); ++it) {
    // With a device over 0x40-0x47, a 4-byte access at 0x46 does not match; Read and Write then
    // split it, sending two bytes to the device and two to plain storage.
    if (reg >= it->first && reg + width <= (uint64_t)it->first + it->count) return &*it;
  }
  return nullptr;
}

uint8_t PciExpressEcam::ReadByte(uint64_t offset) {
  Function *f = Find(offset);
  if (!f) return 0xFF;
  uint64_t reg = offset & (kFunctionSize - 1);
  if (const Overlay *o = FindOverlay(*f, reg, 1))
    return (uint8_t)o->device->Read(reg - o->first, 1);
  return f->config[reg];
}

void PciExpressEcam::WriteByte(uint64_t offset, uint8_t value) {
  Function *f = Find(offset);
  if (!f) return;
  uint64_t reg = offset & (kFunctionSize - 1);
  if (const Overlay *o = FindOverlay(*f, reg, 1)) {
    o->device->Write(reg - o->first, 1, value);
    return;
  }
  f->config[reg] = value;
}

uint64_t PciExpressEcam::Read(uint64_t offset, int width) {
  uint64_t reg = offset & (kFunctionSize - 1);
  // Within one function, a fully covering device sees a single access of full width. An access
  // crossing the 4 KiB boundary goes byte by byte, each byte finding its own function.
  if (reg + width <= kFunctionSize) {
    Function *f = Find(offset);
    if (!f) return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
    if (const Overlay *o = FindOverlay(*f, reg, width))
      return o->device->Read(reg - o->first, width);
  }
  uint64_t value = 0;
  for (int i = 0; i < width; i++) value |= (uint64_t)ReadByte(offset + i) << (8 * i);
  return value;
}

void PciExpressEcam::Write(uint64_t offset, int width, uint64_t value) {
  uint64_t reg = offset & (kFunctionSize - 1);
  if (reg + width <= kFunctionSize) {
    Function *f = Find(offset);
    if (!f) return;
    if (const Overlay *o = FindOverlay(*f, reg, width)) {
      o->device->Write(reg - o->first, width, value);
      // Returns so that the device's write does not also land in the plain storage beneath it.
      return;
    }
  }
  for (int i = 0; i < width; i++) WriteByte(offset + i, (uint8_t)(value >> (8 * i)));
}

}  // namespace host
