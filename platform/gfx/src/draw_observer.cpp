// The installed draw observer.
#include "draw_report.h"
#include "gfx/bitmap.h"

// Holds one observer pointer for the whole program and, when pixels are replaced, clips the
// reported bounds to the bitmap before passing them to the observer's cover callback; bounds
// wholly outside are not reported.
const gfx::DrawObserver *gSkDrawObserver = nullptr;

namespace gfx {

void SetDrawObserver(const DrawObserver *observer) {
  gSkDrawObserver = observer;
}

const DrawObserver *GetDrawObserver() {
  return gSkDrawObserver;
}

void ReportPixelsReplaced(const SkBitmap &bitmap, const SkIRect &bounds) {
  const DrawObserver *observer = gSkDrawObserver;
  if (observer == nullptr || observer->cover == nullptr || bitmap.getPixels() == nullptr) return;
  SkIRect area = bounds;
  if (!area.intersect(SkIRect::MakeWH(bitmap.width(), bitmap.height()))) return;
  observer->cover(observer->context, SkDrawSurfaceOf(bitmap), area);
}

}  // namespace gfx
