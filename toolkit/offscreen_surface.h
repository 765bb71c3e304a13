// Off-screen drawing surfaces and the background blur of the toolkit.
//
// CSurfaceCanvas wraps a kit canvas around an ARGB bitmap (4 bytes a pixel) and owns the
// pixel memory; a widget renders its content into one and the repaint manager composes
// it into the back buffer.
// BlurBackBuffer blurs the back buffer in place behind a widget that asks for it.
#pragma once

#include "gfx/gfx.h"
#include "uefi/uefi.h"

class CSurfaceCanvas {
 public:
  // Builds the surface in storage the caller provides: Width x Height pixels, zero-filled
  // (transparent black), drawn through Canvas. When the pixels cannot be allocated (or the
  // size is not positive) Pixels is null and the canvas has no device: drawing into it
  // does nothing, and callers skip such a surface.
  CSurfaceCanvas(INT32 Width, INT32 Height);
  // Frees the pixels (when they exist); the caller frees the storage.
  ~CSurfaceCanvas();
  CSurfaceCanvas(const CSurfaceCanvas &) = delete;
  CSurfaceCanvas &operator=(const CSurfaceCanvas &) = delete;

  static void *operator new(size_t, void *Where) noexcept { return Where; }
  static void operator delete(void *, void *) noexcept {}

  BOOLEAN HasPixels() const { return Pixels != nullptr; }

  SkCanvas Canvas;
  SkBitmap Bitmap;  // ARGB 8888, Width x Height, row bytes Width x 4
  VOID *Pixels;     // Width x Height x 4 bytes from the pool, owned
  INT32 Width;
  INT32 Height;
};

// A surface in pool storage; null when the object or its pixels cannot be allocated.
CSurfaceCanvas *CreateSurfaceCanvas(INT32 Width, INT32 Height);
// Destroys the surface, frees its storage and clears the pointer (null is accepted).
VOID DestroySurfaceCanvas(CSurfaceCanvas **Surface);

// Bytes of pixel memory held by all surfaces now (a surface adds Width x Height x 4 when
// its pixels are allocated and subtracts them when it is destroyed).
UINT64 GetRenderSurfaceBytes();

// How far the background blur carries a pixel: a change of one pixel changes the blurred
// pixels up to this many pixels away on each axis.
#define BACKGROUND_BLUR_REACH 10

// Blurs the first Height rows of Width pixels of the bitmap in place: a box blur of 21 x 21
// pixels (10 on each side, the edge pixels counted again where the window leaves the
// image) on red, green and blue, each pass truncating its average; the result is opaque.
// Radius is not used (the window is fixed). Returns EFI_INVALID_PARAMETER for a size the
// bitmap does not hold and EFI_OUT_OF_RESOURCES, leaving the pixels untouched, when the
// work memory cannot be allocated.
EFI_STATUS BlurBackBuffer(SkBitmap *Bitmap, INT32 Radius, INT32 Width, INT32 Height);
