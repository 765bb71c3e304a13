// Passwords. Setup is guarded by two passwords kept in the password record (variable
// index 5): the user password, asked at power-on, and the administrator password, asked
// when setup is entered. The one given decides the access level for the rest of the boot.
// The prompt, the entry field and the message are the engine's own text-mode drawing, or
// the outside setup UI override's when that driver is installed.
//
// The record: 40 bytes of user password, 40 bytes of administrator password (20 UCS-2
// characters each, zero-filled; all zero: not installed) and one more byte, 81 in all.
#pragma once

#include "forms/form_model.h"
#include "uefi/uefi.h"

#define PASSWORD_RECORD_SIZE 81
#define PASSWORD_FIELD_SIZE 40
#define PASSWORD_MAX_CHARACTERS 20
#define PASSWORD_QUIET_BOOT_OFFSET 80

// Bits of GetPasswordInstalledBits.
#define PASSWORD_INSTALLED_USER 0x01
#define PASSWORD_INSTALLED_ADMINISTRATOR 0x02

// Tries of each prompt.
#define PASSWORD_PROMPT_TRIES 3

// String ids of the prompt in the driver's package.
#define PASSWORD_STRING_ENTER 0x0013    // "Enter Password"
#define PASSWORD_STRING_INVALID 0x0014  // "Invalid Password"

// Attributes of the prompt's drawing.
#define PASSWORD_BOX_ATTRIBUTE 0x1F    // white on blue
#define PASSWORD_FIELD_ATTRIBUTE 0x71  // blue on grey

// Progress and error codes of the prompt.
#define PASSWORD_PROGRESS_PROMPT 0x03051006u
#define PASSWORD_ERROR_INVALID 0x03051001u

// "SystemAccess": one byte, boot-services access only, 1 for the user level and 0 for the
// administrator level.
#define SYSTEM_ACCESS_VARIABLE_NAME u"SystemAccess"
inline EFI_GUID gSystemAccessVariableGuid = {
    0xE770BB69, 0xBCB4, 0x4D04, {0x9E, 0x97, 0x23, 0xFF, 0x94, 0x56, 0xFE, 0xAC}};
// "CheckUserPSW": one byte; non-zero asks for the user password at power-on even where the
// platform data block says not to.
#define CHECK_USER_PASSWORD_VARIABLE_NAME u"CheckUserPSW"
inline EFI_GUID gCheckUserPasswordVariableGuid = {
    0xEF08280A, 0xBC68, 0x491B, {0xAB, 0x3B, 0x59, 0x25, 0x62, 0xDA, 0xE5, 0x83}};
// Bytes of the platform data block the power-on check reads.
#define PLATFORM_DATA_PASSWORD_ENABLE 0   // 0: the platform leaves the decision to the engine
#define PLATFORM_DATA_ALWAYS_ASK 69       // 1: ask at power-on

// Signals of the prompt (protocol-notify signals for other drivers).
inline EFI_GUID gPasswordPromptStartSignalGuid = {
    0x073E7E01, 0x2611, 0x4E85, {0xB8, 0x96, 0xA3, 0xB6, 0x76, 0x7C, 0xBA, 0x00}};
inline EFI_GUID gPasswordUserGrantedSignalGuid = {
    0xAB1404CA, 0x4801, 0x4208, {0x98, 0xBF, 0x30, 0xD5, 0x21, 0xDA, 0xD4, 0xD3}};
inline EFI_GUID gPasswordAdministratorGrantedSignalGuid = {
    0x541D5A75, 0x95EE, 0x43C7, {0x9E, 0x5D, 0x23, 0x94, 0xDC, 0x48, 0x62, 0x49}};
inline EFI_GUID gPasswordPromptFailedSignalGuid = {
    0xD69240C0, 0xDD40, 0x4F2D, {0x98, 0x63, 0x48, 0x48, 0xDA, 0x6E, 0x61, 0x5F}};
