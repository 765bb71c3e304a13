// The hook lists. Boards change what the engine does at its extension points by editing a
// constant table, not by registering anything at run time: each hook id owns an ordered
// list of member functions, and raising the hook calls them all in that order. The
// caller's own default runs only for an id the table does not list, so an id listed with
// no members silences its default.
#pragma once

#include "engine/key_action.h"
#include "uefi/uefi.h"

#define HOOK_SHOW_POST_LOGO 0xFFFF0001u
#define HOOK_CHECK_POST_PASSWORD 0xFFFF0002u
#define HOOK_BEFORE_SETUP 0xFFFF0003u
#define HOOK_NORMAL_BOOT 0xFFFF0004u
#define HOOK_ENGINE_START 0xFFFF0005u
#define HOOK_POST_TO_BOOT_BEGIN 0xFFFF0006u
#define HOOK_MAP_KEY_TO_ACTION 0xFFFF0007u
#define HOOK_CHECK_HOTKEYS 0xFFFF0008u
#define HOOK_BEFORE_LEGACY_BOOT 0xFFFF0009u
#define HOOK_AFTER_LEGACY_BOOT 0xFFFF000Au
#define HOOK_BEFORE_EFI_BOOT 0xFFFF000Bu
#define HOOK_AFTER_EFI_BOOT 0xFFFF000Cu
#define HOOK_AFTER_SAVE_VALUES 0xFFFF000Du
#define HOOK_AFTER_LOAD_OPTIMIZED_DEFAULTS 0xFFFF000Eu
#define HOOK_POST_KEY_WAIT_POLL 0xFFFF000Fu
// The HOOK_SPARE_* ids are unused: nothing in the engine or the front end raises them,
// they only keep their places in the id range so that the ids after them stay fixed.
#define HOOK_SPARE_0010 0xFFFF0010u
#define HOOK_SPARE_0011 0xFFFF0011u
#define HOOK_SPARE_0012 0xFFFF0012u
#define HOOK_SPARE_0013 0xFFFF0013u
#define HOOK_ENCODE_PASSWORD 0xFFFF0014u
#define HOOK_GET_CONTROL_COLORS 0xFFFF0015u
#define HOOK_KEY_REJECTED 0xFFFF0016u
#define HOOK_AFTER_RESTORE_USER_DEFAULTS 0xFFFF0017u
#define HOOK_DEFAULTS_LOADED 0xFFFF0018u
#define HOOK_AFTER_LOAD_PREVIOUS_VALUES 0xFFFF0019u
#define HOOK_VALUE_CHANGED 0xFFFF001Au
#define HOOK_SHOW_BOOT_MENU 0xFFFF001Bu
#define HOOK_BOOT_MENU_CHOICE 0xFFFF001Cu
#define HOOK_LOAD_OPTIMIZED_DEFAULTS 0xFFFF001Du
#define HOOK_BEFORE_SETUP_RESET 0xFFFF001Eu
#define HOOK_MAP_CLICK_TO_ACTION 0xFFFF001Fu
#define HOOK_BEFORE_BOOT_MENU_LAUNCH 0xFFFF0020u
#define HOOK_POST_SCREEN_READY 0xFFFF0021u
#define HOOK_SETUP_UI_INIT 0xFFFF0022u
#define HOOK_LOGO_DISPLAYED 0xFFFF0023u
#define HOOK_SPARE_0024 0xFFFF0024u
#define HOOK_LOGO_HIDDEN 0xFFFF0025u
#define HOOK_SETUP_UI_READY 0xFFFF0026u
#define HOOK_SPARE_0027 0xFFFF0027u

#define HOOK_FIRST HOOK_SHOW_POST_LOGO
#define HOOK_LAST HOOK_SPARE_0027
#define HOOK_COUNT 39

