// The toolkit's demonstration scene: a driver for the simulated machine that starts the
// toolkit's services the way the graphical front end does at GUI start, builds a small
// tree of plain widgets, each part named by a caption, and runs the event loop on it.
#include "sim/toolkit_demo/toolkit_demo.h"

#include "common/debug.h"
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
#include "uefi/protocol/hii_font.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/post_manager.h"

namespace {

SkColor Opaque(UINT32 Rgb) {
  return 0xFF000000u | Rgb;
}

// The firmware's font service the captions are drawn with (its system font); null when the
// machine has none, and the scene then shows no captions.
EFI_HII_FONT_PROTOCOL *gDemoFont = nullptr;

UINT32 TextLength(const CHAR16 *Text) {
  UINT32 Length = 0;
  while (Text[Length] != 0) Length++;
  return Length;
}

// Draws a caption into the surface with its top-left corner at (X, Y), in the colour,
// over what the surface holds (only the glyphs' pixels are written, opaque).
VOID DrawCaption(CSurfaceCanvas *Surface, const CHAR16 *Text, INT32 X, INT32 Y, UINT32 Rgb) {
  if (gDemoFont == nullptr || Surface == nullptr || Surface->Pixels == nullptr || X < 0 || Y < 0 ||
      Surface->Width > 0xFFFF || Surface->Height > 0xFFFF) {
    return;
  }
  EFI_IMAGE_OUTPUT Image;
  Image.Width = (UINT16)Surface->Width;
  Image.Height = (UINT16)Surface->Height;
  Image.Image.Bitmap = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)Surface->Pixels;
  EFI_IMAGE_OUTPUT *Target = &Image;
  EFI_FONT_DISPLAY_INFO Info = {};
  Info.ForegroundColor.Red = (UINT8)(Rgb >> 16);
  Info.ForegroundColor.Green = (UINT8)(Rgb >> 8);
  Info.ForegroundColor.Blue = (UINT8)Rgb;
  Info.ForegroundColor.Reserved = 0xFF;  // the surfaces' alpha byte
  Info.FontInfoMask = EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_SYS_STYLE |
                      EFI_FONT_INFO_SYS_BACK_COLOR;
  gDemoFont->StringToImage(gDemoFont, EFI_HII_OUT_FLAG_TRANSPARENT | EFI_HII_OUT_FLAG_CLIP,
                           (EFI_STRING)Text, &Info, &Target, (UINTN)X, (UINTN)Y, nullptr, nullptr,
                           nullptr);
}

// A caption: one line of text on a transparent widget of its own size.
class CDemoCaption : public CElement {
 public:
  VOID Draw(CSurfaceCanvas *Surface) override {
    if (Text != nullptr) DrawCaption(Surface, Text, 0, 0, TOOLKIT_DEMO_CAPTION_COLOUR);
  }

  const CHAR16 *Text = nullptr;
};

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
  explicit CDemoTile(const CHAR16 *Name) : Name(Name) {}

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
    DrawCaption(Surface, Name, TOOLKIT_DEMO_FOCUS_FRAME + 10, TOOLKIT_DEMO_FOCUS_FRAME + 8,
                TOOLKIT_DEMO_CAPTION_COLOUR);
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

  const CHAR16 *Name;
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

// A widget under Parent with its geometry and background colour (0: none), and the element
// when one is given (the creator's reference to it is dropped). Null when the pool is
// exhausted; the element is then released.
CWidget *AddWidget(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Colour,
                   CElement *Element) {
  CWidget *Widget = CreateWidget(Parent);
  if (Widget == nullptr) {
    if (Element != nullptr) Element->DeletingDestructor(1);
    return nullptr;
  }
  Widget->SetX(X);
  Widget->SetY(Y);
  Widget->SetWidth(Width);
  Widget->SetHeight(Height);
  if (Colour != 0) Widget->SetBackgroundColor(Colour);
  if (Element != nullptr) {
    Widget->SetEventHandler(Element);
    Element->SetWidget(nullptr);
  }
  return Widget;
}

CWidget *AddPlain(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Colour) {
  return AddWidget(Parent, X, Y, Width, Height, Colour, nullptr);
}

