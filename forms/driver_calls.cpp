// The inside-a-driver-call flag.
#include "forms/driver_calls.h"

BOOLEAN gInsideDriverCall = FALSE;
