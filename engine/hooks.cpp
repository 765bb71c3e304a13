// The hook lists and the functions that raise them.
#include "engine/hooks.h"

#include <string.h>

#include "engine/boot_flow.h"
#include "engine/boot_menu.h"
#include "engine/logo_display.h"
#include "engine/passwords.h"
#include "engine/post_hooks.h"
#include "engine/post_logo.h"
#include "engine/setup_values.h"
#include "frontend/setup_entry.h"

// Ties numeric hook ids to constant, ordered lists of functions and runs a list when its hook is
// raised. Each raise looks the id up in the table that gHookTable and gHookTableCount describe,
// then walks the members in list order, checking the kind tag of each before calling it with the
// matching signature. A default runs only when the id is absent from the table; an entry with an
// empty list suppresses it. How several results combine depends on the wrapper: the password
// results are ORed, while elsewhere the last member of the hook's own kind decides.
VOID DoNothing(VOID) {}

namespace {

// The unused object hooks keep one member that returns 0.
UINTN ReturnZero(VOID *Object) { return 0; }

// Tagged as a plain member, so every wrapper calls it without arguments and leaves its result as
// it was. That is what lets it fill a list of any kind.
constexpr HOOK_MEMBER kNothing = HookMember(&DoNothing);

// Makes a named array rather than a pointer, because HOOK takes the member count from sizeof. The
// order of the arguments is the order of the calls.
#define MEMBERS(name, ...) constexpr HOOK_MEMBER name[] = {__VA_ARGS__}
MEMBERS(kNothingOnly, kNothing);
MEMBERS(kNothingTwice, kNothing, kNothing);
MEMBERS(kBeforeSetupReset, kNothing, kNothing, kNothing);
// ShowPostScreen runs before ShowUhdLogoImage on each raise.
MEMBERS(kShowPostLogo, HookMember(&ShowPostScreen), HookMember(&ShowUhdLogoImage));
MEMBERS(kBeforeLegacyBoot, kNothing, HookMember(&SelectScreenModeFromEdid));
MEMBERS(kBeforeEfiBoot, HookMember(&CancelPostTimerEvent), HookMember(&SelectScreenModeFromEdid));
MEMBERS(kEngineStart, HookMember(&CheckOsIndicationsAtPost), HookMember(&PublishBootFlowQuery));
MEMBERS(kCheckHotKeys, HookMember(&PollPostHotKeys));
MEMBERS(kSetupUiInit, HookMember(&DetachEnginePagesAtSetupStart),
        HookMember(&InstallTextModeControlOverridesMember));
MEMBERS(kMapKey, HookMember(&DefaultMapKeyToAction));
MEMBERS(kMapClick, HookMember(&DefaultMapClickToAction));
MEMBERS(kColors, HookMember(&DefaultGetControlColors));
MEMBERS(kCheckPostPassword, HookMember(&CheckUserPasswordAtPost));
MEMBERS(kBeforeSetup, HookMember(&CheckPasswordOnSetupEntry));
MEMBERS(kEncodePassword, HookMember(&EncodePassword));
MEMBERS(kShowBootMenu, HookMember(&ShowBootDevicePopupMember));
MEMBERS(kBootMenuChoice, HookMember(&MarkBbsPopupAndBoot));
MEMBERS(kReturnZero, HookMember(&ReturnZero));
MEMBERS(kLoadOptimizedDefaults, HookMember(&RunLoadOptimizedDefaults));
#undef MEMBERS

// The list must be an array here, since a pointer would give a wrong count. The count is cut to 8
// bits: 255 members fit, but 256 would become 0 and the list would never run.
#define HOOK(id, kind, list) {id, kind, list, (UINT8)(sizeof(list) / sizeof(list[0]))}
// Present with no members is not the same as absent: the lookup succeeds, the loop runs zero
// times, and the caller's default is skipped.
#define EMPTY_HOOK(id, kind) {id, kind, nullptr, 0}

}  // namespace

