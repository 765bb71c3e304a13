// What the engine draws in graphics mode during POST: decoded pictures (boot logo,
// badges, rendered text) positioned on the screen; a full-screen logo's display mode,
// chosen by the EDID of the monitor; bilinear scaling; a 24-bit BMP copy
// of the drawn logo handed to the OS through the ACPI BGRT; saving and restoring the whole
// screen; and the progress bar behind the post manager's InitProgressBar and
// DrawProgressBar. All of it draws on gScreenGop (picked by LocateConsoleGop); with no
// graphics output each function does nothing or reports failure.
#pragma once

#include "uefi/protocol/graphics_output.h"
#include "uefi/uefi.h"

// Placement types: where an image of w x h goes on a W x H screen with offsets (x, y).
#define IMAGE_PLACE_AT 0            // (x, y)
#define IMAGE_PLACE_TOP 1           // centred horizontally, y from the top
#define IMAGE_PLACE_RIGHT_TOP 2     // x from the right edge, y from the top
#define IMAGE_PLACE_RIGHT 3         // x from the right edge, centred vertically
#define IMAGE_PLACE_RIGHT_BOTTOM 4  // x from the right edge, y from the bottom
#define IMAGE_PLACE_BOTTOM 5        // centred horizontally, y from the bottom
#define IMAGE_PLACE_LEFT_BOTTOM 6   // at x, y from the bottom
#define IMAGE_PLACE_LEFT 7          // at x, centred vertically
#define IMAGE_PLACE_LOGO 8          // the logo position: centred, its middle at 38.2 % height
#define IMAGE_PLACE_BY_OFFSETS 9    // (x, y), as every type beyond these

// The rectangle every image drawn while the logo counter is non-zero is added to.
typedef struct {
  UINT64 Left;
  UINT64 Top;
  UINT64 Right;
  UINT64 Bottom;
} LOGO_BOUNDS;
static_assert(sizeof(LOGO_BOUNDS) == 32);

// The logo-state block handed to the override protocol: when Flag is set, images go to the
// area (X, Y, Width, Height). The same flag says the caller keeps drawn images (they are
// not freed) and is the displayed status given to the published boot graphics table. The
// engine itself never sets it.
typedef struct {
  UINT8 Flag;
  UINT8 Reserved;
  UINT16 X;
  UINT16 Y;
  UINT16 Width;
  UINT16 Height;
} LOGO_STATE_BLOCK;
static_assert(sizeof(LOGO_STATE_BLOCK) == 10);
static_assert(offsetof(LOGO_STATE_BLOCK, X) == 2);
static_assert(offsetof(LOGO_STATE_BLOCK, Height) == 8);

// Logo counter: while non-zero, every image drawn extends gLogoBounds (the draw with
// counter 1 sets them); each draw increments it (it stops at 255).
extern UINT8 gLogoCounter;
extern LOGO_BOUNDS gLogoBounds;
// Full-screen logo flag: while the logo counter runs, each image is scaled to 40 % of the
// screen.
extern UINT8 gLogoScalingMode;
extern LOGO_STATE_BLOCK gLogoState;
// The screen resolution DisplayImageOnGop saw last.
extern UINT32 gLastScreenWidth;
extern UINT32 gLastScreenHeight;

// The published boot graphics table's fixed values.
#define BGRT_OEM_ID "FJELLO"
#define BGRT_OEM_REVISION 0x01072009u
#define BGRT_CREATOR_ID 0x204C4F4Bu  // "KOL "
#define BGRT_CREATOR_REVISION 0x00010013u
// The captured logo's buffer is at least this large.
#define LOGO_CAPTURE_MIN_BUFFER (4u * 1024u * 1024u)

// Decodes a BMP ("BM") or JPEG (0xFF 0xD8) image and draws it with BlitImageByPlacement.
// The adjust-mode flag lets a picture larger than the screen choose the closest graphics
// mode first (not while scaling mode is on). With a non-zero logo counter and scaling mode
// the picture is scaled to fit 40 % of the screen in both directions. A picture that does
// not fit the screen is not drawn (success). Width and Height (optional) receive the size
// drawn. EFI_UNSUPPORTED without a graphics output or for another format; a decoder's
// failure is returned.
EFI_STATUS DisplayImageOnGop(VOID *Image, UINTN ImageSize, UINT32 Placement, UINTN X, UINTN Y, BOOLEAN AdjustMode,
                             UINTN *Width, UINTN *Height);

