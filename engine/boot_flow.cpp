// The boot-flow table and its actions.
#include "engine/boot_flow.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_launch.h"
#include "engine/engine_variables.h"
#include "engine/hii_strings.h"
#include "engine/logo_display.h"
#include "engine/passwords.h"
#include "engine/popups.h"
#include "engine/post_status.h"
#include "engine/post_screen.h"
#include "engine/post_to_boot.h"
#include "engine/text_screen.h"
#include "engine/timer_helpers.h"
#include "engine/utilities.h"
#include "forms/form_model.h"
#include "toolkit/imaging/image_decoders.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/platform_image.h"

// Turns a numeric boot request into action by finding its row in a fixed table and applying the
// row's fields. RunBootFlowAction runs the row's handler, shows its message and picks a setup
// page, while ApplyBootFlowAtBoot uses the same row to choose between setup, waiting and fallback
// boot files. Both read the request afresh from the variables, so a request written between the
// two calls takes effect. Handlers and page selection mostly leave their outcome in shared globals
// such as gEnterSetup, gStartPageIndex, gPostStatus and gPendingBootFlow. A message window
// outlives the call that opened it, and a timer or the next message closes it.
UINT32 gStartPageIndex = 0;
UINT32 gStartPageFound = 0;
// Wider than the 16-bit option numbers, so the "none" value can't collide with a real option: 0
// and 0xFFFF both stay usable.
UINT64 gHotKeyBootOption = MAX_UINT64;
VOID *gBootFlowMessagePopup = nullptr;
EFI_EVENT gBootFlowMessageTimer = nullptr;

// Leaves the message id and seconds at 0, so a row built here shows no message until other code
// writes those fields in the table.
#define ROW(flow, cls, sub, form, page, ok, retry, removable, stop, handler) \
  {flow, cls, sub, form, {0}, 0, 0, page, ok, retry, removable, stop, {0}, handler}

// Writable, because fields are filled in at run time. The BOOT_FLOW_END row must stay last: the
// search has no other bound. Flow 5 shows how columns combine: Stop makes RunBootFlowAction return
// EFI_NOT_STARTED, and Retry makes ApplyBootFlowAtBoot return the same.
BOOT_FLOW_TABLE gBootFlowTable = {
    ROW(0, 0, 0, 0, 0, 1, 0, 0, 0, nullptr),
    ROW(0xA001, 1, 0, 0x2714, 1, 1, 0, 0, 0, nullptr),
    ROW(0xA002, 1, 0, 0x2714, 1, 1, 0, 0, 0, nullptr),
    ROW(1, 0xF00C, 0, 1, 1, 0, 0, 1, 0, nullptr),
    ROW(2, 0x40, 0, 1, 1, 1, 0, 1, 0, nullptr),
    ROW(9, 0x79, 0, 1, 1, 1, 0, 1, 0, nullptr),
    ROW(4, 1, 0, 0x2714, 1, 1, 0, 1, 0, nullptr),
    ROW(0xB, 0, 0, 0, 0, 1, 0, 0, 0, ShowPlatformImage),
    ROW(0xA, 0, 0, 0, 0, 1, 0, 0, 0, BootHotKeyOption),
    ROW(6, 0, 0, 0, 0, 1, 0, 0, 0, RequestBootMenu),
    ROW(0x1005, 0, 0, 0, 0, 1, 0, 0, 0, nullptr),  // the hot-key poll fills in the handler
    ROW(5, 0, 0, 0, 0, 1, 1, 0, 1, nullptr),
    ROW(7, 0, 0, 0, 0, 1, 0, 1, 1, SetPendingBootFlow7),
    ROW(BOOT_FLOW_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr),
};
#undef ROW

