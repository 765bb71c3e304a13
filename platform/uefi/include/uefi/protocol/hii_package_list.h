// EFI_HII_PACKAGE_LIST_PROTOCOL (UEFI 2.x section 9.1 / 34.8): installed on a loaded
// image's handle when the image carries HII resources; the interface pointer is the
// package list itself, which the driver registers with NewPackageList.
#pragma once

#include "uefi/hii.h"

inline EFI_GUID gEfiHiiPackageListProtocolGuid = {
    0x6A1EE763, 0xD47A, 0x43B4, {0xAA, 0xBE, 0xEF, 0x1D, 0xE2, 0xAB, 0x56, 0xFC}};

typedef EFI_HII_PACKAGE_LIST_HEADER *EFI_HII_PACKAGE_LIST_PROTOCOL;
