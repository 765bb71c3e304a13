// The hardware model behind the access functions: CMOS banks, reset control, POST codes,
// the PCI Express window, board values, defaults of unmapped hardware and the write log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/hardware_devices.h"
#include "platform/host/hardware_model.h"
#include "platform/host/log.h"
#include "uefi/hardware.h"

namespace {

using Space = host::HardwareModel::Space;

class HardwareTest : public ::testing::Test {
 protected:
  uint8_t In8(uint64_t port) { return (uint8_t)hw.IoRead(port, 1); }
  void Out8(uint64_t port, uint8_t value) { hw.IoWrite(port, 1, value); }

  host::Log log;
  host::Clock clock{host::TimeMode::Virtual};
  host::HardwareModel hw{clock, log};
};

// --- CMOS

TEST_F(HardwareTest, CmosBanksAreSelectedThroughTheirOwnIndexPorts) {
  Out8(0x70, 0x04);
  Out8(0x71, 0x11);  // standard bank, byte 0x04
  Out8(0x72, 0x84);
  Out8(0x73, 0x22);  // extended bank, byte 0x84
  EXPECT_EQ(hw.cmos().Get(0x04), 0x11);
  EXPECT_EQ(hw.cmos().Get(0x84), 0x22);
  Out8(0x72, 0x04);  // bit 7 is implied on the extended index
  EXPECT_EQ(In8(0x73), 0x22);
  Out8(0x70, 0x84);  // bit 7 of the standard index is the NMI mask, not an address bit
  EXPECT_EQ(In8(0x71), 0x11);
  EXPECT_TRUE(hw.cmos().nmi_masked());
  Out8(0x70, 0x04);
  EXPECT_FALSE(hw.cmos().nmi_masked());
  EXPECT_EQ(In8(0x70), 0x04);  // index ports read back
}

TEST_F(HardwareTest, ReadModifyWriteOfAnExtendedByteChangesOnlyThatBit) {
  // The before-reset hook's sequence: clear bit 1 of extended register 0x84.
  for (int a = 0; a < 256; a++) hw.cmos().Set((uint8_t)a, (uint8_t)(0xA0 ^ a));
  hw.cmos().Set(0x84, 0xFF);
  Out8(0x72, 0x84);
  uint8_t value = In8(0x73);
  Out8(0x72, 0x84);
  Out8(0x73, value & ~0x02);
  EXPECT_EQ(hw.cmos().Get(0x84), 0xFD);
  for (int a = 0; a < 256; a++) {
    if (a != 0x84) {
      EXPECT_EQ(hw.cmos().Get((uint8_t)a), (uint8_t)(0xA0 ^ a)) << a;
    }
  }
}

// --- reset control

TEST_F(HardwareTest, ResetControlWritesRequestTheirResetType) {
  struct Case {
    uint8_t value;
    std::optional<EFI_RESET_TYPE> reset;
  } cases[] = {
      {0x0E, EfiResetCold}, {0x06, EfiResetWarm}, {0x04, EfiResetWarm}, {0x0C, EfiResetCold},
      {0x02, std::nullopt}, {0x08, std::nullopt}, {0x0A, std::nullopt}, {0x00, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<EFI_RESET_TYPE> seen;
    hw.SetResetHandler([&](EFI_RESET_TYPE type) { seen.push_back(type); });
    Out8(0xCF9, c.value);
    ASSERT_EQ(seen.size(), c.reset ? 1u : 0u);
    if (c.reset) {
      EXPECT_EQ(seen[0], *c.reset);
    }
    EXPECT_EQ(In8(0xCF9), c.value);
  }
  EXPECT_EQ(hw.reset_requests(),
            (std::vector<EFI_RESET_TYPE>{EfiResetCold, EfiResetWarm, EfiResetWarm, EfiResetCold}));
}

TEST_F(HardwareTest, ResetEndsTheWriteThatAskedForIt) {
  // The machine's handler never returns: it unwinds to the runner.
  struct BootEnded {
    EFI_RESET_TYPE type;
  };
  hw.SetResetHandler([](EFI_RESET_TYPE type) { throw BootEnded{type}; });
  hw.SetPortValue(0xCF9, 0x08);  // the board's value: full reset configured, no reset
  ASSERT_EQ(In8(0xCF9), 0x08);
  try {
    Out8(0xCF9, 0x0E);
    FAIL() << "the reset returned";
  } catch (const BootEnded &e) {
    EXPECT_EQ(e.type, EfiResetCold);
  }
  ASSERT_FALSE(hw.writes().empty());
  EXPECT_EQ(hw.writes().back().address, 0xCF9u);
  EXPECT_EQ(hw.writes().back().value, 0x0Eu);
}

// --- POST codes, keyboard status, time

TEST_F(HardwareTest, PostCodesAreKeptAndLogged) {
  for (uint8_t code : {0x11, 0xA0, 0x55}) Out8(0x80, code);
  EXPECT_EQ(hw.PostCodes(), (std::vector<uint8_t>{0x11, 0xA0, 0x55}));
  int post_lines = 0;
  for (const auto &line : log.lines()) post_lines += line.area == "post";
  EXPECT_EQ(post_lines, 3);
  EXPECT_TRUE(log.Contains("0x55"));
  EXPECT_EQ(In8(0x80), 0x55);
}

TEST_F(HardwareTest, KeyboardStatusShowsNoDataUnlessTheBoardSaysSo) {
  uint8_t status = In8(0x64);
  EXPECT_EQ(status, 0x1C);
  EXPECT_EQ(status & host::KeyboardStatus::kOutputBufferFull, 0);
  Out8(0x64, 0xAA);  // a controller command changes nothing
  EXPECT_EQ(In8(0x64), 0x1C);
  hw.SetPortValue(0x64, 0x1D);
  EXPECT_EQ(In8(0x64), 0x1D);
}

TEST_F(HardwareTest, PortReadsLetTimePass) {
  int listener_runs = 0;
  clock.AddListener([&] { listener_runs++; });
  uint64_t start = clock.NowNs();
  for (int i = 0; i < 10; i++) In8(0xEB);  // the delay port
  EXPECT_EQ(clock.NowNs() - start, 10 * host::Clock::kPollPortNs);
  EXPECT_EQ(listener_runs, 10);
  hw.IoRead(0x1234, 4);  // any port, any width: one poll per read
  Out8(0x80, 1);         // writes take no time
  hw.MmioRead(0xFED81676, 1);
  EXPECT_EQ(clock.NowNs() - start, 11 * host::Clock::kPollPortNs);
}

// --- PCI Express window

TEST_F(HardwareTest, EcamAddressesEachFunctionsOwnConfigurationSpace) {
  hw.ecam().AddFunction(0, 0x18, 3, 0x1022, 0x14F3, 0x060000, 0x01);
  hw.ecam().AddFunction(2, 3, 4, 0x8086, 0x1234, 0x020000);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(0, 0x18, 3, 0), 4), 0x14F31022u);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(0, 0x18, 3, 8), 4), 0x06000001u);  // class, revision
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(0, 0x18, 3, 0x0A), 2), 0x0600u);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(0, 0x18, 3, 2), 1), 0xF3u);

  // Neighbours of a configured function are not it: all ones.
  for (auto [bus, dev, fn] : {std::tuple{0, 0x18, 4}, {0, 0x19, 3}, {1, 0x18, 3}, {3, 2, 4}}) {
    SCOPED_TRACE(testing::Message() << bus << ":" << dev << "." << fn);
    EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(bus, dev, fn, 0), 4), 0xFFFFFFFFu);
  }

  // Writes are kept per function and register.
  hw.MmioWrite(PCIE_ECAM_ADDRESS(2, 3, 4, 0x40), 4, 0xDEADBEEF);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(2, 3, 4, 0x40), 4), 0xDEADBEEFu);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(2, 3, 4, 0x41), 2), 0xADBEu);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(2, 3, 4, 0x44), 4), 0u);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(0, 0x18, 3, 0x40), 4), 0u);
  // A write to an absent function goes nowhere.
  hw.MmioWrite(PCIE_ECAM_ADDRESS(5, 0, 0, 0), 4, 0x12345678);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(5, 0, 0, 0), 4), 0xFFFFFFFFu);
  // The window's last function.
  hw.ecam().AddFunction(255, 31, 7, 0xABCD, 0x0001, 0);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(255, 31, 7, 0), 2), 0xABCDu);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(0, 0, 0, 0) + host::PciExpressEcam::kSize, 4),
            0xFFFFFFFFu);
}

