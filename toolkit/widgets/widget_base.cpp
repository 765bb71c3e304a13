// The widget base classes: the frame, pointer routing, properties, looks, key commands
// and the focus and pointer notifications that every factory-made widget shares.
#include "toolkit/widgets/widget_base.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/event_loop.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/repaint_manager.h"

const EFI_GUID gToolkitImageSourceGuid = TOOLKIT_IMAGE_SOURCE_GUID;

float gScaleX = 1.0f;
float gScaleY = 1.0f;
// OnFocusIn puts the focused widget here, and containers replace it with themselves as the notice
// climbs. After that it may name a container, whose focus proxy leads back down.
CWidget *gLastFocusedWidget = nullptr;

// These variables serve as identities: callers pass their addresses to SetOwner and IsOwner, so
// each tag needs exactly one definition.
const CHAR16 *const gTreeNodeContainerTag = u"CTreeNodeContainer";
const CHAR16 *const gVerticalListContainerTag = u"CVerticalListContainer";
const CHAR16 *const gHorizontalListContainerTag = u"CHorizontalListContainer";
const CHAR16 *const gPageContainerTag = u"CPageContainer";
const CHAR16 *const gVaroSetupPageContainerTag = u"CVaroSetupPageContainer";

// --- Property lists ------------------------------------------------------------------------

EFI_STATUS AppendWidgetProperty(PROPERTY_RECORD **Head, UINT32 Id, UINT16 Length, const VOID *Value) {
  // An empty record is allowed and needs no value pointer; a length without a value is refused
  // before anything is allocated.
  if (Head == nullptr || (Length != 0 && Value == nullptr)) return EFI_INVALID_PARAMETER;
  // Header and value share one block, with the value starting right behind the header, so a single
  // free releases both. The zeroed block also gives a null Next, which ends the list.
  PROPERTY_RECORD *Record = (PROPERTY_RECORD *)AllocateZeroedPoolBuffer(sizeof(PROPERTY_RECORD) + Length);
  if (Record == nullptr) return EFI_OUT_OF_RESOURCES;
  Record->Id = Id;
  Record->Length = Length;
  if (Length != 0) memcpy(Record + 1, Value, Length);
  // Link starts at the head pointer itself, so an empty list needs no special case. New records go
  // to the end, and since ApplyProperties works from front to back, the later of two records with
  // the same id wins.
  PROPERTY_RECORD **Link = Head;
  while (*Link != nullptr) Link = &(*Link)->Next;
  *Link = Record;
  return EFI_SUCCESS;
}

VOID FreeWidgetProperties(PROPERTY_RECORD **Head) {
  if (Head == nullptr) return;
  PROPERTY_RECORD *Record = *Head;
  while (Record != nullptr) {
    // Next is read before the record is freed, since it lies inside the freed block.
    PROPERTY_RECORD *Next = Record->Next;
    FreePoolBuffer(Record);
    Record = Next;
  }
  *Head = nullptr;
}

// A record is read at the width its id stands for; a shorter one is not read at all.
BOOLEAN ReadPropertyU32(const PROPERTY_RECORD *Record, UINT32 *Out) {
  // On failure Out keeps its old value, so callers must test the result or set a default. A longer
  // record is accepted and its first four bytes are used.
  if (Record == nullptr || Record->Length < sizeof(UINT32)) return FALSE;
  memcpy(Out, PropertyValue(Record), sizeof(UINT32));
  return TRUE;
}

BOOLEAN ReadPropertyU16(const PROPERTY_RECORD *Record, UINT16 *Out) {
  if (Record == nullptr || Record->Length < sizeof(UINT16)) return FALSE;
  // Copied byte by byte rather than through a cast pointer, so the value need not be aligned in
  // the record.
  memcpy(Out, PropertyValue(Record), sizeof(UINT16));
  return TRUE;
}

BOOLEAN ReadPropertyFlag(const PROPERTY_RECORD *Record, UINT8 *Out) {
  if (Record == nullptr || Record->Length < 1) return FALSE;
  *Out = PropertyValue(Record)[0];
  return TRUE;
}

// --- Shared helpers ----------------------------------------------------------------------------

BOOLEAN ElementHasClassTag(CElement *Element, const CHAR16 *const *Tag) {
  // Null is accepted so that callers can pass the result of GetEventHandler directly.
  return Element != nullptr && Element->IsOwner(Tag);
}

// The search starts at the parent, so the widget's own handler is not found. Plain widgets without
// a handler, such as content widgets and row holders, are stepped over.
CWidget *FindHandlingAncestor(CWidget *Widget) {
  if (Widget == nullptr) return nullptr;
  for (CWidget *Ancestor = Widget->GetParent(); Ancestor != nullptr; Ancestor = Ancestor->GetParent()) {
    if (Ancestor->GetEventHandler() != nullptr) return Ancestor;
  }
  return nullptr;
}

// Unlike FindHandlingAncestor, this goes on past ancestors whose handler carries another tag.
CWidget *FindAncestorWithClassTag(CWidget *Widget, const CHAR16 *const *Tag) {
  if (Widget == nullptr) return nullptr;
  for (CWidget *Ancestor = Widget->GetParent(); Ancestor != nullptr; Ancestor = Ancestor->GetParent()) {
    if (ElementHasClassTag(Ancestor->GetEventHandler(), Tag)) return Ancestor;
  }
  return nullptr;
}

// --- CElementBase ------------------------------------------------------------------------------

CElementBase::CElementBase(CWidget *Parent)
    : PaddingX(30),
      PaddingY(30),
      FrameFillColor(0x80FFFFFF),
      FrameBorderColor(0xFF404040),
      FrameShadowColor(0xFF000000),
      FrameCornerRadius(5),
      FrameInset(10),
      DragFlag(0),
      ResizeFlag(0),
      FlingFlag(0),
      FlingScroller(DRAG_AXIS_BOTH),
      ContentWidget(nullptr) {
  CWidget *Visual = CreateWidget(Parent);
  // Without a widget the object stays usable but empty: ContentWidget remains null, and the
  // methods below test for that.
  if (Visual == nullptr) return;
  Visual->SetEventHandler(this);
  if (Parent != nullptr) Parent->ForwardToLayout(Visual);

  DragTracker.Target = Visual;
  DragTracker.AxisMode = DRAG_AXIS_BOTH;
  // All four bounds start open, so a drag is not limited until somebody sets them.
  DragTracker.MinX = DragTracker.MinY = DragTracker.MaxX = DragTracker.MaxY = TRACKER_NO_BOUND;
  ResizeTracker.Target = Visual;
  ResizeTracker.AxisMode = 2;
  ResizeTracker.MinWidth = ResizeTracker.MinHeight = TRACKER_NO_BOUND;
  ResizeTracker.MaxWidth = ResizeTracker.MaxHeight = TRACKER_NO_BOUND;
  FlingScroller.SetTarget(Visual);

  // The content widget is a child of the frame's widget, placed one padding in from the left and
  // top. OnWidthChanged and OnHeightChanged take two paddings off its size, which leaves the same
  // space on the far sides.
  ContentWidget = CreateWidget(Visual);
  if (ContentWidget != nullptr) {
    ContentWidget->SetClipChildren(1);
    ContentWidget->SetX(PaddingX);
    ContentWidget->SetY(PaddingY);
  }
  // The widget renders a surface of its own, so the element's drawing is called.
  Visual->SetHasContent(1);
}

