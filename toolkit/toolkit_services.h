// The toolkit's services as a whole: what a setup session leaves behind when it ends.
//
// The services (event loop, repaint manager, screen surface, input router and focus
// manager, animation service, widget timers, deferred-update list, default event handler)
// are singletons made on first use. ReleaseToolkitServices gives back what they hold (the
// back buffer, the saved screen, the focus chain, the root stack, the image cache) and
// forgets them, so a later session, or a new simulated machine in the same process,
// starts afresh. The
// widget trees, animations and deferred-update nodes belong to their owners, who destroy
// them first.
#pragma once

#include "uefi/uefi.h"

VOID ReleaseToolkitServices();
