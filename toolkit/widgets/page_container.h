// The page containers: one page (or one panel of a page) of the setup front end.
//
// A page's rows and controls are direct children of the container's visual widget. The
// container moves the keyboard focus among them by its navigation mode, offers the keys
// it does not use to its owner, sends its owner a periodic tick (event 23), and animates
// the page in: a 400 ms slide from one page width to the right into its place, or, for a
// page being left, a 400 ms fade-out.
//
// CVaroSetupPageContainer is a page whose left and right keys switch the tabs of its tab
// row (its first child that is a horizontal list container) and which reports the focused
// item of its sub-page (event 30). CAnimatedPageContainer always wraps its navigation and
// moves by its own move points.
#pragma once

#include "toolkit/event_loop.h"
#include "toolkit/motion/animation.h"
#include "toolkit/widgets/widget_base.h"

// Property ids of the page containers (applied after the base's).
#define PROP_PAGE_NAVIGATION_MODE 353  // i32
#define PROP_PAGE_TICK_PERIOD 354      // u8: owner tick period in 100 ms steps
#define PROP_PAGE_CLIP_CHILDREN 405    // any: clip the children of visual and content

// Navigation modes (PROP_PAGE_NAVIGATION_MODE). Modes 2 and 8 or more (and negative
// values) move along the row only and cycle on Tab.
#define PAGE_NAV_WRAP 0
#define PAGE_NAV_PASS_AT_END 1
#define PAGE_NAV_ROW_TAB 2
#define PAGE_NAV_DOWN_PASSES 3
#define PAGE_NAV_UP_PASSES 4
#define PAGE_NAV_UP_DOWN_PASS 5
#define PAGE_NAV_ROW_STOP 6
#define PAGE_NAV_PASS_ALL 7
#define PAGE_NAV_DEFAULT PAGE_NAV_PASS_AT_END

// The page transitions' duration.
#define PAGE_SLIDE_MS 400

// 1 while no page transition runs, 0 while one does: the front end's live refresh of
// controls holds back while it is 0 (the drop-down selector clears it while its list is
// open). One flag serves both: the page transition's idle flag is this one.
extern UINT8 gLiveRefreshAllowed;

class CPageContainer;

// The owner tick: the widget timer manager calls it every period.
class CPageTickCallback : public CTimerCallback {
 public:
  explicit CPageTickCallback(CPageContainer *Page) : Page(Page) {}
  VOID OnTimer() override;

  CPageContainer *Page;
};

// The container's animation table: start (nothing), end, progress.
class CPageAnimationTable : public CAnimationTarget {
 public:
  explicit CPageAnimationTable(CPageContainer *Page) : Page(Page) {}
  VOID Start(UINT32 TargetId) override {}
  VOID End(UINT32 TargetId) override;
  VOID Step(UINT32 TargetId, double Progress) override;

  CPageContainer *Page;
};

// Which record a step of the animation table comes from.
#define PAGE_ANIMATION_SLIDE 0
#define PAGE_ANIMATION_MOVE 1

class CPageContainer : public CWidgetBase {
 public:
  explicit CPageContainer(CWidget *Parent);

  // Focus moves through the focus manager's chain; unused keys go to the owner.
  BOOLEAN HandleKey(UINT32 Action) override;  // 21
  // The owner tick (event 23, no data).
  VOID OnTimer(INT32 Parameter) override;     // 28
  // Navigation among the children by the navigation mode.
  VOID OnCommand(UINT32 Code) override;       // 33
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  // Child widgets go straight into the visual widget.
  CWidget *GetChildParent() override;         // 53

  // Starts the 400 ms transition: a slide from one page width right of the page's home
  // into it, or (fade-out flag set) a fade-out of the page being left.
  VOID StartSlideAnimation();
  // Ends a running transition at once with its end state (a faded page hidden at full
  // alpha, a sliding one at its place); nothing when none runs.
  VOID FinishSlideAnimation();

  // The animation table's end and progress (the slide record's listener).
  virtual VOID OnAnimationEnd(UINT32 TargetId);
  virtual VOID OnAnimationStep(UINT32 TargetId, double Progress);

  // Calls the activate callback (when set, whatever the binding) with event 23.
  VOID SendTick();
  // Records the child that took the focus (focus proxy and gLastFocusedWidget) and sends
  // the focus-in notification upwards; with UpdateHighlight the visual moves its highlight.
  VOID RememberFocusedChild(BOOLEAN UpdateHighlight);
  // Searches the children for the next (Forward) or previous focusable widget from the
  // sibling beside the remembered focus; with Wrap a search that ran off the end goes on
  // from the other end. Gives the focus to what it found; false when nothing was found.
  BOOLEAN MoveFocus(BOOLEAN Forward, BOOLEAN Wrap);
  // True when the nearest ancestor with a handler is the top of the setup's tree (the
  // widget of the shared default event handler): searches then always wrap.
  BOOLEAN AncestorIsTop();
  // True when the command is to be ignored (the visual is the top widget or has no parent).
  BOOLEAN IgnoresCommands();

  CPageTickCallback TickCallback;
  CPageAnimationTable AnimationTable;
  INT32 SlideStartX;
  INT32 SlideStartY;
  INT32 SlideEndX;
  INT32 SlideEndY;
  INT32 TargetX;
  INT32 TargetY;
  INT32 HomeX;  // -1 until the first slide takes the page's position
  INT32 HomeY;
  CAnimation *SlideAnimation;
  INT32 NavigationMode;
  UINT32 TickTimerId;  // 0 = none
  UINT8 FadeOut;

 protected:
  ~CPageContainer() override;

 private:
  VOID OnRowCommand(UINT32 Code, BOOLEAN TopWraps);
  VOID OnColumnCommand(UINT32 Code, BOOLEAN TopWraps);
};

class CVaroSetupPageContainer : public CPageContainer {
 public:
  explicit CVaroSetupPageContainer(CWidget *Parent);

  // Keys are not handled here.
  BOOLEAN HandleKey(UINT32 Action) override;
  // Left and right go to the tab row; a focus change inside a sub-page is reported as
  // event 30 with the focused widget's binding.
  VOID OnCommand(UINT32 Code) override;

  // The first child whose handler is a horizontal list container (the tab row), or null.
  CWidget *FindTabRow();
};

class CAnimatedPageContainer : public CPageContainer {
 public:
  explicit CAnimatedPageContainer(CWidget *Parent);

  // Navigation that always wraps.
  VOID OnCommand(UINT32 Code) override;
  // Both records move the page between the move points and end at the final point.
  VOID OnAnimationEnd(UINT32 TargetId) override;
  VOID OnAnimationStep(UINT32 TargetId, double Progress) override;

  INT32 MoveStartX;
  INT32 MoveStartY;
  INT32 MoveEndX;
  INT32 MoveEndY;
  INT32 FinalX;
  INT32 FinalY;
  CAnimation *MoveAnimation;
  UINT8 Moving;

 protected:
  ~CAnimatedPageContainer() override;
};

// On a page switch of the advanced mode: the slide of the page being left ends at once,
// it is marked as leaving and fades out; the page being shown slides in. Either may be null.
VOID StopAdvancedPageAnimations(CPageContainer *Leaving, CPageContainer *Shown);
