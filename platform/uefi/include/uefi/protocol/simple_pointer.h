// EFI_SIMPLE_POINTER_PROTOCOL (UEFI 2.x section 12.5): a mouse-like device reporting
// relative movement and two buttons.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiSimplePointerProtocolGuid = {
    0x31878C87, 0x0B75, 0x11D5, {0x9A, 0x4F, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

typedef struct {
  INT32 RelativeMovementX;  // in counts; Resolution counts make a millimetre
  INT32 RelativeMovementY;
  INT32 RelativeMovementZ;  // the wheel; positive away from the user
  BOOLEAN LeftButton;
  BOOLEAN RightButton;
} EFI_SIMPLE_POINTER_STATE;
static_assert(sizeof(EFI_SIMPLE_POINTER_STATE) == 16);

typedef struct {
  UINT64 ResolutionX;  // counts per millimetre; 0: the device has no such axis
  UINT64 ResolutionY;
  UINT64 ResolutionZ;
  BOOLEAN LeftButton;   // the device has the button
  BOOLEAN RightButton;
} EFI_SIMPLE_POINTER_MODE;
static_assert(sizeof(EFI_SIMPLE_POINTER_MODE) == 32);

struct EFI_SIMPLE_POINTER_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_SIMPLE_POINTER_RESET)(EFI_SIMPLE_POINTER_PROTOCOL *This,
                                                     BOOLEAN ExtendedVerification);
// EFI_NOT_READY when the state did not change since the last call.
typedef EFI_STATUS(EFIAPI *EFI_SIMPLE_POINTER_GET_STATE)(EFI_SIMPLE_POINTER_PROTOCOL *This,
                                                         EFI_SIMPLE_POINTER_STATE *State);

struct EFI_SIMPLE_POINTER_PROTOCOL {
  EFI_SIMPLE_POINTER_RESET Reset;
  EFI_SIMPLE_POINTER_GET_STATE GetState;
  EFI_EVENT WaitForInput;
  EFI_SIMPLE_POINTER_MODE *Mode;
};
static_assert(sizeof(EFI_SIMPLE_POINTER_PROTOCOL) == 32);