TEST_F(HardwareTest, ConfigurationPortsReachTheSameFunctionsAndNeverReset) {
  hw.ecam().AddFunction(0, 0x14, 3, 0x1022, 0x790E, 0x060100);
  int resets = 0;
  hw.SetResetHandler([&](EFI_RESET_TYPE) { resets++; });
  // Device 0x14 function 3 puts 0xA3 in byte 1 of the address: bit 2 set, as in a reset.
  const uint32_t address = 0x80000000u | (0x14u << 11) | (3u << 8);
  hw.IoWrite(0xCF8, 4, address);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(hw.IoRead(0xCF8, 4), address);
  EXPECT_EQ(hw.IoRead(0xCFC, 4), 0x790E1022u);
  EXPECT_EQ(hw.IoRead(0xCFE, 2), 0x790Eu);
  hw.IoWrite(0xCF8, 4, address | 0x44);
  hw.IoWrite(0xCFC, 4, 0xCAFEF00D);
  EXPECT_EQ(hw.MmioRead(PCIE_ECAM_ADDRESS(0, 0x14, 3, 0x44), 4), 0xCAFEF00Du);
  hw.IoWrite(0xCF8, 4, address & 0x7FFFFFFF);  // disabled: the window shows nothing
  EXPECT_EQ(hw.IoRead(0xCFC, 4), 0xFFFFFFFFu);
  // Byte accesses at 0xCF9 are still the reset register.
  Out8(0xCF9, 0x06);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(hw.IoRead(0xCF8, 4), address & 0x7FFFFFFF);
}