// Draws Width x Height 32-bit pixels (rows of SourceRowWidth pixels; 0 means Width) at the
// position the placement type gives, clipped to the screen, and adds the drawn rectangle to
// the logo bounds while the logo counter is non-zero. The override placement, when its flag
// is set, gives type 0 its position, shifts type 8 from the screen centre and replaces the
// drawn size (never beyond the image's own).
VOID BlitImageByPlacement(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Pixels, UINT32 Placement, UINTN Width, UINTN Height,
                          UINTN X, UINTN Y, UINTN SourceRowWidth);

// Add set: adds (*X, *Y, *Width, *Height) to the logo bounds and increments the counter.
// Add clear: returns the bounds as left, top, width and height.
VOID TrackLogoBounds(UINTN *X, UINTN *Y, UINTN *Width, UINTN *Height, BOOLEAN Add);

// The screen's logo-bounds rectangle as a 24-bit bottom-up BMP in a new boot-services pool
// buffer of at least LOGO_CAPTURE_MIN_BUFFER bytes, or null (no graphics output, empty
// bounds, out of memory).
UINT8 *CaptureLogoToBmp(VOID);

// Builds the 56-byte table for the BMP at ImageAddress shown at (X, Y); *Table is a new pool
// buffer. EFI_INVALID_PARAMETER for null outputs or offsets beyond 32 bits.
EFI_STATUS BuildBgrtTable(UINT8 **Table, UINTN *Size, UINT64 ImageAddress, UINTN X, UINTN Y, BOOLEAN Displayed);

// Installs the boot graphics table for the BMP through the ACPI table protocol and keeps
// the table and its key as the published one. A table published before is uninstalled
// (and its image freed) first, so the system never holds two. EFI_NOT_FOUND without the
// ACPI table protocol; the BMP stays the caller's when the table is not installed.
EFI_STATUS PublishBgrtTable(UINT8 *Bmp, UINTN X, UINTN Y, BOOLEAN Displayed);

// With the quiet-boot byte of "KOLLUXSetup" at 2 and the monitor's EDID at hand: sets the
// graphics mode of the monitor's native resolution, else one of its aspect ratio, else
// 1024 x 768, and clears the screen. Otherwise only clears the screen.
VOID SelectScreenModeFromEdid(VOID);

// Bilinear scaling of 32-bit pixels in 8.8 fixed point; the reserved byte of the target
// pixels is not written. Nothing for an empty source or target.
VOID ScaleImageBilinear(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Source, UINTN SourceWidth, UINTN SourceHeight,
                        EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Target, UINTN TargetWidth, UINTN TargetHeight);

// A pool copy of everything on the graphics screen; null without quiet boot or graphics
// output.
EFI_GRAPHICS_OUTPUT_BLT_PIXEL *SaveGopScreen(UINTN *Width, UINTN *Height);
// Puts a saved screen back (in the closest mode when the resolution changed since) and
// frees it; without quiet boot (or graphics output) the text post screen is redrawn.
VOID RestoreGopScreen(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Pixels, UINTN Width, UINTN Height);
// Sets the mode whose |width - wanted| + |height - wanted| is smallest (a later mode wins a
// tie). EFI_UNSUPPORTED without a graphics output, else the status of SetMode.
EFI_STATUS SetClosestGopMode(const UINT64 *Width, const UINT64 *Height);
// The current resolution (0 x 0 and EFI_UNSUPPORTED without a graphics output).
EFI_STATUS GetGopResolution(UINT64 *Horizontal, UINT64 *Vertical);

// Moves the graphics progress bar on by one step and draws it.
VOID DrawProgressBar(VOID);
// Lets the progress bar draw (once the logo screen is up) and draws it when a bar was
// started before.
VOID EnablePostProgressBar(VOID);
// Fills a rectangle, clipped to the screen; does nothing unless quiet boot is on with a
// graphics output.
VOID FillGopRect(UINTN X, UINTN Y, UINTN Width, UINTN Height, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Colour);
