// The focus manager: the toolkit's key listener.
//
// It keeps the chain of focusable widgets in registration order (the tail is the entry
// registered first, the head the one registered last; "after" an entry is the one
// registered right after it). A key action goes first to the widget holding the focus;
// when that widget does not want it, the action climbs through its parents. Callers move
// the focus explicitly through SetFocus and FocusFirst. Entries live in the pool.
#pragma once

#include "toolkit/event_loop.h"

class CWidget;

// Most widgets that one call of InsertTargetsAfter or ReorderTargets takes.
#define FOCUS_MAX_LISTED_TARGETS 20

// Queries of FindTarget.
#define FOCUS_QUERY_ENABLED_BEFORE 1  // nearest enabled entry registered before the focused one
#define FOCUS_QUERY_ENABLED_AFTER 2   // nearest enabled entry registered after it
#define FOCUS_QUERY_FIRST 3           // the first registered entry
#define FOCUS_QUERY_LAST 4            // the last registered entry
#define FOCUS_QUERY_LAST_ENABLED 5    // the last registered enabled entry
#define FOCUS_QUERY_FIRST_ENABLED 6   // the first registered enabled entry
#define FOCUS_QUERY_FOCUSED 7

typedef struct FOCUS_ENTRY {
  UINT8 Enabled;
  CWidget *Widget;
  struct FOCUS_ENTRY *After;   // registered right after this one
  struct FOCUS_ENTRY *Before;  // registered right before this one
} FOCUS_ENTRY;

class CFocusManager : public CKeyListener {
 public:
  CFocusManager();

  // The focused widget (or, with KeyRedirect, the one registered after it) is offered the
  // key first, then the focused widget's parents in turn; while nothing has the focus the
  // key goes to the default key widget of the repaint manager.
  VOID HandleKey(UINT32 Action) override;
  // An unused entry of the key-listener table: does nothing.
  VOID Reserved1() override;
  // Adds the widget as the last registered entry, or updates its enabled flag.
  VOID RegisterTarget(CWidget *Widget, BOOLEAN Enabled) override;
  // Focuses the first registered enabled entry.
  VOID FocusFirst() override;
  // Relinks the listed widgets' entries (one contiguous block of the chain) in the given
  // order, in the block's place.
  VOID ReorderTargets(CWidget *const *Widgets, UINT32 Count) override;
  // New enabled entries for the listed widgets, in order, right after the widget's entry.
  VOID InsertTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) override;
  // Drops the entries of the listed widgets, which sit behind the widget's own entry, and
  // closes the gap: the widget's entry is joined to whatever came after the last of them.
  VOID RemoveTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) override;
  // Unless the main loop is ending, the focused widget loses the focus; every entry goes.
  VOID ClearChain() override;
  // The focused widget when its entry is enabled, else the result of FocusFirst.
  CWidget *GetFocusedOrFirst() override;
  // Registered and enabled widgets only: the old focus gets OnFocusOut, this one OnFocusIn.
  VOID SetFocus(CWidget *Widget) override;
  VOID ClearFocusIf(CWidget *Widget) override;
  // Writes the widget that the query selects; *Out is unchanged when there is none.
  VOID FindTarget(UINT32 Query, CWidget **Out) override;
  // Drops the widget's entry (and the focus when it held it) without focus calls.
  VOID ForgetWidget(CWidget *Widget) override;

  CWidget *GetFocusedWidget() const { return Focused != nullptr ? Focused->Widget : nullptr; }
  FOCUS_ENTRY *FindEntry(const CWidget *Widget) const;
  // Frees every entry without focus calls (the widgets may be gone).
  VOID FreeChain();

  FOCUS_ENTRY *Head;  // registered last
  FOCUS_ENTRY *Tail;  // registered first
  FOCUS_ENTRY *Focused;
  INT32 Count;
  INT32 KeyListenerIndex;

 private:
  VOID Unlink(FOCUS_ENTRY *Entry);
};