CElementBase::~CElementBase() {
  // The fling's animation entry is cleared by the animation's own destructor.
}

// The memory is returned to the pool only when bit 0 of Flags is set, and only after the
// destructor has finished with it.
VOID CElementBase::DeletingDestructor(UINT32 Flags) {
  this->~CElementBase();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// A square or rounded rectangle, by the corner radius.
static VOID DrawFrameShape(SkCanvas *Canvas, const SkRect &Rect, INT32 Radius, const SkPaint &Paint) {
  if (Radius > 0) {
    Canvas->drawRoundRect(Rect, (SkScalar)Radius, (SkScalar)Radius, Paint);
  } else {
    Canvas->drawRect(Rect, Paint);
  }
}

// Draws from back to front: shadow, border, fill. Each part depends on its own widget flag, and
// PaintsNothing tests the same three, so a new part has to be added there too.
VOID CElementBase::Draw(CSurfaceCanvas *Surface) {
  if (Surface == nullptr || !Surface->HasPixels() || Widget == nullptr) return;
  SkCanvas *Canvas = &Surface->Canvas;
  const SkScalar Inset = (SkScalar)FrameInset;
  // The frame is drawn inside the widget by the inset on every side. With a widget of 200 by 100
  // and an inset of 3 it runs from (3, 3) to (197, 97), and the strip around it is left for the
  // shadow.
  const SkRect Frame = SkRect::MakeLTRB(Inset, Inset, (SkScalar)Widget->GetWidth() - Inset,
                                        (SkScalar)Widget->GetHeight() - Inset);
  SkPaint Paint;
  Paint.setAntiAlias(true);
  Paint.setTextSize(12);
  Paint.setStrokeMiter(4);
  Paint.setColor(0xFF000000);

  if (Widget->GetGlow() != 0) {
    // The blur reaches (inset - 2) beyond the frame; at 2 or less no filter is made.
    SkMaskFilter *Blur = nullptr;
    if (FrameInset - 2 > 0) {
      // An inset of 10 gives a blur of 8, and the 3 set by CWidgetBase gives 1. The outer style
      // paints outside the shape only, so the shadow does not darken the inside of the frame.
      Blur = SkBlurMaskFilter::Create((SkScalar)(FrameInset - 2), SkBlurMaskFilter::kOuter_BlurStyle);
    }
    Paint.setMaskFilter(Blur);
    // The paint holds its own reference by now, so the one from Create is dropped.
    if (Blur != nullptr) Blur->unref();
    Paint.setStyle(SkPaint::kFill_Style);
    Paint.setColor(FrameShadowColor);
    DrawFrameShape(Canvas, Frame, FrameCornerRadius, Paint);
    // The same paint draws the border and the fill; with the filter left in place they would be
    // blurred as well.
    Paint.setMaskFilter(nullptr);
  }
  // The stroke is centred on the frame's edge. The fill uses the same rectangle and comes later,
  // so it covers the inner half of the line.
  if (Widget->GetAuxFlag3() != 0) {
    Paint.setStyle(SkPaint::kStroke_Style);
    Paint.setStrokeWidth(1);
    Paint.setColor(FrameBorderColor);
    DrawFrameShape(Canvas, Frame, FrameCornerRadius, Paint);
  }
  if (Widget->GetAuxFlag4() != 0) {
    Paint.setStyle(SkPaint::kFill_Style);
    Paint.setColor(FrameFillColor);
    DrawFrameShape(Canvas, Frame, FrameCornerRadius, Paint);
  }
}

// False without a widget. True needs shadow, border and fill all switched off.
BOOLEAN CElementBase::PaintsNothing() {
  return Widget != nullptr && Widget->GetGlow() == 0 && Widget->GetAuxFlag3() == 0 &&
         Widget->GetAuxFlag4() == 0;
}

VOID CElementBase::OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // Drag comes before resize and resize before fling when several flags are set. OnPointerUp tests
  // in the same order, so a release reaches the tracker that saw the press; change both together.
  if (DragFlag != 0) {
    if (Widget != nullptr) Widget->BringToFront();
    DragTracker.OnPress();
  } else if (ResizeFlag != 0) {
    ResizeTracker.OnPress();
  } else if (FlingFlag != 0) {
    // A press halts the motion that an earlier release started.
    FlingScroller.Stop();
  } else {
    CElement::OnPointerDown(X, Y, Flags, Target);
  }
}

VOID CElementBase::OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (DragFlag != 0) {
    DragTracker.OnRelease();
    // A finished drag is also passed on to CElement, unlike the release of a resize or a fling.
    CElement::OnPointerUp(X, Y, Flags, Target);
  } else if (ResizeFlag != 0) {
    ResizeTracker.OnRelease();
  } else if (FlingFlag != 0) {
    FlingScroller.Fling();
  } else {
    CElement::OnPointerUp(X, Y, Flags, Target);
  }
}

INTN CElementBase::OnWidthChanged() {
  // A widget 300 wide with a padding of 30 leaves 240 for the content. With the padding of 0 that
  // CWidgetBase sets, the content takes the full width.
  if (Widget != nullptr && ContentWidget != nullptr) ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  return 0;
}

INTN CElementBase::OnHeightChanged() {
  if (Widget != nullptr && ContentWidget != nullptr) ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  return 0;
}

