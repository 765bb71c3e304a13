// The two base classes of every widget and container that the front end's factory makes.
//
// CElementBase is an element (element.h) that owns a visual widget of its own, made under
// the parent it is given, and an inner content widget under that visual widget. It draws
// the frame of a widget (shadow, border, fill) and routes pointer presses and releases to
// one of three embedded motion helpers (a drag tracker, a resize tracker, a fling
// scroller) or else to the parent.
//
// CWidgetBase adds what the setup pages drive: a state (normal, disabled, hidden), hover,
// focus and highlight flags, a binding to its layout node, a value text and data item, an
// activate callback, the property list that configures it, the colours and images of the
// five looks (disabled, hovered and focused, hovered, focused, normal), the key-to-command
// mapping of the navigation keys, the notifications its ancestors hear when it gains or
// loses the focus or the pointer, and a 100 ms position animation that list containers use
// to scroll a row into view.
//
// The virtual operations keep the element's order (element.h) and then add their own in
// the order below. Widget classes override them and add theirs after RefreshColors.
//
// Field names follow the visual widget's own (widget.h): its shadow switch is Glow, its
// border and fill switches AuxFlag3 and AuxFlag4, its content insets HorizontalOffset and
// VerticalOffset, and what makes a widget render its own surface HasContent.
#pragma once

#include "engine/key_action.h"
#include "toolkit/element.h"
#include "toolkit/motion/animation.h"
#include "toolkit/motion/drag_tracker.h"
#include "toolkit/motion/fling_scroller.h"
#include "toolkit/value_formatter.h"
#include "toolkit/widget.h"
#include "uefi/uefi.h"

// --- States -------------------------------------------------------------------------------
#define WIDGET_STATE_NORMAL 0
#define WIDGET_STATE_DISABLED 1
#define WIDGET_STATE_HIDDEN 2

// --- Commands and notifications (given to CElement::OnCommand of an ancestor) -----------
// Containers re-order their children from their layout's item list and lay them out.
#define CMD_RELAYOUT 3
#define WIDGET_CMD_LEFT 0x9006
#define WIDGET_CMD_RIGHT 0x9007
#define WIDGET_CMD_UP 0x9008
#define WIDGET_CMD_DOWN 0x9009
// Sent by pages after they moved the focus: list containers scroll the last focused
// widget into view.
#define WIDGET_CMD_SHOW_FOCUSED 0x900C
#define WIDGET_CMD_TAB 0x900D
// Fold and unfold a tree node.
#define CMD_COLLAPSE 0x900E
#define CMD_EXPAND 0x900F
#define WIDGET_CMD_PAGE_UP 0x9010
#define WIDGET_CMD_PAGE_DOWN 0x9011
#define WIDGET_CMD_HOME 0x9012
#define WIDGET_CMD_END 0x9013
#define WIDGET_NOTIFY_FOCUS_IN 0x10001
#define WIDGET_NOTIFY_FOCUS_OUT 0x10002
#define WIDGET_NOTIFY_POINTER_ENTER 0x10003
#define WIDGET_NOTIFY_POINTER_LEAVE 0x10004
// Repaint and pass upwards (list containers).
#define CMD_REPAINT_UP 0x10009

// --- Activate-callback events (the i32 the callback's second argument points to) ----------
#define WIDGET_EVENT_ACTIVATE 9
#define WIDGET_EVENT_LIST_FOCUS 3
#define WIDGET_EVENT_LIST_DISMISSED 13
#define WIDGET_EVENT_PAGE_TICK 23
#define WIDGET_EVENT_FOCUS_GAINED 26
#define WIDGET_EVENT_FOCUS_LOST 27
#define WIDGET_EVENT_POINTER_ENTERED 28
#define WIDGET_EVENT_POINTER_LEFT 29
#define WIDGET_EVENT_FOCUS_MOVED 30
#define WIDGET_EVENT_EDIT_STARTED 31
#define WIDGET_EVENT_LABEL_CLICKED 32
// A navigation key (left or right) that no container along the focus path used; the
// owner reads the key from the event loop's key record.
#define WIDGET_EVENT_NAVIGATION_UNUSED 40
// Widgets with a popup of their own (date and time pickers) report its opening and closing
// as event 23 with a pointer to one of these codes.
#define EVENT_POPUP 23
#define POPUP_OPENED 3001
#define POPUP_CLOSED 3002

// --- Images of the toolkit's packaged-image source ------------------------------------------
// {CC5840D2-D8EA-459E-BAF4-349AC710EBBE}
#define TOOLKIT_IMAGE_SOURCE_GUID \
  {0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}}
