// Console arrival and the post screen.
#include "engine/post_screen.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_logo.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/hot_keys.h"
#include "engine/language_table.h"
#include "engine/logo_display.h"
#include "engine/option_lists.h"
#include "engine/post_status.h"
#include "engine/post_window.h"
#include "engine/text_screen.h"
#include "engine/timer_helpers.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/pointer_device.h"

// Brings up the POST text screen as the console protocols appear. RegisterConsoleNotifications
// arms one event per watched protocol; ConsoleArrivalNotify collects the arrivals in gConsoleBits
// and, once the four that POST needs are there, runs InitPostScreen, which settles the grid size,
// shows the logo and starts the key-check timer. Messages go through PrintPostMessage into
// gScreenBuffer at the position kept in gPostWindow, and reach the console only after
// PlacePostWindowBelowLogo has marked the window as shown. The last two functions write the
// version into the HII strings.
UINT32 gConsoleBits = 0;
BOOLEAN gPostScreenDone = FALSE;
UINT8 gQuietBoot = 0;
EFI_CONSOLE_CONTROL_PROTOCOL *gConsoleControl = nullptr;
// Written from two sides: the GOP record publishes its interface here, and LocateConsoleGop looks
// it up afresh. It goes back to null when no graphics output with a device path is left, so users
// test it first.
EFI_GRAPHICS_OUTPUT_PROTOCOL *gScreenGop = nullptr;
EFI_EVENT gKeyCheckTimer = nullptr;
BOOLEAN gLogoShown = FALSE;
CHAR16 *gSignOnText = nullptr;

namespace {

// InitPostScreen takes the console-control interface from element 1 by index, so the order of the
// rows matters. The pointer row has a bit outside CONSOLE_BITS_POST and so never holds up the post
// screen.
CONSOLE_PROTOCOL_RECORD gConsoleRecords[5] = {
    {nullptr, nullptr, CONSOLE_BIT_GOP, &gEfiGraphicsOutputProtocolGuid, TRUE, nullptr, nullptr, (VOID **)&gScreenGop},
    {nullptr, nullptr, CONSOLE_BIT_CONSOLE_CONTROL, &gEfiConsoleControlProtocolGuid, FALSE, nullptr, nullptr, nullptr},
    {nullptr, nullptr, CONSOLE_BIT_TEXT_IN, &gEfiSimpleTextInProtocolGuid, FALSE, nullptr, nullptr, nullptr},
    {nullptr, nullptr, CONSOLE_BIT_TEXT_OUT, &gEfiSimpleTextOutProtocolGuid, FALSE, nullptr, nullptr, nullptr},
    {nullptr, nullptr, CONSOLE_BIT_POINTER, &gPointerDeviceProtocolGuid, FALSE, nullptr, nullptr, nullptr},
};
// A second watch on GOP beside the record above. ConsoleArrivalNotify stops listening once setup
// is being entered, while this event's handler has no such test, so gScreenGop still follows
// displays that come later.
EFI_EVENT gGopEvent = nullptr;
VOID *gGopRegistration = nullptr;

// The sign-on data: a freeform section of this file and sub-type in the firmware volumes.
EFI_GUID kSignOnFile = {0xA59A0056, 0x3341, 0x44B5, {0x9C, 0x9C, 0x6D, 0x76, 0xF7, 0x67, 0x38, 0x17}};
EFI_GUID kSignOnSection = {0x2EBE0275, 0x6458, 0x4AF9, {0x91, 0xED, 0xD3, 0xF4, 0xED, 0xB1, 0x00, 0xAA}};
// The small logo of the text post screen.
EFI_GUID kTextLogoFile = {0x63819805, 0x67BB, 0x46EF, {0xAA, 0x8D, 0x15, 0x24, 0xA1, 0x9A, 0x01, 0xE4}};

// The built-in numbers of the version line when the platform gives none.
constexpr UINT64 kVersionMajor = 2, kVersionMinor = 0x17, kVersionBuild = 0x1246, kVersionYear = 0x2019;

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut() { return gST ? gST->ConOut : nullptr; }

bool HasDevicePath(EFI_HANDLE Handle) {
  VOID *path = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, &path)) && path;
}

