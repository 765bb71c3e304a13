// Keys and clicks as the engine's consumers see them: the 20-byte key record of the
// key-code protocol, the action record of the engine's action source, and the action
// codes that the key-to-action and click-to-action hooks produce.
#pragma once

#include "uefi/protocol/key_code.h"
#include "uefi/uefi.h"

// The key data of the firmware vendor's key-code protocol; keys read through simple text
// input ex fill the first 12 bytes (EFI_INPUT_KEY, then EFI_KEY_STATE with its padding).
typedef struct {
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
  UINT32 ShiftState;
  UINT8 ToggleState;  // bit 0x40 (EFI_KEY_STATE_EXPOSED): a partial report, modifier only
  UINT8 Reserved[3];
  UINT32 EfiKey;      // the key's EFI_KEY code
  UINT8 Extra[4];     // further bytes of the protocol's key data, passed on unchanged
} KEY_RECORD;
static_assert(sizeof(KEY_RECORD) == 20);
static_assert(offsetof(KEY_RECORD, ShiftState) == 4);
static_assert(offsetof(KEY_RECORD, ToggleState) == 8);
static_assert(offsetof(KEY_RECORD, EfiKey) == 12);

#define ACTION_KIND_NONE 0
#define ACTION_KIND_KEY 1
#define ACTION_KIND_TIMER 2
#define ACTION_KIND_CLICK 3

// The input action of the engine's action source: a kind and 20 bytes of data.
typedef struct {
  UINT16 Kind;
  union {
    KEY_RECORD Key;     // ACTION_KIND_KEY
    UINT32 Ticks;       // ACTION_KIND_TIMER: elapsed 0.1-second ticks
    struct {
      UINT32 Row;
      UINT32 Column;
      UINT32 ClickKind; // what MapClickToAction turns into an action code
    } Click;            // ACTION_KIND_CLICK
    UINT8 Bytes[20];
  } Data;
} ACTION_RECORD;
static_assert(sizeof(ACTION_RECORD) == 24);

// Action codes. ACTION_POINTER_9 is what click kind 9 maps to; no consumer gives it a
// meaning, it is only passed through. Code 23 is unused.
#define ACTION_NONE 0
#define ACTION_LEFT 1
#define ACTION_RIGHT 2
#define ACTION_UP 3
#define ACTION_DOWN 4
#define ACTION_PAGE_UP 5
#define ACTION_PAGE_DOWN 6
#define ACTION_NEXT_ITEM 7
#define ACTION_PREVIOUS_ITEM 8
#define ACTION_SELECT 9
#define ACTION_PLUS 10
#define ACTION_MINUS 11
#define ACTION_BACKSPACE 12
#define ACTION_ABORT 13
#define ACTION_ALPHA 14
#define ACTION_NUMERIC 15
#define ACTION_SCROLL_UP 16
#define ACTION_SCROLL_DOWN 17
#define ACTION_HOME 18
#define ACTION_END 19
#define ACTION_CLICK 20
#define ACTION_DRAG 21
#define ACTION_POINTER_9 22
#define ACTION_SPACE 24

// A partial report of the key-code reader: a modifier pressed alone, no scan code and no
// character. Every key reader of the engine counts it as no key.
BOOLEAN IsEmptyPartialKey(const KEY_CODE_DATA *Key);

// True when a key's shift state satisfies a wanted one: bit 31 (state valid) is ignored;
// a wanted left/right pair is satisfied by either side.
BOOLEAN MatchKeyShiftState(UINT32 KeyShiftState, UINT32 WantedShiftState);

// The default mappings: members of the key-to-action and click-to-action hooks.
UINT32 DefaultMapKeyToAction(KEY_RECORD *Key);
UINT32 DefaultMapClickToAction(ACTION_RECORD *Click);

// The fifteen attributes of text-mode controls and popups, each written where its
// pointer is not null.
EFI_STATUS DefaultGetControlColors(UINT8 *C1, UINT8 *C2, UINT8 *C3, UINT8 *C4, UINT8 *C5,
                                   UINT8 *C6, UINT8 *C7, UINT8 *C8, UINT8 *C9, UINT8 *C10,
                                   UINT8 *C11, UINT8 *C12, UINT8 *C13, UINT8 *C14, UINT8 *C15);