inline EFI_GUID gPasswordPromptEndSignalGuid = {
    0xB9B038B0, 0xE2B6, 0x4AAB, {0x94, 0x35, 0x41, 0x65, 0xEC, 0xFE, 0xD0, 0x32}};

// The encoding key of this build (the board's setting).
extern const UINT16 gPasswordEncodingKey;

// --- The record ---------------------------------------------------------------------------

typedef struct {
  BOOLEAN User;           // the first field holds a password
  BOOLEAN Administrator;  // the second field holds one
} PASSWORD_INSTALLED_STATE;

// The record: the cached copy when the cache holds all 81 bytes, else a fresh read of the
// variable. A new buffer (null when there is none); the caller wipes and frees it.
UINT8 *ReadPasswordRecord(UINT64 *Size);
// PASSWORD_INSTALLED_USER when the first field is not all zero, PASSWORD_INSTALLED_
// ADMINISTRATOR when the second is not; 0 for a record that is missing or not 81 bytes.
UINT8 GetPasswordInstalledBits(VOID);
// The same as two flags.
PASSWORD_INSTALLED_STATE GetPasswordInstalledState(VOID);
// TRUE when the password question's stored value (read through the cache) starts with a
// non-zero character.
BOOLEAN IsPasswordQuestionSet(const CONTROL_INFO *Question);

// --- Encoding -----------------------------------------------------------------------------

// The password encoding, in place over Size bytes: a-z upper-cased, then character j - 1
// XORed with the low 16 bits of j * K for every position, the zero padding included.
// Default and member of the encode-password hook (Context = the buffer, Value = its size
// in bytes).
VOID EncodePassword(VOID *Buffer, UINT64 Size);
// A copy of Size bytes of Text with the encode-password hook raised on it; an empty text
// is returned as it is (no copy: the caller must not free it then). Null when the copy
// cannot be made.
CHAR16 *EncodePasswordCopy(CHAR16 *Text, UINTN Size);

// --- Access level -------------------------------------------------------------------------

// Sets the access level; a non-zero level is also written to "SystemAccess". The write's
// status (level 0 writes nothing and succeeds).
EFI_STATUS WriteSystemAccess(UINT32 Level);

// --- The prompt ---------------------------------------------------------------------------

// Asks for a password with *Retries tries (decremented per wrong password; Escape starts
// the same try again). The access level granted, 0 when every try failed.
UINT32 PromptSetupPassword(VOID *Unused, UINTN *Retries);
// The prompt's box with the prompt string; the entry field's column and row.
EFI_STATUS DrawPasswordBox(UINT16 PromptId, UINTN FieldWidth, UINTN *Column, UINTN *Row);
// A one-line message at the field; with Wait, stays until Enter and is then blanked.
EFI_STATUS ShowPasswordMessage(UINTN Width, UINT16 StringId, UINTN Column, UINTN Row, UINT8 Wait);
// Reads up to MaxCharacters printable characters into Buffer (MaxCharacters + 1
// characters of room), showing one "*" per character. EFI_ABORTED for Escape (the buffer
// is then empty), success for Enter.
EFI_STATUS ReadPasswordText(CHAR16 *Buffer, UINTN MaxCharacters, UINTN Column, UINTN Row);

// --- Hook members -------------------------------------------------------------------------

// Member of the post-password hook: asks for the user password at power-on when the
// platform wants it. Non-zero when a password was accepted.
UINT8 CheckUserPasswordAtPost(VOID);
// The power-on prompt (the post-password hook's default): asks when a user password is
// installed and no level is decided yet; 1 when a password was accepted. Every try
// failing halts the machine until it is reset.
UINT8 CheckPasswordAtPost(VOID);
// Default and member of the before-setup hook: the administrator password at setup entry.
VOID CheckPasswordOnSetupEntry(VOID);

// Waits for and discards keys until the platform is reset: the end of a boot whose
// password prompt ran out of tries.
VOID HaltUntilReset(VOID);