TEST_F(HardwareTest, SmnIndexDataPairReadsWhatTheIndexSelects) {
  hw.ecam().AddFunction(0, 0, 0, 0x1022, 0x14D8, 0x060000);
  auto smn = std::make_shared<host::IndexDataPair>();
  smn->SetValue(0x50200, 0x0000007F);
  ASSERT_TRUE(hw.ecam().MapRegisters(0, 0, 0, 0xB8, host::IndexDataPair::kSize, smn));
  hw.MmioWrite(0xF80000B8, 4, 0x50200);
  EXPECT_EQ(hw.MmioRead(0xF80000BC, 4), 0x7Fu);
  EXPECT_EQ(hw.MmioRead(0xF80000B8, 4), 0x50200u);
  hw.MmioWrite(0xF80000B8, 4, 0x150200);
  EXPECT_EQ(hw.MmioRead(0xF80000BC, 4), 0u);  // nothing there
  hw.MmioWrite(0xF80000BC, 4, 0x1234);
  EXPECT_EQ(smn->Value(0x150200), 0x1234u);
  EXPECT_EQ(smn->Value(0x50200), 0x7Fu);
  // The rest of the function is still plain configuration space.
  EXPECT_EQ(hw.MmioRead(0xF8000000, 2), 0x1022u);
}

// --- board values and defaults

