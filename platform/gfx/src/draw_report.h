// Kit-internal side of the draw observer: the installed observer and the surface a bitmap
// names. Callers test gSkDrawObserver for null before doing any work for it.
#pragma once

#include "gfx/bitmap.h"
#include "gfx/draw_observer.h"

extern const gfx::DrawObserver *gSkDrawObserver;

static inline gfx::DrawSurface SkDrawSurfaceOf(const SkBitmap &bitmap) {
  return {bitmap.getPixels(), bitmap.width(), bitmap.height(), bitmap.rowBytes()};
}
