// A demonstration scene of the graphical toolkit for the simulator (fwsetup-sim --demo
// toolkit): in place of the setup driver, a small driver whose post-to-boot handshake
// shows a tree of plain widgets (a title bar with a turning square, four tiles, a bar
// sliding to and fro, a blinking light and the pointer's cursor) and runs the toolkit's
// event loop on it until ESC: the arrow keys and TAB move the keyboard focus between the
// tiles, ENTER or a click switches a tile on or off, the pointer's hover lightens a tile.
// Every part carries a caption that says what it shows (the captions below, drawn with
// the firmware's HII font), so a script finds each part by its text.
//
// The scene is laid out for the screen's current mode; tile n (0 to 3) lies at
// ToolkitDemoTileRect. It is not a setup page: it proves the toolkit's loop end to end
// (drawing, composition and copies to the screen, animations, timers, keys, focus and the
// pointer) until the front end's pages exist.
#pragma once

#include "uefi/uefi.h"

// The native image name the demo driver registers under.
#define TOOLKIT_DEMO_MODULE_NAME "ToolkitDemo"

// Colours of the scene, for screenshots to be checked against (0x00RRGGBB as the frame
// buffer holds them).
#define TOOLKIT_DEMO_BACKGROUND 0x1E2430u
#define TOOLKIT_DEMO_TILE 0x3A4A66u
#define TOOLKIT_DEMO_TILE_HOVER 0x4A5E80u
#define TOOLKIT_DEMO_TILE_ON 0x2E9E5Bu
#define TOOLKIT_DEMO_FOCUS 0xFFA000u
#define TOOLKIT_DEMO_TITLE 0x2D6CDFu
#define TOOLKIT_DEMO_TILES 4
// Width of the focus frame drawn inside a focused tile.
#define TOOLKIT_DEMO_FOCUS_FRAME 6
#define TOOLKIT_DEMO_CAPTION_COLOUR 0xF0F0F0u

// The captions: the title bar's, the turning square's (left of it in the title bar), the
// line above the tiles, each tile's own ("Tile 1" to "Tile 4", in its top-left corner),
// the sliding bar's (above its track), the blinking light's (beside it) and the last line.
#define TOOLKIT_DEMO_TITLE_CAPTION u"Toolkit demonstration"
#define TOOLKIT_DEMO_ROTATION_CAPTION u"Rotation"
#define TOOLKIT_DEMO_TILES_CAPTION \
  u"Focus: arrow keys and TAB. Switch a tile: ENTER or a click. Hover: the pointer."
#define TOOLKIT_DEMO_ANIMATION_CAPTION u"Animation: the bar slides to and fro"
#define TOOLKIT_DEMO_TIMER_CAPTION u"Timer: the light changes every half second"
#define TOOLKIT_DEMO_EXIT_CAPTION u"ESC ends the demonstration"
// A caption's cell: the system font's narrow glyph.
#define TOOLKIT_DEMO_CAPTION_CELL_WIDTH 8
#define TOOLKIT_DEMO_CAPTION_HEIGHT 19

// What the demo driver's post-to-boot handshake returns, which the simulator reports as the
// handshake's status when the boot ends:
//   TOOLKIT_DEMO_ENDED      the scene ran and the user ended it with ESC;
//   TOOLKIT_DEMO_NO_SCREEN  there is no graphics output to show it on;
//   TOOLKIT_DEMO_NOT_BUILT  the pool could not hold the scene.
// Any other error is the status of the screen's start (a mode without pixels).
#define TOOLKIT_DEMO_ENDED EFI_SUCCESS
#define TOOLKIT_DEMO_NO_SCREEN EFI_NOT_FOUND
#define TOOLKIT_DEMO_NOT_BUILT EFI_OUT_OF_RESOURCES

// The demo driver's entry: runs the library constructors and installs a post-manager
// protocol whose handshake runs the scene (and returns when ESC ends it). Returns the
// constructors' or the install's status (EFI_SUCCESS when the driver stays).
EFI_STATUS EFIAPI ToolkitDemoImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Where tile Index lies on a screen of the given size.
VOID ToolkitDemoTileRect(UINT32 ScreenWidth, UINT32 ScreenHeight, UINT32 Index, INT32 *X, INT32 *Y,
                         INT32 *Width, INT32 *Height);
