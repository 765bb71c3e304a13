// Refresh events: a question whose scope holds a REFRESH_ID op is reloaded from storage
// whenever a driver signals that op's event group. The event's notify runs at
// TPL_CALLBACK, where the question's driver may not be called (its callback may wait or
// allocate at will), so the notify only marks the control and the setup's main loop does
// the reload and the driver call on its next pass.
#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "forms/driver_calls.h"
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

// The task priority the caller runs at.
EFI_TPL CurrentTpl() {
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return tpl;
}

// One marked control: its stored value, then its driver (once: the reload asks it already
// when storage holds the value the cache has).
VOID RefreshControl(CONTROL_INFO *Control) {
  BOOLEAN asked = FALSE;
  EFI_STATUS status = ReloadControlValue(Control, &asked);
  if (EFI_ERROR(status)) DEBUG_PRINT(1, "RunPendingRefreshes: question 0x%x: %r\n", Control->QuestionId, status);
  if (!asked && (Control->Flags & CONTROL_FLAG_INTERACTIVE))
    InvokeQuestionCallback(Control, Control->QuestionId, QUESTION_REQUEST_RETRIEVE);
  if (gFormEngineHooks.MarkControlPageForRedraw) gFormEngineHooks.MarkControlPageForRedraw(Control);
}

}  // namespace

VOID EFIAPI RefreshEventNotify(EFI_EVENT Event, VOID *Context) {
  REFRESH_CONTEXT *context = (REFRESH_CONTEXT *)Context;
  if (!context) return;
  context->Pending = 1;
  gFormParser.RefreshPending = TRUE;
}

VOID RunPendingRefreshes(VOID) {
  if (!gFormParser.RefreshPending || !gBS) return;
  if (CurrentTpl() > TPL_APPLICATION || gInsideDriverCall) return;
  gFormParser.RefreshPending = FALSE;
  REFRESH_CONTEXT **contexts = gFormParser.RefreshContexts;
  UINT32 count = gFormParser.RefreshEventCount;
  for (UINT32 i = 0; i < count; i++) {
    REFRESH_CONTEXT *context = contexts[i];
    if (!context || !context->Pending) continue;
    context->Pending = 0;
    RefreshControl(&context->Control);
    // A driver's callback may have rebuilt the model, and the refresh events with it: the
    // rest of the marks are looked at again on the next pass.
    if (gFormParser.RefreshContexts != contexts || gFormParser.RefreshEventCount != count) {
      gFormParser.RefreshPending = TRUE;
      return;
    }
  }
}

EFI_STATUS RegisterRefreshEvent(const CONTROL_INFO *Control, const EFI_GUID *RefreshGroup) {
  if (!Control || !RefreshGroup || !gBS) return EFI_INVALID_PARAMETER;
  UINT32 count = gFormParser.RefreshEventCount;
  // The notify context is a copy of its own: the array below moves as it grows.
  UINT32 capacity = gFormParser.RefreshEventCapacity;
  REFRESH_CONTEXT *context = (REFRESH_CONTEXT *)AllocateZeroedPoolBuffer(sizeof(REFRESH_CONTEXT));
  if (context) memcpy(&context->Control, Control, sizeof(context->Control));
  REFRESH_EVENT_ENTRY *entries = (REFRESH_EVENT_ENTRY *)RoomForOneMore(gFormParser.RefreshEvents, count, capacity,
                                                                       sizeof(REFRESH_EVENT_ENTRY));
  REFRESH_CONTEXT **contexts = (REFRESH_CONTEXT **)RoomForOneMore(gFormParser.RefreshContexts, count, capacity,
                                                                  sizeof(REFRESH_CONTEXT *));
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

EFI_STATUS CloseControlRefreshEvent(const CONTROL_INFO *Control) {
  if (!Control) return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < gFormParser.RefreshEventCount; i++) {
    REFRESH_EVENT_ENTRY *entry = &gFormParser.RefreshEvents[i];
    CONTROL_INFO copy;
    memcpy(&copy, entry->Control, sizeof(copy));
    if (!entry->Event || copy.HiiHandle != Control->HiiHandle || copy.Condition != Control->Condition ||
        copy.QuestionOp != Control->QuestionOp)
      continue;
    EFI_STATUS status = gBS ? gBS->CloseEvent(entry->Event) : EFI_NOT_READY;
    if (!EFI_ERROR(status)) entry->Event = nullptr;
    // A mark left before the close is dropped, and a late signal reloads nothing: the
    // control's ops leave with its package list.
    REFRESH_CONTEXT *context = gFormParser.RefreshContexts[i];
    if (context) {
      context->Pending = 0;
      context->Control.QuestionOp = nullptr;
      context->Control.Condition = nullptr;
      context->Control.Flags &= ~(UINT32)CONTROL_FLAG_INTERACTIVE;
    }
    return status;
  }
  return EFI_NOT_FOUND;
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
  gFormParser.RefreshPending = FALSE;
}
