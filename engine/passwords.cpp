// Passwords: the record, the encoding, the prompt at power-on and at setup entry, and the
// access level they decide. Nothing typed is ever logged; every buffer that held typed or
// stored password characters is wiped before it is freed.
#include "engine/passwords.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/key_action.h"
#include "engine/post_hooks.h"
#include "engine/post_manager.h"
#include "engine/post_screen.h"
#include "engine/post_to_boot.h"
#include "engine/text_screen.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "uefi/protocol/key_code.h"
#include "uefi/protocol/setup_ui_override.h"
#include "uefi/protocol/status_code.h"

// The board's engine settings: the one place the engine takes build-time values of the
// board from. Another board names its own header through this definition.
#ifndef FW_BOARD_ENGINE_SETTINGS
#define FW_BOARD_ENGINE_SETTINGS "boards/x120m/engine_settings.h"
#endif
#include FW_BOARD_ENGINE_SETTINGS

// Without this check the cast below would silently cut a wider key down to its low 16 bits.
static_assert(BOARD_PASSWORD_ENCODING_KEY <= 0xFFFFu, "the password encoding key is a 16-bit value");
const UINT16 gPasswordEncodingKey = (UINT16)BOARD_PASSWORD_ENCODING_KEY;

namespace {

// The typed text's buffer: the longest password and its terminator.
constexpr UINTN kEntryCharacters = PASSWORD_MAX_CHARACTERS + 1;
// Between two polls of an empty key buffer where no wait is allowed (a notify function).
constexpr UINTN kKeyPollStallMicroseconds = 10000;

// A blank field is all zero bytes. Every byte is looked at because an encoded character may
// contain a zero byte, so the first byte alone proves nothing.
bool FieldSet(const UINT8 *Field) {
  for (UINTN i = 0; i < PASSWORD_FIELD_SIZE; i++)
    if (Field[i]) return true;
  return false;
}

VOID UpperCaseAscii(CHAR16 *Text, UINTN Characters) {
  for (UINTN i = 0; i < Characters; i++)
    if (Text[i] >= u'a' && Text[i] <= u'z') Text[i] = (CHAR16)(Text[i] - (u'a' - u'A'));
}

SETUP_UI_OVERRIDE_PROTOCOL *Override() { return LocateSetupUiOverride(); }

// The record's size class: missing (a fresh board), complete, or present with a size it
// must not have (damaged).
enum RecordShape { RECORD_MISSING, RECORD_COMPLETE, RECORD_DAMAGED };

// Bits are filled in only for a complete record. A damaged one reports 0, just like a missing one,
// so a caller that must tell the two apart has to look at the returned shape, as
// CheckPasswordOnSetupEntry does.
RecordShape PasswordRecordShape(UINT8 *Bits) {
  UINT64 size = 0;
  UINT8 *record = ReadPasswordRecord(&size);
  RecordShape shape = !record || size == 0 ? RECORD_MISSING
                      : size == PASSWORD_RECORD_SIZE ? RECORD_COMPLETE
                                                     : RECORD_DAMAGED;
  UINT8 bits = 0;
  if (shape == RECORD_COMPLETE) {
    if (FieldSet(record)) bits |= PASSWORD_INSTALLED_USER;
    if (FieldSet(record + PASSWORD_FIELD_SIZE)) bits |= PASSWORD_INSTALLED_ADMINISTRATOR;
  }
  if (record) WipeAndFreeBuffer((VOID **)&record, (UINTN)size);
  if (Bits) *Bits = bits;
  return shape;
}

// --- Keys -----------------------------------------------------------------------------------

// Waits until Event may have a key, or a short while where waiting is not allowed: the
// power-on prompt runs inside the console-arrival notify, above the application level.
VOID WaitForKeyEvent(EFI_EVENT Event) {
  // Boot services have no call that reads the current task priority. Raising it returns the old
  // level, and restoring at once leaves it unchanged.
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  // WaitForEvent is allowed only at the application level. At a higher level, without an event, or
  // when the wait fails, the stall below paces the caller's polling loop instead.
  if (Event && tpl == TPL_APPLICATION) {
    UINTN index = 0;
    if (!EFI_ERROR(gBS->WaitForEvent(1, &Event, &index))) return;
  }
  gBS->Stall(kKeyPollStallMicroseconds);
}

KEY_CODE_PROTOCOL *KeyCodeReader() {
  if (!gST || !gST->ConsoleInHandle) return nullptr;
  KEY_CODE_PROTOCOL *reader = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gKeyCodeProtocolGuid, (VOID **)&reader))) return nullptr;
  return reader;
}