TEST_F(HardwareTest, UnmappedHardwareReadsItsDefaults) {
  struct Case {
    Space space;
    uint64_t address;
    int width;
    uint64_t expected;
  } cases[] = {
      {Space::Port, 0x1234, 1, 0xFF},
      {Space::Port, 0x1234, 2, 0xFFFF},
      {Space::Port, 0x60, 1, 0xFF},
      {Space::Port, 0xCFC, 4, 0xFFFFFFFF},  // configuration data while disabled
      {Space::Mmio, 0xFED40000, 4, 0xFFFFFFFF},
      {Space::Mmio, 0x1000, 8, ~0ull},
      {Space::Msr, 0xC0010010, 8, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    auto read = [&] {
      switch (c.space) {
        case Space::Port:
          return hw.IoRead(c.address, c.width);
        case Space::Mmio:
          return hw.MmioRead(c.address, c.width);
        case Space::Msr:
          return hw.ReadMsr((uint32_t)c.address);
      }
      return uint64_t{0};
    };
    EXPECT_EQ(read(), c.expected);
    if (c.space == Space::Port) hw.IoWrite(c.address, c.width, 0);
    if (c.space == Space::Mmio) hw.MmioWrite(c.address, c.width, 0);
    if (c.space != Space::Msr) {
      EXPECT_EQ(read(), c.expected);  // writes went nowhere
    }
  }
  uint32_t regs[4] = {1, 2, 3, 4};
  hw.Cpuid(0x80000008, 0, regs);
  EXPECT_EQ(regs[0] | regs[1] | regs[2] | regs[3], 0u);
}

TEST_F(HardwareTest, BoardValuesAnswerReadsAndKeepWrites) {
  hw.SetMsr(0xC0010010, 0x00000000000F0000ull);
  EXPECT_EQ(hw.ReadMsr(0xC0010010), 0xF0000u);
  hw.WriteMsr(0x26C, 0x1E1E1E1E1E1E1E1Eull);
  EXPECT_EQ(hw.ReadMsr(0x26C), 0x1E1E1E1E1E1E1E1Eull);

  hw.SetMmioBytes(0xFED81676, {0x5A});
  hw.SetMmioBytes(0xFEC30000, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90});
  EXPECT_EQ(hw.MmioRead(0xFED81676, 1), 0x5Au);
  EXPECT_EQ(hw.MmioRead(0xFEC30008, 1), 0x90u);
  EXPECT_EQ(hw.MmioRead(0xFEC30000, 4), 0x40302010u);
  // An access partly outside a mapping: the mapped byte, all ones around it.
  EXPECT_EQ(hw.MmioRead(0xFED81674, 4), 0xFF5AFFFFu);
  hw.MmioWrite(0xFED81676, 1, 0xA5);
  EXPECT_EQ(hw.MmioRead(0xFED81676, 1), 0xA5u);
  // A later mapping wins where it overlaps an earlier one.
  hw.SetMmioBytes(0xFEC30002, {0xEE});
  EXPECT_EQ(hw.MmioRead(0xFEC30000, 4), 0x40EE2010u);

  hw.SetPortValue(0x300, 0x12);
  hw.SetPortValue(0x301, 0x34);
  EXPECT_EQ(hw.IoRead(0x300, 2), 0x3412u);
  EXPECT_EQ(hw.IoRead(0x301, 2), 0xFF34u);
  hw.IoWrite(0x300, 2, 0xBEEF);  // split across the two latches
  EXPECT_EQ(In8(0x300), 0xEF);
  EXPECT_EQ(In8(0x301), 0xBE);
}

TEST_F(HardwareTest, CpuidAnswersFromTheBoardLeaves) {
  const uint32_t ext[4] = {0x00A20F12, 0x20000000, 0x75C237FF, 0x2FD3FBFF};
  const uint32_t cache0[4] = {0x121, 1, 2, 3};
  const uint32_t cache1[4] = {0x122, 4, 5, 6};
  hw.SetCpuid(0x80000001, 0, ext);
  hw.SetCpuid(0x8000001D, 0, cache0);
  hw.SetCpuid(0x8000001D, 1, cache1);
  uint32_t regs[4];
  hw.Cpuid(0x80000001, 0, regs);
  EXPECT_EQ(std::vector<uint32_t>(regs, regs + 4), std::vector<uint32_t>(ext, ext + 4));
  hw.Cpuid(0x80000001, 7, regs);  // a leaf without sub-leaves ignores ECX
  EXPECT_EQ(regs[0], ext[0]);
  hw.Cpuid(0x8000001D, 1, regs);
  EXPECT_EQ(regs[0], 0x122u);
  hw.Cpuid(0x8000001D, 2, regs);  // beyond the sub-leaves given
  EXPECT_EQ(regs[0] | regs[1] | regs[2] | regs[3], 0u);
}

// --- write log

TEST_F(HardwareTest, EveryWriteIsLoggedInOrderWithItsTime) {
  Out8(0x72, 0x84);
  clock.Advance(500);
  hw.MmioWrite(0xFEC30008, 4, 0x11223344);
  hw.WriteMsr(0x26D, 7);
  hw.IoWrite(0x1234, 2, 0x1ABCD);  // cut to the width
  const auto &w = hw.writes();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].space, Space::Port);
  EXPECT_EQ(w[0].address, 0x72u);
  EXPECT_EQ(w[0].width, 1);
  EXPECT_EQ(w[0].value, 0x84u);
  EXPECT_EQ(w[0].time_ns, 0u);
  EXPECT_EQ(w[1].space, Space::Mmio);
  EXPECT_EQ(w[1].address, 0xFEC30008u);
  EXPECT_EQ(w[1].width, 4);
  EXPECT_EQ(w[1].value, 0x11223344u);
  EXPECT_EQ(w[1].time_ns, 500u);
  EXPECT_EQ(w[2].space, Space::Msr);
  EXPECT_EQ(w[2].address, 0x26Du);
  EXPECT_EQ(w[2].value, 7u);
  EXPECT_EQ(w[3].value, 0xABCDu);
}

}  // namespace
