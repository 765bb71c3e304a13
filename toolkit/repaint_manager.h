// The repaint manager: the two painting steps of the event loop.
//
// The repaint step (tick type 1) lets every widget whose content changed re-render its own
// surface; the composition step (tick type 2) draws the widget tree into a 32-bit back
// buffer inside the dirty rectangles collected since the last composition and copies
// exactly those rectangles to the screen (screen_surface.h). At most 40 dirty rectangles
// are kept: a new one that meets an entry is merged into it, and a 41st separate one turns
// the list into the single screen rectangle.
//
// While a visible widget blurs the background, the blur reads and changes the whole back
// buffer, so the composition step composes the whole scene afresh and copies the dirty
// rectangles grown by the blur's reach; a subtree that appears or goes away while it holds
// such a widget dirties the whole screen (AddCoveredArea).
#pragma once

#include "gfx/gfx.h"
#include "toolkit/event_loop.h"
#include "uefi/uefi.h"

class CWidget;

#define REPAINT_MAX_DIRTY_RECTS 40

class CRepaintManager : public CTickCallback {
 public:
  CRepaintManager();
  ~CRepaintManager();

  // Tick type 1 = repaint step, 2 = composition step; other types do nothing.
  VOID OnTick(UINT32 Type, UINT32 Parameter) override;

  // The widget's OnChanged (listener event 16, needs-render); the first request since the
  // last repaint step asks the event loop for one.
  VOID Invalidate(CWidget *Widget);
  // Adds the widget's screen area (grown by its shadow, joined with its rotated bounds) to
  // the dirty list; the first since the last composition asks the event loop for one.
  VOID AddDirtyRect(CWidget *Widget);
  // The rectangle form of AddDirtyRect (after the widget's shadow and rotation).
  VOID AddDirtyArea(SkRect Area);
  // Everything the visible part of the widget's subtree shows: the joined areas of its
  // visible widgets (children that stick out included), or the whole screen when one of
  // them blurs the background, since the blur changes every pixel behind it. Called
  // when the subtree appears or goes away, so what lay behind it is composed again.
  VOID AddCoveredArea(CWidget *Widget);
  // True when a visible widget of the visible subtree blurs the background.
  static BOOLEAN SubtreeBlursBackground(CWidget *Widget);

  // The repaint manager's part of starting the screen: the root widget and the screen
  // rectangle (its screen bounds), a back buffer of the root's size with its canvas, and
  // the tick callbacks of types 1 (parameter 0) and 2 (parameter 1) in the event loop.
  // EFI_INVALID_PARAMETER without a root of positive size, EFI_OUT_OF_RESOURCES when the
  // back buffer cannot be allocated (nothing is installed then).
  EFI_STATUS InstallRoot(CWidget *Root);

  // The composition step while a widget of the tree blurs the background: the whole scene
  // composed afresh, the dirty rectangles (grown by the blur's reach) copied.
  VOID ComposeUnderBlur();

  UINT8 DirtyPassRequested;
  UINT8 RepaintPassRequested;
  INT32 RepaintTickIndex;
  INT32 DirtyTickIndex;
  CWidget *RootWidget;
  CWidget *CursorWidget;
  CWidget *HoverTipWidget;
  CWidget *DefaultKeyWidget;  // receives key codes while no widget has the focus
  SkBitmap BackBuffer;        // ARGB 8888, the root's size, pixels owned
  SkCanvas Canvas;            // draws into the back buffer
  INT32 DirtyCount;
  SkRect DirtyRects[REPAINT_MAX_DIRTY_RECTS];
  SkRect ScreenRect;
};

// The repaint manager (made on first call, never freed).
CRepaintManager *GetRepaintManager();

// Gives back the back buffer, takes the repaint manager's tick callbacks out of the event
// loop and forgets the manager, so the next GetRepaintManager starts afresh.
VOID ReleaseRepaintManager();