CHAR16 *FormatFourNumbers(const CHAR16 *Format, UINT64 A, UINT64 B, UINT64 C, UINT64 D) {
  // Allows 24 characters for each number, more than the 20 digits of the largest 64-bit decimal,
  // plus the terminator. A format of 30 characters gets (30 + 96 + 1) * 2 = 254 bytes. The caller
  // frees the result.
  UINTN size = (WideStringLength(Format) + 4 * 24 + 1) * sizeof(CHAR16);
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer(size);
  if (out) FormatWideString(out, size, Format, A, B, C, D);
  return out;
}

// The sign-on format from the firmware volumes: "$SGN$", a version of at least 2, two
// bytes, then two ASCII strings of which the first is the format.
CHAR16 *ReadSignOnFormat() {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &count, &handles)))
    return nullptr;
  CHAR16 *format = nullptr;
  for (UINTN i = 0; i < count && !format; i++) {
    EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&fv))) continue;
    // Steps through the GUIDed sections of the file until one yields a format. The first failed
    // read ends this volume, which for a volume without the file is already instance 0.
    for (UINTN instance = 0; !format; instance++) {
      // A null buffer on entry makes ReadSection allocate one, so it is reset for each instance
      // and freed at the end of each pass.
      VOID *buffer = nullptr;
      UINTN size = 0;
      UINT32 auth = 0;
      if (EFI_ERROR(fv->ReadSection(fv, &kSignOnFile, EFI_SECTION_FREEFORM_SUBTYPE_GUID, instance, &buffer, &size,
                                    &auth)))
        break;
      const UINT8 *data = (const UINT8 *)buffer;
      // The GUID takes bytes 0 to 15, the signature 16 to 20, the version byte 21 and the text
      // starts at 24. The size test comes first, so the later tests read only inside the section.
      if (size >= 16 + 8 && CompareMemory(data, &kSignOnSection, 16) == 0 && memcmp(data + 16, "$SGN$", 5) == 0 &&
          data[21] >= 2) {
        const CHAR8 *text = (const CHAR8 *)data + 24;
        UINTN room = size - 24;
        // A result equal to room means no terminator was found, and the section is passed over. In
        // a 40-byte section room is 16; a 10-character text gives 10 and is copied with its
        // terminator into 22 bytes.
        UINTN n = AsciiStringLengthBounded(text, room);
        if (n < room) {  // terminated inside the section
          format = (CHAR16 *)AllocateZeroedPoolBuffer((n + 1) * sizeof(CHAR16));
          if (format) AsciiToWideN(format, n + 1, text);
        }
      }
      FreePoolBuffer(buffer);
    }
  }
  FreePoolBuffer(handles);
  // A format read from a firmware file may hold numeric conversions only (at most four),
  // so that its text cannot make the formatter read strings or pointers.
  if (format && !FormatAsksOnlyForNumbers(format, 4, nullptr)) {
    PrintDebugMessage(DEBUG_WARN, "Sign-on format from the firmware file refused: it is not numeric\n");
    FreeAndNullPointer(&format);
  }
  return format;
}

// The format from the firmware volumes goes before the engine's own string 4. When neither exists,
// the earlier sign-on text stays as it was.
VOID MakeSignOnText() {
  CHAR16 *format = ReadSignOnFormat();
  if (!format) format = GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, 4, nullptr);
  if (!format) return;
  if (gSignOnText) FreePoolBuffer(gSignOnText);
  gSignOnText = FormatFourNumbers(format, kVersionMajor, kVersionMinor, kVersionBuild, kVersionYear);
  FreePoolBuffer(format);
}

// The cell index of (column, row) in the live grid.
UINTN Cell(UINTN Column, UINTN Row) { return Row * gScreenColumns + Column; }

}  // namespace

