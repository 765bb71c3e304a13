// The quiet-boot logo screen, drawn by the HOOK_SHOW_POST_LOGO members. The post screen
// raises that hook once, provided quiet boot is enabled and there is a graphics output.
// The members put up the board's logo from the firmware volumes, badges of other drivers
// and the setup prompt, then hand the drawn logo to the OS through the ACPI BGRT.
#pragma once

#include "uefi/uefi.h"

// The quiet-boot logo file (raw section, BMP or JPEG) and the picture of screens of 3840
// pixels or more across (or 2160 down).
inline EFI_GUID gQuietBootLogoFileGuid = {
    0x7BB28B99, 0x61BB, 0x11D5, {0x9A, 0x5D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline EFI_GUID gUhdLogoFileGuid = {
    0x88EAB212, 0xC64F, 0x4DE0, {0xB8, 0x3C, 0x0D, 0xBE, 0x61, 0x4E, 0xEA, 0xCC}};

// The prompt's colours (0x00RRGGBB) and its place: placement 5 (bottom centre), 60 rows up.
#define POST_PROMPT_FOREGROUND 0x00989898u
#define POST_PROMPT_BACKGROUND 0x00000000u
#define POST_PROMPT_OFFSET_Y 60
// Screens from this size on get the large-screen picture instead of the prompt.
#define UHD_SCREEN_WIDTH 3840
#define UHD_SCREEN_HEIGHT 2160

// The size of the last image the logo screen drew (kept for later drawing).
extern UINTN gPostLogoImageWidth;
extern UINTN gPostLogoImageHeight;

// HOOK_SHOW_POST_LOGO's default, listed first: logo, badges, BGRT and prompt.
VOID ShowPostScreen(VOID);
// Member of HOOK_SHOW_POST_LOGO: the large-screen picture on screens of 3840 x 2160 class.
VOID ShowUhdLogoImage(VOID);
