// The focus chain, key delivery to the focused widget and its ancestors, and the chain
// edits of the containers (reorder, insert after, remove after).
//
// Every edit keeps the head, the tail and the focused entry pointing at live entries:
// an entry is unlinked from its neighbours (and the focus dropped from it) before it is
// freed.
#include "toolkit/focus_manager.h"

#include "common/pool.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widget.h"

// Registered widgets sit in a doubly linked list, walked from Tail through After or from Head
// through Before, and key actions are routed from the focused entry. Widget arguments are turned
// into entries by FindEntry, a linear search, before links or focus change. Focused borrows a
// pointer into the chain, so it has to be cleared whenever its entry goes, and Count has to follow
// each link and unlink. Focus handlers run in the middle of some methods and can change the chain
// under them.
CFocusManager::CFocusManager()
    : Head(nullptr), Tail(nullptr), Focused(nullptr), Count(0), KeyListenerIndex(-1) {}

// Null gives null, so callers such as SetFocus and ForgetWidget treat a null widget as an
// unregistered one.
FOCUS_ENTRY *CFocusManager::FindEntry(const CWidget *Widget) const {
  if (Widget == nullptr) return nullptr;
  for (FOCUS_ENTRY *Entry = Tail; Entry != nullptr; Entry = Entry->After) {
    if (Entry->Widget == Widget) return Entry;
  }
  return nullptr;
}

// A missing neighbour marks an end of the chain, so Tail or Head moves instead of a link: with A,
// B, C registered in that order, unlinking A makes B the Tail. Freeing the entry and lowering
// Count are left to the caller.
VOID CFocusManager::Unlink(FOCUS_ENTRY *Entry) {
  if (Entry->Before != nullptr) {
    Entry->Before->After = Entry->After;
  } else {
    Tail = Entry->After;
  }
  if (Entry->After != nullptr) {
    Entry->After->Before = Entry->Before;
  } else {
    Head = Entry->Before;
  }
  Entry->Before = nullptr;
  Entry->After = nullptr;
  // The focus is dropped silently here, with no OnFocusOut call.
  if (Focused == Entry) Focused = nullptr;
}

VOID CFocusManager::HandleKey(UINT32 Action) {
  if (Focused == nullptr) {
    CWidget *Default = GetRepaintManager()->DefaultKeyWidget;
    if (Default != nullptr) Default->OnKey(Action);
    return;
  }
  // Kept in a local because OnKey may move the focus; the climb below still starts from the widget
  // that was focused when the key arrived.
  CWidget *FocusedWidget = Focused->Widget;
  CWidget *Receiver = FocusedWidget;
  // The redirect replaces only the first receiver. The climb still uses the focused widget's
  // parents, and the last entry in the chain, having no successor, receives the key itself.
  if (FocusedWidget->KeyRedirect && Focused->After != nullptr) Receiver = Focused->After->Widget;
  if (Receiver->OnKey(Action)) return;
  for (CWidget *Ancestor = FocusedWidget->Parent; Ancestor != nullptr;
       Ancestor = Ancestor->Parent) {
    if (Ancestor->OnKey(Action)) return;
  }
}

VOID CFocusManager::Reserved1() {}

VOID CFocusManager::RegisterTarget(CWidget *Widget, BOOLEAN Enabled) {
  if (Widget == nullptr) return;
  FOCUS_ENTRY *Entry = FindEntry(Widget);
  // Registering again keeps the entry's place in the chain and leaves Focused alone, even when the
  // flag turns to disabled.
  if (Entry != nullptr) {
    Entry->Enabled = Enabled ? 1 : 0;
    return;
  }
  Entry = (FOCUS_ENTRY *)AllocateZeroedPoolBuffer(sizeof(FOCUS_ENTRY));
  if (Entry == nullptr) return;
  Entry->Enabled = Enabled ? 1 : 0;
  Entry->Widget = Widget;
  // The zeroed allocation already left After null, as the new Head needs. In an empty chain the
  // entry becomes both Head and Tail.
  Entry->Before = Head;
  if (Head != nullptr) {
    Head->After = Entry;
  } else {
    Tail = Entry;
  }
  Head = Entry;
  Count++;
}

VOID CFocusManager::FocusFirst() {
  for (FOCUS_ENTRY *Entry = Tail; Entry != nullptr; Entry = Entry->After) {
    if (Entry->Enabled) {
      SetFocus(Entry->Widget);
      return;
    }
  }
}

