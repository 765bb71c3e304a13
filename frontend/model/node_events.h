// What happens when the user does something on a node's widget that the widget does not
// handle itself: the activate callback of every selectable widget. For a node bound to an
// engine control a changed answer enters the engine here (old value kept, new value
// written to the variable cache, the owning driver's callback run, the reset-required
// flag set when the control asks for it, the page refreshed); the front end's own items
// run their callbacks; keys nobody used go to the function-key table. Also the front
// end's answers to a driver's action request and its save.
#pragma once

#include "engine/setup_values.h"

#include "engine/key_action.h"
#include "forms/form_model.h"
#include "frontend/model/layout_nodes.h"
#include "uefi/uefi.h"

// The activate callback (WIDGET_ACTIVATE_CALLBACK): descriptor, event record (its first
// INT32 the event code), event data.
VOID HandleNodeEvent(VOID *Descriptor, INT32 *EventRecord, VOID *EventData);

// --- The owned records the node events read ------------------------------------------------
// Every record callback gets the node's descriptor and, where the event carries one, a
// second argument (the event data, a work area or 0); callbacks that take only the
// descriptor get null there.
typedef VOID (*NODE_ITEM_CALLBACK)(NODE_DESCRIPTOR *Descriptor, VOID *Data);

// The owned data of most of the front end's own items: u64 fields, the first the item's
// string id, the fourth its callback. Items that edit a text keep their text buffer and its
// size in bytes in the second and third fields; the address-octet items keep their value
// in the second.
typedef struct {
  UINT64 StringId;
  UINT64 Value;      // text buffer (CHAR16 *) or octet value
  UINT64 ValueSize;  // bytes of the text buffer
  NODE_ITEM_CALLBACK Callback;
} OWNED_ITEM_RECORD;
static_assert(offsetof(OWNED_ITEM_RECORD, Callback) == 24);

// The fields of a favourites item's record (item kind 0x41001) that the node events read.
typedef struct {
  UINT64 First;
  CONTROL_INFO *Control;        // the control the favourite stands for
  NODE_ITEM_CALLBACK Callback;  // called with (descriptor, event data)
} FAVORITE_ITEM_FIELDS;
static_assert(offsetof(FAVORITE_ITEM_FIELDS, Callback) == 16);

// The record of a choice item (item kind 0x41002).
typedef struct {
  UINT16 TitleStringId;
  UINT16 *StringIds;            // EntryCount string ids, or null
  CHAR16 *Title;
  CHAR16 **Texts;               // EntryCount texts, or null
  UINT16 EntryCount;
  UINT16 Selected;
  NODE_ITEM_CALLBACK Callback;
} CHOICE_ITEM_RECORD;
static_assert(offsetof(CHOICE_ITEM_RECORD, EntryCount) == 32);
static_assert(offsetof(CHOICE_ITEM_RECORD, Callback) == 40);

// The record of a switch item (item kinds 0x41003 and 0x41004): its value and callback.
typedef struct {
  UINT16 Value;
  NODE_ITEM_CALLBACK Callback;
} SWITCH_ITEM_RECORD;
static_assert(offsetof(SWITCH_ITEM_RECORD, Callback) == 8);

// The list record of the list items 0x1001E, 0x10029 and 0x1002A. Its callback gets a
// 32-bit word: LIST_RECORD_FILL asks it to fill the record, LIST_RECORD_ESCAPE tells it
// that ESC reached the list, and on activation the word is the chosen entry's index and
// the item kind and the event record follow.
typedef VOID (*LIST_RECORD_CALLBACK)(NODE_DESCRIPTOR *Descriptor, INT32 *Word, UINT32 ItemKind,
                                     INT32 *EventRecord);
typedef struct {
  CHAR16 **Texts;  // EntryCount entry texts
  UINT16 EntryCount;
  UINT16 Selected;
  LIST_RECORD_CALLBACK Callback;
} LIST_ITEM_RECORD;
static_assert(offsetof(LIST_ITEM_RECORD, EntryCount) == 8);
static_assert(offsetof(LIST_ITEM_RECORD, Selected) == 10);
static_assert(offsetof(LIST_ITEM_RECORD, Callback) == 16);
#define LIST_RECORD_FILL (-1)
#define LIST_RECORD_ESCAPE (-2)

