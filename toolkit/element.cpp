// The root behaviour class CElement (the base behaviour of its 39 operations) and the
// shared CEventHandler of the screen's content widget.
#include "toolkit/element.h"

#include "common/pool.h"
#include "toolkit/pool_object.h"
#include "toolkit/widget.h"

CElement::CElement() : Owner(nullptr), Widget(nullptr), RefCount(2) {}

CElement::~CElement() {}

CWidget *CElement::GetWidget() {
  return Widget;
}

VOID CElement::SetWidget(CWidget *NewWidget) {
  if (NewWidget != nullptr || Widget == nullptr) {
    Widget = NewWidget;
    return;
  }
  // Null while a widget is set: one holder lets go.
  if (--RefCount == 0) DeletingDestructor(1);
}

VOID CElement::Draw(CSurfaceCanvas *Surface) {}

BOOLEAN CElement::PaintsNothing() {
  return FALSE;
}
VOID CElement::OnAuxEvent(UINTN Argument) {}

// The base pointer handlers hand the event on to the parent of the handled widget; the
// chain ends at a widget without parent.
VOID CElement::OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget != nullptr && Widget->Parent != nullptr)
    Widget->Parent->OnPointerDown(X, Y, Flags, Target);
}

VOID CElement::OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget != nullptr && Widget->Parent != nullptr)
    Widget->Parent->OnPointerUp(X, Y, Flags, Target);
}

VOID CElement::OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget != nullptr && Widget->Parent != nullptr) {
    Widget->Parent->OnPointerUpElsewhere(X, Y, Flags, Target);
  }
}

VOID CElement::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget != nullptr && Widget->Parent != nullptr) Widget->Parent->OnClick(X, Y, Flags, Target);
}

VOID CElement::Reserved8() {}
VOID CElement::Reserved9() {}

VOID CElement::OnMiddleButton(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget != nullptr && Widget->Parent != nullptr)
    Widget->Parent->OnMiddleButton(X, Y, Flags, Target);
}

VOID CElement::Reserved11() {}
VOID CElement::Reserved12() {}
VOID CElement::Reserved13() {}
VOID CElement::OnPointerDrag(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {}

VOID CElement::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget != nullptr && Widget->Parent != nullptr)
    Widget->Parent->OnPointerMove(X, Y, Flags, Target);
}

VOID CElement::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget != nullptr && Widget->Parent != nullptr)
    Widget->Parent->OnPointerLeave(X, Y, Flags, Target);
}

VOID CElement::Reserved17() {}
VOID CElement::Reserved18() {}
VOID CElement::Reserved19() {}
VOID CElement::Reserved20() {}

BOOLEAN CElement::HandleKey(UINT32 Action) {
  return FALSE;
}

VOID CElement::OnFocusIn() {}
VOID CElement::OnFocusOut() {}
INTN CElement::OnXChanged() {
  return 0;
}
INTN CElement::OnYChanged() {
  return 0;
}
INTN CElement::OnWidthChanged() {
  return 0;
}
INTN CElement::OnHeightChanged() {
  return 0;
}
VOID CElement::OnTimer(INT32 Parameter) {}
UINTN CElement::GetValue() {
  return 0;
}
VOID CElement::SetValue(UINTN Value) {}
VOID *CElement::GetCallback() {
  return nullptr;
}
VOID CElement::SetCallback(VOID *Callback) {}
VOID CElement::OnCommand(UINT32 Code) {}
VOID CElement::OnHighlightChanged() {}

BOOLEAN CElement::IsOwner(const VOID *Object) {
  return Owner != nullptr && Owner == Object;
}

VOID CElement::DeletingDestructor(UINT32 Flags) {
  this->~CElement();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

VOID CElement::SetOwner(VOID *NewOwner) {
  Owner = NewOwner;
}

VOID *CElement::GetOwner() {
  return Owner;
}

// --- The shared event handler -----------------------------------------------------------

static SINGLETON_STORAGE<CEventHandler> gDefaultEventHandler;

CEventHandler::CEventHandler()
    : RootWidget(nullptr),
      CursorElement(nullptr),
      HoverTipElement(nullptr),
      ScreenWidth(0),
      ScreenHeight(0) {}

CEventHandler::~CEventHandler() {
  if (Widget != nullptr) Widget->SetEventHandler(nullptr);
  CWidget *Root = RootWidget;
  RootWidget = nullptr;
  // A root whose destruction is what released this handler is already on its way out.
  if (Root != nullptr && Root->RefCount > 0) Root->DeletingDestructor(1);
}

VOID CEventHandler::DeletingDestructor(UINT32 Flags) {
  // The handler lives in static storage: it is never given back to the pool.
  this->~CEventHandler();
  if (gDefaultEventHandler.Instance == this) gDefaultEventHandler.Instance = nullptr;
}

CEventHandler *GetDefaultEventHandler() {
  if (gDefaultEventHandler.Instance == nullptr) {
    gDefaultEventHandler.Instance = new (gDefaultEventHandler.Bytes) CEventHandler();
    gDefaultEventHandler.Instance->RefCount = 1;
  }
  return gDefaultEventHandler.Instance;
}

VOID ForgetDefaultEventHandler() {
  gDefaultEventHandler.Instance = nullptr;
}
