// The toolkit gallery: a driver for the simulated machine that starts the toolkit's
// services the way the graphical setup does at GUI start, builds the gallery's frame (tab
// row, title line, status line) and its six screens, and runs the event loop until ESC.
#include "sim/toolkit_demo/toolkit_demo.h"

#include "common/debug.h"
#include "common/globals.h"
#include "engine/key_action.h"
#include "sim/toolkit_demo/gallery.h"
#include "toolkit/element.h"
#include "toolkit/event_loop.h"
#include "toolkit/files/file_access.h"
#include "toolkit/font_table.h"
#include "toolkit/image_cache.h"
#include "toolkit/input_panel.h"
#include "toolkit/input_router.h"
#include "toolkit/pool_object.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/post_manager.h"

GALLERY *gGallery = nullptr;

namespace {

#define GALLERY_BACKGROUND 0xFF1E2430u
#define GALLERY_TAB 0xFF2D3A52u
#define GALLERY_TAB_SHOWN 0xFF2D6CDFu
#define GALLERY_TEXT 0xFFF0F0F0u
#define GALLERY_DIM_TEXT 0xFFB8C0D0u

// The screens: the tab's label and the title line.
const CHAR16 *const kTabs[TOOLKIT_GALLERY_SCREENS] = {
    u"F1 Text",   u"F2 Images",  u"F3 Buttons", u"F4 Pages",   u"F5 List",    u"F6 Tree",
    u"F7 Labels", u"F8 Choices", u"F9 Dates",   u"F10 Values", u"F11 Charts", u"F12 Drag",
    u"Rows"};
const CHAR16 *const kTitles[TOOLKIT_GALLERY_SCREENS] = {
    u"Text: wrap modes, alignment, glow, colour escapes, a caret, the hover tip, nine languages",
    u"Images: packaged images, a file path, a firmware-volume file, pixels, a missing image",
    u"Buttons: push buttons in their looks, icons, a counter; composite buttons",
    u"Page containers: the focus moves among buttons; the page slides in",
    u"Vertical list: keys, the wheel, dragging, flinging and the thumb scroll forty rows",
    u"Tree: nodes expand and collapse",
    u"Labels and lists: text labels, selectable items, an option list",
    u"Choices: drop-down selectors, toggle switches, a progress bar",
    u"Dates and times: pickers in their popups, a list container over a flow layout",
    u"Values: numbers, texts and passwords edited in place; the input panel",
    u"Charts: the fan-curve graph, line charts and separators",
    u"Drag to reorder: a scrolling list, a horizontal strip and a grid",
    u"Form rows: the board's \"OC Tweaker\" form as the setup's rows, bound to its values",
};
typedef EFI_STATUS (*SCREEN_BUILDER)(GALLERY *Gallery, GALLERY_SCREEN *Screen);
const SCREEN_BUILDER kBuilders[TOOLKIT_GALLERY_SCREENS] = {
    BuildTextScreen, BuildImagesScreen, BuildButtonsScreen,
    BuildPagesScreen, BuildListScreen, BuildTreeScreen,
    BuildLabelsScreen, BuildChoicesScreen, BuildDatesScreen,
    BuildValuesScreen, BuildChartsScreen, BuildDragScreen,
    BuildRowsScreen,
};

// The pointer-state provider of the gallery: the pointer device's position and buttons,
// reported when they change.
class CDemoPointer final : public CPointerStateProvider {
 public:
  explicit CDemoPointer(POINTER_DEVICE_PROTOCOL *PointerDevice) {
    Device = PointerDevice;
    Read(&LastX, &LastY, &LastCode);
  }