extern const EFI_GUID gToolkitImageSourceGuid;
#define POINTER_IMAGE_NORMAL 2560
#define POINTER_IMAGE_HOVER 2561

// --- Property ids --------------------------------------------------------------------------
#define PROP_X 301
#define PROP_Y 302
#define PROP_WIDTH 303
#define PROP_HEIGHT 304
#define PROP_TEXT_COLOR 305
#define PROP_BACKGROUND_COLOR 306
#define PROP_TEXT 308
#define PROP_FONT 309
#define PROP_FONT_SIZE 310
#define PROP_TEXT_STYLE 312
#define PROP_IMAGE 313
#define PROP_FOCUSED_TEXT_COLOR 314
#define PROP_DISABLED_TEXT_COLOR 315
#define PROP_HOVER_TEXT_COLOR 316
#define PROP_HOVER_FOCUSED_TEXT_COLOR 317
#define PROP_CONTENT_X 322
#define PROP_CONTENT_Y 323
#define PROP_FOCUSED_IMAGE 324
#define PROP_HOVER_IMAGE 326
#define PROP_HOVER_FOCUSED_IMAGE 327
#define PROP_ALPHA 329
#define PROP_AUTO_HEIGHT 330
#define PROP_AUTO_WIDTH 331
#define PROP_AUTO_SIZE 332
#define PROP_FOCUSABLE 335
#define PROP_FOCUSED_BACKGROUND_COLOR 336
#define PROP_HOVER_BACKGROUND_COLOR 337
#define PROP_HOVER_FOCUSED_BACKGROUND_COLOR 338
#define PROP_DISABLED_BACKGROUND_COLOR 339
#define PROP_ORIENTATION 340
#define PROP_EXTRA_EXTENT 341
#define PROP_MARGIN_LEFT 342
#define PROP_MARGIN_TOP 343
#define PROP_MARGIN_RIGHT 344
#define PROP_MARGIN_BOTTOM 345
#define PROP_LIST_MARGIN 346
#define PROP_LIST_GAP 347
#define PROP_TRACK_HIGHLIGHT 366
#define PROP_IMAGE_SOURCE 367
#define PROP_FOCUSED_IMAGE_SOURCE 368
#define PROP_HOVER_IMAGE_SOURCE 370
#define PROP_HOVER_FOCUSED_IMAGE_SOURCE 371
#define PROP_IMAGE_ID 372
#define PROP_FOCUSED_IMAGE_ID 373
#define PROP_HOVER_IMAGE_ID 375
#define PROP_HOVER_FOCUSED_IMAGE_ID 376
// 377-381: icon sources of the normal, focused, hover, hover-and-focused and disabled look;
// 382-386 their ids.
#define PROP_ICON_SOURCE 377
#define PROP_ICON_ID 382
#define PROP_DRAW_BACKGROUND 393
#define PROP_DRAW_BORDER 394
#define PROP_DRAW_SHADOW 395
#define PROP_KEY_REDIRECT 409
// State colours: border then fill of the normal, focused, disabled, hover and
// hover-and-focused looks (1000-1004 borders, 1005-1009 fills).
#define PROP_STATE_COLOR_FIRST 1000
#define PROP_STATE_COLOR_COUNT 10
#define PROP_HIGHLIGHT_TEXT_COLOR 1024

// One entry of a widget's property list: the value bytes follow the record. Numbers and
// colours are 4 little-endian bytes, image ids 2, flags 1, GUIDs 16, texts UCS-2 units
// with the length counting bytes.
typedef struct _PROPERTY_RECORD {
  UINT32 Id;
  UINT16 Length;
  struct _PROPERTY_RECORD *Next;
  // UINT8 Value[Length] follows
} PROPERTY_RECORD;

static inline const UINT8 *PropertyValue(const PROPERTY_RECORD *Record) {
  return (const UINT8 *)(Record + 1);
}

// Appends a record holding a copy of the value at the end of the list (*Head null: the
// record becomes the head). EFI_OUT_OF_RESOURCES when it cannot be allocated.
EFI_STATUS AppendWidgetProperty(PROPERTY_RECORD **Head, UINT32 Id, UINT16 Length, const VOID *Value);
// Frees every record of the list and clears the head.
VOID FreeWidgetProperties(PROPERTY_RECORD **Head);
// The value of a record read at a width: false (and *Out untouched) when the record is
// shorter than that width.
BOOLEAN ReadPropertyU32(const PROPERTY_RECORD *Record, UINT32 *Out);
BOOLEAN ReadPropertyU16(const PROPERTY_RECORD *Record, UINT16 *Out);
BOOLEAN ReadPropertyFlag(const PROPERTY_RECORD *Record, UINT8 *Out);

