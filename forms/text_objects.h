// The engine's text-mode object system: plain records with tables of operations. Every
// object starts with its class table pointer; a derived class keeps its parent's record as
// the first part of its own and calls the parent's operations through the parent's table.
// Input reaches the objects through an action source that turns keys and timer ticks into
// an ACTION_RECORD, handed to each object's HandleAction until one consumes it.
#pragma once

#include "engine/key_action.h"
#include "forms/form_model.h"
#include "uefi/uefi.h"

struct ACTION_SOURCE;

// callback(container, object, cookie): how an object reports to its owner.
typedef VOID (*OBJECT_CALLBACK)(VOID *Container, VOID *Object, VOID *Cookie);

// The slot types of a class table.
typedef EFI_STATUS (*OBJECT_CREATE)(VOID **Object);
typedef EFI_STATUS (*OBJECT_DESTROY)(VOID *Object, UINT8 FreeFlag);
typedef EFI_STATUS (*OBJECT_INITIALISE)(VOID *Object, VOID *Record);
typedef EFI_STATUS (*OBJECT_DRAW)(VOID *Object);
typedef EFI_STATUS (*OBJECT_HANDLE_ACTION)(VOID *Object, ACTION_SOURCE *Source);
typedef EFI_STATUS (*OBJECT_SET_CALLBACK)(VOID *Object, VOID *Container, OBJECT_CALLBACK Callback, VOID *Cookie);
typedef EFI_STATUS (*OBJECT_SET_FOCUS)(VOID *Object, UINT8 Focus);
typedef EFI_STATUS (*OBJECT_SET_POSITION)(VOID *Object, UINT16 Column, UINT16 Row);
typedef EFI_STATUS (*OBJECT_SET_DIMENSIONS)(VOID *Object, UINT16 Width, UINT16 Height);
typedef EFI_STATUS (*OBJECT_SET_ATTRIBUTES)(VOID *Object, UINT8 Foreground, UINT8 Background);
typedef EFI_STATUS (*OBJECT_GET_HEIGHT)(VOID *Object, VOID *Frame, UINT16 *Height);

// The common slot order of every class table. Slots 6-10 have a meaning only in control
// classes; the others fill them with ReturnUnsupported. Derived tables that add
// class-specific operations begin with this one.
typedef struct EngineObjectMethods {
  OBJECT_CREATE Create;                 // 0
  OBJECT_DESTROY Destroy;               // 1
  OBJECT_INITIALISE Initialise;         // 2
  OBJECT_DRAW Draw;                     // 3
  OBJECT_HANDLE_ACTION HandleAction;    // 4
  OBJECT_SET_CALLBACK SetCallback;      // 5
  OBJECT_SET_FOCUS SetFocus;            // 6
  OBJECT_SET_POSITION SetPosition;      // 7
  OBJECT_SET_DIMENSIONS SetDimensions;  // 8
  OBJECT_SET_ATTRIBUTES SetAttributes;  // 9
  OBJECT_GET_HEIGHT GetHeight;          // 10
} EngineObjectMethods;
static_assert(sizeof(EngineObjectMethods) == 11 * sizeof(VOID *));

// The root object: the first part of every object but the action source.
typedef struct {
  const VOID *Class;  // the class table (an EngineObjectMethods or a table that starts with one)
  OBJECT_CALLBACK Callback;
  VOID *Container;    // what the callback is reported to
  VOID *Cookie;       // the caller's record passed back to the callback
} OBJECT_ROOT;
static_assert(sizeof(OBJECT_ROOT) == 32);

// The base control: root, the first 64 bytes of the CONTROL_INFO it was initialised with,
// its cell rectangle, attributes and focus flag.
typedef struct {
  OBJECT_ROOT Root;
  CONTROL_INFO Info;  // the head only (sizeof(CONTROL_INFO) == 64); no default bytes follow
  UINT16 Column;
  UINT16 Row;
  UINT16 Width;
  UINT16 Height;
  UINT8 Foreground;   // low nibble
  UINT8 Background;   // already in the high nibble
  UINT8 Focus;
  UINT8 EditState;    // for derived control kinds: 1 while an edit or popup is open
} CONTROL_OBJECT;
static_assert(offsetof(CONTROL_OBJECT, Info) == 32);
static_assert(offsetof(CONTROL_OBJECT, Column) == 96);
static_assert(offsetof(CONTROL_OBJECT, Focus) == 106);

// The class table of an object: the first member of every root-derived record.
inline const EngineObjectMethods *ObjectClass(VOID *Object) {
  return (const EngineObjectMethods *)((OBJECT_ROOT *)Object)->Class;
}

// The action source: turns keys and 0.1-second ticks into one pending ACTION_RECORD.
typedef EFI_STATUS (*ACTION_SOURCE_CREATE)(ACTION_SOURCE **Source);
typedef EFI_STATUS (*ACTION_SOURCE_DESTROY)(ACTION_SOURCE *Source, UINT8 FreeFlag);
typedef EFI_STATUS (*ACTION_SOURCE_GET_ACTION)(ACTION_SOURCE *Source);
typedef EFI_STATUS (*ACTION_SOURCE_CLEAR_ACTION)(ACTION_SOURCE *Source);
typedef struct {
  ACTION_SOURCE_CREATE Create;            // 0
  ACTION_SOURCE_DESTROY Destroy;          // 1
  ACTION_SOURCE_GET_ACTION GetAction;     // 2
  ACTION_SOURCE_CLEAR_ACTION ClearAction; // 3
} ACTION_SOURCE_METHODS;