// A caption at (X, Y) of Parent, as wide as its text in the system font's narrow cells.
CWidget *AddCaption(CWidget *Parent, INT32 X, INT32 Y, const CHAR16 *Text) {
  CDemoCaption *Caption = new CDemoCaption();
  if (Caption == nullptr) return nullptr;
  Caption->Text = Text;
  CWidget *Widget = AddWidget(Parent, X, Y, (INT32)TextLength(Text) * TOOLKIT_DEMO_CAPTION_CELL_WIDTH,
                              TOOLKIT_DEMO_CAPTION_HEIGHT, 0, Caption);
  if (Widget != nullptr) Widget->SetHasContent(1);
  return Widget;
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
// buffer, the root the input router searches for pointer targets, and the screen surface.
EFI_STATUS StartScreen(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop, UINT32 Width, UINT32 Height,
                       DEMO_SCENE *Scene, CWidget **Content) {
  CWidget *Root = CreateWidget(nullptr);
  if (Root == nullptr) return EFI_OUT_OF_RESOURCES;
  Root->SetWidth((INT32)Width);
  Root->SetHeight((INT32)Height);
  Root->SetHasContent(0);
  Scene->Root = Root;
  CWidget *ContentWidget = AddPlain(Root, 0, 0, (INT32)Width, (INT32)Height, 0);
  CDemoCursor *Cursor = new CDemoCursor();
  if (ContentWidget == nullptr || Cursor == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *CursorWidget = AddWidget(Root, (INT32)Width / 2, (INT32)Height / 2, 12, 19, 0, Cursor);
  if (CursorWidget == nullptr) return EFI_OUT_OF_RESOURCES;
  CEventHandler *Handler = GetDefaultEventHandler();
  ContentWidget->SetEventHandler(Handler);
  Handler->RootWidget = Root;
  Handler->ScreenWidth = Width;
  Handler->ScreenHeight = Height;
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

const CHAR16 *const kTileNames[TOOLKIT_DEMO_TILES] = {u"Tile 1", u"Tile 2", u"Tile 3", u"Tile 4"};

// The title bar with its caption and the turning square with its own.
EFI_STATUS BuildTitle(CWidget *Backdrop, UINT32 Width, DEMO_SCENE *Scene) {
  CWidget *Title = AddPlain(Backdrop, 0, 0, (INT32)Width, 64, Opaque(TOOLKIT_DEMO_TITLE));
  if (Title == nullptr || AddCaption(Title, 24, 22, TOOLKIT_DEMO_TITLE_CAPTION) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  CWidget *Square = AddPlain(Title, (INT32)Width - 64, 12, 40, 40, 0xFFFFFFFF);
  INT32 CaptionWidth = (INT32)TextLength(TOOLKIT_DEMO_ROTATION_CAPTION) * TOOLKIT_DEMO_CAPTION_CELL_WIDTH;
  if (Square == nullptr ||
      AddCaption(Title, (INT32)Width - 64 - 16 - CaptionWidth, 22, TOOLKIT_DEMO_ROTATION_CAPTION) ==
          nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Square->SetRotationPivotX(20);
  Square->SetRotationPivotY(20);
  Scene->Spinner = NewPoolObject<CDemoMotion>(Square, TRUE, 0, 360);
  if (Scene->Spinner == nullptr) return EFI_OUT_OF_RESOURCES;
  Scene->Spinner->Animation.Duration = 2000;
  Scene->Spinner->Animation.Repeat = 1;
  return EFI_SUCCESS;
}

// The four tiles, registered for the focus, with the caption that says how to use them.
EFI_STATUS BuildTiles(CWidget *Backdrop, UINT32 Width, UINT32 Height) {
  INT32 X, Y, W, H;
  ToolkitDemoTileRect(Width, Height, 0, &X, &Y, &W, &H);
  if (AddCaption(Backdrop, X, Y - 32, TOOLKIT_DEMO_TILES_CAPTION) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < TOOLKIT_DEMO_TILES; i++) {
    ToolkitDemoTileRect(Width, Height, i, &X, &Y, &W, &H);
    CDemoTile *Tile = new CDemoTile(kTileNames[i]);
    if (Tile == nullptr) return EFI_OUT_OF_RESOURCES;
    CWidget *TileWidget = AddWidget(Backdrop, X, Y, W, H, 0, Tile);
    if (TileWidget == nullptr) return EFI_OUT_OF_RESOURCES;
    TileWidget->SetHasContent(1);
    TileWidget->SetAcceptsPointer(1);
    TileWidget->SetFocusable(1);
    TileWidget->SetEnabled(1);
    GetEventLoop()->RegisterFocusTarget(TileWidget, TRUE);
  }
  return EFI_SUCCESS;
}

// The sliding bar on its track and the blinking light, each with its caption, and the
// line that says how the scene ends.
EFI_STATUS BuildMotion(CWidget *Backdrop, UINT32 Width, UINT32 Height, DEMO_SCENE *Scene) {
  INT32 TrackX = (INT32)Width / 8, TrackWidth = (INT32)Width * 3 / 4,
        TrackY = (INT32)Height * 3 / 4;
  if (AddCaption(Backdrop, TrackX, TrackY - 28, TOOLKIT_DEMO_ANIMATION_CAPTION) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  CWidget *Track = AddPlain(Backdrop, TrackX, TrackY, TrackWidth, 12, 0xFF30384A);
  CWidget *Bar = Track != nullptr ? AddPlain(Track, 0, 0, TrackWidth / 6, 12, 0xFF6FB3FF) : nullptr;
  if (Bar == nullptr) return EFI_OUT_OF_RESOURCES;
  Scene->Slider = NewPoolObject<CDemoMotion>(Bar, FALSE, 0, TrackWidth - TrackWidth / 6);
  if (Scene->Slider == nullptr) return EFI_OUT_OF_RESOURCES;
  Scene->Slider->Animation.Duration = 1500;
  Scene->Slider->Animation.AutoReverse = 1;

  CDemoBlink *Blink = new CDemoBlink();
  if (Blink == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *Light = AddWidget(Backdrop, TrackX, TrackY + 40, 24, 24, 0xFF5A4A20, Blink);
  if (Light == nullptr ||
      AddCaption(Backdrop, TrackX + 40, TrackY + 43, TOOLKIT_DEMO_TIMER_CAPTION) == nullptr ||
      AddCaption(Backdrop, TrackX, TrackY + 100, TOOLKIT_DEMO_EXIT_CAPTION) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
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
  return EFI_SUCCESS;
}

EFI_STATUS BuildScene(CWidget *Content, UINT32 Width, UINT32 Height, DEMO_SCENE *Scene) {
  CDemoPanel *Panel = new CDemoPanel();
  if (Panel == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *Backdrop =
      AddWidget(Content, 0, 0, (INT32)Width, (INT32)Height, Opaque(TOOLKIT_DEMO_BACKGROUND), Panel);
  if (Backdrop == nullptr) return EFI_OUT_OF_RESOURCES;
  Backdrop->SetOpaque(1);
  GetRepaintManager()->DefaultKeyWidget = Backdrop;
  EFI_STATUS Status = BuildTitle(Backdrop, Width, Scene);
  if (!EFI_ERROR(Status)) Status = BuildTiles(Backdrop, Width, Height);
  if (!EFI_ERROR(Status)) Status = BuildMotion(Backdrop, Width, Height, Scene);
  if (EFI_ERROR(Status)) return Status;
  StartAnimation(&Scene->Spinner->Animation);
  StartAnimation(&Scene->Slider->Animation);
  GetEventLoop()->FocusFirstTarget();
  return EFI_SUCCESS;
}

VOID EndScene(DEMO_SCENE *Scene) {
  if (Scene->BlinkTimer != nullptr) Scene->BlinkTimer->Active = 0;
  DeletePoolObject(Scene->Spinner);
  DeletePoolObject(Scene->Slider);
  GetEventLoop()->ClearFocusChains();
  if (Scene->Root != nullptr) Scene->Root->DeletingDestructor(1);
  GetEventLoop()->PointerProvider = nullptr;
  DeletePoolObject(Scene->Pointer);
  ReleaseToolkitServices();
  gDemoFont = nullptr;
}

// The handshake of the demo driver: the scene from its start to ESC (see the statuses in
// toolkit_demo.h).
EFI_STATUS EFIAPI RunDemoScene(VOID) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&Gop);
  if (EFI_ERROR(Status) || Gop == nullptr || Gop->Mode == nullptr || Gop->Mode->Info == nullptr) {
    DEBUG_PRINT(DEBUG_ERROR, "ToolkitDemo: no graphics output\n");
    return TOOLKIT_DEMO_NO_SCREEN;
  }
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiHiiFontProtocolGuid, nullptr, (VOID **)&gDemoFont)))
    gDemoFont = nullptr;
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
      Scene.Pointer = NewPoolObject<CDemoPointer>(Device);
      GetEventLoop()->PointerProvider = Scene.Pointer;
    }
    Status = BuildScene(Content, Width, Height, &Scene);
  }
  if (!EFI_ERROR(Status)) {
    GetEventLoop()->Run();
    Status = TOOLKIT_DEMO_ENDED;
  }
  EndScene(&Scene);
  DEBUG_PRINT(EFI_ERROR(Status) ? DEBUG_ERROR : DEBUG_INFO, "ToolkitDemo: the scene ended: %r\n",
              Status);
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
