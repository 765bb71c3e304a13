// The visual node of the toolkit's retained widget tree.
//
// A CWidget holds geometry, colours and flags (its properties), its children in drawing
// order (later children on top), an optional render surface with its own content, an
// optional snapshot of its whole subtree, listeners and a layout object; its behaviour is
// the CElement attached to it (element.h). The operations come in the order of the
// widget's operation table: 92 operations, then the 52 property get/set pairs.
//
// Counting: a widget is born with one reference. Made under a parent, it is owned by the
// parent alone (the parent's child list holds that reference); a root is owned by its
// creator, who destroys it with DeletingDestructor(1). Removing a child from its parent
// releases it. Layout objects and listeners attached to a widget are counted by it.
//
// Drawing is in two steps that the repaint manager runs (repaint_manager.h):
// PrepareRender re-renders the surfaces of the widgets whose content changed, and Draw
// composes the tree into the back buffer inside the dirty rectangles.
#pragma once

#include "common/pool.h"
#include "gfx/gfx.h"
#include "toolkit/element.h"
#include "uefi/uefi.h"

class CSurfaceCanvas;
class CWidget;

// Listener events (the value given to FireListeners). The values are bit patterns, not
// bit numbers: a listener hears every event that shares a bit with its mask, so a mask of
// 16 also hears 17 and 18.
#define WIDGET_EVENT_X_CHANGED 1
#define WIDGET_EVENT_Y_CHANGED 2
#define WIDGET_EVENT_WIDTH_CHANGED 4
#define WIDGET_EVENT_HEIGHT_CHANGED 8
#define WIDGET_EVENT_CHANGED 16
#define WIDGET_EVENT_RAISED 17
#define WIDGET_EVENT_LAYOUT 18

// Alignment modes of HorizontalAlign and VerticalAlign.
#define WIDGET_ALIGN_OFFSET 0    // at the offset from the near edge
#define WIDGET_ALIGN_CENTRE 1    // centred in the parent
#define WIDGET_ALIGN_FAR_EDGE 2  // at the offset from the far edge
#define WIDGET_ALIGN_NONE 3      // left where it is (the default)

// An object that can listen to a widget: add-reference, release and notify (the deferred
// update nodes of deferred_updates.h are such listeners; notify schedules them).
class CWidgetListener {
 public:
  virtual VOID AddRef() = 0;
  virtual VOID Release() = 0;
  virtual VOID Schedule() = 0;

 protected:
  ~CWidgetListener() {}
};

typedef struct {
  CWidgetListener *Object;  // null: a free entry
  UINT64 Mask;
} WIDGET_LISTENER;

// A layout object attached to a widget: lays out its children, hears of children added
// and removed, and is counted by the widget that holds it.
class CLayoutObject {
 public:
  virtual VOID Layout(CWidget *Widget) = 0;
  virtual VOID Attach(CWidget *Widget, CWidget *Child) = 0;
  virtual VOID Detach(CWidget *Widget, CWidget *Child) = 0;
  virtual VOID AddRef() = 0;
  virtual VOID Release() = 0;
  // Re-links the widget's children in the order of the layout's item list and lays them
  // out; false for a layout without an item list (it changed nothing).
  virtual BOOLEAN ApplyItemOrder(CWidget *Widget) { return FALSE; }

 protected:
  ~CLayoutObject() {}
};

// Capacity steps of a widget's listener table.
#define WIDGET_LISTENER_TABLE_STEP 100

// Declares a property whose setter only stores the value.
#define WIDGET_PLAIN_PROPERTY(Type, Name) \
  virtual Type Get##Name() {              \
    return Name;                          \
  }                                       \
  virtual VOID Set##Name(Type Value) {    \
    Name = Value;                         \
  }

class CWidget : public CPoolAllocated {
 public:
  // A widget with the default properties; with a parent it becomes the parent's last
  // child, owned by the parent, with the parent's foreground colour.
  explicit CWidget(CWidget *Parent);

