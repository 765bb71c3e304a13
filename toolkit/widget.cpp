// The widget tree: construction and destruction, the child list, the listener table,
// commands, and the routing of events from a widget to its element (or its parent).
#include "toolkit/widget.h"

#include "toolkit/input_router.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/event_loop.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/pool_object.h"
#include "toolkit/repaint_manager.h"

// Keeps a tree of reference-counted widgets in doubly linked child lists, where the list a widget
// stands in holds one reference to it. A widget built with a parent hands its first reference to
// that list, so removal from the list destroys it unless another holder exists. Listener slots and
// the layout object hold counted references too, while widget and element know each other by plain
// pointers. Keys, focus, timers and commands go to the element, and several pointer events climb
// to the parent when a widget has no element. Changes of look go to the repaint manager.
CWidget::CWidget(CWidget *NewParent)
    : Parent(nullptr),
      FirstChild(nullptr),
      LastChild(nullptr),
      NextSibling(nullptr),
      PreviousSibling(nullptr),
      NeedsRenderFlag(0),
      EventHandler(nullptr),
      RenderSurface(nullptr),
      PlainFill(0),
      SnapshotCurrent(0),
      ScreenX(0),
      ScreenY(0),
      Layout(nullptr),
      FocusProxy(nullptr),
      Id(0),
      X(0),
      Y(0),
      Width(0),
      Height(0),
      Rotation(0),
      RotationPivotX(0),
      RotationPivotY(0),
      Alpha(255),
      BackgroundColor(0),
      ForegroundColor(0),
      Cached(0),
      Focusable(0),
      KeyRedirect(0),
      ClipChildren(0),
      AuxFlag1(0),
      Enabled(0),
      Glow(0),
      AuxFlag3(1),
      AuxFlag4(1),
      HorizontalAlign(WIDGET_ALIGN_NONE),
      VerticalAlign(WIDGET_ALIGN_NONE),
      Visible(1),
      AnchorToParent(0),
      ContentWidget(nullptr),
      Anchor(nullptr),
      Shadow(0),
      BlurStyle(0),
      ShadowSize(0),
      HorizontalOffset(0),
      VerticalOffset(0),
      SharedFloat(nullptr),
      AcceptsPointer(0),
      BlurBackground(0),
      ImageSource(nullptr),
      DrawImage(0),
      HasContent(0),
      Opaque(0),
      ExcludeFromLayout(0),
      AuxFlag7(0),
      PaddingLeft(0),
      PaddingRight(0),
      AutoSize(0),
      AutoWidth(0),
      AutoHeight(0),
      KeepInsideClip(0),
      ColorMatrixOn(0),
      Scale(1.0f),
      KeepContent(0),
      HighlightTarget(nullptr),
      TrackHighlight(0),
      Highlighted(0),
      ListenerCapacity(0),
      ListenerCount(0),
      Listeners(nullptr),
      Image(nullptr),
      ImageWidth(0),
      ImageHeight(0),
      RefCount(1) {
  memset(ColorMatrix, 0, sizeof(ColorMatrix));
  if (NewParent != nullptr) {
    // Runs after all the fields have their starting values, because AppendChild links the widget,
    // sets its anchor and counts on RefCount being 1 already: it goes to 2 here and back to 1
    // below.
    NewParent->AppendChild(this);
    RefCount--;  // the parent's list holds the only reference now
    BackgroundColor = 0;
    // The colour is copied once. A later change of the parent's colour, or a move to another
    // parent with AppendChild, does not pass through here.
    ForegroundColor = NewParent->ForegroundColor;
  }
}