// Returns at the first failure and leaves the events made so far registered;
// CloseConsoleNotifications is what takes them down.
EFI_STATUS RegisterConsoleNotifications(VOID) {
  for (CONSOLE_PROTOCOL_RECORD &r : gConsoleRecords) {
    EFI_STATUS status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ConsoleArrivalNotify, &r, &r.Event);
    if (EFI_ERROR(status)) return status;
    status = gBS->RegisterProtocolNotify(r.Guid, r.Event, &r.Registration);
    if (EFI_ERROR(status)) return status;
    // Signalled once by hand so that protocols installed before the registration are found too;
    // the notification alone would only report later ones.
    gBS->SignalEvent(r.Event);
  }
  EFI_STATUS status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, GopArrivalNotify, nullptr, &gGopEvent);
  if (EFI_ERROR(status)) return status;
  status = gBS->RegisterProtocolNotify(&gEfiGraphicsOutputProtocolGuid, gGopEvent, &gGopRegistration);
  if (EFI_ERROR(status)) return status;
  gBS->SignalEvent(gGopEvent);
  return EFI_SUCCESS;
}

VOID CloseConsoleNotifications(VOID) {
  // Closing an event also ends the protocol registration tied to it.
  for (CONSOLE_PROTOCOL_RECORD &r : gConsoleRecords) CloseEventAndClear(&r.Event);
  CloseEventAndClear(&gGopEvent);
}

// Each lookup by registration yields the next new handle, so the loop runs until the lookup fails.
// A handle that is not wanted is skipped with continue, never with a return, or the ones queued
// behind it would wait for another signal.
VOID EFIAPI ConsoleArrivalNotify(EFI_EVENT Event, VOID *Context) {
  if (gPostStatus >= POST_STATUS_ENTERING_SETUP) return;
  CONSOLE_PROTOCOL_RECORD *r = (CONSOLE_PROTOCOL_RECORD *)Context;
  for (;;) {
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByRegisterNotify, nullptr, r->Registration, &count, &handles))) break;
    EFI_HANDLE handle = count ? handles[0] : nullptr;
    FreePoolBuffer(handles);
    if (!handle) break;
    if (r->NeedsDevicePath && !HasDevicePath(handle)) continue;
    r->Handle = handle;
    if (EFI_ERROR(gBS->HandleProtocol(handle, r->Guid, &r->Interface))) continue;
    // Published before the bit is tested, so a second arrival of the same protocol still replaces
    // the interface, though it is counted only once.
    if (r->PublishedAt) *r->PublishedAt = r->Interface;
    if (gConsoleBits & r->Bit) continue;
    // While ConIn is still null the bit stays clear, and a later text-input arrival has to set it.
    if (r->Bit == CONSOLE_BIT_TEXT_IN) {
      // The key readers open the key-code protocol on the console-output handle.
      if (!gST->ConIn) continue;
      gST->ConsoleInHandle = gST->ConsoleOutHandle;
    }
    gConsoleBits |= r->Bit;
    // The mask drops the pointer bit: 0x1F and 0x0F both pass, 0x17 does not because text output
    // is missing. gPostScreenDone keeps later arrivals from building the screen again.
    if ((gConsoleBits & CONSOLE_BITS_POST) == CONSOLE_BITS_POST && gST->ConIn && !gPostScreenDone) {
      InitPostScreen();
      FinishConsoleArrival();
      gPostScreenDone = TRUE;
    }
  }
}

// The handles themselves are not used. The loop only empties the queue of this registration, then
// LocateConsoleGop judges all graphics outputs present.
VOID EFIAPI GopArrivalNotify(EFI_EVENT Event, VOID *Context) {
  for (;;) {
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByRegisterNotify, nullptr, gGopRegistration, &count, &handles))) break;
    FreePoolBuffer(handles);
  }
  LocateConsoleGop();
}

VOID LocateConsoleGop(VOID) {
  // Cleared first, so that each early way out leaves no stale interface behind.
  gScreenGop = nullptr;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiGraphicsOutputProtocolGuid, nullptr, &count, &handles)))
    return;
  bool any = false;
  for (UINTN i = 0; i < count; i++) any |= HasDevicePath(handles[i]);
  FreePoolBuffer(handles);
  // The device paths only decide whether there is a display at all; the interface taken is
  // whichever LocateProtocol returns, not necessarily that of a handle with a path.
  if (any) gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&gScreenGop);
}

