// Discard, defaults and save of setup values, and the deletion of boot and driver options.
// See engine/setup_values.h.
#include "engine/setup_values.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_launch.h"
#include "engine/boot_options.h"
#include "engine/defaults.h"
#include "engine/engine_globals.h"
#include "engine/hooks.h"
#include "engine/legacy_order.h"
#include "engine/popups.h"
#include "engine/post_to_boot.h"
#include "engine/text_screen.h"
#include "engine/utilities.h"
#include "forms/condition_records.h"
#include "forms/control_conditions.h"
#include "forms/driver_calls.h"
#include "forms/question_conditions.h"
#include "forms/question_values.h"
#include "uefi/protocol/post_manager.h"

// Moves setup values between the live cache, the boot and driver option tables and the stored
// variables, and starts the entries behind special menu items. Edits stay in gVariableCache until
// SaveChanges writes them; LoadPreviousValues throws them away and reads storage again. Deleting
// an option changes its table and cached order at once but only marks its number, so the save
// removes the variable last and a discard just drops the mark. ResetRequiredFlag and
// SavedThisSessionFlag tie the paths together: a pending reset turns a launch into a
// save-and-reset prompt, and a discard clears it only when nothing was saved this session.
BOOLEAN gBrowserCallbackOpen = FALSE;

namespace {


// --- Deletions waiting for the save ---------------------------------------------------------

// One bit per option number: a deleted option's load-option variable is kept until the
// values are saved, so that a discard can bring the option back.
constexpr UINTN kNumberBits = 0x10000;
UINT8 gDeletedBootNumbers[kNumberBits / 8];
UINT8 gDeletedDriverNumbers[kNumberBits / 8];
// Equals the number of bits set in both maps together, so zero means there is nothing to delete or
// bring back.
UINTN gDeletedCount = 0;

// Number >> 3 picks the byte and the low three bits pick the bit: 0x0013 gives byte 2, mask 0x08.
// A number already marked returns early, which keeps gDeletedCount exact.
VOID MarkDeleted(UINT8 *Bits, UINT16 Number) {
  UINT8 mask = (UINT8)(1u << (Number & 7));
  if (Bits[Number >> 3] & mask) return;
  Bits[Number >> 3] |= mask;
  gDeletedCount++;
}

BOOLEAN IsDeleted(const UINT8 *Bits, UINT32 Number) { return (Bits[Number >> 3] >> (Number & 7)) & 1; }

// Deletes the load-option variables of one kind's marked numbers.
VOID DeleteMarkedVariables(const UINT8 *Bits, const CHAR16 *Format) {
  // The counter is 32 bits wide because a UINT16 would wrap after 0xFFFF and never reach the limit
  // of 0x10000.
  for (UINT32 n = 0; n < kNumberBits; n++) {
    if (!IsDeleted(Bits, n)) continue;
    CHAR16 name[16];
    FormatWideString(name, sizeof(name), Format, n);
    // A size of zero makes SetVariable delete the variable. EFI_NOT_FOUND is no error here, since
    // the variable is then already absent.
    EFI_STATUS status = gRT->SetVariable(name, &gEfiGlobalVariableGuid, 0, 0, nullptr);
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND)
      PrintDebugMessage(DEBUG_ERROR, "DeletePendingOptionVariables: %s %r\n", name, status);
  }
}

// --- Prompts and messages -------------------------------------------------------------------

POST_MANAGER_PROTOCOL *LocatePostManager(EFI_STATUS *Status) {
  POST_MANAGER_PROTOCOL *post = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&post);
  // A protocol without a MessageBox is reported as EFI_NOT_FOUND, so callers that get a pointer
  // can call MessageBox without checking it.
  if (!EFI_ERROR(status) && (!post || !post->MessageBox)) status = EFI_NOT_FOUND;
  if (Status) *Status = status;
  return EFI_ERROR(status) ? nullptr : post;
}

// --- Options tables -------------------------------------------------------------------------

// The legacy group's option number while the pointer still points into the boot table.
BOOLEAN NoteLegacyGroup(UINT16 *Number) {
  // The option number is noted because the pointer goes stale once the table is rebuilt or its
  // entries shift. A pointer outside the current table is not dereferenced; the result is then
  // FALSE and *Number is left alone.
  BOOT_OPTION *group = CurrentLegacyGroup;
  if (!group || !gBootOptions || group < gBootOptions || group >= gBootOptions + gBootOptionCount) return FALSE;
  *Number = group->OptionNumber;
  return TRUE;
}