// One key, waiting until it comes: through the key-code reader of the console-input
// handle, else through simple text input. A partial report (a modifier alone) is no key.
// FALSE only when there is no input at all.
BOOLEAN WaitForPasswordKey(EFI_INPUT_KEY *Key) {
  for (;;) {
    // Looked up again on each pass, so a reader that is installed or removed while the prompt
    // waits is noticed.
    KEY_CODE_PROTOCOL *reader = KeyCodeReader();
    if (reader) {
      KEY_CODE_DATA data;
      memset(&data, 0, sizeof(data));
      if (!EFI_ERROR(reader->ReadKeyCode(reader, &data))) {
        if (!IsEmptyPartialKey(&data)) {
          *Key = data.KeyData.Key;
          WipeBytes(&data, sizeof(data));
          return TRUE;
        }
        // The next report is read without waiting, since the buffer may already hold the real key.
        continue;
      }
      WaitForKeyEvent(reader->WaitForKeyCode);
      continue;
    }
    if (!gST || !gST->ConIn) return FALSE;
    if (!EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, Key))) return TRUE;
    WaitForKeyEvent(gST->ConIn->WaitForKey);
  }
}

// --- Own drawing ----------------------------------------------------------------------------

VOID SwitchConsoleToText() {
  if (gConsoleControl) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
}

// The console's mode is brought to the engine's screen size when the two differ.
VOID MatchConsoleModeToScreen() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST ? gST->ConOut : nullptr;
  UINTN columns = 80, rows = 24;
  // A failed query may have changed the two sizes, so both are set back to 80 by 24 before the
  // comparison.
  if (!out || !out->Mode || EFI_ERROR(out->QueryMode(out, (UINTN)out->Mode->Mode, &columns, &rows))) {
    columns = 80;
    rows = 24;
  }
  if (columns != gScreenColumns || rows != gScreenRows) SelectTextModeForScreen();
}

UINTN CellsOf(const CHAR16 *Text) { return Text ? GetStringDisplayWidth(Text) / WIDTH_UNITS_PER_CELL : 0; }

VOID SetCursor(UINTN Column, UINTN Row, BOOLEAN Visible) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST ? gST->ConOut : nullptr;
  if (!out) return;
  out->SetCursorPosition(out, Column, Row);
  out->EnableCursor(out, Visible);
}

// The entry field: one "*" per typed character, blanks up to the maximum.
VOID DrawEntryField(UINTN Column, UINTN Row, UINTN MaxCharacters, UINTN Typed) {
  CHAR16 *line = (CHAR16 *)AllocateZeroedPoolBuffer((MaxCharacters + 1) * sizeof(CHAR16));
  if (!line) return;
  for (UINTN i = 0; i < MaxCharacters; i++) line[i] = i < Typed ? u'*' : u' ';
  FillScreenRect(Column, Row, MaxCharacters, 1, PASSWORD_FIELD_ATTRIBUTE);
  DrawStringAt(Column, Row, line, PASSWORD_FIELD_ATTRIBUTE);
  FreePoolBuffer(line);
  MarkScreenRowsDirty(Row, Row);
  FlushScreenBuffer();
  // The cursor stands after the last star but never leaves the field: with a maximum of 8, three
  // typed characters put it on cell 3, and eight keep it on cell 7.
  UINTN at = Typed < MaxCharacters ? Typed : (MaxCharacters ? MaxCharacters - 1 : 0);
  SetCursor(Column + at, Row, TRUE);
}