// --- Shared globals ------------------------------------------------------------------------
// The screen's scale factors (screen width / 1024 and height / 768; 1.0 until the front end
// sets them at setup start). Design sizes are multiplied by them and truncated.
extern float gScaleX;
extern float gScaleY;
static inline INT32 ScaleX(INT32 Value) { return (INT32)((float)Value * gScaleX); }
static inline INT32 ScaleY(INT32 Value) { return (INT32)((float)Value * gScaleY); }

// The visual widget that last took the keyboard focus (containers replace it by their own
// visual when they pass the focus-in notification on, so their ancestors see them).
extern CWidget *gLastFocusedWidget;

// Class tags: containers keep the address of their tag in their owner field; IsOwner with
// it answers whether an element is of the class.
extern const CHAR16 *const gTreeNodeContainerTag;        // "CTreeNodeContainer"
extern const CHAR16 *const gVerticalListContainerTag;    // "CVerticalListContainer"
extern const CHAR16 *const gHorizontalListContainerTag;  // "CHorizontalListContainer"
extern const CHAR16 *const gPageContainerTag;            // "CPageContainer"
extern const CHAR16 *const gVaroSetupPageContainerTag;   // "CVaroSetupPageContainer"
// True when the element is of the class the tag names (null is never).
BOOLEAN ElementHasClassTag(CElement *Element, const CHAR16 *const *Tag);

// The nearest ancestor of Widget (starting at its parent) that has an event handler, or
// null.
CWidget *FindHandlingAncestor(CWidget *Widget);

// The constructors leave Widget null when the pool cannot hold the visual widget; every
// operation then does nothing.
class CElementBase : public CElement {
 public:
  explicit CElementBase(CWidget *Parent);

  // The frame: shadow (visual's Glow), border (AuxFlag3), fill (AuxFlag4).
  VOID Draw(CSurfaceCanvas *Surface) override;
  // True while none of the three frame parts is on (a class that draws more says false).
  BOOLEAN PaintsNothing() override;
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  // The content widget follows the visual's size less twice the padding.
  INTN OnWidthChanged() override;
  INTN OnHeightChanged() override;
  VOID DeletingDestructor(UINT32 Flags) override;

  // Writes a copy of the drag tracker's state to Out and returns Out.
  virtual CDragTracker *GetDragTracker(CDragTracker *Out);  // 39

  INT32 PaddingX;
  INT32 PaddingY;
  UINT32 FrameFillColor;
  UINT32 FrameBorderColor;
  UINT32 FrameShadowColor;
  INT32 FrameCornerRadius;
  INT32 FrameInset;
  UINT8 DragFlag;
  UINT8 ResizeFlag;
  UINT8 FlingFlag;
  CDragTracker DragTracker;
  CResizeTracker ResizeTracker;
  CFlingScroller FlingScroller;
  CWidget *ContentWidget;

 protected:
  ~CElementBase() override;
};

// The activate callback: (binding, pointer to the event code, pointer to data or null).
typedef VOID (*WIDGET_ACTIVATE_CALLBACK)(VOID *Binding, INT32 *EventCode, VOID *Data);

// A binding of null or all ones means none.
static inline BOOLEAN IsValidBinding(const VOID *Binding) {
  return Binding != nullptr && Binding != (const VOID *)~(UINTN)0;
}

// Image-source slots: 0-4 the looks' images (normal, focused, disabled, hover,
// hover-and-focused), 5-9 the looks' icons (normal, focused, hover, hover-and-focused,
// disabled).
#define WIDGET_IMAGE_SLOTS 10
#define WIDGET_IMAGE_SLOT_NORMAL 0
#define WIDGET_IMAGE_SLOT_FOCUSED 1
#define WIDGET_IMAGE_SLOT_DISABLED 2
#define WIDGET_IMAGE_SLOT_HOVER 3
#define WIDGET_IMAGE_SLOT_HOVER_FOCUSED 4
#define WIDGET_ICON_SLOT_NORMAL 5
#define WIDGET_ICON_SLOT_FOCUSED 6
#define WIDGET_ICON_SLOT_HOVER 7
#define WIDGET_ICON_SLOT_HOVER_FOCUSED 8
#define WIDGET_ICON_SLOT_DISABLED 9