// Leaving the parent calls ReleaseReference on this widget while its count is 0; the count then
// goes past zero and the test there does not start a second destruction. Each child still in the
// list loses only the list's reference, so one that is held elsewhere lives on without a parent.
CWidget::~CWidget() {
  // A widget destroyed while its count is still held (by a parent) must not be released
  // into a second destruction by the steps below.
  RefCount = 0;
  // No focus chain may keep a widget that is gone.
  ForgetWidgetInKeyListeners(this);
  // Nor may the pointer's router: the next move would tell a freed widget it was left.
  ForgetWidgetInInputRouter(this);
  if (Layout != nullptr) {
    // The field is cleared before the release, so the child removals further down find no layout
    // and do not call Detach on an object that may be gone.
    CLayoutObject *Object = Layout;
    Layout = nullptr;
    Object->Release();
  }
  // Leaving the parent moves the widget (its anchor changes), and the move reaches the
  // event handler's position operations, which may place this widget's children: so the
  // widget leaves its parent while its children are still there.
  if (Parent != nullptr) Parent->RemoveChild(this);
  while (FirstChild != nullptr) RemoveChild(FirstChild);
  DropRenderSurface();
  Snapshot.reset();
  // The element is told that its widget is gone but is not released, since this class takes no
  // reference to it.
  if (EventHandler != nullptr) EventHandler->SetWidget(nullptr);
  // Walks the full capacity and not just ListenerCount entries, because removed listeners leave
  // empty slots between used ones.
  for (INT32 i = 0; i < ListenerCapacity; i++) {
    CWidgetListener *Object = Listeners[i].Object;
    if (Object == nullptr) continue;
    // The slot is emptied before the release, so a call that comes back into this table cannot
    // find the object and release it twice.
    Listeners[i].Object = nullptr;
    Object->Release();
  }
  FreeAndNullPointer(&Listeners);
  ListenerCapacity = 0;
  ListenerCount = 0;
}

// Without a parent the caller holds the first reference and has to release it. With one, the
// reference belongs to the parent's list and the returned pointer is only borrowed.
CWidget *CreateWidget(CWidget *Parent) {
  return NewPoolObject<CWidget>(Parent);
}

// May destroy the widget, so a caller must not touch it afterwards unless it holds another
// reference.
VOID CWidget::ReleaseReference() {
  if (--RefCount == 0) DeletingDestructor(1);
}