// The noted group found again (null when gone), and its device count in variable 15.
VOID RestoreLegacyGroup(BOOLEAN Noted, UINT16 Number) {
  CurrentLegacyGroup = Noted ? FindBootOption(Number) : nullptr;
  // With no group left, the device count keeps its last value.
  if (!CurrentLegacyGroup) return;
  UINT16 devices = CurrentLegacyGroup->LegacyDeviceCount;
  SetQuestionValue(VARIABLE_INDEX_LEGACY_GROUP_SIZE, 0, sizeof(devices), &devices);
}

// Takes one entry out of a table; the others keep their order.
VOID RemoveTableEntry(BOOT_OPTION *Table, UINTN *Count, UINTN Position) {
  BOOT_OPTION *entry = &Table[Position];
  FreeAndNullPointer(&entry->Name);
  FreeAndNullPointer(&entry->DevicePath);
  FreeAndNullPointer(&entry->OptionalData);
  FreeAndNullPointer(&entry->LegacyDevices);
  UINTN after = *Count - Position - 1;
  if (after) memmove(entry, entry + 1, after * sizeof(BOOT_OPTION));
  (*Count)--;
  // After the move the old last slot still holds the same pointers as the slot before it. Clearing
  // it leaves each buffer with one owner: with 5 entries and position 1, entries 2 to 4 move to 1
  // to 3 and slot 4 is zeroed.
  memset(&Table[*Count], 0, sizeof(BOOT_OPTION));
}

// The cached order without Number; an order without a cached value stays without one.
VOID DropFromCachedOrder(UINT32 Index, UINT16 Number) {
  if (!gVariableCache || Index >= GetVariableCount()) return;
  VALUE_BUFFER *entry = &gVariableCache[Index];
  if (!entry->Buffer || entry->Size < sizeof(UINT16)) return;
  UINTN count = (UINTN)(entry->Size / sizeof(UINT16));
  UINT16 *kept = (UINT16 *)AllocateZeroedPoolBuffer(count * sizeof(UINT16));
  // Without memory for the new list the cached order stays as it was, Number included;
  // SaveLoadOrder later skips numbers that no option has.
  if (!kept) return;
  UINTN keptCount = 0;
  for (UINTN i = 0; i < count; i++) {
    UINT16 n;
    // The cache holds plain bytes, so each number is copied out rather than read through a UINT16
    // pointer.
    memcpy(&n, entry->Buffer + i * sizeof(UINT16), sizeof(n));
    if (n != Number) kept[keptCount++] = n;
  }
  FreePoolBuffer(entry->Buffer);
  // When Number was the only entry, the cached value becomes a null buffer of size 0, the same
  // state as an order without a value.
  if (keptCount == 0) FreeAndNullPointer(&kept);
  entry->Buffer = (UINT8 *)kept;
  entry->Size = keptCount * sizeof(UINT16);
}

// What differs between the boot and the driver order, so that SaveLoadOrder can serve both. The
// option table is borrowed, and its attributes are changed during the save. DisabledMarker is the
// number that stands for a "Disabled" slot in the cached order; SaveChanges passes the next free
// option number for it.
typedef struct {
  UINT32 VariableIndex;
  BOOT_OPTION *Options;
  UINTN OptionCount;
  const CHAR16 *OptionFormat;  // "Boot%04X" or "Driver%04X"
  const CHAR16 *OrderName;     // "BootOrder" or "DriverOrder"
  UINT16 DisabledMarker;
  BOOLEAN SignalChange;
  const UINT8 *DeletedBits;
} LOAD_ORDER;

BOOT_OPTION *FindIn(const LOAD_ORDER *Kind, UINT16 Number) {
  for (UINTN i = 0; i < Kind->OptionCount; i++)
    if (Kind->Options[i].OptionNumber == Number) return &Kind->Options[i];
  return nullptr;
}

// Puts the table's attributes into the option's load-option variable (its first u32).
VOID WriteOptionAttributes(const LOAD_ORDER *Kind, const BOOT_OPTION *Option) {
  CHAR16 name[16];
  FormatWideString(name, sizeof(name), Kind->OptionFormat, (UINT32)Option->OptionNumber);
  VOID *data = nullptr;
  UINTN size = 0;
  if (EFI_ERROR(ReadVariableChecked(name, &gEfiGlobalVariableGuid, nullptr, &data, &size)) || !data) return;
  // Only the leading attributes are replaced and the rest of the stored option is written back
  // unchanged. A variable too short to hold them is left alone.
  if (size >= sizeof(UINT32)) {
    memcpy(data, &Option->Attributes, sizeof(UINT32));
    // Attributes 7 are non-volatile, boot-service and runtime access, which the UEFI specification
    // requires for load options.
    EFI_STATUS status = gRT->SetVariable(name, &gEfiGlobalVariableGuid, 7, size, data);
    if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_ERROR, "SaveChanges: %s %r\n", name, status);
  }
  FreePoolBuffer(data);
}