VOID CFocusManager::SetFocus(CWidget *Widget) {
  FOCUS_ENTRY *Entry = FindEntry(Widget);
  // Tested before the old focus is touched, so a refused widget leaves the current focus in place.
  if (Entry == nullptr || !Entry->Enabled) return;
  if (Focused != nullptr) {
    Focused->Widget->OnFocusOut();
    Focused = nullptr;
    // The focus-out handler may have edited the chain.
    Entry = FindEntry(Widget);
    // If the target was removed or disabled meanwhile, nothing holds the focus afterwards.
    if (Entry == nullptr || !Entry->Enabled) return;
  }
  // Set before OnFocusIn, so the handler already finds its widget focused.
  Focused = Entry;
  Widget->OnFocusIn();
}

VOID CFocusManager::ForgetWidget(CWidget *Widget) {
  FOCUS_ENTRY *Entry = FindEntry(Widget);
  if (Entry == nullptr) return;
  Unlink(Entry);
  FreePoolBuffer(Entry);
  Count--;
}

VOID CFocusManager::ClearFocusIf(CWidget *Widget) {
  if (Focused == nullptr || Widget == nullptr || Focused->Widget != Widget) return;
  Widget->OnFocusOut();
  Focused = nullptr;
}

VOID CFocusManager::FreeChain() {
  FOCUS_ENTRY *Entry = Tail;
  while (Entry != nullptr) {
    // The link lives inside the entry, so it is read before the entry is freed.
    FOCUS_ENTRY *Next = Entry->After;
    FreePoolBuffer(Entry);
    Entry = Next;
  }
  Head = nullptr;
  Tail = nullptr;
  Focused = nullptr;
  Count = 0;
}

VOID CFocusManager::ClearChain() {
  // Must precede FreeChain, since the widget is reached through an entry that FreeChain frees.
  if (!GetEventLoop()->MainLoopExit && Focused != nullptr) Focused->Widget->OnFocusOut();
  FreeChain();
}

CWidget *CFocusManager::GetFocusedOrFirst() {
  if (Focused != nullptr && Focused->Enabled) return Focused->Widget;
  // With no enabled entry FocusFirst changes nothing, so null comes back only if no entry held the
  // focus.
  FocusFirst();
  return GetFocusedWidget();
}

VOID CFocusManager::FindTarget(UINT32 Query, CWidget **Out) {
  if (Out == nullptr) return;
  FOCUS_ENTRY *Found = nullptr;
  switch (Query) {
    case FOCUS_QUERY_ENABLED_BEFORE:
      // Without a focused entry both relative queries find nothing, and neither wraps around at
      // the end of the chain. With A enabled, B disabled and C focused, this one selects A.
      for (FOCUS_ENTRY *e = Focused != nullptr ? Focused->Before : nullptr;
           e != nullptr && Found == nullptr; e = e->Before) {
        if (e->Enabled) Found = e;
      }
      break;
    case FOCUS_QUERY_ENABLED_AFTER:
      for (FOCUS_ENTRY *e = Focused != nullptr ? Focused->After : nullptr;
           e != nullptr && Found == nullptr; e = e->After) {
        if (e->Enabled) Found = e;
      }
      break;
    case FOCUS_QUERY_FIRST:
      Found = Tail;
      break;
    case FOCUS_QUERY_LAST:
      Found = Head;
      break;
    case FOCUS_QUERY_LAST_ENABLED:
      for (FOCUS_ENTRY *e = Head; e != nullptr && Found == nullptr; e = e->Before) {
        if (e->Enabled) Found = e;
      }
      break;
    case FOCUS_QUERY_FIRST_ENABLED:
      for (FOCUS_ENTRY *e = Tail; e != nullptr && Found == nullptr; e = e->After) {
        if (e->Enabled) Found = e;
      }
      break;
    case FOCUS_QUERY_FOCUSED:
      Found = Focused;
      break;
    default:
      break;
  }
  if (Found != nullptr) *Out = Found->Widget;
}