// Bit 0 of Flags says that the widget's memory is a pool block to be freed as well. Without it
// only the destructor runs and the storage stays with whoever provided it.
VOID CWidget::DeletingDestructor(UINT32 Flags) {
  this->~CWidget();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

INT32 CWidget::GetScreenX() {
  return ScreenX;
}

INT32 CWidget::GetScreenY() {
  return ScreenY;
}

// The sign is that of the other position minus this one: with this widget at 10 and Other at 30
// the result is 20, so a positive value means that this widget lies further left.
INT32 CWidget::CompareByScreenX(CWidget *Other) {
  return Other->GetScreenX() - GetScreenX();
}

INT32 CWidget::CompareByScreenY(CWidget *Other) {
  return Other->GetScreenY() - GetScreenY();
}

CWidget *CWidget::GetParent() {
  return Parent;
}

// Sets only the upward pointer and the anchor; the child list and the reference count are the work
// of AppendChild and RemoveChild. The anchor becomes the parent's content widget if there is one,
// unless this widget already has an anchor or AnchorToParent is set; then it is the parent itself.
// A null parent clears the anchor.
VOID CWidget::SetParent(CWidget *NewParent) {
  Parent = NewParent;
  if (NewParent != nullptr && NewParent->ContentWidget != nullptr && Anchor == nullptr &&
      !AnchorToParent) {
    SetAnchor(NewParent->ContentWidget);
  } else {
    SetAnchor(NewParent);
  }
}

CElement *CWidget::GetEventHandler() {
  return EventHandler;
}

// Ties both directions: the element learns its widget here, and the destructor takes that back
// with SetWidget(nullptr).
VOID CWidget::SetEventHandler(CElement *Element) {
  EventHandler = Element;
  if (Element != nullptr) Element->SetWidget(this);
}

// --- The child list ---------------------------------------------------------------------

VOID CWidget::UnlinkChild(CWidget *Child) {
  // The ends and neighbours are mended while Child still knows its siblings; its own links are
  // cleared last. For an only child both ends become null. Parent and RefCount are left to the
  // caller.
  if (FirstChild == Child) FirstChild = Child->NextSibling;
  if (LastChild == Child) LastChild = Child->PreviousSibling;
  if (Child->PreviousSibling != nullptr) Child->PreviousSibling->NextSibling = Child->NextSibling;
  if (Child->NextSibling != nullptr) Child->NextSibling->PreviousSibling = Child->PreviousSibling;
  Child->NextSibling = nullptr;
  Child->PreviousSibling = nullptr;
}

// The end of the list is what BringToFront treats as the front. Any earlier links of Child are
// overwritten, so it must be out of its old list first.
VOID CWidget::LinkChildAtEnd(CWidget *Child) {
  Child->NextSibling = nullptr;
  Child->PreviousSibling = LastChild;
  if (LastChild != nullptr) {
    LastChild->NextSibling = Child;
  } else {
    FirstChild = Child;
  }
  LastChild = Child;
}

// The list ends up holding one reference. A child moved from another parent with a count of 1 goes
// to 2, back to 1 in RemoveChild, to 0 and then to 1 again. Appending to the present parent works
// the same way and moves the child to the end.
CWidget *CWidget::AppendChild(CWidget *Child) {
  if (Child == nullptr || Child == this) return Child;
  if (Child->Parent != nullptr) {
    // The old parent's reference passes to this widget: hold the child while it is taken
    // out of the old list, so that the removal cannot destroy it.
    Child->RefCount++;
    Child->Parent->RemoveChild(Child);
    // A plain decrement and not ReleaseReference: the count may reach 0 here for a moment, and
    // that must not destroy the child that is about to be linked.
    Child->RefCount--;
  }
  LinkChildAtEnd(Child);
  Child->SetParent(this);
  Child->RefCount++;
  return Child;
}

// AppendChild does not call Attach itself, so this is a separate step for telling the layout
// object about an added widget.
VOID CWidget::ForwardToLayout(CWidget *Argument) {
  if (Layout != nullptr) Layout->Attach(this, Argument);
}

// The order of steps matters. The covered area is measured while Child still has its Parent,
// because the drawn area is cut by every clipping ancestor. The release comes last, as it may
// destroy the child. A widget that is not a child of this one is ignored.
VOID CWidget::RemoveChild(CWidget *Child) {
  if (Child == nullptr || Child->Parent != this) return;
  // What the child's subtree showed is composed again without it.
  if (Visible) GetRepaintManager()->AddCoveredArea(Child);
  UnlinkChild(Child);
  Child->SetParent(nullptr);
  // The layout object hears of the removal while the child still exists.
  if (Layout != nullptr) Layout->Detach(this, Child);
  Child->ReleaseReference();
}

// Changes only the sibling order: the parent, the anchor and the count stay as they are, and
// neither the layout object nor the repaint manager is told.
VOID CWidget::MoveChildToEnd(CWidget *Child) {
  if (Child == nullptr || Child->Parent != this || LastChild == Child) return;
  UnlinkChild(Child);
  LinkChildAtEnd(Child);
}

VOID CWidget::BringToFront() {
  if (Parent != nullptr) Parent->MoveChildToEnd(this);
  // Fires even if the widget was already last in its list or has no parent.
  FireListeners(WIDGET_EVENT_RAISED);
}

// The mirror of MoveChildToEnd, equally limited to the links. UnlinkChild has already made
// FirstChild the former second child when the new links are set.
VOID CWidget::MoveChildToStart(CWidget *Child) {
  if (Child == nullptr || Child->Parent != this || FirstChild == Child) return;
  UnlinkChild(Child);
  Child->PreviousSibling = nullptr;
  Child->NextSibling = FirstChild;
  if (FirstChild != nullptr) {
    FirstChild->PreviousSibling = Child;
  } else {
    LastChild = Child;
  }
  FirstChild = Child;
}

VOID CWidget::SendToBack() {
  if (Parent != nullptr) Parent->MoveChildToStart(this);
}

// Asks only for a new composition of the widget's area. It does not set NeedsRenderFlag, so it
// suits changes that leave the widget's own surface valid; Invalidate is the call for changed
// content.
VOID CWidget::InvalidateRect() {
  GetRepaintManager()->AddDirtyRect(this);
}

// The repaint manager calls back into OnChanged, which fires the listeners and sets the flag
// again. The flag is set beforehand so that it already stands when they are fired. Each call fires
// them, although the event loop is woken only once per repaint step.
VOID CWidget::Invalidate() {
  NeedsRenderFlag = 1;
  GetRepaintManager()->Invalidate(this);
}

VOID CWidget::OnChanged() {
  FireListeners(WIDGET_EVENT_CHANGED);
  NeedsRenderFlag = 1;
}

VOID CWidget::MarkCacheStale() {
  SnapshotCurrent = 0;
}

BOOLEAN CWidget::NeedsRender() {
  return NeedsRenderFlag;
}

// --- Listeners --------------------------------------------------------------------------

CWidgetListener *CWidget::AddListener(CWidgetListener *Object, UINT64 Mask) {
  if (Object == nullptr) return nullptr;
  // The table is made for the first listener. Its zero fill matters, because a null Object is what
  // marks a free slot here and in the other loops.
  if (ListenerCapacity == 0) {
    Listeners = (WIDGET_LISTENER *)AllocateZeroedPoolBuffer(sizeof(WIDGET_LISTENER) *
                                                            WIDGET_LISTENER_TABLE_STEP);
    if (Listeners == nullptr) return nullptr;
    ListenerCapacity = WIDGET_LISTENER_TABLE_STEP;
    ListenerCount = 0;
  }
  // The first gap is reused before the table grows. Nothing looks for duplicates: an object added
  // twice takes two slots and two references, and needs two removals.
  INT32 Slot = -1;
  for (INT32 i = 0; i < ListenerCapacity; i++) {
    if (Listeners[i].Object == nullptr) {
      Slot = i;
      break;
    }
  }
  if (Slot < 0) {
    INT32 NewCapacity = ListenerCapacity + WIDGET_LISTENER_TABLE_STEP;
    WIDGET_LISTENER *Grown =
        (WIDGET_LISTENER *)AllocateZeroedPoolBuffer(sizeof(WIDGET_LISTENER) * (UINTN)NewCapacity);
    // On failure the old table is still in place and Object has gained no reference, so the caller
    // sees null and nothing else has changed.
    if (Grown == nullptr) return nullptr;
    memcpy(Grown, Listeners, sizeof(WIDGET_LISTENER) * (UINTN)ListenerCapacity);
    FreeAndNullPointer(&Listeners);
    Listeners = Grown;
    // All old slots were in use, so the first new one has the old capacity as its index; the slots
    // after it stay zero and free. It must be taken before ListenerCapacity is raised.
    Slot = ListenerCapacity;
    ListenerCapacity = NewCapacity;
  }
  Listeners[Slot].Object = Object;
  Listeners[Slot].Mask = Mask;
  ListenerCount++;
  // The slot owns this reference; RemoveListener or the destructor gives it back.
  Object->AddRef();
  return Object;
}

// Clears only the first slot that holds the object and leaves a gap, so the other listeners keep
// their indexes. The slot and the count are put right before Release, which may destroy the
// object.
VOID CWidget::RemoveListener(CWidgetListener *Object) {
  if (Object == nullptr) return;
  for (INT32 i = 0; i < ListenerCapacity; i++) {
    if (Listeners[i].Object != Object) continue;
    Listeners[i].Object = nullptr;
    Listeners[i].Mask = 0;
    ListenerCount--;
    Object->Release();
    return;
  }
}

VOID CWidget::FireListeners(UINT64 Event) {
  // Seen counts used slots whether or not their mask fits, so the walk can end at the last used
  // one: with slots A, empty, B and a count of 2 it stops after the third.
  INT32 Seen = 0;
  for (INT32 i = 0; i < ListenerCapacity && Seen < ListenerCount; i++) {
    CWidgetListener *Object = Listeners[i].Object;
    if (Object == nullptr) continue;
    Seen++;
    if ((Listeners[i].Mask & Event) != 0) Object->Schedule();
  }
}

// --- Plain accessors --------------------------------------------------------------------

SkRect CWidget::GetScreenBounds() {
  // The sums are formed as scalars, so a large position plus a large size cannot overflow INT32.
  return SkRect::MakeLTRB((SkScalar)ScreenX, (SkScalar)ScreenY, (SkScalar)ScreenX + (SkScalar)Width,
                          (SkScalar)ScreenY + (SkScalar)Height);
}

CSurfaceCanvas *CWidget::GetCacheSurface() {
  return RenderSurface;
}

BOOLEAN CWidget::ContainsScreenPoint(INT32 Px, INT32 Py) {
  // The right and bottom edges are outside: with ScreenX 10 and Width 5 the columns 10 to 14 hit.
  // A width or height of 0 contains no point. The sums are 64-bit so they cannot overflow.
  return (INT64)ScreenX <= Px && (INT64)Px < (INT64)ScreenX + Width && (INT64)ScreenY <= Py &&
         (INT64)Py < (INT64)ScreenY + Height;
}

CWidget *CWidget::GetNextSibling() {
  return NextSibling;
}
VOID CWidget::SetNextSibling(CWidget *Widget) {
  NextSibling = Widget;
}
CWidget *CWidget::GetPreviousSibling() {
  return PreviousSibling;
}
VOID CWidget::SetPreviousSibling(CWidget *Widget) {
  PreviousSibling = Widget;
}
CWidget *CWidget::GetFirstChild() {
  return FirstChild;
}
VOID CWidget::SetFirstChild(CWidget *Widget) {
  FirstChild = Widget;
}
CWidget *CWidget::GetLastChild() {
  return LastChild;
}
VOID CWidget::SetLastChild(CWidget *Widget) {
  LastChild = Widget;
}

CWidget *CWidget::FindById(INT32 WantedId) {
  // The widget itself is tested before its children and each subtree is finished before the next,
  // so the first match in that order wins when an id occurs twice. Widgets start with id 0, so a
  // search for 0 finds the first one that still has it.
  if (Id == WantedId) return this;
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    CWidget *Found = Child->FindById(WantedId);
    if (Found != nullptr) return Found;
  }
  return nullptr;
}

