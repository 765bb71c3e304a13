// The toolkit gallery for the simulator (fwsetup-sim --demo toolkit): in place of the
// setup driver, a small driver whose post-to-boot handshake starts the toolkit the way the
// graphical setup starts it (file system, GUI fonts, image loader, hover tip and cursor,
// scale factors) and shows one screen per widget class, each labelled in TrueType text:
//
//   F1 Text     the text element's four wrap modes, alignment, glow, colour escapes, a
//               caret, the hover tip, and one line in each of the driver's nine languages
//   F2 Images   packaged images (pointers, expand and collapse buttons), an image from a
//               file path, one from a firmware-volume file, one from pixels, and a missing
//               one showing the placeholder
//   F3 Buttons  push buttons in their looks (normal, disabled, dimmed, focused, hovered),
//               with icons, a counter that "Press me" increments, and composite buttons
//               with their delete zone
//   F4 Pages    page containers: focus moves among buttons, a page slides in on entry
//   F5 List     a vertical list of forty rows scrolled by keys, the wheel, dragging,
//               flinging and the scroll bar's thumb
//   F6 Tree     tree nodes that expand and collapse
//   F7 Labels   text labels, selectable items and an option list
//   F8 Choices  drop-down selectors, toggle switches and a progress bar
//   F9 Dates    date and time pickers and a list container over a flow layout
//   F10 Values  value fields for numbers, texts and passwords, and the input panel
//   F11 Charts  the fan-curve graph, line charts and separators
//   F12 Drag    drag-reorder lists and a drag grid
//   Rows        one of the board's own forms ("OC Tweaker") as the graphical setup's rows:
//               the engine's controls turned into layout nodes, their widgets made by the
//               front end's factory and bound to the engine's values
//
// F1 to F12, or a click on a tab of the rows at the top, switch screens (the Rows screen by
// its tab); ESC ends the
// gallery. The status line at the bottom names the widget that holds the keyboard focus
// ("Focus: Row 7"), so a script sees where the focus is by the text on the screen.
#pragma once

#include "uefi/uefi.h"

// The native image name the demo driver registers under.
#define TOOLKIT_DEMO_MODULE_NAME "ToolkitDemo"

#define TOOLKIT_GALLERY_SCREENS 13
// The screens that have an F-key (F1 to F12); the last is reached by its tab.
#define TOOLKIT_GALLERY_KEYED_SCREENS 12

// The texts a user (and a script) finds the frame by.
#define TOOLKIT_GALLERY_EXIT_CAPTION u"F1-F12 or a tab: switch screens. ESC ends the gallery."
#define TOOLKIT_GALLERY_FOCUS_PREFIX u"Focus: "
#define TOOLKIT_GALLERY_NO_FOCUS u"Focus: none"

// Where the parts lie on a 1024 x 768 screen (design pixels; other screens scale them by
// width / 1024 and height / 768): the tab row, the title line, the screens' panel and the
// status line.
// The tabs stand in two rows of seven (F1-F7 above F8-F12 and Rows).
#define TOOLKIT_GALLERY_TAB_Y 4
#define TOOLKIT_GALLERY_TAB_HEIGHT 22
#define TOOLKIT_GALLERY_TAB_ROW_PITCH 25
#define TOOLKIT_GALLERY_TABS_PER_ROW 7
#define TOOLKIT_GALLERY_TAB_PITCH 142
#define TOOLKIT_GALLERY_TAB_WIDTH 134
#define TOOLKIT_GALLERY_TITLE_Y 56
#define TOOLKIT_GALLERY_PANEL_Y 96
#define TOOLKIT_GALLERY_PANEL_HEIGHT 600
#define TOOLKIT_GALLERY_STATUS_Y 704

// What the demo driver's post-to-boot handshake returns, which the simulator reports as the
// handshake's status when the boot ends:
//   TOOLKIT_DEMO_ENDED      the gallery ran and the user ended it with ESC;
//   TOOLKIT_DEMO_NO_SCREEN  there is no graphics output to show it on;
//   TOOLKIT_DEMO_NOT_BUILT  the pool could not hold the gallery.
// Any other error is the status of the screen's start (a mode without pixels).
#define TOOLKIT_DEMO_ENDED EFI_SUCCESS
#define TOOLKIT_DEMO_NO_SCREEN EFI_NOT_FOUND
#define TOOLKIT_DEMO_NOT_BUILT EFI_OUT_OF_RESOURCES

// The demo driver's entry: runs the library constructors and installs a post-manager
// protocol whose handshake runs the gallery (and returns when ESC ends it). Returns the
// constructors' or the install's status (EFI_SUCCESS when the driver stays).
EFI_STATUS EFIAPI ToolkitDemoImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
