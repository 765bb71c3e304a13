// Refresh events: a question whose scope holds a REFRESH_ID op is reloaded from storage
// whenever a driver signals that op's event group (UEFI 2.x section 33.3.8.3.61).
#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "forms/form_engine_hooks.h"
#include "forms/form_parser_state.h"
#include "forms/form_set_parser.h"
#include "forms/question_values.h"

namespace {

// Room for one more element in an array of Count elements of Size bytes: the array is
// replaced by one of twice the room when it is full (Capacity is then updated).
VOID *RoomForOneMore(VOID *Array, UINT32 Count, UINT32 Capacity, UINTN Size) {
  if (Array && Count < Capacity) return Array;
  UINT32 grown = Capacity ? 2 * Capacity : 8;
  UINT8 *block = (UINT8 *)AllocateZeroedPoolBuffer(grown * Size);
  if (block && Count) memcpy(block, Array, Count * Size);
  return block;
}

}  // namespace

VOID EFIAPI RefreshEventNotify(EFI_EVENT Event, VOID *Context) {
  CONTROL_INFO *control = (CONTROL_INFO *)Context;
  if (!control) return;
  LoadControlValue(control);
  if ((control->Flags & CONTROL_FLAG_INTERACTIVE) && gFormEngineHooks.InvokeQuestionCallback) {
    if (gFormEngineHooks.SaveQuestionOldValue) gFormEngineHooks.SaveQuestionOldValue(control);
    gFormEngineHooks.InvokeQuestionCallback(control, control->QuestionId, 1);
  }
  if (gFormEngineHooks.MarkControlPageForRedraw) gFormEngineHooks.MarkControlPageForRedraw(control);
}

EFI_STATUS RegisterRefreshEvent(const CONTROL_INFO *Control, const EFI_GUID *RefreshGroup) {
  if (!Control || !RefreshGroup || !gBS) return EFI_INVALID_PARAMETER;
  UINT32 count = gFormParser.RefreshEventCount;
  // The notify context is a copy of its own: the array below moves as it grows.
  UINT32 capacity = gFormParser.RefreshEventCapacity;
  UINT8 *context = (UINT8 *)AllocateCopyPool(sizeof(CONTROL_INFO), Control);
  REFRESH_EVENT_ENTRY *entries = (REFRESH_EVENT_ENTRY *)RoomForOneMore(gFormParser.RefreshEvents, count, capacity,
                                                                       sizeof(REFRESH_EVENT_ENTRY));
  UINT8 **contexts = (UINT8 **)RoomForOneMore(gFormParser.RefreshContexts, count, capacity, sizeof(UINT8 *));
  auto release = [&]() {
    FreePoolBuffer(context);
    if (entries != gFormParser.RefreshEvents) FreePoolBuffer(entries);
    if (contexts != gFormParser.RefreshContexts) FreePoolBuffer(contexts);
  };
  if (!context || !entries || !contexts) {
    release();
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_EVENT event = nullptr;
  EFI_STATUS status =
      gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RefreshEventNotify, context, RefreshGroup, &event);
  if (EFI_ERROR(status) || !event) {
    DEBUG_PRINT(1, "RegisterRefreshEvent: no event for question 0x%x: %r\n", Control->QuestionId, status);
    release();
    return EFI_UNSUPPORTED;
  }
  entries[count].Event = event;
  memcpy(entries[count].Control, Control, sizeof(entries[count].Control));
  contexts[count] = context;
  if (entries != gFormParser.RefreshEvents) {
    FreePoolBuffer(gFormParser.RefreshEvents);
    FreePoolBuffer(gFormParser.RefreshContexts);
    gFormParser.RefreshEventCapacity = capacity ? 2 * capacity : 8;
  }
  gFormParser.RefreshEvents = entries;
  gFormParser.RefreshContexts = contexts;
  gFormParser.RefreshEventCount = count + 1;
  return EFI_SUCCESS;
}

VOID CloseRefreshEvents(VOID) {
  for (UINT32 i = 0; i < gFormParser.RefreshEventCount; i++) {
    if (gFormParser.RefreshEvents[i].Event && gBS) gBS->CloseEvent(gFormParser.RefreshEvents[i].Event);
    FreePoolBuffer(gFormParser.RefreshContexts[i]);
  }
  FreeAndNullPointer(&gFormParser.RefreshEvents);
  FreeAndNullPointer(&gFormParser.RefreshContexts);
  gFormParser.RefreshEventCount = 0;
  gFormParser.RefreshEventCapacity = 0;
}
