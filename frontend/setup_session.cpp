// One visit of the graphical setup, from the graphics mode to the reset: the engine's door
// (EnterGraphicalSetup, frontend/setup_entry.cpp) runs RunSetupSession, which sets the
// screen up, starts the GUI, runs the main loop until the user leaves and tears it all
// down again so that the next visit starts from nothing.
#include "frontend/setup_session.h"

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_menu.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/logo_display.h"
#include "engine/post_status.h"
#include "engine/post_to_boot.h"
#include "frontend/model/frontend_state.h"
#include "frontend/pages/advanced_page.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/pages/edit_box.h"
#include "frontend/pages/message_box.h"
#include "frontend/setup_entry.h"
#include "frontend/setup_start.h"
#include "gfx/typeface.h"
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
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/value_field.h"
#include "toolkit/widgets/widget_base.h"
#include "uefi/protocol/image_package.h"
#include "uefi/protocol/post_manager.h"

LAYOUT_NODE BlankPageNode;

namespace {

// The post manager's own entries of the operations the front end takes over.
struct SAVED_POST_OPERATIONS {
  POST_MGR_MESSAGE_BOX MessageBox;
  POST_MGR_INIT_PROGRESS_BAR InitProgressBar;
  POST_MGR_DRAW_PROGRESS_BAR DrawProgressBar;
  POST_MGR_SELECTION_POPUP SelectionPopup;
  POST_MGR_PROGRESS_BOX ProgressBox;
};

// What one visit holds between its start and its end.
struct SETUP_SESSION {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop;
  POINTER_DEVICE_PROTOCOL *PointerDevice;
  CPointerDeviceReader *Reader;
  UINT32 ScreenWidth;
  UINT32 ScreenHeight;
  CWidget *ScreenRoot;
  CWidget *PageLayer;
  POST_MANAGER_PROTOCOL *PostManager;  // non-null while its operations are the front end's
  SAVED_POST_OPERATIONS SavedOperations;
};
SETUP_SESSION sSession;

// The black backdrop's geometry in the design space (its height is 786 as the board's
// page tables have it; the screen clips what lies below).
#define BLANK_PAGE_HEIGHT 786
#define BLANK_PAGE_COLOUR 0xFF000000u
#define BLANK_PROP(code, value)                                                             \
  {BLANK_PAGE_NODE_KEY, (UINT32)(code),                                                     \
   {(UINT8)((UINT32)(value)), (UINT8)((UINT32)(value) >> 8), (UINT8)((UINT32)(value) >> 16), \
    (UINT8)((UINT32)(value) >> 24)}}
const PROPERTY_TABLE_ROW kBlankPageProperties[] = {
    BLANK_PROP(PROP_X, 0),
    BLANK_PROP(PROP_Y, 0),
    BLANK_PROP(PROP_WIDTH, SETUP_DESIGN_WIDTH),
    BLANK_PROP(PROP_HEIGHT, BLANK_PAGE_HEIGHT),
    BLANK_PROP(PROP_BACKGROUND_COLOR, BLANK_PAGE_COLOUR),
    {BLANK_PAGE_NODE_KEY, 0, {0}},
    {0, 0, {0}},
};

// The progress bar of the sign-on screen has no place on the setup's pages: while setup
// runs both of its operations do nothing and report success.
EFI_STATUS EFIAPI IgnoreInitProgressBar(UINTN X, UINTN Y, UINTN Width, UINTN Height, UINTN Steps) {
  (VOID) X;
  (VOID) Y;
  (VOID) Width;
  (VOID) Height;
  (VOID) Steps;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI IgnoreDrawProgressBar(VOID) { return EFI_SUCCESS; }

// Other code's message boxes, selection popups and progress boxes become graphical dialogs.
VOID TakeOverPostManager(VOID) {
  POST_MANAGER_PROTOCOL *postManager = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&postManager);
  if (EFI_ERROR(status) || postManager == nullptr) {
    DEBUG_PRINT(DEBUG_WARN, "StartSetupGui: no post manager: %r\n", status);
    return;
  }
  SAVED_POST_OPERATIONS *saved = &sSession.SavedOperations;
  saved->SelectionPopup = postManager->SelectionPopup;
  saved->MessageBox = postManager->MessageBox;
  saved->InitProgressBar = postManager->InitProgressBar;
  saved->DrawProgressBar = postManager->DrawProgressBar;
  saved->ProgressBox = postManager->ProgressBox;
  postManager->SelectionPopup = ShowFrontEndSelectionPopup;
  postManager->MessageBox = ShowTextMessageBox;
  postManager->InitProgressBar = IgnoreInitProgressBar;
  postManager->DrawProgressBar = IgnoreDrawProgressBar;
  postManager->ProgressBox = ShowFrontEndProgress;
  sSession.PostManager = postManager;
}

// The entries the post manager had before the take-over, exactly those.
VOID GiveBackPostManager(VOID) {
  POST_MANAGER_PROTOCOL *postManager = sSession.PostManager;
  if (postManager == nullptr) return;
  const SAVED_POST_OPERATIONS *saved = &sSession.SavedOperations;
  postManager->SelectionPopup = saved->SelectionPopup;
  postManager->MessageBox = saved->MessageBox;
  postManager->InitProgressBar = saved->InitProgressBar;
  postManager->DrawProgressBar = saved->DrawProgressBar;
  postManager->ProgressBox = saved->ProgressBox;
  sSession.PostManager = nullptr;
  sSession.SavedOperations = SAVED_POST_OPERATIONS{};
}

// The screen root (no content of its own), the page layer with the shared handler, the
// hover tip and the cursor under the root, the repaint manager and the input router.
EFI_STATUS BuildGuiRoots(VOID) {
  UINT32 width = sSession.ScreenWidth, height = sSession.ScreenHeight;
  CWidget *root = CreateWidget(nullptr);
  if (root == nullptr) return EFI_OUT_OF_RESOURCES;
  root->SetWidth((INT32)width);
  root->SetHeight((INT32)height);
  root->SetHasContent(0);
  sSession.ScreenRoot = root;
  CEventHandler *handler = GetDefaultEventHandler();
  handler->RootWidget = root;
  handler->ScreenWidth = width;
  handler->ScreenHeight = height;

  CWidget *pageLayer = CreateWidget(root);
  if (pageLayer == nullptr) return EFI_OUT_OF_RESOURCES;
  pageLayer->SetWidth((INT32)width);
  pageLayer->SetHeight((INT32)height);
  sSession.PageLayer = pageLayer;

  // Each element is born with two references; the root keeps the only one left.
  CHoverTip *tip = new CHoverTip(root);
  if (tip == nullptr) return EFI_OUT_OF_RESOURCES;
  if (tip->Widget == nullptr) {
    tip->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  tip->SetWidget(nullptr);
  CCursorImage *cursor = new CCursorImage(root);
  if (cursor == nullptr) return EFI_OUT_OF_RESOURCES;
  if (cursor->Widget == nullptr) {
    cursor->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  cursor->SetWidget(nullptr);
  handler->HoverTipElement = tip;
  handler->CursorElement = cursor;
  pageLayer->SetEventHandler(handler);

  CRepaintManager *repaint = GetRepaintManager();
  EFI_STATUS status = repaint->InstallRoot(root);
  if (EFI_ERROR(status)) return status;
  repaint->HoverTipWidget = tip->Widget;
  repaint->CursorWidget = cursor->Widget;
  cursor->Widget->SetX((INT32)(width / 2));
  cursor->Widget->SetY((INT32)(height / 2));
  status = GetInputRouter()->PushHitTestRoot(pageLayer);
  if (EFI_ERROR(status)) return status;
  gPageLayerWidget = pageLayer;
  gHoverTipWidget = tip->Widget;
  return EFI_SUCCESS;
}

// A start-time page: its widgets made and initialised below the page layer.
VOID PreparePageWidgets(LAYOUT_NODE *Root) {
  if (Root == nullptr) return;
  CreateNodeWidgets(Root);
  ApplyNodeWidgetStep(Root, NODE_STEP_INIT);
}

// The pages every visit starts with, in their order (the front page, the boot priority
// panel and the boot menu page are not part of this build).
VOID BuildStartPages(VOID) {
  PreparePageWidgets(BuildConfirmDialogPage());
  PreparePageWidgets(BuildValueEditPopup());
  PreparePageWidgets(BuildMessageBoxPage());
  PreparePageWidgets(BuildProgressDialogPage());
}

// The blank page's own parts: descriptor and property list (its record is static).
VOID ReleaseBlankPage(VOID) {
  if (NodeVisual(&BlankPageNode) != nullptr) DestroyNodeWidgets(&BlankPageNode);
  DestroyLayoutTree(&BlankPageNode);
  BlankPageNode = LAYOUT_NODE{};
}

EFI_STATUS PrepareBlankPage(VOID) {
  ReleaseBlankPage();
  BlankPageNode.NodeType = NODE_TYPE_PAGE_CONTAINER;
  BlankPageNode.NodeKey = BLANK_PAGE_NODE_KEY;
  BlankPageNode.PendingLevel = NODE_UPDATE_CONTENT;
  BlankPageNode.Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, 0, nullptr);
  if (BlankPageNode.Descriptor == nullptr) {
    BlankPageNode.Descriptor = NODE_NO_DESCRIPTOR;
    return EFI_OUT_OF_RESOURCES;
  }
  ApplyPropertyTable(&BlankPageNode, kBlankPageProperties);
  return EFI_SUCCESS;
}

// Fills the whole screen with black: one video fill from a single zero pixel (no
// full-screen picture is allocated for it, which could fail when the pool is tight).
VOID ClearScreenToBlack(VOID) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = sSession.Gop;
  UINTN width = sSession.ScreenWidth, height = sSession.ScreenHeight;
  if (gop == nullptr || width == 0 || height == 0) return;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL black = {0, 0, 0, 0};
  gop->Blt(gop, &black, EfiBltVideoFill, 0, 0, 0, 0, width, height, 0);
}

// The pointer device told the screen it moves on, and the reader the event
// loop polls. EFI_NOT_FOUND without a device.
EFI_STATUS StartPointerDevice(VOID) {
  POINTER_DEVICE_PROTOCOL *device = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (VOID **)&device);
  // Nothing is asked of an interface that was not found.
  if (EFI_ERROR(status) || device == nullptr) {
    sSession.PointerDevice = nullptr;
    DEBUG_PRINT(DEBUG_WARN, "RunSetupSession: no pointer device: %r\n", status);
    return EFI_NOT_FOUND;
  }
  sSession.PointerDevice = device;
  device->SetBounds(device, 0, 0, sSession.ScreenWidth, sSession.ScreenHeight);
  device->SetSpeed(device, SETUP_POINTER_SPEED);
  device->SetPointerType(device, POINTER_DEVICE_POINTER_ARROW);
  CPointerDeviceReader *reader = NewPoolObject<CPointerDeviceReader>();
  if (reader == nullptr) return EFI_OUT_OF_RESOURCES;
  reader->Attach(device, sSession.ScreenWidth, sSession.ScreenHeight);
  sSession.Reader = reader;
  GetEventLoop()->PointerProvider = reader;
  return EFI_SUCCESS;
}

