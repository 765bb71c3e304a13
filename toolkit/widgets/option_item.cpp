// List items and the callback objects they call on activation.
#include "toolkit/widgets/option_item.h"

#include <string.h>

#include "common/pool.h"

// Builds focusable text rows and the counted objects a row calls when it is activated. A click or
// the select key ends in Activate, which hands the row's stored index to its callback; the
// callback then tells an option list, or reports event 9 for the widget that owns it. The row
// holds one reference on its callback, while the callback points back with a plain, uncounted
// pointer. Pointer and focus handlers record the hover or focus and then refresh the colours.
static const CHAR16 kOptionItemTag[] = u"COptionItem";
const CHAR16 *const gOptionItemTag = kOptionItemTag;

// --- Callback objects -------------------------------------------------------------------------

VOID CItemCallback::AddReference() {
  RefCount++;
}

VOID CItemCallback::Release() {
  // An object is born with one reference, so a maker that hands it to a row and then calls Release
  // leaves the row's reference as the last one.
  if (--RefCount <= 0) delete this;
}

VOID CActivationCallback::OnActivate(UINT32 Index) {
  (VOID)Index;
  if (Owner != nullptr) Owner->ReportToOwner(WIDGET_EVENT_ACTIVATE, nullptr);
}

// --- COptionItem ------------------------------------------------------------------------------

COptionItem::COptionItem(CWidget *Parent, INT32 Width) : CTextLabel(Parent), Callback(nullptr), Index(0) {
  // The address of the pointer is stored, not the text. The option list passes the same address to
  // ElementHasClassTag before it casts an event handler to a row.
  SetOwner((VOID *)&gOptionItemTag);
  if (Widget == nullptr) return;
  Widget->SetX(0);
  Widget->SetY(0);
  Widget->SetWidth(Width);
  Widget->SetHeight(0);
  Widget->SetHasContent(0);
  Widget->SetAcceptsPointer(1);
  Widget->SetFocusable(1);
  if (ContentWidget != nullptr) {
    ContentWidget->SetHorizontalOffset(0);
    ContentWidget->SetVerticalOffset(0);
  }
  if (TextElement != nullptr) {
    // Long option texts break between characters rather than at words.
    TextElement->WordWrap = 0;
    TextElement->RightMargin = OPTION_ITEM_RIGHT_INSET;
    if (TextElement->Widget != nullptr) TextElement->Widget->SetForegroundColor(OPTION_ITEM_TEXT_COLOR);
  }
}

COptionItem::~COptionItem() {
  if (Callback != nullptr) {
    Callback->Release();
    Callback = nullptr;
  }
}

// Bit 0 of Flags decides whether the memory goes back to the pool; without it the object is only
// destroyed in place.
VOID COptionItem::DeletingDestructor(UINT32 Flags) {
  this->~COptionItem();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

VOID COptionItem::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  Activate();
}

VOID COptionItem::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // With Hovered already set, further moves inside the row do nothing, so the base call and the
  // colour refresh run once until the pointer leaves.
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Hovered != 0) return;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  Hovered = 1;
  RefreshColors();
}

VOID COptionItem::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  Hovered = 0;
  RefreshColors();
}

BOOLEAN COptionItem::HandleKey(UINT32 Action) {
  return CWidgetBase::HandleKey(Action);
}

VOID COptionItem::OnFocusIn() {
  Focused = 1;
  RefreshColors();
}

VOID COptionItem::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  RefreshColors();
}

VOID COptionItem::Activate() {
  if (Callback == nullptr) return;
  // The callback may drop the last reference of the row's owner chain: hold it meanwhile.
  CItemCallback *Held = Callback;
  Held->AddReference();
  Held->OnActivate(Index);
  // Only the local pointer is used once OnActivate returns, because the row may be gone by then.
  Held->Release();
}

VOID COptionItem::ApplyProperties(PROPERTY_RECORD *List) {
  ApplyLabelProperties(List);
  CWidget *Text = TextWidget();
  if (Text == nullptr) return;
  // Both settings come after the label properties, so they have the last word. The width is that
  // of the row's parent, not of the row.
  Text->SetAutoHeight(1);
  if (Widget != nullptr && Widget->GetParent() != nullptr) Text->SetWidth(Widget->GetParent()->GetWidth());
}

VOID COptionItem::SetValueText(CHAR16 *Text, UINTN Length) {
  CTextLabel::SetValueText(Text, Length);
}

VOID COptionItem::SetState(INT32 NewState) {
  CTextLabel::SetState(NewState);
}

CWidget *COptionItem::GetChildParent() {
  return nullptr;
}

VOID COptionItem::SetItemCallback(CItemCallback *NewCallback, UINT32 NewIndex) {
  // The new object gains its reference before the old one loses one, so passing the object already
  // held cannot free it: its count goes 1, 2, 1.
  if (NewCallback != nullptr) NewCallback->AddReference();
  if (Callback != nullptr) Callback->Release();
  Callback = NewCallback;
  Index = NewIndex;
}

VOID COptionItem::SetItemText(const CHAR16 *Text, UINTN Length) {
  // The extra zeroed character is the terminator: five characters take 12 bytes. When the pool is
  // empty the row keeps its present text.
  CHAR16 *Copy = (CHAR16 *)AllocateZeroedPoolBuffer((Length + 1) * sizeof(CHAR16));
  if (Copy == nullptr) return;
  if (Text != nullptr && Length != 0) memcpy(Copy, Text, Length * sizeof(CHAR16));
  SetValueText(Copy, Length);
}

// --- CSelectableItem --------------------------------------------------------------------------

CSelectableItem::CSelectableItem(CWidget *Parent) : COptionItem(Parent, Parent != nullptr ? Parent->GetWidth() : 0) {}

VOID CSelectableItem::DeletingDestructor(UINT32 Flags) {
  this->~CSelectableItem();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

BOOLEAN CSelectableItem::HandleKey(UINT32 Action) {
  if (Action == ACTION_NEXT_ITEM) return FALSE;
  if (Action == ACTION_SELECT) {
    Activate();
    return TRUE;
  }
  return CWidgetBase::HandleKey(Action);
}

VOID CSelectableItem::OnFocusIn() {
  Focused = 1;
  CWidgetBase::OnFocusIn();
  RefreshColors();
}

CSelectableItem *CreateSelectableItem(CWidget *Parent) {
  CSelectableItem *Item = new CSelectableItem(Parent);
  if (Item == nullptr) return nullptr;
  if (Item->Widget == nullptr) {
    // The destructor is protected, so a row without a widget is ended through this call; the 1
    // also frees its memory.
    Item->DeletingDestructor(1);
    return nullptr;
  }
  CActivationCallback *Activation = new CActivationCallback(Item);
  // Without a callback object the row is still returned, but activating it does nothing.
  if (Activation != nullptr) {
    Item->SetItemCallback(Activation, 0);
    Activation->Release();  // the row holds it
  }
  return Item;
}