  EFI_STATUS GetPointerState(POINTER_STATE *State) override {
    UINT32 X, Y, Code;
    if (!Read(&X, &Y, &Code)) return EFI_NOT_READY;
    // Inside the shown input panel the pointer is the panel's: the toolkit sees a plain
    // move with every button released, so a click there reaches no widget below it.
    if (IsPointInInputPanel(X, Y)) Code = POINTER_DEVICE_BUTTON_NONE;
    if (X == LastX && Y == LastY && Code == LastCode) return EFI_NOT_READY;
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

VOID ShowScreen(UINT32 Index);

// The gallery's own key listener, after the focus manager in the loop's table: it sees
// every key whatever widget took it, switches screens on F1 to F6 and ends the gallery on
// ESC. Its other operations are the chain operations the loop broadcasts to every key
// listener; the gallery keeps no chain, so they do nothing.
class CGalleryKeys final : public CKeyListener {
 public:
  VOID HandleKey(UINT32 Action) override {
    UINT16 Scan = GetEventLoop()->KeyRecord.ScanCode;
    if (Action == ACTION_ABORT) {
      GetEventLoop()->MainLoopExit = 1;
      return;
    }
    if (Scan >= SCAN_F1 && Scan < SCAN_F1 + TOOLKIT_GALLERY_KEYED_SCREENS) ShowScreen(Scan - SCAN_F1);
    GalleryRefreshStatus();
  }
  VOID Reserved1() override {}
  VOID RegisterTarget(CWidget *Widget, BOOLEAN Enabled) override {}
  VOID FocusFirst() override {}
  VOID ReorderTargets(CWidget *const *Widgets, UINT32 Count) override {}
  VOID InsertTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) override {}
  VOID RemoveTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) override {}
  VOID ClearChain() override {}
  CWidget *GetFocusedOrFirst() override { return nullptr; }
  VOID SetFocus(CWidget *Widget) override {}
  VOID ClearFocusIf(CWidget *Widget) override {}
  VOID FindTarget(UINT32 Query, CWidget **Out) override {}
};

// Keeps the status line in step with the focus, which clicks and widgets move too.
class CGalleryStatusTimer final : public CTimerCallback {
 public:
  VOID OnTimer() override { GalleryRefreshStatus(); }
};

// A tab of the row at the top: a click shows its screen.
class CGalleryTab final : public CElement {
 public:
  explicit CGalleryTab(UINT32 Index) : Index(Index) {}
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override { ShowScreen(Index); }
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {}
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {}