// Looks for a mode with exactly the grid's columns and rows. An error return still leaves a usable
// console, but the grid size may have changed, so callers must read gScreenRows and gScreenColumns
// again.
EFI_STATUS SelectTextModeForScreen(VOID) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = ConOut();
  if (!out) return EFI_NOT_READY;
  out->Reset(out, FALSE);
  EFI_STATUS status = EFI_NOT_FOUND;
  for (INT32 mode = 0; out->Mode && mode < out->Mode->MaxMode; mode++) {
    UINTN columns, rows;
    if (EFI_ERROR(out->QueryMode(out, (UINTN)mode, &columns, &rows))) continue;
    if (columns == gScreenColumns && rows == gScreenRows) {
      status = out->SetMode(out, (UINTN)mode);
      break;
    }
  }
  // Reached when no mode matches and also when SetMode refuses the match. UEFI defines mode 0 as
  // 80 by 25, which holds the 80 by 24 grid.
  if (EFI_ERROR(status)) {
    gScreenRows = 24;
    gScreenColumns = 80;
    out->SetMode(out, 0);
  }
  return status;
}

VOID ClearGopScreen(VOID) {
  if (!gScreenGop || !gScreenGop->Mode || !gScreenGop->Mode->Info) return;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL black = {0, 0, 0, 0};
  gScreenGop->Blt(gScreenGop, &black, EfiBltVideoFill, 0, 0, 0, 0, gScreenGop->Mode->Info->HorizontalResolution,
                  gScreenGop->Mode->Info->VerticalResolution, 0);
}

// The consoles are all there: the hot keys of the boot options can be told from now on.
VOID FinishConsoleArrival(VOID) { LoadHotKeyBootOptions(); }

// Also called by PostMgrRunPostToBoot when gConsoleControl is still null, so consoles may be
// absent here and each use is guarded.
VOID InitPostScreen(VOID) {
  gConsoleControl = (EFI_CONSOLE_CONTROL_PROTOCOL *)gConsoleRecords[1].Interface;
  InitPlatformLanguages();
  // Quiet boot: the 81st byte of the password record.
  gQuietBoot = 0;
  if (gVariableCache && GetVariableCount() > VARIABLE_INDEX_PASSWORDS &&
      gVariableCache[VARIABLE_INDEX_PASSWORDS].Size >= 81 && gVariableCache[VARIABLE_INDEX_PASSWORDS].Buffer)
    gQuietBoot = gVariableCache[VARIABLE_INDEX_PASSWORDS].Buffer[80];

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = ConOut();
  UINTN columns = 80, rows = 24;
  // The grid changes only when the console differs in both directions. A console of 100 by 31
  // against a grid of 80 by 24 is switched to a matching mode, unless quiet boot is on; one of 80
  // by 25 is left alone, as its columns are equal.
  if (!out || !out->Mode || EFI_ERROR(out->QueryMode(out, (UINTN)out->Mode->Mode, &columns, &rows))) {
    columns = 80;
    rows = 24;
    gScreenRows = 24;
    gScreenColumns = 80;
  } else if (rows < gScreenRows && columns < gScreenColumns) {
    // Must run before gScreenColumns changes, because it reads the old row width from there.
    RepackPostWindowRows(columns);
    gScreenRows = (UINT16)rows;
    gScreenColumns = (UINT16)columns;
  } else if (rows > gScreenRows && columns > gScreenColumns && !gQuietBoot) {
    SelectTextModeForScreen();
  }
  MakeSignOnText();
  RaisePostPasswordHook();

  // Quiet boot needs graphics. Without GOP the text screen below is used instead, so with text
  // output present exactly one of the two logo paths runs.
  if ((gConsoleBits & CONSOLE_BIT_GOP) && gQuietBoot) {
    gPostStatus = POST_STATUS_QUIET_LOGO;
    if (gConsoleControl) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenGraphics);
    RaiseHook(HOOK_SHOW_POST_LOGO, nullptr);
    EnablePostProgressBar();
  }
  if (out) {
    if (!gQuietBoot || !(gConsoleBits & CONSOLE_BIT_GOP)) {
      ClearGopScreen();
      ClearBgrtDisplayedStatus();
      ShowBootLogo();
    }
    RaiseHook(HOOK_POST_SCREEN_READY, nullptr);
  }
  StartKeyCheckTimer();
}