EFI_STATUS OwnDrawPasswordBox(UINT16 PromptId, UINTN FieldWidth, UINTN *Column, UINTN *Row) {
  SwitchConsoleToText();
  MatchConsoleModeToScreen();
  ClearGopScreen();
  FlushScreenBuffer();
  CHAR16 *prompt = GetHiiStringWithFallback(gDriverHiiHandle, PromptId, nullptr);
  // Column and Row are left as the caller set them on this path; PromptSetupPassword presets both
  // to 0.
  if (!prompt) return EFI_NOT_FOUND;
  UINTN columns = gScreenColumns, rows = gScreenRows;
  // Worked example on 80 by 24 with a 20-cell field and a 14-cell prompt: the width is max(24, 20)
  // = 24, the inner width 20, the height 5, the top row 9 and the left column 27. The prompt goes
  // to column 29, row 10, and the entry field to column 29, row 11.
  UINTN width = FieldWidth + 4;
  UINTN prompt_cells = CellsOf(prompt);
  if (prompt_cells + 6 > width) width = prompt_cells + 6;
  if (columns >= 2 && width >= columns - 2) width = columns - 2;
  UINTN inner = width > 4 ? width - 4 : 1;
  UINTN lines = 0;
  // Wrapped here only to count the lines, which set the box height and the entry row; the text
  // itself is wrapped again when it is drawn.
  CHAR16 *wrapped = WrapTextToLines(prompt, inner, &lines);
  if (wrapped) FreePoolBuffer(wrapped);
  if (lines == 0) lines = 1;
  UINTN height = lines + 4;
  // The top row is centred for a one-line prompt. A longer prompt makes the box grow downwards.
  UINTN top = rows > 5 ? (rows - 5) / 2 : 0;
  UINTN left = columns > width + 2 ? (columns - width - 2) / 2 : 0;
  DrawBox(left, top, width, height, PASSWORD_BOX_ATTRIBUTE, TRUE, FALSE);
  DrawWrappedText(left + 2, top + 1, inner, lines, prompt, PASSWORD_BOX_ATTRIBUTE);
  FreePoolBuffer(prompt);
  // The same column as the prompt text: (columns - width) / 2 + 1 equals left + 2, so the field
  // lines up under the prompt.
  if (Column) *Column = columns > width ? (columns - width) / 2 + 1 : 1;
  if (Row) *Row = top + 1 + lines;
  MarkScreenRowsDirty(top, top + height - 1);
  FlushScreenBuffer();
  return EFI_SUCCESS;
}

EFI_STATUS OwnShowPasswordMessage(UINTN Width, UINT16 StringId, UINTN Column, UINTN Row, UINT8 Wait) {
  CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, StringId, nullptr);
  FillScreenRect(Column, Row, Width, 1, PASSWORD_BOX_ATTRIBUTE);
  if (text) DrawStringAt(Column, Row, text, PASSWORD_BOX_ATTRIBUTE);
  FreePoolBuffer(text);
  MarkScreenRowsDirty(Row, Row);
  FlushScreenBuffer();
  if (!Wait) return EFI_SUCCESS;
  EFI_INPUT_KEY key;
  // Keys other than Enter are ignored. After Enter the row is blanked, which frees it for the next
  // try's entry field.
  do {
    if (!WaitForPasswordKey(&key)) return EFI_NOT_READY;
  } while (key.UnicodeChar != CHAR_CARRIAGE_RETURN);
  FillScreenRect(Column, Row, Width, 1, PASSWORD_BOX_ATTRIBUTE);
  MarkScreenRowsDirty(Row, Row);
  FlushScreenBuffer();
  return EFI_SUCCESS;
}