 private:
  UINT32 Index;
};

// What the gallery plugs into the loop, and the tabs it recolours.
struct GALLERY_FRAME {
  CDemoPointer *Pointer;
  CGalleryKeys *Keys;
  INT32 KeysIndex;
  CGalleryStatusTimer *StatusTimer;
  INT32 StatusTimerIndex;
  CWidget *Tabs[TOOLKIT_GALLERY_SCREENS];
};
GALLERY_FRAME gFrame;

UINT32 CopyText(CHAR16 *Target, UINT32 At, UINT32 Room, const CHAR16 *Text) {
  while (Text != nullptr && *Text != 0 && At + 1 < Room) Target[At++] = *Text++;
  Target[At] = 0;
  return At;
}

// The name of the focused widget, or of its nearest named ancestor (a container's row is
// named where its visual is made, its inner widgets are not).
const CHAR16 *FocusName(CWidget *Focused) {
  for (CWidget *W = Focused; W != nullptr; W = W->Parent) {
    for (UINT32 i = 0; i < gGallery->NameCount; i++) {
      if (gGallery->Names[i].Widget == W) return gGallery->Names[i].Name;
    }
  }
  return nullptr;
}

VOID ShowScreen(UINT32 Index) {
  GALLERY *G = gGallery;
  if (G == nullptr || Index >= TOOLKIT_GALLERY_SCREENS) return;
  CEventLoop *Loop = GetEventLoop();
  GALLERY_SCREEN *Shown = &G->Screens[Index];
  // The focus chain holds the shown screen's targets only.
  Loop->ClearFocusChains();
  for (UINT32 i = 0; i < TOOLKIT_GALLERY_SCREENS; i++) {
    if (G->Screens[i].Panel != nullptr) G->Screens[i].Panel->SetVisible(i == Index ? 1 : 0);
    if (gFrame.Tabs[i] != nullptr)
      gFrame.Tabs[i]->SetBackgroundColor(i == Index ? GALLERY_TAB_SHOWN : GALLERY_TAB);
  }
  G->Current = Index;
  // The tip belongs to the text screen's field.
  if (G->HoverTip != nullptr && G->HoverTip->Widget != nullptr) G->HoverTip->Widget->SetVisible(0);
  if (G->Title != nullptr) G->Title->LayoutText(Shown->Title);
  for (UINT32 i = 0; i < Shown->TargetCount; i++) Loop->RegisterFocusTarget(Shown->Targets[i], TRUE);
  if (Shown->TargetCount != 0) Loop->FocusFirstTarget();
  // What lay under the pointer belongs to the screen that went.
  Loop->ResetPointerTracking();
  if (Shown->OnShow != nullptr) Shown->OnShow(G);
  GalleryRefreshStatus();
}

// GUI start as the setup does it: the file system of the 2D kit, the GUI fonts, the image
// loader, the scale factors; the root (no content of its own), the content widget with the
// shared event handler, the hover tip and the cursor under the root, the repaint manager's
// root, back buffer, hover tip and cursor, the hit-test root and the screen surface.
EFI_STATUS StartScreen(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop, GALLERY *G) {
  InstallToolkitFileSystem();
  EFI_STATUS FontStatus = LoadGuiFonts();
  if (EFI_ERROR(FontStatus)) {
    // The text element then measures and draws with the kit's default typeface.
    DEBUG_PRINT(DEBUG_WARN, "ToolkitDemo: no GUI font: %r\n", FontStatus);
  }
  InstallWidgetImageLoader();
  gScaleX = (float)G->Width / 1024.0f;
  gScaleY = (float)G->Height / 768.0f;

  CWidget *Root = CreateWidget(nullptr);
  if (Root == nullptr) return EFI_OUT_OF_RESOURCES;
  Root->SetWidth((INT32)G->Width);
  Root->SetHeight((INT32)G->Height);
  Root->SetHasContent(0);
  G->Root = Root;
  CWidget *Content = CreateWidget(Root);
  if (Content == nullptr) return EFI_OUT_OF_RESOURCES;
  Content->SetWidth((INT32)G->Width);
  Content->SetHeight((INT32)G->Height);
  CEventHandler *Handler = GetDefaultEventHandler();
  Content->SetEventHandler(Handler);
  Handler->RootWidget = Root;
  Handler->ScreenWidth = G->Width;
  Handler->ScreenHeight = G->Height;
  G->Content = Content;

  CHoverTip *Tip = new CHoverTip(Root);
  if (Tip == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Tip->Widget == nullptr) {
    Tip->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  Tip->SetWidget(nullptr);
  CCursorImage *Cursor = new CCursorImage(Root);
  if (Cursor == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Cursor->Widget == nullptr) {
    Cursor->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  Cursor->SetWidget(nullptr);
  G->HoverTip = Tip;
  G->Cursor = Cursor;
  Handler->HoverTipElement = Tip;
  Handler->CursorElement = Cursor;

  CRepaintManager *Repaint = GetRepaintManager();
  EFI_STATUS Status = Repaint->InstallRoot(Root);
  if (EFI_ERROR(Status)) return Status;
  Repaint->HoverTipWidget = Tip->Widget;
  Repaint->CursorWidget = Cursor->Widget;
  Cursor->Widget->SetX((INT32)G->Width / 2);
  Cursor->Widget->SetY((INT32)G->Height / 2);
  GetInputRouter()->PushHitTestRoot(Content);
  CScreenSurface *Surface = GetScreenSurface();
  Surface->GraphicsOutput = Gop;
  Surface->ScreenWidth = G->Width;
  Surface->ScreenHeight = G->Height;
  return EFI_SUCCESS;
}

// The tab row, the title line, the status line with its hint, and the screens' panels.
EFI_STATUS BuildFrame(GALLERY *G) {
  CWidget *Backdrop = GalleryAddPlain(G->Content, 0, 0, 1024, 768, GALLERY_BACKGROUND);
  if (Backdrop == nullptr) return EFI_OUT_OF_RESOURCES;
  Backdrop->SetOpaque(1);
  G->Backdrop = Backdrop;
  GetRepaintManager()->DefaultKeyWidget = Backdrop;
  for (UINT32 i = 0; i < TOOLKIT_GALLERY_SCREENS; i++) {
    CGalleryTab *Tab = new CGalleryTab(i);
    if (Tab == nullptr) return EFI_OUT_OF_RESOURCES;
    CWidget *TabWidget =
        GalleryAddWidget(Backdrop, 16 + (INT32)(i % TOOLKIT_GALLERY_TABS_PER_ROW) * TOOLKIT_GALLERY_TAB_PITCH,
                         TOOLKIT_GALLERY_TAB_Y + (INT32)(i / TOOLKIT_GALLERY_TABS_PER_ROW) *
                                                     TOOLKIT_GALLERY_TAB_ROW_PITCH,
                         TOOLKIT_GALLERY_TAB_WIDTH, TOOLKIT_GALLERY_TAB_HEIGHT, GALLERY_TAB, Tab);
    if (TabWidget == nullptr) return EFI_OUT_OF_RESOURCES;
    TabWidget->SetHasContent(1);
    TabWidget->SetAcceptsPointer(1);
    gFrame.Tabs[i] = TabWidget;
    CTextElement *Label = GalleryAddLabel(TabWidget, 0, 0, TOOLKIT_GALLERY_TAB_WIDTH,
                                          TOOLKIT_GALLERY_TAB_HEIGHT, kTabs[i], GALLERY_TEXT, 16);
    if (Label == nullptr) return EFI_OUT_OF_RESOURCES;
    Label->HorizontalMode = 1;
    Label->LayoutText(kTabs[i]);
    G->Screens[i].Tab = kTabs[i];
    G->Screens[i].Title = kTitles[i];
  }
  G->Title = GalleryAddLabel(Backdrop, 16, TOOLKIT_GALLERY_TITLE_Y, 992, 32, kTitles[0], GALLERY_TEXT, 18);
  G->Status = GalleryAddLabel(Backdrop, 16, TOOLKIT_GALLERY_STATUS_Y, 420, 28, TOOLKIT_GALLERY_NO_FOCUS,
                              0xFFFFD24Au, 18);
  if (G->Title == nullptr || G->Status == nullptr ||
      GalleryAddLabel(Backdrop, 450, TOOLKIT_GALLERY_STATUS_Y, 560, 28, TOOLKIT_GALLERY_EXIT_CAPTION,
                      GALLERY_DIM_TEXT, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 i = 0; i < TOOLKIT_GALLERY_SCREENS; i++) {
    CWidget *Panel = GalleryAddPlain(Backdrop, 0, TOOLKIT_GALLERY_PANEL_Y, 1024,
                                     TOOLKIT_GALLERY_PANEL_HEIGHT, 0);
    if (Panel == nullptr) return EFI_OUT_OF_RESOURCES;
    Panel->SetVisible(0);
    G->Screens[i].Panel = Panel;
    EFI_STATUS Status = kBuilders[i](G, &G->Screens[i]);
    if (EFI_ERROR(Status)) {
      DEBUG_PRINT(DEBUG_ERROR, "ToolkitDemo: screen %d not built: %r\n", (INT32)i, Status);
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PlugIntoLoop() {
  CEventLoop *Loop = GetEventLoop();
  gFrame.KeysIndex = gFrame.StatusTimerIndex = -1;
  gFrame.Keys = NewPoolObject<CGalleryKeys>();
  gFrame.StatusTimer = NewPoolObject<CGalleryStatusTimer>();
  if (gFrame.Keys == nullptr || gFrame.StatusTimer == nullptr) return EFI_OUT_OF_RESOURCES;
  gFrame.KeysIndex = Loop->AddKeyListener(gFrame.Keys);
  gFrame.StatusTimerIndex = Loop->AddTimer(gFrame.StatusTimer, 50);
  if (gFrame.KeysIndex < 0 || gFrame.StatusTimerIndex < 0) return EFI_OUT_OF_RESOURCES;
  return EFI_SUCCESS;
}

VOID EndGallery(GALLERY *G) {
  CEventLoop *Loop = GetEventLoop();
  if (gFrame.KeysIndex >= 0) Loop->KeyListeners[gFrame.KeysIndex] = nullptr;
  if (gFrame.StatusTimerIndex >= 0) Loop->Timers[gFrame.StatusTimerIndex].Object = nullptr;
  DeletePoolObject(gFrame.Keys);
  DeletePoolObject(gFrame.StatusTimer);
  Loop->ClearFocusChains();
  // The input panel goes back to its driver before its window goes with the tree.
  StopInputPanel();
  gSetupMouse = nullptr;
  if (G->Root != nullptr) G->Root->DeletingDestructor(1);
  ReleaseScreenState(G);
  Loop->PointerProvider = nullptr;
  DeletePoolObject(gFrame.Pointer);
  ReleaseToolkitServices();
  // The bitmaps and fonts go after every widget that showed them.
  ReleaseImageCache();
  FreeGuiFonts();
  ReleaseVolumeHandleLists();
  gScaleX = gScaleY = 1.0f;
  gFrame = GALLERY_FRAME{};
  gGallery = nullptr;
}

// The handshake of the demo driver: the gallery from its start to ESC (see the statuses
// in toolkit_demo.h).
EFI_STATUS EFIAPI RunGallery(VOID) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&Gop);
  if (EFI_ERROR(Status) || Gop == nullptr || Gop->Mode == nullptr || Gop->Mode->Info == nullptr) {
    DEBUG_PRINT(DEBUG_ERROR, "ToolkitDemo: no graphics output\n");
    return TOOLKIT_DEMO_NO_SCREEN;
  }
  GALLERY *G = NewPoolObject<GALLERY>();
  if (G == nullptr) return TOOLKIT_DEMO_NOT_BUILT;
  gGallery = G;
  gFrame = GALLERY_FRAME{};
  gFrame.KeysIndex = gFrame.StatusTimerIndex = -1;
  G->Width = Gop->Mode->Info->HorizontalResolution;
  G->Height = Gop->Mode->Info->VerticalResolution;
  Status = StartScreen(Gop, G);
  if (!EFI_ERROR(Status)) {
    POINTER_DEVICE_PROTOCOL *Device = nullptr;
    if (gBS->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (VOID **)&Device) == EFI_SUCCESS &&
        Device != nullptr) {
      gFrame.Pointer = NewPoolObject<CDemoPointer>(Device);
      GetEventLoop()->PointerProvider = gFrame.Pointer;
      // The input panel's pointer source is a filtered copy of this mouse.
      gSetupMouse = Device;
    }
    Status = BuildFrame(G);
  }
  if (!EFI_ERROR(Status)) Status = PlugIntoLoop();
  if (!EFI_ERROR(Status)) {
    ShowScreen(0);
    GetEventLoop()->Run();
    Status = TOOLKIT_DEMO_ENDED;
  }
  EndGallery(G);
  DeletePoolObject(G);
  DEBUG_PRINT(EFI_ERROR(Status) ? DEBUG_ERROR : DEBUG_INFO, "ToolkitDemo: the gallery ended: %r\n",
              Status);
  return Status;
}

POST_MANAGER_PROTOCOL gDemoPostManager;

}  // namespace

INT32 GalleryX(INT32 Value) {
  return ScaleX(Value);
}
INT32 GalleryY(INT32 Value) {
  return ScaleY(Value);
}

CWidget *GalleryAddWidget(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                          UINT32 Colour, CElement *Element) {
  CWidget *Widget = CreateWidget(Parent);
  if (Widget == nullptr) {
    if (Element != nullptr) Element->DeletingDestructor(1);
    return nullptr;
  }
  Widget->SetX(GalleryX(X));
  Widget->SetY(GalleryY(Y));
  Widget->SetWidth(GalleryX(Width));
  Widget->SetHeight(GalleryY(Height));
  if (Colour != 0) Widget->SetBackgroundColor(Colour);
  if (Element != nullptr) {
    Widget->SetEventHandler(Element);
    Element->SetWidget(nullptr);
  }
  return Widget;
}

CWidget *GalleryAddPlain(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                         UINT32 Colour) {
  return GalleryAddWidget(Parent, X, Y, Width, Height, Colour, nullptr);
}

CTextElement *GalleryAddLabel(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                              const CHAR16 *Text, UINT32 Colour, INT32 FontSize) {
  CTextElement *Label = new CTextElement(Parent);
  if (Label == nullptr) return nullptr;
  CWidget *Widget = Label->Widget;
  if (Widget == nullptr) {
    Label->DeletingDestructor(1);
    return nullptr;
  }
  Widget->SetX(GalleryX(X));
  Widget->SetY(GalleryY(Y));
  Widget->SetWidth(GalleryX(Width));
  Widget->SetHeight(GalleryY(Height));
  Widget->SetForegroundColor(Colour);
  Widget->SetHasContent(1);
  Label->FontSize = GalleryY(FontSize);
  Label->MultiLine = 0;
  Label->WordWrap = 1;
  Label->VerticalMode = 1;
  Label->HorizontalMode = 0;
  Label->LayoutText(Text);
  // The widget holds the element from here on.
  Label->SetWidget(nullptr);
  return Label;
}

VOID GalleryNameWidget(CWidget *Widget, const CHAR16 *Name) {
  GALLERY *G = gGallery;
  if (G == nullptr || Widget == nullptr || G->NameCount >= GALLERY_MAX_NAMES) return;
  G->Names[G->NameCount].Widget = Widget;
  G->Names[G->NameCount].Name = Name;
  G->NameCount++;
}

VOID GalleryAddFocusTarget(GALLERY_SCREEN *Screen, CWidget *Widget, const CHAR16 *Name) {
  if (Widget == nullptr || Screen->TargetCount >= GALLERY_MAX_TARGETS) return;
  Screen->Targets[Screen->TargetCount++] = Widget;
  GalleryNameWidget(Widget, Name);
}

VOID GalleryRefreshStatus() {
  GALLERY *G = gGallery;
  if (G == nullptr || G->Status == nullptr) return;
  CWidget *Focused = GetInputRouter()->FocusManager->GetFocusedWidget();
  if (G->StatusShown && Focused == G->StatusFocus) return;
  G->StatusShown = TRUE;
  G->StatusFocus = Focused;
  const CHAR16 *Name = Focused != nullptr ? FocusName(Focused) : nullptr;
  if (Name == nullptr) {
    CopyText(G->StatusText, 0, GALLERY_STATUS_CHARS, TOOLKIT_GALLERY_NO_FOCUS);
  } else {
    UINT32 At = CopyText(G->StatusText, 0, GALLERY_STATUS_CHARS, TOOLKIT_GALLERY_FOCUS_PREFIX);
    CopyText(G->StatusText, At, GALLERY_STATUS_CHARS, Name);
  }
  G->Status->LayoutText(G->StatusText);
}

VOID GalleryAppendU32(PROPERTY_RECORD **List, UINT32 Id, UINT32 Value, EFI_STATUS *Status) {
  if (!EFI_ERROR(*Status)) *Status = AppendWidgetProperty(List, Id, sizeof(Value), &Value);
}

VOID GalleryAppendU16(PROPERTY_RECORD **List, UINT32 Id, UINT16 Value, EFI_STATUS *Status) {
  if (!EFI_ERROR(*Status)) *Status = AppendWidgetProperty(List, Id, sizeof(Value), &Value);
}

VOID GalleryAppendFlag(PROPERTY_RECORD **List, UINT32 Id, UINT8 Value, EFI_STATUS *Status) {
  if (!EFI_ERROR(*Status)) *Status = AppendWidgetProperty(List, Id, sizeof(Value), &Value);
}

VOID GalleryAppendButtonLooks(PROPERTY_RECORD **List, BOOLEAN Disabled, EFI_STATUS *Status) {
  const GALLERY_BUTTON_LOOKS &L = gGalleryButtonLooks;
  GalleryAppendU32(List, PROP_TEXT_COLOR, L.Text, Status);
  GalleryAppendU32(List, PROP_BACKGROUND_COLOR, L.Background, Status);
  GalleryAppendU32(List, PROP_FOCUSED_TEXT_COLOR, L.FocusedText, Status);
  GalleryAppendU32(List, PROP_FOCUSED_BACKGROUND_COLOR, L.FocusedBackground, Status);
  GalleryAppendU32(List, PROP_HOVER_TEXT_COLOR, L.Text, Status);
  GalleryAppendU32(List, PROP_HOVER_BACKGROUND_COLOR, L.HoverBackground, Status);
  GalleryAppendU32(List, PROP_HOVER_FOCUSED_TEXT_COLOR, L.FocusedText, Status);
  GalleryAppendU32(List, PROP_HOVER_FOCUSED_BACKGROUND_COLOR, L.HoverFocusedBackground, Status);
  if (!Disabled) return;
  GalleryAppendU32(List, PROP_DISABLED_TEXT_COLOR, L.DisabledText, Status);
  GalleryAppendU32(List, PROP_DISABLED_BACKGROUND_COLOR, L.DisabledBackground, Status);
}

BOOLEAN GalleryKeepProperties(PROPERTY_RECORD *List) {
  GALLERY_SCREEN_STATE *State = &gGallery->State;
  if (State->PropertyListCount >= GALLERY_MAX_PROPERTY_LISTS) {
    FreeWidgetProperties(&List);
    return FALSE;
  }
  State->PropertyLists[State->PropertyListCount++] = List;
  return TRUE;
}

VOID ReleaseScreenState(GALLERY *Gallery) {
  for (UINT32 i = 0; i < TOOLKIT_GALLERY_SCREENS; i++) {
    if (Gallery->Screens[i].OnRelease != nullptr) Gallery->Screens[i].OnRelease(Gallery);
    Gallery->Screens[i].OnRelease = nullptr;
  }
  FreeAndNullPointer(&Gallery->State.Pixels);
  for (UINT32 i = 0; i < Gallery->State.PropertyListCount; i++)
    FreeWidgetProperties(&Gallery->State.PropertyLists[i]);
  Gallery->State.PropertyListCount = 0;
}

EFI_STATUS EFIAPI ToolkitDemoImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = RunLibraryConstructors(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) return Status;
  gDemoPostManager.RunPostToBoot = RunGallery;
  EFI_HANDLE Handle = ImageHandle;
  return gBS->InstallProtocolInterface(&Handle, &gPostManagerProtocolGuid, EFI_NATIVE_INTERFACE,
                                       &gDemoPostManager);
}