VOID ShowBootLogo(VOID) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = ConOut();
  if (!out) return;
  // Phases below the boot menu are set to POST_STATUS_LOGO_SHOWN, including the two setup phases;
  // boot menu and booting are kept for the test after the screen is cleared.
  UINT64 saved = gPostStatus;
  if (gPostStatus < POST_STATUS_BOOT_MENU) gPostStatus = POST_STATUS_LOGO_SHOWN;
  if (gConsoleControl) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
  UINTN columns, rows;
  if (!out->Mode || EFI_ERROR(out->QueryMode(out, (UINTN)out->Mode->Mode, &columns, &rows))) {
    gScreenRows = 24;
    gScreenColumns = 80;
  } else if (rows > gScreenRows && columns > gScreenColumns) {
    SelectTextModeForScreen();
  }
  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, SCREEN_BLANK_ATTRIBUTE);
  out->ClearScreen(out);
  // In the boot menu or while booting the call only clears the screen: no logo, no message window
  // and no HOOK_LOGO_DISPLAYED.
  if (gPostStatus >= POST_STATUS_BOOT_MENU) {
    ClearBgrtDisplayedStatus();
    return;
  }
  UINTN logo_rows = 0;
  if (gScreenGop) {
    UINTN size = 0;
    // A small logo sits in the text area's upper-left corner; post messages start below
    // the rows it takes.
    VOID *image = ReadFirmwareVolumeFile(&kTextLogoFile, &size);
    if (image && gScreenGop->Mode && gScreenGop->Mode->Info) {
      UINTN width = gScreenGop->Mode->Info->HorizontalResolution;
      UINTN height = gScreenGop->Mode->Info->VerticalResolution;
      // A text cell is 8 by 19 pixels and the text area is taken as centred. On 1920 by 1080 with
      // 80 by 24 cells it measures 640 by 456, so the logo goes to x = 640, y = 312.
      UINTN text_width = (UINTN)gScreenColumns * 8, text_height = (UINTN)gScreenRows * 19;
      UINTN x = width > text_width ? (width - text_width) / 2 : 0;
      UINTN y = height > text_height ? (height - text_height) / 2 : 0;
      // The height is rounded up to whole text rows, so that messages do not start on a row the
      // logo partly covers: 57 pixels take 3 rows, 60 take 4.
      UINTN drawn_width = 0, drawn_height = 0;
      // A picture larger than the screen is not drawn (and covers no rows).
      if (!EFI_ERROR(DisplayImageOnGop(image, size, IMAGE_PLACE_AT, x, y, FALSE, &drawn_width, &drawn_height)) &&
          drawn_width <= width && drawn_height <= height)
        logo_rows = (drawn_height + 18) / 19;
    }
    if (image) FreePoolBuffer(image);
    ClearBgrtDisplayedStatus();
  }
  if (saved == POST_STATUS_BOOTING) gPostStatus = POST_STATUS_BOOTING;
  // The console was cleared before the logo was drawn; clearing it again here would
  // blank the logo along with the cells, so only the cursor is turned off.
  out->EnableCursor(out, FALSE);
  // The text post screen shows the small logo and, below it, the post messages; the
  // sign-on line (gSignOnText) is not part of it.
  PlacePostWindowBelowLogo(logo_rows);
  RaiseHook(HOOK_LOGO_DISPLAYED, nullptr);
}

VOID StartKeyCheckTimer(VOID) {
  if (gKeyCheckTimer) return;
  // The period is in units of 100 ns, which makes it half a second. The signal after it runs the
  // first check without waiting for that.
  if (EFI_ERROR(CreateTimerEvent(&gKeyCheckTimer, KeyCheckTimerCallback, nullptr, TimerPeriodic, 5000000,
                                 TPL_CALLBACK)))
    return;
  gBS->SignalEvent(gKeyCheckTimer);
}

