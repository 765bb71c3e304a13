// KEY_CODE_PROTOCOL: the firmware vendor's key reader on the console-input handle. It is
// simple text input ex with a longer key record: after the EFI_KEY_DATA come the key's
// EFI_KEY code (its place on the keyboard, UEFI 2.x section 33.2.4.1) and the device's own
// scan code, each with a valid flag. A partial report (a modifier pressed alone) has no
// scan code and no character and carries EFI_KEY_STATE_EXPOSED in its toggle state; key
// readers treat it as "no key".
#pragma once

#include "uefi/protocol/simple_text_in_ex.h"

inline EFI_GUID gKeyCodeProtocolGuid = {
    0x0ADFB62D, 0xFF74, 0x484C, {0x89, 0x44, 0xF8, 0x5C, 0x4B, 0xEA, 0x87, 0xA8}};

typedef struct {
  EFI_KEY_DATA KeyData;       // key, shift state, toggle state
  UINT32 EfiKey;              // EFI_KEY: the key's position on the keyboard
  UINT8 EfiKeyIsValid;
  UINT8 PhysicalScanCode;     // the keyboard's own code of the key
  UINT8 PhysicalScanCodeIsValid;
  UINT8 Reserved;
} KEY_CODE_DATA;
static_assert(sizeof(KEY_CODE_DATA) == 20);
static_assert(offsetof(KEY_CODE_DATA, KeyData.KeyState.KeyShiftState) == 4);
static_assert(offsetof(KEY_CODE_DATA, KeyData.KeyState.KeyToggleState) == 8);
static_assert(offsetof(KEY_CODE_DATA, EfiKey) == 12);
static_assert(offsetof(KEY_CODE_DATA, EfiKeyIsValid) == 16);

struct KEY_CODE_PROTOCOL;

typedef EFI_STATUS(EFIAPI *KEY_CODE_RESET)(KEY_CODE_PROTOCOL *This, BOOLEAN ExtendedVerification);
// EFI_NOT_READY when no key is waiting.
typedef EFI_STATUS(EFIAPI *KEY_CODE_READ_KEY)(KEY_CODE_PROTOCOL *This, KEY_CODE_DATA *KeyData);
typedef EFI_STATUS(EFIAPI *KEY_CODE_SET_STATE)(KEY_CODE_PROTOCOL *This,
                                               EFI_KEY_TOGGLE_STATE *KeyToggleState);
typedef EFI_STATUS(EFIAPI *KEY_CODE_NOTIFY_FUNCTION)(KEY_CODE_DATA *KeyData);
// Only the first 12 bytes (the EFI_KEY_DATA) of the record are matched.
typedef EFI_STATUS(EFIAPI *KEY_CODE_REGISTER_NOTIFY)(KEY_CODE_PROTOCOL *This, KEY_CODE_DATA *KeyData,
                                                     KEY_CODE_NOTIFY_FUNCTION KeyNotificationFunction,
                                                     VOID **NotifyHandle);
typedef EFI_STATUS(EFIAPI *KEY_CODE_UNREGISTER_NOTIFY)(KEY_CODE_PROTOCOL *This, VOID *NotificationHandle);

struct KEY_CODE_PROTOCOL {
  KEY_CODE_RESET Reset;
  KEY_CODE_READ_KEY ReadKeyCode;  // the second operation: one key record
  EFI_EVENT WaitForKeyCode;       // signalled while a key (or partial report) is waiting
  KEY_CODE_SET_STATE SetState;
  KEY_CODE_REGISTER_NOTIFY RegisterKeyNotify;
  KEY_CODE_UNREGISTER_NOTIFY UnregisterKeyNotify;
};
static_assert(offsetof(KEY_CODE_PROTOCOL, ReadKeyCode) == 8);
static_assert(offsetof(KEY_CODE_PROTOCOL, WaitForKeyCode) == 16);