// The signatures of hook members, one per kind of hook.
typedef VOID (*HOOK_FN)(VOID);                                // no arguments
typedef VOID (*HOOK_ARGS_FN)(VOID *Context, UINT64 Value);     // a pointer and a value
typedef UINTN (*HOOK_OBJECT_FN)(VOID *Object);                 // one object, a result
typedef UINT8 (*HOOK_BYTE_FN)(VOID);                           // a byte, ORed
typedef UINT32 (*HOOK_KEY_FN)(KEY_RECORD *Key);                // key record -> action code
typedef UINT32 (*HOOK_CLICK_FN)(ACTION_RECORD *Click);         // click record -> action code
typedef EFI_STATUS (*HOOK_COLORS_FN)(UINT8 *, UINT8 *, UINT8 *, UINT8 *, UINT8 *, UINT8 *, UINT8 *,
                                     UINT8 *, UINT8 *, UINT8 *, UINT8 *, UINT8 *, UINT8 *, UINT8 *,
                                     UINT8 *);

typedef enum {
  HOOK_KIND_PLAIN,
  HOOK_KIND_ARGS,
  HOOK_KIND_OBJECT,
  HOOK_KIND_BYTE,
  HOOK_KIND_KEY,
  HOOK_KIND_CLICK,
  HOOK_KIND_COLORS,
} HOOK_KIND;

// One member of a list: its kind and its function.
typedef struct {
  HOOK_KIND Kind;
  union {
    HOOK_FN Plain;
    HOOK_ARGS_FN Args;
    HOOK_OBJECT_FN Object;
    HOOK_BYTE_FN Byte;
    HOOK_KEY_FN Key;
    HOOK_CLICK_FN Click;
    HOOK_COLORS_FN Colors;
  } Fn;
} HOOK_MEMBER;

// One hook of the table: its id, its kind, its wrapper (documentation of the raise point
// with its default) and its members in the order they run.
typedef struct {
  UINT32 Id;
  HOOK_KIND Kind;
  const HOOK_MEMBER *Members;
  UINT8 MemberCount;
} HOOK_ENTRY;

// The hook table, in ascending id order. A test may put another table in its place.
extern const HOOK_ENTRY *gHookTable;
extern UINTN gHookTableCount;
extern const HOOK_ENTRY gEngineHookTable[];
extern const UINTN gEngineHookTableCount;

// The entry of a hook id, or null when the table does not list it.
const HOOK_ENTRY *FindHookOverrides(UINT32 Id);

// The empty member: stands where a default is suppressed or a place is reserved.
VOID DoNothing(VOID);

VOID RaiseHook(UINT32 Id, HOOK_FN Default);
VOID RaiseHookWithArgs(UINT32 Id, HOOK_ARGS_FN Default, VOID *Context, UINT64 Value);
UINTN RaiseHookWithObject(UINT32 Id, HOOK_OBJECT_FN Default, VOID *Object);

// The wrappers that are called directly.
UINT8 RaisePostPasswordHook(VOID);
UINT32 MapKeyToAction(KEY_RECORD Key);
UINT32 MapClickToAction(ACTION_RECORD *Click);
EFI_STATUS GetControlColors(UINT8 *C1, UINT8 *C2, UINT8 *C3, UINT8 *C4, UINT8 *C5, UINT8 *C6,
                            UINT8 *C7, UINT8 *C8, UINT8 *C9, UINT8 *C10, UINT8 *C11, UINT8 *C12,
                            UINT8 *C13, UINT8 *C14, UINT8 *C15);
VOID EFIAPI KeyCheckTimerCallback(EFI_EVENT Event, VOID *Context);

// Member constructors: the kind follows from the function's signature.
constexpr HOOK_MEMBER HookMember(HOOK_FN f) { return {HOOK_KIND_PLAIN, {.Plain = f}}; }
constexpr HOOK_MEMBER HookMember(HOOK_ARGS_FN f) { return {HOOK_KIND_ARGS, {.Args = f}}; }
constexpr HOOK_MEMBER HookMember(HOOK_OBJECT_FN f) { return {HOOK_KIND_OBJECT, {.Object = f}}; }
constexpr HOOK_MEMBER HookMember(HOOK_BYTE_FN f) { return {HOOK_KIND_BYTE, {.Byte = f}}; }
constexpr HOOK_MEMBER HookMember(HOOK_KEY_FN f) { return {HOOK_KIND_KEY, {.Key = f}}; }
constexpr HOOK_MEMBER HookMember(HOOK_CLICK_FN f) { return {HOOK_KIND_CLICK, {.Click = f}}; }
constexpr HOOK_MEMBER HookMember(HOOK_COLORS_FN f) { return {HOOK_KIND_COLORS, {.Colors = f}}; }
