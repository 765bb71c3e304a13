// The 2D graphics kit of the firmware: bitmaps, canvases, paints, paths, matrices,
// shaders and filters, typefaces with their glyph cache, streams and image decoders.
// The toolkit draws everything with it.
//
// Conventions that hold throughout the kit:
//
// * Pixels are 32-bit words 0xAARRGGBB, stored little-endian, so the bytes in memory are
//   blue, green, red, alpha: the layout of a graphics-output Blt pixel. A back buffer whose
//   alpha is 0xFF everywhere can be handed to Blt as it is.
//
// * Bitmap pixels are PREMULTIPLIED: each colour byte is already multiplied by the alpha
//   (a half-transparent pure red is 0x80800000). This is what the compositor works on, and
//   it makes transparent black (0) the neutral "nothing here" value. Colours given to the
//   API (SkColor: paints, erase, gradients) are STRAIGHT 0xAARRGGBB values; the kit
//   premultiplies them. A bitmap marked opaque is drawn as if every alpha were 0xFF, so
//   decoded images with an unused fourth byte draw correctly.
//
// * Scalars are floats, angles degrees, y points down. Pixel (x, y) is the unit square at
//   (x, y); its centre is (x + 0.5, y + 0.5).
//
// * The kit takes memory from the firmware's C heap (sk_malloc and friends). Nothing
//   throws: a failed allocation makes the operation draw or decode nothing and, where a
//   result is returned, report failure (null or false).
//
// * Compositing, transforms, gradients and anti-aliased polygon filling run on pixman;
//   strokes, round rectangles and blur are built on them; text is rendered by FreeType.
//
// * A host may listen to what the kit draws (draw_observer.h): the simulated machine
//   follows the texts drawn through it to the screen. Without a listener that costs one
//   null check per drawing.
#pragma once

#include "gfx/bitmap.h"
#include "gfx/canvas.h"
#include "gfx/draw_observer.h"
#include "gfx/effects.h"
#include "gfx/image_decoder.h"
#include "gfx/matrix.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/stream.h"
#include "gfx/typeface.h"
#include "gfx/types.h"
