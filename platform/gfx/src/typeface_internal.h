// Kit-internal font services shared by the canvas and the typeface code.
#pragma once

#include "gfx/effects.h"
#include "gfx/matrix.h"
#include "gfx/typeface.h"

// Renders one glyph under a general matrix (text space to device) with its origin at the
// device point (originX, originY); out receives a new mask in device pixels. False for
// an empty glyph or on failure.
bool SkRenderTransformedGlyph(SkTypeface *typeface, SkScalar textSize, bool antiAlias, SkGlyphID id,
                              const SkMatrix &matrix, double originX, double originY, SkMask *out);