namespace {

// The engine's removable-media boot file and the firmware-volume boot file of the table.
EFI_GUID kAfterRemovableSignal = {0x06449BC5, 0x4494, 0x4F8C, {0x87, 0x73, 0x1D, 0x24, 0x64, 0xC0, 0xE7, 0xEC}};
EFI_GUID kFirmwareBootFile = {0xC57AD6B7, 0x0515, 0x40A8, {0x9D, 0x21, 0x55, 0x16, 0x52, 0x85, 0x4E, 0x37}};

// A BMP picture of the platform at (X, Y) of the screen, as it is (placement by offsets,
// clipped to the screen); other data is not drawn.
VOID DrawPlatformBitmap(UINT8 *Image, UINTN Size, UINTN X, UINTN Y) {
  // Two bytes must exist before the signature is read.
  if (!Image || Size < 2 || Image[0] != 'B' || Image[1] != 'M') return;
  VOID *pixels = nullptr;
  UINTN bytes = 0, height = 0, width = 0;
  EFI_STATUS status = ConvertBmpToPixelBuffer(Image, Size, &pixels, &bytes, &height, &width);
  // Success without a buffer is treated like a failure, since the blit below needs pixels.
  if (EFI_ERROR(status) || !pixels) {
    PrintDebugMessage(DEBUG_WARN, "ShowPlatformImage: picture of %lu bytes not drawn: %r\n", (UINT64)Size, status);
    return;
  }
  BlitImageByPlacement((const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)pixels, IMAGE_PLACE_BY_OFFSETS, width, height, X, Y,
                       width);
  // The decoder's pixel buffer belongs to this function once decoding succeeds.
  FreePoolBuffer(pixels);
}

// The record the message window reads its text through; it lives as long as the window.
POPUP_TEXT_RECORD gBootFlowMessageRecord;
// What the window covers (outside setup the window keeps no copy itself).
TEXT_SCREEN_BUFFER *gBootFlowMessageBackground = nullptr;

#define BOOT_FLOW_MESSAGE_DEFAULT_COLUMNS 80
#define BOOT_FLOW_MESSAGE_DEFAULT_ROWS 24

// The text screen takes the size of the console's current mode. A mode that cannot be
// read, or that holds more cells than the text screen buffer, counts as 80 x 24.
VOID TakeConsoleModeSize() {
  UINTN columns = 0, rows = 0;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST ? gST->ConOut : nullptr;
  // The tests run left to right, so QueryMode is reached only with a valid Mode. Limiting both
  // sizes to 0xFFFF keeps the casts below lossless and the product from overflowing: 0xFFFF *
  // 0xFFFF is 0xFFFE0001, which still fits 32 bits.
  if (!out || !out->Mode || EFI_ERROR(out->QueryMode(out, (UINTN)out->Mode->Mode, &columns, &rows)) ||
      columns == 0 || rows == 0 || columns > 0xFFFF || rows > 0xFFFF || columns * rows > SCREEN_MAX_CELLS) {
    columns = BOOT_FLOW_MESSAGE_DEFAULT_COLUMNS;
    rows = BOOT_FLOW_MESSAGE_DEFAULT_ROWS;
  }
  gScreenColumns = (UINT16)columns;
  gScreenRows = (UINT16)rows;
}

// Destroys the message window when there is one and puts back the cells it covered: the
// message is to go when its time is up.
VOID CloseBootFlowMessage() {
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)gBootFlowMessagePopup;
  // Works on a typed local copy of the window pointer, so the global has to be cleared separately
  // afterwards.
  CloseMessageWindow(&window, &gBootFlowMessageBackground);
  gBootFlowMessagePopup = nullptr;
}

// The row's message in a popup window on a cleared text screen; with seconds, a timer
// takes it away again.
VOID ShowBootFlowMessage(BOOT_FLOW_ENTRY *Row) {
  if (gConsoleControl) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
  if (gST && gST->ConOut) gST->ConOut->Reset(gST->ConOut, FALSE);
  // Read after the mode switch and reset, so the size describes the console the window will appear
  // on.
  TakeConsoleModeSize();
  ClearScreen();
  // The old timer goes first; left running, it would fire later and take away the new window.
  CloseEventAndClear(&gBootFlowMessageTimer);
  CloseBootFlowMessage();

  // Overwritten only after the old window is closed, because that window read its text through
  // this same record.
  gBootFlowMessageRecord = POPUP_TEXT_RECORD{0, MAX_UINT64, Row->MessageStringId};
  POPUP_WINDOW_OBJECT *window = nullptr;
  EFI_STATUS status = OpenMessageWindow(&gBootFlowMessageRecord, &window, &gBootFlowMessageBackground);
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_WARN, "Boot flow %x: message window: %r\n", Row->Flow, status);
    return;
  }
  gBootFlowMessagePopup = window;
  // Timer units are 100 ns, so 5 seconds become 50,000,000. The 64-bit factor matters: 500 seconds
  // already exceed 32 bits.
  if (Row->MessageSeconds)
    CreateTimerEvent(&gBootFlowMessageTimer, BootFlowTimeoutCallback, nullptr, TimerRelative,
                     (UINT64)Row->MessageSeconds * 10000000ull, TPL_CALLBACK);
}

UINT32 ReadFlowVariable(const CHAR16 *Name, EFI_GUID *Guid) {
  UINT32 value = 0;
  UINTN size = sizeof(value);
  // A longer variable makes GetVariable fail, and a shorter one succeeds with a smaller size,
  // which the second test catches. Callers therefore can't tell an absent or malformed variable
  // from a stored 0.
  if (EFI_ERROR(gRT->GetVariable((CHAR16 *)Name, Guid, nullptr, &size, &value)) || size != sizeof(value)) return 0;
  return value;
}

}  // namespace

