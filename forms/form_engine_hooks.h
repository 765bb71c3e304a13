// Services of the forms engine's later layers that the value paths call: the text-mode
// pages (redraw of a page whose control was refreshed).
//
// Each layer fills in its entries when it is built into the driver; an entry left null
// means the layer is not present, and the step that would call it is skipped.
#pragma once

#include "forms/form_model.h"

typedef struct {
  // The text-mode page that shows the control redraws it.
  VOID (*MarkControlPageForRedraw)(const CONTROL_INFO *Control);
} FORM_ENGINE_HOOKS;

extern FORM_ENGINE_HOOKS gFormEngineHooks;