EFI_STATUS OwnReadPasswordText(CHAR16 *Buffer, UINTN MaxCharacters, UINTN Column, UINTN Row) {
  // Buffer must have room for MaxCharacters + 1 characters. Zeroing all of it first keeps the text
  // terminated at every length and leaves no remains of an earlier try behind it.
  WipeBytes(Buffer, (MaxCharacters + 1) * sizeof(CHAR16));
  UINTN typed = 0;
  DrawEntryField(Column, Row, MaxCharacters, typed);
  EFI_STATUS status = EFI_SUCCESS;
  EFI_INPUT_KEY key;
  for (;;) {
    if (!WaitForPasswordKey(&key)) {
      status = EFI_NOT_READY;
      break;
    }
    // Tested before the character check, because Escape arrives as a scan code with a zero
    // UnicodeChar and would otherwise be skipped as a key without a character.
    if (key.ScanCode == SCAN_ESC) {
      WipeBytes(Buffer, (MaxCharacters + 1) * sizeof(CHAR16));
      status = EFI_ABORTED;
      break;
    }
    if (key.UnicodeChar == 0) {
      // Arrow and function keys carry a scan code and are passed over silently; only a key with
      // neither code nor character raises the hook.
      if (key.ScanCode == 0) RaiseHook(HOOK_KEY_REJECTED, nullptr);
      continue;
    }
    if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) break;
    if (key.UnicodeChar == CHAR_BACKSPACE) {
      // Zeroing the removed character keeps the rest of the buffer zero, which the whole-field
      // comparison in MatchTypedPassword depends on.
      if (typed) Buffer[--typed] = 0;
    } else if (key.UnicodeChar >= 0x20 && key.UnicodeChar <= 0x7E && typed < MaxCharacters) {
      // Only printable ASCII is taken. Once the field is full, further characters are dropped and
      // the text stays as it is.
      Buffer[typed++] = key.UnicodeChar;
    }
    DrawEntryField(Column, Row, MaxCharacters, typed);
  }
  WipeBytes(&key, sizeof(key));
  SetCursor(Column, Row, FALSE);
  return status;
}

// --- The prompt's steps ---------------------------------------------------------------------

UINTN PasswordFieldWidth() {
  // The "invalid" message is drawn on the same row as the entry field, so the box has to be wide
  // enough for the longer of the two.
  CHAR16 *invalid = GetHiiStringWithFallback(gDriverHiiHandle, PASSWORD_STRING_INVALID, nullptr);
  UINTN cells = CellsOf(invalid);
  FreePoolBuffer(invalid);
  return cells > PASSWORD_MAX_CHARACTERS ? cells : PASSWORD_MAX_CHARACTERS;
}

// Which field the typed text opens: 2 the administrator's, 1 the user's, 0 none. The text
// matches a field stored either plain (upper-cased) or encoded.
UINT8 MatchTypedPassword(CHAR16 *Typed) {
  // Typed is upper-cased in place and stays in the caller's buffer, which the caller has to wipe.
  // Whole fields are compared, so the characters after the typed text must be zero.
  UINT64 size = 0;
  UINT8 *record = ReadPasswordRecord(&size);
  UINT8 match = 0;
  if (record && size == PASSWORD_RECORD_SIZE) {
    // The copy is taken before the upper-casing below; EncodePassword does its own. If the copy
    // cannot be made, only the plain form is compared.
    CHAR16 *encoded = (CHAR16 *)AllocateCopyPool(PASSWORD_FIELD_SIZE, Typed);
    if (encoded) RaiseHookWithArgs(HOOK_ENCODE_PASSWORD, EncodePassword, encoded, PASSWORD_FIELD_SIZE);
    UpperCaseAscii(Typed, PASSWORD_MAX_CHARACTERS);
    auto opens = [&](const UINT8 *Field) {
      return CompareMemory(Typed, Field, PASSWORD_FIELD_SIZE) == 0 ||
             (encoded && CompareMemory(encoded, Field, PASSWORD_FIELD_SIZE) == 0);
    };
    // The administrator's field goes first, so a password stored in both fields gives the higher
    // level. An empty text equals a blank field here; PromptSetupPassword drops such a match with
    // its mask of installed passwords.
    if (opens(record + PASSWORD_FIELD_SIZE)) match = 2;
    else if (opens(record)) match = 1;
    if (encoded) WipeAndFreeBuffer((VOID **)&encoded, PASSWORD_FIELD_SIZE);
  }
  if (record) WipeAndFreeBuffer((VOID **)&record, (UINTN)size);
  return match;
}