// Members of later parts of the engine and of the front end join their lists as those parts
// are built; a list whose members are not built yet is present and empty.
extern constexpr HOOK_ENTRY gEngineHookTable[] = {
    HOOK(HOOK_SHOW_POST_LOGO, HOOK_KIND_PLAIN, kShowPostLogo),
    HOOK(HOOK_CHECK_POST_PASSWORD, HOOK_KIND_BYTE, kCheckPostPassword),
    HOOK(HOOK_BEFORE_SETUP, HOOK_KIND_PLAIN, kBeforeSetup),
    HOOK(HOOK_NORMAL_BOOT, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_ENGINE_START, HOOK_KIND_PLAIN, kEngineStart),
    HOOK(HOOK_POST_TO_BOOT_BEGIN, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_MAP_KEY_TO_ACTION, HOOK_KIND_KEY, kMapKey),
    HOOK(HOOK_CHECK_HOTKEYS, HOOK_KIND_ARGS, kCheckHotKeys),
    HOOK(HOOK_BEFORE_LEGACY_BOOT, HOOK_KIND_PLAIN, kBeforeLegacyBoot),
    HOOK(HOOK_AFTER_LEGACY_BOOT, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_BEFORE_EFI_BOOT, HOOK_KIND_PLAIN, kBeforeEfiBoot),
    HOOK(HOOK_AFTER_EFI_BOOT, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_AFTER_SAVE_VALUES, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_AFTER_LOAD_OPTIMIZED_DEFAULTS, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_POST_KEY_WAIT_POLL, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_SPARE_0010, HOOK_KIND_OBJECT, kReturnZero),
    HOOK(HOOK_SPARE_0011, HOOK_KIND_OBJECT, kReturnZero),
    HOOK(HOOK_SPARE_0012, HOOK_KIND_OBJECT, kReturnZero),
    HOOK(HOOK_SPARE_0013, HOOK_KIND_OBJECT, kReturnZero),
    HOOK(HOOK_ENCODE_PASSWORD, HOOK_KIND_ARGS, kEncodePassword),
    HOOK(HOOK_GET_CONTROL_COLORS, HOOK_KIND_COLORS, kColors),
    HOOK(HOOK_KEY_REJECTED, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_AFTER_RESTORE_USER_DEFAULTS, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_DEFAULTS_LOADED, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_AFTER_LOAD_PREVIOUS_VALUES, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_VALUE_CHANGED, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_SHOW_BOOT_MENU, HOOK_KIND_PLAIN, kShowBootMenu),
    HOOK(HOOK_BOOT_MENU_CHOICE, HOOK_KIND_PLAIN, kBootMenuChoice),
    HOOK(HOOK_LOAD_OPTIMIZED_DEFAULTS, HOOK_KIND_ARGS, kLoadOptimizedDefaults),
    HOOK(HOOK_BEFORE_SETUP_RESET, HOOK_KIND_PLAIN, kBeforeSetupReset),
    HOOK(HOOK_MAP_CLICK_TO_ACTION, HOOK_KIND_CLICK, kMapClick),
    HOOK(HOOK_BEFORE_BOOT_MENU_LAUNCH, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_POST_SCREEN_READY, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_SETUP_UI_INIT, HOOK_KIND_PLAIN, kSetupUiInit),
    HOOK(HOOK_LOGO_DISPLAYED, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_SPARE_0024, HOOK_KIND_ARGS, kNothingOnly),
    HOOK(HOOK_LOGO_HIDDEN, HOOK_KIND_PLAIN, kNothingOnly),
    HOOK(HOOK_SETUP_UI_READY, HOOK_KIND_PLAIN, kNothingTwice),
    EMPTY_HOOK(HOOK_SPARE_0027, HOOK_KIND_PLAIN),
};
const UINTN gEngineHookTableCount = sizeof(gEngineHookTable) / sizeof(gEngineHookTable[0]);