// The looks, in the order in which they are tested.
#define WIDGET_LOOK_NORMAL 0
#define WIDGET_LOOK_FOCUSED 1
#define WIDGET_LOOK_DISABLED 2
#define WIDGET_LOOK_HOVER 3
#define WIDGET_LOOK_HOVER_FOCUSED 4

typedef struct {
  UINT16 Id;
  EFI_GUID *Source;  // allocated, TOOLKIT_IMAGE_SOURCE_GUID at birth; null when it failed
} WIDGET_IMAGE_SLOT;

class CWidgetBase;

// The position animation's target: each step moves the recorded widget.
class CPositionStepInterface : public CAnimationTarget {
 public:
  explicit CPositionStepInterface(CWidgetBase *Owner) : Owner(Owner) {}
  VOID Start(UINT32 TargetId) override {}
  VOID End(UINT32 TargetId) override {}
  VOID Step(UINT32 TargetId, double Progress) override;

  CWidgetBase *Owner;
};

class CWidgetBase : public CElementBase {
 public:
  explicit CWidgetBase(CWidget *Parent);

  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;
  // Navigation actions become widget commands sent up from the visual; true for those.
  BOOLEAN HandleKey(UINT32 Action) override;
  VOID OnFocusIn() override;
  VOID OnFocusOut() override;
  // WIDGET_CMD_SHOW_FOCUSED and the focus notifications go on to the nearest ancestor
  // with a handler; every other code is dropped.
  VOID OnCommand(UINT32 Code) override;
  VOID OnHighlightChanged() override;
  VOID DeletingDestructor(UINT32 Flags) override;

  virtual VOID Activate();                                         // 40
  virtual VOID ApplyProperties(PROPERTY_RECORD *List);             // 41
  virtual VOID SetBinding(VOID *Descriptor);                       // 42
  virtual VOID *GetBinding();                                      // 43
  virtual VOID SetValueKind(UINT32 Kind);                          // 44
  virtual VOID SetDataItemKind(UINT32 Kind);                       // 45
  virtual VOID SetActivateCallback(WIDGET_ACTIVATE_CALLBACK Fn);   // 46
  // Takes ownership of Text (freed when replaced and at destruction).
  virtual VOID SetValueText(CHAR16 *Text, UINTN Length);           // 47
  virtual VOID SetState(INT32 NewState);                           // 48
  virtual INT32 GetState();                                        // 49
  // Releases the bound item (by the widget's data item kind) and keeps the new one.
  virtual VOID BindDataItem(VOID *Item);                           // 50
  virtual VOID SetFocusable(UINT8 Flag);                           // 51
  virtual VOID RefreshFocusRegistration();                         // 52
  // The widget under which the factory puts child widgets: none in the base.
  virtual CWidget *GetChildParent();                               // 53
  virtual CHAR16 GetLastKeyChar();                                 // 54
  virtual UINT16 GetLastKeyScanCode();                             // 55
  virtual VOID FindFocusTarget(UINT32 Kind, CWidget **Out);        // 56
  virtual VOID ReorderFocusChain(CWidget *const *Widgets, UINT32 Count);                     // 57
  virtual VOID InsertIntoFocusChain(CWidget *Widget, CWidget *const *Widgets, UINT32 Count);  // 58
  virtual VOID RemoveFromFocusChain(CWidget *Widget, CWidget *const *Widgets, UINT32 Count);  // 59
  // The event loop's last key record; null when Flag is 1 and the key-code protocol is
  // not open.
  virtual KEY_RECORD *GetLastKey(UINT32 Flag);                     // 60
  virtual VOID RefreshColors();                                    // 61

  // Records a move of Target so that Item lies Margin pixels inside Frame's near edge
  // (mode 1) or far edge (mode 2) on the axis (0 vertical, 1 horizontal), and starts the
  // 100 ms position animation towards it.
  VOID ScrollItemIntoFrame(CWidget *Target, CWidget *Item, CWidget *Frame, INT32 Margin, INT32 Axis,
                           INT32 Mode);
  // The same on the vertical axis, applied at once without animation.
  VOID ScrollItemIntoFrameNow(CWidget *Target, CWidget *Item, CWidget *Frame, INT32 Margin,
                              INT32 Axis, INT32 Mode);
  VOID AnimatePositionStep(double Progress);
  // Keeps an allocated copy of the font key bytes.
  VOID SetFont(UINTN Length, const VOID *Guid);
  // With a non-zero id the 16 bytes go into the look's image-source slot and the id is
  // kept; with id 0 an allocated copy of Length bytes becomes the look's image file. They
  // only store; the class shows the image.
  VOID SetImage(UINTN Length, const VOID *Data, UINT16 Id);
  VOID SetHoverImage(UINTN Length, const VOID *Data, UINT16 Id);
  VOID SetFocusImage(UINTN Length, const VOID *Data, UINT16 Id);