BOOLEAN Listed(const UINT16 *List, UINTN Count, UINT16 Number) {
  for (UINTN i = 0; i < Count; i++)
    if (List[i] == Number) return TRUE;
  return FALSE;
}

// The save of BootOrder or DriverOrder from its cached value: the active bits follow the
// first (option count) entries, each "Disabled" slot takes the next inactive option, and
// the written order names every option once.
VOID SaveLoadOrder(const LOAD_ORDER *Kind) {
  // Works on a copy of the cached order, which is freed on each way out. If there are options but
  // no cached order, nothing is written, neither attributes nor order.
  UINT64 size = 0;
  UINT16 *copy = (UINT16 *)CopyCachedVariable(Kind->VariableIndex, &size);
  UINTN count = (UINTN)(size / sizeof(UINT16));
  if (!copy && Kind->OptionCount) return;
  UINTN firsts = count < Kind->OptionCount ? count : Kind->OptionCount;
  // Active bits are cleared on all options that are not hidden and then set again from the order,
  // so an option moved to a "Disabled" slot ends up inactive. Hidden options keep the bit they
  // had.
  for (UINTN i = 0; i < Kind->OptionCount; i++)
    if (!(Kind->Options[i].Attributes & LOAD_OPTION_HIDDEN)) Kind->Options[i].Attributes &= ~LOAD_OPTION_ACTIVE;
  for (UINTN i = 0; i < firsts; i++) {
    BOOT_OPTION *option = FindIn(Kind, copy[i]);
    if (option && !(option->Attributes & LOAD_OPTION_HIDDEN)) option->Attributes |= LOAD_OPTION_ACTIVE;
  }
  // Must follow both passes over the active bits, since it stores the attributes they leave in the
  // table.
  for (UINTN i = 0; i < Kind->OptionCount; i++) WriteOptionAttributes(Kind, &Kind->Options[i]);

  UINT16 *order = Kind->OptionCount ? (UINT16 *)AllocateZeroedPoolBuffer(Kind->OptionCount * sizeof(UINT16)) : nullptr;
  if (Kind->OptionCount && !order) {
    FreePoolBuffer(copy);
    return;
  }
  UINTN next = 0;
  UINTN kept = 0;
  // Example: options 0, 1, 2 and a cached order of 2, marker, 0. Options 2 and 0 are active, the
  // marker takes inactive option 1, and 2, 1, 0 is written. The bound on kept also keeps the
  // writes inside order, which has room for one number per option.
  for (UINTN i = 0; i < count && kept < Kind->OptionCount; i++) {
    UINT16 number = copy[i];
    // The marker counts as a "Disabled" slot only while no option carries that number; otherwise
    // the entry is that option.
    if (number == Kind->DisabledMarker && !FindIn(Kind, number)) {
      // next only moves forward, so one inactive option is not handed to two slots. Hidden options
      // are passed over here and added after the loop if the cached order did not name them.
      while (next < Kind->OptionCount &&
             (Kind->Options[next].Attributes & (LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN)) != 0)
        next++;
      // More "Disabled" slots than inactive options: the surplus slots are dropped.
      if (next >= Kind->OptionCount) continue;
      number = Kind->Options[next++].OptionNumber;
    }
    // A number no option has (a deleted one, or damage) does not go to storage.
    if (!FindIn(Kind, number) || Listed(order, kept, number)) continue;
    order[kept++] = number;
  }
  // Options the cached value missed still get their place, in table order.
  for (UINTN i = 0; i < Kind->OptionCount && kept < Kind->OptionCount; i++)
    if (!Listed(order, kept, Kind->Options[i].OptionNumber)) order[kept++] = Kind->Options[i].OptionNumber;
  FreePoolBuffer(copy);

  UINTN newSize = kept * sizeof(UINT16);
  VOID *stored = nullptr;
  UINTN storedSize = 0;
  EFI_STATUS found = ReadVariableChecked(Kind->OrderName, &gEfiGlobalVariableGuid, nullptr, &stored, &storedSize);
  // Compared before the write, because afterwards storage would already hold the new order. An
  // order that could not be read counts as different, and the bytes are compared only when the
  // sizes match.
  BOOLEAN differs = EFI_ERROR(found) || storedSize != newSize || (newSize && memcmp(stored, order, newSize) != 0);
  FreePoolBuffer(stored);
  EFI_STATUS status = EFI_SUCCESS;
  if (newSize) {
    status = gRT->SetVariable((CHAR16 *)Kind->OrderName, &gEfiGlobalVariableGuid, 7, newSize, order);
  } else if (!EFI_ERROR(found)) {
    // Every option is gone: the stored order goes too.
    status = gRT->SetVariable((CHAR16 *)Kind->OrderName, &gEfiGlobalVariableGuid, 0, 0, nullptr);
  }
  FreePoolBuffer(order);
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_ERROR, "SaveChanges: %s %r\n", Kind->OrderName, status);
    return;
  }
  // The order is written even when unchanged, but the signal goes out only for a real change that
  // was stored.
  if (Kind->SignalChange && differs) SignalProtocolGuid(&BOOT_ORDER_CHANGED_SIGNAL_GUID);
}

