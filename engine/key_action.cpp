// The default mappings of keys and clicks to action codes, and the default colours.
#include "engine/key_action.h"

#include "uefi/protocol/simple_text_in_ex.h"

namespace {

// One row of the default key table, searched in order.
struct KEY_TABLE_ROW {
  UINT8 Action;
  UINT8 ActionPadding;     // 0
  CHAR16 UnicodeChar;
  UINT16 ScanCode;
  UINT16 ScanCodePadding;  // 0
  UINT32 ShiftState;       // wanted modifiers; 0 for none, bit 31 set when it is a real state
};
static_assert(sizeof(KEY_TABLE_ROW) == 12);
static_assert(offsetof(KEY_TABLE_ROW, UnicodeChar) == 2);
static_assert(offsetof(KEY_TABLE_ROW, ShiftState) == 8);

// The first matching row wins, so Tab (0x0009) can appear twice: the rows differ only in
// ShiftState, plain against either Shift key. The 0x006B and 0x006D rows give lower-case k and m
// scroll actions before the letter test in DefaultMapKeyToAction can call them ACTION_ALPHA.
const KEY_TABLE_ROW kDefaultKeyTable[18] = {
    {ACTION_SELECT, 0, 0x000D, 0, 0, 0},
    {ACTION_NEXT_ITEM, 0, 0x0009, 0, 0, 0},
    {ACTION_PREVIOUS_ITEM, 0, 0x0009, 0, 0, 0x80000003u},
    {ACTION_BACKSPACE, 0, 0x0008, 0, 0, 0},
    {ACTION_MINUS, 0, 0x002D, 0, 0, 0},
    {ACTION_SPACE, 0, 0x0020, 0, 0, 0},
    {ACTION_PLUS, 0, 0x002B, 0, 0, 0},
    {ACTION_LEFT, 0, 0, SCAN_LEFT, 0, 0},
    {ACTION_RIGHT, 0, 0, SCAN_RIGHT, 0, 0},
    {ACTION_UP, 0, 0, SCAN_UP, 0, 0},
    {ACTION_DOWN, 0, 0, SCAN_DOWN, 0, 0},
    {ACTION_ABORT, 0, 0, SCAN_ESC, 0, 0},
    {ACTION_PAGE_UP, 0, 0, SCAN_PAGE_UP, 0, 0},
    {ACTION_PAGE_DOWN, 0, 0, SCAN_PAGE_DOWN, 0, 0},
    {ACTION_SCROLL_UP, 0, 0x006B, 0, 0, 0},
    {ACTION_SCROLL_DOWN, 0, 0x006D, 0, 0, 0},
    {ACTION_HOME, 0, 0, SCAN_HOME, 0, 0},
    {ACTION_END, 0, 0, SCAN_END, 0, 0},
};

const UINT8 kDefaultColors[15] = {0x70, 0x08, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01,
                                  0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};

}  // namespace

// Clears each fully wanted pair from both states once either side is held, then compares the rest
// exactly. Wanted 0x80000003 with key 0x80000001 becomes 3 and 1, pair 0x3 clears both to 0, and
// the result is TRUE.
BOOLEAN MatchKeyShiftState(UINT32 KeyShiftState, UINT32 WantedShiftState) {
  UINT32 key = KeyShiftState & ~EFI_SHIFT_STATE_VALID;
  UINT32 wanted = WantedShiftState & ~EFI_SHIFT_STATE_VALID;
  if (key == wanted) return TRUE;
  // Shift, control, alt and logo pairs: a wanted pair is met by either of its keys.
  for (UINT32 pair = 0x3; pair <= 0xC0; pair <<= 2) {
    // A pair wanted on one side only stays for the final comparison, so wanted 0x1 is not met by
    // key 0x2.
    if ((wanted & pair) != pair) continue;
    if ((key & pair) == 0) return FALSE;
    key &= ~pair;
    wanted &= ~pair;
  }
  // Modifiers held beyond the wanted ones are still set in key here and make the match fail.
  return key == wanted;
}

UINT32 DefaultMapKeyToAction(KEY_RECORD *Key) {
  if (!Key) return ACTION_NONE;
  for (const KEY_TABLE_ROW &row : kDefaultKeyTable) {
    if (MatchKeyShiftState(Key->ShiftState, row.ShiftState) && row.UnicodeChar == Key->UnicodeChar &&
        row.ScanCode == Key->ScanCode)
      return row.Action;
  }
  // This fallback ignores the shift state and scan code, so a letter whose modifiers matched no
  // row still yields ACTION_ALPHA.
  CHAR16 c = Key->UnicodeChar;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return ACTION_ALPHA;
  if (c >= u'0' && c <= u'9') return ACTION_NUMERIC;
  return ACTION_NONE;
}

UINT32 DefaultMapClickToAction(ACTION_RECORD *Click) {
  if (!Click) return ACTION_NONE;
  // Kind is not checked, so the caller must pass a record whose Data holds the Click member.
  switch (Click->Data.Click.ClickKind) {
    case 1: return ACTION_ABORT;
    case 2: return ACTION_CLICK;
    case 4: return ACTION_SELECT;
    case 6: return ACTION_DRAG;
    case 9: return ACTION_POINTER_9;
    default: return ACTION_NONE;
  }
}

EFI_STATUS DefaultGetControlColors(UINT8 *C1, UINT8 *C2, UINT8 *C3, UINT8 *C4, UINT8 *C5,
                                   UINT8 *C6, UINT8 *C7, UINT8 *C8, UINT8 *C9, UINT8 *C10,
                                   UINT8 *C11, UINT8 *C12, UINT8 *C13, UINT8 *C14, UINT8 *C15) {
  UINT8 *outputs[15] = {C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C13, C14, C15};
  for (int i = 0; i < 15; i++) {
    // Position i serves parameter C(i+1), so kDefaultColors must keep the parameter order.
    if (outputs[i]) *outputs[i] = kDefaultColors[i];
  }
  return EFI_SUCCESS;
}

BOOLEAN IsEmptyPartialKey(const KEY_CODE_DATA *Key) {
  // The exposed bit is required: an all-zero key without it is not a partial report.
  return (Key->KeyData.KeyState.KeyToggleState & EFI_KEY_STATE_EXPOSED) && Key->KeyData.Key.ScanCode == 0 &&
         Key->KeyData.Key.UnicodeChar == 0;
}
