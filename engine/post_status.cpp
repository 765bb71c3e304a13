// The engine's phase.
#include "engine/post_status.h"

UINT64 gPostStatus = POST_STATUS_STARTED;
BOOLEAN gPostMessagesEnabled = TRUE;