// The defaults of one control, taken over from Defaults (see LoadOptimizedDefaults).
VOID LoadControlDefault(CONTROL_INFO *Control, VALUE_BUFFER *Defaults) {
  if (Control->Flags & CONTROL_FLAG_INTERACTIVE) {
    // The driver's callback gets the first say. Only EFI_UNSUPPORTED lets the default from the
    // table apply; success or any other error ends the work on this control.
    EFI_STATUS answer = InvokeQuestionCallback(Control, Control->QuestionId, QUESTION_REQUEST_DEFAULT_STANDARD);
    if (answer != EFI_UNSUPPORTED) return;
  }
  if (Control->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) return;
  UINT32 index = Control->VariableIndex;
  if (index >= GetVariableCount() || !gVariableCache) return;
  VALUE_BUFFER *source = &Defaults[index];
  if (!source->Buffer || source->Size == 0) return;
  UINT64 offset = GetControlVarOffset(Control);
  UINT64 width = Control->Kind == CONTROL_KIND_ORDERED_LIST ? Control->DefaultWidth : GetQuestionWidth(Control->QuestionOp);
  // The subtraction is checked after offset, so it cannot wrap. With offset 6, width 4 and size 8
  // only 2 bytes remain, and the control is skipped.
  if (width == 0 || offset > source->Size || width > source->Size - offset) return;
  // The variables listed first keep their live values when defaults are loaded.
  switch (index) {
    case VARIABLE_INDEX_LANGUAGE:
    case VARIABLE_INDEX_USER_DEFAULTS:
    case VARIABLE_INDEX_HDD_SECURITY:
    case VARIABLE_INDEX_DELETE_BOOT:
    case 10:
    case 13:
    case VARIABLE_INDEX_LEGACY_GROUP_SIZE:
    case 24:
    case VARIABLE_INDEX_DELETE_DRIVER:
      return;
    case VARIABLE_INDEX_BOOT_ORDER:
    case VARIABLE_INDEX_DRIVER_ORDER: {
      VALUE_BUFFER *live = &gVariableCache[index];
      // An order is replaced as a whole, size included, not just the bytes of this control. The
      // copy is made before the live buffer is freed, so a failed allocation keeps the old order.
      if (live->Buffer == source->Buffer) return;
      UINT8 *copy = (UINT8 *)AllocateCopyPool((UINTN)source->Size, source->Buffer);
      if (!copy) return;
      FreePoolBuffer(live->Buffer);
      live->Buffer = copy;
      live->Size = source->Size;
      return;
    }
    case VARIABLE_INDEX_LEGACY_ORDER:
      ApplyLegacyDeviceOrderDefaults(&gVariableCache[index], source);
      return;
    default:
      // Only this control's bytes are copied; the other fields of the same variable stay as they
      // are.
      AccessCacheBytes(TRUE, gVariableCache, index, offset, width, source->Buffer + offset);
      return;
  }
}

// --- Special items --------------------------------------------------------------------------

// The build-time handlers of special items of kind 2, by id; the list ends with id 0xFF.
typedef struct {
  UINT8 Id;
  VOID (*Handler)(VOID);
} SPECIAL_HANDLER;
constexpr SPECIAL_HANDLER kSpecialHandlers[] = {{0xFF, nullptr}};

// The scan stops at the 0xFF entry without calling it, and an id with no entry has no effect.
VOID RunSpecialHandler(UINT16 Id) {
  for (const SPECIAL_HANDLER *h = kSpecialHandlers; h->Id != 0xFF; h++) {
    if (h->Id == Id && h->Handler) {
      h->Handler();
      return;
    }
  }
}

