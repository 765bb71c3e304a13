// Release of the toolkit's singletons.
#include "toolkit/toolkit_services.h"

#include "toolkit/animation_service.h"
#include "toolkit/deferred_updates.h"
#include "toolkit/element.h"
#include "toolkit/event_loop.h"
#include "toolkit/image_cache.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/widget_timers.h"

VOID ReleaseToolkitServices() {
  // The services that hold slots of the loop let go of them first; the loop goes last.
  ReleaseWidgetTimerManager();
  ReleaseAnimationService();
  ReleaseInputRouter();
  ReleaseRepaintManager();
  ReleaseScreenSurface();
  // The cached images are shown by no widget any more: the trees are gone.
  ReleaseImageCache();
  ForgetDeferredUpdateList();
  ForgetDefaultEventHandler();
  ForgetEventLoop();
  gPageSwitchRequest = PAGE_SWITCH_REQUEST{};
  gModalSinglePass = 0;
}
