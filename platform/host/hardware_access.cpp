// The hardware-access functions of uefi/hardware.h on the simulated machine: each one
// goes to the hardware model of the current machine (the TSC to its clock). Product code
// calls them as it would execute IN, OUT, a memory access, RDMSR, WRMSR, CPUID or RDTSC.
#include <cstdio>
#include <cstdlib>

#include "platform/host/machine.h"
#include "uefi/hardware.h"

namespace {

// Hardware without a machine is a fault of the host program (a test that forgot to build
// one), not something the product can handle: it stops with a message.
host::Machine &CurrentMachine(const char *function) {
  host::Machine *machine = host::Machine::current();
  if (!machine) {
    fprintf(stderr, "%s: hardware access with no simulated machine\n", function);
    abort();
  }
  return *machine;
}

host::HardwareModel &Hardware(const char *function) {
  return CurrentMachine(function).hardware;
}

}  // namespace

extern "C" {

UINT8 IoRead8(UINTN Port) {
  return (UINT8)Hardware(__func__).IoRead(Port, 1);
}
UINT16 IoRead16(UINTN Port) {
  return (UINT16)Hardware(__func__).IoRead(Port, 2);
}
UINT32 IoRead32(UINTN Port) {
  return (UINT32)Hardware(__func__).IoRead(Port, 4);
}

UINT8 IoWrite8(UINTN Port, UINT8 Value) {
  Hardware(__func__).IoWrite(Port, 1, Value);
  return Value;
}
UINT16 IoWrite16(UINTN Port, UINT16 Value) {
  Hardware(__func__).IoWrite(Port, 2, Value);
  return Value;
}
UINT32 IoWrite32(UINTN Port, UINT32 Value) {
  Hardware(__func__).IoWrite(Port, 4, Value);
  return Value;
}

UINT8 MmioRead8(UINTN Address) {
  return (UINT8)Hardware(__func__).MmioRead(Address, 1);
}
UINT16 MmioRead16(UINTN Address) {
  return (UINT16)Hardware(__func__).MmioRead(Address, 2);
}
UINT32 MmioRead32(UINTN Address) {
  return (UINT32)Hardware(__func__).MmioRead(Address, 4);
}
UINT64 MmioRead64(UINTN Address) {
  return Hardware(__func__).MmioRead(Address, 8);
}

UINT8 MmioWrite8(UINTN Address, UINT8 Value) {
  Hardware(__func__).MmioWrite(Address, 1, Value);
  return Value;
}
UINT16 MmioWrite16(UINTN Address, UINT16 Value) {
  Hardware(__func__).MmioWrite(Address, 2, Value);
  return Value;
}
UINT32 MmioWrite32(UINTN Address, UINT32 Value) {
  Hardware(__func__).MmioWrite(Address, 4, Value);
  return Value;
}
UINT64 MmioWrite64(UINTN Address, UINT64 Value) {
  Hardware(__func__).MmioWrite(Address, 8, Value);
  return Value;
}

UINT32 AsmCpuidEx(UINT32 Index, UINT32 SubIndex, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx,
                  UINT32 *Edx) {
  uint32_t regs[4];
  Hardware(__func__).Cpuid(Index, SubIndex, regs);
  if (Eax) *Eax = regs[0];
  if (Ebx) *Ebx = regs[1];
  if (Ecx) *Ecx = regs[2];
  if (Edx) *Edx = regs[3];
  return Index;
}

UINT32 AsmCpuid(UINT32 Index, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  return AsmCpuidEx(Index, 0, Eax, Ebx, Ecx, Edx);
}

UINT64 AsmReadMsr64(UINT32 Index) {
  return Hardware(__func__).ReadMsr(Index);
}

UINT64 AsmWriteMsr64(UINT32 Index, UINT64 Value) {
  Hardware(__func__).WriteMsr(Index, Value);
  return Value;
}

UINT64 AsmReadTsc(void) {
  return CurrentMachine(__func__).clock.ReadTsc();
}

// A spin-loop hint: on the simulated machine it lets a TSC read's worth of time pass, so
// a loop of pauses alone still moves virtual time.
void CpuPause(void) {
  CurrentMachine(__func__).clock.Poll(host::Clock::kPollTscNs);
}

}  // extern "C"