UINTN CWidget::GetHandlerValue() {
  return EventHandler != nullptr ? EventHandler->GetValue() : 0;
}

VOID CWidget::SetHandlerValue(UINTN Value) {
  if (EventHandler != nullptr) EventHandler->SetValue(Value);
}

VOID *CWidget::GetHandlerCallback() {
  return EventHandler != nullptr ? EventHandler->GetCallback() : nullptr;
}

VOID CWidget::SetHandlerCallback(VOID *Callback) {
  if (EventHandler != nullptr) EventHandler->SetCallback(Callback);
}

// Focus changes stay with the widget's own element; unlike pointer presses they do not climb to
// the parent.
VOID CWidget::OnFocusIn() {
  if (EventHandler != nullptr) EventHandler->OnFocusIn();
}

VOID CWidget::OnFocusOut() {
  if (EventHandler != nullptr) EventHandler->OnFocusOut();
}

CLayoutObject *CWidget::GetLayout() {
  return Layout;
}

// Null or the present object changes nothing, so this call cannot take a layout away; the current
// one is returned either way. The new object is referenced and stored before the old one is
// released, and it lays out this widget at once.
CLayoutObject *CWidget::SetLayout(CLayoutObject *Object) {
  if (Object != nullptr && Object != Layout) {
    CLayoutObject *Old = Layout;
    Layout = Object;
    Object->AddRef();
    if (Old != nullptr) Old->Release();
    Object->Layout(this);
  }
  return Layout;
}