CDragTracker *CElementBase::GetDragTracker(CDragTracker *Out) {
  if (Out == nullptr) return nullptr;
  // The whole state, not the move interface (which belongs to the tracker it is in).
  const CDragTracker &T = DragTracker;
  // The fields are copied one by one, so a field added to the tracker must be added here too. The
  // caller gets a snapshot that does not follow later pointer movement.
  Out->Active = T.Active;
  Out->Target = T.Target;
  Out->AxisMode = T.AxisMode;
  Out->MinX = T.MinX;
  Out->MinY = T.MinY;
  Out->MaxX = T.MaxX;
  Out->MaxY = T.MaxY;
  Out->PressX = T.PressX;
  Out->PressY = T.PressY;
  Out->GrabOffsetX = T.GrabOffsetX;
  Out->GrabOffsetY = T.GrabOffsetY;
  Out->PointerSlot = T.PointerSlot;
  Out->PreviousSampleTime = T.PreviousSampleTime;
  Out->PreviousX = T.PreviousX;
  Out->PreviousY = T.PreviousY;
  Out->LastSampleTime = T.LastSampleTime;
  Out->LastX = T.LastX;
  Out->LastY = T.LastY;
  memcpy(Out->SamplesX, T.SamplesX, sizeof(T.SamplesX));
  memcpy(Out->SamplesY, T.SamplesY, sizeof(T.SamplesY));
  Out->RingIndex = T.RingIndex;
  Out->SampleCount = T.SampleCount;
  Out->ReleaseVelocityX = T.ReleaseVelocityX;
  Out->ReleaseVelocityY = T.ReleaseVelocityY;
  Out->ScaledFollow = T.ScaledFollow;
  return Out;
}

// --- CWidgetBase -------------------------------------------------------------------------------

VOID CPositionStepInterface::Step(UINT32 TargetId, double Progress) {
  // The animation knows only this interface; the call goes on to the widget that owns it, which
  // works out the new position.
  if (Owner != nullptr) Owner->AnimatePositionStep(Progress);
}

CWidgetBase::CWidgetBase(CWidget *Parent)
    : CElementBase(Parent),
      PositionStep(this),
      State(WIDGET_STATE_NORMAL),
      Hovered(0),
      HasFocusedImage(0),
      HasDisabledImage(0),
      HasHoverImage(0),
      HasHoverFocusedImage(0),
      Focused(0),
      Highlighted(0),
      Dimmed(0),
      Binding(nullptr),
      ValueKind(0),
      DataItemKind(0),
      ActivateCallback(nullptr),
      ValueText(nullptr),
      DataItem(nullptr),
      PropertyList(nullptr),
      TextColor(0xFF404040),
      FocusedTextColor(0),
      DisabledTextColor(0),
      HoverTextColor(0),
      HoverFocusedTextColor(0),
      BackgroundColor(0),
      FocusedBackgroundColor(0),
      DisabledBackgroundColor(0),
      HoverBackgroundColor(0),
      HoverFocusedBackgroundColor(0),
      HighlightTextColor(0),
      ImageFile(nullptr),
      FocusedImageFile(nullptr),
      DisabledImageFile(nullptr),
      HoverImageFile(nullptr),
      HoverFocusedImageFile(nullptr),
      KeptText(nullptr),
      KeptTextLength(0),
      FontSize(0),
      Font(nullptr),
      TextStyle(0),
      Orientation(0),
      ExtraExtent(0),
      MarginLeft(0),
      MarginTop(0),
      MarginRight(0),
      MarginBottom(0),
      ListMargin(0),
      ListGap(0),
      PositionAnimation(nullptr),
      MoveStartX(0),
      MoveStartY(0),
      MoveEndX(0),
      MoveEndY(0),
      MovedWidget(nullptr) {
  // The state colours of the looks' borders and fills (normal, focused, disabled, hover,
  // hover and focused); 0 keeps the frame of the previous look.
  static const UINT32 kStateColorDefaults[PROP_STATE_COLOR_COUNT] = {
      0xFFFFFFFF, 0xFFF2B700, 0x00000000, 0xFFF2B700, 0x00000000,
      0x33FFFFFF, 0x33FFFFFF, 0x0CFFFFFF, 0x33FFFFFF, 0x00000000};
  // The table holds five border colours followed by five fills, both in look order. RefreshColors
  // depends on this layout.
  memcpy(StateColors, kStateColorDefaults, sizeof(StateColors));
  for (UINT32 Slot = 0; Slot < WIDGET_IMAGE_SLOTS; Slot++) {
    ImageSlots[Slot].Id = 0;
    // Every slot gets its own copy of the GUID, because SetSlotSource overwrites it in place and
    // the destructor frees each one. A shared pointer would change all slots at once and be freed
    // twice.
    ImageSlots[Slot].Source = (EFI_GUID *)AllocateCopyPool(sizeof(EFI_GUID), &gToolkitImageSourceGuid);
  }

  // The base constructor has already run with a padding of 30 and placed the content widget by it.
  // The new values therefore need the content widget to be moved as well, which happens below.
  PaddingX = 0;
  PaddingY = 0;
  FrameFillColor = 0;
  FrameBorderColor = 0;
  FrameCornerRadius = 0;
  FrameInset = 3;

  PositionAnimation = new CAnimation(EaseCubic);
  if (PositionAnimation != nullptr) {
    PositionAnimation->Duration = 100;
    // Each step of the animation goes through PositionStep to AnimatePositionStep, which moves the
    // widget chosen by ScrollItemIntoFrame. One run takes 100 ms.
    PositionAnimation->Target = &PositionStep;
  }

  // Takes back the offset of 30 that the base constructor gave the content widget.
  if (ContentWidget != nullptr) {
    ContentWidget->SetHorizontalOffset(0);
    ContentWidget->SetVerticalOffset(0);
    ContentWidget->SetX(0);
    ContentWidget->SetY(0);
  }
  if (Widget != nullptr) {
    // The widget reacts to the pointer but draws no frame until the draw properties switch on
    // shadow, border or fill.
    Widget->SetAcceptsPointer(1);
    Widget->SetAuxFlag4(0);
    Widget->SetAuxFlag3(0);
    Widget->SetGlow(0);
  }
}

CWidgetBase::~CWidgetBase() {
  FreeAndNullPointer(&ValueText);
  if (DataItem != nullptr) {
    // The item is released by the kind stored at this moment, so DataItemKind has to match the
    // item that is bound.
    Formatter.ReleaseDataItem(DataItem, DataItemKind);
    DataItem = nullptr;
  }
  FreePropertyCopies();
  for (UINT32 Slot = 0; Slot < WIDGET_IMAGE_SLOTS; Slot++) FreeAndNullPointer(&ImageSlots[Slot].Source);
  if (PositionAnimation != nullptr) {
    // Stopped before it is deleted: the animation points at PositionStep, a member of this object,
    // and must not step into it once it is gone.
    StopAnimation(PositionAnimation);
    delete PositionAnimation;  // its destructor clears its entry in the service's table
    PositionAnimation = nullptr;
  }
}