// A level handed back by another driver counts only when it is one the engine knows.
UINT32 CheckedLevel(UINT32 Level) {
  // Any other value becomes 0, which both password checks treat as a failed prompt and answer with
  // a halt.
  return Level == ACCESS_LEVEL_USER || Level == ACCESS_LEVEL_ADMINISTRATOR ? Level : 0;
}

// Asks with three tries: the override's prompt when it is installed, else the engine's.
UINT32 AskForPassword(UINTN OverrideKind) {
  SETUP_UI_OVERRIDE_PROTOCOL *override = Override();
  if (override && override->PasswordPrompt) {
    UINT32 level = CheckedLevel(override->PasswordPrompt(OverrideKind, PASSWORD_PROMPT_TRIES));
    // PromptSetupPassword writes the level itself, so only the result of an override's prompt has
    // to be written here.
    if (level) WriteSystemAccess(level);
    return level;
  }
  UINTN tries = PASSWORD_PROMPT_TRIES;
  return PromptSetupPassword(nullptr, &tries);
}

}  // namespace

// --- The record ---------------------------------------------------------------------------

UINT8 *ReadPasswordRecord(UINT64 *Size) {
  // The caller owns the returned buffer and must wipe and free it. A cached record is used only
  // when it has the exact size; otherwise the variable is read and its actual size handed back,
  // which is how a damaged record is recognised.
  if (Size) *Size = 0;
  UINT64 size = 0;
  UINT8 *record = nullptr;
  if (gVariableCache && GetVariableCount() > VARIABLE_INDEX_PASSWORDS &&
      gVariableCache[VARIABLE_INDEX_PASSWORDS].Size == PASSWORD_RECORD_SIZE &&
      gVariableCache[VARIABLE_INDEX_PASSWORDS].Buffer) {
    record = (UINT8 *)AllocateCopyPool(PASSWORD_RECORD_SIZE, gVariableCache[VARIABLE_INDEX_PASSWORDS].Buffer);
    size = record ? PASSWORD_RECORD_SIZE : 0;
  } else {
    record = (UINT8 *)ReadVariableByIndex(VARIABLE_INDEX_PASSWORDS, &size);
    if (!record) size = 0;
  }
  if (Size) *Size = size;
  return record;
}

UINT8 GetPasswordInstalledBits(VOID) {
  UINT8 bits = 0;
  PasswordRecordShape(&bits);
  return bits;
}

PASSWORD_INSTALLED_STATE GetPasswordInstalledState(VOID) {
  UINT8 bits = GetPasswordInstalledBits();
  PASSWORD_INSTALLED_STATE state = {(BOOLEAN)((bits & PASSWORD_INSTALLED_USER) != 0),
                                    (BOOLEAN)((bits & PASSWORD_INSTALLED_ADMINISTRATOR) != 0)};
  return state;
}