// The layout factors from the 1024 x 768 design space to the screen.
VOID SetLayoutFactors(UINT32 Width, UINT32 Height) {
  if (Width == SETUP_DESIGN_WIDTH && Height == SETUP_DESIGN_HEIGHT) {
    gScaleX = gScaleY = 1.0f;
    return;
  }
  gScaleX = (float)Width * (1.0f / (float)SETUP_DESIGN_WIDTH);
  gScaleY = (float)Height / (float)SETUP_DESIGN_HEIGHT;
}

}  // namespace

VOID SelectSetupGopMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop) {
  if (Gop == nullptr || Gop->QueryMode == nullptr) return;
  for (UINT32 mode = 0;; mode++) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
    if (EFI_ERROR(Gop->QueryMode(Gop, mode, &size, &info)) || info == nullptr) return;
    BOOLEAN wanted = size >= sizeof(*info) && info->HorizontalResolution == SETUP_DESIGN_WIDTH;
    FreePoolBuffer(info);
    if (wanted) {
      // Setting the mode the screen is in would only blank it.
      if (Gop->Mode == nullptr || Gop->Mode->Mode != mode) Gop->SetMode(Gop, mode);
      return;
    }
    if (mode == MAX_UINT32) return;
  }
}

EFI_STATUS RunSetupSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  sSession = SETUP_SESSION{};
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&gop);
  if (EFI_ERROR(status) || gop == nullptr) return EFI_NOT_FOUND;
  SelectSetupGopMode(gop);
  if (gop->Mode == nullptr || gop->Mode->Info == nullptr) return EFI_NOT_FOUND;
  sSession.Gop = gop;
  sSession.ScreenWidth = gop->Mode->Info->HorizontalResolution;
  sSession.ScreenHeight = gop->Mode->Info->VerticalResolution;
  SetLayoutFactors(sSession.ScreenWidth, sSession.ScreenHeight);

  CScreenSurface *surface = GetScreenSurface();
  surface->GraphicsOutput = gop;
  surface->ScreenWidth = sSession.ScreenWidth;
  surface->ScreenHeight = sSession.ScreenHeight;

  status = StartPointerDevice();
  if (EFI_ERROR(status)) {
    // Nothing was drawn: the engine's flow goes on as it was.
    StopSetupGui();
    return EFI_NOT_FOUND;
  }

  IMAGE_PACKAGE_PROTOCOL *images = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gImagePackageProtocolGuid, nullptr, (VOID **)&images))) images = nullptr;
  if (images != nullptr) images->OpenSource(images, &gToolkitImageSourceGuid);
  status = StartSetupGui();
  if (EFI_ERROR(status)) DEBUG_PRINT(DEBUG_ERROR, "RunSetupSession: StartSetupGui: %r\n", status);
  if (images != nullptr) images->CloseSource(images, &gToolkitImageSourceGuid);

  ClearScreenToBlack();
  StopSetupGui();
  SkGraphics::PurgeFontCache();
  FinishSetupSession();
  return EFI_SUCCESS;
}