// Pointer and count describe one table and must change together, or the lookup reads past its end
// or misses entries. Both are read again at each raise, so a replacement takes effect with the
// next one. The compile-time checks cover only gEngineHookTable, which is why the wrappers still
// test member kinds at run time.
const HOOK_ENTRY *gHookTable = gEngineHookTable;
UINTN gHookTableCount = sizeof(gEngineHookTable) / sizeof(gEngineHookTable[0]);

namespace {

// The table is checked when it is built: every id once, ascending, and every member either
// of its hook's kind or the empty member.
constexpr bool TableIsWellFormed() {
  // Zero is below any accepted id, so the first entry passes the order test.
  UINT32 previous = 0;
  for (const HOOK_ENTRY &h : gEngineHookTable) {
    // Using <= rejects duplicates as well as descending ids. The upper 16 bits must all be set:
    // 0xFFFF0010 after 0xFFFF000F passes, a second 0xFFFF0010 fails, and so does 0x00000010.
    if (h.Id <= previous || (h.Id & 0xFFFF0000u) != 0xFFFF0000u) return false;
    previous = h.Id;
    for (UINT8 i = 0; i < h.MemberCount; i++) {
      if (h.Members[i].Kind != h.Kind && h.Members[i].Kind != HOOK_KIND_PLAIN) return false;
    }
  }
  return true;
}
static_assert(TableIsWellFormed());
// Together with the check for distinct ids, this makes adding or dropping an entry without
// adjusting HOOK_COUNT a build error.
static_assert(sizeof(gEngineHookTable) / sizeof(gEngineHookTable[0]) == HOOK_COUNT);

// The empty member stands in lists of any kind; it is called without arguments.
bool IsPlain(const HOOK_MEMBER &m) { return m.Kind == HOOK_KIND_PLAIN; }

// Defaults of the two wrappers whose hooks would be absent from a table. This build lists
// every hook, so they only matter to another table.
constexpr HOOK_BYTE_FN kPostPasswordDefault = CheckPasswordAtPost;
constexpr HOOK_ARGS_FN kHotKeyDefault = PollPostHotKeys;

}  // namespace

// A linear search that does not rely on the ids being sorted; with duplicates the first entry
// would win. Null means absent, which is the wrappers' signal to use their default.
const HOOK_ENTRY *FindHookOverrides(UINT32 Id) {
  for (UINTN i = 0; i < gHookTableCount; i++) {
    if (gHookTable[i].Id == Id) return &gHookTable[i];
  }
  return nullptr;
}

VOID RaiseHook(UINT32 Id, HOOK_FN Default) {
  const HOOK_ENTRY *hook = FindHookOverrides(Id);
  if (!hook) {
    if (Default) Default();
    return;
  }
  for (UINT8 i = 0; i < hook->MemberCount; i++) {
    // Members of other kinds are skipped, because this wrapper has no arguments to give them.
    // Raising an argument-taking hook through it would therefore run only its plain members.
    if (IsPlain(hook->Members[i])) hook->Members[i].Fn.Plain();
  }
}

VOID RaiseHookWithArgs(UINT32 Id, HOOK_ARGS_FN Default, VOID *Context, UINT64 Value) {
  const HOOK_ENTRY *hook = FindHookOverrides(Id);
  if (!hook) {
    if (Default) Default(Context, Value);
    return;
  }
  for (UINT8 i = 0; i < hook->MemberCount; i++) {
    const HOOK_MEMBER &m = hook->Members[i];
    if (IsPlain(m)) m.Fn.Plain();
    else if (m.Kind == HOOK_KIND_ARGS) m.Fn.Args(Context, Value);
  }
}

// Returns 0 when there is neither an entry nor a default, and also when the list holds no object
// member.
UINTN RaiseHookWithObject(UINT32 Id, HOOK_OBJECT_FN Default, VOID *Object) {
  const HOOK_ENTRY *hook = FindHookOverrides(Id);
  if (!hook) return Default ? Default(Object) : 0;
  UINTN result = 0;
  for (UINT8 i = 0; i < hook->MemberCount; i++) {
    const HOOK_MEMBER &m = hook->Members[i];
    if (IsPlain(m)) m.Fn.Plain();
    else if (m.Kind == HOOK_KIND_OBJECT) result = m.Fn.Object(Object);
  }
  return result;
}