BOOLEAN IsPasswordQuestionSet(const CONTROL_INFO *Question) {
  if (!Question || !Question->QuestionOp) return FALSE;
  UINT64 maximum = GetQuestionMaximum(Question->QuestionOp);
  // The maximum counts characters, so a maximum of 20 needs 42 bytes with the terminator. This
  // limit keeps the buffer at or below 131072 bytes.
  if (maximum > MAX_UINT16) return FALSE;
  UINTN size = (UINTN)maximum * sizeof(CHAR16) + sizeof(CHAR16);
  CHAR16 *value = (CHAR16 *)AllocateZeroedPoolBuffer(size);
  if (!value) return FALSE;
  BOOLEAN set = FALSE;
  if (!EFI_ERROR(GetQuestionValue(Question->VariableIndex, GetQuestionVarOffset(Question->QuestionOp), size, value, 0)))
    set = value[0] != 0;
  WipeAndFreeBuffer((VOID **)&value, size);
  return set;
}

// --- Encoding -----------------------------------------------------------------------------

VOID EncodePassword(VOID *Buffer, UINT64 Size) {
  // Works in place on each 16-bit character, including the zeros after the text: lower-case ASCII
  // becomes upper case, then the character is XORed with the low 16 bits of its position, counted
  // from 1, times the key. If the key were 0x0102, "ab" would become 0x0041 ^ 0x0102 = 0x0143 and
  // 0x0042 ^ 0x0204 = 0x0246. Stored passwords depend on this, so changing the formula or the key
  // makes encoded records unmatchable.
  if (!Buffer) return;
  UINT8 *bytes = (UINT8 *)Buffer;
  UINT64 characters = Size / sizeof(CHAR16);
  // Byte-wise access: the buffer need not be aligned for CHAR16.
  for (UINT64 j = 1; j <= characters; j++) {
    UINT8 *at = bytes + (j - 1) * sizeof(CHAR16);
    UINT16 c = (UINT16)(at[0] | (at[1] << 8));
    if (c >= u'a' && c <= u'z') c = (UINT16)(c - (u'a' - u'A'));
    c ^= (UINT16)(j * gPasswordEncodingKey);
    at[0] = (UINT8)c;
    at[1] = (UINT8)(c >> 8);
  }
}

CHAR16 *EncodePasswordCopy(CHAR16 *Text, UINTN Size) {
  // An empty text comes back as the same pointer and stays empty, since encoding would turn its
  // zeros into data. Any other text gives a new pool copy, or null when the pool refuses, so a
  // caller must compare the pointers before it frees the result.
  if (!Text || Size < sizeof(CHAR16) || Text[0] == 0) return Text;
  CHAR16 *copy = (CHAR16 *)AllocateCopyPool(Size, Text);
  if (!copy) return nullptr;
  RaiseHookWithArgs(HOOK_ENCODE_PASSWORD, EncodePassword, copy, Size);
  return copy;
}

// --- Access level -------------------------------------------------------------------------

EFI_STATUS WriteSystemAccess(UINT32 Level) {
  // Set before the variable is written, so the engine's own level holds even when SetVariable
  // fails.
  gAccessLevel = Level;
  if (Level == ACCESS_LEVEL_UNDECIDED) return EFI_SUCCESS;
  // The variable holds 1 for the user level and 0 for any other decided level. Without the
  // non-volatile and runtime attributes it lasts only for this boot and is not visible to the
  // operating system.
  UINT8 value = Level == ACCESS_LEVEL_USER ? 1 : 0;
  return gRT->SetVariable((CHAR16 *)SYSTEM_ACCESS_VARIABLE_NAME, &gSystemAccessVariableGuid,
                          EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(value), &value);
}

// --- The prompt ---------------------------------------------------------------------------

EFI_STATUS DrawPasswordBox(UINT16 PromptId, UINTN FieldWidth, UINTN *Column, UINTN *Row) {
  SETUP_UI_OVERRIDE_PROTOCOL *override = Override();
  // Each step is overridden separately: a protocol that leaves this member null still gets the
  // engine's own box.
  if (override && override->DrawPasswordBox) return override->DrawPasswordBox(PromptId, FieldWidth, Column, Row);
  return OwnDrawPasswordBox(PromptId, FieldWidth, Column, Row);
}