EFI_STATUS StartSetupGui(VOID) {
  InstallToolkitFileSystem();
  InstallWidgetImageLoader();
  EFI_STATUS status = BuildGuiRoots();
  if (EFI_ERROR(status)) return status;
  // The input panel's pointer source is a filtered copy of the session's mouse.
  gSetupMouse = sSession.PointerDevice;
  EFI_STATUS panel = StartInputPanel();
  if (EFI_ERROR(panel)) DEBUG_PRINT(DEBUG_INFO, "StartSetupGui: no input panel: %r\n", panel);
  gValueFieldRangeError = ShowValueFieldRangeError;
  InstallFrontEndLoopHooks();

  BuildStartPages();
  status = PrepareBlankPage();
  if (EFI_ERROR(status)) return status;
  EFI_STATUS fonts = LoadGuiFonts();
  // Text then measures and draws with the kit's default typeface.
  if (EFI_ERROR(fonts)) DEBUG_PRINT(DEBUG_WARN, "StartSetupGui: no GUI font: %r\n", fonts);

  TakeOverPostManager();
  if (gPostStatus == POST_STATUS_BOOT_MENU) {
    gEnterSetup = 0;
    gBootMenuEnterSetup = 0;
    RunBootMenuAtSetupEntry();
    // A boot that returns ends in setup.
    gEnterSetup = 1;
  }
  gPostStatus = POST_STATUS_IN_SETUP;
  // The firmware updater is not part of this build: every boot mode opens the setup pages.
  StartGraphicalSetup();
  GetEventLoop()->Run();
  GiveBackPostManager();
  return EFI_SUCCESS;
}

