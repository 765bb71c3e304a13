// The table of later layers' services; each layer fills in its entries.
#include "forms/form_engine_hooks.h"

FORM_ENGINE_HOOKS gFormEngineHooks = {};