// The next '|'-separated path of the record's list; FALSE at its end.
BOOLEAN NextRecordPath(const CHAR16 *List, UINTN *Cursor, CHAR16 *Path, UINTN PathChars) {
  if (*Cursor >= SPECIAL_ITEM_PATH_CHARS || List[*Cursor] == 0) return FALSE;
  UINTN start = *Cursor;
  UINTN end = start;
  while (end < SPECIAL_ITEM_PATH_CHARS && List[end] != 0 && List[end] != u'|') end++;
  *Cursor = (end < SPECIAL_ITEM_PATH_CHARS && List[end] == u'|') ? end + 1 : end;
  UINTN length = end - start;
  if (length >= PathChars) length = 0;  // cannot be longer than the list itself
  memcpy(Path, List + start, length * sizeof(CHAR16));
  Path[length] = 0;
  return TRUE;
}

// A launch of the record's image (kinds without their own handling). TRUE when the control
// was handled.
BOOLEAN LaunchSpecialItem(const SPECIAL_ITEM_RECORD *Record) {
  BOOLEAN wantsLaunch = (Record->Flags & (SPECIAL_ITEM_FLAG_BOOT_BY_PROTOCOL | SPECIAL_ITEM_FLAG_REMOVABLE_MEDIA)) != 0;
  if (!wantsLaunch) return FALSE;
  // A pending reset comes before any launch: the user is offered the save and reset, and the item
  // counts as handled whatever the answer.
  if (ResetRequiredFlag) {
    SaveAndRequestReset();
    return TRUE;
  }
  if (gBootFlowHold) return TRUE;
  TEXT_SCREEN_BUFFER *screen = SaveScreen();
  BOOLEAN started = FALSE;
  // The firmware volume file is tried first; removable media serve as the fallback, or as the only
  // way when just that flag is set. The paths are tried in list order until one starts.
  if (Record->Flags & SPECIAL_ITEM_FLAG_BOOT_BY_PROTOCOL) started = !EFI_ERROR(BootFromFirmwareVolumeFile(&Record->Guid));
  if (!started && (Record->Flags & SPECIAL_ITEM_FLAG_REMOVABLE_MEDIA)) {
    UINTN cursor = 0;
    CHAR16 path[SPECIAL_ITEM_PATH_CHARS + 1];
    while (!started && NextRecordPath(Record->PathList, &cursor, path, SPECIAL_ITEM_PATH_CHARS + 1)) {
      if (path[0] == 0) continue;
      started = !EFI_ERROR(BootFromRemovableMedia(path));
    }
  }
  if (started) {
    FreePoolBuffer(screen);
    return TRUE;
  }
  if (screen && gScreenBuffer && gConsoleBuffer) RestoreScreen(screen);
  else FreePoolBuffer(screen);
  // Reached after any failed launch, whichever source was tried, and once the screen has been
  // dealt with, so the message is drawn last.
  POPUP_TEXT_RECORD text = {STRING_ID_SECURE_BOOT_WARNING_TITLE, MAX_UINT64, STRING_ID_SECURE_BOOT_WARNING_TEXT};
  ShowMessageBoxString(&text, POPUP_BUTTONS_OK);
  return TRUE;
}

}  // namespace

// Button 0 is Yes; any other result counts as No.
BOOLEAN AskSetupQuestion(UINT16 TitleId, UINT16 TextId) {
  POPUP_TEXT_RECORD text = {TitleId, MAX_UINT64, TextId};
  return ShowMessageBoxString(&text, POPUP_BUTTONS_YES_NO) == 0;
}

