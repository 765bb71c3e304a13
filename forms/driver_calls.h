// Bookkeeping around every call from the forms engine into another driver or into the
// configuration-routing protocol: the inside-a-driver-call flag, which the form browser
// protocol and the event loop read to tell that a driver call is in progress. The callback
// context of such a call (which package list and variable the driver works on) is kept by
// the form browser (PushCallbackContext, forms/form_browser.h).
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
