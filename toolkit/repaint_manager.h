// The repaint manager: the two painting steps of the event loop.
//
// In the repaint step (tick type 1) widgets marked as changed paint their surfaces anew.
// In the composition step (tick type 2) the tree is drawn to the back buffer (32 bits a
// pixel), limited to the rectangles marked dirty since the previous composition, and only
// those rectangles travel to the screen (screen_surface.h). At most 40 dirty rectangles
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

  // Runs the widget's OnChanged (its listeners hear WIDGET_EVENT_CHANGED and it is marked
  // for rendering); only the first request after a repaint step wakes the event loop.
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

  // Sets the manager up for a screen: remembers the root and takes its screen bounds as
  // the screen rectangle, allocates a back buffer (and canvas) as large as the root, and
  // registers the tick callbacks of types 1 (parameter 0) and 2 (parameter 1).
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
  CWidget *DefaultKeyWidget;  // gets the keys while the focus chain has no focused widget
  CWidget *CurrentPageWidget = nullptr;  // the visual of the page the front end shows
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