VOID CWidgetBase::DeletingDestructor(UINT32 Flags) {
  this->~CWidgetBase();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// Each pointer is nulled as it is freed, so the call can be repeated; both ApplyProperties and the
// destructor use it.
VOID CWidgetBase::FreePropertyCopies() {
  FreeAndNullPointer(&KeptText);
  // Reset together with the text, so that the length does not describe a freed buffer.
  KeptTextLength = 0;
  FreeAndNullPointer(&ImageFile);
  FreeAndNullPointer(&HoverImageFile);
  FreeAndNullPointer(&HoverFocusedImageFile);
  FreeAndNullPointer(&FocusedImageFile);
  FreeAndNullPointer(&Font);
}

// --- Notifications -----------------------------------------------------------------------------

VOID CWidgetBase::NotifyAncestor(UINT32 Code) {
  // The notice goes to the nearest ancestor with a handler and no further. Whether it climbs on is
  // up to that handler's OnCommand.
  CWidget *Ancestor = FindHandlingAncestor(Widget);
  if (Ancestor != nullptr) Ancestor->OnCommand(Code);
}

VOID CWidgetBase::SetCursorImage(UINT16 ImageId) {
  // The pointer image changes only over a widget that can be acted on: it needs a callback, a
  // valid binding and the focusable flag. Over others the cursor stays as it is.
  if (ActivateCallback == nullptr || !IsValidBinding(Binding) || Widget == nullptr || Widget->GetFocusable() == 0) {
    return;
  }
  CWidget *Cursor = GetRepaintManager()->CursorWidget;
  if (Cursor != nullptr) Cursor->SetImageFromPackage(&gToolkitImageSourceGuid, ImageId);
}

VOID CWidgetBase::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // Moves keep coming while the pointer is inside; the flag lets the enter notice and the cursor
  // change happen once, until OnPointerLeave clears it.
  if (Hovered == 1) return;
  Hovered = 1;
  NotifyAncestor(WIDGET_NOTIFY_POINTER_ENTER);
  SetCursorImage(POINTER_IMAGE_HOVER);
}

VOID CWidgetBase::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  Hovered = 0;
  NotifyAncestor(WIDGET_NOTIFY_POINTER_LEAVE);
  SetCursorImage(POINTER_IMAGE_NORMAL);
}

VOID CWidgetBase::OnFocusIn() {
  Focused = 1;
  // Set before the notice is sent, because the ancestors read it to learn which widget to
  // remember.
  gLastFocusedWidget = Widget;
  NotifyAncestor(WIDGET_NOTIFY_FOCUS_IN);
}

VOID CWidgetBase::OnFocusOut() {
  // gLastFocusedWidget is left alone, so it goes on naming the last widget that took the focus or
  // a container above it.
  Focused = 0;
  NotifyAncestor(WIDGET_NOTIFY_FOCUS_OUT);
}

VOID CWidgetBase::OnCommand(UINT32 Code) {
  // These three codes are relayed to the next handling ancestor; any other code stops here unless
  // a derived class handles it.
  if (Code == WIDGET_CMD_SHOW_FOCUSED || Code == WIDGET_NOTIFY_FOCUS_IN || Code == WIDGET_NOTIFY_FOCUS_OUT) {
    NotifyAncestor(Code);
  }
}

VOID CWidgetBase::OnHighlightChanged() {
  // A copy of the widget's flag. CurrentLook counts it as focus only when its caller asks for
  // that.
  if (Widget != nullptr) Highlighted = Widget->GetHighlighted();
}

// Turns an action into a command for the containers above. Action 4, for example, goes up as
// WIDGET_CMD_DOWN, and a vertical list around this widget then moves its focus. An unlisted action
// returns FALSE and sends nothing.
BOOLEAN CWidgetBase::HandleKey(UINT32 Action) {
  UINT32 Command;
  switch (Action) {
    case 1: Command = WIDGET_CMD_LEFT; break;
    case 2: Command = WIDGET_CMD_RIGHT; break;
    case 3: Command = WIDGET_CMD_UP; break;
    case 4: Command = WIDGET_CMD_DOWN; break;
    case 5: Command = WIDGET_CMD_PAGE_UP; break;
    case 6: Command = WIDGET_CMD_PAGE_DOWN; break;
    case 7: Command = WIDGET_CMD_TAB; break;
    case 18: Command = WIDGET_CMD_HOME; break;
    case 19: Command = WIDGET_CMD_END; break;
    default: return FALSE;
  }
  if (Widget != nullptr) Widget->SendCommandUp(Command);
  return TRUE;
}

// --- Plain operations --------------------------------------------------------------------------

VOID CWidgetBase::Activate() {}

VOID CWidgetBase::SetBinding(VOID *Descriptor) {
  Binding = Descriptor;
}

VOID *CWidgetBase::GetBinding() {
  return Binding;
}

VOID CWidgetBase::SetValueKind(UINT32 Kind) {
  ValueKind = Kind;
}

// Set the kind to suit the bound item: releasing the old item uses the kind stored then, so
// changing it too early releases that item as the wrong kind.
VOID CWidgetBase::SetDataItemKind(UINT32 Kind) {
  DataItemKind = Kind;
}

VOID CWidgetBase::SetActivateCallback(WIDGET_ACTIVATE_CALLBACK Fn) {
  ActivateCallback = Fn;
}

VOID CWidgetBase::SetValueText(CHAR16 *Text, UINTN Length) {
  // The widget takes over the buffer and frees it later. Passing the same pointer again must not
  // free it, hence the comparison.
  if (ValueText != Text) FreeAndNullPointer(&ValueText);
  ValueText = Text;
}

VOID CWidgetBase::SetState(INT32 NewState) {
  State = NewState;
  if (Widget == nullptr) return;
  // Hidden means neither visible nor enabled, normal means both, and any other state is visible
  // but not enabled.
  Widget->SetVisible(NewState != WIDGET_STATE_HIDDEN ? 1 : 0);
  Widget->SetEnabled(NewState == WIDGET_STATE_NORMAL ? 1 : 0);
}

INT32 CWidgetBase::GetState() {
  return State;
}