  // The look the state, hover and focus flags select, in the order of tests (disabled,
  // hover and focused, hover, focused, normal). CountDimmed and CountHighlighted say
  // whether the dimmed flag counts as disabled and the highlighted flag as focused.
  UINT32 CurrentLook(BOOLEAN CountDimmed, BOOLEAN CountHighlighted) const;
  // Calls the activate callback with the event and data when a callback is set, the
  // binding is valid and (unless AnyVisual) the visual is focusable; true when called.
  BOOLEAN ReportToOwner(INT32 Event, VOID *Data, BOOLEAN AnyVisual = FALSE);
  // Loads the image of a look's image slot or image file into the visual (nothing when
  // the look has neither); true when an image was set.
  BOOLEAN ShowLookImage(UINT32 Look);

  CPositionStepInterface PositionStep;
  INT32 State;
  INT32 Hovered;
  UINT8 HasFocusedImage;
  UINT8 HasDisabledImage;
  UINT8 HasHoverImage;
  UINT8 HasHoverFocusedImage;
  UINT8 Focused;
  UINT8 Highlighted;
  // Set by pages to give the disabled look without disabling (the button of the current
  // choice, for example).
  UINT8 Dimmed;
  VOID *Binding;
  UINT32 ValueKind;
  UINT32 DataItemKind;
  WIDGET_ACTIVATE_CALLBACK ActivateCallback;
  CHAR16 *ValueText;
  VOID *DataItem;
  PROPERTY_RECORD *PropertyList;
  UINT32 TextColor;
  UINT32 FocusedTextColor;
  UINT32 DisabledTextColor;
  UINT32 HoverTextColor;
  UINT32 HoverFocusedTextColor;
  UINT32 BackgroundColor;
  UINT32 FocusedBackgroundColor;
  UINT32 DisabledBackgroundColor;
  UINT32 HoverBackgroundColor;
  UINT32 HoverFocusedBackgroundColor;
  UINT32 StateColors[PROP_STATE_COLOR_COUNT];
  UINT32 HighlightTextColor;
  // Image files (allocated 16-byte firmware-volume file GUIDs), by look.
  EFI_GUID *ImageFile;
  EFI_GUID *FocusedImageFile;
  EFI_GUID *DisabledImageFile;
  EFI_GUID *HoverImageFile;
  EFI_GUID *HoverFocusedImageFile;
  WIDGET_IMAGE_SLOT ImageSlots[WIDGET_IMAGE_SLOTS];
  CHAR16 *KeptText;  // PROP_TEXT, terminated copy
  UINTN KeptTextLength;  // UCS-2 units
  UINT32 FontSize;
  EFI_GUID *Font;
  UINT32 TextStyle;
  CValueFormatter Formatter;
  INT32 Orientation;
  INT32 ExtraExtent;
  INT32 MarginLeft;
  INT32 MarginTop;
  INT32 MarginRight;
  INT32 MarginBottom;
  INT32 ListMargin;
  INT32 ListGap;
  CAnimation *PositionAnimation;
  INT32 MoveStartX;
  INT32 MoveStartY;
  INT32 MoveEndX;
  INT32 MoveEndY;
  CWidget *MovedWidget;

 protected:
  ~CWidgetBase() override;

 private:
  VOID FreePropertyCopies();
  VOID ApplyOneProperty(const PROPERTY_RECORD *Record);
  VOID SetSlotSource(UINT32 Slot, const PROPERTY_RECORD *Record, BOOLEAN Load);
  VOID SetSlotId(UINT32 Slot, const PROPERTY_RECORD *Record, BOOLEAN Load);
  VOID KeepImageFile(EFI_GUID **Field, const PROPERTY_RECORD *Record);
  VOID NotifyAncestor(UINT32 Code);
  VOID SetCursorImage(UINT16 ImageId);
};

// Looks up the first ancestor of Widget (from its parent up) whose event handler carries
// the class tag; null when none does.
CWidget *FindAncestorWithClassTag(CWidget *Widget, const CHAR16 *const *Tag);