// Moves the window's rows up by one in the buffer only; marking rows dirty, flushing and moving
// the cursor are left to the caller. With rows 4 to 23, row 4 is lost, 5 to 23 move to 4 to 22,
// and the characters of 23 are blanked. A window of one row is left unchanged.
VOID ScrollPostWindow(VOID) {
  POST_MESSAGE_WINDOW &w = gPostWindow;
  if (!gScreenBuffer || w.TopRow >= w.BottomRow) return;
  UINTN right = w.RightLimit < gScreenColumns ? w.RightLimit : gScreenColumns;
  if (w.LeftColumn >= right || w.BottomRow >= gScreenRows) return;
  UINTN width = right - w.LeftColumn;
  for (UINTN r = w.TopRow; r < w.BottomRow; r++) {
    memcpy(&gScreenBuffer->Attributes[Cell(w.LeftColumn, r)], &gScreenBuffer->Attributes[Cell(w.LeftColumn, r + 1)],
           width);
    memcpy(&gScreenBuffer->Characters[Cell(w.LeftColumn, r)], &gScreenBuffer->Characters[Cell(w.LeftColumn, r + 1)],
           width * sizeof(CHAR16));
  }
  for (UINTN c = 0; c < width; c++) gScreenBuffer->Characters[Cell(w.LeftColumn + c, w.BottomRow)] = u' ';
}

// Cells lie row after row with the grid width as stride, so a narrower grid needs its rows moved
// together. Text beyond the new width is cut off.
VOID RepackPostWindowRows(UINTN NewColumns) {
  if (!gScreenBuffer || NewColumns >= gScreenColumns) return;
  UINTN old = gScreenColumns;
  UINTN rows = gPostWindow.CursorRow;
  if (rows > gScreenRows) rows = gScreenRows;
  // Goes from the top down, so no row is overwritten before it has moved. Source and target can
  // overlap, hence memmove: from 100 to 80 columns, row 1 goes from cells 100-179 to 80-159.
  for (UINTN r = 0; r < rows; r++) {
    memmove(&gScreenBuffer->Attributes[r * NewColumns], &gScreenBuffer->Attributes[r * old], NewColumns);
    memmove(&gScreenBuffer->Characters[r * NewColumns], &gScreenBuffer->Characters[r * old], NewColumns * sizeof(CHAR16));
  }
  // Blanks the old cells behind the packed rows; with 5 rows going from 100 to 80 columns these
  // are cells 400 to 499.
  for (UINTN i = rows * NewColumns; i < rows * old && i < SCREEN_MAX_CELLS; i++) {
    gScreenBuffer->Characters[i] = u' ';
    gScreenBuffer->Attributes[i] = SCREEN_BLANK_ATTRIBUTE;
  }
}