VOID CWidgetBase::BindDataItem(VOID *Item) {
  // Binding the same item again does not release it; a different one, or null, releases the old
  // item first.
  if (DataItem != nullptr && DataItem != Item) Formatter.ReleaseDataItem(DataItem, DataItemKind);
  DataItem = Item;
}

VOID CWidgetBase::SetFocusable(UINT8 Flag) {
  if (Widget != nullptr) Widget->SetFocusable(Flag != 0 ? 1 : 0);
}

VOID CWidgetBase::RefreshFocusRegistration() {
  if (Widget == nullptr || Widget->GetFocusable() == 0) return;
  // Only focusable widgets are registered. The second argument tells whether the state is normal,
  // so call this again after a state change to bring the registration up to date.
  GetEventLoop()->RegisterFocusTarget(Widget, State == WIDGET_STATE_NORMAL);
}

CWidget *CWidgetBase::GetChildParent() {
  // The base offers no place for children; containers such as the vertical list return their row
  // holder instead.
  return nullptr;
}

CHAR16 CWidgetBase::GetLastKeyChar() {
  return GetEventLoop()->KeyRecord.UnicodeChar;
}

UINT16 CWidgetBase::GetLastKeyScanCode() {
  return GetEventLoop()->KeyRecord.ScanCode;
}

VOID CWidgetBase::FindFocusTarget(UINT32 Kind, CWidget **Out) {
  CEventLoop *Loop = GetEventLoop();
  // Every listener in use is asked, and all of them share one Out, so a later listener can replace
  // what an earlier one wrote. Empty slots are skipped.
  for (UINT32 Index = 0; Index < EVENT_LOOP_KEY_LISTENERS; Index++) {
    if (Loop->KeyListeners[Index] != nullptr) Loop->KeyListeners[Index]->FindTarget(Kind, Out);
  }
}

VOID CWidgetBase::ReorderFocusChain(CWidget *const *Widgets, UINT32 Count) {
  CEventLoop *Loop = GetEventLoop();
  for (UINT32 Index = 0; Index < EVENT_LOOP_KEY_LISTENERS; Index++) {
    // The same list goes to each listener, so their chains are kept in step. The two methods below
    // work alike, with After as the reference point.
    if (Loop->KeyListeners[Index] != nullptr) Loop->KeyListeners[Index]->ReorderTargets(Widgets, Count);
  }
}

VOID CWidgetBase::InsertIntoFocusChain(CWidget *After, CWidget *const *Widgets, UINT32 Count) {
  CEventLoop *Loop = GetEventLoop();
  for (UINT32 Index = 0; Index < EVENT_LOOP_KEY_LISTENERS; Index++) {
    if (Loop->KeyListeners[Index] != nullptr) Loop->KeyListeners[Index]->InsertTargetsAfter(After, Widgets, Count);
  }
}

VOID CWidgetBase::RemoveFromFocusChain(CWidget *After, CWidget *const *Widgets, UINT32 Count) {
  CEventLoop *Loop = GetEventLoop();
  for (UINT32 Index = 0; Index < EVENT_LOOP_KEY_LISTENERS; Index++) {
    if (Loop->KeyListeners[Index] != nullptr) Loop->KeyListeners[Index]->RemoveTargetsAfter(After, Widgets, Count);
  }
}

KEY_RECORD *CWidgetBase::GetLastKey(UINT32 Flag) {
  CEventLoop *Loop = GetEventLoop();
  // With Flag 1 the caller gets null when KeyCode is null; with other flags it gets the record in
  // any case.
  if (Flag == 1 && Loop->KeyCode == nullptr) return nullptr;
  // This points into the event loop's own record, so it is not the caller's to free, and its
  // contents change when the loop stores another key.
  return &Loop->KeyRecord;
}

// --- Looks -------------------------------------------------------------------------------------

UINT32 CWidgetBase::CurrentLook(BOOLEAN CountDimmed, BOOLEAN CountHighlighted) const {
  // Highlighting can stand in for the focus, but only for callers that ask for it.
  const BOOLEAN IsFocused = Focused != 0 || (CountHighlighted && Highlighted != 0);
  // Disabled outranks the rest: a disabled widget that is hovered and focused still looks
  // disabled. After that hover with focus is tested before each alone, or the combined look could
  // not be reached.
  if (State == WIDGET_STATE_DISABLED || (CountDimmed && Dimmed != 0)) return WIDGET_LOOK_DISABLED;
  if (Hovered != 0 && IsFocused) return WIDGET_LOOK_HOVER_FOCUSED;
  if (Hovered != 0) return WIDGET_LOOK_HOVER;
  if (IsFocused) return WIDGET_LOOK_FOCUSED;
  return WIDGET_LOOK_NORMAL;
}

VOID CWidgetBase::RefreshColors() {
  // The state colours are stored by look: border 1000 + look, fill 1005 + look.
  const UINT32 Look = CurrentLook(FALSE, FALSE);
  const UINT32 Border = StateColors[Look];
  const UINT32 Fill = StateColors[5 + Look];
  // A colour of 0 keeps the last one. With the defaults, going from focused to hover and focused
  // finds 0 and keeps the border 0xFFF2B700. An unchanged colour causes no redraw.
  if (Border != 0 && Border != FrameBorderColor) {
    FrameBorderColor = Border;
    if (Widget != nullptr) Widget->Invalidate();
  }
  if (Fill != 0 && Fill != FrameFillColor) {
    FrameFillColor = Fill;
    if (Widget != nullptr) Widget->Invalidate();
  }
}

BOOLEAN CWidgetBase::ShowLookImage(UINT32 Look) {
  // The bound protects both arrays below, which are indexed by the look without another test.
  if (Widget == nullptr || Look > WIDGET_LOOK_HOVER_FOCUSED) return FALSE;
  const WIDGET_IMAGE_SLOT &Slot = ImageSlots[Look];
  // A package image with an id comes first and the file GUID is the fallback. Id 0 means the slot
  // is not set. FALSE tells the caller that this look has no image.
  if (Slot.Id != 0 && Slot.Source != nullptr) {
    Widget->SetImageFromPackage(Slot.Source, Slot.Id);
    return TRUE;
  }
  // The order must follow the look numbers: normal, focused, disabled, hover, hover and focused.
  EFI_GUID *const Files[] = {ImageFile, FocusedImageFile, DisabledImageFile, HoverImageFile, HoverFocusedImageFile};
  if (Files[Look] != nullptr) {
    Widget->SetImageFromPackage(Files[Look], 0);
    return TRUE;
  }
  return FALSE;
}

