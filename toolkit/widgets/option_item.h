// List items: the rows of the option list and the stand-alone selectable row.
//
// COptionItem is a text label that takes the focus, shows the hover look under the
// pointer and, when activated (Enter through its list, a click), calls its callback
// object with its index. CSelectableItem is the same row made on a page by itself: Tab
// passes it by, Enter activates it, and its activation object reports event 9 through
// the row's own activate callback.
//
// The two small callback objects are counted (one reference at birth): the item-choice
// object hands the index to its option list, the activation object reports event 9 for
// the widget that owns it (rows and, later, the state image button). Neither counts its
// owner: the owner holds the object, not the other way round.
#pragma once

#include "toolkit/widgets/text_label.h"

class COptionList;

// The class tag an option item keeps in its owner field (ElementHasClassTag): the option
// list takes only children carrying it as rows.
extern const CHAR16 *const gOptionItemTag;  // "COptionItem"

// A row's width of text inset from the right and its text colour.
#define OPTION_ITEM_RIGHT_INSET 10
#define OPTION_ITEM_TEXT_COLOR 0xFFFFFFFFu

class CItemCallback : public CPoolAllocated {
 public:
  CItemCallback() : RefCount(1) {}
  virtual VOID AddReference();          // 0
  // At zero the object is freed.
  virtual VOID Release();               // 1
  virtual VOID OnActivate(UINT32 Index) = 0;  // 2

  INT32 RefCount;

 protected:
  virtual ~CItemCallback() {}
};

// Hands the chosen index to the owning option list.
class COptionChoiceCallback : public CItemCallback {
 public:
  explicit COptionChoiceCallback(COptionList *Owner) : Owner(Owner) {}
  VOID OnActivate(UINT32 Index) override;

  COptionList *Owner;
};

// Reports event 9 with no data through the owner's activate callback, when it has one, a
// valid binding and a focusable visual.
class CActivationCallback : public CItemCallback {
 public:
  explicit CActivationCallback(CWidgetBase *Owner) : Owner(Owner) {}
  VOID OnActivate(UINT32 Index) override;

  CWidgetBase *Owner;
};

class COptionItem : public CTextLabel {
 public:
  // The row at 0, 0 with the given width, 0 high, taking the pointer and the focus.
  COptionItem(CWidget *Parent, INT32 Width);

  // Activates without looking at the state.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;          // 7
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;    // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 16
  BOOLEAN HandleKey(UINT32 Action) override;                                      // 21
  // Focus flag and look only: a row's list keeps the keyboard focus.
  VOID OnFocusIn() override;                                                      // 22
  VOID OnFocusOut() override;                                                     // 23
  VOID DeletingDestructor(UINT32 Flags) override;                                 // 36
  // The callback object's OnActivate with the index, when an object is held.
  VOID Activate() override;                                                       // 40
  VOID ApplyProperties(PROPERTY_RECORD *List) override;                           // 41
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;                         // 47
  VOID SetState(INT32 NewState) override;                                         // 48
  // Rows hold no child widgets.
  CWidget *GetChildParent() override;                                             // 53
  // Keeps the object (adding a reference; the one held before is released) and the index.
  virtual VOID SetItemCallback(CItemCallback *Callback, UINT32 Index);            // 62

  // Shows a copy of Text (the row owns it) without touching the value.
  VOID SetItemText(const CHAR16 *Text, UINTN Length);

  CItemCallback *Callback;  // one reference held
  UINT32 Index;

 protected:
  ~COptionItem() override;
};

class CSelectableItem : public COptionItem {
 public:
  // Width: the parent's.
  explicit CSelectableItem(CWidget *Parent);

  // Tab is not consumed; Enter activates; the rest as the base widget.
  BOOLEAN HandleKey(UINT32 Action) override;  // 21
  // Focus flag, the base's focus-in (notifications, focus records), then the look.
  VOID OnFocusIn() override;                  // 22
  VOID DeletingDestructor(UINT32 Flags) override;

 protected:
  ~CSelectableItem() override {}
};

// A selectable row as the page factory makes it: the parent's width, an activation
// object owned by the row, index 0. Count 2 as every new widget; null when the pool
// cannot hold it.
CSelectableItem *CreateSelectableItem(CWidget *Parent);
