// Base types of the UEFI environment (UEFI 2.x, section 2.3 "Calling conventions" and
// "Data types"). Every product source sees the firmware world through these names; the
// layouts are those of the x86-64 UEFI ABI so the same sources build as a real driver.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if !defined(__x86_64__)
#error "this firmware targets x86-64 only"
#endif

// UEFI functions use the Microsoft x64 calling convention. On the host (System V) the
// attribute makes every protocol call cross the same ABI boundary as on real firmware.
#define EFIAPI __attribute__((ms_abi))

#define IN
#define OUT
#define OPTIONAL
#define CONST const

typedef uint8_t BOOLEAN;
typedef int64_t INTN;
typedef uint64_t UINTN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_LBA;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

#ifndef TRUE
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#endif

#define MAX_UINT8 ((UINT8)0xFF)
#define MAX_UINT16 ((UINT16)0xFFFF)
#define MAX_UINT32 ((UINT32)0xFFFFFFFFu)
#define MAX_UINT64 ((UINT64)0xFFFFFFFFFFFFFFFFull)
#define MAX_UINTN MAX_UINT64
#define MAX_INTN ((INTN)0x7FFFFFFFFFFFFFFFll)

#define EFI_PAGE_SIZE 4096u
#define EFI_PAGE_SHIFT 12u
#define EFI_SIZE_TO_PAGES(Size) (((Size) >> EFI_PAGE_SHIFT) + (((Size) & (EFI_PAGE_SIZE - 1)) ? 1 : 0))
#define EFI_PAGES_TO_SIZE(Pages) ((UINTN)(Pages) << EFI_PAGE_SHIFT)

#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

// 128-bit identifier, naturally aligned to 32 bits (UEFI 2.x table 2-3).
typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
} EFI_GUID;
static_assert(sizeof(EFI_GUID) == 16);

typedef struct {
  UINT8 Addr[32];
} EFI_MAC_ADDRESS;

typedef struct {
  UINT8 Addr[4];
} EFI_IPv4_ADDRESS;

typedef struct {
  UINT8 Addr[16];
} EFI_IPv6_ADDRESS;

typedef union {
  UINT32 Addr[4];
  EFI_IPv4_ADDRESS v4;
  EFI_IPv6_ADDRESS v6;
} EFI_IP_ADDRESS;

// Comparison without a library call: GUIDs are compared as two 64-bit words.
static inline BOOLEAN EfiGuidEqual(const EFI_GUID *a, const EFI_GUID *b) {
  const UINT8 *pa = (const UINT8 *)a;
  const UINT8 *pb = (const UINT8 *)b;
  for (int i = 0; i < 16; i++) {
    if (pa[i] != pb[i]) return FALSE;
  }
  return TRUE;
}