// The rows are rearranged on the first call only; later calls just redraw what is printed.
VOID PlacePostWindowBelowLogo(UINTN LogoRows) {
  POST_MESSAGE_WINDOW &w = gPostWindow;
  if (!gScreenBuffer) return;
  if (!w.Shown) {
    UINTN rows = gScreenRows;
    // With 24 rows and a 4-row logo, 20 rows remain. If 23 lines were printed from row 0, TopRow
    // becomes 3, rows 3 to 22 move to 4 to 23, and the cursor ends at 24, just below the screen,
    // where the next line message scrolls.
    UINTN room = rows > LogoRows ? rows - LogoRows : 0;
    // The oldest printed lines go when they do not all fit below the logo.
    if (w.CursorRow >= w.TopRow && w.CursorRow - w.TopRow > room) w.TopRow = w.CursorRow - room;
    if (w.TopRow != LogoRows && w.CursorRow >= w.TopRow) {
      UINTN printed = w.CursorRow - w.TopRow;
      UINTN columns = gScreenColumns;
      // Move the printed rows so the window starts at the logo's last row.
      TEXT_SCREEN_BUFFER *copy = SaveScreen();
      if (copy) {
        for (UINTN i = 0; i < (UINTN)rows * columns && i < SCREEN_MAX_CELLS; i++) {
          gScreenBuffer->Characters[i] = u' ';
          gScreenBuffer->Attributes[i] = SCREEN_BLANK_ATTRIBUTE;
        }
        for (UINTN r = 0; r < printed && LogoRows + r < rows; r++) {
          memcpy(&gScreenBuffer->Attributes[(LogoRows + r) * columns], &copy->Attributes[(w.TopRow + r) * columns],
                 columns);
          memcpy(&gScreenBuffer->Characters[(LogoRows + r) * columns], &copy->Characters[(w.TopRow + r) * columns],
                 columns * sizeof(CHAR16));
        }
        FreePoolBuffer(copy);
      }
      w.CursorRow = LogoRows + printed;
      w.TopRow = LogoRows;
    }
    if (w.BottomRow >= gScreenRows) w.BottomRow = gScreenRows - 1;
    if (w.RightLimit > gScreenColumns) w.RightLimit = gScreenColumns;
  }
  // From here on PrintPostMessage flushes its own rows; until now messages were only collected in
  // the buffer.
  w.Shown = 1;
  if (w.CursorRow > w.TopRow) {
    MarkScreenRowsDirty(w.TopRow, w.CursorRow - 1);
    FlushScreenBuffer();
  }
}

// With NewLine the text is a line of its own, bounded by the window's right limit, and the cursor
// ends on the row after it. Without NewLine the text runs to the screen's width and the next
// message continues where it stopped.
EFI_STATUS PrintPostMessage(const CHAR16 *Text, BOOLEAN NewLine) {
  if (!Text) return EFI_INVALID_PARAMETER;
  if (!gScreenBuffer) return EFI_NOT_READY;
  POST_MESSAGE_WINDOW &w = gPostWindow;
  // The cursor may rest one row below the window after a full last row. Scrolling waits for the
  // next message, so no blank row is shown in between.
  if (NewLine && w.CursorRow > w.BottomRow) {
    ScrollPostWindow();
    w.CursorColumn = w.LeftColumn;
    w.CursorRow = w.BottomRow;
  }
  UINTN limit = NewLine ? w.RightLimit : gScreenColumns;
  if (limit > gScreenColumns) limit = gScreenColumns;
  UINTN row = w.CursorRow;
  UINTN column = w.CursorColumn;
  UINTN last_row = row;
  UINTN breaks = 0;
  // A writable copy, since Text is constant and the pieces are cut by putting terminators into
  // them. No single line can be longer than the whole text.
  CHAR16 *piece = (CHAR16 *)AllocateZeroedPoolBuffer((WideStringLength(Text) + 1) * sizeof(CHAR16));
  if (!piece) return EFI_OUT_OF_RESOURCES;
  const CHAR16 *p = Text;
  for (;;) {
    const CHAR16 *end = p;
    while (*end && *end != u'\r' && *end != u'\n') end++;
    UINTN n = (UINTN)(end - p);
    memcpy(piece, p, n * sizeof(CHAR16));
    piece[n] = 0;
    CHAR16 *rest = piece;
    // Runs at least once, so an empty line still counts as a row.
    do {
      if (NewLine && row >= gScreenRows) {
        // Past the bottom of the screen: the window moves up and the line takes the last row.
        ScrollPostWindow();
        row = gScreenRows - 1;
      }
      UINTN room = column < limit ? limit - column : 0;
      UINTN fit = CountCharsFittingCells(rest, room);
      // At least one character is taken even where none fits, or the loop would never end.
      if (fit == 0 && *rest) fit = 1;
      CHAR16 saved = rest[fit];
      rest[fit] = 0;
      if (row < gScreenRows) DrawStringAt(column, row, rest, w.Attribute);
      last_row = row;
      column += GetStringDisplayWidth(rest) / WIDTH_UNITS_PER_CELL;
      rest[fit] = saved;
      rest += fit;
      if (*rest) {
        row++;
        column = 0;
      }
    } while (*rest);
    if (!*end) break;
    // Any of CR LF, LF CR or a bare LF is a new line; a bare CR only goes back to the
    // start of the current row.
    if (end[0] == u'\r' && end[1] != u'\n') {
      column = 0;
      p = end + 1;
      continue;
    }
    // A pair counts as one break, so in "A\r\n\nB" the B lands two rows below the A. Reading
    // end[1] stays within the text, as end[0] is not the terminator.
    p = end + ((end[0] == u'\r' && end[1] == u'\n') || (end[0] == u'\n' && end[1] == u'\r') ? 2 : 1);
    row++;
    column = 0;
    breaks++;
  }
  FreePoolBuffer(piece);
  if (w.Shown) {
    // Starts at the top of the window and not at the first row written, because scrolling may have
    // moved every row.
    MarkScreenRowsDirty(w.TopRow, last_row);
    FlushScreenBuffer();
  }
  if (NewLine) {
    w.CursorColumn = w.LeftColumn;
    w.CursorRow = last_row + 1 <= gScreenRows ? last_row + 1 : gScreenRows;
  } else {
    w.CursorColumn = column >= gScreenColumns ? column % gScreenColumns : column;
    w.CursorRow = row;
    if (w.CursorRow > w.BottomRow) {
      ScrollPostWindow();
      w.CursorRow = w.BottomRow;
    }
  }
  (void)breaks;
  return EFI_SUCCESS;
}

