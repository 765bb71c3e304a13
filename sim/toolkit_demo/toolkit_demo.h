// A demonstration scene of the graphical toolkit for the simulator (fwsetup-sim --demo
// toolkit): in place of the setup driver, a small driver whose post-to-boot handshake
// shows a tree of plain widgets (a title bar with a turning square, four tiles, a bar
// sliding to and fro, a blinking light and the pointer's cursor) and runs the toolkit's
// event loop on it until ESC: the arrow keys and TAB move the keyboard focus between the
// tiles, ENTER or a click switches a tile on or off, the pointer's hover lightens a tile.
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

// The demo driver's entry: runs the library constructors and installs a post-manager
// protocol whose handshake runs the scene (and returns when ESC ends it).
EFI_STATUS EFIAPI ToolkitDemoImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Where tile Index lies on a screen of the given size.
VOID ToolkitDemoTileRect(UINT32 ScreenWidth, UINT32 ScreenHeight, UINT32 Index, INT32 *X, INT32 *Y,
                         INT32 *Width, INT32 *Height);
