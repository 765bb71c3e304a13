// The toolkit's demonstration scene: a driver for the simulated machine that starts the
// toolkit's services the way the graphical front end does at GUI start, builds a small
// tree of plain widgets and runs the event loop on it.
#include "sim/toolkit_demo/toolkit_demo.h"

#include "common/globals.h"
#include "engine/key_action.h"
#include "toolkit/element.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/motion/animation.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/pool_object.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "toolkit/widget_timers.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/post_manager.h"

namespace {

SkColor Opaque(UINT32 Rgb) {
  return 0xFF000000u | Rgb;
}

// The pointer-state provider of the scene: the pointer device's position and buttons,
// reported when they change.
class CDemoPointer final : public CPointerStateProvider {
 public:
  explicit CDemoPointer(POINTER_DEVICE_PROTOCOL *PointerDevice) {
    Device = PointerDevice;
    Read(&LastX, &LastY, &LastCode);
  }

  EFI_STATUS GetPointerState(POINTER_STATE *State) override {
    UINT32 X, Y, Code;
    if (!Read(&X, &Y, &Code) || (X == LastX && Y == LastY && Code == LastCode))
      return EFI_NOT_READY;
    LastX = X;
    LastY = Y;
    LastCode = Code;
    *State = POINTER_STATE{};
    State->X = (INT32)X;
    State->Y = (INT32)Y;
    State->Left = Code == POINTER_DEVICE_BUTTON_LEFT;
    State->Right = Code == POINTER_DEVICE_BUTTON_RIGHT;
    State->Middle = Code == POINTER_DEVICE_BUTTON_MIDDLE;
    State->WheelUp = Code == POINTER_DEVICE_WHEEL_UP;
    State->WheelDown = Code == POINTER_DEVICE_WHEEL_DOWN;
    return EFI_SUCCESS;
  }

 private:
  BOOLEAN Read(UINT32 *X, UINT32 *Y, UINT32 *Code) {
    UINT32 Z = 0;
    *X = *Y = *Code = 0;
    if (Device->Refresh(Device) != EFI_SUCCESS) return FALSE;
    return Device->GetPosition(Device, X, Y, &Z) == EFI_SUCCESS &&
           Device->GetButtonState(Device, Code) == EFI_SUCCESS;
  }

  UINT32 LastX = 0, LastY = 0, LastCode = 0;
};

// The backdrop: ends the scene on ESC (the keys no tile takes climb to it).
class CDemoPanel : public CElement {
 public:
  BOOLEAN HandleKey(UINT32 Action) override {
    if (Action != ACTION_ABORT) return FALSE;
    GetEventLoop()->MainLoopExit = 1;
    return TRUE;
  }
};

// A tile: focusable, switched on and off by ENTER or a click, lighter under the pointer;
// the arrow keys and TAB move the focus to the tile registered before or after it.
class CDemoTile : public CElement {
 public:
  VOID Draw(CSurfaceCanvas *Surface) override {
    SkCanvas &Canvas = Surface->Canvas;
    SkPaint Paint;
    Paint.setColor(Opaque(On        ? TOOLKIT_DEMO_TILE_ON
                          : Hovered ? TOOLKIT_DEMO_TILE_HOVER
                                    : TOOLKIT_DEMO_TILE));
    SkScalar W = (SkScalar)Widget->Width, H = (SkScalar)Widget->Height;
    Canvas.drawRect(SkRect::MakeWH(W, H), Paint);
    // One light dot for every time the tile was switched (up to ten).
    Paint.setColor(0xFFE8E8E8);
    for (UINT32 i = 0; i < Switches && i < 10; i++) {
      Canvas.drawRect(SkRect::MakeXYWH(16 + (SkScalar)i * 14, H - 26, 8, 8), Paint);
    }
    if (Focused) {
      SkScalar F = TOOLKIT_DEMO_FOCUS_FRAME;
      Paint.setColor(Opaque(TOOLKIT_DEMO_FOCUS));
      Canvas.drawRect(SkRect::MakeLTRB(0, 0, W, F), Paint);
      Canvas.drawRect(SkRect::MakeLTRB(0, H - F, W, H), Paint);
      Canvas.drawRect(SkRect::MakeLTRB(0, 0, F, H), Paint);
      Canvas.drawRect(SkRect::MakeLTRB(W - F, 0, W, H), Paint);
    }
  }