VOID ReleaseSetupPages(VOID) {
  FreeConfirmDialogPage();
  if (gValueEditPopupNode != nullptr && NodeVisual(gValueEditPopupNode) != nullptr)
    DestroyNodeWidgets(gValueEditPopupNode);
  FreeValueEditPopup();
  FreeEditBoxPage();
  ReleaseMessageBoxState();
  FreeAdvancedModePage();
  ReleaseBlankPage();
  ResetFrontEndState();
}

VOID StopSetupGui(VOID) {
  POINTER_DEVICE_PROTOCOL *device = sSession.PointerDevice;
  if (device != nullptr) device->Release(device);
  // The input panel goes back to its driver before its window goes with the tree.
  StopInputPanel();
  // The toolkit's teardown: the pages and their widgets, the tree with the screen root,
  // the loop's pointer source, the services; the bitmaps and fonts go after every widget
  // that showed them.
  CEventLoop *loop = PeekEventLoop();
  if (loop != nullptr) loop->ClearFocusChains();
  ReleaseSetupPages();
  gSetupMouse = nullptr;
  GiveBackPostManager();
  if (sSession.ScreenRoot != nullptr) sSession.ScreenRoot->DeletingDestructor(1);
  sSession.ScreenRoot = nullptr;
  sSession.PageLayer = nullptr;
  if (loop != nullptr && loop->PointerProvider == sSession.Reader) loop->PointerProvider = nullptr;
  DeletePoolObject(sSession.Reader);
  sSession.Reader = nullptr;
  ReleaseToolkitServices();
  ReleaseImageCache();
  FreeGuiFonts();
  ReleaseVolumeHandleLists();
  gScaleX = gScaleY = 1.0f;
  sSession.PointerDevice = nullptr;
}