// On entry *Text is a pool-allocated format; on success it is freed and replaced by the formatted
// text. On an error it is untouched and still the caller's.
EFI_STATUS FormatVersionFromPlatform(CHAR16 **Text) {
  if (!Text || !*Text) return EFI_INVALID_PARAMETER;
  VERSION_TEXT_PROTOCOL *version = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gVersionTextProtocolGuid, nullptr, (VOID **)&version);
  if (EFI_ERROR(status)) return status;
  CHAR8 *ascii = nullptr;
  status = version->Operations[3](18, &ascii);
  if (EFI_ERROR(status) || !ascii) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  // The fixed positions read below reach up to character 13, so a shorter text is refused.
  if (AsciiStringLengthBounded(ascii, 14) < 14) return EFI_INVALID_PARAMETER;
  // Decimal digits are packed as hexadecimal ones, the same form as the built-in numbers: "17"
  // gives 0x17 and "2019" gives 0x2019. Other characters count as 0.
  auto digits = [ascii](UINTN from, UINTN count) {
    UINT64 v = 0;
    for (UINTN i = 0; i < count; i++) {
      CHAR8 c = ascii[from + i];
      v = v * 16 + (c >= '0' && c <= '9' ? (UINT64)(c - '0') : 0);
    }
    return v;
  };
  UINT64 major = ascii[0] >= '0' && ascii[0] <= '9' ? (UINT64)(ascii[0] - '0') : 0;
  CHAR16 *formatted = FormatFourNumbers(*Text, major, digits(2, 2), digits(5, 4), digits(10, 4));
  if (!formatted) return EFI_OUT_OF_RESOURCES;
  FreePoolBuffer(*Text);
  *Text = formatted;
  return EFI_SUCCESS;
}

// String 4 is both the format and the place for the result, so once a language is filled, reading
// the string gives finished text instead of the format.
VOID FillVersionString(VOID) {
  for (UINT64 i = 0; gLanguageTable && i < gLanguageCount; i++) {
    const CHAR16 *language = gLanguageTable[i].WideCode;
    if (!language) continue;
    CHAR16 *text = GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, 4, language);
    // A missing string ends the whole run, not just this language.
    if (!text) return;
    // Without a usable platform version, text still holds the format and the built-in numbers go
    // in. If that fails for lack of memory, text is null and this language keeps its string.
    if (EFI_ERROR(FormatVersionFromPlatform(&text))) {
      CHAR16 *formatted = FormatFourNumbers(text, kVersionMajor, kVersionMinor, kVersionBuild, kVersionYear);
      FreePoolBuffer(text);
      text = formatted;
    }
    if (text) {
      SetHiiString(DRIVER_OWN_PACKAGE, 4, language, text);
      FreePoolBuffer(text);
    }
  }
}
