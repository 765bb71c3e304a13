// The quiet-boot logo screen.
#include "engine/post_logo.h"

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/engine_variables.h"
#include "engine/logo_display.h"
#include "engine/post_manager.h"
#include "engine/post_screen.h"
#include "engine/utilities.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/oem_badging.h"

UINTN gPostLogoImageWidth = 0;
UINTN gPostLogoImageHeight = 0;

namespace {

// The "KOLLUXSetup" byte that turns the full-screen logo on (value 2).
constexpr UINTN kQuietBootByte = 80;
constexpr UINT8 kFullScreenLogo = 2;

CHAR16 kSetupPrompt[] = u"Please press DEL or F2 to enter UEFI BIOS setting";

bool FullScreenLogoWanted() {
  UINTN size = 0;
  UINT8 *setup = (UINT8 *)ReadVariableAlloc(u"KOLLUXSetup", &gKolluxSetupVariableGuid, nullptr, &size);
  bool wanted = setup && size > kQuietBootByte && setup[kQuietBootByte] == kFullScreenLogo;
  if (setup) FreePoolBuffer(setup);
  return wanted;
}

// The drawn images go unless the caller keeps them (the logo-state block's flag).
VOID ReleaseImage(VOID *Image) {
  if (Image && !gLogoState.Flag) FreePoolBuffer(Image);
}

// The board's logo; true when it was drawn.
bool DrawBoardLogo(bool *Found) {
  UINTN size = 0;
  VOID *image = ReadFirmwareVolumeFile(&gQuietBootLogoFileGuid, &size);
  *Found = image != nullptr;
  if (!image) return false;
  UINT32 placement = IMAGE_PLACE_LOGO;
  if (FullScreenLogoWanted()) {
    gLogoScalingMode = 1;
    SelectScreenModeFromEdid();
    placement = IMAGE_PLACE_TOP;
  } else {
    gLogoScalingMode = 0;
  }
  gLogoCounter = 1;
  EFI_STATUS status =
      DisplayImageOnGop(image, size, placement, 0, 0, TRUE, &gPostLogoImageWidth, &gPostLogoImageHeight);
  if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_WARN, "ShowPostScreen: logo = %r\n", status);
  ReleaseImage(image);
  return !EFI_ERROR(status);
}

// Every picture of every badging instance; false when a draw failed. The adjust-mode flag
// goes with the first picture this screen draws only.
bool DrawBadges(bool *AdjustMode) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiOemBadgingProtocolGuid, nullptr, &count, &handles)))
    return true;
  bool all_drawn = true;
  for (UINTN i = 0; i < count; i++) {
    EFI_OEM_BADGING_PROTOCOL *badging = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiOemBadgingProtocolGuid, (VOID **)&badging)) || !badging)
      continue;
    UINT32 instance = 0;
    // A provider that never fails is not asked for more than this many pictures.
    for (UINTN asked = 0; asked < 0x100; asked++) {
      UINT32 format = BADGING_FORMAT_UNKNOWN, attribute = 0;
      UINT8 *data = nullptr;
      UINTN size = 0, x = 0, y = 0;
      if (EFI_ERROR(badging->GetImage(badging, &instance, &format, &data, &size, &attribute, &x, &y))) break;
      if (gLogoCounter == 0) gLogoCounter = 1;
      EFI_STATUS status =
          DisplayImageOnGop(data, size, attribute, x, y, *AdjustMode, &gPostLogoImageWidth, &gPostLogoImageHeight);
      *AdjustMode = false;
      if (EFI_ERROR(status)) {
        PrintDebugMessage(DEBUG_WARN, "ShowPostScreen: badge %u = %r\n", instance, status);
        all_drawn = false;
        gLogoShown = FALSE;
      }
      ReleaseImage(data);
    }
  }
  FreePoolBuffer(handles);
  return all_drawn;
}

// The boot graphics table for the full-screen logo; the capture goes when it is not
// published.
VOID PublishLogoTable() {
  UINT8 *bmp = CaptureLogoToBmp();
  if (!bmp) return;
  if (gLogoScalingMode) {
    UINTN x, y, w, h;
    TrackLogoBounds(&x, &y, &w, &h, FALSE);
    if (!EFI_ERROR(PublishBgrtTable(bmp, x, y, gLogoState.Flag))) return;
  }
  FreePoolBuffer(bmp);
}

}  // namespace

VOID ShowPostScreen(VOID) {
  bool found = false;
  bool drawn = DrawBoardLogo(&found);
  bool all_drawn = found ? drawn : true;
  if (found) gLogoShown = drawn ? TRUE : FALSE;
  bool adjust = !found;
  if (!DrawBadges(&adjust)) all_drawn = false;
  gLogoCounter = 0;
  if (!all_drawn) return;

  PublishLogoTable();
  UINT64 width = 0, height = 0;
  GetGopResolution(&width, &height);
  if (width < UHD_SCREEN_WIDTH && height < UHD_SCREEN_HEIGHT)
    gPostManager.DisplayTextAtPixel(kSetupPrompt, 0, POST_PROMPT_OFFSET_Y, IMAGE_PLACE_BOTTOM, POST_PROMPT_FOREGROUND,
                                    POST_PROMPT_BACKGROUND);
}

VOID ShowUhdLogoImage(VOID) {
  UINT64 width = 0, height = 0;
  if (EFI_ERROR(GetGopResolution(&width, &height))) return;
  if (width < UHD_SCREEN_WIDTH && height < UHD_SCREEN_HEIGHT) return;
  UINTN size = 0;
  VOID *image = ReadFirmwareVolumeFile(&gUhdLogoFileGuid, &size);
  if (!image) return;
  gLogoScalingMode = 0;
  gLogoCounter = 1;
  EFI_STATUS status =
      DisplayImageOnGop(image, size, IMAGE_PLACE_BOTTOM, 0, 0, TRUE, &gPostLogoImageWidth, &gPostLogoImageHeight);
  if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_WARN, "ShowUhdLogoImage: %r\n", status);
  gLogoCounter = 0;
  ReleaseImage(image);
}