EFI_STATUS LoadPreviousValues(BOOLEAN Ask) {
  if (Ask && !AskSetupQuestion(STRING_ID_LOAD_PREVIOUS_TITLE, STRING_ID_LOAD_PREVIOUS_TEXT)) return EFI_ABORTED;
  UINT16 group = 0;
  // Noted before the tables are read again, because the pointer would not survive that.
  BOOLEAN noted = NoteLegacyGroup(&group);
  // Options deleted since the last save still have their variables: the tables are read
  // again so that they come back before the cache is reloaded.
  if (gDeletedCount) {
    // The marks have to go, or the next save would delete the variables of options that were just
    // brought back.
    ForgetPendingOptionDeletions();
    EFI_STATUS status = EnumerateBootOptions();
    if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_ERROR, "LoadPreviousValues: EnumerateBootOptions %r\n", status);
  }
  // Unsaved edits end here. A failed reload is only logged, and the remaining steps still run.
  FreeVariableCache();
  EFI_STATUS status = LoadVariableCache(nullptr);
  if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_ERROR, "LoadPreviousValues: LoadVariableCache %r\n", status);
  if (gDefaultsLanguageValue.Buffer && gDefaultsLanguageValue.Size)
    WriteVariableByIndex(VARIABLE_INDEX_LANGUAGE, gDefaultsLanguageValue.Buffer, gDefaultsLanguageValue.Size);
  RaiseHook(HOOK_AFTER_LOAD_PREVIOUS_VALUES, nullptr);
  RestoreLegacyGroup(noted, group);
  // Changes saved earlier in the session still need their reset, so the request is dropped only
  // when there were none.
  if (!SavedThisSessionFlag) ResetRequiredFlag = 0;
  RunCallbackOnLoadQuestions(QUESTION_REQUEST_RETRIEVE);
  // The result is that of the signal; failures of the reload show up only in the debug output.
  return SignalProtocolGuid(&AFTER_LOAD_PREVIOUS_SIGNAL_GUID);
}

VOID LoadOptimizedDefaults(VALUE_BUFFER *Defaults, BOOLEAN Prompt) {
  if (Prompt && !AskSetupQuestion(STRING_ID_LOAD_DEFAULTS_TITLE, STRING_ID_LOAD_DEFAULTS_TEXT)) return;
  // The live values are no source of defaults: callers that hand them over mean the
  // standard defaults.
  if (!Defaults || Defaults == gVariableCache) Defaults = gStandardDefaultCache;
  // Stays TRUE while drivers' callbacks and the after-defaults signal run, and is cleared before
  // the hook.
  gBrowserCallbackOpen = TRUE;
  UINT16 group = 0;
  BOOLEAN noted = NoteLegacyGroup(&group);
  if (Defaults) {
    // Pages and controls are looked up afresh each time: a driver's callback may change
    // the model.
    for (UINT32 p = 0; p < GetPageCount(); p++) {
      for (UINT32 c = 0;; c++) {
        PAGE_INFO *page = GetPageInfo(p);
        if (!page || c >= page->ControlCount) break;
        CONTROL_INFO *control = nullptr;
        if (EFI_ERROR(GetPageControl(p, c, &control)) || !control) break;
        // Controls without a question have no value to set.
        if (!control->QuestionOp) continue;
        LoadControlDefault(control, Defaults);
      }
    }
  }
  SignalProtocolGuid(&AFTER_LOAD_DEFAULTS_SIGNAL_GUID);
  gBrowserCallbackOpen = FALSE;
  // Loading defaults may have changed the device count or the table, so the group is looked up
  // again and its count rewritten.
  RestoreLegacyGroup(noted, group);
  // Set even if no defaults were available or no value changed.
  ResetRequiredFlag = 1;
  RaiseHook(HOOK_AFTER_LOAD_OPTIMIZED_DEFAULTS, nullptr);
}

// Adapter to a context-and-value signature: Context is the defaults cache, null meaning the
// standard one, and a nonzero Value asks first.
VOID RunLoadOptimizedDefaults(VOID *Context, UINT64 Value) {
  LoadOptimizedDefaults((VALUE_BUFFER *)Context, Value != 0);
}

