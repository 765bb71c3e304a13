// PLATFORM_IMAGE_PROTOCOL: a picture that another driver of the board wants shown when a
// boot asks for it (boot flow 0xB of the setup engine's boot-flow table). The setup
// engine calls only these two operations.
//
// GetImage gives the picture and where it goes: *X and *Y are the offsets of its top-left
// corner on the screen, *Image the picture's file data (a BMP file is drawn; other data is
// not) and *ImageSize its bytes. The data stays the provider's. Done tells the provider
// that the caller has finished with the picture (drawn or not); the provider may release
// it then.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gPlatformImageProtocolGuid = {
    0x8FE545E5, 0xDCA9, 0x4D52, {0xBF, 0xCD, 0x8F, 0x13, 0xE7, 0x17, 0x01, 0x5F}};

struct PLATFORM_IMAGE_PROTOCOL;

typedef EFI_STATUS(EFIAPI *PLATFORM_IMAGE_DONE)(PLATFORM_IMAGE_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *PLATFORM_IMAGE_GET_IMAGE)(PLATFORM_IMAGE_PROTOCOL *This, UINTN *X, UINTN *Y,
                                                    UINT8 **Image, UINTN *ImageSize);

struct PLATFORM_IMAGE_PROTOCOL {
  PLATFORM_IMAGE_DONE Done;           // the caller is finished with the picture
  PLATFORM_IMAGE_GET_IMAGE GetImage;  // the picture and its place on the screen
};
static_assert(sizeof(PLATFORM_IMAGE_PROTOCOL) == 16);
static_assert(offsetof(PLATFORM_IMAGE_PROTOCOL, GetImage) == 8);