// --- Commands ---------------------------------------------------------------------------

VOID CWidget::BroadcastCommand(UINT32 Code) {
  // The widget's own element gets the command before those of its children, and invisible widgets
  // get it too. There is no result, so an element cannot stop the broadcast.
  OnCommand(Code);
  for (CWidget *Child = FirstChild; Child != nullptr; Child = Child->NextSibling)
    Child->BroadcastCommand(Code);
}

VOID CWidget::OnCommand(UINT32 Code) {
  if (EventHandler != nullptr) EventHandler->OnCommand(Code);
}

VOID CWidget::Reserved59() {}

// Starts at the parent and stops at the nearest ancestor that has an element. The widget's own
// element is passed over, and ancestors further up do not hear of the command from here.
VOID CWidget::SendCommandUp(UINT32 Code) {
  for (CWidget *Ancestor = Parent; Ancestor != nullptr; Ancestor = Ancestor->Parent) {
    if (Ancestor->EventHandler != nullptr) {
      Ancestor->OnCommand(Code);
      return;
    }
  }
}

CWidget *CWidget::GetFocusProxy() {
  return FocusProxy;
}

VOID CWidget::SetFocusProxy(CWidget *Widget) {
  FocusProxy = Widget;
}

VOID CWidget::SetColorMatrix(const float *Matrix) {
  // Matrix must supply as many floats as the field holds. ColorMatrixOn is not touched, so storing
  // a matrix does not switch it on.
  if (Matrix != nullptr) memcpy(ColorMatrix, Matrix, sizeof(ColorMatrix));
}

