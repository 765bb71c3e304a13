// EFI_OEM_BADGING_PROTOCOL: pictures that other drivers of the board want on the boot
// screen beside the logo (certification badges, a board maker's mark). The setup engine
// walks every instance when it draws the quiet-boot screen and asks each for its pictures
// one after the other.
//
// GetImage hands out one picture per call: *Instance is the number of the picture to give
// (0 for the first) and is advanced to the next one on success; a call past the last
// picture fails (EFI_NOT_FOUND). The picture is a BMP or JPEG file in a new boot-services
// pool buffer that belongs to the caller; *Attribute is where it goes (the BADGING_PLACE_*
// values, with CoordinateX and CoordinateY as offsets from the edges that placement names).
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiOemBadgingProtocolGuid = {
    0x170E13C0, 0xBF1B, 0x4218, {0x87, 0x1D, 0x2A, 0xBD, 0xC6, 0xF8, 0x87, 0xBC}};

// Formats of the picture data.
#define BADGING_FORMAT_BMP 0
#define BADGING_FORMAT_JPEG 1
#define BADGING_FORMAT_UNKNOWN 0xFFFFFFFFu

// Where a picture goes on the screen: a corner, the middle of an edge, or the middle.
#define BADGING_PLACE_LEFT_TOP 0      // at (x, y)
#define BADGING_PLACE_TOP 1           // centred horizontally, y from the top
#define BADGING_PLACE_RIGHT_TOP 2     // x from the right edge, y from the top
#define BADGING_PLACE_RIGHT 3         // x from the right edge, centred vertically
#define BADGING_PLACE_RIGHT_BOTTOM 4  // x from the right edge, y from the bottom
#define BADGING_PLACE_BOTTOM 5        // centred horizontally, y from the bottom
#define BADGING_PLACE_LEFT_BOTTOM 6   // at x, y from the bottom
#define BADGING_PLACE_LEFT 7          // at x, centred vertically
#define BADGING_PLACE_CENTRE 8        // the logo position

struct EFI_OEM_BADGING_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_OEM_BADGING_GET_IMAGE)(EFI_OEM_BADGING_PROTOCOL *This, UINT32 *Instance,
                                                     UINT32 *Format, UINT8 **ImageData, UINTN *ImageSize,
                                                     UINT32 *Attribute, UINTN *CoordinateX,
                                                     UINTN *CoordinateY);

struct EFI_OEM_BADGING_PROTOCOL {
  EFI_OEM_BADGING_GET_IMAGE GetImage;
};
static_assert(sizeof(EFI_OEM_BADGING_PROTOCOL) == 8);