// FALSE means the save did not start, because the user declined or ShowNoSubmitError stopped it.
// TRUE means it ran to the end; variables that failed to write are only logged.
BOOLEAN SaveChanges(BOOLEAN Prompt) {
  if (Prompt && !AskSetupQuestion(STRING_ID_SAVE_EXIT_TITLE, STRING_ID_SAVE_EXIT_TEXT)) return FALSE;
  if (ShowNoSubmitError()) return FALSE;
  SignalProtocolGuid(&BEFORE_SAVE_SIGNAL_GUID);
  // Set in the cache before the loop below, so that the 1 is stored by the same save.
  if (ResetRequiredFlag) {
    UINT32 index = 0;
    if (FindFixedIdVariable(&index)) {
      UINT16 one = 1;
      SetQuestionValueQuiet(index, 0, sizeof(one), &one);
    }
  }
  UINT32 count = GetVariableCount();
  for (UINT32 i = 0; gVariableCache && i < count; i++) {
    // The two load orders and the legacy order need their own handling, since their cached form is
    // not written as it stands. The other variables go out byte for byte.
    if (i == VARIABLE_INDEX_BOOT_ORDER) {
      LOAD_ORDER kind = {i, gBootOptions, gBootOptionCount, u"Boot%04X", u"BootOrder", NextFreeBootOptionNumber, TRUE,
                         gDeletedBootNumbers};
      SaveLoadOrder(&kind);
    } else if (i == VARIABLE_INDEX_DRIVER_ORDER) {
      LOAD_ORDER kind = {i, gDriverOptions, gDriverOptionCount, u"Driver%04X", u"DriverOrder",
                         NextFreeDriverOptionNumber, FALSE, gDeletedDriverNumbers};
      SaveLoadOrder(&kind);
    } else if (i == VARIABLE_INDEX_LEGACY_ORDER) {
      CommitLegacyDeviceOrder(&gVariableCache[i]);
    } else {
      VALUE_BUFFER *entry = &gVariableCache[i];
      // An empty value is skipped, not written, because writing size zero would delete the
      // variable.
      if (!entry->Buffer || entry->Size == 0) continue;
      EFI_STATUS status = WriteVariableByIndex(i, entry->Buffer, entry->Size);
      if (EFI_ERROR(status)) PrintDebugMessage(DEBUG_ERROR, "SaveChanges: variable %u %r\n", i, status);
    }
  }
  // Comes after the orders are stored, so that BootOrder and DriverOrder no longer name an option
  // when its variable is removed.
  DeletePendingOptionVariables();
  RaiseHook(HOOK_AFTER_SAVE_VALUES, nullptr);
  SignalProtocolGuid(&AFTER_SAVE_SIGNAL_GUID);
  return TRUE;
}

// Only records that a reset is due; it does not reset the machine itself. SavedThisSessionFlag
// keeps a later discard from cancelling the request. Declining the prompt, or a refused save,
// leaves both flags as they were.
VOID SaveAndRequestReset(VOID) {
  // The save-and-reset prompt, then the save without a second question.
  if (!AskSetupQuestion(STRING_ID_SAVE_RESET_TITLE, STRING_ID_SAVE_RESET_TEXT)) return;
  if (!SaveChanges(FALSE)) return;
  SavedThisSessionFlag = 1;
  ResetRequiredFlag = 1;
}

// Returns 1 when the user confirmed and the values were discarded, 0 to stay in setup.
UINT8 ExitWithoutSaving(VOID) {
  if (!AskSetupQuestion(STRING_ID_EXIT_NO_SAVE_TITLE, STRING_ID_EXIT_NO_SAVE_TEXT)) return 0;
  if (!SavedThisSessionFlag) ResetRequiredFlag = 0;
  LoadPreviousValues(FALSE);
  // Cleared only now, because LoadPreviousValues reads it to decide whether a reset is still due.
  SavedThisSessionFlag = 0;
  return 1;
}

VOID DeleteBootOption(UINT16 OptionNumber) {
  EFI_STATUS status;
  // Located before anything is changed: without a post manager to report the result, the option is
  // not deleted.
  POST_MANAGER_PROTOCOL *post = LocatePostManager(&status);
  if (!post) return;
  UINTN position = 0;
  while (position < gBootOptionCount && gBootOptions[position].OptionNumber != OptionNumber) position++;
  // Unknown numbers and legacy options are refused without a message.
  if (position >= gBootOptionCount || IsLegacyBootOption(&gBootOptions[position])) return;
  UINT16 group = 0;
  BOOLEAN noted = NoteLegacyGroup(&group);
  RemoveTableEntry(gBootOptions, &gBootOptionCount, position);
  // The entries behind the deleted one moved: the legacy group is found again by number.
  CurrentLegacyGroup = noted ? FindBootOption(group) : nullptr;
  // The variable itself stays until the save. Table, mark and cached order change together, so the
  // menus lose the option at once.
  MarkDeleted(gDeletedBootNumbers, OptionNumber);
  DropFromCachedOrder(VARIABLE_INDEX_BOOT_ORDER, OptionNumber);
  UINT16 options = (UINT16)gBootOptionCount;
  // Counted after the removal, since both counts must describe the shortened table.
  UINT16 entries = CountBootMenuEntries();
  status = SetQuestionValue(VARIABLE_INDEX_BOOT_COUNT, 0, sizeof(options), &options);
  if (!EFI_ERROR(status)) status = SetQuestionValue(VARIABLE_INDEX_BOOT_MENU_COUNT, 0, sizeof(entries), &entries);
  // A count that could not be set only suppresses the success message; the option stays deleted.
  if (EFI_ERROR(status)) return;
  UINT8 result = 0;
  post->MessageBox((CHAR16 *)u"SUCCESS", (CHAR16 *)u"Boot Option Deleted Successfully", 1, &result);
}