  BOOLEAN HandleKey(UINT32 Action) override {
    switch (Action) {
      case ACTION_SELECT:
        Switch();
        return TRUE;
      case ACTION_LEFT:
      case ACTION_UP:
      case ACTION_PREVIOUS_ITEM:
        return MoveFocus(FOCUS_QUERY_ENABLED_BEFORE);
      case ACTION_RIGHT:
      case ACTION_DOWN:
      case ACTION_NEXT_ITEM:
        return MoveFocus(FOCUS_QUERY_ENABLED_AFTER);
      default:
        return FALSE;
    }
  }

  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override { Switch(); }
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {}
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {}
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override { SetHovered(TRUE); }
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {
    SetHovered(FALSE);
  }
  VOID OnFocusIn() override { SetFocused(TRUE); }
  VOID OnFocusOut() override { SetFocused(FALSE); }

 private:
  VOID Switch() {
    On = !On;
    Switches++;
    Widget->Invalidate();
  }
  BOOLEAN MoveFocus(UINT32 Query) {
    CWidget *Next = nullptr;
    GetInputRouter()->FocusManager->FindTarget(Query, &Next);
    if (Next == nullptr) return FALSE;
    GetEventLoop()->SetFocusWidget(Next);
    return TRUE;
  }
  VOID SetHovered(BOOLEAN Value) {
    if (Hovered == Value) return;
    Hovered = Value;
    Widget->Invalidate();
  }
  VOID SetFocused(BOOLEAN Value) {
    if (Focused == Value) return;
    Focused = Value;
    Widget->Invalidate();
  }

  BOOLEAN On = FALSE, Hovered = FALSE, Focused = FALSE;
  UINT32 Switches = 0;
};

// The light that a widget timer switches every half second.
class CDemoBlink : public CElement {
 public:
  VOID OnTimer(INT32 Parameter) override {
    Lit = !Lit;
    Widget->SetBackgroundColor(Lit ? 0xFFFFD24A : 0xFF5A4A20);
  }

 private:
  BOOLEAN Lit = FALSE;
};

// The pointer's arrow.
class CDemoCursor : public CElement {
 public:
  VOID Draw(CSurfaceCanvas *Surface) override {
    const SkPoint Arrow[] = {{0, 0}, {0, 16}, {4, 12}, {7, 18}, {9, 17}, {6, 11}, {11, 11}};
    SkPath Path;
    Path.addPoly(Arrow, (int)ARRAY_SIZE(Arrow), true);
    SkPaint Paint;
    Paint.setAntiAlias(true);
    Paint.setColor(SK_ColorWHITE);
    Surface->Canvas.drawPath(Path, Paint);
    Paint.setStyle(SkPaint::kStroke_Style);
    Paint.setColor(SK_ColorBLACK);
    Surface->Canvas.drawPath(Path, Paint);
  }
};

// What an animation of the scene moves: the turn of a widget, or its place on a track.
class CDemoMotion final : public CAnimationTarget {
 public:
  CDemoMotion(CWidget *Moved, BOOLEAN Turn, INT32 From, INT32 To)
      : Moved(Moved), Turn(Turn), From(From), To(To) {
    Animation.Target = this;
  }
  VOID Start(UINT32 TargetId) override {}
  VOID End(UINT32 TargetId) override {}
  VOID Step(UINT32 TargetId, double Progress) override {
    INT32 Value = From + (INT32)((To - From) * Progress);
    if (Turn) {
      Moved->SetRotation(Value);
    } else {
      Moved->SetX(Value);
    }
  }

  CAnimation Animation;