EFI_STATUS ShowPasswordMessage(UINTN Width, UINT16 StringId, UINTN Column, UINTN Row, UINT8 Wait) {
  SETUP_UI_OVERRIDE_PROTOCOL *override = Override();
  if (override && override->ShowPasswordMessage)
    return override->ShowPasswordMessage(Width, StringId, Column, Row, Wait);
  return OwnShowPasswordMessage(Width, StringId, Column, Row, Wait);
}

EFI_STATUS ReadPasswordText(CHAR16 *Buffer, UINTN MaxCharacters, UINTN Column, UINTN Row) {
  if (!Buffer) return EFI_INVALID_PARAMETER;
  SETUP_UI_OVERRIDE_PROTOCOL *override = Override();
  if (override && override->ReadPasswordText) return override->ReadPasswordText(Buffer, MaxCharacters, Column, Row);
  return OwnReadPasswordText(Buffer, MaxCharacters, Column, Row);
}

UINT32 PromptSetupPassword(VOID *Unused, UINTN *Retries) {
  (VOID)Unused;
  // A null Retries counts as zero tries: the loop is skipped and the prompt ends as failed.
  UINTN no_tries = 0;
  if (!Retries) Retries = &no_tries;
  SignalProtocolGuid(&gPasswordPromptStartSignalGuid);
  ReportStatusCodeValue(EFI_PROGRESS_CODE, PASSWORD_PROGRESS_PROMPT, 0, nullptr);
  RaiseHookWithArgs(HOOK_CHECK_HOTKEYS, PollPostHotKeys, nullptr, 0);
  // Drops keys pressed before the prompt, so they do not end up in the password.
  if (gST && gST->ConIn) gST->ConIn->Reset(gST->ConIn, FALSE);
  TEXT_SCREEN_BUFFER *saved = SaveScreen();

  UINTN width = PasswordFieldWidth();
  UINTN column = 0, row = 0;
  DrawPasswordBox(PASSWORD_STRING_ENTER, width, &column, &row);
  // Read once before the tries. It serves both as the mask for a match and as the basis for the
  // level granted afterwards.
  UINT8 installed = GetPasswordInstalledBits();
  UINT8 result = 0;
  CHAR16 *typed = (CHAR16 *)AllocateZeroedPoolBuffer(kEntryCharacters * sizeof(CHAR16));
  while (typed && *Retries > 0) {
    EFI_STATUS status = ReadPasswordText(typed, PASSWORD_MAX_CHARACTERS, column, row);
    // Only Escape leaves the count alone. Any other status goes on to the comparison and can use
    // up a try, so the loop also ends when there is no input at all.
    if (status == EFI_ABORTED) continue;  // Escape: the same try again
    // The override's reader may leave the terminator out: the text ends in the buffer.
    typed[PASSWORD_MAX_CHARACTERS] = 0;
    // The match codes 1 and 2 double as the installed bits, so the mask clears a match against a
    // field that holds no password.
    result = (UINT8)(MatchTypedPassword(typed) & installed);
    WipeBytes(typed, kEntryCharacters * sizeof(CHAR16));
    if (result) break;
    // With three tries the first two failures wait for Enter; the last one does not, and the
    // failure path below draws the message again.
    ShowPasswordMessage(width, PASSWORD_STRING_INVALID, column, row, *Retries > 1);
    (*Retries)--;
  }
  if (typed) WipeAndFreeBuffer((VOID **)&typed, kEntryCharacters * sizeof(CHAR16));

  UINT32 level = 0;
  if (result) {
    ClearScreen();
    FlushScreenBuffer();
    // With an administrator password installed the match code is itself the level. With only a
    // user password there is nobody above the user, so that password grants the administrator
    // level.
    level = (installed & PASSWORD_INSTALLED_ADMINISTRATOR) ? result : ACCESS_LEVEL_ADMINISTRATOR;
    WriteSystemAccess(level);
    SignalProtocolGuid(level == ACCESS_LEVEL_USER ? &gPasswordUserGrantedSignalGuid
                                                  : &gPasswordAdministratorGrantedSignalGuid);
  } else {
    SignalProtocolGuid(&gPasswordPromptFailedSignalGuid);
    ReportStatusCodeValue(EFI_ERROR_CODE | EFI_ERROR_MAJOR, PASSWORD_ERROR_INVALID, 0, nullptr);
    ShowPasswordMessage(width, PASSWORD_STRING_INVALID, column, row, FALSE);
  }
  // Sent after success and failure alike, so a listener to the start signal also gets an end.
  SignalProtocolGuid(&gPasswordPromptEndSignalGuid);
  RestoreScreen(saved);
  return level;
}

