// The draw observer of the graphics kit: an optional listener that the kit tells what each
// drawing did to the pixels it drew into, so that a host can follow which texts are
// visible where (the simulated machine carries them through surface copies to the
// screen). A firmware build installs none; a drawing then costs one null check more.
//
// A surface is named by its pixel memory: the address of its first pixel, its size in
// pixels and its row length in bytes. Every rectangle handed to the observer is in the
// pixels of the surface it names, already limited by the canvas's clip (its bounds) and
// by the surface; nothing is reported for a drawing that changes no pixel.
//
// What counts as hiding the pixels under a drawing (the `cover` and the `hides` of a
// copy): a transfer mode that replaces the destination (clear, source) always hides; the
// modes that keep the destination on top or beside the source (destination, destination
// over, destination in, destination atop, plus) never do; every other mode hides when the
// paint is opaque (alpha 255). Strokes and hairlines hide nothing (a frame drawn around a
// text leaves the text readable); filled shapes report their device bounds.
#pragma once

#include "gfx/matrix.h"
#include "gfx/types.h"

class SkBitmap;

namespace gfx {

struct DrawSurface {
  const void *pixels;  // first pixel
  int32_t width;
  int32_t height;
  size_t rowBytes;
};

struct DrawObserver {
  void *context;
  // A run of text drawn into bounds (the box of its advance and the font's ascent and
  // descent, mapped to the surface): its characters as UTF-16 code units, decoded from the
  // paint's encoding. Glyph-id text is not reported (it names no characters).
  void (*text)(void *context, const DrawSurface &surface, const uint16_t *chars, size_t count,
               const SkIRect &bounds);
  // A drawing other than text that hides what was under it within bounds.
  void (*cover)(void *context, const DrawSurface &surface, const SkIRect &bounds);
  // The part `part` (source pixels) of the source surface drawn onto surface through
  // toDevice (source pixels to surface pixels), within `area` of the surface; `hides`
  // when what was under `area` is hidden by it.
  void (*copy)(void *context, const DrawSurface &source, const SkIRect &part,
               const DrawSurface &surface, const SkMatrix &toDevice, const SkIRect &area,
               bool hides);
  // The memory no longer holds what was drawn there: its pixels were freed, or it was
  // just allocated for a new surface.
  void (*forget)(void *context, const DrawSurface &surface);
};

// Installs the observer (null: none). The kit keeps the pointer: the observer lives until
// it is replaced.
void SetDrawObserver(const DrawObserver *observer);
const DrawObserver *GetDrawObserver();

// For code that writes a bitmap's pixels itself rather than through a canvas (a blur in
// place, a decoder filling a bitmap it did not allocate): the pixels of bounds changed and
// what was drawn there is gone.
void ReportPixelsReplaced(const SkBitmap &bitmap, const SkIRect &bounds);

}  // namespace gfx
