// Hardware access: I/O ports, memory-mapped registers, model-specific registers, CPUID
// and the time-stamp counter. Product code reaches hardware only through these
// functions. On the board they are single instructions; in the simulated machine
// (FW_HOST_PLATFORM) they are served by its hardware model, which logs every write.
#pragma once

#include "uefi/base.h"

#if defined(FW_HOST_PLATFORM)

extern "C" {
// Both branches offer the same names and signatures, so callers compile unchanged; here C linkage
// leaves the definitions to be supplied at link time.
UINT8 IoRead8(UINTN Port);
UINT16 IoRead16(UINTN Port);
UINT32 IoRead32(UINTN Port);
UINT8 IoWrite8(UINTN Port, UINT8 Value);
UINT16 IoWrite16(UINTN Port, UINT16 Value);
UINT32 IoWrite32(UINTN Port, UINT32 Value);
UINT8 MmioRead8(UINTN Address);
UINT16 MmioRead16(UINTN Address);
UINT32 MmioRead32(UINTN Address);
UINT64 MmioRead64(UINTN Address);
UINT8 MmioWrite8(UINTN Address, UINT8 Value);
UINT16 MmioWrite16(UINTN Address, UINT16 Value);
UINT32 MmioWrite32(UINTN Address, UINT32 Value);
UINT64 MmioWrite64(UINTN Address, UINT64 Value);
UINT32 AsmCpuid(UINT32 Index, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx);
UINT32 AsmCpuidEx(UINT32 Index, UINT32 SubIndex, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx,
                  UINT32 *Edx);
UINT64 AsmReadMsr64(UINT32 Index);
UINT64 AsmWriteMsr64(UINT32 Index, UINT64 Value);
UINT64 AsmReadTsc(void);
void CpuPause(void);
}

#else

static inline UINT8 IoRead8(UINTN Port) {
  UINT8 v;
  // The port is cut to 16 bits, so 0x10CF8 would reach 0xCF8. "Nd" lets a constant port up to 255
  // be encoded in the instruction; any other goes through DX. Volatile keeps a read whose result
  // is unused, since reading a port can change device state.
  __asm__ __volatile__("inb %w1, %b0" : "=a"(v) : "Nd"((UINT16)Port));
  return v;
}
static inline UINT16 IoRead16(UINTN Port) {
  UINT16 v;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(v) : "Nd"((UINT16)Port));
  return v;
}
static inline UINT32 IoRead32(UINTN Port) {
  UINT32 v;
  __asm__ __volatile__("inl %w1, %0" : "=a"(v) : "Nd"((UINT16)Port));
  return v;
}
static inline UINT8 IoWrite8(UINTN Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"((UINT16)Port));
  // The result is the value passed in; the port is not read back.
  return Value;
}
static inline UINT16 IoWrite16(UINTN Port, UINT16 Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"((UINT16)Port));
  return Value;
}
static inline UINT32 IoWrite32(UINTN Port, UINT32 Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"((UINT16)Port));
  return Value;
}
// The volatile access makes each call a real load, so polling loops see register changes. The
// address must be mapped and should be aligned to the access width.
static inline UINT8 MmioRead8(UINTN Address) { return *(volatile UINT8 *)Address; }
static inline UINT16 MmioRead16(UINTN Address) { return *(volatile UINT16 *)Address; }
static inline UINT32 MmioRead32(UINTN Address) { return *(volatile UINT32 *)Address; }
static inline UINT64 MmioRead64(UINTN Address) { return *(volatile UINT64 *)Address; }
static inline UINT8 MmioWrite8(UINTN Address, UINT8 Value) {
  *(volatile UINT8 *)Address = Value;
  return Value;
}
static inline UINT16 MmioWrite16(UINTN Address, UINT16 Value) {
  *(volatile UINT16 *)Address = Value;
  return Value;
}
static inline UINT32 MmioWrite32(UINTN Address, UINT32 Value) {
  *(volatile UINT32 *)Address = Value;
  return Value;
}
static inline UINT64 MmioWrite64(UINTN Address, UINT64 Value) {
  *(volatile UINT64 *)Address = Value;
  return Value;
}
// CPUID overwrites all four registers, so all are declared as outputs even when the caller passes
// null for some. The return value is Index, not EAX.
static inline UINT32 AsmCpuidEx(UINT32 Index, UINT32 SubIndex, UINT32 *Eax, UINT32 *Ebx,
                                UINT32 *Ecx, UINT32 *Edx) {
  UINT32 a, b, c, d;
  __asm__ __volatile__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(Index), "c"(SubIndex));
  if (Eax) *Eax = a;
  if (Ebx) *Ebx = b;
  if (Ecx) *Ecx = c;
  if (Edx) *Edx = d;
  return Index;
}
static inline UINT32 AsmCpuid(UINT32 Index, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  // Subleaf 0 gives ECX a defined value, which leaves such as 7 take as input.
  return AsmCpuidEx(Index, 0, Eax, Ebx, Ecx, Edx);
}
static inline UINT64 AsmReadMsr64(UINT32 Index) {
  UINT32 lo, hi;
  __asm__ __volatile__("rdmsr" : "=a"(lo), "=d"(hi) : "c"(Index));
  // Widening hi before the shift matters, as shifting a 32-bit value by 32 is undefined. With hi 1
  // and lo 2 the result is 0x100000002.
  return ((UINT64)hi << 32) | lo;
}
static inline UINT64 AsmWriteMsr64(UINT32 Index, UINT64 Value) {
  // WRMSR takes the high half in EDX and the low half in EAX. It is privileged and faults outside
  // ring 0.
  __asm__ __volatile__("wrmsr" : : "c"(Index), "a"((UINT32)Value), "d"((UINT32)(Value >> 32)));
  return Value;
}
static inline UINT64 AsmReadTsc(void) {
  UINT32 lo, hi;
  // RDTSC does not serialize, so earlier instructions may still be running when the counter is
  // sampled.
  __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
  return ((UINT64)hi << 32) | lo;
}
static inline void CpuPause(void) { __asm__ __volatile__("pause"); }

#endif

// Memory-mapped PCI Express configuration access (ECAM): base and address of a register.
#define PCIE_ECAM_BASE 0xF8000000u
// Bus 1, device 2, function 3, register 0x10 gives 0xF8000000 + 0x100000 + 0x10000 + 0x3000 + 0x10
// = 0xF8113010. Fields are added unmasked: a device above 31, function above 7 or register above
// 0xFFF spills into the next field.
#define PCIE_ECAM_ADDRESS(Bus, Dev, Func, Reg)                                               \
  ((UINTN)PCIE_ECAM_BASE + ((UINTN)(Bus) << 20) + ((UINTN)(Dev) << 15) + ((UINTN)(Func) << 12) + \
   (UINTN)(Reg))