// --- Hook members -------------------------------------------------------------------------

UINT8 CheckUserPasswordAtPost(VOID) {
  UINT8 ask = 0;
  // A variable that is absent or not exactly one byte long counts as 0, that is, as no request to
  // ask.
  UINTN size = sizeof(ask);
  if (EFI_ERROR(gRT->GetVariable((CHAR16 *)CHECK_USER_PASSWORD_VARIABLE_NAME, &gCheckUserPasswordVariableGuid, nullptr,
                                 &size, &ask)) ||
      size != sizeof(ask))
    ask = 0;
  // The prompt is left out only when the platform data exists, its enable byte is nonzero, its
  // always-ask byte is not 1 and the variable does not ask for it.
  if (!gPlatformDataBlock || gPlatformDataBlock[PLATFORM_DATA_PASSWORD_ENABLE] == 0 ||
      gPlatformDataBlock[PLATFORM_DATA_ALWAYS_ASK] == 1 || ask != 0)
    return CheckPasswordAtPost();
  return 0;
}

UINT8 CheckPasswordAtPost(VOID) {
  // A level decided earlier in this boot stands, so the user is not asked twice.
  if (gAccessLevel != ACCESS_LEVEL_UNDECIDED) return 0;
  // An administrator password alone does not stop the boot; it is asked for when setup is entered.
  if (!(GetPasswordInstalledBits() & PASSWORD_INSTALLED_USER)) return 0;
  UINT32 level = AskForPassword(SETUP_UI_PROMPT_AT_POST);
  // HaltUntilReset never returns, so the 1 below means that a password was asked for and accepted.
  if (level == 0) HaltUntilReset();
  return 1;
}

VOID CheckPasswordOnSetupEntry(VOID) {
  if (gAccessLevel != ACCESS_LEVEL_UNDECIDED) return;
  UINT8 bits = 0;
  RecordShape shape = PasswordRecordShape(&bits);
  if (shape == RECORD_DAMAGED) {
    // A record that is there but has the wrong size may have lost its passwords: it opens
    // setup for the user level only, until the defaults rebuild it.
    PrintDebugMessage(DEBUG_WARN, "Password record of the wrong size: setup opens at the user level\n");
    WriteSystemAccess(ACCESS_LEVEL_USER);
    return;
  }
  // Without an administrator password setup opens at the administrator level with no prompt, even
  // when a user password is set.
  if (!(bits & PASSWORD_INSTALLED_ADMINISTRATOR)) {
    WriteSystemAccess(ACCESS_LEVEL_ADMINISTRATOR);
    return;
  }
  // On success AskForPassword has already stored the level, so only failure is left to handle.
  if (AskForPassword(SETUP_UI_PROMPT_SETUP_ENTRY) == 0) HaltUntilReset();
}

VOID HaltUntilReset(VOID) {
  PrintDebugMessage(DEBUG_ERROR, "Every password try failed: the system halts until it is reset\n");
  for (;;) {
    EFI_INPUT_KEY key;
    // Keys are read and thrown away. Without any input device the call returns at once, and the
    // stall keeps this endless loop from spinning at full speed.
    if (!WaitForPasswordKey(&key)) WaitForKeyEvent(nullptr);
  }
}