// The row callback of a static node: the value of its NODE_TEXT_DATA.
typedef VOID (*NODE_ROW_ACTION)(NODE_DESCRIPTOR *Descriptor);

// The pending copy of the boot order that the boot-priority list edits (item 0x10053):
// the list's builder sets its size; the copy is allocated on the first edit and written or
// dropped by the exit actions.
extern UINT8 *gPendingBootOrderCopy;
extern UINT32 gPendingBootOrderBytes;
// The front page's boot list (item 0x10031): 2 bytes per entry; the page's builder sets the
// count, the buffer is allocated on the first edit.
extern UINT16 *gFrontPageBootList;
extern UINT32 gFrontPageBootListCount;

// --- The function-key table ------------------------------------------------------------------
typedef VOID (*HOTKEY_HANDLER)(UINTN First, UINTN Second, UINTN Third);
typedef struct {
  UINT16 ScanCode;
  UINT16 Character;
  UINT32 ShiftState;
  HOTKEY_HANDLER Handler;  // null while the page it opens is not part of the build
  UINT64 Flag;             // 1 for F1, F2 and F5; not read by the front end
} HOTKEY_ENTRY;
static_assert(sizeof(HOTKEY_ENTRY) == 24);
#define HOTKEY_TABLE_ENTRIES 13
extern HOTKEY_ENTRY gHotkeyTable[HOTKEY_TABLE_ENTRIES];
// Runs every entry whose scan code, character and shift state match the key, in table
// order. Always false.
BOOLEAN HotKeyDispatch(KEY_RECORD *Key);
// The F11 entry's handler: does nothing.
VOID IgnoreHotkey(UINTN First, UINTN Second, UINTN Third);

// --- Driver action requests and the save ---------------------------------------------------
// Called by the forms engine after a driver's callback returned an action request.
EFI_STATUS HandleActionRequest(UINT64 ActionRequest);
// The front end's save (Save & Exit, Save & Reset, F10). False when a no-submit condition
// stopped it.
BOOLEAN SaveChangesFromFrontEnd(VOID);
// Runs the action behind a special item; true when it was handled.
BOOLEAN HandleSpecialItemFromFrontEnd(CONTROL_INFO *Control, NODE_DESCRIPTOR *Descriptor);
// The removable-media paths of a special item are tried one by one, each copied into a
// buffer of this many characters and a terminator.
#define SPECIAL_ITEM_BOOT_PATH_CHARS 40
// The path at *Cursor of a '|'-separated list of at most ListChars characters (it may end
// earlier at a zero): false when no path is left. Otherwise *Cursor moves past the path
// and its separator, and *Fits says whether it was copied into Path (room for
// SPECIAL_ITEM_BOOT_PATH_CHARS characters and the terminator); an empty path or one that
// does not fit is not copied and is to be skipped.
BOOLEAN NextSpecialItemPath(const CHAR16 *List, UINTN ListChars, UINTN *Cursor, CHAR16 *Path, BOOLEAN *Fits);

// The save's signals (BEFORE_SAVE_SIGNAL_GUID, AFTER_SAVE_SIGNAL_GUID) are the engine's, in
// engine/setup_values.h; BOOT_ORDER_CHANGED_SIGNAL_GUID is in engine/legacy_order.h.

// The varstore id of the variable whose first word the save sets when a reset is needed.
#define RESET_REQUIRED_VARSTORE_ID 0xF017

// Date and time editing of the date/time dialog: the value of field Item (0 year, 1 month,
// 2 day, 3 hour, 4 minute, 5 second) set to Value with the dialog's limits.
VOID EditSetupDateTimeField(EFI_TIME *Time, UINT32 Item, UINT16 Value);
// The date and time being set in the date/time dialog.
extern EFI_TIME gEditedDateTime;
