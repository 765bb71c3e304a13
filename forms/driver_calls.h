// Marks the time the forms engine spends inside another driver (its config-access
// protocol, or config routing on its behalf). The form browser protocol and the event
// loop check the flag to tell whether they run inside such a call. Which package list
// and variable the call concerns is tracked separately,
// by the form browser's PushCallbackContext (forms/form_browser.h).
#pragma once

#include "uefi/uefi.h"

extern BOOLEAN gInsideDriverCall;

// Sets the flag for the duration of a call; EndDriverCall restores what BeginDriverCall
// found, so a call made inside another one leaves the flag set.
static inline BOOLEAN BeginDriverCall(VOID) {
  BOOLEAN was = gInsideDriverCall;
  gInsideDriverCall = TRUE;
  return was;
}
static inline VOID EndDriverCall(BOOLEAN Was) { gInsideDriverCall = Was; }