VOID ShowBlankPage(VOID) {
  if (!NodeHasDescriptor(&BlankPageNode)) return;
  ShowPageNode(&BlankPageNode, nullptr);
}

VOID RunBootMenuAtSetupEntry(VOID) {
  UINT64 width = 0, height = 0;
  GetGopResolution(&width, &height);
  GetScreenSurface()->SaveScreen();
  EFI_STATUS status = InitBootNowMenu();
  if (EFI_ERROR(status)) DEBUG_PRINT(DEBUG_WARN, "RunBootMenuAtSetupEntry: InitBootNowMenu: %r\n", status);
  ChooseBootDeviceInGui();
  POINTER_DEVICE_PROTOCOL *device = sSession.Reader != nullptr ? sSession.Reader->Device : nullptr;
  if (device != nullptr) {
    device->Suspend(device);
    device->Release(device);
  }
  RaiseHook(HOOK_BOOT_MENU_CHOICE, BootSelectedMenuEntry);
  // The choice has been acted on; the list goes (the next menu builds its own).
  FreeBootNowMenu();
  if (device != nullptr) {
    device->SetSpeed(device, SETUP_POINTER_SPEED);
    device->Resume(device);
  }
  if (width != 0 && height != 0) SetClosestGopMode(&width, &height);
  GetScreenSurface()->RestoreScreen();
}

EFI_STATUS ChooseBootDeviceInGui(VOID) {
  UINTN count = gBootMenuCount > 0 && gBootMenuEntries != nullptr ? (UINTN)gBootMenuCount : 0;
  // The popup counts its items in 16 bits, "Enter Setup" included.
  if (count > 0xFFFE) count = 0xFFFE;
  SELECTION_POPUP_ITEM *items =
      (SELECTION_POPUP_ITEM *)AllocateZeroedPoolBuffer((count + 1) * sizeof(SELECTION_POPUP_ITEM));
  if (items == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < count; i++) {
    const CHAR16 *name = gBootMenuEntries[i].Name;
    BOOLEAN nameless = name == nullptr || name[0] == 0;
    UINT16 id = BOOT_POPUP_UNAVAILABLE_STRING;
    if (!IsBootMenuEntryDisabled(gBootMenuEntries[i].EntryIndex, TRUE, FALSE) && !(nameless && gHideNamelessEntries)) {
      id = NewStringAllLanguages(gDriverHiiHandle, name != nullptr ? name : u"");
      // A name that could not be added has no text to show: it is listed as unavailable.
      if (id == 0 || id == 0xFFFF) id = BOOT_POPUP_UNAVAILABLE_STRING;
    }
    items[i].StringId = id;
  }
  items[count].StringId = BOOT_POPUP_ENTER_SETUP_STRING;
  gBootMenuSelection = 0;

  ShowBlankPage();
  UINT16 chosen = 0;
  EFI_STATUS status = ShowFrontEndSelectionPopup(gDriverHiiHandle, BOOT_POPUP_TITLE_STRING, BOOT_POPUP_HELP_STRING,
                                                 items, (UINT16)(count + 1), &chosen);
  if (status == EFI_ABORTED) {
    RaiseHook(HOOK_NORMAL_BOOT, nullptr);
    gBootMenuSelection = 0;
  } else if (EFI_ERROR(status)) {
    gBootMenuSelection = 0;
  } else if (chosen <= count && items[chosen].StringId == BOOT_POPUP_ENTER_SETUP_STRING) {
    gEnterSetup = 1;
    gBootMenuEnterSetup = 1;
  } else {
    // The popup hands back an index into the array; anything beyond the entries boots
    // the first one.
    gBootMenuSelection = chosen < count ? chosen : 0;
  }
  FreePoolBuffer(items);
  return status;
}

POINTER_DEVICE_PROTOCOL *GetSetupPointerDevice(VOID) { return sSession.PointerDevice; }

BOOLEAN IsPointerDeviceBusy(VOID) {
  CEventLoop *loop = PeekEventLoop();
  if (loop == nullptr || loop->PointerProvider == nullptr || loop->PointerProvider != sSession.Reader) return FALSE;
  POINTER_DEVICE_PROTOCOL *device = loop->PointerProvider->Device;
  if (device == nullptr || device->IsBusy == nullptr) return FALSE;
  return device->IsBusy(device);
}

BOOLEAN SetupHoldsPostManagerBoxes(VOID) { return sSession.PostManager != nullptr; }