 private:
  CWidget *Moved;
  BOOLEAN Turn;
  INT32 From, To;
};

template <typename T>
CWidget *AddWidget(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Colour,
                   T **Element) {
  CWidget *Widget = CreateWidget(Parent);
  Widget->SetX(X);
  Widget->SetY(Y);
  Widget->SetWidth(Width);
  Widget->SetHeight(Height);
  if (Colour != 0) Widget->SetBackgroundColor(Colour);
  if (Element != nullptr) {
    *Element = NewPoolObject<T>();
    Widget->SetEventHandler(*Element);
    (*Element)->SetWidget(nullptr);
  }
  return Widget;
}

CWidget *AddPlain(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Colour) {
  return AddWidget<CElement>(Parent, X, Y, Width, Height, Colour, nullptr);
}

// The scene's own parts that live outside the widget tree.
struct DEMO_SCENE {
  CWidget *Root;
  CDemoPointer *Pointer;
  CDemoMotion *Spinner;
  CDemoMotion *Slider;
  WIDGET_TIMER_ENTRY *BlinkTimer;
};

// GUI start as the front end does it: the root (no content of its own), the content
// widget with the shared event handler, the cursor, the repaint manager's root and back
// buffer, the input router's hit-test root and the screen surface.
EFI_STATUS StartScreen(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop, UINT32 Width, UINT32 Height,
                       DEMO_SCENE *Scene, CWidget **Content) {
  CWidget *Root = CreateWidget(nullptr);
  if (Root == nullptr) return EFI_OUT_OF_RESOURCES;
  Root->SetWidth((INT32)Width);
  Root->SetHeight((INT32)Height);
  Root->SetHasContent(0);
  Scene->Root = Root;
  CWidget *ContentWidget = AddPlain(Root, 0, 0, (INT32)Width, (INT32)Height, 0);
  CEventHandler *Handler = GetDefaultEventHandler();
  ContentWidget->SetEventHandler(Handler);
  Handler->RootWidget = Root;
  Handler->ScreenWidth = Width;
  Handler->ScreenHeight = Height;
  CDemoCursor *Cursor;
  CWidget *CursorWidget = AddWidget(Root, (INT32)Width / 2, (INT32)Height / 2, 12, 19, 0, &Cursor);
  CursorWidget->SetHasContent(1);
  CRepaintManager *Repaint = GetRepaintManager();
  EFI_STATUS Status = Repaint->InstallRoot(Root);
  if (EFI_ERROR(Status)) return Status;
  Repaint->CursorWidget = CursorWidget;
  GetInputRouter()->PushHitTestRoot(ContentWidget);
  CScreenSurface *Surface = GetScreenSurface();
  Surface->GraphicsOutput = Gop;
  Surface->ScreenWidth = Width;
  Surface->ScreenHeight = Height;
  *Content = ContentWidget;
  return EFI_SUCCESS;
}

VOID BuildScene(CWidget *Content, UINT32 Width, UINT32 Height, DEMO_SCENE *Scene) {
  CDemoPanel *Panel;
  CWidget *Backdrop = AddWidget(Content, 0, 0, (INT32)Width, (INT32)Height,
                                Opaque(TOOLKIT_DEMO_BACKGROUND), &Panel);
  Backdrop->SetOpaque(1);
  GetRepaintManager()->DefaultKeyWidget = Backdrop;

  CWidget *Title = AddPlain(Backdrop, 0, 0, (INT32)Width, 64, Opaque(TOOLKIT_DEMO_TITLE));
  CWidget *Square = AddPlain(Title, (INT32)Width - 64, 12, 40, 40, 0xFFFFFFFF);
  Square->SetRotationPivotX(20);
  Square->SetRotationPivotY(20);
  Scene->Spinner = new CDemoMotion(Square, TRUE, 0, 360);
  Scene->Spinner->Animation.Duration = 2000;
  Scene->Spinner->Animation.Repeat = 1;

  for (UINT32 i = 0; i < TOOLKIT_DEMO_TILES; i++) {
    INT32 X, Y, W, H;
    ToolkitDemoTileRect(Width, Height, i, &X, &Y, &W, &H);
    CDemoTile *Tile;
    CWidget *TileWidget = AddWidget(Backdrop, X, Y, W, H, 0, &Tile);
    TileWidget->SetHasContent(1);
    TileWidget->SetAcceptsPointer(1);
    TileWidget->SetFocusable(1);
    TileWidget->SetEnabled(1);
    GetEventLoop()->RegisterFocusTarget(TileWidget, TRUE);
  }

  INT32 TrackX = (INT32)Width / 8, TrackWidth = (INT32)Width * 3 / 4,
        TrackY = (INT32)Height * 3 / 4;
  CWidget *Track = AddPlain(Backdrop, TrackX, TrackY, TrackWidth, 12, 0xFF30384A);
  CWidget *Bar = AddPlain(Track, 0, 0, TrackWidth / 6, 12, 0xFF6FB3FF);
  Scene->Slider = new CDemoMotion(Bar, FALSE, 0, TrackWidth - TrackWidth / 6);
  Scene->Slider->Animation.Duration = 1500;
  Scene->Slider->Animation.AutoReverse = 1;

  CDemoBlink *Blink;
  CWidget *Light = AddWidget(Backdrop, TrackX, TrackY + 40, 24, 24, 0xFF5A4A20, &Blink);
  // A widget timer of five ticks, filled in directly the way the front end fills them.
  CWidgetTimerManager *Timers = GetWidgetTimerManager();
  for (WIDGET_TIMER_ENTRY &Entry : Timers->WidgetTimers) {
    if (Entry.Active) continue;
    Entry.Widget = Light;
    Entry.Period = Entry.Countdown = 5;
    Entry.Parameter = 0;
    Entry.Active = 1;
    Scene->BlinkTimer = &Entry;
    break;
  }

  StartAnimation(&Scene->Spinner->Animation);
  StartAnimation(&Scene->Slider->Animation);
  GetEventLoop()->FocusFirstTarget();
}

VOID EndScene(DEMO_SCENE *Scene) {
  if (Scene->BlinkTimer != nullptr) Scene->BlinkTimer->Active = 0;
  delete Scene->Spinner;
  delete Scene->Slider;
  GetEventLoop()->ClearFocusChains();
  if (Scene->Root != nullptr) Scene->Root->DeletingDestructor(1);
  GetEventLoop()->PointerProvider = nullptr;
  delete Scene->Pointer;
  ReleaseToolkitServices();
}

EFI_STATUS EFIAPI RunDemoScene(VOID) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&Gop);
  if (EFI_ERROR(Status) || Gop == nullptr || Gop->Mode == nullptr || Gop->Mode->Info == nullptr)
    return EFI_NOT_FOUND;
  UINT32 Width = Gop->Mode->Info->HorizontalResolution,
         Height = Gop->Mode->Info->VerticalResolution;
  DEMO_SCENE Scene{};
  CWidget *Content = nullptr;
  Status = StartScreen(Gop, Width, Height, &Scene, &Content);
  if (!EFI_ERROR(Status)) {
    POINTER_DEVICE_PROTOCOL *Device = nullptr;
    if (gBS->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (VOID **)&Device) ==
            EFI_SUCCESS &&
        Device != nullptr) {
      Scene.Pointer = new CDemoPointer(Device);
      GetEventLoop()->PointerProvider = Scene.Pointer;
    }
    BuildScene(Content, Width, Height, &Scene);
    GetEventLoop()->Run();
  }
  EndScene(&Scene);
  return Status;
}

POST_MANAGER_PROTOCOL gDemoPostManager;

}  // namespace

VOID ToolkitDemoTileRect(UINT32 ScreenWidth, UINT32 ScreenHeight, UINT32 Index, INT32 *X, INT32 *Y,
                         INT32 *Width, INT32 *Height) {
  INT32 Gap = (INT32)ScreenWidth / 32;
  *Width = ((INT32)ScreenWidth - (TOOLKIT_DEMO_TILES + 1) * Gap) / TOOLKIT_DEMO_TILES;
  *Height = (INT32)ScreenHeight / 4;
  *X = Gap + (INT32)Index * (*Width + Gap);
  *Y = (INT32)ScreenHeight / 3;
}

EFI_STATUS EFIAPI ToolkitDemoImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = RunLibraryConstructors(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) return Status;
  gDemoPostManager.RunPostToBoot = RunDemoScene;
  EFI_HANDLE Handle = ImageHandle;
  return gBS->InstallProtocolInterface(&Handle, &gPostManagerProtocolGuid, EFI_NATIVE_INTERFACE,
                                       &gDemoPostManager);
}