// Same steps as DeleteBootOption, but with no legacy group to find again, as that points into the
// boot table, and with a single count to update.
VOID DeleteDriverOption(UINT16 OptionNumber) {
  if (gDriverOptionCount == 0) return;
  EFI_STATUS status;
  POST_MANAGER_PROTOCOL *post = LocatePostManager(&status);
  if (!post) return;
  UINTN position = 0;
  while (position < gDriverOptionCount && gDriverOptions[position].OptionNumber != OptionNumber) position++;
  if (position >= gDriverOptionCount || IsLegacyBootOption(&gDriverOptions[position])) return;
  RemoveTableEntry(gDriverOptions, &gDriverOptionCount, position);
  MarkDeleted(gDeletedDriverNumbers, OptionNumber);
  DropFromCachedOrder(VARIABLE_INDEX_DRIVER_ORDER, OptionNumber);
  UINT16 options = (UINT16)gDriverOptionCount;
  status = SetQuestionValue(VARIABLE_INDEX_DRIVER_COUNT, 0, sizeof(options), &options);
  if (EFI_ERROR(status)) return;
  UINT8 result = 0;
  post->MessageBox((CHAR16 *)u"SUCCESS", (CHAR16 *)u"Driver Deleted Successfully", 1, &result);
}

// The marks are cleared even if a deletion failed, so a failed one is logged but not tried again
// at the next save.
VOID DeletePendingOptionVariables(VOID) {
  if (!gDeletedCount) return;
  DeleteMarkedVariables(gDeletedBootNumbers, u"Boot%04X");
  DeleteMarkedVariables(gDeletedDriverNumbers, u"Driver%04X");
  ForgetPendingOptionDeletions();
}

// Both maps and the count are cleared together, since the count must match the bits. The options
// themselves come back only when the tables are read again.
VOID ForgetPendingOptionDeletions(VOID) {
  memset(gDeletedBootNumbers, 0, sizeof(gDeletedBootNumbers));
  memset(gDeletedDriverNumbers, 0, sizeof(gDeletedDriverNumbers));
  gDeletedCount = 0;
}

UINTN PendingOptionDeletionCount(VOID) { return gDeletedCount; }

// Returns TRUE when the control was dealt with here, even if nothing was started, and FALSE to
// leave it to the caller. The control's compare value doubles as the menu entry, handler id,
// callback value or group number, depending on the record's type.
BOOLEAN HandleBootOverride(CONTROL_INFO *Control) {
  if (!Control) return FALSE;
  const UINT8 *bytes = nullptr;
  UINT16 value = GetConditionCompareValue(Control, &bytes);
  if (value == CONDITION_COMPARE_NONE || !bytes) return FALSE;
  SPECIAL_ITEM_RECORD record;
  if (!ReadSpecialItemRecord(bytes, &record)) return FALSE;
  switch (record.Type) {
    case SPECIAL_ITEM_TYPE_BOOT_OPTION:
      if (ResetRequiredFlag) {
        SaveAndRequestReset();
      } else if (!gBootFlowHold) {
        if (gST && gST->ConOut) gST->ConOut->Reset(gST->ConOut, FALSE);
        BootFromMenuEntry(value, TRUE);
      }
      return TRUE;
    case SPECIAL_ITEM_TYPE_FRONT_END_ACTION:
      RunSpecialHandler(value);
      return TRUE;
    case SPECIAL_ITEM_TYPE_RECORD_LIST:
      InvokeCallbackChangedNumber((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, Control->QuestionId, value);
      return TRUE;
    case SPECIAL_ITEM_TYPE_LEGACY_GROUP: {
      SelectLegacyGroup(value);
      // SelectLegacyGroup may leave no current group; the device count then becomes 0 instead of
      // keeping that of the previous group.
      UINT16 devices = CurrentLegacyGroup ? CurrentLegacyGroup->LegacyDeviceCount : 0;
      SetQuestionValue(VARIABLE_INDEX_LEGACY_GROUP_SIZE, 0, sizeof(devices), &devices);
      return TRUE;
    }
    case SPECIAL_ITEM_TYPE_DISK_SECURITY:
    case SPECIAL_ITEM_TYPE_DRIVER_HEALTH_DRIVER:
    case SPECIAL_ITEM_TYPE_DRIVER_HEALTH_CONTROLLER:
      // Served by the disk-security and driver-health pages.
      return FALSE;
    default:
      return LaunchSpecialItem(&record);
  }
}