BOOLEAN CWidgetBase::ReportToOwner(INT32 Event, VOID *Data, BOOLEAN AnyVisual) {
  if (ActivateCallback == nullptr || !IsValidBinding(Binding)) return FALSE;
  // AnyVisual lifts the need for a focusable widget, and even for a widget at all; the callback
  // and a valid binding are required either way.
  if (!AnyVisual && (Widget == nullptr || Widget->GetFocusable() == 0)) return FALSE;
  // The callback takes a pointer, so it gets a local copy; whatever it writes there is dropped.
  INT32 Code = Event;
  ActivateCallback(Binding, &Code, Data);
  return TRUE;
}

// --- Properties --------------------------------------------------------------------------------

VOID CWidgetBase::KeepImageFile(EFI_GUID **Field, const PROPERTY_RECORD *Record) {
  // The old image goes first, so a record too short for a GUID leaves the field null instead of
  // keeping the previous file.
  FreeAndNullPointer(Field);
  if (Record->Length < sizeof(EFI_GUID)) return;
  *Field = (EFI_GUID *)AllocateCopyPool(sizeof(EFI_GUID), PropertyValue(Record));
  if (*Field != nullptr && Widget != nullptr) Widget->SetImageFromPackage(*Field, 0);
}

VOID CWidgetBase::SetSlotSource(UINT32 Slot, const PROPERTY_RECORD *Record, BOOLEAN Load) {
  WIDGET_IMAGE_SLOT &Entry = ImageSlots[Slot];
  if (Entry.Source == nullptr || Record->Length == 0) return;
  // At most the 16 bytes of a GUID are copied.
  const UINTN Bytes = Record->Length < sizeof(EFI_GUID) ? Record->Length : sizeof(EFI_GUID);
  // A short record replaces only the leading bytes: with 4 bytes given, the other 12 keep what the
  // slot held before.
  memcpy(Entry.Source, PropertyValue(Record), Bytes);
  // Source and id may come in either order. If the id is first, the image is loaded from the
  // source the slot already has, and loaded again when the new source arrives.
  if (Load && Entry.Id != 0 && Widget != nullptr) Widget->SetImageFromPackage(Entry.Source, Entry.Id);
}

VOID CWidgetBase::SetSlotId(UINT32 Slot, const PROPERTY_RECORD *Record, BOOLEAN Load) {
  UINT16 Id;
  if (!ReadPropertyU16(Record, &Id)) return;
  WIDGET_IMAGE_SLOT &Entry = ImageSlots[Slot];
  // Id 0 is stored too; it marks the slot as unset for ShowLookImage, and nothing is loaded for
  // it.
  Entry.Id = Id;
  if (Load && Id != 0 && Entry.Source != nullptr && Widget != nullptr) Widget->SetImageFromPackage(Entry.Source, Id);
}

