// The inside of the toolkit gallery (toolkit_demo.h says what it shows): the state the
// frame and the six screens share, and the small builders every screen uses.
//
// The frame owns the tab row, the title line, the status line and one panel widget per
// screen; a screen builder fills its panel and names the widgets that take the keyboard
// focus on it. Only the shown screen's panel is visible and only its focus targets are in
// the focus chain, so the keys of one screen never reach another.
#pragma once

#include "sim/toolkit_demo/toolkit_demo.h"
#include "toolkit/element.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"
#include "uefi/uefi.h"

// The most focus targets one screen registers (the list's forty rows and a few more).
#define GALLERY_MAX_TARGETS 64
// The most widgets whose focus the status line names.
#define GALLERY_MAX_NAMES 256
// Room of the status line's text, in UCS-2 units with the terminator.
#define GALLERY_STATUS_CHARS 96
// The most property lists the gallery's widgets are configured with (kept until the end,
// as the front end's layout nodes keep theirs).
#define GALLERY_MAX_PROPERTY_LISTS 512

struct GALLERY;
class CPageContainer;

typedef struct {
  const CHAR16 *Tab;    // the tab's label ("F1 Text", ...)
  const CHAR16 *Title;  // the line under the tabs
  CWidget *Panel;       // the screen's own widgets live below it
  CWidget *Targets[GALLERY_MAX_TARGETS];
  UINT32 TargetCount;
  // Runs each time the screen is shown (after its panel became visible and its focus
  // targets were registered); null for none.
  VOID (*OnShow)(GALLERY *Gallery);
  // Runs once when the gallery ends, after every widget is gone: gives back what the
  // screen keeps outside its widgets (Data, for one); null for nothing.
  VOID (*OnRelease)(GALLERY *Gallery);
  VOID *Data;  // the screen's own state (pool), null when none
} GALLERY_SCREEN;

typedef struct {
  CWidget *Widget;
  const CHAR16 *Name;
} GALLERY_FOCUS_NAME;

// What the screens keep of their own between the build and the end.
typedef struct {
  CTextElement *CaretText;    // the text screen's edited line
  CTextElement *CaretLabel;   // "Caret index: N" beside it
  CHAR16 CaretLabelText[24];
  CTextElement *CounterLabel; // "Presses: N"
  UINT32 Presses;
  CHAR16 CounterText[32];
  UINT32 *Pixels;             // the pixel image's source rows (pool)
  CPageContainer *Pages[3];   // the pages screen's containers, slid in on entry
  CTextElement *ReportLabel;  // what the setup page reported of its sub-page's focus
  CHAR16 ReportText[48];
  CHAR16 RowNames[40][8];     // "Row 1" to "Row 40"
  PROPERTY_RECORD *PropertyLists[GALLERY_MAX_PROPERTY_LISTS];
  UINT32 PropertyListCount;
} GALLERY_SCREEN_STATE;

struct GALLERY {
  UINT32 Width, Height;  // the screen's
  CWidget *Root;
  CWidget *Content;
  CWidget *Backdrop;
  CHoverTip *HoverTip;
  CCursorImage *Cursor;
  GALLERY_SCREEN Screens[TOOLKIT_GALLERY_SCREENS];
  UINT32 Current;  // index of the shown screen
  CTextElement *Title;
  CTextElement *Status;
  CHAR16 StatusText[GALLERY_STATUS_CHARS];
  CWidget *StatusFocus;  // the widget the status line names (null: none)
  BOOLEAN StatusShown;   // the status line was written at least once
  GALLERY_FOCUS_NAME Names[GALLERY_MAX_NAMES];
  UINT32 NameCount;
  GALLERY_SCREEN_STATE State;
};

// The gallery of the running scene (one at a time).
extern GALLERY *gGallery;

// Design pixels of a 1024 x 768 screen, scaled to the current screen.
INT32 GalleryX(INT32 Value);
INT32 GalleryY(INT32 Value);

// A plain widget under Parent with the geometry (design pixels) and background colour
// (ARGB, 0: none); null when the pool is exhausted.
CWidget *GalleryAddPlain(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                         UINT32 Colour);
// A widget with Element attached (the creator's reference to the element is dropped); the
// element is released when the widget cannot be made.
CWidget *GalleryAddWidget(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                          UINT32 Colour, CElement *Element);
// A text label in a box of the given design geometry: single line, left aligned and
// vertically centred, in the colour and size (design pixels). The text is kept by the
// caller. Null when the pool is exhausted.
CTextElement *GalleryAddLabel(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                              const CHAR16 *Text, UINT32 Colour, INT32 FontSize);

// Adds Widget to the focus targets of the screen and names it for the status line.
VOID GalleryAddFocusTarget(GALLERY_SCREEN *Screen, CWidget *Widget, const CHAR16 *Name);
// Names a widget for the status line without making it a target (a container's rows
// that register themselves, for example).
VOID GalleryNameWidget(CWidget *Widget, const CHAR16 *Name);
// Writes the status line from the focused widget when that changed.
VOID GalleryRefreshStatus();

// Property-list builders: each appends a record unless *Status already holds an error,
// and leaves the append's status there.
VOID GalleryAppendU32(PROPERTY_RECORD **List, UINT32 Id, UINT32 Value, EFI_STATUS *Status);
VOID GalleryAppendU16(PROPERTY_RECORD **List, UINT32 Id, UINT16 Value, EFI_STATUS *Status);
VOID GalleryAppendFlag(PROPERTY_RECORD **List, UINT32 Id, UINT8 Value, EFI_STATUS *Status);
// Keeps a property list until the gallery ends (the widget it was applied to keeps a
// pointer to it); false, with the list freed, when there is no room.
BOOLEAN GalleryKeepProperties(PROPERTY_RECORD *List);

class CPushButton;
// The colours of a gallery button's looks.
typedef struct {
  UINT32 Text, Background;
  UINT32 FocusedText, FocusedBackground;
  UINT32 HoverBackground, HoverFocusedBackground;
  UINT32 DisabledText, DisabledBackground;
} GALLERY_BUTTON_LOOKS;
extern const GALLERY_BUTTON_LOOKS gGalleryButtonLooks;
// Appends the text and background colours of the normal, focused, hover and
// hover-and-focused looks (and of the disabled look when Disabled is set), as
// GalleryAppendU32 does.
VOID GalleryAppendButtonLooks(PROPERTY_RECORD **List, BOOLEAN Disabled, EFI_STATUS *Status);
// A push button under Parent configured through a property list (geometry in design
// pixels, the looks' colours, an icon of the toolkit's image source in the layout mode
// when IconId is not 0), labelled Text and, when Screen is given, made a focus target
// named Name. Null when the pool is exhausted.
CPushButton *GalleryAddButton(CWidget *Parent, GALLERY_SCREEN *Screen, INT32 X, INT32 Y,
                              INT32 Width, INT32 Height, const CHAR16 *Text, const CHAR16 *Name,
                              UINT8 LayoutMode, UINT16 IconId);

// The screen builders: each fills Screen->Panel (design area 1024 x 600 starting at the
// panel's top-left corner) and registers its focus targets.
EFI_STATUS BuildTextScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildImagesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildButtonsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildPagesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildListScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildTreeScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildLabelsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildChoicesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildDatesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildValuesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildChartsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildDragScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
EFI_STATUS BuildRowsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen);
// What a screen leaves outside its widgets (pool buffers), given back at the end.
VOID ReleaseScreenState(GALLERY *Gallery);
