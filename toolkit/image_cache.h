// The toolkit's image cache: every bitmap a widget shows comes from here, by file path,
// by packaged image id, by firmware-volume file GUID, or from raw pixels under a 16-byte
// name. Each image is decoded once and shared by pointer; the cache owns the bitmaps. A
// load that fails answers with the placeholder decoded from "file://invalid.png" on first
// use (null when that file cannot be decoded either) and caches nothing, so the next load
// tries again.
//
// Decoding goes through the 2D kit's streams and decoder factory (PNG, JPEG, BMP). Packaged
// images come from the IMAGE_PACKAGE_PROTOCOL of another driver, located on every load.
#pragma once

#include "gfx/bitmap.h"
#include "uefi/uefi.h"

// Longest path the path table keeps, in bytes without the terminating zero. A longer path
// is refused (placeholder): cutting it would let two different files share one entry.
#define IMAGE_CACHE_PATH_MAX 255u
// The file the placeholder image is decoded from.
#define IMAGE_CACHE_PLACEHOLDER_PATH "file://invalid.png"

struct IMAGE_PATH_ENTRY;
struct IMAGE_ID_ENTRY;
struct IMAGE_GUID_ENTRY;

class CImageCache {
 public:
  // The bitmap of the file at Path (ASCII, as the file-access layer reads it).
  SkBitmap *LoadByPath(const CHAR8 *Path);
  // Id != 0: packaged image Id of Source (the key is the id alone). Id == 0: Source is a
  // 16-byte firmware-volume file GUID whose raw section holds the image. Flag has no
  // effect.
  SkBitmap *LoadPackaged(const VOID *Source, UINT8 Flag, UINT16 Id);
  // A Width x Height bitmap holding the caller's packed rows (at most Length bytes, never
  // more than the bitmap holds), kept under the 16-byte Name; a name given again replaces
  // the bitmap it stood for (the old one is released).
  SkBitmap *LoadFromPixels(const VOID *Pixels, UINTN Length, INT32 Width, INT32 Height,
                           const VOID *Name);

  SkBitmap *Placeholder;
  IMAGE_PATH_ENTRY *PathTable;
  IMAGE_ID_ENTRY *PackageTable;
  IMAGE_GUID_ENTRY *GuidTable;
};

// The cache, made on first call (which decodes the placeholder); never freed while the
// driver runs.
CImageCache *GetImageCache();
// Gives back every bitmap and table entry and forgets the cache (the end of a setup
// session or of a simulated machine); widgets that pointed at its bitmaps must be gone.
VOID ReleaseImageCache();

// Points the widgets' image setters (gWidgetImageLoader) at the cache.
VOID InstallWidgetImageLoader();

// Decoders behind the cache; each returns a new bitmap (released with ReleaseCachedBitmap)
// or null.
SkBitmap *DecodeImageFile(const CHAR8 *Path);
SkBitmap *DecodeFirmwareVolumeImage(const EFI_GUID *FileGuid);
SkBitmap *DecodePackagedImage(const VOID *Source, UINT16 Id);
VOID ReleaseCachedBitmap(SkBitmap *Bitmap);