VOID CWidgetBase::ApplyOneProperty(const PROPERTY_RECORD *Record) {
  const UINT32 Id = Record->Id;
  UINT32 Value = 0;
  UINT8 Flag = 0;
  CWidget *Visual = Widget;
  if (Id >= PROP_STATE_COLOR_FIRST && Id < PROP_STATE_COLOR_FIRST + PROP_STATE_COLOR_COUNT) {
    // The id gives the index directly: 1006 is entry 6, the fill of the focused look.
    if (ReadPropertyU32(Record, &Value)) StateColors[Id - PROP_STATE_COLOR_FIRST] = Value;
    return;
  }
  if (Id >= PROP_ICON_SOURCE && Id < PROP_ICON_SOURCE + 5) {
    // Icon slots are only filled here, not loaded, so that an icon does not replace the widget's
    // own image.
    SetSlotSource(WIDGET_ICON_SLOT_NORMAL + (Id - PROP_ICON_SOURCE), Record, FALSE);
    return;
  }
  if (Id >= PROP_ICON_ID && Id < PROP_ICON_ID + 5) {
    SetSlotId(WIDGET_ICON_SLOT_NORMAL + (Id - PROP_ICON_ID), Record, FALSE);
    return;
  }
  switch (Id) {
    // The stored 32 bits are taken as signed, so 0xFFFFFFF6 places the widget at -10. As in the
    // cases below, a record that is too short changes nothing.
    case PROP_X: if (Visual != nullptr && ReadPropertyU32(Record, &Value)) Visual->SetX((INT32)Value); break;
    case PROP_Y: if (Visual != nullptr && ReadPropertyU32(Record, &Value)) Visual->SetY((INT32)Value); break;
    case PROP_WIDTH: if (Visual != nullptr && ReadPropertyU32(Record, &Value)) Visual->SetWidth((INT32)Value); break;
    case PROP_HEIGHT: if (Visual != nullptr && ReadPropertyU32(Record, &Value)) Visual->SetHeight((INT32)Value); break;
    case PROP_TEXT_COLOR:
      if (ReadPropertyU32(Record, &Value)) {
        TextColor = Value;
        // The normal colours are passed to the widget at once; those for the focused, hover and
        // disabled looks further down are only stored.
        if (Visual != nullptr) Visual->SetForegroundColor(Value);
      }
      break;
    case PROP_BACKGROUND_COLOR:
      if (ReadPropertyU32(Record, &Value)) {
        BackgroundColor = Value;
        if (Visual != nullptr) Visual->SetBackgroundColor(Value);
      }
      break;
    case PROP_TEXT: {
      FreeAndNullPointer(&KeptText);
      // Counted in whole characters: 11 bytes give 5, and the odd byte is dropped. A terminator
      // inside the record is counted too.
      KeptTextLength = Record->Length / sizeof(CHAR16);
      // A terminated copy, whether or not the record carries the terminator.
      KeptText = (CHAR16 *)AllocateZeroedPoolBuffer((KeptTextLength + 1) * sizeof(CHAR16));
      if (KeptText != nullptr) {
        memcpy(KeptText, PropertyValue(Record), KeptTextLength * sizeof(CHAR16));
      } else {
        // Keeps text and length in agreement when the allocation fails: no text, length 0.
        KeptTextLength = 0;
      }
      break;
    }
    case PROP_FONT:
      // A font record shorter than a GUID still clears the previous font.
      FreeAndNullPointer(&Font);
      if (Record->Length >= sizeof(EFI_GUID)) Font = (EFI_GUID *)AllocateCopyPool(sizeof(EFI_GUID), PropertyValue(Record));
      break;
    case PROP_FONT_SIZE: if (ReadPropertyU32(Record, &Value)) FontSize = Value; break;
    case PROP_TEXT_STYLE: if (ReadPropertyU32(Record, &Value)) TextStyle = Value; break;
    case PROP_IMAGE: KeepImageFile(&ImageFile, Record); break;
    case PROP_FOCUSED_IMAGE: KeepImageFile(&FocusedImageFile, Record); break;
    case PROP_HOVER_IMAGE: KeepImageFile(&HoverImageFile, Record); break;
    case PROP_HOVER_FOCUSED_IMAGE: KeepImageFile(&HoverFocusedImageFile, Record); break;
    case PROP_FOCUSED_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) FocusedTextColor = Value; break;
    case PROP_DISABLED_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) DisabledTextColor = Value; break;
    case PROP_HOVER_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) HoverTextColor = Value; break;
    case PROP_HOVER_FOCUSED_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) HoverFocusedTextColor = Value; break;
    case PROP_CONTENT_X:
      if (ReadPropertyU32(Record, &Value) && Visual != nullptr) {
        // The offset goes to the widget and to its content widget, which is moved by the same
        // amount so that both agree.
        Visual->SetHorizontalOffset((INT32)Value);
        if (ContentWidget != nullptr) {
          ContentWidget->SetHorizontalOffset((INT32)Value);
          ContentWidget->SetX((INT32)Value);
        }
      }
      break;
    case PROP_CONTENT_Y:
      if (ReadPropertyU32(Record, &Value) && Visual != nullptr) {
        Visual->SetVerticalOffset((INT32)Value);
        if (ContentWidget != nullptr) {
          ContentWidget->SetVerticalOffset((INT32)Value);
          ContentWidget->SetY((INT32)Value);
        }
      }
      break;
    case PROP_ALPHA: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetAlpha(Flag); break;
    case PROP_AUTO_HEIGHT: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetAutoHeight(Flag != 0); break;
    case PROP_AUTO_WIDTH: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetAutoWidth(Flag != 0); break;
    case PROP_AUTO_SIZE: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetAutoSize(Flag != 0); break;
    case PROP_FOCUSABLE: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetFocusable(Flag != 0); break;
    case PROP_FOCUSED_BACKGROUND_COLOR: if (ReadPropertyU32(Record, &Value)) FocusedBackgroundColor = Value; break;
    case PROP_HOVER_BACKGROUND_COLOR: if (ReadPropertyU32(Record, &Value)) HoverBackgroundColor = Value; break;
    case PROP_HOVER_FOCUSED_BACKGROUND_COLOR: if (ReadPropertyU32(Record, &Value)) HoverFocusedBackgroundColor = Value; break;
    case PROP_DISABLED_BACKGROUND_COLOR: if (ReadPropertyU32(Record, &Value)) DisabledBackgroundColor = Value; break;
    case PROP_ORIENTATION: if (ReadPropertyU32(Record, &Value)) Orientation = (INT32)Value; break;
    case PROP_EXTRA_EXTENT: if (ReadPropertyU32(Record, &Value)) ExtraExtent = (INT32)Value; break;
    case PROP_MARGIN_LEFT: if (ReadPropertyU32(Record, &Value)) MarginLeft = (INT32)Value; break;
    case PROP_MARGIN_TOP: if (ReadPropertyU32(Record, &Value)) MarginTop = (INT32)Value; break;
    case PROP_MARGIN_RIGHT: if (ReadPropertyU32(Record, &Value)) MarginRight = (INT32)Value; break;
    case PROP_MARGIN_BOTTOM: if (ReadPropertyU32(Record, &Value)) MarginBottom = (INT32)Value; break;
    case PROP_LIST_MARGIN: if (ReadPropertyU32(Record, &Value)) ListMargin = (INT32)Value; break;
    case PROP_LIST_GAP: if (ReadPropertyU32(Record, &Value)) ListGap = (INT32)Value; break;
    case PROP_TRACK_HIGHLIGHT: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetTrackHighlight(Flag != 0); break;
    case PROP_IMAGE_SOURCE: SetSlotSource(WIDGET_IMAGE_SLOT_NORMAL, Record, TRUE); break;
    case PROP_FOCUSED_IMAGE_SOURCE: SetSlotSource(WIDGET_IMAGE_SLOT_FOCUSED, Record, TRUE); break;
    case PROP_HOVER_IMAGE_SOURCE: SetSlotSource(WIDGET_IMAGE_SLOT_HOVER, Record, TRUE); break;
    case PROP_HOVER_FOCUSED_IMAGE_SOURCE: SetSlotSource(WIDGET_IMAGE_SLOT_HOVER_FOCUSED, Record, TRUE); break;
    case PROP_IMAGE_ID: SetSlotId(WIDGET_IMAGE_SLOT_NORMAL, Record, TRUE); break;
    case PROP_FOCUSED_IMAGE_ID: SetSlotId(WIDGET_IMAGE_SLOT_FOCUSED, Record, TRUE); break;
    case PROP_HOVER_IMAGE_ID: SetSlotId(WIDGET_IMAGE_SLOT_HOVER, Record, TRUE); break;
    case PROP_HOVER_FOCUSED_IMAGE_ID: SetSlotId(WIDGET_IMAGE_SLOT_HOVER_FOCUSED, Record, TRUE); break;
    // The three draw flags are the ones Draw and PaintsNothing read: AuxFlag4 for the fill,
    // AuxFlag3 for the border and Glow for the shadow. Any non-zero byte switches one on.
    case PROP_DRAW_BACKGROUND: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetAuxFlag4(Flag != 0); break;
    case PROP_DRAW_BORDER: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetAuxFlag3(Flag != 0); break;
    case PROP_DRAW_SHADOW: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetGlow(Flag != 0); break;
    case PROP_KEY_REDIRECT: if (Visual != nullptr && ReadPropertyFlag(Record, &Flag)) Visual->SetKeyRedirect(Flag != 0); break;
    case PROP_HIGHLIGHT_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) HighlightTextColor = Value; break;
    default: break;  // the classes' own ids, and ids nobody uses
  }
}

VOID CWidgetBase::ApplyProperties(PROPERTY_RECORD *List) {
  // Copies from the previous list are dropped first, so a text, font or image missing from the new
  // list disappears. Plain values such as colours and margins stay until a record replaces them.
  FreePropertyCopies();
  // The list is kept by pointer, not copied, so it remains the caller's and must outlive any later
  // use through this field.
  PropertyList = List;
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) ApplyOneProperty(Record);
}