VOID CFocusManager::InsertTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) {
  if (Count == 0 || Widget == nullptr || Widgets == nullptr) return;
  FOCUS_ENTRY *Anchor = FindEntry(Widget);
  if (Anchor == nullptr) return;
  if (Count > FOCUS_MAX_LISTED_TARGETS) Count = FOCUS_MAX_LISTED_TARGETS;
  // Moves along with each insertion to keep the listed order: inserting B, C after A in the chain
  // A, D gives A, B, C, D.
  FOCUS_ENTRY *Previous = Anchor;
  for (UINT32 i = 0; i < Count; i++) {
    if (Widgets[i] == nullptr) continue;
    FOCUS_ENTRY *Entry = (FOCUS_ENTRY *)AllocateZeroedPoolBuffer(sizeof(FOCUS_ENTRY));
    if (Entry == nullptr) break;
    Entry->Enabled = 1;
    Entry->Widget = Widgets[i];
    Entry->Before = Previous;
    Entry->After = Previous->After;
    if (Previous->After != nullptr) {
      Previous->After->Before = Entry;
    } else {
      Head = Entry;  // inserted after the last registered entry
    }
    Previous->After = Entry;
    Previous = Entry;
    this->Count++;
  }
}

VOID CFocusManager::RemoveTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) {
  if (Count == 0 || Widget == nullptr || Widgets == nullptr) return;
  FOCUS_ENTRY *Anchor = FindEntry(Widget);
  // An unregistered last widget cancels the whole call; earlier ones that are missing are merely
  // skipped below.
  if (Anchor == nullptr || FindEntry(Widgets[Count - 1]) == nullptr) return;
  // Each listed entry is unlinked from wherever it stands; for the usual contiguous block
  // right after the anchor this links the anchor to the entry that followed the block.
  for (UINT32 i = 0; i < Count; i++) {
    FOCUS_ENTRY *Entry = FindEntry(Widgets[i]);
    if (Entry == nullptr || Entry == Anchor) continue;
    Unlink(Entry);
    FreePoolBuffer(Entry);
    this->Count--;
  }
}

VOID CFocusManager::ReorderTargets(CWidget *const *Widgets, UINT32 Count) {
  if (Tail == nullptr || Count == 0 || Widgets == nullptr) return;
  if (Count > FOCUS_MAX_LISTED_TARGETS) Count = FOCUS_MAX_LISTED_TARGETS;
  FOCUS_ENTRY *Entries[FOCUS_MAX_LISTED_TARGETS];
  for (UINT32 i = 0; i < Count; i++) {
    Entries[i] = FindEntry(Widgets[i]);
    // All checks finish before the first link is written, so a refused list leaves the chain
    // unchanged.
    if (Entries[i] == nullptr) return;
    for (UINT32 j = 0; j < i; j++) {
      if (Entries[j] == Entries[i]) return;  // a widget listed twice is not one block
    }
  }
  // The block starts at the earliest registered of the listed entries and must run on
  // for Count entries, all of them listed.
  FOCUS_ENTRY *First = nullptr;
  for (FOCUS_ENTRY *e = Tail; e != nullptr && First == nullptr; e = e->After) {
    for (UINT32 i = 0; i < Count; i++) {
      if (Entries[i] == e) First = e;
    }
  }
  FOCUS_ENTRY *Last = First;
  // The entries are distinct, so Count consecutive listed ones are exactly the list. In the chain
  // A, B, C, D the list C, B passes, while B, D stops at C.
  for (UINT32 n = 1; n < Count; n++) {
    Last = Last != nullptr ? Last->After : nullptr;
    BOOLEAN Listed = FALSE;
    for (UINT32 i = 0; i < Count && Last != nullptr; i++) Listed = Listed || Entries[i] == Last;
    if (!Listed) return;
  }
  if (First == nullptr || Last == nullptr) return;
  // Saved first, because the loop below overwrites the links of First and Last.
  FOCUS_ENTRY *Before = First->Before;
  FOCUS_ENTRY *After = Last->After;
  for (UINT32 i = 0; i < Count; i++) {
    // For the list C, B in A, B, C, D, C gets A before it and B after it, and B gets C and D. The
    // entries themselves survive, so Focused and Count stay valid.
    Entries[i]->Before = i == 0 ? Before : Entries[i - 1];
    Entries[i]->After = i + 1 == Count ? After : Entries[i + 1];
  }
  if (Before != nullptr) {
    Before->After = Entries[0];
  } else {
    Tail = Entries[0];
  }
  if (After != nullptr) {
    After->Before = Entries[Count - 1];
  } else {
    Head = Entries[Count - 1];
  }
}