  // --- The widget's own virtual entries, in table order -----------------------------
  // The ReservedN entries (59, 70, 71, 86-89) are unused positions kept so that every later
  // entry keeps its place; nothing calls them and they do nothing.
  virtual VOID DeletingDestructor(UINT32 Flags);  // 0
  virtual INT32 GetScreenX();                     // 1
  virtual INT32 GetScreenY();                     // 2
  // Comparators for sorting by screen position: positive when Other lies further right
  // (further down) than this widget.
  virtual INT32 CompareByScreenX(CWidget *Other);  // 3
  virtual INT32 CompareByScreenY(CWidget *Other);  // 4
  // Own Alpha times every ancestor's, divided by 255 at each step.
  virtual UINT8 GetEffectiveAlpha();  // 5
  virtual CWidget *GetParent();       // 6
  // Stores the parent and anchors the widget to it (or to its content widget).
  virtual VOID SetParent(CWidget *NewParent);  // 7
  virtual CElement *GetEventHandler();         // 8
  // Attaches an element and calls its SetWidget with this widget; null detaches it
  // without a call.
  virtual VOID SetEventHandler(CElement *Element);  // 9
  // Links the child last (drawn on top), parents it here and takes a reference; a child
  // of another widget is taken from it first.
  virtual CWidget *AppendChild(CWidget *Child);  // 10
  // The layout object's child-added operation with Argument, when a layout is set.
  virtual VOID ForwardToLayout(CWidget *Argument);  // 11
  // Unlinks a child, unparents it, tells the layout object and releases the child.
  virtual VOID RemoveChild(CWidget *Child);     // 12
  virtual VOID MoveChildToEnd(CWidget *Child);  // 13
  // Moves this widget behind its last sibling (drawn on top) and fires WIDGET_EVENT_RAISED,
  // even when it already was the last child.
  virtual VOID BringToFront();                    // 14
  virtual VOID MoveChildToStart(CWidget *Child);  // 15
  virtual VOID SendToBack();                      // 16
  // The repaint manager's AddDirtyRect of this widget.
  virtual VOID InvalidateRect();  // 17
  // Sets needs-render and asks the repaint manager for a repaint pass.
  virtual VOID Invalidate();  // 18
  // Renders this widget's surface when needed, then the children's.
  virtual VOID PrepareRender();  // 19
  // Composes the subtree into Canvas within the Count screen rectangles, clipped to
  // Bounds. Canvas pixel (0, 0) stands for screen point (Dx, Dy).
  virtual VOID Draw(SkCanvas *Canvas, INT32 Count, const SkRect *Rectangles, const SkRect &Bounds,
                    INT32 Dx, INT32 Dy);  // 20
  // Fires WIDGET_EVENT_CHANGED, then marks the widget for rendering.
  virtual VOID OnChanged();                                                    // 21
  virtual VOID MarkCacheStale();                                               // 22
  virtual BOOLEAN NeedsRender();                                               // 23
  virtual CWidgetListener *AddListener(CWidgetListener *Object, UINT64 Mask);  // 24
  virtual VOID RemoveListener(CWidgetListener *Object);                        // 25
  virtual VOID FireListeners(UINT64 Event);                                    // 26
  // Frees the render surfaces of this subtree (needs-render is set where one existed).
  virtual VOID ReleaseCache();  // 27
  // True (and the cache released) when hidden or entirely outside the root's area.
  virtual BOOLEAN IsOffScreen();              // 28
  virtual SkRect GetScreenBounds();           // 29
  virtual CSurfaceCanvas *GetCacheSurface();  // 30
  // Turns HasContent on, creates the surface when missing and returns its pixels.
  virtual VOID *LockCachePixels();                          // 31
  virtual BOOLEAN ContainsScreenPoint(INT32 Px, INT32 Py);  // 32
  virtual BOOLEAN IsOnScreen();                             // 33
  virtual CWidget *GetNextSibling();                        // 34
  virtual VOID SetNextSibling(CWidget *Widget);             // 35
  virtual CWidget *GetPreviousSibling();                    // 36
  virtual VOID SetPreviousSibling(CWidget *Widget);         // 37
  virtual CWidget *GetFirstChild();                         // 38
  virtual VOID SetFirstChild(CWidget *Widget);              // 39
  virtual CWidget *GetLastChild();                          // 40
  virtual VOID SetLastChild(CWidget *Widget);               // 41
  // This widget when its Id matches, else the first match depth-first; null when none.
  virtual CWidget *FindById(INT32 WantedId);        // 42
  virtual UINTN GetHandlerValue();                  // 43
  virtual VOID SetHandlerValue(UINTN Value);        // 44
  virtual VOID *GetHandlerCallback();               // 45
  virtual VOID SetHandlerCallback(VOID *Callback);  // 46
  virtual VOID OnFocusIn();                         // 47
  virtual VOID OnFocusOut();                        // 48
  virtual VOID MoveIntoClippingAncestor();          // 49
  // Finds the innermost visible widget of the subtree that contains the screen point;
  // with PointerOnly, descendants count only when they have AcceptsPointer. Null when
  // nothing matches.
  virtual CWidget *HitTest(INT32 Px, INT32 Py, BOOLEAN PointerOnly);  // 50
  // The nearest ancestor with ClipChildren, else the repaint manager's root.
  virtual CWidget *GetClippingAncestor();                   // 51
  virtual VOID AutoSizeToChildren();                        // 52
  virtual INTN UpdateLayout(BOOLEAN Relayout);              // 53
  virtual VOID RequestLayout();                             // 54
  virtual CLayoutObject *GetLayout();                       // 55
  virtual CLayoutObject *SetLayout(CLayoutObject *Object);  // 56
  virtual VOID BroadcastCommand(UINT32 Code);               // 57
  virtual VOID OnCommand(UINT32 Code);                      // 58
  virtual VOID Reserved59();                                // 59
  // Walks up from the parent and hands the code to the first widget that has an element;
  // widgets further up do not see it.
  virtual VOID SendCommandUp(UINT32 Code);                                              // 60
  virtual CWidget *FindNextFocusable(CWidget *Start);                                   // 61
  virtual CWidget *FindPreviousFocusable(CWidget *Start);                               // 62
  virtual CWidget *GetFocusProxy();                                                     // 63
  virtual VOID SetFocusProxy(CWidget *Widget);                                          // 64
  virtual VOID SetColorMatrix(const float *Matrix);                                     // 65
  virtual VOID SetImageFromPackage(const EFI_GUID *Source, UINT16 ImageId);             // 66
  virtual VOID SetImageFromPixels(const VOID *Pixels, UINTN Length, const VOID *Name);  // 67
  virtual SkBitmap *GetImage();                                                         // 68
  // The element's HandleKey; false without an element.
  virtual BOOLEAN OnKey(UINT32 Action);     // 69
  virtual VOID Reserved70();                // 70
  virtual VOID Reserved71();                // 71
  virtual VOID OnAuxEvent(UINTN Argument);  // 72
  // Pointer events: to the element, or (where noted in the source) to the parent
  // widget when there is no element; the arguments pass unchanged.
  virtual VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);         // 73
  virtual VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);           // 74
  virtual VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);               // 75
  virtual VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);  // 76
  virtual VOID OnRightButtonDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);     // 77
  virtual VOID OnRightButtonUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);       // 78
  virtual VOID OnMiddleButton(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);        // 79
  virtual VOID OnPointerEvent6(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);       // 80
  virtual VOID OnPointerEvent7(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);       // 81
  virtual VOID OnPointerEvent8(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);       // 82
  virtual VOID OnPointerDrag(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);         // 83
  virtual VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);         // 84
  virtual VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);        // 85
  virtual VOID Reserved86();                                                           // 86
  virtual VOID Reserved87();                                                           // 87
  virtual VOID Reserved88();                                                           // 88
  virtual VOID Reserved89();                                                           // 89
  virtual VOID OnTimer(INT32 Parameter);                                               // 90
  virtual VOID UpdateHighlight();                                                      // 91

  // --- The 52 properties, getter then setter --------------------------------------------
  WIDGET_PLAIN_PROPERTY(INT32, Id)
  virtual INT32 GetX() { return X; }
  virtual INTN SetX(INT32 Value);
  virtual INT32 GetY() { return Y; }
  virtual INTN SetY(INT32 Value);
  virtual INT32 GetWidth() { return Width; }
  virtual INTN SetWidth(INT32 Value);
  virtual INT32 GetHeight() { return Height; }
  virtual INTN SetHeight(INT32 Value);
  virtual INT32 GetRotation() { return Rotation; }
  virtual VOID SetRotation(INT32 Value);
  virtual INT32 GetRotationPivotX() { return RotationPivotX; }
  virtual VOID SetRotationPivotX(INT32 Value);
  virtual INT32 GetRotationPivotY() { return RotationPivotY; }
  virtual VOID SetRotationPivotY(INT32 Value);
  virtual UINT8 GetAlpha() { return Alpha; }
  virtual VOID SetAlpha(UINT8 Value);
  virtual UINT32 GetBackgroundColor() { return BackgroundColor; }
  virtual VOID SetBackgroundColor(UINT32 Value);
  virtual UINT32 GetForegroundColor() { return ForegroundColor; }
  virtual VOID SetForegroundColor(UINT32 Value);
  virtual UINT8 GetCached() { return Cached; }
  virtual VOID SetCached(UINT8 Value);
  WIDGET_PLAIN_PROPERTY(UINT8, Focusable)
  WIDGET_PLAIN_PROPERTY(UINT8, KeyRedirect)
  virtual UINT8 GetClipChildren() { return ClipChildren; }
  virtual VOID SetClipChildren(UINT8 Value);
  // AuxFlag1 and AuxFlag7 are stored for the widget classes; nothing in the toolkit reads
  // them.
  WIDGET_PLAIN_PROPERTY(UINT8, AuxFlag1)
  WIDGET_PLAIN_PROPERTY(UINT8, Enabled)
  virtual UINT8 GetGlow() { return Glow; }
  virtual VOID SetGlow(UINT8 Value);
  // The switches of the frame the widget classes draw around their content: AuxFlag3 the
  // stroked border, AuxFlag4 the filled interior. Both start on; setting one on gives the
  // widget content.
  virtual UINT8 GetAuxFlag3() { return AuxFlag3; }
  virtual VOID SetAuxFlag3(UINT8 Value);
  virtual UINT8 GetAuxFlag4() { return AuxFlag4; }
  virtual VOID SetAuxFlag4(UINT8 Value);
  virtual INT32 GetHorizontalAlign() { return HorizontalAlign; }
  virtual VOID SetHorizontalAlign(INT32 Value);
  virtual INT32 GetVerticalAlign() { return VerticalAlign; }
  virtual VOID SetVerticalAlign(INT32 Value);
  virtual UINT8 GetVisible() { return Visible; }
  virtual VOID SetVisible(UINT8 Value);
  WIDGET_PLAIN_PROPERTY(UINT8, AnchorToParent)
  WIDGET_PLAIN_PROPERTY(CWidget *, ContentWidget)
  virtual CWidget *GetAnchor() { return Anchor; }
  virtual VOID SetAnchor(CWidget *Value);
  virtual UINT8 GetShadow() { return Shadow; }
  virtual VOID SetShadow(UINT8 Value);
  WIDGET_PLAIN_PROPERTY(INT32, BlurStyle)
  virtual INT32 GetShadowSize() { return ShadowSize; }
  virtual VOID SetShadowSize(INT32 Value);
  WIDGET_PLAIN_PROPERTY(INT32, HorizontalOffset)
  WIDGET_PLAIN_PROPERTY(INT32, VerticalOffset)
  virtual float *GetSharedFloat() { return SharedFloat; }
  // Writes the value through the shared pointer (when one is set), then asks for a repaint.
  virtual VOID SetSharedFloat(float Value);
  WIDGET_PLAIN_PROPERTY(UINT8, AcceptsPointer)
  virtual UINT8 GetBlurBackground() { return BlurBackground; }
  virtual VOID SetBlurBackground(UINT8 Value);
  virtual VOID *GetImageSource() { return ImageSource; }
  virtual VOID SetImageFromPath(const CHAR16 *Path);
  virtual UINT8 GetDrawImage() { return DrawImage; }
  virtual VOID SetDrawImage(UINT8 Value);
  WIDGET_PLAIN_PROPERTY(UINT8, HasContent)
  WIDGET_PLAIN_PROPERTY(UINT8, Opaque)
  WIDGET_PLAIN_PROPERTY(UINT8, ExcludeFromLayout)
  WIDGET_PLAIN_PROPERTY(UINT8, AuxFlag7)
  WIDGET_PLAIN_PROPERTY(INT32, PaddingLeft)
  WIDGET_PLAIN_PROPERTY(INT32, PaddingRight)
  WIDGET_PLAIN_PROPERTY(UINT8, AutoSize)
  WIDGET_PLAIN_PROPERTY(UINT8, AutoWidth)
  WIDGET_PLAIN_PROPERTY(UINT8, AutoHeight)
  WIDGET_PLAIN_PROPERTY(UINT8, KeepInsideClip)
  WIDGET_PLAIN_PROPERTY(UINT8, ColorMatrixOn)
  virtual float GetScale() { return Scale; }
  virtual VOID SetScale(float Value);
  WIDGET_PLAIN_PROPERTY(UINT8, KeepContent)
  WIDGET_PLAIN_PROPERTY(CWidget *, HighlightTarget)
  WIDGET_PLAIN_PROPERTY(UINT8, TrackHighlight)
  WIDGET_PLAIN_PROPERTY(UINT8, Highlighted)

  // --- Helpers outside the operation table --------------------------------------------
  // Positions the widget in its parent by its alignment modes, then its subtree.
  VOID ApplyAlignment();
  // Reference counting of the widget itself (the tree and the creator of a root use it).
  VOID AddReference() { RefCount++; }
  VOID ReleaseReference();

  // --- Fields, in the widget's order -----------------------------------------------------
  CWidget *Parent;
  CWidget *FirstChild;
  CWidget *LastChild;
  CWidget *NextSibling;
  CWidget *PreviousSibling;
  UINT8 NeedsRenderFlag;
  CElement *EventHandler;
  CSurfaceCanvas *RenderSurface;
  // With no surface: the opaque colour the last render filled the widget with (composed
  // as a fill), 0 when the render painted nothing.
  UINT32 PlainFill;
  UINT8 SnapshotCurrent;
  SkBitmap Snapshot;  // the whole subtree, while Cached is set
  INT32 ScreenX;
  INT32 ScreenY;
  CLayoutObject *Layout;
  CWidget *FocusProxy;

  INT32 Id;
  INT32 X;
  INT32 Y;
  INT32 Width;
  INT32 Height;
  INT32 Rotation;  // degrees
  INT32 RotationPivotX;
  INT32 RotationPivotY;
  UINT8 Alpha;
  UINT32 BackgroundColor;  // ARGB, 0 = no fill
  UINT32 ForegroundColor;  // ARGB
  UINT8 Cached;
  UINT8 Focusable;
  UINT8 KeyRedirect;
  UINT8 ClipChildren;
  UINT8 AuxFlag1;
  UINT8 Enabled;
  UINT8 Glow;
  UINT8 AuxFlag3;
  UINT8 AuxFlag4;
  INT32 HorizontalAlign;
  INT32 VerticalAlign;
  UINT8 Visible;
  UINT8 AnchorToParent;
  CWidget *ContentWidget;
  CWidget *Anchor;
  UINT8 Shadow;
  INT32 BlurStyle;
  INT32 ShadowSize;
  INT32 HorizontalOffset;
  INT32 VerticalOffset;
  float *SharedFloat;
  UINT8 AcceptsPointer;
  UINT8 BlurBackground;
  VOID *ImageSource;
  UINT8 DrawImage;
  UINT8 HasContent;
  UINT8 Opaque;
  UINT8 ExcludeFromLayout;
  UINT8 AuxFlag7;
  INT32 PaddingLeft;
  INT32 PaddingRight;
  UINT8 AutoSize;
  UINT8 AutoWidth;
  UINT8 AutoHeight;
  UINT8 KeepInsideClip;
  UINT8 ColorMatrixOn;
  float Scale;
  UINT8 KeepContent;
  CWidget *HighlightTarget;
  UINT8 TrackHighlight;
  UINT8 Highlighted;

  INT32 ListenerCapacity;
  INT32 ListenerCount;
  WIDGET_LISTENER *Listeners;
  SkBitmap *Image;  // belongs to the image cache
  INT32 ImageWidth;
  INT32 ImageHeight;
  float ColorMatrix[20];
  INT32 RefCount;

 protected:
  virtual ~CWidget();

 private:
  VOID UnlinkChild(CWidget *Child);
  VOID LinkChildAtEnd(CWidget *Child);
  VOID UpdateChildScreenX();
  VOID UpdateChildScreenY();
  VOID RefreshCachedAncestors();
  VOID DropRenderSurface();
  // True when a render would leave the surface fully transparent (no fill, no image, an
  // element that paints nothing), so the widget can go without one.
  BOOLEAN RendersTransparent();
  // True when a render would only fill the surface with an opaque background colour: the
  // widget then goes without a surface and the composition fills its parts directly.
  BOOLEAN RendersPlainFill();
  // Fills, for each rectangle that meets Own, the part under it with PlainFill at the
  // effective alpha, offset by (-Dx, -Dy) as ComposeParts places a surface.
  VOID FillParts(SkCanvas *Canvas, INT32 Count, const SkRect *Rectangles, const SkRect &Own,
                 INT32 Dx, INT32 Dy);
  VOID RebuildSnapshot();
  VOID ComposeParts(SkCanvas *Canvas, const SkBitmap &Source, INT32 Count, const SkRect *Rectangles,
                    const SkRect &Own, INT32 Dx, INT32 Dy, BOOLEAN UseColorMatrix);
  VOID ApplyImage(SkBitmap *Bitmap);
  VOID AlignTo(INT32 Mode, INT32 Offset, BOOLEAN Horizontal);
};

// Creates a widget in the pool (null when the pool is exhausted).
CWidget *CreateWidget(CWidget *Parent);

// Marks the subtree snapshot stale on Widget and on every ancestor that keeps one (Cached),
// so the next composition rebuilds them.
VOID RefreshCachedAncestorsFrom(CWidget *Widget);

// Where widgets take their images from: the image cache fills this in. A loader returns
// the cache's bitmap (the cache keeps it); with no image cache present (a null entry) the
// widget keeps no image.
typedef struct {
  SkBitmap *(*LoadByPath)(const CHAR16 *Path);
  SkBitmap *(*LoadPackaged)(const EFI_GUID *Source, UINT16 ImageId);
  SkBitmap *(*LoadFromPixels)(const VOID *Pixels, UINTN Length, INT32 Width, INT32 Height,
                              const VOID *Name);
} WIDGET_IMAGE_LOADER;

extern WIDGET_IMAGE_LOADER gWidgetImageLoader;