// --- Fonts and images set by callers -----------------------------------------------------------

VOID CWidgetBase::SetFont(UINTN Length, const VOID *Guid) {
  // Null or a length of 0 therefore removes the font.
  FreeAndNullPointer(&Font);
  if (Guid == nullptr || Length == 0) return;
  // The key is compared as a GUID: shorter data is padded with zeros.
  Font = (EFI_GUID *)AllocateZeroedPoolBuffer(Length > sizeof(EFI_GUID) ? Length : sizeof(EFI_GUID));
  // All Length bytes are copied, which is why the buffer takes the larger size: 4 bytes go into 16
  // with 12 zeros behind them, and 20 bytes go into 20.
  if (Font != nullptr) memcpy(Font, Guid, Length);
}

// Stores the image of a look: a source and id, or (id 0) a firmware-volume file GUID.
static VOID StoreLookImage(WIDGET_IMAGE_SLOT *Slot, EFI_GUID **File, UINTN Length, const VOID *Data, UINT16 Id) {
  if (Id != 0) {
    // Without data the slot keeps its source and takes the new id alone.
    if (Slot->Source != nullptr && Data != nullptr) memcpy(Slot->Source, Data, sizeof(EFI_GUID));
    Slot->Id = Id;
    return;
  }
  // Reached with id 0 only. Missing data leaves the look without a file image.
  FreeAndNullPointer(File);
  if (Data == nullptr || Length == 0) return;
  *File = (EFI_GUID *)AllocateZeroedPoolBuffer(Length > sizeof(EFI_GUID) ? Length : sizeof(EFI_GUID));
  if (*File != nullptr) memcpy(*File, Data, Length);
}

// The image is stored but not shown; it appears when ShowLookImage next runs for this look. The
// hover and focus versions below work the same way.
VOID CWidgetBase::SetImage(UINTN Length, const VOID *Data, UINT16 Id) {
  StoreLookImage(&ImageSlots[WIDGET_IMAGE_SLOT_NORMAL], &ImageFile, Length, Data, Id);
}

VOID CWidgetBase::SetHoverImage(UINTN Length, const VOID *Data, UINT16 Id) {
  StoreLookImage(&ImageSlots[WIDGET_IMAGE_SLOT_HOVER], &HoverImageFile, Length, Data, Id);
}

VOID CWidgetBase::SetFocusImage(UINTN Length, const VOID *Data, UINT16 Id) {
  StoreLookImage(&ImageSlots[WIDGET_IMAGE_SLOT_FOCUSED], &FocusedImageFile, Length, Data, Id);
}

// --- Scrolling a row into view -----------------------------------------------------------------

VOID CWidgetBase::ScrollItemIntoFrame(CWidget *Target, CWidget *Item, CWidget *Frame, INT32 Margin, INT32 Axis,
                                      INT32 Mode) {
  // Axis 0 moves vertically and 1 horizontally. Mode 1 lines up the leading edges, top or left,
  // and mode 2 the trailing ones.
  if (Target != nullptr && Item != nullptr && Frame != nullptr && (Mode == 1 || Mode == 2) && (Axis == 0 || Axis == 1)) {
    // Read from the present position, so a scroll begun while another is running goes on from
    // there. The item's screen position is read at the same moment, so the sum below still holds.
    MoveStartX = Target->GetX();
    MoveStartY = Target->GetY();
    // The other axis ends where it starts and stays still during the animation.
    MoveEndX = MoveStartX;
    MoveEndY = MoveStartY;
    const BOOLEAN Vertical = Axis == 0;
    const INT32 Start = Vertical ? MoveStartY : MoveStartX;
    const INT32 ItemPos = Vertical ? Item->GetScreenY() : Item->GetScreenX();
    const INT32 ItemExtent = Vertical ? Item->GetHeight() : Item->GetWidth();
    const INT32 FramePos = Vertical ? Frame->GetScreenY() : Frame->GetScreenX();
    const INT32 FrameExtent = Vertical ? Frame->GetHeight() : Frame->GetWidth();
    // Shifts Target by the item's distance from the frame's edge, less the margin. Mode 1 with
    // start -200, margin 10, item at 60 and frame at 100 gives -150, so the item ends at 110. Mode
    // 2 with item bottom 540 and frame bottom 500 gives -250, so the bottom ends at 490.
    const INT32 End = Mode == 1 ? Start + Margin - ItemPos + FramePos
                                : Start - Margin - (ItemPos + ItemExtent) + (FramePos + FrameExtent);
    if (Vertical) {
      MoveEndY = End;
    } else {
      MoveEndX = End;
    }
    // Kept for the steps to come; the pointer is not owned, so Target has to live as long as the
    // animation can run.
    MovedWidget = Target;
  }
  // Other modes or axes restart the animation towards the previous end.
  if (PositionAnimation != nullptr) StartAnimation(PositionAnimation);
}

VOID CWidgetBase::ScrollItemIntoFrameNow(CWidget *Target, CWidget *Item, CWidget *Frame, INT32 Margin, INT32 Axis,
                                         INT32 Mode) {
  if (Target == nullptr || Item == nullptr || Frame == nullptr || (Mode != 1 && Mode != 2)) return;
  MoveStartX = Target->GetX();
  MoveStartY = Target->GetY();
  MoveEndX = MoveStartX;
  // The same sums as in ScrollItemIntoFrame, for the vertical axis.
  MoveEndY = Mode == 1 ? MoveStartY + Margin - Item->GetScreenY() + Frame->GetScreenY()
                       : MoveStartY - Margin - (Item->GetScreenY() + Item->GetHeight()) +
                             (Frame->GetScreenY() + Frame->GetHeight());
  // The shared move fields are set as well, so an animation still running heads for this new end
  // and does not drag the content back to the old one.
  MovedWidget = Target;
  Target->SetY(MoveEndY);
}

VOID CWidgetBase::AnimatePositionStep(double Progress) {
  // Null until the first scroll has chosen a widget.
  if (MovedWidget == nullptr) return;
  MovedWidget->SetX((INT32)((double)(MoveEndX - MoveStartX) * Progress + (double)MoveStartX));
  // Progress 0 gives the start and 1 the end. From -200 to -250, 0.5 gives -225; 0.25 gives
  // -212.5, which the cast cuts towards zero to -212.
  MovedWidget->SetY((INT32)((double)(MoveEndY - MoveStartY) * Progress + (double)MoveStartY));
}