UINT32 ReadStoredBootFlow(VOID) { return ReadFlowVariable(u"BootFlow", &gBootFlowVariableGuid); }

VOID WriteStoredBootFlow(UINT32 Flow) {
  // Without the non-volatile attribute the request lasts until the next reset at most.
  gRT->SetVariable((CHAR16 *)u"BootFlow", &gBootFlowVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(Flow),
                   &Flow);
}

UINT32 ReadEffectiveBootFlow(VOID) {
  // While this variable is non-zero, a flow written by WriteStoredBootFlow has no effect here.
  // LaunchBootImage tests ReadStoredBootFlow instead, so it does not see this override.
  UINT32 tpm = ReadFlowVariable(u"TPMBootFlow", &gTpmBootFlowVariableGuid);
  if (tpm) return tpm;
  return ReadStoredBootFlow();
}

BOOT_FLOW_ENTRY *FindBootFlowEntry(UINT32 Flow) {
  // The end row is tested before comparing, so asking for BOOT_FLOW_END itself gives null.
  for (BOOT_FLOW_ENTRY *row = gBootFlowTable; row->Flow != BOOT_FLOW_END; row++)
    if (row->Flow == Flow) return row;
  return nullptr;
}

// Takes the first page whose form set class, subclass and form id all match. Without a match the
// globals keep their values and setup is not requested.
VOID SelectStartPageByIds(BOOT_FLOW_ENTRY *Row) {
  if (!Row) return;
  UINT32 pages = GetPageCount();
  UINT32 form_sets = IndexTableCount(gFormModel.FormSetTable);
  for (UINT32 i = 0; i < pages; i++) {
    PAGE_INFO *page = GetPageInfo(i);
    // The index is checked before it is used to read Offsets, whose entries are byte distances
    // from the start of the table.
    if (!page || page->FormSetIndex >= form_sets) continue;
    FORM_SET_RECORD *set =
        (FORM_SET_RECORD *)((UINT8 *)gFormModel.FormSetTable + gFormModel.FormSetTable->Offsets[page->FormSetIndex]);
    if (set->Class == Row->Class && set->SubClass == Row->SubClass && page->FormId == Row->FormId) {
      gStartPageIndex = i;
      gStartPageFound = 1;
      gEnterSetup = 1;
      return;
    }
  }
}

EFI_STATUS RunBootFlowAction(VOID) {
  BOOT_FLOW_ENTRY *row = FindBootFlowEntry(ReadEffectiveBootFlow());
  if (!row) return EFI_SUCCESS;
  // A row without a handler counts as successful.
  EFI_STATUS c = row->Handler ? row->Handler(row) : EFI_SUCCESS;
  if (row->MessageStringId) ShowBootFlowMessage(row);
  if (row->GoToPage && row->Class) SelectStartPageByIds(row);
  // Comes after the handler and the page choice so that it can cancel the gEnterSetup either may
  // have set. The handler's own result is dropped: flow 7 returns EFI_NOT_STARTED although its
  // handler succeeds.
  if (row->Stop) {
    gEnterSetup = 0;
    return EFI_NOT_STARTED;
  }
  // Flow 1 has Success 0, so it reports EFI_UNSUPPORTED even when its page was found.
  return row->Success ? c : EFI_UNSUPPORTED;
}

EFI_STATUS ApplyBootFlowAtBoot(VOID) {
  BOOT_FLOW_ENTRY *row = FindBootFlowEntry(ReadEffectiveBootFlow());
  if (!row) return EFI_SUCCESS;
  // A page row ends here whether or not a page matched, before Retry and Removable are looked at.
  if (row->Class) {
    SelectStartPageByIds(row);
    return EFI_NOT_STARTED;
  }
  // Fixed before the launches below, whose results do not change it. Flow 0 has a row and ends
  // with EFI_UNSUPPORTED, whereas a flow without a row returned EFI_SUCCESS above.
  EFI_STATUS result = row->Retry ? EFI_NOT_STARTED : EFI_UNSUPPORTED;
  if (row->Removable) {
    BootFromRemovableMedia(DEFAULT_REMOVABLE_BOOT_FILE);
    SignalProtocolGuid(&kAfterRemovableSignal);
    BootFromFirmwareVolumeFile(&kFirmwareBootFile);
  }
  return result;
}

VOID EFIAPI BootFlowTimeoutCallback(EFI_EVENT Event, VOID *Context) {
  CloseBootFlowMessage();
  // A relative timer fires once, but its event stays allocated until closed.
  CloseEventAndClear(&gBootFlowMessageTimer);
}

