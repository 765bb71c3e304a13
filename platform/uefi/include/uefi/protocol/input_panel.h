// INPUT_PANEL_PROTOCOL: the on-screen input panel of another driver, a keypad that draws
// itself into a rectangle of the screen and turns clicks inside that rectangle into key
// presses. The graphical setup never lets it touch the frame buffer: it hands the panel a
// display record shaped like EFI_GRAPHICS_OUTPUT_PROTOCOL whose drawing lands in a window
// of the toolkit, and a pointer source that reports the mouse only while the mouse is
// inside the panel. Declared as far as the setup calls it: one 8-byte word per entry,
// word n at byte offset 8 n; the ReservedN words are entries this system never calls.
#pragma once

#include "uefi/base.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/pointer_device.h"

inline EFI_GUID gInputPanelProtocolGuid = {
    0x96FD60F3, 0x0BC8, 0x4A11, {0x84, 0xF1, 0x2E, 0xB1, 0xCB, 0x5B, 0xA5, 0xA3}};

// Modes of SetMode: what the keypad offers.
#define INPUT_PANEL_MODE_OFF 0
#define INPUT_PANEL_MODE_DECIMAL 1
#define INPUT_PANEL_MODE_UNUSED 2
#define INPUT_PANEL_MODE_TEXT 3  // hexadecimal digits or text

struct INPUT_PANEL_PROTOCOL;

typedef EFI_STATUS(EFIAPI *INPUT_PANEL_OPERATION)(INPUT_PANEL_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *INPUT_PANEL_SET_MODE)(INPUT_PANEL_PROTOCOL *This, UINT32 Mode);
typedef EFI_STATUS(EFIAPI *INPUT_PANEL_GET_SIZE)(INPUT_PANEL_PROTOCOL *This, UINT32 *Width,
                                                 UINT32 *Height);
// The panel rectangle's top edge first, then its left edge (Index 0: the only panel).
typedef EFI_STATUS(EFIAPI *INPUT_PANEL_GET_POSITION)(INPUT_PANEL_PROTOCOL *This, UINT32 Index,
                                                     UINT32 *Top, UINT32 *Left);
typedef EFI_STATUS(EFIAPI *INPUT_PANEL_SET_POSITION)(INPUT_PANEL_PROTOCOL *This, UINT32 Index,
                                                     UINT32 Top, UINT32 Left);
typedef EFI_STATUS(EFIAPI *INPUT_PANEL_SET_POINTER_SOURCE)(INPUT_PANEL_PROTOCOL *This,
                                                           POINTER_DEVICE_PROTOCOL *Source);
typedef EFI_STATUS(EFIAPI *INPUT_PANEL_SET_DISPLAY)(INPUT_PANEL_PROTOCOL *This,
                                                    EFI_GRAPHICS_OUTPUT_PROTOCOL *Display,
                                                    UINT8 Enable);
// *Pixels points at a buffer of width x height 32-bit pixels; the panel fills it (and may
// replace the pointer by a buffer of its own, which the caller then reads).
typedef EFI_STATUS(EFIAPI *INPUT_PANEL_GET_PIXELS)(INPUT_PANEL_PROTOCOL *This, UINT32 **Pixels);

struct INPUT_PANEL_PROTOCOL {
  INPUT_PANEL_OPERATION Start;                     // 0
  INPUT_PANEL_OPERATION Reserved1;                 // 1
  INPUT_PANEL_OPERATION Reserved2;                 // 2
  INPUT_PANEL_OPERATION Show;                      // 3
  INPUT_PANEL_OPERATION Hide;                      // 4
  // 5: moves the panel's top-left corner (the window was dragged).
  INPUT_PANEL_SET_POSITION SetPosition;            // 5
  INPUT_PANEL_OPERATION Reserved6;                 // 6
  INPUT_PANEL_SET_MODE SetMode;                    // 7
  INPUT_PANEL_GET_SIZE GetSize;                    // 8
  INPUT_PANEL_OPERATION Reserved9;                 // 9
  INPUT_PANEL_GET_POSITION GetPosition;            // 10
  INPUT_PANEL_SET_POINTER_SOURCE SetPointerSource; // 11
  UINT8 Shown;                                     // 12: non-zero while the panel is shown
  INPUT_PANEL_OPERATION Stop;                      // 13
  INPUT_PANEL_SET_DISPLAY SetDisplay;              // 14
  INPUT_PANEL_OPERATION Reserved15;                // 15
  INPUT_PANEL_GET_PIXELS GetPixels;                // 16
};
static_assert(offsetof(INPUT_PANEL_PROTOCOL, Show) == 24);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, Hide) == 32);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, SetPosition) == 40);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, SetMode) == 56);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, GetSize) == 64);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, GetPosition) == 80);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, SetPointerSource) == 88);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, Shown) == 96);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, Stop) == 104);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, SetDisplay) == 112);
static_assert(offsetof(INPUT_PANEL_PROTOCOL, GetPixels) == 128);
static_assert(sizeof(INPUT_PANEL_PROTOCOL) == 136);

// The same protocol under the name the toolkit's overlay window gives it.
typedef INPUT_PANEL_PROTOCOL POINTER_OVERLAY_PROTOCOL;