UINT8 RaisePostPasswordHook(VOID) {
  const HOOK_ENTRY *hook = FindHookOverrides(HOOK_CHECK_POST_PASSWORD);
  if (!hook) return kPostPasswordDefault();
  // Results accumulate, so a later member cannot clear what an earlier one reported: 1 followed by
  // 0 stays 1, and 1 followed by 2 gives 3.
  UINT8 result = 0;
  for (UINT8 i = 0; i < hook->MemberCount; i++) {
    const HOOK_MEMBER &m = hook->Members[i];
    if (IsPlain(m)) m.Fn.Plain();
    else if (m.Kind == HOOK_KIND_BYTE) result |= m.Fn.Byte();
  }
  return result;
}

UINT32 MapKeyToAction(KEY_RECORD Key) {
  const HOOK_ENTRY *hook = FindHookOverrides(HOOK_MAP_KEY_TO_ACTION);
  KEY_RECORD copy = Key;
  if (!hook) return DefaultMapKeyToAction(&copy);
  UINT32 result = ACTION_NONE;
  for (UINT8 i = 0; i < hook->MemberCount; i++) {
    const HOOK_MEMBER &m = hook->Members[i];
    if (IsPlain(m)) {
      m.Fn.Plain();
    } else if (m.Kind == HOOK_KIND_KEY) {
      // Each member sees the key as it was read, whatever an earlier one did to its copy.
      copy = Key;
      // The last key member decides, even if it returns ACTION_NONE after an earlier one found an
      // action.
      result = m.Fn.Key(&copy);
    }
  }
  return result;
}

// Unlike the key mapping, all click members get the caller's own record, so a change made by one
// is seen by the next and by the caller.
UINT32 MapClickToAction(ACTION_RECORD *Click) {
  const HOOK_ENTRY *hook = FindHookOverrides(HOOK_MAP_CLICK_TO_ACTION);
  if (!hook) return DefaultMapClickToAction(Click);
  UINT32 result = ACTION_NONE;
  for (UINT8 i = 0; i < hook->MemberCount; i++) {
    const HOOK_MEMBER &m = hook->Members[i];
    if (IsPlain(m)) m.Fn.Plain();
    else if (m.Kind == HOOK_KIND_CLICK) result = m.Fn.Click(Click);
  }
  return result;
}

EFI_STATUS GetControlColors(UINT8 *C1, UINT8 *C2, UINT8 *C3, UINT8 *C4, UINT8 *C5, UINT8 *C6,
                            UINT8 *C7, UINT8 *C8, UINT8 *C9, UINT8 *C10, UINT8 *C11, UINT8 *C12,
                            UINT8 *C13, UINT8 *C14, UINT8 *C15) {
  const HOOK_ENTRY *hook = FindHookOverrides(HOOK_GET_CONTROL_COLORS);
  if (!hook)
    return DefaultGetControlColors(C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C13, C14, C15);
  // With no colour member in the list the call still succeeds, but the fifteen outputs keep
  // whatever the caller had in them. With several, each can overwrite the outputs and only the
  // last status is returned, so an earlier error is lost.
  EFI_STATUS status = EFI_SUCCESS;
  for (UINT8 i = 0; i < hook->MemberCount; i++) {
    const HOOK_MEMBER &m = hook->Members[i];
    if (IsPlain(m)) m.Fn.Plain();
    else if (m.Kind == HOOK_KIND_COLORS)
      status = m.Fn.Colors(C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C13, C14, C15);
  }
  return status;
}

// Has the signature of a UEFI event notification function. The event itself becomes the hook's
// Context argument, and the notification context travels as the 64-bit Value; members must not mix
// the two up.
VOID EFIAPI KeyCheckTimerCallback(EFI_EVENT Event, VOID *Context) {
  RaiseHookWithArgs(HOOK_CHECK_HOTKEYS, kHotKeyDefault, Event, (UINT64)(UINTN)Context);
}