struct ACTION_SOURCE {
  const ACTION_SOURCE_METHODS *Class;
  ACTION_RECORD Action;
  volatile UINT32 Ticks;  // incremented by the timer notify at TPL_CALLBACK
  EFI_EVENT Timer;        // periodic, 0.1 s
};
static_assert(offsetof(ACTION_SOURCE, Action) == 8);

// The hot key: fires its callback on one key with a matching shift state.
typedef struct {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftState;
  VOID *Handler;  // the owner's; not read by the class
  UINT32 Flag;
} HOTKEY_RECORD;
static_assert(sizeof(HOTKEY_RECORD) == 24);

typedef struct {
  OBJECT_ROOT Root;
  UINT16 ScanCode;     // ScanCode and UnicodeChar compare as one 4-byte value
  UINT16 UnicodeChar;
  UINT32 ShiftState;
  UINT32 Flag;         // kept for the owner
} HOTKEY_OBJECT;

// The clickable area: fires its callback on a click inside an inclusive cell rectangle.
typedef struct {
  UINT32 Left;
  UINT32 Top;
  UINT32 Right;
  UINT32 Bottom;
  VOID *Handler;  // the owner's; not read by the class
  UINT32 Flag;
} CLICK_AREA_RECORD;
static_assert(sizeof(CLICK_AREA_RECORD) == 32);

typedef struct {
  OBJECT_ROOT Root;
  UINT32 Left;
  UINT32 Top;
  UINT32 Right;
  UINT32 Bottom;
  UINT32 Flag;  // kept for the owner
} CLICK_AREA_OBJECT;

extern EngineObjectMethods gObjectRootClass;
extern EngineObjectMethods gControlClass;
extern EngineObjectMethods gHotkeyClass;
extern EngineObjectMethods gClickAreaClass;
extern ACTION_SOURCE_METHODS gActionSourceClass;

// The shared slot body that only returns EFI_UNSUPPORTED, one overload per slot type.
EFI_STATUS ReturnUnsupported(VOID *Object);
EFI_STATUS ReturnUnsupported(VOID *Object, UINT8 Flag);
EFI_STATUS ReturnUnsupported(VOID *Object, VOID *Record);
EFI_STATUS ReturnUnsupported(VOID *Object, ACTION_SOURCE *Source);
EFI_STATUS ReturnUnsupported(VOID *Object, VOID *Container, OBJECT_CALLBACK Callback, VOID *Cookie);
EFI_STATUS ReturnUnsupported(VOID *Object, UINT16 First, UINT16 Second);
EFI_STATUS ReturnUnsupported(VOID *Object, UINT8 Foreground, UINT8 Background);
EFI_STATUS ReturnUnsupported(VOID *Object, VOID *Frame, UINT16 *Height);

// Root object.
EFI_STATUS ObjectRootCreate(VOID **Object);
EFI_STATUS ObjectRootDestroy(VOID *Object, UINT8 FreeFlag);
EFI_STATUS ObjectRootInitialise(VOID *Object, VOID *Record);
EFI_STATUS ObjectRootDraw(VOID *Object);
// Stores the callback, its container and cookie (slot 5 of the root and of most classes).
EFI_STATUS ControlSetCallback(VOID *Object, VOID *Container, OBJECT_CALLBACK Callback, VOID *Cookie);

// Base control.
EFI_STATUS ControlCreate(VOID **Object);
EFI_STATUS ControlDestroy(VOID *Object, UINT8 FreeFlag);
// Record: a CONTROL_INFO; refused (EFI_UNSUPPORTED) without a question op or flag bit 0.
EFI_STATUS ControlInitialise(VOID *Object, VOID *Record);
EFI_STATUS ControlSetPosition(VOID *Object, UINT16 Column, UINT16 Row);
EFI_STATUS ControlSetDimensions(VOID *Object, UINT16 Width, UINT16 Height);
// A zero foreground or background keeps that attribute.
EFI_STATUS ControlSetAttributes(VOID *Object, UINT8 Foreground, UINT8 Background);

// Hot key and clickable area.
EFI_STATUS HotkeyCreate(VOID **Object);
EFI_STATUS HotkeyInitialise(VOID *Object, VOID *Record);  // Record: a HOTKEY_RECORD
EFI_STATUS HotkeyHandleAction(VOID *Object, ACTION_SOURCE *Source);
EFI_STATUS ClickAreaCreate(VOID **Object);
EFI_STATUS ClickAreaInitialise(VOID *Object, VOID *Record);  // Record: a CLICK_AREA_RECORD
EFI_STATUS ClickAreaHandleAction(VOID *Object, ACTION_SOURCE *Source);
// True when the cell (Column, Row) lies in the area, edges included.
BOOLEAN ClickAreaContains(const CLICK_AREA_OBJECT *Area, UINT32 Column, UINT32 Row);

// Action source.
EFI_STATUS ActionSourceCreate(ACTION_SOURCE **Source);
EFI_STATUS ActionSourceDestroy(ACTION_SOURCE *Source, UINT8 FreeFlag);
// Leaves a pending action; else a timer action for elapsed ticks; else one key read within
// 50 ms (EFI_UNSUPPORTED when none).
EFI_STATUS GetAction(ACTION_SOURCE *Source);
EFI_STATUS ClearAction(ACTION_SOURCE *Source);

// One key through the key-code protocol of the console input handle, waiting at most
// 50 ms; EFI_NOT_READY for no key or a lone shift-state report. Keys typed ahead are
// read and dropped.
EFI_STATUS ReadKeyWithTimeout(KEY_RECORD *Key);
