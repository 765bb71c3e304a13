// Small operations several front-end pages share: a string read whose buffer grows, the
// firmware-update capsule an earlier boot phase left in memory, the two disk-password
// steps behind the password popup, and the set-up hook member that adapts the engine's
// text-mode date, time and numeric controls to the graphical setup.
#pragma once

#include "forms/date_time_controls.h"
#include "forms/form_model.h"
#include "forms/text_objects.h"
#include "uefi/hii.h"
#include "uefi/uefi.h"

// Reads a string in the best language into *Buffer (pool, grown once when too small).
// EFI_OUT_OF_RESOURCES when the larger buffer cannot be had; other results as the read's.
EFI_STATUS GetHiiStringGrowing(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, UINT64 *Size, CHAR16 **Buffer);

// {4A3CA68B-7723-48FB-803D-578CC1FEC44D}: the header of a firmware-update capsule.
inline EFI_GUID gUpdateCapsuleGuid = {0x4A3CA68B, 0x7723, 0x48FB, {0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D}};
// {A691221B-760A-534C-BC26-9FEC7D54B16E}: the outer capsule wrapped around it, unless
// "FwUpdCapGuid" names another.
inline EFI_GUID gOuterCapsuleGuid = {0xA691221B, 0x760A, 0x534C, {0xBC, 0x26, 0x9F, 0xEC, 0x7D, 0x54, 0xB1, 0x6E}};
// {8E99C26B-2C18-44CE-9F89-1D934857CEA2}: vendor GUID of "FwUpdCapGuid".
inline EFI_GUID gFwUpdCapGuidVariableGuid = {0x8E99C26B, 0x2C18, 0x44CE, {0x9F, 0x89, 0x1D, 0x93, 0x48, 0x57, 0xCE, 0xA2}};
#define FW_UPD_CAP_GUID_NAME u"FwUpdCapGuid"
// Finds the update capsule in the capsule blocks of the hand-off list; the outputs are
// untouched when there is none.
VOID FindUpdateCapsuleRegion(VOID **Image, UINT64 *Size);
// One capsule block of Length bytes at Data: the update capsule in it, after stepping over
// an outer capsule header with OuterGuid. TRUE with the image and the bytes from it to the
// block's end when the capsule's GUID and image size lie inside the block and the image
// fits; every size read from the block is checked against it.
BOOLEAN FindUpdateCapsuleInBlock(const UINT8 *Data, UINT64 Length, const EFI_GUID *OuterGuid, const UINT8 **Image,
                                 UINT64 *Size);

// The drive-password step of the password popup for the current disk-security drive
// (variable index 6): EFI_NOT_FOUND without that variable, EFI_UNSUPPORTED when the
// drive's security is off or a master password is asked for that cannot be used. Without
// Unlock only these checks run (0 when they pass); with it the drive must take the text,
// and a drive that cannot be unlocked here gives EFI_UNSUPPORTED.
EFI_STATUS UnlockHddFromPage(const UINT8 *QuestionOp, const CHAR16 *Password, BOOLEAN Unlock);
// Sets or clears one of the current drive's passwords from a question of variable index 6:
// EFI_UNSUPPORTED for a question of another variable and whenever the password was not
// set; EFI_NOT_FOUND without the variable.
EFI_STATUS SetHddPasswordFromQuestion(const CONTROL_INFO *Control, const CHAR16 *Password);
// The question offset in the disk-security variable that selects the user password.
#define HDD_USER_PASSWORD_OFFSET 18

// Member of HOOK_SETUP_UI_INIT: puts the front end's handlers into the engine's text-mode
// date, time and numeric control classes (the date and numeric Draw become the engine's
// unsupported operation). Returns that unsupported operation.
OBJECT_DRAW InstallTextModeControlOverrides(VOID);
// The same with the hook list's signature.
VOID InstallTextModeControlOverridesMember(VOID);

// The installed HandleAction slots. A timer action reloads a control whose refresh
// countdown runs out (not while it or another control of its page is being edited); a
// key or click of a focused date or time control goes to its key handler. Everything
// else: EFI_UNSUPPORTED.
EFI_STATUS DateControlActionOverride(VOID *Object, ACTION_SOURCE *Source);
EFI_STATUS TimeControlActionOverride(VOID *Object, ACTION_SOURCE *Source);
EFI_STATUS NumericControlActionOverride(VOID *Object, ACTION_SOURCE *Source);
// The field editors behind them: Tab and Shift+Tab move between the fields, '+' and '-'
// step the selected one, digits are typed into it, Escape drops typed digits.
EFI_STATUS DateControlHandleKey(DATE_TIME_CONTROL_OBJECT *Control, ACTION_SOURCE *Source);
EFI_STATUS TimeControlHandleKey(DATE_TIME_CONTROL_OBJECT *Control, ACTION_SOURCE *Source);
// While digits are pending: they become the selected field of the control's time, which is
// written; the driver of an interactive varstore question is told; the edit ends.
VOID CommitTimeFieldEdit(DATE_TIME_CONTROL_OBJECT *Control);