EFI_STATUS RequestBootMenu(BOOT_FLOW_ENTRY *Row) {
  PASSWORD_INSTALLED_STATE passwords = GetPasswordInstalledState();
  // A user password alone always refuses the menu. With both passwords the access level decides,
  // and without a user password the menu is allowed.
  bool forbidden = (passwords.User && !passwords.Administrator) ||
                   (passwords.User && passwords.Administrator && gAccessLevel == ACCESS_LEVEL_USER);
  if (!forbidden) {
    gPostStatus = POST_STATUS_BOOT_MENU;
    gEnterSetup = 1;
  }
  // A refusal is also reported as success; callers see the difference in gPostStatus and
  // gEnterSetup.
  return EFI_SUCCESS;
}

EFI_STATUS BootHotKeyOption(BOOT_FLOW_ENTRY *Row) {
  if (gHotKeyBootOption == MAX_UINT64) return EFI_NOT_FOUND;
  return LaunchBootOption((UINT16)gHotKeyBootOption, nullptr, 0);
}

EFI_STATUS SetPendingBootFlow7(BOOT_FLOW_ENTRY *Row) {
  // Notes the flow in memory; the "BootFlow" variable that LaunchBootImage tests is not written
  // here.
  gPendingBootFlow = BOOT_FLOW_DELEGATED;
  return EFI_SUCCESS;
}

EFI_STATUS ShowPlatformImage(BOOT_FLOW_ENTRY *Row) {
  PLATFORM_IMAGE_PROTOCOL *platform = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gPlatformImageProtocolGuid, nullptr, (VOID **)&platform);
  if (EFI_ERROR(status)) return status;
  // Done is checked before GetImage is called, so a picture is never fetched that could not be
  // released afterwards.
  if (!platform || !platform->GetImage || !platform->Done) {
    PrintDebugMessage(DEBUG_WARN, "ShowPlatformImage: the platform image interface is incomplete\n");
    return EFI_UNSUPPORTED;
  }
  UINTN x = 0, y = 0, size = 0;
  UINT8 *image = nullptr;
  status = platform->GetImage(platform, &x, &y, &image, &size);
  if (EFI_ERROR(status)) return status;
  DrawPlatformBitmap(image, size, x, y);
  // Drawn or not, the platform is told that the picture is no longer needed.
  return platform->Done(platform);
}

// Rearranges pages of two form sets identified by GUID: listed pages become children of page 0,
// others have their flags changed. Pages not in either list stay as they are.
VOID DetachEnginePagesAtSetupStart(VOID) {
  struct PageEntry {
    EFI_GUID Guid;
    UINT16 FormId;
  };
  static const EFI_GUID kAdvanced = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
  static const EFI_GUID kOther = {0x941BC855, 0xBF7E, 0x4FCB, {0x88, 0x2F, 0x7A, 0xEA, 0xD1, 0x5C, 0x9D, 0x47}};
  static const PageEntry kToRoot[] = {{kAdvanced, 0x2713}, {kAdvanced, 0x2714}, {kAdvanced, 0x2719},
                                      {kAdvanced, 0x271A}, {kAdvanced, 0x271D}, {kAdvanced, 0x271F},
                                      {kAdvanced, 0x2721}, {kAdvanced, 0x2722}};
  static const PageEntry kUnlisted[] = {{kAdvanced, 0x2711}, {kAdvanced, 0x2723}, {kOther, 0}};
  UINT32 pages = GetPageCount();
  UINT32 form_sets = IndexTableCount(gFormModel.FormSetTable);
  auto matches = [&](PAGE_INFO *page, const PageEntry &e) {
    // Form id 0 is compared like any other, not as a wildcard, so the kOther entry matches only a
    // page with form id 0.
    if (page->FormId != e.FormId || page->FormSetIndex >= form_sets) return false;
    FORM_SET_RECORD *set =
        (FORM_SET_RECORD *)((UINT8 *)gFormModel.FormSetTable + gFormModel.FormSetTable->Offsets[page->FormSetIndex]);
    return CompareMemory(&set->Guid, &e.Guid, sizeof(EFI_GUID)) == 0;
  };
  for (UINT32 i = 0; i < pages; i++) {
    PAGE_INFO *page = GetPageInfo(i);
    if (!page) continue;
    for (const PageEntry &e : kToRoot)
      if (matches(page, e)) page->ParentPageIndex = 0;
    for (const PageEntry &e : kUnlisted) {
      if (matches(page, e)) {
        page->Flags |= PAGE_FLAG_UNDESCRIBED;
        page->Flags &= ~(UINT32)PAGE_FLAG_DRIVER_TOP;
      }
    }
  }
}