// --- Events to the element --------------------------------------------------------------

BOOLEAN CWidget::OnKey(UINT32 Action) {
  // Without an element the key counts as not handled; this method does not offer it to the parent.
  return EventHandler != nullptr ? EventHandler->HandleKey(Action) : FALSE;
}

VOID CWidget::Reserved70() {}
VOID CWidget::Reserved71() {}

VOID CWidget::OnAuxEvent(UINTN Argument) {
  if (EventHandler != nullptr) EventHandler->OnAuxEvent(Argument);
}

// Climbs until a widget with an element is found, and is dropped at a root that has none. The
// position and Target go up unchanged, so the element can still tell which widget was meant.
// Release, release elsewhere, middle button, move and leave follow the same path.
VOID CWidget::OnPointerDown(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) {
    EventHandler->OnPointerDown(Px, Py, Flags, Target);
  } else if (Parent != nullptr) {
    Parent->OnPointerDown(Px, Py, Flags, Target);
  }
}

VOID CWidget::OnPointerUp(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) {
    EventHandler->OnPointerUp(Px, Py, Flags, Target);
  } else if (Parent != nullptr) {
    Parent->OnPointerUp(Px, Py, Flags, Target);
  }
}

// Does not climb: a click on a widget without an element is dropped here, even though the press
// and release before it may have gone to an ancestor's element.
VOID CWidget::OnClick(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) EventHandler->OnClick(Px, Py, Flags, Target);
}

VOID CWidget::OnPointerUpElsewhere(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) {
    EventHandler->OnPointerUpElsewhere(Px, Py, Flags, Target);
  } else if (Parent != nullptr) {
    Parent->OnPointerUpElsewhere(Px, Py, Flags, Target);
  }
}

// The right button events end here; neither the element nor the parent is told.
VOID CWidget::OnRightButtonDown(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {}
VOID CWidget::OnRightButtonUp(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {}

VOID CWidget::OnMiddleButton(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) {
    EventHandler->OnMiddleButton(Px, Py, Flags, Target);
  } else if (Parent != nullptr) {
    Parent->OnMiddleButton(Px, Py, Flags, Target);
  }
}

VOID CWidget::OnPointerEvent6(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {}
VOID CWidget::OnPointerEvent7(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {}
VOID CWidget::OnPointerEvent8(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {}

// Like a click, a drag reaches only the widget's own element, while plain moves climb.
VOID CWidget::OnPointerDrag(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) EventHandler->OnPointerDrag(Px, Py, Flags, Target);
}

VOID CWidget::OnPointerMove(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) {
    EventHandler->OnPointerMove(Px, Py, Flags, Target);
  } else if (Parent != nullptr) {
    Parent->OnPointerMove(Px, Py, Flags, Target);
  }
}

// Climbs as moves do, so an ancestor's element that was told of moves over a child without an
// element also hears when the pointer leaves that child.
VOID CWidget::OnPointerLeave(INT32 Px, INT32 Py, UINT32 Flags, CWidget *Target) {
  if (EventHandler != nullptr) {
    EventHandler->OnPointerLeave(Px, Py, Flags, Target);
  } else if (Parent != nullptr) {
    Parent->OnPointerLeave(Px, Py, Flags, Target);
  }
}

VOID CWidget::Reserved86() {}
VOID CWidget::Reserved87() {}
VOID CWidget::Reserved88() {}
VOID CWidget::Reserved89() {}

// Parameter is passed on as it came. A tick for a widget without an element has no effect.
VOID CWidget::OnTimer(INT32 Parameter) {
  if (EventHandler != nullptr) EventHandler->OnTimer(Parameter);
}
